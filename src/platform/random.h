// The pseudo-random generator of an instance. Every "random" choice of an
// instance (wave phases, fractal curves, voice starts, arpeggiator, pattern
// and program randomisation) comes from its own generator (its engine holds
// it), never from the C library and never from another instance, so that the
// same sequence of actions gives the same sound on every start, whatever
// else runs in the process.
#pragma once

#include <atomic>
#include <cstdint>

class CRandom {
 public:
  static constexpr int kMax = 0x7FFF;

  // Next value in 0..32767: state = state * 214013 + 2531011, result = bits 16-30.
  int Next() {
    uint32_t s = State.load(std::memory_order_relaxed) * 214013u + 2531011u;
    State.store(s, std::memory_order_relaxed);
    return static_cast<int>((s >> 16) & 0x7FFF);
  }
  // The program never reseeds; tests reset to a known state.
  void Reset(uint32_t seed = 1) { State.store(seed, std::memory_order_relaxed); }

 private:
  // Atomic: the audio side (voice starts) and the user-interface side (wave
  // builds, randomise commands) of one instance may draw at once.
  std::atomic<uint32_t> State{1};
};
