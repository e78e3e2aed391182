// The generated skin: knob frames point where their value says, masks and
// shading agree, and the images follow one light direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/draw/gl_bitmap_cache.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The direction of frame k's pointer (its brightest pixels) as an angle: 0
// down, growing clockwise, in [0, 2 pi).
double PointerAngle(const CGLBitmap& shading, int32_t k) {
  double sx = 0, sy = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t v = shading.PixelAddress(k * 32 + x, y)[0];
      if (v < 240) continue;
      sx += (x + 0.5 - 16) * v;
      sy += (y + 0.5 - 16) * v;
    }
  double a = std::atan2(-sx, sy);
  return a < 0 ? a + 2 * kPi : a;
}

TEST(Skin, KnobFramesPointAtTheirAngle) {
  CGLBitmapCache cache;
  for (int32_t k : {0, 32, 64, 96, 127}) {
    const double expected = kPi / 4 + k * (3 * kPi / 2) / 127;
    const double error = std::remainder(PointerAngle(*cache.GetKnobShading(), k) - expected, 2 * kPi);
    EXPECT_LT(std::fabs(error) * 180 / kPi, 3.0) << "frame " << k;
  }
}

TEST(Skin, KnobMaskIsOpaqueOverTheCapAndClearOutside) {
  CGLBitmapCache cache;
  const CGLBitmap* mask = cache.GetKnobMask();
  for (int32_t k : {0, 127}) {
    EXPECT_EQ(mask->PixelAddress(k * 32 + 16, 16)[0], 0);
    EXPECT_EQ(mask->PixelAddress(k * 32 + 0, 0)[0], 255);
    EXPECT_EQ(mask->PixelAddress(k * 32 + 31, 31)[0], 255);
  }
}

// Light comes from the top left: the knob cap is brighter there than at the bottom right.
TEST(Skin, OneLightDirection) {
  CGLBitmapCache cache;
  const CGLBitmap* shading = cache.GetKnobShading();
  // Frame 64 points up, away from both probes.
  EXPECT_GT(shading->PixelAddress(64 * 32 + 10, 10)[0], shading->PixelAddress(64 * 32 + 22, 22)[0]);
  const CGLBitmap* key = cache.GetKeyImage(60, 0);
  EXPECT_GE(key->PixelAddress(4, 2)[0], key->PixelAddress(4, 50)[0]);
  const CGLBitmap* square = cache.GetRedSquareImage();
  EXPECT_GT(square->PixelAddress(1, 1)[2], square->PixelAddress(8, 8)[2]);
}

}  // namespace

namespace {

double Luminance(const uint8_t* bgr) {
  auto channel = [](uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(bgr[2]) + 0.7152 * channel(bgr[1]) + 0.0722 * channel(bgr[0]);
}

// The song arranger's digits and letters are text: at least 4.5:1 against their face.
TEST(Skin, DigitAndLetterTilesAreReadable) {
  CGLBitmapCache cache;
  std::vector<const CGLBitmap*> tiles;
  for (int32_t i = 0; i < 4; ++i) tiles.push_back(cache.GetDigitImage(i)), tiles.push_back(cache.GetDigitImageLit(i));
  for (int32_t i = 0; i < 8; ++i) tiles.push_back(cache.GetLetterImage(i)), tiles.push_back(cache.GetLetterImageLit(i));
  for (const CGLBitmap* tile : tiles) {
    const double face = Luminance(tile->PixelAddress(2, 5));
    double best = 1;
    for (int32_t y = 2; y < 9; ++y)
      for (int32_t x = 5; x < 10; ++x) {
        const double ink = Luminance(tile->PixelAddress(x, y));
        best = std::max(best, (std::max(ink, face) + 0.05) / (std::min(ink, face) + 0.05));
      }
    EXPECT_GE(best, 4.5);
  }
}

}  // namespace
