// The factory set of the 512 step patterns: one-bar rhythms, velocity
// accents, gates, rests and arpeggio-key rows combined per pattern bank with
// a note rule of their own. Deterministic; runs once when the sequencer is
// made, after every step has its default values.
#include <cstdint>

#include "midi/keyboard.h"
#include "sequencer/sequencer.h"

namespace {

using Row = int8_t[16];
using WideRow = uint8_t[16];

// Arpeggio-key rows: key numbers for the arpeggio track modes and, for the
// note rules, chord-tone numbers.
constexpr Row kArpeggioKeys[8] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1}, {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2},
    {1, 3, 2, 1, 1, 3, 2, 1, 1, 3, 2, 1, 1, 3, 2, 1}, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4},
    {1, 2, 2, 1, 2, 3, 3, 2, 3, 4, 4, 3, 4, 2, 2, 4}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1},
};

// Velocity accents (the step's control value is the same).
constexpr WideRow kVelocities[4] = {
    {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    {120, 70, 120, 70, 120, 70, 120, 70, 120, 70, 120, 70, 120, 70, 120, 70},
    {120, 70, 70, 70, 120, 70, 70, 70, 120, 70, 70, 70, 120, 70, 70, 70},
    {70, 70, 120, 70, 70, 70, 120, 70, 70, 70, 120, 70, 70, 70, 120, 70},
};

// Rhythms of one 4/4 bar as length codes, with the end step that closes the bar.
struct Rhythm {
  int8_t Lengths[16];
  int8_t EndStep;
};
constexpr Rhythm kRhythms[16] = {
    {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 15},
    {{7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7}, 11},
    {{7, 4, 4, 7, 7, 7, 4, 4, 7, 7, 7, 4, 4, 7, 7, 7}, 9},
    {{7, 7, 7, 4, 4, 7, 7, 7, 4, 4, 7, 7, 7, 4, 4, 7}, 9},
    {{7, 7, 4, 7, 4, 7, 7, 4, 7, 4, 7, 7, 4, 7, 4, 7}, 9},
    {{7, 7, 7, 7, 4, 7, 4, 4, 7, 4, 7, 7, 7, 7, 4, 7}, 9},
    {{4, 7, 4, 7, 4, 4, 4, 4, 7, 7, 7, 4, 7, 4, 7, 4}, 10},
    {{4, 7, 4, 7, 7, 4, 7, 4, 7, 7, 4, 7, 4, 7, 7, 4}, 9},
    {{7, 7, 8, 4, 7, 7, 8, 4, 7, 7, 8, 4, 7, 7, 8, 4}, 7},
    {{4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4, 4, 7, 4}, 11},
    {{8, 4, 7, 7, 7, 4, 4, 7, 7, 8, 4, 7, 7, 7, 4, 4}, 8},
    {{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 7},
    {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 3},
    {{6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3}, 15},
    {{3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6}, 15},
    {{9, 6, 9, 6, 9, 6, 9, 6, 9, 6, 9, 6, 9, 6, 9, 6}, 7},
};

// Gates in percent of the step length: two families.
constexpr WideRow kGatesA[8] = {
    {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50},
    {75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75},
    {100, 50, 50, 50, 100, 50, 50, 50, 100, 50, 50, 50, 100, 50, 50, 50},
    {50, 100, 50, 50, 50, 100, 50, 50, 50, 100, 50, 50, 50, 100, 50, 50},
    {75, 100, 75, 75, 100, 75, 75, 75, 75, 75, 75, 100, 75, 100, 75, 75},
    {75, 75, 75, 100, 75, 75, 75, 75, 75, 75, 75, 75, 100, 75, 75, 75},
    {75, 100, 75, 100, 75, 100, 75, 100, 75, 100, 75, 100, 75, 100, 75, 100},
    {50, 75, 100, 75, 75, 100, 75, 75, 100, 75, 75, 100, 75, 75, 100, 75},
};
constexpr WideRow kGatesB[8] = {
    {50, 75, 50, 50, 100, 75, 75, 75, 50, 75, 50, 50, 75, 75, 75, 75},
    {75, 50, 50, 75, 75, 100, 75, 50, 75, 50, 50, 100, 100, 100, 100, 50},
    {100, 100, 75, 100, 75, 100, 50, 75, 100, 100, 75, 75, 75, 75, 50, 75},
    {50, 100, 75, 100, 75, 50, 75, 50, 50, 75, 75, 100, 75, 50, 75, 50},
    {75, 75, 75, 75, 50, 75, 50, 50, 75, 75, 75, 100, 50, 75, 50, 50},
    {75, 100, 100, 50, 75, 50, 50, 75, 75, 100, 75, 50, 75, 50, 50, 75},
    {75, 75, 50, 75, 100, 100, 75, 75, 75, 75, 50, 75, 100, 100, 75, 75},
    {50, 50, 75, 50, 50, 75, 75, 100, 100, 50, 75, 50, 50, 100, 75, 100},
};

// Rests (1 = the step keeps its time and plays nothing).
constexpr Row kRests[16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0},
    {0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1},
    {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0},
    {0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1},
    {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, {1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1}, {1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1},
};

constexpr int kChordMajor = 1;
constexpr int kChordMaj7 = 58;
constexpr int kChordTypeCycle = 61;

// Chord tone t of a chord type: its interval, 0 beyond the chord's notes.
int ChordTone(const CKeyboard& keyboard, int type, int t) {
  int interval = 0;
  return keyboard.GetChordInterval(type, t, interval) ? interval : 0;
}

}  // namespace

void CSequencer::BuildFactoryPatterns() {
  const CKeyboard keyboard(nullptr);  // only its chord tables are read
  for (int pattern = 0; pattern < kSequencerPatterns; ++pattern) {
    const int bank = pattern / 128;
    const int k = pattern % 128;
    const int g = k / 16;
    const int m = k % 16;
    const bool oddGroup = (g & 1) != 0;
    const Row& keys = kArpeggioKeys[k % 8];
    const int rhythm = bank == 0 ? g : (k < 48 ? 0 : m);

    for (int s = 0; s < kPatternSteps; ++s) {
      const int j = s % 16;
      SequencerStep step{};
      step.ArpeggioKey = keys[j];
      step.Skip = 0;
      step.Length = kRhythms[rhythm].Lengths[j];
      step.Chord = 0;
      step.Rest = 0;
      step.Velocity = kVelocities[k % 4][j];
      switch (bank) {
        case 0:
          step.Note = 48;
          step.Gate = 50;
          step.Rest = static_cast<uint8_t>(kRests[m][j]);
          break;
        case 1:
          step.Note = 36 + ChordTone(keyboard, kChordMaj7, keys[j]);
          step.Gate = oddGroup ? kGatesA[m % 8][j] : kGatesA[0][j];
          break;
        case 2:
          step.Note = 48 + ChordTone(keyboard, (g * m) % kChordTypeCycle, keys[j]);
          step.Gate = oddGroup ? kGatesB[m % 8][j] : kGatesB[0][j];
          break;
        default:
          step.Note = 48 + ChordTone(keyboard, kChordMajor, kArpeggioKeys[g][j]);
          step.Chord = kChordMajor;
          step.Velocity = 100;
          step.Gate = oddGroup ? kGatesA[(2 * m) % 8][j] : kGatesA[m % 8][j];
          break;
      }
      step.Control = step.Velocity;
      WriteStep(StepIndex(pattern, s), step);
    }
    Patterns[pattern].StartStep = 0;
    Patterns[pattern].EndStep = kRhythms[rhythm].EndStep;
  }
}
