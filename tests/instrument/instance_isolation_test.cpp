// Instances in one process, as a host runs them: what one instance changes
// (its sample rate, its 8D assignment mode, its menus, its learnt
// controllers, its random choices) never reaches another.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/editor_fixture.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "instrument/vst_synth_kivo.h"
#include "integration/instrument_host.h"
#include "midi/midi.h"
#include "params/menus/menu_resource.h"
#include "params/pi_base.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "platform/temp_folder.h"

namespace {

using editortest::CHostWindow;

constexpr int32_t kAssignMenu = 312;
constexpr int32_t kRecordChoose = 0, kRecordStart = 1, kRecordStop = 2;

// A recording as a listener's player reads it: the rate its header names and
// the left channel.
struct CRecording {
  uint32_t Rate = 0;
  uint32_t ByteRate = 0;
  std::vector<float> Left;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

CRecording ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CRecording r;
  if (b.size() < 44) return r;
  r.Rate = Le32(b, 24);
  r.ByteRate = Le32(b, 28);
  const size_t frames = std::min<size_t>(Le32(b, 40), b.size() - 44) / 4;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t s = static_cast<int16_t>(b[44 + 4 * i] | b[45 + 4 * i] << 8);
    r.Left.push_back(static_cast<float>(s) / 32767.0f);
  }
  return r;
}

// Plays key 69 for at least `frames` frames in blocks of 50 ticks, with the
// editor's idle running between blocks as a host's user-interface thread
// does while the audio plays. Returns the frames played.
int PlayA4(CInstrumentHost& host, int frames) {
  constexpr int kBlock = 1600;
  CVSTEditorKIVO* editor = host.Instrument().GetEditorObject();
  host.NoteOn(0, 69);
  int done = 0;
  for (; done < frames; done += kBlock) {
    host.Render(kBlock);
    editor->idle();
  }
  return done;
}

std::vector<int32_t> CheckedAxisCommands(CVSTSynthKIVO& synth) {
  std::vector<int32_t> commands;
  for (const MenuItemRecord& r : synth.GetParameterInterface().GetMenuTable())
    if (r.MenuId == kAssignMenu && r.Checked) commands.push_back(r.CommandValue);
  return commands;
}

TEST(InstanceIsolation, EachInstanceRecordsAtItsOwnRateAndArmsOnlyItsOwnPads) {
  CTempFolder files;
  CScriptedFileDialog script;
  IFileDialogBackend* previousBackend = gFileDialog.SetBackend(&script);
  char savedFolder[CGlobalData::kFolderSize];
  std::memcpy(savedFolder, gGlobalData.WavefilePath, sizeof(savedFolder));

  CHostWindow window;
  CInstrumentHost at48, at44;
  at48.Instrument().setSampleRate(48000.0f);
  CVSTEditorKIVO* editor48 = at48.Instrument().GetEditorObject();
  CVSTEditorKIVO* editor44 = at44.Instrument().GetEditorObject();
  ASSERT_TRUE(editor48->OpenAt(window.Handle, 0, 0));
  ASSERT_TRUE(editor44->OpenAt(window.Handle, 0, 0));

  // The 48 kHz instance's person arms 8D assignment on pad 1 X.
  ASSERT_TRUE(editor48->HandleMenu(kAssignMenu, 1));
  EXPECT_TRUE(editor48->GetHead()->IsAssignMode());
  EXPECT_FLOAT_EQ(editor48->GetValue(kEditorValueSys, 151), 1.0f);
  EXPECT_EQ(CheckedAxisCommands(at48.Instrument()), std::vector<int32_t>{1});
  EXPECT_FALSE(editor44->GetHead()->IsAssignMode());
  EXPECT_FALSE(at44.Instrument().GetParameterInterface().IsAssignMode());
  EXPECT_FLOAT_EQ(editor44->GetValue(kEditorValueSys, 151), 0.0f);
  EXPECT_EQ(CheckedAxisCommands(at44.Instrument()), std::vector<int32_t>{0}) << "\"none\" keeps its mark";

  // Both record through their editors' recorders.
  const std::string path48 = files.Path("at48.wav"), path44 = files.Path("at44.wav");
  script.Push(path48);
  editor48->SetValue(kEditorValueRecorder, kRecordChoose, 1.0f);
  editor48->SetValue(kEditorValueRecorder, kRecordStart, 1.0f);
  script.Push(path44);
  editor44->SetValue(kEditorValueRecorder, kRecordChoose, 1.0f);
  editor44->SetValue(kEditorValueRecorder, kRecordStart, 1.0f);
  const int frames48 = PlayA4(at48, 48000);
  const int frames44 = PlayA4(at44, 44100);
  editor48->SetValue(kEditorValueRecorder, kRecordStop, 1.0f);
  editor44->SetValue(kEditorValueRecorder, kRecordStop, 1.0f);

  const CRecording r48 = ReadRecording(path48), r44 = ReadRecording(path44);
  EXPECT_EQ(r48.Rate, 48000u);
  EXPECT_EQ(r48.ByteRate, 48000u * 4);
  EXPECT_EQ(r44.Rate, 44100u);
  ASSERT_EQ(r48.Left.size(), static_cast<size_t>(frames48));
  ASSERT_EQ(r44.Left.size(), static_cast<size_t>(frames44));
  // Played back at the rate its header names, each recording sounds at pitch
  // (the second half second, after the attack).
  EXPECT_GT(Rms(r48.Left, 24000, 48000), 0.01);
  EXPECT_NEAR(Frequency(r48.Left, 24000, 48000, 4000.0, r48.Rate), 440.0, 1.0);
  EXPECT_NEAR(Frequency(r44.Left, 22050, 44100, 4000.0, r44.Rate), 440.0, 1.0);

  editor48->SetValue(kEditorValueSys, 141, 0.0f);
  EXPECT_FALSE(editor48->GetHead()->IsAssignMode());
  editor44->close();
  editor48->close();
  std::memcpy(gGlobalData.WavefilePath, savedFolder, sizeof(savedFolder));
  gFileDialog.SetBackend(previousBackend);
}

TEST(InstanceIsolation, ControllerNumbersShowOnlyInTheEditorThatAskedForThem) {
  CInstrumentHost a, b;
  a.Instrument().SetSysValue(119, 1.0f);
  EXPECT_FLOAT_EQ(a.Instrument().GetSysValue(119), 1.0f);
  EXPECT_FLOAT_EQ(b.Instrument().GetSysValue(119), 0.0f);
}

TEST(InstanceIsolation, AControllerLearntInOneInstanceMovesNothingInAnother) {
  CInstrumentHost a, b;
  CMIDI& midiA = *a.Instrument().GetMidi();
  CMIDI& midiB = *b.Instrument().GetMidi();
  midiA.GetControllerMap().SetBuiltIn();
  midiB.GetControllerMap().SetBuiltIn();
  ASSERT_EQ(midiB.FindController(kParamClassPart, 16), 74);
  midiA.LearnController(kParamClassPart, 16);
  a.Controller(0, 3, 100);
  a.Render(512);
  EXPECT_EQ(midiA.FindController(kParamClassPart, 16), 3);
  EXPECT_EQ(midiB.FindController(kParamClassPart, 16), 74);
  // Restoring a state that carries learnt controllers changes only the
  // instance it is restored into.
  void* data = nullptr;
  const VstInt32 size = a.Instrument().getChunk(&data, false);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  CInstrumentHost c;
  c.Instrument().setChunk(chunk.data(), size, false);
  EXPECT_EQ(c.Instrument().GetMidi()->FindController(kParamClassPart, 16), 3);
  EXPECT_EQ(midiB.FindController(kParamClassPart, 16), 74);
}

TEST(InstanceIsolation, ProgramNamesInOneInstancesMenusStayOutOfAnothers) {
  CInstrumentHost a, b;
  CUIMenuResource& menusA = a.Instrument().GetParameterInterface().GetMenuResource();
  CUIMenuResource& menusB = b.Instrument().GetParameterInterface().GetMenuResource();
  a.Instrument().GetProgramStore().FillCurrentBankMenu(&menusA);
  b.Instrument().GetProgramStore().FillCurrentBankMenu(&menusB);
  const std::string before = menusB.GetShortText(10041, 3);
  a.Instrument().GetProgramStore().SetProgramName(3, "Only In A");
  a.Instrument().GetProgramStore().FillCurrentBankMenu(&menusA);
  EXPECT_STREQ(menusA.GetShortText(10041, 3), "004 Only In A");
  EXPECT_EQ(std::string(menusB.GetShortText(10041, 3)), before);
}

// Notes of part 0 with four detuned voices per key: every voice start draws
// its detune from the instance's random generator.
void UseRandomDetune(CInstrumentHost& host) {
  host.SetStored(340, 4);   // four voices per key
  host.SetStored(341, 40);  // spread
}

// One bar of the phrase: a note on, `frames` rendered.
CStereo PhraseStep(CInstrumentHost& host, int step, int frames) {
  host.NoteOn(0, 57 + 3 * step);
  if (step > 0) host.NoteOff(0, 57 + 3 * (step - 1));
  return host.Render(frames);
}

CStereo Phrase(CInstrumentHost& host) {
  CStereo out;
  for (int step = 0; step < 4; ++step) out.Append(PhraseStep(host, step, 4096));
  return out;
}

bool SameBits(const CStereo& a, const CStereo& b) {
  return a.Size() == b.Size() && std::memcmp(a.Left.data(), b.Left.data(), a.Size() * sizeof(float)) == 0 &&
         std::memcmp(a.Right.data(), b.Right.data(), a.Size() * sizeof(float)) == 0;
}

TEST(InstanceIsolation, AnInstanceRendersTheSameBitsWhateverAnotherInstanceDrewBeforeIt) {
  CStereo alone, secondTime;
  {
    CInstrumentHost first;
    UseRandomDetune(first);
    alone = Phrase(first);
    ExpectCleanSignal(alone.Left);
    ASSERT_GT(Rms(alone.Left, 0, alone.Size()), 0.01);
    // The phrase depends on the generator: played again by the same instance
    // (its generator moved on) it comes out otherwise.
    secondTime = Phrase(first);
    EXPECT_FALSE(SameBits(alone, secondTime));
  }

  // Another instance draws random numbers first, and keeps drawing while the
  // next one plays, block by block on the same thread.
  CInstrumentHost other;
  UseRandomDetune(other);
  Phrase(other);
  CInstrumentHost next;
  UseRandomDetune(next);
  CStereo interleaved;
  for (int step = 0; step < 4; ++step) {
    PhraseStep(other, step, 2048);
    interleaved.Append(PhraseStep(next, step, 4096));
  }
  EXPECT_TRUE(SameBits(alone, interleaved));
}

}  // namespace
