/*
 * Checks the step-length table and the pattern editor without an instrument or a running clock:
 * each sequencer is built on a null pointer. The fixture selects one pattern for editing, SetField
 * and EditPattern change that selection, and the results are read back in two ways. GetField
 * returns a value as the editor shows it, while Step fetches the stored step by absolute pattern
 * number, whatever is selected. Edits therefore depend on the selection made before them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "platform/random.h"
#include "sequencer/sequencer.h"
#include "sequencer/step_code.h"

namespace {

// A whole note, code 16, is 384 ticks, so code 4 is a sixteenth of 24. Codes outside 0-17 fall
// back to that same 24, as 18, 30 and -1 show.
TEST(SequencerStepCode, TicksOfLengthCodes) {
  const struct {
    int Code;
    int Ticks;
  } cases[] = {{0, 8}, {1, 12}, {4, 24}, {7, 48}, {10, 96}, {14, 288}, {16, 384}, {17, 576}, {18, 24}, {30, 24}, {-1, 24}};
  for (const auto& c : cases) EXPECT_EQ(StepCodeToTicks(c.Code), c.Ticks) << c.Code;
}

class SequencerPatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seq = std::make_unique<CSequencer>(nullptr);
    seq->SetEditSelection(1, 2, 3);  // pattern 128 + 32 + 3
  }
  // Takes an absolute pattern number, so it can also look at patterns that are not being edited. A
  // failed read is recorded but does not stop the test.
  SequencerStep Step(int pattern, int step) {
    SequencerStep s{};
    EXPECT_TRUE(seq->GetStep(pattern, step, s));
    return s;
  }
  std::unique_ptr<CSequencer> seq;
};

TEST_F(SequencerPatternTest, ConstructorDefaults) {
  // This selection comes from SetUp, not from the constructor.
  EXPECT_EQ(seq->GetEditedPattern(), 163);
  // The patterns hold the factory set (factory_patterns_test.cpp); pattern 0
  // is the plain one: sixteenths of key 48.
  EXPECT_EQ(seq->GetPattern(0).StartStep, 0);
  EXPECT_EQ(seq->GetPattern(0).EndStep, 15);
  // Step 63 lies beyond the end step 15: the steps outside the playing range are filled too.
  for (int s : {0, 1, 2, 5, 63}) {
    EXPECT_EQ(Step(0, s), (SequencerStep{48, 0, 100, 100, 4, 50, 0, 0, 0})) << s;
  }
  for (int t = 0; t < kSequencerTracks; ++t) {
    EXPECT_EQ(seq->GetField(t, kFieldTrackMode, 0), kTrackNone);
    EXPECT_EQ(seq->GetField(t, kFieldTrackFlags, 0), 127);
    EXPECT_TRUE(seq->IsTrackOn(t));
    EXPECT_FALSE(seq->IsPartTaken(t));
  }
  EXPECT_EQ(seq->GetField(0, kFieldStoredSetting, 0), -1);
  EXPECT_FLOAT_EQ(seq->GetTempo(), 120.0f);
  EXPECT_FLOAT_EQ(seq->GetShuffle(), 0.0f);
  EXPECT_FALSE(seq->IsPlaying());
  EXPECT_FALSE(seq->IsPaused());
}

// Numeric fields are clamped to their limits (128 becomes 127, length 40 becomes 17). Rest and
// skip are switches with the threshold at 64, and read back as 127 or 0.
TEST_F(SequencerPatternTest, FieldsEditTheSelectedPatternWithinTheirRanges) {
  const struct {
    int Field;
    int Value;
    int Read;
  } cases[] = {
      {kFieldNote, 60, 60},     {kFieldNote, 128, 127},     {kFieldVelocity, 128, 127}, {kFieldVelocity, -3, 0},
      {kFieldControl, 77, 77},  {kFieldArpeggioKey, 9, 9},  {kFieldArpeggioKey, 12, 9}, {kFieldLength, 17, 17},
      {kFieldLength, 40, 17},   {kFieldChord, 65, 65},      {kFieldChord, 66, 65},      {kFieldGate, 100, 100},
      {kFieldRest, 64, 127},    {kFieldRest, 63, 0},        {kFieldSkip, 127, 127},     {kFieldSkip, 0, 0},
  };
  // Pattern 162 sits directly before the edited 163, and step 7 is the one every case writes, so a
  // wrong pattern offset would show here.
  const SequencerStep neighbour = Step(162, 7);
  for (const auto& c : cases) {
    seq->SetField(0, c.Field, 7, c.Value);
    EXPECT_EQ(seq->GetField(0, c.Field, 7), c.Read) << c.Field << " " << c.Value;
  }
  // Only the selected pattern changed.
  EXPECT_EQ(Step(162, 7), neighbour);
  // Steps outside 0-63 are ignored.
  seq->SetField(0, kFieldNote, 64, 10);
  seq->SetField(0, kFieldNote, -1, 10);
  EXPECT_EQ(seq->GetField(0, kFieldNote, 64), 0);

  seq->SetField(3, kFieldTrackMode, 0, 6);
  EXPECT_EQ(seq->GetTrackMode(3), kTrackRecord);
  EXPECT_TRUE(seq->IsPartTaken(3));
  seq->SetField(3, kFieldTrackMode, 0, 99);
  EXPECT_EQ(seq->GetTrackMode(3), kTrackRecord);
  // The track flag follows the same threshold: 63 is below it, so the track goes off and reads 0.
  seq->SetField(3, kFieldTrackFlags, 0, 63);
  EXPECT_FALSE(seq->IsTrackOn(3));
  EXPECT_EQ(seq->GetField(3, kFieldTrackFlags, 0), 0);
  seq->SetField(99, kFieldTrackMode, 0, 1);  // no such track: nothing happens
  seq->SetField(0, kFieldStoredSetting, 0, 42);
  EXPECT_EQ(seq->GetField(0, kFieldStoredSetting, 0), 42);

  // Both ends are clamped to 0-63 independently, so the start may end up after the end.
  seq->SetStartStep(70);
  seq->SetEndStep(-4);
  EXPECT_EQ(seq->GetStartStep(), 63);
  EXPECT_EQ(seq->GetEndStep(), 0);
}

// The text depends on the track's mode. A plain track shows a key name, 60 being C3; an arpeggio
// track shows the distance from key 48, so 45 gives k-3 and 50 gives k+2.
TEST_F(SequencerPatternTest, NoteFieldWritesTheStepText) {
  seq->SetField(0, kFieldNote, 0, 60);
  EXPECT_STREQ(seq->GetText(), "C3");
  seq->SetField(1, kFieldTrackMode, 0, kTrackArpeggio);
  seq->SetField(1, kFieldNote, 0, 45);
  EXPECT_STREQ(seq->GetText(), "k-3");
  char text[kSequencerTextSize];
  seq->FormatStepNote(text, 1, 50, 0);
  EXPECT_STREQ(text, "k+2");
  seq->FormatStepNote(text, 0, 61, 1);
  EXPECT_EQ(std::strncmp(text, "C#3", 3), 0) << text;
  EXPECT_GT(std::strlen(text), 3u);  // the chord's name follows
}

TEST_F(SequencerPatternTest, Texts) {
  // Modes 3 and 4 share one name, so a name does not identify a mode.
  const char* names[] = {"none", "arpeggio", "arpeggio/hold", "pattern sel", "pattern sel", "mute part", "record"};
  for (int m = 0; m < 7; ++m) EXPECT_STREQ(CSequencer::GetTrackModeName(m), names[m]);
  EXPECT_STREQ(CSequencer::GetTrackModeName(7), "undef");
  EXPECT_STREQ(CSequencer::GetTrackModeName(-1), "undef");
  EXPECT_STREQ(seq->FormatShuffle(25.0f), " 25 %");
  EXPECT_STREQ(seq->FormatPosition(), "0001:01:00");
}

TEST_F(SequencerPatternTest, ShiftRotatesBetweenStartAndEnd) {
  const int notes[] = {60, 62, 64, 65};
  for (int s = 0; s < 4; ++s) seq->SetField(0, kFieldNote, s, notes[s]);
  seq->SetField(0, kFieldNote, 4, 70);  // outside the range: stays
  seq->SetField(0, kFieldGate, 0, 90);  // every field moves with its step
  seq->SetStartStep(0);
  seq->SetEndStep(3);
  seq->EditPattern(kEditShiftLeft);
  int expected[] = {62, 64, 65, 60};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(seq->GetField(0, kFieldNote, s), expected[s]);
  EXPECT_EQ(seq->GetField(0, kFieldGate, 3), 90);
  EXPECT_EQ(seq->GetField(0, kFieldNote, 4), 70);
  // The opposite shift must undo the first one exactly, which also restores the notes for the
  // reversed case below.
  seq->EditPattern(kEditShiftRight);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(seq->GetField(0, kFieldNote, s), notes[s]);
  // Reversed start and end: the same range.
  seq->SetStartStep(3);
  seq->SetEndStep(0);
  // The direction does not flip with a reversed range: the last note, 65, still wraps round to
  // step 0.
  seq->ShiftPatternRight();
  int right[] = {65, 60, 62, 64};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(seq->GetField(0, kFieldNote, s), right[s]);
}

TEST_F(SequencerPatternTest, CopyPasteAndClear) {
  // Taken before any edit, to show later that paste also carries over steps nobody changed.
  const SequencerStep untouched = Step(163, 7);
  seq->SetField(0, kFieldNote, 5, 72);
  seq->SetField(0, kFieldSkip, 6, 127);
  seq->SetStartStep(2);
  seq->SetEndStep(9);
  // The copy has to come before the clear. It must hold its own steps and range, because both the
  // source pattern and the selection change before the paste.
  seq->EditPattern(kEditCopy);
  seq->EditPattern(kEditClear);
  EXPECT_EQ(seq->GetStartStep(), 0);
  EXPECT_EQ(seq->GetEndStep(), 15);
  for (int s : {0, 5, 63}) EXPECT_EQ(Step(163, s), (SequencerStep{48, 0, 100, 100, 4, 50, 0, 0, 0}));

  seq->SetEditSelection(3, 7, 15);  // pattern 511
  seq->EditPattern(kEditPaste);
  EXPECT_EQ(seq->GetStartStep(), 2);
  EXPECT_EQ(seq->GetEndStep(), 9);
  EXPECT_EQ(Step(511, 5).Note, 72);
  // The editor's 127 is stored as 1 in the step.
  EXPECT_EQ(Step(511, 6).Skip, 1);
  EXPECT_EQ(Step(511, 7), untouched);
}

TEST_F(SequencerPatternTest, RandomizeGateLeavesNotesAndPicksQuarterSteps) {
  for (int s = 0; s < 16; ++s) seq->SetField(0, kFieldNote, s, 40 + s);
  seq->EditPattern(kEditRandomGate);
  std::set<int> gates;
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(seq->GetField(0, kFieldNote, s), 40 + s);
    const int g = seq->GetField(0, kFieldGate, s);
    EXPECT_TRUE(g == 25 || g == 50 || g == 75 || g == 100) << g;
    gates.insert(g);
  }
  // More than one distinct value rules out a randomizer that writes the same gate everywhere.
  EXPECT_GT(gates.size(), 1u);
  // Steps outside start..end are not touched.
  EXPECT_EQ(seq->GetField(0, kFieldGate, 16), 50);
}

TEST_F(SequencerPatternTest, RandomizeKeepsEveryFieldInRange) {
  // Only steps from start to end are randomized, so the range is widened to reach all 64.
  seq->SetEndStep(63);
  seq->SetField(0, kFieldNote, 0, 0);  // below 0 after the change wraps upwards
  seq->EditPattern(kEditRandomAll);
  for (int s = 0; s < 64; ++s) {
    SequencerStep st = Step(163, s);
    EXPECT_TRUE(st.Note >= 0 && st.Note < 96) << st.Note;
    EXPECT_TRUE(st.Velocity >= 0 && st.Velocity < 128);
    EXPECT_TRUE(st.Control >= 0 && st.Control < 128);
    // Randomizing stays in narrower limits than editing: lengths stop at 14 rather than 17,
    // arpeggio keys at 7 rather than 9, and notes at 95.
    EXPECT_TRUE(st.Length >= 0 && st.Length < 15);
    EXPECT_TRUE(st.ArpeggioKey >= 1 && st.ArpeggioKey <= 7);
  }
  // The first step's note follows the rule with the first value of the
  // sequencer's generator (its own: no instrument here).
  CRandom fresh;
  // Relies on the note change being the generator's first draw and on a new CRandom starting in
  // the same state. A draw of 0 would give d = 6, and 0 - 6 leaves -6 after the remainder, so
  // adding 96 makes it 90.
  const int d = static_cast<int>(6.0 - 12.0 * fresh.Next() / 32767.0);
  int expected = (0 - d) % 96;
  if (expected < 0) expected += 96;
  EXPECT_EQ(Step(163, 0).Note, expected);
}

// Unlike shifting, which accepts a reversed range, randomizing treats start 5 and end 2 as nothing
// to do.
TEST_F(SequencerPatternTest, RandomizeWithStartAfterEndDoesNothing) {
  SequencerStep before[16];
  for (int s = 0; s < 16; ++s) before[s] = Step(163, s);
  seq->SetStartStep(5);
  seq->SetEndStep(2);
  seq->RandomizePattern(255);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(Step(163, s), before[s]);
}

}  // namespace
