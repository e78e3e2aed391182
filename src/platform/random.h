// The process-wide pseudo-random generator. Every "random" choice of the
// instrument (wave phases, fractal curves, spectrum builds, voice start,
// program randomisation) comes from here, never from the C library, so that the
// same sequence of actions gives the same sound on every start.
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
  std::atomic<uint32_t> State{1};
};

extern CRandom gRandom;
