// The program store: 16 bank slots of 128 programs, which program each of the
// 16 parts plays, the names, labels and sample references of the programs, the
// part and master settings, the song bank, the synthesis-type templates and a
// one-program clipboard, with the program-level editing commands and the texts
// that list programs and banks.
//
// Everything is stored inline (about 21 MB): the store never allocates, so it
// must itself live on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shared_word.h"

class CRandom;
class CUIMenuResource;
class IProjectSections;
namespace programfile {
class CFileWriter;
}

constexpr int kProgramParameters = 2272;  // part parameter ids 0-2271
constexpr int kBankSlots = 16;
constexpr int kBankPrograms = 128;
constexpr int kBankNameEntries = 128;
constexpr int kProgramParts = 16;
constexpr int kSynthTypes = 7;
constexpr int kProgramNameSize = 32;  // 31 characters + NUL
constexpr int kListTextSize = 32;
constexpr int kProgramLabelCount = 8;
constexpr int kProgramLabelSize = 16;  // 15 characters + NUL
constexpr int kSampleRefCount = 3;     // one per oscillator
constexpr int kSampleRefSize = 84;     // 83 characters + NUL
constexpr int kBankHeaderSize = 1024;
constexpr int kPartSettingCount = 32;
constexpr int kMasterSettingCount = 128;
constexpr int kBankReadScratchPrograms = 16;

enum SynthType : int32_t {
  kSynthTypeProfi = 0,
  kSynthTypeMicro = 1,
  kSynthTypeSpec = 2,
  kSynthTypeFm = 3,
  kSynthTypeForman = 4,
  kSynthTypeWave = 5,
  kSynthTypeAna = 6,
};

enum BankType : int32_t {
  kBankTypeNormal = 0,
  kBankTypeCombination = 1,  // each program plays on four consecutive parts
};

// One program: a float per part parameter id, each on its parameter's own
// scale 0..range; float 0 is the SynthType.
struct ProgramRecord {
  float Values[kProgramParameters];
  float& operator[](int id) { return Values[id]; }
  const float& operator[](int id) const { return Values[id]; }
};
static_assert(sizeof(ProgramRecord) == kProgramParameters * 4);

// Eight labels of 15 characters (128 bytes, the file layout).
struct ProgramLabels {
  char Text[kProgramLabelCount][kProgramLabelSize];
};
static_assert(sizeof(ProgramLabels) == 128);

// Three multisample references, one per oscillator, and 4 spare bytes
// (256 bytes, the file layout).
struct ProgramSamplePaths {
  char Path[kSampleRefCount][kSampleRefSize];
  uint8_t Spare[4];
};
static_assert(sizeof(ProgramSamplePaths) == 256);

// A program with everything that belongs to it.
struct ProgramEntry {
  char Name[kProgramNameSize];
  ProgramRecord Record;
  ProgramLabels Labels;
  ProgramSamplePaths Paths;
};

// 128 programs with the header and type of the bank file they came from.
struct ProgramBank {
  uint8_t Header[kBankHeaderSize];
  int32_t Type;  // BankType
  ProgramEntry Programs[kBankPrograms];
};

class CProgram {
 public:
  CProgram();
  virtual ~CProgram() = default;
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  // The default program: `record` is cleared, then given the start values.
  static void SetProgramDefaults(ProgramRecord* record);
  // trunc of a stored SynthType, limited to 0-6 whatever a file held.
  static int ClampSynthType(float value);


  // ---- Selection and access ----
  void SetCurrentPart(int part);  // ignored outside 0-15
  int GetCurrentPart() const { return LoadShared(CurrentPart); }
  void SetCurrentPartProgram(int n);       // ignored outside 0-127
  void SetPartProgram(int part, int n);    // ignored outside 0-127
  void SetPartBankSlot(int part, int slot);  // ignored outside 0-15
  int SetPartProgramChecked(int part, int n);  // 1 when set, else 0
  // The record a part plays. A part without a program (number -1 before the
  // instrument assigns programs) reads and edits program 0 of its slot.
  ProgramRecord* GetCurrentProgram();
  ProgramRecord* GetPartProgram(int part);
  const ProgramRecord* GetPartProgram(int part) const;
  int GetPartSynthType(int part) const;
  int GetCurrentProgramNumber() const { return LoadShared(PartProgram[GetCurrentPart()]); }
  int GetCurrentBankSlot() const { return LoadShared(PartBankSlot[GetCurrentPart()]); }
  int GetPartProgramNumber(int part) const;  // -1 for none or a bad part
  int GetPartBankSlot(int part) const;       // 0 for a bad part
  int GetPartSettingInt(int part) const;     // trunc(part setting 7)

  // ---- Bank slots ----
  void AssignBankSlot(int part, const char* bankName);
  // The part moves to bank slot `slot`, which must be in use (false
  // otherwise); the slot it leaves is freed when no other part plays it.
  bool MovePartToBankSlot(int part, int slot);
  void ToggleCombinationBank(int part);
  bool IsSlotInUse(int slot) const;
  void SetSlotInUse(int slot, bool inUse);
  int32_t GetBankType(int slot) const;  // BankType; 0 for a bad slot
  void SetBankType(int slot, int32_t type);
  bool IsPartInCombinationBank(int part) const;
  // The bank of a slot (programs, header, type) for the file readers and
  // writers; null for a bad slot.
  ProgramBank* GetBank(int slot);
  const ProgramBank* GetBank(int slot) const;
  void SetBankName(int slot, const char* name);  // slots 0-15, 31 characters
  ProgramBank* GetSongBank() { return &SongBank; }
  void InstallSongBank();

  // ---- Names and labels ----
  const char* GetCurrentProgramName() const;
  // Name n of the part's slot; the part's own program for n < 0; "" for
  // n > 127 or a bad part.
  const char* GetProgramName(int part, int n) const;
  // Name n of the current slot into buffer (kProgramNameSize bytes); "" and
  // false for n outside 0-127.
  bool CopyProgramName(int n, char* buffer) const;
  void SetProgramName(int n, const char* text);  // current slot; 31 characters
  const char* GetPartBankName(int part) const;
  const char* GetCurrentBankName() const;
  const char* GetBankSlotName(int n) const;  // "error" outside 0-127
  // "none", "%02d-%1d %s" in a combination bank, else "%03d %s"; for a part
  // outside 0-15 the selected entry of the listed bank.
  void FormatPartProgram(int part, char* buffer, size_t size) const;
  // Program n of a slot as the program menus list it.
  void FormatBankEntry(int slot, int n, char* buffer, size_t size) const;
  const char* GetListedProgramText(int n) const;  // current-slot listing
  const char* GetListedFileText(int n) const;     // listed bank file
  void SetListedFileText(int n, const char* text);
  const char* GetLabel(int k) const;  // "" outside 0-7
  void SetLabel(int k, const char* text);
  // Sample reference k (0-2) of the current program / of a part's program;
  // "" outside.
  const char* GetSamplePath(int k) const;
  const char* GetPartSamplePath(int part, int k) const;
  void SetSamplePath(int k, const char* text);
  void SelectBankSlot(int n);  // ignored outside 0-127
  int GetListedBankNumber() const { return ListedBank; }
  int GetSelectedListedEntry() const { return SelectedListedEntry; }
  void SetSelectedListedEntry(int n);  // ignored outside 0-127
  const char* GetListingText() const { return ListingText; }
  void SetBankText(const char* text);
  const char* GetBankText() const { return BankText; }
  // Writes the current slot's entries into the current-slot listing and the
  // program menus 10040-10048 (menus may be null: the listing only).
  void FillCurrentBankMenu(CUIMenuResource* menus);
  // Writes the entries of a part's slot into the program menus 10060-10068.
  void FillBankFileMenu(int part, CUIMenuResource* menus);

  // ---- Settings ----
  float GetPartSetting(int part, int n) const;  // 0 outside
  void SetPartSetting(int part, int n, float v);
  float GetMasterSetting(int n) const;
  void SetMasterSetting(int n, float v);
  float* GetPartSettings(int part);  // 32 floats; null for a bad part
  float* GetMasterSettings() { return MasterSettings; }

  // ---- Templates ----
  ProgramRecord* GetTemplate(int t);  // t limited to 0-6
  ProgramLabels* GetDefaultLabels() { return &DefaultLabels; }
  ProgramSamplePaths* GetDefaultSamplePaths() { return &DefaultSamplePaths; }
  char* GetTemplateName() { return TemplateName; }

  // ---- Editing commands on the current program ----
  void InitProgramFromTemplate(int t);
  void CopyProgram();
  void PasteProgram();
  void ConvertToProfi();
  void PasteAssignments();
  void PasteModulation();
  int CountUsedPrograms() const;
  // Mixes groups of other used programs of the slot into the current one and
  // draws new spectrum curves, with the numbers of `random` (the instance's
  // generator).
  void RandomizeProgram(CRandom& random);
  bool IsClipboardFull() const { return ClipboardFull != 0; }

  // ==== Bank, preset, template and project files ====
  // Every reader checks sizes and versions first and reads into scratch
  // space: a bad file returns false and changes nothing. Writers go through
  // a temporary file renamed over the target when complete.
  //
  // A ".kdb" bank (versions 0-30) into the current part's slot, named
  // bankName; false when the file cannot be opened or is damaged.
  bool LoadBankFile(const char* path, const char* bankName);
  // Writes a slot as a version-30 bank named after the file title.
  bool SaveBankFile(int slot, const char* path);
  // Writes a version-30 bank of 128 copies of template t named "new program"
  // with the default labels, and loads it into the current part's slot
  // (program 0).
  bool CreateBankFile(int t, const char* path);
  // A version 1 (5764 bytes) or 30 (6532 bytes) program chunk; any other
  // version, or a size that does not match the version, reads nothing and
  // returns false.
  static bool ParseProgramChunk(const uint8_t* chunk, size_t size, char* name, ProgramRecord* record,
                                ProgramLabels* labels, ProgramSamplePaths* paths);
  // A preset of the data folder into template t (t limited to 0-6), with the
  // template name, default labels and default sample paths.
  bool LoadTemplate(int t, const char* fileName);
  // The current program as a version-30 ".fxp" preset.
  bool SavePresetFile(const char* path);
  // The current program as a version-30 program chunk of kProgramChunkBytes
  // bytes, and a program chunk (version 1 or 30) into the current program;
  // a bad chunk returns false and changes nothing.
  static constexpr size_t kProgramChunkBytes = 6532;
  void EncodeCurrentProgramChunk(uint8_t* chunk) const;
  // Program n of a bank slot the same way, its values taken from `values`
  // (a copy made at one moment while the audio thread plays, say).
  void EncodeProgramChunk(int slot, int n, const ProgramRecord& values, uint8_t* chunk) const;
  bool LoadCurrentProgramChunk(const uint8_t* chunk, size_t size);
  // "Bank/KivoFactory.kdb" into slot 0 and the seven templates; missing
  // files keep the defaults. True when the factory bank loaded.
  bool LoadStartupFiles();
  // A ".kvp" project: song bank, part programs, part and master settings,
  // then the sequencer and song-list sections of `sequencer` (and its song
  // list). A null sequencer skips those sections: nothing of them is read
  // or written.
  bool ReadProjectFile(const char* path, IProjectSections* sequencer = nullptr);
  bool SaveProjectFile(const char* path, IProjectSections* sequencer = nullptr);

 private:
  // The names of the listed numbered bank file "Bank/KDBank%03d.kdb" into
  // the listed-file texts ("(empty)" where unreadable); false when no bank
  // number (below 1) is listed.
  bool ReadListedBankFile();
  bool WriteBank(const ProgramBank& bank, const char* bankName, int32_t type, const char* path);
  // The sequencer and song-list sections of a project file (see
  // project_file.cpp).
  static bool ReadProjectSequencerSections(IProjectSections* sequencer, const uint8_t* data, size_t size);
  static bool WriteProjectSequencerSections(const IProjectSections* sequencer, programfile::CFileWriter* writer);
  // ==== end of bank, preset, template and project files ====

  ProgramEntry* CurrentEntry();
  const ProgramEntry* CurrentEntry() const;
  ProgramEntry* PartEntry(int part);
  const ProgramEntry* PartEntry(int part) const;
  bool SlotUsedByOtherPart(int slot, int part) const;
  void CopyIds(ProgramRecord* to, const ProgramRecord& from, int first, int last);
  void WriteProgramMenus(CUIMenuResource* menus, int slot, int rootMenu, char (*listing)[kListTextSize]);

  int32_t PartBankSlot[kProgramParts];
  int32_t PartProgram[kProgramParts];
  uint8_t SlotInUse[kBankSlots];
  // Names of the banks: entries 0-15 are the slots' names.
  char BankNames[kBankNameEntries][kListTextSize];
  ProgramBank Banks[kBankSlots];
  int32_t CurrentPart = 0;

  int32_t ListedBank = 0;
  int32_t SelectedListedEntry = 0;
  char ListingText[kListTextSize];
  char BankText[kListTextSize];
  char ListedFileEntries[kBankPrograms][kListTextSize];
  char CurrentSlotEntries[kBankPrograms][kListTextSize];

  ProgramBank SongBank;
  ProgramRecord Templates[kSynthTypes];
  char TemplateName[kProgramNameSize];
  ProgramLabels DefaultLabels;
  ProgramSamplePaths DefaultSamplePaths;

  float PartSettings[kProgramParts][kPartSettingCount];
  float MasterSettings[kMasterSettingCount];

  ProgramEntry Clipboard;
  uint8_t ClipboardFull = 0;

  // Work space of the bank reader.
  ProgramEntry ReadScratch[kBankReadScratchPrograms];
};
