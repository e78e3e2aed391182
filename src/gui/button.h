// The plain widgets: the switch GUIButton ("BTTN"), the dialog panel
// GUIDialog ("DLOG"), the static image GUIPicture ("PICT"), the value
// display GUIInfo ("INFO"), the level meter GUILMeter ("LMTR") and the part
// button CUIPartButton ("PBTN").
#pragma once

#include <cstdint>

#include "gui/gui_object.h"

// Image 1 off, image 2 on, the label in black inside. A momentary button
// (descriptor flag 0x40) shows "on" only while held and sends true at every
// press; any other shows the value and sends its opposite.
class GUIButton : public GUIObject {
 public:
  GUIButton() : GUIObject("BTTN") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  // A switch whose value changed elsewhere (the transport's Stop and Play
  // started from a key, the host or MIDI; a command that refused the press)
  // is drawn again as it now stands.
  void Idle() override;
  int32_t GetClickMenu(int32_t, int32_t) override { return Descriptor.ValueList; }
  GUIPoint GetClickMenuPosition() override { return {X, Y + Height}; }
  bool GetState() const { return State != 0; }

 private:
  uint8_t State = 0;
  uint8_t Pressed = 0;
};

// A dialog's panel on layer 3: a drop shadow, image (variant + 1), and the
// close box, 16 x 16 at the top right.
class GUIDialog : public GUIObject {
 public:
  GUIDialog() : GUIObject("DLOG") {}
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void SelectImage(int32_t variant) override { Variant = variant; }
  CGLBitmap* GetImage() override { return GetUserImage(Variant + 1); }

 private:
  int32_t ShadowX = 4, ShadowY = 4;
  int32_t Variant = 0;
};

class GUIPicture : public GUIObject {
 public:
  GUIPicture() : GUIObject("PICT") {}
  Rect Draw() override;
};

// The value text on image 1; redrawn at every idle tick.
class GUIInfo : public GUIObject {
 public:
  GUIInfo() : GUIObject("INFO") {}
  Rect Draw() override;
  // Redraws when the text to show has changed (the song position, the
  // voices sounding, the recorder's running time).
  void Idle() override;

 private:
  char Shown[64] = {};
};

// Sys value `index` (0..1) as a bar lit from the bottom: image 1 dark,
// image 2 lit, copied from the lit image's row f = (1 - level) x height.
class GUILMeter : public GUIObject {
 public:
  GUILMeter() : GUIObject("LMTR") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void Idle() override;

 private:
  int32_t LitRow() const;
  int32_t Shown = 0;
};

// A part's state (Sys value `index` x 128, 0-15): image (state + 1) and the
// label; a click toggles bit 0 and keeps bit 1 (0 -> 1 -> 0, 2 -> 3 -> 2).
class CUIPartButton : public GUIObject {
 public:
  CUIPartButton() : GUIObject("PBTN") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override;
  int32_t GetState();

 private:
  int32_t Shown = 0;
};
