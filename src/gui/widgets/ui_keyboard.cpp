/*
 * Draws a piano keyboard from the engine's held-key state and plays one note at a time from the
 * mouse. Mouse events go through Track, which finds the note with NoteAt, releases the old one and
 * presses the new. Draw records in Shown what it painted, and Idle compares that with the engine
 * to decide on a redraw.
 */
#include "gui/widgets/ui_keyboard.h"

#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/vst_editor_kivo.h"

namespace {

// Key offsets within an octave of 77 pixels, C to B.
constexpr int32_t kOffsets[12] = {0, 7, 11, 20, 22, 33, 40, 44, 52, 55, 65, 66};
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

}  // namespace

// Needs i >= 0. Key 14 is one octave plus key 2: 77 + 11 = 88.
int32_t CUIKeyboard::KeyOffset(int32_t i) { return CUIKeyboard::kOctaveWidth * (i / 12) + kOffsets[i % 12]; }
bool CUIKeyboard::IsBlack(int32_t i) { return kBlack[((i % 12) + 12) % 12]; }

void CUIKeyboard::Reset() {
  GUIObject::Reset();
  BaseNote = 12;
  std::memset(Shown, 0, sizeof(Shown));
  Sounding = -1;
  Width = 540;
  Height = 60;
}

bool CUIKeyboard::IsHeld(int32_t note) {
  return static_cast<int32_t>(GetEngineValue(kEditorValueKeyState, note) * 128.0f) >= 1;
}

Rect CUIKeyboard::Draw() {
  ClearDirty();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  CGLBitmapCache cache;
  bool previousHeld = false;
  for (int32_t i = 0; i < kKeys; ++i) {
    if (IsBlack(i)) continue;
    const int32_t note = BaseNote + i;
    const bool held = IsHeld(note);
    // State 2 is a held white key whose left white neighbour is held too; black keys do not count.
    const int32_t state = !held ? 0 : (previousHeld ? 2 : 1);
    const int32_t left = X + KeyOffset(i);
    if (CGLBitmap* image = cache.GetKeyImage(i, state); image != nullptr && image->GetPixels() != nullptr)
      Surface->Blit(kBlitCopy, {left, Y, left + kWhiteWidth, Y + kWhiteHeight}, image, 0, 0, 0.0f);
    if (note < 128) Shown[note] = held ? 1 : 0;
    previousHeld = held;
  }
  // Black keys come second because they overlap the white ones.
  for (int32_t i = 0; i < kKeys; ++i) {
    if (!IsBlack(i)) continue;
    const int32_t note = BaseNote + i;
    const bool held = IsHeld(note);
    const int32_t left = X + KeyOffset(i);
    if (CGLBitmap* image = cache.GetKeyImage(i, held ? 1 : 0); image != nullptr && image->GetPixels() != nullptr)
      Surface->Blit(kBlitCopy, {left, Y, left + kBlackWidth, Y + kBlackHeight}, image, 0, 0, 0.0f);
    if (note < 128) Shown[note] = held ? 1 : 0;
  }
  return GetRect();
}

void CUIKeyboard::Idle() {
  for (int32_t i = 0; i < kKeys; ++i) {
    const int32_t note = BaseNote + i;
    if (note >= 128) break;
    if (IsHeld(note) != (Shown[note] != 0)) {
      Redraw();
      return;
    }
  }
}

int32_t CUIKeyboard::NoteAt(int32_t x, int32_t y) const {
  const int32_t dx = x - X, dy = y - Y;
  // 615 is the last pixel of an eighth octave (8 x 77 = 616).
  if (dx < 0 || dx > 615 || dy < 0 || dy > 59) return -1;
  const int32_t octave = dx / kOctaveWidth;
  const int32_t f = dx - kOctaveWidth * octave;
  int32_t key;
  // Below the black keys only white ones can be hit: dx 100, dy 40 gives octave 1, f 23, key 4,
  // note 28 from base 12.
  if (dy >= kBlackHeight) {
    static constexpr int32_t kWhiteEdges[6] = {11, 22, 33, 44, 55, 66};
    static constexpr int32_t kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
    int32_t k = 0;
    while (k < 6 && f >= kWhiteEdges[k]) ++k;
    key = kWhiteKeys[k];
  } else {
    // Up here all twelve keys have a strip: dx 100, dy 10 gives f 23, key 3, note 27.
    static constexpr int32_t kEdges[11] = {7, 13, 20, 27, 33, 40, 46, 52, 58, 64, 71};
    key = 0;
    while (key < 11 && f >= kEdges[key]) ++key;
  }
  return BaseNote + 12 * octave + key;
}

// Sounding is cleared, so a second call sends nothing.
void CUIKeyboard::Release() {
  if (Sounding >= 0) SetEngineValue(kEditorValueKeyboard, 0, static_cast<float>(Sounding) / 128.0f);
  Sounding = -1;
}

void CUIKeyboard::Track(int32_t x, int32_t y) {
  const int32_t note = NoteAt(x, y);
  if (note < 0) {
    // Leaving the keyboard ends the note. Moving within the same key does not strike it again, and
    // the strip past the last key leaves the current note sounding.
    Release();
  } else if (note < BaseNote + kKeys && note > 0 && note != Sounding) {
    Release();
    SetEngineValue(kEditorValueKeyboard, 1, static_cast<float>(note) / 128.0f);
    Sounding = note;
  }
  Redraw();
}

void CUIKeyboard::MouseDown(uint32_t, int32_t x, int32_t y) { Track(x, y); }
void CUIKeyboard::MouseDrag(uint32_t, int32_t x, int32_t y) { Track(x, y); }

void CUIKeyboard::MouseUp(uint32_t, int32_t, int32_t) {
  Release();
  Redraw();
}
