// A heap engine with one sounding voice whose records the tests set directly,
// as voice start, parameter conversion and the control tick do, plus small
// spectrum and pitch measurements of the rendered output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_signal_record.h"

namespace VoiceRenderTest {

namespace VS = VoiceSignal;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Phase increment (2^25 = one cycle per sample) of a frequency.
inline int32_t OscIncrement(double hz) { return static_cast<int32_t>(std::lround(hz / kRate * 33554432.0)); }
// Spectrum layer increment (2^24 = one cycle).
inline int32_t LayerIncrement(double hz) { return static_cast<int32_t>(std::lround(hz / kRate * 16777216.0)); }

// Every module bit except the ones given.
inline uint32_t OnlyModules(uint32_t on) { return 0xFFFFu & ~on; }

struct Stereo {
  std::vector<float> left, right;
};

// Magnitude spectrum (Hann window) of the first power-of-two samples.
inline std::vector<double> Spectrum(const std::vector<float>& x, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
    a[i] = x[i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> wl = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (size_t i = 0; i < n / 2; ++i) mag[i] = std::abs(a[i]);
  return mag;
}

inline double BinHz(size_t n) { return kRate / static_cast<double>(n); }

// Energy of the spectrum between two frequencies.
inline double BandEnergy(const std::vector<double>& mag, size_t n, double lo, double hi) {
  double e = 0.0;
  for (size_t i = 0; i < mag.size(); ++i) {
    double f = static_cast<double>(i) * BinHz(n);
    if (f >= lo && f < hi) e += mag[i] * mag[i];
  }
  return e;
}

// Largest magnitude within +-width Hz of f.
inline double PeakNear(const std::vector<double>& mag, size_t n, double f, double width) {
  double best = 0.0;
  for (size_t i = 0; i < mag.size(); ++i) {
    double g = static_cast<double>(i) * BinHz(n);
    if (std::fabs(g - f) <= width) best = std::max(best, mag[i]);
  }
  return best;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio + 1e-30); }

// Frequency from interpolated rising zero crossings.
inline double ZeroCrossingHz(const std::vector<float>& x, size_t skip) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = skip + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      else
        ++count;
      last = t;
    }
  }
  if (count == 0) return 0.0;
  return kRate * count / (last - first);
}

inline double Rms(const std::vector<float>& x, size_t skip) {
  double e = 0.0;
  for (size_t i = skip; i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(x.size() - skip));
}

inline bool AllFiniteNormal(const std::vector<float>& x) {
  for (float v : x)
    if (!std::isfinite(v) || (v != 0.0f && std::fabs(v) < 1.17549435e-38f)) return false;
  return true;
}

class VoiceRenderFixture : public ::testing::Test {
 public:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();
    waves = std::make_unique<CTLWaves>();
    CEngineData& d = engine->Data;
    d.VoiceCount = 1;
    d.VoicePart[0] = 0;
    d.VoiceIdle[0] = 0;
    d.PartMap[0] = 0;
    EngineWord* p = part();
    p[PartId::kModuleMask].u = OnlyModules(kModuleOsc1 | kModuleMixer);
    p[PartId::kDecimationStep].i = 1;
    p[PartId::kOsc1Table].u = waves->GetDefaultTableHandle();
    p[PartId::kOsc2Table].u = waves->GetDefaultTableHandle();
    p[PartId::kOsc3Table].u = waves->GetDefaultTableHandle();
    p[PartId::kMixerInput1].i = SignalSlot(VS::kOsc1Out);
    p[PartId::kAmpInputA].i = SignalSlot(VS::kMixerOut);
    // Unused sync targets name a word nothing reads.
    p[PartId::kSyncTarget1].i = SignalSlot(VS::kTableIndex);
    p[PartId::kSyncTarget2].i = SignalSlot(VS::kTableIndex);
    EngineWord* s = sig();
    s[VS::kMixerGain1].f = 1.0f;
    s[VS::kAmpLevel].f = 1.0f;
    s[VS::kAmpPan].f = 0.5f;
    SetOsc(0, 440.0, 0);
  }

  EngineWord* part(int p = 0) { return engine->Data.PartRecord[p]; }
  EngineWord* sig(int v = 0) { return engine->Data.VoiceSignalRecord[v]; }

  // Oscillator k (0-2) at a frequency on wave kind `kind` (0 sawtooth, 4 sine),
  // on the level the control tick picks for that increment.
  void SetOsc(int k, double hz, int kind, int v = 0) {
    static constexpr int kInc[3] = {VS::kOsc1Increment, VS::kOsc2Increment, VS::kOsc3Increment};
    static constexpr int kIds[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};
    int32_t inc = OscIncrement(hz);
    uint32_t set = waves->GetTableSet(0, kIds[k], kind);
    sig(v)[kInc[k]].i = inc;
    sig(v)[VS::kOsc1Table + k].u = set + CTLWaves::LevelForIncrement(static_cast<uint32_t>(inc));
  }

  // Biquad lowpass (12 dB) of Filter 1 at `hz`, as the coefficient stage
  // writes it for filter type 4.
  void SetFilter1Lowpass(double hz, int v = 0) {
    double k = std::tan(kPi * hz / kRate);
    double d = k * k + 1.414213562 * k + 1.0;
    EngineWord* s = sig(v);
    s[VS::kFilter1Coef + 0].f = static_cast<float>(k * k / d);
    s[VS::kFilter1Coef + 2].f = static_cast<float>(2.0 * (1.0 - k * k) / d);
    s[VS::kFilter1Coef + 4].f = static_cast<float>(-(k * k - 1.414213562 * k + 1.0) / d);
    for (int w = 6; w < 12; w += 2) s[VS::kFilter1Coef + w].f = 1e-13f;
    s[VS::kFilter1Drive].f = 512.0f;
    s[VS::kFilter1Level].f = 2.0f;  // the saturation halves a drive of 512
    EngineWord* p = part();
    p[PartId::kFilter1Type].i = 4;
    p[PartId::kFilter1MidCoef1].f = 2.0f;
    p[PartId::kFilter1MidCoef2].f = 1e-13f;
    p[PartId::kFilter1Stage2Input].i = 0;
    p[PartId::kFilter1Stage2Add].i = SignalSlot(VS::kFilter1State + 4);
  }

  // Only the given modules run; the amplifier listens to `ampSlot`.
  void Route(uint32_t modules, int ampSlot) {
    part()[PartId::kModuleMask].u = OnlyModules(modules);
    part()[PartId::kAmpInputA].i = ampSlot;
  }

  // Spectrum of the last n left samples of `blocks` rendered blocks.
  std::vector<double> TailSpectrum(int blocks, size_t n) {
    Stereo out = Render(blocks);
    std::vector<float> tail(out.left.end() - static_cast<std::ptrdiff_t>(n), out.left.end());
    return Spectrum(tail, n);
  }

  Stereo Render(int blocks) {
    Stereo out;
    float buffer[2 * kFramesPerBlock];
    for (int b = 0; b < blocks; ++b) {
      if (beforeBlock) beforeBlock();
      engine->RenderBlock(buffer);
      // The voice chain's product is the part mix; the output stage after it
      // (mixer, effects, master) is tested on its own.
      const float* mix = engine->PartMix[0];
      for (int i = 0; i < kFramesPerBlock; ++i) {
        out.left.push_back(mix[2 * i]);
        out.right.push_back(mix[2 * i + 1]);
      }
    }
    return out;
  }

  std::unique_ptr<CEngine> engine;
  std::unique_ptr<CTLWaves> waves;
  // Runs before every rendered block (what a control tick would do).
  std::function<void()> beforeBlock;
};

}  // namespace VoiceRenderTest
