// The editor's idle tick with nothing to draw (goal: under 50 us), one
// audio-side notification (goal: under 100 ns), and a pop-up menu: opened,
// drawn, presented and closed (a right click's cost), and one pointer move
// to the next item (the redraw a person waits for; both well under a 50 ms
// tick), on the generated layout (the fallback's two widgets when the layout
// was not built).
#include <benchmark/benchmark.h>

#include "gui/editor_instrument.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "platform/headless_driver.h"

namespace {

class CNoInstrument : public IEditorInstrument {
 public:
  void SetParameterAutomated(int32_t, float) override {}
  float GetParameter(int32_t) override { return 0.0f; }
  void GetParameterDisplay(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void BeginEdit(int32_t) override {}
  void EndEdit(int32_t) override {}
  void SetMixerValue(int32_t, float) override {}
  float GetMixerValue(int32_t) override { return 0.0f; }
  void GetMixerText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void SetMasterValue(int32_t, float) override {}
  float GetMasterValue(int32_t) override { return 0.0f; }
  void GetMasterText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void SetSysValue(int32_t, float) override {}
  float GetSysValue(int32_t) override { return 0.0f; }
  void GetSysText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void LoadPartProgram(int32_t) override {}
  void AllNotesOff() override {}
  CEngine* GetEngine() override { return nullptr; }
  CPIBase* GetParameterInterface() override { return nullptr; }
  CProgram* GetProgramStore() override { return nullptr; }
  CMIDI* GetMidi() override { return nullptr; }
  CSequencer* GetSequencer() override { return nullptr; }
  CArpeggiator* GetArpeggiator() override { return nullptr; }
};

struct OpenEditor {
  OpenEditor() {
    ResetWindowSystem();
    host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    editor.OpenAt(host, 0, 0);
    editor.idle();  // the open's full repaint
  }
  ~OpenEditor() {
    editor.close();
    ResetWindowSystem();
  }
  WindowHandle host = 0;
  CNoInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
};

void BM_EditorIdleNothingDirty(benchmark::State& state) {
  OpenEditor open;
  for (auto _ : state) open.editor.idle();
  state.counters["widgets"] = static_cast<double>(open.editor.GetHead()->GetObjects().size());
}
BENCHMARK(BM_EditorIdleNothingDirty)->Unit(benchmark::kMicrosecond);

void BM_EditorNotification(benchmark::State& state) {
  OpenEditor open;
  int32_t id = 0;
  for (auto _ : state) {
    open.editor.NotifyParameterChanged(0, 0, id);
    id = (id + 1) & 511;
  }
}
BENCHMARK(BM_EditorNotification);

void BM_MenuOpenAndClose(benchmark::State& state) {
  OpenEditor open;
  GUIHead* head = open.editor.GetHead();
  for (auto _ : state) {
    head->OpenMenu(100, 400, 200, nullptr);  // the oscillator waves, 14 records
    head->GetMenu().Close();
  }
}
BENCHMARK(BM_MenuOpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_MenuPointerToNextItem(benchmark::State& state) {
  OpenEditor open;
  GUIHead* head = open.editor.GetHead();
  head->OpenMenu(100, 400, 200, nullptr);
  CUIMenu& menu = head->GetMenu();
  const Rect first = menu.GetItemRect(1), second = menu.GetItemRect(2);
  bool flip = false;
  for (auto _ : state) {
    const Rect& r = flip ? first : second;
    head->OnMouseMove(0, r.left + 10, r.top + 4);
    flip = !flip;
  }
  menu.Close();
}
BENCHMARK(BM_MenuPointerToNextItem)->Unit(benchmark::kMicrosecond);

}  // namespace
