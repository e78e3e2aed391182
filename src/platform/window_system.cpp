// The backend-independent half of the window layer: classes, windows and
// their user data, the hook chain, timers, capture, focus and update
// rectangles. The backend makes native windows and shows pixels.
#include "platform/window_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/headless_driver.h"
#include "platform/window_backend.h"

namespace {

// Keeps the window layer's bookkeeping in one lazily built state object and asks the installed
// backend for whatever touches a native window, the pointer or the clock. A class registered by
// name supplies the procedure for windows made from it, and later calls find a window's record by
// its handle. Input comes in through the Deliver functions: keys run down the hook chain, while
// mouse events become messages for the capturing window or the target. Invalidated rectangles
// merge in the record until the window is validated. Nothing here is locked, so the calls must
// stay on one thread.
struct WindowClass {
  std::string Name;
  WindowProc Proc;
};

struct Hook {
  HookHandle Handle;
  KeyboardHookProc Proc;
};

// Window and id together identify a timer, so two windows can use the same id. Due is an absolute
// time on the backend's clock, not a remaining delay.
struct Timer {
  WindowHandle Window;
  uintptr_t Id;
  uint32_t Period;
  uint64_t Due;
};

struct WindowState {
  std::unique_ptr<CWindowBackend> Backend;
  std::vector<WindowClass> Classes;
  std::map<WindowHandle, WindowRecord> Windows;
  std::vector<Hook> Hooks;  // the last installed first in the chain
  // Hook and DIB handles count up from 1, which keeps 0 free to mean failure. ResetWindowSystem
  // leaves both counters running, so a handle kept from before a reset does not match a newer
  // object.
  HookHandle NextHook = 1;
  std::vector<Timer> Timers;
  std::map<DibHandle, DibRecord> Dibs;
  DibHandle NextDib = 1;
  WindowHandle Capture = 0;
  WindowHandle Focus = 0;
  bool KeysHeld[256] = {};
  int32_t KeysToHost = 0;
};

// The first call builds the state and gives it the headless backend, so callers can use Backend
// without a null check.
WindowState& State() {
  static WindowState state;
  if (!state.Backend) state.Backend = MakeHeadlessBackend();
  return state;
}

// The pointer goes into the Classes vector and holds only until a class is added or removed.
const WindowClass* FindClass(const char* name) {
  for (const WindowClass& c : State().Classes)
    if (c.Name == name) return &c;
  return nullptr;
}

// Rounds a row up to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4
// words, or 16 bytes for 15 bytes of pixels.
int32_t RowBytes(int32_t width, int32_t bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

// The pointer goes into a map node, so adding or destroying other windows leaves it valid. It
// dangles once this window is destroyed, which a window procedure may do during a message.
WindowRecord* FindWindowRecord(WindowHandle window) {
  auto& windows = State().Windows;
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : &it->second;
}

size_t CountOurWindows() { return State().Windows.size(); }

// Replaces the backend and deletes the one before. Window records are not touched, so existing
// handles would still be those of the old backend; switch while no windows exist.
void SetWindowBackend(CWindowBackend* backend) {
  WindowState& s = State();
  s.Backend.reset(backend != nullptr ? backend : MakeHeadlessBackend().release());
}

CWindowBackend* GetWindowBackend() { return State().Backend.get(); }

bool RegisterWindowClass(const char* name, WindowProc proc) {
  if (name == nullptr || proc == nullptr || FindClass(name) != nullptr) return false;
  State().Classes.push_back({name, proc});
  return true;
}

bool UnregisterWindowClass(const char* name) {
  WindowState& s = State();
  if (name == nullptr) return false;
  // A class stays registered while any record carries its name, so its windows must be destroyed
  // first.
  for (const auto& [handle, record] : s.Windows)
    if (record.ClassName == name) return false;
  auto it = std::find_if(s.Classes.begin(), s.Classes.end(), [&](const WindowClass& c) { return c.Name == name; });
  if (it == s.Classes.end()) return false;
  s.Classes.erase(it);
  return true;
}

WindowHandle CreateChildWindow(const char* className, const char* /*caption*/, WindowHandle parent, int32_t x,
                               int32_t y, int32_t width, int32_t height) {
  const WindowClass* c = className != nullptr ? FindClass(className) : nullptr;
  if (c == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  WindowRecord record;
  record.Parent = parent;
  record.Proc = c->Proc;
  record.ClassName = c->Name;
  record.X = x;
  record.Y = y;
  record.Width = width;
  record.Height = height;
  // The backend gets the record before it has a handle or a place in the table, so CreateNative
  // can use the position, size and parent but cannot look the window up. On failure nothing has
  // been stored yet.
  WindowHandle handle = State().Backend->CreateNative(record);
  if (handle == 0) return 0;
  record.Handle = handle;
  // A new window starts with its whole client area pending, so its first paint covers everything.
  record.Update = {0, 0, width, height};
  record.UpdatePending = true;
  State().Windows[handle] = record;
  return handle;
}

// The order matters: timers, capture and focus are taken off the window while its record still
// exists, then the backend frees its native side using that record, and the erase comes last
// because it invalidates the pointer.
bool DestroyWindow(WindowHandle window) {
  WindowState& s = State();
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr) return false;
  std::erase_if(s.Timers, [&](const Timer& t) { return t.Window == window; });
  if (s.Capture == window) ReleaseCapture();
  if (s.Focus == window) s.Focus = 0;
  s.Backend->DestroyNative(*record);
  s.Windows.erase(window);
  return true;
}

bool IsOurWindow(WindowHandle window) { return FindWindowRecord(window) != nullptr; }

void SetWindowUserData(WindowHandle window, void* data) {
  if (WindowRecord* record = FindWindowRecord(window)) record->UserData = data;
}

void* GetWindowUserData(WindowHandle window) {
  WindowRecord* record = FindWindowRecord(window);
  return record != nullptr ? record->UserData : nullptr;
}

// Runs the procedure synchronously. The record is not used after the call, so a procedure may
// destroy its own window. An unknown window gives 0, which looks the same as a procedure that
// returned 0.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr || record->Proc == nullptr) return 0;
  return record->Proc(window, message, wparam, lparam);
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t /*wparam*/, intptr_t /*lparam*/) {
  // A paint that nobody handled counts as handled, so it is not asked for again.
  if (message == kMsgPaint) ValidateWindow(window);
  return 0;
}

HookHandle InstallKeyboardHook(KeyboardHookProc proc) {
  WindowState& s = State();
  if (proc == nullptr || !s.Backend->CanInstallHook() || HeadlessHookFailurePending()) return 0;
  HookHandle handle = s.NextHook++;
  s.Hooks.insert(s.Hooks.begin(), {handle, proc});
  return handle;
}

bool RemoveKeyboardHook(HookHandle hook) {
  auto& hooks = State().Hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.Handle == hook; });
  if (it == hooks.end()) return false;
  hooks.erase(it);
  return true;
}

// Finds the caller's own hook and calls the one after it, which was installed earlier. With hooks
// installed as 1, 2, 3 the chain is 3, 2, 1: hook 2 passes on to 1, and 1 passes on to the host. A
// handle that is no longer in the chain also counts as the end.
intptr_t CallNextHook(HookHandle hook, int32_t code, uintptr_t virtualKey, intptr_t keyData) {
  auto& hooks = State().Hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.Handle == hook; });
  if (it != hooks.end()) ++it;
  if (it == hooks.end()) {
    ++State().KeysToHost;  // past the last hook: the host has it
    return 0;
  }
  return it->Proc(code, virtualKey, keyData);
}

bool DeliverKey(uint32_t virtualKey, uint32_t keyData) {
  WindowState& s = State();
  // The held state changes before the hooks run, so a hook that calls TranslateKey or IsKeyHeld
  // already sees this key's new state.
  s.KeysHeld[virtualKey & 0xFF] = (keyData & kKeyDataReleased) == 0;
  if (s.Hooks.empty()) {
    ++s.KeysToHost;
    return false;
  }
  // Only the first hook is called here; the others run if it calls CallNextHook. The cast through
  // int32_t carries bit 31 into the sign, so a key release reaches the hook as negative key data.
  return s.Hooks.front().Proc(0, virtualKey, static_cast<intptr_t>(static_cast<int32_t>(keyData))) != 0;
}

int32_t GetKeysPassedToHost() { return State().KeysToHost; }

bool IsKeyHeld(uint32_t virtualKey) { return State().KeysHeld[virtualKey & 0xFF]; }

// Shift is the one modifier consulted. Letters have virtual keys equal to their capitals, so
// adding 32 gives the small letter: 0x41 'A' becomes 0x61 'a'. Digits index the shifted row, so
// Shift with '1' gives '!'. Keypad digits ignore Shift.
int32_t TranslateKey(uint32_t virtualKey, uint32_t /*keyData*/) {
  const bool shift = IsKeyHeld(kVkShift);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<int32_t>(shift ? virtualKey : virtualKey + 32);
  if (virtualKey >= '0' && virtualKey <= '9') {
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? kShifted[virtualKey - '0'] : static_cast<int32_t>(virtualKey);
  }
  if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) return static_cast<int32_t>('0' + virtualKey - kVkNumpad0);
  struct KeyChar {
    uint32_t Key;
    char Plain, Shifted;
  };
  static const KeyChar kKeys[] = {
      {kVkSpace, ' ', ' '},          {kVkReturn, '\r', '\r'},       {kVkBack, '\b', '\b'},
      {kVkTab, '\t', '\t'},          {kVkEscape, 27, 27},           {kVkMultiply, '*', '*'},
      {kVkAdd, '+', '+'},            {kVkSubtract, '-', '-'},       {kVkDecimal, '.', '.'},
      {kVkDivide, '/', '/'},         {kVkOemSemicolon, ';', ':'},   {kVkOemPlus, '=', '+'},
      {kVkOemComma, ',', '<'},       {kVkOemMinus, '-', '_'},       {kVkOemPeriod, '.', '>'},
      {kVkOemSlash, '/', '?'},       {kVkOemTilde, '`', '~'},       {kVkOemOpenBracket, '[', '{'},
      {kVkOemBackslash, '\\', '|'},  {kVkOemCloseBracket, ']', '}'}, {kVkOemQuote, '\'', '"'},
  };
  for (const KeyChar& k : kKeys)
    if (k.Key == virtualKey) return shift ? k.Shifted : k.Plain;
  return 0;
}

bool StartTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) {
  if (!IsOurWindow(window)) return false;
  StopTimer(window, id);
  // A period of at least 1 keeps the remainder in FireDueTimers from dividing by zero.
  uint32_t period = std::max<uint32_t>(milliseconds, 1);
  State().Timers.push_back({window, id, period, GetTimeMilliseconds() + period});
  return true;
}

bool StopTimer(WindowHandle window, uintptr_t id) {
  return std::erase_if(State().Timers, [&](const Timer& t) { return t.Window == window && t.Id == id; }) > 0;
}

uint64_t GetTimeMilliseconds() { return State().Backend->NowMilliseconds(); }

int32_t FireDueTimers() {
  int32_t fired = 0;
  // The time is read once per pass. A timer that a handler starts is due at least 1 ms later than
  // this value, so it waits for a later pass and a handler restarting its own timer cannot keep
  // the loop going.
  const uint64_t now = GetTimeMilliseconds();
  // A timer's handler may start or stop timers: look each one up again.
  for (size_t i = 0; i < State().Timers.size(); ++i) {
    // The next due time keeps the timer's original rhythm. With a period of 100, due at 1000 and
    // looked at when now is 1250, it is 250 late, so Due becomes 1250 + 100 - 50 = 1300. It must
    // be set before the message goes out, since the handler may change the vector and leave this
    // reference dangling.
    Timer& t = State().Timers[i];
    if (t.Due > now) continue;
    // One message however late it is, as window timers do.
    t.Due = now + t.Period - (now - t.Due) % t.Period;
    ++fired;
    SendWindowMessage(t.Window, kMsgTimer, t.Id, 0);
  }
  return fired;
}

WindowHandle SetCapture(WindowHandle window) {
  WindowState& s = State();
  WindowHandle previous = s.Capture;
  WindowRecord* record = FindWindowRecord(window);
  // A handle without a record, 0 included, leaves the capture where it is; ReleaseCapture is the
  // way to end it.
  if (record == nullptr) return previous;
  if (previous != window) s.Backend->Grab(*record);
  s.Capture = window;
  return previous;
}

bool ReleaseCapture() {
  WindowState& s = State();
  if (s.Capture != 0) s.Backend->Ungrab();
  s.Capture = 0;
  return true;
}

WindowHandle GetCapture() { return State().Capture; }

WindowHandle GetFocus() { return State().Focus; }

// Any handle is accepted, also a host window's or 0, because focus may go back to a window that
// has no record here.
WindowHandle SetFocus(WindowHandle window) {
  WindowState& s = State();
  WindowHandle previous = s.Focus;
  s.Focus = window;
  s.Backend->Focus(window);
  return previous;
}

WindowHandle GetParent(WindowHandle window) {
  if (window == 0) return 0;
  if (WindowRecord* record = FindWindowRecord(window)) return record->Parent;
  return State().Backend->ForeignParent(window);
}

bool ScreenToClient(WindowHandle window, int32_t* x, int32_t* y) {
  int32_t ox = 0, oy = 0;
  if (x == nullptr || y == nullptr || !State().Backend->ScreenOrigin(window, &ox, &oy)) return false;
  *x -= ox;
  *y -= oy;
  return true;
}

bool GetClientRect(WindowHandle window, Rect* out) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr || out == nullptr) return false;
  *out = {0, 0, record->Width, record->Height};
  return true;
}

bool SetClientSize(WindowHandle window, int32_t width, int32_t height) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  record->Width = width;
  record->Height = height;
  State().Backend->ResizeNative(*record);
  // The new size must be in the record before this call, since a null rectangle is taken from the
  // record's width and height.
  return InvalidateRect(window, nullptr);
}

bool InvalidateRect(WindowHandle window, const Rect* rect) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr) return false;
  // The rectangle is clipped to the client area, and an empty result succeeds without changing
  // anything. Otherwise it grows to the bounding box of the old and new areas: (0, 0, 10, 10)
  // joined with (50, 50, 60, 60) gives (0, 0, 60, 60).
  Rect r = rect != nullptr ? *rect : Rect{0, 0, record->Width, record->Height};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, record->Width);
  r.bottom = std::min(r.bottom, record->Height);
  if (r.left >= r.right || r.top >= r.bottom) return true;
  if (record->UpdatePending) {
    r.left = std::min(r.left, record->Update.left);
    r.top = std::min(r.top, record->Update.top);
    r.right = std::max(r.right, record->Update.right);
    r.bottom = std::max(r.bottom, record->Update.bottom);
  }
  record->Update = r;
  record->UpdatePending = true;
  return true;
}

bool GetUpdateRect(WindowHandle window, Rect* out) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr || !record->UpdatePending) {
    if (out != nullptr) *out = {};
    return false;
  }
  if (out != nullptr) *out = record->Update;
  return true;
}

bool ValidateWindow(WindowHandle window) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr) return false;
  record->UpdatePending = false;
  record->Update = {};
  return true;
}

bool SetWindowCursor(WindowHandle window, int32_t shape) {
  WindowRecord* record = FindWindowRecord(window);
  if (record == nullptr) return false;
  // The range check also protects backends that use the shape as an array index.
  record->Cursor = (shape >= 0 && shape < kCursorShapeCount) ? shape : kCursorArrow;
  State().Backend->ApplyCursor(*record);
  return true;
}

int32_t GetWindowCursor(WindowHandle window) {
  WindowRecord* record = FindWindowRecord(window);
  return record != nullptr ? record->Cursor : -1;
}

DibHandle CreateDIBSection(WindowHandle /*window*/, const BitmapInfoHeader* header, void** pixels) {
  if (pixels != nullptr) *pixels = nullptr;
  if (header == nullptr || pixels == nullptr) return 0;
  const int32_t bits = header->BitCount;
  // A negative height, which in a BMP header means top-down rows, is refused, so the presenting
  // code can rely on bottom-up rows. The limits also bound the buffer at 16384 x 16384 x 4 bytes,
  // with a stride that fits int32_t.
  if (header->Width < 1 || header->Width > 16384 || header->Height < 1 || header->Height > 16384 ||
      (bits != 8 && bits != 24 && bits != 32))
    return 0;
  DibRecord dib;
  dib.Header = *header;
  dib.Stride = RowBytes(header->Width, bits);
  dib.Pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(dib.Stride) * header->Height, 1));
  if (dib.Pixels == nullptr) return 0;
  WindowState& s = State();
  DibHandle handle = s.NextDib++;
  s.Dibs[handle] = dib;
  *pixels = dib.Pixels;
  return handle;
}

bool DeleteDIBSection(DibHandle dib) {
  auto& dibs = State().Dibs;
  auto it = dibs.find(dib);
  if (it == dibs.end()) return false;
  std::free(it->second.Pixels);
  dibs.erase(it);
  return true;
}

bool PresentPixels(WindowHandle window, DibHandle dib, int32_t x, int32_t y, int32_t width, int32_t height) {
  WindowState& s = State();
  WindowRecord* record = FindWindowRecord(window);
  auto it = s.Dibs.find(dib);
  if (record == nullptr || it == s.Dibs.end() || it->second.Header.BitCount != 24) return false;
  const DibRecord& d = it->second;
  // The area is clipped to the window and to the bitmap, with the same coordinates in both. For x
  // = -5 and width = 20 the columns 0 to 14 remain. An empty area counts as success without
  // reaching the backend.
  Rect area{std::max(x, 0), std::max(y, 0), 0, 0};
  area.right = std::min({x + width, record->Width, d.Header.Width});
  area.bottom = std::min({y + height, record->Height, d.Header.Height});
  if (area.left >= area.right || area.top >= area.bottom) return true;
  s.Backend->Present(*record, d, area);
  return true;
}

void DeliverMouse(WindowHandle target, uint32_t message, uint32_t flags, int32_t x, int32_t y) {
  WindowHandle to = State().Capture != 0 ? State().Capture : target;
  if (to != target) {
    // Coordinates relative to the capturing window.
    int32_t tx = 0, ty = 0, cx = 0, cy = 0;
    // The point moves from the target's client area to the capturing window's by way of the
    // screen. With the target at screen x 100 and the capturing window at 40, x = 5 becomes 65. If
    // either origin is unavailable the point stays as it was.
    if (State().Backend->ScreenOrigin(target, &tx, &ty) && State().Backend->ScreenOrigin(to, &cx, &cy)) {
      x += tx - cx;
      y += ty - cy;
    }
  }
  // x goes into the low 16 bits and y into the next 16. The receiver must read each half as
  // signed, because captured coordinates can be negative: -3 is stored as 0xFFFD.
  const intptr_t lparam = static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
  SendWindowMessage(to, message, flags, lparam);
}

// The position is passed on unchanged even under capture, unlike in DeliverMouse. The signed delta
// fills the upper half of wparam, so -120 is stored as 0xFF88.
void DeliverWheel(WindowHandle target, int32_t delta, uint32_t flags, int32_t x, int32_t y) {
  const uintptr_t wparam = (flags & 0xFFFF) | ((static_cast<uint32_t>(delta) & 0xFFFF) << 16);
  const intptr_t lparam = static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
  SendWindowMessage(State().Capture != 0 ? State().Capture : target, kMsgMouseWheel, wparam, lparam);
}

void ResetWindowSystem() {
  // Windows go first, through DestroyWindow, while the backend that made them is still installed;
  // the backend is replaced at the very end.
  WindowState& s = State();
  while (!s.Windows.empty()) DestroyWindow(s.Windows.begin()->first);
  for (auto& [handle, dib] : s.Dibs) std::free(dib.Pixels);
  s.Dibs.clear();
  s.Classes.clear();
  s.Hooks.clear();
  s.Timers.clear();
  s.Capture = 0;
  s.Focus = 0;
  std::fill(std::begin(s.KeysHeld), std::end(s.KeysHeld), false);
  s.KeysToHost = 0;
  s.Backend = MakeHeadlessBackend();
}
