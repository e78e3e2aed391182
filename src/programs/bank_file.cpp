// ".kdb" sound banks: a 1024-byte header (name, format version, bank type)
// and 128 program entries whose layout depends on the version. Files of every
// version up to 30 are read, converting the older layouts; files are always
// written in version 30.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "params/part_parameters.h"
#include "platform/numeric.h"
#include "platform/os_system.h"
#include "programs/program.h"
#include "programs/program_file.h"

using namespace programfile;

namespace {

// How the body of one entry is laid out in a bank of a given version.
struct EntryLayout {
  size_t BodyBytes;   // the values
  bool HasTexts;      // labels and sample paths follow the values
};

// Versions without a layout of their own are read like the nearest lower
// version with one: 6-19 like 5 (1024 byte values), 21-29 like 20. Versions
// above 30 come from a newer format whose layout is unknown: refused.
bool GetEntryLayout(int version, EntryLayout* layout) {
  if (version <= 1) *layout = {512, false};
  else if (version <= 3) *layout = {896, false};
  else if (version == 4) *layout = {896, true};
  else if (version <= 19) *layout = {kByteBodyBytes, true};
  else if (version <= 29) *layout = {kMixedBodyBytes, true};
  else if (version == kNewestVersion) *layout = {kFullBodyBytes, true};
  else return false;
  return true;
}

bool ValidProgram(int n) { return n >= 0 && n < kBankPrograms; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kBankSlots; }

constexpr size_t kMaxBankBytes = kBankHeaderSize + kBankPrograms * kEntryBytes30;

// The title of a file: its name without folder and three-letter extension.
void FileTitle(const char* path, char* title, size_t size) {
  char folder[kPathMax];
  char extension[8];
  if (!COSystem::SplitPath(path, folder, sizeof(folder), title, size, extension, sizeof(extension))) title[0] = 0;
}

}  // namespace

bool CProgram::LoadBankFile(const char* path, const char* bankName) {
  if (bankName == nullptr) return false;
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path, kMaxBankBytes, &file)) return false;
  CByteCursor in(file.data(), file.size());
  const uint8_t* header = in.Take(kBankHeaderSize);
  if (header == nullptr) return false;
  const int version = header[32];
  EntryLayout layout;
  if (!GetEntryLayout(version, &layout)) return false;

  // The slot is chosen as it will be when the load succeeds; the choice is
  // undone when the file turns out damaged.
  int32_t savedPartSlot[kProgramParts];
  uint8_t savedInUse[kBankSlots];
  memcpy(savedPartSlot, PartBankSlot, sizeof(savedPartSlot));
  memcpy(savedInUse, SlotInUse, sizeof(savedInUse));
  AssignBankSlot(CurrentPart, bankName);
  const int slot = PartBankSlot[CurrentPart];
  auto restore = [&] {
    memcpy(PartBankSlot, savedPartSlot, sizeof(savedPartSlot));
    memcpy(SlotInUse, savedInUse, sizeof(savedInUse));
  };

  auto bank = std::make_unique<ProgramBank>(Banks[slot]);
  memcpy(bank->Header, header, kBankHeaderSize);
  bank->Type = header[33] == kBankTypeCombination ? kBankTypeCombination : kBankTypeNormal;
  if (version >= 5 && version <= 19) bank->Type = kBankTypeNormal;
  auto work = std::make_unique<ProgramRecord>();
  const int partProgram = ValidProgram(PartProgram[CurrentPart]) ? PartProgram[CurrentPart] : 0;

  for (int n = 0; n < kBankPrograms; ++n) {
    ProgramEntry& e = bank->Programs[n];
    ProgramRecord& rec = e.Record;
    // A file may end between entries (the missing programs are filled in),
    // never inside one.
    if (in.Left() == 0) {
      // The file ended: a fresh program of the current program's type.
      int t = ClampSynthType(bank->Programs[partProgram].Record.Values[PartParam::kSynthType]);
      snprintf(e.Name, kProgramNameSize, "new program");
      rec = Templates[t];
      e.Labels = DefaultLabels;
      memset(&e.Paths, 0, sizeof(e.Paths));
      LimitAssignmentAmounts(&rec);
      LimitEnvelopeTiming(&rec);
      continue;
    }
    const uint8_t* name = in.Take(kNameBytes);
    const uint8_t* body = in.Take(layout.BodyBytes);
    const uint8_t* labels = layout.HasTexts ? in.Take(kLabelBytes) : nullptr;
    const uint8_t* paths = layout.HasTexts ? in.Take(kPathBytes) : nullptr;
    if (name == nullptr || body == nullptr || (layout.HasTexts && (labels == nullptr || paths == nullptr))) {
      restore();
      return false;
    }
    DecodeName(name, e.Name);
    memset(work.get(), 0, sizeof(*work));
    if (version <= 1) {
      DecodeBytes(body, work.get(), 0, 511);
      if (version == 0) {
        memset(&rec.Values[0], 0, 128 * sizeof(float));
        MoveVersion0Layout(*work, &rec);
      } else {
        memcpy(&rec.Values[0], &work->Values[0], 512 * sizeof(float));
      }
      ConvertAmounts(&rec);
    } else if (version <= 3) {
      DecodeBytes(body, work.get(), 0, 895);
      memcpy(&rec.Values[0], &work->Values[0], 896 * sizeof(float));
      if (version == 2) {
        ConvertAmounts(&rec);
      } else {
        e.Labels = DefaultLabels;
        memset(&e.Paths, 0, sizeof(e.Paths));
      }
    } else if (version == 4) {
      DecodeBytes(body, work.get(), 0, 895);
      memcpy(&rec.Values[0], &work->Values[0], 896 * sizeof(float));
      ConvertVersion4(&rec, Templates[0]);
    } else if (version <= 19) {
      DecodeBytes(body, work.get(), 0, 1023);
      memcpy(&rec.Values[0], &work->Values[0], 1024 * sizeof(float));
      ConvertVersion5(&rec);
    } else if (version <= 29) {
      DecodeMixedBody(body, work.get(), false);
      memcpy(&rec.Values[0], &work->Values[0], 2080 * sizeof(float));
      ConvertVersion20(&rec);
    } else {
      DecodeMixedBody(body, &rec, true);
      rec.Values[PartParam::MegTimes(0)] = 0;  // MEG 1 starts at time 0
    }
    if (layout.HasTexts) {
      DecodeLabels(labels, &e.Labels);
      DecodePaths(paths, &e.Paths);
    }
    LimitReadValues(&rec);
    FixReadEntry(&rec);
    LimitAssignmentAmounts(&rec);
    LimitEnvelopeTiming(&rec);
  }

  // Commit.
  Banks[slot] = *bank;
  SetBankName(slot, bankName);
  if (Banks[slot].Type == kBankTypeCombination) {
    int first = (CurrentPart / 4) * 4;
    for (int q = first; q < first + 4; ++q) PartBankSlot[q] = slot;
    // Slots that no part plays any more are free again.
    for (int s = 0; s < kBankSlots; ++s)
      if (s != slot && SlotInUse[s] && !SlotUsedByOtherPart(s, -1)) SlotInUse[s] = 0;
  }
  return true;
}

bool CProgram::WriteBank(const ProgramBank& bank, const char* bankName, int32_t type, const char* path) {
  CFileWriter out;
  if (!out.Open(path)) return false;
  uint8_t header[kBankHeaderSize] = {};
  EncodeName(bankName, header);
  header[32] = kNewestVersion;
  header[33] = type == kBankTypeCombination ? kBankTypeCombination : kBankTypeNormal;
  out.Write(header, sizeof(header));
  auto entry = std::make_unique<uint8_t[]>(kEntryBytes30);
  for (const ProgramEntry& e : bank.Programs) {
    EncodeName(e.Name, entry.get());
    EncodeFullBody(e.Record, entry.get() + kNameBytes);
    memcpy(entry.get() + kNameBytes + kFullBodyBytes, &e.Labels, kLabelBytes);
    memcpy(entry.get() + kNameBytes + kFullBodyBytes + kLabelBytes, &e.Paths, kPathBytes);
    if (!out.Write(entry.get(), kEntryBytes30)) return false;
  }
  return out.Commit();
}

bool CProgram::SaveBankFile(int slot, const char* path) {
  if (!ValidSlot(slot)) return false;
  char title[kProgramNameSize];
  FileTitle(path, title, sizeof(title));
  return WriteBank(Banks[slot], title, Banks[slot].Type, path);
}

bool CProgram::CreateBankFile(int t, const char* path) {
  t = Clamp(t, 0, kSynthTypes - 1);
  auto bank = std::make_unique<ProgramBank>();
  memset(bank.get(), 0, sizeof(*bank));
  for (ProgramEntry& e : bank->Programs) {
    snprintf(e.Name, kProgramNameSize, "new program");
    e.Record = Templates[t];
    // The programs are of the type asked for, also while the type's template
    // file is missing and its template is the default program.
    e.Record.Values[PartParam::kSynthType] = static_cast<float>(t);
    e.Labels = DefaultLabels;
  }
  char title[kProgramNameSize];
  FileTitle(path, title, sizeof(title));
  if (!WriteBank(*bank, title, kBankTypeNormal, path)) return false;
  if (!LoadBankFile(path, title)) return false;
  SetCurrentPartProgram(0);
  return true;
}

bool CProgram::LoadStartupFiles() {
  COSystem os;
  bool factory = LoadBankFile(os.MakeDataPath("Bank/KivoFactory.kdb"), "KivoFactory");
  if (factory) {
    int slot = PartBankSlot[CurrentPart];
    for (int p = 0; p < kProgramParts; ++p) PartBankSlot[p] = slot;
    for (int s = 0; s < kBankSlots; ++s) SlotInUse[s] = s == slot ? 1 : 0;
  }
  static const char* const kTemplateFiles[kSynthTypes] = {
      "DEFprofiKIVO.fxp", "DEFmicroKIVO.fxp", "DEFspecKIVO.fxp", "DEFfmKIVO.fxp",
      "DEFformanKIVO.fxp", "DEFwaveKIVO.fxp", "DEFanaKIVO.fxp"};
  for (int t = 0; t < kSynthTypes; ++t) LoadTemplate(t, kTemplateFiles[t]);
  return factory;
}
