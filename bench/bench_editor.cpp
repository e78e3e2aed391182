// The editor's idle tick with nothing to draw (goal: under 50 us), one
// audio-side notification (goal: under 100 ns), and a pop-up menu: opened,
// drawn, presented and closed (a right click's cost), and one pointer move
// to the next item (the redraw a person waits for; both well under a 50 ms
// tick), on the generated layout (the fallback's two widgets when the layout
// was not built). On a whole instrument: a full paint and present of the
// densest page (goal: under 5 ms), an idle tick with 20 changed knobs (under
// 1 ms) and one drag event on a knob to presented pixels (under 0.3 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gui/editor_instrument.h"
#include "editor_stand_in.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/headless_driver.h"

namespace {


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

// An editor open on a whole instrument (values and texts as a player sees them).
struct OpenInstrumentEditor {
  OpenInstrumentEditor() {
    ResetWindowSystem();
    host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    synth->resume();
    editor = synth->GetEditorObject();
    editor->OpenAt(host, 0, 0);
    editor->idle();
  }
  ~OpenInstrumentEditor() {
    editor->close();
    synth.reset();
    ResetWindowSystem();
  }
  // The visible knobs of the current page bound to part parameters.
  std::vector<GUIObject*> Knobs() {
    std::vector<GUIObject*> knobs;
    for (GUIObject* o : editor->GetHead()->GetObjects())
      if (o->IsChunk("KNOB") && o->IsVisible() && o->Descriptor.Class == 0) knobs.push_back(o);
    return knobs;
  }
  WindowHandle host = 0;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
};

void BM_EditorPaintAllMixer(benchmark::State& state) {
  OpenInstrumentEditor open;
  GUIHead* head = open.editor->GetHead();
  head->SetPage(0);  // the mixer: the most widgets on one page
  size_t shown = 0;
  for (GUIObject* o : head->GetObjects()) shown += o->IsVisible() ? 1 : 0;
  for (auto _ : state) head->PaintAll();
  state.counters["widgets"] = static_cast<double>(shown);
}
BENCHMARK(BM_EditorPaintAllMixer)->Unit(benchmark::kMillisecond);

void BM_EditorIdleTwentyKnobsChanged(benchmark::State& state) {
  OpenInstrumentEditor open;
  const std::vector<GUIObject*> knobs = open.Knobs();
  const size_t n = std::min<size_t>(20, knobs.size());
  for (auto _ : state) {
    for (size_t k = 0; k < n; ++k) open.editor->NotifyParameterChanged(0, 0, knobs[k]->Descriptor.Index);
    open.editor->idle();
  }
  state.counters["knobs"] = static_cast<double>(n);
}
BENCHMARK(BM_EditorIdleTwentyKnobsChanged)->Unit(benchmark::kMicrosecond);

void BM_EditorKnobDragEvent(benchmark::State& state) {
  OpenInstrumentEditor open;
  const std::vector<GUIObject*> knobs = open.Knobs();
  if (knobs.empty()) {
    state.SkipWithError("no knob on the page");
    return;
  }
  const WindowHandle w = open.editor->GetWindow().GetHandle();
  const int32_t x = knobs[0]->X + 20, y = knobs[0]->Y + 16;
  HeadlessDriver::MouseDown(w, x, y);
  int32_t dy = 0, step = 1;
  for (auto _ : state) {
    // Up and down within the range, so that every event changes the value.
    dy += step;
    if (dy >= 40 || dy <= -40) step = -step;
    HeadlessDriver::MouseMove(w, x, y - dy, kMouseLeftButton);
  }
  HeadlessDriver::MouseUp(w, x, y - dy);
}
BENCHMARK(BM_EditorKnobDragEvent)->Unit(benchmark::kMicrosecond);

}  // namespace
