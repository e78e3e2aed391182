// The lane modules' shape read through a straight run against the plain
// per-lane table read.
#include "engine/voice_modules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/tables/tl_shapes.h"

namespace {

using VoiceLanes::Lanes1;
using VoiceLanes::Lanes4;

// Inputs of every kind a filter can feed the curve: inside the straight run,
// at its ends, past them, the table's ends, and the non-finite ones.
std::vector<float> Inputs(const SegmentRun& run) {
  const float low = static_cast<float>(run.Low - 2048), high = static_cast<float>(run.High - 2048);
  const float inf = std::numeric_limits<float>::infinity();
  return {0.0f,        -0.0f,       1e-40f,      -3.25f,     100.7f,       low,        high,
          low - 0.5f,  high + 0.5f, low - 0.51f, high + 0.51f, low - 1.0f, high + 1.0f, 2047.5f,
          -2048.0f,    5000.0f,     -1e9f,       inf,        -inf,         std::numeric_limits<float>::quiet_NaN()};
}

template <class V>
uint32_t LaneBits(V v, int k) {
  alignas(32) float f[V::kLanes];
  if constexpr (V::kLanes == 1)
    f[0] = v.v;
  else
    v.Store(f);
  return std::bit_cast<uint32_t>(f[k]);
}

class ReadShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { gShapes.Build(); }
  const float* Table() const { return reinterpret_cast<const float*>(gShapes.Saturation); }
};

TEST_F(ReadShapeTest, OneLaneGivesTheTablesBits) {
  const SegmentRun& run = gShapes.SaturationRun;
  for (float x : Inputs(run)) {
    const Lanes1 v = Lanes1::Set(x);
    const auto entry = VoiceLanes::ShapeIndex(v);
    EXPECT_EQ(LaneBits(VoiceLanes::ReadShape(Table(), run, entry, v), 0),
              LaneBits(VoiceLanes::ReadSegments(Table(), entry, v), 0))
        << x;
  }
}

// Four lanes of every pair of inputs (so lanes inside and outside the run
// meet in one read): each lane gives the bits of its own table read.
TEST_F(ReadShapeTest, FourLanesGiveTheTablesBitsWhateverTheirNeighbours) {
  const SegmentRun& run = gShapes.SaturationRun;
  const std::vector<float> in = Inputs(run);
  for (float a : in)
    for (float b : in) {
      alignas(16) const float x[4] = {a, b, a * 0.5f, 7.0f};
      const Lanes4 v = Lanes4::Load(x);
      const auto entry = VoiceLanes::ShapeIndex(v);
      const Lanes4 fast = VoiceLanes::ReadShape(Table(), run, entry, v);
      const Lanes4 plain = VoiceLanes::ReadSegments(Table(), entry, v);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(LaneBits(fast, k), LaneBits(plain, k)) << a << " " << b << " lane " << k;
    }
}

// An empty run reads the table everywhere.
TEST_F(ReadShapeTest, EmptyRunReadsTheTable) {
  const SegmentRun empty;
  for (float x : Inputs(gShapes.SaturationRun)) {
    const Lanes4 v = Lanes4::Set(x);
    const auto entry = VoiceLanes::ShapeIndex(v);
    EXPECT_EQ(LaneBits(VoiceLanes::ReadShape(Table(), empty, entry, v), 2),
              LaneBits(VoiceLanes::ReadSegments(Table(), entry, v), 2));
  }
}

}  // namespace
