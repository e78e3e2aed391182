// CUISongSequencer ("SOSQ"): the sequencer's song view. A pattern picker
// (4 banks x 8 groups x 16 patterns), the song grid of 16 tracks with 16 of
// the 256 bars visible, per track its mode, its part's program and output,
// mute and solo, the loop range and the current bar; tempo and shuffle
// drags, cycle, stop and play. Patterns go into the song by dragging them
// from the picker or from another cell. Everything goes through the editor
// bridge; the widget keeps only the first visible bar and gesture state.
#pragma once

#include <cstdint>

#include "gui/draw/gl_bitmap.h"
#include "gui/gui_object.h"
#include "gui/widgets/sequencer_editor.h"
#include "sequencer/song_list.h"

enum SongEditorValue : int32_t {
  kSongValueMixer = 1,
  kSongValueTempo = 13,
  kSongValueTrackMode = 15,
  kSongValueSongEdit = kSequencerValuePatternPick,
  kSongValueCellPattern = 25,
  kSongValuePartProgram = 26,
  kSongValueLoopStart = 30,
  kSongValueLoopEnd = 31,
  kSongValueStop = 32,
  kSongValuePlay = 33,
  kSongValueCycle = 35,
  kSongValueShuffle = 37,
  kSongValueCell = 38,
  kSongValueCellTranspose = 39,
  kSongValueCurrentBar = 40,
  kSongValuePartOutput = 45,
  kSongValueKeyboard = 50,
};

constexpr int32_t kSongVisibleBars = 16;
constexpr int32_t kSongLastFirstBar = kSongBars - kSongVisibleBars;  // 240

// The transport strip under the grid, relative to the widget. The grid's 16
// tracks reach down to y 237 and its 16 columns to x 895, so the cycle
// switch, the shuffle and tempo fields and the stop and play buttons sit in
// one row below it (in the grid they would lie under song cells).
struct SongTransportSpots {
  static constexpr int32_t kTop = 244, kBottom = 268;     // stop and play buttons
  static constexpr int32_t kFieldTop = 248, kFieldBottom = 262;
  static constexpr int32_t kShuffleLeft = 600, kShuffleRight = 659;
  static constexpr int32_t kTempoLeft = 700, kTempoSplit = 730, kTempoRight = 759;
  static constexpr int32_t kCycleLeft = 814, kCycleRight = 824, kCycleTop = 250, kCycleBottom = 260;
  static constexpr int32_t kStopLeft = 841, kStopRight = 866, kPlayLeft = 874, kPlayRight = 899;
};

class CUISongSequencer : public CUISequencerEditor {
 public:
  CUISongSequencer() : CUISequencerEditor("SOSQ") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  void Idle() override;
  bool MenuCommand(int32_t menu, int32_t command) override;
  int32_t GetClickMenu(int32_t x, int32_t y) override;
  GUIPoint GetClickMenuPosition() override { return MenuSpot({303, 10060, 315}); }
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return MenuSpot({307}); }
  void HandleMouse(uint32_t flags, int32_t mode, int32_t x, int32_t y) override;
  int32_t GetFirstBar() const { return FirstBar; }
  int32_t GetMenuTrack() const { return MenuTrack; }
  // "%c-%d" of pattern number p (0-511).
  static void FormatPatternName(int32_t p, char* text, size_t size);
  // The text a cell of track t at bar shows ("", "...", "A-3", with "*" when
  // transposed).
  void CellText(int32_t track, int32_t bar, char* text, size_t size);
  // The column of the grid (0-15) under x, or -1.
  int32_t ColumnAt(int32_t x) const;
  int32_t TrackAt(int32_t y) const;

 private:
  void DrawPatternPicker();
  void DrawSongGrid();
  void DrawColumns();
  void DrawMuteSolo();
  void DrawLoopBar();
  void DrawTransport();
  void BeginDragImage(int32_t x, int32_t y);
  void EndDragImage();
  Rect DrawDragImage(int32_t x, int32_t y);
  int32_t Pattern(int32_t cell);
  bool MixerOn(int32_t track, int32_t number);
  // The last bar that holds a pattern on any track, -1 for an empty song.
  int32_t LastFilledBar();
  // The selected pattern into a cell; the loop follows the song's end.
  void PlaceSelectedPattern(int32_t cell);

  CGLBitmap DragSave;  // 33 x 14 pixels under the dragged pattern
  Rect DragRect{0, 0, 0, 0};
  uint8_t DragSaved = 0;
  int32_t FirstBar = 0;
  int32_t LastColumn = -1;
  int32_t ShownBar = -1;
  int32_t ShownPlaying = -1;
  uint8_t PatternDrag = 0, LoopStartDrag = 0, LoopEndDrag = 0, TempoDrag = 0, FractionDrag = 0, ShuffleDrag = 0;
  uint8_t LeftPressed = 0, RightPressed = 0, StopPressed = 0, PlayPressed = 0;
  int32_t DragStartY = 0, DragStartValue = 0;
  int32_t MenuTrack = 0;
  int32_t SelectedCell = -1;  // the cell selected for transposing
  Rect ModeColumn{107, 28, 176, 236}, ProgramColumn{176, 28, 303, 236}, OutputColumn{307, 28, 375, 236};
};
