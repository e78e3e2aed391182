#include "engine/tables/tl_waves.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/table_registry.h"
#include "engine/tables/fractal_subdivide.h"
#include "engine/tables/tl_shapes.h"
#include "platform/numeric.h"
#include "platform/random.h"

namespace {
// Sines are computed in double precision, far finer than the float tables need.
constexpr double kPiOver256 = 0.01227184630859375;
constexpr double kTwoPiOver256 = 0.0245436926171875;
constexpr double kOperatorDepth = 6.28318531;
constexpr int kCycleMask = kWaveSegments - 1;

// ---------------------------------------------------------------------------
// Amplitude tables of the computed kinds (index h from 1).

// "VocSource" levels in dB.
double VocSourceDb(int h) {
  if (h == 1) return 12.0;
  if (h == 2) return 0.0;
  if (h <= 12) return -1.0 - 2.0 * (h - 3);
  if (h <= 15) return -20.0 - (h - 13);
  return -22.5 - 0.5 * (h - 16);
}

constexpr double kVocFilterDb[61] = {
    4,     -3,  -6,    -12, -10,   0,   -2,   -8,    -13, -15,   -17, -19,   -21, -23,   -24,   -23,
    -18,   -19, -28,   -34.5, -36, -36.5, -37, -37,  -35, -32,   -28, -32,   -35, -38,   -42,   -45,
    -47,   -48.5, -49, -49.5, -50, -49.5, -48, -47.5, -46, -44,   -40, -34,   -42, -48,   -49,   -49.5,
    -50,   -50.5, -51, -52,   -52, -51,   -49, -40.5, -40, -50.5, -55, -60.5, -65};

// "VocFilter" levels in dB: the drawn response, then -0.5 dB per harmonic.
double VocFilterDb(int h) { return h <= 61 ? kVocFilterDb[h - 1] : -65.5 - 0.5 * (h - 62); }

constexpr double kVowelA[47] = {0.5,   0.3,   0.25,  0.25,  0.3,   0.4,   0.7,   1,     0.25,  0.2,   0.5,   0.15,
                                0.08,  0.03,  0.02,  0.015, 0.008, 0.006, 0.005, 0.004, 0.004, 0.005, 0.005, 0.006,
                                0.008, 0.01,  0.02,  0.01,  0.007, 0.005, 0.006, 0.007, 0.008, 0.01,  0.015, 0.03,
                                0.06,  0.03,  0.015, 0.01,  0.007, 0.005, 0.004, 0.003, 0.002, 0.001, 0.001};
constexpr int kVowelHarmonics = 41;
constexpr double kVowelE[kVowelHarmonics] = {60, 60, 99, 75, 10, 8,  2,  2,  0,  1,  2,  10, 9, 70,
                                             80, 20, 15, 40, 41, 40, 20, 40, 35, 20, 10, 3};
constexpr double kVowelI[kVowelHarmonics] = {90, 99, 99, 50, 3, 3,  3,  2,  0,  5,  4,  5,  15, 20, 40,
                                             8,  5,  8,  10, 80, 99, 70, 85, 80, 60, 20, 5, 2,  1};
constexpr double kVowelO[kVowelHarmonics] = {80, 90, 99, 90, 30, 25, 20, 10, 0, 0, 0,  0,  0, 0,
                                             0,  0,  0,  0,  0,  0,  4,  15, 80, 50, 15, 10};
constexpr double kVowelU[kVowelHarmonics] = {80, 90, 99, 30, 20, 15, 0, 0, 0, 0, 0, 6, 8,
                                             0,  0,  0,  0,  0,  8,  10, 11, 10, 4};

bool IsPrime(int h) {
  if (h < 2) return false;
  for (int d = 2; d * d <= h; ++d)
    if (h % d == 0) return false;
  return true;
}

// "Prime 2": 3, 5, 7, 9 and every prime from 11 to 251.
bool InPrimeSet2(int h) { return h == 3 || h == 5 || h == 7 || h == 9 || (h >= 11 && h <= 251 && IsPrime(h)); }

// Silent harmonics of "not Prime": 2, 3, 5, 7, 9, 128 and every prime from 11 to 251 but 233.
bool InNotPrimeSilent(int h) {
  if (h == 2 || h == 3 || h == 5 || h == 7 || h == 9 || h == 128) return true;
  return h >= 11 && h <= 251 && h != 233 && IsPrime(h);
}

// Amplitude of every harmonic 1..255 of a computed kind (5-63); amp[0] unused.
// Sets `phaseOffsets` when the kind reads its harmonics with the random offsets.
void KindAmplitudes(int kind, double* amp, bool* phaseOffsets) {
  *phaseOffsets = kind >= 17;
  for (int h = 0; h < kHarmonicCount; ++h) amp[h] = 0.0;
  if (kind >= 5 && kind <= 16) {  // "Formant 1" - "Formant 12"
    int f = kind - 5;
    for (int h = 1; h < kHarmonicCount; ++h) amp[h] = 1.0 / (h - f - 0.5);
  } else if (kind == 17 || kind == 18) {  // "VocSource", "VocFilter"
    for (int h = 1; h <= 128; ++h) amp[h] = std::pow(10.0, 0.05 * (kind == 17 ? VocSourceDb(h) : VocFilterDb(h)));
  } else if (kind == 19) {  // "Vocal A"
    for (int h = 1; h <= 47; ++h) amp[h] = kVowelA[h - 1];
  } else if (kind >= 20 && kind <= 23) {  // "Vocal E" - "Vocal U"
    static constexpr const double* kVowels[4] = {kVowelE, kVowelI, kVowelO, kVowelU};
    for (int h = 1; h <= kVowelHarmonics; ++h) amp[h] = kVowels[kind - 20][h - 1];
  } else if (kind == 24 || kind == 25) {  // "Add 3", "Add 5"
    int step = kind == 24 ? 3 : 4;
    for (int h = 1; h < kHarmonicCount; h += step) amp[h] = 1.0 / std::sqrt(static_cast<double>(h));
  } else if (kind == 26) {  // "Octave"
    for (int h = 1; h < kHarmonicCount; h *= 2) amp[h] = 1.0 / std::sqrt(static_cast<double>(h));
  } else if (kind == 27) {  // "Quint"
    amp[1] = 0.5;
    for (int h = 3; h < kHarmonicCount; h *= 2) amp[h] = 1.0 / std::sqrt(static_cast<double>(h - 2));
  } else if (kind == 28) {  // "Prime 1"
    for (int h : {3, 7, 9, 11, 13, 17, 19, 23, 29}) amp[h] = 1.0;
  } else if (kind == 29) {  // "Prime 2"
    for (int h = 1; h < kHarmonicCount; ++h)
      if (InPrimeSet2(h)) amp[h] = 1.0 / std::sqrt(static_cast<double>(h));
  } else if (kind == 30) {  // "not Prime"
    for (int h = 1; h < kHarmonicCount; ++h)
      if (!InNotPrimeSilent(h)) amp[h] = 1.0 / h;
  } else if (kind >= 31 && kind <= 42) {  // "ResoPulse 1" - "ResoPulse12"
    int e = kind - 31;
    for (int h = 1; h < kHarmonicCount; ++h) amp[h] = 1.0 / (h - e - 0.5) + 0.5;
  } else if (kind >= 43 && kind <= 54) {  // "Slope 1" - "Slope 12"
    double factor = 1.0 - (kind - 43) / 11.0;
    double g = 1.0;
    for (int h = 1; h < kHarmonicCount; ++h, g *= factor) amp[h] = g;
  } else if (kind >= 55 && kind <= 63) {  // "NegSlope 1" - "NegSlope 9"
    int c = kind - 54;
    double g = 1.0;
    for (int h = 1; h < kHarmonicCount; ++h) {
      amp[h] = g;
      g *= h <= 2 * c ? 1.4 : 0.95;
    }
  }
}

// ---------------------------------------------------------------------------
// Cycle synthesis.

// sum[i] += a * row[(i + offset) mod 512]
void AddHarmonic(double* sum, const float* row, double a, int offset) {
  offset &= kCycleMask;
  int split = kWaveSegments - offset;
  for (int i = 0; i < split; ++i) sum[i] += a * row[i + offset];
  for (int i = split; i < kWaveSegments; ++i) sum[i] += a * row[i - split];
}

// Adds the harmonics in ascending order and calls emit(L) for level 15 (one
// harmonic) up to level 0 (255) as soon as that level's harmonics are in, so
// every level is the sum over h = 1..N_L without summing twice.
template <class Add, class Emit>
void ForEachLevel(Add add, Emit emit) {
  int h = 1;
  for (int level = kWaveLevels - 1; level >= 0; --level) {
    for (; h <= kLevelHarmonics[level]; ++h) add(h);
    emit(level);
  }
}

// Removes the mean and scales to a peak of 1; the peak is taken before the
// mean is removed, and a silent cycle stays silent.
void NormalizeWave(float* samples, int count) {
  double peak = 0.0, sum = 0.0;
  for (int i = 0; i < count; ++i) {
    double v = samples[i];
    if (std::fabs(v) > peak) peak = std::fabs(v);
    sum += v;
  }
  double mean = sum / count;
  double scale = peak == 0.0 ? 1.0 : 1.0 / peak;
  for (int i = 0; i < count; ++i) samples[i] = static_cast<float>((samples[i] - mean) * scale);
}

// ---------------------------------------------------------------------------
// Process-wide tables: sines, partial waves and the five stored waves.

struct SharedWaveData {
  float HarmonicSines[kHarmonicCount][kWaveSegments];
  float PartialWaves[kPartialTypes][kPartialCount][kSpectrumSegments];
  WaveTableSet StoredSets[kStoredWaveCount];
  uint32_t FirstStoredHandle = 0;

  SharedWaveData() {
    BuildSineTables();
    BuildStoredSets();
    const void* tables[kStoredWaveCount * kWaveLevels];
    for (int w = 0; w < kStoredWaveCount; ++w)
      for (int l = 0; l < kWaveLevels; ++l) tables[w * kWaveLevels + l] = StoredSets[w].Levels[l];
    FirstStoredHandle = gTableRegistry.RegisterSet(tables, kStoredWaveCount * kWaveLevels);
  }

  void BuildSineTables() {
    // The harmonics and partials read the sines of whole multiples of the
    // segment angles (phase n x h wraps at the cycle): each is computed once.
    double sineOf[kWaveSegments], partialSineOf[kSpectrumSegments];
    for (int m = 0; m < kWaveSegments; ++m) sineOf[m] = std::sin(kPiOver256 * m);
    for (int m = 0; m < kSpectrumSegments; ++m) partialSineOf[m] = std::sin(kTwoPiOver256 * m);
    for (int h = 1; h <= kHarmonicCount; ++h)
      for (int n = 0; n < kWaveSegments; ++n)
        HarmonicSines[h - 1][n] = static_cast<float>(sineOf[(n * h) % kWaveSegments]);
    for (int p = 1; p <= kPartialCount; ++p) {
      for (int s = 0; s < kSpectrumSegments; ++s) {
        const double sine = partialSineOf[(s * p) % kSpectrumSegments];
        const double bell = sineOf[s];
        PartialWaves[0][p - 1][s] = static_cast<float>(sine);
        PartialWaves[1][p - 1][s] = static_cast<float>(CFractalSubdivide::WalshValue(p, s / 256.0));
        PartialWaves[2][p - 1][s] = static_cast<float>(sine * bell * bell);
        PartialWaves[3][p - 1][s] =
            static_cast<float>(std::sin(kTwoPiOver256 * s * p + kOperatorDepth * partialSineOf[s]));
      }
    }
  }

  // The stored fixed sets, computed from their series.
  void BuildStoredSets() {
    double sum[kWaveSegments];
    float cycle[kWaveSegments];
    auto store = [&](int wave, int level, double scale) {
      for (int i = 0; i < kWaveSegments; ++i) cycle[i] = static_cast<float>(sum[i] * scale);
      BuildWaveSegments(StoredSets[wave].Levels[level], cycle, kWaveSegments, false);
    };
    auto peakOf = [&] {
      double peak = 0.0;
      for (double v : sum) peak = std::fmax(peak, std::fabs(v));
      return peak == 0.0 ? 1.0 : peak;
    };

    // "Sawtooth": a ramp at level 0, the 1/h series divided by its peak above.
    std::memset(sum, 0, sizeof(sum));
    ForEachLevel([&](int h) { AddHarmonic(sum, HarmonicSines[h - 1], 1.0 / h, 0); },
                 [&](int level) {
                   if (level > 0) return store(kWaveSawtooth, level, 1.0 / peakOf());
                   double saved[kWaveSegments];
                   std::memcpy(saved, sum, sizeof(sum));
                   for (int i = 0; i < kWaveSegments; ++i) sum[i] = 1.0 - (2.0 * i + 1.0) / 512.0;
                   store(kWaveSawtooth, 0, 1.0);
                   std::memcpy(sum, saved, sizeof(sum));
                 });

    // "Parabolic": minus the cosine series over h^2 (half a sample late),
    // scaled to a peak-to-peak of 1.
    std::memset(sum, 0, sizeof(sum));
    ForEachLevel(
        [&](int h) {
          for (int i = 0; i < kWaveSegments; ++i)
            sum[i] -= std::cos(2.0 * M_PI * h * (i + 0.5) / 512.0) / (static_cast<double>(h) * h);
        },
        [&](int level) {
          double lo = sum[0], hi = sum[0];
          for (double v : sum) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
          store(kWaveParabolic, level, hi > lo ? 1.0 / (hi - lo) : 1.0);
        });

    // "Square": a step at level 0, the odd harmonics over h above.
    std::memset(sum, 0, sizeof(sum));
    ForEachLevel(
        [&](int h) {
          if (h & 1) AddHarmonic(sum, HarmonicSines[h - 1], 1.0 / h, 0);
        },
        [&](int level) {
          if (level > 0) return store(kWaveSquare, level, 1.0 / peakOf());
          for (int i = 0; i < kWaveSegments; ++i) cycle[i] = i < 256 ? 0.75f : -0.75f;
          BuildWaveSegments(StoredSets[kWaveSquare].Levels[0], cycle, kWaveSegments, false);
        });

    // "Triangle": odd harmonics over h^2 with alternating signs.
    std::memset(sum, 0, sizeof(sum));
    ForEachLevel(
        [&](int h) {
          if (h & 1) AddHarmonic(sum, HarmonicSines[h - 1], ((h >> 1) & 1 ? -1.0 : 1.0) / (static_cast<double>(h) * h), 0);
        },
        [&](int level) { store(kWaveTriangle, level, 1.0 / peakOf()); });

    // "Sine" at every level.
    for (int i = 0; i < kWaveSegments; ++i) sum[i] = HarmonicSines[0][i];
    for (int level = 0; level < kWaveLevels; ++level) store(kWaveSine, level, 1.0);
  }
};

const SharedWaveData& Shared() {
  static SharedWaveData data;
  return data;
}

constexpr std::array<uint32_t, kLevelMapSize> MakeLevelMap() {
  // First increment >> 16 of each level from 2 on (level 1 is never chosen).
  constexpr int kFirstIndex[kWaveLevels] = {0, -1, 1, -1, 2, 4, 5, 8, 10, 16, 21, 32, 42, 64, 85, 128};
  std::array<uint32_t, kLevelMapSize> map{};
  uint32_t level = 0;
  for (int i = 0; i < kLevelMapSize; ++i) {
    for (int l = kWaveLevels - 1; l >= 0; --l) {
      if (kFirstIndex[l] >= 0 && i >= kFirstIndex[l]) {
        level = static_cast<uint32_t>(l);
        break;
      }
    }
    map[i] = level;
  }
  return map;
}

constexpr std::array<uint32_t, kSpectrumBands> MakeSpectrumOffsets() {
  std::array<uint32_t, kSpectrumBands> offsets{};
  for (int j = 0; j < kSpectrumBands; ++j) offsets[j] = static_cast<uint32_t>(j);
  return offsets;
}

// Amplitude of a level value, 0 when the value (2 or less) switches it off.
float LevelAmplitudeOrOff(float v) { return v > 2.0f ? static_cast<float>(LevelToAmplitude(v)) : 0.0f; }
}  // namespace

// ---------------------------------------------------------------------------

constinit const std::array<uint32_t, kLevelMapSize> CTLWaves::LevelMap = MakeLevelMap();
constinit const std::array<uint32_t, kSpectrumBands> CTLWaves::SpectrumTableOffsets = MakeSpectrumOffsets();

float CTLWaves::HarmonicSine(int h, int n) { return Shared().HarmonicSines[h - 1][n & kCycleMask]; }

float CTLWaves::PartialWave(int type, int p, int s) { return Shared().PartialWaves[type][p - 1][s & 255]; }

static_assert(alignof(CTLWaves) <= alignof(std::max_align_t), "calloc's alignment serves CTLWaves");

void* CTLWaves::operator new(std::size_t size) {
  void* object = std::calloc(1, size);
  if (object == nullptr) throw std::bad_alloc();
  return object;
}

void CTLWaves::operator delete(void* object) noexcept { std::free(object); }

CTLWaves::CTLWaves() { Init(); }

CTLWaves::~CTLWaves() {
  if (FirstOscHandle != 0) gTableRegistry.ReleaseSet(FirstOscHandle, kWaveOscillators * kEngineParts * kWaveLevels);
  if (FirstSpectrumHandle != 0) gTableRegistry.ReleaseSet(FirstSpectrumHandle, 2 * kEngineParts * kSpectrumBands);
}

void CTLWaves::Init() {
  if (Initialized) return;
  Initialized = true;
  const SharedWaveData& shared = Shared();
  for (int k = 0; k < kFixedWaveSlots; ++k) FixedWaves[k] = &shared.StoredSets[k < kStoredWaveCount ? k : kWaveSine];

  // One run of handles for all oscillator sets and one for all spectrum sets;
  // within each, a set's levels or bands are consecutive.
  const void* tables[2 * kEngineParts * kSpectrumBands];
  static_assert(kWaveOscillators * kEngineParts * kWaveLevels <= 2 * kEngineParts * kSpectrumBands);
  int count = 0;
  for (int o = 0; o < kWaveOscillators; ++o)
    for (int p = 0; p < kEngineParts; ++p) {
      OscWaveSets[o][p] = &OscStorage[o][p];
      for (int l = 0; l < kWaveLevels; ++l) tables[count++] = OscStorage[o][p].Levels[l];
    }
  FirstOscHandle = gTableRegistry.RegisterSet(tables, count);

  count = 0;
  for (int which = 0; which < 2; ++which)
    for (int p = 0; p < kEngineParts; ++p) {
      (which == 0 ? SpectrumSetsA : SpectrumSetsB)[p] = &SpectrumStorage[which][p];
      for (int j = 0; j < kSpectrumBands; ++j) tables[count++] = SpectrumStorage[which][p].Tables[j];
    }
  FirstSpectrumHandle = gTableRegistry.RegisterSet(tables, count);
}

int CTLWaves::OscillatorOf(int waveParameterId) const {
  for (int o = 0; o < kWaveOscillators; ++o)
    if (kOscWaveParameterIds[o] == waveParameterId) return o;
  return -1;
}

uint32_t CTLWaves::GetDefaultTableHandle() const {
  uint32_t first = Shared().FirstStoredHandle;
  return first == 0 ? 0 : first + kWaveSawtooth * kWaveLevels;
}

uint32_t CTLWaves::GetTableSet(int part, int waveParameterId, int kind) const {
  uint32_t first = Shared().FirstStoredHandle;
  if (kind < 0) kind = kWaveSawtooth;  // a negative kind from a file counts as the sawtooth
  if (kind < kStoredWaveCount) return first == 0 ? 0 : first + static_cast<uint32_t>(kind * kWaveLevels);
  int osc = OscillatorOf(waveParameterId);
  if (osc < 0 || part < 0 || part >= kEngineParts || FirstOscHandle == 0) return GetDefaultTableHandle();
  return FirstOscHandle + static_cast<uint32_t>((osc * kEngineParts + part) * kWaveLevels);
}

uint32_t CTLWaves::GetSpectrumSetHandle(int part, int which) const {
  if (part < 0 || part >= kEngineParts || which < 0 || which > 1 || FirstSpectrumHandle == 0) return 0;
  return FirstSpectrumHandle + static_cast<uint32_t>((which * kEngineParts + part) * kSpectrumBands);
}

void CTLWaves::BuildWave(int part, int kind, int waveParameterId) {
  int osc = OscillatorOf(waveParameterId);
  if (kind < kWaveFirstComputed || kind > kWaveLastComputed || osc < 0 || part < 0 || part >= kEngineParts) return;
  WaveTableSet& set = OscStorage[osc][part];

  double amp[kHarmonicCount];
  bool phaseOffsets = false;
  KindAmplitudes(kind, amp, &phaseOffsets);
  // The formant kinds keep their steep rising edges as steps at level 0.
  bool flattenLevel0 = kind < 17;

  const SharedWaveData& shared = Shared();
  double sum[kWaveSegments] = {};
  float cycle[kWaveSegments];
  ForEachLevel(
      [&](int h) {
        if (amp[h] != 0.0)
          AddHarmonic(sum, shared.HarmonicSines[h - 1], amp[h],
                      phaseOffsets ? HarmonicPhaseOffsets[h].load(std::memory_order_relaxed) : 0);
      },
      [&](int level) {
        for (int i = 0; i < kWaveSegments; ++i) cycle[i] = static_cast<float>(sum[i]);
        NormalizeWave(cycle, kWaveSegments);
        BuildWaveSegments(set.Levels[level], cycle, kWaveSegments, flattenLevel0 && level == 0);
      });
}

void CTLWaves::BuildCustomWave(const float* values, int part, int waveParameterId) {
  int osc = OscillatorOf(waveParameterId);
  if (values == nullptr || osc < 0 || part < 0 || part >= kEngineParts) return;
  WaveTableSet& set = OscStorage[osc][part];

  // Harmonics 1-254 from their level values; harmonic 255 (used only at
  // level 0) has no level value of its own and stays off.
  float partialLevels[kHarmonicCount] = {};
  for (int h = 1; h < kHarmonicCount - 1; ++h) partialLevels[h] = LevelAmplitudeOrOff(values[UserShapeLevelIndex(h)]);

  // New random read offsets for the kinds built from now on (not used by the custom wave).
  for (int h = 0; h < kHarmonicCount; ++h) {
    double x = Random->Next() * 6.28 / 32767.0;
    HarmonicPhaseOffsets[h].store(TruncToInt(x) * 255, std::memory_order_relaxed);
  }

  const SharedWaveData& shared = Shared();
  double sum[kWaveSegments] = {};
  float cycle[kWaveSegments];
  ForEachLevel(
      [&](int h) {
        if (partialLevels[h] != 0.0f) AddHarmonic(sum, shared.HarmonicSines[h - 1], partialLevels[h], 0);
      },
      [&](int level) {
        for (int i = 0; i < kWaveSegments; ++i) cycle[i] = static_cast<float>(sum[i]);
        NormalizeWave(cycle, kWaveSegments);
        BuildWaveSegments(set.Levels[level], cycle, kWaveSegments, false);
      });
}

float CTLWaves::SpectrumEnvelopeAt(const float* envelope, double f) {
  double a = f > 0.0 ? (std::log(f) - 4.605170186) * 25.34608751836736 : 0.0;
  if (!(a > 0.0)) return envelope[0];
  if (a >= kSpectrumEnvelopePoints - 1) return envelope[kSpectrumEnvelopePoints - 1];
  int i = static_cast<int>(a);
  if (i > kSpectrumEnvelopePoints - 2) i = kSpectrumEnvelopePoints - 2;
  double t = a - i;
  return static_cast<float>(envelope[i] * (1.0 - t) + envelope[i + 1] * t);
}

void CTLWaves::BuildSpectrumA(const float* values, int part, int partial, int partialType, int raster, int fix,
                              int randomPhase) {
  BuildSpectrum(0, values, part, partial, partialType, raster, fix, randomPhase);
}

void CTLWaves::BuildSpectrumB(const float* values, int part, int partial, int partialType, int raster, int fix,
                              int randomPhase) {
  BuildSpectrum(1, values, part, partial, partialType, raster, fix, randomPhase);
}

void CTLWaves::BuildSpectrum(int which, const float* values, int part, int partial, int partialType, int raster,
                             int fix, int randomPhase) {
  if (values == nullptr || part < 0 || part >= kEngineParts) return;
  SpectrumPartial.store(partial, std::memory_order_relaxed);
  SpectrumPartialType.store(partialType, std::memory_order_relaxed);
  SpectrumRaster.store(raster, std::memory_order_relaxed);
  SpectrumFix.store(fix, std::memory_order_relaxed);
  SpectrumRandomPhase.store(randomPhase, std::memory_order_relaxed);

  // A raster outside its range (from a damaged file) would step the partial
  // loop backwards or not at all: clamp it first.
  int step = Clamp(raster, 0, kSpectrumRasterMax) + 1;
  int type = partialType >= 0 && partialType < kPartialTypes ? partialType : 0;
  const float* levelValues = values + (which == 0 ? kSpectrumPartialLevelsA : kSpectrumPartialLevelsB);
  const float* envelopeValues = values + (which == 0 ? kSpectrumEnvelopeA : kSpectrumEnvelopeB);

  float partialLevels[kPartialCount] = {};
  for (int p = 1; p < kPartialCount; ++p) partialLevels[p] = LevelAmplitudeOrOff(levelValues[UserShapeLevelIndex(p)]);
  float envelope[kSpectrumEnvelopePoints];
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) envelope[k] = LevelAmplitudeOrOff(envelopeValues[k]);

  const double sampleRate = SampleRate;
  const SharedWaveData& shared = Shared();
  SpectrumTableSet& set = SpectrumStorage[which][part];
  double sum[kSpectrumSegments];
  float cycle[kSpectrumSegments];
  for (int j = 0; j < kSpectrumBands; ++j) {
    // Band j: lowest fundamental lo, highest hi (the next band's lowest).
    double lo = sampleRate * std::exp2(j / 8.0) / 1024.0;
    double hi = sampleRate * std::exp2((j + 1) / 8.0) / 1024.0;
    double m = sampleRate / (2.0 * hi);
    double whole = std::trunc(m);
    int count = whole > kPartialCount - 1 ? kPartialCount - 1 : static_cast<int>(whole);
    double frac = m - whole;  // also when the count was capped

    std::memset(sum, 0, sizeof(sum));
    bool added = false;
    for (int p = 1; p <= count; p += step) {
      double a = SpectrumEnvelopeAt(envelope, p * lo) * static_cast<double>(partialLevels[p]);
      if (p == count) a *= frac;
      if (p * hi > 19000.0 || a <= 0.001) continue;
      int offset = randomPhase != 0 ? HarmonicPhaseOffsets[p].load(std::memory_order_relaxed) / 2 : 0;
      const float* wave = shared.PartialWaves[type][p - 1];
      for (int s = 0; s < kSpectrumSegments; ++s) sum[s] += a * wave[(s + offset) & (kSpectrumSegments - 1)];
      added = true;
    }
    // Nothing audible in the band: one sine cycle.
    if (!added)
      for (int s = 0; s < kSpectrumSegments; ++s) sum[s] += shared.PartialWaves[0][0][s];

    for (int s = 0; s < kSpectrumSegments; ++s) cycle[s] = static_cast<float>(sum[s]);
    NormalizeWave(cycle, kSpectrumSegments);
    BuildWaveSegments(set.Tables[j], cycle, kSpectrumSegments, false);
  }
  InterleaveSpectrum(which, part);
}

void CTLWaves::InterleaveSpectrum(int which, int part) {
  const SpectrumTableSet& set = SpectrumStorage[which][part];
  SpectrumQuadSet& quads = SpectrumQuads[part];
  const int low = which == 0 ? SpectrumQuadSet::kALow : SpectrumQuadSet::kBLow;
  const int high = which == 0 ? SpectrumQuadSet::kAHigh : SpectrumQuadSet::kBHigh;
  for (int j = 0; j < kSpectrumBands; ++j) {
    const int upper = j + 1 < kSpectrumBands ? j + 1 : j;
    for (int e = 0; e < kSpectrumSegments; ++e) {
      quads.Bands[j][e][low] = set.Tables[j][e];
      quads.Bands[j][e][high] = set.Tables[upper][e];
    }
  }
}
