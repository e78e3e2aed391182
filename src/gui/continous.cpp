/*
 * Converts vertical mouse motion and keys into values from 0 to 1 and draws the controls that show
 * them. A press records a starting point and opens a gesture, drags compute new values from it,
 * and the release closes the gesture; where a press is taken as an assignment, the motion edits a
 * signed amount and no gesture opens. The knob and wheel add up motion event by event, while the
 * spin field and tempo box use the total motion since the press. Position has no single unit:
 * drawing a knob or spin field stores 128ths of the range, dragging one stores value steps.
 */
#include "gui/continous.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/global_data.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kKnobFrame = 32;  // the skin's knob strips hold 128 frames of 32 x 32

// An empty rectangle is ignored instead of stretching the result to its corner, so callers may
// pass a caption that was never drawn as {0, 0, 0, 0}.
Rect Union(const Rect& a, const Rect& b) {
  if (b.right <= b.left || b.bottom <= b.top) return a;
  if (a.right <= a.left || a.bottom <= a.top) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// ---- GUIContinous ----

void GUIContinous::Reset() {
  GUIObject::Reset();
  Position = 0;
  AssignAmount = 0;
}

int32_t GUIContinous::GetSteps() const {
  const float span = Descriptor.Range - Descriptor.Min;
  // Written as a negated comparison so that a NaN span also ends here with 1. The cap on the next
  // line keeps the float within what an int32_t can hold.
  if (!(span >= 1.0f)) return 1;
  return span > 1.0e6f ? 1000000 : static_cast<int32_t>(span);
}

// The knob, spin field and slider also read Focus when drawing: it decides whether a caption shows
// the value or whether the label appears at all.
void GUIContinous::TakeFocus() {
  Focus = 1;
  if (ShowsMidiBox()) BeginMidiBox();
}

void GUIContinous::DropFocus() {
  Focus = 0;
  if (ShowsMidiBox()) EndMidiBox();
}

bool GUIContinous::InAssignMode() const { return Head != nullptr && Head->IsAssignMode(); }

int32_t GUIContinous::GetAssignment() {
  int32_t amount = 0;
  if (Head != nullptr) Head->GetAssignAmount(Descriptor, &amount);
  return amount;
}

// False tells the caller to start an ordinary value drag. InAssignMode has already checked Head,
// so it is used here without another test. LastY and StartValue must stay untouched until the
// release, because AssignmentDrag measures from them.
bool GUIContinous::AssignmentPress(uint32_t flags, int32_t y) {
  if (!InAssignMode()) return false;
  if (flags & kMouseControl) {
    Head->SetAssignAmount(Descriptor, 0);
    AssignAmount = 0;
  } else {
    LastY = y;
    StartValue = GetAssignment();
  }
  return true;
}

void GUIContinous::AssignmentDrag(int32_t y) {
  // Screen y grows downward, so moving up raises the amount: from 10, a press at y 200 dragged to
  // 180 gives 30. Motion beyond 63 still counts, so the pointer has to come back by the excess
  // before the amount changes again.
  AssignAmount = std::clamp(StartValue + LastY - y, -63, 63);
  if (Head != nullptr) Head->SetAssignAmount(Descriptor, AssignAmount);
}

void GUIContinous::FormatText(char* text, int32_t size) {
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, size);
}

void GUIContinous::MouseDown(uint32_t flags, int32_t, int32_t y) {
  Steps = GetSteps();
  Scale = 128.0f / static_cast<float>(Steps);
  if (!AssignmentPress(flags, y) && Head != nullptr) {
    const float v = Head->GetFloat(Descriptor);
    LastY = y;
    // Steps cancels out, which leaves the value in 128ths: with 100 steps and a value of 0.25,
    // Scale is 1.28 and the result is 25 x 1.28 = 32.
    DragPosition = std::clamp(static_cast<float>(Steps) * v * Scale, 0.0f, 128.0f);
    // The flag keeps begin and end paired: a second press without a release between them opens no
    // second gesture.
    if (!GestureOpen) Head->BeginGesture(Descriptor);
    GestureOpen = 1;
  }
  Redraw();
}

void GUIContinous::MouseDrag(uint32_t flags, int32_t, int32_t y) {
  Steps = GetSteps();
  Scale = 128.0f / static_cast<float>(Steps);
  if (InAssignMode()) {
    // The amount follows the total motion since the press.
    if (!(flags & kMouseControl)) AssignmentDrag(y);
  } else if (Head != nullptr) {
    const float d = static_cast<float>(LastY - y);
    // DragPosition is a float, so the eighths of a slow Shift drag add up instead of being cut
    // off. From 32, ten pixels up give 42, or 33.25 with Shift. LastY moves along with each event,
    // so pressing or releasing Shift in mid-drag changes the speed but does not make the value
    // jump.
    const float p = std::clamp(DragPosition + ((flags & kMouseShift) ? d / 8.0f : d), 0.0f, 128.0f);
    Position = static_cast<int32_t>(p / Scale);
    Head->SetFloat(Descriptor, p / 128.0f);
    LastY = y;
    DragPosition = p;
  }
  Redraw();
}

// An assignment press opens no gesture, so its release ends none.
void GUIContinous::MouseUp(uint32_t, int32_t, int32_t) {
  if (GestureOpen && Head != nullptr) Head->EndGesture(Descriptor);
  GestureOpen = 0;
}

// An open MIDI box takes the keys before the value does. Otherwise the key is turned into a whole
// step and written back as a fraction of Steps; a key that is not handled returns false and
// changes nothing.
bool GUIContinous::KeyDown(uint32_t key, int32_t character, uint32_t keyData) {
  if (ShowsMidiBox()) return MidiBoxKey(key, character, keyData);
  if (Head == nullptr) return false;
  Steps = GetSteps();
  // Rounded, not truncated: a stored step may come back as 28.99999, and cutting it to 28 would
  // make the Up key return to 29 for ever.
  int32_t position = static_cast<int32_t>(std::lround(static_cast<float>(Steps) * Head->GetFloat(Descriptor)));
  const int32_t page = static_cast<int32_t>(Descriptor.PageStep * static_cast<float>(Steps));
  // A move past either end is dropped, not clamped: at 95 of 100 steps, a page of 10 up leaves 95.
  // End and Home reach the limits directly.
  auto within = [&](int32_t n) {
    if (n >= 0 && n <= Steps) position = n;
  };
  switch (key) {
    case kVkPrior: within(position + page); break;
    case kVkNext: within(position - page); break;
    case kVkUp: within(position + 1); break;
    case kVkDown: within(position - 1); break;
    case kVkEnd: position = Steps; break;
    case kVkHome: position = 0; break;
    case kVkDelete: position = static_cast<int32_t>(Descriptor.Default * static_cast<float>(Steps)); break;
    default: return false;
  }
  Position = position;
  Head->SetFloat(Descriptor, static_cast<float>(position) / static_cast<float>(Steps));
  Redraw();
  return true;
}

// Points the dialog's two source and amount pairs at the modulation slots that use this parameter:
// keys 1000 and 1010 for the first slot, 1001 and 1011 for the next. The checks come first, so a
// false return leaves the bindings as they were.
bool GUIContinous::PrepareModulationDialog() {
  if (Head == nullptr || Descriptor.Class != kParamClassPart || Descriptor.Target != kTargetInstrument) return false;
  CPIBase* parameters = Head->GetParameterInterface();
  if (parameters == nullptr || !parameters->IsModulatable(Descriptor.Index)) return false;
  const int32_t s = parameters->FindFirstModSlot(Descriptor.Index);
  // The next slot is asked for only after a first one was found.
  const int32_t t = s >= 0 ? parameters->FindNextModSlot(Descriptor.Index) : -1;
  // A slot of -1 binds its pair to slot 0's source and amount.
  Head->RebindByKey(1000, kParamClassPart, PartParam::ModSource(std::max(s, 0)));
  Head->RebindByKey(1010, kParamClassPart, PartParam::ModAmount(std::max(s, 0)));
  Head->RebindByKey(1001, kParamClassPart, PartParam::ModSource(std::max(t, 0)));
  Head->RebindByKey(1011, kParamClassPart, PartParam::ModAmount(std::max(t, 0)));
  return true;
}

// ---- GUIKnob ----

void GUIKnob::Reset() {
  GUIContinous::Reset();
  Width = 32;
  Height = 32;
  Highlight = 0;
}

void GUIKnob::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  // Set before the base call, which requests the redraw that shows the first animation step. Draw
  // counts it down by one each time, from 8 to 0.
  if (!InAssignMode()) Highlight = 8;
  GUIContinous::MouseDown(flags, x, y);
}

void GUIKnob::Idle() {
  // Zero is included on purpose: after the last animation step one more draw is needed to remove
  // the moving dots, and that draw sets Highlight to -1 and ends the redraws.
  if (gGlobalData.KnobAnimation && Highlight >= 0) Redraw();
}

// Paints from the back to the front: page background, knob frame, caption, dotted scale, press
// animation, assignment arc and MIDI box. It also advances the animation, so the number of draws
// sets its length.
Rect GUIKnob::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (Surface == nullptr || Head == nullptr) return r;
  const float v = Head->GetFloat(Descriptor);
  Position = static_cast<int32_t>(v * 128.0f);
  Steps = GetSteps();
  if (Position < 0 || Position > 128) return r;
  // A box taller than the frame is its own margin above the frame: knobs
  // stacked a box apart keep the labels of the row above.
  const int32_t top = Height > kKnobFrame ? Y : Y - 4;
  Surface->RestoreBackground(X - 4, top, r.right + 4, r.bottom + 2, static_cast<uint32_t>(PageMask), nullptr,
                             DialogId > 0);
  // The frame sits at the top of the box, centred when the box is wider
  // than a frame (a wider box would otherwise show part of the next frame).
  const int32_t frameWidth = std::min(Width, kKnobFrame);
  const int32_t left = X + (Width - frameWidth) / 2;
  const int32_t cx = left + 16, cy = Y + 17;
  const bool modulated = Descriptor.Class == kParamClassPart && Head->IsModulated(Descriptor);
  Surface->SetColor(modulated ? 0xB4FFFF : 0xFFFFFF);
  CGLBitmapCache cache;
  // The offset selects the frame in the strip: position 64 starts at 2048. A value of 1 gives
  // position 128, but the last frame is 127, hence the limit.
  Surface->BlitTinted({left, Y, left + frameWidth, Y + std::min(Height, kKnobFrame)}, cache.GetKnobShading(),
                      cache.GetKnobMask(), kKnobFrame * std::min(Position, 127), 0);

  char value[64];
  FormatText(value, sizeof(value));
  const char* label = GetLabel();
  Rect caption{0, 0, 0, 0};
  // A label starting with a line break goes below the box. The background restored earlier ends 2
  // pixels under the box, so this strip of 10 rows needs its own restore, or old text would show
  // through the transparent new text.
  if (label[0] == '\n') {
    caption = {X, r.bottom + 2, r.right, r.bottom + 12};
    Surface->RestoreBackground(caption.left, caption.top, caption.right, caption.bottom,
                               static_cast<uint32_t>(PageMask), nullptr, DialogId > 0);
    Surface->SetShadowColor(0);
    Surface->SetColor(Focus ? 0xB4FFFF : 0xF0F0F0);
    Surface->GetFont().SelectFont(0);
    Surface->DrawString(X + Width / 2, r.bottom + 2, Focus ? value : label + 1, kTextCenter | kTextTransparent, 2, 0);
  } else {
    caption = DrawValueCaption(X, r.right, r.bottom - 10, label, value, Focus && !gGlobalData.ParameterLabel);
  }

  Surface->SetColor(0xDCDCDC);
  Surface->DrawDottedArc(kPi / 3, 5 * kPi / 3, kPi / 6, cx, cy, 14);
  if (Highlight > 0 && gGlobalData.KnobAnimation) {
    // Phase falls from 1 to 0.125 in eight draws. The arc at a runs back from the full circle
    // while the arc at b runs forward from 0, so the two move in opposite directions.
    Phase = static_cast<float>(Highlight) * 0.125f;
    --Highlight;
    Surface->SetColor(0xFFFFFF);
    const float a = Phase * 2 * kPi, b = (1 - Phase) * 2 * kPi;
    Surface->DrawDottedArc(a, a + kPi / 8, kPi / 40, cx, cy, 14);
    Surface->DrawDottedArc(b - kPi / 8, b, kPi / 40, cx, cy, 14);
  } else {
    Highlight = -1;
  }
  const int32_t amount = GetAssignment();
  if (amount != 0) {
    const float k = 3 * kPi / 2 / static_cast<float>(Steps);
    // Both ends are held to the sweep from pi/4 to 7 pi/4, so a large amount near a limit does not
    // run into the gap at the bottom.
    const float start = std::max((Position - std::abs(amount)) * k + kPi / 4, kPi / 4);
    const float end = std::min((Position + std::abs(amount)) * k + kPi / 4, 7 * kPi / 4);
    Surface->SetColor(amount > 0 ? 0x50FF50 : 0x0064FF);
    Surface->DrawPie(start, end, kPi / 40, cx, cy, 14, 0.4f);
    for (const float angle : {start, end}) {
      // Angles start straight down and grow clockwise on the screen: 0 is below the centre, pi/2
      // to its left, pi above it. The two lines close the sides of the arc.
      Surface->MoveTo(cx - 14 * std::sin(angle), cy + 14 * std::cos(angle));
      Surface->LineTo(static_cast<float>(cx), static_cast<float>(cy));
    }
  }
  if (ShowsMidiBox()) DrawMidiBox(cx, cy);
  // The caption can lie below the box, so it must be part of the returned area.
  return Union({X, Y, r.right, r.bottom + 2}, caption);
}

// ---- GUISpinField ----

Rect GUISpinField::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  const float v = Head->GetFloat(Descriptor);
  Position = static_cast<int32_t>(128.0f * v);
  Steps = GetSteps();
  Rect drawn = r;
  if (Position < 0 || Position > 128) return drawn;
  const bool boxed = BlitImage(Focus ? 2 : 1);
  if (!boxed)
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
  const char* label = GetLabel();
  if (label[0] != 0) {
    // The label shows under the field while it has the focus; without the
    // focus the line is given back to the page (the label would stay there
    // once the focus has gone).
    DrawCaption(X, Y, r.right, r.bottom, 1, Height + 1, Focus ? label : "", Focus != 0);
    // The label line belongs to the drawn area with or without the focus, because erasing the
    // label changes those pixels too.
    drawn = Union(drawn, {X, r.bottom, r.right + 1, r.bottom + Surface->GetFont().GetLineHeight() + 1});
  }
  char value[64];
  FormatText(value, sizeof(value));
  // The transport row's shuffle is light on the dark page; on a light box
  // every value is dark.
  const bool transport = !boxed && Descriptor.Class == kParamClassTransport && Descriptor.Index == 37;
  DrawTextAt(X, Y, r.right, 2, 2, value, transport ? 0xFFFFFF : 0x141414);
  const int32_t amount = GetAssignment();
  if (amount != 0) {
    const float steps = static_cast<float>(Steps);
    const int32_t x0 = X + static_cast<int32_t>(Width * std::max(0.0f, (Position - std::abs(amount)) / steps));
    const int32_t x1 = X + static_cast<int32_t>(Width * std::min(1.0f, (Position + std::abs(amount)) / steps));
    Surface->SetColor(amount > 0 ? 0x50FF50 : 0x0064FF);
    Surface->FillRectangle({x0, Y, x1, r.bottom}, 0.4f);
    Surface->FrameRectangle(x0, Y, x1 - 1, r.bottom - 1);
  }
  if (ShowsMidiBox()) DrawMidiBox(r.right - 9, Y + Height / 2 - 1);
  return drawn;
}

// Unlike the shared press code, this keeps DragPosition in value steps, not 128ths, so that a
// pixel is one step whatever the range.
void GUISpinField::MouseDown(uint32_t flags, int32_t, int32_t y) {
  Steps = GetSteps();
  if (!AssignmentPress(flags, y) && Head != nullptr) {
    DragPosition = static_cast<float>(Steps) * Head->GetFloat(Descriptor);
    LastY = y;
    StartValue = Position = static_cast<int32_t>(DragPosition);
    // Paired with the release, as the knob's.
    if (!GestureOpen) Head->BeginGesture(Descriptor);
    GestureOpen = 1;
  }
  Redraw();
}

void GUISpinField::MouseDrag(uint32_t flags, int32_t, int32_t y) {
  Steps = GetSteps();
  if (InAssignMode()) {
    if (!(flags & kMouseControl)) AssignmentDrag(y);
  } else if (Head != nullptr) {
    // The press-time value plus the total motion: one step per pixel.
    const float d = static_cast<float>(LastY - y);
    // LastY and DragPosition keep their values from the press. From step 40 of 100, 16 pixels up
    // give 56 and so a value of 0.56. Shift applies to the whole motion, not just the part after
    // it: pressing it at that point makes the result 42.
    const float p = std::clamp(DragPosition + ((flags & kMouseShift) ? d / 8.0f : d), 0.0f, static_cast<float>(Steps));
    Position = static_cast<int32_t>(p);
    Head->SetFloat(Descriptor, p / static_cast<float>(Steps));
  }
  Redraw();
}

void GUISpinField::MouseUp(uint32_t flags, int32_t x, int32_t y) { GUIContinous::MouseUp(flags, x, y); }

// ---- CUISlider ----

void CUISlider::Reset() {
  GUIObject::Reset();
  PixelScale = 1.0f;
  JumpMode = 0;
  CtrlPress = 0;
}

// The descriptor's class names the value road; Sys values travel as type 9.
int32_t CUISlider::ValueType() const {
  return Descriptor.Class == kParamClassSys ? kEditorValueSys : Descriptor.Class;
}

// Higher positions lie further up. With Y = 10, Height = 150 and scale 1, position 0 has its
// centre at 149, position 64 at 85 and position 128 at 21. Draw must place the handle to match,
// since presses are tested against this line.
int32_t CUISlider::HandleCentre() const {
  return (Height - 128) / 2 + Y - static_cast<int32_t>(Position * PixelScale - 128);
}

Rect CUISlider::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  // The added 0.01 keeps a value that comes back slightly under a whole 128th from being cut to
  // the one below. MouseDown reads it the same way, so a press does not shift the handle.
  const int32_t p = static_cast<int32_t>(GetEngineValue(ValueType(), Descriptor.Index) * 128.0f + 0.01f);
  Position = p;
  if (p < 0 || p > 128) return r;
  if (!BlitImage(1))
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
  char value[64];
  std::snprintf(value, sizeof(value), "%s", GetEngineText(ValueType(), Descriptor.Index));
  // The caption goes under the track.
  const Rect caption = DrawValueCaption(X, r.right, r.bottom + 1, GetLabel(), value, Focus != 0);
  if (CGLBitmap* handle = GetUserImage(2)) {
    const int32_t h = Y - static_cast<int32_t>(p * PixelScale);
    // The handle is 22 rows high. With Y = 10 and position 64 at scale 1 it covers rows 75 to 96,
    // around the centre line that HandleCentre returns for a height of 150.
    Surface->Blit(kBlitCopy, {X + 2, h + 129, r.right, h + 151}, handle, 0, 0, 1.0f);
  }
  return Union(r, caption);
}

// Decides how the whole drag will behave. With Ctrl the value stays as it is until the release;
// within 8 pixels of the handle's centre the handle follows the pointer; further away it moves in
// page steps.
void CUISlider::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  Position = static_cast<int32_t>(GetEngineValue(ValueType(), Descriptor.Index) * 128.0f + 0.01f);
  LastY = y;
  if (flags & kMouseControl) {
    StartValue = AssignAmount;
    JumpMode = 0;
    CtrlPress = 1;
  } else {
    CtrlPress = 0;
    StartValue = static_cast<int32_t>(Position * PixelScale);
    JumpMode = std::abs(HandleCentre() - y) >= 8 ? 1 : 0;
    if (!GestureOpen && Head != nullptr) Head->BeginGesture(Descriptor);
    GestureOpen = 1;
    // Called after BeginGesture so that the first page step already falls inside the gesture.
    if (JumpMode) MouseDrag(0, x, y);
  }
  Redraw();
}

void CUISlider::MouseDrag(uint32_t flags, int32_t, int32_t y) {
  if (CtrlPress || (flags & kMouseControl)) {
    Redraw();
    return;
  }
  int32_t b = 0;
  if (JumpMode) {
    const int32_t q = static_cast<int32_t>(Position * PixelScale);
    const int32_t c = HandleCentre();
    const int32_t d = static_cast<int32_t>(Descriptor.PageStep * 128.0f);
    // The handle steps until its centre is within d of the pointer. With PageStep 0.1, d is 12:
    // from position 64 with its centre at 85, a pointer at y 40 gives 76, 88, then 100, whose
    // centre at 49 is near enough to stop. Without that margin it would swing around the pointer.
    b = y > c + d ? q - d : (y < c - d ? q + d : q);
  } else {
    // StartValue and LastY stay as the press left them, so this is the total motion since then.
    b = StartValue + LastY - y;
  }
  b = std::clamp(b, 0, 128);
  Position = static_cast<int32_t>(b / PixelScale);
  SetEngineValue(ValueType(), Descriptor.Index, static_cast<float>(Position) / 128.0f);
  Redraw();
}

void CUISlider::MouseUp(uint32_t flags, int32_t x, int32_t y) {
  GUIContinous::MouseUp(flags, x, y);
  CtrlPress = 0;
}

// ---- CUIMWheel ----

void CUIMWheel::Reset() {
  GUIObject::Reset();
  // No valid position is -1, so the next idle tick sees a difference and draws the wheel.
  LastDrawn = -1;
}

int32_t CUIMWheel::EnginePosition() {
  // Full scale is 127 here, so a value of 1 still falls on the last wheel image. The centre, 0.5,
  // gives 63.
  return static_cast<int32_t>(GetEngineValue(kEditorValuePart, Descriptor.Index) * 127.0f + 0.01f);
}

Rect CUIMWheel::Draw() {
  ClearDirty();
  // The size is fixed before GetRect so that the rectangle already has it.
  Width = 12;
  Height = 50;
  const Rect r = GetRect();
  if (Surface == nullptr) return r;
  const int32_t p = EnginePosition();
  if (p >= 0 && p < 128) {
    Surface->SetColor(0xFFFFFF);
    if (CGLBitmap* strip = GetUserImage(1))
      Surface->Blit(kBlitCopy, r, strip, (p / 2) * 12, 0, 1.0f);
    else
      Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                                 DialogId > 0);
    LastDrawn = p;
  }
  return r;
}

void CUIMWheel::Idle() {
  if (EnginePosition() != LastDrawn) Redraw();
}

void CUIMWheel::MouseDrag(uint32_t flags, int32_t x, int32_t y) {
  GUIContinous::MouseDrag(flags, x, y);
  // The base drag leaves Position in value steps; for the modulation wheel it is replaced by the
  // engine's own value in 128ths.
  if (Descriptor.Index == PartParam::kModWheel)
    Position = static_cast<int32_t>(GetEngineValue(kEditorValuePart, PartParam::kModWheel) * 128.0f + 0.01f);
}

void CUIMWheel::MouseUp(uint32_t flags, int32_t x, int32_t y) {
  // The press began a gesture: it ends here.
  GUIContinous::MouseUp(flags, x, y);
  // The pitch wheel springs back to its centre.
  if (Descriptor.Class == kParamClassPart && Descriptor.Index == PartParam::kPitchBend) {
    SetEngineValue(kEditorValuePart, PartParam::kPitchBend, 0.5f);
    Redraw();
  }
}

// ---- GUISpinBPM ----

void GUISpinBPM::Reset() {
  GUIObject::Reset();
  FractionZone = IntegerZone = 0;
}

void GUISpinBPM::MouseDown(uint32_t, int32_t x, int32_t y) {
  const float tempo = GetEngineValue(kEditorValueTempo, 0);
  FractionZone = IntegerZone = 0;
  // The side pressed fixes the zone until the release, even when the pointer later crosses the
  // middle.
  if (x - X > Width / 2) {
    FractionZone = 1;
    // Counts steps of 0.004: a tempo of 120.5 gives 125. The small addition keeps a fraction just
    // under a whole step from losing it when cut.
    StartValue = static_cast<int32_t>((tempo - std::floor(tempo)) * 250.0f + 1.0e-3f);
  } else {
    IntegerZone = 1;
    StartValue = static_cast<int32_t>(tempo);
  }
  StartY = y;
  // Runs with no motion yet, so a press alone can change the tempo: on the right, 120.123 goes to
  // the step grid at 120.12; on the left, a whole part outside 40 to 300 is brought into range.
  DragStep(y);
  Redraw();
}

// Replaces one part of the tempo and keeps the other as the engine has it now. From 120.5, ten
// pixels up give 130.5 on the left and 120.54 on the right. The fraction stops at 249 steps,
// 0.996, and does not carry into the whole number. Without a zone it does nothing, so a drag that
// had no press is ignored.
void GUISpinBPM::DragStep(int32_t y) {
  if (!FractionZone && !IntegerZone) return;
  const float tempo = GetEngineValue(kEditorValueTempo, 0);
  const float whole = std::floor(tempo);
  int32_t l = StartValue + StartY - y;
  float next = tempo;
  if (FractionZone) {
    l = std::clamp(l, 0, 249);
    next = whole + static_cast<float>(l) * 0.004f;
  } else {
    l = std::clamp(l, 40, 300);
    next = static_cast<float>(l) + (tempo - whole);
  }
  SetEngineValue(kEditorValueTempo, 0, next);
}

void GUISpinBPM::MouseDrag(uint32_t, int32_t, int32_t y) {
  DragStep(y);
  Redraw();
}

void GUISpinBPM::MouseUp(uint32_t, int32_t, int32_t y) {
  // The last step must come before the zones are cleared, since DragStep returns at once without
  // one.
  DragStep(y);
  FractionZone = IntegerZone = 0;
  Redraw();
}

Rect GUISpinBPM::Draw() {
  ClearDirty();
  const Rect r = GetRect();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  char text[32];
  // Padded to seven characters: 40 is written with a leading space as " 40.000", the same length
  // as "120.500".
  std::snprintf(text, sizeof(text), "%7.3f", static_cast<double>(GetEngineValue(kEditorValueTempo, 0)));
  Surface->GetFont().SelectFont(0);
  if (BlitImage(Focus ? 2 : 1)) {
    Surface->SetColor(GetTextColor(0x000000));
    Surface->DrawString(X + Width / 2 + 1, Y + 2, text, kTextCenter | kTextTransparent, 5, 0);
  } else {
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr,
                               DialogId > 0);
    Surface->SetColor(GetTextColor(0xF0F0F0));
    Surface->SetTextBackColor(0x2B2925);
    Surface->DrawString(X + Width / 2, Y + 1, text, kTextCenter, 5, 0);
  }
  Rect drawn = r;
  const char* label = GetLabel();
  if (label[0] != 0) {
    DrawCaption(X, Y, r.right, r.bottom, 1, Height + 1, label, Focus != 0);
    drawn = Union(drawn, {X, r.bottom, r.right + 1, r.bottom + Surface->GetFont().GetLineHeight() + 1});
  }
  return drawn;
}
