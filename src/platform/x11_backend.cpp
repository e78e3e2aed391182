// The X11 backend of the window layer.
#include "platform/x11_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "platform/window_backend.h"

namespace {

// Shows the layer's windows on an X server and turns the server's events into the layer's
// messages. Pump drains the event queue, hands each event to Handle and fires due timers; Handle
// drops events for windows without a record and passes the others to the Deliver functions,
// SendWindowMessage or InvalidateRect. Each native window has a client-side image that Present
// fills from a DIB and copies to the server. The free functions at the end install the backend or
// reach it through Active, and fail or do nothing when another one is installed.
int gX11Errors = 0;
// Xlib's default handler ends the process on a protocol error, so this one must be installed while
// requests may name windows that are already gone. Errors arrive asynchronously: comparing the
// count before and after a request works only once a round trip such as XSync has completed.
int IgnoreX11Error(Display*, XErrorEvent*) {
  ++gX11Errors;  // a window the host destroyed under us: the request is dropped
  return 0;
}

// Image points into Memory, so the two must be replaced together, as MakeImage does.
struct NativeWindow {
  GC Gc = nullptr;
  XImage* Image = nullptr;  // 32 bits per pixel, the window's size
  std::vector<char> Memory;
};

// Maps either case of a letter to its capital's code: XK_c is two past XK_a and gives 'A' + 2 =
// 'C'. A result of 0 means the key has no counterpart, and Handle then drops the event.
uint32_t VirtualKeyOf(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<uint32_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<uint32_t>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<uint32_t>('0' + (sym - XK_0));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<uint32_t>(kVkNumpad0 + (sym - XK_KP_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<uint32_t>(kVkF1 + (sym - XK_F1));
  struct Pair {
    KeySym Sym;
    uint32_t Key;
  };
  static const Pair kKeys[] = {
      {XK_BackSpace, kVkBack},     {XK_Tab, kVkTab},           {XK_Return, kVkReturn},      {XK_KP_Enter, kVkReturn},
      {XK_Shift_L, kVkShift},      {XK_Shift_R, kVkShift},     {XK_Control_L, kVkControl},  {XK_Control_R, kVkControl},
      {XK_Alt_L, kVkMenu},         {XK_Alt_R, kVkMenu},        {XK_Escape, kVkEscape},      {XK_space, kVkSpace},
      {XK_Prior, kVkPrior},        {XK_Next, kVkNext},         {XK_End, kVkEnd},            {XK_Home, kVkHome},
      {XK_Left, kVkLeft},          {XK_Up, kVkUp},             {XK_Right, kVkRight},        {XK_Down, kVkDown},
      {XK_Insert, kVkInsert},      {XK_Delete, kVkDelete},     {XK_KP_Multiply, kVkMultiply}, {XK_KP_Add, kVkAdd},
      {XK_KP_Subtract, kVkSubtract}, {XK_KP_Decimal, kVkDecimal}, {XK_KP_Divide, kVkDivide}, {XK_semicolon, kVkOemSemicolon},
      {XK_equal, kVkOemPlus},      {XK_comma, kVkOemComma},    {XK_minus, kVkOemMinus},     {XK_period, kVkOemPeriod},
      {XK_slash, kVkOemSlash},     {XK_grave, kVkOemTilde},    {XK_bracketleft, kVkOemOpenBracket},
      {XK_backslash, kVkOemBackslash}, {XK_bracketright, kVkOemCloseBracket}, {XK_apostrophe, kVkOemQuote},
  };
  for (const Pair& p : kKeys)
    if (p.Sym == sym) return p.Key;
  return 0;
}

// X numbers the middle button 2 and the right button 3. For a button event the state is the one
// just before it, so Handle corrects the left button itself.
uint32_t FlagsOf(unsigned int state) {
  uint32_t flags = 0;
  if (state & Button1Mask) flags |= kMouseLeftButton;
  if (state & Button3Mask) flags |= kMouseRightButton;
  if (state & Button2Mask) flags |= kMouseMiddleButton;
  if (state & ShiftMask) flags |= kMouseShift;
  if (state & ControlMask) flags |= kMouseControl;
  return flags;
}

class CX11Backend : public CWindowBackend {
 public:
  explicit CX11Backend(Display* display) : Dpy(display) {
    // The handler is the process's own (Xlib keeps one): the one before is
    // put back when this backend goes, as a module may be unloaded.
    PreviousHandler = XSetErrorHandler(IgnoreX11Error);
    // The empty cursor of shape 0: a 1 x 1 pixmap with nothing set.
    char none = 0;
    // The bitmap serves as both source and mask. With no mask bit set no pixel is drawn, and the
    // pixmap can be freed as soon as the cursor exists.
    Pixmap blank = XCreateBitmapFromData(Dpy, DefaultRootWindow(Dpy), &none, 1, 1);
    XColor black{};
    Empty = XCreatePixmapCursor(Dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(Dpy, blank);
    // The entries follow the order of CursorShape, since ApplyCursor indexes Cursors with the
    // window's shape number. A new shape needs its entry at the same position.
    static const unsigned int kShapes[kCursorShapeCount] = {
        0,  // empty, above
        XC_left_ptr, XC_crosshair, XC_hand2, XC_question_arrow, XC_xterm, XC_X_cursor, XC_fleur,
        XC_bottom_left_corner, XC_sb_v_double_arrow, XC_bottom_right_corner, XC_sb_h_double_arrow, XC_watch};
    Cursors[0] = Empty;
    for (int32_t i = 1; i < kCursorShapeCount; ++i) Cursors[i] = XCreateFontCursor(Dpy, kShapes[i]);
  }
  // Images, graphics contexts, host windows and cursors need the open connection, so they go
  // before XCloseDisplay. Closing also flushes out remaining errors, which is why the previous
  // error handler comes back last. The empty cursor is freed once, as Cursors[0].
  ~CX11Backend() override {
    for (auto& [handle, native] : Natives) Release(native);
    for (WindowHandle host : Hosts) XDestroyWindow(Dpy, static_cast<Window>(host));
    for (Cursor c : Cursors) XFreeCursor(Dpy, c);
    XCloseDisplay(Dpy);
    XSetErrorHandler(PreviousHandler);
  }

  WindowHandle CreateNative(WindowRecord& window) override {
    // Without a parent the window becomes a child of the root, a top-level window.
    Window parent = window.Parent != 0 ? static_cast<Window>(window.Parent) : DefaultRootWindow(Dpy);
    const int errors = gX11Errors;
    Window w = XCreateSimpleWindow(Dpy, parent, window.X, window.Y, static_cast<unsigned>(window.Width),
                                   static_cast<unsigned>(window.Height), 0, 0, 0);
    // Our pixels cover the whole window: no background to clear on Expose.
    XSetWindowBackgroundPixmap(Dpy, w, None);
    // Events are selected before the window is mapped, so the first Expose is not missed. It waits
    // in the queue until Pump reads it, by which time CreateChildWindow has stored the record.
    XSelectInput(Dpy, w,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                     KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(Dpy, w);
    // The round trip brings in errors from the requests above, so a bad parent shows up in the
    // count before the handle is handed out.
    XSync(Dpy, False);
    if (gX11Errors != errors) return 0;  // no such parent
    NativeWindow& native = Natives[w];
    native.Gc = XCreateGC(Dpy, w, 0, nullptr);
    MakeImage(native, window.Width, window.Height);
    return static_cast<WindowHandle>(w);
  }

  // The client-side image and graphics context are released first, then the server's window.
  // XFlush sends the request now instead of leaving it in Xlib's buffer until the next pump.
  void DestroyNative(WindowRecord& window) override {
    auto it = Natives.find(window.Handle);
    if (it != Natives.end()) {
      Release(it->second);
      Natives.erase(it);
    }
    XDestroyWindow(Dpy, static_cast<Window>(window.Handle));
    XFlush(Dpy);
  }

  void ResizeNative(WindowRecord& window) override {
    XResizeWindow(Dpy, static_cast<Window>(window.Handle), static_cast<unsigned>(window.Width),
                  static_cast<unsigned>(window.Height));
    auto it = Natives.find(window.Handle);
    // The image is rebuilt at the new size and starts out zeroed. The window shows the editor's
    // pixels again after the next Present, which the invalidation in SetClientSize asks for.
    if (it != Natives.end()) MakeImage(it->second, window.Width, window.Height);
    XFlush(Dpy);
  }

  void Present(WindowRecord& window, const DibRecord& dib, const Rect& area) override {
    auto it = Natives.find(window.Handle);
    if (it == Natives.end() || it->second.Image == nullptr) return;
    XImage* image = it->second.Image;
    // The clip to the image keeps the writes below inside its memory.
    const int32_t right = std::min(area.right, image->width), bottom = std::min(area.bottom, image->height);
    // The only conversion of the editor's pixels: 24-bit B, G, R rows
    // (bottom-up) into the server's 32-bit pixels.
    for (int32_t y = area.top; y < bottom; ++y) {
      // Row 0 of the window is the last row in memory: with a height of 100, y = 0 reads row 99
      // and y = 99 reads row 0. Each pixel takes three bytes, so the start moves by area.left * 3.
      const uint8_t* src = dib.Pixels + static_cast<size_t>(dib.Header.Height - 1 - y) * dib.Stride + area.left * 3;
      // With shifts of 16, 8 and 0, the bytes B = 1, G = 2, R = 3 become the pixel 0x00030201.
      auto* dst = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line) + area.left;
      for (int32_t x = area.left; x < right; ++x, src += 3)
        *dst++ = (static_cast<uint32_t>(src[2]) << RedShift) | (static_cast<uint32_t>(src[1]) << GreenShift) |
                 (static_cast<uint32_t>(src[0]) << BlueShift);
    }
    XPutImage(Dpy, static_cast<Window>(window.Handle), it->second.Gc, image, area.left, area.top, area.left, area.top,
              static_cast<unsigned>(right - area.left), static_cast<unsigned>(bottom - area.top));
    XFlush(Dpy);
  }

  void ApplyCursor(WindowRecord& window) override {
    XDefineCursor(Dpy, static_cast<Window>(window.Handle), Cursors[window.Cursor]);
    XFlush(Dpy);
  }

  // With owner_events False the server reports pointer events relative to the grabbing window,
  // wherever the pointer is. Handle therefore sees the capturing window as the target, and
  // DeliverMouse has nothing to convert.
  bool Grab(WindowRecord& window) override {
    return XGrabPointer(Dpy, static_cast<Window>(window.Handle), False,
                        ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                        None, CurrentTime) == GrabSuccess;
  }
  void Ungrab() override {
    XUngrabPointer(Dpy, CurrentTime);
    XFlush(Dpy);
  }
  // For 0 the server's focus stays where it is. The server refuses a window that is not viewable,
  // and that error ends in IgnoreX11Error.
  void Focus(WindowHandle window) override {
    if (window == 0) return;
    XSetInputFocus(Dpy, static_cast<Window>(window), RevertToParent, CurrentTime);
    XFlush(Dpy);
  }

  // A window directly under the root counts as the top and gives 0. The list of children is not
  // needed, but XQueryTree allocates it and the caller has to free it.
  WindowHandle ForeignParent(WindowHandle window) override {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Dpy, static_cast<Window>(window), &root, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    return parent == root ? 0 : static_cast<WindowHandle>(parent);
  }

  // Translates the window's own point (0, 0) into root coordinates, which gives the position of
  // its client area on the screen.
  bool ScreenOrigin(WindowHandle window, int32_t* x, int32_t* y) override {
    Window child = 0;
    int rx = 0, ry = 0;
    if (!XTranslateCoordinates(Dpy, static_cast<Window>(window), DefaultRootWindow(Dpy), 0, 0, &rx, &ry, &child))
      return false;
    *x = rx;
    *y = ry;
    return true;
  }

  // The monotonic clock does not jump when the wall clock is set, so timer due times stay
  // meaningful. 12 s and 345678901 ns give 12345.
  uint64_t NowMilliseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }

  // Runs at least one round of events and timers, so a timeout of 0 or less handles what is
  // waiting and returns. The result counts events taken from the queue, including those that
  // Handle ignores, but not timers.
  int32_t Pump(int32_t timeoutMilliseconds) {
    int32_t handled = 0;
    const uint64_t end = NowMilliseconds() + static_cast<uint64_t>(std::max(timeoutMilliseconds, 0));
    for (;;) {
      while (XPending(Dpy) > 0) {
        XEvent event;
        XNextEvent(Dpy, &event);
        Handle(event);
        ++handled;
      }
      FireDueTimers();
      const uint64_t now = NowMilliseconds();
      if (now >= end) break;
      // Wake for the next event or, at the latest, after 5 ms to look at the timers.
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(Dpy), &fds);
      // The 5 ms limit also covers events that Xlib read into its own queue while timer handlers
      // talked to the server: select watches the socket and would not wake for those. With 12 ms
      // left it waits 5000 microseconds at most.
      timeval tv{0, static_cast<suseconds_t>(std::min<uint64_t>(end - now, 5) * 1000)};
      select(ConnectionNumber(Dpy) + 1, &fds, nullptr, nullptr, &tv);
    }
    return handled;
  }

  WindowHandle CreateHost(int32_t width, int32_t height, const char* title) {
    Window w = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
    if (title != nullptr) XStoreName(Dpy, w, title);
    XSelectInput(Dpy, w, StructureNotifyMask);
    XMapWindow(Dpy, w);
    XSync(Dpy, False);
    // Hosts are not in the layer's window table, so Handle ignores their events and DestroyWindow
    // refuses them. They live until the backend is destroyed.
    Hosts.push_back(static_cast<WindowHandle>(w));
    return static_cast<WindowHandle>(w);
  }

  // Reads the pixels back from the server, not from the client-side image, and stores them as R,
  // G, B from the top row down. It fails when the window is unknown or the server cannot supply
  // its image.
  bool Read(WindowHandle window, CRgbImage* out) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Dpy, static_cast<Window>(window), &attributes)) return false;
    XImage* image = XGetImage(Dpy, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Width = attributes.width;
    out->Height = attributes.height;
    out->Pixels.resize(static_cast<size_t>(out->Width) * out->Height * 3);
    for (int32_t y = 0; y < out->Height; ++y)
      for (int32_t x = 0; x < out->Width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* d = out->At(x, y);
        d[0] = static_cast<uint8_t>(p >> RedShift);
        d[1] = static_cast<uint8_t>(p >> GreenShift);
        d[2] = static_cast<uint8_t>(p >> BlueShift);
      }
    // This image's data was allocated by Xlib, so it is freed together with the image, unlike in
    // MakeImage.
    XDestroyImage(image);
    return true;
  }

  Display* Dpy;

 private:
  // The old image must go before Memory is resized, because it points into that buffer.
  // XDestroyImage would free the data as well, so the pointer is cleared first.
  void MakeImage(NativeWindow& native, int32_t width, int32_t height) {
    if (native.Image != nullptr) {
      native.Image->data = nullptr;  // the memory is ours
      XDestroyImage(native.Image);
    }
    native.Memory.assign(static_cast<size_t>(width) * height * 4, 0);
    Visual* visual = DefaultVisual(Dpy, DefaultScreen(Dpy));
    native.Image = XCreateImage(Dpy, visual, static_cast<unsigned>(DefaultDepth(Dpy, DefaultScreen(Dpy))), ZPixmap, 0,
                                native.Memory.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                width * 4);
    if (native.Image != nullptr && visual->red_mask != 0) {
      // The shift is the number of zero bits below the mask: a red mask of 0xFF0000 gives 16. A
      // zero mask is excluded above because the builtin is undefined for 0.
      RedShift = __builtin_ctzl(visual->red_mask);
      GreenShift = __builtin_ctzl(visual->green_mask);
      BlueShift = __builtin_ctzl(visual->blue_mask);
    }
  }

  void Release(NativeWindow& native) {
    if (native.Image != nullptr) {
      native.Image->data = nullptr;
      XDestroyImage(native.Image);
      native.Image = nullptr;
    }
    if (native.Gc != nullptr) XFreeGC(Dpy, native.Gc);
    native.Gc = nullptr;
  }

  void Handle(XEvent& event) {
    const WindowHandle target = static_cast<WindowHandle>(event.xany.window);
    // Host windows, and windows destroyed while their events were still queued, are filtered out
    // here.
    if (!IsOurWindow(target)) return;
    switch (event.type) {
      case Expose: {
        const Rect r{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                     event.xexpose.y + event.xexpose.height};
        InvalidateRect(target, &r);
        // The server splits one exposure into several rectangles, and count tells how many are
        // still to come. They are gathered in the update rectangle, and one paint message follows
        // the last.
        if (event.xexpose.count == 0) SendWindowMessage(target, kMsgPaint, 0, 0);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        const uint32_t flags = FlagsOf(event.xbutton.state);
        const bool press = event.type == ButtonPress;
        // A click gives the window the keyboard, as window systems do.
        if (press && GetFocus() != target) SetFocus(target);
        if (event.xbutton.button == Button1) {
          // The state is from before the event, so the left button's flag is added on a press and
          // removed on a release.
          DeliverMouse(target, press ? kMsgLButtonDown : kMsgLButtonUp,
                       press ? (flags | kMouseLeftButton) : (flags & ~kMouseLeftButton), event.xbutton.x,
                       event.xbutton.y);
        } else if (!press && event.xbutton.button == Button3) {
          // A right click asks for the context menu at the screen position,
          // with the modifier keys.
          const uint32_t sx = static_cast<uint32_t>(event.xbutton.x_root) & 0xFFFF;
          // Both coordinates share one lparam, with y in the upper half: (300, 200) becomes
          // 0x00C8012C.
          const uint32_t sy = static_cast<uint32_t>(event.xbutton.y_root) & 0xFFFF;
          SendWindowMessage(target, kMsgContextMenu, flags & (kMouseShift | kMouseControl),
                            static_cast<intptr_t>(sx | (sy << 16)));
        } else if (press && (event.xbutton.button == Button4 || event.xbutton.button == Button5)) {
          // X reports a wheel notch as a press and release of button 4 (up) or 5 (down). Taking
          // the press alone gives one message for each notch.
          DeliverWheel(target, event.xbutton.button == Button4 ? kWheelDelta : -kWheelDelta, flags,
                       event.xbutton.x_root, event.xbutton.y_root);
        }
        break;
      }
      case MotionNotify:
        DeliverMouse(target, kMsgMouseMove, FlagsOf(event.xmotion.state), event.xmotion.x, event.xmotion.y);
        break;
      case LeaveNotify:
        // The pointer left the window (not a grab's crossing): a move to where
        // it went, outside, so that nothing stays hovered (a tooltip goes).
        if (event.xcrossing.mode == NotifyNormal)
          DeliverMouse(target, kMsgMouseMove, FlagsOf(event.xcrossing.state), event.xcrossing.x, event.xcrossing.y);
        break;
      case KeyPress:
      case KeyRelease: {
        // Index 0 asks for the key's unshifted symbol, so Shift with a digit key still gives the
        // digit. TranslateKey applies Shift later, from the held state.
        const uint32_t key = VirtualKeyOf(XLookupKeysym(&event.xkey, 0));
        if (key == 0) break;
        // X keycodes start at 8, so the subtraction makes the scan code start at 0. Keycode 38
        // gives 30 = 0x1E and the key data 0x001E0001; its release adds the top two bits and gives
        // 0xC01E0001.
        uint32_t data = 1 | ((static_cast<uint32_t>(event.xkey.keycode - 8) & 0xFF) << 16);
        if (event.type == KeyRelease) data |= 0xC0000000u;
        DeliverKey(key, data);
        break;
      }
      default: break;
    }
  }

  std::map<WindowHandle, NativeWindow> Natives;
  std::vector<WindowHandle> Hosts;
  Cursor Empty = 0;
  Cursor Cursors[kCursorShapeCount] = {};
  // These defaults suit the common 0xRRGGBB layout. MakeImage replaces them with the visual's own,
  // and Read uses the same values to undo the conversion.
  int RedShift = 16, GreenShift = 8, BlueShift = 0;
  XErrorHandler PreviousHandler = nullptr;
};

// Gives null when the installed backend is not this one, which the functions below take as X11
// being inactive.
CX11Backend* Active() { return dynamic_cast<CX11Backend*>(GetWindowBackend()); }

}  // namespace

bool UseX11Backend(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (display == nullptr) return false;
  // TrueColor at 24 or 32 bits is what the presenting code writes.
  const int depth = DefaultDepth(display, DefaultScreen(display));
  if (depth != 24 && depth != 32) {
    XCloseDisplay(display);
    return false;
  }
  // From here the backend owns the display connection and closes it in its destructor; the layer
  // owns the backend.
  SetWindowBackend(new CX11Backend(display));
  return true;
}

bool IsX11BackendActive() { return Active() != nullptr; }

// Tries the parent on a temporary connection and installs the backend only when the display knows
// that window. When X11 is already active it succeeds at once, without looking at the parent.
bool UseX11BackendForParent(WindowHandle parent) {
  if (IsX11BackendActive()) return true;
  const char* name = std::getenv("DISPLAY");
  // Windows made on the headless layer would not move over.
  if (parent == 0 || name == nullptr || name[0] == 0 || CountOurWindows() != 0) return false;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return false;
  // Is the parent a window of this display? (A headless host's handle is not.)
  XErrorHandler previous = XSetErrorHandler(IgnoreX11Error);
  const int errors = gX11Errors;
  XWindowAttributes attributes;
  // XGetWindowAttributes waits for the server's reply, so an error for an unknown window has been
  // counted by the time the two numbers are compared.
  const bool known = XGetWindowAttributes(display, static_cast<Window>(parent), &attributes) != 0 && gX11Errors == errors;
  // Any error still on its way must arrive while the counting handler is installed, so the sync
  // comes before the previous handler is put back.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return known && UseX11Backend(name);
}

WindowHandle X11CreateHostWindow(int32_t width, int32_t height, const char* title) {
  CX11Backend* b = Active();
  if (b == nullptr || width <= 0 || height <= 0) return 0;
  return b->CreateHost(width, height, title);
}

int32_t X11PumpEvents(int32_t timeoutMilliseconds) {
  CX11Backend* b = Active();
  return b != nullptr ? b->Pump(timeoutMilliseconds) : 0;
}

void X11Sync() {
  if (CX11Backend* b = Active()) XSync(b->Dpy, False);
}

bool X11ReadWindow(WindowHandle window, CRgbImage* out) {
  CX11Backend* b = Active();
  return b != nullptr && out != nullptr && b->Read(window, out);
}
