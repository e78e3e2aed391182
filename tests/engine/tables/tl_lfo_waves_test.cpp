/*
 * Checks the LFO wave tables by reading them at known phases. A phase covers one cycle in 2^24
 * steps, which makes 256 segments of 65536 steps, and LookupPhase follows the straight line of the
 * segment it falls in. Every test builds the tables first; a later build must leave them as they
 * are.
 */
#include "engine/tables/tl_lfo_waves.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kCycle = 1u << 24;

class LfoWavesTest : public ::testing::Test {
 protected:
  void SetUp() override { gLFOWaves.Build(); }
  // The fraction must be below 1, since 1.0 would already be the phase of the next cycle. A
  // fraction of 0.25 becomes phase 4194304, the start of segment 64.
  float At(int wave, double fraction) {
    return LookupPhase(gLFOWaves.Waves[wave], static_cast<uint32_t>(fraction * kCycle));
  }
};

TEST_F(LfoWavesTest, ShapesAtTheirPhaseLandmarks) {
  struct Case {
    int wave;
    double fraction;
    float value;
  };
  const Case cases[] = {
      {kLfoWaveSine, 0.0, 0.0f},       {kLfoWaveSine, 0.25, 1.0f},      {kLfoWaveSine, 0.5, 0.0f},
      {kLfoWaveSine, 0.75, -1.0f},     {kLfoWaveTriangle, 0.0, 0.0f},   {kLfoWaveTriangle, 0.125, 0.5f},
      {kLfoWaveTriangle, 0.25, 1.0f},  {kLfoWaveTriangle, 0.5, 0.0f},   {kLfoWaveTriangle, 0.75, -1.0f},
      {kLfoWaveSquare, 0.0, -1.0f},    {kLfoWaveSquare, 0.4, -1.0f},    {kLfoWaveSquare, 0.5, 1.0f},
      {kLfoWaveSquare, 0.99, 1.0f},    {kLfoWaveSawUp, 0.0, -1.0f},     {kLfoWaveSawUp, 0.5, 0.0f},
      {kLfoWaveSawUp, 0.75, 0.5f},     {kLfoWaveSawDown, 0.0, 1.0f},    {kLfoWaveSawDown, 0.25, 0.5f},
      {kLfoWaveSawDown, 0.5, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(At(c.wave, c.fraction), c.value, 1e-5) << c.wave << " at " << c.fraction;
  // The last phase of the cycle reaches the start value of the next one.
  EXPECT_NEAR(LookupPhase(gLFOWaves.Waves[kLfoWaveSawUp], kCycle - 1), 1.0f, 1e-4);
  EXPECT_NEAR(LookupPhase(gLFOWaves.Waves[kLfoWaveSine], kCycle - 1), 0.0f, 1e-4);
}

TEST_F(LfoWavesTest, SquareRisesAcrossSegment127AndHoldsToTheWrap) {
  const SegmentEntry* square = gLFOWaves.Waves[kLfoWaveSquare];
  EXPECT_NEAR(LookupPhase(square, 127u * 65536u), -1.0f, 1e-5);
  EXPECT_NEAR(LookupPhase(square, 127u * 65536u + 32768u), 0.0f, 1e-5);
  // Three quarters through the segment the line from -1 to 1 has reached -1 + 2 * 0.75 = 0.5.
  EXPECT_NEAR(LookupPhase(square, 127u * 65536u + 49152u), 0.5f, 1e-5);
  // Four reads per segment up to the end of the cycle show that the fall back to -1 takes no
  // segment of its own: it happens at the wrap.
  for (uint32_t phase = 128u * 65536u; phase < kCycle; phase += 65536u / 4u)
    ASSERT_NEAR(LookupPhase(square, phase), 1.0f, 1e-5) << phase;
  EXPECT_NEAR(LookupPhase(square, kCycle - 1), 1.0f, 1e-5);
}

TEST_F(LfoWavesTest, RepeatedBuildsKeepTheSameTables) {
  const SegmentEntry* before = gLFOWaves.Waves[kLfoWaveTriangle];
  // Copied by value, because the pointer leads into the live table and would show any rewritten
  // entry on both sides of the comparison.
  SegmentEntry entry = before[100];
  gLFOWaves.Build();
  EXPECT_EQ(gLFOWaves.Waves[kLfoWaveTriangle], before);
  EXPECT_EQ(before[100].Slope, entry.Slope);
  EXPECT_EQ(before[100].Intercept, entry.Intercept);
}

}  // namespace
