/*
 * Shows a pattern as 64 step columns and turns mouse gestures and menu picks into changes of it.
 * Drawing reads the pattern through GetEngineValue, and editing writes through SetEngineValue and
 * then redraws the touched part, so the picture shows what the engine reports back. HandleMouse
 * chooses a gesture on the press and applies it on the press, the moves and the release.
 * GetClickMenu or GetContextMenu has to run before MenuCommand, which finds its step from the
 * point they stored. The playing marker is also refreshed from Idle, without a draw of the whole
 * editor.
 */
#include "gui/widgets/step_sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"

namespace {

constexpr int32_t kWhite = 0xF0F0F0;
constexpr int32_t kDim = 0xA0A0A0;
constexpr int32_t kRootNote = 0x00FFFF;
constexpr int32_t kChordNote = 0x009B9B;
constexpr int32_t kOutside = 0x3232FF;

// A value read through the bridge (value / 128) back as the integer stored.
int32_t Scaled(float v) {
  // NaN and infinity have no integer to round to, so they read as 0. The clamp below keeps the
  // product inside int32_t; a bridge value of 0.5 becomes 64.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(static_cast<double>(v) * 128.0, -1.0e6, 1.0e6)));
}

// Divisions of pointer offsets truncate toward zero, as the hit rules expect.
int32_t Div(int32_t a, int32_t b) { return a / b; }

}  // namespace

// ---- CUISequCtrl ----

Rect CUISequCtrl::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  const Rect r = GetRect();
  Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr, false);
  const Rect plot = GetPlot();
  Surface->SetColor(0x000000);
  Surface->FillRectangle(plot, 0.25f);
  const bool control = GetEngineValue(kStepValueControlSource, 0) >= 0.5f;
  const int32_t type = control ? kStepValueControl : kStepValueVelocity;
  Surface->SetColor(control ? 0xDCFFFF : 0xFFDCDC);
  for (int32_t i = 0; i < kStepCount; ++i) {
    const int32_t m = std::clamp(Scaled(GetEngineValue(type, i)), 0, 127);
    const int32_t left = plot.left + kStepPitch * i;
    // A bar is 12 pixels wide in a pitch of 13. Once one would cross the plot's right edge the
    // loop ends, so a narrow widget shows fewer steps.
    if (left + 12 > plot.right) break;
    // The factor is about 61 / 127, matching the levels 0-61 of EditBar. A value of 64 gives 30.74
    // pixels, and truncating the top edge makes that a bar of 31.
    const int32_t top = static_cast<int32_t>(plot.bottom - m * 0.48031497);
    Surface->FillRectangle({left, top, left + 12, plot.bottom}, 0.9f);
  }
  return r;
}

void CUISequCtrl::EditBar(int32_t x, int32_t y) {
  const Rect plot = GetPlot();
  // Clamping the step and the level lets a drag that leaves the plot go on editing the nearest
  // edge.
  const int32_t step = std::clamp(Div(x - plot.left, kStepPitch), 0, kStepCount - 1);
  // The lowest pixel row of the plot is level 0. Level 30 is sent as 30 / 61 * 127 / 128, about
  // 0.488, which Scaled turns into 62.
  const int32_t level = std::clamp(plot.bottom - y - 1, 0, 61);
  const bool control = GetEngineValue(kStepValueControlSource, 0) >= 0.5f;
  // The top level stores 127: level / 61 alone would write 128 into a field
  // of 0-127.
  SetEngineValue(control ? kStepValueControl : kStepValueVelocity, step, level / 61.0f * 127.0f / 128.0f);
  LastStep = step;
  LastLevel = level;
  Redraw();
}

// ---- CUIStepSequencer ----

void CUIStepSequencer::Reset() {
  CUISequencerEditor::Reset();
  NoteDrag = RestDrag = SkipDrag = StartDrag = EndDrag = 0;
  DownPressed = UpPressed = 0;
  LowestNote = 36;
  LastStep = -1;
  ShownPlayingStep = -1;
  // These rectangles are relative to the widget; the menu hit tests subtract X and Y from the
  // pointer before using them.
  NoteGrid = {79, 41, 911, 221};
  KeyRow = {79, 221, 911, 233};
  LengthRow = {79, 260, 911, 283};
}

int32_t CUIStepSequencer::StepValue(int32_t type, int32_t step) { return Scaled(GetEngineValue(type, step)); }

// Inverse of StepValue. Dividing a small integer by 128 is exact in a float, so Scaled gets the
// same number back.
void CUIStepSequencer::SetStepValue(int32_t type, int32_t step, int32_t value) {
  SetEngineValue(type, step, static_cast<float>(value) / 128.0f);
}

void CUIStepSequencer::Text(int32_t x, int32_t y, const char* text, int32_t color, bool centred) {
  // Font and colour are state of the surface shared with other drawing, so both are set for each
  // string.
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(color);
  Surface->DrawString(x, y, text, kTextTransparent | (centred ? kTextCenter : 0), 2, 0);
}

Rect CUIStepSequencer::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  const Rect whole = GetRect();
  Rect r = whole;
  // A partial redraw draws everything clipped to its rectangle, so its pixels
  // are those of a full draw.
  const int32_t saved[4] = {Surface->ClipLeft, Surface->ClipTop, Surface->ClipRight, Surface->ClipBottom};
  if (Partial) {
    r = PartialRect;
    // The partial rectangle is intersected with the caller's clip, so a partial redraw can't paint
    // outside what the caller allowed.
    Surface->ClipLeft = std::max(saved[0], r.left);
    Surface->ClipTop = std::max(saved[1], r.top);
    Surface->ClipRight = std::min(saved[2], r.right);
    Surface->ClipBottom = std::min(saved[3], r.bottom);
    Partial = 0;
  }
  // The ground, bands and shading are translucent. Without a fresh background under them they
  // would grow denser with each redraw.
  Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr, false);
  // The face goes first: it paints the grid's ground and the unpressed octave buttons, which
  // DrawNotes then covers with notes and pressed buttons.
  DrawFace();
  DrawNotes();
  DrawArpKeys();
  DrawLengths();
  DrawRests();
  DrawSkips();
  DrawRange();
  DrawPatternName();
  ShownPlayingStep = PlayingStep();
  DrawPlayingMarker(ShownPlayingStep);
  // The clip belongs to the surface, so it is put back for whatever draws next.
  Surface->ClipLeft = saved[0];
  Surface->ClipTop = saved[1];
  Surface->ClipRight = saved[2];
  Surface->ClipBottom = saved[3];
  return r;
}

// The rectangle counts for this one Redraw. Draw clears Partial when it uses it, but returns
// earlier without a surface, so it is cleared here too; otherwise a later full draw would be
// clipped to a stale rectangle.
void CUIStepSequencer::RedrawPart(const Rect& r) {
  Partial = 1;
  PartialRect = r;
  Redraw();
  Partial = 0;
}

// `top` and `bottom` are relative to the widget, and `step` must already be in range. Step 3
// covers x 118 to 131 from the widget's left edge.
void CUIStepSequencer::RedrawColumn(int32_t step, int32_t top, int32_t bottom) {
  const int32_t left = X + kStepGridLeft + kStepPitch * step;
  RedrawPart({left, Y + top, left + kStepPitch, Y + bottom});
}

// The static face of the editor: the grid's ground with octave and beat
// lines, the row captions, the octave and control-source buttons.
void CUIStepSequencer::DrawFace() {
  CGLBitmapCache cache;
  // The right edge is 79 + 64 * 13 = 911. Changing the step count or the pitch means changing this
  // number wherever it appears.
  const int32_t gx = X + kStepGridLeft, right = X + 911;
  // The 180 pixels of height are 36 rows of 5. Row 0 is the lowest note and lies at y 216-221,
  // with higher rows going up.
  Fill(0x000000, {gx, Y + 41, right, Y + 221}, 0.3f);
  // A lighter band on every C row, a line before every beat of four steps.
  for (int32_t r = 0; r < kNoteRows; ++r)
    if ((LowestNote + r) % 12 == 0) Fill(0xFFFFFF, {gx, Y + 216 - 5 * r, right, Y + 221 - 5 * r}, 0.08f);
  // Four steps of 13 pixels make 52. The line falls on the last pixel column before the beat,
  // which notes leave free because they are at most 12 wide.
  for (int32_t beat = 1; beat < 16; ++beat)
    Fill(0xFFFFFF, {gx + 52 * beat - 1, Y + 41, gx + 52 * beat, Y + 221}, 0.12f);
  Text(X + 12, Y + 224, "Key", kDim, false);
  Text(X + 12, Y + 237, "Rest", kDim, false);
  Text(X + 12, Y + 249, "Skip", kDim, false);
  Text(X + 12, Y + 267, "Length", kDim, false);
  BlitImageAt(cache.GetUpDownImage(true, false), {X + 32, Y + 25, X + 44, Y + 37});
  BlitImageAt(cache.GetUpDownImage(false, false), {X + 32, Y + 222, X + 44, Y + 234});
  const bool control = GetEngineValue(kStepValueControlSource, 0) >= 0.5f;
  // The yellow square marks the source in use, the grey one the other. HandleMouse tests the same
  // two spots, so they have to move together.
  BlitImageAt(control ? cache.GetGreySquareImage() : cache.GetYellowSquareImage(),
            {X + 61, Y + 26, X + 71, Y + 36});
  BlitImageAt(control ? cache.GetYellowSquareImage() : cache.GetGreySquareImage(),
            {X + 61, Y + 59, X + 71, Y + 69});
  Text(X + 66, Y + 38, "Vel", kDim, true);
  Text(X + 66, Y + 71, "Ctl", kDim, true);
}

// Draws the pressed look of the octave buttons, the name of the lowest note, and the chord of each
// step. A chord is expanded here from its root and type; the pattern stores no single chord tones.
void CUIStepSequencer::DrawNotes() {
  CGLBitmapCache cache;
  if (DownPressed) {
    BlitImageAt(cache.GetUpDownImage(false, true), {X + 32, Y + 222, X + 44, Y + 234});
    Fill(0xFFFFFF, {X + 32, Y + 222, X + 44, Y + 234}, 0.35f);
  }
  if (UpPressed) {
    BlitImageAt(cache.GetUpDownImage(true, true), {X + 32, Y + 25, X + 44, Y + 37});
    Fill(0xFFFFFF, {X + 32, Y + 25, X + 44, Y + 37}, 0.35f);
  }
  char label[16];
  // Note 36 is labelled C2 and note 60 C4. The fixed letter is right because LowestNote moves in
  // octaves from 36.
  std::snprintf(label, sizeof(label), "C%d", LowestNote / 12 - 1);
  Text(X + 12, Y + 154, label, kWhite, false);
  for (int32_t i = 0; i < kStepCount; ++i) {
    const int32_t n = StepValue(kStepValueNote, i);
    // The sequencer keeps chords within its table; a stray value is clamped
    // here too, so it can never index past the chord table.
    const int32_t c = std::clamp(StepValue(kStepValueChord, i), 0, kChordTypes - 1);
    const int32_t g = std::clamp(StepValue(kStepValueGate, i), 0, 100);
    const int32_t x = X + kStepGridLeft + kStepPitch * i;
    // The gate in percent becomes a width: 100 gives 12 pixels, 50 gives 6 and 25 gives 3. Below 9
    // the integer division gives 0 and the step's notes are left out.
    const int32_t w = g * 12 / 100;
    int32_t d = 0;
    // GetChordInterval fills `d` with the k-th distance from the root in semitones, and its false
    // result ends the chord.
    for (int32_t k = 0; CKeyboard::GetChordInterval(c, k, d); ++k) {
      // Chord tones outside the 36 visible rows are skipped one by one, so a chord can be partly
      // shown. Root 48 with interval 7 over a lowest note of 36 lands on row 19.
      const int32_t r = n + d - LowestNote;
      if (r < 0 || r >= kNoteRows || w <= 0) continue;
      const int32_t top = Y + 216 - 5 * r, bottom = Y + 220 - 5 * r;
      if (d == 0) {
        Fill(kRootNote, {x, top, x + w, bottom}, 1.0f);
      } else {
        Surface->SetColor(kChordNote);
        Surface->FrameRectangle(x, top, x + w - 1, bottom - 1);
      }
    }
  }
}

void CUIStepSequencer::DrawArpKeys() {
  for (int32_t i = 0; i < kStepCount; ++i) {
    const int32_t k = StepValue(kStepValueArpKey, i);
    char text[8];
    if (k == 0)
      std::snprintf(text, sizeof(text), "n");
    else
      std::snprintf(text, sizeof(text), "%d", k);
    // x 85 is the middle of the 12-pixel step cell that starts at 79.
    Text(X + 85 + kStepPitch * i, Y + 224, text, kWhite, true);
  }
}

void CUIStepSequencer::LengthTexts(int32_t code, const char** mark, const char** value) {
  static const char* const kValues[6] = {"32", "16", "8", "4", "2", "1"};
  static const char* const kMarks[3] = {"t", "", "d"};
  // Codes run in threes per note value. Code 7 has remainder 1 and quotient 2, a plain 8; code 8
  // is the dotted 8 and code 6 its triplet. The range test also keeps both table indices valid.
  if (code < 0 || code > 17) {
    *mark = "";
    *value = "x";
    return;
  }
  *mark = kMarks[code % 3];
  *value = kValues[code / 3];
}

void CUIStepSequencer::DrawLengths() {
  for (int32_t i = 0; i < kStepCount; ++i) {
    const char* mark = nullptr;
    const char* value = nullptr;
    LengthTexts(StepValue(kStepValueLength, i), &mark, &value);
    const int32_t x = X + 85 + kStepPitch * i;
    if (mark[0] != 0) Text(x, Y + 263, mark, kWhite, true);
    Text(x, Y + 272, value, kWhite, true);
  }
}

// `top` is a window coordinate here, unlike the one RedrawColumn takes. A value above 0 counts as
// set, so the size of the number written for a flag doesn't matter.
void CUIStepSequencer::DrawSquares(int32_t type, int32_t top, CGLBitmap* on) {
  CGLBitmapCache cache;
  CGLBitmap* off = cache.GetGreySquareImage();
  for (int32_t i = 0; i < kStepCount; ++i) {
    const int32_t x = X + 80 + kStepPitch * i;
    BlitImageAt(StepValue(type, i) > 0 ? on : off, {x, top, x + 11, top + 11});
  }
}

void CUIStepSequencer::DrawRests() {
  CGLBitmapCache cache;
  // This row and the skip row at 248 must agree with the hit ranges and redraw rectangles in
  // HandleMouse.
  DrawSquares(kStepValueRest, Y + 236, cache.GetRedSquareImage());
}

void CUIStepSequencer::DrawSkips() {
  CGLBitmapCache cache;
  DrawSquares(kStepValueSkip, Y + 248, cache.GetYellowSquareImage());
}

void CUIStepSequencer::DrawRange() {
  CGLBitmapCache cache;
  const int32_t s = std::clamp(StepValue(kStepValueStart, 0), 0, kStepCount - 1);
  const int32_t e = std::clamp(StepValue(kStepValueEnd, 0), 0, kStepCount - 1);
  auto at = [&](int32_t step) {
    const int32_t x = X + kStepGridLeft + kStepPitch * step;
    return Rect{x, Y + 16, x + 12, Y + 27};
  };
  // With start and end on one step, two separate triangles would cover each other, so one combined
  // image stands for both.
  if (s == e) {
    BlitImageAt(cache.GetDoubleTriangleImage(), at(s));
  } else {
    BlitImageAt(cache.GetRightTriangleImage(), at(s));
    BlitImageAt(cache.GetLeftTriangleImage(), at(e));
  }
  // The start may lie after the end, so the shading uses the ordered pair. For steps 4 and 11 it
  // covers columns 0-3 and 12-63.
  const int32_t lo = std::min(s, e), hi = std::max(s, e);
  const int32_t gx = X + kStepGridLeft;
  if (lo > 0) Fill(kOutside, {gx, Y + 15, gx + kStepPitch * lo, Y + 27}, 0.3f);
  if (hi < kStepCount - 1) Fill(kOutside, {gx + kStepPitch * (hi + 1), Y + 15, X + 911, Y + 27}, 0.3f);
}

void CUIStepSequencer::DrawPatternName() {
  const PatternPick pick = GetPatternPick();
  char name[16];
  // Group and Index count from 0: group 0 with index 0 reads A-1.
  std::snprintf(name, sizeof(name), "%c-%d", 'A' + pick.Group, pick.Index + 1);
  DrawPatternButton(X + 46, Y + 7, pick.Bank, false, name);
}

// The step now playing; none while the transport stands (the sequencer
// reports step 0 then).
int32_t CUIStepSequencer::PlayingStep() {
  if (GetEngineValue(kStepValuePlay, 0) < 0.5f) return -1;
  // The step number comes as it is, not as value / 128, so it doesn't go through Scaled.
  return static_cast<int32_t>(GetEngineValue(kStepValuePlayingStep, 0));
}

void CUIStepSequencer::DrawPlayingMarker(int32_t step) {
  // Step -1, the stopped transport, draws no marker and leaves the strip bare.
  if (step < 0 || step >= kStepCount) return;
  CGLBitmapCache cache;
  const int32_t x = X + 80 + kStepPitch * step;
  BlitImageAt(cache.GetYellowSquareImage(), {x, Y + 29, x + 11, Y + 40});
}

Rect CUIStepSequencer::DrawPlayingStep() {
  if (Surface == nullptr) return {0, 0, 0, 0};
  const int32_t p = PlayingStep();
  if (p == ShownPlayingStep) return {0, 0, 0, 0};
  ShownPlayingStep = p;
  const Rect strip = PlayingStrip();
  // Restoring the whole strip removes the old marker without having to know where it was.
  Surface->RestoreBackground(strip.left, strip.top, strip.right, strip.bottom, static_cast<uint32_t>(PageMask),
                             nullptr, false);
  DrawPlayingMarker(p);
  return strip;
}

void CUIStepSequencer::Idle() {
  // An unchanged step gives an empty rectangle, and then nothing is presented.
  const Rect r = DrawPlayingStep();
  if (r.right > r.left && Surface != nullptr && Surface->GetWindow() != nullptr)
    Surface->Present(Surface->GetWindow(), r.left, r.top, r.right, r.bottom);
}

namespace {
bool Inside(const Rect& r, int32_t px, int32_t py) {
  return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}
bool CommandSpot(int32_t px, int32_t py) { return px > 30 && px <= 60 && py >= 2 && py <= 12; }
}  // namespace

int32_t CUIStepSequencer::GetClickMenu(int32_t x, int32_t y) {
  // The point is kept because MenuCommand receives only the menu and the command, and has to work
  // out the step from here.
  MenuX = x;
  MenuY = y;
  const int32_t px = x - X, py = y - Y;
  if (Inside(KeyRow, px, py))
    MenuId = 302;
  else if (Inside(LengthRow, px, py))
    MenuId = 301;
  else if (CommandSpot(px, py))
    MenuId = 308;
  else
    MenuId = 0;
  return MenuId;
}

int32_t CUIStepSequencer::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  const int32_t px = x - X, py = y - Y;
  if (Inside(NoteGrid, px, py))
    MenuId = 300;
  else if (CommandSpot(px, py))
    MenuId = 308;
  else
    MenuId = 0;
  return MenuId;
}

bool CUIStepSequencer::MenuCommand(int32_t menu, int32_t command) {
  if (menu == 308) {
    // The command number is sent unscaled, unlike the step fields written through SetStepValue.
    SetEngineValue(kStepValuePatternEdit, 0, static_cast<float>(command));
    Redraw();
    return true;
  }
  // Returning false leaves menus that don't belong to this editor unhandled.
  if (menu != 300 && menu != 301 && menu != 302) return false;
  const int32_t step = Div(MenuX - X - kStepGridLeft, kStepPitch);
  // Div turns offsets from -12 to -1 into step 0, so the sign of the offset is tested separately.
  if (MenuX - X - kStepGridLeft < 0 || step < 0 || step >= kStepCount) return true;
  switch (menu) {
    case 300: {
      const int32_t offset = MenuY - Y - 41;
      if (offset < 0 || offset / 5 >= kNoteRows) return true;
      // One menu carries two kinds of command: numbers below 1000 are chord types, and 1000-1003
      // pick a gate, so 1001 sets 75 percent.
      if (command < 1000) {
        SetStepValue(kStepValueChord, step, command);
      } else if (command <= 1003) {
        static const int32_t kGates[4] = {100, 75, 50, 25};
        SetStepValue(kStepValueGate, step, kGates[command - 1000]);
      } else {
        return true;
      }
      RedrawColumn(step, 41, 221);
      return true;
    }
    case 301:
      SetStepValue(kStepValueLength, step, command);
      RedrawColumn(step, 260, 283);
      return true;
    default:
      SetStepValue(kStepValueArpKey, step, command);
      RedrawColumn(step, 221, 233);
      return true;
  }
}

// Mode 0 is a press and mode 1 a release; other modes count as moves. A press first picks the
// gesture, then falls through to the code that applies it, so a plain click edits without any
// move.
void CUIStepSequencer::HandleMouse(uint32_t flags, int32_t mode, int32_t x, int32_t y) {
  const int32_t px = x - X, py = y - Y;
  const int32_t f = Div(py - 41, 5);
  // Rows are counted from the bottom: y 41 gives row 35 and y 220 gives row 0.
  int32_t g = 35 - f;
  // Presses up to 12 pixels left of step 0 land on step 0: the division
  // truncates toward zero, as the editor has always done.
  int32_t h = Div(px - kStepGridLeft, kStepPitch);
  if (mode == 0) {
    NoteDrag = RestDrag = SkipDrag = StartDrag = EndDrag = 0;
    LastStep = -1;
    if (h >= 0 && h < kStepCount) {
      if (py >= 41 && py < 221) {
        if (flags & kMouseControl) {
          const int32_t gate = StepValue(kStepValueGate, h);
          // Steps the gate through 25, 50, 75 and 100 and back to 25, since 100 % 100 is 0. No
          // drag flag is set, so a control press leaves the note alone.
          SetStepValue(kStepValueGate, h, gate % 100 + 25);
          RedrawColumn(h, 41, 221);
        } else {
          NoteDrag = 1;
        }
      } else if (py >= 236 && py <= 245) {
        RestDrag = 1;
      } else if (py >= 248 && py <= 257) {
        SkipDrag = 1;
      } else if (py >= 16 && py <= 25) {
        // A press right of the start, or on the end, moves the end; otherwise it moves the start.
        // With the range 4-11, step 8 moves the end and step 2 the start. When both share a step,
        // a press on it takes the end.
        const int32_t s = StepValue(kStepValueStart, 0), e = StepValue(kStepValueEnd, 0);
        if (h > s || h == e)
          EndDrag = 1;
        else
          StartDrag = 1;
      }
    }
    if (px > 32 && px < 44) {
      if (py > 222 && py < 234) {
        // Octave steps between 0 and 72 keep a C on the lowest row, which the label relies on.
        LowestNote = std::max(0, LowestNote - 12);
        DownPressed = 1;
        Redraw();
      } else if (py > 25 && py < 37) {
        LowestNote = std::min(72, LowestNote + 12);
        UpPressed = 1;
        Redraw();
      }
    }
    if (px > 61 && px < 71) {
      if (py > 26 && py < 36) {
        SetEngineValue(kStepValueControlSource, 0, 0.0f);
        Redraw();
      } else if (py > 59 && py < 69) {
        SetEngineValue(kStepValueControlSource, 0, 1.0f);
        Redraw();
      }
    }
  }
  // Clamped only now, since the press tests above need to see positions outside the steps. From
  // here a drag beyond the grid sticks to its border.
  h = std::clamp(h, 0, kStepCount - 1);
  g = std::clamp(g, 0, kNoteRows - 1);
  if (NoteDrag) {
    const int32_t note = g + LowestNote;
    if (StepValue(kStepValueNote, h) != note || h != LastStep) {
      SetStepValue(kStepValueNote, h, note);
      RedrawColumn(h, 41, 221);
    }
  } else if (h != LastStep) {
    // A flag is flipped once on entering a step, because LastStep blocks repeats while the pointer
    // stays there. Coming back to the step flips it again.
    if (RestDrag || SkipDrag) {
      const int32_t type = RestDrag ? kStepValueRest : kStepValueSkip;
      // A set flag is written as 128.0 (the bridge's own scale, read back as
      // "on"), a cleared one as 0, as stored patterns expect.
      const bool on = StepValue(type, h) > 0;
      SetEngineValue(type, h, on ? 0.0f : 128.0f);
      RedrawColumn(h, RestDrag ? 236 : 248, RestDrag ? 247 : 259);
    } else if (StartDrag || EndDrag) {
      SetStepValue(StartDrag ? kStepValueStart : kStepValueEnd, 0, h);
      // The whole range strip is redrawn, as moving one end changes the shading on either side.
      RedrawPart({X + kStepGridLeft, Y + 15, X + 911, Y + 28});
    }
  }
  LastStep = h;
  if (mode == 1) {
    // The release has already been applied above, so the gesture can end here. A full redraw is
    // needed only to lift a pressed octave button.
    const bool shown = DownPressed || UpPressed;
    NoteDrag = RestDrag = SkipDrag = StartDrag = EndDrag = 0;
    DownPressed = UpPressed = 0;
    if (shown) Redraw();
  }
}
