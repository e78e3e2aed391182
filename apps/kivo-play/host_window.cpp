#include "host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

std::string CHostWindow::Open(int32_t width, int32_t height, const char* title) {
  Dpy = XOpenDisplay(nullptr);
  if (Dpy == nullptr) return "cannot open the X display (set DISPLAY, or play with --no-editor)";
  Win = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, 0, BlackPixel(Dpy, DefaultScreen(Dpy)));
  XStoreName(Dpy, Win, title);
  XClassHint hint;
  hint.res_name = const_cast<char*>("kivo-play");
  hint.res_class = const_cast<char*>("KIVO");
  XSetClassHint(Dpy, Win, &hint);
  // The editor has one size: the window keeps it.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PMinSize | PMaxSize;
  size->min_width = size->max_width = width;
  size->min_height = size->max_height = height;
  XSetWMNormalHints(Dpy, Win, size);
  XFree(size);
  DeleteAtom = XInternAtom(Dpy, "WM_DELETE_WINDOW", False);
  Atom protocols[1] = {DeleteAtom};
  XSetWMProtocols(Dpy, Win, protocols, 1);
  XSelectInput(Dpy, Win, StructureNotifyMask);
  XMapWindow(Dpy, Win);
  // The view's child needs a mapped parent to show in.
  for (XEvent event;;) {
    XNextEvent(Dpy, &event);
    if (event.type == MapNotify && event.xmap.window == Win) break;
  }
  return "";
}

void CHostWindow::Close() {
  if (Dpy == nullptr) return;
  if (!Closed) XDestroyWindow(Dpy, Win);
  XCloseDisplay(Dpy);
  Dpy = nullptr;
  Closed = true;
}

bool CHostWindow::Pump(int32_t milliseconds) {
  if (Dpy == nullptr || Closed) return false;
  if (XPending(Dpy) == 0 && milliseconds > 0) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(Dpy), &fds);
    timeval tv{0, static_cast<suseconds_t>(milliseconds) * 1000};
    select(ConnectionNumber(Dpy) + 1, &fds, nullptr, nullptr, &tv);
  }
  while (XPending(Dpy) > 0) {
    XEvent event;
    XNextEvent(Dpy, &event);
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == DeleteAtom) return false;
    if (event.type == DestroyNotify && event.xdestroywindow.window == Win) {
      Closed = true;
      return false;
    }
  }
  return true;
}
