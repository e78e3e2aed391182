// The laid-out editor on a whole instrument, control by control where a
// musician found one dead, unreadable or showing the wrong state: the part
// effects' "Editor" buttons, the effect preset lists, the recorder's status,
// MIDI clock sync, the mixer's program names, tooltips beside the values
// they describe, the modulation dialog giving its knob back, the transport
// buttons following the transport, and design mode's check mark and drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/control_fixture.h"
#include "gui/widgets/instrument_drive.h"
#include "platform/temp_folder.h"
#include "programs/program.h"
#include "sequencer/sequencer.h"

using namespace editortest;

namespace {

using EditorControls = CInstrumentEditor;

GUIObject* Find(GUIHead* head, const char* chunk, int32_t parameterClass, int32_t index, int32_t dialog = 0) {
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk(chunk) && o->Descriptor.Class == parameterClass && o->Descriptor.Index == index &&
        o->DialogId == dialog && o->IsVisible())
      return o;
  return nullptr;
}

void Click(GUIHead* head, const GUIObject* w) {
  const int32_t x = w->X + w->Width / 2, y = w->Y + w->Height / 2;
  head->OnMouseMove(0, x, y);
  head->OnMouseDown(kMouseLeftButton, x, y);
  head->OnMouseUp(0, x, y);
}

std::string Shown(GUIHead* head, const GUIObject* w) {
  char text[kGuiTextSize];
  head->FormatValue(w->Descriptor, text, sizeof(text));
  return text;
}

// The texts a widget draws.
class CTexts : public ITextObserver {
 public:
  void OnText(const CUnifiedDC&, const TextDrawn& t) override { Drawn.push_back(t.Text); }
  std::vector<std::string> Drawn;
};

std::vector<std::string> TextsOf(GUIHead* head, GUIObject* w) {
  CTexts texts;
  head->GetSurface()->TextObserver = &texts;
  w->Draw();
  head->GetSurface()->TextObserver = nullptr;
  return texts.Drawn;
}

TEST_F(EditorControls, EachEditorButtonSwitchesItsEffectOnAndOpensItsDialog) {
  struct Unit {
    int32_t Sys, Dialog, Switch, FirstValue;  // the dialog shows the unit's own values
  } units[] = {{111, 6, 315, 292}, {112, 7, 316, 285}, {113, 8, 317, 278}};
  head->SetPage(1);
  for (const Unit& u : units) {
    SetPart(u.Switch, 0.0f);
    GUIObject* button = Find(head, "BTTN", kParamClassSys, u.Sys);
    ASSERT_NE(button, nullptr) << u.Sys;
    // The button lies in the panel of its unit, beside that unit's switch.
    GUIObject* panelSwitch = Find(head, "BTTN", kParamClassPart, u.Switch);
    ASSERT_NE(panelSwitch, nullptr);
    EXPECT_EQ(panelSwitch->Y, button->Y) << u.Sys;
    Click(head, button);
    EXPECT_EQ(head->GetDialog(), u.Dialog) << u.Sys;
    EXPECT_EQ(Part(u.Switch), 1.0f) << "the effect is switched on";
    HeadlessDriver::AdvanceTime(50);
    GUIObject* dialogSwitch = Find(head, "BTTN", kParamClassPart, u.Switch, u.Dialog);
    ASSERT_NE(dialogSwitch, nullptr) << "the dialog holds the unit's switch";
    EXPECT_TRUE(static_cast<GUIButton*>(dialogSwitch)->GetState());
    EXPECT_NE(Find(head, "SLCT", kParamClassPart, u.FirstValue, u.Dialog), nullptr) << "and its type";
    // The button under the dialog is not reachable; the dialog's close box
    // closes it, and a second press of the button would too.
    synth->SetSysValue(u.Sys, 1.0f);
    EXPECT_EQ(head->GetDialog(), 0) << u.Sys;
    EXPECT_EQ(Part(u.Switch), 1.0f) << "closing leaves the effect on";
  }
}

TEST_F(EditorControls, EditorCommandsWithoutAnOpenEditorChangeNothing) {
  editor->close();
  SetPart(316, 0.0f);
  synth->SetSysValue(112, 1.0f);
  EXPECT_EQ(Part(316), 0.0f);
  ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
  head = editor->GetHead();
}

TEST_F(EditorControls, ThePresetListsOpenTheirPresetsAndShowTheOneLoaded) {
  head->SetPage(1);
  struct List {
    int32_t Sys, Menu, Choice;
    const char* First;
    const char* Chosen;
  } lists[] = {{100, 276, 13, "Mid-size", "Hall 1"}, {101, 277, 6, "Light", "Leslie"}};
  for (const List& l : lists) {
    GUIObject* box = Find(head, "SLCT", kParamClassSys, l.Sys);
    ASSERT_NE(box, nullptr) << l.Sys;
    EXPECT_EQ(Shown(head, box), l.First);
    Click(head, box);
    ASSERT_TRUE(head->IsMenuOpen());
    EXPECT_EQ(head->GetMenu().GetMenuId(), l.Menu);
    // Down to the chosen preset and Enter, as with the keys.
    for (int32_t k = 0; k < l.Choice; ++k) head->OnKey(kVkDown, 0, 0);
    head->OnKey(kVkReturn, 13, 0);
    EXPECT_FALSE(head->IsMenuOpen());
    EXPECT_EQ(Shown(head, box), l.Chosen);
    const std::vector<std::string> drawn = TextsOf(head, box);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), l.Chosen) << "the box shows the preset's name";
  }
  // The reverb's values are the preset's: "Hall 1" has its own size.
  const float size = synth->GetProgramStore().GetMasterSetting(13);
  synth->SetSysValue(100, 0.0f);
  EXPECT_NE(synth->GetProgramStore().GetMasterSetting(13), size);
}

TEST_F(EditorControls, TheRecorderStatusShowsTheRunningTime) {
  CTempFolder dir;
  head->OpenDialog(0, 0, kRecorderDialog, 0);
  GUIObject* status = Find(head, "INFO", kParamClassRecorder, 4, kRecorderDialog);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(Shown(head, status), "not recording");
  ASSERT_TRUE(editor->GetRecorder().StartFile(dir.Path("take.wav").c_str(), 44100));
  GUIObject* record = Find(head, "BTTN", kParamClassRecorder, 1, kRecorderDialog);
  ASSERT_NE(record, nullptr);
  Click(head, record);
  ASSERT_TRUE(editor->GetRecorder().IsRecording());
  // A second and a half of blocks, the editor's idle writing them out.
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      instrumentdrive::RenderLeft(*synth, 2048);
      HeadlessDriver::AdvanceTime(50);
    }
  };
  play(33);
  const std::string running = Shown(head, status);
  EXPECT_EQ(running.substr(0, 9), "00:00:01.") << running;
  // The field shows it, and follows the time on its own.
  std::vector<std::string> drawn = TextsOf(head, status);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), running);
  play(22);
  EXPECT_EQ(Shown(head, status).substr(0, 9), "00:00:02.");
  GUIObject* stop = Find(head, "BTTN", kParamClassRecorder, 2, kRecorderDialog);
  ASSERT_NE(stop, nullptr);
  Click(head, stop);
  EXPECT_EQ(Shown(head, status), "not recording");
}

TEST_F(EditorControls, MidiSyncSwitchesClockSyncOnAndOff) {
  for (int32_t page : {4, 11, 12}) {
    head->SetPage(page);
    GUIObject* button = Find(head, "BTTN", kParamClassTransport, kEditorValueMidiSync);
    ASSERT_NE(button, nullptr) << page;
    Click(head, button);
    EXPECT_TRUE(synth->GetMidiClockSync()) << page;
    HeadlessDriver::AdvanceTime(50);
    EXPECT_TRUE(static_cast<GUIButton*>(button)->GetState());
    Click(head, button);
    EXPECT_FALSE(synth->GetMidiClockSync()) << page;
  }
}

TEST_F(EditorControls, TheMixerShowsProgramNamesARecognisableLength) {
  head->SetPage(0);
  CProgram& programs = synth->GetProgramStore();
  for (int32_t part = 0; part < 16; ++part) {
    GUIObject* box = Find(head, "SLCT", kParamClassSys, 40 + part);
    ASSERT_NE(box, nullptr) << part;
    // At least the first 12 letters of the name (all of a shorter one), as
    // the box breaks them over its lines: at blanks, and a word too long for
    // a line where it stops fitting.
    auto letters = [](const std::string& text) {
      std::string kept;
      for (char c : text)
        if (c != ' ') kept += c;
      return kept;
    };
    std::string shown;
    for (const std::string& line : TextsOf(head, box)) shown += letters(line);
    const std::string name = letters(programs.GetProgramName(part, -1));
    const size_t wanted = std::min<size_t>(12, name.size());
    ASSERT_GE(shown.size(), wanted) << part << ": \"" << shown << "\"";
    EXPECT_EQ(shown.substr(0, wanted), name.substr(0, wanted)) << part;
  }
}

// Whether two rectangles share a pixel.
bool Meets(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(EditorControls, ATooltipNeverCoversTheValueOfItsControl) {
  int shown = 0;
  for (int32_t page : {2, 0, 1, 3, 4}) {
    head->SetPage(page);
    HeadlessDriver::AdvanceTime(50);
    for (GUIObject* w : head->GetObjects()) {
      if (!w->IsVisible() || w->DialogId != 0 || w->Layer <= 0) continue;
      if (!w->IsChunk("KNOB") && !w->IsChunk("SPIN") && !w->IsChunk("SLCT") && !w->IsChunk("SLDR")) continue;
      const int32_t x = w->X + w->Width / 2, y = w->Y + w->Height / 2;
      head->OnMouseMove(0, x, y);
      head->TooltipStep();
      head->TooltipStep();
      if (!head->IsTooltipShown()) continue;
      ++shown;
      // The control's box and the line under it (a knob's value, a field's
      // label) stay clear.
      const Rect own{w->X, w->Y, w->X + w->Width, w->Y + w->Height + 12};
      EXPECT_FALSE(Meets(head->GetTooltipRect(), own)) << w->ChunkId << " " << w->Descriptor.Index << " page " << page;
      head->HideTooltip();
      head->OnMouseMove(0, 2, 2);
      head->TooltipStep();
    }
  }
  EXPECT_GT(shown, 150);
}

TEST_F(EditorControls, AfterTheModulationDialogClosesItsKnobShowsItsCaption) {
  GUIObject* knob = Find(head, "KNOB", kParamClassPart, 16);
  ASSERT_NE(knob, nullptr);
  const std::string caption = knob->GetLabel();
  ASSERT_EQ(caption, "Cutoff");
  // The pointer rests on the knob: it shows its value.
  head->OnMouseMove(0, knob->X + 16, knob->Y + 16);
  ASSERT_TRUE(knob->HasFocus());
  EXPECT_NE(TextsOf(head, knob).back(), caption);
  head->OnContextMenu(knob->X + 16, knob->Y + 16);
  ASSERT_EQ(head->GetMenu().GetMenuId(), 2);
  head->OnKey(kVkEscape, 27, 0);
  head->DispatchMenuCommand(2, 52);  // "Modulation"
  ASSERT_EQ(head->GetDialog(), 10);
  head->CloseDialog();
  EXPECT_FALSE(knob->HasFocus());
  EXPECT_EQ(TextsOf(head, knob).back(), caption);
}

TEST_F(EditorControls, StopAndPlayFollowTheTransportStartedElsewhere) {
  head->SetPage(4);
  HeadlessDriver::AdvanceTime(50);
  auto* stop = static_cast<GUIButton*>(Find(head, "BTTN", kParamClassTransport, kEditorValueStop));
  auto* play = static_cast<GUIButton*>(Find(head, "BTTN", kParamClassTransport, kEditorValuePlay));
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(stop->GetState());
  EXPECT_FALSE(play->GetState());
  // The space bar (or the host, or MIDI) starts the song.
  head->OnKey(kVkSpace, ' ', 0);
  ASSERT_TRUE(synth->GetSequencer()->IsPlaying());
  HeadlessDriver::AdvanceTime(50);
  EXPECT_FALSE(stop->GetState()) << "not both lit";
  EXPECT_TRUE(play->GetState());
  synth->GetSequencer()->Stop();
  HeadlessDriver::AdvanceTime(50);
  EXPECT_TRUE(stop->GetState());
  EXPECT_FALSE(play->GetState());
}

bool DesignModeChecked(GUIHead* head) {
  CUIMenuResource& r = *head->GetMenuResource();
  for (int32_t p = 1;; ++p) {
    const int32_t record = r.FindRecord(kDesignMenu, p);
    if (record < 0) return false;
    if (r.GetCommand(record) == kDesignModeCommand) return r.GetRecord(record)->Checked != 0;
  }
}

TEST_F(EditorControls, DesignModeCarriesItsCheckMarkAndADraggedWidgetStaysOnTop) {
  // Ctrl and a right click on the page: the design menu, "Design mode" unchecked.
  head->OnContextMenu(300, 600, kMouseControl);
  ASSERT_EQ(head->GetMenu().GetMenuId(), kDesignMenu);
  EXPECT_FALSE(DesignModeChecked(head));
  head->OnKey(kVkEscape, 27, 0);
  head->DispatchMenuCommand(kDesignMenu, kDesignModeCommand);
  ASSERT_TRUE(head->IsDesignMode());
  head->OnContextMenu(300, 600);
  EXPECT_TRUE(DesignModeChecked(head)) << "checked while on";
  head->OnKey(kVkEscape, 27, 0);

  // The tune knob of oscillator 1 dragged onto its FM index knob.
  GUIObject* moved = Find(head, "KNOB", kParamClassPart, 154);
  GUIObject* other = Find(head, "KNOB", kParamClassPart, 2);
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(other, nullptr);
  const int32_t dx = other->X - moved->X;
  const int32_t x0 = moved->X + 10, y0 = moved->Y + 10;
  head->OnMouseDown(kMouseLeftButton, x0, y0);
  head->OnMouseMove(kMouseLeftButton, x0 + dx / 2, y0);
  head->OnMouseMove(kMouseLeftButton, x0 + dx, y0);
  head->OnMouseUp(0, x0 + dx, y0);
  ASSERT_EQ(moved->X, other->X);
  EXPECT_EQ(head->HitTest(other->X + 16, other->Y + 16), moved) << "the dragged widget is the one on top";
  const auto& list = head->GetObjects();
  EXPECT_GT(std::find(list.begin(), list.end(), moved) - list.begin(),
            std::find(list.begin(), list.end(), other) - list.begin())
      << "and it is painted after the one it lies on";

  head->DispatchMenuCommand(kDesignMenu, kDesignModeCommand);
  head->OnContextMenu(300, 600, kMouseControl);
  EXPECT_FALSE(DesignModeChecked(head));
  head->OnKey(kVkEscape, 27, 0);
}

TEST_F(EditorControls, AProgramListShowsThePartsBankAsItIsWhenItOpens) {
  head->SetPage(0);
  GUIObject* box = Find(head, "SLCT", kParamClassSys, 40);
  ASSERT_NE(box, nullptr);
  auto firstEntry = [&] {
    Click(head, box);
    EXPECT_TRUE(head->IsMenuOpen());
    CUIMenuResource& r = *head->GetMenuResource();
    const std::string text = r.GetRecord(r.FindRecord(head->GetMenu().GetMenuId(), 1))->Text;
    head->OnKey(kVkEscape, 27, 0);
    return text;
  };
  EXPECT_EQ(firstEntry(), "Program 1-16");
  synth->SetSysValue(134, 1.0f);  // part 1's bank becomes a combination bank
  EXPECT_EQ(firstEntry(), "Combination 1-4");
  synth->SetSysValue(134, 1.0f);  // and a normal bank again
  EXPECT_EQ(firstEntry(), "Program 1-16");
}

}  // namespace
