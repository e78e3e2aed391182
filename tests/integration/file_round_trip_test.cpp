// Load, save, load, save: every file the readers accept, of every version and
// with the damage the readers let through and repair, comes out of its second
// save byte for byte as out of its first. Between a load and the save the
// instrument loads the programs into the engine, as a person's session does,
// so a value the program load rewrites must not make the next load repair
// something else.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "integration/instrument_host.h"
#include "programs/file_bytes.h"
#include "programs/program.h"

namespace {

using filebytes::Bytes;

constexpr size_t kHeaderBytes = 1024;
constexpr size_t kNameBytes = 32;
constexpr size_t kTextBytes = 128 + 256;  // labels and sample paths
constexpr size_t kChunkBodyOffset = 36;    // of a program chunk

void PutFloat(Bytes* b, float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A value as the byte blocks of a file hold it.
uint8_t AsByte(float v) { return std::isfinite(v) ? static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)) : 0; }

// A program's values in the layout of a file version: bytes only up to
// version 19 (ids 0-511, 0-895 or 0-1023), then floats and byte blocks
// (ids 0-2079), from version 30 with the curves (ids 2080-2271).
Bytes Body(int version, const ProgramRecord& r) {
  Bytes b;
  auto bytes = [&](int first, int last) {
    for (int id = first; id <= last; ++id) b.push_back(AsByte(r.Values[id]));
  };
  auto floats = [&](int first, int last) {
    for (int id = first; id <= last; ++id) PutFloat(&b, r.Values[id]);
  };
  if (version <= 19) {
    bytes(0, version <= 1 ? 511 : version <= 4 ? 895 : 1023);
    return b;
  }
  floats(0, 511);
  bytes(512, 1023);
  floats(1024, 1599);
  bytes(1600, 2079);
  if (version >= 30) floats(2080, 2271);
  return b;
}

void PutName(Bytes* b, const char* name) {
  const size_t at = b->size();
  b->resize(at + kNameBytes, 0);
  std::memcpy(b->data() + at, name, std::strlen(name));
}

void PutTexts(Bytes* b) {
  const size_t at = b->size();
  b->resize(at + kTextBytes, 0);
  std::memcpy(b->data() + at, "Cutoff", 6);
  std::memcpy(b->data() + at + 128, "Multi\\pad.wav", 13);
}

Bytes Header(int version) {
  // Sized once before writing: GCC 12 warns falsely (-Warray-bounds) of a
  // vector grown after a write in the optimised test build.
  Bytes b(kHeaderBytes, 0);
  std::memcpy(b.data(), "Trip", 4);
  b[32] = static_cast<uint8_t>(version);
  return b;
}

// A bank file: the damaged program first, the others plain.
Bytes BankFile(int version, const ProgramRecord& damaged, const ProgramRecord& plain) {
  Bytes b = Header(version);
  for (int n = 0; n < kBankPrograms; ++n) {
    PutName(&b, n == 0 ? "Damaged" : "Plain");
    const Bytes body = Body(version, n == 0 ? damaged : plain);
    b.insert(b.end(), body.begin(), body.end());
    if (version >= 4) PutTexts(&b);
  }
  return b;
}

// A project: the damaged program played by part 0 and kept at 90 (which no
// part plays), part and master settings as bytes up to version 19, floats
// from 20, no sequencer sections.
Bytes ProjectFile(int version, const ProgramRecord& damaged, const ProgramRecord& plain, CProgram& store) {
  Bytes b = Header(version);
  for (int n = 0; n < kBankPrograms; ++n) {
    PutName(&b, "Song");
    const Bytes body = Body(version, n == 0 || n == 90 ? damaged : plain);
    b.insert(b.end(), body.begin(), body.end());
    PutTexts(&b);
  }
  b.resize(b.size() + 2 * kProgramParts, 0);
  auto put = [&](float v) {
    if (version <= 19)
      b.push_back(AsByte(v));
    else
      PutFloat(&b, v);
  };
  for (int p = 0; p < kProgramParts; ++p)
    for (int n = 0; n < kPartSettingCount; ++n) put(store.GetPartSetting(p, n));
  for (int n = 0; n < kMasterSettingCount; ++n) put(store.GetMasterSetting(n));
  return b;
}

// A program chunk of version 1 (no curves) or 30.
Bytes ProgramChunk(int version, const ProgramRecord& r) {
  Bytes b(kChunkBodyOffset, 0);
  b[0] = static_cast<uint8_t>(version);
  std::memcpy(b.data() + 4, "Damaged", 7);
  const Bytes body = Body(version == 1 ? 20 : 30, r);
  b.insert(b.end(), body.begin(), body.end());
  PutTexts(&b);
  return b;
}

Bytes PresetFile(const Bytes& chunk) {
  Bytes b(60 + chunk.size(), 0);
  std::memcpy(b.data(), "CcnK", 4);
  PutBig32(b.data() + 4, static_cast<uint32_t>(52 + chunk.size()));
  std::memcpy(b.data() + 8, "FPCh", 4);
  PutBig32(b.data() + 56, static_cast<uint32_t>(chunk.size()));
  std::copy(chunk.begin(), chunk.end(), b.begin() + 60);
  return b;
}

// Damage that a reader accepts, on top of a plain program.
struct Damage {
  const char* Name;
  int Id;
  float Value;
  // Whether the byte values of versions up to 19 can hold it.
  bool InBytes() const { return std::isfinite(Value) && Value >= 1.0f && Value <= 255.0f && Value == std::round(Value); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const Damage kDamages[] = {
    {"range negative", 335, -3.0f},
    {"range not a number", 335, kNaN},
    {"range subnormal", 335, 1e-40f},
    {"range under a half", 335, 0.3f},
    {"range a half", 335, 0.5f},
    {"id 340 above 100", 340, 200.0f},
    {"8D amount beyond 63", 423, 99.0f},
    {"amount not a number", 423, kNaN},
    {"voices beyond 32", 344, 50.0f},
    {"float not a number", 100, kNaN},
    {"float negative", 20, -7.5f},
    {"curve huge", 2100, 3.4e38f},
};

class FileRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    Synth = &Host.Instrument();
    Plain = *Synth->GetProgramStore().GetCurrentProgram();
  }
  CProgram& Store() { return Synth->GetProgramStore(); }
  std::string Path(const char* name) { return Folder.Path(name); }

  // Loads `first`, saves, loads what was saved and saves again: the two
  // saves must be the same bytes.
  void ExpectStable(const std::string& what, const Bytes& first, const std::function<bool(const Bytes&)>& load,
                    const std::function<Bytes()>& save) {
    ASSERT_TRUE(load(first)) << what << ": the reader refused the file";
    const Bytes once = save();
    ASSERT_FALSE(once.empty()) << what;
    ASSERT_TRUE(load(once)) << what << ": the reader refused its own save";
    const Bytes twice = save();
    ASSERT_EQ(once.size(), twice.size()) << what;
    size_t at = 0;
    while (at < once.size() && once[at] == twice[at]) ++at;
    EXPECT_EQ(at, once.size()) << what << ": the second save differs from byte " << at;
  }

  Bytes FileOf(const std::string& path) { return filebytes::ReadBytes(path); }

  CInstrumentHost Host;
  CVSTSynthKIVO* Synth = nullptr;
  ProgramRecord Plain;
  CTempFolder Folder;
};

TEST_F(FileRoundTrip, BanksOfEveryVersionAreStableFromTheFirstSave) {
  const std::string path = Path("Trip.kdb");
  auto load = [&](const Bytes& file) {
    filebytes::WriteBytes(path, file);
    if (!Store().LoadBankFile(path.c_str(), "Trip")) return false;
    Store().SetCurrentPartProgram(0);
    Synth->LoadPartProgram(Store().GetCurrentPart());
    return true;
  };
  auto save = [&] {
    EXPECT_TRUE(Store().SaveBankFile(Store().GetCurrentBankSlot(), path.c_str()));
    return FileOf(path);
  };
  for (int version : {0, 1, 2, 3, 4, 19, 25, 30}) {
    for (const Damage& d : kDamages) {
      if (version <= 19 && !d.InBytes()) continue;
      ProgramRecord damaged = Plain;
      damaged.Values[d.Id] = d.Value;
      ExpectStable("bank version " + std::to_string(version) + ", " + d.Name, BankFile(version, damaged, Plain), load,
                   save);
    }
  }
}

TEST_F(FileRoundTrip, PresetFilesAndProgramChunksAreStableFromTheFirstSave) {
  const std::string path = Path("Trip.fxp");
  auto loadFile = [&](const Bytes& file) {
    filebytes::WriteBytes(path, file);
    return Synth->LoadPresetFile(path.c_str());
  };
  auto saveFile = [&] {
    EXPECT_TRUE(Store().SavePresetFile(path.c_str()));
    return FileOf(path);
  };
  auto loadChunk = [&](const Bytes& chunk) {
    Bytes copy = chunk;
    Synth->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), true);
    // A refused chunk changes nothing: the read-back tells.
    void* data = nullptr;
    const VstInt32 size = Synth->getChunk(&data, true);
    return size > 0 && std::strncmp(static_cast<const char*>(data) + 4, "Damaged", 7) == 0;
  };
  auto saveChunk = [&] {
    void* data = nullptr;
    const VstInt32 size = Synth->getChunk(&data, true);
    return Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  for (int version : {1, 30}) {
    for (const Damage& d : kDamages) {
      ProgramRecord damaged = Plain;
      damaged.Values[d.Id] = d.Value;
      const Bytes chunk = ProgramChunk(version, damaged);
      const std::string what = "version " + std::to_string(version) + ", " + d.Name;
      ExpectStable("preset file " + what, PresetFile(chunk), loadFile, saveFile);
      ExpectStable("program chunk " + what, chunk, loadChunk, saveChunk);
    }
  }
}

TEST_F(FileRoundTrip, ProjectsOfEveryVersionAreStableFromTheFirstSave) {
  const std::string path = Path("Trip.kvp");
  auto load = [&](const Bytes& file) {
    filebytes::WriteBytes(path, file);
    return Synth->LoadProject(path.c_str());
  };
  auto save = [&] {
    EXPECT_TRUE(Store().SaveProjectFile(path.c_str(), Synth->GetSequencer()));
    return FileOf(path);
  };
  // A project load reloads all 16 parts: one case of each kind of damage.
  for (int version : {19, 25, 30}) {
    for (const Damage& d : kDamages) {
      if (version <= 19 && !d.InBytes()) continue;
      if (d.Id == 335 && d.Value != -3.0f) continue;
      ProgramRecord damaged = Plain;
      damaged.Values[d.Id] = d.Value;
      ExpectStable("project version " + std::to_string(version) + ", " + d.Name,
                   ProjectFile(version, damaged, Plain, Store()), load, save);
    }
  }
}

// The state chunk keeps the programs exactly as they were, damage and all:
// it is restored and taken again unchanged.
TEST_F(FileRoundTrip, StateChunksAreStableFromTheFirstSave) {
  auto load = [&](const Bytes& chunk) {
    Bytes copy = chunk;
    return Synth->RestoreStateChunk(copy.data(), static_cast<int64_t>(copy.size()));
  };
  auto save = [&] {
    void* data = nullptr;
    const VstInt32 size = Synth->getChunk(&data, false);
    return Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  for (const Damage& d : kDamages) {
    Store().GetCurrentProgram()->Values[d.Id] = d.Value;
    Store().GetBank(Store().GetCurrentBankSlot())->Programs[90].Record.Values[d.Id] = d.Value;
    ExpectStable(std::string("state chunk, ") + d.Name, save(), load, save);
  }
}

}  // namespace
