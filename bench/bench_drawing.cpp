// The editor's drawing surface: presenting the whole 960 x 650 surface with
// and without a colour scheme, text, and a knob frame; a plain copy of the
// same bytes runs beside them as the yardstick of this machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "platform/headless_driver.h"

namespace {

struct Editor {
  Editor() {
    ResetWindowSystem();
    RegisterWindowClass("KivoBench", DefaultWindowProc);
    WindowHandle host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    window.Attach(CreateChildWindow("KivoBench", "", host, 0, 0, 960, 650));
    dc.AttachWindow(&window, 24);
    uint8_t* p = dc.GetBackBuffer().GetPixels();
    for (uint32_t i = 0; i < dc.GetBackBuffer().GetImageSize(); ++i) p[i] = static_cast<uint8_t>(i * 7);
  }
  ~Editor() { ResetWindowSystem(); }
  CBaseWnd window;
  CUnifiedDC dc;
};

void BM_PresentAll(benchmark::State& state) {
  Editor editor;
  editor.dc.SetColorScheme(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    editor.dc.PresentAll(&editor.window);
    benchmark::ClobberMemory();
  }
  editor.dc.SetColorScheme(0);
}
BENCHMARK(BM_PresentAll)->Arg(0)->Arg(3)->Arg(6)->Arg(100)->Arg(106)->Unit(benchmark::kMicrosecond);

// The yardstick: copying the 960 x 650 x 3 bytes once.
void BM_CopySurfaceBytes(benchmark::State& state) {
  std::vector<uint8_t> a(960 * 650 * 3, 1), b(960 * 650 * 3);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySurfaceBytes)->Unit(benchmark::kMicrosecond);

void BM_DrawString20(benchmark::State& state) {
  Editor editor;
  editor.dc.SetColor(0xFFFFFF);
  editor.dc.SetTextBackColor(0x303030);
  const int32_t flags = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Rect r = editor.dc.DrawString(100, 100, "Filter cutoff 12.5 k", flags, 2, 0);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DrawString20)->Arg(0)->Arg(kTextTransparent | kTextShadow)->Unit(benchmark::kNanosecond);

void BM_KnobFrame(benchmark::State& state) {
  Editor editor;
  CGLBitmapCache cache;
  editor.dc.SetColor(0x3AA3F2);
  int32_t k = 0;
  for (auto _ : state) {
    editor.dc.BlitTinted({100, 100, 132, 132}, cache.GetKnobShading(), cache.GetKnobMask(), (k++ & 127) * 32, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KnobFrame)->Unit(benchmark::kNanosecond);

}  // namespace
