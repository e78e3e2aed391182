// Every widget of every page and dialog of the generated layout, on a whole
// instrument, used as a person uses its kind (a press, a drag, keys, a
// choice from the list it opens): each changes its bound value, runs its
// command, or opens the menu or dialog it is there for. Displays (page
// backgrounds, dialog panels, pictures, value displays, meters, the about
// panel) show and take nothing. A second test ties the caption of every
// control that opens a list to the first items of that list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/voice_control_record.h"
#include "gui/control_fixture.h"
#include "gui/layout_captions.h"
#include "gui/widgets/instrument_drive.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"
#include "programs/program.h"
#include "sequencer/sequencer.h"

using namespace editortest;

namespace {

// What a person can see change after using a control.
struct Observed {
  std::vector<uint8_t> State;  // what the instrument saves: programs, mixer, master, song, patterns, settings
  uint32_t Value = 0;          // the widget's bound value word
  int32_t Page = 0, Dialog = 0, Menu = 0, Part = 0, AssignAxis = 0, Scheme = 0, HeldVoices = 0;
  size_t FileDialogs = 0;
  bool Playing = false, Loop = false, FileOpen = false, Recording = false, MidiBoxes = false, DesignMode = false;
  std::array<uint8_t, 128> Keys{};
  std::string SampleFile;

  // The saved state is compared when both looks took it (it is costly).
  bool operator==(const Observed& o) const {
    return (State.empty() || o.State.empty() || State == o.State) && Value == o.Value && Page == o.Page && Dialog == o.Dialog && Menu == o.Menu &&
           Part == o.Part && AssignAxis == o.AssignAxis && Scheme == o.Scheme && HeldVoices == o.HeldVoices &&
           FileDialogs == o.FileDialogs && Playing == o.Playing && Loop == o.Loop && FileOpen == o.FileOpen &&
           Recording == o.Recording && MidiBoxes == o.MidiBoxes && DesignMode == o.DesignMode && Keys == o.Keys &&
           SampleFile == o.SampleFile;
  }
};

class EditorWalk : public CInstrumentEditor {
 protected:
  void SetUp() override {
    CInstrumentEditor::SetUp();
    previous = gFileDialog.SetBackend(&answers);
  }
  void TearDown() override {
    editor->GetRecorder().Stop();
    gFileDialog.SetBackend(previous);
    editor->SetShowMidiControllers(false);
    CInstrumentEditor::TearDown();
  }

  // A look at everything a control can change; `withState` includes the
  // whole saved state (the looks in the middle of a gesture leave it out).
  Observed Observe(GUIObject* w, bool withState = true) {
    Observed o;
    if (withState) {
      // What the saved state holds of the parts (programs, names, labels,
      // mixer), the master, the banks' kinds and the transport; the
      // sequencer's patterns and song (costly to encode) for the controls
      // of the sequencer pages.
      CProgram& programs = synth->GetProgramStore();
      auto put = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        o.State.insert(o.State.end(), bytes, bytes + size);
      };
      for (int32_t part = 0; part < 16; ++part) {
        const int32_t number = programs.GetPartProgramNumber(part), slot = programs.GetPartBankSlot(part),
                      type = programs.GetBankType(slot);
        put(&number, 4);
        put(&slot, 4);
        put(&type, 4);
        put(programs.GetPartProgram(part), sizeof(ProgramRecord));
        put(programs.GetProgramName(part, -1), std::strlen(programs.GetProgramName(part, -1)));
        put(programs.GetPartSettings(part), 32 * sizeof(float));
      }
      for (int32_t k = 0; k < 8; ++k) put(programs.GetLabel(k), std::strlen(programs.GetLabel(k)) + 1);
      put(programs.GetMasterSettings(), 128 * sizeof(float));
      CSequencer* sequencer = synth->GetSequencer();
      const float transport[3] = {sequencer->GetTempo(), sequencer->GetShuffle(), synth->GetMidiClockSync() ? 1.0f : 0.0f};
      put(transport, sizeof(transport));
      if (w == nullptr || w->IsChunk("STSQ") || w->IsChunk("SCTR") || w->IsChunk("SOSQ") ||
          w->Descriptor.Class == kParamClassTransport) {
        std::vector<uint8_t> encoded;
        sequencer->EncodeState(encoded);
        put(encoded.data(), encoded.size());
      }
    }
    if (w != nullptr) head->GetValue(w->Descriptor, &o.Value);
    o.Page = head->GetPage();
    o.Dialog = head->GetDialog();
    o.Menu = head->IsMenuOpen() ? head->GetMenu().GetMenuId() : 0;
    o.Part = synth->GetProgramStore().GetCurrentPart();
    o.AssignAxis = synth->AssignedAxisCommand();
    o.Scheme = head->GetSurface()->GetColorScheme();
    const CEngineData& d = synth->GetEngine().Data;
    for (int v = 0; v < kEngineVoices; ++v) o.HeldVoices += d.VoiceControlRecord[v][VoiceControl::kKeyHeld].i != 0;
    o.FileDialogs = answers.Requests().size();
    o.Playing = synth->GetSequencer()->IsPlaying();
    o.Loop = synth->GetSequencer()->GetLoop();
    o.FileOpen = editor->GetRecorder().IsFileOpen();
    o.Recording = editor->GetRecorder().IsRecording();
    o.MidiBoxes = editor->ShowsMidiControllers();
    o.DesignMode = head->IsDesignMode();
    for (int k = 0; k < 128; ++k) o.Keys[k] = editor->GetValue(kEditorValueKeyState, k) > 0.0f;
    if (!SampleFile.empty()) {
      std::ifstream in(SampleFile, std::ios::binary);
      o.SampleFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return o;
  }

  // One block, so that what the audio side takes up (keys of the on-screen
  // keyboard, program loads) has happened.
  void Tick() {
    instrumentdrive::RenderLeft(*synth, 32);
    HeadlessDriver::AdvanceTime(50);
  }

  void Press(int32_t x, int32_t y, uint32_t flags = 0) {
    head->OnMouseMove(0, x, y);
    head->OnMouseDown(kMouseLeftButton | flags, x, y);
  }
  void Release(int32_t x, int32_t y, uint32_t flags = 0) { head->OnMouseUp(flags, x, y); }
  void Type(const char* text) {
    for (const char* c = text; *c != 0; ++c) head->OnKey(static_cast<uint32_t>(std::toupper(*c)), *c, 0);
    head->OnKey(kVkReturn, 13, 0);
  }

  // The menu the widget opened: verified against the widget's list, closed,
  // and an item other than the current value chosen from it.
  void ChooseOtherItem(GUIObject* w, Observed* seen) {
    const int32_t menu = head->GetMenu().GetMenuId();
    *seen = Observe(w, false);
    head->OnKey(kVkEscape, 27, 0);
    const float range = w->Descriptor.Range >= 1.0f ? w->Descriptor.Range : 1.0f;
    const int32_t current = static_cast<int32_t>(range * head->GetFloat(w->Descriptor) + 0.001f);
    CUIMenuResource& r = *head->GetMenuResource();
    int32_t other = INT32_MIN;
    std::vector<int32_t> menus{menu};
    for (size_t k = 0; k < menus.size() && other == INT32_MIN; ++k)
      for (int32_t p = 1; p < 200; ++p) {
        const int32_t record = r.FindRecord(menus[k], p);
        if (record < 0) break;
        const MenuItemRecord* item = r.GetRecord(record);
        if (item->Kind == kMenuKindSubmenu) menus.push_back(item->SubmenuId);
        if (item->Kind == kMenuKindItem && item->CommandValue != current) {
          other = item->CommandValue;
          break;
        }
      }
    ASSERT_NE(other, INT32_MIN) << DescribeWidget(w) << ": its list offers no other item";
    head->DispatchMenuCommand(menu, other);
  }

  // Sets the widget's surroundings up for what it is meant to act on.
  void Prepare(GUIObject* w) {
    const CIParameter& d = w->Descriptor;
    if (d.Class == kParamClassSys && d.Index == 122) synth->SetSysValue(5, 3.0f / 128.0f);  // "<" needs a program before
    if (d.Class == kParamClassSys && d.Index == 135) {
      // Panic: a held note to silence.
      instrumentdrive::SendShortMidi(*synth, 0x90, 60, 100);
      Tick();
    }
    if (d.Class == kParamClassTransport && d.Index == 32) synth->GetSequencer()->Start();  // Stop: while playing
    if (d.Class == kParamClassSys && d.Index >= 10 && d.Index <= 25 && synth->GetProgramStore().GetCurrentPart() == d.Index - 10)
      synth->SetSysValue(10 + (d.Index - 9) % 16, 1.0f / 128.0f);  // a part button selects another part
    if (d.Class == kParamClassRecorder && d.Index >= 1) {
      // Record, stop and pause act on a chosen file; stop and pause on a recording.
      editor->GetRecorder().Stop();
      ASSERT_TRUE(editor->GetRecorder().StartFile(Dir.Path("take.wav").c_str(), 44100));
      if (d.Index >= 2) editor->GetRecorder().Record();
    }
    if (d.Class == kParamClassRecorder && d.Index == 0) answers.Push(Dir.Path("chosen.wav"));
    if (d.Class == kParamClassSampler && d.Index == 3) editor->SetSampleValue(7, 0, 50.0f);  // Save: a change to save
    if (d.Target == kTargetEditor && d.Class == kParamClassPage && d.Index == 140) {
      // A page button shows its page: from another one.
      const int32_t page = head->GetPage();
      if (page == d.Subindex || (d.Subindex == 2 && page >= 5 && page <= 10)) head->SetPage(d.Subindex == 0 ? 1 : 0);
    }
  }

  // Uses the widget; true when something a person sees changed.
  bool Use(GUIObject* w, std::string* how) {
    const Observed before = Observe(w);
    Observed during = before;
    const int32_t cx = w->X + w->Width / 2, cy = w->Y + w->Height / 2;
    const CIParameter& d = w->Descriptor;
    if (w->IsChunk("KNOB") || w->IsChunk("SPIN") || w->IsChunk("MWHL") || w->IsChunk("SBPM") ||
        w->IsChunk("SLDR")) {
      // A drag away from the end the value is nearer to.
      const float v = w->IsChunk("SBPM") || w->IsChunk("SLDR") ? 0.5f : head->GetFloat(d);
      const int32_t dy = v > 0.5f ? 24 : -24;
      const int32_t y = w->IsChunk("SLDR") ? w->Y + 20 : cy;
      *how = "dragged";
      Press(cx, y);
      head->OnMouseMove(kMouseLeftButton, cx, y + dy);
      Tick();
      during = Observe(w, false);
      Release(cx, y + dy);
    } else if (w->IsChunk("SLCT") || w->IsChunk("EDTS") || w->IsChunk("BTTN")) {
      const int32_t x = w->IsChunk("EDTS") ? w->X + 4 : cx;
      if (w->GetClickMenu(x, cy) != 0 || w->IsChunk("EDTS")) {
        if (w->IsChunk("EDTS")) {
          *how = "clicked and named";
          Press(x, cy);
          Release(x, cy);
          Type("Walked");
        } else {
          *how = "chose from its list";
          Press(x, cy);
          Release(x, cy);
          if (!head->IsMenuOpen()) return false;
          if (w->IsChunk("BTTN")) {
            during = Observe(w, false);  // a command menu: opening it is its use
            head->OnKey(kVkEscape, 27, 0);
          } else {
            ChooseOtherItem(w, &during);
          }
        }
      } else {
        *how = "clicked";
        Press(cx, cy);
        Tick();
        during = Observe(w, false);
        Release(cx, cy);
      }
    } else if (w->IsChunk("EDIT")) {
      *how = "clicked and typed";
      Press(cx, cy);
      Release(cx, cy);
      uint32_t word = 0;
      head->GetValue(d, &word);
      Type(word == 7 ? "3" : "7");
    } else if (w->IsChunk("TEXT") || w->IsChunk("PBTN")) {
      *how = "clicked";
      Press(cx, cy);
      Release(cx, cy);
    } else if (w->IsChunk("KEYB")) {
      *how = "played a key";
      Press(w->X + 5, w->Y + 50);
      Tick();
      during = Observe(w, false);
      Release(w->X + 5, w->Y + 50);
    } else if (w->IsChunk("UI8D")) {
      *how = "pressed its quadrant";
      const int32_t q = d.Subindex;
      const int32_t x = cx + (q == 2 ? w->Width / 4 : q == 4 ? -w->Width / 4 : 0);
      const int32_t y = cy + (q == 1 ? -w->Height / 4 : q == 3 ? w->Height / 4 : 0);
      Press(x, y);
      Release(x, y);
    } else if (w->IsChunk("MENV")) {
      *how = "clicked the edit mode";
      Press(w->X + 200, w->Y + 10);
      Release(w->X + 200, w->Y + 10);
    } else if (w->IsChunk("WEDT") || w->IsChunk("PEDT")) {
      *how = "drew into the plot";
      Press(w->X + w->Width / 3, w->Y + w->Height * 2 / 3);
      head->OnMouseMove(kMouseLeftButton, w->X + w->Width / 2, w->Y + w->Height / 3);
      Release(w->X + w->Width / 2, w->Y + w->Height / 3);
    } else if (w->IsChunk("STSQ")) {
      *how = "painted a note";
      Press(w->X + 79 + 13 * 5 + 6, w->Y + 43);
      Release(w->X + 79 + 13 * 5 + 6, w->Y + 43);
      during = Observe(w);
      Press(w->X + 79 + 13 * 5 + 6, w->Y + 218);
      Release(w->X + 79 + 13 * 5 + 6, w->Y + 218);
    } else if (w->IsChunk("SCTR")) {
      *how = "drew a velocity";
      Press(w->X + 2 + 13 * 3 + 5, w->Y + 10);
      Release(w->X + 2 + 13 * 3 + 5, w->Y + 10);
      during = Observe(w);
      Press(w->X + 2 + 13 * 3 + 5, w->Y + w->Height - 10);
      Release(w->X + 2 + 13 * 3 + 5, w->Y + w->Height - 10);
    } else if (w->IsChunk("SOSQ")) {
      *how = "clicked an empty song cell";
      Press(w->X + 399 + 31 * 5 + 10, w->Y + 29 + 13 * 2 + 5);
      Release(w->X + 399 + 31 * 5 + 10, w->Y + 29 + 13 * 2 + 5);
    } else {
      *how = "(no way to use this kind)";
      return false;
    }
    Tick();
    const Observed after = Observe(w);
    return !(during == before) || !(after == before);
  }

  // Back to a page with nothing open: no menu, no dialog, no design mode,
  // no assignment, no recording, part 1, the sequencer standing.
  void Settle(int32_t page, int32_t dialog) {
    if (head->IsMenuOpen()) head->OnKey(kVkEscape, 27, 0);
    if (head->IsDesignMode()) head->HandleDesignMenu(kDesignModeCommand);
    head->ClearFocus();
    synth->GetParameterInterface().SetAssignAxis(0, false);
    editor->GetRecorder().Stop();
    synth->GetSequencer()->Stop();
    editor->SetShowMidiControllers(false);
    head->GetSurface()->SetColorScheme(0);
    synth->AllNotesOff();
    if (synth->GetProgramStore().GetCurrentPart() != 0) synth->SetSysValue(10, 1.0f / 128.0f);
    if (head->GetDialog() != dialog) {
      head->CloseDialog();
      if (dialog != 0) OpenDialog(dialog);
    }
    if (head->GetPage() != page) head->SetPage(page);
    Tick();
  }

  void OpenDialog(int32_t dialog) {
    if (dialog == 10) {
      // The modulation dialog of the filter 1 cutoff knob, from its menu.
      head->SetPage(2);
      GUIObject* knob = nullptr;
      for (GUIObject* o : head->GetObjects())
        if (o->IsChunk("KNOB") && o->Descriptor.Class == kParamClassPart && o->Descriptor.Index == 16 && o->IsVisible())
          knob = o;
      ASSERT_NE(knob, nullptr);
      head->OnContextMenu(knob->X + 10, knob->Y + 10);
      ASSERT_TRUE(head->IsMenuOpen());
      head->OnKey(kVkEscape, 27, 0);
      head->DispatchMenuCommand(2, 52);
    } else if (dialog == 1) {
      // The property editor of the page's first knob, from the design menu.
      GUIObject* knob = nullptr;
      for (GUIObject* o : head->GetObjects())
        if (o->IsChunk("KNOB") && o->IsVisible() && o->DialogId == 0 && knob == nullptr) knob = o;
      ASSERT_NE(knob, nullptr);
      head->OnContextMenu(knob->X + 10, knob->Y + 10, kMouseControl);
      ASSERT_TRUE(head->IsMenuOpen());
      head->OnKey(kVkEscape, 27, 0);
      head->DispatchMenuCommand(1, 50);
    } else {
      head->OpenDialog(100, 120, dialog, 1);
    }
    ASSERT_EQ(head->GetDialog(), dialog);
  }

  // Walks the widgets of one view; each widget object once over all views.
  void WalkWidgetsOf(int32_t page, int32_t dialog, std::set<GUIObject*>* walked, std::vector<std::string>* dead) {
    Settle(page, dialog);
    std::vector<GUIObject*> widgets;
    for (GUIObject* o : head->GetObjects())
      if (o->IsVisible() && o->DialogId == dialog && o->Layer > 0 && !IsDisplayWidget(o) && walked->insert(o).second)
        widgets.push_back(o);
    for (GUIObject* w : widgets) {
      Settle(page, dialog);
      Prepare(w);
      std::string how;
      if (!Use(w, &how)) dead->push_back(DescribeWidget(w) + " on page " + std::to_string(page) + ": " + how);
    }
  }

  CTempFolder Dir;
  CScriptedFileDialog answers;
  IFileDialogBackend* previous = nullptr;
  std::string SampleFile;
};

// One view of the editor: a page with nothing open, or a dialog over page 2.
struct WalkView {
  const char* Name;
  int32_t Page, Dialog;
};

const WalkView kWalkViews[] = {
    {"Synth", 2, 0},     {"Mixer", 0, 0},        {"Effects", 1, 0},          {"Modulation", 3, 0},
    {"Sequencer", 4, 0}, {"Song", 11, 0},        {"Settings", 12, 0},        {"Distortion", 2, 6},
    {"Delay", 2, 7},     {"ModEffect", 2, 8},    {"CustomWave1", 2, 2},      {"CustomWave2", 2, 3},
    {"CustomWave3", 2, 4}, {"UserShaper", 2, 5}, {"Multisample", 2, 9},      {"Modulation", 2, 10},
    {"Recorder", 2, 100}, {"Properties", 2, 1},
};

class EditorWalkView : public EditorWalk, public ::testing::WithParamInterface<WalkView> {};

// The synthesis page's widgets serve all seven types (their captions
// differ, which the readability tests look at); the header on every page is
// walked with the synthesis page.
TEST_P(EditorWalkView, EveryControlDoesWhatItIsThereFor) {
  const WalkView& v = GetParam();
  Tick();
  ASSERT_TRUE(Observe(nullptr) == Observe(nullptr)) << "nothing changes by itself between two looks";
  std::set<GUIObject*> walked;
  if (v.Page != 2 && v.Dialog == 0) {
    // The header was walked with the synthesis page.
    head->SetPage(2);
    for (GUIObject* o : head->GetObjects())
      if (o->IsVisible() && o->DialogId == 0) walked.insert(o);
  }
  if (v.Dialog == 9) {
    // The sample editor acts on a multisample: a new one for oscillator 2.
    SampleFile = Dir.Path("Walk.kdi");
    answers.Push(SampleFile);
    head->OpenDialog(100, 120, 9, 1);
    ASSERT_TRUE(editor->SetSampleValue(2, 0, 0.0f));
  }
  const size_t before = walked.size();
  std::vector<std::string> dead;
  WalkWidgetsOf(v.Page, v.Dialog, &walked, &dead);
  EXPECT_GT(walked.size(), before) << "the view has controls";
  std::string list;
  for (const std::string& d : dead) list += "  " + d + "\n";
  EXPECT_TRUE(dead.empty()) << dead.size() << " controls changed nothing:\n" << list;
}

INSTANTIATE_TEST_SUITE_P(Views, EditorWalkView, ::testing::ValuesIn(kWalkViews),
                         [](const ::testing::TestParamInfo<WalkView>& info) {
                           return std::string(info.param.Name) + (info.param.Dialog != 0 ? "Dialog" : "Page");
                         });

// What opens when a control that opens a list is pressed: its name as a
// person reads it (the caption on the page, else its own label, else its
// tooltip) and the first entry of the list.
struct ListRow {
  const char* Name;   // "caption" or "caption / tooltip" where one caption opens different lists
  const char* First;  // the first entry of the list that opens
};

// Numbers in a name are written "#": the rows of one kind share a row here.
const ListRow kLists[] = {
    {"Osc #", "Sawtooth"},
    {"Filter #", "24dB LP I"},
    {"Configuration", "Peak filter"},
    {"Select A", "Vocal A"},
    {"Select B", "Vocal A"},
    {"Env #", "Key trigger"},
    {"Glide", "Glide"},
    {"Fingr", "normal"},
    {"Priority", "Last key"},
    {"#Voices", "0 Voices"},
    {"Unison", "unison off"},
    {"Preset / Reverb preset", "Mid-size"},
    {"Preset / Chorus preset", "Light"},
    {"Type / Modulation effect type", "Phaser"},
    {"Type / Delay type", "Stereo delay"},
    {"Type / Distortion type", "Distortion"},
    {"Source", "OFF"},
    {"Source #", "OFF"},
    {"Modulation # source", "OFF"},
    {"Destination", "Pitch"},
    {"Modulation # destination", "Pitch"},
    {"LFO #", "Sine"},
    {"Sync", "Part"},
    {"Assign to", "none"},
    {"Terrain in", "(open)"},
    {"FM in #", "(open)"},
    {"RM in #", "(open)"},
    {"Mix in #", "(open)"},
    {"VCA in #", "(open)"},
    {"Shaper in", "(open)"},
    {"Filter # in", "(open)"},
    {"Guide in", "(open)"},
    {"Guide fb", "(open)"},
    {"Amp in", "(open)"},
    {"Formant in", "(open)"},
    {"X-fade", "(open)"},
    {"aux left", "(open)"},
    {"aux right", "(open)"},
    {"Shape", "Custom"},
    {"Method A", "additive"},
    {"Method B", "additive"},
    {"Osc conf", "6 Osc"},
    {"Category", "no cat"},
    {"Morph #", "Velocity"},
    {"Reduce", "none"},
    {"Sample", "1 / 1"},
    {"Control", "Velocity"},
    {"Type / Arpeggio type", "off"},
    {"Range", "1 octaves"},
    {"Clock", "1/32"},
    {"Mode", "up"},
    {"Colours", "Colors (normal)"},
    {"MIDI", "Channel 1"},
    {"Voices", "0 Voices"},
    {"Low", "no split"},
    {"High", "no split"},
    {"select program for part #", "Program 1-16"},
    {"select program", "Program 1-16"},
    {"Menu", "Load bank..."},
    {"Play mode", "one shot"},
    {"Key", "Octave C-2"},
    {"High key", "Octave C-2"},
    {"Zone #: original sample key", "Octave C-2"},
    {"Zone #: hi key limit", "Octave C-2"},
};

// A name with its numbers written "#".
std::string Generic(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i]))) {
      out += '#';
      while (i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1]))) ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

TEST_F(EditorWalk, EachListOpensWhatItsCaptionNames) {
  const CLayoutCaptions captions(head);
  std::vector<std::string> faults;
  std::set<std::string> seen;
  auto check = [&](const std::string& view, int32_t dialog) {
    for (GUIObject* w : head->GetObjects()) {
      if (!w->IsVisible() || w->DialogId != dialog || w->Layer <= 0) continue;
      const int32_t x = w->IsChunk("EDTS") ? w->X + w->Width - 4 : w->X + w->Width / 2, y = w->Y + w->Height / 2;
      if (w->GetClickMenu(x, y) == 0) continue;
      head->OnMouseMove(0, x, y);
      head->OnMouseDown(kMouseLeftButton, x, y);
      head->OnMouseUp(0, x, y);
      if (!head->IsMenuOpen()) {
        faults.push_back(view + ": " + DescribeWidget(w) + " opens no list");
        continue;
      }
      CUIMenuResource& r = *head->GetMenuResource();
      const MenuItemRecord* first = r.GetRecord(r.FindRecord(head->GetMenu().GetMenuId(), 1));
      const std::string firstText = first != nullptr ? first->Text : "";
      head->OnKey(kVkEscape, 27, 0);
      const std::string caption = captions.CaptionOf(w);
      const char* tip = w->GetTooltip(x, y);
      const std::string tooltip = tip != nullptr ? tip : "";
      const std::string primary = !caption.empty() ? caption : w->GetLabel()[0] != 0 ? w->GetLabel() : tooltip;
      const ListRow* row = nullptr;
      for (const ListRow& l : kLists)
        if (Generic(primary + " / " + tooltip) == l.Name) row = &l;
      if (row == nullptr)
        for (const ListRow& l : kLists)
          if (Generic(primary) == l.Name) row = &l;
      if (row == nullptr) {
        if (seen.insert(primary + " / " + tooltip).second)
          faults.push_back(view + ": no row for {\"" + primary + " / " + tooltip + "\", \"" + firstText + "\"}");
      } else if (firstText != row->First) {
        faults.push_back(view + ": " + DescribeWidget(w) + " \"" + row->Name + "\" opens a list beginning \"" +
                         firstText + "\", not \"" + row->First + "\"");
      }
    }
  };
  for (int32_t page : {0, 1, 3, 4, 11, 12}) {
    head->SetPage(page);
    check("page " + std::to_string(page), 0);
  }
  for (int32_t type = 0; type <= 6; ++type) {
    synth->GetParameterInterface().SetPartSynthType(0, type);
    head->SetPage(2);
    check("synthesis page of type " + std::to_string(type), 0);
  }
  for (int32_t dialog : {6, 7, 8, 9, 10, 100}) {
    head->OpenDialog(100, 120, dialog, 0);
    check("dialog " + std::to_string(dialog), dialog);
    head->CloseDialog();
  }
  std::string list;
  for (const std::string& f : faults) list += "  " + f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " lists:\n" << list;
}

}  // namespace
