// Pointer motion and button events as a second client of the X server sends them to a
// window. Include it after GoogleTest: Xlib's macros (None, Bool) would
// otherwise clash with it.
#pragma once

#include <X11/Xlib.h>

namespace x11test {

// A press or release (type) of `button` at (x, y) in window w, at (rootX,
// rootY) on the screen, with the buttons and modifiers held (state).
inline void SendButtonEvent(Display* d, Window w, int type, unsigned button, int x, int y, int rootX, int rootY,
                            unsigned state) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = d;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = rootX;
  e.xbutton.y_root = rootY;
  e.xbutton.button = button;
  e.xbutton.state = state;
  e.xbutton.same_screen = True;
  XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

// A motion to (x, y) in window w, at (rootX, rootY) on the screen, with the
// buttons and modifiers held (state).
inline void SendMotionEvent(Display* d, Window w, int x, int y, int rootX, int rootY, unsigned state) {
  XEvent e{};
  e.xmotion.type = MotionNotify;
  e.xmotion.display = d;
  e.xmotion.window = w;
  e.xmotion.root = DefaultRootWindow(d);
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.x_root = rootX;
  e.xmotion.y_root = rootY;
  e.xmotion.state = state;
  e.xmotion.same_screen = True;
  XSendEvent(d, w, True, PointerMotionMask | ButtonMotionMask, &e);
}

}  // namespace x11test
