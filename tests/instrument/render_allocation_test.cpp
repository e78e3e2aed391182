// Counts heap allocations while the instrument renders: the render path must
// make none. The global allocation functions of this test program count while
// the counter is switched on, on the thread that switched it on and on every
// render pool worker (not on the instrument's loader thread, which may
// allocate while it loads multisamples).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/render_pool.h"
#include "engine/sampler/sampler_fixture.h"
#include "instrument/vst_synth_kivo.h"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocationCount{0};
thread_local bool gCountingThread = false;

bool Counting() {
  return gCountAllocations.load(std::memory_order_relaxed) && (gCountingThread || CRenderPool::IsWorkerThread());
}

void* CountedAllocate(std::size_t size) {
  if (Counting()) {
    gAllocationCount.fetch_add(1, std::memory_order_relaxed);
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
TEST(InstrumentRenderPath, AllocatesNothingWithTheRenderPoolOn) {
  gCountingThread = true;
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

// The counter sees what a worker allocates: tasks that allocate, run until a
// worker has taken some, count once per task wherever it ran.
TEST(InstrumentRenderPath, AllocationCounterCountsOnRenderWorkers) {
  gCountingThread = true;
  CRenderPool pool;
  pool.Start(4);
  pool.ShareEveryRun(true);  // light as they are, the tasks go to the workers
  struct Tally {
    std::atomic<int> Tasks{0}, OnWorkers{0};
  } tally;
  auto task = [](void* context, int) {
    Tally& t = *static_cast<Tally*>(context);
    delete new int(7);
    t.Tasks.fetch_add(1);
    if (CRenderPool::IsWorkerThread()) t.OnWorkers.fetch_add(1);
  };
  gAllocationCount = 0;
  gCountAllocations = true;
  for (int run = 0; run < 5000 && tally.OnWorkers.load() == 0; ++run) {
    pool.Run(task, &tally, 16);
    if (tally.OnWorkers.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  gCountAllocations = false;
  pool.Stop();
  ASSERT_GT(tally.OnWorkers.load(), 0) << "no worker took a task";
  EXPECT_EQ(gAllocationCount.load(), tally.Tasks.load());
  EXPECT_FALSE(CRenderPool::IsWorkerThread());
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (Counting()) gAllocationCount.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (Counting()) gAllocationCount.fetch_add(1);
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
  gCountingThread = true;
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

VstMidiEvent Midi(int status, int data1, int data2) {
  VstMidiEvent e;
  e.deltaFrames = 0;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(data1);
  e.midiData[2] = static_cast<char>(data2);
  return e;
}

// A MIDI program change to a program whose Osc1 plays a multisample, and
// notes on it through both resamplers: the audio thread allocates nothing;
// the load runs on the loader thread.
TEST(InstrumentRenderPath, AProgramChangeToAMultisampleAllocatesNothing) {
  gCountingThread = true;
  CTempFolder files;
  ASSERT_TRUE(WriteWave(files.Path("c.wav"), 20000, 1, 44100, Sine(kMiddleC, 44100)));
  {
    auto m = std::make_unique<CMultiSample>();
    ASSERT_TRUE(m->Create(files.Path("ms.kdi").c_str()));
    ASSERT_TRUE(m->ImportWave(files.Path("c.wav").c_str(), 0, 0));
    m->SetTopKey(0, 127);
    m->SetPlayMode(kPlayModeLoop);
    ASSERT_TRUE(m->Save());
  }
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CProgram& programs = synth->GetProgramStore();
  ProgramEntry& entry = programs.GetBank(programs.GetCurrentBankSlot())->Programs[9];
  entry.Record[155] = 65;
  std::snprintf(entry.Paths.Path[0], sizeof(entry.Paths.Path[0]), "%s", files.Path("ms").c_str());
  synth->resume();
  std::vector<float> left(4096), right(4096);
  float* channels[2] = {left.data(), right.data()};
  synth->process(nullptr, channels, 256);

  auto send = [&](VstMidiEvent e) {
    VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&e)};
    VstEvents events;
    events.numEvents = 1;
    events.events = list;
    synth->processEvents(&events);
  };
  gAllocationCount = 0;
  gCountAllocations = true;
  send(Midi(0xC0, 9, 0));
  synth->process(nullptr, channels, 256);
  // The loader prepares the program and reads its multisample; the blocks
  // meanwhile, and the one that switches the part, allocate nothing either.
  for (int i = 0; i < 400 && synth->GetPendingLoads() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    synth->process(nullptr, channels, 256);
  }
  gCountAllocations = false;
  ASSERT_TRUE(synth->GetEngine().MultiSamples[0].Valid);
  gCountAllocations = true;
  for (int round = 0; round < 2; ++round) {
    synth->GetEngine().MultiSamples[0].SetHighQuality(static_cast<float>(round));
    for (int key : {60, 72, 96}) {
      send(Midi(0x90, key, 100));
      synth->process(nullptr, channels, 1024);
    }
    send(Midi(0xB0, 123, 0));
    synth->process(nullptr, channels, 1024);
  }
  gCountAllocations = false;
  EXPECT_EQ(gAllocationCount.load(), 0);
  double energy = 0.0;
  for (float v : left) energy += v * v;
  EXPECT_TRUE(std::isfinite(energy));
}

}  // namespace

namespace {

// Parameters a host sets on its user-interface thread while the instance
// renders are applied by the audio thread at its next block: applying them
// allocates nothing either.
TEST(InstrumentRenderPath, ParametersSetOnAnotherThreadAllocateNothingWhenApplied) {
  gCountingThread = true;
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  std::vector<float> left(512), right(512);
  float* channels[2] = {left.data(), right.data()};
  synth->process(nullptr, channels, 256);  // this thread renders

  std::thread editor([&] {
    for (int i = 0; i < 300; ++i) synth->setParameter((i * 37) % kInstrumentParameters, (i % 11) / 10.0f);
  });
  editor.join();
  gAllocationCount = 0;
  gCountAllocations = true;
  synth->process(nullptr, channels, 256);
  gCountAllocations = false;
  EXPECT_EQ(gAllocationCount.load(), 0);
}

}  // namespace
