// Design mode in a real X window under Xvfb (skipped when Xvfb is not
// installed): Ctrl and a right click on the page background open the design
// menu, "Design mode" turns it on, a click selects a knob (its green frame
// among the grey ones), and a right click on the knob opens the property
// editor for it. After each step the window shows what the headless editor
// shows after the same clicks, byte for byte.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gui/draw/pixel_kit.h"
#include "gui/editor_fixture.h"
#include "gui/ui_menu.h"
#include "params/menus/menu_table.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"

#include "platform/x11_events.h"

using namespace editortest;

namespace {

// The clicks of the script, sent through one window layer or the other.
struct Clicks {
  std::function<void(int32_t x, int32_t y, uint32_t flags)> Right;
  std::function<void(int32_t x, int32_t y)> Left;
  std::function<CRgbImage()> Shown;
};

// The middle of the open menu's item with that text.
GUIPoint MenuItem(GUIHead& head, const char* text) {
  CUIMenu& menu = head.GetMenu();
  for (int32_t position = 1; position < 64 && head.IsMenuOpen(); ++position) {
    const int32_t record = menu.GetItemRecord(position);
    if (record < 0) break;
    const MenuItemRecord* item = menu.GetResource().GetRecord(record);
    if (item == nullptr || std::strcmp(item->Text, text) != 0) continue;
    const Rect r = menu.GetItemRect(position);
    return {r.left + 4, (r.top + r.bottom) / 2};
  }
  return {-1, -1};
}

// Runs the script; the window after selecting the knob and after opening
// its property editor.
void Script(GUIHead& head, const Clicks& clicks, CRgbImage* selected, CRgbImage* properties) {
  GUIPoint ground{-1, -1};
  for (int32_t y = 44; y < 650 && ground.x < 0; y += 6)
    for (int32_t x = 84; x < 960 && ground.x < 0; x += 6)
      if (GUIObject* o = head.HitTest(x, y); o != nullptr && o->IsChunk("BKGD")) ground = {x, y};
  GUIObject* knob = nullptr;
  for (GUIObject* o : head.GetObjects())
    if (knob == nullptr && o->IsChunk("KNOB") && o->IsVisible() && o->DialogId == 0) knob = o;
  ASSERT_GE(ground.x, 0);
  ASSERT_NE(knob, nullptr);
  clicks.Right(ground.x, ground.y, kMouseControl);
  ASSERT_TRUE(head.IsMenuOpen());
  ASSERT_EQ(head.GetMenu().GetMenuId(), 1);
  GUIPoint item = MenuItem(head, "Design mode");
  ASSERT_GE(item.x, 0);
  clicks.Left(item.x, item.y);
  ASSERT_TRUE(head.IsDesignMode());
  clicks.Left(knob->X + knob->Width / 2, knob->Y + 8);
  ASSERT_TRUE(knob->HasFocus());
  *selected = clicks.Shown();
  EXPECT_EQ(pixels::Probe(head.GetSurface()->GetBackBuffer(), knob->X, knob->Y + 10), 0x00FF00);
  clicks.Right(knob->X + 4, knob->Y + 4, 0);
  item = MenuItem(head, "Property editor");
  ASSERT_GE(item.x, 0);
  clicks.Left(item.x, item.y);
  ASSERT_EQ(head.GetDialog(), 1);
  *properties = clicks.Shown();
}

class DesignOnX11 : public CXvfbSuite {
 protected:
  void TearDown() override { ResetWindowSystem(); }
  CBuildDataFolder data;
};

size_t Differing(const CRgbImage& a, const CRgbImage& b) {
  if (a.Pixels.size() != b.Pixels.size()) return a.Pixels.size() + b.Pixels.size();
  size_t n = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] != b.Pixels[i];
  return n;
}

TEST_F(DesignOnX11, SelectionFramesAndThePropertyEditorShowTheirHeadlessRenders) {
  CRgbImage headlessSelected, headlessProperties;
  {
    CHostWindow host;
    CFakeInstrument instrument;
    CVSTEditorKIVO editor(nullptr, &instrument);
    ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
    const WindowHandle window = editor.GetWindow().GetHandle();
    HeadlessDriver::AdvanceTime(250);
    Clicks clicks;
    clicks.Right = [&](int32_t x, int32_t y, uint32_t flags) {
      HeadlessDriver::RightClick(window, x, y, flags);
      HeadlessDriver::AdvanceTime(200);
    };
    clicks.Left = [&](int32_t x, int32_t y) {
      HeadlessDriver::MouseDown(window, x, y);
      HeadlessDriver::MouseUp(window, x, y);
      HeadlessDriver::AdvanceTime(200);
    };
    clicks.Shown = [&] { return *HeadlessDriver::Framebuffer(window); };
    Script(*editor.GetHead(), clicks, &headlessSelected, &headlessProperties);
    editor.close();
  }
  ASSERT_FALSE(HasFailure());

  ResetWindowSystem();
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO design test");
  ASSERT_NE(host, 0u);
  CFakeInstrument instrument;
  CVSTEditorKIVO editor(nullptr, &instrument);
  ASSERT_TRUE(editor.OpenAt(host, 0, 0));
  auto pump = [] {
    const uint64_t start = GetTimeMilliseconds();
    while (GetTimeMilliseconds() - start < 200) X11PumpEvents(20);
  };
  pump();
  pump();
  Display* display = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(display, nullptr);
  const Window target = static_cast<Window>(editor.GetWindow().GetHandle());
  // Button events as a second client of the server sends them.
  auto send = [&](unsigned int button, unsigned int modifiers, int32_t x, int32_t y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    const unsigned int buttonMask = button == Button1 ? Button1Mask : Button3Mask;
    for (int type : {ButtonPress, ButtonRelease})
      x11test::SendButtonEvent(display, target, type, button, x, y, rootX, rootY,
                               modifiers | (type == ButtonRelease ? buttonMask : 0));
    XFlush(display);
    pump();
  };
  Clicks clicks;
  clicks.Right = [&](int32_t x, int32_t y, uint32_t flags) {
    send(Button3, (flags & kMouseControl) ? ControlMask : 0, x, y);
  };
  clicks.Left = [&](int32_t x, int32_t y) { send(Button1, 0, x, y); };
  clicks.Shown = [&] {
    X11Sync();
    CRgbImage shown;
    EXPECT_TRUE(X11ReadWindow(editor.GetWindow().GetHandle(), &shown));
    return shown;
  };
  CRgbImage selected, properties;
  Script(*editor.GetHead(), clicks, &selected, &properties);
  XCloseDisplay(display);
  EXPECT_EQ(Differing(selected, headlessSelected), 0u);
  if (Differing(selected, headlessSelected) != 0) SaveImagePng(selected, "x11_design_selected.png");
  EXPECT_EQ(Differing(properties, headlessProperties), 0u);
  if (Differing(properties, headlessProperties) != 0) SaveImagePng(properties, "x11_design_properties.png");
  editor.close();
}

}  // namespace
