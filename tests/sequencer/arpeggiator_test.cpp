#include "sequencer/arpeggiator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "midi/midi_fixture.h"
#include "platform/global_data.h"
#include "sequencer/step_code.h"

namespace VC = VoiceControl;

namespace {

constexpr int kC3 = 60;
constexpr int kE3 = 64;
constexpr int kG3 = 67;

// One note the arpeggiator started or ended, seen on the part's voices.
struct NoteEvent {
  bool On;
  int Key;
  int64_t Tick;   // the arpeggiator's tick counter
  int64_t Block;  // the 32-frame block whose start the note begins or ends at
};

class ArpeggiatorTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    SetChannel(0, 0);
    GiveVoices(0, 0, 4);
    SetVoiceMode(0, 0, 0);
    arp = std::make_unique<CArpeggiator>(engine.get(), midi.get());
    SetArp(1, 1, 4, kArpeggioUp);
  }

  // The part's arpeggiator settings as the parameter conversion stores them.
  void SetArp(int type, int range, int clock, int mode, int part = 0) {
    EngineWord* record = data().PartRecord[part];
    record[ArpeggiatorId::kType].i = type;
    record[ArpeggiatorId::kRange].i = range;
    record[ArpeggiatorId::kClock].i = clock;
    record[ArpeggiatorId::kMode].i = mode;
  }
  void Press(int key, int velocity = 100) { midi->GetKeyboard().KeyDown(0, key, velocity); }
  void Release(int key) { midi->GetKeyboard().KeyUp(0, key); }

  // Keys of part 0's voices whose key is down.
  std::multiset<int> HeldKeys() {
    std::multiset<int> keys;
    for (int v = 0; v < data().VoiceCount; ++v)
      if (data().VoicePart[v] == 0 && control(v)[VC::kKeyHeld].i != 0) keys.insert(control(v)[VC::kKey].i);
    return keys;
  }

  // One block: the arpeggiator's tick, then what changed on the voices.
  void Block() {
    const std::multiset<int> before = HeldKeys();
    arp->Tick();
    const std::multiset<int> after = HeldKeys();
    for (int key : before)
      if (after.count(key) < before.count(key)) events.push_back({false, key, arp->GetTickCounter(), block});
    for (int key : after)
      if (after.count(key) > before.count(key)) events.push_back({true, key, arp->GetTickCounter(), block});
    maxHeld = std::max<size_t>(maxHeld, after.size());
    ++block;
    ++data().TickCounter;
  }
  void Blocks(int n) {
    for (int i = 0; i < n; ++i) Block();
  }
  // Runs until `n` notes have started (or a block limit is reached).
  void RunNotes(size_t n) {
    for (int guard = 0; guard < 200000 && NoteOns().size() < n; ++guard) Block();
  }
  std::vector<NoteEvent> NoteOns() const {
    std::vector<NoteEvent> ons;
    for (const NoteEvent& e : events)
      if (e.On) ons.push_back(e);
    return ons;
  }
  std::vector<int> NoteOnKeys(size_t n) const {
    std::vector<int> keys;
    for (const NoteEvent& e : NoteOns())
      if (keys.size() < n) keys.push_back(e.Key);
    return keys;
  }
  std::vector<NoteEvent> NoteOffs() const {
    std::vector<NoteEvent> offs;
    for (const NoteEvent& e : events)
      if (!e.On) offs.push_back(e);
    return offs;
  }

  std::unique_ptr<CArpeggiator> arp;
  std::vector<NoteEvent> events;
  int64_t block = 0;
  size_t maxHeld = 0;
};

// The block in which tick k begins: the first block after whose 32 frames the
// tick's start sample has passed.
int64_t BlockOfTick(int64_t tick, double samplesPerTick) {
  return static_cast<int64_t>(std::ceil(tick * samplesPerTick / 32.0)) - 1;
}

struct OrderCase {
  const char* Name;
  int Mode;
  int Range;
  std::vector<int> Keys;  // in the order they are pressed
  std::vector<int> Expected;
};

class ArpeggiatorOrderTest : public ArpeggiatorTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ArpeggiatorOrderTest, PlaysTheHeldChordInTheModesOrder) {
  const OrderCase& c = GetParam();
  SetArp(1, c.Range, 4, c.Mode);
  for (int key : c.Keys) Press(key);
  RunNotes(c.Expected.size());
  EXPECT_EQ(NoteOnKeys(c.Expected.size()), c.Expected);
  EXPECT_LE(maxHeld, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ArpeggiatorOrderTest,
    ::testing::Values(
        OrderCase{"UpTwoOctaves", kArpeggioUp, 2, {kC3, kE3, kG3}, {60, 64, 67, 72, 76, 79, 60, 64, 67}},
        OrderCase{"KeysSortedWhateverThePressOrder", kArpeggioUp, 1, {kG3, kC3, kE3}, {60, 64, 67, 60, 64}},
        // Down starts at the lowest key of the run, then walks down from the
        // top octave.
        OrderCase{"DownTwoOctaves", kArpeggioDown, 2, {kC3, kE3, kG3}, {60, 79, 76, 72, 67, 64, 60, 79, 76}},
        // The turns repeat the end keys.
        OrderCase{"AltOneOctave", kArpeggioAlternate, 1, {kC3, kE3, kG3}, {60, 64, 67, 67, 64, 60, 60, 64, 67}},
        OrderCase{"AltTwoOctaves",
                  kArpeggioAlternate,
                  2,
                  {kC3, kE3, kG3},
                  {60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60, 60, 64}},
        OrderCase{"OneKeyThreeOctaves", kArpeggioUp, 3, {48}, {48, 60, 72, 48, 60}},
        OrderCase{"EightOctaves", kArpeggioUp, 8, {24}, {24, 36, 48, 60, 72, 84, 96, 108, 24}},
        // Keys beyond 127 fold down by octaves.
        OrderCase{"HighKeysFold", kArpeggioUp, 2, {100, 118}, {100, 118, 112, 118, 100}},
        // A "Range" never set counts as one octave.
        OrderCase{"RangeZeroIsOneOctave", kArpeggioDown, 0, {kC3, kE3}, {60, 64, 60, 64}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.Name; });

TEST_F(ArpeggiatorTest, RandomModeStepsToANeighbourKeyInBothDirections) {
  SetArp(1, 1, 0, kArpeggioRandom);
  const std::vector<int> chord = {48, 52, 55, 59};
  for (int key : chord) Press(key);
  RunNotes(300);
  const std::vector<int> keys = NoteOnKeys(300);
  ASSERT_EQ(keys.size(), 300u);
  int ups = 0;
  int downs = 0;
  for (size_t i = 1; i < keys.size(); ++i) {
    const auto at = [&](int key) { return static_cast<int>(std::find(chord.begin(), chord.end(), key) - chord.begin()); };
    const int from = at(keys[i - 1]);
    const int to = at(keys[i]);
    ASSERT_LT(to, 4) << "step " << i;
    const int step = (to - from + 4) % 4;
    ASSERT_TRUE(step == 1 || step == 3) << "step " << i << ": " << keys[i - 1] << " -> " << keys[i];
    (step == 1 ? ups : downs)++;
  }
  EXPECT_GT(ups, 50);
  EXPECT_GT(downs, 50);
}

TEST(StepCodeToTicks, CoversEveryCode) {
  const int32_t expected[] = {8, 12, 18, 16, 24, 36, 32, 48, 72, 64, 96, 144, 128, 192, 288, 256, 384, 576};
  for (int code = 0; code < kStepCodes; ++code) EXPECT_EQ(StepCodeToTicks(code), expected[code]) << code;
  EXPECT_EQ(StepCodeToTicks(-1), 24);
  EXPECT_EQ(StepCodeToTicks(18), 24);
  EXPECT_EQ(StepCodeToTicks(30), 24);
}

TEST_F(ArpeggiatorTest, StepsLandOnTheBlocksOfTheirTicksAt120Bpm) {
  SetArp(1, 1, 10, kArpeggioUp);  // "1/4": 96 ticks
  EXPECT_FLOAT_EQ(arp->GetSamplesPerTick(), 229.6875f);
  EXPECT_FLOAT_EQ(arp->GetTempo(), 120.0f);
  Press(kC3);
  Press(kE3);
  RunNotes(6);
  const std::vector<NoteEvent> ons = NoteOns();
  ASSERT_GE(ons.size(), 6u);
  // The first tick begins in block 7 (frames 224-255 pass sample 229.6875).
  EXPECT_EQ(ons[0].Tick, 1);
  EXPECT_EQ(ons[0].Block, 7);
  for (size_t i = 0; i < 6; ++i) {
    const int64_t tick = 1 + 96 * static_cast<int64_t>(i);
    EXPECT_EQ(ons[i].Tick, tick) << i;
    EXPECT_EQ(ons[i].Block, BlockOfTick(tick, 229.6875)) << i;
  }
  // Each note lasts 72 ticks.
  const std::vector<NoteEvent> offs = NoteOffs();
  ASSERT_GE(offs.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(offs[i].Key, ons[i].Key);
    EXPECT_EQ(offs[i].Tick, ons[i].Tick + 72) << i;
    EXPECT_EQ(offs[i].Block, BlockOfTick(ons[i].Tick + 72, 229.6875)) << i;
  }
}

TEST_F(ArpeggiatorTest, StepsLandOnTheBlocksOfTheirTicksAt48kHz) {
  engine->SetSampleRate(48000);
  arp->SetTempo(125.0f);  // 240 samples per tick: 7.5 blocks
  EXPECT_FLOAT_EQ(arp->GetSamplesPerTick(), 240.0f);
  EXPECT_FLOAT_EQ(arp->GetTempo(), 125.0f);
  SetArp(1, 1, 1, kArpeggioUp);  // "1/32": 12 ticks = 2880 samples = 90 blocks
  Press(kC3);
  RunNotes(5);
  const std::vector<NoteEvent> ons = NoteOns();
  ASSERT_GE(ons.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const int64_t tick = 1 + 12 * static_cast<int64_t>(i);
    EXPECT_EQ(ons[i].Block, BlockOfTick(tick, 240.0)) << i;
    if (i > 0) {
      EXPECT_EQ(ons[i].Block - ons[i - 1].Block, 90) << i;
    }
  }
}

struct GateCase {
  int Code;
  int64_t Length;
  int64_t Gate;
};

class ArpeggiatorGateTest : public ArpeggiatorTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ArpeggiatorGateTest, NoteSoundsThreeQuartersOfItsStep) {
  const GateCase& c = GetParam();
  SetArp(1, 1, c.Code, kArpeggioUp);
  Press(kC3);
  Press(kG3);
  RunNotes(4);
  const std::vector<NoteEvent> ons = NoteOns();
  const std::vector<NoteEvent> offs = NoteOffs();
  ASSERT_GE(offs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ons[i + 1].Tick - ons[i].Tick, c.Length) << i;
    EXPECT_EQ(offs[i].Tick - ons[i].Tick, c.Gate) << i;
    EXPECT_EQ(offs[i].Key, ons[i].Key) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ArpeggiatorGateTest,
                         ::testing::Values(GateCase{0, 8, 6}, GateCase{2, 18, 13}, GateCase{4, 24, 18},
                                           GateCase{9, 64, 48}, GateCase{10, 96, 72}, GateCase{17, 576, 432},
                                           GateCase{40, 24, 18}));

TEST_F(ArpeggiatorTest, RhythmR1RestartsAfterItsTwelfthStep) {
  SetArp(1, 1, 18, kArpeggioUp);
  Press(kC3);
  RunNotes(16);
  const std::vector<NoteEvent> ons = NoteOns();
  ASSERT_GE(ons.size(), 16u);
  const int64_t expected[] = {48, 24, 24, 48, 24, 24, 48, 24, 24, 48, 24, 24, 48, 24, 24};
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(ons[i + 1].Tick - ons[i].Tick, expected[i]) << i;
  // Twelve steps fill one bar.
  EXPECT_EQ(ons[12].Tick - ons[0].Tick, kTicksPerBar);
}

TEST_F(ArpeggiatorTest, EveryRhythmFillsABar) {
  for (int r = 0; r < kArpeggioRhythms; ++r) {
    int32_t sum = 0;
    for (int32_t ticks : gArpRhythms[r]) sum += ticks;
    EXPECT_EQ(sum, kTicksPerBar) << "R" << r + 1;
  }
  // R8 uses all sixteen steps and wraps to its first.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(arp->GetStepTicks(0, 25), i % 2 ? 16 : 32) << i;
  EXPECT_EQ(arp->GetStepTicks(0, 25), 32);
  EXPECT_EQ(arp->GetStepTicks(0, 26), 24);
}

TEST_F(ArpeggiatorTest, HoldKeepsPlayingReleasedKeysUntilANewKey) {
  SetArp(3, 1, 4, kArpeggioUp);
  Press(kC3);
  Press(kE3);
  RunNotes(2);
  Release(kC3);
  Release(kE3);
  const size_t before = NoteOns().size();
  RunNotes(before + 4);
  std::vector<int> keys = NoteOnKeys(before + 4);
  EXPECT_EQ(std::vector<int>(keys.begin() + static_cast<long>(before), keys.end()), (std::vector<int>{60, 64, 60, 64}));
  // A new key with nothing held forgets the latched ones.
  Press(kG3);
  RunNotes(NoteOns().size() + 3);
  const std::vector<NoteEvent> ons = NoteOns();
  EXPECT_EQ(ons[ons.size() - 1].Key, kG3);
  EXPECT_EQ(ons[ons.size() - 2].Key, kG3);
}

TEST_F(ArpeggiatorTest, WithoutHoldReleasingTheKeysStopsTheRunAtOnce) {
  SetArp(1, 1, 10, kArpeggioUp);
  Press(kC3);
  Press(kE3);
  RunNotes(1);
  Blocks(3);
  ASSERT_EQ(HeldKeys().size(), 1u);
  Release(kC3);
  Release(kE3);
  // The next tick ends the note, long before its gate.
  Blocks(8);
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_FALSE(arp->IsNotePlaying(0));
  Blocks(2000);
  EXPECT_EQ(NoteOns().size(), 1u);
  EXPECT_EQ(NoteOffs().size(), 1u);
}

TEST_F(ArpeggiatorTest, ANewRunStartsFromTheFirstKey) {
  SetArp(1, 2, 4, kArpeggioUp);
  Press(kC3);
  Press(kE3);
  RunNotes(3);  // C3 E3 C4
  Release(kC3);
  Release(kE3);
  Blocks(20);
  Press(kE3);
  Press(kC3);
  RunNotes(5);
  EXPECT_EQ(NoteOnKeys(5), (std::vector<int>{60, 64, 72, 60, 64}));
}

TEST_F(ArpeggiatorTest, TempoChangeMidRunTakesEffectFromTheNextTick) {
  SetArp(1, 1, 10, kArpeggioUp);
  Press(kC3);
  RunNotes(3);
  arp->SetTempo(240.0f);
  EXPECT_FLOAT_EQ(arp->GetTempo(), 240.0f);
  EXPECT_FLOAT_EQ(arp->GetSamplesPerTick(), 114.84375f);
  RunNotes(7);
  const std::vector<NoteEvent> ons = NoteOns();
  ASSERT_GE(ons.size(), 7u);
  // Half a second between steps before, a quarter second after (within the
  // block quantisation of 32 frames).
  for (size_t i = 1; i < 3; ++i) EXPECT_NEAR((ons[i].Block - ons[i - 1].Block) * 32.0, 22050.0, 32.0) << i;
  for (size_t i = 4; i < 7; ++i) EXPECT_NEAR((ons[i].Block - ons[i - 1].Block) * 32.0, 11025.0, 32.0) << i;
  for (size_t i = 1; i < 7; ++i) EXPECT_EQ(ons[i].Tick - ons[i - 1].Tick, 96) << i;
}

TEST_F(ArpeggiatorTest, TempoIgnoresValuesThatAreNotPositive) {
  arp->SetTempo(0.0f);
  arp->SetTempo(-30.0f);
  arp->SetTempo(std::nanf(""));
  arp->SetTempo(INFINITY);
  EXPECT_FLOAT_EQ(arp->GetTempo(), 120.0f);
}

TEST_F(ArpeggiatorTest, SongSyncGivesAtMostOneTickPerBlock) {
  arp->StartSongSync();
  double position = 0.0;
  for (int i = 0; i < 500; ++i) {
    position += (i % 50 == 10) ? 100.0 : 0.02;  // the host jumps now and then
    arp->SetSongPosition(position);
    const int64_t before = arp->GetTickCounter();
    arp->Tick();
    EXPECT_LE(arp->GetTickCounter() - before, 1) << i;
  }
}

TEST_F(ArpeggiatorTest, SongSyncFollowsTheHostsPosition) {
  SetArp(1, 1, 10, kArpeggioUp);
  Press(kC3);
  arp->StartSongSync();
  // A host at 120 bpm: 32 frames are 32 / 22050 quarter notes.
  double position = 0.0;
  for (int i = 0; i < 4000; ++i) {
    arp->SetSongPosition(position);
    Block();
    position += 32.0 / 22050.0;
  }
  // 4000 blocks are 2.9 s: six quarter notes, one note each.
  EXPECT_EQ(NoteOns().size(), 6u);
  // A host that stands still gives no ticks.
  const int64_t ticks = arp->GetTickCounter();
  for (int i = 0; i < 500; ++i) {
    arp->SetSongPosition(position);
    Block();
  }
  EXPECT_LE(arp->GetTickCounter() - ticks, 1);
  arp->StopSongSync();
  EXPECT_FALSE(arp->IsSongSync());
  Blocks(100);
  EXPECT_GT(arp->GetTickCounter() - ticks, 5);
}

TEST_F(ArpeggiatorTest, SongSyncStartAndStopForgetLatchedKeys) {
  SetArp(3, 1, 4, kArpeggioUp);
  Press(kC3);
  RunNotes(1);
  Release(kC3);
  RunNotes(3);
  ASSERT_EQ(NoteOnKeys(3), (std::vector<int>{kC3, kC3, kC3}));
  arp->StopSongSync();
  Blocks(30);
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_EQ(midi->GetKeyboard().CountKeys(0), 0);
}

TEST_F(ArpeggiatorTest, SwitchedOffThePartsLastNoteEndsAtItsGate) {
  SetArp(1, 1, 10, kArpeggioUp);
  Press(kC3);
  RunNotes(1);
  SetArp(0, 1, 10, kArpeggioUp);
  Blocks(1000);
  ASSERT_EQ(NoteOffs().size(), 1u);
  EXPECT_EQ(NoteOffs()[0].Tick, NoteOns()[0].Tick + 72);
  EXPECT_EQ(NoteOns().size(), 1u);
  EXPECT_TRUE(HeldKeys().empty());
}

TEST_F(ArpeggiatorTest, NoGeneratedNoteHangsWhenThePartIsSwitchedOffAndOnWithinAGate) {
  SetArp(1, 1, 10, kArpeggioUp);
  Press(kC3);
  Press(kE3);
  RunNotes(1);
  Blocks(10);
  ASSERT_TRUE(arp->IsNotePlaying(0));
  // Off for one tick, then on again: a new run starts while the old note
  // still sounds.
  SetArp(0, 1, 10, kArpeggioUp);
  Blocks(8);
  SetArp(1, 1, 10, kArpeggioUp);
  RunNotes(4);
  EXPECT_LE(maxHeld, 1u);
  Release(kC3);
  Release(kE3);
  Blocks(20);
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_EQ(NoteOns().size(), NoteOffs().size());
}

TEST_F(ArpeggiatorTest, SwitchingOnReleasesTheVoicesOfLiveKeys) {
  SetArp(0, 1, 10, kArpeggioUp);
  // A live key sounds on the part while its arpeggiator is off.
  ASSERT_TRUE(midi->Queue.Push(data().TickCounter, static_cast<PackedMidiMessage>(0x90 | kC3 << 8 | 100 << 16), 0, -1, 0, 0));
  midi->Pump();
  ASSERT_EQ(HeldKeys(), std::multiset<int>{kC3});
  // Switched on, routing keeps that key's note-off away from the part, so the
  // live voice is released at once; the arpeggiator plays the key from its
  // first tick on.
  SetArp(1, 1, 10, kArpeggioUp);
  EXPECT_TRUE(arp->IsPartTaken(0));
  EXPECT_TRUE(HeldKeys().empty());
  RunNotes(2);
  midi->GetKeyboard().KeyUp(0, kC3);
  Blocks(10);
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_LE(maxHeld, 1u);
  EXPECT_EQ(NoteOns().size(), NoteOffs().size());
}

TEST_F(ArpeggiatorTest, EveryPartRunsItsOwnArpeggio) {
  SetChannel(1, 1);
  GiveVoices(1, 4, 4);
  SetArp(1, 1, 4, kArpeggioUp, 1);
  SetArp(0, 1, 4, kArpeggioUp, 0);
  midi->GetKeyboard().KeyDown(1, 50, 90);
  Blocks(500);
  EXPECT_TRUE(events.empty());  // part 0 is off
  EXPECT_TRUE(arp->IsNotePlaying(1) || arp->GetNoteKey(1) == 50);
  EXPECT_FALSE(arp->IsPartTaken(0));
  EXPECT_TRUE(arp->IsPartTaken(1));
  EXPECT_FALSE(arp->IsPartTaken(-1));
  EXPECT_FALSE(arp->IsPartTaken(kEngineParts));
}

// The instrument keeps live notes away from a part its arpeggiator plays.
TEST(ArpeggiatorInstrument, ArpeggiatedPartGetsNoLiveNotes) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  CEngineData& data = synth->GetEngine().Data;
  for (int part = 0; part < 2; ++part) {
    data.PartMixerRecord[part][PartMixer::kMidiChannel].i = 0;
    data.PartMixerRecord[part][PartMixer::kKeyLow].i = 0;
    data.PartMixerRecord[part][PartMixer::kKeyHigh].i = 0;
  }
  EngineWord* record = data.PartRecord[0];
  record[ArpeggiatorId::kType].i = 1;
  record[ArpeggiatorId::kRange].i = 2;
  record[ArpeggiatorId::kClock].i = 10;
  record[ArpeggiatorId::kMode].i = kArpeggioUp;
  record[PartId::kUnison].i = 0;
  data.PartRecord[1][ArpeggiatorId::kType].i = 0;

  auto heldKeys = [&](int part) {
    std::vector<int> keys;
    for (int v = 0; v < data.VoiceCount; ++v)
      if (data.VoicePart[v] == part && data.VoiceControlRecord[v][VC::kKeyHeld].i != 0)
        keys.push_back(data.VoiceControlRecord[v][VC::kKey].i);
    return keys;
  };
  auto render = [&](int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    synth->process(nullptr, out, frames);
  };
  ASSERT_TRUE(synth->IsPartDrivenBySequencer(0));
  ASSERT_FALSE(synth->IsPartDrivenBySequencer(1));

  synth->SendMidiInput(0x90 | kC3 << 8 | 100 << 16, 0);
  render(32 + kEventLatencyFrames);
  // Part 1 plays the live note; part 0 waits for its arpeggiator's first tick.
  EXPECT_EQ(heldKeys(1), std::vector<int>{kC3});
  EXPECT_TRUE(heldKeys(0).empty());
  render(32 * 8);
  EXPECT_EQ(heldKeys(0), std::vector<int>{kC3});
  // Its second step is the octave above: a generated note, not a live one.
  render(22050);
  EXPECT_EQ(heldKeys(0), std::vector<int>{kC3 + 12});
  // The live note-off ends part 1's note and, through the keyboard, the run.
  synth->SendMidiInput(0x80 | kC3 << 8, 0);
  render(32 * 9);
  EXPECT_TRUE(heldKeys(1).empty());
  EXPECT_TRUE(heldKeys(0).empty());
}

}  // namespace
