// The X11 backend under Xvfb (started here on a free display; the tests skip
// when Xvfb is not installed): the specimen presented in an X11 window and
// read back equals the headless framebuffer byte for byte, and X events
// reach the window procedure and the keyboard hook.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include "gui/draw/specimen.h"
#include "platform/temp_folder.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"
#include "platform/x11_events.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Message {
  uint32_t Id;
  uintptr_t WParam;
  intptr_t LParam;
};
std::vector<Message> gMessages;
intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  gMessages.push_back({message, wparam, lparam});
  return DefaultWindowProc(window, message, wparam, lparam);
}

class X11Backend : public CXvfbSuite {
 protected:
  void SetUp() override {
    CXvfbSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ResetWindowSystem();
    gMessages.clear();
  }
  void TearDown() override { ResetWindowSystem(); }

  // Makes a 960 x 650 child of a host window on the given backend.
  WindowHandle MakeWindow(bool x11) {
    if (x11) {
      EXPECT_TRUE(UseX11Backend(Server->Name.c_str()));
      Host = X11CreateHostWindow(960, 650, "KIVO test host");
    } else {
      Host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    }
    RegisterWindowClass("KivoX11Test", RecordingProc);
    return CreateChildWindow("KivoX11Test", "", Host, 0, 0, 960, 650);
  }

  WindowHandle Host = 0;
};

CRgbImage Present(WindowHandle handle, bool x11, int32_t scheme) {
  CBaseWnd window;
  window.Attach(handle);
  CUnifiedDC dc;
  dc.AttachWindow(&window, 24);
  CGLBitmap ramp;
  pixels::MakeRampSource(&ramp);
  pixels::DrawSpecimen(dc, ramp);
  dc.SetColorScheme(scheme);
  dc.PresentAll(&window);
  dc.SetColorScheme(0);
  CRgbImage shown;
  if (x11) {
    X11Sync();
    X11ReadWindow(handle, &shown);
  } else {
    shown = *HeadlessDriver::Framebuffer(handle);
  }
  return shown;
}

TEST_F(X11Backend, SpecimenShownEqualsTheHeadlessFramebuffer) {
  for (int32_t scheme : {0, 100}) {
    SCOPED_TRACE(scheme);
    ResetWindowSystem();
    const CRgbImage headless = Present(MakeWindow(false), false, scheme);
    ResetWindowSystem();
    const WindowHandle w = MakeWindow(true);
    ASSERT_NE(w, 0u);
    X11PumpEvents(20);  // the map's Expose
    const CRgbImage shown = Present(w, true, scheme);
    ASSERT_EQ(shown.Width, 960);
    ASSERT_EQ(shown.Height, 650);
    size_t differing = 0;
    for (size_t i = 0; i < shown.Pixels.size(); ++i) differing += shown.Pixels[i] != headless.Pixels[i];
    EXPECT_EQ(differing, 0u);
    if (differing != 0) SaveImagePng(shown, ("x11_specimen_" + std::to_string(scheme) + ".png").c_str());
  }
}

// Input the X server sends: a click, a wheel notch and a key.
HookHandle gHook = 0;
std::vector<uintptr_t> gHookKeys;
intptr_t Hook(int32_t code, uintptr_t key, intptr_t data) {
  gHookKeys.push_back(key);
  return CallNextHook(gHook, code, key, data);
}

void SendButton(Display* d, Window w, int type, unsigned button, int x, int y, unsigned state) {
  x11test::SendButtonEvent(d, w, type, button, x, y, x, y, state);
}

// The real pointer (XTest) enters the window, then leaves it: the window's
// last move lies outside it, so that nothing in it stays hovered.
TEST_F(X11Backend, ThePointerLeavingTheWindowMovesOutside) {
  const WindowHandle w = MakeWindow(true);
  ASSERT_NE(w, 0u);
  Display* d = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(d, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));
  for (int i = 0; i < 20; ++i) X11PumpEvents(10);
  gMessages.clear();
  auto moveAndPump = [&](int x, int y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) X11PumpEvents(10);
  };
  moveAndPump(100, 120);
  moveAndPump(1200, 900);  // the screen is 1280 x 1024, the window 960 x 650
  XCloseDisplay(d);
  std::vector<intptr_t> moves;
  for (const Message& m : gMessages)
    if (m.Id == kMsgMouseMove) moves.push_back(m.LParam);
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves.front(), 100 | (120 << 16));
  const int16_t x = static_cast<int16_t>(moves.back() & 0xFFFF), y = static_cast<int16_t>(moves.back() >> 16);
  EXPECT_TRUE(x >= 960 || y >= 650) << x << ", " << y;
}

TEST_F(X11Backend, EventsReachTheWindowAndTheHook) {
  const WindowHandle w = MakeWindow(true);
  ASSERT_NE(w, 0u);
  gHookKeys.clear();
  gHook = InstallKeyboardHook(Hook);
  ASSERT_NE(gHook, 0u);
  // Mapping the window exposes it: the window procedure is asked to paint.
  bool painted = false;
  for (int i = 0; i < 100 && !painted; ++i) {
    X11PumpEvents(10);
    for (const Message& m : gMessages) painted |= m.Id == kMsgPaint;
  }
  EXPECT_TRUE(painted);
  gMessages.clear();

  Display* d = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(d, nullptr);
  SendButton(d, static_cast<Window>(w), ButtonPress, Button1, 10, 20, ShiftMask);
  SendButton(d, static_cast<Window>(w), ButtonRelease, Button1, 11, 21, Button1Mask);
  SendButton(d, static_cast<Window>(w), ButtonPress, Button4, 5, 5, 0);
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.display = d;
  key.xkey.window = static_cast<Window>(w);
  key.xkey.root = DefaultRootWindow(d);
  key.xkey.keycode = XKeysymToKeycode(d, XK_a);
  key.xkey.same_screen = True;
  XSendEvent(d, static_cast<Window>(w), True, KeyPressMask, &key);
  XSync(d, False);
  XCloseDisplay(d);

  ASSERT_TRUE(StartTimer(w, 1, 10));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) X11PumpEvents(10);

  std::vector<uint32_t> kinds;
  int32_t timers = 0;
  for (const Message& m : gMessages) {
    if (m.Id == kMsgTimer)
      ++timers;
    else if (m.Id != kMsgPaint)
      kinds.push_back(m.Id);
  }
  ASSERT_EQ(kinds, (std::vector<uint32_t>{kMsgLButtonDown, kMsgLButtonUp, kMsgMouseWheel}));
  for (const Message& m : gMessages)
    if (m.Id == kMsgLButtonDown) {
      EXPECT_EQ(m.WParam, kMouseLeftButton | kMouseShift);
      EXPECT_EQ(m.LParam, 10 | (20 << 16));
    } else if (m.Id == kMsgMouseWheel) {
      EXPECT_EQ(static_cast<int16_t>(m.WParam >> 16), 120);
    }
  EXPECT_GE(timers, 2);  // 200 ms of a 10 ms timer; a loaded machine may merge some
  EXPECT_EQ(gHookKeys, (std::vector<uintptr_t>{'A'}));
  EXPECT_EQ(GetFocus(), w) << "a click gives the window the keyboard";

  // Cursor shapes, capture and focus go to the server without complaint.
  for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) EXPECT_TRUE(SetWindowCursor(w, shape));
  SetCapture(w);
  EXPECT_EQ(GetCapture(), w);
  ReleaseCapture();
  SetFocus(w);
  EXPECT_EQ(GetParent(w), Host);
  int32_t x = 100, y = 100;
  EXPECT_TRUE(ScreenToClient(w, &x, &y));
}

// A plug-in module's layer starts headless; the host's native window on the
// display of $DISPLAY moves it to X11, nothing else does.
TEST_F(X11Backend, TheLayerMovesToX11ForAHostWindowOnTheDisplayOnly) {
  Display* d = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(d, nullptr);
  const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 960, 650, 0, 0, 0);
  XSync(d, False);
  const WindowHandle hostHandle = static_cast<WindowHandle>(host);
  {
    CScopedEnv noDisplay("DISPLAY", std::nullopt);
    EXPECT_FALSE(UseX11BackendForParent(hostHandle));
  }
  CScopedEnv display("DISPLAY", Server->Name);
  EXPECT_FALSE(UseX11BackendForParent(0x7FFFFF0)) << "no such window on the display";
  EXPECT_FALSE(UseX11BackendForParent(0));
  EXPECT_FALSE(IsX11BackendActive());
  // Windows on the headless layer would be left behind: it stays.
  const WindowHandle headless = MakeWindow(false);
  ASSERT_NE(headless, 0u);
  EXPECT_FALSE(UseX11BackendForParent(hostHandle));
  ResetWindowSystem();

  EXPECT_TRUE(UseX11BackendForParent(hostHandle));
  EXPECT_TRUE(IsX11BackendActive());
  EXPECT_TRUE(UseX11BackendForParent(hostHandle)) << "already on X11";
  RegisterWindowClass("KivoX11Test", RecordingProc);
  const WindowHandle child = CreateChildWindow("KivoX11Test", "", hostHandle, 0, 0, 960, 650);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(GetParent(child), hostHandle);
  ResetWindowSystem();
  XDestroyWindow(d, host);
  XCloseDisplay(d);
}

TEST_F(X11Backend, ForeignParentThatDoesNotExistFails) {
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  RegisterWindowClass("KivoX11Test", RecordingProc);
  EXPECT_EQ(CreateChildWindow("KivoX11Test", "", 0x7FFFFF0, 0, 0, 10, 10), 0u);
}

}  // namespace
