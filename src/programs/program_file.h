// Pieces shared by the bank, preset and project files: the byte layouts of a
// program body, the conversions of older layouts, a bounded reader over a file
// held in memory and a writer that replaces its target only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/path_join.h"
#include "programs/program.h"

namespace programfile {

constexpr int kNewestVersion = 30;
constexpr size_t kNameBytes = kProgramNameSize;                    // 32
constexpr size_t kLabelBytes = sizeof(ProgramLabels);               // 128
constexpr size_t kPathBytes = sizeof(ProgramSamplePaths);           // 256
constexpr size_t kMixedBodyBytes = 2048 + 512 + 2304 + 480;         // ids 0-2079: 5344
constexpr size_t kFullBodyBytes = kMixedBodyBytes + 768;            // ids 0-2271: 6112
constexpr size_t kByteBodyBytes = 1024;                             // ids 0-1023 as bytes
constexpr size_t kEntryBytes30 = kNameBytes + kFullBodyBytes + kLabelBytes + kPathBytes;  // 6528

// A read-only view of bytes with a cursor; every take checks what is left.
class CByteCursor {
 public:
  CByteCursor(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  size_t Left() const { return Size - Pos; }
  // Pointer to the next n bytes and moves past them; null when fewer are left.
  const uint8_t* Take(size_t n) {
    if (n > Left()) return nullptr;
    const uint8_t* p = Data + Pos;
    Pos += n;
    return p;
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

// Reads at most maxBytes of a file. False when it cannot be opened or read.
bool ReadFileBytes(const char* path, size_t maxBytes, std::vector<uint8_t>* out);

// Writes a file through "<path>.tmp", renamed over the target by Commit only
// when every write succeeded; otherwise the target is left as it was.
class CFileWriter {
 public:
  CFileWriter() = default;
  ~CFileWriter();
  CFileWriter(const CFileWriter&) = delete;
  CFileWriter& operator=(const CFileWriter&) = delete;

  bool Open(const char* path);
  bool Write(const void* data, size_t n);
  bool WriteZeros(size_t n);
  bool Commit();

 private:
  FILE* File = nullptr;
  bool Failed = false;
  char Target[kPathMax] = {};
  char Temp[kPathMax] = {};
};

// Value blocks: floats, and bytes (one per id, read as 0-255, written as the
// low byte of the truncated value).
void DecodeFloats(const uint8_t* in, ProgramRecord* record, int first, int last);
void DecodeBytes(const uint8_t* in, ProgramRecord* record, int first, int last);
// ids 0-2079 (5344 bytes), with ids 2080-2271 too when withCurves (6112 bytes).
void DecodeMixedBody(const uint8_t* in, ProgramRecord* record, bool withCurves);
// ids 0-2271 in the version-30 layout, 6112 bytes.
void EncodeFullBody(const ProgramRecord& record, uint8_t* out);

// Texts from a file, each cut to its buffer and terminated; sample paths get
// "/" for "\".
void DecodeName(const uint8_t* in, char* name);
void DecodeLabels(const uint8_t* in, ProgramLabels* labels);
void DecodePaths(const uint8_t* in, ProgramSamplePaths* paths);
// The name zero-padded to 32 bytes.
void EncodeName(const char* name, uint8_t* out);

// Conversions of older program layouts, applied to the record after the read
// values were taken.
void ConvertAmounts(ProgramRecord* record);  // versions 0-2
void ConvertVersion4(ProgramRecord* record, const ProgramRecord& template0);
void ConvertVersion5(ProgramRecord* record);
void ConvertVersion20(ProgramRecord* record);
// Version 0: the old parameter positions moved to the current ids.
void MoveVersion0Layout(const ProgramRecord& old, ProgramRecord* record);
// The checks after every entry read from a file (id 335 and id 340).
void FixReadEntry(ProgramRecord* record);
void FixId340(ProgramRecord* record);
// The 64 assignment amounts limited to 63.
void LimitAssignmentAmounts(ProgramRecord* record);
// The values of a program read from outside, as a program load keeps them:
// one that is not a number or is infinite becomes 0, a curve or table point
// lies within what its curve takes (LimitTableValue).
void LimitReadValues(ProgramRecord* record);
// Keeps the multi-segment envelopes' point counts within 0..64 and their
// loop points within 0..63.
void LimitEnvelopeTiming(ProgramRecord* record);

}  // namespace programfile
