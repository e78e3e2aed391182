// The partial and spectrum editors of a whole instrument in a real X window
// under Xvfb (skipped when Xvfb is not installed). The same gestures run on
// the headless window layer and on X11, and the X window shows what the
// headless render shows: dialog 2 over page 2 with "Sawtooth" and band 5
// drawn; page 6 with the spectrum editor on Filter A ("HighLow"), and on
// Osc A with a band drawn. The band labels are there in full, at a readable
// contrast.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gui/draw/color_contrast.h"
#include "gui/draw/pixel_kit.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "gui/ui_menu.h"
#include "gui/widgets/ui_partial_editor.h"
#include "gui/widgets/ui_wave_editor.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"

using namespace editortest;

namespace {

constexpr int32_t kOsc1Wave = 155;

// What one run of a scenario shows: the whole window and a label's box.
struct Shown {
  CRgbImage Window;
  Rect Label;
  std::string Text;
};

// One instrument with its editor open on the current window layer; `settle`
// lets the layer's events and timer ticks through.
class CSpectrumRun {
 public:
  CSpectrumRun(WindowHandle host, std::function<void()> settle) : Settle(std::move(settle)) {
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->resume();
    Editor = Synth->GetEditorObject();
    Open = Editor->OpenAt(host, 0, 0);
    Head = Editor->GetHead();
    Settle();
  }
  ~CSpectrumRun() {
    Editor->close();
    Synth.reset();
  }
  template <class T>
  T* Find(const char* chunk, int32_t dialog) {
    for (GUIObject* o : Head->GetObjects())
      if (o->IsChunk(chunk) && o->DialogId == dialog && o->IsVisible()) return static_cast<T*>(o);
    return nullptr;
  }
  // A right click that opens `menu`, then `command` as the menu sends it.
  void Menu(int32_t x, int32_t y, int32_t menu, int32_t command) {
    Head->OnContextMenu(x, y);
    ASSERT_EQ(Head->GetRequestedMenu(), menu);
    ASSERT_TRUE(Head->IsMenuOpen());
    Head->GetMenu().Close();
    Head->DispatchMenuCommand(menu, command);
  }
  void Click(int32_t x, int32_t y) {
    Head->OnMouseDown(kMouseLeftButton, x, y);
    Head->OnMouseUp(0, x, y);
  }
  std::function<void()> Settle;
  std::unique_ptr<CVSTSynthKIVO> Synth;
  CVSTEditorKIVO* Editor = nullptr;
  GUIHead* Head = nullptr;
  bool Open = false;
};

// Plot x of harmonic h in a band plot starting at `left`, `width` wide.
int32_t HarmonicX(int32_t left, int32_t width, int32_t h) {
  return left + static_cast<int32_t>(std::ceil(std::log2(h) / 8.0 * width));
}

// Dialog 2 opened over page 2 by choosing the custom wave, "Sawtooth" from
// menu 311, band 5 drawn 40 pixels high.
void Dialog2Sawtooth(CSpectrumRun& run, Shown& out) {
  run.Head->SetEditorValue(kEditorValuePart, kOsc1Wave, 64.0f / 128.0f);
  run.Settle();
  ASSERT_EQ(run.Head->GetDialog(), 2);
  auto* w = run.Find<CUIPartialEditor>("PEDT", 2);
  ASSERT_NE(w, nullptr);
  run.Menu(w->X + 200, w->Y + 60, kPartialMenu, 2);
  const Rect p = w->GetPlotRect();
  run.Click(HarmonicX(p.left, p.right - p.left, 5), p.bottom - 40);
  ASSERT_EQ(w->GetSelectedBand(), 5);
  out.Label = {w->X + 6, w->Y + 6, w->X + 146, w->Y + 20};
  out.Text = "Partial 005:";
}

CUIWaveEditor* Page6(CSpectrumRun& run) {
  run.Head->SetPage(6);
  run.Settle();
  return run.Find<CUIWaveEditor>("WEDT", 0);
}

// Page 6, the spectrum editor on Filter A with "HighLow" from menu 278.
void Page6FilterA(CSpectrumRun& run, Shown& out) {
  CUIWaveEditor* w = Page6(run);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetType(), kWaveFilterA);
  run.Menu(w->X + 260, w->Y + 70, kFilterMenu, 5);
  const Rect t = w->GetTabRect(kWaveFilterA);
  out.Label = {t.left + 4, t.top + 1, t.right, t.bottom};
  out.Text = "Filter A";
}

// Page 6, the Osc A tab pressed and band 3 drawn 60 pixels high.
void Page6OscA(CSpectrumRun& run, Shown& out) {
  CUIWaveEditor* w = Page6(run);
  ASSERT_NE(w, nullptr);
  const Rect t = w->GetTabRect(kWaveOscA);
  run.Click(t.left + 2, t.top + 2);
  ASSERT_EQ(w->GetType(), kWaveOscA);
  const Rect p = w->GetPlotRect();
  run.Click(HarmonicX(p.left, 512, 3), p.top + 110 - 60);
  ASSERT_EQ(w->GetSelectedBand(), 3);
  out.Label = {w->X + 360, w->Y + 4, w->X + 440, w->Y + 18};
  out.Text = "Partial 003:";
}

int32_t PixelAt(const CRgbImage& image, int32_t x, int32_t y) {
  const uint8_t* p = image.At(x, y);
  return p[0] | p[1] << 8 | p[2] << 16;
}

// The label is readable: the box's ground is its most frequent colour, and
// the pixels that stand out from it at 4.5:1 or more (the glyphs' cores; the
// font is smoothed and the colour scheme shades every colour) run across the
// measured width of the text, inside the window.
void ExpectReadable(const Shown& s) {
  CUnifiedDC measure;
  measure.CreateSurface(8, 8, 24);
  measure.GetFont().SelectFont(2);
  measure.GetFont().SetSpacing(2);  // as the editors draw it; widths in quarter pixels
  const int32_t width = measure.GetFont().TextWidth(s.Text.c_str()) / 4;
  ASSERT_GT(width, 0);
  ASSERT_LE(s.Label.left + width + 4, s.Window.Width) << s.Text;
  ASSERT_LE(s.Label.bottom, s.Window.Height) << s.Text;
  std::map<int32_t, int32_t> count;
  for (int32_t y = s.Label.top; y < s.Label.bottom; ++y)
    for (int32_t x = s.Label.left; x < s.Label.left + width + 4; ++x) ++count[PixelAt(s.Window, x, y)];
  int32_t ground = 0, most = 0;
  for (const auto& [c, n] : count)
    if (n > most) {
      most = n;
      ground = c;
    }
  int32_t left = s.Window.Width, right = -1, inked = 0;
  for (int32_t y = s.Label.top; y < s.Label.bottom; ++y)
    for (int32_t x = s.Label.left; x < s.Label.left + width + 4; ++x)
      if (ColorContrast(PixelAt(s.Window, x, y), ground) >= 4.5) {
        left = std::min(left, x);
        right = std::max(right, x);
        ++inked;
      }
  EXPECT_GE(inked, 4 * static_cast<int32_t>(s.Text.size())) << s.Text;
  EXPECT_LE(left, s.Label.left + 3) << s.Text;
  EXPECT_GE(right, s.Label.left + width * 8 / 10) << s.Text << " is cut";
}

class SpectrumOnX11 : public CXvfbSuite {
 protected:
  void TearDown() override { ResetWindowSystem(); }

  // The scenario on the headless layer and then on X11; both windows whole.
  void Compare(void (*scenario)(CSpectrumRun&, Shown&), const char* name) {
    Shown headless;
    {
      ResetWindowSystem();
      CHostWindow host;
      CSpectrumRun run(host.Handle, [] { HeadlessDriver::AdvanceTime(50); });
      ASSERT_TRUE(run.Open);
      scenario(run, headless);
      if (HasFatalFailure()) return;
      run.Settle();
      headless.Window = *HeadlessDriver::Framebuffer(run.Editor->GetWindow().GetHandle());
    }
    ResetWindowSystem();
    ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
    const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO spectrum test");
    ASSERT_NE(host, 0u);
    auto settle = [] {
      const uint64_t start = GetTimeMilliseconds();
      while (GetTimeMilliseconds() - start < 200) X11PumpEvents(20);
      X11Sync();
    };
    Shown x11;
    {
      CSpectrumRun run(host, settle);
      ASSERT_TRUE(run.Open);
      scenario(run, x11);
      if (HasFatalFailure()) return;
      settle();
      ASSERT_TRUE(X11ReadWindow(run.Editor->GetWindow().GetHandle(), &x11.Window));
    }
    ASSERT_EQ(x11.Window.Width, headless.Window.Width);
    ASSERT_EQ(x11.Window.Height, headless.Window.Height);
    size_t differing = 0;
    for (size_t i = 0; i < x11.Window.Pixels.size(); ++i) differing += x11.Window.Pixels[i] != headless.Window.Pixels[i];
    EXPECT_EQ(differing, 0u) << name;
    if (differing != 0) {
      SaveImagePng(x11.Window, (std::string(name) + ".x11.png").c_str());
      SaveImagePng(headless.Window, (std::string(name) + ".headless.png").c_str());
    }
    ExpectReadable(x11);
  }
  CBuildDataFolder data;
};

TEST_F(SpectrumOnX11, Dialog2WithASawtoothShowsItsHeadlessRender) { Compare(Dialog2Sawtooth, "spectrum_dialog2"); }

TEST_F(SpectrumOnX11, Page6OnFilterAShowsItsHeadlessRender) { Compare(Page6FilterA, "spectrum_page6_filter_a"); }

TEST_F(SpectrumOnX11, Page6OnOscAWithABandDrawnShowsItsHeadlessRender) {
  Compare(Page6OscA, "spectrum_page6_osc_a");
}

}  // namespace
