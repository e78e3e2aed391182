// The step sequencer's editors of the pattern being edited (the one the song
// view's pattern picker chose):
// - CUIStepSequencer ("STSQ"): the 64 steps with their notes and chords on 36
//   rows, gate widths, arpeggio keys, lengths, rests, skips, the start and end
//   range, the pattern name and the playing-step strip;
// - CUISequCtrl ("SCTR"): each step's velocity or control value as a bar.
// Both read and write the pattern only through the editor bridge (editor value
// type = the sequencer field, index = the step, values as value / 128) and
// keep nothing of the pattern but gesture state.
#pragma once

#include <cstdint>

#include "gui/gui_object.h"
#include "gui/widgets/sequencer_editor.h"

// Editor value types of the sequencer that the step editors use.
enum StepEditorValue : int32_t {
  kStepValueNote = 10,
  kStepValueVelocity = 11,
  kStepValueControl = 12,
  kStepValueArpKey = 14,
  kStepValueLength = 16,
  kStepValueChord = 17,
  kStepValueGate = 18,
  kStepValueRest = 19,
  kStepValueSkip = 20,
  kStepValueStart = 21,
  kStepValueEnd = 22,
  kStepValueSongEdit = kSequencerValuePatternPick,
  kStepValueControlSource = 29,
  kStepValuePlay = 33,
  kStepValuePlayingStep = 36,
  kStepValuePatternEdit = 41,
};

constexpr int32_t kStepCount = 64;
constexpr int32_t kStepPitch = 13;     // pixels from one step to the next
constexpr int32_t kStepGridLeft = 79;  // x of step 0, relative to the widget
constexpr int32_t kNoteRows = 36;

class CUISequCtrl : public GUIObject {
 public:
  CUISequCtrl() : GUIObject("SCTR") {}
  void CopyFrom(const GUIObject& other) override;
  Rect Draw() override;
  void MouseDown(uint32_t, int32_t x, int32_t y) override { EditBar(x, y); }
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override {
    if (flags & kMouseLeftButton) EditBar(x, y);
  }
  void MouseUp(uint32_t, int32_t x, int32_t y) override { EditBar(x, y); }
  // Sets the step under x to the level under y (velocity or control by the
  // control source) and redraws.
  void EditBar(int32_t x, int32_t y);
  Rect GetPlot() const { return {X + 2, Y + 2, X + Width - 2, Y + Height - 2}; }

 private:
  int32_t LastStep = -1, LastLevel = -1;
};

class CUIStepSequencer : public CUISequencerEditor {
 public:
  CUIStepSequencer() : CUISequencerEditor("STSQ") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void Idle() override;
  bool MenuCommand(int32_t menu, int32_t command) override;
  int32_t GetClickMenu(int32_t x, int32_t y) override;
  GUIPoint GetClickMenuPosition() override { return MenuSpot({301, 302, 308}); }
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return MenuSpot({300, 308}); }
  void HandleMouse(uint32_t flags, int32_t mode, int32_t x, int32_t y) override;
  // Draws the playing-step strip when the playing step changed; returns the
  // strip to present (empty when nothing changed).
  Rect DrawPlayingStep();
  int32_t GetLowestNote() const { return LowestNote; }
  // The mark ("t" triplet, "" standard, "d" dotted) and note value ("32" ..
  // "1") of a length code; "x" for codes outside 0-17.
  static void LengthTexts(int32_t code, const char** mark, const char** value);
  // The strip of the playing-step marker, in window coordinates.
  Rect PlayingStrip() const { return {X + 79, Y + 29, X + 911, Y + 40}; }
  // The next idle draws the strip again whatever the playing step.
  void ForgetPlayingStep() { ShownPlayingStep = -2; }

 private:
  // Step value x 128 as an integer (the bridge carries value / 128).
  int32_t StepValue(int32_t type, int32_t step);
  void SetStepValue(int32_t type, int32_t step, int32_t value);
  // Redraws only `r` (window coordinates) of the widget.
  void RedrawPart(const Rect& r);
  void RedrawColumn(int32_t step, int32_t top, int32_t bottom);
  void DrawFace();
  void DrawNotes();
  void DrawArpKeys();
  void DrawLengths();
  void DrawRests();
  void DrawSkips();
  void DrawRange();
  void DrawPatternName();
  void DrawPlayingMarker(int32_t step);
  int32_t PlayingStep();
  void DrawSquares(int32_t type, int32_t top, CGLBitmap* on);
  void Text(int32_t x, int32_t y, const char* text, int32_t color, bool centred);

  uint8_t NoteDrag = 0, RestDrag = 0, SkipDrag = 0, StartDrag = 0, EndDrag = 0;
  uint8_t DownPressed = 0, UpPressed = 0;
  int32_t LowestNote = 36;
  int32_t LastStep = -1;
  int32_t ShownPlayingStep = -1;
  Rect NoteGrid{79, 41, 911, 221}, KeyRow{79, 221, 911, 233}, LengthRow{79, 260, 911, 283};
};
