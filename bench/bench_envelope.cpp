// The envelope editor: drawing a 64-point envelope over the beat grid
// (goal: under 1 ms), and one mouse drag event to presented pixels (goal:
// under 0.5 ms), on the generated layout with a stand-in instrument that
// keeps the part values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editor_stand_in.h"
#include "gui/editor_instrument.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "gui/widgets/uim_envelope.h"
#include "platform/headless_driver.h"
#include "platform/window_defs.h"

namespace {


struct OpenEnvelope {
  OpenEnvelope() {
    ResetWindowSystem();
    host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    editor.OpenAt(host, 0, 0);
    editor.idle();
    for (GUIObject* o : editor.GetHead()->GetObjects())
      if (o->IsChunk("MENV") && o->IsVisible()) widget = static_cast<CUIMEnvelope*>(o);
    // MEG 1: 64 points over the 4 units in view, synced (the beat grid).
    // Host indexes below 512 go through the automation map, which this
    // stand-in leaves as the identity.
    instrument.Values[347] = 64.0f;
    instrument.Values[348] = 1.0f;
    instrument.Values[349] = 1.0f;
    instrument.Values[350] = 62.0f;
    for (int i = 0; i < 64; ++i) {
      instrument.Values[1024 + static_cast<size_t>(i)] = 4.0f * static_cast<float>(i) / 63.0f;
      instrument.Values[1088 + static_cast<size_t>(i)] = 0.5f + 0.5f * std::sin(0.4f * static_cast<float>(i));
      instrument.Values[1152 + static_cast<size_t>(i)] = std::sin(0.9f * static_cast<float>(i));
    }
  }
  ~OpenEnvelope() {
    editor.close();
    ResetWindowSystem();
  }
  WindowHandle host = 0;
  CValueInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
  CUIMEnvelope* widget = nullptr;
};

void BM_EnvelopeDraw64PointsWithBeatGrid(benchmark::State& state) {
  OpenEnvelope open;
  if (open.widget == nullptr) {
    state.SkipWithError("no envelope editor in the layout");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(open.widget->Draw());
}
BENCHMARK(BM_EnvelopeDraw64PointsWithBeatGrid)->Unit(benchmark::kMicrosecond);

void BM_EnvelopeDragToPresentedPixels(benchmark::State& state) {
  OpenEnvelope open;
  if (open.widget == nullptr) {
    state.SkipWithError("no envelope editor in the layout");
    return;
  }
  const WindowHandle window = open.editor.GetWindow().GetHandle();
  const Rect plot = open.widget->GetPlotRect();
  // Point 30, dragged up and down by a pixel each event.
  const int32_t x = static_cast<int32_t>(open.widget->PointX(open.instrument.Values[1024 + 30]));
  const int32_t y = static_cast<int32_t>(open.widget->PointY(open.instrument.Values[1088 + 30]));
  open.instrument.Values[346] = 1.0f;  // Fix: the drag moves one point
  HeadlessDriver::MouseDown(window, x, y, kMouseLeftButton | kMouseControl);
  int32_t step = 0;
  for (auto _ : state) {
    const int32_t dy = (step++ & 1) ? 1 : -1;
    HeadlessDriver::MouseMove(window, x, std::min(std::max(y + dy, plot.top), plot.bottom),
                              kMouseLeftButton | kMouseControl);
  }
  HeadlessDriver::MouseUp(window, x, y, 0);
}
BENCHMARK(BM_EnvelopeDragToPresentedPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
