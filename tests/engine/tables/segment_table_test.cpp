#include "engine/tables/segment_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A 4096-entry shape table whose every entry holds `line`.
std::vector<SegmentEntry> Straight(SegmentEntry line) { return std::vector<SegmentEntry>(4096, line); }

TEST(SegmentTableTest, ShapeRunOfAWholeLineCoversEveryEntry) {
  const auto table = Straight({0.5f, 0.0f});
  const SegmentRun run = FindShapeRun(table.data());
  EXPECT_EQ(run.Low, 0);
  EXPECT_EQ(run.High, 4095);
  EXPECT_EQ(run.Line.Slope, 0.5f);
}

TEST(SegmentTableTest, ShapeRunStopsWhereAReadWouldChange) {
  struct Case {
    const char* what;
    int entry;  // the entry that differs from the centre's line 2^-10 x + 0
    SegmentEntry value;
    int low, high;  // the run expected
  };
  const float s = 0x1p-10f;
  const Case cases[] = {
      // Another slope, however close.
      {"slope", 3000, {std::nextafter(s, 1.0f), 0.0f}, 0, 2999},
      // -0 beside the centre: no input of entry 2049 gives a product of 0.
      {"negative zero", 2049, {s, -0.0f}, 0, 4095},
      // An intercept that a product of inputs 0.5..1.5 would feel.
      {"intercept near the centre", 2049, {s, 1e-11f}, 0, 2048},
      // The same intercept far out is lost in rounding every product.
      {"intercept far out", 3000, {s, 1e-11f}, 0, 4095},
      // An intercept of 2^-26 of the product at the entry's smallest input
      // is still lost; twice that is not.
      {"intercept at the bound", 1000, {s, static_cast<float>((1048 - 0.5) * 0x1p-10 * 0x1p-26)}, 0, 4095},
      {"intercept past the bound", 1000, {s, static_cast<float>((1048 - 0.5) * 0x1p-10 * 0x1p-25)}, 1001, 4095},
  };
  for (const Case& c : cases) {
    auto table = Straight({s, 0.0f});
    table[c.entry] = c.value;
    const SegmentRun run = FindShapeRun(table.data());
    EXPECT_EQ(run.Low, c.low) << c.what;
    EXPECT_EQ(run.High, c.high) << c.what;
  }
}

TEST(SegmentTableTest, ShapeRunWithACentreInterceptTakesOnlyTheSameBits) {
  auto table = Straight({0x1p-10f, 0.25f});
  table[2100] = {0x1p-10f, std::nextafter(0.25f, 1.0f)};
  table[2000] = {0x1p-10f, 0.0f};
  const SegmentRun run = FindShapeRun(table.data());
  EXPECT_EQ(run.Low, 2001);
  EXPECT_EQ(run.High, 2099);
  // A centre intercept of -0: x * s + -0 keeps a product of -0, + +0 does not.
  table = Straight({0x1p-10f, -0.0f});
  table[2050] = {0x1p-10f, 0.0f};
  EXPECT_EQ(FindShapeRun(table.data()).High, 2049);
  EXPECT_EQ(FindShapeRun(nullptr).High - FindShapeRun(nullptr).Low, -1);  // empty
}

}  // namespace
