// The envelope editor of a whole instrument in a real X window under Xvfb
// (skipped when Xvfb is not installed): page 2 with MEG 1 set to "ADSR"
// through menu 310, and then the EG page, each show what the headless
// render shows (the goldens of uim_envelope_test); a drag of EG 1's sustain
// handle to the top gives 127/128 at the host's parameter.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <memory>

#include "gui/draw/pixel_kit.h"
#include "gui/editor_fixture.h"
#include "gui/ui_menu.h"
#include "gui/widgets/uim_envelope.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"

using namespace editortest;

namespace {

class EnvelopeOnX11 : public CXvfbSuite {
 protected:
  void TearDown() override { ResetWindowSystem(); }
  // Pumps the X events and timer ticks, then reads the editor's widget area.
  CRgbImage Shown(CVSTEditorKIVO& editor, const Rect& r) {
    const uint64_t start = GetTimeMilliseconds();
    while (GetTimeMilliseconds() - start < 200) X11PumpEvents(20);
    X11Sync();
    CRgbImage window;
    EXPECT_TRUE(X11ReadWindow(editor.GetWindow().GetHandle(), &window));
    if (window.Width < r.right || window.Height < r.bottom) return window;
    return pixels::Crop(window, r.left, r.top, r.right, r.bottom);
  }
  CBuildDataFolder data;
};

TEST_F(EnvelopeOnX11, AdsrAndTheEgPageShowTheirHeadlessRenders) {
  ResetWindowSystem();
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO envelope test");
  ASSERT_NE(host, 0u);
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  CVSTEditorKIVO* editor = synth->GetEditorObject();
  ASSERT_TRUE(editor->OpenAt(host, 0, 0));
  GUIHead* head = editor->GetHead();
  CUIMEnvelope* env = nullptr;
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk("MENV") && o->IsVisible()) env = static_cast<CUIMEnvelope*>(o);
  ASSERT_NE(env, nullptr);
  head->OnContextMenu(env->X + 300, env->Y + 60);
  ASSERT_EQ(head->GetRequestedMenu(), kEnvelopeMenu);
  ASSERT_TRUE(head->IsMenuOpen());
  head->GetMenu().Close();
  head->DispatchMenuCommand(kEnvelopeMenu, 2);
  EXPECT_TRUE(pixels::MatchesGolden(Shown(*editor, env->GetRect()), "envelope_meg1_adsr"));

  head->OnMouseDown(kMouseLeftButton, env->X + 154, env->Y + 8);
  head->OnMouseUp(0, env->X + 154, env->Y + 8);
  ASSERT_EQ(env->GetState().Page, kEnvelopeEgPage);
  EXPECT_TRUE(pixels::MatchesGolden(Shown(*editor, env->GetRect()), "envelope_eg_page"));

  const Rect r = env->GetEgPanelRect(186);
  const int32_t x = r.left + static_cast<int32_t>((r.right - r.left) * 1.8f / 3.1f);
  head->OnMouseDown(kMouseLeftButton, x, r.bottom - 5);
  head->OnMouseMove(kMouseLeftButton, x, r.top - 10);
  head->OnMouseUp(0, x, r.top - 10);
  EXPECT_FLOAT_EQ(synth->getParameter(synth->GetParameterInterface().GetAutomationIndex(188)), 127.0f / 128.0f);
  editor->close();
  synth.reset();
}

}  // namespace
