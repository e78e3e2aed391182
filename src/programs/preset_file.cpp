// ".fxp" presets and the synthesis-type templates: a 60-byte program-file
// header for an opaque chunk, then one program chunk (version 1: 5764 bytes,
// version 30: 6532 bytes).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "params/part_parameters.h"
#include "platform/numeric.h"
#include "platform/os_system.h"
#include "programs/program.h"
#include "programs/program_file.h"
#include "vst/vst_types.h"

using namespace programfile;

namespace {

constexpr size_t kPresetHeaderBytes = 60;
constexpr size_t kChunkBytes1 = 5764;
constexpr size_t kChunkBytes30 = 6532;
constexpr size_t kChunkBodyOffset = 36;
constexpr int32_t kPresetParameterCount = 1024;
constexpr int32_t kPresetFormatVersion = 1;
constexpr int32_t kInstrumentVersion = 1;

// The program-file header keeps the byte order of the VST 2 program-file
// format (big-endian), so that hosts read it; the chunk is little-endian.
void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The chunk of a preset file, checked: the header's two magics and a chunk
// size that matches the chunk present (5764 or 6532 bytes; bytes after 6532
// are not part of it). Null when the file is not such a preset.
const uint8_t* FindPresetChunk(const std::vector<uint8_t>& file, size_t* size) {
  if (file.size() < kPresetHeaderBytes) return nullptr;
  const uint8_t* h = file.data();
  if (memcmp(h, "CcnK", 4) != 0 || memcmp(h + 8, "FPCh", 4) != 0) return nullptr;
  size_t n = file.size() - kPresetHeaderBytes;
  if (n > kChunkBytes30) n = kChunkBytes30;
  if (n != kChunkBytes1 && n != kChunkBytes30) return nullptr;
  if (GetBig32(h + 56) != n) return nullptr;
  *size = n;
  return h + kPresetHeaderBytes;
}

}  // namespace

bool CProgram::ParseProgramChunk(const uint8_t* chunk, size_t size, char* name, ProgramRecord* record,
                                 ProgramLabels* labels, ProgramSamplePaths* paths) {
  if (chunk == nullptr || name == nullptr || record == nullptr || labels == nullptr || paths == nullptr) return false;
  const int version = size > 0 ? chunk[0] : -1;
  const bool v30 = version == kNewestVersion;
  if (!(v30 && size == kChunkBytes30) && !(version == 1 && size == kChunkBytes1)) return false;
  DecodeName(chunk + 4, name);
  DecodeMixedBody(chunk + kChunkBodyOffset, record, v30);
  const size_t texts = kChunkBodyOffset + (v30 ? kFullBodyBytes : kMixedBodyBytes);
  DecodeLabels(chunk + texts, labels);
  DecodePaths(chunk + texts + kLabelBytes, paths);
  if (v30) record->Values[PartParam::MegTimes(0)] = 0;  // MEG 1 starts at time 0
  else ConvertVersion20(record);
  LimitReadValues(record);
  FixReadEntry(record);
  LimitAssignmentAmounts(record);
  LimitEnvelopeTiming(record);
  return true;
}

bool CProgram::LoadTemplate(int t, const char* fileName) {
  t = Clamp(t, 0, kSynthTypes - 1);
  COSystem os;
  std::vector<uint8_t> file;
  if (!ReadFileBytes(os.FindDataFile(fileName), kPresetHeaderBytes + kChunkBytes30, &file)) return false;
  size_t size = 0;
  const uint8_t* chunk = FindPresetChunk(file, &size);
  if (chunk == nullptr) return false;
  auto entry = std::make_unique<ProgramEntry>();
  entry->Record = Templates[t];
  if (!ParseProgramChunk(chunk, size, entry->Name, &entry->Record, &entry->Labels, &entry->Paths)) return false;
  Templates[t] = entry->Record;
  Templates[t].Values[PartParam::kSynthType] = static_cast<float>(t);
  memcpy(TemplateName, entry->Name, sizeof(TemplateName));
  DefaultLabels = entry->Labels;
  DefaultSamplePaths = entry->Paths;
  return true;
}

bool CProgram::SavePresetFile(const char* path) {
  const ProgramEntry* e = CurrentEntry();
  auto file = std::make_unique<uint8_t[]>(kPresetHeaderBytes + kChunkBytes30);
  uint8_t* h = file.get();
  memset(h, 0, kPresetHeaderBytes + kChunkBytes30);
  memcpy(h, "CcnK", 4);
  PutBig32(h + 4, static_cast<uint32_t>(kPresetHeaderBytes - 8 + kChunkBytes30));
  memcpy(h + 8, "FPCh", 4);
  PutBig32(h + 12, kPresetFormatVersion);
  PutBig32(h + 16, static_cast<uint32_t>(MakeFourCharId('K', 'K', 'V', 'O')));
  PutBig32(h + 20, kInstrumentVersion);
  PutBig32(h + 24, kPresetParameterCount);
  memcpy(h + 28, e->Name, strnlen(e->Name, 27));
  PutBig32(h + 56, kChunkBytes30);

  EncodeCurrentProgramChunk(h + kPresetHeaderBytes);

  CFileWriter out;
  return out.Open(path) && out.Write(h, kPresetHeaderBytes + kChunkBytes30) && out.Commit();
}

void CProgram::EncodeCurrentProgramChunk(uint8_t* c) const {
  const ProgramEntry* e = CurrentEntry();
  EncodeProgramChunk(GetCurrentBankSlot(), GetCurrentProgramNumber(), e->Record, c);
}

void CProgram::EncodeProgramChunk(int slot, int n, const ProgramRecord& values, uint8_t* c) const {
  const ProgramEntry* e = &Banks[slot >= 0 && slot < kBankSlots ? slot : 0].Programs[n >= 0 && n < kBankPrograms ? n : 0];
  memset(c, 0, kChunkBytes30);
  c[0] = kNewestVersion;
  EncodeName(e->Name, c + 4);
  EncodeFullBody(values, c + kChunkBodyOffset);
  memcpy(c + kChunkBodyOffset + kFullBodyBytes, &e->Labels, kLabelBytes);
  memcpy(c + kChunkBodyOffset + kFullBodyBytes + kLabelBytes, &e->Paths, kPathBytes);
}

bool CProgram::LoadCurrentProgramChunk(const uint8_t* chunk, size_t size) {
  // Parsed into scratch first: a chunk of the wrong size or version leaves
  // the current program as it was. A version-1 chunk does not carry every
  // value, so the rest keeps the current program's.
  auto entry = std::make_unique<ProgramEntry>();
  entry->Record = CurrentEntry()->Record;
  if (!ParseProgramChunk(chunk, size, entry->Name, &entry->Record, &entry->Labels, &entry->Paths)) return false;
  *CurrentEntry() = *entry;
  return true;
}
