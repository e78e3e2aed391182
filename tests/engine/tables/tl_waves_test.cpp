/*
 * Tests the wavetables of CTLWaves: the stored waves, the sets built per part and oscillator, and
 * the two spectrum sets of each part. A test builds a set, finds its levels or bands through a
 * registry handle or the instance's own pointers, reads one cycle back into a vector, and checks
 * the samples or the harmonic amplitudes taken from them. Builds write in place and the handle of
 * a set does not change, so a cycle has to be read before the next build if it is to be compared.
 * Phase offsets, sample rate and spectrum settings live in the instance and affect its later
 * builds, which makes the order of calls matter. The remaining tests show that instances do not
 * disturb each other, that handles die with their instance and that new sets start at zero.
 */
#include "engine/tables/tl_waves.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/table_registry.h"
#include "engine/tables/tl_shapes.h"
#include "platform/global_data.h"
#include "platform/random.h"
#include "engine/tables/table_test_helpers.h"

namespace {

// Parameter ids that select the oscillator in builds and lookups: kOsc1 addresses OscWaveSets[0]
// and kOsc2 addresses OscWaveSets[1]. An id outside the known ones, such as 999, selects no set.
constexpr int kOsc1 = 155, kOsc2 = 163, kOsc3 = 172;

// A set is named by the handle of its level 0; the other levels follow at consecutive handles, so
// adding the level number is enough.
const SegmentEntry* LevelOf(uint32_t setHandle, int level) {
  return gTableRegistry.Get<SegmentEntry>(setHandle + static_cast<uint32_t>(level));
}

// Returns a copy of the samples, so the result stays as it was when a later build overwrites the
// level.
std::vector<float> LevelCycle(uint32_t setHandle, int level) {
  return ReadCycle(LevelOf(setHandle, level), kWaveSegments);
}

double PeakOf(const std::vector<float>& v) {
  double peak = 0.0;
  for (float x : v) peak = std::fmax(peak, std::fabs(x));
  return peak;
}

// Plain trial division, so 9 is not prime here. The harmonic lists below that treat 9 like a prime
// have to name it themselves.
bool IsPrimeNumber(int h) {
  if (h < 2) return false;
  for (int d = 2; d * d <= h; ++d)
    if (h % d == 0) return false;
  return true;
}

class WavesTest : public ::testing::Test {
 protected:
  void SetUp() override { waves = std::make_unique<CTLWaves>(); }
  std::unique_ptr<CTLWaves> waves;
};

// --- Level map -------------------------------------------------------------

TEST(WaveLevelMap, ChoosesTheLevelForEveryIncrementIndex) {
  struct Range {
    int first, last;
    uint32_t level;
  };
  // The index is the increment divided by 65536, and half a cycle is index 256. A level fits when
  // its harmonic count times (last index + 1) is at most 256: level 2 with 128 harmonics gives 128
  // * 2 = 256, level 5 with 48 gives 48 * 5 = 240, and level 10 with 8 gives 8 * 32 = 256.
  // Harmonics beyond that would pass half the sample rate and fold back.
  const Range ranges[] = {{0, 0, 0},     {1, 1, 2},     {2, 3, 4},     {4, 4, 5},     {5, 7, 6},
                          {8, 9, 7},     {10, 15, 8},   {16, 20, 9},   {21, 31, 10},  {32, 41, 11},
                          {42, 63, 12},  {64, 84, 13},  {85, 127, 14}, {128, 255, 15}};
  int checked = 0;
  for (const Range& r : ranges)
    for (int i = r.first; i <= r.last; ++i, ++checked) {
      EXPECT_EQ(CTLWaves::LevelMap[i], r.level) << "index " << i;
      EXPECT_EQ(CTLWaves::LevelForIncrement(static_cast<uint32_t>(i) << 16), r.level) << "index " << i;
    }
  // The ranges do not overlap, so a gap between them would leave the count short of the map's
  // size.
  EXPECT_EQ(checked, kLevelMapSize);
  for (int i = 0; i < kLevelMapSize; ++i) EXPECT_NE(CTLWaves::LevelMap[i], 1u);
}

TEST(WaveLevelMap, TopPitchesClampToTheHighestLevelInsteadOfWrapping) {
  // An increment of half a cycle (2^24) has index 256: it must not wrap to the richest level 0.
  EXPECT_EQ(CTLWaves::LevelForIncrement(256u << 16), 15u);
  EXPECT_EQ(CTLWaves::LevelForIncrement((256u << 16) + 65535u), 15u);
  // The largest increment has index 65535, far past the map's end, while 65535 itself is still
  // index 0 because the low 16 bits are dropped.
  EXPECT_EQ(CTLWaves::LevelForIncrement(0xFFFFFFFFu), 15u);
  EXPECT_EQ(CTLWaves::LevelForIncrement(65535u), 0u);
}

TEST(WaveLevelMap, SpectrumOffsetsAreTheBandNumbers) {
  for (int j = 0; j < kSpectrumBands; ++j) EXPECT_EQ(CTLWaves::SpectrumTableOffsets[j], static_cast<uint32_t>(j));
}

TEST(WaveSines, PartialWavesOfEveryType) {
  // Type 0 is a plain sine, type 2 a sine under a sin^2 bell, and type 3 a sine whose phase is
  // swung by another sine of one cycle. Partial 128 is the extreme case, with just two segments
  // per cycle.
  for (int p : {1, 5, 128}) {
    for (int s : {0, 17, 64, 200}) {
      double w = 2.0 * M_PI * s * p / 256.0;
      EXPECT_NEAR(CTLWaves::PartialWave(0, p, s), std::sin(w), 1e-6);
      EXPECT_NEAR(CTLWaves::PartialWave(2, p, s), std::sin(w) * std::pow(std::sin(M_PI * s / 256.0), 2), 1e-6);
      EXPECT_NEAR(CTLWaves::PartialWave(3, p, s), std::sin(w + 2.0 * M_PI * std::sin(2.0 * M_PI * s / 256.0)), 1e-5);
      // Type 1 is a square that takes one of two signs. It is 1 in magnitude even at s = 0, where
      // the sine itself is 0.
      EXPECT_EQ(std::fabs(CTLWaves::PartialWave(1, p, s)), 1.0f);
    }
  }
  EXPECT_EQ(CTLWaves::PartialWave(1, 1, 10), 1.0f);
  EXPECT_EQ(CTLWaves::PartialWave(1, 1, 200), -1.0f);
  // The arguments are harmonic and segment: harmonic 256 at segment 1 is 256/512 of a cycle, where
  // the sine crosses zero, and harmonic 3 at segment 64 is 192/512 of a cycle, or 3 pi / 4.
  EXPECT_NEAR(CTLWaves::HarmonicSine(256, 1), 0.0f, 1e-6);
  EXPECT_NEAR(CTLWaves::HarmonicSine(3, 64), std::sin(3.0 * M_PI / 4.0), 1e-6);
}

// The sines are computed once per segment angle and shared: every harmonic
// and partial entry has the bits of its own formula.
TEST(WaveSines, SharedSinesGiveTheBitsOfEachEntrysFormula) {
  // These constants are rounded: 256 times the first is 3.141592655, not quite pi. Replacing them
  // with M_PI could change the last bits that this test compares.
  constexpr double kPiOver256 = 0.01227184630859375, kTwoPiOver256 = 0.0245436926171875;
  auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
  // Reducing n * h modulo the segment count leaves one angle per segment, which is why the sines
  // can be shared. Harmonic 3 at segment 200 gives 600, and 600 - 512 = 88, so it uses the sine of
  // segment 88.
  for (int h = 1; h <= kHarmonicCount; ++h)
    for (int n = 0; n < kWaveSegments; ++n)
      ASSERT_EQ(bits(CTLWaves::HarmonicSine(h, n)),
                bits(static_cast<float>(std::sin(kPiOver256 * ((n * h) % kWaveSegments)))))
          << h << " " << n;
  for (int p = 1; p <= kPartialCount; ++p)
    for (int s = 0; s < kSpectrumSegments; ++s) {
      const double w = kTwoPiOver256 * ((s * p) % kSpectrumSegments), bell = std::sin(kPiOver256 * s);
      ASSERT_EQ(bits(CTLWaves::PartialWave(0, p, s)), bits(static_cast<float>(std::sin(w)))) << p << " " << s;
      ASSERT_EQ(bits(CTLWaves::PartialWave(2, p, s)), bits(static_cast<float>(std::sin(w) * bell * bell)))
          << p << " " << s;
      // Type 3 takes its angle without the modulo. Since the constant is not exactly 2 pi / 256, a
      // reduced angle would be slightly different and could round to other bits.
      ASSERT_EQ(bits(CTLWaves::PartialWave(3, p, s)),
                bits(static_cast<float>(std::sin(kTwoPiOver256 * s * p + 6.28318531 * std::sin(kTwoPiOver256 * s)))))
          << p << " " << s;
    }
}

// --- Handles ---------------------------------------------------------------

TEST_F(WavesTest, TableSetsAreConsecutiveHandlesOfTheirLevels) {
  for (int kind = 0; kind < kStoredWaveCount; ++kind) {
    // Part 3 and oscillator 1 are arbitrary here: for a stored kind the lookup leads to the
    // process-wide set, not to one owned by the part.
    uint32_t h = waves->GetTableSet(3, kOsc1, kind);
    for (int l = 0; l < kWaveLevels; ++l) EXPECT_EQ(LevelOf(h, l), waves->FixedWaves[kind]->Levels[l]);
  }
  for (int o = 0; o < 3; ++o)
    for (int p : {0, 7, 15}) {
      // Kind 30 is one of the computed kinds, so the handle leads to the set that belongs to this
      // part and oscillator.
      uint32_t h = waves->GetTableSet(p, kOscWaveParameterIds[o], 30);
      for (int l = 0; l < kWaveLevels; ++l) EXPECT_EQ(LevelOf(h, l), waves->OscWaveSets[o][p]->Levels[l]);
    }
  for (int p : {0, 9, 15}) {
    uint32_t a = waves->GetSpectrumSetHandle(p, 0), b = waves->GetSpectrumSetHandle(p, 1);
    for (int j = 0; j < kSpectrumBands; ++j) {
      EXPECT_EQ(gTableRegistry.Get<SegmentEntry>(a + CTLWaves::SpectrumTableOffsets[j]), waves->SpectrumSetsA[p]->Tables[j]);
      EXPECT_EQ(gTableRegistry.Get<SegmentEntry>(b + CTLWaves::SpectrumTableOffsets[j]), waves->SpectrumSetsB[p]->Tables[j]);
    }
  }
  // Handles never fall into the reserved range.
  EXPECT_GE(waves->GetDefaultTableHandle(), CTableRegistry::kFirstHandle);
}

TEST_F(WavesTest, GetTableSetFallsBackToTheSawtooth) {
  uint32_t saw = waves->GetDefaultTableHandle();
  EXPECT_EQ(LevelOf(saw, 0), waves->FixedWaves[kWaveSawtooth]->Levels[0]);
  EXPECT_EQ(waves->GetTableSet(0, kOsc1, 0), saw);
  EXPECT_EQ(waves->GetTableSet(0, kOsc1, -1), saw);  // a negative kind from a file
  EXPECT_EQ(waves->GetTableSet(0, kOsc1, -70000), saw);
  EXPECT_EQ(waves->GetTableSet(0, 999, 30), saw);   // not a wave parameter
  EXPECT_EQ(waves->GetTableSet(16, kOsc1, 30), saw);
  EXPECT_EQ(waves->GetTableSet(-1, kOsc2, 30), saw);
  EXPECT_NE(waves->GetTableSet(0, kOsc1, 30), waves->GetTableSet(0, kOsc2, 30));
  // For kinds that are not stored, the handle depends on part and oscillator but not on the kind.
  // Switching from kind 30 to 64 changes what a build writes, not where a reader looks.
  EXPECT_EQ(waves->GetTableSet(0, kOsc1, 30), waves->GetTableSet(0, kOsc1, 64));
  // Spectrum sets have no fallback: a part or set number out of range gives handle 0 instead of
  // the sawtooth.
  EXPECT_EQ(waves->GetSpectrumSetHandle(16, 0), 0u);
  EXPECT_EQ(waves->GetSpectrumSetHandle(0, 2), 0u);
}

TEST(WavesLifetime, HandlesOfADeletedInstanceNoLongerDecode) {
  auto waves = std::make_unique<CTLWaves>();
  uint32_t osc = waves->GetTableSet(2, kOsc3, 40);
  uint32_t spectrum = waves->GetSpectrumSetHandle(2, 1);
  uint32_t shape = waves->UserShapes.GetCurveHandle(2);
  uint32_t saw = waves->GetDefaultTableHandle();
  // Makes sure the handle decoded before the deletion, so that the nullptr after it is a real
  // change.
  ASSERT_NE(gTableRegistry.Decode(osc), nullptr);
  waves.reset();
  EXPECT_EQ(gTableRegistry.Decode(osc), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(spectrum), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(shape), nullptr);
  EXPECT_NE(gTableRegistry.Decode(saw), nullptr);  // the stored sets are process-wide
}

// --- Stored sets -----------------------------------------------------------

TEST_F(WavesTest, StoredSetsHoldTheirShapes) {
  const WaveTableSet* const* fixed = waves->FixedWaves;
  std::vector<float> saw0 = ReadCycle(fixed[kWaveSawtooth]->Levels[0], kWaveSegments);
  // (The wrapping entry 511 is steep, so its absolute-coordinate line loses a little precision.)
  for (int i : {0, 1, 255, 256, 511}) EXPECT_NEAR(saw0[i], 1.0 - (2.0 * i + 1.0) / 512.0, 2e-4);

  std::vector<float> parabolic = ReadCycle(fixed[kWaveParabolic]->Levels[0], kWaveSegments);
  EXPECT_NEAR(parabolic[0], -0.666, 0.002);
  EXPECT_NEAR(parabolic[256], 0.334, 0.002);

  std::vector<float> square0 = ReadCycle(fixed[kWaveSquare]->Levels[0], kWaveSegments);
  EXPECT_FLOAT_EQ(square0[0], 0.75f);
  EXPECT_FLOAT_EQ(square0[255], 0.75f);
  EXPECT_FLOAT_EQ(square0[256], -0.75f);
  EXPECT_FLOAT_EQ(square0[511], -0.75f);
  // The segment before the middle ramps between the two halves.
  EXPECT_NEAR(LookupPhase(fixed[kWaveSquare]->Levels[0], 255u * 65536u + 32768u), 0.0f, 1e-3);

  for (int l = 0; l < kWaveLevels; ++l) {
    std::vector<float> sine = ReadCycle(fixed[kWaveSine]->Levels[l], kWaveSegments);
    for (int i = 0; i < kWaveSegments; i += 37) EXPECT_NEAR(sine[i], std::sin(2.0 * M_PI * i / 512.0), 1e-5);
    // Level 0 is left out because it does not peak at 1: the sawtooth reaches 1 - 1/512 = 0.998
    // there, and the square stays at 0.75.
    if (l > 0) {
      EXPECT_NEAR(PeakOf(ReadCycle(fixed[kWaveSawtooth]->Levels[l], kWaveSegments)), 1.0, 1e-5);
    }
    EXPECT_NEAR(PeakOf(ReadCycle(fixed[kWaveTriangle]->Levels[l], kWaveSegments)), 1.0, 1e-5);
    if (l > 0) {
      EXPECT_NEAR(PeakOf(ReadCycle(fixed[kWaveSquare]->Levels[l], kWaveSegments)), 1.0, 1e-5);
    }
    std::vector<float> p = ReadCycle(fixed[kWaveParabolic]->Levels[l], kWaveSegments);
    auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    // The parabolic wave is scaled by its whole swing rather than its peak: level 0 runs from
    // about -0.666 to 0.334, a distance of 1.
    EXPECT_NEAR(*hi - *lo, 1.0, 1e-5) << "level " << l;
  }
  // Level 5 of the sawtooth: 48 harmonics of 1/h, divided by the peak.
  std::vector<double> series(kWaveSegments, 0.0);
  // Builds the expected samples independently of the table code. Dividing by the peak found over
  // the same 512 points repeats the normalisation of the stored level.
  for (int i = 0; i < kWaveSegments; ++i)
    for (int h = 1; h <= 48; ++h) series[i] += std::sin(2.0 * M_PI * h * i / 512.0) / h;
  double peak = 0.0;
  for (double v : series) peak = std::fmax(peak, std::fabs(v));
  std::vector<float> saw5 = ReadCycle(fixed[kWaveSawtooth]->Levels[5], kWaveSegments);
  for (int i = 0; i < kWaveSegments; i += 7) EXPECT_NEAR(saw5[i], series[i] / peak, 0.0005);
}

TEST_F(WavesTest, SegmentsJoinNeighbouringSamplesAndWrap) {
  const SegmentEntry* level = waves->FixedWaves[kWaveTriangle]->Levels[3];
  std::vector<float> cycle = ReadCycle(level, kWaveSegments);
  for (int i : {0, 100, 510, 511}) {
    // The last segment runs from sample 511 back to sample 0, so the neighbour is taken modulo the
    // cycle length. Without a joined end the oscillator would jump once per cycle.
    float next = cycle[(i + 1) % kWaveSegments];
    EXPECT_NEAR(LookupPhase(level, i * 65536u + 32768u), 0.5f * (cycle[i] + next), 1e-4);
    // Step 65535 is the last one inside the segment and lies 1/65536 short of the next sample,
    // which is why the check allows a small tolerance.
    EXPECT_NEAR(LookupPhase(level, i * 65536u + 65535u), next, 1e-4);
  }
}

// --- Band limiting ---------------------------------------------------------

struct KindCase {
  const char* name;
  int kind;
  // Describes the kind alone. The limit set by a level's harmonic count is applied separately in
  // ExpectBandLimited, so one predicate serves all levels.
  std::function<bool(int)> allowed;  // harmonics the kind may hold at all
};

const std::vector<KindCase>& KindCases() {
  static const std::vector<KindCase> cases = {
      {"Formant 1", 5, [](int) { return true; }},
      {"Formant 12", 16, [](int) { return true; }},
      {"VocSource", 17, [](int h) { return h <= 128; }},
      {"VocFilter", 18, [](int h) { return h <= 128; }},
      {"Vocal A", 19, [](int h) { return h <= 47; }},
      {"Vocal E", 20, [](int h) { return h <= 26 && h != 9; }},
      {"Vocal O", 22, [](int h) { return h <= 8 || (h >= 21 && h <= 26); }},
      {"Vocal U", 23, [](int h) { return h <= 6 || h == 12 || h == 13 || (h >= 19 && h <= 23); }},
      {"Add 3", 24, [](int h) { return h % 3 == 1; }},
      {"Add 5", 25, [](int h) { return h % 4 == 1; }},
      {"Octave", 26, [](int h) { return (h & (h - 1)) == 0; }},
      {"Quint", 27, [](int h) { return h == 1 || h == 3 || h == 6 || h == 12 || h == 24 || h == 48 || h == 96 || h == 192; }},
      {"Prime 1", 28,
       [](int h) { return h == 3 || h == 7 || h == 9 || h == 11 || h == 13 || h == 17 || h == 19 || h == 23 || h == 29; }},
      {"Prime 2", 29, [](int h) { return h == 3 || h == 5 || h == 7 || h == 9 || (h >= 11 && IsPrimeNumber(h)); }},
      {"not Prime", 30,
       [](int h) {
         // 233 is a prime that this kind may hold, so it has to be let through before the prime
         // test below. 128 is the opposite case: it is not prime, yet it must be silent.
         if (h == 233) return true;
         return !(h == 2 || h == 3 || h == 5 || h == 7 || h == 9 || h == 128 || (h >= 11 && IsPrimeNumber(h)));
       }},
      {"ResoPulse 1", 31, [](int) { return true; }},
      {"Slope 1", 43, [](int) { return true; }},
      {"Slope 12", 54, [](int h) { return h == 1; }},
      {"NegSlope 9", 63, [](int) { return true; }},
  };
  return cases;
}

// Checks one level: no energy outside `allowed` or above the level's harmonic
// count, and real energy in some allowed harmonic when there is one.
void ExpectBandLimited(const std::vector<float>& cycle, int harmonics, const std::function<bool(int)>& allowed,
                       const std::string& what) {
  // The index into amp is the harmonic number, with the constant part at 0. A forbidden harmonic
  // fails by itself, but among the allowed ones only the strongest is checked, so a single missing
  // harmonic goes unnoticed here; tests that care about one check its amplitude directly.
  std::vector<double> amp = HarmonicAmplitudes(cycle);
  EXPECT_LT(amp[0], 1e-4) << what << ": DC";
  bool any = false;
  double strongest = 0.0;
  for (int h = 1; h < static_cast<int>(amp.size()); ++h) {
    bool may = h <= harmonics && allowed(h);
    any = any || may;
    if (may) strongest = std::fmax(strongest, amp[h]);
    if (!may) {
      EXPECT_LT(amp[h], 2e-5) << what << ": harmonic " << h;
    }
  }
  if (any) {
    EXPECT_GT(strongest, 2e-3) << what;
  } else {
    // Happens when the level's count lies below the kind's lowest harmonic. "Prime 1" starts at
    // harmonic 3, so a level of one or two harmonics leaves it nothing to play.
    EXPECT_LT(PeakOf(cycle), 1e-6) << what << ": nothing may sound, so the cycle is silent";
  }
}

TEST_F(WavesTest, ComputedKindsHoldOnlyTheirHarmonicsUpToTheLevelsCount) {
  for (const KindCase& c : KindCases()) {
    // The kinds are built one after another into the same set, so each cycle must be read before
    // the next kind overwrites it.
    waves->BuildWave(4, c.kind, kOsc2);
    uint32_t set = waves->GetTableSet(4, kOsc2, c.kind);
    for (int l = 0; l < kWaveLevels; ++l) {
      std::vector<float> cycle = LevelCycle(set, l);
      std::string what = std::string(c.name) + " level " + std::to_string(l);
      // Level 0 of the formant kinds keeps steps, which are not band-limited.
      if (!(c.kind < 17 && l == 0)) ExpectBandLimited(cycle, kLevelHarmonics[l], c.allowed, what);
      double peak = PeakOf(cycle);
      // A silent cycle has no peak to scale, so a peak of exactly 0 is accepted. Whether silence
      // is right was decided by the band-limit check above.
      if (peak > 0.0) {
        EXPECT_NEAR(peak, 1.0, 0.02) << what;  // normalised
      }
    }
  }
}

TEST_F(WavesTest, StoredSetsAreBandLimited) {
  auto odd = [](int h) { return (h & 1) == 1; };
  auto all = [](int) { return true; };
  auto first = [](int h) { return h == 1; };
  // Starts at level 1 because level 0 of the sawtooth and the square is drawn directly, as a line
  // and as two flat halves, and so is not limited to a number of harmonics.
  for (int l = 1; l < kWaveLevels; ++l) {
    std::string level = " level " + std::to_string(l);
    ExpectBandLimited(LevelCycle(waves->GetTableSet(0, kOsc1, kWaveSawtooth), l), kLevelHarmonics[l], all, "saw" + level);
    ExpectBandLimited(LevelCycle(waves->GetTableSet(0, kOsc1, kWaveSquare), l), kLevelHarmonics[l], odd, "square" + level);
    ExpectBandLimited(LevelCycle(waves->GetTableSet(0, kOsc1, kWaveTriangle), l), kLevelHarmonics[l], odd, "tri" + level);
  }
  for (int l = 0; l < kWaveLevels; ++l) {
    std::vector<double> amp = HarmonicAmplitudes(LevelCycle(waves->GetTableSet(0, kOsc1, kWaveSine), l));
    EXPECT_NEAR(amp[1], 1.0, 1e-4);
    // The sine is the same at every level, so a fixed limit of 255 is passed and the predicate
    // alone narrows it to harmonic 1.
    ExpectBandLimited(LevelCycle(waves->GetTableSet(0, kOsc1, kWaveSine), l), 255, first, "sine");
  }
}

TEST_F(WavesTest, FormantAmplitudesFollowTheirSeries) {
  // "Formant 1": harmonic h at 1/(h - 0.5); "ResoPulse 1": 1/(h - 0.5) + 0.5.
  waves->BuildWave(0, 5, kOsc1);
  waves->BuildWave(0, 31, kOsc2);
  std::vector<double> formant = HarmonicAmplitudes(LevelCycle(waves->GetTableSet(0, kOsc1, 5), 10));
  std::vector<double> pulse = HarmonicAmplitudes(LevelCycle(waves->GetTableSet(0, kOsc2, 31), 10));
  for (int h = 2; h <= 8; ++h) {
    // Ratios to harmonic 1 cancel the unknown factor of the normalisation. For h = 2 the formant
    // gives 0.5 / 1.5 = 0.333. The pulse has 1/0.5 + 0.5 = 2.5 at harmonic 1, so its ratio is
    // (0.667 + 0.5) / 2.5 = 0.467.
    EXPECT_NEAR(formant[h] / formant[1], 0.5 / (h - 0.5), 1e-3) << h;
    EXPECT_NEAR(pulse[h] / pulse[1], (1.0 / (h - 0.5) + 0.5) / 2.5, 1e-3) << h;
  }
}

TEST_F(WavesTest, PrimeOneBelowTwentyNineHarmonicsUsesOnlyTheListedOnesUpToTheCount) {
  waves->BuildWave(1, 28, kOsc3);
  std::vector<double> amp = HarmonicAmplitudes(LevelCycle(waves->GetTableSet(1, kOsc3, 28), 7));  // 24 harmonics
  for (int h : {3, 7, 9, 11, 13, 17, 19, 23}) EXPECT_GT(amp[h], 0.1) << h;
  // 29 belongs to the kind's list but lies above the 24 harmonics of this level, so it must be
  // cut, while 23 still sounds.
  EXPECT_LT(amp[29], 1e-5);
  // Equal amplitudes.
  EXPECT_NEAR(amp[23] / amp[3], 1.0, 1e-3);
}

TEST_F(WavesTest, FormantLevelZeroKeepsRisingEdgesAsSteps) {
  waves->BuildWave(2, 5, kOsc1);
  uint32_t set = waves->GetTableSet(2, kOsc1, 5);
  for (int l : {0, 1}) {
    const SegmentEntry* table = LevelOf(set, l);
    std::vector<float> cycle = ReadCycle(table, kWaveSegments);
    int steep = 0;
    for (int i = 0; i < kWaveSegments; ++i) {
      float rise = cycle[(i + 1) % kWaveSegments] - cycle[i];
      // Skips falling and gentle segments, because only steep rises are kept as steps on level 0.
      if (rise < 0.1f) continue;
      ++steep;
      float endOfSegment = LookupPhase(table, i * 65536u + 65535u);
      if (l == 0)
        EXPECT_FLOAT_EQ(endOfSegment, cycle[i]) << "level 0 holds the step until the next sample";
      else
        EXPECT_NEAR(endOfSegment, cycle[(i + 1) % kWaveSegments], 1e-3) << "level 1 ramps";
    }
    // Without at least one steep rise the loop would have checked nothing and the test would pass
    // empty.
    EXPECT_GT(steep, 0) << "level " << l;
  }
}

TEST_F(WavesTest, BuildWaveLeavesTheSetAloneForStoredCustomAndSampleKinds) {
  // Fills the set with a computed wave first, so that a stray write by one of the calls below
  // would change something visible.
  waves->BuildWave(5, 40, kOsc1);
  const WaveTableSet* set = waves->OscWaveSets[0][5];
  std::vector<SegmentEntry> before(&set->Levels[0][0], &set->Levels[0][0] + kWaveLevels * kWaveSegments);
  // 0 to 4 are the stored kinds, 64 is a custom and 65 a sample kind, and -1 and 1000 lie outside
  // the known range. None of them may write to the set.
  for (int kind : {0, 1, 2, 3, 4, 64, 65, -1, 1000}) waves->BuildWave(5, kind, kOsc1);
  waves->BuildWave(5, 30, 999);  // not a wave parameter
  waves->BuildWave(16, 30, kOsc1);
  EXPECT_EQ(std::memcmp(before.data(), set, sizeof(WaveTableSet)), 0);
  // The stored sawtooth is never written by a build for an unknown id.
  std::vector<float> saw0 = ReadCycle(waves->FixedWaves[0]->Levels[0], kWaveSegments);
  EXPECT_NEAR(saw0[0], 1.0 - 1.0 / 512.0, 1e-5);
}

// --- Custom wave -----------------------------------------------------------

TEST_F(WavesTest, CustomWaveWithEveryLevelOffIsSilent) {
  // Both 0 and 2 mean that a harmonic is off; they must give exact silence, not a very small
  // amplitude.
  for (float off : {0.0f, 2.0f}) {
    std::vector<float> values(kCustomWaveValueCount, off);
    waves->BuildWave(6, 30, kOsc2);  // something audible first
    waves->BuildCustomWave(values.data(), 6, kOsc2);
    for (int l = 0; l < kWaveLevels; ++l)
      for (int i = 0; i < kWaveSegments; ++i) {
        // With slope and intercept both exactly 0, the output is 0 between the samples too, not
        // just at them.
        EXPECT_EQ(waves->OscWaveSets[1][6]->Levels[l][i].Slope, 0.0f);
        ASSERT_EQ(waves->OscWaveSets[1][6]->Levels[l][i].Intercept, 0.0f);
      }
  }
}

TEST_F(WavesTest, CustomWaveLevelsControlTheirHarmonicGroups) {
  std::vector<float> values(kCustomWaveValueCount, 0.0f);
  values[1] = 127.0f;   // harmonic 1 at 1.0
  values[33] = 106.0f;  // harmonics 33 and 34 at 10^(3*106/127 - 3)
  waves->BuildCustomWave(values.data(), 0, kOsc3);
  uint32_t set = waves->GetTableSet(0, kOsc3, kWaveCustom);
  // 3 * 106 / 127 - 3 is -0.496, so the expected amplitude is 10^-0.496, about 0.319 of harmonic
  // 1.
  double expected = std::pow(10.0, 3.0 * 106.0 / 127.0 - 3.0);
  std::vector<double> amp = HarmonicAmplitudes(LevelCycle(set, 2));  // 128 harmonics
  EXPECT_NEAR(amp[33] / amp[1], expected, 1e-3);
  EXPECT_NEAR(amp[34] / amp[1], expected, 1e-3);
  ExpectBandLimited(LevelCycle(set, 2), 128, [](int h) { return h == 1 || h == 33 || h == 34; }, "custom");
  // Below 33 harmonics only the fundamental is left: a pure sine.
  ExpectBandLimited(LevelCycle(set, 10), 8, [](int h) { return h == 1; }, "custom level 10");
}

TEST_F(WavesTest, CustomWaveNeverSoundsHarmonic255) {
  // Level 79 controls harmonics 247-254; harmonic 255 has no level of its own
  // and must stay silent whatever was built before.
  std::vector<float> values(kCustomWaveValueCount, 0.0f);
  std::vector<float> loud(kCustomWaveValueCount, 127.0f);
  // The loud build leaves every level at full strength first, so amplitudes carried over from it
  // would show up in the quiet build that follows.
  waves->BuildCustomWave(loud.data(), 1, kOsc1);
  values[79] = 127.0f;
  waves->BuildCustomWave(values.data(), 1, kOsc1);
  std::vector<double> amp = HarmonicAmplitudes(LevelCycle(waves->GetTableSet(1, kOsc1, kWaveCustom), 0));
  // Value 79 drives eight harmonics of equal strength. With the peak scaled to 1, each must be at
  // least about 1/8, so 0.05 leaves a clear margin.
  for (int h = 247; h <= 254; ++h) EXPECT_GT(amp[h], 0.05) << h;
  EXPECT_LT(amp[255], 1e-5);
  // Harmonic 246 belongs to the group just below, whose value is 0, so this checks the lower edge
  // of the last group.
  EXPECT_LT(amp[246], 1e-5);
}

TEST_F(WavesTest, CustomWaveDrawsNewPhaseOffsetsForTheKindsBuiltAfterIt) {
  EXPECT_EQ(waves->HarmonicPhaseOffsets[1].load(), 0);
  waves->BuildWave(3, 26, kOsc1);  // "Octave" uses the offsets
  waves->BuildWave(3, 5, kOsc2);   // "Formant 1" does not
  std::vector<float> octaveBefore = LevelCycle(waves->GetTableSet(3, kOsc1, 26), 4);
  std::vector<float> formantBefore = LevelCycle(waves->GetTableSet(3, kOsc2, 5), 4);

  CRandom random;  // the instance's generator, as its parameter interface attaches it
  // The build below draws from this very object, as the later call to Next() shows, so it must
  // stay alive while the custom wave is built.
  waves->UseRandom(&random);
  std::vector<float> values(kCustomWaveValueCount, 100.0f);
  waves->BuildCustomWave(values.data(), 3, kOsc3);
  // trunc(rand() * 6.28 / 32767) * 255 for the first draws 41, 18467, 6334, 26500.
  EXPECT_EQ(waves->HarmonicPhaseOffsets[0].load(), 0);
  // 18467 * 6.28 / 32767 is 3.54, cut to 3, so the offset is 765. The first draw, 41, gives 0.008
  // and so 0; 6334 gives 1.21 and so 1; 26500 gives 5.08 and so 5.
  EXPECT_EQ(waves->HarmonicPhaseOffsets[1].load(), 3 * 255);
  EXPECT_EQ(waves->HarmonicPhaseOffsets[2].load(), 1 * 255);
  EXPECT_EQ(waves->HarmonicPhaseOffsets[3].load(), 5 * 255);
  EXPECT_EQ(random.Next(), 26362) << "the build drew 256 numbers from the attached generator";

  // New offsets do not alter sets that already exist, so both kinds are built again. The custom
  // wave went to the third oscillator and left these two sets alone.
  waves->BuildWave(3, 26, kOsc1);
  waves->BuildWave(3, 5, kOsc2);
  std::vector<float> octaveAfter = LevelCycle(waves->GetTableSet(3, kOsc1, 26), 4);
  std::vector<float> formantAfter = LevelCycle(waves->GetTableSet(3, kOsc2, 5), 4);
  // Exact equality is meant here: without phase offsets the same kind must give the same samples
  // again.
  EXPECT_EQ(formantAfter, formantBefore);
  EXPECT_NE(octaveAfter, octaveBefore);
  // Same harmonics, other phases.
  ExpectBandLimited(octaveAfter, kLevelHarmonics[4], [](int h) { return (h & (h - 1)) == 0; }, "octave");
}

TEST(WavesInstances, PhaseOffsetsBelongToTheirInstance) {
  auto a = std::make_unique<CTLWaves>();
  auto b = std::make_unique<CTLWaves>();
  b->BuildWave(0, 27, kOsc1);
  std::vector<float> before = ReadCycle(b->OscWaveSets[0][0]->Levels[3], kWaveSegments);
  std::vector<float> values(kCustomWaveValueCount, 90.0f);
  // This build draws new offsets for the first instance. The offsets of the second must stay 0,
  // and its wave must come out the same when it is built again.
  a->BuildCustomWave(values.data(), 0, kOsc1);
  for (int h = 0; h < kHarmonicCount; ++h) EXPECT_EQ(b->HarmonicPhaseOffsets[h].load(), 0);
  b->BuildWave(0, 27, kOsc1);
  EXPECT_EQ(ReadCycle(b->OscWaveSets[0][0]->Levels[3], kWaveSegments), before);
}

TEST(WavesInstances, ConcurrentBuildsOfTwoInstancesDoNotDisturbEachOther) {
  auto reference = std::make_unique<CTLWaves>();
  reference->BuildWave(0, 30, kOsc1);
  reference->BuildWave(0, 19, kOsc2);
  auto a = std::make_unique<CTLWaves>();
  auto b = std::make_unique<CTLWaves>();
  auto work = [](CTLWaves* w, int kind, int id) {
    // Repeating the build makes it likely that the two threads overlap, so scratch memory shared
    // between instances would have a chance to spoil a result.
    for (int k = 0; k < 20; ++k) w->BuildWave(0, kind, id);
  };
  std::thread ta(work, a.get(), 30, kOsc1);
  std::thread tb(work, b.get(), 19, kOsc2);
  // Both threads must have finished before their sets are compared, as the builds write to them in
  // place.
  ta.join();
  tb.join();
  EXPECT_EQ(std::memcmp(a->OscWaveSets[0][0], reference->OscWaveSets[0][0], sizeof(WaveTableSet)), 0);
  EXPECT_EQ(std::memcmp(b->OscWaveSets[1][0], reference->OscWaveSets[1][0], sizeof(WaveTableSet)), 0);
}

// --- Spectrum sets ---------------------------------------------------------

class SpectrumTest : public WavesTest {
 protected:
  void SetUp() override {
    // The base class creates the instance and has to run first. The values are a whole part
    // record, because the spectrum builds find envelopes and partial levels at fixed offsets
    // inside it.
    WavesTest::SetUp();
    values.assign(kPartRecordWords, 0.0f);
  }
  std::vector<float> Band(int part, int which, int j) {
    const SpectrumTableSet* set = which == 0 ? waves->SpectrumSetsA[part] : waves->SpectrumSetsB[part];
    return ReadCycle(set->Tables[j], kSpectrumSegments);
  }
  std::vector<float> values;
};

TEST_F(SpectrumTest, AllPartialsOffGiveOneSineCycleInEveryBand) {
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  // After the values and the part come the partial, the partial type, the raster, the fix and the
  // random phase settings, in that order.
  waves->BuildSpectrumA(values.data(), 5, 0, 0, 0, 0, 0);
  for (int j = 0; j < kSpectrumBands; ++j) {
    std::vector<float> band = Band(5, 0, j);
    for (int s = 0; s < kSpectrumSegments; s += 5)
      ASSERT_NEAR(band[s], std::sin(2.0 * M_PI * s / 256.0), 1e-4) << "band " << j << " sample " << s;
  }
}

TEST_F(SpectrumTest, BandsHoldOnlyThePartialsTheirPitchAllows) {
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) {
    values[kSpectrumEnvelopeB + k] = 127.0f;
  }
  for (int i = 1; i < 80; ++i) values[kSpectrumPartialLevelsB + i] = 127.0f;
  for (int raster : {0, 2}) {
    waves->BuildSpectrumB(values.data(), 1, 0, 0, raster, 0, 0);
    for (int j : {0, 20, 40, 63}) {
      // The upper edge of band j, which rises by an eighth of an octave per band: about 47 Hz for
      // band 0, 1503 Hz for band 40 and 11025 Hz for band 63. Limits are taken at this edge
      // because it is the highest pitch that plays the band.
      double hi = 44100.0 * std::exp2((j + 1) / 8.0) / 1024.0;
      int count = std::min(127, static_cast<int>(44100.0 / (2.0 * hi)));
      // Two limits apply, half the sample rate and 19 kHz. In band 40 the first allows 14 partials
      // and the second 12. A raster of r keeps one partial in r + 1, so raster 2 leaves 1, 4, 7
      // and so on.
      auto allowed = [&](int p) { return p <= count && p * hi <= 19000.0 && (p - 1) % (raster + 1) == 0; };
      ExpectBandLimited(Band(1, 1, j), 128, allowed, "band " + std::to_string(j));
    }
  }
}

TEST_F(SpectrumTest, TheLastPartialOfABandIsScaledByTheFractionEvenWhenCapped) {
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  // Partials 123-126 share one level, 127 and 128 the next.
  values[kSpectrumPartialLevelsA + UserShapeLevelIndex(125)] = 127.0f;
  values[kSpectrumPartialLevelsA + UserShapeLevelIndex(127)] = 127.0f;
  waves->BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
  // Band 0: 44100 / (2 hi) = 469.5..., capped at 127 partials; the fraction is still 0.5...
  double hi = 44100.0 * std::exp2(1.0 / 8.0) / 1024.0;
  // The sample rate cancels out, leaving 512 / 2^(1/8) = 469.506. Partial 127 therefore has about
  // 0.506 of the strength of partial 125, although both levels are 127.
  double m = 44100.0 / (2.0 * hi);
  std::vector<double> amp = HarmonicAmplitudes(Band(0, 0, 0));
  EXPECT_NEAR(amp[127] / amp[125], m - std::trunc(m), 1e-3);
  EXPECT_NEAR(amp[126] / amp[125], 1.0, 1e-4);
}

TEST_F(SpectrumTest, ARasterOutOfRangeIsClampedAndTheBuildEnds) {
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  for (int i = 1; i < 80; ++i) values[kSpectrumPartialLevelsA + i] = 120.0f;
  waves->BuildSpectrumA(values.data(), 2, 0, 0, 0, 0, 0);
  std::vector<float> rasterZero = Band(2, 0, 10);
  // The step between partials is the raster plus 1, so an unclamped -1 would give a step of 0 and
  // a loop that never advances. The last value is the smallest int, written as a difference
  // because 2147483648 does not fit an int.
  for (int raster : {-1, -5, -2147483647 - 1}) {
    waves->BuildSpectrumA(values.data(), 2, 0, 0, raster, 0, 0);
    EXPECT_EQ(Band(2, 0, 10), rasterZero) << raster;
    EXPECT_EQ(waves->SpectrumRaster.load(), raster);  // the setting itself is kept as given
  }
  waves->BuildSpectrumA(values.data(), 2, 0, 0, 32, 0, 0);
  std::vector<float> rasterTop = Band(2, 0, 0);
  waves->BuildSpectrumA(values.data(), 2, 0, 0, 1000, 0, 0);
  EXPECT_EQ(Band(2, 0, 0), rasterTop);
}

TEST_F(SpectrumTest, PartialTypesOutOfRangeCountAsAdditive) {
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  for (int i = 1; i < 80; ++i) values[kSpectrumPartialLevelsA + i] = 110.0f;
  waves->BuildSpectrumA(values.data(), 3, 0, 0, 0, 0, 0);
  std::vector<float> additive = Band(3, 0, 30);
  for (int type : {4, 99, -1}) {
    waves->BuildSpectrumA(values.data(), 3, 0, type, 0, 0, 0);
    EXPECT_EQ(Band(3, 0, 30), additive) << type;
  }
  // A valid type must change the band; otherwise the equal results above would only show that the
  // type is ignored.
  waves->BuildSpectrumA(values.data(), 3, 0, 1, 0, 0, 0);
  EXPECT_NE(Band(3, 0, 30), additive);
}

TEST_F(SpectrumTest, BuildsStoreTheirSettingsAndTouchOnlyTheirOwnSet) {
  for (int i = 1; i < 80; ++i) values[kSpectrumPartialLevelsA + i] = 120.0f;
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  // Only the values of set A are filled, so set B sees its partials as off and becomes a plain
  // sine. The build of A that follows must leave that sine alone.
  waves->BuildSpectrumB(values.data(), 4, 0, 0, 0, 0, 0);  // B reads its own (silent) ids
  waves->BuildSpectrumA(values.data(), 4, 7, 2, 3, 1, 1);
  // The settings are stored once per instance, not per part or set, so the build of A has replaced
  // the zeros that the build of B stored.
  EXPECT_EQ(waves->SpectrumPartial.load(), 7);
  EXPECT_EQ(waves->SpectrumPartialType.load(), 2);
  EXPECT_EQ(waves->SpectrumRaster.load(), 3);
  EXPECT_EQ(waves->SpectrumFix, 1);
  EXPECT_EQ(waves->SpectrumRandomPhase, 1);
  std::vector<float> b = Band(4, 1, 12);
  for (int s = 0; s < kSpectrumSegments; s += 9) EXPECT_NEAR(b[s], std::sin(2.0 * M_PI * s / 256.0), 1e-4);
  for (int p = 0; p < kEngineParts; ++p)
    if (p != 4) {
      EXPECT_EQ(PeakOf(Band(p, 0, 12)), 0.0) << "part " << p;
    }
  // Null values and a part out of range must simply return; nothing is compared after these two
  // calls.
  waves->BuildSpectrumA(nullptr, 4, 0, 0, 0, 0, 0);
  waves->BuildSpectrumA(values.data(), 16, 0, 0, 0, 0, 0);
}

TEST(SpectrumEnvelope, InterpolatesBetweenPointsAndHoldsTheEnds) {
  std::vector<float> env(kSpectrumEnvelopePoints);
  // With each point holding its own index, the result reads directly as a position in the
  // envelope.
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) env[k] = static_cast<float>(k);
  EXPECT_FLOAT_EQ(CTLWaves::SpectrumEnvelopeAt(env.data(), 50.0), 0.0f);
  EXPECT_FLOAT_EQ(CTLWaves::SpectrumEnvelopeAt(env.data(), 0.0), 0.0f);
  EXPECT_FLOAT_EQ(CTLWaves::SpectrumEnvelopeAt(env.data(), -3.0), 0.0f);
  EXPECT_NEAR(CTLWaves::SpectrumEnvelopeAt(env.data(), 100.0), 0.0f, 1e-5);
  // Point 0 is at 100 Hz and point 127 at about 15000 Hz, since 100 * e^(127 / 25.346) is close to
  // 15000. At 20000 Hz the position would be 134, so the last point is held.
  EXPECT_FLOAT_EQ(CTLWaves::SpectrumEnvelopeAt(env.data(), 20000.0), 127.0f);
  // 25.346 points per e-fold: 200 Hz is point ln(2) * 25.346 = 17.57.
  EXPECT_NEAR(CTLWaves::SpectrumEnvelopeAt(env.data(), 200.0), std::log(2.0) * 25.34608751836736, 1e-3);
}

TEST_F(SpectrumTest, SampleRateMovesTheBands) {
  // Band 40 keeps 14 partials at any rate, but only those up to 19 kHz sound:
  // 12 at 44.1 kHz (hi = 1503 Hz), 5 at 96 kHz (hi = 3272 Hz).
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = 127.0f;
  for (int i = 1; i < 80; ++i) values[kSpectrumPartialLevelsA + i] = 127.0f;
  for (uint32_t rate : {44100u, 96000u}) {
    waves->SetSampleRate(rate);
    waves->BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
    double hi = rate * std::exp2(41 / 8.0) / 1024.0;
    // The band edge grows with the rate while the 19 kHz limit stays, so fewer partials remain at
    // 96 kHz: 19000 / 3272 is 5.8, cut to 5.
    int top = static_cast<int>(19000.0 / hi);
    ExpectBandLimited(Band(0, 0, 40), 128, [&](int p) { return p <= top; }, "rate " + std::to_string(rate));
    std::vector<double> amp = HarmonicAmplitudes(Band(0, 0, 40));
    EXPECT_GT(amp[top], 0.05);
  }
  // A rate of 0 is refused: the last rate stays.
  waves->SetSampleRate(44100);
  waves->SetSampleRate(0);
  waves->BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
  std::vector<double> amp = HarmonicAmplitudes(Band(0, 0, 40));
  EXPECT_GT(amp[12], 1e-3);
  EXPECT_LT(amp[13], 2e-5);
}

}  // namespace

// Init does not clear the sets: a new instance must find them zero also in
// memory a used instance has just given back.
TEST(WavesInstances, ANewInstanceStartsWithEverySetZero) {
  auto isZero = [](const void* p, size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // Tests bytes rather than floats, so even a -0.0, whose sign bit is set, would count as not
    // zero.
    for (size_t i = 0; i < size; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  // The first round fills its sets with 0x5a and frees them as its instance goes out of scope. The
  // second round may then be given the same memory, and must still find zeros.
  for (int round = 0; round < 2; ++round) {
    auto waves = std::make_unique<CTLWaves>();
    for (int p = 0; p < kEngineParts; ++p) {
      for (int o = 0; o < kWaveOscillators; ++o) {
        ASSERT_TRUE(isZero(waves->OscWaveSets[o][p], sizeof(WaveTableSet))) << round << " " << o << " " << p;
        std::memset(const_cast<WaveTableSet*>(waves->OscWaveSets[o][p]), 0x5a, sizeof(WaveTableSet));
      }
      for (const SpectrumTableSet* set : {waves->SpectrumSetsA[p], waves->SpectrumSetsB[p]}) {
        ASSERT_TRUE(isZero(set, sizeof(SpectrumTableSet))) << round << " " << p;
        std::memset(const_cast<SpectrumTableSet*>(set), 0x5a, sizeof(SpectrumTableSet));
      }
    }
  }
}
