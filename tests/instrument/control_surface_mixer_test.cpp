// The part mixer and master section through the instrument's control
// surface: each value reaches the sound, and its text reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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

// A note of part 0: clean, and no louder than a mix within range allows.
void ExpectCleanNote(CInstrumentHost& host) {
  host.NoteOn(0, 69);
  const CStereo out = host.RenderSeconds(0.5);
  ExpectCleanSignal(out.Left);
  ExpectCleanSignal(out.Right);
  EXPECT_LT(Peak(out.Left), 4.0);
  EXPECT_LT(Peak(out.Right), 4.0);
}

// A mixer or master value above the top of its range (an editor's or a
// host's, or a setting of a project or state chunk, which come the same way)
// is taken as the top: the engine and the stored setting hold what 1 gives,
// the value reads back within 0..1, and the sound stays clean.
TEST_F(ControlSurfaceTest, MixerAndMasterValuesAboveTheirRangeAreTakenAsItsTop) {
  const CEngineData& data = Synth().GetEngine().Data;
  const int mixer[] = {PartMixer::kVolume, PartMixer::kPan, PartMixer::kReverbSend, PartMixer::kChorusSend};
  for (int n : mixer) {
    SCOPED_TRACE(testing::Message() << "mixer " << n);
    Synth().SetMixerValue(n, 1.0f);
    const float top = data.PartMixerTargets[0][n], stored = Programs().GetPartSetting(0, n);
    for (float v : {1.5f, 3e38f}) {
      Synth().SetMixerValue(n, v);
      EXPECT_EQ(data.PartMixerTargets[0][n], top) << v;
      EXPECT_EQ(Programs().GetPartSetting(0, n), stored) << v;
      EXPECT_LE(Synth().GetMixerValue(n), 1.0f) << v;
    }
  }
  for (int n = 0; n < 25; ++n) {
    SCOPED_TRACE(testing::Message() << "master " << n);
    Synth().SetMasterValue(n, 1.0f);
    const float record = data.MasterRecord[n], target = data.MasterTargets[n];
    Synth().SetMasterValue(n, 3e38f);
    EXPECT_EQ(data.MasterRecord[n], record);
    EXPECT_EQ(data.MasterTargets[n], target);
    EXPECT_LE(Synth().GetMasterValue(n), 1.0f);
  }
  // What was stored saves into a state the instance restores.
  void* saved = nullptr;
  const VstInt32 size = Synth().getChunk(&saved, false);
  ASSERT_GT(size, 0);
  const std::vector<uint8_t> chunk(static_cast<uint8_t*>(saved), static_cast<uint8_t*>(saved) + size);
  EXPECT_TRUE(Synth().RestoreStateChunk(chunk.data(), size));
  ExpectCleanNote(Host);
}

// The same through a state chunk whose settings lie beyond their ranges: the
// restored settings are within them, the sound clean.
TEST_F(ControlSurfaceTest, StateChunkSettingsBeyondTheirRangesAreRestoredWithinThem) {
  CInstrumentHost source;
  CProgram& programs = source.Instrument().GetProgramStore();
  for (int part = 0; part < kProgramParts; ++part)
    for (int n : {PartMixer::kVolume, PartMixer::kPan, PartMixer::kReverbSend, PartMixer::kChorusSend})
      programs.GetPartSettings(part)[n] = 3e38f;
  for (int n = 0; n < 25; ++n) programs.GetMasterSettings()[n] = n % 2 == 0 ? 3e38f : -5.0f;
  void* data = nullptr;
  const VstInt32 size = source.Instrument().getChunk(&data, false);
  ASSERT_GT(size, 0);
  Synth().setChunk(data, size, false);
  for (int part = 0; part < kProgramParts; ++part)
    for (int n : {PartMixer::kVolume, PartMixer::kPan, PartMixer::kReverbSend, PartMixer::kChorusSend}) {
      EXPECT_GE(Synth().GetMixerValue(part * 1024 + n), 0.0f) << part << "/" << n;
      EXPECT_LE(Synth().GetMixerValue(part * 1024 + n), 1.0f) << part << "/" << n;
    }
  for (int n = 0; n < 25; ++n) {
    EXPECT_GE(Synth().GetMasterValue(n), 0.0f) << n;
    EXPECT_LE(Synth().GetMasterValue(n), 1.0f) << n;
  }
  ExpectCleanNote(Host);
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
