// Projects with the sequencer and song-list sections: round trip, damaged
// sections that must change neither the program store nor the sequencer,
// and files written without those sections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/global_data.h"
#include "programs/program.h"
#include "file_bytes.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

using filebytes::Bytes;

// The sections sit at the very end of a saved project, so file size minus this constant gives the
// offset of their first byte.
constexpr size_t kSections = kSequencerSectionSize + kSongSectionSize;

using filebytes::ReadBytes;
using filebytes::WriteBytes;

// A sequencer with its own song list.
struct SequencerRig {
  // The rig owns both objects; the sequencer only receives a bare pointer to the song list. The
  // link must be made before any save, since a sequencer without a song list cannot be written.
  SequencerRig() : Seq(std::make_unique<CSequencer>(nullptr)), Song(std::make_unique<CSongList>()) {
    Seq->SetSongList(Song.get());
  }
  // Both sections as the sequencer writes them: its whole stored state.
  Bytes Sections() const {
    FILE* f = tmpfile();
    EXPECT_TRUE(Seq->WriteProjectSection(f));
    // Writing left the position at the end; reading the same stream needs it back at the start.
    rewind(f);
    // One spare byte lets the read notice a writer that puts out too much: fread would then return
    // more than kSections instead of stopping at the expected size.
    Bytes b(kSections + 1);
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), kSections);
    fclose(f);
    b.resize(kSections);
    return b;
  }
  std::unique_ptr<CSequencer> Seq;
  std::unique_ptr<CSongList> Song;
};

class ProjectSequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/kivo_projseq_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + Dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  // The program store's project content (song bank, settings) as bytes.
  Bytes StoreBytes(CProgram* store) {
    // Saved without a sequencer, so the bytes depend on the store alone. Each call overwrites the
    // same probe file.
    EXPECT_TRUE(store->SaveProjectFile(Path("probe.kvp").c_str()));
    return ReadBytes(Path("probe.kvp"));
  }

  std::string Dir;
};

// The seed shifts tempo, pattern numbers and song data, so rigs filled with different seeds end up
// with different sections.
void FillSequencer(SequencerRig* r, int seed) {
  r->Seq->SetTempo(97.25f + static_cast<float>(seed));
  r->Seq->SetShuffle(33.0f);
  r->Seq->SetLoop(false);
  r->Seq->SetField(2, kFieldTrackMode, 0, kTrackArpeggio);
  for (int p = seed; p < kSequencerPatterns; p += 61) {
    for (int s = 0; s < kPatternSteps; s += 3) {
      // The modulos keep each value inside a fixed range. With seed 5, pattern 5 and step 3, the
      // note is (5 + 3) % 128 = 8 and the velocity (3 * 5 + 3) % 128 = 18, which the round trip
      // test reads back.
      r->Seq->SetStep(p, s, {(p + s) % 128, (p + s) % 66, (3 * p + s) % 128, (7 * s) % 128, (p + s) % 18,
                             (p + 11 * s) % 256, static_cast<uint8_t>(s % 2), static_cast<uint8_t>(p % 2), s % 10});
    }
    // The second value may be lower than the first: pattern 63 gets 63 and 315 % 64 = 59.
    r->Seq->SetPatternRange(p, p % 64, (5 * p) % 64);
  }
  // Pattern numbers from 300 up do not fit in one byte, so a round trip that kept only the low
  // eight bits would be noticed.
  r->Song->SetEntry(1, 4, 300 + seed, -7);
  r->Song->SetEntry(15, 255, 2, 24);
  r->Song->SetFlag(1, 4, true);
  r->Song->SetLoopStart(2);
  r->Song->SetLoopEnd(6 + seed);
}

// Steps of 0.5 and 0.25 are exact in binary, so tests can compare with plain equality. Base 3
// gives part 2, setting 4 the value 3 + 2 + 2 = 7.
void FillStore(CProgram* store, float base) {
  for (int p = 0; p < kProgramParts; ++p)
    for (int n = 0; n < kPartSettingCount; ++n) store->SetPartSetting(p, n, base + p + n * 0.5f);
  for (int n = 0; n < kMasterSettingCount; ++n) store->SetMasterSetting(n, base + n * 0.25f);
}

TEST_F(ProjectSequencer, RoundTripRestoresSequencerAndSongList) {
  auto a = std::make_unique<CProgram>();
  FillStore(a.get(), 3.0f);
  SequencerRig source;
  FillSequencer(&source, 5);
  ASSERT_TRUE(a->SaveProjectFile(Path("song.kvp").c_str(), source.Seq.get()));
  EXPECT_EQ(ReadBytes(Path("song.kvp")).size(), 836608u + 32u + 2048u + 512u + kSections);

  auto b = std::make_unique<CProgram>();
  SequencerRig target;
  // Without this check, the later comparison could pass even if loading did nothing.
  ASSERT_NE(target.Sections(), source.Sections());
  ASSERT_TRUE(b->ReadProjectFile(Path("song.kvp").c_str(), target.Seq.get()));
  EXPECT_EQ(target.Sections(), source.Sections());
  // The literal values from here on catch an error that saving and loading share, which comparing
  // sections alone would miss.
  EXPECT_FLOAT_EQ(target.Seq->GetTempo(), 102.25f);
  SequencerStep step{};
  ASSERT_TRUE(target.Seq->GetStep(5, 3, step));
  EXPECT_EQ(step.Note, 8);
  EXPECT_EQ(step.Velocity, 18);
  EXPECT_EQ(target.Song->GetPattern(1, 4), 305);
  EXPECT_EQ(target.Song->GetTranspose(1, 4), -7);
  EXPECT_TRUE(target.Song->GetFlag(1, 4));
  EXPECT_EQ(target.Song->GetLoopEnd(), 11);
  EXPECT_EQ(b->GetMasterSetting(8), 5.0f);
  EXPECT_EQ(b->GetPartSetting(2, 4), 7.0f);

  // Bytes after the sections are ignored.
  Bytes longer = ReadBytes(Path("song.kvp"));
  longer.push_back(0x5A);
  WriteBytes(Path("longer.kvp"), longer);
  SequencerRig third;
  ASSERT_TRUE(b->ReadProjectFile(Path("longer.kvp").c_str(), third.Seq.get()));
  EXPECT_EQ(third.Sections(), source.Sections());
}

TEST_F(ProjectSequencer, DamagedSectionsChangeNeitherStoreNorSequencer) {
  auto a = std::make_unique<CProgram>();
  FillStore(a.get(), 1.0f);
  SequencerRig source;
  FillSequencer(&source, 2);
  ASSERT_TRUE(a->SaveProjectFile(Path("good.kvp").c_str(), source.Seq.get()));
  const Bytes good = ReadBytes(Path("good.kvp"));
  const size_t base = good.size() - kSections;
  // Keeps the first n bytes, as if the file had been truncated there.
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* What;
    Bytes File;
  };
  // Every case damages only the section area and leaves the program data intact, so a loader that
  // applied programs before checking the sections would alter the store. For the tempo case, seed
  // 2 gives 99.25, or 42 C6 80 00 high byte first; FF in front sets all exponent bits with a
  // nonzero mantissa, which is not a number.
  const Case cases[] = {
      {"cut after the sequencer header", cut(base + 100)},
      {"cut inside the patterns", cut(base + kSequencerSectionSize - 1)},
      {"cut inside the song list", cut(good.size() - 1)},
      {"sample rate zero", [&] {
         Bytes b = good;
         for (int i = 0; i < 4; ++i) b[base + i] = 0;
         return b;
       }()},
      {"tempo not a number", with(base + 4, 0xFF)},
      {"track mode out of range", with(base + kSequencerHeaderSize + 2, 0xFF)},
      {"step note above 127", with(base + kSequencerHeaderSize + 16 * 16 + 4, 200)},
      {"song loop start past the bars", with(base + kSequencerSectionSize + 1, 0xFF)},
  };

  auto store = std::make_unique<CProgram>();
  // Base 9 and seed 7 differ from the values in the file, so even a partial load shows up against
  // the snapshots.
  FillStore(store.get(), 9.0f);
  const Bytes storeBefore = StoreBytes(store.get());
  SequencerRig rig;
  FillSequencer(&rig, 7);
  const Bytes seqBefore = rig.Sections();
  for (const Case& c : cases) {
    WriteBytes(Path("bad.kvp"), c.File);
    // Store and rig are reused for all cases without a refill, so each rejected load must leave
    // them exactly as they were.
    EXPECT_FALSE(store->ReadProjectFile(Path("bad.kvp").c_str(), rig.Seq.get())) << c.What;
    EXPECT_EQ(StoreBytes(store.get()), storeBefore) << c.What;
    EXPECT_EQ(rig.Sections(), seqBefore) << c.What;
  }
  // The good file still loads into the same objects afterwards.
  ASSERT_TRUE(store->ReadProjectFile(Path("good.kvp").c_str(), rig.Seq.get()));
  EXPECT_EQ(rig.Sections(), source.Sections());
}

TEST_F(ProjectSequencer, FileWithoutSequencerSectionsLoadsPrograms) {
  auto a = std::make_unique<CProgram>();
  FillStore(a.get(), 4.0f);
  ASSERT_TRUE(a->SaveProjectFile(Path("old.kvp").c_str()));
  EXPECT_EQ(ReadBytes(Path("old.kvp")).size(), 836608u + 32u + 2048u + 512u);

  auto b = std::make_unique<CProgram>();
  SequencerRig rig;
  FillSequencer(&rig, 1);
  const Bytes seqBefore = rig.Sections();
  // Absent sections are not an error, unlike truncated ones: the load succeeds and the sequencer
  // keeps its earlier state.
  ASSERT_TRUE(b->ReadProjectFile(Path("old.kvp").c_str(), rig.Seq.get()));
  EXPECT_EQ(b->GetMasterSetting(4), 5.0f);
  EXPECT_EQ(b->GetPartSetting(3, 2), 8.0f);
  EXPECT_EQ(rig.Sections(), seqBefore);

  // And a project with the sections loads its programs when no sequencer is
  // given.
  SequencerRig source;
  FillSequencer(&source, 3);
  ASSERT_TRUE(a->SaveProjectFile(Path("new.kvp").c_str(), source.Seq.get()));
  auto c = std::make_unique<CProgram>();
  ASSERT_TRUE(c->ReadProjectFile(Path("new.kvp").c_str()));
  EXPECT_EQ(c->GetMasterSetting(4), 5.0f);
}

TEST_F(ProjectSequencer, SaveFailsWhenTheSequencerHasNoSongList) {
  auto a = std::make_unique<CProgram>();
  auto seq = std::make_unique<CSequencer>(nullptr);
  // Existing content at the target path shows that a refused save leaves the old file untouched.
  WriteBytes(Path("keep.kvp"), Bytes{1, 2, 3});
  EXPECT_FALSE(a->SaveProjectFile(Path("keep.kvp").c_str(), seq.get()));
  EXPECT_EQ(ReadBytes(Path("keep.kvp")), (Bytes{1, 2, 3}));
}

}  // namespace
