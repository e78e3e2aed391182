/*
 * Checks the curves that map a control position to pitch increments, filter coefficients,
 * resonance and fade rates. Each curve is a table of line segments read through LookupCurve, with
 * the position counted in entries. Some tests compare single readings with the formula, others
 * combine several curves and check a property of the resulting filter, and one compares the stored
 * bits. The fixture builds the shared curves before each test, and repeated builds must not alter
 * them.
 */
#include "engine/tables/tl_parameter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/tables/segment_table.h"
#include "platform/global_data.h"

namespace {

class ParameterCurvesTest : public ::testing::Test {
 protected:
  void SetUp() override { gParameterCurves.Build(); }
  const CTLParameter& c = gParameterCurves;
  static float At(const SegmentEntry* table, int n, float x) { return LookupCurve(table, n, x); }
};

TEST_F(ParameterCurvesTest, IncrementAndRateAreZeroAtTheBottomAndExponentialAbove) {
  // Positions below 1, negative ones included, read as exactly 0 instead of following the
  // exponential, which would give 256 at position 0.
  for (float x : {0.0f, 0.3f, 0.5f, -10.0f}) {
    EXPECT_EQ(At(c.PitchIncrementCurve, kCurveEntries, x), 0.0f) << x;
    EXPECT_EQ(At(c.RateCurve, kCurveEntries, x), 0.0f) << x;
  }
  for (float x : {1.0f, 256.0f, 1000.5f, 2048.0f, 4000.25f}) {
    // The tolerance grows with the value, as the curve spans many octaves: position 256 gives 512
    // and position 2048 gives 65536.
    EXPECT_NEAR(At(c.PitchIncrementCurve, kCurveEntries, x), 256.0 * std::exp2(x / 256.0), 256.0 * std::exp2(x / 256.0) * 1e-5);
    EXPECT_NEAR(At(c.RateCurve, kCurveEntries, x), 128.0 * std::exp2(x / 256.0), 128.0 * std::exp2(x / 256.0) * 1e-5);
  }
  // The last entry holds the end value.
  EXPECT_FLOAT_EQ(At(c.PitchIncrementCurve, kCurveEntries, 4095.0f), 256.0f * 65536.0f);
  // A position past the table reads the last entry. The end value is the formula at 4096, about
  // 0.27 % above what it gives at 4095.
  EXPECT_FLOAT_EQ(At(c.PitchIncrementCurve, kCurveEntries, 5000.0f), 256.0f * 65536.0f);
}

TEST_F(ParameterCurvesTest, EndEntriesAreConstantAtTheEndValues) {
  EXPECT_FLOAT_EQ(At(c.PeriodCurve, kCurveEntries, 4095.0f), 1.5f);  // min(131072/2^16 - 0.5, 2047)
  EXPECT_FLOAT_EQ(At(c.PeriodCurve, kCurveEntries, 4095.4f), 1.5f);
  // The formula would give 131071.5 here, so the cap of 2047 applies. At 2560 the divisor is 2^10,
  // and 131072 / 1024 - 0.5 = 127.5.
  EXPECT_FLOAT_EQ(At(c.PeriodCurve, kCurveEntries, 0.0f), 2047.0f);
  EXPECT_NEAR(At(c.PeriodCurve, kCurveEntries, 2560.0f), 127.5f, 1e-3);
  EXPECT_FLOAT_EQ(At(c.DecadeCurve, kShortCurveEntries, 0.2f), 0.001f);
  EXPECT_NEAR(At(c.DecadeCurve, kShortCurveEntries, 512.0f), 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(At(c.DecadeCurve, kShortCurveEntries, 1023.0f), 1000.0f);
  EXPECT_FLOAT_EQ(At(c.FormantGain, kCurveEntries, 0.0f), 33.0f);  // 660 / 20 Hz
}

TEST_F(ParameterCurvesTest, LowpassSectionsPassDcAndHighpassSectionsPassNyquist) {
  for (float x : {1.0f, 500.0f, 1500.0f, 2000.0f, 3500.0f, 4090.0f}) {
    // y = g (x + 2 x1 + x2) + p1 y1 + p2 y2 has a DC gain of 4 g / (1 - p1 - p2).
    auto lowDc = [&](const SegmentEntry* g, const SegmentEntry* p1, const SegmentEntry* p2) {
      return 4.0 * At(g, kCurveEntries, x) / (1.0 - At(p1, kCurveEntries, x) - At(p2, kCurveEntries, x));
    };
    // With the numerator (1, -2, 1) the gain at Nyquist is 4 g / (1 + p1 - p2).
    auto highNyquist = [&](const SegmentEntry* g, const SegmentEntry* p1, const SegmentEntry* p2) {
      return 4.0 * At(g, kCurveEntries, x) / (1.0 + At(p1, kCurveEntries, x) - At(p2, kCurveEntries, x));
    };
    // (At very low cutoffs 1 - p1 - p2 cancels in float storage; check from about 160 Hz.)
    if (x >= 1500.0f) {
      EXPECT_NEAR(lowDc(c.Lp2Gain, c.Lp2Pole1, c.Lp2Pole2), 1.0, 2e-3) << x;
      // Only the product of the two sections has unity gain. The gain of section A is built with
      // damping 1.847759066 but its poles with 0.765366864, so either section alone is off, and
      // the two errors cancel.
      EXPECT_NEAR(lowDc(c.Lp4GainA, c.Lp4PoleA1, c.Lp4PoleA2) * lowDc(c.Lp4GainB, c.Lp4PoleB1, c.Lp4PoleB2), 1.0, 5e-3)
          << x;
    }
    EXPECT_NEAR(highNyquist(c.Hp2Gain, c.Hp2Pole1, c.Hp2Pole2), 1.0, 2e-3) << x;
    // The fourth-order gains are paired crosswise; the cascade is still unity.
    EXPECT_NEAR(highNyquist(c.Hp4GainA, c.Hp4PoleA1, c.Hp4PoleA2) * highNyquist(c.Hp4GainB, c.Hp4PoleB1, c.Hp4PoleB2),
                1.0, 5e-3)
        << x;
    // The gain is built as 1 minus the pole, so the two curves must be changed together.
    EXPECT_NEAR(At(c.OnePoleGain, kCurveEntries, x) + At(c.OnePolePole, kCurveEntries, x), 1.0, 1e-5);
    EXPECT_NEAR(At(c.FormantTwoCosine, kCurveEntries, x), 2.0 * At(c.FormantCosine, kCurveEntries, x), 1e-5);
  }
}

TEST_F(ParameterCurvesTest, SecondFeedbackEqualsTheFactoredForm) {
  // -(K^2 - cK + 1)/(K^2 + cK + 1) for the section's damping c, at the cutoff of x.
  for (int x : {100, 1000, 2500, 4000}) {
    double k = std::tan(M_PI * static_cast<double>(CTLParameter::CutoffFrequency(x)) / 44100.0);
    // The build uses the form -((1 - K^2)^2 + feed K^2) / (K^2 + cK + 1)^2. Multiplying this
    // quotient above and below by K^2 + cK + 1 gives the same with feed = 4 - c^2, for instance 4
    // - 1.847759066^2 = 0.585786.
    auto factored = [k](double damp) { return -(k * k - damp * k + 1.0) / (k * k + damp * k + 1.0); };
    EXPECT_NEAR(At(c.Lp2Pole2, kCurveEntries, x), factored(1.414213562), 1e-4) << x;
    EXPECT_NEAR(At(c.Lp4PoleA2, kCurveEntries, x), factored(0.765366864), 1e-4) << x;
    EXPECT_NEAR(At(c.Lp4PoleB2, kCurveEntries, x), factored(1.847759066), 1e-4) << x;
  }
  EXPECT_NEAR(static_cast<double>(CTLParameter::CutoffFrequency(0)), 20.0, 1e-9);
  // Position 4096 lies ten octaves above the 20 Hz at position 0: 20 * 2^10 = 20480.
  EXPECT_NEAR(static_cast<double>(CTLParameter::CutoffFrequency(4096)), 20480.0, 1e-6);
}

TEST_F(ParameterCurvesTest, ResonanceCurvesPassThroughTheirBreakpoints) {
  struct Case {
    const SegmentEntry* table;
    double position;
    float value;
  };
  // Each position here falls on a whole entry, as 0.125 * 1024 = 128, so the reading meets the
  // breakpoint itself and the tolerance can be small.
  const Case cases[] = {
      {c.ResonanceLp12, 0.0, 51.0f},  {c.ResonanceLp12, 0.25, 49.0f}, {c.ResonanceLp12, 0.5, 16.0f},
      {c.ResonanceLp12, 0.75, 3.2f},  {c.ResonanceLp12, 1.0, 1.0f},   {c.ResonanceLp24, 0.125, 2.0f},
      {c.ResonanceLp24, 0.5, 1.8f},   {c.ResonanceLp24, 0.75, 1.56f}, {c.ResonanceLp24, 1.0, 1.36f},
      {c.ResonanceLp18, 0.5, 8.4f},   {c.ResonanceLp18, 0.75, 17.6f}, {c.ResonanceLp18, 1.0, 3.0f},
      {c.ResonanceLp24Ladder, 0.25, 5.0f}, {c.ResonanceLp24Ladder, 0.5, 5.0f}, {c.ResonanceLp24Ladder, 1.0, 4.1f},
  };
  for (const Case& k : cases) EXPECT_NEAR(At(k.table, kShortCurveEntries, k.position * 1024.0), k.value, 1e-4) << k.position;
  // Between breakpoints the line is straight: halfway between (0.4, 8) and (0.5, 8.4) of C.
  EXPECT_NEAR(At(c.ResonanceLp18, kShortCurveEntries, 0.45 * 1024.0), 8.2f, 1e-3);
  // Near breakpoints that fall between two entries the segment still stays close.
  EXPECT_NEAR(At(c.ResonanceLp24Ladder, kShortCurveEntries, 0.8 * 1024.0), 9.0f, 0.05);
}

TEST_F(ParameterCurvesTest, TickCurvesCoverEightyPercentInTheirTime) {
  // The fade coefficient c covers 80 % of a step in t seconds: (1 - c)^(ticks in t) = 0.2.
  double tickMs = 32.0 * 1000.0 / 44100.0;  // the tick length of the first build
  for (int x : {16, 64, 100}) {
    // Position 64 means 2^8.5 = 362 ms, or about 499 ticks of 0.7256 ms, which needs a coefficient
    // near 0.0032.
    double t = 0.001 * std::exp2(17.0 * x / 128.0);
    double coefficient = At(c.FadeCoefficientCurve, kTickCurveEntries, x);
    EXPECT_NEAR(std::pow(1.0 - coefficient, t * 1000.0 / tickMs), 0.2, 1e-3) << x;
  }
  // Position 0 does not follow the formula, which would give about 0.69 for 1 ms: a coefficient of
  // 1 completes the fade in a single tick.
  EXPECT_NEAR(At(c.FadeCoefficientCurve, kTickCurveEntries, 0.0f), 1.0f, 1e-6);
  // A drop to 0.2 over 2.205 ticks is a factor of about 0.482 per tick.
  EXPECT_NEAR(At(c.DecayFactorCurve, kTickCurveEntries, 0.0f), std::pow(0.2, 1.0 / 2.205), 1e-6);
}

// Curves that share values of the cutoff (its tangent, cotangent, cosine,
// one-pole coefficient) carry the bits of each formula evaluated on its own.
TEST_F(ParameterCurvesTest, SharedCutoffValuesGiveTheBitsOfEachFormulaAlone) {
  using Real = long double;
  constexpr Real kPi = 3.14159265358979323846264338327950288L;
  auto frequency = [](Real x) { return CTLParameter::CutoffFrequency(x); };
  auto tan = [&](Real x) { return std::tan(kPi * frequency(x) / 44100.0L); };
  // The cotangent is taken as the tangent of pi/2 minus the angle. The constant is pi/2 in single
  // precision and differs from the exact value in the eighth decimal; a closer one would change
  // the bits compared below.
  auto cotan = [&](Real x) { return std::tan(1.5707963705062866L - kPi * frequency(x) / 44100.0L); };
  auto onePole = [&](Real x) {
    // The pole is the smaller root of p^2 - 2ap + 1 = 0, which puts the half-power point at the
    // cutoff. As a cosine is at most 1, a is at least 1 and the square root stays real.
    Real a = 2.0L - std::cos(2.0L * kPi * frequency(x) / 44100.0L);
    return a - std::sqrt(a * a - 1.0L);
  };
  auto sectionGain = [](Real k, Real damp) { return k * k / (k * k + damp * k + 1.0L); };
  // feed stands for 4 - damp^2 and has to match the damping passed with it, or the result is no
  // longer the section's second pole coefficient.
  auto pole2 = [](Real k, Real damp, Real feed) {
    Real d = k * k + damp * k + 1.0L;
    Real a = 1.0L - k * k;
    return -(a * a + feed * k * k) / (d * d);
  };
  struct Case {
    const char* Name;
    const SegmentEntry* Table;
    std::function<Real(Real)> F;
  };
  // The lambdas hold references to the local helpers above, so they may only be called while this
  // test is running.
  const Case cases[] = {
      {"Lp4GainA", c.Lp4GainA, [&](Real x) { return sectionGain(tan(x), 1.847759066L); }},
      {"Lp2Pole2", c.Lp2Pole2, [&](Real x) { return pole2(tan(x), 1.414213562L, 1.999999998944728L); }},
      {"Hp4GainB", c.Hp4GainB, [&](Real x) { return sectionGain(cotan(x), 0.765366864L); }},
      {"Hp4PoleB2", c.Hp4PoleB2, [&](Real x) { return pole2(cotan(x), 1.847759066L, 0.5857864365091945L); }},
      {"OnePoleGain", c.OnePoleGain, [&](Real x) { return 1.0L - onePole(x); }},
      {"OnePolePole", c.OnePolePole, onePole},
      {"FormantCosine", c.FormantCosine, [&](Real x) { return std::cos(2.0L * kPi * frequency(x) / 44100.0L); }},
      {"FormantTwoCosine", c.FormantTwoCosine,
       [&](Real x) { return 2.0L * std::cos(2.0L * kPi * frequency(x) / 44100.0L); }},
      {"FormantAllpassCoeff", c.FormantAllpassCoeff, [&](Real x) { return (1.0L - tan(x)) / (1.0L + tan(x)); }},
  };
  std::vector<SegmentEntry> alone(kCurveEntries);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    // Evaluates the formula on its own in long double, over the same entries as the shared build.
    // The buffer is overwritten for each case.
    BuildSegmentTable(k.F, alone.data(), kCurveEntries, 0.0L, 1.0L);
    for (int i = 0; i < kCurveEntries; ++i) {
      // Comparing bits instead of values also tells -0 from 0, and a difference of one unit in the
      // last place fails.
      ASSERT_EQ(std::bit_cast<uint32_t>(k.Table[i].Slope), std::bit_cast<uint32_t>(alone[i].Slope)) << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(k.Table[i].Intercept), std::bit_cast<uint32_t>(alone[i].Intercept)) << i;
    }
  }
}

TEST_F(ParameterCurvesTest, LaterBuildsDoNotRewriteTheCurves) {
  // SetUp has already built the curves once, so the call below is a repeated build. The reading is
  // kept as a plain value and cannot follow a change in the table.
  float before = At(c.FadeCoefficientCurve, kTickCurveEntries, 50.0f);
  gParameterCurves.Build();
  EXPECT_EQ(At(c.FadeCoefficientCurve, kTickCurveEntries, 50.0f), before);
}

}  // namespace
