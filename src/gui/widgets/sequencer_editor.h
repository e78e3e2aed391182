// CUISequencerEditor: what the step sequencer's and the song view's editors
// share. Every pointer event goes to one HandleMouse (mode 0 press, 1
// release, 2 drag); a menu remembers the spot it was asked for; a redraw may
// cover only part of the widget; patterns show as a bank-coloured button
// with their name.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gui/gui_object.h"
#include "midi/keyboard.h"

// The editor value both editors read the edited pattern from: index 0 its
// bank, 1 its group, 2 its number in the group.
constexpr int32_t kSequencerValuePatternPick = 23;

class CUISequencerEditor : public GUIObject {
 public:
  explicit CUISequencerEditor(const char* chunkId) : GUIObject(chunkId), Keyboard(nullptr) {}
  void Reset() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override { HandleMouse(flags, 0, x, y); }
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override { HandleMouse(flags, 1, x, y); }
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override { HandleMouse(flags, 2, x, y); }

  // mode 0 press, 1 release, 2 drag.
  virtual void HandleMouse(uint32_t flags, int32_t mode, int32_t x, int32_t y) = 0;

 protected:
  // The spot of the last menu request when the menu asked for is one of
  // `menus`, else none ({0, 0}).
  GUIPoint MenuSpot(std::initializer_list<int32_t> menus) const;
  struct PatternPick {
    int32_t Bank, Group, Index;
  };
  // The edited pattern, each part kept within its range (4 banks, 8 groups,
  // 16 patterns).
  PatternPick GetPatternPick();
  void Fill(int32_t color, const Rect& r, float opacity);
  void BlitImageAt(CGLBitmap* image, const Rect& r);
  // A pattern button of `bank` (lit or not) with its name, centred on x; y
  // is its top edge less 5.
  void DrawPatternButton(int32_t x, int32_t y, int32_t bank, bool lit, const char* name);

  CKeyboard Keyboard;  // the chord table of the step editor's note drawing (unused by the song view)
  uint8_t Partial = 0;
  Rect PartialRect{0, 0, 0, 0};
  int32_t MenuX = 0, MenuY = 0, MenuId = 0;
};
