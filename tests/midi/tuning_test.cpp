/*
 * Checks how tuning text and tuning files become a table with one pitch per MIDI key, and how that
 * table reaches a sounding voice. The first tests pass text straight to the parser and compare the
 * float table it fills, including the entries it must leave alone. The fixture tests write files
 * into a data folder first and build the MIDI object afterwards, because its construction reads
 * the files of the parts. The last test sends note-on messages and reads the key pitch from the
 * control records of the voices.
 */
#include "midi/tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/voice_control_record.h"
#include "midi/data_folder_fixture.h"
#include "midi/midi.h"

namespace {

constexpr float kTolerance = 1e-6f;
// Pitches count in units of sixteen octaves with key 69 at 0, so an octave is 1/16, a semitone
// 1/192 and a cent 1/19200.
constexpr double kSemitone = 1.0 / 192.0;
// Key 60 lies nine semitones below key 69: -9 / 192 = -0.046875. Scale degrees are counted from
// this key.
constexpr double kKey60 = -0.046875;

// The description line starts with a number on purpose. A parser that took it for the count would
// read " 12" as a first degree of 12 cents and shift all the others, so key 61 would come out
// wrong. The last degree, 1200.0, is the period.
std::string TwelveEqual() {
  std::string text = "! 12tet.scl\n!\n12 tone equal temperament\n 12\n!\n";
  for (int i = 1; i <= 12; ++i) {
    text += ' ';
    text += std::to_string(i * 100);
    text += ".0\n";
  }
  return text;
}

// A table that shows which entries a file left alone.
struct Table {
  // Neighbouring keys get different values, and Original() repeats the same float expression, so
  // untouched entries can be compared exactly instead of within a tolerance.
  Table() {
    for (int k = 0; k < kTuningKeys; ++k) pitch[k] = -0.5f + k * 0.001f;
  }
  float pitch[kTuningKeys];
  float Original(int key) const { return -0.5f + key * 0.001f; }
};

DataFileResult Apply(const std::string& text, Table& table) {
  return ApplyTuningText(text.data(), text.size(), table.pitch);
}

TEST(TuningTextTest, TwelveEqualDegreesGiveEqualTemperament) {
  Table table;
  ASSERT_EQ(Apply(TwelveEqual(), table), kDataFileLoaded);
  // The whole range is checked, so the twelve degrees must also repeat correctly below key 60,
  // down to key 0.
  for (int k = 0; k < kTuningKeys; ++k) EXPECT_NEAR(table.pitch[k], (k - 69) * kSemitone, kTolerance) << k;
  EXPECT_NEAR(table.pitch[69], 0.0, kTolerance);
  EXPECT_NEAR(table.pitch[72], 3.0 / 192, kTolerance);
  EXPECT_NEAR(table.pitch[60], kKey60, kTolerance);
}

TEST(TuningTextTest, DegreesRepeatEveryNKeysAnOctaveHigher) {
  // Five degrees (the fifth is the period): key 60 + 5 is degree 0 an octave up.
  Table table;
  // Key 62 is two steps above key 60 and takes the second degree, 400 cents. Key 66 is six steps
  // up: one period of five keys plus the first degree, 1200 + 200 cents.
  ASSERT_EQ(Apply("!\npentatonic\n5\n200.\n400.\n700.\n900.\n1200.\n", table), kDataFileLoaded);
  EXPECT_NEAR(table.pitch[60], kKey60, kTolerance);
  EXPECT_NEAR(table.pitch[62], kKey60 + 400 / 19200.0, kTolerance);
  EXPECT_NEAR(table.pitch[65], 1.0 / 16 + kKey60, kTolerance);
  EXPECT_NEAR(table.pitch[66], 1.0 / 16 + kKey60 + 200 / 19200.0, kTolerance);
  // Below key 60 the octave count is floored and the degree index is not negative.
  EXPECT_NEAR(table.pitch[59], -1.0 / 16 + kKey60 + 900 / 19200.0, kTolerance);
  // Five keys down is exactly one period, so the degree is 0 again and the octave -1. Key 0 is 60
  // keys down, which gives -60 / 5 = -12 octaves.
  EXPECT_NEAR(table.pitch[55], -1.0 / 16 + kKey60, kTolerance);
  EXPECT_NEAR(table.pitch[0], -12.0 / 16 + kKey60, kTolerance);
}

TEST(TuningTextTest, RatiosCentsCommentsAndLinesThatDoNotScan) {
  // Skipped lines do not use up a degree: the count of 4 is met by the four lines that scan, which
  // land on keys 61 to 64.
  Table table;
  const std::string text =
      "! just.scl\r\n"
      "!\r\n"
      "7-limit just intonation, with a few faults\r\n"
      "! a comment before the count\r\n"
      "  4\r\n"
      "! a comment among the degrees\r\n"
      "3/0\r\n"                          // denominator 0: skipped
      "-3/2\r\n"                         // no logarithm: skipped
      "not a number\r\n"                 // does not scan: skipped
      + std::string(300, '7') + "\r\n" +  // longer than a line may be: skipped
      "5/4 major third\r\n"
      "  701.955 fifth\r\n"
      "7 / 4\r\n"  // "7 " does not scan as a ratio: 7 cents
      "2/1\r\n";
  ASSERT_EQ(Apply(text, table), kDataFileLoaded);
  // A ratio r is log2(r) octaves, so 5/4 gives about 0.3219 / 16 = 0.0201 above key 60.
  EXPECT_NEAR(table.pitch[61], kKey60 + std::log2(5.0 / 4) / 16, kTolerance);
  EXPECT_NEAR(table.pitch[62], kKey60 + 701.955 / 19200, kTolerance);
  EXPECT_NEAR(table.pitch[63], kKey60 + 7 / 19200.0, kTolerance);
  EXPECT_NEAR(table.pitch[64], kKey60 + 1.0 / 16, kTolerance);
}

TEST(TuningTextTest, TheLastDegreeMayBeMissingButNoOther) {
  Table table;
  EXPECT_EQ(Apply("!\nthree of four\n4\n100.\n200.\n300.\n", table), kDataFileLoaded);
  EXPECT_NEAR(table.pitch[63], kKey60 + 300 / 19200.0, kTolerance);

  // A second table is needed because the first now holds the loaded scale, which would hide a
  // partial write.
  Table unchanged;
  EXPECT_EQ(Apply("!\ntwo of four\n4\n100.\n200.\n", unchanged), kDataFileDamaged);
  for (int k = 0; k < kTuningKeys; ++k) EXPECT_EQ(unchanged.pitch[k], unchanged.Original(k)) << k;
}

TEST(TuningTextTest, UnusableFilesLeaveTheTableAlone) {
  // The last case is a note list in which no line is usable, through a bad key, a capital letter,
  // a missing "=" or a value that is not a finite number. It must count as a list without a note.
  const char* cases[] = {
      "",                                        // empty
      "just text\nno markers\n",                 // neither a scale nor a note list
      "!\ndescription\n",                        // no count
      "!\ndescription\nabc\n100.\n",             // count does not scan
      "!\ndescription\n0\n",                     // no degrees
      "!\ndescription\n128\n100.\n",             // more degrees than a table has keys
      "!\ndescription\n-3\n100.\n",              // negative count
      "!\ndescription\n99999999999999999999\n",  // count out of range
      ";\n",                                     // note list without a note
      ";\nnote 128=100\nnote -1=100\nNote 5=100\nnote 5 600\nnote x=5\nnote 6=\nnote 7=nan\nnote 8=inf\n",
  };
  for (const char* text : cases) {
    Table table;
    EXPECT_EQ(Apply(text, table), kDataFileDamaged) << text;
    for (int k = 0; k < kTuningKeys; ++k) ASSERT_EQ(table.pitch[k], table.Original(k)) << text << " key " << k;
  }
}

TEST(TuningTextTest, NoteListSetsOnlyTheKeysItNames) {
  Table table;
  const std::string text =
      "; AnaMark tuning\n"
      "[Exact Tuning]\n"
      "note 60=6100.0\n"
      "note 61 = 6100\n"  // no "=" right after the key: ignored
      "note 127=12700\n"
      "note 200=100\n"
      "note 0=-100\r\n";
  ASSERT_EQ(Apply(text, table), kDataFileLoaded);
  // Note values are cents above key 0 at equal temperament, where key 60 would be 6000. So 6100
  // becomes (6100 - 6900) / 19200, the same as 100 cents above kKey60.
  EXPECT_NEAR(table.pitch[60], 100 / 19200.0 + kKey60, kTolerance);  // a semitone sharp
  EXPECT_NEAR(table.pitch[127], (127 - 69) * kSemitone, kTolerance);
  EXPECT_NEAR(table.pitch[0], (-6100) / 19200.0 + kKey60, kTolerance);
  for (int k = 1; k < 127; ++k) {
    if (k == 60) continue;
    EXPECT_EQ(table.pitch[k], table.Original(k)) << k;
  }
}

TEST(TuningTextTest, PitchesStayWithinSixteenOctaves) {
  Table table;
  ASSERT_EQ(Apply(";\nnote 1=1e9\nnote 2=-1e9\nnote 3=1e400\n", table), kDataFileLoaded);
  EXPECT_EQ(table.pitch[1], kTuningPitchLimit);
  EXPECT_EQ(table.pitch[2], -kTuningPitchLimit);
  EXPECT_EQ(table.pitch[3], table.Original(3));  // out of range for a number: ignored

  // One degree of 1200 cents: every key is an octave above the one before.
  Table octaves;
  ASSERT_EQ(Apply("!\noctaves\n1\n1200.\n", octaves), kDataFileLoaded);
  EXPECT_NEAR(octaves.pitch[61], kKey60 + 1.0 / 16, kTolerance);
  // Key 127 would be 67 octaves above key 60, about 4.14, and key 0 would be 60 octaves below,
  // about -3.80. Both end exactly on the limit.
  EXPECT_EQ(octaves.pitch[127], kTuningPitchLimit);
  EXPECT_EQ(octaves.pitch[0], -kTuningPitchLimit);
}

class TuningFileTest : public DataFolderFixture {
 protected:
  // Call this after writing the part files, since construction reads them. The fixture owns the
  // engine, so it outlives a MIDI object held by a test body.
  std::unique_ptr<CMIDI> MakeMidi() { return std::make_unique<CMIDI>(engine.get(), nullptr); }
  std::unique_ptr<CEngine> engine = std::make_unique<CEngine>();
};

TEST_F(TuningFileTest, MissingAndOversizedFiles) {
  Table table;
  EXPECT_EQ(LoadTuningFile(TuningFile("none.scl").c_str(), table.pitch), kDataFileMissing);
  // The text starts with a valid note and is padded with newlines to 15 bytes over the limit, so
  // the size alone causes the refusal. The same note without padding loads below.
  WriteTextFile(TuningFile("big.tun"), ";\nnote 60=6100\n" + std::string(kTuningFileMax, '\n'));
  EXPECT_EQ(LoadTuningFile(TuningFile("big.tun").c_str(), table.pitch), kDataFileDamaged);
  for (int k = 0; k < kTuningKeys; ++k) ASSERT_EQ(table.pitch[k], table.Original(k));
  WriteTextFile(TuningFile("ok.tun"), ";\nnote 60=6100\n");
  EXPECT_EQ(LoadTuningFile(TuningFile("ok.tun").c_str(), table.pitch), kDataFileLoaded);
}

// File names count parts from 1 while the calls count from 0: part1 is index 0 and part16 is index
// 15.
TEST_F(TuningFileTest, ConstructionReadsEachPartsFilesNoteListLast) {
  WriteTextFile(TuningFile("part1.scl"), TwelveEqual());
  WriteTextFile(TuningFile("part1.tun"), ";\nnote 61=6050\n");
  WriteTextFile(TuningFile("part16.tun"), ";\nnote 69=6800\n");
  WriteTextFile(TuningFile("part2.scl"), "!\nbroken\nnot a count\n");
  auto midi = MakeMidi();

  EXPECT_TRUE(midi->IsTuningOn(0));
  // The scale alone would put key 61 at 100 cents above key 60. The result of 50 shows that the
  // note list was applied over the scale.
  EXPECT_NEAR(midi->GetKeyPitch(0, 61), 50 / 19200.0 + kKey60, kTolerance);  // the note list's key
  EXPECT_NEAR(midi->GetKeyPitch(0, 62), 2 * kSemitone + kKey60, kTolerance);  // the scale's
  // A damaged scale leaves the part's tuning off, and its keys read as equal temperament.
  EXPECT_FALSE(midi->IsTuningOn(1));
  EXPECT_NEAR(midi->GetKeyPitch(1, 62), (62 - 69) * kSemitone, kTolerance);
  // A note list on its own keeps equal temperament for the keys it does not name.
  EXPECT_TRUE(midi->IsTuningOn(15));
  EXPECT_NEAR(midi->GetKeyPitch(15, 69), -100 / 19200.0, kTolerance);
  EXPECT_NEAR(midi->GetKeyPitch(15, 70), kSemitone, kTolerance);
  EXPECT_NEAR(midi->GetKeyPitch(15, 0), -69 * kSemitone, kTolerance);
  for (int p = 2; p < 15; ++p) EXPECT_FALSE(midi->IsTuningOn(p)) << p;
}

TEST_F(TuningFileTest, AUsersTuningFileTakesThePlaceOfTheFactoryFileOfItsName) {
  WriteTextFile(TuningFile("part1.tun"), ";\nnote 60=6100\n");
  WriteTextFile(TuningFile("part2.tun"), ";\nnote 60=6100\n");
  std::filesystem::create_directories(UserFile("Tuning"));
  WriteTextFile(UserFile("Tuning/part1.tun"), ";\nnote 60=6200\n");
  WriteTextFile(UserFile("Tuning/part3.tun"), ";\nnote 60=5900\n");
  auto midi = MakeMidi();
  // Each file uses a different value for key 60, so the pitch tells which one was read: 6200 from
  // the user's folder, 6100 from the factory's, 5900 where only the user has a file.
  EXPECT_NEAR(midi->GetKeyPitch(0, 60), 200 / 19200.0 + kKey60, kTolerance);   // the user's
  EXPECT_NEAR(midi->GetKeyPitch(1, 60), 100 / 19200.0 + kKey60, kTolerance);   // the factory's
  EXPECT_NEAR(midi->GetKeyPitch(2, 60), -100 / 19200.0 + kKey60, kTolerance);  // the user's alone
}

TEST_F(TuningFileTest, LoadTuningRefusesBadPartsAndKeepsTheTableOnDamage) {
  auto midi = MakeMidi();
  WriteTextFile(TuningFile("good.tun"), ";\nnote 60=6100\n");
  WriteTextFile(TuningFile("bad.tun"), ";\nnothing here\n");
  EXPECT_FALSE(midi->LoadTuning(-1, "good.tun"));
  EXPECT_FALSE(midi->LoadTuning(16, "good.tun"));
  EXPECT_FALSE(midi->LoadTuning(3, "missing.tun"));
  EXPECT_FALSE(midi->IsTuningOn(3));
  ASSERT_TRUE(midi->LoadTuning(3, "good.tun"));
  // A failed load over a working table must keep that table, so key 60 still reads 100 cents sharp
  // afterwards.
  EXPECT_FALSE(midi->LoadTuning(3, "bad.tun"));
  EXPECT_NEAR(midi->GetKeyPitch(3, 60), 100 / 19200.0 + kKey60, kTolerance);
  EXPECT_FALSE(midi->LoadTuning(3, std::string(600, 'x').c_str()));  // the path would not fit
}

TEST_F(TuningFileTest, VoiceStartTakesThePitchFromThePartsTable) {
  WriteTextFile(TuningFile("part1.tun"), ";\nnote 69=6950\n");
  engine->Initialize();
  CEngineData& data = engine->Data;
  // Every voice is detached first, then voice 0 goes to part 0 and voice 1 to part 1, so each note
  // has one known voice to start.
  for (int v = 0; v < kEngineVoices; ++v) data.VoicePart[v] = -1;
  data.VoicePart[0] = 0;
  data.VoicePart[1] = 1;
  data.VoiceCount = 2;
  for (int p = 0; p < 2; ++p) {
    data.PartMixerRecord[p][PartMixer::kVoices].i = 1;
    // Part p listens on channel p, which matches the low four bits of the status bytes 0x90 and
    // 0x91 below.
    data.PartMixerRecord[p][PartMixer::kMidiChannel].i = p;
  }
  auto midi = MakeMidi();
  midi->Dispatch(0, 0x90, 69, 100, 0, -1, 0, 0);
  midi->Dispatch(1, 0x91, 69, 100, 0, -1, 0, 0);
  // Key 69 is 50 cents sharp on the tuned part and at pitch 0 on the other.
  EXPECT_NEAR(data.VoiceControlRecord[0][VoiceControl::kKeyPitch].f, 50 / 19200.0, kTolerance);
  // Exact comparison works here because key 69 is the zero point of the pitch scale.
  EXPECT_EQ(data.VoiceControlRecord[1][VoiceControl::kKeyPitch].f, 0.0f);
}

}  // namespace
