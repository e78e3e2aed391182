// EnvelopeShape: one multi-segment envelope (MEG) as a record: 64 times,
// levels and slopes, edit mode, point count, sync, loop points and loop
// slope. It is the envelope clipboard's content, the form of the factory
// shapes (gEnvelopePresets) and the body of an envelope preset file ".fep".
//
// ".fep" file, little-endian, 924 bytes: a 128-byte header (ours: the magic
// text "KIVO envelope preset", NUL-padded, and a version word at byte 124;
// the reader does not interpret it, so files of other writers load too),
// then the 796-byte body: marker byte 1, three zero bytes, times, levels,
// slopes (64 float32 each), mode, count, sync, loop start, loop end (int32)
// and the loop slope (float32).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t kEnvelopePoints = 64;
constexpr int32_t kEnvelopeMinPoints = 3;
// The latest time a point may hold (seconds, or beat units of 2.0 per bar):
// the editor's view ends at 2500; points pushed on by Slide edits may lie
// beyond it.
constexpr float kEnvelopeMaxTime = 100000.0f;

struct EnvelopeShape {
  float Times[kEnvelopePoints] = {};
  float Levels[kEnvelopePoints] = {};
  float Slopes[kEnvelopePoints] = {};
  int32_t Mode = 0;  // 0 Slide, 1 Fix
  int32_t Count = 0;
  int32_t Sync = 0;
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  float LoopSlope = 0.0f;
};

// Whether every field lies in its range: count 3..64, loop points 0..N-1,
// mode and sync 0 or 1, times finite in 0..kEnvelopeMaxTime, levels 0..1,
// slopes and the loop slope -1..1 (all 64 points, also those past the count).
bool IsValidEnvelopeShape(const EnvelopeShape& shape);

// ---- Factory shapes ----
// One entry of the factory table, 1824 bytes: the three point arrays, a
// block that is not read, the five settings and the loop slope.
struct EnvelopePresetEntry {
  float Times[kEnvelopePoints];
  float Levels[kEnvelopePoints];
  float Slopes[kEnvelopePoints];
  float Unused[256];
  int32_t Mode;
  int32_t Count;
  int32_t Sync;
  int32_t LoopStart;
  int32_t LoopEnd;
  float LoopSlope;
  int32_t Spare[2];
};
static_assert(sizeof(EnvelopePresetEntry) == 1824);

constexpr int32_t kEnvelopePresetEntries = 61;
// Indexed by the command value of the envelope menu: 0 "AD", 1 "ADR",
// 2 "ADSR", 3 "AD1D2R", 4 "16th", 5 "Loop", 51-60 "R1" to "R10"; the other
// entries are empty and never offered.
extern const std::array<EnvelopePresetEntry, kEnvelopePresetEntries> gEnvelopePresets;
// Whether a command value names an offered factory shape.
bool IsEnvelopePresetCommand(int32_t command);
// The factory shape of an offered command into `shape`; false for others.
bool GetEnvelopePreset(int32_t command, EnvelopeShape* shape);

// ---- ".fep" files ----
constexpr size_t kEnvelopeFileHeaderSize = 128;
constexpr size_t kEnvelopeFileBodySize = 796;
constexpr size_t kEnvelopeFileSize = kEnvelopeFileHeaderSize + kEnvelopeFileBodySize;
constexpr uint32_t kEnvelopeFileVersion = 1;

void WriteEnvelopeFileHeader(uint8_t header[kEnvelopeFileHeaderSize]);
void WriteEnvelopeFileBody(const EnvelopeShape& shape, uint8_t body[kEnvelopeFileBodySize]);
// Reads a body field by field; false (and `shape` untouched) when the marker
// is not 1 or a value is out of range.
bool ReadEnvelopeFileBody(const uint8_t body[kEnvelopeFileBodySize], EnvelopeShape* shape);
// Whole files: false on any open, read or write failure, a file shorter than
// 924 bytes or a bad body; bytes after the body are ignored. A failed load
// leaves `shape` as it was; a failed save leaves no partial file.
bool LoadEnvelopeFile(const char* path, EnvelopeShape* shape);
bool SaveEnvelopeFile(const char* path, const EnvelopeShape& shape);
