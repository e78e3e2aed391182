// Controllers reaching the sound through a whole instrument: learned and
// mapped controllers, the modulation wheel, volume, program change and the
// MIDI transport messages.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "midi/controller_map.h"
#include "midi/midi.h"
#include "params/parameter_class.h"
#include "params/parameter_listener.h"
#include "platform/global_data.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"

namespace {

class CRecordingListener : public IParameterListener {
 public:
  void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) override {
    Changes.push_back({part, parameterClass * 10000 + index});
  }
  int32_t GetPage() const override { return 0; }
  void SetPage(int32_t) override {}
  void PaintAll() override {}
  void OpenDialog(int32_t, int32_t, int32_t, int32_t) override {}
  bool Saw(int part, int parameterClass, int index) const {
    for (const auto& c : Changes)
      if (c.first == part && c.second == parameterClass * 10000 + index) return true;
    return false;
  }
  std::vector<std::pair<int, int>> Changes;
};

class ControllerInstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    midi = synth->GetMidi();
    ASSERT_NE(midi, nullptr);
    midi->GetControllerMap().SetBuiltIn();  // whatever map file the data folder holds
    synth->GetParameterInterface().SetGuiHead(&listener);
  }
  void TearDown() override {
    synth->GetParameterInterface().SetGuiHead(nullptr);
  }
  void Controller(int part, int controller, int value) { midi->Dispatch(part, 0xB0, controller, value, 0, -1, 0, 0); }
  float Stored(int part, int id) { return synth->GetProgramStore().GetPartProgram(part)->Values[id]; }
  float Range(int id) { return synth->GetParameterInterface().GetParameterInfo(id)->Range; }
  float Target(int part, int id) { return synth->GetEngine().Data.PartTargetRecord[part][id]; }

  std::unique_ptr<CVSTSynthKIVO> synth;
  CMIDI* midi = nullptr;
  CRecordingListener listener;
};

TEST_F(ControllerInstrumentTest, ALearnedControllerMovesItsParameterAtOnce) {
  midi->LearnController(kParamClassPart, 16);
  Controller(2, 20, 64);
  EXPECT_EQ(midi->FindController(kParamClassPart, 16), 20);
  EXPECT_NEAR(Stored(2, 16), 64.0f / 127.0f * Range(16), 1e-3 * Range(16));
  EXPECT_TRUE(listener.Saw(2, kParamClassPart, 16));

  float before = Target(2, 16);
  Controller(2, 20, 127);
  EXPECT_NEAR(Stored(2, 16), Range(16), 1e-3 * Range(16));
  EXPECT_NE(Target(2, 16), before);
}

TEST_F(ControllerInstrumentTest, BuiltInMappingsMovePartParameters) {
  // Controller 74 is Filter 1 cutoff (id 16).
  Controller(0, 74, 0);
  EXPECT_NEAR(Stored(0, 16), 0.0f, 1e-3 * Range(16));
  Controller(0, 74, 127);
  EXPECT_NEAR(Stored(0, 16), Range(16), 1e-3 * Range(16));
  // A controller mapped to another class moves no part parameter.
  ASSERT_TRUE(midi->AssignController(kParamClassMix, 16, 75));
  float stored = Stored(0, 16);
  Controller(0, 75, 0);
  EXPECT_EQ(Stored(0, 16), stored);
}

TEST_F(ControllerInstrumentTest, ModulationWheelAndBendGoThroughThePartParameters) {
  // The parameter conversion has the last word on the engine targets; the
  // stored values follow the controllers over the whole range.
  Controller(1, 1, 127);
  EXPECT_NEAR(Stored(1, 56), Range(56), 1e-3);
  EXPECT_TRUE(listener.Saw(1, kParamClassPart, 56));
  Controller(1, 1, 0);
  EXPECT_NEAR(Stored(1, 56), 0.0f, 1e-3);

  const struct {
    int lsb, msb;
    double stored;  // fraction of the range
  } bends[] = {{0, 0, 0.0}, {0, 64, 0.5}, {127, 127, 127 / 16384.0 + 127 / 128.0}};
  for (const auto& b : bends) {
    midi->Dispatch(1, 0xE0, b.lsb, b.msb, 0, -1, 0, 0);
    EXPECT_NEAR(Stored(1, 57), b.stored * Range(57), 1e-3) << b.msb;
  }
  EXPECT_TRUE(listener.Saw(1, kParamClassPart, 57));
}

TEST_F(ControllerInstrumentTest, VolumeControllerScalesThePartVolume) {
  Controller(3, 7, 127);
  float full = Target(3, 20);
  Controller(3, 7, 0);
  float silent = Target(3, 20);
  EXPECT_GT(full, 0.0f);
  EXPECT_LT(silent, full * 1e-3f);
  Controller(3, 7, 127);
  EXPECT_FLOAT_EQ(Target(3, 20), full);
  EXPECT_EQ(midi->FindController(kParamClassPart, 20), -1);  // no mapping was made
}

TEST_F(ControllerInstrumentTest, ProgramChangeLoadsTheProgram) {
  midi->Dispatch(4, 0xC0, 17, 0, 0, -1, 0, 0);
  EXPECT_EQ(synth->GetProgramStore().GetPartProgramNumber(4), 17);
  midi->Dispatch(4, 0xC0, 0xFF, 0, 0, -1, 0, 0);  // a data byte is 7-bit
  EXPECT_EQ(synth->GetProgramStore().GetPartProgramNumber(4), 127);
}

TEST_F(ControllerInstrumentTest, TransportMessagesNeedClockSyncAndMidiTransport) {
  CSequencer* sequencer = synth->GetSequencer();
  ASSERT_NE(sequencer, nullptr);
  auto send = [&](int status) { midi->Route(static_cast<PackedMidiMessage>(status), 0, 0, 0, 0); };

  send(0xFA);  // clock sync is off
  EXPECT_FALSE(sequencer->IsPlaying());

  midi->SetClockSync(true);
  send(0xFA);
  EXPECT_TRUE(sequencer->IsPlaying());
  send(0xFC);
  EXPECT_FALSE(sequencer->IsPlaying());
  EXPECT_TRUE(sequencer->IsPaused());
  send(0xFB);
  EXPECT_TRUE(sequencer->IsPlaying());
  send(0xFC);
  send(0xFA);  // a start plays from the loop start, not from the pause
  EXPECT_TRUE(sequencer->IsPlaying());
  EXPECT_FALSE(sequencer->IsPaused());

  // With a host tempo the host runs the transport.
  send(0xFC);
  midi->TransportByMidi = false;
  send(0xFA);
  EXPECT_FALSE(sequencer->IsPlaying());
}

TEST_F(ControllerInstrumentTest, ClocksSetTheSequencerAndArpeggiatorTempo) {
  midi->SetClockSync(true);
  midi->SetTempo(static_cast<float>(synth->GetEngine().GetSampleRate() * 60.0 / (100.0 * 96)));
  // 24 clocks per quarter note at 90 BPM, 17 of them: one measured window.
  const double interval = 60000.0 / (90 * 24);
  for (int i = 0; i < 17; ++i) midi->Route(0xF8, 0, static_cast<int32_t>(2000 + i * interval), 0, 0);
  EXPECT_NEAR(synth->GetSequencer()->GetTempo(), 90.0f, 1.0f);
  EXPECT_NEAR(synth->GetArpeggiator()->GetTempo(), 90.0f, 1.0f);
  EXPECT_NEAR(synth->GetEngine().TempoRatio, 120.0f / synth->GetSequencer()->GetTempo(), 1e-3);
}

}  // namespace
