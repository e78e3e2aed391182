// The part mixer and master section: the engine values of every mixer and
// master value, routing by MIDI channel and key range, the division of the
// 128 voices, solo and mute, the reverb structure, the presets and the change
// of sample rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "midi/midi.h"
#include "params/parameter_class.h"
#include "params/parameter_listener.h"
#include "params/part_conversion_fixture.h"
#include "params/pi_base.h"
#include "platform/global_data.h"
#include "programs/program.h"

namespace {

// The conversions add this small offset to their results, so a setting of 0 yields 1e-7 rather
// than 0. The expectations add it as well.
constexpr double kEps = 1e-7;

// Stands in for the GUI and records each reported change in arrival order; the page, paint and
// dialog calls do nothing.
class CMixerListener : public IParameterListener {
 public:
  void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) override {
    Changed.emplace_back(part, parameterClass, index);
  }
  int32_t GetPage() const override { return 0; }
  void SetPage(int32_t) override {}
  void PaintAll() override {}
  void OpenDialog(int32_t, int32_t, int32_t, int32_t) override {}
  // Ignores order and repeats. Changed keeps growing until a test clears it, so a hit may stem
  // from an earlier call in the same test.
  bool Has(int32_t part, int32_t parameterClass, int32_t index) const {
    for (const auto& c : Changed)
      if (c == std::make_tuple(part, parameterClass, index)) return true;
    return false;
  }
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Changed;
};

// Packs the status in the low byte, then the key, then velocity 100: NoteOn(5, 60) is 0x643C95.
// The channel counts from 0 and must stay within 0-15, or it would spill into the status bits.
PackedMidiMessage NoteOn(int channel, int key) {
  return static_cast<PackedMidiMessage>((0x90 | channel) | key << 8 | 100 << 16);
}

bool IsPrime(int n) {
  if (n < 2) return false;
  for (int k = 2; k * k <= n; ++k)
    if (n % k == 0) return false;
  return true;
}

// Truncates before searching, so the result can lie below a fractional t: 13.9 gives 13. Expected
// lengths depend on this, as rounding up first could select another prime.
int NextPrimeAtLeast(double t) {
  int n = static_cast<int>(t);
  while (!IsPrime(n)) ++n;
  return n;
}

// Runs linearly in dB from lo at x = 0 to hi at x = 127, then converts to amplitude. Decibels(-40,
// 0, 64) is -19.84 dB, about 0.102. An x of 128 goes slightly beyond hi.
double Decibels(double lo, double hi, double x) { return std::pow(10.0, (lo + (hi - lo) * x / 127.0) / 20.0); }

class PartMixerTest : public PartConversionTest {
 protected:
  void SetUp() override {
    PartConversionTest::SetUp();
    // Attached after the base set-up, so Listener holds no changes reported during it.
    Parameters->SetGuiHead(&Listener);
  }
  void TearDown() override {
    // Listener is destroyed before the members of the base class, so the pointer to it has to be
    // withdrawn here.
    Parameters->SetGuiHead(nullptr);
  }

  // A fresh engine in place of the one whose words the tests set: only the
  // stored settings remain.
  void ReplaceEngine() {
    auto fresh = std::make_unique<CEngine>();
    Parameters->AttachEngine(fresh.get());
    fresh->Initialize();
    // The swap comes after AttachEngine, so Parameters already points at the new engine when the
    // old one is destroyed at the end of this function. Pointers taken earlier from Data(),
    // Mixer() or Reverb() dangle afterwards and must be fetched again.
    Engine.swap(fresh);
  }
  CEngineData& Data() { return Engine->Data; }
  // Each word is read as .f or .i depending on the value it holds; smoothed levels are floats,
  // while channels, keys and counts are integers.
  EngineWord* Mixer(int part) { return Data().PartMixerRecord[part]; }
  // Sets a mixer value from its stored value (value / range 128).
  bool SetMixer(int n, int part, double stored) {
    // The result tells whether the change amounts to a new setup. The division by 128 does not
    // suit kMidiOutput, whose range is 1, so that value is set directly.
    return Parameters->SetPartMixerParameter(n, part, static_cast<float>(stored / 128.0));
  }
  void SetMaster(int n, double stored) { Parameters->SetMasterParameter(n, static_cast<float>(stored / 128.0)); }
  void SetVoices(const std::vector<int>& voices) {
    // Parts beyond the end of the list are set to 0, so counts from an earlier call cannot linger.
    // The voices are divided again as the loop goes, and tests look at the state after the last
    // part.
    for (int p = 0; p < kEngineParts; ++p) SetMixer(PartMixer::kVoices, p, p < static_cast<int>(voices.size()) ? voices[p] : 0);
  }
  // Points into live engine state, so a pointer fetched once shows later changes, as long as the
  // engine is not replaced.
  const float* Reverb() { return Data().MasterEffectState; }

  CMixerListener Listener;
};

// ---- Part mixer values ----

TEST_F(PartMixerTest, SmoothedValuesReachTheirTargetsInEngineUnits) {
  struct Case {
    int n;
    double stored;
    double expected;
  };
  // A stored 0 switches sends and volume off: the dB curves alone would still give 0.01 at -40 dB
  // or 0.0006 at -64 dB. Volume takes the square root first, so 92.8 becomes 108.6 of 127, about
  // +1 dB. Pan runs backwards, as 1 - stored / 128.
  const Case cases[] = {
      {PartMixer::kReverbSend, 0, kEps},
      {PartMixer::kReverbSend, 64, Decibels(-40, 0, 64) + kEps},
      {PartMixer::kReverbSend, 127, Decibels(-40, 0, 127) + kEps},
      {PartMixer::kChorusSend, 0, kEps},
      {PartMixer::kChorusSend, 64, 64.0 / 127.0 + kEps},
      {PartMixer::kVolume, 0, kEps},
      {PartMixer::kVolume, 92.8, Decibels(-64, 12, std::sqrt(92.8 / 127.0) * 127.0) + kEps},
      {PartMixer::kVolume, 127, Decibels(-64, 12, 127) + kEps},
      {PartMixer::kPan, 0, 1.0 + kEps},
      {PartMixer::kPan, 64, 0.5 + kEps},  // the centre: equal channels
      {PartMixer::kPan, 128, kEps},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SetMixer(c.n, 3, c.stored)) << c.n;
    // The tolerance is absolute below 1 and relative above it, as full volume is nearly 4.
    EXPECT_NEAR(Data().PartMixerTargets[3][c.n], c.expected, 1e-5 * std::max(1.0, c.expected)) << c.n << " " << c.stored;
    EXPECT_NEAR(Parameters->GetPartMixerParameter(c.n, 3), c.stored / 128.0, 1e-6) << c.n;
  }
  // Full volume is 12 dB, silence is not exactly 0.
  SetMixer(PartMixer::kVolume, 3, 127);
  EXPECT_NEAR(20.0 * std::log10(Data().PartMixerTargets[3][PartMixer::kVolume]), 12.0, 0.01);
}

TEST_F(PartMixerTest, ControlTickCarriesTheTargetsIntoTheMixerRecord) {
  // No note is played in this test, so PartHasSound is set by hand before the tick.
  Engine->PartHasSound[0] = 1;
  SetMixer(PartMixer::kVolume, 0, 100);
  SetMixer(PartMixer::kPan, 0, 30);
  SetMixer(PartMixer::kReverbSend, 0, 50);
  SetMixer(PartMixer::kChorusSend, 0, 70);
  Engine->SmoothParameters();  // the first tick after initialisation takes the targets at once
  for (int n : {PartMixer::kReverbSend, PartMixer::kChorusSend, PartMixer::kVolume, PartMixer::kPan})
    EXPECT_NEAR(Mixer(0)[n].f, Data().PartMixerTargets[0][n], 1e-6) << n;
}

TEST_F(PartMixerTest, IntegerWordsAndWhichChangesReportANewSetup) {
  struct Case {
    int n;
    float v;  // normalised
    int word;
    // The expected return value. Mute is an integer word like the others here, yet it does not
    // count as a new setup.
    bool setupChanged;
  };
  const Case cases[] = {
      {PartMixer::kMidiChannel, 9.0f / 128, 9, true},
      {PartMixer::kKeyLow, 36.0f / 128, 36, true},
      {PartMixer::kKeyHigh, 96.0f / 128, 96, true},
      {PartMixer::kMidiOutput, 3.0f, 3, true},  // range 1: the value is the output number
      {PartMixer::kMute, 1.0f / 128, 1, false},
      {PartMixer::kVoices, 6.0f / 128, 6, true},
      {PartMixer::kOutputBus, 2.0f / 128, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parameters->SetPartMixerParameter(c.n, 2, c.v), c.setupChanged) << c.n;
    EXPECT_EQ(Mixer(2)[c.n].i, c.word) << c.n;
  }
  // Values that only store.
  EXPECT_FALSE(Parameters->SetPartMixerParameter(20, 2, 0.5f));
  // The stored value is the normalised one times the range: 0.5 x 128 = 64.
  EXPECT_FLOAT_EQ(Programs->GetPartSetting(2, 20), 64.0f);
}

TEST_F(PartMixerTest, IndexesAndValuesFromOutsideAreChecked) {
  // A copy, not a reference, so it still holds the old channel after the rejected calls. Index 4
  // is the MIDI channel.
  const EngineWord before = Mixer(0)[PartMixer::kMidiChannel];
  EXPECT_FALSE(Parameters->SetPartMixerParameter(4, -1, 0.5f));
  EXPECT_FALSE(Parameters->SetPartMixerParameter(4, 16, 0.5f));
  EXPECT_FALSE(Parameters->SetPartMixerParameter(-1, 0, 0.5f));
  EXPECT_FALSE(Parameters->SetPartMixerParameter(32, 0, 0.5f));
  EXPECT_EQ(Mixer(0)[PartMixer::kMidiChannel].i, before.i);
  EXPECT_EQ(Parameters->GetPartMixerParameter(32, 0), 0.0f);
  EXPECT_EQ(Parameters->GetPartMixerParameter(0, 16), 0.0f);
  EXPECT_EQ(Parameters->GetMasterParameter(128), 0.0f);
  // These two writes have no expectation of their own; they must simply return without touching
  // memory outside the master values.
  Parameters->SetMasterParameter(128, 1.0f);
  Parameters->SetMasterParameter(-1, 1.0f);

  // Not finite or negative values count as 0.
  SetMixer(PartMixer::kVolume, 1, 100);
  // The volume was raised to 100 beforehand, so a target of kEps proves that NaN was taken as 0
  // and not merely ignored.
  Parameters->SetPartMixerParameter(PartMixer::kVolume, 1, std::nanf(""));
  EXPECT_NEAR(Data().PartMixerTargets[1][PartMixer::kVolume], kEps, 1e-9);
  Parameters->SetPartMixerParameter(PartMixer::kMidiChannel, 1, -0.5f);
  EXPECT_EQ(Mixer(1)[PartMixer::kMidiChannel].i, 0);
  // Infinity also becomes 0 instead of being limited to full volume, so a damaged value ends in
  // silence rather than at +12 dB.
  Parameters->SetMasterParameter(Master::kVolume, INFINITY);
  EXPECT_NEAR(Data().MasterTargets[Master::kVolume], kEps, 1e-9);
}

// ---- Routing ----

TEST_F(PartMixerTest, MidiChannelAndKeyRangeReachRouting) {
  // One router serves the whole test: RoutesToPart has to follow the engine words as they change,
  // without being rebuilt.
  CMIDI midi(Engine.get(), nullptr);
  SetMixer(PartMixer::kMidiChannel, 1, 5);
  EXPECT_TRUE(midi.RoutesToPart(1, NoteOn(5, 60)));
  EXPECT_FALSE(midi.RoutesToPart(1, NoteOn(1, 60)));

  SetMixer(PartMixer::kKeyLow, 1, 40);
  SetMixer(PartMixer::kKeyHigh, 1, 60);
  EXPECT_FALSE(midi.RoutesToPart(1, NoteOn(5, 40)));  // key low < key <= key high
  EXPECT_TRUE(midi.RoutesToPart(1, NoteOn(5, 41)));
  EXPECT_TRUE(midi.RoutesToPart(1, NoteOn(5, 60)));
  EXPECT_FALSE(midi.RoutesToPart(1, NoteOn(5, 61)));
  const float* program = Programs->GetPartProgram(1)->Values;
  // The key range is mirrored in the part's program, low key at 359 and high key at 360, so both
  // copies must change together.
  EXPECT_EQ(program[359], 40.0f);
  EXPECT_EQ(program[360], 60.0f);
  // The reported index combines part and mixer value as part x 1024 + value: 1029 is key low of
  // part 1 and 1030 its key high.
  EXPECT_TRUE(Listener.Has(1, kParamClassMix, 1 * 1024 + 5));
  EXPECT_TRUE(Listener.Has(1, kParamClassMix, 1 * 1024 + 6));

  // Key low 0 clears the whole range: every key again, and the stored
  // settings agree with the engine.
  SetMixer(PartMixer::kKeyLow, 1, 0);
  // Key high was 60 until now, and setting key low to 0 resets it too. The reverse does not hold:
  // setting key high while key low is 0 keeps a range from 1 up to that key.
  EXPECT_EQ(Mixer(1)[PartMixer::kKeyLow].i, 0);
  EXPECT_EQ(Mixer(1)[PartMixer::kKeyHigh].i, 0);
  EXPECT_EQ(program[359], 0.0f);
  EXPECT_EQ(program[360], 0.0f);
  EXPECT_EQ(Programs->GetPartSetting(1, PartMixer::kKeyHigh), 0.0f);
  EXPECT_TRUE(midi.RoutesToPart(1, NoteOn(5, 100)));
  EXPECT_TRUE(midi.RoutesToPart(1, NoteOn(5, 10)));
}

TEST_F(PartMixerTest, CombinationBankSetsTheChannelOfItsFourParts) {
  // Parts 4-7 play a combination bank in slot 1, the others a normal bank.
  Programs->SetSlotInUse(0, true);
  Programs->SetBankName(1, "Combination");
  Programs->SetSlotInUse(1, true);
  for (int p = 4; p <= 7; ++p) Programs->AssignBankSlot(p, "Combination");
  Programs->SetBankType(1, kBankTypeCombination);
  // Guards the premise: if a neighbour also sat in a combination bank, the expectation that it
  // keeps its own channel would be wrong.
  for (int p : {3, 8}) ASSERT_NE(Programs->GetBankType(Programs->GetPartBankSlot(p)), kBankTypeCombination) << p;
  SetMixer(PartMixer::kMidiChannel, 6, 9);
  for (int p = 0; p < kEngineParts; ++p) {
    const bool inGroup = p >= 4 && p <= 7;
    // Parts outside the group still have their initial channel, which equals the part number.
    EXPECT_EQ(Mixer(p)[PartMixer::kMidiChannel].i, inGroup ? 9 : p) << p;
    if (inGroup) {
      EXPECT_EQ(Programs->GetPartSetting(p, PartMixer::kMidiChannel), 9.0f) << p;
      // Here the part argument is -1 and the part is found only in the index, for example 4 x 1024
      // + 4 = 4100 for part 4.
      EXPECT_TRUE(Listener.Has(-1, kParamClassMix, p * 1024 + 4)) << p;
    }
  }
}

// ---- Voices ----

TEST_F(PartMixerTest, VoicesAreDividedInPartOrder) {
  struct Case {
    std::vector<int> voices;
    std::vector<int> expectedPerPart;
  };
  // Parts take voices in order until 128 are gone. With {32, 100}, part 1 gets 128 - 32 = 96. In
  // the last row the first fifteen parts take 124, so part 15 asks for 12 and gets 4.
  const Case cases[] = {
      {{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
      {{32, 100}, {32, 96}},
      {{0, 4, 0, 2}, {0, 4, 0, 2}},
      {{128, 8}, {128, 0}},
      // The last part gets what is left of the 128.
      {{1, 6, 11, 16, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12}, {1, 6, 11, 16, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 4}},
  };
  // The asked count is also written to the part's program at 344. With a shared program, a later
  // part would overwrite the count of an earlier one.
  for (int p = 0; p < kEngineParts; ++p) Programs->SetPartProgram(p, p);  // a program of its own each
  for (const Case& c : cases) {
    // The cases run on the same engine, so each one also checks that the previous division leaves
    // no trace.
    SetVoices(c.voices);
    int first = 0;
    for (int p = 0; p < kEngineParts; ++p) {
      const int want = p < static_cast<int>(c.expectedPerPart.size()) ? c.expectedPerPart[p] : 0;
      const int asked = p < static_cast<int>(c.voices.size()) ? c.voices[p] : 0;
      // Each part owns one contiguous block: {0, 4, 0, 2} gives voices 0-3 to part 1 and 4-5 to
      // part 3.
      for (int v = first; v < first + want; ++v) EXPECT_EQ(Data().VoicePart[v], p) << "voice " << v;
      first += want;
      // A part keeps its entry even when the voices ran out before it.
      EXPECT_EQ(Data().PartMap[p], asked >= 1 ? p : -1) << p;
      // The program keeps the number asked for, not the number granted: 100 rather than 96 in the
      // second case.
      EXPECT_EQ(Programs->GetPartProgram(p)->Values[344], static_cast<float>(asked)) << p;
    }
    EXPECT_EQ(Data().VoiceCount, first);
    for (int v = first; v < kEngineVoices; ++v) EXPECT_LT(Data().VoicePart[v], 0) << v;
    for (int v = 0; v < first; ++v) EXPECT_EQ(Data().VoiceIdle[v], kVoiceFree) << v;
  }
}

// Another part's voice count leaves the running voices of parts 0 and 1 as
// they are; voices that were not running start afresh.
TEST_F(PartMixerTest, ChangingVoicesKeepsOtherPartsRunningVoices) {
  SetVoices({8, 8});
  // Parts 0 and 1 own voices 0-7 and 8-15. Idle counts of 0 and 5 stand for voices still running,
  // one in each part; voice 5 is put at the limit so that it counts as finished.
  Data().VoiceIdle[3] = 0;
  Data().VoiceIdle[12] = 5;
  Data().VoiceIdle[5] = kVoiceIdleLimit;  // fell silent long ago
  SetMixer(PartMixer::kVoices, 2, 4);
  EXPECT_EQ(Data().VoiceIdle[3], 0);
  EXPECT_EQ(Data().VoicePart[3], 0);
  EXPECT_EQ(Data().VoiceIdle[12], 5);
  EXPECT_EQ(Data().VoicePart[12], 1);
  // A finished voice is not preserved: it returns to kVoiceFree, although its part did not change.
  EXPECT_EQ(Data().VoiceIdle[5], kVoiceFree);
  for (int v = 16; v < 20; ++v) EXPECT_EQ(Data().VoicePart[v], 2) << v;
  EXPECT_EQ(Data().VoiceCount, 20);
}

TEST_F(PartMixerTest, OnePartHoldsAtMostAllVoices) {
  SetVoices({});
  Parameters->SetPartMixerParameter(PartMixer::kVoices, 0, 3.0f);  // 384 asked
  EXPECT_EQ(Mixer(0)[PartMixer::kVoices].i, 128);
  EXPECT_EQ(Data().VoiceCount, 128);
  EXPECT_EQ(Data().VoicePart[127], 0);
}

// ---- Solo and mute ----

TEST_F(PartMixerTest, SoloIsExclusiveAndMarksEveryPart) {
  SetMixer(PartMixer::kSolo, 3, 1);
  for (int p = 0; p < kEngineParts; ++p) {
    EXPECT_EQ(Mixer(p)[PartMixer::kSolo].i, p == 3 ? 1 : 0) << p;
    // The mark is set in each part's record, including the soloed one, so a part can tell from its
    // own record that some part is soloed.
    EXPECT_EQ(Mixer(p)[PartMixer::kAnySolo].i, 1) << p;
    EXPECT_TRUE(Listener.Has(-1, kParamClassMix, p * 1024 + 11)) << p;
  }
  SetMixer(PartMixer::kSolo, 5, 1);
  // Soloing part 5 must clear part 3 in the engine and in the stored settings; otherwise
  // re-applying the settings would bring back two solos.
  EXPECT_EQ(Mixer(3)[PartMixer::kSolo].i, 0);
  EXPECT_EQ(Programs->GetPartSetting(3, PartMixer::kSolo), 0.0f);
  EXPECT_EQ(Mixer(5)[PartMixer::kSolo].i, 1);
  SetMixer(PartMixer::kSolo, 5, 0);
  for (int p = 0; p < kEngineParts; ++p) {
    EXPECT_EQ(Mixer(p)[PartMixer::kSolo].i, 0) << p;
    EXPECT_EQ(Mixer(p)[PartMixer::kAnySolo].i, 0) << p;
  }
}

TEST_F(PartMixerTest, SoloAndMuteSilenceThePartsTheyShouldAfterATick) {
  SetVoices({2, 2, 2});
  for (int p = 0; p < 3; ++p) {
    Engine->PartHasSound[p] = 1;
    SetMixer(PartMixer::kVolume, p, 120);
  }
  SetMixer(PartMixer::kMute, 1, 1);
  Engine->SmoothParameters();
  EXPECT_GT(Mixer(0)[PartMixer::kVolume].f, 0.5f);
  EXPECT_LT(Mixer(1)[PartMixer::kVolume].f, 1e-3f);
  SetMixer(PartMixer::kSolo, 2, 1);
  // The first tick has already been taken, so the parts are reset before the next one: the checks
  // below expect finished levels, not levels still gliding.
  Engine->ResetPart(-1);
  Engine->SmoothParameters();
  // Part 0 is not muted; it falls silent because part 2 is soloed.
  EXPECT_LT(Mixer(0)[PartMixer::kVolume].f, 1e-3f);
  EXPECT_GT(Mixer(2)[PartMixer::kVolume].f, 0.5f);
}

// ---- Re-applying stored settings ----

TEST_F(PartMixerTest, ReapplyRestoresEveryPartsSetup) {
  SetMixer(PartMixer::kSolo, 5, 1);
  SetMixer(PartMixer::kKeyHigh, 2, 60);  // key low stays 0: keys 1-60
  SetMixer(PartMixer::kMidiChannel, 7, 12);
  SetMixer(PartMixer::kVolume, 9, 40);
  SetVoices({4, 4, 0, 8});
  // Saved by value, because the engine that holds this target is about to be destroyed.
  const float volume = Data().PartMixerTargets[9][PartMixer::kVolume];

  // Scramble the engine side, then bring it back from the settings.
  ReplaceEngine();
  Parameters->ReapplyPartMixerParameters();

  EXPECT_EQ(Mixer(5)[PartMixer::kSolo].i, 1);
  EXPECT_EQ(Mixer(0)[PartMixer::kAnySolo].i, 1);
  EXPECT_EQ(Mixer(2)[PartMixer::kKeyLow].i, 0);
  EXPECT_EQ(Mixer(2)[PartMixer::kKeyHigh].i, 60);
  EXPECT_EQ(Mixer(7)[PartMixer::kMidiChannel].i, 12);
  EXPECT_FLOAT_EQ(Data().PartMixerTargets[9][PartMixer::kVolume], volume);
  EXPECT_EQ(Data().VoiceCount, 16);
  // Parts 0 and 1 take voices 0-7 and part 2 has none, so voice 8 is the first of part 3.
  EXPECT_EQ(Data().VoicePart[8], 3);
}

TEST_F(PartMixerTest, ReapplyRestoresTheMasterSection) {
  SetMaster(Master::kVolume, 90);
  SetMaster(13, 77);
  SetMaster(23, 1);
  ReplaceEngine();
  Parameters->ReapplyMasterParameters();
  // The master volume curve scales by 128 where the part volume uses 127, so the same stored
  // number gives slightly different levels in the two.
  EXPECT_NEAR(Data().MasterTargets[Master::kVolume], Decibels(-64, 12, std::sqrt(90.0 / 128) * 128) + kEps, 1e-5);
  EXPECT_NEAR(Data().MasterRecord[13], (77.0 / 128 + kEps) * 99 + 1, 1e-4);
  EXPECT_EQ(Data().MasterRecord[23], 1.0f);
  EXPECT_GT(Reverb()[1], 0.0f);
}

// ---- Master values ----

TEST_F(PartMixerTest, MasterValuesReachTheirWordsInEngineUnits) {
  // kTarget values are smoothed and reach the record at a tick; kRecord values are written there
  // at once.
  enum Where { kTarget, kRecord };
  struct Case {
    int n;
    double stored;
    Where where;
    double expected;
  };
  const double half = 0.5 + kEps;
  // Value 12 is 2^(stored / 10) x 0.05 s up to 126, then jumps to 999999. Value 7 runs backwards
  // (32 gives 0.75) while 9 runs forwards (32 gives 0.25). Values 20 and 21 are squared and cubed,
  // which gives finer steps near 0.
  const Case cases[] = {
      {6, 0, kTarget, kEps},
      {6, 64, kTarget, Decibels(-64, 12, std::sqrt(0.5) * 128) + kEps},
      {7, 32, kTarget, 0.75 + kEps},
      {8, 64, kTarget, half},
      {9, 32, kTarget, 0.25 + kEps},
      {10, 5, kRecord, 5},
      {17, 3, kRecord, 3},
      {23, 1, kRecord, 1},
      {24, 1, kRecord, 1},
      {11, 64, kRecord, 2206},  // samples: int(0.5 x 4410 + 1)
      {12, 20, kRecord, 0.2},   // 2^2 x 0.05 s
      {12, 126, kRecord, std::exp2(12.6) * 0.05},
      {12, 127, kRecord, 999999},  // endless
      {12, 128, kRecord, 999999},
      {13, 128, kRecord, (1 + kEps) * 99 + 1},
      {13, 0, kRecord, kEps * 99 + 1},
      {14, 64, kRecord, half},
      {15, 64, kRecord, half},
      {16, 64, kRecord, half},
      {18, 64, kRecord, half * 0.8},
      {19, 64, kRecord, half * 0.1},
      {20, 64, kTarget, half * half},
      {21, 64, kTarget, half * half * half},
      {22, 64, kRecord, 64 * 0.99 / 128 + kEps},
  };
  for (const Case& c : cases) {
    SetMaster(c.n, c.stored);
    const float got = c.where == kTarget ? Data().MasterTargets[c.n] : Data().MasterRecord[c.n];
    EXPECT_NEAR(got, c.expected, 1e-5 * std::max(1.0, std::fabs(c.expected))) << c.n << " " << c.stored;
    EXPECT_NEAR(Parameters->GetMasterParameter(c.n), c.stored / 128.0, 1e-6) << c.n;
  }
}

TEST_F(PartMixerTest, SmoothedMasterValuesReachTheRecordAfterATick) {
  SetMaster(Master::kVolume, 100);
  SetMaster(Master::kBalance, 20);
  SetMaster(Master::kReverbReturn, 50);
  SetMaster(20, 40);
  Engine->SmoothParameters();
  for (int n : {6, 7, 8, 20}) EXPECT_NEAR(Data().MasterRecord[n], Data().MasterTargets[n], 1e-6) << n;
}

// ---- Reverb structure ----

TEST_F(PartMixerTest, ReverbStructureFollowsSizeStructureFusionTimeAndDamping) {
  SetMaster(11, 30);
  SetMaster(12, 60);
  SetMaster(14, 90);
  SetMaster(15, 70);
  SetMaster(16, 40);
  SetMaster(13, 128);  // size 100 at 44100 Hz
  const float* w = Reverb();
  const double structure = 90.0 / 128 + kEps;
  const double fusion = 70.0 / 128 + kEps;
  const double damping = 40.0 / 128 + kEps;
  // The base length in samples: 44100 x 100 / 340 = 12970.6. It is truncated to 12970 and raised
  // to the next prime, 12973, for w[1].
  const double a = 44100.0 * ((1 + kEps) * 99 + 1) / 340.0;
  EXPECT_EQ(w[0], static_cast<float>(static_cast<int>(30.0 / 128 * 4410 + 1)));
  EXPECT_EQ(w[1], 12973.0f);
  EXPECT_EQ(w[2], NextPrimeAtLeast(a * 0.894));
  EXPECT_EQ(w[3], NextPrimeAtLeast(w[1] * structure));
  EXPECT_EQ(w[4], NextPrimeAtLeast(w[2] * structure));
  EXPECT_EQ(w[5], NextPrimeAtLeast(w[3] * structure));
  EXPECT_EQ(w[6], NextPrimeAtLeast(w[4] * structure));
  EXPECT_EQ(w[7], NextPrimeAtLeast(fusion * 2048));
  // Two diffuser chains start here, at w[7] and w[13]. With fusion 70 / 128 the first is 1120,
  // raised to the prime 1123.
  EXPECT_EQ(w[13], NextPrimeAtLeast(fusion * 1911));
  for (int k = 8; k <= 12; ++k) EXPECT_EQ(w[k], NextPrimeAtLeast(w[k - 1] * 0.79)) << k;
  for (int k = 14; k <= 18; ++k) EXPECT_EQ(w[k], NextPrimeAtLeast(w[k - 1] * 0.8)) << k;
  for (int k = 1; k <= 18; ++k) EXPECT_TRUE(IsPrime(static_cast<int>(w[k]))) << k;

  const double time = std::exp2(6.0) * 0.05;
  // The gain that leaves 0.001 (-60 dB) after the reverb time. For 3.2 s there are 141120 / 12973
  // = 10.9 passes, so g is about 0.53. The six gains share the length w[1] and alternate in sign.
  const double g = std::pow(0.001, w[1] / (time * 44100.0));
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[19 + k], k % 2 == 0 ? -g : g, 1e-6) << k;
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(w[26 + k], 0.7 * std::pow(0.96, k), 1e-6);
    EXPECT_NEAR(w[32 + k], 0.7 * std::pow(0.96, k), 1e-6);
  }
  // The two damping weights add up to 1, so damping changes the tone without changing the gain at
  // 0 Hz: 40 / 128 gives 0.84375 and 0.15625.
  EXPECT_NEAR(w[38], 1 - damping / 2, 1e-6);
  EXPECT_NEAR(w[39], damping / 2, 1e-6);
  EXPECT_EQ(w[49], 1.0f);

  // An endless time gives gains just below 1: the tail does not decay audibly.
  SetMaster(12, 127);
  // With 999999 s the gain is about 0.999998. It must stay below 1, or the feedback would never
  // lose energy.
  EXPECT_GT(std::fabs(w[19]), 0.9999f);
  EXPECT_LT(std::fabs(w[19]), 1.0f);
}

TEST_F(PartMixerTest, ReverbLinesNeverExceedTheirLength) {
  // At this rate size 100 asks for 96000 x 100 / 340 = 28235 samples, well beyond the line, so the
  // limit really takes effect. Full structure then keeps the later lines as long as the first
  // ones.
  Parameters->SetSampleRate(96000);
  SetMaster(14, 128);
  SetMaster(15, 128);
  SetMaster(13, 128);
  const float* w = Reverb();
  EXPECT_EQ(w[1], 16381.0f);  // the largest prime below the 16384-sample line
  for (int k = 1; k <= 6; ++k) EXPECT_LE(w[k], 16381.0f) << k;
  for (int k = 7; k <= 18; ++k) EXPECT_LT(w[k], 4096.0f) << k;  // the diffuser lines
}

// ---- Presets ----

TEST_F(PartMixerTest, ReverbPresetSetsItsValuesAndTheSameFirstValueForPredelayAndTime) {
  Parameters->LoadReverbPreset(3);  // "Taj Mahal 1": 81, 70, 106, 88, 57
  // Presets count to 127 but stored values to 128, so each is stretched: 81 is stored as 81.64.
  const double s = 128.0 / 127.0;
  const int expectedStored[6] = {81, 81, 70, 106, 88, 57};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(Programs->GetMasterSetting(11 + k), expectedStored[k] * s, 1e-4) << k;
    EXPECT_TRUE(Listener.Has(-1, kParamClassGlob, 11 + k)) << k;
  }
  const float* r = Data().MasterRecord;
  EXPECT_EQ(r[11], static_cast<float>(static_cast<int>(81.0 / 127 * 4410 + 1)));
  EXPECT_NEAR(r[12], std::exp2(81 * s * 0.1) * 0.05, 1e-3);
  EXPECT_NEAR(r[13], (70.0 / 127 + kEps) * 99 + 1, 1e-4);
  EXPECT_NEAR(r[14], 106.0 / 127, 1e-6);
  EXPECT_NEAR(r[15], 88.0 / 127, 1e-6);
  EXPECT_NEAR(r[16], 57.0 / 127, 1e-6);
  EXPECT_EQ(Reverb()[0], r[11]);
  // The delay lines must be rebuilt from the new size, not just the record updated.
  EXPECT_EQ(Reverb()[1], NextPrimeAtLeast(44100.0 * r[13] / 340.0));
}

TEST_F(PartMixerTest, ChorusPresetSetsItsValues) {
  Parameters->LoadChorusPreset(5);  // "Box 2": 43, 127, 13, 6, 86
  const double e = kEps;
  EXPECT_NEAR(Data().MasterRecord[18], (43.0 / 127 + e) * 0.8, 1e-6);
  EXPECT_NEAR(Data().MasterRecord[19], (1.0 + e) * 0.1, 1e-6);
  EXPECT_NEAR(Data().MasterTargets[20], std::pow(13.0 / 127 + e, 2), 1e-6);
  EXPECT_NEAR(Data().MasterTargets[21], std::pow(6.0 / 127 + e, 3), 1e-6);
  EXPECT_NEAR(Data().MasterRecord[22], 86.0 * 128 / 127 * 0.99 / 128 + e, 1e-6);
  for (int n = 18; n <= 22; ++n) EXPECT_TRUE(Listener.Has(-1, kParamClassGlob, n)) << n;
  // The preset's 127 is stored as exactly 128, so value 19 reaches its full range.
  EXPECT_NEAR(Programs->GetMasterSetting(19), 128.0f, 1e-4);
}

TEST_F(PartMixerTest, PresetNumbersOutsideTheListDoNothing) {
  Parameters->LoadReverbPreset(0);
  Parameters->LoadChorusPreset(0);
  const std::vector<float> before(Data().MasterRecord, Data().MasterRecord + kMasterWords);
  // The two valid loads above have reported changes; without clearing them the final check could
  // not show that the invalid numbers report nothing.
  Listener.Changed.clear();
  for (int i : {-1, 24, 1000}) {
    Parameters->LoadReverbPreset(i);
    Parameters->LoadChorusPreset(i);
  }
  EXPECT_EQ(std::vector<float>(Data().MasterRecord, Data().MasterRecord + kMasterWords), before);
  EXPECT_TRUE(Listener.Changed.empty());
}

// ---- Sample rate ----

TEST_F(PartMixerTest, SampleRateChangeUpdatesTimingDecimationDelayAndReverb) {
  Parameters->LoadReverbPreset(2);
  float* program = Programs->GetPartProgram(0)->Values;
  // Written straight into the program, which converts nothing. The engine word for 286 follows
  // when the new sample rate re-applies the values.
  program[291] = 0.0f;  // free-running delay time
  program[286] = 64.0f;
  Parameters->SetSampleRate(48000);

  EXPECT_EQ(Engine->GetSampleRate(), 48000u);
  EXPECT_NEAR(Engine->GetTickMilliseconds(), 32000.0 / 48000.0, 1e-6);
  const EngineWord* record = Data().PartRecord[0];
  // Pitch is held in units of 16 octaves. The offset makes up for the faster rate: log2(44100 /
  // 48000) / 16 is about -0.0076.
  EXPECT_NEAR(record[PartId::kTuneOffset].f, std::log2(44100.0 / 48000.0) / 16.0, 1e-6);
  const double a = 64.0 / 127 * 0.99 + kEps;
  // The delay time grows with the rate so that it lasts equally long: 0.2489 x 48000 / 44100 is
  // about 0.2709.
  EXPECT_NEAR(record[286].f, a * a * 48000 / 44100, 1e-5);
  EXPECT_EQ(Reverb()[1], NextPrimeAtLeast(48000.0 * Data().MasterRecord[13] / 340.0));

  // No rate: nothing changes.
  Parameters->SetSampleRate(0);
  Parameters->SetSampleRate(-44100);
  EXPECT_EQ(Engine->GetSampleRate(), 48000u);
}

}  // namespace
