// The envelope editor on a whole instrument: an editor opened on a headless
// host window with the generated layout, page 2, and its envelope widget;
// helpers to read and write part parameters, press and drag with the mouse,
// and render the instrument's audio.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gui/draw/pixel_kit.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "gui/ui_menu.h"
#include "gui/widgets/uim_envelope.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "platform/temp_folder.h"

namespace envtest {

// Chooses the item with the command in the open pop-up menu with the mouse
// through the editor window. A command not on the menu's first level (the
// "Rhythmic..." submenu, or one the menu does not offer) closes the menu and
// goes to the view controller as a chosen command would.
inline void ChooseFromOpenMenu(GUIHead* head, WindowHandle window, int32_t command) {
  ASSERT_TRUE(head->IsMenuOpen());
  CUIMenu& menu = head->GetMenu();
  const int32_t p = editortest::MenuItemWithCommand(menu, command);
  if (p > 0) {
    const Rect r = menu.GetItemRect(p);
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    HeadlessDriver::MouseMove(window, x, y, 0);
    HeadlessDriver::MouseDown(window, x, y);
    HeadlessDriver::MouseUp(window, x, y, 0);
    ASSERT_FALSE(head->IsMenuOpen());
    return;
  }
  const int32_t id = menu.GetMenuId();
  menu.Close();
  head->DispatchMenuCommand(id, command);
}

// A right click at (x, y) that opens `menu`, then the command chosen.
inline void ChooseFromContextMenu(GUIHead* head, WindowHandle window, int32_t x, int32_t y, int32_t menu,
                                  int32_t command) {
  head->OnContextMenu(x, y);
  ASSERT_EQ(head->GetRequestedMenu(), menu);
  ChooseFromOpenMenu(head, window, command);
}

// One instrument with its editor open and the envelope widget found.
struct CEnvelopeInstance {
  explicit CEnvelopeInstance(WindowHandle host) {
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->resume();
    Editor = Synth->GetEditorObject();
    if (Editor == nullptr || !Editor->OpenAt(host, 0, 0)) return;
    Head = Editor->GetHead();
    for (GUIObject* o : Head->GetObjects())
      if (o->IsChunk("MENV") && o->IsVisible()) Widget = static_cast<CUIMEnvelope*>(o);
    Window = Editor->GetWindow().GetHandle();
  }
  ~CEnvelopeInstance() {
    if (Editor != nullptr) Editor->close();
    Synth.reset();
  }
  float Get(int32_t id) { return Editor->GetValue(kEditorValuePart, id); }
  void Set(int32_t id, float v) { Editor->SetValue(kEditorValuePart, id, v); }

  std::unique_ptr<CVSTSynthKIVO> Synth;
  CVSTEditorKIVO* Editor = nullptr;
  GUIHead* Head = nullptr;
  CUIMEnvelope* Widget = nullptr;
  WindowHandle Window = 0;
};

// The instrument's current program saved with "Save preset..." and loaded
// with "Load preset..." into a new instance (the file dialogs answered with a
// file in a temporary folder); the new instance, resumed.
inline std::unique_ptr<CVSTSynthKIVO> ThroughPresetFile(CEnvelopeInstance& from) {
  CTempFolder dir;
  CScriptedFileDialog script;
  IFileDialogBackend* previous = gFileDialog.SetBackend(&script);
  script.Push(dir.Path("saved.fxp"));
  from.Editor->SetValue(kEditorValueSys, 129, 1.0f);  // "Save preset..."
  auto fresh = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  fresh->resume();
  script.Push(dir.Path("saved.fxp"));
  fresh->SetSysValue(131, 1.0f);  // "Load preset..."
  gFileDialog.SetBackend(previous);
  EXPECT_EQ(script.Pending(), 0u);
  return fresh;
}

class EnvelopeEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEnvelopeClipboard.Clear();
    inst = std::make_unique<CEnvelopeInstance>(host.Handle);
    ASSERT_NE(inst->Widget, nullptr) << "no envelope editor on page 2";
    env = inst->Widget;
    HeadlessDriver::AdvanceTime(50);
    // Reading the layout started the editor on MEG 1.
    ASSERT_EQ(env->GetState().Page, 0);
  }
  void TearDown() override { inst.reset(); }

  float Get(int32_t id) { return inst->Get(id); }
  void Set(int32_t id, float v) { inst->Set(id, v); }
  // A menu command through the view controller, as the pop-up menu sends it.
  void Menu(int32_t menu, int32_t command) {
    ChooseFromContextMenu(inst->Head, inst->Window, env->X + 300, env->Y + 60, menu, command);
  }
  void Press(int32_t x, int32_t y, uint32_t flags = 0) {
    HeadlessDriver::MouseDown(inst->Window, x, y, kMouseLeftButton | flags);
  }
  void DragTo(int32_t x, int32_t y, uint32_t flags = 0) {
    HeadlessDriver::MouseMove(inst->Window, x, y, kMouseLeftButton | flags);
  }
  void Release(int32_t x, int32_t y) { HeadlessDriver::MouseUp(inst->Window, x, y, 0); }
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags = 0) {
    Press(x0, y0, flags);
    DragTo(x1, y1, flags);
    Release(x1, y1);
  }
  // Screen position of point i of the page's MEG (times from `timeBase`).
  int32_t PointXOf(int32_t timeBase, int32_t i) { return static_cast<int32_t>(env->PointX(Get(timeBase + i))); }
  int32_t PointYOf(int32_t levelBase, int32_t i) { return static_cast<int32_t>(env->PointY(Get(levelBase + i))); }
  Rect Plot() { return env->GetPlotRect(); }
  int32_t MidY() { return (Plot().top + Plot().bottom) / 2; }
  // A pixel of the editor's drawing surface, 0x00BBGGRR.
  int32_t Pixel(int32_t x, int32_t y) { return pixels::Probe(inst->Head->GetSurface()->GetBackBuffer(), x, y); }
  CRgbImage WidgetImage() {
    HeadlessDriver::AdvanceTime(50);
    const CRgbImage* frame = HeadlessDriver::Framebuffer(inst->Window);
    const Rect r = env->GetRect();
    return pixels::Crop(*frame, r.left, r.top, r.right, r.bottom);
  }
  // Renders `frames` and returns the left channel.
  std::vector<float> Render(CVSTSynthKIVO& synth, int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    for (int done = 0; done < frames; done += 256) {
      float* block[2] = {left.data() + done, right.data() + done};
      synth.process(nullptr, block, std::min(256, frames - done));
    }
    (void)out;
    return left;
  }
  static double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
  }

  editortest::CBuildDataFolder data;
  editortest::CHostWindow host;
  std::unique_ptr<CEnvelopeInstance> inst;
  CUIMEnvelope* env = nullptr;
};

// MEG 1's ids.
constexpr int32_t kMode1 = 346, kCount1 = 347, kSync1 = 348, kLoopStart1 = 349, kLoopEnd1 = 350;
constexpr int32_t kTimes1 = 1024, kLevels1 = 1088, kSlopes1 = 1152;

}  // namespace envtest
