// The effects' four-lane helpers against their one-value forms, bit for bit:
// the shape curve read (EffectShape4) and the chorus frame's taps and line
// writes (ChorusFrame).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/effects_state.h"
#include "engine/tables/tl_shapes.h"
#include "platform/fpu.h"

namespace {

// Runs each four-lane helper and its one-value form on the same input, in the render's
// floating-point mode, and compares the results as bit patterns. Compared as floats, a NaN would
// never equal itself and -0 would pass for +0. The shape test only reads shared tables; the chorus
// test also changes its lines, so each form works on a copy of its own.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

TEST(EffectsStateTest, ShapeOfFourValuesGivesTheBitsOfEachAlone) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f,    -0.0f,   1.0f,    -1.0f,   2047.5f, -2047.5f, 2048.0f, -2048.0f, 2048.5f,
                          -2048.5f, 4095.9f, 4096.0f, 4097.0f, -4097.0f, 1e9f,    -1e9f,    inf,     -inf,
                          std::nanf(""), 0.5f, -0.5f, 1.5f, 123.456f, -3000.25f};
  const int count = static_cast<int>(std::size(values));
  gShapes.Build();
  // Two all-zero tables would agree as well and prove nothing.
  ASSERT_NE(EffectShape(gShapes.SoftClip, 4096.0f), 0.0f);  // the curves are there
  uint32_t fpu = FpuEnterRenderMode();
  for (const SegmentEntry* table : {gShapes.SoftClip, gShapes.OverdriveShapes[2]}) {
    // A step of three puts the last value of a group first in the next, so it is tried in lanes 3
    // and 0; the modulo fills the last group, 21 to 23, with value 0.
    for (int first = 0; first < count; first += 3) {  // overlapping groups of four
      float in[4];
      for (int k = 0; k < 4; ++k) in[k] = values[(first + k) % count];
      alignas(16) float out[4];
      _mm_store_ps(out, EffectShape4(table, _mm_loadu_ps(in)));
      for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(out[k]), Bits(EffectShape(table, in[k]))) << "input " << in[k];
    }
  }
  FpuRestore(fpu);
}

// Positions with fractions, whole numbers, halves (rounding ties), beyond the
// line and below zero; the write index at both ends of the line.
TEST(EffectsStateTest, ChorusFrameGivesTheTapsAndWritesOfOneTapAtATime) {
  // The length must be a power of two for the mask to wrap an index: 64 & 63 is 0, -1 & 63 is 63.
  constexpr int kLength = 64, kMask = kLength - 1;
  struct Case {
    float q[4];
    int w;
    float feedback;
  };
  const Case cases[] = {{{3.25f, 7.5f, 10.0f, 0.75f}, 0, 0.3f},     {{1.5f, 2.5f, 0.5f, 63.9f}, 63, -0.7f},
                        {{70.2f, -1.3f, 31.5f, 12.0f}, 20, 1.0f},   {{0.0f, 0.25f, 100.5f, -0.5f}, 5, 0.0f},
                        {{5.125f, 5.125f, 5.875f, 5.875f}, 40, -1.0f}};
  uint32_t fpu = FpuEnterRenderMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "write index " << c.w << ", feedback " << c.feedback);
    std::vector<float> mine(4 * kLength), theirs(4 * kLength);
    for (int i = 0; i < 4 * kLength; ++i) mine[i] = theirs[i] = std::sin(0.37f * static_cast<float>(i)) * 0.8f;
    float* lines[4];
    for (int k = 0; k < 4; ++k) lines[k] = mine.data() + k * kLength;
    const float inL = 0.3f, inR = -0.45f;
    alignas(16) float taps[4];
    _mm_store_ps(taps, ChorusFrame(lines, kMask, c.w, _mm_loadu_ps(c.q), inL, inR, c.feedback));

    float expected[4];
    // All four taps are read before any line is written, so a tap that touches word w gets the old
    // sample.
    for (int k = 0; k < 4; ++k) expected[k] = EffectTap(theirs.data() + k * kLength, kMask, c.w, c.q[k]);
    // Only the first line takes its feedback negated: a tap of 0.5 with feedback 0.3 writes 0.3 -
    // 0.15 = 0.15.
    theirs[c.w] = inL + expected[0] * c.feedback * -1.0f;
    theirs[kLength + c.w] = inL + expected[1] * c.feedback;
    theirs[2 * kLength + c.w] = inR + expected[2] * c.feedback;
    theirs[3 * kLength + c.w] = inR + expected[3] * c.feedback;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(taps[k]), Bits(expected[k])) << "tap " << k;
    // Checks all 256 words, so a write to a wrong place shows too.
    for (int i = 0; i < 4 * kLength; ++i) ASSERT_EQ(Bits(mine[i]), Bits(theirs[i])) << "line word " << i;
  }
  FpuRestore(fpu);
}

}  // namespace
