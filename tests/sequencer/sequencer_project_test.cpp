// The sequencer and song-list sections of a project file: round trip, the
// byte layout and damaged sections that must change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/global_data.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

// The song list section directly follows the sequencer section, so kSequencerSectionSize is also
// the offset of the first song byte in the tests below.
constexpr size_t kBothSections = kSequencerSectionSize + kSongSectionSize;

// Rewinds first because a writer leaves the position behind its last byte. Bytes are taken by
// count, so the many zeros in a section do not end the read. The caller still has to close f.
std::vector<uint8_t> ReadAll(FILE* f) {
  std::vector<uint8_t> bytes;
  std::rewind(f);
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

// The file is handed over at its first byte, ready for ReadProjectSection, and the caller closes
// it. An empty vector gives an empty file, which the damage test uses as its size 0 case.
FILE* FileOf(const std::vector<uint8_t>& bytes) {
  FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

class SequencerProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seq = std::make_unique<CSequencer>(nullptr);
    song = std::make_unique<CSongList>();
    seq->SetSongList(song.get());
  }

  // Serialises the whole state into bytes, so comparing two results also covers fields that no
  // getter in these tests looks at.
  std::vector<uint8_t> Written(CSequencer& s) {
    FILE* f = std::tmpfile();
    EXPECT_TRUE(s.WriteProjectSection(f));
    auto bytes = ReadAll(f);
    std::fclose(f);
    return bytes;
  }
  // A sequencer and song list with something in every kind of field.
  void Fill() {
    seq->SetTempo(133.5f);
    seq->SetShuffle(42.0f);
    seq->SetLoop(false);
    seq->SetField(0, kFieldStoredSetting, 0, 17);
    seq->SetField(4, kFieldTrackMode, 0, kTrackArpeggioHold);
    seq->SetField(5, kFieldTrackFlags, 0, 0);
    // The modulos keep the values inside the limits the reader enforces: note below 128, chord
    // below 66, length code below 18, arpeggio key below 10. Pattern 37, step 5 gets 42, 47, 116,
    // 35, 6, 92, 1, 1, 5, which ByteLayout looks for again.
    for (int p = 0; p < kSequencerPatterns; p += 37) {
      for (int s = 0; s < kPatternSteps; s += 5) {
        seq->SetStep(p, s, {(p + s) % 128, (p + 2 * s) % 66, (p * 3 + s) % 128, (s * 7) % 128, (p + s) % 18,
                            (p + s * 11) % 256, static_cast<uint8_t>(s % 2), static_cast<uint8_t>(p % 2), s % 10});
      }
      seq->SetPatternRange(p, p % 64, (p * 5) % 64);
    }
    // These cells sit at the limits: the first and last cell of the grid, the highest pattern
    // number 511, and -128, the lowest transpose a signed byte holds.
    song->SetEntry(0, 0, 511, -5);
    song->SetEntry(15, 255, 7, 12);
    song->SetEntry(3, 100, 200, -128);
    song->SetFlag(3, 100, true);
    song->SetLoopStart(3);
    song->SetLoopEnd(9);
  }

  std::unique_ptr<CSequencer> seq;
  std::unique_ptr<CSongList> song;
};

TEST_F(SequencerProjectTest, RoundTripKeepsEveryField) {
  Fill();
  const auto bytes = Written(*seq);
  ASSERT_EQ(bytes.size(), kBothSections);

  // The target has a song list of its own, so values that match can only have come through the
  // file.
  auto other = std::make_unique<CSequencer>(nullptr);
  auto otherSong = std::make_unique<CSongList>();
  other->SetSongList(otherSong.get());
  FILE* f = FileOf(bytes);
  ASSERT_TRUE(other->ReadProjectSection(f));
  std::fclose(f);
  // The stored rate is not applied: the host's rate rules.
  EXPECT_FLOAT_EQ(other->GetTempo(), 133.5f);
  EXPECT_FLOAT_EQ(other->GetShuffle(), 42.0f);
  EXPECT_FALSE(other->GetLoop());
  EXPECT_EQ(other->GetField(0, kFieldStoredSetting, 0), 17);
  EXPECT_EQ(other->GetTrackMode(4), kTrackArpeggioHold);
  EXPECT_FALSE(other->IsTrackOn(5));
  EXPECT_TRUE(other->IsTrackOn(6));
  for (int p = 0; p < kSequencerPatterns; ++p) {
    ASSERT_EQ(other->GetPattern(p).StartStep, seq->GetPattern(p).StartStep) << p;
    ASSERT_EQ(other->GetPattern(p).EndStep, seq->GetPattern(p).EndStep) << p;
    // Compares the steps Fill left alone as well, so a value that lands in the wrong step is
    // noticed.
    for (int s = 0; s < kPatternSteps; ++s) {
      SequencerStep a{}, b{};
      seq->GetStep(p, s, a);
      other->GetStep(p, s, b);
      ASSERT_EQ(a, b) << p << " " << s;
    }
  }
  for (int t = 0; t < kSongTracks; ++t) {
    for (int b = 0; b < kSongBars; ++b) {
      ASSERT_EQ(otherSong->GetPattern(t, b), song->GetPattern(t, b));
      ASSERT_EQ(otherSong->GetTranspose(t, b), song->GetTranspose(t, b));
      ASSERT_EQ(otherSong->GetFlag(t, b), song->GetFlag(t, b));
    }
  }
  EXPECT_EQ(otherSong->GetLoopStart(), 3);
  EXPECT_EQ(otherSong->GetLoopEnd(), 9);
  // Loading leaves the position at bar 0 although the loop starts at bar 3.
  EXPECT_EQ(otherSong->GetCurrentBar(), 0);
  // And it writes the same bytes again.
  EXPECT_EQ(Written(*other), bytes);
}

TEST_F(SequencerProjectTest, ByteLayout) {
  Fill();
  // Replaces the 17 from Fill to show how a negative value is stored: -1 becomes the single byte
  // 0xFF at offset 21.
  seq->SetField(0, kFieldStoredSetting, 0, -1);
  const auto b = Written(*seq);
  // The sample rate takes four bytes, highest first: 0x0000AC44 is 44100.
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[2], 0xAC);
  EXPECT_EQ(b[3], 0x44);
  // Tempo and shuffle are text in eight-byte fields at 4 and 12. "133.500" and its NUL fill the
  // field exactly.
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[4]), "133.500");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[12]), "42.000");
  EXPECT_EQ(b[20], 0);
  EXPECT_EQ(b[21], 0xFF);
  for (int i = 22; i < 2048; ++i) ASSERT_EQ(b[i], 0) << i;
  // Track records are 16 bytes each from offset 2048, with the mode in the third byte. Sixteen of
  // them end at 2304, where the patterns begin.
  const uint8_t* track4 = &b[2048 + 4 * 16];
  EXPECT_EQ(track4[0], 1);
  EXPECT_EQ(track4[1], 1);
  EXPECT_EQ(track4[2], 2);
  EXPECT_EQ(b[2048 + 5 * 16], 0);
  // Pattern 37: end, start, then step 5 (12 bytes each).
  const uint8_t* p37 = &b[2304 + 37 * 772];
  EXPECT_EQ(p37[0], (37 * 5) % 64);
  EXPECT_EQ(p37[1], 37);
  const uint8_t* step = p37 + 4 + 5 * 12;
  // The nine step values take one byte each in the order SetStep receives them, and three zero
  // bytes fill the record up to 12.
  const uint8_t expected[12] = {42, 47, 116, 35, 42 % 18, (37 + 55) % 256, 1, 1, 5, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(step[i], expected[i]) << i;
  // Song list: loop 3..9, cell (0, 0) = 511 / -5, cell (3, 100) with its flag.
  const uint8_t* s = &b[kSequencerSectionSize];
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 3);
  EXPECT_EQ(s[3], 9);
  // A cell is four bytes: pattern high byte, pattern low byte, transpose, flag. 511 is 0x01FF, and
  // 0xFFFF marks an empty cell.
  EXPECT_EQ(s[4], 0x01);
  EXPECT_EQ(s[5], 0xFF);
  EXPECT_EQ(static_cast<int8_t>(s[6]), -5);
  EXPECT_EQ(s[8], 0xFF);  // cell (0, 1) empty
  EXPECT_EQ(s[9], 0xFF);
  // Cells run bar by bar within a track, so (3, 100) is cell 868 and starts 3476 bytes into the
  // song section.
  const uint8_t* cell = s + 4 + (3 * 256 + 100) * 4;
  EXPECT_EQ(cell[0] * 256 + cell[1], 200);
  EXPECT_EQ(static_cast<int8_t>(cell[2]), -128);
  EXPECT_EQ(cell[3], 1);
}

TEST_F(SequencerProjectTest, DamagedSectionsChangeNothing) {
  Fill();
  const auto good = Written(*seq);
  auto fresh = std::make_unique<CSequencer>(nullptr);
  auto freshSong = std::make_unique<CSongList>();
  fresh->SetSongList(freshSong.get());
  const auto before = Written(*fresh);

  // One patch laid over a good section at Offset. The rest stays valid, so a refusal can only come
  // from the patched bytes.
  struct Damage {
    const char* What;
    size_t Offset;
    std::vector<uint8_t> Bytes;
  };
  // Pattern 9 starts at 9252 and its step 3 at 9292. The added 0 to 8 below pick the step's byte
  // in the order ByteLayout checks.
  const size_t pattern9 = 2304 + 9 * 772;
  const size_t step3 = pattern9 + 4 + 3 * 12;
  const Damage cases[] = {
      {"sample rate 0", 0, {0, 0, 0, 0}},
      {"sample rate huge", 0, {0x7F, 0, 0, 0}},
      {"tempo not a number", 4, {'a', 'b', 'c', 0}},
      {"tempo 0", 4, {'0', 0}},
      {"tempo without a NUL", 4, {'9', '9', '9', '9', '9', '9', '9', '9'}},
      {"tempo nan", 4, {'n', 'a', 'n', 0}},
      {"shuffle negative", 12, {'-', '5', 0}},
      {"track mode 7", 2048 + 3 * 16 + 2, {7}},
      {"end step 64", pattern9, {64}},
      {"start step 200", pattern9 + 1, {200}},
      {"note 128", step3, {128}},
      {"chord 66", step3 + 1, {66}},
      {"velocity 200", step3 + 2, {200}},
      {"control 128", step3 + 3, {128}},
      {"length code 18", step3 + 4, {18}},
      {"arpeggio key 10", step3 + 8, {10}},
      {"loop start 256", kSequencerSectionSize, {0x01, 0x00}},
      {"loop start after end", kSequencerSectionSize, {0x00, 0x0A}},
  };
  // A short patch leaves the old bytes behind it: '0', NUL over "133.500" still reads as "0". The
  // loop start of 10 is refused because the stored end is 9.
  for (const auto& c : cases) {
    auto bytes = good;
    std::memcpy(&bytes[c.Offset], c.Bytes.data(), c.Bytes.size());
    FILE* f = FileOf(bytes);
    EXPECT_FALSE(fresh->ReadProjectSection(f)) << c.What;
    std::fclose(f);
    // Stops at the first difference, since every case shares the same fresh sequencer and later
    // comparisons would start from a changed state.
    ASSERT_EQ(Written(*fresh), before) << c.What;
  }
  // Short files, down to nothing, and a song list cut off.
  for (size_t size : {size_t{0}, size_t{10}, size_t{30}, size_t{kSequencerSectionSize}, kBothSections - 1}) {
    // Size 10 ends inside the tempo text and 30 in the zero bytes after the settings. With
    // kSequencerSectionSize the sequencer part is complete but must still not be applied, because
    // the song list is missing.
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(size));
    FILE* f = FileOf(bytes);
    EXPECT_FALSE(fresh->ReadProjectSection(f)) << size;
    std::fclose(f);
    ASSERT_EQ(Written(*fresh), before) << size;
  }
  EXPECT_FALSE(fresh->ReadProjectSection(nullptr));
  // Without a song list there is nothing to read into.
  CSequencer* lone = new CSequencer(nullptr);
  FILE* f = FileOf(good);
  EXPECT_FALSE(lone->ReadProjectSection(f));
  EXPECT_FALSE(lone->WriteProjectSection(f));
  std::fclose(f);
  delete lone;
}

TEST_F(SequencerProjectTest, SongCellPatternAbove511ReadsAsEmpty) {
  song->SetEntry(2, 3, 4, 1);
  FILE* f = std::tmpfile();
  ASSERT_TRUE(song->WriteProjectSection(f));
  auto bytes = ReadAll(f);
  std::fclose(f);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSongSectionSize));
  // The song list was written alone, so offsets count from 0. The cell held 4, and a high byte of
  // 2 makes it 0x0204, or 516. Unlike the damaged values above, this does not refuse the section:
  // only the cell turns empty.
  uint8_t* cell = &bytes[4 + (2 * 256 + 3) * 4];
  cell[0] = 0x02;  // 516
  f = FileOf(bytes);
  CSongList other;
  ASSERT_TRUE(other.ReadProjectSection(f));
  std::fclose(f);
  EXPECT_EQ(other.GetPattern(2, 3), -1);
}

}  // namespace
