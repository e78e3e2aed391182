// What a voice's control tick keeps from one tick to the next so that it need
// not recompute a value whose inputs kept their bits: the result of a pure
// function of those inputs (and of the fixed lookup curves), stored with the
// inputs it came from. A hit gives exactly the bits recomputing would give;
// any input that differs in a single bit recomputes. The lookup curves are
// built once per process, and the tick always runs in the render's rounding
// mode (round to nearest), so the inputs are all a result depends on. Debug
// builds recompute on every hit and assert that the kept value matches.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"

// The coefficient targets of one multimode filter for its type, cutoff,
// shifted cutoff and resonance.
struct FilterCoefficientCache {
  bool Valid = false;
  uint32_t Key[4] = {};  // type, cutoff, shifted cutoff, resonance (bits)
  float Targets[7] = {};
  float Feedback = 0.0f;
};

// A cutoff that an envelope moves changes its bits nearly every tick, but its
// curve entry only every few ticks: the curve entries a filter's last
// computation read, with the entry index of each input they were read at
// (valid while the type in its FilterCoefficientCache stays). One line of its
// own per filter, touched only when the kept targets miss.
struct alignas(64) FilterCurveEntries {
  SegmentEntry Entries[7] = {};  // per curve read of the type, in its order
  int16_t EntryIndex[3] = {};    // per input (cutoff, shifted cutoff, cutoff on the short curves)
};
static_assert(sizeof(FilterCurveEntries) == 64 && kCurveEntries <= INT16_MAX);

// The formant filter's band targets (G, c1, c2 of bands A, B, C) for its
// structure and the bands' frequency, width and level words. Kept per part:
// a part's voices mostly share their band words, so the first voice of a tick
// computes and the others take the kept targets.
struct alignas(64) FormantTargetCache {
  bool Valid = false;
  uint32_t Key[10] = {};  // the structure (1 serial), then the nine band words (bits)
  float Targets[9] = {};
};

// One value computed from one float input.
template <typename T>
struct KeptValue {
  bool Valid = false;
  uint32_t Key = 0;  // the input's bits
  T Value{};
};

struct alignas(64) VoiceTickCache {  // whole cache lines: voices tick on different threads
  FilterCoefficientCache Filters[2];
  KeptValue<int32_t> OscIncrements[3];  // phase increments of oscillators 1-3 for their pitch
  KeptValue<float> Decades[18];         // decade factors of the level cells for their cell value
  KeptValue<int32_t> LayerIncrements[6];  // spectrum layer increments for their pitch
  KeptValue<float> WaveguidePeriod;       // the waveguide's period for its pitch
  KeptValue<uint32_t> CrackleDuty;        // crackle duty for Osc1's wave modulation
  KeptValue<uint32_t> CracklePeriod;      // crackle period for Osc1's increment
};

// The bits of a float, for keys compared bit for bit (so that -0 and +0, or
// two NaNs, count as different inputs only when their bits differ).
inline uint32_t KeyBits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline uint32_t KeyBits(uint32_t x) { return x; }

// The value `compute(input)` gives, kept in `kept` while `input` (a float or
// an unsigned word) keeps its bits (with `use` false, always computed afresh).
template <typename T, typename I, typename F>
inline T KeptResult(KeptValue<T>& kept, I input, bool use, F compute) {
  const uint32_t key = KeyBits(input);
  if (use && kept.Valid && kept.Key == key) {
#ifndef NDEBUG
    const T fresh = compute(input);
    assert(std::memcmp(&fresh, &kept.Value, sizeof fresh) == 0);
#endif
    return kept.Value;
  }
  kept.Value = compute(input);
  kept.Key = key;
  kept.Valid = true;
  return kept.Value;
}
