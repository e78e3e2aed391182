// kivo-play's top-level X11 window, the host window the plug-in's view opens
// in. It has its own display connection; the module keeps another for its
// editor, served from the instance's idle call.
#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

class CHostWindow {
 public:
  CHostWindow() = default;
  ~CHostWindow() { Close(); }
  CHostWindow(const CHostWindow&) = delete;
  CHostWindow& operator=(const CHostWindow&) = delete;

  // Opens the display ($DISPLAY) and maps a window of the client size with
  // the title. An empty text on success, else the error.
  std::string Open(int32_t width, int32_t height, const char* title);
  void Close();
  // The native window (an X window id) for the view.
  void* GetNative() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(Win)); }
  // Handles this window's events, waiting up to `milliseconds` for one;
  // false once the window was closed (by the window manager's close button
  // or destroyed).
  bool Pump(int32_t milliseconds);

 private:
  _XDisplay* Dpy = nullptr;
  unsigned long Win = 0;
  unsigned long DeleteAtom = 0;
  bool Closed = false;
};
