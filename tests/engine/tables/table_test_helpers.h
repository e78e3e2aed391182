// Helpers of the table tests: reading one cycle out of a segment table and
// measuring its harmonic content.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "engine/tables/segment_table.h"

// One cycle of a segment table read at sample points k * 65536 + offset.
inline std::vector<float> ReadCycle(const SegmentEntry* table, int segments, uint32_t offset = 0) {
  std::vector<float> cycle(segments);
  for (int k = 0; k < segments; ++k) cycle[k] = LookupPhase(table, static_cast<uint32_t>(k) * 65536u + offset);
  return cycle;
}

// Amplitude of every harmonic 0..n/2 of one cycle of n samples (n a power of two):
// a sine of amplitude a gives a at its harmonic.
inline std::vector<double> HarmonicAmplitudes(const std::vector<float>& samples) {
  const size_t n = samples.size();
  std::vector<std::complex<double>> x(samples.begin(), samples.end());
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double angle = -2.0 * M_PI / static_cast<double>(len);
    std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> a = x[start + k], b = x[start + k + len / 2] * w;
        x[start + k] = a + b;
        x[start + k + len / 2] = a - b;
        w *= step;
      }
    }
  }
  std::vector<double> amplitudes(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) amplitudes[k] = std::abs(x[k]) * (k == 0 || k == n / 2 ? 1.0 : 2.0) / n;
  return amplitudes;
}
