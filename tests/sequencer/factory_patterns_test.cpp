#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sequencer/sequencer.h"

namespace {

class FactoryPatterns : public ::testing::Test {
 protected:
  void SetUp() override { seq = std::make_unique<CSequencer>(nullptr); }
  SequencerStep Step(int pattern, int step) const {
    SequencerStep s{};
    EXPECT_TRUE(seq->GetStep(pattern, step, s));
    return s;
  }
  std::unique_ptr<CSequencer> seq;
};

// Each example: the first 16 steps of one field, the end step.
struct PatternCase {
  int Pattern;
  std::vector<int> Notes;
  std::vector<int> Velocities;
  std::vector<int> Lengths;
  std::vector<int> Gates;
  std::vector<int> Rests;
  std::vector<int> ArpeggioKeys;
  int Chord;
  int EndStep;
};

std::vector<int> Repeat(std::initializer_list<int> unit) {
  std::vector<int> row;
  while (row.size() < 16) row.insert(row.end(), unit.begin(), unit.end());
  row.resize(16);
  return row;
}

TEST_F(FactoryPatterns, ExamplesOfEveryBank) {
  const std::vector<int> rhythm0 = Repeat({4});
  const std::vector<int> rhythm1 = {7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7};
  const std::vector<int> none = Repeat({0});
  const std::vector<int> gateA0 = Repeat({50});
  const std::vector<int> gateB1 = {75, 50, 50, 75, 75, 100, 75, 50, 75, 50, 50, 100, 100, 100, 100, 50};
  const std::vector<int> keys1 = Repeat({1, 2});
  const PatternCase cases[] = {
      // Bank 0: one note, accents 120 70, rests on steps 1-3 of every four.
      {1, Repeat({48}), Repeat({120, 70}), rhythm0, gateA0, Repeat({0, 1, 1, 1}), keys1, 0, 15},
      // Bank 0, group 1: rhythm row 1, plain velocities, no rests.
      {16, Repeat({48}), Repeat({100}), rhythm1, gateA0, none, Repeat({0}), 0, 11},
      // Bank 1: the 1st and 2nd chord tones of "Maj7" above 36.
      {129, Repeat({40, 43}), Repeat({120, 70}), rhythm0, gateA0, none, keys1, 0, 15},
      // Bank 2, group 3, m = 1: chord type 3 (7 12 16) above 48, gate row GB[1].
      {305, Repeat({60, 64}), Repeat({120, 70}), rhythm1, gateB1, none, keys1, 0, 11},
      // Bank 3: "Major" chords on 48, gate 50.
      {384, Repeat({48}), Repeat({100}), rhythm0, gateA0, none, Repeat({0}), 1, 15},
      // Bank 3, group 1: chord-tone row A[1] of "Major", gate row GA[0].
      {400, Repeat({52, 55}), Repeat({100}), rhythm0, gateA0, none, Repeat({0}), 1, 15},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    EXPECT_EQ(seq->GetPattern(c.Pattern).StartStep, 0);
    EXPECT_EQ(seq->GetPattern(c.Pattern).EndStep, c.EndStep);
    for (int s = 0; s < kPatternSteps; ++s) {
      const SequencerStep step = Step(c.Pattern, s);
      const int j = s % 16;
      EXPECT_EQ(step.Note, c.Notes[j]) << s;
      EXPECT_EQ(step.Velocity, c.Velocities[j]) << s;
      EXPECT_EQ(step.Control, c.Velocities[j]) << s;
      EXPECT_EQ(step.Length, c.Lengths[j]) << s;
      EXPECT_EQ(step.Gate, c.Gates[j]) << s;
      EXPECT_EQ(step.Rest, c.Rests[j]) << s;
      EXPECT_EQ(step.ArpeggioKey, c.ArpeggioKeys[j]) << s;
      EXPECT_EQ(step.Chord, c.Chord) << s;
      EXPECT_EQ(step.Skip, 0) << s;
    }
  }
}

TEST_F(FactoryPatterns, BankRulesOverAllPatterns) {
  for (int p = 0; p < kSequencerPatterns; ++p) {
    const int bank = p / 128;
    const int k = p % 128;
    bool anyRest = false;
    for (int s = 0; s < kPatternSteps; ++s) {
      const SequencerStep step = Step(p, s);
      ASSERT_EQ(step.Skip, 0) << p << " " << s;
      ASSERT_EQ(step, Step(p, s % 16)) << p << " " << s;  // every row repeats each 16 steps
      anyRest |= step.Rest != 0;
      ASSERT_EQ(step.Chord, bank == 3 ? 1 : 0) << p;
      if (bank == 3) {
        ASSERT_EQ(step.Velocity, 100) << p;
      }
      if (bank == 0) {
        ASSERT_EQ(step.Gate, 50) << p;
      }
    }
    EXPECT_EQ(anyRest, bank == 0 && k % 16 != 0) << p;
    // Bank 1 and up: the first three groups keep the plain sixteenths.
    if (bank != 0 && k < 48) {
      EXPECT_EQ(seq->GetPattern(p).EndStep, 15) << p;
    }
    EXPECT_EQ(seq->GetPattern(p).StartStep, 0) << p;
  }
  // Bank 0 takes its rhythm from the group (group 7: row 7, end step 9);
  // the other banks from m once k reaches 48 (k = 63: row 15, 9 6 repeated,
  // end step 7).
  EXPECT_EQ(seq->GetPattern(7 * 16).EndStep, 9);
  EXPECT_EQ(Step(7 * 16, 1).Length, 7);
  EXPECT_EQ(seq->GetPattern(128 + 63).EndStep, 7);
  EXPECT_EQ(Step(128 + 63, 0).Length, 9);
  EXPECT_EQ(Step(128 + 63, 1).Length, 6);
}

TEST_F(FactoryPatterns, EveryInstanceBuildsTheSameSet) {
  auto other = std::make_unique<CSequencer>(nullptr);
  for (int p = 0; p < kSequencerPatterns; ++p) {
    EXPECT_EQ(other->GetPattern(p).EndStep, seq->GetPattern(p).EndStep);
    for (int s = 0; s < kPatternSteps; ++s) {
      SequencerStep a{}, b{};
      other->GetStep(p, s, a);
      seq->GetStep(p, s, b);
      ASSERT_EQ(a, b) << p << " " << s;
    }
  }
}

}  // namespace
