// Per-part tuning files: a table of 128 key pitches that voice start uses in
// place of equal temperament. Pitch unit: 1.0 = 16 octaves, 1/192 = one
// semitone, 0 = key 69 in equal temperament (key 60 = -0.046875).
//
// The files live in the data folder's "Tuning" folder as "part%d.scl" and
// "part%d.tun" (%d = part number 1-16), text with lines of at most 255
// characters:
// - Scala scale: comment lines begin with "!". After the first comment block a
//   description line, a line with the number of degrees N (1-127), then N
//   degrees, one per line: "%d/%d" is a ratio, any other number cents. The
//   last degree (the period) is read but the table repeats every N keys one
//   octave higher, with degree 0 on key 60 at its equal-temperament pitch.
// - Note list: a first line beginning with ";", then lines "note %d=%f": a key
//   0-127 and its absolute pitch in cents (6000 cents = key 60). Keys not
//   named keep the values they had.
// Lines that do not scan are ignored.
#pragma once

#include <cstddef>

#include "midi/controller_map.h"

constexpr int kTuningKeys = 128;
constexpr const char* kTuningFolder = "Tuning";
// Longest line of a tuning file (characters without the line end).
constexpr size_t kTuningLineMax = 255;
// Larger files are not tuning files.
constexpr size_t kTuningFileMax = 1u << 20;
// Key pitches are held within 16 octaves of key 69.
constexpr float kTuningPitchLimit = 1.0f;

// Key pitches of equal temperament: (key - 69) / 192.
void SetEqualTemperament(float table[kTuningKeys]);

// Applies the text of a tuning file to `table`. kDataFileLoaded when it
// changed the table; kDataFileDamaged (table untouched) when the text is
// neither a usable scale nor a note list with at least one usable line.
DataFileResult ApplyTuningText(const char* text, size_t size, float table[kTuningKeys]);

// Reads a tuning file and applies it (ApplyTuningText); a missing file gives
// kDataFileMissing, a file larger than kTuningFileMax kDataFileDamaged.
DataFileResult LoadTuningFile(const char* path, float table[kTuningKeys]);
