// The headless window backend: every window is a framebuffer in memory and
// time moves only when the driver says so.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/headless_driver.h"
#include "platform/window_backend.h"

namespace {

// A window without a WindowRecord, made by CreateHostWindow so that parent walks can pass through
// it. X and Y are relative to Parent.
struct HostWindow {
  WindowHandle Parent;
  int32_t X, Y, Width, Height;
};

// A one-shot request, set by FailNextHookInstall and cleared when it is read or a new backend is
// made.
bool gFailNextHook = false;

class CHeadlessBackend : public CWindowBackend {
 public:
  WindowHandle CreateNative(WindowRecord& window) override {
    WindowHandle handle = NextHandle++;
    CRgbImage& fb = Framebuffers[handle];
    fb.Width = window.Width;
    fb.Height = window.Height;
    // Three bytes per pixel, all black: 100 by 50 takes 15000 bytes. The cast comes first so that
    // the product is computed in size_t.
    fb.Pixels.assign(static_cast<size_t>(window.Width) * window.Height * 3, 0);
    return handle;
  }
  void DestroyNative(WindowRecord& window) override { Framebuffers.erase(window.Handle); }
  // Expects the new size in the record already. The top left part of the old picture is kept and
  // added space is black.
  void ResizeNative(WindowRecord& window) override {
    CRgbImage resized;
    resized.Width = window.Width;
    resized.Height = window.Height;
    resized.Pixels.assign(static_cast<size_t>(window.Width) * window.Height * 3, 0);
    CRgbImage& old = Framebuffers[window.Handle];
    // Copied row by row because the row lengths differ: going from 100 to 80 pixels wide keeps 240
    // bytes of each row.
    for (int32_t y = 0; y < std::min(old.Height, resized.Height); ++y)
      std::memcpy(resized.At(0, y), old.At(0, y), static_cast<size_t>(std::min(old.Width, resized.Width)) * 3);
    old = std::move(resized);
  }
  void Present(WindowRecord& window, const DibRecord& dib, const Rect& area) override {
    CRgbImage& fb = Framebuffers[window.Handle];
    for (int32_t y = area.top; y < area.bottom; ++y) {
      // The bitmap is stored bottom row first: with a height of 50, y = 0 reads row 49. Nothing is
      // clipped here, so area must lie inside both the bitmap and the framebuffer.
      const uint8_t* src = dib.Pixels + static_cast<size_t>(dib.Header.Height - 1 - y) * dib.Stride + area.left * 3;
      uint8_t* dst = fb.At(area.left, y);
      for (int32_t x = area.left; x < area.right; ++x, src += 3, dst += 3) {
        // The bitmap holds blue, green, red; the framebuffer holds red, green, blue.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
  }
  void ApplyCursor(WindowRecord&) override {}
  bool Grab(WindowRecord&) override { return true; }
  void Ungrab() override {}
  void Focus(WindowHandle) override {}
  WindowHandle ForeignParent(WindowHandle window) override {
    auto it = Hosts.find(window);
    return it == Hosts.end() ? 0 : it->second.Parent;
  }
  // Adds up the offsets along the parent chain, which may mix recorded windows and hosts. A child
  // at (10, 20) in a host at (100, 50) gives (110, 70).
  bool ScreenOrigin(WindowHandle window, int32_t* x, int32_t* y) override {
    *x = 0;
    *y = 0;
    // The limit of 64 ends the walk even if the parent links form a loop.
    for (int depth = 0; window != 0 && depth < 64; ++depth) {
      if (WindowRecord* r = FindWindowRecord(window)) {
        *x += r->X;
        *y += r->Y;
        window = r->Parent;
      } else {
        auto it = Hosts.find(window);
        // An unknown handle fails only as the starting window; further up, the sum so far is the
        // answer.
        if (it == Hosts.end()) return depth > 0;
        *x += it->second.X;
        *y += it->second.Y;
        window = it->second.Parent;
      }
    }
    return true;
  }
  uint64_t NowMilliseconds() override { return Now; }

  // Native and host windows draw from this one counter, so their handles never coincide. Zero
  // stays free to mean no window.
  WindowHandle NextHandle = 0x10000;
  uint64_t Now = 0;
  std::map<WindowHandle, CRgbImage> Framebuffers;
  std::map<WindowHandle, HostWindow> Hosts;
};

// Null while another kind of backend is current, which the driver functions using it check for.
CHeadlessBackend* Headless() { return dynamic_cast<CHeadlessBackend*>(GetWindowBackend()); }

}  // namespace

std::unique_ptr<CWindowBackend> MakeHeadlessBackend() {
  // A failure still pending from an earlier backend must not reach the new one.
  gFailNextHook = false;
  return std::make_unique<CHeadlessBackend>();
}

bool HeadlessHookFailurePending() {
  bool fail = gFailNextHook;
  gFailNextHook = false;
  return fail;
}

namespace HeadlessDriver {

WindowHandle CreateHostWindow(WindowHandle parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  CHeadlessBackend* b = Headless();
  if (b == nullptr) return 0;
  WindowHandle handle = b->NextHandle++;
  // Hosts get no framebuffer, so Framebuffer returns null for them.
  b->Hosts[handle] = {parent, x, y, width, height};
  return handle;
}

void MouseMove(WindowHandle window, int32_t x, int32_t y, uint32_t flags) {
  DeliverMouse(window, kMsgMouseMove, flags, x, y);
}
void MouseDown(WindowHandle window, int32_t x, int32_t y, uint32_t flags) {
  DeliverMouse(window, kMsgLButtonDown, flags, x, y);
}
void MouseUp(WindowHandle window, int32_t x, int32_t y, uint32_t flags) {
  DeliverMouse(window, kMsgLButtonUp, flags, x, y);
}
void Wheel(WindowHandle window, int32_t delta, uint32_t flags, int32_t x, int32_t y) {
  // Wheel messages carry screen coordinates.
  int32_t ox = 0, oy = 0;
  GetWindowBackend()->ScreenOrigin(window, &ox, &oy);
  DeliverWheel(window, delta, flags, ox + x, oy + y);
}
void RightClick(WindowHandle window, int32_t x, int32_t y, uint32_t flags) {
  int32_t ox = 0, oy = 0;
  GetWindowBackend()->ScreenOrigin(window, &ox, &oy);
  // Packs x into the low 16 bits and y into the high ones: (300, 200) gives 0x00C8012C. The mask
  // keeps the sign bits of a negative x out of y.
  const uint32_t sx = static_cast<uint32_t>(ox + x) & 0xFFFF, sy = static_cast<uint32_t>(oy + y) & 0xFFFF;
  SendWindowMessage(window, kMsgContextMenu, flags, static_cast<intptr_t>(sx | (sy << 16)));
}
bool KeyDown(uint32_t virtualKey) { return DeliverKey(virtualKey, 1); }
// The two top bits mark a key that was down and is now released, as in a Win32 key-up message; the
// 1 is the repeat count.
bool KeyUp(uint32_t virtualKey) { return DeliverKey(virtualKey, 1 | 0xC0000000u); }
int32_t KeysPassedToHost() { return GetKeysPassedToHost(); }

void AdvanceTime(uint32_t milliseconds) {
  CHeadlessBackend* b = Headless();
  if (b == nullptr) return;
  const uint64_t end = b->Now + milliseconds;
  // Step from deadline to deadline so that every period fires.
  while (b->Now < end) {
    // Time moves by one millisecond, so 250 makes 250 rounds of FireDueTimers, each seeing its own
    // Now. Advancing by 0 fires nothing.
    b->Now = std::min<uint64_t>(b->Now + 1, end);
    FireDueTimers();
  }
}

bool PaintIfNeeded(WindowHandle window) {
  Rect r;
  if (!GetUpdateRect(window, &r)) return false;
  SendWindowMessage(window, kMsgPaint, 0, 0);
  return true;
}

void FailNextHookInstall() { gFailNextHook = true; }
int32_t CursorShape(WindowHandle window) { return GetWindowCursor(window); }
WindowHandle CaptureOwner() { return GetCapture(); }

// The pointer lasts until the window is destroyed or the backend replaced. A resize keeps the
// image object but replaces its size and pixels.
const CRgbImage* Framebuffer(WindowHandle window) {
  CHeadlessBackend* b = Headless();
  if (b == nullptr) return nullptr;
  auto it = b->Framebuffers.find(window);
  return it == b->Framebuffers.end() ? nullptr : &it->second;
}

namespace {
bool SaveImage(const CRgbImage& image, const char* path) {
  if (path == nullptr) return false;
  const size_t n = std::strlen(path);
  // The length test keeps the suffix pointer inside the string. The match is case-sensitive, so
  // "a.BMP" is written as PNG, like every other name.
  if (n >= 4 && std::strcmp(path + n - 4, ".bmp") == 0) return SaveImageBmp(image, path);
  return SaveImagePng(image, path);
}
}  // namespace

bool SaveWindow(WindowHandle window, const char* path) {
  const CRgbImage* fb = Framebuffer(window);
  return fb != nullptr && SaveImage(*fb, path);
}

bool SaveBitmap(const BitmapInfoHeader& header, const uint8_t* pixels, const char* path) {
  CRgbImage image;
  // When the conversion fails, no file is written.
  return BitmapToImage(header, pixels, &image) && SaveImage(image, path);
}

}  // namespace HeadlessDriver
