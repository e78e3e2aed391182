// What a voice's control tick keeps from one tick to the next so that it need
// not recompute a value whose inputs kept their bits: the result of a pure
// function of those inputs (and of the fixed lookup curves), stored with the
// inputs it came from. A hit gives exactly the bits recomputing would give;
// any input that differs in a single bit recomputes. Debug builds recompute
// on every hit and assert that the kept value matches.
#pragma once

#include <cstdint>
#include <cstring>

// The coefficient targets of one multimode filter for its type, cutoff,
// shifted cutoff and resonance.
struct FilterCoefficientCache {
  bool Valid = false;
  uint32_t Key[4] = {};  // type, cutoff, shifted cutoff, resonance (bits)
  float Targets[7] = {};
  float Feedback = 0.0f;
};

struct VoiceTickCache {
  FilterCoefficientCache Filters[2];
};

// The bits of a float, for keys compared bit for bit (so that -0 and +0, or
// two NaNs, count as different inputs only when their bits differ).
inline uint32_t KeyBits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
