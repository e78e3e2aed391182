/*
 * Computes the start spectra offered for partial editing and formats the names of the bands. Each
 * preset's 256 harmonic amplitudes are sorted into bands, averaged there and turned into levels of
 * 0..1. Two tables hold the results, one for 80 bands and one for 79, each built once and then
 * shared by its callers.
 */
#include "gui/widgets/partial_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/tables/tl_shapes.h"


namespace {

constexpr int32_t kHarmonics = 256;

// Amplitude of harmonic h in preset p (0 Impulse and 4 Sine are set by hand).
double PresetAmplitude(int32_t preset, int32_t h) {
  switch (preset) {
    case 1: return 1.0 / h;
    case 2: return (h & 1) != 0 ? 1.0 / h : 0.0;
    case 3: return (h & 1) != 0 ? 1.0 / (static_cast<double>(h) * h) : 0.0;
    default: return 0.0;
  }
}

}  // namespace

void BuildPartialPresets(PartialSpectrum* presets, int32_t bands) {
  // Kept in range because bands also serves as an index: the arrays have kPartialBands + 1
  // entries.
  bands = std::clamp(bands, 1, kPartialBands);
  for (int32_t p = 0; p < kPartialPresetCount; ++p)
    for (float& v : presets[p]) v = 0.0f;
  for (int32_t n = 0; n < bands; ++n) presets[0][n] = 0.88f;
  presets[4][0] = 1.0f;
  for (int32_t p = 1; p <= 3; ++p) {
    double sum[kPartialBands + 1] = {};
    int32_t count[kPartialBands + 1] = {};
    for (int32_t h = 1; h <= kHarmonics; ++h) {
      const int32_t band = std::min(HarmonicToBand(h), bands);
      sum[band] += PresetAmplitude(p, h);
      ++count[band];
    }
    for (int32_t n = 1; n <= bands; ++n) {
      // The mean, not the sum, so a wide band is no louder for holding more harmonics. A square's
      // band of harmonics 33 and 34 gives (1/33 + 0) / 2 = 1/66, which becomes level 0.39.
      const double a = count[n] > 0 ? sum[n] / count[n] : 0.0;
      // On the wave builder's level scale (127 = amplitude 1, 0 = 0.001,
      // -60 dB), so that a preset sounds as it is named; bands without
      // harmonics 0.
      const double level = a > 0.0 ? 1.0 + std::log10(a) / kPartialLevelRangeDb * 20.0 : 0.0;
      presets[p][n - 1] = static_cast<float>(std::clamp(level, 0.0, 1.0));
    }
  }
}

namespace {
struct CPresetTable {
  explicit CPresetTable(int32_t bands) { BuildPartialPresets(Spectra, bands); }
  PartialSpectrum Spectra[kPartialPresetCount];
};
}  // namespace

const PartialSpectrum* PartialPresets() {
  static const CPresetTable table(kPartialBands);
  return table.Spectra;
}

const PartialSpectrum* WavePresets() {
  static const CPresetTable table(kPartialBands - 1);
  return table.Spectra;
}

void BandLabel(int32_t band, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  const int32_t n = band;
  // Groups double in width: 33 gives 033-034, 49 gives 065-068, 65 gives 129-136 and 80 ends at
  // 256.
  if (n >= 1 && n <= 32)
    std::snprintf(text, size, "%03d", n);
  else if (n >= 33 && n <= 48)
    std::snprintf(text, size, "%03d-%03d", 2 * n - 33, 2 * n - 32);
  else if (n >= 49 && n <= 64)
    std::snprintf(text, size, "%03d-%03d", 4 * n - 131, 4 * n - 128);
  else if (n >= 65 && n <= 80)
    std::snprintf(text, size, "%03d-%03d", 8 * n - 391, 8 * n - 384);
  else
    text[0] = 0;
}
