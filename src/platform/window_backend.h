// Inside the window layer: the records that window_system.cpp keeps for
// every window and pixel buffer, and what a backend must do for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.h"

struct WindowRecord {
  WindowHandle Handle = 0;
  WindowHandle Parent = 0;
  WindowProc Proc = nullptr;
  std::string ClassName;
  void* UserData = nullptr;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;  // position in the parent, client size
  Rect Update;                                  // pending update rectangle
  bool UpdatePending = false;
  int32_t Cursor = kCursorArrow;
};

struct DibRecord {
  BitmapInfoHeader Header{};
  uint8_t* Pixels = nullptr;
  int32_t Stride = 0;
};

class CWindowBackend {
 public:
  virtual ~CWindowBackend() = default;
  // Makes the native window for the record (position, size and parent set)
  // and returns its handle, 0 on failure.
  virtual WindowHandle CreateNative(WindowRecord& window) = 0;
  virtual void DestroyNative(WindowRecord& window) = 0;
  virtual void ResizeNative(WindowRecord& window) = 0;
  virtual void Present(WindowRecord& window, const DibRecord& dib, const Rect& area) = 0;
  virtual void ApplyCursor(WindowRecord& window) = 0;
  virtual bool Grab(WindowRecord& window) = 0;
  virtual void Ungrab() = 0;
  virtual void Focus(WindowHandle window) = 0;
  // Parent of a window that is not ours (0 at the top or when unknown).
  virtual WindowHandle ForeignParent(WindowHandle window) = 0;
  // Screen position of the top-left of any window's client area.
  virtual bool ScreenOrigin(WindowHandle window, int32_t* x, int32_t* y) = 0;
  virtual uint64_t NowMilliseconds() = 0;
  virtual bool CanInstallHook() { return true; }
};

// The records of our windows, for the backends.
WindowRecord* FindWindowRecord(WindowHandle window);
// How many of our windows exist.
size_t CountOurWindows();
// Installs a backend (the layer owns it); null returns to headless.
void SetWindowBackend(CWindowBackend* backend);
CWindowBackend* GetWindowBackend();

// Input from a backend: a key event through the hook chain (true when a hook
// swallowed it), and mouse events to the capturing window or the target.
bool DeliverKey(uint32_t virtualKey, uint32_t keyData);
void DeliverMouse(WindowHandle target, uint32_t message, uint32_t flags, int32_t x, int32_t y);
void DeliverWheel(WindowHandle target, int32_t delta, uint32_t flags, int32_t x, int32_t y);
// Keys that went past the last hook to the host since the last reset.
int32_t GetKeysPassedToHost();
