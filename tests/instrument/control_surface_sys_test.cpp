// The system commands and settings (Sys ids) of the control surface: what
// each one changes, the files it reads or writes through the dialogs, the
// texts it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "instrument/control_surface_fixture.h"
#include "midi/midi.h"
#include "platform/global_data.h"
#include "platform/wave_io.h"
#include "sequencer/sequencer.h"

namespace {

constexpr int kVolumeId = 20;

// Part parameter `id`'s stored value in the program a part plays.
float Stored(CProgram& programs, int part, int id) { return (*programs.GetPartProgram(part))[id]; }

TEST_F(ControlSurfaceTest, ProgramSelectionCommands) {
  CProgram& programs = Programs();
  programs.GetBank(programs.GetCurrentBankSlot())->Programs[7].Record[kVolumeId] = 33;
  Sys(5, 7);  // select program 7 of the current part
  EXPECT_EQ(programs.GetPartProgramNumber(0), 7);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(5), 7.0f / 128);
  char expected[64];
  programs.FormatPartProgram(0, expected, sizeof(expected));
  EXPECT_EQ(SysText(5), expected);
  EXPECT_EQ(SysText(5).substr(0, 4), "008 ");
  EXPECT_TRUE(Synth().hasMidiProgramsChanged(0));
  EXPECT_FALSE(Synth().hasMidiProgramsChanged(0)) << "read once";

  Sys(40 + 9, 7);  // part 9 plays program 7, loaded
  EXPECT_EQ(programs.GetPartProgramNumber(9), 7);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(40 + 9), 7.0f / 128);
  EXPECT_EQ(SysText(40 + 9), expected);
  EXPECT_TRUE(Synth().hasMidiProgramsChanged(9));

  Sys(60 + 9, 0);  // part 9: program 0 of slot 0, not loaded
  EXPECT_EQ(programs.GetPartProgramNumber(9), 0);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(60 + 9), 0.0f);
  EXPECT_EQ(SysText(60 + 9), programs.GetPartBankName(9));
}

TEST_F(ControlSurfaceTest, SelectPartMakesItCurrentAndLightsItsLamp) {
  Sys(10 + 3, 1);
  EXPECT_EQ(Programs().GetCurrentPart(), 3);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(10 + 3), 1.0f / 128) << "bit 0: the current part";
  EXPECT_FLOAT_EQ(Synth().GetSysValue(10 + 0), 0.0f);
  Sys(10 + 5, 0);  // i = 0 selects nothing
  EXPECT_EQ(Programs().GetCurrentPart(), 3);
  Host.NoteOn(3, 60);
  Host.Render(512);
  EXPECT_FLOAT_EQ(Synth().GetPartActivity(3), 3.0f / 128) << "bit 1: MIDI arrived on the part's channel";
  // The parameters of the host now address part 3's program.
  Host.SetStored(kVolumeId, 50);
  EXPECT_FLOAT_EQ(Stored(Programs(), 3, kVolumeId), 50.0f);
}

TEST_F(ControlSurfaceTest, NextAndPreviousPresetStopAtTheBanksEnds) {
  CProgram& programs = Programs();
  Sys(5, 126);
  Synth().SetSysValue(121, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 127);
  Synth().SetSysValue(121, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 127) << "nothing beyond 127";
  Sys(5, 1);
  Synth().SetSysValue(122, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 0);
  Synth().SetSysValue(122, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 0) << "nothing below 0";

  // In a combination bank the step is four programs.
  Synth().SetSysValue(134, 0.0f);
  ASSERT_FLOAT_EQ(Synth().GetSysValue(134), 1.0f);
  Sys(5, 120);
  Synth().SetSysValue(121, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 124);
  Sys(5, 126);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 124) << "a combination starts at a multiple of four";
  Synth().SetSysValue(121, 1.0f);
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 124) << "128 is beyond the bank";
}

TEST_F(ControlSurfaceTest, CombinationToggleSpreadsAndRestoresTheGroup) {
  CProgram& programs = Programs();
  Sys(10 + 6, 1);  // part 6 is current
  Sys(5, 9);
  SetMix(4, PartMixer::kMidiChannel, 2);
  Synth().SetSysValue(134, 0.0f);  // on
  EXPECT_FLOAT_EQ(Synth().GetSysValue(134), 1.0f);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(programs.GetPartProgramNumber(4 + k), 8 + k);
    EXPECT_FLOAT_EQ(programs.GetPartSetting(4 + k, PartMixer::kMidiChannel), 2.0f) << "first part's channel";
  }
  Synth().SetSysValue(134, 0.0f);  // off
  EXPECT_FLOAT_EQ(Synth().GetSysValue(134), 0.0f);
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(programs.GetPartSetting(4 + k, PartMixer::kMidiChannel), 2.0f + k) << "consecutive channels";
}

TEST_F(ControlSurfaceTest, CopyPasteNewAndRandomizeEditTheCurrentProgram) {
  CProgram& programs = Programs();
  Sys(5, 3);
  programs.SetProgramName(3, "Source");
  Host.SetStored(kVolumeId, 44);
  Synth().SetSysValue(125, 1.0f);  // copy
  Sys(5, 4);
  Synth().SetSysValue(126, 1.0f);  // paste
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Source");
  EXPECT_FLOAT_EQ(Stored(programs, 0, kVolumeId), 44.0f);

  Synth().SetSysValue(127, static_cast<float>(kSynthTypeFm));  // new preset from the FM template
  EXPECT_EQ(programs.GetPartSynthType(0), kSynthTypeFm);
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Preset 5");

  const ProgramRecord before = *programs.GetCurrentProgram();
  Synth().SetSysValue(128, 1.0f);  // randomize
  EXPECT_NE(std::memcmp(&before, programs.GetCurrentProgram(), sizeof(before)), 0);
  EXPECT_EQ(Synth().GetEngine().PartMuted[0], 0);
}

TEST_F(ControlSurfaceTest, AllNotesOffReleasesEveryHeldKey) {
  Host.NoteOn(0, 60);
  Host.NoteOn(2, 64);
  Host.Render(2048);
  ASSERT_FALSE(Host.HeldKeys(0).empty());
  Synth().SetSysValue(135, 1.0f);
  EXPECT_TRUE(Host.HeldKeys(0).empty());
  EXPECT_TRUE(Host.HeldKeys(2).empty());
  Host.RenderSeconds(2.0);
  EXPECT_EQ(Host.RunningVoices(), 0);
}

TEST_F(ControlSurfaceTest, MidiClockSyncMakesTheClockDriveTheTempo) {
  CSequencer& sequencer = *Synth().GetSequencer();
  const float start = sequencer.GetTempo();
  // 24 clocks to the quarter note at 100 bpm: 25 ms apart.
  auto sendClocks = [&] {
    for (int n = 0; n < 40; ++n) {
      Host.Send(0xF8, 0, 0);
      Host.Render(n % 2 ? 1103 : 1102);
    }
  };
  sendClocks();
  EXPECT_FLOAT_EQ(sequencer.GetTempo(), start) << "sync off: clocks are ignored";
  Synth().SetSysValue(137, 1.0f);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(137), 1.0f);
  EXPECT_EQ(SysText(137), "MIDI clock");
  sendClocks();
  EXPECT_NEAR(sequencer.GetTempo(), 100.0, 2.0);
  Synth().SetSysValue(137, 0.0f);
  EXPECT_FALSE(Synth().GetMidiClockSync());
}

TEST_F(ControlSurfaceTest, SettingsAndTexts) {
  const uint32_t rate = Synth().GetEngine().GetSampleRate();
  const int32_t offset = gGlobalData.MIDIOutOffset;
  Synth().SetSysValue(160, 0.5f);
  EXPECT_EQ(gGlobalData.MIDIOutOffset, static_cast<int32_t>(rate / 20));
  EXPECT_NEAR(Synth().GetSysValue(160), 0.5f, 1e-6);
  EXPECT_EQ(SysText(160), "50.000 ms");
  // The delay is converted at this instance's own rate.
  Synth().setSampleRate(48000.0f);
  Synth().SetSysValue(160, 0.5f);
  EXPECT_EQ(gGlobalData.MIDIOutOffset, 2400);
  EXPECT_EQ(SysText(160), "50.000 ms");
  Synth().SetSysValue(160, 0.25f);
  EXPECT_EQ(gGlobalData.MIDIOutOffset, 1200);
  Synth().setSampleRate(static_cast<float>(rate));
  EXPECT_EQ(SysText(160), "27.211 ms");
  gGlobalData.MIDIOutOffset = offset;

  Synth().SetSysValue(119, 1.0f);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(119), 1.0f);
  Synth().SetSysValue(119, 0.0f);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(119), 0.0f);

  for (int unknown : {0, 7, 99, 140, 999, -5}) {
    EXPECT_EQ(SysText(unknown), "command unknown") << unknown;
    EXPECT_EQ(Synth().GetSysValue(unknown), 0.0f) << unknown;
    Synth().SetSysValue(unknown, 0.5f);  // does nothing
  }
}

TEST_F(ControlSurfaceTest, EffectPresetsReachTheMasterSettingsAndShowTheirNames) {
  // A new instance has loaded the first of each.
  EXPECT_EQ(SysText(100), "Mid-size");
  EXPECT_EQ(SysText(101), "Light");
  EXPECT_FLOAT_EQ(Synth().GetSysValue(100), 0.0f);
  Sys(100, 7);  // reverb "Bathroom": predelay and time from 39
  EXPECT_NEAR(Programs().GetMasterSetting(11), 39.0f / 127 * 128, 1e-3);
  EXPECT_NEAR(Programs().GetMasterSetting(13), 2.0f / 127 * 128, 1e-3);  // size
  EXPECT_EQ(SysText(100), "Bathroom");
  EXPECT_FLOAT_EQ(Synth().GetSysValue(100), 7.0f / 128) << "the list's item";
  Sys(101, 6);  // chorus "Leslie": rate 70
  EXPECT_NEAR(Programs().GetMasterSetting(18), 70.0f / 127 * 128, 1e-3);
  EXPECT_EQ(SysText(101), "Leslie");
  EXPECT_EQ(SysText(100), "Bathroom") << "each list keeps its own";
  // A number outside the 24 presets loads nothing and leaves the name.
  Sys(100, 24);
  EXPECT_EQ(SysText(100), "Bathroom");
  // A setting that names no preset (a project from elsewhere) shows the list's name.
  Synth().GetParameterInterface().SetMasterParameter(10, 90.0f / 128);
  EXPECT_EQ(SysText(100), "Preset");
}

TEST_F(ControlSurfaceTest, SettingsListsShowWhatIsSet) {
  // The colour scheme in use, as the colour menu names it.
  const int32_t scheme = gGlobalData.UIColorEffect;
  gGlobalData.UIColorEffect = 0;
  EXPECT_EQ(SysText(108), "RGB (standard)");
  gGlobalData.UIColorEffect = 103;
  EXPECT_EQ(SysText(108), "invers GBR");
  EXPECT_FLOAT_EQ(Synth().GetSysValue(108), 12.0f / 128);
  gGlobalData.UIColorEffect = scheme;
  // The 8D axis being assigned.
  EXPECT_EQ(SysText(141), "none");
  Synth().SetSysValue(141, 4.0f);
  EXPECT_EQ(SysText(141), "8D 2-Y");
  EXPECT_FLOAT_EQ(Synth().GetSysValue(141), 4.0f);
  Synth().SetSysValue(141, 0.0f);
  EXPECT_EQ(SysText(141), "none");
  EXPECT_FLOAT_EQ(Synth().GetSysValue(141), 0.0f);
}

// "n / m voices": the voices sounding of those the parts were given.
int SoundingInText(const std::string& text) {
  int sounding = -1, given = -1;
  if (std::sscanf(text.c_str(), "%d / %d voices", &sounding, &given) != 2) return -1;
  return sounding;
}

TEST_F(ControlSurfaceTest, TheVoiceDisplayCountsTheVoicesSounding) {
  const std::string quiet = SysText(36);
  char given[32];
  std::snprintf(given, sizeof(given), "0 / %d voices", Synth().GetEngine().Data.VoiceCount);
  EXPECT_EQ(quiet, given) << "nothing sounds yet";
  for (int key : {48, 52, 55}) Host.NoteOn(0, key);
  Host.RenderSeconds(0.2);
  EXPECT_EQ(SoundingInText(SysText(36)), 3) << SysText(36);
  Host.NoteOn(1, 60);
  Host.RenderSeconds(0.2);
  EXPECT_EQ(SoundingInText(SysText(36)), 4) << "another part's note counts too: " << SysText(36);
  for (int key : {48, 52, 55}) Host.NoteOff(0, key);
  Host.NoteOff(1, 60);
  Host.RenderSeconds(8.0);
  EXPECT_EQ(SysText(36), given) << "the released notes have died away";
}

TEST_F(ControlSurfaceTest, BankListingCommands) {
  CProgram& programs = Programs();
  Sys(5, 2);
  Synth().SetSysValue(102, 1.0f);  // main menu: list the current slot, select its program
  EXPECT_EQ(programs.GetSelectedListedEntry(), 2);
  EXPECT_STREQ(programs.GetBankText(), programs.GetCurrentProgramName());
  Sys(105, 9);
  EXPECT_EQ(programs.GetSelectedListedEntry(), 9);
  Sys(104, 3);
  EXPECT_EQ(programs.GetListedBankNumber(), 3);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(104), 3.0f / 128);
  EXPECT_EQ(SysText(104), programs.GetBankSlotName(3));
}

}  // namespace

namespace {

TEST_F(ControlSurfaceTest, MetersFollowTheSound) {
  EXPECT_EQ(Synth().GetSysValue(34), LevelToMeter(0.0f));
  Host.NoteOn(0, 69);
  Host.RenderSeconds(0.3);
  EXPECT_GT(Synth().GetSysValue(34), LevelToMeter(0.0f)) << "master meter, left";
  EXPECT_GT(Synth().GetSysValue(35), LevelToMeter(0.0f)) << "master meter, right";
}

TEST_F(ControlSurfaceTest, RecorderCommandsRecordWhatThePartsPlay) {
  char text[CVSTSynthKIVO::kControlTextSize];
  Synth().GetRecorderText(4, text);
  EXPECT_STREQ(text, "not recording");
  const std::string path = Files.Path("take.wav");
  Script.Push(path);
  Synth().SetRecorderValue(0, 1.0f);  // choose the file: ready
  Synth().GetRecorderText(0, text);
  EXPECT_STREQ(text, "take.wav");
  Synth().SetRecorderValue(1, 1.0f);  // record
  EXPECT_EQ(Synth().GetRecorderValue(1), 1.0f);
  Host.NoteOn(0, 69);
  for (int i = 0; i < 10; ++i) {
    Host.Render(4410);
    Synth().GetRecorder()->Flush();
  }
  Synth().GetRecorderText(4, text);
  EXPECT_STREQ(text, "00:00:01.000");
  Synth().SetRecorderValue(3, 1.0f);  // pause
  EXPECT_EQ(Synth().GetRecorderValue(3), 1.0f);
  Host.Render(4410);
  const int64_t frames = Synth().GetRecorder()->GetFramesRecorded();
  Synth().SetRecorderValue(2, 1.0f);  // stop
  // The recorder takes the whole ticks the engine rendered, up to 31 frames
  // ahead of what the host has received; nothing of the paused block.
  EXPECT_GE(frames, 44100);
  EXPECT_LT(frames, 44100 + 32);
  EXPECT_EQ(ReadTextFile(path).size(), 44u + static_cast<size_t>(frames) * 4);
}

}  // namespace

namespace {

// The check mark of menu 312's item at a position.
bool Checked(CVSTSynthKIVO& synth, int position) {
  CUIMenuResource& menus = synth.GetParameterInterface().GetMenuResource();
  const MenuItemRecord* item = menus.GetRecord(menus.FindRecord(312, position));
  return item != nullptr && item->Checked != 0;
}

TEST_F(ControlSurfaceTest, AssignAxisCommandsSetTheAssignmentModeAndItsCheckMarks) {
  CPIBase& parameters = Synth().GetParameterInterface();
  Synth().SetSysValue(141, 1.0f);  // menu command 1: "8D 1-X"
  EXPECT_TRUE(parameters.IsAssignAxis(0));
  EXPECT_FLOAT_EQ(Synth().GetSysValue(151), 1.0f);
  EXPECT_TRUE(Checked(Synth(), 3));
  EXPECT_FALSE(Checked(Synth(), 1));
  Synth().SetSysValue(141, 8.0f);  // "8D 4-Y"
  EXPECT_TRUE(parameters.IsAssignAxis(7));
  EXPECT_FALSE(parameters.IsAssignAxis(0));
  EXPECT_TRUE(Checked(Synth(), 10));
  EXPECT_FALSE(Checked(Synth(), 3));
  Synth().SetSysValue(141, 0.0f);  // "none": assignment mode ends
  for (int axis = 0; axis < 8; ++axis) EXPECT_FALSE(parameters.IsAssignAxis(axis));
  EXPECT_TRUE(Checked(Synth(), 1));
  EXPECT_FALSE(Checked(Synth(), 10));

  // The axis buttons 151-158 start assignment to their axis, and end it when
  // pressed again.
  Synth().SetSysValue(151 + 2, 1.0f);
  EXPECT_TRUE(parameters.IsAssignAxis(2));
  EXPECT_FLOAT_EQ(Synth().GetSysValue(151 + 2), 1.0f);
  EXPECT_FLOAT_EQ(Synth().GetSysValue(151 + 3), 0.0f);
  Synth().SetSysValue(151 + 3, 1.0f);
  EXPECT_TRUE(parameters.IsAssignAxis(3));
  Synth().SetSysValue(151 + 3, 1.0f);
  EXPECT_FALSE(parameters.IsAssignAxis(3));
  EXPECT_TRUE(Checked(Synth(), 1));
}

}  // namespace
