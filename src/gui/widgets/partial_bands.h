// The 80-band harmonic spectra of the partial editor and the spectrum
// editor's oscillator tabs: band labels and the five preset spectra. The
// bands themselves are the wave tables' (HarmonicToBand, BandPosition).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

constexpr int32_t kPartialBands = 80;
constexpr int32_t kPartialPresetCount = 5;
constexpr int32_t kPartialMenu = 311;

// Menu 311's commands besides the presets 1-5.
enum PartialMenuCommand : int32_t {
  kPartialCopy = 101,
  kPartialPaste = 102,
  kPartialPasteMirrored = 103,
  kPartialRandomize = 104,
};

// The level scale of the band values: 127 is 0 dB, 0 is -60 dB (the wave
// builder's amplitude 10^(3v/127 - 3)).
constexpr double kPartialLevelRangeDb = 60.0;
// The level in dB of a band value 0..127.
inline double PartialLevelDb(double value) { return (value / 127.0 - 1.0) * kPartialLevelRangeDb; }

// Programs keep the band values of the custom waves, the user shaper and the
// oscillator spectra (ids 1600-2079) as whole numbers 0..127 in their files
// (one byte each, the fraction cut off), and the filter spectra (768-1023)
// as whole 128ths. The editors write only such values, so a spectrum sounds
// the same after it was saved and loaded again.
inline float WholeBandLevel(double value) {
  return static_cast<float>(std::nearbyint(std::clamp(value, 0.0, 127.0)));
}
inline float WholeFilterLevel(double value) {
  return static_cast<float>(std::nearbyint(std::clamp(value, 0.0, 1.0) * 128.0) / 128.0);
}

// Levels 0..1 of bands 1..80 at entries 0..79 (entry 80 unused).
using PartialSpectrum = float[kPartialBands + 1];

// Fills `presets` with the five spectra ("Impulse", "Sawtooth", "Square",
// "Triangle", "Sine"); harmonics of bands above `bands` are counted in band
// `bands`.
void BuildPartialPresets(PartialSpectrum* presets, int32_t bands);

// The partial editor's presets over 80 bands, and the spectrum editor's over
// 79 (harmonics of band 80 counted in band 79, entry 79 then 0): built on
// first use, never written again.
const PartialSpectrum* PartialPresets();
const PartialSpectrum* WavePresets();

// "007" for bands 1-32, "041-042" for the grouped bands 33-80; "" outside.
void BandLabel(int32_t band, char* text, size_t size);
