#include "gui/base_wnd.h"

#include <algorithm>

void CBaseWnd::Attach(WindowHandle window) {
  Window = window;
  Rect r;
  if (::GetClientRect(window, &r)) {
    ClientWidth = r.right;
    ClientHeight = r.bottom;
  }
}

void CBaseWnd::GetClientArea(Rect* out) const {
  if (!::GetClientRect(Window, out)) *out = {0, 0, ClientWidth, ClientHeight};
}

void CBaseWnd::Resize(int32_t width, int32_t height) {
  ClientWidth = std::max(width, kMinClientWidth);
  ClientHeight = std::max(height, kMinClientHeight);
  SetClientSize(Window, ClientWidth, ClientHeight);
}

void CBaseWnd::SetCursorShape(int32_t shape) { SetWindowCursor(Window, shape); }
