/*
 * Checks the random curve generator and the Walsh functions beside it. A curve of length n has n +
 * 1 points: the caller fills in both ends, and the generator fills the points between them and
 * shifts all but the last so that the peak meets the upper bound. The random source is passed in
 * from outside, so the same seed gives the same curve.
 */
#include "engine/tables/fractal_subdivide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/random.h"

namespace {

std::vector<float> Generate(uint32_t seed, int n, float lower, float upper, float start, float end) {
  CRandom random;
  random.Reset(seed);
  // The filler lies below every lower bound used in these tests, so a point that was never written
  // fails the range checks.
  std::vector<float> curve(n + 1, -999.0f);
  curve[0] = start;
  curve[n] = end;
  auto fractal = std::make_unique<CFractalSubdivide>(random);
  EXPECT_EQ(fractal->Generate(curve.data(), lower, upper, n), n);
  return curve;
}

TEST(FractalSubdivide, CurvesStayInTheirBoundsWithThePeakOnTheUpperBound) {
  for (int n : {2, 80, 128, 1000}) {
    for (uint32_t seed : {1u, 2u, 77u, 123456u}) {
      std::vector<float> curve = Generate(seed, n, 0.0f, 127.0f, 0.0f, 0.0f);
      // The last point is left out because it is not shifted with the others and could hide a
      // wrong peak.
      float peak = *std::max_element(curve.begin(), curve.end() - 1);
      EXPECT_NEAR(peak, 127.0f, 1e-3) << n << " " << seed;
      for (int i = 0; i <= n; ++i) {
        ASSERT_GE(curve[i], 0.0f) << i;
        ASSERT_LE(curve[i], 127.0f) << i;
      }
      EXPECT_EQ(curve[n], 0.0f);  // the far end point is read, never shifted
    }
  }
}

TEST(FractalSubdivide, EndPointsOutsideTheBoundsStillGiveACurveInside) {
  std::vector<float> curve = Generate(5, 128, 0.0f, 127.0f, 300.0f, -50.0f);
  // Stops before index 128, where the caller's -50 remains.
  for (int i = 0; i < 128; ++i) {
    ASSERT_GE(curve[i], 0.0f) << i;
    ASSERT_LE(curve[i], 127.0f) << i;
  }
  // With bounds below zero the peak (at least 0) would shift everything down past the lower bound.
  curve = Generate(5, 64, -20.0f, -10.0f, -15.0f, -15.0f);
  for (int i = 0; i < 64; ++i) {
    ASSERT_GE(curve[i], -20.0f) << i;
    ASSERT_LE(curve[i], -10.0f) << i;
  }
}

TEST(FractalSubdivide, IsReproducibleFromTheSameGeneratorState) {
  std::vector<float> a = Generate(42, 128, 0.0f, 127.0f, 10.0f, 60.0f);
  std::vector<float> b = Generate(42, 128, 0.0f, 127.0f, 10.0f, 60.0f);
  std::vector<float> c = Generate(43, 128, 0.0f, 127.0f, 10.0f, 60.0f);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(FractalSubdivide, ScalesShrinkByOneRandomFactor) {
  // Left in its initial state on purpose: the first draw of 41 used below depends on it.
  CRandom random;
  std::vector<float> curve(129, 0.0f);
  auto fractal = std::make_unique<CFractalSubdivide>(random);
  fractal->Generate(curve.data(), 0.0f, 127.0f, 128);
  // The first draw is 41: rho = (41 - 16383.5) * 2 / 32767, negative, so the signs alternate.
  double rho = (41.0 - 16383.5) * 2.0 / 32767.0;
  // The first scale is half the range, 127 / 2. With rho about -0.9975 the next two are about
  // -63.34 and 63.18.
  EXPECT_FLOAT_EQ(fractal->Scale[0], 63.5f);
  EXPECT_NEAR(fractal->Scale[1], rho * 63.5, 1e-4);
  EXPECT_NEAR(fractal->Scale[2], rho * rho * 63.5, 1e-4);
  EXPECT_EQ(fractal->Curve, curve.data());
  EXPECT_EQ(fractal->Minimum, 0.0f);
  EXPECT_EQ(fractal->Maximum, 127.0f);
}

// With no points in between, the first point is itself the peak: 50 is shifted up by 77 to 127,
// while the end point keeps its 10.
TEST(FractalSubdivide, LengthOneOnlyShiftsTheFirstPoint) {
  std::vector<float> curve = Generate(1, 1, 0.0f, 127.0f, 50.0f, 10.0f);
  EXPECT_FLOAT_EQ(curve[0], 127.0f);
  EXPECT_FLOAT_EQ(curve[1], 10.0f);
}

TEST(FractalSubdivide, LengthsThatDoNotFitReturnZeroAndLeaveEverythingAlone) {
  std::vector<float> curve(16, 7.0f);
  CRandom random;
  for (int n : {65537, 1 << 30, 0, -1}) {
    random.Reset(9);
    auto fractal = std::make_unique<CFractalSubdivide>(random);
    EXPECT_EQ(fractal->Generate(curve.data(), 0.0f, 127.0f, n), 0) << n;
    for (float v : curve) ASSERT_EQ(v, 7.0f);
    EXPECT_EQ(fractal->Curve, nullptr);
    // No random number was drawn.
    CRandom expected;
    expected.Reset(9);
    // Two generators reset to the same seed agree on their next number only if the refused call
    // left the first one untouched.
    EXPECT_EQ(random.Next(), expected.Next());
  }
  auto fractal = std::make_unique<CFractalSubdivide>(random);
  EXPECT_EQ(fractal->Generate(nullptr, 0.0f, 1.0f, 8), 0);
}

TEST(FractalSubdivide, TheLongestCurveFits) {
  std::vector<float> curve = Generate(3, CFractalSubdivide::kMaxLength, 0.0f, 1.0f, 0.5f, 0.5f);
  // The condition is also false for NaN, so this covers more than the range.
  for (float v : curve) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(WalshValue, FunctionsAreSquareWavesThatAreOrthogonal) {
  EXPECT_EQ(CFractalSubdivide::WalshValue(1, 0.1), 1);
  EXPECT_EQ(CFractalSubdivide::WalshValue(1, 0.6), -1);
  const int quarters2[4] = {1, -1, -1, 1};
  const int quarters3[4] = {1, -1, 1, -1};
  for (int q = 0; q < 4; ++q) {
    // Reads 0.1 past the start of each quarter, away from the points where the sign switches. In
    // these samples function 2 changes sign twice and function 3 three times.
    EXPECT_EQ(CFractalSubdivide::WalshValue(2, q * 0.25 + 0.1), quarters2[q]) << q;
    EXPECT_EQ(CFractalSubdivide::WalshValue(3, q * 0.25 + 0.1), quarters3[q]) << q;
  }
  for (int a = 1; a <= 32; ++a)
    for (int b = 1; b <= 32; ++b) {
      int dot = 0;
      for (int s = 0; s < 256; ++s) dot += CFractalSubdivide::WalshValue(a, s / 256.0) * CFractalSubdivide::WalshValue(b, s / 256.0);
      // Each value is 1 or -1, so a function times itself adds up to 256 over the 256 samples,
      // while two different ones cancel to 0.
      ASSERT_EQ(dot, a == b ? 256 : 0) << a << " " << b;
    }
}

}  // namespace
