// Counts heap allocations while the instrument renders: the render path must
// make none. The global allocation functions of this test program count while
// the counter is switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "instrument/vst_synth_kivo.h"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocationCount{0};

void* CountedAllocate(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) {
    gAllocationCount.fetch_add(1, std::memory_order_relaxed);
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
TEST(InstrumentRenderPath, AllocatesNothingWithTheRenderPoolOn) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->SetRenderThreads(4);
  synth->resume();  // starts the workers, outside the render
  ASSERT_EQ(synth->GetEngine().GetRenderThreads(), 4);
  std::vector<float> left(8192), right(8192);
  float* channels[2] = {left.data(), right.data()};
  synth->process(nullptr, channels, 256);

  // Chords on eight channels, so that several parts render side by side.
  std::vector<VstMidiEvent> notes;
  for (int channel = 0; channel < 8; ++channel)
    for (int k = 0; k < 4; ++k) {
      VstMidiEvent e;
      e.midiData[0] = static_cast<char>(0x90 | channel);
      e.midiData[1] = static_cast<char>(48 + 2 * channel + 3 * k);
      e.midiData[2] = 100;
      notes.push_back(e);
    }
  std::vector<VstEvent*> list;
  for (VstMidiEvent& e : notes) list.push_back(reinterpret_cast<VstEvent*>(&e));
  VstEvents events;
  events.numEvents = static_cast<VstInt32>(list.size());
  events.events = list.data();

  gAllocationCount = 0;
  gCountAllocations = true;
  synth->processEvents(&events);
  for (int n : {256, 1, 31, 100, 4096, 8192, 64}) {
    synth->resume();
    synth->process(nullptr, channels, n);
  }
  gCountAllocations = false;
  EXPECT_EQ(gAllocationCount.load(), 0);
  float peak = 0.0f;
  for (float x : left) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 1e-3f);  // it did render the chords
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocationCount.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocationCount.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(InstrumentRenderPath, AllocatesNothingAfterTheFirstBlock) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  std::vector<float> left(70000), right(70000);
  float* channels[2] = {left.data(), right.data()};
  synth->process(nullptr, channels, 256);

  VstMidiEvent note;
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&note)};
  VstEvents events;
  events.numEvents = 1;
  events.events = list;

  gAllocationCount = 0;
  gCountAllocations = true;
  for (int n : {256, 1, 31, 100, 4096, 32768, 40000, 65536 + 17, 0, 64}) {
    synth->processEvents(&events);
    synth->resume();
    synth->process(nullptr, channels, n);
  }
  synth->suspend();
  synth->process(nullptr, channels, 512);
  gCountAllocations = false;
  EXPECT_EQ(gAllocationCount.load(), 0);

  // The counter itself works.
  gAllocationCount = 0;
  gCountAllocations = true;
  auto* probe = new std::vector<int>(10);
  gCountAllocations = false;
  delete probe;
  EXPECT_GE(gAllocationCount.load(), 1);
}

}  // namespace
