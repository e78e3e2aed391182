/*
 * Gives each plug-in editor a child window and routes the window's messages and keystrokes to that
 * editor. Create counts the window, stores the editor as its user data and enters it in a shared
 * table; Close undoes these steps. WindowProc and KeyboardHook are static, so they find their
 * editor again through the table or the focus, then pass input on to its GUIHead. The window class
 * and the single keyboard hook are shared too, and go when the count returns to zero.
 */
#include "gui/base_wnd.h"

#include <algorithm>

#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"

namespace {

// Shared by every editor of every instance; user-interface thread only.
int32_t gWindowCount = 0;
WindowHandle gWindowTable[CBaseWnd::kTableSlots] = {};
HookHandle gKeyboardHook = 0;

bool InTable(WindowHandle window) {
  if (window == 0) return false;
  return std::find(std::begin(gWindowTable), std::end(gWindowTable), window) != std::end(gWindowTable);
}

void RemoveFromTable(WindowHandle window) {
  for (WindowHandle& slot : gWindowTable)
    if (slot == window) slot = 0;
}

// The registration that the last window takes with it.
void ReleaseRegistration() {
  // With two windows open, the first close takes the count from 2 to 1 and stops here; the second
  // reaches 0 and tears down.
  if (--gWindowCount > 0) return;
  gWindowCount = 0;
  if (gKeyboardHook != 0) RemoveKeyboardHook(gKeyboardHook);
  gKeyboardHook = 0;
  UnregisterWindowClass(CBaseWnd::kClassName);
}

GUIHead* HeadOf(WindowHandle window) {
  auto* editor = static_cast<CVSTEditorKIVO*>(GetWindowUserData(window));
  return editor != nullptr ? editor->GetHead() : nullptr;
}

// The cast keeps the sign: a low word of 0xFFF6 becomes -10, as happens when a captured drag
// leaves the window to the left.
int16_t Low16(uintptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t High16(uintptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

}  // namespace

WindowHandle CBaseWnd::Create(int32_t x, int32_t y, int32_t width, int32_t height, WindowHandle parent,
                              CVSTEditorKIVO* editor) {
  ClientWidth = width;
  ClientHeight = height;
  // The count rises before the window exists, so a failed creation has to give it back through
  // ReleaseRegistration.
  if (++gWindowCount == 1) RegisterWindowClass(kClassName, &CBaseWnd::WindowProc);
  Window = CreateChildWindow(kClassName, "KIVO", parent, x, y, width, height);
  if (Window == 0) {
    ReleaseRegistration();
    return 0;
  }
  SetWindowUserData(Window, editor);
  // A full table leaves the window out: it then reaches its editor only
  // through the focus rule.
  for (WindowHandle& slot : gWindowTable)
    if (slot == 0) {
      slot = Window;
      break;
    }
  // The hook belongs to the window created last.
  if (gKeyboardHook != 0) RemoveKeyboardHook(gKeyboardHook);
  gKeyboardHook = InstallKeyboardHook(&CBaseWnd::KeyboardHook);
  if (gKeyboardHook == 0) {
    // Undo everything: a failed open leaves no window behind.
    Close();
    return 0;
  }
  return Window;
}

void CBaseWnd::Close() {
  if (Window == 0) return;
  if (TimerRunning) StopTimer(Window, TimerId);
  TimerRunning = false;
  // Table entry and user data go before DestroyWindow, so messages sent during destruction can no
  // longer find this editor.
  RemoveFromTable(Window);
  SetWindowUserData(Window, nullptr);
  if (GetCapture() == Window) ReleaseCapture();
  DestroyWindow(Window);
  Window = 0;
  ReleaseRegistration();
}

void CBaseWnd::StartTimer(uint32_t id, uint32_t milliseconds) {
  if (Window == 0) return;
  // The global function is meant; without the :: the method would call itself. The result tells
  // Close whether there is a timer to stop.
  TimerRunning = ::StartTimer(Window, id, milliseconds);
  TimerId = id;
}

void CBaseWnd::Paint(CUnifiedDC* surface, bool wholeWithoutUpdate) {
  if (Window == 0 || surface == nullptr) return;
  Rect r;
  if (GetUpdateRect(Window, &r)) {
    surface->Present(this, r.left, r.top, r.right, r.bottom);
    // Presenting does not clear the update region by itself; left invalid, the window would keep
    // receiving paint messages.
    ValidateWindow(Window);
  } else if (wholeWithoutUpdate) {
    surface->PresentAll(this);
  }
}

// Adopts an existing handle without counting it or entering it in the table; if the size query
// fails, the stored size stays.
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

int32_t CBaseWnd::GetWindowCount() { return gWindowCount; }

WindowHandle CBaseWnd::FindFocusWindow() {
  const WindowHandle focus = GetFocus();
  if (focus == 0) return 0;
  for (WindowHandle slot : gWindowTable) {
    if (slot == 0) continue;
    // Climbs from each editor window through its parents, so focus on a host frame around the
    // editor counts as well. If several editors share that ancestor, the earliest slot wins.
    for (WindowHandle w = slot; w != 0; w = GetParent(w))
      if (w == focus) return slot;
  }
  return 0;
}

int32_t CBaseWnd::TranslateKey(uint32_t virtualKey, uint32_t keyData) { return ::TranslateKey(virtualKey, keyData); }

intptr_t CBaseWnd::WindowProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const WindowHandle own = InTable(window) ? window : FindFocusWindow();
  auto* editor = own != 0 ? static_cast<CVSTEditorKIVO*>(GetWindowUserData(own)) : nullptr;
  if (editor == nullptr) return DefaultWindowProc(window, message, wparam, lparam);
  const int32_t x = Low16(static_cast<uintptr_t>(lparam));
  const int32_t y = High16(static_cast<uintptr_t>(lparam));
  GUIHead* head = editor->GetHead();
  const uint32_t flags = static_cast<uint32_t>(wparam & 0xFFFF);
  switch (message) {
    case kMsgEnable:
      return 1;
    case kMsgPaint:
      editor->GetWindow().Paint(&editor->GetSurface());
      break;
    case kMsgContextMenu: {
      int32_t cx = x, cy = y;
      // This message carries screen coordinates, unlike the mouse button and move messages, so
      // they are converted first.
      ScreenToClient(window, &cx, &cy);
      if (head != nullptr) head->OnContextMenu(cx, cy, flags);
      break;
    }
    case kMsgTimer:
      if (wparam == kEditorTimerId) editor->idle();
      break;
    case kMsgMouseMove:
      if (head != nullptr) head->OnMouseMove(flags, x, y);
      break;
    case kMsgLButtonDown:
      // Capture keeps moves and the button release coming while a drag is outside the window.
      SetCapture(window);
      if (head != nullptr) head->OnMouseDown(flags, x, y);
      break;
    case kMsgLButtonUp:
      if (head != nullptr) head->OnMouseUp(flags, x, y);
      ReleaseCapture();
      break;
    case kMsgMouseWheel: {
      // The signed high word holds the wheel travel: 0xFF88 is -120, which becomes a page-down
      // key, or cursor-down with the middle button held.
      const int32_t delta = High16(wparam);
      uint32_t key;
      if (flags & kMouseMiddleButton)
        key = delta > 0 ? kVkUp : kVkDown;
      else
        key = delta > 0 ? kVkPrior : kVkNext;
      if (head != nullptr) head->OnKey(key, 0, 0);
      break;
    }
    default:
      break;
  }
  return DefaultWindowProc(window, message, wparam, lparam);
}

intptr_t CBaseWnd::KeyboardHook(int32_t code, uintptr_t virtualKey, intptr_t keyData) {
  // Windows requires negative codes to be passed on unprocessed.
  if (code >= 0) {
    const WindowHandle focus = FindFocusWindow();
    GUIHead* head = focus != 0 ? HeadOf(focus) : nullptr;
    if (head != nullptr) {
      const uint32_t data = static_cast<uint32_t>(keyData);
      // Releases never reach the host while the editor has the focus.
      if (data & kKeyDataReleased) return 1;
      const int32_t character = TranslateKey(static_cast<uint32_t>(virtualKey), data);
      // A key the head does not take falls through to the next hook, and so can still reach the
      // host.
      if (head->OnKey(static_cast<uint32_t>(virtualKey), character, data)) return 1;
    }
  }
  return CallNextHook(gKeyboardHook, code, virtualKey, keyData);
}
