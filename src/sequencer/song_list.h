// The song list: which pattern each of the 16 sequencer tracks plays in each
// of 256 bars, with a transpose and a flag per cell, the loop start and end
// bars, the bar being played and the cell selected in the song arranger.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kSongTracks = 16;
constexpr int kSongBars = 256;
constexpr int kSongCells = kSongTracks * kSongBars;  // cell = track x 256 + bar
constexpr int kSongEmpty = -1;

// Song-list section of a project file (big-endian): loop start bar (u16),
// loop end bar (u16), then per track 256 cells of 4 bytes: pattern (u16,
// 0xFFFF empty; above 511 reads as empty), transpose (s8), flag (non-zero on).
constexpr int kSongSectionSize = 4 + kSongCells * 4;

class CSongList {
 public:
  CSongList() { Clear(); }
  virtual ~CSongList() = default;

  // Empties every cell and sets loop start, loop end and the selected cell
  // to 0.
  void Clear();
  // Current bar = loop start.
  void Rewind() { CurrentBar = LoopStart; }

  // Bars 0-255; the other end follows when the loop would be reversed.
  void SetLoopStart(int bar);
  void SetLoopEnd(int bar);
  int GetLoopStart() const { return LoopStart; }
  int GetLoopEnd() const { return LoopEnd; }
  void SetCurrentBar(int bar) { CurrentBar = bar < 0 ? 0 : bar; }
  int GetCurrentBar() const { return CurrentBar; }

  // Cells outside 16 x 256 are ignored by the setters and read as empty.
  // Pattern -1 (or any number outside 0-511) empties the cell.
  void SetEntry(int track, int bar, int pattern, int transpose);
  void ClearEntry(int track, int bar);
  int GetPattern(int track, int bar) const;
  int GetTranspose(int track, int bar) const;
  bool GetFlag(int track, int bar) const;
  void SetFlag(int track, int bar, bool on);
  // The pattern of the track at the current bar; -1 after the loop end.
  int GetCurrentPattern(int track) const;

  // The cell whose transpose the song arranger edits.
  void SelectCell(int track, int bar);
  int GetSelectedTrack() const { return SelectedTrack; }
  int GetSelectedBar() const { return SelectedBar; }

  // Reads the song-list section; false (state unchanged) on a short read or
  // a damaged section. After reading the current bar is 0.
  bool ReadProjectSection(FILE* file);
  // Writes the section; false when a write fails.
  bool WriteProjectSection(FILE* file) const;

  // The same section in memory (the sequencer reads its own section and this
  // one before it applies either).
  static bool IsValidSection(const uint8_t* bytes);
  void ApplySection(const uint8_t* bytes);
  void EncodeSection(uint8_t* bytes) const;

 private:
  static bool IsCell(int track, int bar) { return track >= 0 && track < kSongTracks && bar >= 0 && bar < kSongBars; }

  int16_t Pattern[kSongTracks][kSongBars];
  int8_t Transpose[kSongTracks][kSongBars];
  uint8_t Flag[kSongTracks][kSongBars];
  int32_t CurrentBar = 0;
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  int32_t SelectedTrack = 0;
  int32_t SelectedBar = 0;
};
