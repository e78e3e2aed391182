/*
 * Keeps the song grid in memory and converts it to and from a fixed-size block of bytes. Edits go
 * through bounds-checked setters that keep the loop start at or before the loop end. Loading reads
 * the whole block, checks its loop bars and only then applies it, so a failed read leaves the song
 * as it was. Saving encodes the current state into a buffer and writes it in one go.
 */
#include "sequencer/song_list.h"

#include <cstring>

#include "platform/numeric.h"

namespace {
constexpr int kSongPatterns = 512;
constexpr uint16_t kEmptyCell = 0xFFFF;

int ReadU16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
void WriteU16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>((v >> 8) & 0xFF);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}
}  // namespace

// CurrentBar is not touched; Rewind or SetCurrentBar moves it.
void CSongList::Clear() {
  for (int t = 0; t < kSongTracks; ++t) {
    for (int b = 0; b < kSongBars; ++b) {
      Pattern[t][b] = kSongEmpty;
      Transpose[t][b] = 0;
      Flag[t][b] = 0;
    }
  }
  LoopStart = 0;
  LoopEnd = 0;
  SelectedTrack = 0;
  SelectedBar = 0;
}

void CSongList::SetLoopStart(int bar) {
  LoopStart = Clamp(bar, 0, kSongBars - 1);
  // With a loop of bars 2 to 5, a new start of 8 gives 8 to 8.
  if (LoopEnd < LoopStart) LoopEnd = LoopStart;
}

void CSongList::SetLoopEnd(int bar) {
  LoopEnd = Clamp(bar, 0, kSongBars - 1);
  if (LoopStart > LoopEnd) LoopStart = LoopEnd;
}

void CSongList::SetEntry(int track, int bar, int pattern, int transpose) {
  if (!IsCell(track, bar)) return;
  if (pattern < 0 || pattern >= kSongPatterns) {
    ClearEntry(track, bar);
    return;
  }
  Pattern[track][bar] = static_cast<int16_t>(pattern);
  // Clamped so that the value fits the signed byte it is stored in. The cell's flag stays as it
  // was, whereas ClearEntry resets it.
  Transpose[track][bar] = static_cast<int8_t>(Clamp(transpose, -128, 127));
}

void CSongList::ClearEntry(int track, int bar) {
  if (!IsCell(track, bar)) return;
  Pattern[track][bar] = kSongEmpty;
  Transpose[track][bar] = 0;
  Flag[track][bar] = 0;
}

int CSongList::GetPattern(int track, int bar) const { return IsCell(track, bar) ? Pattern[track][bar] : kSongEmpty; }

int CSongList::GetTranspose(int track, int bar) const { return IsCell(track, bar) ? Transpose[track][bar] : 0; }

bool CSongList::GetFlag(int track, int bar) const { return IsCell(track, bar) && Flag[track][bar] != 0; }

void CSongList::SetFlag(int track, int bar, bool on) {
  if (IsCell(track, bar)) Flag[track][bar] = on ? 1 : 0;
}

int CSongList::GetCurrentPattern(int track) const {
  if (CurrentBar > LoopEnd) return kSongEmpty;
  return GetPattern(track, CurrentBar);
}

void CSongList::SelectCell(int track, int bar) {
  if (!IsCell(track, bar)) return;
  SelectedTrack = track;
  SelectedBar = bar;
}

bool CSongList::IsValidSection(const uint8_t* bytes) {
  const int start = ReadU16(bytes);
  const int end = ReadU16(bytes + 2);
  // A loop outside the 256 bars or running backwards is damage, not a song.
  return start < kSongBars && end < kSongBars && start <= end;
}

// Does not check the loop bars itself: the caller must have passed the same bytes,
// kSongSectionSize of them, to IsValidSection first.
void CSongList::ApplySection(const uint8_t* bytes) {
  LoopStart = ReadU16(bytes);
  LoopEnd = ReadU16(bytes + 2);
  const uint8_t* cell = bytes + 4;
  for (int t = 0; t < kSongTracks; ++t) {
    for (int b = 0; b < kSongBars; ++b, cell += 4) {
      const int pattern = ReadU16(cell);
      // The range is tested before narrowing, so 0xFFFF and any other number above 511 become -1.
      Pattern[t][b] = static_cast<int16_t>(pattern < kSongPatterns ? pattern : kSongEmpty);
      Transpose[t][b] = static_cast<int8_t>(cell[2]);
      Flag[t][b] = cell[3] != 0 ? 1 : 0;
    }
  }
  CurrentBar = 0;
}

void CSongList::EncodeSection(uint8_t* bytes) const {
  WriteU16(bytes, LoopStart);
  WriteU16(bytes + 2, LoopEnd);
  uint8_t* cell = bytes + 4;
  for (int t = 0; t < kSongTracks; ++t) {
    for (int b = 0; b < kSongBars; ++b, cell += 4) {
      // Any negative pattern is written as 0xFFFF, which ApplySection turns back into an empty
      // cell.
      WriteU16(cell, Pattern[t][b] < 0 ? kEmptyCell : Pattern[t][b]);
      cell[2] = static_cast<uint8_t>(Transpose[t][b]);
      cell[3] = Flag[t][b] != 0 ? 1 : 0;
    }
  }
}

bool CSongList::ReadProjectSection(FILE* file) {
  if (!file) return false;
  static_assert(kSongSectionSize == 16388);
  uint8_t bytes[kSongSectionSize];
  // A short read returns before any member is changed, though the file position has moved.
  if (std::fread(bytes, 1, sizeof(bytes), file) != sizeof(bytes)) return false;
  if (!IsValidSection(bytes)) return false;
  ApplySection(bytes);
  return true;
}

bool CSongList::WriteProjectSection(FILE* file) const {
  if (!file) return false;
  uint8_t bytes[kSongSectionSize];
  EncodeSection(bytes);
  return std::fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
}
