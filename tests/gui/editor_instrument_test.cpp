// The editor on a whole instrument: the value table reaching the sound, the
// on-screen keyboard's notes played by the audio side, the transport, and the
// threads: notifications from a rendering audio thread while the editor opens
// and closes, and an audio side that never waits for a paint.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "params/pi_base.h"
#include "sequencer/sequencer.h"

using namespace editortest;

namespace {

class EditorOnInstrument : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    synth->resume();
    editor = synth->GetEditorObject();
    ASSERT_NE(editor, nullptr);
  }
  void TearDown() override {
    editor->close();
    synth.reset();
  }
  // Renders `frames` and returns the RMS of the left channel.
  double Render(int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    synth->process(nullptr, out, frames);
    double sum = 0.0;
    for (float s : left) {
      EXPECT_TRUE(std::isfinite(s));
      sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / frames);
  }

  CHostWindow host;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
};

TEST_F(EditorOnInstrument, OnScreenKeyboardNotesArePlayedByTheAudioSide) {
  Render(256);
  ASSERT_TRUE(editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f));
  // Queued: the key state follows the audio side's next tick.
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, 60), 0.0f);
  const double level = Render(2048);
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, 60), 128.0f);
  EXPECT_GT(level, 1e-3);
  editor->SetValue(kEditorValueKeyboard, 0, 60.0f / 128.0f);
  Render(64);
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, 60), 0.0f);

  // v = 1.0 gives key 128, clamped to 127; key states outside 0..127 read 0.
  editor->SetValue(kEditorValueKeyboard, 1, 1.0f);
  Render(64);
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, 127), 128.0f);
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, 128), 0.0f);
  EXPECT_EQ(editor->GetValue(kEditorValueKeyState, -1), 0.0f);
}

TEST_F(EditorOnInstrument, PartParameterMovesTheStoredValueAndTheSound) {
  editor->SetValue(kEditorValueKeyboard, 1, 48.0f / 128.0f);
  Render(4096);
  ASSERT_TRUE(editor->SetValue(kEditorValuePart, 16, 0.05f));  // filter 1 cutoff
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, 16), 0.05f, 1e-4);
  Render(4096);
  const double dark = Render(4096);
  ASSERT_TRUE(editor->SetValue(kEditorValuePart, 16, 1.0f));
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, 16), 1.0f, 1e-4);
  Render(4096);
  const double bright = Render(4096);
  EXPECT_GT(std::fabs(bright - dark), 0.1 * std::max(bright, dark));
  char text[64];
  editor->GetText(kEditorValuePart, 16, text, sizeof(text));
  EXPECT_NE(text[0], 0);
}

TEST_F(EditorOnInstrument, TransportValuesFollowTheSequencer) {
  EXPECT_EQ(editor->GetValue(kEditorValueStop, 0), 1.0f);
  EXPECT_EQ(editor->GetValue(kEditorValuePlay, 0), 0.0f);
  editor->SetValue(kEditorValuePlay, 0, 1.0f);
  Render(64);
  EXPECT_EQ(editor->GetValue(kEditorValuePlay, 0), 1.0f);
  EXPECT_EQ(editor->GetValue(kEditorValueStop, 0), 0.0f);
  editor->SetValue(kEditorValuePlayToggle, 0, 0.0f);
  EXPECT_EQ(editor->GetValue(kEditorValueStop, 0), 1.0f);
  editor->SetValue(kEditorValueShuffle, 0, 0.25f);
  EXPECT_NEAR(editor->GetValue(kEditorValueShuffle, 0), 0.25f, 1e-6);
}

TEST_F(EditorOnInstrument, AfterCloseAProgramChangeReachesNoEditor) {
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  EXPECT_NE(synth->GetParameterInterface().GetGuiHead(), nullptr);
  editor->close();
  EXPECT_EQ(synth->GetParameterInterface().GetGuiHead(), nullptr);
  synth->ProgramChange(0, 3);
  Render(64);
}

// The audio thread renders and notifies the whole time that the user-
// interface thread opens and closes the editor.
TEST_F(EditorOnInstrument, OpenCloseCyclesWhileTheAudioSideRendersAndNotifies) {
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    float left[64], right[64];
    float* out[2] = {left, right};
    int k = 0;
    while (!stop.load()) {
      synth->process(nullptr, out, 64);
      editor->NotifyParameterChanged(-1, 0, k % 512);
      if (auto gui = synth->GetParameterInterface().AcquireGuiHead()) {
        gui->OnParameterChanged(0, 0, 16);
        if (k % 50 == 0) gui->SetPage(k % 13);
        if (k % 70 == 0) gui->PaintAll();
      }
      ++k;
      blocks.fetch_add(1);
    }
  });
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    if (cycle % 20 == 0) HeadlessDriver::AdvanceTime(50);  // an idle tick now and then
    editor->close();
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 0);
}

TEST_F(EditorOnInstrument, TheAudioSideNeverWaitsForAPaint) {
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  GUIHead* head = editor->GetHead();
  struct Hold {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
  } hold;
  HeadlessDriver::AdvanceTime(50);  // the open's full repaint, not held
  head->PaintHookContext = &hold;
  head->PaintHook = [](void* context) {
    auto* h = static_cast<Hold*>(context);
    h->inside = true;
    while (!h->release.load()) std::this_thread::yield();
  };
  // The audio side waits until this thread is held inside a paint, then
  // renders 1,000 blocks, each with a parameter change that notifies the
  // editor, and only then lets the paint go on.
  std::atomic<int> rendered{0};
  std::thread audio([&] {
    while (!hold.inside.load()) std::this_thread::yield();
    float left[32], right[32];
    float* out[2] = {left, right};
    for (int k = 0; k < 1000; ++k) {
      synth->process(nullptr, out, 32);
      synth->GetParameterInterface().SetPartParameter(synth->GetProgramStore().GetCurrentProgram()->Values,
                                                      (k % 100) / 100.0f, 0, 16, 0, 0);
      rendered.fetch_add(1);
    }
    hold.release = true;
  });
  head->RequestFullRepaint();
  HeadlessDriver::AdvanceTime(50);  // held in the hook until the audio side is done
  audio.join();
  EXPECT_EQ(rendered.load(), 1000);
  head->PaintHook = nullptr;
}

TEST_F(EditorOnInstrument, ANotificationStormRedrawsEachBoundWidgetOnce) {
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  GUIHead* head = editor->GetHead();
  auto* a = new CProbeWidget();
  auto* b = new CProbeWidget();
  auto* other = new CProbeWidget();
  a->Bind(0, 16, 0);
  b->Bind(0, 16, 0);
  other->Bind(0, 17, 0);
  b->X = 200;
  other->X = 400;
  head->AppendObject(a);
  head->AppendObject(b);
  head->AppendObject(other);
  HeadlessDriver::AdvanceTime(50);
  const int da = a->Draws, db = b->Draws, dother = other->Draws;
  std::thread audio([&] {
    for (int k = 0; k < 10000; ++k) editor->NotifyParameterChanged(k % 2 == 0 ? 0 : -1, 0, 16);
    editor->NotifyParameterChanged(5, 0, 17);  // another part than the current one: nothing
  });
  audio.join();
  EXPECT_EQ(a->Draws, da);  // flags only
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(a->Draws, da + 1);
  EXPECT_EQ(b->Draws, db + 1);
  EXPECT_EQ(other->Draws, dother);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(a->Draws, da + 1);
}


}  // namespace

namespace {

TEST_F(EditorOnInstrument, MidiBoxAssignsControllersUpTo126AndErasingForgets) {
  GUIHead head(nullptr, editor);
  auto* knob = new CProbeWidget();
  ASSERT_TRUE(knob->Bind(0, 16, 0));
  head.AppendObject(knob);
  auto type = [&](const char* digits) {
    knob->BeginMidiBox();
    for (const char* c = digits; *c != 0; ++c) EXPECT_TRUE(knob->MidiBoxKey(static_cast<uint32_t>(*c), *c, 0));
    knob->EndMidiBox();
  };
  type("126");
  EXPECT_EQ(editor->GetController(0, 16), 126);
  type("127");  // ignored: the assignment stays
  EXPECT_EQ(editor->GetController(0, 16), 126);
  knob->BeginMidiBox();
  EXPECT_STREQ(knob->GetMidiBoxText(), "126");
  EXPECT_TRUE(knob->MidiBoxKey(kVkDelete, 0, 0));
  knob->EndMidiBox();
  EXPECT_EQ(editor->GetController(0, 16), -1);
  // A fourth digit does not fit.
  knob->BeginMidiBox();
  for (char c : {'1', '2', '3'}) knob->MidiBoxKey(static_cast<uint32_t>(c), c, 0);
  EXPECT_FALSE(knob->MidiBoxKey('4', '4', 0));
  EXPECT_STREQ(knob->GetMidiBoxText(), "123");
  knob->EndMidiBox();
  editor->SetController(0, 16, -1);
}

}  // namespace

namespace {

TEST_F(EditorOnInstrument, MultisampleFieldsAddressTheEditedOscillator) {
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  editor->GetHead()->OpenDialog(100, 200, 9, 1);  // oscillator 2's sample editor
  // Nothing loaded: the fields change nothing and read 0.
  editor->SetSampleValue(7, 3, 60.0f);
  EXPECT_EQ(editor->GetSampleValue(7, 3), 0.0f);
  const std::string dir = std::string(::testing::TempDir()) + "/kivo_editor_ms_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  ASSERT_TRUE(synth->GetEngine().MultiSamples[1].Create((dir + "/Edited.kdi").c_str()));
  EXPECT_TRUE(editor->SetSampleValue(7, 3, 60.0f));
  EXPECT_EQ(editor->GetSampleValue(7, 3), 60.0f);
  EXPECT_EQ(synth->GetEngine().MultiSamples[1].GetRootKey(3), 60);
  // Zones outside 0..15 clamp; keys clamp to 0..127.
  EXPECT_TRUE(editor->SetSampleValue(8, 99, 300.0f));
  EXPECT_EQ(editor->GetSampleValue(8, 15), 127.0f);
  char text[64];
  editor->GetSampleText(23, 0, text, sizeof(text));
  EXPECT_STREQ(text, "OSC 2 Sample");
  editor->GetSampleText(7, 3, text, sizeof(text));
  EXPECT_NE(text[0], 0);
  EXPECT_TRUE(editor->SetSampleValue(21, 0, 0.25f));
  editor->GetSampleText(21, 0, text, sizeof(text));
  EXPECT_STREQ(text, "25.00");
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The control surface behind the editor: an assignment-menu command reaches
// the instrument's Sys table, and mixer texts are the instrument's display texts.
TEST_F(EditorOnInstrument, MenusAndTextsReachTheControlSurface) {
  ASSERT_TRUE(editor->HandleMenu(312, 3));  // "8D 2-X": axis 2
  EXPECT_EQ(synth->GetParameterInterface().GetAssignAxis(), 2);
  EXPECT_EQ(editor->GetValue(kEditorValueSys, 141), synth->GetSysValue(141));
  synth->SetSysValue(141, 0.0f);
  EXPECT_FALSE(synth->GetParameterInterface().IsAssignMode());

  // Selecting a part (Sys 10 + part) makes it the editor's part too.
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  synth->SetSysValue(10 + 5, 1.0f);
  EXPECT_EQ(editor->GetHead()->GetCurrentPart(), 5);

  char fromEditor[64] = {}, fromInstrument[CVSTSynthKIVO::kControlTextSize] = {};
  editor->GetText(kEditorValueMixer, 2, fromEditor, sizeof(fromEditor));  // part 0's volume
  synth->GetMixerText(2, fromInstrument);
  EXPECT_STRNE(fromInstrument, "");
  EXPECT_STREQ(fromEditor, fromInstrument);
}

}  // namespace
