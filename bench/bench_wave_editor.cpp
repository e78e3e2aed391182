// The spectrum editor on a whole instrument: one mouse drag event over the
// "Osc A" bands, including the rebuild of spectrum wave A it triggers and the
// redraw (goal: under 2 ms on the user-interface side).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "gui/widgets/ui_wave_editor.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/headless_driver.h"
#include "platform/window_defs.h"

namespace {

void BM_WaveEditorOscDragWithRebuild(benchmark::State& state) {
  ResetWindowSystem();
  const WindowHandle host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  CVSTEditorKIVO* editor = synth->GetEditorObject();
  if (editor == nullptr || !editor->OpenAt(host, 0, 0)) {
    state.SkipWithError("no editor");
    return;
  }
  GUIHead* head = editor->GetHead();
  HeadlessDriver::AdvanceTime(50);  // the open's repaint shows the part's own page
  head->SetPage(6);
  HeadlessDriver::AdvanceTime(50);
  CUIWaveEditor* widget = nullptr;
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk("WEDT")) widget = static_cast<CUIWaveEditor*>(o);
  if (widget != nullptr && !widget->IsVisible()) {
    state.SkipWithError(("spectrum editor hidden on page " + std::to_string(head->GetPage())).c_str());
    editor->close();
    return;
  }
  if (widget == nullptr) {
    state.SkipWithError("no spectrum editor in the layout");
    editor->close();
    return;
  }
  // Filters open, so the partials are built into the wave.
  for (int id = 768; id < 1024; ++id) editor->SetValue(kEditorValuePart, id, 1.0f);
  widget->ComputeLayout();
  widget->SetType(kWaveOscA);
  const WindowHandle window = editor->GetWindow().GetHandle();
  const Rect plot = widget->GetPlotRect();
  const int32_t x0 = widget->HarmonicX(4), x1 = widget->HarmonicX(12);
  HeadlessDriver::MouseDown(window, x0, plot.top + 50, kMouseLeftButton);
  int32_t step = 0;
  for (auto _ : state) {
    // A new level every event, so that every event writes and rebuilds.
    const bool odd = (step & 1) != 0;
    HeadlessDriver::MouseMove(window, odd ? x1 : x0, plot.top + 20 + (step % 61), kMouseLeftButton);
    ++step;
  }
  HeadlessDriver::MouseUp(window, x0, plot.top + 50, 0);
  state.counters["rebuilds per event"] = static_cast<double>(widget->GetTouches()) / std::max(1, step);
  editor->close();
  synth.reset();
  ResetWindowSystem();
}
BENCHMARK(BM_WaveEditorOscDragWithRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
