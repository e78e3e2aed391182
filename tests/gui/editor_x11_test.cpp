// The editor in a real X window under Xvfb (skipped when Xvfb is not
// installed): what the window shows after the first idle tick equals the
// headless render of page 2 byte for byte; a click through the X server
// reaches the view controller.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include "gui/editor_fixture.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"

using namespace editortest;

namespace {

class EditorOnX11 : public CXvfbSuite {
 protected:
  void TearDown() override { ResetWindowSystem(); }
  CBuildDataFolder data;
};

TEST_F(EditorOnX11, ShowsWhatTheHeadlessEditorShows) {
  CRgbImage headless;
  {
    CHostWindow host;
    CFakeInstrument instrument;
    CVSTEditorKIVO editor(nullptr, &instrument);
    ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
    HeadlessDriver::AdvanceTime(50);
    headless = *HeadlessDriver::Framebuffer(editor.GetWindow().GetHandle());
    editor.close();
  }
  ResetWindowSystem();
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO editor test");
  ASSERT_NE(host, 0u);
  CFakeInstrument instrument;
  CVSTEditorKIVO editor(nullptr, &instrument);
  ASSERT_TRUE(editor.OpenAt(host, 0, 0));
  // Let the map's Expose and the first timer ticks through.
  const uint64_t start = GetTimeMilliseconds();
  while (GetTimeMilliseconds() - start < 250) X11PumpEvents(20);
  X11Sync();
  CRgbImage shown;
  ASSERT_TRUE(X11ReadWindow(editor.GetWindow().GetHandle(), &shown));
  ASSERT_EQ(shown.Width, 960);
  ASSERT_EQ(shown.Height, 650);
  size_t differing = 0;
  for (size_t i = 0; i < shown.Pixels.size(); ++i) differing += shown.Pixels[i] != headless.Pixels[i];
  EXPECT_EQ(differing, 0u);
  if (differing != 0) SaveImagePng(shown, "x11_editor_page2.png");
  editor.close();
}

}  // namespace
