// The instance state chunk: everything a host's saved document needs so that
// reopening it sounds exactly as the instance did when it was saved.
//
// Layout (all numbers little-endian, floats as their IEEE bits):
//   bytes 0-3   magic "KIVS"
//   bytes 4-7   version (1 or 2)
//   bytes 8-11  total size in bytes, header included
//   then sections, each: 4-character tag, uint32 body length, body. A reader
//   skips tags it does not know, so later versions can add sections.
// Sections:
//   "INST" (4 bytes): the host's current program number (int32, 0-127).
//   "SETS" (2628 bytes): the current part (int32, 0-15); each part's program
//     number (16 x int32, -1 for none or 0-127); the part settings
//     (16 x 32 floats); the master settings (128 floats), all finite.
//   Version 2 adds:
//   "SLOT" (80 bytes): each part's bank slot (16 x int32, 0-15) and the 16
//     in-use flags (one byte each, 0 or 1).
//   "BANK", one per stored slot: the slot (int32), its name (32 bytes), then
//     the bank as sparse words (below). Every slot a part plays is stored,
//     and every slot in use; the others are left out.
//   "SONG": the song bank as sparse words.
//   "SEQU": the sequencer and song list (CSequencer::EncodeState).
//   "TIME" (5 bytes): the arpeggiator tempo (float, 1-999) and MIDI clock sync
//     (one byte, 0 or 1).
//   "CTRL" (512 bytes): the learned controllers, as the controller-map file.
// A bank as words: its 1024-byte header (256 words), its type (0 normal, 1
//   combination), then per program its name (8 words), its 2272 values, its
//   labels (32 words) and its sample references (64 words). Sparse words: a
//   bitmap of one bit per word (set = the word is not 0), then the words whose
//   bit is set, in order. Most of a bank is zero, so this keeps it small.
//
// Every section is read and checked into an InstanceState before anything of
// the instance changes; ApplyState then takes it over in one go.
#include <bit>
#include <cmath>
#include <cstring>

#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "programs/program_file.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {


constexpr uint8_t kMagic[4] = {'K', 'I', 'V', 'S'};
constexpr uint32_t kSettingsBytes =
    4 + 4 * kProgramParts + 4 * kProgramParts * kPartSettingCount + 4 * kMasterSettingCount;
static_assert(kSettingsBytes == 2628);
constexpr uint32_t kSlotBytes = 4 * kProgramParts + kBankSlots;
constexpr uint32_t kTimingBytes = 5;
constexpr float kMinTempo = 1.0f;
constexpr float kMaxTempo = 999.0f;

constexpr size_t kNameWords = kProgramNameSize / 4;
constexpr size_t kLabelWords = sizeof(ProgramLabels) / 4;
constexpr size_t kPathWords = sizeof(ProgramSamplePaths) / 4;
constexpr size_t kEntryWords = kNameWords + kProgramParameters + kLabelWords + kPathWords;
constexpr size_t kHeaderWords = kBankHeaderSize / 4;
constexpr size_t kBankWords = kHeaderWords + 1 + kBankPrograms * kEntryWords;
constexpr size_t kBankBitmapBytes = (kBankWords + 7) / 8;

void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float v) { PutUint32(out, std::bit_cast<uint32_t>(v)); }

uint32_t GetUint32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int32_t GetInt32(const uint8_t* p) { return static_cast<int32_t>(GetUint32(p)); }
float GetFloat(const uint8_t* p) { return std::bit_cast<float>(GetUint32(p)); }

// Opens a section; CloseSection fills in its length.
size_t OpenSection(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
  PutUint32(out, 0);
  return out.size();
}

void CloseSection(std::vector<uint8_t>& out, size_t bodyStart) {
  const uint32_t length = static_cast<uint32_t>(out.size() - bodyStart);
  for (int i = 0; i < 4; ++i) out[bodyStart - 4 + i] = static_cast<uint8_t>(length >> (8 * i));
}

void BytesToWords(const void* bytes, size_t words, uint32_t* out) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < words; ++i) out[i] = GetUint32(b + 4 * i);
}

void WordsToBytes(const uint32_t* words, size_t count, void* bytes) {
  uint8_t* b = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
}

void BankToWords(const ProgramBank& bank, std::vector<uint32_t>& words) {
  words.assign(kBankWords, 0);
  uint32_t* w = words.data();
  BytesToWords(bank.Header, kHeaderWords, w);
  w += kHeaderWords;
  *w++ = static_cast<uint32_t>(bank.Type);
  for (const ProgramEntry& e : bank.Programs) {
    BytesToWords(e.Name, kNameWords, w);
    w += kNameWords;
    // Values the audio thread may be storing meanwhile are read whole.
    for (const float& v : e.Record.Values) *w++ = std::bit_cast<uint32_t>(LoadShared(v));
    BytesToWords(&e.Labels, kLabelWords, w);
    w += kLabelWords;
    BytesToWords(&e.Paths, kPathWords, w);
    w += kPathWords;
  }
}

// False when the type is not a bank type. Texts are cut to their buffers;
// values are repaired as the program file readers repair them.
bool WordsToBank(const uint32_t* w, ProgramBank& bank) {
  WordsToBytes(w, kHeaderWords, bank.Header);
  w += kHeaderWords;
  const uint32_t type = *w++;
  if (type != kBankTypeNormal && type != kBankTypeCombination) return false;
  bank.Type = static_cast<int32_t>(type);
  for (ProgramEntry& e : bank.Programs) {
    WordsToBytes(w, kNameWords, e.Name);
    w += kNameWords;
    for (float& v : e.Record.Values) v = std::bit_cast<float>(*w++);
    WordsToBytes(w, kLabelWords, &e.Labels);
    w += kLabelWords;
    WordsToBytes(w, kPathWords, &e.Paths);
    w += kPathWords;
    e.Name[kProgramNameSize - 1] = '\0';
    for (auto& label : e.Labels.Text) label[kProgramLabelSize - 1] = '\0';
    for (auto& path : e.Paths.Path) path[kSampleRefSize - 1] = '\0';
    // Values no reader may keep (not a number, infinite, a curve point off
    // its curve) are repaired as every program file reader repairs them.
    programfile::LimitReadValues(&e.Record);
    programfile::LimitAssignmentAmounts(&e.Record);
    programfile::LimitEnvelopeTiming(&e.Record);
  }
  return true;
}

// `records` (null: none) stand for the values of programs of the bank: the
// values of program programs[k] are records[k], for `count` programs.
void PutSparseBank(std::vector<uint8_t>& out, const ProgramBank& bank, const ProgramRecord* const* records = nullptr,
                   const int* programs = nullptr, int count = 0) {
  std::vector<uint32_t> words;
  BankToWords(bank, words);
  for (int k = 0; k < count; ++k) {
    if (programs[k] < 0 || programs[k] >= kBankPrograms) continue;
    uint32_t* w = words.data() + kHeaderWords + 1 + static_cast<size_t>(programs[k]) * kEntryWords + kNameWords;
    for (float v : records[k]->Values) *w++ = std::bit_cast<uint32_t>(v);
  }
  const size_t bitmap = out.size();
  out.resize(bitmap + kBankBitmapBytes, 0);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == 0) continue;
    out[bitmap + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    PutUint32(out, words[i]);
  }
}

// A sparse bank of exactly `size` bytes; null on any damage.
std::unique_ptr<ProgramBank> ParseSparseBank(const uint8_t* data, size_t size) {
  if (size < kBankBitmapBytes) return nullptr;
  size_t set = 0;
  for (size_t i = 0; i < kBankBitmapBytes; ++i) set += static_cast<size_t>(std::popcount(data[i]));
  // Bits past the last word would stand for words that do not exist.
  if (kBankWords % 8 != 0 && (data[kBankBitmapBytes - 1] >> (kBankWords % 8)) != 0) return nullptr;
  if (size != kBankBitmapBytes + 4 * set) return nullptr;
  std::vector<uint32_t> words(kBankWords, 0);
  const uint8_t* value = data + kBankBitmapBytes;
  for (size_t i = 0; i < kBankWords; ++i) {
    if ((data[i / 8] >> (i % 8)) & 1u) {
      words[i] = GetUint32(value);
      value += 4;
    }
  }
  auto bank = std::make_unique<ProgramBank>();
  if (!WordsToBank(words.data(), *bank)) return nullptr;
  return bank;
}

bool ReadSettings(const uint8_t* p, InstanceState& state) {
  state.CurrentPart = GetInt32(p);
  p += 4;
  if (state.CurrentPart < 0 || state.CurrentPart >= kProgramParts) return false;
  for (int32_t& program : state.PartPrograms) {
    program = GetInt32(p);
    p += 4;
    if (program < -1 || program >= kBankPrograms) return false;
  }
  for (auto& part : state.PartSettings) {
    for (float& v : part) {
      v = GetFloat(p);
      p += 4;
      if (!std::isfinite(v)) return false;
    }
  }
  for (float& v : state.MasterSettings) {
    v = GetFloat(p);
    p += 4;
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool ReadSlots(const uint8_t* p, InstanceState& state) {
  for (int32_t& slot : state.PartBankSlots) {
    slot = GetInt32(p);
    p += 4;
    if (slot < 0 || slot >= kBankSlots) return false;
  }
  for (uint8_t& inUse : state.SlotInUse) {
    inUse = *p++;
    if (inUse > 1) return false;
  }
  return true;
}

bool SameTag(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

}  // namespace

void CVSTSynthKIVO::BuildStateChunk(const CPartStateCopy& copy) {
  std::vector<uint8_t>& out = StateChunk;
  out.clear();
  for (uint8_t b : kMagic) out.push_back(b);
  PutUint32(out, kStateChunkVersion);
  PutUint32(out, 0);  // total size, filled in at the end

  size_t body = OpenSection(out, "INST");
  PutUint32(out, static_cast<uint32_t>(curProgram));
  CloseSection(out, body);

  body = OpenSection(out, "SETS");
  PutUint32(out, static_cast<uint32_t>(Program.GetCurrentPart()));
  for (int part = 0; part < kProgramParts; ++part) PutUint32(out, static_cast<uint32_t>(copy.Program[part]));
  for (int part = 0; part < kProgramParts; ++part)
    for (int n = 0; n < kPartSettingCount; ++n) PutFloat(out, copy.PartSettings[part][n]);
  for (int n = 0; n < kMasterSettingCount; ++n) PutFloat(out, copy.MasterSettings[n]);
  CloseSection(out, body);

  bool stored[kBankSlots] = {};
  body = OpenSection(out, "SLOT");
  for (int part = 0; part < kProgramParts; ++part) {
    const int slot = copy.Slot[part];
    PutUint32(out, static_cast<uint32_t>(slot));
    stored[slot] = true;
  }
  for (int slot = 0; slot < kBankSlots; ++slot) {
    out.push_back(Program.IsSlotInUse(slot) ? 1 : 0);
    if (Program.IsSlotInUse(slot)) stored[slot] = true;
  }
  CloseSection(out, body);

  for (int slot = 0; slot < kBankSlots; ++slot) {
    if (!stored[slot]) continue;
    body = OpenSection(out, "BANK");
    PutUint32(out, static_cast<uint32_t>(slot));
    char name[kListTextSize] = {};
    std::snprintf(name, sizeof(name), "%s", Program.GetBankSlotName(slot));
    out.insert(out.end(), name, name + sizeof(name));
    // The programs the parts play, with the values they had at the copy.
    const ProgramRecord* records[kProgramParts];
    int programs[kProgramParts];
    int count = 0;
    for (int part = 0; part < kProgramParts; ++part) {
      if (copy.Slot[part] != slot) continue;
      records[count] = &copy.Records[part];
      programs[count++] = copy.Program[part] < 0 ? 0 : copy.Program[part];
    }
    PutSparseBank(out, *Program.GetBank(slot), records, programs, count);
    CloseSection(out, body);
  }

  body = OpenSection(out, "SONG");
  PutSparseBank(out, *Program.GetSongBank());
  CloseSection(out, body);

  if (Sequencer) {
    body = OpenSection(out, "SEQU");
    Sequencer->EncodeState(out);
    CloseSection(out, body);
  }

  body = OpenSection(out, "TIME");
  const float tempo = Arpeggiator ? Arpeggiator->GetTempo() : 120.0f;
  PutFloat(out, std::isfinite(tempo) ? std::min(std::max(tempo, kMinTempo), kMaxTempo) : 120.0f);
  out.push_back(Midi && Midi->GetClockSync() ? 1 : 0);
  CloseSection(out, body);

  body = OpenSection(out, "CTRL");
  uint8_t controllers[kControllerMapFileSize];
  // After close (no dispatcher) the built-in map stands for the learnt one.
  if (Midi)
    Midi->GetControllerMap().ToBytes(controllers);
  else
    CControllerMap().ToBytes(controllers);
  out.insert(out.end(), controllers, controllers + sizeof(controllers));
  CloseSection(out, body);

  const uint32_t size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(size >> (8 * i));
}

std::unique_ptr<InstanceState> CVSTSynthKIVO::ParseStateChunk(const void* data, int64_t byteSize) {
  if (data == nullptr || byteSize < kStateChunkHeaderSize || byteSize > kStateChunkMaxSize) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (std::memcmp(bytes, kMagic, 4) != 0) return nullptr;
  const uint32_t version = GetUint32(bytes + 4);
  if (version < 1 || version > kStateChunkVersion) return nullptr;
  if (GetUint32(bytes + 8) != byteSize) return nullptr;

  auto state = std::make_unique<InstanceState>();
  bool haveInstance = false;
  bool haveSong = false;
  uint32_t pos = kStateChunkHeaderSize;
  const uint32_t end = static_cast<uint32_t>(byteSize);
  while (pos < end) {
    if (end - pos < 8) return nullptr;
    const uint8_t* tag = bytes + pos;
    const uint32_t length = GetUint32(bytes + pos + 4);
    pos += 8;
    if (length > end - pos) return nullptr;
    const uint8_t* body = bytes + pos;
    pos += length;
    if (SameTag(tag, "INST")) {
      if (length != 4 || haveInstance) return nullptr;
      state->CurrentProgram = GetInt32(body);
      if (state->CurrentProgram < 0 || state->CurrentProgram >= kInstrumentPrograms) return nullptr;
      haveInstance = true;
    } else if (SameTag(tag, "SETS")) {
      if (length != kSettingsBytes || state->HaveSettings || !ReadSettings(body, *state)) return nullptr;
      state->HaveSettings = true;
    } else if (version < 2) {
      continue;  // a version 1 chunk holds nothing more that this reader takes
    } else if (SameTag(tag, "SLOT")) {
      if (length != kSlotBytes || state->HaveSlots || !ReadSlots(body, *state)) return nullptr;
      state->HaveSlots = true;
    } else if (SameTag(tag, "BANK")) {
      if (length < 4 + kListTextSize) return nullptr;
      const int32_t slot = GetInt32(body);
      if (slot < 0 || slot >= kBankSlots || state->Banks[slot]) return nullptr;
      std::memcpy(state->BankNames[slot], body + 4, kListTextSize);
      state->BankNames[slot][kListTextSize - 1] = '\0';
      state->Banks[slot] = ParseSparseBank(body + 4 + kListTextSize, length - 4 - kListTextSize);
      if (!state->Banks[slot]) return nullptr;
    } else if (SameTag(tag, "SONG")) {
      if (haveSong) return nullptr;
      state->SongBank = ParseSparseBank(body, length);
      if (!state->SongBank) return nullptr;
      haveSong = true;
    } else if (SameTag(tag, "SEQU")) {
      if (state->Sequencer) return nullptr;
      state->Sequencer = std::make_unique<SequencerState>();
      if (!CSequencer::ParseState(body, length, *state->Sequencer)) return nullptr;
    } else if (SameTag(tag, "TIME")) {
      if (length != kTimingBytes || state->HaveTiming) return nullptr;
      state->ArpeggiatorTempo = GetFloat(body);
      state->ClockSync = body[4];
      if (!(state->ArpeggiatorTempo >= kMinTempo && state->ArpeggiatorTempo <= kMaxTempo) || state->ClockSync > 1)
        return nullptr;
      state->HaveTiming = true;
    } else if (SameTag(tag, "CTRL")) {
      if (length != kControllerMapFileSize || state->HaveControllers) return nullptr;
      // Checked on a scratch map: the process-wide map changes only when the
      // whole chunk is taken.
      auto scratch = std::make_unique<CControllerMap>();
      if (!scratch->FromBytes(body, length)) return nullptr;
      std::memcpy(state->Controllers, body, length);
      state->HaveControllers = true;
    }
  }
  if (!haveInstance) return nullptr;
  // Slots and settings go together, and every slot a part plays or that is
  // in use must be in the chunk.
  if (state->HaveSlots) {
    if (!state->HaveSettings) return nullptr;
    for (int32_t slot : state->PartBankSlots)
      if (!state->Banks[slot]) return nullptr;
    for (int slot = 0; slot < kBankSlots; ++slot)
      if (state->SlotInUse[slot] && !state->Banks[slot]) return nullptr;
  } else {
    for (const auto& bank : state->Banks)
      if (bank) return nullptr;
  }
  return state;
}

bool CVSTSynthKIVO::RestoreStateChunk(const void* data, int64_t byteSize) {
  // Read and checked while the instance plays on; taken over between two
  // blocks, after the parameters set before it.
  std::unique_ptr<InstanceState> state = ParseStateChunk(data, byteSize);
  if (!state) return false;
  CExclusiveHostCall section(Gate);
  ApplyQueuedParameters();
  ApplyState(*state);
  return true;
}

void CVSTSynthKIVO::ApplyState(const InstanceState& state) {
  // Nothing of the old state keeps sounding.
  if (Sequencer) Sequencer->StopAll();
  AllNotesOff();
  KillVoices(-1);
  Engine.ResetPart(-1);
  for (int part = 0; part < kEngineParts; ++part) PIBase.SetPartVolumeController(part, 1.0f);

  curProgram = state.CurrentProgram;
  // The banks as they were saved. A program load rewrites some stored values
  // from others (ratios, key ranges, voices); the programs are put back once
  // more after the loads, so that they stay exactly what was saved.
  auto restorePrograms = [&] {
    for (int slot = 0; slot < kBankSlots; ++slot) {
      if (!state.Banks[slot]) continue;
      std::memcpy(Program.GetBank(slot)->Programs, state.Banks[slot]->Programs, sizeof(ProgramBank::Programs));
    }
    if (state.SongBank)
      std::memcpy(Program.GetSongBank()->Programs, state.SongBank->Programs, sizeof(ProgramBank::Programs));
  };
  if (state.HaveSlots) {
    for (int slot = 0; slot < kBankSlots; ++slot) {
      Program.SetSlotInUse(slot, state.SlotInUse[slot] != 0);
      if (!state.Banks[slot]) continue;
      ProgramBank& bank = *Program.GetBank(slot);
      std::memcpy(bank.Header, state.Banks[slot]->Header, sizeof(bank.Header));
      bank.Type = state.Banks[slot]->Type;
      Program.SetBankName(slot, state.BankNames[slot]);
    }
    for (int part = 0; part < kProgramParts; ++part) Program.SetPartBankSlot(part, state.PartBankSlots[part]);
  }
  if (state.SongBank) {
    ProgramBank& song = *Program.GetSongBank();
    std::memcpy(song.Header, state.SongBank->Header, sizeof(song.Header));
    song.Type = state.SongBank->Type;
  }
  restorePrograms();
  // The settings as they were saved, each within its range (as the mixer and
  // master keep them): a value beyond it is no setting a person made.
  auto restoreSettings = [&] {
    for (int part = 0; part < kProgramParts; ++part) {
      float* settings = Program.GetPartSettings(part);
      for (int n = 0; n < kPartSettingCount; ++n) settings[n] = PIBase.LimitPartSetting(n, state.PartSettings[part][n]);
    }
    float* master = Program.GetMasterSettings();
    for (int n = 0; n < kMasterSettingCount; ++n) master[n] = PIBase.LimitMasterSetting(n, state.MasterSettings[n]);
  };
  if (state.HaveSettings) {
    for (int part = 0; part < kProgramParts; ++part) {
      // -1 (a part without a program) stays as it is; it plays program 0.
      if (state.PartPrograms[part] >= 0) Program.SetPartProgram(part, state.PartPrograms[part]);
    }
    restoreSettings();
    Program.SetCurrentPart(state.CurrentPart);
  }

  if (Sequencer && state.Sequencer) Sequencer->ApplyState(*state.Sequencer);
  if (state.HaveTiming) {
    if (Arpeggiator) Arpeggiator->SetTempo(state.ArpeggiatorTempo);
    if (Midi) Midi->SetClockSync(state.ClockSync != 0);
  }
  if (state.HaveControllers && Midi) Midi->GetControllerMap().FromBytes(state.Controllers, sizeof(state.Controllers));

  if (state.HaveSettings) {
    // The mixer first, so that each program load finds its part's voices;
    // then every program (a combination bank loads its four parts at once).
    PIBase.ReapplyPartMixerParameters();
    for (int part = 0; part < kProgramParts; ++part) {
      if (Program.IsPartInCombinationBank(part) && part % 4 != 0) continue;
      LoadPartProgram(part);
    }
    // A program load may set the part's voices, channel or key range from
    // the program: what was saved is what the person had set.
    restoreSettings();
    PIBase.ReapplyPartMixerParameters();
    PIBase.ReapplyMasterParameters();
    restoreSettings();
    restorePrograms();
  }
  Engine.SnapSmoothedValues();
  // The programs were put back after their loads: a program change that
  // selects one of them again loads it.
  MarkAllProgramsEdited();
  std::fill(std::begin(ProgramsChanged), std::end(ProgramsChanged), uint8_t{1});
  UpdateEditor();
}
