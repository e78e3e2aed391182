// ".kvp" projects: the song bank (128 programs, the first 16 played by the
// parts), the part and master settings, then the sequencer and song-list
// sections.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/numeric.h"
#include "programs/program.h"
#include "programs/program_file.h"
#include "programs/project_sections.h"

using namespace programfile;

namespace {

constexpr size_t kPartEntryBytes = 2;
constexpr size_t kSequencerSectionBytes = kProjectSequencerSectionBytes;
constexpr size_t kSongListSectionBytes = kProjectSongListSectionBytes;
constexpr size_t kMaxProjectBytes = kBankHeaderSize + kBankPrograms * kEntryBytes30 + kProgramParts * kPartEntryBytes +
                                    kProgramParts * kPartSettingCount * 4 + kMasterSettingCount * 4 +
                                    kSequencerSectionBytes + kSongListSectionBytes;
static_assert(kMaxProjectBytes == 1253156);

// Settings as floats (versions above 19) or as byte values.
bool TakeSettings(CByteCursor* in, bool floats, float* out, int count) {
  const uint8_t* p = in->Take(static_cast<size_t>(count) * (floats ? 4 : 1));
  if (p == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    if (floats) {
      uint32_t u = 0;
      for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(p[4 * i + b]) << (8 * b);
      memcpy(&out[i], &u, 4);
    } else {
      out[i] = static_cast<float>(p[i]);
    }
  }
  return true;
}

void EncodeFloatsLE(const float* v, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    uint32_t u;
    memcpy(&u, &v[i], 4);
    for (int b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(u >> (8 * b));
  }
}

}  // namespace

// The sequencer and song-list sections follow the master settings. A file
// without them (written before projects carried the sequencer) still loads:
// the sequencer is then left as it is. A file that ends inside them is
// damaged; bytes after them are ignored, as a sequential reader would. The
// sections are handed to their owner's reader (the sequencer's) through an in-memory
// stream; it checks everything before it changes anything, and it runs
// before the program store commits, so a damaged section leaves both
// unchanged.
bool CProgram::ReadProjectSequencerSections(IProjectSections* sequencer, const uint8_t* data, size_t size) {
  constexpr size_t kSections = kSequencerSectionBytes + kSongListSectionBytes;
  if (size == 0) return true;
  if (data == nullptr || size < kSections) return false;
  if (sequencer == nullptr) return true;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), kSections, "rb");
  if (stream == nullptr) return false;
  const bool ok = sequencer->ReadProjectSection(stream);
  fclose(stream);
  return ok;
}

bool CProgram::WriteProjectSequencerSections(const IProjectSections* sequencer, CFileWriter* writer) {
  if (sequencer == nullptr) return true;
  constexpr size_t size = kSequencerSectionBytes + kSongListSectionBytes;
  std::vector<uint8_t> bytes(size);
  FILE* stream = fmemopen(bytes.data(), size, "wb");
  if (stream == nullptr) return false;
  // fmemopen streams are buffered: the bytes are complete after fclose.
  const bool written = sequencer->WriteProjectSection(stream);
  const bool closed = fclose(stream) == 0;
  return written && closed && writer->Write(bytes.data(), size);
}

bool CProgram::ReadProjectFile(const char* path, IProjectSections* sequencer) {
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path, kMaxProjectBytes, &file)) {
    perror(path != nullptr ? path : "project");
    return false;
  }
  CByteCursor in(file.data(), file.size());
  const uint8_t* header = in.Take(kBankHeaderSize);
  if (header == nullptr) return false;
  const int version = header[32];
  // A newer format has an unknown layout.
  if (version > kNewestVersion) return false;
  const size_t bodyBytes = version <= 19 ? kByteBodyBytes : version <= 29 ? kMixedBodyBytes : kFullBodyBytes;

  auto song = std::make_unique<ProgramBank>();
  memset(song.get(), 0, sizeof(*song));
  memcpy(song->Header, header, kBankHeaderSize);
  song->Type = version >= kNewestVersion && header[33] == kBankTypeCombination ? kBankTypeCombination
                                                                                 : kBankTypeNormal;
  for (ProgramEntry& e : song->Programs) {
    const uint8_t* name = in.Take(kNameBytes);
    const uint8_t* body = in.Take(bodyBytes);
    const uint8_t* labels = in.Take(kLabelBytes);
    const uint8_t* paths = in.Take(kPathBytes);
    if (name == nullptr || body == nullptr || labels == nullptr || paths == nullptr) return false;
    DecodeName(name, e.Name);
    if (version <= 19) {
      DecodeBytes(body, &e.Record, 0, 1023);
      ConvertVersion5(&e.Record);
      // As every newer version: the copy saved from it loads the same.
      FixId340(&e.Record);
    } else if (version <= 29) {
      DecodeMixedBody(body, &e.Record, false);
      ConvertVersion20(&e.Record);
    } else {
      DecodeMixedBody(body, &e.Record, true);
      FixId340(&e.Record);
    }
    LimitReadValues(&e.Record);
    LimitAssignmentAmounts(&e.Record);
    LimitEnvelopeTiming(&e.Record);
    DecodeLabels(labels, &e.Labels);
    DecodePaths(paths, &e.Paths);
  }
  // The part entries are not used: part i plays program i.
  if (in.Take(kProgramParts * kPartEntryBytes) == nullptr) return false;
  const bool floats = version > 19;
  float parts[kProgramParts][kPartSettingCount];
  float master[kMasterSettingCount];
  if (!TakeSettings(&in, floats, &parts[0][0], kProgramParts * kPartSettingCount)) return false;
  if (!TakeSettings(&in, floats, master, kMasterSettingCount)) return false;
  const size_t rest = in.Left();
  if (!ReadProjectSequencerSections(sequencer, in.Take(rest), rest)) return false;

  // Commit.
  for (ProgramBank& bank : Banks)
    for (ProgramEntry& e : bank.Programs) memset(e.Name, 0, sizeof(e.Name));
  SongBank = *song;
  InstallSongBank();
  for (int p = 0; p < kProgramParts; ++p) {
    PartProgram[p] = p;
    memcpy(PartSettings[p], parts[p], sizeof(parts[p]));
    PartSettings[p][14] = 0;
  }
  memcpy(MasterSettings, master, sizeof(master));
  return true;
}

bool CProgram::SaveProjectFile(const char* path, IProjectSections* sequencer) {
  CFileWriter out;
  if (!out.Open(path)) return false;
  uint8_t header[kBankHeaderSize] = {};
  char name[kProgramNameSize];
  DecodeName(SongBank.Header, name);
  EncodeName(name[0] != 0 ? name : "Song Bank", header);
  header[32] = kNewestVersion;
  header[33] = kBankTypeNormal;
  out.Write(header, sizeof(header));

  auto entry = std::make_unique<uint8_t[]>(kEntryBytes30);
  for (int i = 0; i < kBankPrograms; ++i) {
    const ProgramEntry& e = i < kProgramParts ? *PartEntry(i) : SongBank.Programs[i];
    EncodeName(e.Name, entry.get());
    EncodeFullBody(e.Record, entry.get() + kNameBytes);
    memcpy(entry.get() + kNameBytes + kFullBodyBytes, &e.Labels, kLabelBytes);
    memcpy(entry.get() + kNameBytes + kFullBodyBytes + kLabelBytes, &e.Paths, kPathBytes);
    out.Write(entry.get(), kEntryBytes30);
  }
  // Part entries: the bank slot and program number each part played.
  for (int p = 0; p < kProgramParts; ++p) {
    uint8_t part[kPartEntryBytes] = {static_cast<uint8_t>(PartBankSlot[p]),
                                     static_cast<uint8_t>(PartProgram[p] < 0 ? 0 : PartProgram[p])};
    out.Write(part, sizeof(part));
  }
  uint8_t settings[kProgramParts * kPartSettingCount * 4];
  EncodeFloatsLE(&PartSettings[0][0], kProgramParts * kPartSettingCount, settings);
  out.Write(settings, sizeof(settings));
  EncodeFloatsLE(MasterSettings, kMasterSettingCount, settings);
  out.Write(settings, kMasterSettingCount * 4);
  if (!WriteProjectSequencerSections(sequencer, &out)) return false;
  return out.Commit();
}
