/*
 * Draws the plain widgets and turns clicks into parameter writes or a dialog close. Each drawing
 * pass reads the bound value afresh, picks the image or text for it and returns the rectangle it
 * covered. The switch, value text, meter and part button also remember what they last showed;
 * their idle tick compares that with the present value and asks for a redraw only on a difference.
 * Changes made elsewhere therefore appear without repainting everything at each tick.
 */
#include "gui/button.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "platform/global_data.h"

// ---- GUIButton ----

void GUIButton::Reset() {
  GUIObject::Reset();
  Pressed = 0;
}

// The value sent is the opposite of what the last Draw stored in State. For a momentary button,
// the Draw after the release puts State back to 0, which is why the next press sends true again.
void GUIButton::MouseDown(uint32_t, int32_t, int32_t) {
  State = State ? 0 : 1;
  Pressed = 1;
  if (Head != nullptr) Head->SetBool(Descriptor, State != 0);
  Redraw();
}

void GUIButton::MouseUp(uint32_t, int32_t, int32_t) {
  Pressed = 0;
  Redraw();
}

void GUIButton::Idle() {
  // A momentary button's State follows Pressed, not the parameter. Compared with a parameter that
  // stays true, it would ask for a redraw at every tick.
  if ((Descriptor.Flags & kParameterFlagMomentary) || Head == nullptr) return;
  if ((Head->GetBool(Descriptor) ? 1 : 0) != State) Redraw();
}

Rect GUIButton::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  if (Descriptor.Flags & kParameterFlagMomentary)
    State = Pressed;
  else
    State = Head != nullptr && Head->GetBool(Descriptor) ? 1 : 0;
  Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                             DialogId > 0);
  BlitImage(State ? 2 : 1);
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(0x000000);
  Surface->DrawString(X + Width / 2, Y + 2, GetLabel(), kTextCenter | kTextTransparent, 2, 0);
  if (ShowsMidiBox()) DrawMidiBox(r.right - 9, Y + Height / 2 - 1);
  return r;
}

// ---- GUIDialog ----

void GUIDialog::Reset() {
  GUIObject::Reset();
  Variant = 0;
  Layer = 3;
}

Rect GUIDialog::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  ShadowX = ShadowY = 4;
  Surface->SetColor(0x000000);
  Surface->FillRectangle({X + ShadowX, Y + ShadowY, r.right + ShadowX, r.bottom + ShadowY}, 0.4f);
  if (!BlitImage(Variant + 1)) Surface->RestoreDialogBackground(r.left, r.top, r.right, r.bottom, nullptr);
  // The rectangle includes the shadow, which lies outside GetRect.
  return {X, Y, r.right + ShadowX, r.bottom + ShadowY};
}

// With X + Width = 300 the close box takes x from 282 to 297: 16 pixels, with a margin of 2 to the
// edge.
void GUIDialog::MouseDown(uint32_t, int32_t x, int32_t y) {
  const int32_t right = X + Width;
  if (x >= right - 18 && x < right - 2 && y >= Y + 2 && y < Y + 18 && Head != nullptr) Head->CloseDialog();
}

// ---- GUIPicture, GUIInfo ----

Rect GUIPicture::Draw() {
  ClearDirty();
  BlitImage(1);
  return GetRect();
}

Rect GUIInfo::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  const bool boxed = BlitImage(1);
  if (!boxed)
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  // The song position and the voice count are light on the dark page; on a
  // light box every value is dark.
  const bool light = !boxed && ((Descriptor.Class == kParamClassTransport && Descriptor.Index == 34) ||
                                (Descriptor.Class == kParamClassSys && Descriptor.Index == 36));
  DrawTextAt(X, Y, r.right, 2, 2, text, light ? 0xFFFFFF : 0x141414);
  // Shown holds at most 63 characters. Idle compares the same 63, so a longer text does not count
  // as changed at every tick.
  std::snprintf(Shown, sizeof(Shown), "%.*s", static_cast<int>(sizeof(Shown) - 1), text);
  return r;
}

void GUIInfo::Idle() {
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  if (std::strncmp(text, Shown, sizeof(Shown) - 1) != 0) Redraw();
}

// ---- GUILMeter ----

void GUILMeter::Reset() {
  GUIObject::Reset();
  Shown = 0;
}

// Rounds to the nearest row: height 100 and level 0.25 give 75.5, so row 75. A level above 1 gives
// a negative row, which Draw clamps before using it.
int32_t GUILMeter::LitRow() const {
  GUIObject* self = const_cast<GUILMeter*>(this);
  const float level = self->GetEngineValue(kEditorValueSys, Descriptor.Index);
  return static_cast<int32_t>((1.0f - level) * static_cast<float>(Height) + 0.5f);
}

Rect GUILMeter::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  const int32_t f = std::clamp(LitRow(), 0, Height);
  if (!BlitImage(1))
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
  // The source starts at the same row f as the target, so the lit image lines up with the dark one
  // beneath it.
  if (CGLBitmap* lit = GetUserImage(2)) Surface->Blit(kBlitCopy, {X, Y + f, r.right, r.bottom}, lit, 0, f, 1.0f);
  return r;
}

void GUILMeter::Idle() {
  const int32_t f = LitRow();
  if (f == Shown) return;
  Shown = f;
  Redraw();
}

// ---- CUIPartButton ----

void CUIPartButton::Reset() {
  GUIObject::Reset();
  Shown = 0;
}

int32_t CUIPartButton::GetState() {
  // Sixteen states have images; anything else from the engine is held to them.
  return std::clamp(static_cast<int32_t>(GetEngineValue(kEditorValueSys, Descriptor.Index) * 128.0f), 0, 15);
}

Rect CUIPartButton::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  const int32_t state = GetState();
  // Stored from the same read that picks the image, so Idle compares with what is really on
  // screen.
  Shown = state;
  if (!BlitImage(state + 1))
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
  DrawTextAt(X, Y, r.right, 3, 2, GetLabel(), 0x141414);
  return r;
}

void CUIPartButton::MouseDown(uint32_t, int32_t, int32_t) {
  int32_t state = GetState();
  // Setting bit 0 keeps the other bits (4 becomes 5); clearing it keeps only bit 1 (7 becomes 2).
  // Dividing by 128 is exact in a float, so GetState reads the same number back.
  state = (state & 1) ? (state & 2) : (state | 1);
  SetEngineValue(kEditorValueSys, Descriptor.Index, static_cast<float>(state) / 128.0f);
  Redraw();
}

void CUIPartButton::Idle() {
  if (GetState() != Shown) Redraw();
}
