// CBaseWnd: the editor's child window as the drawing surface sees it: its
// handle in the window layer, its client area, its size and its cursor.
// The editor window's creation, window procedure and keyboard hook come with
// the editor object.
#pragma once

#include <cstdint>

#include "platform/window_system.h"

class CBaseWnd {
 public:
  static constexpr int32_t kMinClientWidth = 480;
  static constexpr int32_t kMinClientHeight = 400;

  CBaseWnd() = default;
  // Makes no window call.
  virtual ~CBaseWnd() = default;

  // Takes a window made through the window layer.
  void Attach(WindowHandle window);
  WindowHandle GetHandle() const { return Window; }
  void GetClientArea(Rect* out) const;
  // Client size of at least 480 x 400; the position stays. A child window
  // has no frame or caption to add.
  void Resize(int32_t width, int32_t height);
  // 0 hides the cursor, 1..12 the shapes of window_defs.h, others the arrow.
  void SetCursorShape(int32_t shape);

 private:
  WindowHandle Window = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
};
