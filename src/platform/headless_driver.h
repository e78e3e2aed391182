// The headless window backend and the driver that tests use in place of a
// person and a window system: host windows to be parents, mouse, wheel and
// keys, focus, time, the cursor and capture owner, a failing hook, and each
// window's 24-bit framebuffer, which can be saved as BMP or PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window_system.h"

class CWindowBackend;
std::unique_ptr<CWindowBackend> MakeHeadlessBackend();
// True once after FailNextHookInstall: the next hook installation fails.
bool HeadlessHookFailurePending();

// An image in memory, rows top-down, three bytes per pixel in R, G, B order.
struct CRgbImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* At(int32_t x, int32_t y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * 3]; }
  uint8_t* At(int32_t x, int32_t y) { return &Pixels[(static_cast<size_t>(y) * Width + x) * 3]; }
};

// Image files: BMP (24 bits, bottom-up) and PNG (8-bit RGB).
bool SaveImageBmp(const CRgbImage& image, const char* path);
bool SaveImagePng(const CRgbImage& image, const char* path);
bool LoadImagePng(const char* path, CRgbImage* out);
// A 8-, 24- or 32-bit bottom-up bitmap (header and pixels) as an RGB image;
// 8-bit pixels become grey, the fourth byte of 32-bit pixels is dropped.
bool BitmapToImage(const BitmapInfoHeader& header, const uint8_t* pixels, CRgbImage* out);

namespace HeadlessDriver {
// A host window (not ours) at (x, y) in its parent (0: on the screen).
WindowHandle CreateHostWindow(WindowHandle parent, int32_t x, int32_t y, int32_t width, int32_t height);
// Mouse events at client coordinates of `window` (they go to the capture
// owner when there is one). flags: kMouse* bits.
void MouseMove(WindowHandle window, int32_t x, int32_t y, uint32_t flags = 0);
void MouseDown(WindowHandle window, int32_t x, int32_t y, uint32_t flags = kMouseLeftButton);
void MouseUp(WindowHandle window, int32_t x, int32_t y, uint32_t flags = 0);
void Wheel(WindowHandle window, int32_t delta, uint32_t flags = 0, int32_t x = 0, int32_t y = 0);
// A right click: the context-menu message with the screen position of the client point
// and the modifier keys (kMouseShift, kMouseControl) in its first parameter.
void RightClick(WindowHandle window, int32_t x, int32_t y, uint32_t flags = 0);
// A key press or release through the hook chain; true when a hook swallowed it.
bool KeyDown(uint32_t virtualKey);
bool KeyUp(uint32_t virtualKey);
int32_t KeysPassedToHost();
// Moves the clock and delivers the timers that fall due on the way, in order.
void AdvanceTime(uint32_t milliseconds);
// Sends kMsgPaint to a window with a pending update rectangle.
bool PaintIfNeeded(WindowHandle window);
void FailNextHookInstall();
int32_t CursorShape(WindowHandle window);
WindowHandle CaptureOwner();
// The framebuffer of one of our windows: what was presented so far.
const CRgbImage* Framebuffer(WindowHandle window);
bool SaveWindow(WindowHandle window, const char* path);  // .png or .bmp by the name's ending
// A bitmap (header and bottom-up pixels of 8, 24 or 32 bits) as .png or .bmp.
bool SaveBitmap(const BitmapInfoHeader& header, const uint8_t* pixels, const char* path);
}  // namespace HeadlessDriver
