// CBaseWnd: the editor's child window. Creating one registers the window
// class on first use, makes a 960 x 650 child of the host's window, enters it
// in the process-wide table of editor windows and installs the thread
// keyboard hook; the window procedure and the hook feed mouse, wheel and keys
// to the editor's view controller. Close stops the timer and destroys the
// window, and removes class and hook with the last window.
#pragma once

#include <cstdint>

#include "platform/window_system.h"

class CVSTEditorKIVO;

class CBaseWnd {
 public:
  static constexpr int32_t kMinClientWidth = 480;
  static constexpr int32_t kMinClientHeight = 400;
  static constexpr int32_t kTableSlots = 32;
  static constexpr const char* kClassName = "KaderoXVSTWindowClass";

  CBaseWnd() = default;
  // Makes no window call.
  virtual ~CBaseWnd() = default;
  CBaseWnd(const CBaseWnd&) = delete;
  CBaseWnd& operator=(const CBaseWnd&) = delete;

  // The window of `editor` at (x, y) in `parent`. Returns the handle, or 0
  // when the window or the keyboard hook could not be made; nothing is left
  // behind then (no window, no table entry, no registration).
  WindowHandle Create(int32_t x, int32_t y, int32_t width, int32_t height, WindowHandle parent,
                      CVSTEditorKIVO* editor);
  // Stops the window's timer, destroys it and releases its registration.
  void Close();
  void StartTimer(uint32_t id, uint32_t milliseconds);
  // Presents the update rectangle of the back buffer; without one, all of
  // it when `wholeWithoutUpdate` is set (a paint message), else nothing
  // (the idle tick: what widgets draw is presented as they draw it).
  void Paint(class CUnifiedDC* surface, bool wholeWithoutUpdate = true);

  // Takes a window made through the window layer (the drawing tests).
  void Attach(WindowHandle window);
  WindowHandle GetHandle() const { return Window; }
  void GetClientArea(Rect* out) const;
  // Client size of at least 480 x 400, set exactly (the child has no frame
  // or caption); the position stays.
  void Resize(int32_t width, int32_t height);
  // 0 hides the cursor, 1..12 the shapes of window_defs.h, others the arrow.
  void SetCursorShape(int32_t shape);

  // Process-wide: the registered window whose ancestry holds the focus window.
  static WindowHandle FindFocusWindow();
  static int32_t TranslateKey(uint32_t virtualKey, uint32_t keyData);
  static intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static intptr_t KeyboardHook(int32_t code, uintptr_t virtualKey, intptr_t keyData);
  // Windows created and not yet closed, in every instance of the process.
  static int32_t GetWindowCount();

 private:
  WindowHandle Window = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  bool TimerRunning = false;
  uint32_t TimerId = 0;
};
