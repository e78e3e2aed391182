/*
 * Draws the song view and turns mouse presses, drags and menu choices into changes of the song.
 * The song itself lives in the engine: drawing reads it through GetEngineValue, editing writes it
 * through SetEngineValue, and a redraw shows the result. Kept here are the scroll position, the
 * drag in progress, the pressed buttons and the cell and track a menu was opened for. A pattern is
 * carried over the grid as a small image painted straight into the back buffer, with the pixels
 * below it saved and put back.
 */
#include "gui/widgets/song_sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"

namespace {

constexpr int32_t kWhite = 0xF0F0F0;
constexpr int32_t kDim = 0xA0A0A0;
// The transport buttons (0x00BBGGRR): lit Stop amber, lit Play green, unlit
// both dark grey; their symbols white when lit, grey when not.
constexpr int32_t kStopLit = 0x30B4FF, kPlayLit = 0x50C850, kUnlit = 0x404040;
constexpr int32_t kSymbolLit = 0xF8F8F8, kSymbolUnlit = 0x808080;
// The hint an empty song shows in its grid.
constexpr int32_t kHintText = 0xE0E0E0;
using Spots = SongTransportSpots;

// Cuts towards zero, so 2.9 gives 2. The limits come before the cast because converting an
// out-of-range float is undefined, and a value that is not finite gives 0.
int32_t Whole(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(static_cast<double>(v), -1.0e6, 1.0e6));
}

void Label(CUnifiedDC* s, int32_t x, int32_t y, const char* text, int32_t color, int32_t font, bool centred,
           int32_t width = 0) {
  s->GetFont().SelectFont(font);
  s->SetColor(color);
  s->DrawString(x, y, text, kTextTransparent | (centred ? kTextCenter : 0), 2, width);
}

// A rectangle without width counts as empty and gives way to the other, so its corner does not
// stretch the result.
Rect Union(const Rect& a, const Rect& b) {
  if (a.right <= a.left) return b;
  if (b.right <= b.left) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// A bank holds 128 patterns in 8 groups of 16. Pattern 37 is group 37 / 16 = 2 and number 37 % 16
// + 1 = 6, hence "C-6". The bank is not part of the name: 165 gives "C-6" too. Callers rule out
// the negative number of an empty cell first.
void CUISongSequencer::FormatPatternName(int32_t p, char* text, size_t size) {
  std::snprintf(text, size, "%c-%d", 'A' + (p % 128) / 16, p % 16 + 1);
}

void CUISongSequencer::Reset() {
  CUISequencerEditor::Reset();
  FirstBar = 0;
  LastColumn = -1;
  // -1 matches neither a bar from 0 up nor a play state, so the first Idle asks for a repaint.
  ShownBar = -1;
  ShownPlaying = -1;
  PatternDrag = LoopStartDrag = LoopEndDrag = TempoDrag = FractionDrag = ShuffleDrag = 0;
  LeftPressed = RightPressed = StopPressed = PlayPressed = 0;
  DragSaved = 0;
  SelectedCell = -1;
  MenuTrack = 0;
  // The menu columns are relative to the widget's corner; GetClickMenu subtracts X and Y before it
  // compares.
  ModeColumn = {107, 28, 176, 236};
  ProgramColumn = {176, 28, 303, 236};
  OutputColumn = {307, 28, 375, 236};
}

// Cells are numbered track by track, track * kSongBars + bar. A negative result means an empty
// cell.
int32_t CUISongSequencer::Pattern(int32_t cell) { return Whole(GetEngineValue(kSongValueCellPattern, cell)); }

// The mixer index packs the track above the parameter number: parameter 11 of track 2 is 2 * 1024
// + 11 = 2059.
bool CUISongSequencer::MixerOn(int32_t track, int32_t number) {
  return GetEngineValue(kSongValueMixer, track * 1024 + number) >= 0.5f;
}

// Columns are 31 pixels wide from 399 on, so 462 gives 63 / 31 = 2. The negative test has to
// precede the division, which cuts towards zero and would turn -5 into column 0.
int32_t CUISongSequencer::ColumnAt(int32_t x) const {
  const int32_t px = x - X - 399;
  if (px < 0) return -1;
  const int32_t c = px / 31;
  return c < kSongVisibleBars ? c : -1;
}

// Works as ColumnAt does, with rows of 13 pixels from 29 on; -1 above the first and below the last
// track.
int32_t CUISongSequencer::TrackAt(int32_t y) const {
  const int32_t py = y - Y - 29;
  if (py < 0) return -1;
  const int32_t t = py / 13;
  return t < kSongTracks ? t : -1;
}

// Everything is drawn over the restored page background. A partial request changes just the
// returned rectangle and is used up by it, so the next Draw reports the whole widget again. When
// nothing can be drawn the request stays pending.
Rect CUISongSequencer::Draw() {
  ClearDirty();
  if (Surface == nullptr || !IsVisible()) return {0, 0, 0, 0};
  const Rect r = GetRect();
  Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr, false);
  DrawPatternPicker();
  DrawSongGrid();
  DrawColumns();
  DrawMuteSolo();
  DrawLoopBar();
  DrawTransport();
  if (Partial) {
    Partial = 0;
    return PartialRect;
  }
  return r;
}

void CUISongSequencer::DrawPatternPicker() {
  CGLBitmapCache cache;
  const PatternPick pick = GetPatternPick();
  const int32_t bank = pick.Bank, group = pick.Group;
  Label(Surface, X + 14, Y + 19, "Bank", kDim, 0, false);
  for (int32_t i = 0; i < 4; ++i)
    BlitImageAt(i == bank ? cache.GetDigitImageLit(i) : cache.GetDigitImage(i),
              {X + 14 + 17 * i, Y + 31, X + 29 + 17 * i, Y + 46});
  Label(Surface, X + 14, Y + 55, "Group", kDim, 0, false);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t letter = i + 4 * k;
      BlitImageAt(letter == group ? cache.GetLetterImageLit(letter) : cache.GetLetterImage(letter),
                {X + 14 + 17 * i, Y + 67 + 13 * k, X + 29 + 17 * i, Y + 79 + 13 * k});
    }
  // Numbers run across the two columns, then down: index 5 sits in column 1 of row 2 and reads as
  // 6. HandleMouse reverses this with column + 2 * row, so both must change together.
  for (int32_t h = 0; h < 2; ++h)
    for (int32_t j = 0; j < 8; ++j) {
      char name[16];
      std::snprintf(name, sizeof(name), "%c-%d", 'A' + group, 2 * j + h + 1);
      DrawPatternButton(X + 30 + 33 * h, Y + 123 + 13 * j, bank, 2 * j + h == pick.Index, name);
    }
}

// Searches from the last bar back across all tracks and stops at the first filled cell. An empty
// song costs a read of every cell and gives -1.
int32_t CUISongSequencer::LastFilledBar() {
  for (int32_t bar = kSongBars - 1; bar >= 0; --bar)
    for (int32_t t = 0; t < kSongTracks; ++t)
      if (Pattern(t * kSongBars + bar) >= 0) return bar;
  return -1;
}

void CUISongSequencer::PlaceSelectedPattern(int32_t cell) {
  // While the loop runs from the first bar to the song's end (a fresh song's
  // loop is its first bar), it follows the song's end: a pattern placed
  // after it extends the loop, so that Play plays the whole song. A loop
  // the user set elsewhere stays as it is.
  const int32_t bar = cell % kSongBars;
  const int32_t loopStart = Whole(GetEngineValue(kSongValueLoopStart, 0));
  const int32_t loopEnd = Whole(GetEngineValue(kSongValueLoopEnd, 0));
  // Has to be worked out before the pattern is placed, as that can move the last filled bar. With
  // patterns up to bar 3 and a loop of 0..3, placing one at bar 7 moves the loop end to 7. The max
  // turns an empty song's -1 into 0, so a fresh loop of 0..0 counts as well.
  const bool loopIsSong = loopStart == 0 && loopEnd == std::max(LastFilledBar(), 0);
  SetEngineValue(kSongValueSongEdit, 4, static_cast<float>(cell));
  if (loopIsSong && bar > loopEnd) SetEngineValue(kSongValueLoopEnd, 0, static_cast<float>(bar));
}

// Builds a filled cell's text: the pattern's name, or "..." where it continues from the bar
// before, plus "*" when transposed. As a side effect it moves the engine's selected cell, which
// DrawSongGrid puts back afterwards.
void CUISongSequencer::CellText(int32_t track, int32_t bar, char* text, size_t size) {
  text[0] = 0;
  const int32_t cell = track * kSongBars + bar;
  const int32_t p = Pattern(cell);
  if (p < 0) return;
  // The transpose value has no cell index of its own; it belongs to the selected cell, so the
  // selection must come first.
  SetEngineValue(kSongValueCell, cell, 0.0f);
  const bool transposed = Whole(GetEngineValue(kSongValueCellTranspose, 0)) != 0;
  // At bar 0 the entry before the cell is the last bar of the previous track, which must not count
  // as a repeat.
  if (bar > 0 && Pattern(cell - 1) == p)
    std::snprintf(text, size, "...%s", transposed ? "*" : "");
  else {
    char name[16];
    FormatPatternName(p, name, sizeof(name));
    std::snprintf(text, size, "%s%s", name, transposed ? "*" : "");
  }
}

void CUISongSequencer::DrawSongGrid() {
  CGLBitmapCache cache;
  BlitImageAt(cache.GetArrowImage(false, LeftPressed != 0), {X + 384, Y + 2, X + 400, Y + 13});
  BlitImageAt(cache.GetArrowImage(true, RightPressed != 0), {X + 897, Y + 2, X + 913, Y + 13});
  for (int32_t c = 0; c < kSongVisibleBars; ++c) {
    char number[16];
    std::snprintf(number, sizeof(number), "%d", FirstBar + c + 1);
    Label(Surface, X + 413 + 31 * c, Y + 4, number, kWhite, 0, true);
  }
  for (int32_t t = 0; t < kSongTracks; ++t)
    for (int32_t c = 0; c < kSongVisibleBars; ++c) {
      // Cells repeat every 31 by 13 pixels but fill 30 by 12, which leaves a line between them.
      // ColumnAt and TrackAt rely on the same origin and steps.
      const int32_t left = X + 399 + 31 * c, top = Y + 29 + 13 * t;
      Fill(0x000000, {left, top, left + 30, top + 12}, 0.2f);
      const int32_t p = Pattern(t * kSongBars + FirstBar + c);
      if (p < 0) continue;
      char text[16];
      CellText(t, FirstBar + c, text, sizeof(text));
      // 128 patterns to a bank, so p / 128 picks the bar's colour; the clamp holds larger numbers
      // at the fourth.
      BlitImageAt(cache.GetBarImage(std::clamp(p / 128, 0, 3), 0), {left, top, left + 30, top + 11});
      Label(Surface, X + 414 + 31 * c, Y + 30 + 13 * t, text, 0x000000, 2, true);
    }
  // Reading the transposes selected each cell in turn: the cell a right
  // click chose for its transpose menu stays the selected one.
  if (SelectedCell >= 0) SetEngineValue(kSongValueCell, SelectedCell, 0.0f);
  // The scroll position is tested first, which spares a scrolled view the search through the song.
  if (FirstBar == 0 && LastFilledBar() < 0) {
    // An empty song says how one is made.
    const PatternPick pick = GetPatternPick();
    char hint[96];
    std::snprintf(hint, sizeof(hint), "Click a cell to place pattern %c-%d there (chosen at the left), then Play",
                  'A' + pick.Group, pick.Index + 1);
    Label(Surface, X + 399 + 31 * kSongVisibleBars / 2, Y + 29 + 13 * 7 + 1, hint, kHintText, 0, true);
  }
}

void CUISongSequencer::DrawColumns() {
  Label(Surface, X + 109, Y + 17, "Mode", kDim, 0, false);
  Label(Surface, X + 178, Y + 17, "Program", kDim, 0, false);
  Label(Surface, X + 309, Y + 17, "Output", kDim, 0, false);
  for (int32_t t = 0; t < kSongTracks; ++t) {
    char number[16];
    std::snprintf(number, sizeof(number), "%d", t + 1);
    Surface->GetFont().SelectFont(2);
    Surface->SetColor(kDim);
    Surface->DrawString(X + 104, Y + 31 + 13 * t, number, kTextTransparent | kTextRight, 2, 0);
    // The widths passed here are those of the columns set in Reset: 176 - 107 = 69 for the mode,
    // likewise 127 and 68 for the others.
    Label(Surface, X + 109, Y + 31 + 13 * t, GetEngineText(kSongValueTrackMode, t), kWhite, 2, false, 69);
    Label(Surface, X + 178, Y + 31 + 13 * t, GetEngineText(kSongValuePartProgram, t), kWhite, 2, false, 127);
    Label(Surface, X + 309, Y + 31 + 13 * t, GetEngineText(kSongValuePartOutput, t), kWhite, 2, false, 68);
  }
}

void CUISongSequencer::DrawMuteSolo() {
  CGLBitmapCache cache;
  for (int32_t t = 0; t < kSongTracks; ++t) {
    const int32_t top = Y + 30 + 13 * t;
    BlitImageAt(MixerOn(t, 9) ? cache.GetRedSquareImage() : cache.GetGreySquareImage(),
              {X + 374, top, X + 385, top + 11});
    BlitImageAt(MixerOn(t, 11) ? cache.GetYellowSquareImage() : cache.GetGreySquareImage(),
              {X + 387, top, X + 398, top + 11});
  }
}

void CUISongSequencer::DrawLoopBar() {
  CGLBitmapCache cache;
  const int32_t s = FirstBar;
  const int32_t a = Whole(GetEngineValue(kSongValueLoopStart, 0));
  const int32_t b = Whole(GetEngineValue(kSongValueLoopEnd, 0));
  const int32_t e = Whole(GetEngineValue(kSongValueCurrentBar, 0));
  const Rect strip{X + 399, Y + 16, X + 895, Y + 28};
  // The fills below are translucent and would mix with whatever the strip already showed, so it
  // starts from the plain background.
  Surface->RestoreBackground(strip.left, strip.top, strip.right, strip.bottom, static_cast<uint32_t>(PageMask),
                             nullptr, false);
  Fill(0x000000, strip, 0.2f);
  auto visible = [&](int32_t bar) { return bar >= s && bar < s + kSongVisibleBars; };
  if (visible(a)) {
    const int32_t x = X + 400 + 31 * (a - s);
    BlitImageAt(cache.GetRightTriangleImage(), {x, Y + 17, x + 12, Y + 28});
  }
  if (visible(b)) {
    const int32_t x = X + 417 + 31 * (b - s);
    BlitImageAt(cache.GetLeftTriangleImage(), {x, Y + 17, x + 12, Y + 28});
  }
  // Columns outside the loop are tinted red. With FirstBar 8 and a loop of 10..12, before is 2 and
  // after is 12 - 8 + 1 = 5: columns 0 and 1 are tinted, and those from 5 on.
  const int32_t before = std::clamp(a - s, 0, kSongVisibleBars);
  if (before > 0) Fill(0x3232FF, {strip.left, strip.top, strip.left + 31 * before, strip.bottom}, 0.3f);
  // A loop that ends left of the view gives -1 + 1 = 0, which tints the whole strip; one that ends
  // at or beyond the last visible column leaves nothing to tint on the right.
  const int32_t after = std::max(b - s, -1) + 1;
  if (after < kSongVisibleBars)
    Fill(0x3232FF, {strip.left + 31 * after, strip.top, strip.right, strip.bottom}, 0.3f);
  if (visible(e)) {
    const int32_t x = strip.left + 31 * (e - s);
    Fill(0x32FFFF, {x, strip.top, x + 31, strip.bottom}, 0.3f);
  }
}

void CUISongSequencer::DrawTransport() {
  CGLBitmapCache cache;
  const int32_t y = Y + Spots::kFieldTop + 3;
  // Draws one value box: the label ends 6 pixels left of it, the value is centred inside. The
  // bounds are the ones HandleMouse tests for a drag.
  auto field = [&](int32_t left, int32_t right, const char* label, const char* value) {
    Surface->GetFont().SelectFont(0);
    Surface->SetColor(kDim);
    Surface->DrawString(X + left - 6, y, label, kTextTransparent | kTextRight, 2, 0);
    Fill(0x000000, {X + left, Y + Spots::kFieldTop, X + right, Y + Spots::kFieldBottom}, 0.35f);
    Label(Surface, X + (left + right) / 2, y, value, 0x64E6FF, 0, true);
  };
  char text[32];
  // The added 0.001 makes up for float error: 28.99999 shows as 29 instead of being cut to 28.
  // HandleMouse adds the same amount when a drag starts, so the drag begins at the number shown.
  std::snprintf(text, sizeof(text), "%d%%", Whole(GetEngineValue(kSongValueShuffle, 0) * 100.0f + 0.001f));
  field(Spots::kShuffleLeft, Spots::kShuffleRight, "Shuffle", text);
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(GetEngineValue(kSongValueTempo, 0)));
  field(Spots::kTempoLeft, Spots::kTempoRight, "Tempo", text);
  const bool cycle = GetEngineValue(kSongValueCycle, 0) >= 0.5f;
  BlitImageAt(cycle ? cache.GetYellowSquareImage() : cache.GetGreySquareImage(),
            {X + Spots::kCycleLeft, Y + Spots::kCycleTop, X + Spots::kCycleRight + 1, Y + Spots::kCycleBottom + 1});
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(kDim);
  Surface->DrawString(X + Spots::kCycleLeft - 5, y, "Cycle", kTextTransparent | kTextRight, 2, 0);
  // One of the two is lit: Play (green) while the song plays, Stop (amber)
  // while it stands; an unlit button and its symbol stay dark.
  const bool playing = GetEngineValue(kSongValuePlay, 0) >= 0.5f;
  // A held button is lit even if the play value does not show the change yet, so for a moment both
  // can be lit.
  const bool stopLit = !playing || StopPressed;
  const bool playLit = playing || PlayPressed;
  const Rect stop{X + Spots::kStopLeft, Y + Spots::kTop, X + Spots::kStopRight, Y + Spots::kBottom};
  const Rect play{X + Spots::kPlayLeft, Y + Spots::kTop, X + Spots::kPlayRight, Y + Spots::kBottom};
  Fill(stopLit ? kStopLit : kUnlit, stop, 1.0f);
  Fill(playLit ? kPlayLit : kUnlit, play, 1.0f);
  Fill(stopLit ? kSymbolLit : kSymbolUnlit, {stop.left + 8, stop.top + 8, stop.right - 8, stop.bottom - 8}, 1.0f);
  // The play triangle: one column per pixel.
  Surface->SetColor(playLit ? kSymbolLit : kSymbolUnlit);
  // The height shrinks from left to right: k = 0 gives half = 4 and 9 rows, k = 8 gives half = 0
  // and the single row of the tip.
  for (int32_t k = 0; k < 9; ++k) {
    const int32_t half = (9 - k) * 4 / 9;
    Surface->FillRectangle({play.left + 9 + k, play.top + 12 - half, play.left + 10 + k, play.top + 12 + half + 1}, 1.0f);
  }
}

// Saves the back buffer's pixels where the drag image will go. The 33 by 14 patch is exactly what
// DrawPatternButton covers, from x - 15 to x + 18 and y - 5 to y + 9 with the shadow; a larger
// button needs a larger patch or it leaves traces.
void CUISongSequencer::BeginDragImage(int32_t x, int32_t y) {
  if (Surface == nullptr) return;
  // The bitmap is made on first use and kept for later drags. If it cannot be made, DragSaved is
  // not set and EndDragImage has nothing to put back.
  if (DragSave.GetWidth() != 33 && !DragSave.Create(33, 14, 24)) return;
  CGLBitmap& back = Surface->GetBackBuffer();
  const int32_t left = x - 15, top = y - 5;
  DragRect = {left, top, left + 33, top + 14};
  for (int32_t row = 0; row < 14; ++row)
    for (int32_t col = 0; col < 33; ++col) {
      const int32_t sx = left + col, sy = top + row;
      // Near an edge part of the patch lies off the surface. Those pixels are neither saved here
      // nor written back in EndDragImage, which applies the same test.
      if (sx < 0 || sy < 0 || sx >= Surface->GetWidth() || sy >= Surface->GetHeight()) continue;
      // Three bytes a pixel, which fits the 24-bit patch and requires a back buffer of the same
      // pixel size.
      std::memcpy(DragSave.PixelAddress(col, row), back.PixelAddress(sx, sy), 3);
    }
  DragSaved = 1;
}

// Puts the saved pixels back and drops the claim on them, so a second call does nothing.
void CUISongSequencer::EndDragImage() {
  if (!DragSaved || Surface == nullptr) return;
  CGLBitmap& back = Surface->GetBackBuffer();
  for (int32_t row = 0; row < 14; ++row)
    for (int32_t col = 0; col < 33; ++col) {
      const int32_t sx = DragRect.left + col, sy = DragRect.top + row;
      if (sx < 0 || sy < 0 || sx >= Surface->GetWidth() || sy >= Surface->GetHeight()) continue;
      std::memcpy(back.PixelAddress(sx, sy), DragSave.PixelAddress(col, row), 3);
    }
  DragSaved = 0;
}

// The order matters: the old patch goes back before the new one is saved, otherwise an overlapping
// move would save a piece of the old button and leave it behind. The result covers both the old
// and the new place, so one Present updates the two.
Rect CUISongSequencer::DrawDragImage(int32_t x, int32_t y) {
  const Rect old = DragRect;
  EndDragImage();
  BeginDragImage(x, y);
  const PatternPick pick = GetPatternPick();
  char name[16];
  std::snprintf(name, sizeof(name), "%c-%d", 'A' + pick.Group, pick.Index + 1);
  DrawPatternButton(x, y, pick.Bank, false, name);
  return Union(old, DragRect);
}

// Compares the engine's bar and play state with those last shown and repaints on a difference. A
// new bar asks Head for a full repaint; a changed play state alone redraws this widget.
void CUISongSequencer::Idle() {
  const int32_t bar = Whole(GetEngineValue(kSongValueCurrentBar, 0));
  const int32_t playing = GetEngineValue(kSongValuePlay, 0) >= 0.5f ? 1 : 0;
  if (bar != ShownBar) {
    ShownBar = bar;
    // Noted here as well, so that a start which also moves the bar does not cause a second redraw
    // on the next call.
    ShownPlaying = playing;
    if (Head != nullptr) Head->RequestFullRepaint();
  } else if (playing != ShownPlaying) {
    // The play button follows a start or stop from elsewhere (keys, host).
    ShownPlaying = playing;
    Redraw();
  }
}

// Notes the spot and the track before the menu opens, because MenuSpot and MenuCommand need them
// later. Returns 0 outside the three columns, with MenuId cleared so that no older menu's spot is
// reported.
int32_t CUISongSequencer::GetClickMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  MenuId = 0;
  const int32_t px = x - X, py = y - Y;
  auto inside = [&](const Rect& r) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; };
  if (!inside(ModeColumn) && !inside(ProgramColumn) && !inside(OutputColumn)) return 0;
  // Rows are 13 pixels high from 28 on: 67 gives 39 / 13 = track 3. The clamp keeps the track
  // valid for the engine calls that use it as an index.
  MenuTrack = std::clamp((py - 28) / 13, 0, kSongTracks - 1);
  if (inside(ModeColumn)) {
    MenuId = 303;
  } else if (inside(ProgramColumn)) {
    // The program menu lists the programs of this track's part's bank.
    SetEngineValue(kSongValueKeyboard, 2, static_cast<float>(MenuTrack));
    MenuId = 10060;
  } else {
    MenuId = 315;
  }
  return MenuId;
}

// Offers the transpose menu on a filled cell and returns 0 everywhere else. SelectedCell remembers
// the cell until the command arrives.
int32_t CUISongSequencer::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  MenuId = 0;
  const int32_t px = x - X, py = y - Y;
  if (px < 400 || py < 30) return 0;
  const int32_t c = ColumnAt(x), t = TrackAt(y);
  if (c < 0 || t < 0) return 0;
  const int32_t cell = t * kSongBars + FirstBar + c;
  const int32_t p = Pattern(cell);
  if (p < 0) return 0;
  // The cell's pattern becomes the edited one. (Picking it, as a Ctrl-Shift
  // press does, would take it out of the song: a transpose menu must leave
  // the cell it transposes in place.)
  SetEngineValue(kSongValueSongEdit, 0, static_cast<float>(p / 128));
  // Pattern 300 splits into bank 300 / 128 = 2, group 44 / 16 = 2 and index 300 % 16 = 12, the
  // three parts GetPatternPick reads.
  SetEngineValue(kSongValueSongEdit, 1, static_cast<float>((p % 128) / 16));
  SetEngineValue(kSongValueSongEdit, 2, static_cast<float>(p % 16));
  SetEngineValue(kSongValueCell, cell, 0.0f);
  SelectedCell = cell;
  MenuId = 307;
  return MenuId;
}

// Applies the command to the track or cell noted when the menu was opened. Modes and programs are
// sent as 128ths, transposes and outputs as plain numbers. An unknown menu returns false and
// changes nothing.
bool CUISongSequencer::MenuCommand(int32_t menu, int32_t command) {
  switch (menu) {
    case 303:
      SetEngineValue(kSongValueTrackMode, MenuTrack, static_cast<float>(command) / 128.0f);
      break;
    case 307:
      // Selected again because the transpose goes to whichever cell the engine has selected at
      // that moment.
      if (SelectedCell >= 0) SetEngineValue(kSongValueCell, SelectedCell, 0.0f);
      SetEngineValue(kSongValueCellTranspose, 0, static_cast<float>(command));
      break;
    case 315:
      SetEngineValue(kSongValuePartOutput, MenuTrack, static_cast<float>(command));
      break;
    case 10060:
    case 10070:
      SetEngineValue(kSongValuePartProgram, MenuTrack, static_cast<float>(command) / 128.0f);
      break;
    default:
      return false;
  }
  Redraw();
  return true;
}

// A press finds what lies under the pointer and sets at most a flag for the drag it starts; the
// code after the press block serves that flag in every mode. On release the flags still count for
// a last update and are cleared after it.
void CUISongSequencer::HandleMouse(uint32_t flags, int32_t mode, int32_t x, int32_t y) {
  const int32_t px = x - X, py = y - Y;
  if (mode == 0) {
    // A press starts afresh, even if the release of an earlier drag never arrived.
    PatternDrag = LoopStartDrag = LoopEndDrag = TempoDrag = FractionDrag = ShuffleDrag = 0;
    LastColumn = -1;
    // Pattern picker: banks, groups, the 16 pattern buttons.
    if (px >= 14) {
      // Each button owns 17 pixels including the gap to its right. For the groups, px 50 and py 82
      // give column 2 in row 1, thus 2 + 4 = 6, the letter G.
      const int32_t column = (px - 14) / 17;
      if (column <= 3 && py > 30 && py <= 46) SetEngineValue(kSongValueSongEdit, 0, static_cast<float>(column));
      if (column <= 3 && py >= 67 && (py - 67) / 13 <= 1)
        SetEngineValue(kSongValueSongEdit, 1, static_cast<float>(column + 4 * ((py - 67) / 13)));
    }
    if (px >= 15 && py >= 118) {
      const int32_t column = (px - 15) / 33, row = (py - 118) / 13;
      // The remainders leave out the gaps between the buttons, so a press there neither selects a
      // pattern nor starts a drag.
      if (column <= 1 && (px - 15) % 33 <= 30 && row <= 7 && (py - 118) % 13 != 12) {
        SetEngineValue(kSongValueSongEdit, 2, static_cast<float>(column + 2 * row));
        PatternDrag = 1;
      }
    }
    // Song cells.
    const int32_t c = ColumnAt(x), t = TrackAt(y);
    if (c >= 0 && t >= 0 && px > 399 && py > 29) {
      const int32_t cell = t * kSongBars + FirstBar + c;
      const bool filled = Pattern(cell) >= 0;
      // Ctrl-Shift takes the pattern out of its cell without starting a drag, so nothing is put
      // down on release. On an empty cell it does nothing.
      if ((flags & kMouseShift) && (flags & kMouseControl)) {
        if (filled) SetEngineValue(kSongValueSongEdit, 3, static_cast<float>(cell));
      } else if ((flags & kMouseShift) || !filled) {
        // Shift places the selected pattern; so does a plain click on an
        // empty cell, which has no other meaning: the first steps of a song
        // are a pattern chosen at the left and clicks into the grid.
        PlaceSelectedPattern(cell);
      } else if (filled) {
        // The pattern leaves its cell with the drag: released outside the
        // grid, the cell stays empty.
        SetEngineValue(kSongValueSongEdit, 3, static_cast<float>(cell));
        PatternDrag = 1;
      }
    }
    // Loop bar.
    if (c >= 0 && py > 16 && py < 27 && px >= 399) {
      const int32_t k = FirstBar + c;
      const int32_t a = Whole(GetEngineValue(kSongValueLoopStart, 0));
      const int32_t b = Whole(GetEngineValue(kSongValueLoopEnd, 0));
      // Chooses which end of the loop to move. With a loop of 4..8, a press on 6 moves the end and
      // one on 2 or 4 the start. For a one-bar loop of 4..4, a press on 4 takes the end, so it can
      // be pulled longer to the right.
      if (a < k || b == k) {
        LoopEndDrag = 1;
        SetEngineValue(kSongValueLoopEnd, 0, static_cast<float>(k));
      } else {
        LoopStartDrag = 1;
        SetEngineValue(kSongValueLoopStart, 0, static_cast<float>(k));
      }
      // The press has already written this column; the drag code writes again once the pointer
      // reaches another one.
      LastColumn = c;
    }
    // Mute and solo.
    if (t >= 0 && px > 373 && px < 383) SetEngineValue(kSongValueMixer, t * 1024 + 9, MixerOn(t, 9) ? 0.0f : 1.0f);
    if (t >= 0 && px > 386 && px < 396)
      SetEngineValue(kSongValueMixer, t * 1024 + 11, MixerOn(t, 11) ? 0.0f : 1.0f);
    // Scroll arrows.
    if (py > 2 && py < 13) {
      if (px > 384 && px < 400) {
        // Scrolls by 8 bars and stops at the first or last allowed position, so the visible
        // columns stay within the song.
        FirstBar = std::max(0, FirstBar - 8);
        LeftPressed = 1;
      } else if (px > 897 && px < 913) {
        FirstBar = std::min(kSongLastFirstBar, FirstBar + 8);
        RightPressed = 1;
      }
    }
    // Transport strip.
    if (py > Spots::kCycleTop && py < Spots::kCycleBottom && px > Spots::kCycleLeft && px < Spots::kCycleRight)
      SetEngineValue(kSongValueCycle, 0, GetEngineValue(kSongValueCycle, 0) >= 0.5f ? 0.0f : 1.0f);
    if (py > Spots::kTop && py < Spots::kBottom) {
      if (px > Spots::kStopLeft && px < Spots::kStopRight) {
        SetEngineValue(kSongValueStop, 0, 1.0f);
        StopPressed = 1;
      } else if (px > Spots::kPlayLeft && px < Spots::kPlayRight) {
        SetEngineValue(kSongValuePlay, 0, 1.0f);
        PlayPressed = 1;
      }
    }
    if (py > Spots::kFieldTop && py < Spots::kFieldBottom) {
      if (px > Spots::kTempoLeft && px < Spots::kTempoRight) {
        const float tempo = GetEngineValue(kSongValueTempo, 0);
        // The left part of the tempo field drags the whole number, the right part the fraction in
        // steps of 0.004. At 120.5 the fraction starts from 0.5 * 250 = step 125.
        if (px < Spots::kTempoSplit) {
          TempoDrag = 1;
          DragStartValue = Whole(tempo);
        } else {
          FractionDrag = 1;
          DragStartValue = Whole((tempo - std::floor(tempo)) * 250.0f + 0.001f);
        }
        DragStartY = y;
      } else if (px > Spots::kShuffleLeft && px < Spots::kShuffleRight) {
        ShuffleDrag = 1;
        DragStartValue = Whole(GetEngineValue(kSongValueShuffle, 0) * 100.0f + 0.001f);
        DragStartY = y;
      }
    }
  }
  // Clearing DragSaved drops any patch from an earlier drag; written back now, its old pixels
  // would spoil the fresh picture.
  if (PatternDrag && mode == 0) {
    // The widget shows the new selection first; the drag image goes over it.
    DragSaved = 0;
    Redraw();
  }
  if (PatternDrag && mode != 1) {
    // Shown at once and for this area alone, as no full redraw follows while a pattern is dragged.
    const Rect r = DrawDragImage(x, y);
    if (Surface != nullptr && Surface->GetWindow() != nullptr)
      Surface->Present(Surface->GetWindow(), r.left, r.top, r.right, r.bottom);
  }
  if ((LoopStartDrag || LoopEndDrag) && mode != 0) {
    // The column is kept on the grid: a drag past either end stops at its
    // first or last visible bar.
    const int32_t column = std::clamp((px - 399) / 31, 0, kSongVisibleBars - 1);
    // Most moves stay within a column, and the loop point is written again when the column
    // changes.
    if (column != LastColumn) {
      LastColumn = column;
      SetEngineValue(LoopStartDrag ? kSongValueLoopStart : kSongValueLoopEnd, 0,
                     static_cast<float>(FirstBar + column));
    }
  }
  // Screen y grows downwards, so moving up counts as positive, one step a pixel. The value is
  // measured from the press rather than the last event, so cut-off steps cannot add up.
  const int32_t moved = DragStartY - y;
  if (TempoDrag) {
    // The fraction is read anew and kept: 120.5 dragged up by 10 pixels gives 0.5 + 130 = 130.5.
    const float tempo = GetEngineValue(kSongValueTempo, 0);
    const float fraction = tempo - std::floor(tempo);
    SetEngineValue(kSongValueTempo, 0, fraction + static_cast<float>(std::clamp(DragStartValue + moved, 40, 300)));
  } else if (FractionDrag) {
    // The largest step, 249, stands for 0.996, so this drag never carries into the whole number.
    const float tempo = GetEngineValue(kSongValueTempo, 0);
    SetEngineValue(kSongValueTempo, 0,
                   std::floor(tempo) + static_cast<float>(std::clamp(DragStartValue + moved, 0, 249)) * 0.004f);
  } else if (ShuffleDrag) {
    SetEngineValue(kSongValueShuffle, 0, static_cast<float>(std::clamp(DragStartValue + moved, 0, 100)) / 100.0f);
  }
  // Noted before the release clears the flag, as the last line still needs it.
  const bool wasDragging = PatternDrag != 0;
  if (mode == 1) {
    if (PatternDrag) {
      // The pixels under the drag image go back before the song changes and the widget is redrawn.
      // Released outside the grid, the pattern is placed nowhere.
      EndDragImage();
      const int32_t c = ColumnAt(x), t = TrackAt(y);
      if (c >= 0 && t >= 0) PlaceSelectedPattern(t * kSongBars + FirstBar + c);
    }
    PatternDrag = LoopStartDrag = LoopEndDrag = TempoDrag = FractionDrag = ShuffleDrag = 0;
    LeftPressed = RightPressed = StopPressed = PlayPressed = 0;
  }
  // No redraw while a pattern is being dragged: it would paint over the drag image and make the
  // saved patch out of date. The release redraws in any case.
  if (!wasDragging || mode == 1) Redraw();
}
