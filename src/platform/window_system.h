// The editor's window layer: child windows of a host window, their user
// data, timers, mouse capture and focus, the thread keyboard-hook chain, key
// translation, update rectangles, cursor shapes, pixel buffers shown in a
// window (DIB sections and PresentPixels) and the module's bitmap resources.
//
// Two backends sit behind these calls: the headless one (always there; a
// 24-bit framebuffer per window, time moves only when a test advances it,
// input comes from headless_driver.h) and X11 (x11_backend.h), chosen with
// UseX11Backend. All calls belong to the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_defs.h"

// Any window: ours or the host's. 0 is none.
using WindowHandle = uintptr_t;
// A pixel buffer made for showing in a window (CreateDIBSection).
using DibHandle = uintptr_t;
// An installed keyboard hook.
using HookHandle = uintptr_t;

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// code >= 0: a key event (virtual key, key data); returns nonzero to swallow it.
using KeyboardHookProc = intptr_t (*)(int32_t code, uintptr_t virtualKey, intptr_t keyData);

// Window classes: a name and its window procedure. Registering a name twice
// fails; unregistering a class whose windows still exist fails.
bool RegisterWindowClass(const char* name, WindowProc proc);
bool UnregisterWindowClass(const char* name);

// A visible child window of `parent` at (x, y) with a client area of
// width x height; 0 when the class is unknown, the size is not positive or
// the backend cannot make it.
WindowHandle CreateChildWindow(const char* className, const char* caption, WindowHandle parent, int32_t x,
                               int32_t y, int32_t width, int32_t height);
// Destroys one of our windows (its timers stop, capture and focus leave it).
bool DestroyWindow(WindowHandle window);
bool IsOurWindow(WindowHandle window);

void SetWindowUserData(WindowHandle window, void* data);
void* GetWindowUserData(WindowHandle window);

// Calls the window's procedure directly.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// What a window procedure returns for messages it does not handle itself.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The thread keyboard hook chain: the hook installed last sees a key first
// and passes it on with CallNextHook; past the last hook the key reaches the
// host. InstallKeyboardHook returns 0 when it cannot install the hook.
HookHandle InstallKeyboardHook(KeyboardHookProc proc);
bool RemoveKeyboardHook(HookHandle hook);
intptr_t CallNextHook(HookHandle hook, int32_t code, uintptr_t virtualKey, intptr_t keyData);
// The character a key gives with the keyboard state of the last key events
// (Shift held or not), 0 for keys without one.
int32_t TranslateKey(uint32_t virtualKey, uint32_t keyData);
// Whether a key is held (Shift, Control, ...), from the last key events.
bool IsKeyHeld(uint32_t virtualKey);

// Timer `id` of a window fires kMsgTimer (wparam = id) every `milliseconds`;
// starting an id again restarts it.
bool StartTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds);
bool StopTimer(WindowHandle window, uintptr_t id);
// The layer's clock in milliseconds (headless: the driver's time).
uint64_t GetTimeMilliseconds();
// Delivers every timer that is due; returns how many fired.
int32_t FireDueTimers();

// Mouse capture: mouse events go to the capturing window wherever the pointer is.
WindowHandle SetCapture(WindowHandle window);  // returns the previous owner
bool ReleaseCapture();
WindowHandle GetCapture();

WindowHandle GetFocus();
WindowHandle SetFocus(WindowHandle window);  // returns the previous focus
// The parent of a window, ours or the host's; 0 at the top.
WindowHandle GetParent(WindowHandle window);

// Screen coordinates of a point to the window's client coordinates.
bool ScreenToClient(WindowHandle window, int32_t* x, int32_t* y);
bool GetClientRect(WindowHandle window, Rect* out);
// New client size; the position stays.
bool SetClientSize(WindowHandle window, int32_t width, int32_t height);

// The update rectangle: what must be shown again (Expose, InvalidateRect).
// GetUpdateRect gives false when nothing is pending.
bool InvalidateRect(WindowHandle window, const Rect* rect);  // null: the whole client area
bool GetUpdateRect(WindowHandle window, Rect* out);
// Marks the update rectangle as handled.
bool ValidateWindow(WindowHandle window);

// Cursor shapes 0 (hidden) .. 12 over the window; other numbers the arrow.
bool SetWindowCursor(WindowHandle window, int32_t shape);
int32_t GetWindowCursor(WindowHandle window);

// A pixel buffer of the header's size and depth (bottom-up rows, strides of
// multiples of 4) that can be shown in `window`; its memory goes to *pixels,
// zeroed. 0 when the header is not 1..16384 square of 8, 24 or 32 bits.
DibHandle CreateDIBSection(WindowHandle window, const BitmapInfoHeader* header, void** pixels);
bool DeleteDIBSection(DibHandle dib);
// Shows the rectangle (x, y, width, height) of a DIB section at the same
// position of the window's client area. 24-bit rows of B, G, R become the
// window's own pixel format here and nowhere else.
bool PresentPixels(WindowHandle window, DibHandle dib, int32_t x, int32_t y, int32_t width, int32_t height);

// The module's bitmap resources: a BITMAPINFOHEADER, its colour table and
// the pixels, in place. Null for an unknown id.
const uint8_t* FindBitmapResource(int32_t id, size_t* size);

// Test-only: destroys every window, hook, class and DIB section and returns
// to the headless backend at time 0.
void ResetWindowSystem();
