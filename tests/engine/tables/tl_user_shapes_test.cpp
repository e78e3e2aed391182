/*
 * Tests the shaper curves that an engine part gets from 80 level values. The fixture hands its
 * tests a fresh CTLUserShapes and zeroed values; a test sets a few of them, calls BuildUserShape
 * with a part and a kind, then reads points through LookupShape or compares whole tables. A build
 * overwrites the part's table in place, so a curve needed for a later comparison is copied first.
 * The last test reaches the same code through the UserShapes member of CTLWaves, to show that two
 * instances share no curves.
 */
#include "engine/tables/tl_user_shapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/table_registry.h"
#include "engine/tables/tl_waves.h"

namespace {

float At(const SegmentEntry* table, float x) { return LookupShape(table, x); }

// Compares bytes, not values: 0.0 and -0.0 count as different, and both tables must hold
// kShapeEntries entries.
bool SameCurve(const SegmentEntry* a, const SegmentEntry* b) {
  return std::memcmp(a, b, sizeof(SegmentEntry) * kShapeEntries) == 0;
}

class UserShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shapes = std::make_unique<CTLUserShapes>();
    // Exactly 80 values on the heap, so a read past the last one is caught.
    values = std::make_unique<float[]>(kUserShapeValueCount);
    for (int i = 0; i < kUserShapeValueCount; ++i) values[i] = 0.0f;
  }
  std::unique_ptr<CTLUserShapes> shapes;
  std::unique_ptr<float[]> values;
};

TEST_F(UserShapesTest, EveryCurveStartsAsTheDefaultShaper) {
  for (int p = 0; p < kEngineParts; ++p) {
    EXPECT_TRUE(SameCurve(shapes->UserShapes[p], gShapes.FixedShapes[0])) << p;
    EXPECT_EQ(gTableRegistry.Get<SegmentEntry>(shapes->GetCurveHandle(p)), shapes->UserShapes[p]);
  }
  EXPECT_EQ(shapes->GetCurveHandle(1), shapes->GetCurveHandle(0) + 1);
  EXPECT_EQ(shapes->GetCurveHandle(16), 0u);
  EXPECT_EQ(shapes->GetCurveHandle(-1), 0u);
}

TEST_F(UserShapesTest, LevelTwoSwitchesAHarmonicOffAndThreeGivesItsAmplitude) {
  values[1] = 2.0f;
  shapes->BuildUserShape(values.get(), 0, kUserShapeHarmonic);
  std::vector<SegmentEntry> off(shapes->UserShapes[0], shapes->UserShapes[0] + kShapeEntries);
  values[1] = 3.0f;
  shapes->BuildUserShape(values.get(), 0, kUserShapeHarmonic);
  // h0 = 0.001 at value 0; harmonic 1 (sign -) only adds h1 * u.
  double h1 = -0.001 * std::exp(3.0 * 0.05439177385095615);
  EXPECT_NEAR(h1, -0.00118, 1e-5);
  EXPECT_NEAR(At(shapes->UserShapes[0], 0.0f), 0.001f, 1e-6);
  // Subtracting the curve built with harmonic 1 off cancels h0 and whatever else both builds
  // share, which leaves h1 * u. At x = -1024, u is -0.5, so the difference is about +0.00059.
  for (float x : {-1024.0f, 512.0f, 1536.0f})
    EXPECT_NEAR(At(shapes->UserShapes[0], x) - At(off.data(), x), h1 * x / 2048.0, 1e-6) << x;
}

TEST_F(UserShapesTest, CosineKindBuildsTheCosineSeries) {
  values[0] = 127.0f;  // h0 = 1: the first cosine
  shapes->BuildUserShape(values.get(), 3, kUserShapeCosine);
  // Only h255 (no level value of its own) keeps the default shaper's 1/255.
  for (float x : {-2048.0f, 0.0f, 1024.0f}) {
    // The term of h255 is (-1)^255 cos(256 pi u), hence the minus sign. At x = 0 the sum is 1 -
    // 1/255 = 0.9961.
    double expected = std::cos(M_PI * x / 2048.0) - std::cos(256.0 * M_PI * x / 2048.0) / 255.0;
    EXPECT_NEAR(At(shapes->UserShapes[3], x), expected, 1e-4) << x;
  }
}

TEST_F(UserShapesTest, DrawnCurveMapsValuesAndNeverReadsPastTheLastPoint) {
  // A drawn value v becomes (v - 64) / 64, so 64 gives 0, 96 gives 0.5 and 128 gives 1.
  for (int k = 1; k <= kDrawnShapePoints; ++k) values[k] = 64.0f;  // 0
  values[78] = 64.0f;   // h78 = 0
  values[79] = 96.0f;   // h79 = 0.5
  values[1] = 128.0f;   // h1 = 1
  shapes->BuildUserShape(values.get(), 15, kUserShapeDrawn);
  EXPECT_NEAR(At(shapes->UserShapes[15], -2048.0f), 1.0f, 1e-5);
  // x = 0 is position 39.5, halfway between h40 and h41, which are both 0.
  EXPECT_NEAR(At(shapes->UserShapes[15], 0.0f), 0.0f, 1e-5);
  // Beyond position 78 the last slope continues: 0.5 + (0.5 - 0) at the end.
  EXPECT_NEAR(At(shapes->UserShapes[15], 2048.0f), 1.0f, 1e-5);
}

TEST_F(UserShapesTest, AnUnknownKindBuildsTheHarmonicSeries) {
  for (int i = 1; i < kUserShapeValueCount; i += 3) values[i] = 90.0f;
  values[0] = 50.0f;
  shapes->BuildUserShape(values.get(), 0, kUserShapeHarmonic);
  shapes->BuildUserShape(values.get(), 1, kUserShapeDrawn);  // something else built last
  for (int kind : {3, -1, 255}) {
    shapes->BuildUserShape(values.get(), 2, kind);
    EXPECT_TRUE(SameCurve(shapes->UserShapes[2], shapes->UserShapes[0])) << kind;
  }
}

TEST_F(UserShapesTest, BadPartsAndNullValuesChangeNothing) {
  std::vector<SegmentEntry> before(shapes->UserShapes[0], shapes->UserShapes[0] + kShapeEntries);
  shapes->BuildUserShape(nullptr, 0, kUserShapeHarmonic);
  shapes->BuildUserShape(values.get(), 16, kUserShapeHarmonic);
  shapes->BuildUserShape(values.get(), -1, kUserShapeHarmonic);
  EXPECT_TRUE(SameCurve(shapes->UserShapes[0], before.data()));
}

TEST(UserShapesInstances, EachInstanceKeepsItsOwnCurves) {
  auto first = std::make_unique<CTLWaves>();
  std::vector<float> values(kUserShapeValueCount, 0.0f);
  values[5] = 120.0f;
  // Built before the second instance exists, so a constructor that reset storage common to both
  // would show in the comparison below.
  first->UserShapes.BuildUserShape(values.data(), 4, kUserShapeHarmonic);
  std::vector<SegmentEntry> built(first->UserShapes.UserShapes[4], first->UserShapes.UserShapes[4] + kShapeEntries);

  // A new instance starts with default curves and leaves the first one's alone.
  auto second = std::make_unique<CTLWaves>();
  EXPECT_TRUE(SameCurve(first->UserShapes.UserShapes[4], built.data()));
  EXPECT_TRUE(SameCurve(second->UserShapes.UserShapes[4], gShapes.FixedShapes[0]));
  EXPECT_NE(first->UserShapes.GetCurveHandle(4), second->UserShapes.GetCurveHandle(4));

  // Building the same part number in the second instance does not touch the first.
  values[5] = 0.0f;
  values[9] = 127.0f;
  second->UserShapes.BuildUserShape(values.data(), 4, kUserShapeCosine);
  EXPECT_TRUE(SameCurve(first->UserShapes.UserShapes[4], built.data()));
  // Shows that the second build produced another curve; without this the check above could pass on
  // a build that did nothing.
  EXPECT_FALSE(SameCurve(second->UserShapes.UserShapes[4], built.data()));
}

}  // namespace
