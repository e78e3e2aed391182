// What a listener hears of a block of sound: its brightness (the
// power-weighted spectral centroid of a Hann-windowed block) and the
// strength of one harmonic.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "engine/voice_render_fixture.h"

namespace spectrum {

// The centroid (Hz) of a block whose length is a power of two.
inline double Centroid(const std::vector<float>& x, double rate) {
  const size_t n = x.size();
  const std::vector<double> magnitude = VoiceRenderTest::Spectrum(x, n);
  double weighted = 0, total = 0;
  for (size_t k = 1; k < magnitude.size(); ++k) {
    const double power = magnitude[k] * magnitude[k];
    weighted += power * static_cast<double>(k) * rate / static_cast<double>(n);
    total += power;
  }
  return total > 0 ? weighted / total : 0;
}

// The amplitude of the strongest frequency within 2 % of `frequency` in
// s[from, from + n) (Hann window), so that a slightly detuned or gliding
// harmonic is found whole.
inline double HarmonicAmplitude(const std::vector<float>& s, size_t from, size_t n, double frequency,
                                double rate) {
  double best = 0.0;
  if (from + n > s.size()) return 0.0;
  for (double f = frequency * 0.98; f <= frequency * 1.02; f += frequency * 0.002) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
      sum += static_cast<double>(s[from + i]) * window * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i) / rate);
    }
    best = std::max(best, std::abs(sum));
  }
  return best;
}

// Harmonics 1..count of a note at `fundamental`, in dB against the first.
inline std::vector<double> HarmonicLevels(const std::vector<float>& s, size_t from, size_t n, double fundamental,
                                          double rate, int count) {
  std::vector<double> a;
  for (int h = 1; h <= count; ++h) a.push_back(HarmonicAmplitude(s, from, n, fundamental * h, rate));
  std::vector<double> db;
  for (double v : a) db.push_back(20.0 * std::log10(std::max(v, 1e-30) / std::max(a[0], 1e-30)));
  return db;
}

}  // namespace spectrum
