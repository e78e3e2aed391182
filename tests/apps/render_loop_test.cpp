// The block loop of kivo-render: every event reaches the instrument in the
// call whose frames hold it, at its exact offset, and the calls cover the
// song without a gap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "../../apps/kivo-render/render_loop.h"

namespace {

// Records what the host delivers.
class CRecordingSynth : public CVSTSynthKIVO {
 public:
  CRecordingSynth() : CVSTSynthKIVO(NullHostCallback) {}
  VstInt32 processEvents(VstEvents* events) override {
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
      VstMidiEvent m;
      std::memcpy(static_cast<void*>(&m), events->events[i], sizeof(m));
      Pending.push_back(m);
    }
    ++Deliveries;
    return CVSTSynthKIVO::processEvents(events);
  }
  std::vector<VstMidiEvent> Pending;
  int Deliveries = 0;
};

struct Received {
  uint64_t Frame;
  uint32_t Message;
};

// Drives the instrument and returns every event placed at block start + offset.
std::vector<Received> Drive(CRecordingSynth& synth, const std::vector<MidiFileEvent>& events,
                            uint64_t total, int block, std::vector<int>* calls = nullptr) {
  std::vector<Received> received;
  uint64_t position = 0;
  const bool done = DriveInstrument(synth, events, total, block, [&](const float*, const float*,
                                                                     int n) {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, block);
    for (const VstMidiEvent& m : synth.Pending) {
      EXPECT_GE(m.deltaFrames, 0);
      // Only the events of the call's own frames, as a host delivers them.
      EXPECT_LT(m.deltaFrames, n);
      EXPECT_EQ(m.type, kVstMidiType);
      const uint32_t message = static_cast<uint8_t>(m.midiData[0]) |
                               static_cast<uint8_t>(m.midiData[1]) << 8 |
                               static_cast<uint8_t>(m.midiData[2]) << 16;
      received.push_back({position + static_cast<uint64_t>(m.deltaFrames), message});
    }
    // More than the limit only when they share one frame.
    if (synth.Pending.size() > kMaxEventsPerCall) {
      for (const VstMidiEvent& m : synth.Pending) {
        EXPECT_EQ(m.deltaFrames, synth.Pending[0].deltaFrames) << "at " << position;
      }
    }
    synth.Pending.clear();
    if (calls) calls->push_back(n);
    position += static_cast<uint64_t>(n);
    return true;
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(position, total);
  return received;
}

TEST(RenderLoop, EveryEventArrivesAtItsFrame) {
  std::mt19937 random(7);
  std::vector<MidiFileEvent> events;
  uint64_t frame = 0;
  for (int i = 0; i < 300; ++i) {
    frame += random() % 700;
    events.push_back({frame, 0x90u | static_cast<uint32_t>(i % 128) << 8 | 100u << 16});
  }
  const uint64_t total = frame + 1000;
  for (int block : {1, 31, 32, 256, 1000, 4096, 32768}) {
    auto synth = std::make_unique<CRecordingSynth>();
    synth->resume();
    const std::vector<Received> received = Drive(*synth, events, total, block);
    ASSERT_EQ(received.size(), events.size()) << "block " << block;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(received[i].Frame, events[i].Frame) << "block " << block << " event " << i;
      EXPECT_EQ(received[i].Message, events[i].Message);
    }
  }
}

TEST(RenderLoop, CrowdedBlocksAreSplitBeforeTheQueueFills) {
  std::vector<MidiFileEvent> events;
  const uint32_t spread = static_cast<uint32_t>(kMaxEventsPerCall) + 600;
  for (uint32_t i = 0; i < spread; ++i) events.push_back({100 + i * 3, 0x90u | (i % 128) << 8});
  // 300 events on one frame cannot be split: they go in one call.
  for (uint32_t i = 0; i < 300; ++i) events.push_back({100 + spread * 3, 0x80u | (i % 128) << 8});
  auto synth = std::make_unique<CRecordingSynth>();
  synth->resume();
  std::vector<int> calls;
  const std::vector<Received> received = Drive(*synth, events, 32768, 32768, &calls);
  ASSERT_EQ(received.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(received[i].Frame, events[i].Frame);
  EXPECT_GT(calls.size(), 1u);
  EXPECT_EQ(synth->GetDroppedMidiEvents(), 0u);
}

TEST(RenderLoop, ASongWithoutEventsIsRenderedWhole) {
  auto synth = std::make_unique<CRecordingSynth>();
  std::vector<int> calls;
  Drive(*synth, {}, 1000, 300, &calls);
  EXPECT_EQ(calls, (std::vector<int>{300, 300, 300, 100}));
  EXPECT_EQ(synth->Deliveries, 0);
  Drive(*synth, {}, 0, 300, &calls);
}

}  // namespace
