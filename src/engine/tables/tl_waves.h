// Band-limited oscillator wave tables and spectrum table sets of every part.
#pragma once

#include <cstdint>

class CTLWaves {
 public:
  CTLWaves() = default;
  virtual ~CTLWaves() = default;

  // Handle of the default wave table set (the sawtooth).
  uint32_t GetDefaultTableHandle() const { return 0; }
  // Handle of a part's spectrum table set A (which 0) or B (which 1).
  uint32_t GetSpectrumSetHandle(int part, int which) const {
    (void)part;
    (void)which;
    return 0;
  }
};
