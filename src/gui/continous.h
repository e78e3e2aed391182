// The value controls: one bound value set by dragging, by keys, or, while an
// 8D axis is being assigned, the 8D assignment amount of the bound part
// parameter. GUIContinous is the shared base of the knob, the spin field,
// the vertical slider and the wheel; GUISpinBPM edits the sequencer tempo
// with a two-zone drag.
//
// Every pixel of vertical motion is 1/128 of the range (1/1024 with Shift)
// for the knob and the wheel, one step of the range for the spin field.
#pragma once

#include <cstdint>

#include "gui/gui_object.h"

class GUIContinous : public GUIObject {
 public:
  explicit GUIContinous(const char* chunkId) : GUIObject(chunkId) {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  bool PrepareModulationDialog() override;
  void TakeFocus() override;
  void DropFocus() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  bool KeyDown(uint32_t virtualKey, int32_t character, uint32_t keyData) override;

  // The number of value steps, (range - min) whole, never below 1 (a
  // descriptor with a range below 1 would otherwise divide by zero).
  int32_t GetSteps() const;
  int32_t GetPosition() const { return Position; }

 protected:
  bool InAssignMode() const;
  // In assignment mode a press starts an amount drag; with Ctrl it removes
  // the assignment. True when the press was taken that way.
  bool AssignmentPress(uint32_t flags, int32_t y);
  // The amount drag: the press-time amount plus the total motion.
  void AssignmentDrag(int32_t y);
  // The assignment amount of the bound part parameter (0 without one).
  int32_t GetAssignment();
  // The value text of the bound descriptor.
  void FormatText(char* text, int32_t size);

  int32_t Position = 0;
  int32_t Steps = 1;
  float Scale = 128.0f;
  int32_t AssignAmount = 0;
  int32_t LastY = 0;
  int32_t StartValue = 0;
  float DragPosition = 0.0f;
  uint8_t GestureOpen = 0;
};

// Rotary knob drawn from the skin's 128-frame knob strips, with a dotted
// scale, a short highlight animation after a press and the assignment arc.
class GUIKnob : public GUIContinous {
 public:
  GUIKnob() : GUIContinous("KNOB") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override;
  int32_t GetHighlight() const { return Highlight; }

 private:
  int32_t Highlight = 0;
  float Phase = 0.0f;
};

// A value box dragged up and down, one step of the range per pixel.
class GUISpinField : public GUIContinous {
 public:
  GUISpinField() : GUIContinous("SPIN") {}
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
};

// Vertical fader: image 1 is the track, image 2 the handle; 128 pixels of
// travel at pixel scale 1. A press off the handle moves it one page step
// toward the pointer per drag event.
class CUISlider : public GUIContinous {
 public:
  CUISlider() : GUIContinous("SLDR") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  // The handle's centre line for the current position.
  int32_t HandleCentre() const;

 private:
  int32_t ValueType() const;
  float PixelScale = 1.0f;
  uint8_t JumpMode = 0;
  uint8_t CtrlPress = 0;
};

// Pitch or modulation wheel, 12 x 50 pixels, image 1 a strip of 64 wheel
// positions. The pitch wheel (part parameter 57) springs back to its centre
// on release; it follows MIDI and automation on the idle tick.
class CUIMWheel : public GUIContinous {
 public:
  CUIMWheel() : GUIContinous("MWHL") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override;
  int32_t GetLastDrawn() const { return LastDrawn; }

 private:
  int32_t EnginePosition();
  int32_t LastDrawn = -1;
};

// The sequencer tempo: a press right of the middle drags the fraction in
// steps of 0.004 BPM, left of it the whole BPM from 40 to 300.
class GUISpinBPM : public GUIObject {
 public:
  GUISpinBPM() : GUIObject("SBPM") {}
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override { Redraw(); }

 private:
  void DragStep(int32_t y);
  uint8_t FractionZone = 0;
  uint8_t IntegerZone = 0;
  int32_t StartValue = 0;
  int32_t StartY = 0;
};
