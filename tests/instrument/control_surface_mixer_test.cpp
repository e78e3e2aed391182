// The part mixer and master section through the instrument's control
// surface: each value reaches the sound, and its text reads back.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/control_surface_fixture.h"

namespace {

TEST_F(ControlSurfaceTest, MidiChannelAndKeyRangeDecideWhichNotesAPartPlays) {
  ASSERT_GT(NoteLevel(0, 69), 0.01) << "part 0 listens on channel 1 at start";
  SetMix(0, PartMixer::kMidiChannel, 5);
  EXPECT_NEAR(Synth().GetMixerValue(PartMixer::kMidiChannel), 5.0f / MixRange(Synth(), PartMixer::kMidiChannel),
              1e-6);
  // Part 5 also listens on channel 6: move it away so only part 0 answers.
  SetMix(5, PartMixer::kMidiChannel, 12);
  EXPECT_LT(NoteLevel(0, 69), 1e-5) << "channel 1 now reaches no part";
  EXPECT_GT(NoteLevel(5, 69), 0.01) << "part 0 on channel 6";

  SetMix(0, PartMixer::kKeyLow, 60);
  SetMix(0, PartMixer::kKeyHigh, 72);
  EXPECT_GT(NoteLevel(5, 65), 0.01);
  EXPECT_LT(NoteLevel(5, 50), 1e-5) << "below the key range";
  EXPECT_LT(NoteLevel(5, 80), 1e-5) << "above the key range";
  EXPECT_NE(MixText(0, PartMixer::kKeyLow), "-");
  SetMix(0, PartMixer::kKeyLow, 0);  // 0 clears the range
  EXPECT_EQ(MixText(0, PartMixer::kKeyLow), "-");
  EXPECT_GT(NoteLevel(5, 50), 0.01);
}

TEST_F(ControlSurfaceTest, VolumeAndPanShapeTheLevel) {
  const double full = NoteLevel(0, 69);
  ASSERT_GT(full, 0.01);
  const float stored = Programs().GetPartSetting(0, PartMixer::kVolume);
  // The volume law: dB = sqrt(v / 127) x 127 x 0.59375 - 64 (the text shows it).
  auto decibels = [](double v) { return std::sqrt(v / 127.0) * 127.0 * 0.59375 - 64.0; };
  SetMix(0, PartMixer::kVolume, 40);
  const double quieter = NoteLevel(0, 69);
  EXPECT_NEAR(20 * std::log10(quieter / full), decibels(40) - decibels(stored), 1.0);
  char expected[32];
  std::snprintf(expected, sizeof(expected), " %+3.0f dB", decibels(40));
  EXPECT_EQ(MixText(0, PartMixer::kVolume), expected);
  SetMix(0, PartMixer::kVolume, 0);
  EXPECT_LT(NoteLevel(0, 69), 1e-4);
  EXPECT_EQ(MixText(0, PartMixer::kVolume), " off");

  SetMix(0, PartMixer::kVolume, stored);
  SetMix(0, PartMixer::kPan, 127);  // hard right
  EXPECT_LT(NoteLevel(0, 69, true), 0.02 * NoteLevel(0, 69, false));
  EXPECT_EQ(MixText(0, PartMixer::kPan), "+63");
  SetMix(0, PartMixer::kPan, 0);  // hard left
  EXPECT_LT(NoteLevel(0, 69, false), 0.02 * NoteLevel(0, 69, true));
  EXPECT_EQ(MixText(0, PartMixer::kPan), "-64");
}

TEST_F(ControlSurfaceTest, ReverbSendLeavesATailAfterTheNote) {
  auto tail = [&] {
    Host.NoteOn(0, 69);
    Host.RenderSeconds(0.3);
    Host.NoteOff(0, 69);
    Host.RenderSeconds(0.6);  // the voice has died away
    CStereo out = Host.RenderSeconds(0.3);
    return Rms(out.Left, 0, out.Size());
  };
  SetMaster(23, 1);  // reverb on
  SetMaster(Master::kReverbReturn, 127);
  SetMix(0, PartMixer::kReverbSend, 0);
  const double dry = tail();
  SetMix(0, PartMixer::kReverbSend, 127);
  const double wet = tail();
  EXPECT_GT(wet, 20 * dry + 1e-4);
  EXPECT_EQ(MixText(0, PartMixer::kReverbSend), "   127.000");
}

TEST_F(ControlSurfaceTest, MasterVolumeScalesEverything) {
  const double full = NoteLevel(0, 69);
  const float stored = Programs().GetMasterSetting(Master::kVolume);
  SetMaster(Master::kVolume, stored / 4);
  const double lower = NoteLevel(0, 69);
  EXPECT_LT(lower, 0.7 * full);
  EXPECT_GT(lower, 0.0);
  EXPECT_NEAR(Synth().GetMasterValue(Master::kVolume),
              stored / 4 / Synth().GetParameterInterface().GetParameterInfo(kMasterRecordFirst + 6)->Range, 1e-6);
  EXPECT_FALSE(MasterText(Master::kVolume).empty());
  SetMaster(Master::kVolume, 0);
  EXPECT_LT(NoteLevel(0, 69), 1e-4);
}

TEST_F(ControlSurfaceTest, OutOfRangeIdsAreIgnored) {
  Synth().SetMixerValue(-1, 0.5f);
  Synth().SetMixerValue(16 * 1024, 0.5f);
  Synth().SetMasterValue(-3, 0.5f);
  Synth().SetMasterValue(128, 0.5f);
  EXPECT_EQ(Synth().GetMixerValue(-1), 0.0f);
  EXPECT_EQ(Synth().GetMixerValue(16 * 1024), 0.0f);
  EXPECT_EQ(MixText(-1, 0), "");
  EXPECT_GT(NoteLevel(0, 69), 0.01);
}

}  // namespace
