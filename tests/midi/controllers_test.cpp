// Controllers, pressure, pitch bend, MIDI learn and the MIDI clock of the
// dispatcher, driven through the host ring as the instrument's pump does.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "midi/controller_map.h"
#include "midi/midi_fixture.h"
#include "params/parameter_class.h"
#include "platform/global_data.h"
#include "platform/numeric.h"

namespace VC = VoiceControl;

namespace {

PackedMidiMessage On(int key, int velocity = 100, int channel = 0) {
  return static_cast<PackedMidiMessage>(0x90 | channel | key << 8 | velocity << 16);
}
PackedMidiMessage Off(int key, int channel = 0) { return static_cast<PackedMidiMessage>(0x80 | channel | key << 8); }
PackedMidiMessage Cc(int controller, int value, int channel = 0) {
  return static_cast<PackedMidiMessage>(0xB0 | channel | controller << 8 | value << 16);
}
PackedMidiMessage Bend(int lsb, int msb, int channel = 0) {
  return static_cast<PackedMidiMessage>(0xE0 | channel | lsb << 8 | msb << 16);
}

constexpr int kStageRelease = 3;
constexpr int kPressureWord = VoiceControl::kPressure;

class ControllerTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    gControllerMap.ToBytes(SavedMap);
    gControllerMap.SetBuiltIn();
  }
  void TearDown() override { gControllerMap.FromBytes(SavedMap, sizeof(SavedMap)); }

  void SetPart(int part, int first, int count, int channel) {
    GiveVoices(part, first, count);
    SetChannel(part, channel);
    SetVoiceMode(part, 0, 0);
  }
  // One tick: the messages arrive through the host ring and are pumped.
  void Tick(const std::vector<PackedMidiMessage>& messages) {
    for (PackedMidiMessage m : messages) ASSERT_TRUE(midi->Queue.Push(data().TickCounter, m, 0, -1, 0, 0));
    midi->Pump();
    ++data().TickCounter;
  }
  int Stage(int v, int eg) { return control(v)[VC::kEnvStage + 4 * eg].i; }
  // Per voice: "R" when every envelope is in release, "H" while its key is
  // held, "S" for a voice whose key is up but which sounds on (sustained).
  std::string States(int first, int count) {
    std::ostringstream out;
    for (int v = first; v < first + count; ++v) {
      bool released = true;
      for (int eg = 0; eg < 4; ++eg) released = released && Stage(v, eg) == kStageRelease;
      out << (released ? 'R' : control(v)[VC::kKeyHeld].i != 0 ? 'H' : 'S');
    }
    return out.str();
  }

 private:
  uint8_t SavedMap[kControllerMapFileSize] = {};
};

TEST_F(ControllerTest, SustainPedalHoldsReleasedKeysUntilItGoesUp) {
  SetPart(0, 0, 4, 0);
  SetPart(1, 4, 2, 1);
  Tick({On(60), On(62), On(64, 100, 1)});
  Tick({Cc(64, 127)});
  EXPECT_TRUE(midi->GetKeyboard().GetSustain(0));
  EXPECT_FALSE(midi->GetKeyboard().GetSustain(1));
  EXPECT_EQ(engine->PartSustain[0], 1);  // held multi-segment envelopes loop on
  EXPECT_EQ(engine->PartSustain[1], 0);
  Tick({Off(60), Off(64, 1)});
  EXPECT_EQ(States(0, 2), "SH");
  EXPECT_EQ(States(4, 1), "R");  // the pedal is part 0's only
  Tick({Cc(64, 63)});            // below 64: pedal up
  EXPECT_FALSE(midi->GetKeyboard().GetSustain(0));
  EXPECT_EQ(engine->PartSustain[0], 0);
  EXPECT_EQ(States(0, 2), "RH");  // the released key goes into release, the held one plays on
  Tick({Off(62)});
  EXPECT_EQ(States(0, 2), "RR");
}

TEST_F(ControllerTest, PedalDownValuesFrom64) {
  SetPart(0, 0, 2, 0);
  const struct {
    int value;
    bool down;
  } cases[] = {{0, false}, {63, false}, {64, true}, {127, true}};
  for (const auto& c : cases) {
    Tick({Cc(64, c.value)});
    EXPECT_EQ(midi->GetKeyboard().GetSustain(0), c.down) << c.value;
  }
}

TEST_F(ControllerTest, AllNotesOffReleasesEveryVoice) {
  SetPart(0, 0, 3, 0);
  SetPart(7, 3, 2, 9);
  Tick({On(60), On(61), On(62), On(70, 90, 9), On(71, 90, 9)});
  EXPECT_EQ(States(0, 5), "HHHHH");
  Tick({Cc(123, 0)});
  EXPECT_EQ(States(0, 5), "RRRRR");
  for (int v = 0; v < 5; ++v) EXPECT_EQ(control(v)[VC::kKeyHeld].i, 0) << v;
}

// All Sound Off (120) on a channel: the parts on it lose every voice at once
// and every key, held or latched; other channels play on. It is a mode
// message: a MIDI learn armed before it stays armed.
TEST_F(ControllerTest, AllSoundOffEndsTheVoicesAndKeysOfItsChannelOnly) {
  SetPart(0, 0, 3, 0);
  SetPart(7, 3, 2, 9);
  Tick({On(60), On(61), On(62), On(70, 90, 9), On(71, 90, 9)});
  Tick({Off(62)});  // latched in the key state, its voice released
  EXPECT_EQ(midi->GetKeyboard().CountKeys(0), 3);
  midi->LearnController(kParamClassPart, 155);
  Tick({Cc(120, 0)});
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(data().VoiceIdle[v], kVoiceFree) << v;
    EXPECT_EQ(control(v)[VC::kKeyHeld].i, 0) << v;
  }
  EXPECT_EQ(midi->GetKeyboard().CountKeys(0), 0);
  EXPECT_EQ(States(3, 2), "HH");
  EXPECT_EQ(midi->GetKeyboard().CountHeldKeys(7), 2);
  EXPECT_TRUE(midi->IsLearning());
  EXPECT_EQ(midi->FindController(kParamClassPart, 155), -1);
  // The next note plays as ever.
  Tick({On(64)});
  EXPECT_EQ(midi->GetKeyboard().CountHeldKeys(0), 1);
  EXPECT_NE(States(0, 3).find('H'), std::string::npos);
}

TEST_F(ControllerTest, ModeMessagesOtherThanAllNotesOffDoNothing) {
  SetPart(0, 0, 2, 0);
  Tick({On(60)});
  midi->LearnController(kParamClassPart, 155);
  // 122-127 never reach the controller map, and 32 (bank select) does nothing.
  for (int c : {122, 124, 125, 126, 127, 32}) {
    Tick({Cc(c, 127)});
    EXPECT_EQ(States(0, 1), "H") << c;
    EXPECT_TRUE(midi->IsLearning()) << c;  // no learn completes on them
  }
  EXPECT_EQ(midi->FindController(kParamClassPart, 155), -1);
}

TEST_F(ControllerTest, ModulationWheelAndPitchBendTargets) {
  SetPart(0, 0, 1, 0);
  SetPart(2, 1, 1, 0);  // a second part on the same channel
  Tick({Cc(1, 127)});
  EXPECT_FLOAT_EQ(data().PartTargetRecord[0][56], 1.0f + 1e-9f);
  EXPECT_FLOAT_EQ(data().PartTargetRecord[2][56], 1.0f + 1e-9f);
  Tick({Cc(1, 0)});
  EXPECT_NEAR(data().PartTargetRecord[0][56], 1e-9, 1e-12);

  // Pitch bend spans 0 to just under 1 with its centre at 0.5.
  const struct {
    int lsb, msb;
    double expected;
  } bends[] = {
      {0, 0, 1e-9},
      {0, 64, 0.5 + 1e-9},
      {0, 32, 0.25 + 1e-9},
      {127, 127, 127 / 16384.0 + 127 / 128.0},
      {64, 64, 0.5 + 64 / 16384.0},
      {0xFF, 0xFF, 127 / 16384.0 + 127 / 128.0},  // data bytes are 7-bit
  };
  for (const auto& b : bends) {
    Tick({Bend(b.lsb, b.msb)});
    EXPECT_NEAR(data().PartTargetRecord[0][57], b.expected, 1e-7) << b.lsb << " " << b.msb;
    EXPECT_LT(data().PartTargetRecord[0][57], 1.0f);
  }
  EXPECT_NEAR(data().PartTargetRecord[2][57], data().PartTargetRecord[0][57], 1e-9);
  // Another channel's bend leaves these parts alone.
  Tick({Bend(0, 0, 5)});
  EXPECT_GT(data().PartTargetRecord[0][57], 0.9f);
}

TEST_F(ControllerTest, KeyAndChannelPressure) {
  SetPart(0, 0, 3, 0);
  SetPart(1, 3, 1, 1);
  Tick({On(60), On(62), On(62, 100, 1)});
  Tick({static_cast<PackedMidiMessage>(0xA0 | 62 << 8 | 127 << 16)});  // key pressure on key 62
  EXPECT_FLOAT_EQ(control(1)[kPressureWord].f, 1.0f);
  EXPECT_NEAR(control(1)[kPressureWord + 1].f, 0.0f, 1e-6);             // 1 - 10^0
  EXPECT_NEAR(control(1)[kPressureWord + 2].f, 0.999f, 1e-6);           // 1 - 10^-3
  EXPECT_EQ(control(0)[kPressureWord].f, 0.0f);                         // key 60
  EXPECT_EQ(control(3)[kPressureWord].f, 0.0f);                         // other channel

  Tick({Off(62)});  // a released voice still takes its key's pressure
  Tick({static_cast<PackedMidiMessage>(0xA0 | 62 << 8 | 0 << 16)});
  EXPECT_EQ(control(1)[kPressureWord].f, 0.0f);
  EXPECT_NEAR(control(1)[kPressureWord + 1].f, 0.999f, 1e-6);
  EXPECT_NEAR(control(1)[kPressureWord + 2].f, 0.0f, 1e-6);

  Tick({static_cast<PackedMidiMessage>(0xD0 | 64 << 8)});  // channel pressure 64
  for (int v = 0; v < 3; ++v) {
    float p = 64.0f / 127.0f;
    EXPECT_FLOAT_EQ(control(v)[kPressureWord].f, p) << v;
    EXPECT_NEAR(control(v)[kPressureWord + 1].f, 1.0f - std::pow(10.0f, 3 * p - 3), 1e-6) << v;
    EXPECT_NEAR(control(v)[kPressureWord + 2].f, 1.0f - std::pow(10.0f, -3 * p), 1e-6) << v;
  }
  EXPECT_EQ(control(3)[kPressureWord].f, 0.0f);  // part 1 listens on another channel
}

TEST_F(ControllerTest, LearnMapsTheNextControllerToTheTarget) {
  SetPart(0, 0, 1, 0);
  ASSERT_EQ(midi->FindController(kParamClassPart, 155), 40);  // built in
  midi->LearnController(kParamClassPart, 155);
  EXPECT_TRUE(midi->IsLearning());
  EXPECT_EQ(midi->FindController(kParamClassPart, 155), -1);  // its old mapping is gone
  Tick({Cc(20, 64)});
  EXPECT_FALSE(midi->IsLearning());
  EXPECT_EQ(midi->FindController(kParamClassPart, 155), 20);
  EXPECT_EQ(gControllerMap.Get(40).Class, -1);
  // The next controller is not learned any more.
  Tick({Cc(21, 64)});
  EXPECT_EQ(gControllerMap.Get(21).Index, 7);
}

TEST_F(ControllerTest, LearnCompletesOnTheFixedFunctionControllers) {
  SetPart(0, 0, 1, 0);
  midi->LearnController(kParamClassPart, 16);
  Tick({Cc(64, 127)});  // the pedal acts and is learned
  EXPECT_TRUE(midi->GetKeyboard().GetSustain(0));
  EXPECT_EQ(midi->FindController(kParamClassPart, 16), 64);
}

TEST_F(ControllerTest, PadAxisNamesStandForTheirPartParameters) {
  for (int sys = 143; sys <= 150; ++sys) {
    int32_t cls = kParamClassSys, index = sys;
    CMIDI::TranslateLearnTarget(cls, index);
    EXPECT_EQ(cls, kParamClassPart);
    EXPECT_EQ(index, 299 + sys - 143);
  }
  for (int sys : {142, 151}) {
    int32_t cls = kParamClassSys, index = sys;
    CMIDI::TranslateLearnTarget(cls, index);
    EXPECT_EQ(cls, kParamClassSys);
    EXPECT_EQ(index, sys);
  }
  int32_t cls = kParamClassMix, index = 145;
  CMIDI::TranslateLearnTarget(cls, index);
  EXPECT_EQ(cls, kParamClassMix);

  SetPart(0, 0, 1, 0);
  midi->LearnController(kParamClassSys, 145);
  Tick({Cc(3, 10)});
  EXPECT_EQ(gControllerMap.Get(3).Class, kParamClassPart);
  EXPECT_EQ(gControllerMap.Get(3).Index, 301);
  EXPECT_EQ(midi->FindController(kParamClassSys, 145), 3);
  EXPECT_EQ(gControllerMap.Get(14).Class, -1);  // 301's built-in controller
}

TEST_F(ControllerTest, AssignForgetAndFind) {
  // Out-of-range controllers change nothing.
  for (int controller : {-2, 128, 1000}) {
    EXPECT_FALSE(midi->AssignController(kParamClassPart, 16, controller)) << controller;
    EXPECT_EQ(midi->FindController(kParamClassPart, 16), 74) << controller;
  }
  // Targets the map cannot hold are refused too.
  EXPECT_FALSE(midi->AssignController(kParamClassPart, 2272, 5));
  EXPECT_FALSE(midi->AssignController(kParamClassPart, -3, 5));
  EXPECT_FALSE(midi->AssignController(-1, 0, 5));
  EXPECT_FALSE(midi->AssignController(kParamClassMix, 40000, 5));
  EXPECT_EQ(gControllerMap.Get(5).Class, -1);

  gControllerMap.Set(90, ControllerTarget{0, 16});  // a second mapping of id 16
  EXPECT_TRUE(midi->AssignController(kParamClassPart, 16, 5));
  EXPECT_EQ(midi->FindController(kParamClassPart, 16), 5);
  EXPECT_EQ(gControllerMap.Get(74).Class, -1);
  EXPECT_EQ(gControllerMap.Get(90).Class, -1);

  EXPECT_TRUE(midi->AssignController(kParamClassMix, 1027, 6));
  EXPECT_EQ(midi->FindController(kParamClassMix, 1027), 6);
  EXPECT_EQ(midi->FindController(kParamClassPart, 1027), -1);

  gControllerMap.Set(2, ControllerTarget{0, 16});
  EXPECT_EQ(midi->FindController(kParamClassPart, 16), 2);  // the lowest
  midi->ForgetController(kParamClassPart, 16);
  EXPECT_EQ(midi->FindController(kParamClassPart, 16), -1);
  EXPECT_EQ(midi->FindController(kParamClassMix, 1027), 6);
  EXPECT_TRUE(midi->AssignController(kParamClassMix, 1027, -1));
  EXPECT_EQ(midi->FindController(kParamClassMix, 1027), -1);
  EXPECT_EQ(midi->FindController(-1, -1), -1);  // "none" is no target
}

TEST_F(ControllerTest, LearningRefusesTargetsTheMapCannotHold) {
  midi->LearnController(kParamClassPart, 5000);
  EXPECT_FALSE(midi->IsLearning());
  midi->LearnController(-1, 0);
  EXPECT_FALSE(midi->IsLearning());
}

class ClockTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    SavedRate = gGlobalData.SampleRate;
    gGlobalData.SampleRate = 44100;
    midi->SetTempo(SamplesPerTick(100.0));
  }
  void TearDown() override {
    gGlobalData.SampleRate = SavedRate;
    ControllerTest::TearDown();
  }
  static float SamplesPerTick(double bpm) { return static_cast<float>(44100 * 60 / (bpm * 96)); }
  void Clocks(int count, double intervalMs, double startMs = 1000.0) {
    for (int i = 0; i < count; ++i)
      midi->Dispatch(0, 0xF8, 0, 0, static_cast<int32_t>(startMs + i * intervalMs), 0, 0, 0);
  }
  uint32_t SavedRate = 44100;
};

TEST_F(ClockTest, SeventeenClocksSetTheTempo) {
  midi->SetClockSync(true);
  Clocks(17, 20.833);  // 120 BPM: 24 clocks per quarter note
  // Millisecond times: 16 intervals of 333 ms in all.
  float expected = static_cast<float>(333 * 44100 * 0.00025 / 16);
  EXPECT_NEAR(engine->SamplesPerSeqTick, expected, 0.01);
  EXPECT_NEAR(engine->SamplesPerSeqTick, 229.7, 0.5);
  double bpm = 44100.0 * 60 / (engine->SamplesPerSeqTick * 96);
  EXPECT_NEAR(bpm, 120.0, 0.2);
  EXPECT_NEAR(engine->TempoRatio, 120.0 / bpm, 1e-4);
  EXPECT_EQ(engine->LfoSeqTickStep, TruncToInt(16777216.0 * 32 / engine->SamplesPerSeqTick));
}

TEST_F(ClockTest, FewerClocksOrClockSyncOffLeaveTheTempo) {
  float before = engine->SamplesPerSeqTick;
  Clocks(40, 20.833);  // clock sync is off
  EXPECT_EQ(engine->SamplesPerSeqTick, before);
  midi->SetClockSync(true);
  Clocks(16, 20.833);  // 15 intervals: no window complete
  EXPECT_EQ(engine->SamplesPerSeqTick, before);
}

TEST_F(ClockTest, SmallDriftAndBurstsKeepTheTempo) {
  midi->SetClockSync(true);
  // 100 BPM measured as 100.5: within 5 samples per tick.
  Clocks(17, 60000.0 / (100.5 * 24));
  float at100 = SamplesPerTick(100.0);
  EXPECT_EQ(engine->SamplesPerSeqTick, at100);
  EXPECT_EQ(engine->LfoSeqTickStep, TruncToInt(16777216.0 * 32 / at100));

  // Clocks that arrive in one tick measure nothing.
  midi->Dispatch(0, 0xFA, 0, 0, 5000, 0, 0, 0);  // start: a new measurement
  Clocks(33, 0.0, 5000.0);
  EXPECT_EQ(engine->SamplesPerSeqTick, at100);
  EXPECT_TRUE(std::isfinite(engine->TempoRatio));
  // After the next start, regular clocks at 140 BPM take over.
  midi->Dispatch(0, 0xFA, 0, 0, 6000, 0, 0, 0);
  Clocks(17, 60000.0 / (140 * 24), 6000.0);
  EXPECT_NEAR(44100.0 * 60 / (engine->SamplesPerSeqTick * 96), 140.0, 1.0);
}

TEST_F(ClockTest, StartBeginsANewMeasurement) {
  midi->SetClockSync(true);
  Clocks(10, 20.833);
  midi->Dispatch(0, 0xFA, 0, 0, 0, 0, 0, 0);
  // Counting again from the start: 16 intervals at 150 BPM after it.
  Clocks(17, 60000.0 / (150 * 24), 3000.0);
  EXPECT_NEAR(44100.0 * 60 / (engine->SamplesPerSeqTick * 96), 150.0, 1.0);
}

}  // namespace
