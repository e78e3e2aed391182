// The window layer on its headless backend: windows and user data, the
// keyboard-hook chain, timers that run on the driver's clock, capture,
// focus, parents, update rectangles, cursors and presenting pixels.
#include "platform/window_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless_driver.h"
#include "platform/temp_folder.h"

namespace {

struct Message {
  WindowHandle Window;
  uint32_t Id;
  uintptr_t WParam;
  intptr_t LParam;
};
// Global because a window procedure is a plain function and cannot reach the fixture.
std::vector<Message> gMessages;

// Records first and then passes the message on, so the default handling still happens; the paint
// test relies on it to validate the window.
intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  gMessages.push_back({window, message, wparam, lparam});
  return DefaultWindowProc(window, message, wparam, lparam);
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Class names outlive a test otherwise, and registering "KivoTest" a second time would be
    // refused.
    ResetWindowSystem();
    gMessages.clear();
    ASSERT_TRUE(RegisterWindowClass("KivoTest", RecordingProc));
    // The host lies at (100, 50) on the screen and the child at (20, 10) inside it, so the child's
    // origin on the screen is (120, 60). The coordinate checks below build on these numbers.
    host = HeadlessDriver::CreateHostWindow(0, 100, 50, 1200, 800);
    window = CreateChildWindow("KivoTest", "KIVO", host, 20, 10, 960, 650);
    ASSERT_NE(window, 0u);
  }
  void TearDown() override { ResetWindowSystem(); }
  // Returns a copy of the messages with this id, from whichever window, in order of arrival. Call
  // it again after each new step, since an earlier result does not grow.
  std::vector<Message> Of(uint32_t id) const {
    std::vector<Message> out;
    for (const Message& m : gMessages)
      if (m.Id == id) out.push_back(m);
    return out;
  }
  WindowHandle host = 0, window = 0;
};

TEST_F(WindowLayer, ClassesWindowsAndUserData) {
  EXPECT_FALSE(RegisterWindowClass("KivoTest", RecordingProc));
  EXPECT_EQ(CreateChildWindow("Unknown", "", host, 0, 0, 10, 10), 0u);
  EXPECT_EQ(CreateChildWindow("KivoTest", "", host, 0, 0, 0, 10), 0u);
  int editor = 0;
  SetWindowUserData(window, &editor);
  EXPECT_EQ(GetWindowUserData(window), &editor);
  EXPECT_EQ(GetParent(window), host);
  EXPECT_EQ(GetParent(host), 0u);
  Rect r;
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r, (Rect{0, 0, 960, 650}));
  EXPECT_FALSE(UnregisterWindowClass("KivoTest"));  // a window of it still exists
  // The window has to go before its class can be unregistered; its handle and user data are then
  // no longer known.
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsOurWindow(window));
  EXPECT_EQ(GetWindowUserData(window), nullptr);
  EXPECT_TRUE(UnregisterWindowClass("KivoTest"));
}

TEST_F(WindowLayer, MouseMessagesCarryFlagsAndSignedCoordinates) {
  HeadlessDriver::MouseDown(window, 30, -2, kMouseLeftButton | kMouseShift);
  ASSERT_EQ(Of(kMsgLButtonDown).size(), 1u);
  const Message m = Of(kMsgLButtonDown)[0];
  EXPECT_EQ(m.WParam, kMouseLeftButton | kMouseShift);
  // x is in the low 16 bits and y in the next 16. -2 travels as 0xFFFE, and only the cast to
  // int16_t brings the sign back.
  EXPECT_EQ(static_cast<int16_t>(m.LParam & 0xFFFF), 30);
  EXPECT_EQ(static_cast<int16_t>((m.LParam >> 16) & 0xFFFF), -2);
}

TEST_F(WindowLayer, CaptureSendsMouseToTheOwnerInItsCoordinates) {
  WindowHandle other = CreateChildWindow("KivoTest", "", host, 500, 10, 100, 100);
  EXPECT_EQ(SetCapture(window), 0u);
  EXPECT_EQ(HeadlessDriver::CaptureOwner(), window);
  HeadlessDriver::MouseMove(other, 5, 5);
  ASSERT_EQ(Of(kMsgMouseMove).size(), 1u);
  EXPECT_EQ(Of(kMsgMouseMove)[0].Window, window);
  // x 5 in the other window is 505 in the host, and less the owner's own 20 that is 485. The owner
  // gets coordinates outside its area when the mouse is elsewhere.
  EXPECT_EQ(static_cast<int16_t>(Of(kMsgMouseMove)[0].LParam & 0xFFFF), 485);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), 0u);
  HeadlessDriver::MouseMove(other, 5, 5);
  EXPECT_EQ(Of(kMsgMouseMove)[1].Window, other);
}

TEST_F(WindowLayer, WheelDeltaAndScreenCoordinates) {
  HeadlessDriver::Wheel(window, -kWheelDelta, kMouseMiddleButton, 7, 8);
  ASSERT_EQ(Of(kMsgMouseWheel).size(), 1u);
  const Message m = Of(kMsgMouseWheel)[0];
  // The wheel step is in the high 16 bits, signed, and the buttons are in the low 16.
  EXPECT_EQ(static_cast<int16_t>(m.WParam >> 16), -120);
  EXPECT_EQ(m.WParam & 0xFFFF, kMouseMiddleButton);
  // The point arrives as (127, 68) on the screen; ScreenToClient takes off (120, 60) in place and
  // gives (7, 8).
  int32_t x = static_cast<int16_t>(m.LParam & 0xFFFF), y = static_cast<int16_t>(m.LParam >> 16);
  EXPECT_EQ(x, 100 + 20 + 7);  // screen coordinates
  ASSERT_TRUE(ScreenToClient(window, &x, &y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

// The hook chain: the last hook sees a key first; a swallowed key stops
// there, a passed key goes on and past the last hook reaches the host.
std::vector<int> gHookOrder;
// CallNextHook needs the handle of the hook that calls it, and a hook procedure is not given its
// own, so the handles are kept here.
HookHandle gFirstHook = 0, gSecondHook = 0;
intptr_t FirstHook(int32_t code, uintptr_t key, intptr_t data) {
  gHookOrder.push_back(1);
  return CallNextHook(gFirstHook, code, key, data);
}
intptr_t SecondHook(int32_t code, uintptr_t key, intptr_t data) {
  gHookOrder.push_back(2);
  // A nonzero return without CallNextHook swallows the key. Only the press of A is taken; its
  // release goes on down the chain.
  if (key == 'A' && (data & kKeyDataReleased) == 0) return 1;
  return CallNextHook(gSecondHook, code, key, data);
}

TEST_F(WindowLayer, KeyboardHookChain) {
  gHookOrder.clear();
  gFirstHook = InstallKeyboardHook(FirstHook);
  gSecondHook = InstallKeyboardHook(SecondHook);
  ASSERT_NE(gFirstHook, 0u);
  // True means a hook swallowed the key. The press stops at the second hook, so the order holds
  // just 2; the release then adds 2 and 1 and is the first key to reach the host.
  EXPECT_TRUE(HeadlessDriver::KeyDown('A'));
  EXPECT_EQ(gHookOrder, (std::vector<int>{2}));
  EXPECT_FALSE(HeadlessDriver::KeyUp('A'));
  EXPECT_EQ(gHookOrder, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(HeadlessDriver::KeysPassedToHost(), 1);
  EXPECT_TRUE(RemoveKeyboardHook(gSecondHook));
  EXPECT_FALSE(RemoveKeyboardHook(gSecondHook));
  EXPECT_FALSE(HeadlessDriver::KeyDown('A'));
  EXPECT_EQ(HeadlessDriver::KeysPassedToHost(), 2);
  HeadlessDriver::FailNextHookInstall();
  EXPECT_EQ(InstallKeyboardHook(FirstHook), 0u);
  EXPECT_NE(InstallKeyboardHook(FirstHook), 0u);  // only the next one fails
}

TEST_F(WindowLayer, TranslateKeyFollowsShift) {
  EXPECT_EQ(TranslateKey('A', 0), 'a');
  EXPECT_EQ(TranslateKey('5', 0), '5');
  EXPECT_EQ(TranslateKey(kVkOemMinus, 0), '-');
  EXPECT_EQ(TranslateKey(kVkLeft, 0), 0);
  // Translation follows the key state the driver keeps, so Shift counts until its KeyUp.
  HeadlessDriver::KeyDown(kVkShift);
  EXPECT_EQ(TranslateKey('A', 0), 'A');
  EXPECT_EQ(TranslateKey('5', 0), '%');
  HeadlessDriver::KeyUp(kVkShift);
  EXPECT_EQ(TranslateKey('A', 0), 'a');
}

TEST_F(WindowLayer, TimersFireOnlyWhenTimeAdvances) {
  ASSERT_TRUE(StartTimer(window, 1, 50));
  HeadlessDriver::AdvanceTime(49);
  EXPECT_TRUE(Of(kMsgTimer).empty());
  HeadlessDriver::AdvanceTime(1);
  ASSERT_EQ(Of(kMsgTimer).size(), 1u);
  EXPECT_EQ(Of(kMsgTimer)[0].WParam, 1u);
  // One advance over several periods sends a message for each: 200 ms at 50 ms adds four to the
  // one already there.
  HeadlessDriver::AdvanceTime(200);
  EXPECT_EQ(Of(kMsgTimer).size(), 5u);
  EXPECT_TRUE(StopTimer(window, 1));
  HeadlessDriver::AdvanceTime(200);
  EXPECT_EQ(Of(kMsgTimer).size(), 5u);
  ASSERT_TRUE(StartTimer(window, 2, 10));
  DestroyWindow(window);  // its timers stop with it
  HeadlessDriver::AdvanceTime(100);
  EXPECT_EQ(Of(kMsgTimer).size(), 5u);
}

TEST_F(WindowLayer, FocusAndParentsReachTheHost) {
  EXPECT_EQ(GetFocus(), 0u);
  SetFocus(host);
  EXPECT_EQ(GetFocus(), host);
  // Walking up from our window reaches the focus window.
  WindowHandle w = window;
  bool found = false;
  // Ends at the host, whose parent is 0.
  for (; w != 0; w = GetParent(w)) found |= w == GetFocus();
  EXPECT_TRUE(found);
  SetFocus(window);
  DestroyWindow(window);
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(WindowLayer, UpdateRectanglesGrowAndPaintClearsThem) {
  Rect r;
  ASSERT_TRUE(GetUpdateRect(window, &r));  // a new window wants painting
  EXPECT_EQ(r, (Rect{0, 0, 960, 650}));
  // Painting first matters: while the whole window is still invalid, the small rectangles below
  // would be lost in it.
  EXPECT_TRUE(HeadlessDriver::PaintIfNeeded(window));
  EXPECT_EQ(Of(kMsgPaint).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(window, &r));  // the default procedure validated it
  EXPECT_FALSE(HeadlessDriver::PaintIfNeeded(window));
  const Rect a{10, 10, 20, 20}, b{100, 5, 110, 15}, outside{2000, 0, 3000, 10};
  InvalidateRect(window, &a);
  InvalidateRect(window, &b);
  // Begins at x 2000 in a window 960 wide, so nothing of it is left after clipping. The result is
  // the box around a and b alone: left 10, top 5, right 110, bottom 20.
  InvalidateRect(window, &outside);
  ASSERT_TRUE(GetUpdateRect(window, &r));
  EXPECT_EQ(r, (Rect{10, 5, 110, 20}));
}

TEST_F(WindowLayer, CursorShapes) {
  for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) {
    ASSERT_TRUE(SetWindowCursor(window, shape));
    EXPECT_EQ(HeadlessDriver::CursorShape(window), shape);
  }
  // An unknown shape falls back to the arrow instead of keeping the last one set.
  SetWindowCursor(window, 99);
  EXPECT_EQ(HeadlessDriver::CursorShape(window), kCursorArrow);
}

TEST_F(WindowLayer, PresentCopiesTheRectangleAndSavesImages) {
  BitmapInfoHeader header{};
  header.Size = 40;
  header.Width = 960;
  // A positive height means the rows are stored from the bottom up.
  header.Height = 650;
  header.Planes = 1;
  header.BitCount = 24;
  void* memory = nullptr;
  DibHandle dib = CreateDIBSection(window, &header, &memory);
  ASSERT_NE(dib, 0u);
  auto* px = static_cast<uint8_t*>(memory);
  // 2880 bytes is already a multiple of 4, so the rows need no padding.
  const int32_t stride = 960 * 3;
  // Pixel (5, 0) (top row, stored last) is B 1, G 2, R 3.
  uint8_t* p = px + static_cast<size_t>(649) * stride + 5 * 3;
  p[0] = 1;
  p[1] = 2;
  p[2] = 3;
  uint8_t* q = px + static_cast<size_t>(649) * stride + 50 * 3;
  q[0] = 9;
  ASSERT_TRUE(PresentPixels(window, dib, 0, 0, 10, 10));
  const CRgbImage* fb = HeadlessDriver::Framebuffer(window);
  // The bitmap stores blue, green, red and the framebuffer red, green, blue, so the order of the
  // three is reversed.
  EXPECT_EQ(fb->At(5, 0)[0], 3);
  EXPECT_EQ(fb->At(5, 0)[1], 2);
  EXPECT_EQ(fb->At(5, 0)[2], 1);
  EXPECT_EQ(fb->At(50, 0)[2], 0);  // outside the presented rectangle
  ASSERT_TRUE(PresentPixels(window, dib, -100, -100, 5000, 5000));  // clipped, no fault
  EXPECT_EQ(fb->At(50, 0)[2], 9);

  CTempFolder temp;
  ASSERT_TRUE(HeadlessDriver::SaveWindow(window, temp.Path("w.png").c_str()));
  ASSERT_TRUE(HeadlessDriver::SaveWindow(window, temp.Path("w.bmp").c_str()));
  CRgbImage back;
  ASSERT_TRUE(LoadImagePng(temp.Path("w.png").c_str(), &back));
  // PNG loses nothing, so every pixel must come back equal; the BMP is only checked for being
  // written.
  EXPECT_EQ(back.Pixels, fb->Pixels);
  ASSERT_TRUE(HeadlessDriver::SaveBitmap(header, px, temp.Path("dib.png").c_str()));
  ASSERT_TRUE(LoadImagePng(temp.Path("dib.png").c_str(), &back));
  EXPECT_EQ(back.At(5, 0)[0], 3);
  EXPECT_EQ(back.At(50, 0)[2], 9);
  EXPECT_TRUE(DeleteDIBSection(dib));
  // The pixels belong to the deleted bitmap, so `px` must not be used from here on, and the old
  // handle is refused.
  EXPECT_FALSE(PresentPixels(window, dib, 0, 0, 10, 10));
}

TEST_F(WindowLayer, BitmapResourcesAreFoundById) {
  size_t size = 0;
  const uint8_t* knob = FindBitmapResource(1872, &size);
  ASSERT_NE(knob, nullptr);
  const auto* header = reinterpret_cast<const BitmapInfoHeader*>(knob);
  EXPECT_EQ(header->Width, 4096);
  EXPECT_EQ(header->BitCount, 8);
  // A 40-byte header, 256 palette entries of 4 bytes, and at least 32 rows of 4096 one-byte
  // pixels: 132136 bytes.
  EXPECT_GE(size, 40u + 1024u + 4096u * 32u);
  EXPECT_EQ(FindBitmapResource(1, &size), nullptr);
  // A miss also sets the size to 0, so the size of the earlier find does not linger.
  EXPECT_EQ(size, 0u);
}

}  // namespace
