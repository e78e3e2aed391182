#include "engine/terrain_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRate = 44100.0f;

TEST(FastCosine, MatchesTheCosineOverItsRange) {
  for (float x = -1.5f; x <= 4.7f; x += 0.01f) EXPECT_NEAR(FastCosine(x), std::cos(x), 2e-6f) << x;
  // One extra turn is folded back.
  for (float x = 4.72f; x <= 6.28f; x += 0.01f) EXPECT_NEAR(FastCosine(x), std::cos(x), 2e-6f) << x;
}

std::unique_ptr<CTerrainFilter> SettledFilter(int setA, int setB, float cutoff, float resonance, float morph) {
  auto f = std::make_unique<CTerrainFilter>();
  f->SetTerrain(1.0f / kRate, setA, setB, cutoff, resonance, morph);
  for (int i = 0; i < CTerrainFilter::kRampSamples; ++i) f->Process(0.0f);
  return f;
}

TEST(TerrainFilter, SectionsReachTheirTargetsInOneBlockAndStayThere) {
  auto f = SettledFilter(0, 0, 1.0f, 0.99f, 0.0f);
  // Set 0 section 0: 550 Hz, radius 0.9999 x c^2.
  float r = 0.9999f * 0.99f * 0.99f;
  float w = 550.0f / kRate * 2.0f * kPi;
  const CIIR2Order& s = f->Sections[0];
  EXPECT_NEAR(s.A2, r * r, 1e-5f);
  EXPECT_NEAR(s.A1, -2.0f * r * std::cos(w), 1e-4f);
  EXPECT_NEAR(s.B2, -r, 1e-5f);
  EXPECT_NEAR(s.Gain, 1.0f - 0.98f * r * r, 1e-5f);
  // Without new targets the coefficients hold instead of gliding on.
  for (int i = 0; i < 1000; ++i) f->Process(0.0f);
  EXPECT_NEAR(s.A2, r * r, 1e-5f);
  EXPECT_NEAR(s.Gain, 1.0f - 0.98f * r * r, 1e-5f);
}

TEST(TerrainFilter, MorphEndsTakeEachSetExactly) {
  // Set 0 and set 1 both have active resonators: morph 0 is set 0, morph 1 is set 1.
  for (auto [morph, hz] : {std::pair{0.0f, 550.0f}, std::pair{1.0f, 400.0f}}) {
    auto f = SettledFilter(0, 1, 1.0f, 1.0f, morph);
    float w = hz / kRate * 2.0f * kPi;
    float r = 0.9999f;
    EXPECT_NEAR(f->Sections[0].A1, -2.0f * r * std::cos(w), 1e-4f) << morph;
  }
}

TEST(TerrainFilter, InactiveSetsGiveANeutralFilter) {
  // Set 15: four resonators at radius 0 (pass-through x level 1) and four
  // pass-through notches: the output is the input, inverted and DC-free.
  auto f = SettledFilter(15, 15, 1.0f, 0.5f, 0.3f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(f->Sections[i].A1, 0.0f);
    EXPECT_FLOAT_EQ(f->Sections[i].A2, 0.0f);
    EXPECT_FLOAT_EQ(f->Sections[i].Gain, 1.0f);
  }
  for (int i = 4; i < 8; ++i) {
    EXPECT_FLOAT_EQ(f->Sections[i].B0, 1.0f);
    EXPECT_FLOAT_EQ(f->Sections[i].A1, 0.0f);
    EXPECT_FLOAT_EQ(f->Sections[i].B2, 0.0f);
  }
  float last = 0.0f;
  for (int i = 0; i < 100; ++i) last = f->Process(i % 2 ? 0.5f : -0.5f);
  EXPECT_NEAR(last, -0.5f, 0.02f);  // the last input was +0.5
}

TEST(TerrainFilter, NotchRadiusAboveTheLimitBypassesTheSection) {
  CIIR2Order section;
  section.SetNotch(0.5f, 0.9995f);
  for (int i = 0; i < 32; ++i) section.Process(0.0f, true);
  EXPECT_FLOAT_EQ(section.B0, 1.0f);
  EXPECT_FLOAT_EQ(section.B1, 0.0f);
  EXPECT_FLOAT_EQ(section.A2, 0.0f);
  section.SetNotch(0.5f, 0.9f);
  for (int i = 0; i < 32; ++i) section.Process(0.0f, true);
  EXPECT_LT(section.B0, 1.0f);
  // A notch: a sine at its angle is removed once the section has settled.
  float peak = 0.0f;
  for (int i = 0; i < 4000; ++i) {
    float y = section.Process(std::sin(0.5f * static_cast<float>(i)), false);
    if (i > 3000) peak = std::max(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 0.05f);
}

TEST(TerrainFilter, ResonatorRadiusNeverReachesOne) {
  // Set 0's radius 0.9999 with resonance above 1 still stays below 0.99999.
  auto f = SettledFilter(0, 0, 1.0f, 1.5f, 0.0f);
  EXPECT_LE(f->Sections[0].A2, 0.99999f * 0.99999f + 1e-6f);
}

TEST(TerrainFilter, StatesStayBoundedAndNaNDoesNotStick) {
  auto f = SettledFilter(7, 3, 5.0f, 1.0f, 0.5f);
  for (int i = 0; i < 10000; ++i) {
    float y = f->Process(i % 50 < 25 ? 1000.0f : -1000.0f);
    ASSERT_TRUE(std::isfinite(y));
  }
  for (const CIIR2Order& s : f->Sections) {
    EXPECT_LE(std::fabs(s.S1), 40.0f);
    EXPECT_LE(std::fabs(s.S2), 40.0f);
  }
  f->Process(std::nanf(""));
  float y = 0.0f;
  for (int i = 0; i < 10; ++i) y = f->Process(0.0f);
  for (const CIIR2Order& s : f->Sections) EXPECT_TRUE(std::isfinite(s.S1) && std::isfinite(s.S2));
  (void)y;
}

TEST(TerrainFilter, SetNumbersOutsideTheTableCountAsTheNeutralSet) {
  auto f = SettledFilter(-1, 99, 1.0f, 0.5f, 0.0f);
  EXPECT_EQ(f->SetA, 15);
  EXPECT_EQ(f->SetB, 15);
  EXPECT_FLOAT_EQ(f->Sections[0].Gain, 1.0f);
}

TEST(TerrainFilter, StartsUnselectedAndPassesUntouched) {
  CTerrainFilter f;
  EXPECT_EQ(f.SetA, -1);
  EXPECT_EQ(f.SetB, -1);
  EXPECT_FLOAT_EQ(f.Sections[3].B0, 1.0f);
  EXPECT_FLOAT_EQ(f.Sections[3].RampFactor, 0.03125f);
}

}  // namespace
