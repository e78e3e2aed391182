// CUIKeyboard ("KEYB"): the on-screen keyboard. 84 keys, seven octaves from
// note 12, that play the current part through the editor bridge (value type
// 50: index 1 key down, index 0 key up, value note / 128) and show which keys
// the current part holds (value type 24), whether played here, by MIDI or by
// the sequencer. The held state is read again at every idle tick.
#pragma once

#include <cstdint>

#include "gui/gui_object.h"

class CUIKeyboard : public GUIObject {
 public:
  static constexpr int32_t kKeys = 84;
  static constexpr int32_t kOctaveWidth = 77;
  static constexpr int32_t kWhiteWidth = 10, kWhiteHeight = 59;
  // The skin's black key images are 38 rows; the keyboard draws and
  // hit-tests 36 of them, and the skin draws the whole key within those.
  static constexpr int32_t kBlackWidth = 6, kBlackHeight = 36;

  CUIKeyboard() : GUIObject("KEYB") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override;

  // The note under a window point, or -1 for none. Points right of the
  // seventh octave (up to 615 pixels) give notes from BaseNote + 84 on,
  // which play nothing.
  int32_t NoteAt(int32_t x, int32_t y) const;
  // Left edge of key i (0..83) from the keyboard's left edge.
  static int32_t KeyOffset(int32_t i);
  static bool IsBlack(int32_t i);
  int32_t GetSounding() const { return Sounding; }
  bool IsShownHeld(int32_t note) const { return note >= 0 && note < 128 && Shown[note] != 0; }

  int32_t BaseNote = 12;

 private:
  bool IsHeld(int32_t note);
  void Track(int32_t x, int32_t y);
  void Release();

  uint8_t Shown[128] = {};
  int32_t Sounding = -1;
};
