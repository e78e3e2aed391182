/*
 * Tests the bank, preset and project files of CProgram by writing them, reading them back and
 * comparing the stored programs. Current-format files come from the store's own save methods,
 * older ones are built byte by byte by the helpers below, and damaged ones are good files cut or
 * patched. The fixture gives a test its own folder and points the global install path at it, so
 * that names given without a folder resolve there. A test fills one store, saves it and reads the
 * file into another, so that data still held in memory cannot pass for data read. SameEntry
 * compares single programs, and Snapshot shows whether a refused read left the store as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "params/parameter_catalogue.h"
#include "platform/global_data.h"
#include "programs/program.h"
#include "file_bytes.h"
#include "programs/hostile_values.h"

namespace {

using filebytes::Bytes;

std::unique_ptr<CProgram> NewStore() { return std::make_unique<CProgram>(); }

// The install path is process-wide state, so the fixture saves it, redirects it and puts it back;
// a test that left it changed would send later tests to a deleted folder.
class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kivo_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    // The old path has to be copied before the next step overwrites it.
    memcpy(SavedInstallPath, gGlobalData.InstallPath, sizeof(SavedInstallPath));
    // LoadTemplate gets bare names such as "v1.fxp" in these tests and LoadStartupFiles gets no
    // path at all; both depend on this setting to reach the test's files.
    snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Dir.c_str());
  }
  void TearDown() override {
    memcpy(gGlobalData.InstallPath, SavedInstallPath, sizeof(SavedInstallPath));
    // GoogleTest runs TearDown after a failed assertion in the test body too, so the folder and
    // the files in it go in that case as well.
    std::string cmd = "rm -rf '" + Dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return Dir + "/" + name; }

  std::string Dir;
  // Both copies take their length from this array, so it must not be larger than InstallPath.
  char SavedInstallPath[CGlobalData::kFolderSize];
};

using filebytes::ReadBytes;
using filebytes::WriteBytes;

// Appends the float's bit pattern with the lowest byte first. Shifting fixes the order whatever
// the host's own is: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
void PutFloat(Bytes* b, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// "<prefix><n>" as a name.
std::string Numbered(const char* prefix, int n) {
  char text[32];
  snprintf(text, sizeof(text), "%s%d", prefix, n);
  return text;
}

// Appends a field of exactly `size` bytes: the text, cut to the field if longer, and zeros after
// it. A text that fills the field gets no terminator.
void PutText(Bytes* b, const char* text, size_t size) {
  size_t start = b->size();
  b->resize(start + size, 0);
  memcpy(b->data() + start, text, strnlen(text, size));
}

// Builds the 1024-byte header that bank and project files share: the name in bytes 0-31, the
// version at 32, the type at 33 and zeros for the rest. The damaged-file cases patch byte 32 for
// the same reason.
Bytes BankHeader(const char* name, int version, int type) {
  Bytes b;
  PutText(&b, name, 32);
  b.push_back(static_cast<uint8_t>(version));
  b.push_back(static_cast<uint8_t>(type));
  b.resize(1024, 0);
  return b;
}

// Appends the 384 bytes that close an entry: 128 for the labels, then 256 for the sample paths.
// Just the first label and the first path are set; the zeros already in the buffer terminate them.
void PutLabelsAndPaths(Bytes* b, const char* label0, const char* path0) {
  Bytes texts(384, 0);
  memcpy(texts.data(), label0, strlen(label0));
  memcpy(texts.data() + 128, path0, strlen(path0));
  b->insert(b->end(), texts.begin(), texts.end());
}

// A program whose values survive the file layout unchanged: fractions in the
// float blocks, whole numbers 0-255 in the byte blocks, the curve and table
// points within what their curves take, assignment amounts up to 63, and ids
// 335, 340 and 1024 as the reader leaves them.
void FillDistinct(ProgramRecord* r, int seed) {
  // The general pass writes each id; the passes after it overwrite the ids with tighter limits and
  // so must stay below it. With seed 3, id 100 gets (1300 + 3) % 997 = 306 if it has no curve, and
  // 306 / 7 - 20 is about 23.71, a fraction that a byte could not hold.
  for (int id = 0; id < kProgramParameters; ++id) {
    bool byteBlock = (id >= 512 && id <= 1023) || (id >= 1600 && id <= 2079);
    float low = 0.0f, high = 0.0f;
    const bool curve = FindTableValueRange(id, &low, &high);
    // The modulus is high + 1 so that the curve's end value itself can occur: an end of 128 gives
    // whole numbers from 0 to 128.
    if (byteBlock) r->Values[id] = static_cast<float>((id * 7 + seed) % (curve ? static_cast<int>(high) + 1 : 256));
    else if (curve) r->Values[id] = low + (high - low) * static_cast<float>((id * 13 + seed) % 997) / 997.0f;
    else r->Values[id] = static_cast<float>((id * 13 + seed) % 997) / 7.0f - 20.0f;
  }
  // These are the assignment amounts, every fourth id. The range crosses from the float block into
  // the byte block at 512, and a reader cuts amounts above 63, which would break an exact
  // comparison.
  for (int id = 419; id <= 671; id += 4) r->Values[id] = static_cast<float>((id + seed) % 64);
  // Point counts and loop points of the multi-segment envelopes: within their blocks.
  for (int id : {347, 349, 350, 368, 370, 371, 374, 376, 377, 380, 382, 383})
    r->Values[id] = static_cast<float>((id + seed) % 64);
  r->Values[335] = 2.5f;
  r->Values[340] = 17.25f;
  r->Values[1024] = 0;
}

// Fills all programs of a slot with data that tells them apart. Program n gets the record for seed
// + n, one label and one path, in places that rotate: program 10 uses label 2 and path 1, so that
// the fields behind the first are tested too.
void FillBank(CProgram* store, int slot, int seed) {
  ProgramBank* bank = store->GetBank(slot);
  for (int n = 0; n < kBankPrograms; ++n) {
    ProgramEntry& e = bank->Programs[n];
    FillDistinct(&e.Record, seed + n);
    snprintf(e.Name, sizeof(e.Name), "Sound %d of %d", n, seed);
    // Labels and paths are compared as raw bytes, so anything left behind a shorter text would
    // count as a difference; clear them before writing.
    memset(&e.Labels, 0, sizeof(e.Labels));
    memset(&e.Paths, 0, sizeof(e.Paths));
    snprintf(e.Labels.Text[n % 8], kProgramLabelSize, "Lbl%d", n);
    snprintf(e.Paths.Path[n % 3], kSampleRefSize, "Samples/piano%d.wav", n);
  }
}

// Names are compared up to their terminator, the other parts byte by byte. Values must therefore
// match in their exact bits, and bytes behind a label's or path's terminator count as well.
bool SameEntry(const ProgramEntry& a, const ProgramEntry& b) {
  return strcmp(a.Name, b.Name) == 0 && memcmp(&a.Record, &b.Record, sizeof(a.Record)) == 0 &&
         memcmp(&a.Labels, &b.Labels, sizeof(a.Labels)) == 0 && memcmp(&a.Paths, &b.Paths, sizeof(a.Paths)) == 0;
}

// Everything a file reader may change, for "state unchanged" checks.
struct Snapshot {
  // Must equal the sum of the sizes the constructor passes to Add, since that sum is what gets
  // copied into Data and compared. A block added there needs its size added here.
  static constexpr size_t kBytes = kBankSlots * sizeof(ProgramBank) + kSynthTypes * sizeof(ProgramRecord) +
                                   sizeof(ProgramLabels) + sizeof(ProgramSamplePaths);
  void Add(const void* p, size_t n) {
    memcpy(Data.get() + Used, p, n);
    Used += n;
  }
  // Captures the state in two forms: banks, templates and default texts as raw memory in Data, and
  // what is reached through getters as text in Text.
  explicit Snapshot(CProgram* s) : Data(new uint8_t[kBytes]) {
    for (int slot = 0; slot < kBankSlots; ++slot) {
      Add(s->GetBank(slot), sizeof(ProgramBank));
      // The sign after the slot's name records whether it is in use, so a read that merely
      // reserves a slot before failing is noticed.
      Text += std::string(s->GetBankSlotName(slot)) + (s->IsSlotInUse(slot) ? "+" : "-");
    }
    for (int part = 0; part < kProgramParts; ++part) {
      Text += std::to_string(s->GetPartBankSlot(part)) + "/" + std::to_string(s->GetPartProgramNumber(part)) + ";";
      // The separators keep neighbouring numbers apart; without them 1 followed by 23 would read
      // the same as 12 followed by 3.
      for (int n = 0; n < kPartSettingCount; ++n) Text += std::to_string(s->GetPartSetting(part, n)) + ",";
    }
    for (int n = 0; n < kMasterSettingCount; ++n) Text += std::to_string(s->GetMasterSetting(n)) + ",";
    for (int t = 0; t < kSynthTypes; ++t) Add(s->GetTemplate(t), sizeof(ProgramRecord));
    Add(s->GetDefaultLabels(), sizeof(ProgramLabels));
    Add(s->GetDefaultSamplePaths(), sizeof(ProgramSamplePaths));
    Text += s->GetTemplateName();
  }
  bool operator==(const Snapshot& o) const { return memcmp(Data.get(), o.Data.get(), kBytes) == 0 && Text == o.Text; }
  std::unique_ptr<uint8_t[]> Data;
  size_t Used = 0;
  std::string Text;
};

// A preset file around a chunk, the header as the program-file format lays it out.
Bytes PresetFile(const Bytes& chunk, uint32_t chunkSizeField, const char* magic = "CcnK") {
  // The header takes 60 bytes: the magic at 0, the chunk's own magic at 8 and the chunk size at
  // 56. The size is an argument of its own, so a caller can state one that differs from the chunk
  // given.
  Bytes b(60, 0);
  memcpy(b.data(), magic, 4);
  memcpy(b.data() + 8, "FPCh", 4);
  // The size is stored with its highest byte first, unlike the floats of PutFloat: 5764, or
  // 0x1684, becomes 00 00 16 84.
  for (int i = 0; i < 4; ++i) b[56 + i] = static_cast<uint8_t>(chunkSizeField >> (24 - 8 * i));
  b.resize(60 + chunk.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!chunk.empty()) memcpy(b.data() + 60, chunk.data(), chunk.size());
  return b;
}

}  // namespace

TEST_F(ProgramFiles, BankRoundTripKeepsEveryValueNameLabelAndPath) {
  auto a = NewStore();
  FillBank(a.get(), 0, 3);
  a->GetBank(0)->Type = kBankTypeCombination;
  ASSERT_TRUE(a->SaveBankFile(0, Path("Round.kdb").c_str()));
  // An entry of 6528 bytes is a 32-byte name, 5344 bytes for ids 0-2079 (1088 floats and 992
  // single bytes), 768 bytes for the values from id 2080 up, and 384 bytes of labels and paths.
  EXPECT_EQ(ReadBytes(Path("Round.kdb")).size(), 1024u + 128u * 6528u);
  // ReadBytes returns nothing for a file it cannot open, so this holds when the save has left no
  // temporary file with content beside the bank.
  EXPECT_TRUE(ReadBytes(Path("Round.kdb.tmp")).empty());

  auto b = NewStore();
  // With slot 0 taken, the load has to pick another slot. That makes it visible which parts were
  // moved: 4-7 follow the new bank, while their neighbours 3 and 8 stay on slot 0.
  b->SetSlotInUse(0, true);
  b->SetCurrentPart(5);
  ASSERT_TRUE(b->LoadBankFile(Path("Round.kdb").c_str(), "Round"));
  int slot = b->GetPartBankSlot(5);
  const ProgramBank* got = b->GetBank(slot);
  for (int n = 0; n < kBankPrograms; ++n)
    ASSERT_TRUE(SameEntry(got->Programs[n], a->GetBank(0)->Programs[n])) << "program " << n;
  EXPECT_STREQ(b->GetPartBankName(5), "Round");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->Header)), "Round");
  // A combination bank on part 5 is given to parts 4-7.
  EXPECT_EQ(got->Type, kBankTypeCombination);
  for (int q = 4; q < 8; ++q) EXPECT_EQ(b->GetPartBankSlot(q), slot);
  EXPECT_NE(slot, 0);
  EXPECT_EQ(b->GetPartBankSlot(8), 0);
  EXPECT_EQ(b->GetPartBankSlot(3), 0);
}

// Ids 515, 700 and 1700 lie in byte blocks and id 1500 in a float block. A byte block drops the
// fraction and then keeps the low byte: 300.7 becomes 300 and 300 - 256 = 44, while -5 becomes
// 251. The limit of 63 then applies to id 515 because it is an amount (419 + 4 * 24); id 700 lies
// past the last amount, 671.
TEST_F(ProgramFiles, ByteBlocksStoreTheLowByteAndAmountsAreLimited) {
  auto a = NewStore();
  ProgramRecord& r = a->GetBank(0)->Programs[0].Record;
  r.Values[515] = -5;     // an assignment amount in the byte block
  r.Values[700] = 300.7f;  // low byte of 300
  r.Values[1700] = 12.9f;
  r.Values[1500] = 0.123f;
  ASSERT_TRUE(a->SaveBankFile(0, Path("B.kdb").c_str()));
  auto b = NewStore();
  ASSERT_TRUE(b->LoadBankFile(Path("B.kdb").c_str(), "B"));
  const ProgramRecord& g = b->GetBank(b->GetCurrentBankSlot())->Programs[0].Record;
  EXPECT_EQ(g.Values[515], 63.0f);  // 251, then limited
  EXPECT_EQ(g.Values[700], 44.0f);
  EXPECT_EQ(g.Values[1700], 12.0f);
  EXPECT_EQ(g.Values[1500], 0.123f);
}

// Values no reader may keep, planted in a program of a bank, of a preset
// and of a project's song bank: every reader repairs them as a program load
// stores them (not a number or infinite: 0; a curve or table point beyond
// its curve: the curve's end), whether or not the program is loaded.
TEST_F(ProgramFiles, ValuesNoReaderMayKeepAreRepaired) {
  auto a = NewStore();
  hostile::Plant(&a->GetBank(0)->Programs[77].Record);
  ASSERT_TRUE(a->SaveBankFile(0, Path("Planted.kdb").c_str()));
  auto b = NewStore();
  ASSERT_TRUE(b->LoadBankFile(Path("Planted.kdb").c_str(), "Planted"));
  hostile::ExpectRepaired(b->GetBank(b->GetCurrentBankSlot())->Programs[77].Record, "bank");

  auto c = NewStore();
  hostile::Plant(c->GetCurrentProgram());
  ASSERT_TRUE(c->SavePresetFile(Path("Planted.fxp").c_str()));
  Bytes preset = ReadBytes(Path("Planted.fxp"));
  // The chunk is a 4-byte version field followed by the same 6528 bytes that an entry takes in a
  // bank file.
  ASSERT_EQ(preset.size(), 60u + 6532u);
  char name[kProgramNameSize];
  ProgramRecord record{};
  ProgramLabels labels{};
  ProgramSamplePaths paths{};
  // Parsing the chunk directly, behind the 60-byte header, checks the reader itself without going
  // through a template load.
  ASSERT_TRUE(CProgram::ParseProgramChunk(preset.data() + 60, 6532, name, &record, &labels, &paths));
  hostile::ExpectRepaired(record, "preset");

  auto d = NewStore();
  hostile::Plant(&d->GetSongBank()->Programs[30].Record);  // entries 0-15 are the parts' programs
  ASSERT_TRUE(d->SaveProjectFile(Path("Planted.kvp").c_str()));
  auto e = NewStore();
  ASSERT_TRUE(e->ReadProjectFile(Path("Planted.kvp").c_str()));
  hostile::ExpectRepaired(e->GetSongBank()->Programs[30].Record, "project");
}

TEST_F(ProgramFiles, PresetRoundTripThroughTemplate) {
  auto a = NewStore();
  ProgramEntry& e = a->GetBank(0)->Programs[0];
  FillDistinct(&e.Record, 11);
  snprintf(e.Name, sizeof(e.Name), "Glass Pad");
  snprintf(e.Labels.Text[2], kProgramLabelSize, "Bright");
  snprintf(e.Paths.Path[1], kSampleRefSize, "Samples/glass.wav");
  ASSERT_TRUE(a->SavePresetFile(Path("DEFfmKIVO.fxp").c_str()));
  Bytes file = ReadBytes(Path("DEFfmKIVO.fxp"));
  ASSERT_EQ(file.size(), 60u + 6532u);
  EXPECT_EQ(memcmp(file.data(), "CcnK", 4), 0);
  // Byte 60 is the first of the chunk and holds its version; 30 is the current one.
  EXPECT_EQ(file[60], 30);

  auto b = NewStore();
  ASSERT_TRUE(b->LoadTemplate(kSynthTypeFm, "DEFfmKIVO.fxp"));
  // LoadTemplate puts the type it was asked for into id 0 in place of the file's value, so the
  // expected record differs from the saved one there.
  ProgramRecord expected = e.Record;
  expected.Values[0] = kSynthTypeFm;
  EXPECT_EQ(memcmp(b->GetTemplate(kSynthTypeFm), &expected, sizeof(expected)), 0);
  // Loading a template also replaces the store's template name, default labels and default sample
  // paths, not just the record.
  EXPECT_STREQ(b->GetTemplateName(), "Glass Pad");
  EXPECT_STREQ(b->GetDefaultLabels()->Text[2], "Bright");
  EXPECT_STREQ(b->GetDefaultSamplePaths()->Path[1], "Samples/glass.wav");
}

// A version 1 chunk is 5764 bytes: 4 for the version, 32 for the name, 5344 for ids 0-2079 and 384
// for the texts. It ends before the values from id 2080 up, so the reader has to produce those
// itself.
TEST_F(ProgramFiles, VersionOneChunkGetsCurvesByConversion) {
  Bytes chunk(5764, 0);
  chunk[0] = 1;
  memcpy(chunk.data() + 4, "Old", 3);
  for (int i = 0; i < 512; ++i) {
    float v = 2.0f;
    memcpy(chunk.data() + 36 + 4 * i, &v, 4);
  }
  // The paths start at 36 + 5344 + 128 = 5508. The backslash checks that the reader turns it into
  // a forward slash.
  memcpy(chunk.data() + 5508, "Folder\\s.wav", 12);
  auto rec = std::make_unique<ProgramRecord>();
  // The record starts at 9 throughout, so a zero found later, as at id 2100, was written by the
  // conversion and not merely left there.
  for (float& v : rec->Values) v = 9;
  char name[32];
  ProgramLabels labels;
  ProgramSamplePaths paths;
  ASSERT_TRUE(CProgram::ParseProgramChunk(chunk.data(), chunk.size(), name, rec.get(), &labels, &paths));
  EXPECT_STREQ(name, "Old");
  EXPECT_EQ(rec->Values[100], 2.0f);
  EXPECT_FLOAT_EQ(rec->Values[2081], 0.1f);
  EXPECT_EQ(rec->Values[2084], 1.0f);
  EXPECT_EQ(rec->Values[2100], 0.0f);
  // The chunk holds 2 at this id, so the 5 shows that the conversion also overwrites values that
  // were read.
  EXPECT_EQ(rec->Values[368], 5.0f);
  EXPECT_STREQ(paths.Path[0], "Folder/s.wav");
  // Another version, or a short chunk, reads nothing.
  chunk[0] = 2;
  // The 7 is a marker that both refused calls must leave alone. Version 2 is refused as such;
  // version 30 is refused because 5764 bytes are fewer than the 6532 it needs.
  rec->Values[100] = 7;
  EXPECT_FALSE(CProgram::ParseProgramChunk(chunk.data(), chunk.size(), name, rec.get(), &labels, &paths));
  chunk[0] = 30;
  EXPECT_FALSE(CProgram::ParseProgramChunk(chunk.data(), chunk.size(), name, rec.get(), &labels, &paths));
  EXPECT_EQ(rec->Values[100], 7.0f);

  // The same chunk as a template file.
  chunk[0] = 1;
  WriteBytes(Path("v1.fxp"), PresetFile(chunk, 5764));
  auto store = NewStore();
  ASSERT_TRUE(store->LoadTemplate(kSynthTypeSpec, "v1.fxp"));
  EXPECT_EQ(store->GetTemplate(kSynthTypeSpec)->Values[0], 2.0f);
  EXPECT_EQ(store->GetTemplate(kSynthTypeSpec)->Values[100], 2.0f);
  EXPECT_FLOAT_EQ(store->GetTemplate(kSynthTypeSpec)->Values[2147], 0.3f);
  EXPECT_STREQ(store->GetTemplateName(), "Old");
  WriteBytes(Path("v1.fxp"), PresetFile(chunk, 5764, "KncC"));
  EXPECT_FALSE(store->LoadTemplate(kSynthTypeSpec, "v1.fxp"));
}

// Saves one good file of each kind and derives the broken ones from it, so that a case differs
// from a readable file in one respect. A read must return false and must also leave the store's
// banks, assignments, settings, templates and default texts unchanged.
TEST_F(ProgramFiles, DamagedFilesAreRejectedAndChangeNothing) {
  auto good = NewStore();
  FillBank(good.get(), 0, 1);
  ASSERT_TRUE(good->SaveBankFile(0, Path("good.kdb").c_str()));
  ASSERT_TRUE(good->SavePresetFile(Path("good.fxp").c_str()));
  ASSERT_TRUE(good->SaveProjectFile(Path("good.kvp").c_str()));
  const Bytes bank = ReadBytes(Path("good.kdb"));
  const Bytes preset = ReadBytes(Path("good.fxp"));
  const Bytes project = ReadBytes(Path("good.kvp"));

  // Both helpers take the bytes by value, so the good file stays whole for the next case.
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  auto with = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  enum Kind { kBank, kPreset, kProject };
  struct Case {
    const char* What;
    Kind Type;
    Bytes File;
  };
  Bytes negative = preset;
  // Four 0xFF bytes read as a signed 32-bit number are -1.
  for (int i = 56; i < 60; ++i) negative[i] = 0xFF;
  Bytes huge = preset;
  // The true size 6532 is 0x1984, so this makes it 0x7F001984, a positive number of over two
  // thousand million and far more than the file holds.
  huge[56] = 0x7F;
  // The bank cuts end inside the fourth entry, 10 bytes into its name or 100 bytes in, past the
  // name. A cut between two entries is a valid short bank and would not belong here. The project
  // cut at 500000 falls within the first 836608 bytes, the song bank; the one 100 bytes before the
  // end falls in the master settings.
  const Case cases[] = {
      {"empty bank", kBank, {}},
      {"bank header cut", kBank, cut(bank, 1000)},
      {"bank cut inside an entry", kBank, cut(bank, 1024 + 6528 * 3 + 100)},
      {"bank cut inside a name", kBank, cut(bank, 1024 + 6528 * 3 + 10)},
      {"bank version 31", kBank, with(bank, 32, 31)},
      {"bank version 255", kBank, with(bank, 32, 255)},
      {"preset cut", kPreset, cut(preset, 60 + 6000)},
      {"preset header only", kPreset, cut(preset, 40)},
      {"preset bad magic", kPreset, with(preset, 0, 'X')},
      {"preset bad chunk magic", kPreset, with(preset, 9, 'X')},
      {"preset negative chunk size", kPreset, negative},
      {"preset huge chunk size", kPreset, huge},
      {"preset chunk version 7", kPreset, with(preset, 60, 7)},
      {"preset version 1 with 6532 bytes", kPreset, with(preset, 60, 1)},
      {"project cut in the song bank", kProject, cut(project, 500000)},
      {"project cut in the settings", kProject, cut(project, project.size() - 100)},
      {"project version 40", kProject, with(project, 32, 40)},
  };
  // One store for all cases: each must leave it exactly as it was.
  auto store = NewStore();
  // The store holds recognisable data before the first case, so a reader that clears or resets
  // something before failing is noticed.
  FillBank(store.get(), 0, 9);
  store->SetPartSetting(3, 5, 77);
  const Snapshot before(store.get());
  for (const Case& c : cases) {
    // Starts as true so that a kind without a branch in the switch fails the check below.
    bool ok = true;
    switch (c.Type) {
      case kBank:
        WriteBytes(Path("bad.kdb"), c.File);
        ok = store->LoadBankFile(Path("bad.kdb").c_str(), "Bad");
        break;
      case kPreset:
        WriteBytes(Path("bad.fxp"), c.File);
        ok = store->LoadTemplate(2, "bad.fxp");
        break;
      case kProject:
        WriteBytes(Path("bad.kvp"), c.File);
        ok = store->ReadProjectFile(Path("bad.kvp").c_str());
        break;
    }
    EXPECT_FALSE(ok) << c.What;
    // The store is shared, so a case that changes it makes the later ones fail here too; the first
    // one reported is the cause.
    EXPECT_TRUE(Snapshot(store.get()) == before) << c.What;
  }
  // Missing files too.
  EXPECT_FALSE(store->LoadBankFile(Path("none.kdb").c_str(), "None"));
  EXPECT_FALSE(store->LoadTemplate(0, "none.fxp"));
  EXPECT_FALSE(store->ReadProjectFile(Path("none.kvp").c_str()));
  EXPECT_TRUE(Snapshot(store.get()) == before);
}

TEST_F(ProgramFiles, WriterFailureLeavesTargetAlone) {
  auto a = NewStore();
  WriteBytes(Path("keep.kdb"), Bytes{1, 2, 3});
  EXPECT_FALSE(a->SaveBankFile(0, Path("no/such/folder/x.kdb").c_str()));
  EXPECT_FALSE(a->SavePresetFile(Path("no/such/x.fxp").c_str()));
  EXPECT_FALSE(a->SaveProjectFile(Path("no/such/x.kvp").c_str()));
  // The target exists and its folder can be written, so this call has to fail on the slot number,
  // and before the file is opened for writing.
  EXPECT_FALSE(a->SaveBankFile(99, Path("keep.kdb").c_str()));
  EXPECT_EQ(ReadBytes(Path("keep.kdb")), (Bytes{1, 2, 3}));
}

TEST_F(ProgramFiles, ShortBankFillsMissingProgramsFromTemplate) {
  auto a = NewStore();
  FillBank(a.get(), 0, 2);
  // Must be set before the bank is saved. Of the reading store's templates just the wave one is
  // marked, with 42 at id 900, so finding 42 in the filled programs shows that the type of program
  // 0 chose the template.
  a->GetBank(0)->Programs[0].Record.Values[0] = kSynthTypeWave;
  ASSERT_TRUE(a->SaveBankFile(0, Path("full.kdb").c_str()));
  Bytes file = ReadBytes(Path("full.kdb"));
  // Cuts exactly after entry 99. The reader accepts whole missing entries and makes up programs
  // 100-127.
  file.resize(1024 + 100 * 6528);
  WriteBytes(Path("short.kdb"), file);

  auto b = NewStore();
  b->GetTemplate(kSynthTypeWave)->Values[900] = 42;
  snprintf(b->GetDefaultLabels()->Text[0], kProgramLabelSize, "Default");
  ASSERT_TRUE(b->LoadBankFile(Path("short.kdb").c_str(), "Short"));
  const ProgramBank* got = b->GetBank(b->GetCurrentBankSlot());
  EXPECT_TRUE(SameEntry(got->Programs[99], a->GetBank(0)->Programs[99]));
  for (int n = 100; n < kBankPrograms; ++n) {
    EXPECT_STREQ(got->Programs[n].Name, "new program");
    EXPECT_EQ(got->Programs[n].Record.Values[900], 42.0f);
    EXPECT_STREQ(got->Programs[n].Labels.Text[0], "Default");
  }
}

// Version 19 stores a program as a 32-byte name, one byte for each of ids 0-1023 and the 384 bytes
// of texts. Some values move (63 to 58), some are converted (335 from 0 to 1, 340 from 120 to 1),
// and amount 423 is cut from 200 to 63.
TEST_F(ProgramFiles, Version19BankIsConvertedFromByteValues) {
  Bytes b = BankHeader("Old19", 19, 1);
  for (int n = 0; n < 2; ++n) {
    PutText(&b, n == 0 ? "Bass" : "Lead", 32);
    Bytes values(1024, 0);
    values[0] = 3;
    values[63] = 90;
    values[335] = 0;
    values[340] = 120;
    values[423] = 200;
    values[777] = 255;
    b.insert(b.end(), values.begin(), values.end());
    PutLabelsAndPaths(&b, "Cutoff", "Multi\\bass.wav");
  }
  WriteBytes(Path("v19.kdb"), b);
  auto store = NewStore();
  // Slot 0 is not marked as in use here, so the load reads into it and this earlier value can show
  // through.
  store->GetBank(0)->Programs[1].Record.Values[1920] = 64;
  ASSERT_TRUE(store->LoadBankFile(Path("v19.kdb").c_str(), "Old19"));
  const ProgramBank* got = store->GetBank(store->GetCurrentBankSlot());
  const ProgramEntry& e = got->Programs[1];
  EXPECT_STREQ(e.Name, "Lead");
  EXPECT_EQ(got->Type, kBankTypeNormal);  // byte values carry no combination banks
  EXPECT_EQ(e.Record.Values[0], 3.0f);
  EXPECT_EQ(e.Record.Values[58], 90.0f);  // from id 63
  EXPECT_EQ(e.Record.Values[777], 255.0f);
  EXPECT_EQ(e.Record.Values[1841], 127.0f);
  EXPECT_EQ(e.Record.Values[1920], 64.0f);  // not among the converted ids: the previous value
  EXPECT_FLOAT_EQ(e.Record.Values[1090], 0.5f);
  EXPECT_EQ(e.Record.Values[280], 12.0f);
  EXPECT_EQ(e.Record.Values[423], 63.0f);
  EXPECT_EQ(e.Record.Values[335], 1.0f);
  EXPECT_EQ(e.Record.Values[336], 4.0f);
  EXPECT_EQ(e.Record.Values[340], 1.0f);
  EXPECT_STREQ(e.Labels.Text[0], "Cutoff");
  EXPECT_STREQ(e.Paths.Path[0], "Multi/bass.wav");
  EXPECT_STREQ(got->Programs[2].Name, "new program");
}

// Versions of this kind have the current block layout up to id 2079 and nothing after it. The
// bytes are taken modulo 60 so that amounts in the block stay below their limit of 63.
TEST_F(ProgramFiles, Version2xBankTakesMixedBlocksAndGetsNewCurves) {
  Bytes b = BankHeader("Old25", 25, 0);
  PutText(&b, "Mixed", 32);
  for (int id = 0; id < 512; ++id) PutFloat(&b, id == 0 ? 6.0f : 0.25f * id);
  for (int id = 512; id < 1024; ++id) b.push_back(static_cast<uint8_t>(id % 60));
  for (int id = 1024; id < 1600; ++id) PutFloat(&b, 0.5f);
  for (int id = 1600; id < 2080; ++id) b.push_back(100);
  PutLabelsAndPaths(&b, "Mod", "x.wav");
  WriteBytes(Path("v25.kdb"), b);
  auto store = NewStore();
  // The 55 must be gone after the load: the new curves are written over whatever the slot held.
  store->GetBank(0)->Programs[0].Record.Values[2100] = 55;
  ASSERT_TRUE(store->LoadBankFile(Path("v25.kdb").c_str(), "Old25"));
  const ProgramRecord& r = store->GetBank(store->GetCurrentBankSlot())->Programs[0].Record;
  EXPECT_EQ(r.Values[0], 6.0f);
  EXPECT_EQ(r.Values[101], 25.25f);
  EXPECT_EQ(r.Values[600], 0.0f);
  EXPECT_EQ(r.Values[1024], 0.5f);
  EXPECT_EQ(r.Values[1700], 100.0f);
  EXPECT_EQ(r.Values[2100], 0.0f);
  EXPECT_FLOAT_EQ(r.Values[2146], 0.2f);
  EXPECT_EQ(r.Values[2212], 1.0f);
  // The file holds 0.25 * 371 = 92.75 here and 0.25 * 280 = 70 at id 280, so both the 3 and the 12
  // come from the conversion.
  EXPECT_EQ(r.Values[371], 3.0f);
  EXPECT_EQ(r.Values[280], 12.0f);
}

// Version 0 has 512 one-byte values and no texts, version 3 has 896. An amount is converted when
// its destination is set: 16 gives 64 - 64 * sqrt(0.75) = 8.57, stored as 8, while the 200 without
// a destination is kept as it is.
TEST_F(ProgramFiles, OldestVersionsMoveValuesAndConvertAmounts) {
  Bytes b = BankHeader("Old", 0, 0);
  PutText(&b, "Zero", 32);
  Bytes v0(512, 0);
  v0[15] = 33;   // to id 60
  v0[205] = 21;  // to id 237
  v0[22] = 16;   // amount 0 -> id 36
  v0[69] = 13;   // its destination -> id 85
  v0[23] = 200;  // amount 1 -> id 37, destination (id 86) 0: unchanged
  b.insert(b.end(), v0.begin(), v0.end());
  WriteBytes(Path("v0.kdb"), b);
  auto store = NewStore();
  store->GetBank(0)->Programs[0].Record.Values[300] = 8;
  ASSERT_TRUE(store->LoadBankFile(Path("v0.kdb").c_str(), "Old"));
  const ProgramRecord& r = store->GetBank(store->GetCurrentBankSlot())->Programs[0].Record;
  EXPECT_EQ(r.Values[60], 33.0f);
  EXPECT_EQ(r.Values[237], 21.0f);
  EXPECT_EQ(r.Values[85], 13.0f);
  EXPECT_EQ(r.Values[36], 8.0f);  // 64 - 64 sqrt(48/64) = 8.57
  EXPECT_EQ(r.Values[37], 200.0f);
  EXPECT_EQ(r.Values[300], 8.0f);  // beyond the ids read: kept

  Bytes b3 = BankHeader("Three", 3, 0);
  PutText(&b3, "Three", 32);
  b3.resize(b3.size() + 896, 7);
  WriteBytes(Path("v3.kdb"), b3);
  auto s3 = NewStore();
  // A version 3 entry carries no labels or paths. The default label must appear in the program,
  // and the path that the slot held before must be emptied and not kept.
  snprintf(s3->GetDefaultLabels()->Text[1], kProgramLabelSize, "Def");
  snprintf(s3->GetBank(0)->Programs[0].Paths.Path[0], kSampleRefSize, "old.wav");
  ASSERT_TRUE(s3->LoadBankFile(Path("v3.kdb").c_str(), "Three"));
  const ProgramEntry& e3 = s3->GetBank(s3->GetCurrentBankSlot())->Programs[0];
  EXPECT_EQ(e3.Record.Values[895], 7.0f);
  EXPECT_STREQ(e3.Labels.Text[1], "Def");
  EXPECT_STREQ(e3.Paths.Path[0], "");
}

// The fixture's folder is empty, so neither the factory bank nor a template can be found.
TEST_F(ProgramFiles, StartupWithoutFilesKeepsDefaults) {
  auto store = NewStore();
  Snapshot before(store.get());
  EXPECT_FALSE(store->LoadStartupFiles());
  EXPECT_TRUE(Snapshot(store.get()) == before);
}

TEST_F(ProgramFiles, StartupLoadsFactoryBankAndTemplates) {
  auto maker = NewStore();
  // The bank is saved from slot 3 and expected in slot 0, so the slot it came from must not matter
  // when it is loaded.
  FillBank(maker.get(), 3, 5);
  ASSERT_EQ(mkdir(Path("Bank").c_str(), 0777), 0);
  ASSERT_TRUE(maker->SaveBankFile(3, Path("Bank/KivoFactory.kdb").c_str()));
  maker->SetCurrentPart(0);
  // SavePresetFile writes the program that the current part plays, which in this store is program
  // 0 of slot 0.
  ProgramEntry& e = maker->GetBank(0)->Programs[0];
  e.Record.Values[77] = 12.5f;
  ASSERT_TRUE(maker->SavePresetFile(Path("DEFanaKIVO.fxp").c_str()));

  auto store = NewStore();
  ASSERT_TRUE(store->LoadStartupFiles());
  for (int p = 0; p < kProgramParts; ++p) EXPECT_EQ(store->GetPartBankSlot(p), 0);
  EXPECT_TRUE(store->IsSlotInUse(0));
  for (int s = 1; s < kBankSlots; ++s) EXPECT_FALSE(store->IsSlotInUse(s));
  EXPECT_STREQ(store->GetBankSlotName(0), "KivoFactory");
  for (int n = 0; n < kBankPrograms; ++n)
    ASSERT_TRUE(SameEntry(store->GetBank(0)->Programs[n], maker->GetBank(3)->Programs[n]));
  EXPECT_EQ(store->GetTemplate(kSynthTypeAna)->Values[77], 12.5f);
  EXPECT_EQ(store->GetTemplate(kSynthTypeAna)->Values[0], static_cast<float>(kSynthTypeAna));
}

TEST_F(ProgramFiles, ProjectRoundTripRestoresPartsAndSettings) {
  auto a = NewStore();
  // Parts 8-15 play slot 2, parts 0-7 slot 0: the writer takes whatever
  // each part plays.
  a->SetSlotInUse(0, true);
  a->AssignBankSlot(8, "Two");
  // Slot 1 has to carry the name before parts 9-15 ask for it, so that they join part 8; the
  // assertion below makes sure they do.
  a->SetBankName(1, "Two");
  for (int p = 9; p < kProgramParts; ++p) a->AssignBankSlot(p, "Two");
  ASSERT_EQ(a->GetPartBankSlot(9), 1);
  FillBank(a.get(), 1, 4);
  // Part 0 plays program 100 and part 15 program 85. None equals its part number, so the check
  // after reading shows that the writer collected the programs into entries 0-15 and the reader
  // renumbered the parts to match.
  for (int p = 0; p < kProgramParts; ++p) a->SetPartProgram(p, 100 - p);
  for (int p = 0; p < kProgramParts; ++p)
    for (int n = 0; n < kPartSettingCount; ++n) a->SetPartSetting(p, n, p * 0.5f + n * 1.25f);
  for (int n = 0; n < kMasterSettingCount; ++n) a->SetMasterSetting(n, n * 0.75f);
  // Lies beyond the entries taken by the parts' programs, so it must come back as the song bank
  // held it.
  ProgramEntry& far = a->GetSongBank()->Programs[90];
  FillDistinct(&far.Record, 77);
  snprintf(far.Name, sizeof(far.Name), "Far");
  ASSERT_TRUE(a->SaveProjectFile(Path("song.kvp").c_str()));
  // 836608 is the header and 128 entries of 6528 bytes; 2048 is 16 parts with 32 float settings,
  // and 512 is 128 float master settings.
  EXPECT_EQ(ReadBytes(Path("song.kvp")).size(), 836608u + 32u + 2048u + 512u);

  auto b = NewStore();
  FillBank(b.get(), 0, 8);
  ASSERT_TRUE(b->ReadProjectFile(Path("song.kvp").c_str()));
  EXPECT_STREQ(b->GetBankSlotName(0), "Song Bank");
  for (int p = 0; p < kProgramParts; ++p) {
    EXPECT_EQ(b->GetPartBankSlot(p), 0);
    EXPECT_EQ(b->GetPartProgramNumber(p), p);
    const ProgramEntry& want = a->GetBank(a->GetPartBankSlot(p))->Programs[100 - p];
    EXPECT_TRUE(SameEntry(b->GetBank(0)->Programs[p], want)) << p;
    // Setting 14 reads back as 0 whatever was saved. The others are multiples of 0.25, which
    // floats hold exactly, so they can be compared for equality.
    for (int n = 0; n < kPartSettingCount; ++n)
      EXPECT_EQ(b->GetPartSetting(p, n), n == 14 ? 0.0f : p * 0.5f + n * 1.25f);
  }
  EXPECT_TRUE(SameEntry(b->GetBank(0)->Programs[90], far));
  for (int n = 0; n < kMasterSettingCount; ++n) EXPECT_EQ(b->GetMasterSetting(n), n * 0.75f);
  for (int s = 1; s < kBankSlots; ++s) EXPECT_STREQ(b->GetBank(s)->Programs[5].Name, "");
}

// The settings follow the 128 entries and 32 further bytes, one byte each: 32 for each part, then
// 128 master settings. Setting 3 of part 1 is byte 32 + 3 = 35; setting 14 is 46 in the file but
// reads as 0.
TEST_F(ProgramFiles, Version19ProjectReadsByteValues) {
  Bytes f = BankHeader("Song", 19, 1);
  for (int n = 0; n < kBankPrograms; ++n) {
    PutText(&f, Numbered("P", n).c_str(), 32);
    Bytes values(1024, static_cast<uint8_t>(n));
    values[63] = 99;
    f.insert(f.end(), values.begin(), values.end());
    PutLabelsAndPaths(&f, "L", "a\\b.wav");
  }
  f.resize(f.size() + 32, 0);
  for (int i = 0; i < 512; ++i) f.push_back(static_cast<uint8_t>(i % 100));
  for (int i = 0; i < 128; ++i) f.push_back(static_cast<uint8_t>(i));
  WriteBytes(Path("old.kvp"), f);
  auto store = NewStore();
  ASSERT_TRUE(store->ReadProjectFile(Path("old.kvp").c_str()));
  const ProgramEntry& e = store->GetBank(0)->Programs[7];
  EXPECT_STREQ(e.Name, "P7");
  EXPECT_EQ(e.Record.Values[10], 7.0f);
  EXPECT_EQ(e.Record.Values[58], 99.0f);
  EXPECT_EQ(e.Record.Values[1500], 0.0f);
  EXPECT_EQ(e.Record.Values[1841], 127.0f);
  EXPECT_STREQ(e.Paths.Path[0], "a/b.wav");
  EXPECT_EQ(store->GetBankType(0), kBankTypeNormal);
  EXPECT_EQ(store->GetPartSetting(1, 3), 35.0f);
  EXPECT_EQ(store->GetPartSetting(1, 14), 0.0f);
  EXPECT_EQ(store->GetMasterSetting(100), 100.0f);
}

// An entry takes 32 + 5344 + 384 = 5760 bytes in version 20 and 32 + 896 + 384 = 1312 in version
// 4, so the listing has to step by the file's version. The filler is not zero and the last name is
// checked, so a wrong step would show.
TEST_F(ProgramFiles, NumberedBankFileListsItsNames) {
  ASSERT_EQ(mkdir(Path("Bank").c_str(), 0777), 0);
  // A version-20 bank of 128 entries and a version-4 bank that ends after 3.
  Bytes v20 = BankHeader("Twenty", 20, 0);
  for (int n = 0; n < kBankPrograms; ++n) {
    PutText(&v20, Numbered("Pad ", n).c_str(), 32);
    v20.resize(v20.size() + 5344 + 384, 1);
  }
  WriteBytes(Path("Bank/KDBank005.kdb"), v20);
  Bytes v4 = BankHeader("Four", 4, 0);
  for (int n = 0; n < 3; ++n) {
    PutText(&v4, Numbered("Old ", n).c_str(), 32);
    v4.resize(v4.size() + 896 + 384, 2);
  }
  WriteBytes(Path("Bank/KDBank006.kdb"), v4);

  auto store = NewStore();
  store->SelectBankSlot(5);
  store->FillBankFileMenu(-1, nullptr);
  EXPECT_STREQ(store->GetListedFileText(0), "001 Pad 0");
  EXPECT_STREQ(store->GetListedFileText(127), "128 Pad 127");
  store->SelectBankSlot(6);
  store->FillBankFileMenu(-1, nullptr);
  EXPECT_STREQ(store->GetListedFileText(2), "003 Old 2");
  EXPECT_STREQ(store->GetListedFileText(3), "004 (empty)");
  store->SelectBankSlot(7);  // no such file
  store->FillBankFileMenu(-1, nullptr);
  EXPECT_STREQ(store->GetListedFileText(0), "001 (empty)");
  EXPECT_STREQ(store->GetListedFileText(127), "128 (empty)");
  // A marker: with slot 0 selected the call must leave the list alone, whereas a missing file
  // fills it with "(empty)".
  store->SetListedFileText(0, "kept");
  store->SelectBankSlot(0);  // no bank listed: nothing changes
  store->FillBankFileMenu(-1, nullptr);
  EXPECT_STREQ(store->GetListedFileText(0), "kept");
}

TEST_F(ProgramFiles, Version4BankIsRescaledAndCompletedFromTemplateZero) {
  Bytes b = BankHeader("Four", 4, 0);
  PutText(&b, "Four", 32);
  Bytes v(896, 0);
  v[3] = 30;     // inverted: 98 (Osc2 is routed, so it stays)
  v[5] = 30;     // Osc3 is not routed: from template 0
  v[10] = 0;     // inverted 128 becomes 127
  v[62] = 10;    // 64 - x
  v[148] = 40;   // semitone 96 - x
  v[149] = 40;   // fine 100 - x
  v[238] = 2;    // a routing selector reading Osc2
  v[317] = 0;    // ids 278-284 from template 0
  v[316] = 1;
  v[280] = 77;
  v[286] = 100;  // inverted: 28 (its block is kept)
  v[335] = 3;
  b.insert(b.end(), v.begin(), v.end());
  PutLabelsAndPaths(&b, "Four", "p\\q.wav");
  WriteBytes(Path("v4.kdb"), b);

  auto store = NewStore();
  ProgramRecord* t0 = store->GetTemplate(0);
  // The template's values are all different, so a result tells its source: id 5 takes 11 and id
  // 280 takes 44 from here, while ids 3 and 286 must show the file's converted 98 and 28 and not
  // 55 and 66.
  t0->Values[5] = 11;
  t0->Values[170] = 22;
  t0->Values[500] = 33;
  t0->Values[280] = 44;
  t0->Values[3] = 55;
  t0->Values[286] = 66;
  ASSERT_TRUE(store->LoadBankFile(Path("v4.kdb").c_str(), "Four"));
  const ProgramEntry& e = store->GetBank(store->GetCurrentBankSlot())->Programs[0];
  const ProgramRecord& r = e.Record;
  // The rescaled values are differences: 128 - 30 = 98, 64 - 10 = 54, 96 - 40 = 56 and 100 - 40 =
  // 60. For id 10, 128 - 0 would pass the top of the range and is held at 127.
  EXPECT_EQ(r.Values[3], 98.0f);
  EXPECT_EQ(r.Values[5], 11.0f);
  EXPECT_EQ(r.Values[170], 22.0f);
  EXPECT_EQ(r.Values[10], 127.0f);
  EXPECT_EQ(r.Values[62], 54.0f);
  EXPECT_EQ(r.Values[148], 56.0f);
  EXPECT_EQ(r.Values[149], 60.0f);
  EXPECT_EQ(r.Values[500], 33.0f);
  EXPECT_EQ(r.Values[280], 44.0f);
  EXPECT_EQ(r.Values[286], 28.0f);
  EXPECT_EQ(r.Values[63], 127.0f);
  EXPECT_EQ(r.Values[64], 5.0f);
  EXPECT_EQ(r.Values[324], 48.0f);
  EXPECT_EQ(r.Values[146], 7.0f);
  EXPECT_EQ(r.Values[303], 64.0f);
  EXPECT_STREQ(e.Labels.Text[0], "Four");
  EXPECT_STREQ(e.Paths.Path[0], "p/q.wav");
}

TEST_F(ProgramFiles, CreatedBankHoldsTemplateCopiesAndIsLoaded) {
  auto store = NewStore();
  store->GetTemplate(kSynthTypeMicro)->Values[0] = kSynthTypeMicro;
  store->GetTemplate(kSynthTypeMicro)->Values[1234] = 0.75f;
  snprintf(store->GetDefaultLabels()->Text[3], kProgramLabelSize, "Wheel");
  store->SetCurrentPart(2);
  // Moves part 2 away from program 0 first; otherwise the later check for program 0 would pass
  // even if the new bank did not reset the number.
  store->SetPartProgram(2, 40);
  ASSERT_TRUE(store->CreateBankFile(kSynthTypeMicro, Path("Fresh.kdb").c_str()));
  EXPECT_EQ(ReadBytes(Path("Fresh.kdb")).size(), 1024u + 128u * 6528u);
  // The bank's name comes from the file name, without folder and extension.
  EXPECT_STREQ(store->GetCurrentBankName(), "Fresh");
  EXPECT_EQ(store->GetCurrentProgramNumber(), 0);
  const ProgramBank* bank = store->GetBank(store->GetCurrentBankSlot());
  for (int n : {0, 64, 127}) {
    EXPECT_STREQ(bank->Programs[n].Name, "new program");
    EXPECT_EQ(bank->Programs[n].Record.Values[0], 1.0f);
    EXPECT_EQ(bank->Programs[n].Record.Values[1234], 0.75f);
    EXPECT_STREQ(bank->Programs[n].Labels.Text[3], "Wheel");
  }
}
