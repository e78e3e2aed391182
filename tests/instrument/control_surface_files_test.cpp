// The file commands of the control surface: presets, banks and projects
// written and read through the file dialogs (answered from a script).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/vst_editor_kivo.h"
#include "instrument/control_surface_fixture.h"
#include "platform/random.h"
#include "sequencer/sequencer.h"

namespace {

constexpr int kVolumeId = 20;
constexpr int kCutoffId = 16;

// Reads the value in the program store, which can change before the engine has taken it over in a
// render call.
float Stored(CProgram& programs, int part, int id) { return (*programs.GetPartProgram(part))[id]; }

// The same helpers carry binary preset, bank and project files, so they must pass every byte
// through unchanged.
std::string ReadFile(const std::string& path) { return ReadTextFile(path); }
void WriteFile(const std::string& path, const std::string& bytes) { WriteTextFile(path, bytes); }

TEST_F(ControlSurfaceTest, PresetSavedAndLoadedBackThroughTheDialogs) {
  CProgram& programs = Programs();
  Host.SetStored(kVolumeId, 44);
  programs.SetProgramName(programs.GetCurrentProgramNumber(), "Saved sound");
  const std::string path = Files.Path("sound.fxp");
  // The answer has to be in the script before the command runs, because the command opens the
  // dialog and the script answers it.
  Script.Push(path);
  Synth().SetSysValue(129, 1.0f);  // save preset
  // The file is a header of 60 bytes followed by a chunk of 6532 bytes, 6592 in all.
  ASSERT_EQ(ReadFile(path).size(), 60u + 6532u);
  EXPECT_EQ(Script.Requests().back().Title, "Save preset to file...");

  // Moving to program 12 makes the load write into another program than the one saved. The next
  // check makes sure that 12 does not already hold the value 44.
  Sys(5, 12);
  ASSERT_NE(Stored(programs, 0, kVolumeId), 44.0f);
  Script.Push(path);
  Synth().SetSysValue(131, 1.0f);  // load preset
  EXPECT_EQ(Script.Requests().back().Title, "Load preset from file...");
  EXPECT_FLOAT_EQ(Stored(programs, 0, kVolumeId), 44.0f);
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Saved sound");
  EXPECT_EQ(programs.GetCurrentProgramNumber(), 12) << "loaded into the current program";
  EXPECT_TRUE(Synth().hasMidiProgramsChanged(0));

  // Without a path LoadPresetFile asks through the dialog. On cancel it returns false and the edit
  // made just before stays.
  Script.Push(CScriptedFileDialog::kCancel);
  Host.SetStored(kVolumeId, 10);
  EXPECT_FALSE(Synth().LoadPresetFile());
  EXPECT_FLOAT_EQ(Stored(programs, 0, kVolumeId), 10.0f);
}

TEST_F(ControlSurfaceTest, APresetFileIsCheckedBeforeItIsTrusted) {
  const std::string good = Files.Path("good.fxp");
  Script.Push(good);
  ASSERT_TRUE(Synth().SavePresetFile());
  const std::string bytes = ReadFile(good);
  // Changes one byte in a copy of the good file, so each such case differs from a loadable preset
  // in just that byte.
  auto withByte = [&](size_t at, char value) {
    std::string b = bytes;
    b[at] = value;
    return b;
  };
  // Builds a file whose two size fields agree with its length while the chunk is not the expected
  // one. Both are stored with the high byte first: the chunk size at byte 56, and at byte 4 the
  // count of bytes after the first eight, which is 52 + chunk. For 6000 these are 6000 and 6052,
  // so the refusal must come from the chunk length itself.
  auto withSize = [&](size_t chunk) {
    std::string b = bytes.substr(0, 60) + std::string(chunk, '\0');
    for (int i = 0; i < 4; ++i) b[56 + i] = static_cast<char>(chunk >> (24 - 8 * i));
    const size_t rest = 52 + chunk;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(rest >> (24 - 8 * i));
    return b;
  };
  // Most rows break one rule each. Clearing byte 59 turns a chunk size of 6532, or 0x1984, into
  // 0x1900, which is 6400 and no longer fits the file.
  const struct {
    const char* Name;
    std::string Bytes;
  } damaged[] = {
      {"no program-file magic", withByte(0, 'X')},
      {"not an opaque chunk", withByte(9, 'x')},
      {"chunk size disagrees", withByte(59, 0)},
      {"byte size disagrees", withByte(7, 1)},
      {"6000 bytes after the header", withSize(6000)},
      {"cut short", bytes.substr(0, 3000)},
      {"longer than a chunk", bytes + "xx"},
      {"only a header", bytes.substr(0, 60)},
  };
  Host.SetStored(kVolumeId, 17);
  // The whole record is copied by value, so a load that fails halfway shows up even if it touches
  // something other than the volume.
  const ProgramRecord before = *Programs().GetCurrentProgram();
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.Name);
    const std::string path = Files.Path("bad.fxp");
    WriteFile(path, c.Bytes);
    // With a path given, the file is read directly and no answer is needed in the script.
    EXPECT_FALSE(Synth().LoadPresetFile(path.c_str()));
    EXPECT_EQ(std::memcmp(&before, Programs().GetCurrentProgram(), sizeof(before)), 0);
  }
  EXPECT_FALSE(Synth().LoadPresetFile(Files.Path("missing.fxp").c_str()));
  // The undamaged file loads at the end, which shows that the refusals came from the damage and
  // not from the state of the instrument.
  EXPECT_TRUE(Synth().LoadPresetFile(good.c_str()));
}

TEST_F(ControlSurfaceTest, BankSavedAndLoadedBackReloadsThePart) {
  CProgram& programs = Programs();
  // Program 5 becomes the current one, so the name set by number and the cutoff set through the
  // host land in the same program.
  Sys(5, 5);
  Host.SetStored(kCutoffId, 30);
  programs.SetProgramName(5, "Keep me");
  const std::string path = Files.Path("MyBank.kdb");
  Script.Push(path);
  Synth().SetSysValue(130, 1.0f);  // save bank
  EXPECT_EQ(Script.Requests().back().Title, "Save bank to file...");
  // A bank file has a header of 1024 bytes and 128 programs of 6528 bytes, 836608 in all.
  ASSERT_EQ(ReadFile(path).size(), 1024u + 128u * 6528u);

  // The name and cutoff are changed after saving, so that a cancelled load and a real one can be
  // told apart.
  programs.SetProgramName(5, "Changed");
  Host.SetStored(kCutoffId, 90);
  Script.Push(CScriptedFileDialog::kCancel);
  Synth().SetSysValue(132, 1.0f);  // cancelled: nothing changes
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Changed");
  EXPECT_FLOAT_EQ(Stored(programs, 0, kCutoffId), 90.0f);

  // The engine keeps its own copy of the cutoff. It is noted before the load and compared after a
  // render, while the stored value is checked at once.
  const float engineBefore = Synth().GetEngine().Data.PartRecord[0][kCutoffId].f;
  Script.Push(path);
  Synth().SetSysValue(132, 1.0f);  // load bank
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Keep me");
  EXPECT_EQ(SysText(6), "MyBank") << "the bank is named after its file";
  EXPECT_FLOAT_EQ(Stored(programs, 0, kCutoffId), 30.0f);
  Host.Render(2048);
  EXPECT_NE(Synth().GetEngine().Data.PartRecord[0][kCutoffId].f, engineBefore) << "the engine plays the loaded program";
  char listed[64];
  // The display text must match the list entry formatted from the loaded bank, so it cannot still
  // show the old name.
  programs.FormatPartProgram(0, listed, sizeof(listed));
  EXPECT_EQ(SysText(5), listed);
}

// A file dialog that stays open (zenity's, while the person chooses) holds
// nothing up: the command returns at once, the instrument plays on and
// changes nothing, a second file command is refused, and the bank loads when
// the answer has come and the editor's idle serves the dialog. The editor
// closing closes its dialog: an answer after that does nothing.
TEST_F(ControlSurfaceTest, AFileDialogThatStaysOpenHoldsNothingUp) {
  CProgram& programs = Programs();
  programs.SetProgramName(programs.GetCurrentProgramNumber(), "Keep me");
  Host.SetStored(kCutoffId, 30);
  const std::string bank = Files.Path("Held.kdb");
  Script.Push(bank);
  Synth().SetSysValue(130, 1.0f);  // save bank
  programs.SetProgramName(programs.GetCurrentProgramNumber(), "Changed");
  Host.SetStored(kCutoffId, 90);
  // Reading the flag also clears it. Whatever the steps above set is gone, so a true answer later
  // can only come from the load.
  Synth().hasMidiProgramsChanged(0);

  Script.Push(CScriptedFileDialog::kHold);
  Synth().SetSysValue(132, 1.0f);  // load bank: the dialog shows
  ASSERT_TRUE(Script.IsHolding());
  Host.NoteOn(0, 69);
  EXPECT_GT(Rms(Host.RenderSeconds(0.2).Left, 0, 4410), 0.001) << "the instrument plays on";
  // A refused command opens no dialog, so the number of requests must stay the same.
  const size_t asked = Script.Requests().size();
  Synth().SetSysValue(131, 1.0f);  // load preset: refused while the bank dialog shows
  EXPECT_EQ(Script.Requests().size(), asked);
  CVSTEditorKIVO* editor = Synth().GetEditorObject();
  // Idle calls without an answer must leave the program and the change flag alone.
  for (int idle = 0; idle < 3; ++idle) editor->idle();
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Changed");
  EXPECT_FALSE(Synth().hasMidiProgramsChanged(0));

  // Release supplies the answer, but the bank is loaded in the next idle call and not inside
  // Release.
  Script.Release(bank);
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Changed") << "the answer waits for the idle";
  editor->idle();
  EXPECT_STREQ(programs.GetCurrentProgramName(), "Keep me");
  EXPECT_FLOAT_EQ(Stored(programs, 0, kCutoffId), 30.0f);
  EXPECT_EQ(SysText(6), "Held");
  EXPECT_TRUE(Synth().hasMidiProgramsChanged(0));

  // Closed with the editor: the preset the person then picks is not written.
  const std::string preset = Files.Path("late.fxp");
  Script.Push(CScriptedFileDialog::kHold);
  Synth().SetSysValue(129, 1.0f);  // save preset
  ASSERT_TRUE(Script.IsHolding());
  editor->close();
  EXPECT_FALSE(Script.IsHolding()) << "the dialog closed with the editor";
  // The dialog is free again after the close, so the command that was waiting is dropped and not
  // just hidden.
  EXPECT_FALSE(gFileDialog.IsBusy());
  Script.Release(preset);
  editor->idle();
  EXPECT_FALSE(std::filesystem::exists(preset));
}

TEST_F(ControlSurfaceTest, NewBankWritesAndLoadsABankOfTemplatePrograms) {
  const std::string path = Files.Path("Fresh");
  Script.Push(path);
  // The value sent with the command is the synth type that the new programs get.
  Synth().SetSysValue(133, static_cast<float>(kSynthTypeWave));
  EXPECT_EQ(ReadFile(path + ".kdb").size(), 1024u + 128u * 6528u) << "the default extension is added";
  EXPECT_STREQ(Programs().GetCurrentProgramName(), "new program");
  EXPECT_EQ(Programs().GetPartSynthType(0), kSynthTypeWave);
  // The part plays the first program of the new bank, whichever it played before.
  EXPECT_EQ(Programs().GetCurrentProgramNumber(), 0);
  EXPECT_EQ(SysText(6), "Fresh");
}

// ---- Projects ----

// Sets up parts, mixer and master in a way a song might.
void Arrange(ControlSurfaceTest* test, CVSTSynthKIVO& synth) {
  CProgram& programs = synth.GetProgramStore();
  // Program 21 is set to its defaults and edited directly in the bank before the program change,
  // so part 1 takes over the finished record.
  CProgram::SetProgramDefaults(&programs.GetBank(programs.GetCurrentBankSlot())->Programs[21].Record);
  programs.GetBank(programs.GetCurrentBankSlot())->Programs[21].Record[kCutoffId] = 50;
  synth.ProgramChange(1, 21);
  ControlSurfaceTest::SetMix(synth, 1, PartMixer::kVolume, 70);
  ControlSurfaceTest::SetMix(synth, 1, PartMixer::kPan, 100);
  // Part 2 gets the same channel number that PlaySong sends on, and the keys 57 and 64 lie inside
  // its range of 40 to 80. The song can thus depend on the channel and key settings being
  // restored.
  ControlSurfaceTest::SetMix(synth, 2, PartMixer::kMidiChannel, 1);
  ControlSurfaceTest::SetMix(synth, 2, PartMixer::kKeyLow, 40);
  ControlSurfaceTest::SetMix(synth, 2, PartMixer::kKeyHigh, 80);
  ControlSurfaceTest::SetMaster(synth, Master::kVolume, 80);
  ControlSurfaceTest::SetMaster(synth, 23, 1);  // reverb on
  ControlSurfaceTest::SetMaster(synth, Master::kReverbReturn, 60);
  ControlSurfaceTest::SetMix(synth, 1, PartMixer::kReverbSend, 90);
  (void)test;
}

CStereo PlaySong(CInstrumentHost& host) {
  // The random generator is shared by all instruments in the process, so each performance must
  // start it from the same point.
  gRandom.Reset();
  host.NoteOn(1, 57);
  host.NoteOn(1, 64, 90, 100);
  CStereo out = host.Render(22050, 256);
  host.NoteOff(1, 57);
  host.NoteOff(1, 64);
  // The released notes and the reverb are rendered as well, so that differences in the tail count.
  out.Append(host.Render(22050, 256));
  return out;
}

TEST_F(ControlSurfaceTest, ProjectLoadedIntoAFreshInstancePlaysTheSameBitForBit) {
  // A new instrument's engine starts from its own mixer and master values,
  // not from the stored settings (see the closing note); the original plays
  // its stored settings here, as a loaded project does.
  Synth().GetParameterInterface().ReapplyMasterParameters();
  Synth().GetParameterInterface().ReapplyPartMixerParameters();
  Arrange(this, Synth());
  const std::string path = Files.Path("song.kvp");
  Script.Push(path);
  Synth().SetSysValue(103, 1.0f);  // save project
  EXPECT_EQ(Script.Requests().back().Title, "Save project to file...");
  ASSERT_EQ(ReadFile(path).size(), 1253156u);

  // The second instrument lives beside the first, so the original can still play after the project
  // has been loaded.
  CInstrumentHost fresh;
  Script.Push(path);
  fresh.Instrument().SetSysValue(109, 1.0f);  // load project
  EXPECT_EQ(Script.Requests().back().Title, "Open project from file...");
  CProgram& loaded = fresh.Instrument().GetProgramStore();
  for (int p = 0; p < kEngineParts; ++p) {
    // After a load, part p plays program p of the song bank. Part 1 played program 21 before, so
    // the numbers may differ from the original and the contents of the programs are compared
    // instead.
    EXPECT_EQ(loaded.GetPartProgramNumber(p), p);
    EXPECT_EQ(std::memcmp(loaded.GetPartProgram(p), Programs().GetPartProgram(p), sizeof(ProgramRecord)), 0)
        << "part " << p << " plays the same program";
    for (int n = 0; n < kPartSettingCount; ++n) {
      if (n == PartMixer::kOutputBus) continue;  // not restored by a project
      EXPECT_EQ(loaded.GetPartSetting(p, n), Programs().GetPartSetting(p, n)) << "part " << p << " setting " << n;
    }
  }
  for (int n = 0; n < kMasterSettingCount; ++n) EXPECT_EQ(loaded.GetMasterSetting(n), Programs().GetMasterSetting(n));
  EXPECT_STREQ(loaded.GetCurrentBankName(), "Song Bank");

  const CStereo original = PlaySong(Host);
  const CStereo restored = PlaySong(fresh);
  // Two silent recordings would also be equal, so the original has to be audible first.
  ASSERT_GT(Rms(original.Left, 0, original.Size()), 0.01);
  ASSERT_EQ(original.Size(), restored.Size());
  // Comparing frame by frame makes a failure name the first frame that differs.
  for (size_t i = 0; i < original.Size(); ++i) {
    ASSERT_EQ(original.Left[i], restored.Left[i]) << "frame " << i;
    ASSERT_EQ(original.Right[i], restored.Right[i]) << "frame " << i;
  }
}

TEST_F(ControlSurfaceTest, ACancelledOrDamagedProjectChangesNothing) {
  Arrange(this, Synth());
  const std::string path = Files.Path("song.kvp");
  ASSERT_TRUE(Programs().SaveProjectFile(path.c_str(), Synth().GetSequencer()));
  std::string damaged = ReadFile(path);
  // The file keeps 500000 of its bytes, so reading starts well and then runs out of data.
  damaged.resize(500000);  // ends inside the song bank
  WriteFile(Files.Path("damaged.kvp"), damaged);

  // Program 7 on part 3 is a mark: a project load would put part 3 on program 3.
  Sys(40 + 3, 7);  // part 3 plays program 7
  SetMix(3, PartMixer::kVolume, 33);
  // The setting is read back from the store, so the later check does not depend on how the 33 is
  // scaled.
  const float volume = Programs().GetPartSetting(3, PartMixer::kVolume);
  for (const std::string& answer : {std::string(CScriptedFileDialog::kCancel), Files.Path("damaged.kvp"),
                                    Files.Path("missing.kvp")}) {
    SCOPED_TRACE(answer);
    Script.Push(answer);
    // The command must leave everything alone in all three cases: a cancelled dialog, a file cut
    // short and a file that does not exist.
    Synth().SetSysValue(109, 1.0f);
    EXPECT_EQ(Programs().GetPartProgramNumber(3), 7) << "no part goes back to programs 0-15";
    EXPECT_EQ(Programs().GetPartProgramNumber(1), 21);
    EXPECT_EQ(Programs().GetPartSetting(3, PartMixer::kVolume), volume);
    EXPECT_STRNE(Programs().GetCurrentBankName(), "Song Bank");
  }
  EXPECT_GT(NoteLevel(3, 60), 0.001) << "and the instrument still plays";
}

TEST_F(ControlSurfaceTest, AProjectSavedAtAnotherRateKeepsTheHostsRate) {
  const std::string path = Files.Path("rate.kvp");
  // The rate is global and goes into the saved project. It is set to 48000 just for the save and
  // put back before the load, so the file and the host disagree.
  const uint32_t rate = gGlobalData.SampleRate;
  gGlobalData.SampleRate = 48000;
  ASSERT_TRUE(Programs().SaveProjectFile(path.c_str(), Synth().GetSequencer()));
  gGlobalData.SampleRate = rate;
  EXPECT_TRUE(Synth().LoadProject(path.c_str()));
  EXPECT_EQ(gGlobalData.SampleRate, rate);
  Host.NoteOn(0, 69);
  CStereo out = Host.RenderSeconds(0.5);
  // Key 69 is 440 Hz. The measurement starts at frame 8192 to leave out the attack, and an engine
  // running at the file's rate would be off pitch.
  EXPECT_NEAR(Frequency(out.Left, 8192, out.Size()), 440.0, 1.0);
}

}  // namespace
