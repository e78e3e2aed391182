// The brightness of a block of sound as a listener hears it: the
// power-weighted spectral centroid of a Hann-windowed block.
#pragma once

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

}  // namespace spectrum
