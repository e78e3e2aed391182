#include "engine/tables/tl_shapes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table_registry.h"

namespace {

class ShapesTest : public ::testing::Test {
 protected:
  void SetUp() override { gShapes.Build(); }
  static float At(const SegmentEntry* table, float x) { return LookupShape(table, x); }
};

TEST_F(ShapesTest, SaturationHasSlopeTwoAndReachesOnePointEight) {
  EXPECT_NEAR(At(gShapes.Saturation, 100.0f), 2.0f * 100.0f / 2048.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.Saturation, -100.0f), -2.0f * 100.0f / 2048.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.Saturation, 0.8f * 2048.0f), 2.0f * 0.8f, 1e-4);  // the knee, on the line
  EXPECT_FLOAT_EQ(At(gShapes.Saturation, 2048.0f), 1.8f);
  EXPECT_FLOAT_EQ(At(gShapes.Saturation, -2048.0f), -1.8f);
  EXPECT_FLOAT_EQ(At(gShapes.Saturation, 1e6f), 1.8f);  // beyond the range the end holds
  EXPECT_NEAR(At(gShapes.Saturation, 2040.0f), 1.8f, 1e-4);  // flat at the end
}

// Every input whose entry lies in the saturation curve's straight run reads
// the same bits from its entry as from the run's line: the inputs at both
// ends of each entry (ties of the rounding included), just inside them and
// between, and the smallest inputs around 0.
TEST_F(ShapesTest, SaturationRunReadsAsItsLine) {
  const SegmentRun& run = gShapes.SaturationRun;
  // The straight part between the knees (0.8 of full scale on both sides).
  EXPECT_LE(run.Low, 2048 - 1600);
  EXPECT_GE(run.High, 2048 + 1600);
  EXPECT_GT(run.Low, 0);
  EXPECT_LT(run.High, 4095);
  std::vector<float> inputs = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, -1e-45f};
  for (int i = run.Low - 1; i <= run.High + 1; ++i) {
    const float centre = static_cast<float>(i - 2048);
    for (float end : {centre - 0.5f, centre + 0.5f}) inputs.insert(inputs.end(), {end, std::nextafter(end, centre)});
    for (int k = 1; k < 16; ++k) inputs.push_back(centre - 0.5f + static_cast<float>(k) / 16.0f);
  }
  int checked = 0;
  for (float x : inputs) {
    const int entry = static_cast<int>(std::nearbyint(x)) + 2048;  // as the shape readers round
    if (entry < run.Low || entry > run.High) continue;
    const SegmentEntry& e = gShapes.Saturation[entry];
    const float fromEntry = x * e.Slope + e.Intercept;
    const float fromLine = x * run.Line.Slope + run.Line.Intercept;
    ASSERT_EQ(std::bit_cast<uint32_t>(fromEntry), std::bit_cast<uint32_t>(fromLine)) << "entry " << entry << " x " << x;
    ++checked;
  }
  EXPECT_GT(checked, 16 * (run.High - run.Low));
}

TEST_F(ShapesTest, SoftClipIsSymmetricWithUnitEnds) {
  EXPECT_NEAR(At(gShapes.SoftClip, 100.0f), (4.0f / 3.0f) * 100.0f / 2048.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.SoftClip, 1024.0f), 2.0f / 3.0f, 1e-5);  // the knee at 0.5
  EXPECT_FLOAT_EQ(At(gShapes.SoftClip, 2048.0f), 1.0f);
  EXPECT_FLOAT_EQ(At(gShapes.SoftClip, -2048.0f), -1.0f);
  for (float x : {300.0f, 1500.0f, 1900.0f}) EXPECT_NEAR(At(gShapes.SoftClip, -x), -At(gShapes.SoftClip, x), 1e-5);
}

TEST_F(ShapesTest, OverdriveCurves) {
  EXPECT_FLOAT_EQ(At(gShapes.OverdriveShapes[0], 2048.0f), 1.0f);
  EXPECT_FLOAT_EQ(At(gShapes.OverdriveShapes[0], -2048.0f), -1.0f);
  EXPECT_NEAR(At(gShapes.OverdriveShapes[1], 1024.0f), std::sin(M_PI / 4.0) * 0.85, 1e-5);
  EXPECT_NEAR(At(gShapes.OverdriveShapes[1], -2048.0f), -1.0f, 1e-5);
  // The harmonic curves at u = 0: h0 plus the even Chebyshev terms (T2(0) = -1, T4(0) = 1, ...).
  EXPECT_NEAR(At(gShapes.OverdriveShapes[2], 0.0f), 0.19f - 0.08f - 0.06f - 0.03f - 0.02f, 1e-5);
  EXPECT_NEAR(At(gShapes.OverdriveShapes[3], 0.0f), 0.34f - 0.1f - 0.08f - 0.06f - 0.05f - 0.05f, 1e-5);
}

TEST_F(ShapesTest, ChebyshevSeriesOfTheFirstHarmonicIsTheIdentity) {
  std::vector<float> h(kHarmonicLevelCount, 0.0f);
  h[0] = 0.25f;
  h[1] = 1.0f;
  std::vector<SegmentEntry> table(kShapeEntries);
  CTLShapes::BuildChebyshevCurve(h.data(), table.data());
  for (float x : {-2000.0f, -512.5f, 0.0f, 700.0f, 2000.0f}) EXPECT_NEAR(At(table.data(), x), 0.25f + x / 2048.0f, 1e-5);
  // T3(u) = 4u^3 - 3u.
  h.assign(kHarmonicLevelCount, 0.0f);
  h[3] = 1.0f;
  CTLShapes::BuildChebyshevCurve(h.data(), table.data());
  EXPECT_NEAR(At(table.data(), 1024.0f), -1.0f, 1e-4);
  EXPECT_NEAR(At(table.data(), 2048.0f), 1.0f, 1e-5);
}

// The series worked four points to a register gives, point by point, the
// bits of the plain recurrence in floats (each partial sum and each
// recurrence value rounded as it is formed), the first and last point too.
TEST_F(ShapesTest, ChebyshevSeriesGivesTheBitsOfThePlainRecurrence) {
  std::vector<float> h(kHarmonicLevelCount);
  CTLShapes::SetDefaultLevels(h.data());
  for (int k = 0; k < kHarmonicLevelCount; k += 7) h[k] *= -1.5f;  // not a pattern the lanes could share
  std::vector<float> y(kShapeEntries + 1);
  for (int i = 0; i <= kShapeEntries; ++i) {
    const float u = static_cast<float>((i - 2048) / 2048.0);
    float tPrev = 1.0f, t = u, sum = h[0];
    for (int k = 1; k < kHarmonicLevelCount; ++k) {
      sum = sum + h[k] * t;
      const float tNext = 2.0f * u * t - tPrev;
      tPrev = t;
      t = tNext;
    }
    y[i] = sum;
  }
  std::vector<SegmentEntry> plain(kShapeEntries), table(kShapeEntries);
  BuildSegmentTable([&y](long double x) { return static_cast<long double>(y[static_cast<int>(x) + 2048]); },
                    plain.data(), kShapeEntries, -2048.0L, 1.0L);
  CTLShapes::BuildChebyshevCurve(h.data(), table.data());
  for (int i = 0; i < kShapeEntries; ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(table[i].Slope), std::bit_cast<uint32_t>(plain[i].Slope)) << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(table[i].Intercept), std::bit_cast<uint32_t>(plain[i].Intercept)) << i;
  }
}

// The cosine curves are worked on one half and mirrored, with shared cosines:
// every entry must keep the bits of its own formula over the whole range.
TEST_F(ShapesTest, CosineCurvesGiveTheBitsOfEachFormulaOverTheWholeRange) {
  using R = long double;
  const std::vector<R (*)(R)> formulas = {
      [](R u) { return std::cos(15.707963705062866L * u); },
      [](R u) { return (std::cos(43.982298374176025L * u) + std::cos(15.707963705062866L * u)) / 2.0L; },
      [](R u) { return (std::cos(43.982298374176025L * u) + std::cos(62.831854820251465L * u)) / 2.0L; },
      [](R u) {
        return (std::cos(6.2831854820251465L * u) + std::cos(12.566370964050293L * u) +
                std::cos(25.132741928100586L * u) + std::cos(50.26548385620117L * u)) /
               4.0L;
      },
      [](R u) {
        return (std::cos(9.42477822303772L * u) + std::cos(15.707963705062866L * u) +
                std::cos(21.991149187088013L * u) + std::cos(28.27433466911316L * u)) /
               4.0L;
      },
      [](R u) { return std::cos(31.415927410125732L * std::exp(u * u)); },
      [](R u) {
        R v = std::cos(9.42477822303772L * u);
        return 2.0L * v * v - 1.0L;
      },
      [](R u) {
        R v = std::cos(9.42477822303772L * u);
        return v * v * v;
      },
      [](R u) { return std::cos(3.1415927410125732L * std::exp(8.0L * u * u)); },
  };
  std::vector<SegmentEntry> plain(kShapeEntries);
  for (size_t n = 0; n < formulas.size(); ++n) {
    const int k = 7 + static_cast<int>(n);
    BuildSegmentTable([&](R x) { return formulas[n](x / 2048.0L); }, plain.data(), kShapeEntries, -2048.0L, 1.0L);
    for (int i = 0; i < kShapeEntries; ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(gShapes.FixedShapes[k][i].Slope), std::bit_cast<uint32_t>(plain[i].Slope))
          << k << " " << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(gShapes.FixedShapes[k][i].Intercept),
                std::bit_cast<uint32_t>(plain[i].Intercept))
          << k << " " << i;
    }
  }
  for (int i = 0; i < kShapeEntries; ++i) {
    const float plainCosine = static_cast<float>(std::cos(static_cast<R>(i - 2048) * static_cast<R>(0.0015339808f)));
    ASSERT_EQ(std::bit_cast<uint32_t>(gShapes.ShapeCosine[i]), std::bit_cast<uint32_t>(plainCosine)) << i;
  }
}

TEST_F(ShapesTest, CosineSeriesWeightsTheFirstCosineWithH0) {
  std::vector<float> h(kHarmonicLevelCount, 0.0f);
  std::vector<SegmentEntry> table(kShapeEntries);
  h[0] = 1.0f;
  gShapes.BuildCosineCurve(h.data(), table.data());
  for (float x : {-2048.0f, -1024.0f, 0.0f, 512.0f, 2048.0f})
    EXPECT_NEAR(At(table.data(), x), std::cos(M_PI * x / 2048.0), 1e-4) << x;
  h[0] = 0.0f;
  h[2] = 1.0f;  // (-1)^2 cos(3 pi u)
  gShapes.BuildCosineCurve(h.data(), table.data());
  for (float x : {-1024.0f, 0.0f, 700.0f}) EXPECT_NEAR(At(table.data(), x), std::cos(3.0 * M_PI * x / 2048.0), 1e-3) << x;
}

TEST_F(ShapesTest, DrawnCurvePassesItsPointsAndContinuesTheLastSlope) {
  std::vector<float> h(kHarmonicLevelCount, 0.0f);
  for (int k = 1; k <= kDrawnShapePoints; ++k) h[k] = std::sin(k * 0.3f);
  std::vector<SegmentEntry> table(kShapeEntries);
  CTLShapes::BuildDrawnCurve(h.data(), table.data());
  for (int q : {0, 10, 40, 78}) {
    float x = q * 4096.0f / 79.0f - 2048.0f;  // position q
    EXPECT_NEAR(At(table.data(), x), h[q + 1], 0.02) << q;
  }
  // Position 79 (x = 2048) continues the last segment: h79 + (h79 - h78).
  EXPECT_NEAR(At(table.data(), 2048.0f), 2.0f * h[79] - h[78], 1e-5);
}

TEST_F(ShapesTest, FixedCurvesLandmarks) {
  // 7: cos(5 pi u); 13: 2 cos^2(3 pi u) - 1 = cos(6 pi u); 15: cos(pi e^(8u^2)).
  EXPECT_NEAR(At(gShapes.FixedShapes[7], 0.0f), 1.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.FixedShapes[7], 409.6f), -1.0f, 1e-3);
  EXPECT_NEAR(At(gShapes.FixedShapes[13], 0.0f), 1.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.FixedShapes[13], 2048.0f / 6.0f), -1.0f, 1e-3);
  EXPECT_NEAR(At(gShapes.FixedShapes[15], 0.0f), -1.0f, 1e-5);
  EXPECT_NEAR(At(gShapes.FixedShapes[10], 0.0f), 1.0f, 1e-5);
  // 4: only h3..h23 of nine values and h0 = 0.34; at u = 0 the odd terms vanish.
  EXPECT_NEAR(At(gShapes.FixedShapes[4], 0.0f), 0.34f, 1e-5);
  // 1: odd harmonics only: odd function plus h0.
  for (float x : {300.0f, 1200.0f}) EXPECT_NEAR(At(gShapes.FixedShapes[1], x) + At(gShapes.FixedShapes[1], -x), 0.68f, 1e-3);
  for (int k = 0; k < kFixedShapeCount; ++k)
    for (int i = 0; i < kShapeEntries; i += 97) {
      ASSERT_TRUE(std::isfinite(gShapes.FixedShapes[k][i].Slope)) << k;
      ASSERT_TRUE(std::isfinite(gShapes.FixedShapes[k][i].Intercept)) << k;
    }
}

TEST_F(ShapesTest, FixedCurveHandlesAreConsecutiveAndBounded) {
  uint32_t first = gShapes.GetFixedCurveHandle(0);
  EXPECT_GE(first, CTableRegistry::kFirstHandle);
  for (int k = 0; k < kFixedShapeCount; ++k) {
    EXPECT_EQ(gShapes.GetFixedCurveHandle(k), first + k);
    EXPECT_EQ(gTableRegistry.Get<SegmentEntry>(first + k), gShapes.FixedShapes[k]);
  }
  EXPECT_EQ(gShapes.GetFixedCurveHandle(-1), 0u);
  EXPECT_EQ(gShapes.GetFixedCurveHandle(16), 0u);
  gShapes.Build();
  EXPECT_EQ(gShapes.GetFixedCurveHandle(0), first);
}

TEST(UserShapeLevels, IndexGroupsHarmonics) {
  struct Case {
    int k, index;
  };
  const Case cases[] = {{0, 0},   {1, 1},   {32, 32},  {33, 33},  {34, 33},  {35, 34},  {64, 48},
                        {65, 48}, {66, 48}, {67, 49},  {128, 64}, {129, 64}, {247, 79}, {254, 79},
                        {255, 80}, {256, 80}, {257, 0}, {-3, 0}};
  for (const Case& c : cases) EXPECT_EQ(UserShapeLevelIndex(c.k), c.index) << c.k;
  EXPECT_NEAR(LevelToAmplitude(0.0), 0.001, 1e-12);
  EXPECT_NEAR(LevelToAmplitude(127.0), 1.0, 1e-9);
  EXPECT_NEAR(LevelToAmplitude(3.0), 0.001 * std::exp(0.163175), 1e-8);
}

}  // namespace
