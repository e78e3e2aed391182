/*
 * Implements what the editor's widgets have in common (layout fields, parameter binding, hit
 * testing, captions, the MIDI controller box, dragging), plus the background, the placeholder and
 * the factory that makes a widget from its four-letter chunk ID. A widget is constructed and reset
 * by the factory, may then be filled by ReadRecord or CopyFrom, and needs its Surface and Head set
 * after any Reset, because Reset clears both. Parameter and controller values are not kept here
 * but read and written through Head. Painting runs from the dirty mark through IdleStep and Redraw
 * to the class's Draw, whose returned rectangle tells Head which widgets above must be drawn
 * again.
 */
#include "gui/gui_object.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "gui/button.h"
#include "gui/continous.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/edit_field.h"
#include "gui/gui_head.h"
#include "gui/widgets/song_sequencer.h"
#include "gui/widgets/step_sequencer.h"
#include "gui/widgets/ui_8d.h"
#include "gui/widgets/ui_about_box.h"
#include "gui/widgets/ui_keyboard.h"
#include "gui/widgets/uim_envelope.h"
#include "gui/widgets/ui_partial_editor.h"
#include "gui/widgets/ui_wave_editor.h"
#include "engine/master_record.h"
#include "params/pi_base.h"
#include "platform/global_data.h"
#include "platform/os_file.h"
#include "platform/os_system.h"
#include "platform/path_join.h"

namespace {

// The multisample editor's fields that belong to one key zone (the zone is
// the subindex): the two layers' samples, the keys and the loop points.
bool IsZoneField(int32_t field) { return (field >= 5 && field <= 8) || field == 13 || field == 14; }

// A widget whose keys name no descriptor targets nothing: the value glue
// ignores it, so it can never write a parameter (the default descriptor's
// keys would name part parameter 0, the synthesis type).
CIParameter UnboundDescriptor() {
  CIParameter d;
  d.Target = -1;
  d.Class = -1;
  d.Index = -1;
  d.Subindex = -1;
  return d;
}

}  // namespace

// Exactly four bytes are copied, so chunkId needs no terminator but must have four readable bytes.
// The layout fields get their starting values from Reset, which the factory calls after
// construction.
GUIObject::GUIObject(const char* chunkId) : Descriptor(UnboundDescriptor()) {
  std::memcpy(ChunkId, chunkId, 4);
  ChunkId[4] = 0;
}

// Leaves ChunkId and Descriptor alone, so a reset widget keeps its kind and its binding. It does
// forget its owner: until Surface and Head are set again the widget counts as invisible and draws
// nothing.
void GUIObject::Reset() {
  DialogId = 0;
  Layer = 2;
  PageMask = kAllPages;
  std::memset(Images, 0, sizeof(Images));
  X = 0;
  Y = 0;
  Width = 20;
  Height = 20;
  // A negative Red means the widget has no text colour of its own; GetTextColor then answers the
  // caller's colour.
  Font = Red = Green = Blue = -1;
  Focus = 0;
  ClearDirty();
  Surface = nullptr;
  Head = nullptr;
}

void GUIObject::MouseHover(int32_t, int32_t) {
  if (Surface != nullptr) Surface->SetCursorShape(kCursorArrow);
}

// The result may point into TooltipText, which the next call on the same widget overwrites, so a
// caller that keeps the text must copy it. It can also be null when the descriptor has no long
// name.
const char* GUIObject::GetTooltip(int32_t, int32_t) {
  if (Descriptor.Target != kTargetInstrument) return Descriptor.LongName;
  if (Descriptor.Class == kParamClassSampler && IsZoneField(Descriptor.Index)) {
    // The multisample editor's rows name their key zone.
    std::snprintf(TooltipText, sizeof(TooltipText), "Zone %d: %s", Descriptor.Subindex + 1,
                  Descriptor.LongName != nullptr ? Descriptor.LongName : "");
    return TooltipText;
  }
  if (Descriptor.Class != kParamClassMix) return Descriptor.LongName;
  // A mixer index holds the part above the low ten bits and the control number within them: 2049
  // is part 2, number 1, and is shown as "Part 3" because parts are counted from 1 on screen.
  const int32_t part = Descriptor.Index >> 10, number = Descriptor.Index & 1023;
  const char* what = Descriptor.LongName != nullptr && Descriptor.LongName[0] != 0 ? Descriptor.LongName
                                                                                   : Descriptor.ShortName;
  // Volume, mute and solo have no name of their own beyond the part's.
  if (number == PartMixer::kVolume) what = "Volume";
  if (number == PartMixer::kMute) what = "Mute";
  if (number == PartMixer::kSolo) what = "Solo";
  std::snprintf(TooltipText, sizeof(TooltipText), "Part %d: %s", part + 1, what != nullptr ? what : "");
  return TooltipText;
}

int32_t GUIObject::GetParameterMenu(CPIBase* parameters, int32_t, int32_t) {
  if (parameters == nullptr || Descriptor.Target != kTargetInstrument) return 0;
  return parameters->GetContextMenuId(Descriptor.Class, Descriptor.Index);
}

// A failed lookup still changes the widget: the former binding is replaced by the unbound
// descriptor, so no edit can reach the parameter it used to name.
bool GUIObject::Bind(int32_t parameterClass, int32_t index, int32_t subindex) {
  if (const CIParameter* found = FindParameter(parameterClass, index, subindex)) {
    Descriptor = *found;
    return true;
  }
  Descriptor = UnboundDescriptor();
  return false;
}

// The return value tells only whether a whole record was read; whether its keys named a parameter
// goes to bound, which may be null. A record with unknown keys is thus still a usable, unbound
// widget. After a short read neither the widget nor bound has been touched.
bool GUIObject::ReadRecord(OSFile& file, bool* bound) {
  // Fields after the chunk ID: 26 words.
  uint8_t bytes[52];
  if (file.Read(bytes, 1, sizeof(bytes)) != 1) return false;  // a record cut short is dropped
  // Words are little-endian and unsigned: the bytes 0x2C 0x01 give 300, and 0xFF 0xFF gives 65535,
  // not -1.
  auto word = [&](int k) { return static_cast<int32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  const int32_t parameterClass = word(0), index = word(1), subindex = word(2);
  // Must come before the fields are filled in, since it would wipe them. It also clears Surface
  // and Head, so the owner has to be set after reading.
  Reset();
  X = word(3);
  Y = word(4);
  Width = word(5);
  Height = word(6);
  // Sixteen page bits; pages 16 and above show no file widget.
  PageMask = word(7);
  DialogId = word(8);
  Layer = word(9);
  for (int k = 0; k < kWidgetImages; ++k) Images[k] = word(10 + k);
  const bool found = Bind(parameterClass, index, subindex);
  if (bound != nullptr) *bound = found;
  return true;
}

// Each bit of PageMask stands for one page: a mask of 5 shows the widget on pages 0 and 2. The
// page is reduced to 0..31 to keep the shift defined, so page 33 tests bit 1. A widget with a
// dialog number also needs that dialog to be the open one.
bool GUIObject::IsVisible() const {
  if (Head == nullptr) return false;
  const int32_t page = Head->GetPage() & 31;
  if (((static_cast<uint32_t>(PageMask) >> page) & 1u) == 0) return false;
  return DialogId == 0 || DialogId == Head->GetDialog();
}

// Right and bottom edges are exclusive: X 10 with Width 20 covers 10 to 29. ContainsPoint is asked
// last, so it sees only points inside the rectangle of a visible widget.
bool GUIObject::HitTestObject(int32_t x, int32_t y) {
  return IsVisible() && x >= X && x < X + Width && y >= Y && y < Y + Height && ContainsPoint(x, y);
}

// Layer 0, where the background lies, is skipped: its Draw restores the whole surface and would
// take the widgets above with it.
void GUIObject::Redraw() {
  if (Layer == 0 || !IsVisible() || Head == nullptr) return;
  const Rect drawn = Draw();
  // What lies above the widget is drawn again over it; the widget itself is
  // drawn once.
  Head->RedrawAbove(this, drawn);
  if (DialogId != 0) Head->PaintAll();
}

// A step either redraws or idles, so Idle waits while a redraw is due. A hidden widget loses its
// mark too, because Redraw returns without drawing and the mark is cleared afterwards.
void GUIObject::IdleStep() {
  if (IsDirty()) {
    Redraw();
    // A widget that draws nothing (no Draw of its own) is done all the same.
    ClearDirty();
  } else {
    Idle();
  }
}

// Only the right and bottom edges limit the corner; negative coordinates pass unchanged. In a
// client area 800 wide, a widget 40 wide asked to go to x 770 would end at 810, so it is put at
// 760.
GUIPoint GUIObject::ClampToWindow(int32_t x, int32_t y) const {
  Rect client{0, 0, 0, 0};
  if (Surface != nullptr && Surface->GetWindow() != nullptr) Surface->GetWindow()->GetClientArea(&client);
  GUIPoint p{x, y};
  if (!(x + Width < client.right)) p.x = client.right - Width;
  if (!(y + Height < client.bottom)) p.y = client.bottom - Height;
  return p;
}

// n counts from 1 while Images counts from 0, so image 1 is Images[0]. Numbers out of range, empty
// slots and images without width or pixels all give null, which leaves callers a single test.
CGLBitmap* GUIObject::GetUserImage(int32_t n) const {
  if (n < 1 || n > kWidgetImages || Images[n - 1] <= 0) return nullptr;
  CGLBitmapCache cache;
  CGLBitmap* image = cache.GetUserImage(Images[n - 1]);
  return image != nullptr && image->GetWidth() > 0 && image->GetPixels() != nullptr ? image : nullptr;
}

bool GUIObject::BlitImage(int32_t n) {
  CGLBitmap* image = GetUserImage(n);
  if (image == nullptr || Surface == nullptr) return false;
  Surface->Blit(kBlitCopy, GetRect(), image, 0, 0, 1.0f);
  return true;
}

const char* GUIObject::GetLabel() const {
  const char* label = Descriptor.GetShortName(Head != nullptr ? Head->GetCurrentPartType() : 0);
  return label != nullptr ? label : "";
}

// Red alone decides whether the widget has its own colour; a negative Green or Blue then counts as
// 0. The result is ordered 0x00BBGGRR: Red 255, Green 128, Blue -1 give 0x0080FF.
int32_t GUIObject::GetTextColor(int32_t otherwise) const {
  if (Red < 0 || Red >= 256) return otherwise;
  return (Red & 0xFF) | ((Green < 0 ? 0 : Green & 0xFF) << 8) | ((Blue < 0 ? 0 : Blue & 0xFF) << 16);
}

void GUIObject::FillWhiteBox() {
  if (Surface == nullptr) return;
  Surface->SetColor(0xFFFFFF);
  Surface->FillRectangle(GetRect(), 1.0f);
}

bool GUIObject::IsChunk(const char* id) const { return std::memcmp(ChunkId, id, 4) == 0; }
bool GUIObject::IsDialog() const { return IsChunk("DLOG"); }
bool GUIObject::IsEditField() const { return IsChunk("EDIT") || IsChunk("EDTS"); }

void GUIObject::SetEngineValue(int32_t type, int32_t index, float value) {
  if (Head != nullptr) Head->SetEditorValue(type, index, value);
}

float GUIObject::GetEngineValue(int32_t type, int32_t index) {
  return Head != nullptr ? Head->GetEditorValue(type, index) : 0.0f;
}

const char* GUIObject::GetEngineText(int32_t type, int32_t index) {
  return Head != nullptr ? Head->GetEditorText(type, index) : "";
}

// ---- Captions ----

void GUIObject::DrawCaption(int32_t left, int32_t top, int32_t right, int32_t lineTop, int32_t dx, int32_t dy,
                            const char* text, bool highlighted) {
  // The restored strip starts at lineTop but the text is drawn at top + dy. The caller has to make
  // the two agree, or the previous caption is not fully erased.
  if (Surface == nullptr || text == nullptr) return;
  Surface->GetFont().SelectFont(0);
  const int32_t line = Surface->GetFont().GetLineHeight();
  // Restoring brings back the window's background, which would cut a hole into a dialog's panel,
  // so widgets in a dialog leave this out.
  if (DialogId == 0)
    Surface->RestoreBackground(left, lineTop, right + 1, lineTop + line + 1, static_cast<uint32_t>(PageMask), nullptr,
                               false);
  Surface->SetColor(highlighted ? 0xB4FFFF : 0xF0F0F0);
  Surface->DrawString(left + (right - left) / 2 + dx, top + dy, text, kTextCenter | kTextTransparent, 2, 0);
}

Rect GUIObject::DrawValueCaption(int32_t left, int32_t right, int32_t lineTop, const char* first, const char* second,
                                 bool highlighted) {
  if (Surface == nullptr) return {0, 0, 0, 0};
  Surface->GetFont().SelectFont(0);
  const int32_t line = Surface->GetFont().GetLineHeight();
  // Five extra pixels on each side also erase text a little wider than the widget: left 100 and
  // right 140 cover 95 up to, but not including, 146. The area is returned so that a Draw can
  // report it as painted.
  const Rect covered{left - 5, lineTop, right + 5 + 1, lineTop + line + 1};
  if (DialogId == 0)
    Surface->RestoreBackground(covered.left, covered.top, covered.right, covered.bottom,
                               static_cast<uint32_t>(PageMask), nullptr, false);
  // The second text replaces the first only while highlighted; without a second text the first
  // stays, in the normal colour.
  const char* text = highlighted && second != nullptr ? second : first;
  Surface->SetColor(highlighted && second != nullptr ? 0xB4FFFF : 0xF0F0F0);
  if (text != nullptr)
    Surface->DrawString(left + (right - left) / 2, lineTop, text, kTextCenter | kTextTransparent, 2, 0);
  return covered;
}

void GUIObject::DrawTextAt(int32_t left, int32_t top, int32_t right, int32_t dx, int32_t dy, const char* text,
                           int32_t color) {
  if (Surface == nullptr || text == nullptr) return;
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(color);
  Surface->DrawString(left + dx, top + dy, text, kTextTransparent, 2, right - left);
}

// ---- MIDI controller box ----

bool GUIObject::ShowsMidiBox() const {
  return Head != nullptr && Head->ShowsMidiControllers() && (Descriptor.Flags & kParameterFlagMidiBox) != 0;
}

// Starts editing with the present assignment as text, or with an empty box when the controller is
// negative, meaning none. MidiFresh marks the number as untouched, so that the first key typed
// replaces it instead of adding to it.
void GUIObject::BeginMidiBox() {
  const int32_t controller = Head != nullptr ? Head->GetMidiController(Descriptor) : -1;
  MidiText[0] = 0;
  if (controller >= 0) std::snprintf(MidiText, sizeof(MidiText), "%d", controller % 1000);
  MidiCaret = static_cast<int32_t>(std::strlen(MidiText));
  MidiShown = controller;
  MidiFresh = 1;
}

bool GUIObject::MidiBoxKey(uint32_t virtualKey, int32_t character, uint32_t) {
  const bool printable = character >= 32 && character < 127;
  // The arrow keys are not in this test and leave MidiFresh set, so a digit typed after moving the
  // caret still replaces the whole number.
  if (MidiFresh && (printable || virtualKey == kVkBack || virtualKey == kVkDelete)) {
    MidiText[0] = 0;
    MidiCaret = 0;
    MidiFresh = 0;
  }
  int32_t length = static_cast<int32_t>(std::strlen(MidiText));
  if (MidiCaret > length) MidiCaret = length;
  bool handled = false;
  if (character >= '0' && character <= '9') {
    if (length < 3) {
      // The count includes the terminating zero. With "12" and the caret at 1, two bytes ("2" and
      // the zero) move right, and typing 5 gives "152" with the caret at 2.
      std::memmove(MidiText + MidiCaret + 1, MidiText + MidiCaret, static_cast<size_t>(length - MidiCaret + 1));
      MidiText[MidiCaret++] = static_cast<char>(character);
      handled = true;
    }
  } else if (virtualKey == kVkBack) {
    // Backspace at the start changes nothing but still counts as handled, so the key is not passed
    // on.
    if (MidiCaret > 0) {
      std::memmove(MidiText + MidiCaret - 1, MidiText + MidiCaret, static_cast<size_t>(length - MidiCaret + 1));
      --MidiCaret;
    }
    handled = true;
  } else if (virtualKey == kVkLeft) {
    if (MidiCaret > 0) --MidiCaret;
    handled = true;
  } else if (virtualKey == kVkRight) {
    if (MidiCaret < length) ++MidiCaret;
    handled = true;
  } else if (virtualKey == kVkDelete) {
    // Delete empties the whole number wherever the caret stands, unlike Backspace, which takes one
    // digit.
    MidiText[0] = 0;
    MidiCaret = 0;
    handled = true;
  }
  if (handled) Redraw();
  return handled;
}

Rect GUIObject::DrawMidiBox(int32_t x, int32_t y) {
  if (Surface == nullptr) return {0, 0, 0, 0};
  constexpr float kPi = 3.14159265f;
  Surface->SetColor(0xB4FFFF);
  Surface->DrawPie(0.0f, 2.0f * kPi, kPi / 16.0f, x, y, 8.0f, 0.9f);
  const bool focused = HasFocus();
  // Without the focus the number follows the assignment as it is now.
  const int32_t controller = Head != nullptr ? Head->GetMidiController(Descriptor) : -1;
  // With the focus, typed text survives repaints as long as the assignment equals MidiShown. If
  // the assignment changes during editing, the new number replaces what was typed.
  if (!focused || controller != MidiShown) {
    MidiText[0] = 0;
    if (controller >= 0) std::snprintf(MidiText, sizeof(MidiText), "%d", controller % 1000);
    MidiShown = controller;
  }
  const int32_t length = static_cast<int32_t>(std::strlen(MidiText));
  if (MidiCaret > length) MidiCaret = length;
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(0x000000);
  // The surface is shared with other widgets, so the former background colour is put back after
  // the text.
  const int32_t oldBack = Surface->SetTextBackColor(0xFFFFFF);
  const int32_t flags = focused && MidiFresh ? (kTextCenter | kTextRestore) : (kTextCenter | kTextTransparent);
  Surface->DrawEditString(x, y - 4, MidiText, focused ? MidiCaret : -1, flags, 2);
  Surface->SetTextBackColor(oldBack);
  return {0, 0, 0, 0};
}

// Remembers where inside the widget it was grabbed: with X at 40 and the mouse pressed at 100,
// DragX is 60, and a later MoveTo at 130 gives X 70. It has to be called for each selected widget
// before the first MoveTo.
void GUIObject::SetDragOffset(int32_t x, int32_t y) {
  DragX = (x & ~1) - X;
  DragY = (y & ~1) - Y;
}

// Each widget is clamped on its own, so a selection pushed against the window's edge closes up;
// the offsets stay as they were, so moving back spreads it out again. The result encloses both the
// old and the new place.
Rect GUIObject::MoveTo(int32_t x, int32_t y) {
  const Rect before = GetRect();
  const GUIPoint corner = ClampToWindow(x - DragX, y - DragY);
  X = corner.x;
  Y = corner.y;
  const Rect after = GetRect();
  return {std::min(before.left, after.left), std::min(before.top, after.top), std::max(before.right, after.right),
          std::max(before.bottom, after.bottom)};
}

// Copies position, dialog, focus and owner as well, so a caller making a new widget, such as
// PasteObject, must set its own values for these afterwards. Surface and Head are copied as
// pointers, shared with the source.
void GUIObject::CopyFrom(const GUIObject& other) {
  Descriptor = other.Descriptor;
  std::memcpy(ChunkId, other.ChunkId, sizeof(ChunkId));
  Layer = other.Layer;
  PageMask = other.PageMask;
  DialogId = other.DialogId;
  std::memcpy(Images, other.Images, sizeof(Images));
  X = other.X;
  Y = other.Y;
  Width = other.Width;
  Height = other.Height;
  Font = other.Font;
  Red = other.Red;
  Green = other.Green;
  Blue = other.Blue;
  Focus = other.Focus;
  // Dirty is atomic and cannot simply be assigned from another one. Relaxed order is enough for a
  // copy of the flag alone.
  Dirty.store(other.Dirty.load(std::memory_order_relaxed), std::memory_order_relaxed);
  Surface = other.Surface;
  Head = other.Head;
  DragX = other.DragX;
  DragY = other.DragY;
  MidiFresh = other.MidiFresh;
  MidiCaret = other.MidiCaret;
  MidiShown = other.MidiShown;
  std::memcpy(MidiText, other.MidiText, sizeof(MidiText));
}

// Shows a new selection at once by presenting just this widget's area, without a full repaint. The
// frame ends on the last pixel inside (X 10, Width 20 gives 29), whereas Present takes the edge
// beyond it, 30.
void GUIObject::DrawDesignFrame() {
  if (Surface == nullptr || Layer <= 0 || !IsVisible()) return;
  Draw();
  Surface->SetColor(0x00FF00);
  Surface->FrameRectangle(X, Y, X + Width - 1, Y + Height - 1);
  if (Surface->GetWindow() != nullptr) Surface->Present(Surface->GetWindow(), X, Y, X + Width, Y + Height);
}

// An empty box removes the assignment. MidiBoxKey lets in digits only, so other text is 0 to 999:
// up to 126 it is assigned, and a larger number such as 200 leaves the former assignment in place.
void GUIObject::EndMidiBox() {
  if (Head != nullptr) {
    if (MidiText[0] == 0) {
      Head->SetMidiController(Descriptor, -1);
    } else {
      const int32_t n = std::atoi(MidiText);
      if (n >= -1 && n <= 126) Head->SetMidiController(Descriptor, n);
    }
  }
  MidiCaret = 0;
}

// ---- Background ----

void GUIBackground::Reset() {
  GUIObject::Reset();
  // Has to follow the base Reset, which sets layer 2. Layer 0 also keeps the background out of
  // design frames and band selection.
  Layer = 0;
}

Rect GUIBackground::Draw() {
  if (Surface == nullptr) return {0, 0, 0, 0};
  const int32_t page = Head != nullptr ? Head->GetPage() : 0;
  CGLBitmap* image = nullptr;
  // The background has one image slot per page: page 3 shows Images[3]. A page beyond the slots,
  // an empty slot or an image of zero width sets a null background.
  if (page >= 0 && page < kWidgetImages && Images[page] != 0) {
    CGLBitmapCache cache;
    image = cache.GetUserImage(Images[page]);
    if (image != nullptr && image->GetWidth() == 0) image = nullptr;
  }
  // The image must be set before RestoreAll, which paints from it.
  Surface->SetBackground(image);
  Surface->SetColor(0x000000);
  ClearDirty();
  return Surface->RestoreAll();
}

void GUIBackground::MouseDown(uint32_t, int32_t x, int32_t y) {
  // The spot is measured from the window's corner, not from X and Y, so moving the background does
  // not move it.
  if (x >= 0 && x < 80 && y >= 0 && y < 40 && Head != nullptr) Head->ToggleAboutBox();
}

int32_t GUIBackground::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  return 399;
}

bool GUIBackground::MenuCommand(int32_t, int32_t command) {
  // "Help...": the manual in the data folder; the two web entries: the
  // maker's site (a setting); "About KIVO...": the about panel. The shell
  // layer reports what it cannot open.
  if (command == 0) {
    char path[kPathMax];
    if (PathJoin(path, sizeof(path), gGlobalData.InstallPath, "Manual.pdf")) COSystem::OpenDocument(path);
  } else if (command == 1 || command == 2) {
    COSystem::OpenWebPage(gGlobalData.WebAddress);
  } else if (command == 3 && Head != nullptr) {
    Head->ToggleAboutBox();
  }
  return true;
}

// ---- Placeholders ----

void GUIPlaceholder::Reset() {
  GUIObject::Reset();
  Layer = DefaultLayer;
}

Rect GUIPlaceholder::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  const Rect r = GetRect();
  Surface->SetColor(0x808080);
  Surface->FrameRectangle(r.left, r.top, r.right - 1, r.bottom - 1);
  return r;
}

bool GUIPlaceholder::KeyDown(uint32_t virtualKey, int32_t, uint32_t) {
  // Only continuous part parameters take the keys; switches and parameters with a value list have
  // no use for steps this small, and their keys go unhandled.
  if (Head == nullptr || Descriptor.Class != kParamClassPart || Descriptor.Target != kTargetInstrument ||
      Descriptor.DisplayKind == kDisplaySwitch || Descriptor.ValueList > 0)
    return false;
  float step = 0.0f;
  switch (virtualKey) {
    case kVkUp: step = 1.0f / 128.0f; break;
    case kVkDown: step = -1.0f / 128.0f; break;
    case kVkPrior: step = 1.0f / 8.0f; break;
    case kVkNext: step = -1.0f / 8.0f; break;
    default: return false;
  }
  // The clamp keeps a step within range: Page Up from 0.95 would give 1.075 and stores 1.0. The
  // key counts as handled even when the value is already at its limit.
  const float value = std::clamp(Head->GetFloat(Descriptor) + step, 0.0f, 1.0f);
  // Each key press is a complete gesture of its own, with the value set between its begin and its
  // end.
  Head->BeginGesture(Descriptor);
  Head->SetFloat(Descriptor, value);
  Head->EndGesture(Descriptor);
  return true;
}

// ---- Factory ----

namespace {

// A kind added to CreateGUIObject belongs here as well, or IsKnownChunkId denies it. An ID listed
// here without a class there becomes a placeholder.
constexpr const char* kChunkIds[] = {"BKGD", "BTTN", "DLOG", "EDIT", "TEXT", "KNOB", "SLCT", "EDTS", "SPIN",
                                     "WEDT", "KEYB", "MENV", "PICT", "SCTR", "STSQ", "SOSQ", "PBTN", "MWHL",
                                     "LMTR", "INFO", "PEDT", "UI8D", "SBPM", "SLDR", "ABOX"};

}  // namespace

// Compares four bytes, so the ID needs no terminator, but unlike CreateGUIObject it does not
// accept null.
bool IsKnownChunkId(const char* chunkId) {
  for (const char* id : kChunkIds)
    if (std::memcmp(id, chunkId, 4) == 0) return true;
  return false;
}

// Gives null for an unknown ID, such as the "----" that ChunkIdOfMenuNumber answers for a number
// without a widget kind; callers must test for it. The object is made with new and is the caller's
// to pass on, as InsertObject does with AppendObject.
GUIObject* CreateGUIObject(const char* chunkId) {
  if (chunkId == nullptr) return nullptr;
  auto is = [chunkId](const char* id) { return std::memcmp(chunkId, id, 4) == 0; };
  GUIObject* object = nullptr;
  if (is("BKGD"))
    object = new GUIBackground();
  else if (is("BTTN"))
    object = new GUIButton();
  else if (is("DLOG"))
    object = new GUIDialog();
  else if (is("EDIT"))
    object = new GUIEditField();
  else if (is("TEXT"))
    object = new GUITextField();
  else if (is("KNOB"))
    object = new GUIKnob();
  else if (is("SLCT"))
    object = new GUISelection();
  else if (is("EDTS"))
    object = new GUIEditSelection();
  else if (is("SPIN"))
    object = new GUISpinField();
  else if (is("MENV"))
    object = new CUIMEnvelope();
  else if (is("KEYB"))
    object = new CUIKeyboard();
  else if (is("UI8D"))
    object = new CUI8D();
  else if (is("ABOX"))
    object = new CUIAboutBox();
  else if (is("PEDT"))
    object = new CUIPartialEditor();
  else if (is("WEDT"))
    object = new CUIWaveEditor();
  else if (is("PICT"))
    object = new GUIPicture();
  else if (is("PBTN"))
    object = new CUIPartButton();
  else if (is("MWHL"))
    object = new CUIMWheel();
  else if (is("LMTR"))
    object = new GUILMeter();
  else if (is("INFO"))
    object = new GUIInfo();
  else if (is("SBPM"))
    object = new GUISpinBPM();
  else if (is("SLDR"))
    object = new CUISlider();
  else if (is("SCTR"))
    object = new CUISequCtrl();
  else if (is("STSQ"))
    object = new CUIStepSequencer();
  else if (is("SOSQ"))
    object = new CUISongSequencer();
  else if (IsKnownChunkId(chunkId))
    object = new GUIPlaceholder(chunkId);
  // Called here and not in the base constructor, where a virtual call would not yet reach the
  // derived class's Reset and, for example, the background would stay on layer 2.
  if (object != nullptr) object->Reset();
  return object;
}
