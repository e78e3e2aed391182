// The window layer on X11 (Xlib): our windows are children of a foreign
// parent window (the host's), drawn by presenting 24-bit buffers through a
// 32-bit image; Expose, buttons, the wheel (buttons 4 and 5), motion and keys
// become the layer's messages and hook calls; timers run on the monotonic
// clock from the event loop that the host pumps on its user-interface thread.
#pragma once

#include <cstdint>

#include "platform/headless_driver.h"
#include "platform/window_system.h"

// Switches the window layer to X11 on the display (null: $DISPLAY); false,
// and the layer unchanged, when the display cannot be opened. Windows made
// before are not moved over: switch first.
bool UseX11Backend(const char* displayName);
bool IsX11BackendActive();
// For a module whose host hands it a native parent window: switches the
// layer to X11 on $DISPLAY when the layer is still headless without windows
// and `parent` is a window of that display. True when the layer is on X11
// (now or before). The host pumps the events with X11PumpEvents from its
// idle call.
bool UseX11BackendForParent(WindowHandle parent);
// A top-level window for a host that has none of its own (kivo-play, tests).
WindowHandle X11CreateHostWindow(int32_t width, int32_t height, const char* title);
// Handles pending events and due timers, waiting up to `timeoutMilliseconds`
// for more; returns the number of events handled.
int32_t X11PumpEvents(int32_t timeoutMilliseconds);
// Waits until the server has carried out every request sent so far.
void X11Sync();
// What the window shows, read back from the server, as RGB.
bool X11ReadWindow(WindowHandle window, CRgbImage* out);
