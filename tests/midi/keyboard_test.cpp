/*
 * Checks the key state that the keyboard keeps for each part, with its held and latched keys,
 * velocities, search cursor and sustain flag, and the static tables of note and chord names.
 * KeyDown and KeyUp take a channel and are passed to the parts that match by channel and split,
 * while the queries take a part. Channel and split come from the engine's part mixer records, so a
 * test that needs other values writes them before it sends keys. Without such a change part p
 * listens on channel p, and the two numbers coincide.
 */
#include "midi/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/master_record.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();  // part p listens on channel p, no splits
    keyboard = std::make_unique<CKeyboard>(engine.get());
  }
  // Low equal to high, or above it, switches the split off, so passing 0 and 0 lets the part take
  // every key of its channel.
  void SetPart(int part, int channel, int low, int high) {
    EngineWord* mixer = engine->Data.PartMixerRecord[part];
    mixer[PartMixer::kMidiChannel].i = channel;
    mixer[PartMixer::kKeyLow].i = low;
    mixer[PartMixer::kKeyHigh].i = high;
  }
  // The keyboard is built with a raw pointer to the engine. Declared first, the engine is
  // destroyed last and outlives it.
  std::unique_ptr<CEngine> engine;
  std::unique_ptr<CKeyboard> keyboard;
};

constexpr int C = 60, E = 64, G = 67;

// A key that goes up is not forgotten but latched: CountKeys counts held and latched keys
// together, CountHeldKeys the held ones alone. The latched chord survives even when its last key
// goes up.
TEST_F(KeyboardTest, ReleasedKeysLatchUntilAKeyGoesDownWithNothingHeld) {
  keyboard->KeyDown(0, C, 100);
  keyboard->KeyDown(0, E, 90);
  keyboard->KeyUp(0, C);
  EXPECT_FALSE(keyboard->IsKeyHeld(0, C));
  EXPECT_TRUE(keyboard->IsKeyHeld(0, E));
  EXPECT_EQ(keyboard->CountHeldKeys(0), 1);
  EXPECT_EQ(keyboard->CountKeys(0), 2);

  keyboard->KeyUp(0, E);
  EXPECT_EQ(keyboard->CountHeldKeys(0), 0);
  EXPECT_EQ(keyboard->CountKeys(0), 2);

  // Nothing held: the latched chord is forgotten when G goes down.
  keyboard->KeyDown(0, G, 80);
  EXPECT_EQ(keyboard->CountKeys(0), 1);
  EXPECT_TRUE(keyboard->IsKeyHeld(0, G));
  EXPECT_EQ(keyboard->GetKeyVelocity(0, G), 80);
}

TEST_F(KeyboardTest, KeyDownWhileAnotherIsHeldKeepsTheLatchedKeys) {
  keyboard->KeyDown(0, C, 100);
  keyboard->KeyDown(0, E, 100);
  keyboard->KeyUp(0, C);
  keyboard->KeyDown(0, G, 100);  // E still held: C stays latched
  EXPECT_EQ(keyboard->CountKeys(0), 3);
  EXPECT_EQ(keyboard->CountHeldKeys(0), 2);
}

// KeyUp does not ask whether the key was down, so a stray note-off adds a latched key that stays
// until the latched keys are cleared.
TEST_F(KeyboardTest, KeyUpOfAKeyNeverPressedLatchesIt) {
  keyboard->KeyUp(0, 40);
  EXPECT_EQ(keyboard->CountKeys(0), 1);
  EXPECT_EQ(keyboard->CountHeldKeys(0), 0);
  keyboard->ClearLatchedKeys(0);
  EXPECT_EQ(keyboard->CountKeys(0), 0);
}

// The order is by key number and not by time of pressing: E goes down first, yet number 1 is C
// with velocity 20. Number 0, or one beyond the count of held keys, finds nothing.
TEST_F(KeyboardTest, NthSearchCountsFromOneAndMovesTheCursor) {
  keyboard->KeyDown(0, E, 10);
  keyboard->KeyDown(0, C, 20);
  int key = -1, velocity = -1;
  EXPECT_FALSE(keyboard->GetNthHeldKey(0, 0, key, velocity));
  EXPECT_FALSE(keyboard->GetNthHeldKey(0, 3, key, velocity));
  ASSERT_TRUE(keyboard->GetNthHeldKey(0, 1, key, velocity));
  EXPECT_EQ(key, C);
  EXPECT_EQ(velocity, 20);
  ASSERT_TRUE(keyboard->GetNthHeldKey(0, 2, key, velocity));
  EXPECT_EQ(key, E);
  // The cursor sits on E now: the next held key wraps round to C.
  ASSERT_TRUE(keyboard->GetNextHeldKey(0, key, velocity));
  EXPECT_EQ(key, C);
  ASSERT_TRUE(keyboard->GetNextHeldKey(0, key, velocity));
  EXPECT_EQ(key, E);
}

// Searches for held keys and searches that include latched keys share one cursor. GetNthHeldKey
// leaves it on E, so GetNextKey goes on from there and wraps to the latched C; with a cursor of
// its own, still on C, it would have returned E.
TEST_F(KeyboardTest, SearchesWithLatchedKeysSeeReleasedKeys) {
  keyboard->KeyDown(0, C, 1);
  keyboard->KeyDown(0, E, 2);
  keyboard->KeyUp(0, C);
  int key = -1, velocity = -1;
  ASSERT_TRUE(keyboard->GetNthKey(0, 1, key, velocity));
  EXPECT_EQ(key, C);
  ASSERT_TRUE(keyboard->GetNthHeldKey(0, 1, key, velocity));
  EXPECT_EQ(key, E);
  ASSERT_TRUE(keyboard->GetNextKey(0, key, velocity));  // after E comes C again
  EXPECT_EQ(key, C);
  ASSERT_TRUE(keyboard->GetNextHeldKey(0, key, velocity));
  EXPECT_EQ(key, E);
}

TEST_F(KeyboardTest, NextHeldKeyWrapsFrom127ToZero) {
  keyboard->KeyDown(0, 127, 5);
  keyboard->KeyDown(0, 0, 6);
  int key = -1, velocity = -1;
  ASSERT_TRUE(keyboard->GetNthHeldKey(0, 2, key, velocity));
  EXPECT_EQ(key, 127);
  // The cursor stays on 127 although that key is now up, and the search goes on from 0.
  keyboard->KeyUp(0, 127);
  ASSERT_TRUE(keyboard->GetNextHeldKey(0, key, velocity));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(velocity, 6);
  keyboard->KeyUp(0, 0);
  // Both keys are latched by now, but a search for held keys does not see them.
  EXPECT_FALSE(keyboard->GetNextHeldKey(0, key, velocity));
}

// A key is inside when low < key <= high, so two splits that share the border 59 never both take
// it. The range 0 to 127 is an ordinary split too and leaves out key 0; low equal to high is what
// admits every key.
TEST_F(KeyboardTest, SplitHoldsKeysAboveKeyLowUpToKeyHigh) {
  struct Case {
    int low, high, key;
    bool inside;
  } cases[] = {
      {30, 59, 30, false}, {30, 59, 31, true}, {30, 59, 59, true}, {30, 59, 60, false},
      {59, 90, 59, false}, {59, 90, 60, true}, {59, 90, 90, true}, {59, 90, 127, false},
      {0, 127, 0, false},  {0, 127, 127, true},
      {64, 64, 0, true},   {64, 64, 127, true},  // key low not below key high: every key
      {90, 10, 50, true},
  };
  for (const Case& c : cases) {
    SetPart(3, 3, c.low, c.high);
    EXPECT_EQ(keyboard->IsInSplitRange(3, c.key), c.inside) << c.low << ".." << c.high << " key " << c.key;
  }
}

// Of the three keys on channel 0, 59 goes to part 0, 60 to part 1 and 30 to no part. Part 2, alone
// on channel 1 and without a split, takes key 30 there, and part 0's count stays at 1.
TEST_F(KeyboardTest, KeysReachOnlyThePartsOnTheirChannelAndSplit) {
  SetPart(0, 0, 30, 59);
  SetPart(1, 0, 59, 90);
  SetPart(2, 1, 0, 0);
  keyboard->KeyDown(0, 59, 100);
  keyboard->KeyDown(0, 60, 100);
  keyboard->KeyDown(0, 30, 100);
  EXPECT_TRUE(keyboard->IsKeyHeld(0, 59));
  EXPECT_FALSE(keyboard->IsKeyHeld(1, 59));
  EXPECT_FALSE(keyboard->IsKeyHeld(0, 60));
  EXPECT_TRUE(keyboard->IsKeyHeld(1, 60));
  EXPECT_FALSE(keyboard->IsKeyHeld(0, 30));
  EXPECT_FALSE(keyboard->IsKeyHeld(1, 30));
  EXPECT_EQ(keyboard->CountKeys(2), 0);

  keyboard->KeyDown(1, 30, 100);
  EXPECT_TRUE(keyboard->IsKeyHeld(2, 30));
  EXPECT_EQ(keyboard->CountKeys(0), 1);
}

// Adding 128 to a key number addresses its lamp: IsKeyDown reports it under the plain number, but
// it is neither held nor counted nor recorded.
TEST_F(KeyboardTest, OnScreenLampKeysLightButDoNotPlay) {
  keyboard->KeyDown(0, C + 128, 80);
  EXPECT_TRUE(keyboard->IsKeyDown(0, C));
  EXPECT_FALSE(keyboard->IsKeyHeld(0, C));
  EXPECT_EQ(keyboard->CountHeldKeys(0), 0);
  int key = -1, velocity = -1;
  EXPECT_FALSE(keyboard->TakeRecordedKey(0, key, velocity));
  keyboard->KeyUp(0, C + 128);
  EXPECT_FALSE(keyboard->IsKeyDown(0, C));
}

// Key numbers run to 255 because the lamp keys lie above the 128 playable ones, so 256 is the
// first one refused. Queries for a key or part out of range answer false, or a velocity of 0.
TEST_F(KeyboardTest, KeysOutsideTheStateTableAreRefused) {
  keyboard->KeyDown(0, -1, 100);
  keyboard->KeyDown(0, 256, 100);
  keyboard->KeyUp(0, 1000);
  EXPECT_EQ(keyboard->CountKeys(0), 0);
  EXPECT_FALSE(keyboard->IsKeyHeld(0, -1));
  EXPECT_FALSE(keyboard->IsKeyDown(0, 200));
  EXPECT_FALSE(keyboard->IsKeyHeld(16, 60));
  EXPECT_EQ(keyboard->GetKeyVelocity(-1, 60), 0);
}

// Only the latest key is remembered: E replaces C, and once E is taken there is no older key to
// fall back on.
TEST_F(KeyboardTest, RecordedKeyIsTakenOnce) {
  int key = -1, velocity = -1;
  EXPECT_FALSE(keyboard->TakeRecordedKey(0, key, velocity));
  keyboard->KeyDown(0, C, 70);
  keyboard->KeyDown(0, E, 71);
  ASSERT_TRUE(keyboard->TakeRecordedKey(0, key, velocity));
  EXPECT_EQ(key, E);
  EXPECT_EQ(velocity, 71);
  EXPECT_FALSE(keyboard->TakeRecordedKey(0, key, velocity));
}

TEST_F(KeyboardTest, SustainFlagsArePerPart) {
  keyboard->SetSustain(4, true);
  EXPECT_TRUE(keyboard->GetSustain(4));
  EXPECT_FALSE(keyboard->GetSustain(5));
  keyboard->SetSustain(4, false);
  EXPECT_FALSE(keyboard->GetSustain(4));
  keyboard->SetSustain(99, true);  // ignored
  EXPECT_FALSE(keyboard->GetSustain(99));
}

TEST_F(KeyboardTest, CopiesCarryTheStateAndResetClearsIt) {
  keyboard->KeyDown(0, C, 55);
  keyboard->SetSustain(0, true);
  // The copy must hold its own state: resetting the original below may not release the key in the
  // copy.
  auto copy = std::make_unique<CKeyboard>(engine.get());
  *copy = *keyboard;
  EXPECT_TRUE(copy->IsKeyHeld(0, C));
  EXPECT_TRUE(copy->GetSustain(0));
  keyboard->Reset();
  EXPECT_FALSE(keyboard->IsKeyHeld(0, C));
  EXPECT_FALSE(keyboard->GetSustain(0));
  EXPECT_TRUE(copy->IsKeyHeld(0, C));
}

// The octave is the key number divided by 12, less 2, and the remainder picks the note: 60 gives 5
// - 2 = 3 with remainder 0, "C3"; 127 gives 10 - 2 = 8 with remainder 7, "G8".
TEST(KeyboardTables, NoteNames) {
  EXPECT_STREQ(CKeyboard::GetNoteName(0), "C-2");
  EXPECT_STREQ(CKeyboard::GetNoteName(13), "C#-1");
  EXPECT_STREQ(CKeyboard::GetNoteName(60), "C3");
  EXPECT_STREQ(CKeyboard::GetNoteName(69), "A3");
  EXPECT_STREQ(CKeyboard::GetNoteName(127), "G8");
  EXPECT_STREQ(CKeyboard::GetNoteName(128), "error");
  EXPECT_STREQ(CKeyboard::GetNoteName(-1), "error");
}

TEST(KeyboardTables, ChordSpotChecks) {
  int interval = -99;
  // The second argument counts chord notes from 0. Type 22 has a fourth note, 9 semitones up,
  // while type 1 is a triad and refuses index 3. Type 0 holds the single interval 0.
  ASSERT_TRUE(CKeyboard::GetChordInterval(22, 3, interval));
  EXPECT_EQ(interval, 9);
  EXPECT_FALSE(CKeyboard::GetChordInterval(1, 3, interval));
  EXPECT_FALSE(CKeyboard::GetChordInterval(0, 1, interval));
  ASSERT_TRUE(CKeyboard::GetChordInterval(0, 0, interval));
  EXPECT_EQ(interval, 0);
  ASSERT_TRUE(CKeyboard::GetChordInterval(52, 0, interval));
  // Intervals may be negative, for chords with notes below the played key.
  EXPECT_EQ(interval, -4);
  ASSERT_TRUE(CKeyboard::GetChordInterval(65, 3, interval));
  EXPECT_EQ(interval, 7);
  // Types out of range are refused before any table read.
  EXPECT_FALSE(CKeyboard::GetChordInterval(66, 0, interval));
  EXPECT_FALSE(CKeyboard::GetChordInterval(-1, 0, interval));
  EXPECT_FALSE(CKeyboard::GetChordInterval(1, -1, interval));

  // A name is one apostrophe per inversion, a line break and the chord word. Type 6 is thus the
  // second inversion of the minor chord, whose root position is type 4.
  EXPECT_STREQ(CKeyboard::GetChordName(0), "");
  EXPECT_STREQ(CKeyboard::GetChordName(1), "\r\nMajor");
  EXPECT_STREQ(CKeyboard::GetChordName(6), "''\r\nminor");
  EXPECT_STREQ(CKeyboard::GetChordName(25), "'''\r\n6");
  EXPECT_STREQ(CKeyboard::GetChordName(30), "\r\n07");
  EXPECT_STREQ(CKeyboard::GetChordName(65), "'''\r\nmMaj7");
  EXPECT_STREQ(CKeyboard::GetChordName(66), "error");
}

// Every inversion of a chord holds the same pitch classes as its root
// position, in ascending order, and its name carries the inversion mark.
TEST(KeyboardTables, InversionsKeepTheChordsNotes) {
  // Starts at 1 to pass over the single-note type 0. A chord of n notes fills n entries in a row,
  // root position first, so the walk goes from the triad at 1 straight to the next root at 4.
  int type = 1;
  while (type < kChordTypes) {
    const ChordIntervals& root = gChordIntervals[type];
    // Must stop the test on failure: the count is also the step of the loop, and a count of 0
    // would never end it.
    ASSERT_TRUE(root.NoteCount == 3 || root.NoteCount == 4) << type;
    EXPECT_EQ(root.Interval[0], 0) << type;
    // A root position has no apostrophes, so dropping the two line break characters leaves the
    // bare chord word.
    std::string word = std::string(gChordNames[type]).substr(2);
    std::multiset<int> classes;
    for (int k = 0; k < root.NoteCount; ++k) classes.insert(root.Interval[k] % 12);
    for (int inv = 0; inv < root.NoteCount; ++inv) {
      const ChordIntervals& c = gChordIntervals[type + inv];
      ASSERT_EQ(c.NoteCount, root.NoteCount) << type + inv;
      std::multiset<int> these;
      for (int k = 0; k < c.NoteCount; ++k) {
        // The remainder of a negative number is negative in C++, hence the added 12: -4 becomes 8,
        // the same pitch class an octave higher.
        these.insert(((c.Interval[k] % 12) + 12) % 12);
        if (k > 0) {
          EXPECT_LT(c.Interval[k - 1], c.Interval[k]) << type + inv;
        }
      }
      EXPECT_EQ(these, classes) << type + inv;
      EXPECT_EQ(std::string(gChordNames[type + inv]), std::string(inv, '\'') + "\r\n" + word) << type + inv;
    }
    type += root.NoteCount;
  }
  // Landing exactly on the end shows that the last chord has all its inversions and no stray entry
  // follows.
  EXPECT_EQ(type, kChordTypes);
}

}  // namespace
