// The division of the 128 voices among the parts: a new count for one part
// leaves the sounding voices of every other part where they are, with their
// whole state; a part given fewer voices than it has sounding ends its oldest
// notes with a short fade. (The division when nothing sounds, contiguous
// blocks in part order, is PartMixerTest.VoicesAreDividedInPartOrder.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"

namespace {

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

class DivideVoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<CEngine>();
    Engine->Initialize();
  }
  CEngineData& Data() { return Engine->Data; }

  void SetCounts(const std::vector<int>& counts) {
    for (int p = 0; p < kEngineParts; ++p)
      Data().PartMixerRecord[p][PartMixer::kVoices].i = p < static_cast<int>(counts.size()) ? counts[p] : 0;
    Engine->DivideVoices();
  }
  // A voice that plays `key` (started as the `order`-th note) with some state
  // of its own in its records.
  void Sound(int v, int key, uint32_t order) {
    Data().VoiceIdle[v] = 0;
    EngineWord* c = Data().VoiceControlRecord[v];
    EngineWord* s = Data().VoiceSignalRecord[v];
    c[VC::kKey].i = key;
    c[VC::kKeyHeld].i = 1;
    Data().VoiceStartOrder[v] = order;
    s[VS::kOsc1Phase].i = 1000 + v;
    s[VS::kFilter1State].f = 0.25f + v;
    Engine->WaveguideStorage[v][0][7] = 0.5f;
    Engine->WaveguideClean[v] = false;
  }
  std::vector<int> VoicesOf(int part) {
    std::vector<int> voices;
    for (int v = 0; v < Data().VoiceCount; ++v)
      if (Data().VoicePart[v] == part && Data().VoiceRetiring[v] == 0) voices.push_back(v);
    return voices;
  }

  std::unique_ptr<CEngine> Engine;
};

// Part 2 asks for more voices while parts 0 and 1 sound: their voices stay
// in their slots with every word of their records, waveguide lines included.
TEST_F(DivideVoicesTest, SoundingVoicesOfOtherPartsKeepTheirSlotsAndState) {
  SetCounts({8, 8, 8});
  Sound(3, 60, 1);
  Sound(12, 64, 2);
  std::vector<EngineWord> control[2], signal[2];
  for (int i = 0; i < 2; ++i) {
    const int v = i == 0 ? 3 : 12;
    control[i].assign(Data().VoiceControlRecord[v], Data().VoiceControlRecord[v] + kVoiceControlRow);
    signal[i].assign(Data().VoiceSignalRecord[v], Data().VoiceSignalRecord[v] + kVoiceSignalRow);
  }
  SetCounts({8, 8, 12});
  for (int i = 0; i < 2; ++i) {
    const int v = i == 0 ? 3 : 12;
    EXPECT_EQ(Data().VoicePart[v], i) << v;
    EXPECT_EQ(Data().VoiceIdle[v], 0) << v;
    EXPECT_EQ(std::memcmp(control[i].data(), Data().VoiceControlRecord[v], sizeof(EngineWord) * kVoiceControlRow), 0);
    EXPECT_EQ(std::memcmp(signal[i].data(), Data().VoiceSignalRecord[v], sizeof(EngineWord) * kVoiceSignalRow), 0);
    EXPECT_EQ(Engine->WaveguideStorage[v][0][7], 0.5f) << v;
  }
  EXPECT_EQ(VoicesOf(2), (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}));
  EXPECT_EQ(Data().VoiceCount, 28);
}

// A part that grows pushes the next part's block on; that part's sounding
// voice stays where it is, and the rest of its block is made up of free
// voices, so each part still owns as many voices as the division gives it.
TEST_F(DivideVoicesTest, APartsSoundingVoiceStaysWhenItsBlockMoves) {
  SetCounts({8, 8});
  Sound(9, 62, 1);  // part 1's second voice
  SetCounts({12, 8});
  EXPECT_EQ(Data().VoicePart[9], 1);
  EXPECT_EQ(Data().VoiceIdle[9], 0);
  EXPECT_EQ(VoicesOf(0).size(), 12u);
  EXPECT_EQ(VoicesOf(1).size(), 8u);
  for (int v : VoicesOf(0)) EXPECT_NE(v, 9);
  // No voice of part 0 holds a key: a voice that changed parts was reset.
  for (int v : VoicesOf(0)) EXPECT_EQ(Data().VoiceControlRecord[v][VC::kKeyHeld].i, 0) << v;
  EXPECT_EQ(Data().VoiceCount, 20);
}

// Six voices of part 0 sound, started in the order 0..5; the part is cut to
// four: the four newest notes go on, the two oldest end (their keys up) and
// fade out over a few ticks, after which their slots belong to no part.
TEST_F(DivideVoicesTest, APartGivenFewerVoicesRetiresItsOldestNotes) {
  SetCounts({8, 8});
  for (int v = 0; v < 6; ++v) Sound(v, 60 + v, 10 + v);
  SetCounts({4, 8});
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(Data().VoicePart[v], 0) << v;
    EXPECT_EQ(Data().VoiceRetiring[v], v < 2 ? 1 : 0) << v;
    EXPECT_EQ(Data().VoiceControlRecord[v][VC::kKeyHeld].i, v < 2 ? 0 : 1) << v;
  }
  EXPECT_EQ(VoicesOf(0), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(VoicesOf(1).size(), 8u);

  // The fade: one step per tick down to 0, then the voice ends.
  float last = 1.0f;
  for (int tick = 0; tick < CEngine::kRetireTicks; ++tick) {
    Engine->ControlTick();
    ASSERT_EQ(Data().VoiceRetiring[0], 1) << tick;
    EXPECT_LT(Data().VoiceFade[0], last) << tick;
    last = Data().VoiceFade[0];
  }
  EXPECT_EQ(last, 0.0f);
  Engine->ControlTick();
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(Data().VoiceRetiring[v], 0) << v;
    EXPECT_LT(Data().VoicePart[v], 0) << v;
    EXPECT_EQ(Data().VoiceIdle[v], kVoiceFree) << v;
  }
  EXPECT_EQ(VoicesOf(0), (std::vector<int>{2, 3, 4, 5}));
}

// Every slot taken: part 1's eight voices sound when part 0 asks for four
// more. Part 1 keeps its four newest notes; part 0 gets the slots of the four
// oldest once they have faded out.
TEST_F(DivideVoicesTest, SlotsOfRetiringVoicesGoToTheGrowingPartWhenTheyEnd) {
  SetCounts({120, 8});
  for (int k = 0; k < 8; ++k) Sound(120 + k, 60 + k, 100 + k);
  SetCounts({124, 8});
  EXPECT_EQ(VoicesOf(1), (std::vector<int>{124, 125, 126, 127}));
  EXPECT_EQ(VoicesOf(0).size(), 120u) << "slots still fading are not given out";
  for (int tick = 0; tick <= CEngine::kRetireTicks; ++tick) Engine->ControlTick();
  const std::vector<int> part0 = VoicesOf(0);
  ASSERT_EQ(part0.size(), 124u);
  EXPECT_EQ(part0.back(), 123);
  EXPECT_EQ(VoicesOf(1), (std::vector<int>{124, 125, 126, 127}));
  EXPECT_EQ(Data().VoiceCount, 128);
}

}  // namespace
