// The editor in a real X window under Xvfb (skipped when Xvfb is not
// installed): what the window shows after the first idle tick equals the
// headless render of page 2 byte for byte; a click through the X server
// reaches the view controller.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include "gui/editor_fixture.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"
#include "platform/x11_events.h"

#include <X11/Xlib.h>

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

// A right click sent through the X server opens the colour menu in the logo
// corner, and the window shows what the headless editor shows after the
// same right click.
TEST_F(EditorOnX11, ARightClickOpensTheContextMenuInTheWindow) {
  CRgbImage headless;
  {
    CHostWindow host;
    CFakeInstrument instrument;
    CVSTEditorKIVO editor(nullptr, &instrument);
    ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
    HeadlessDriver::AdvanceTime(50);
    HeadlessDriver::RightClick(editor.GetWindow().GetHandle(), 20, 15);
    ASSERT_TRUE(editor.GetHead()->IsMenuOpen());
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
  uint64_t start = GetTimeMilliseconds();
  while (GetTimeMilliseconds() - start < 250) X11PumpEvents(20);

  // The button events as a second client of the server sends them.
  Display* display = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(display, nullptr);
  const Window target = static_cast<Window>(editor.GetWindow().GetHandle());
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), 20, 15, &rootX, &rootY, &child);
  for (int type : {ButtonPress, ButtonRelease})
    x11test::SendButtonEvent(display, target, type, Button3, 20, 15, rootX, rootY,
                             type == ButtonRelease ? Button3Mask : 0);
  XFlush(display);
  XCloseDisplay(display);
  start = GetTimeMilliseconds();
  while (GetTimeMilliseconds() - start < 200) X11PumpEvents(20);
  X11Sync();
  ASSERT_TRUE(editor.GetHead()->IsMenuOpen());
  EXPECT_EQ(editor.GetHead()->GetMenu().GetMenuId(), 3);
  CRgbImage shown;
  ASSERT_TRUE(X11ReadWindow(editor.GetWindow().GetHandle(), &shown));
  ASSERT_EQ(shown.Pixels.size(), headless.Pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < shown.Pixels.size(); ++i) differing += shown.Pixels[i] != headless.Pixels[i];
  EXPECT_EQ(differing, 0u);
  if (differing != 0) SaveImagePng(shown, "x11_editor_colour_menu.png");
  editor.close();
}

}  // namespace
