// CUnifiedDC: the drawing primitives, blit modes, text and colour schemes,
// checked on the pixels they leave.
#include "gui/draw/unified_dc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/pixel_kit.h"
#include "platform/headless_driver.h"

namespace {

using pixels::Probe;

class Surface : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dc.CreateSurface(64, 40, 24));
  }
  // Every channel of every pixel := v.
  void Paint(uint8_t v) { std::memset(dc.GetBackBuffer().GetPixels(), v, dc.GetBackBuffer().GetImageSize()); }
  int32_t At(int32_t x, int32_t y) { return Probe(dc.GetBackBuffer(), x, y); }
  int32_t Red(int32_t x, int32_t y) { return At(x, y) & 0xFF; }
  CUnifiedDC dc;
};

TEST_F(Surface, CreateSurfaceIsZeroed) {
  for (int32_t y = 0; y < 40; y += 13)
    for (int32_t x = 0; x < 64; x += 7) EXPECT_EQ(At(x, y), 0);
}

TEST_F(Surface, FillKeepsItsRounding) {
  Paint(100);
  dc.SetColor(0xFFFFFF);
  dc.FillRectangle({0, 0, 64, 40}, 1.0f);
  EXPECT_EQ(At(0, 0), 0xFEFEFE);  // 255 x 255 / 256
  Paint(100);
  dc.FillRectangle({0, 0, 64, 40}, 0.0f);
  EXPECT_EQ(Red(63, 39), 99);  // 100 x 255 / 256
  Paint(0);
  dc.FillRectangle({60, 36, 100, 100}, 1.0f);  // cut at the surface's edge
  EXPECT_EQ(Red(63, 39), 254);
  EXPECT_EQ(Red(59, 39), 0);
}

TEST_F(Surface, ClipRuleAreaExclusivePixelsInclusive) {
  dc.ClipLeft = 10;
  dc.ClipTop = 10;
  dc.ClipRight = 20;
  dc.ClipBottom = 20;
  dc.SetColor(0x0000FF);
  dc.FillRectangle({0, 0, 100, 100}, 1.0f);
  EXPECT_EQ(Red(10, 10), 254);
  EXPECT_EQ(Red(19, 19), 254);
  EXPECT_EQ(Red(20, 15), 0);
  EXPECT_EQ(Red(9, 15), 0);
  dc.PlotPoint(20, 20, 1.0f);
  dc.PlotPoint(21, 20, 1.0f);
  EXPECT_EQ(Red(20, 20), 255);  // a point at the clip's right edge is drawn
  EXPECT_EQ(Red(21, 20), 0);
}

TEST_F(Surface, PlotPointBlendsAndRounds) {
  Paint(100);
  dc.SetColor(0x0000C8);  // red 200
  dc.PlotPoint(3, 3, 0.25f);
  EXPECT_EQ(Red(3, 3), 125);  // 0.75 x 100 + 0.25 x 200
  dc.PlotPoint(4, 3, 7.0f);   // coverage limited to 1
  EXPECT_EQ(Red(4, 3), 200);
  dc.PlotPoint(5, 3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Red(5, 3), 100);
  dc.PlotPoint(-1, 3, 1.0f);
  dc.PlotPoint(64, 3, 1.0f);  // outside the surface: nothing, no fault
}

// (mode, s, d, C, K, opacity) -> the destination byte.
TEST_F(Surface, BlitModesToTheByte) {
  struct Case {
    int32_t Mode;
    uint8_t S, D, C, K;
    float Opacity;
    int32_t Expected;
  };
  const Case cases[] = {
      {kBlitCopy, 77, 200, 0, 0, 1.0f, 77},
      {kBlitAnd, 0xF0, 0x3C, 0, 0, 1.0f, 0x30},
      {kBlitOr, 0xF0, 0x0C, 0, 0, 1.0f, 0xFC},
      {kBlitXor, 0xF0, 0x3C, 0, 0, 1.0f, 0xCC},
      {kBlitMask, 0, 90, 200, 0, 1.0f, (255 * 200 + 0) >> 8},
      {kBlitMask, 255, 90, 200, 0, 1.0f, (255 * 90) >> 8},
      {kBlitMask, 100, 90, 200, 0, 1.0f, (155 * 200 + 100 * 90) >> 8},
      {kBlitMaskOnBack, 100, 90, 200, 40, 1.0f, (155 * 200 + 100 * 40) >> 8},
      {kBlitBlend, 200, 100, 0, 0, 0.5f, (128 * 200 + 128 * 100) >> 8},
      {kBlitBlend, 200, 100, 0, 0, 1.0f, 200},
      {kBlitTint, 255, 100, 50, 0, 1.0f, (100 + 255 * 50) >> 8},
      {kBlitTint, 0, 100, 50, 0, 1.0f, 100},
      {kBlitTint, 128, 100, 50, 0, 0.5f, ((256 - 64) * 100 + ((50 * 128 * 128) >> 8)) >> 8},
      {7, 128, 100, 50, 0, 1.0f, 100},  // an unknown mode draws nothing
  };
  CGLBitmap source;
  ASSERT_TRUE(source.Create(4, 4, 24));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.Mode << " s " << int(c.S) << " d " << int(c.D));
    std::memset(source.GetPixels(), c.S, source.GetImageSize());
    Paint(c.D);
    dc.SetColor(c.C | c.C << 8 | c.C << 16);
    dc.SetTextBackColor(c.K | c.K << 8 | c.K << 16);
    dc.Blit(c.Mode, {5, 5, 9, 9}, &source, 0, 0, c.Opacity);
    EXPECT_EQ(Red(5, 5), c.Expected);
    EXPECT_EQ(Red(8, 8), c.Expected);
    EXPECT_EQ(Red(9, 9), c.D);  // outside the rectangle
  }
}

TEST_F(Surface, EightBitSourcesDrawOnlyAsIntensity) {
  CGLBitmap source;
  ASSERT_TRUE(source.Create(4, 4, 8));
  std::memset(source.GetPixels(), 128, source.GetImageSize());
  Paint(10);
  dc.SetColor(0x0000C8);
  dc.Blit(kBlitMask, {0, 0, 4, 4}, &source, 0, 0, 1.0f);
  EXPECT_EQ(Red(0, 0), 10);  // mode 10 of an 8-bit source: nothing
  dc.Blit(kBlitCopy, {0, 0, 4, 4}, &source, 0, 0, 1.0f);
  EXPECT_EQ(At(0, 0), (128 * 200) >> 8);  // red only: green and blue of C are 0
  CGLBitmap deep;
  ASSERT_TRUE(deep.Create(4, 4, 32));
  std::memset(deep.GetPixels(), 99, deep.GetImageSize());
  dc.Blit(kBlitCopy, {10, 0, 14, 4}, &deep, 0, 0, 1.0f);
  EXPECT_EQ(Red(10, 0), 10);  // a 32-bit source in Blit: nothing
}

TEST_F(Surface, BlitClipsToSourceAndTarget) {
  CGLBitmap source, small;
  ASSERT_TRUE(source.Create(8, 8, 24));
  std::memset(source.GetPixels(), 200, source.GetImageSize());
  Paint(0);
  dc.Blit(kBlitCopy, {60, 30, 100, 100}, &source, 4, 4, 1.0f);
  EXPECT_EQ(Red(63, 33), 200);
  EXPECT_EQ(Red(63, 34), 0);  // the source ran out after 4 rows
  // A target smaller than the back buffer: rows and columns stop at its edge.
  ASSERT_TRUE(small.Create(3, 3, 24));
  small.Clear();
  dc.Blit(kBlitCopy, {0, 0, 8, 8}, &source, 0, 0, 1.0f, &small);
  EXPECT_EQ(Probe(small, 2, 2) & 0xFF, 200);
  // A negative source origin moves the destination instead of reading before the source.
  Paint(0);
  dc.Blit(kBlitCopy, {0, 0, 8, 8}, &source, -2, -2, 1.0f);
  EXPECT_EQ(Red(1, 1), 0);
  EXPECT_EQ(Red(2, 2), 200);
}

TEST_F(Surface, AlphaAndTintedBlits) {
  CGLBitmap ball;
  ASSERT_TRUE(ball.Create(2, 1, 32));
  uint8_t* p = ball.PixelAddress(0, 0);
  const uint8_t px[8] = {0, 0, 200, 0, 0, 0, 200, 255};  // opaque red, then fully transparent
  std::memcpy(p, px, 8);
  Paint(50);
  dc.BlitAlpha({0, 0, 2, 1}, &ball, 0, 0, 0.0f);
  EXPECT_EQ(Red(0, 0), (1 * 50 + 255 * 200) >> 8);
  EXPECT_EQ(Red(1, 0), 50);
  CGLBitmap opaque24;
  ASSERT_TRUE(opaque24.Create(2, 2, 24));
  std::memset(opaque24.GetPixels(), 200, opaque24.GetImageSize());
  dc.BlitAlpha({4, 0, 6, 2}, &opaque24, 0, 0, 0.0f);
  EXPECT_EQ(Red(4, 0), 50);  // only a 32-bit source carries transparency

  CGLBitmap shade, mask;
  ASSERT_TRUE(shade.Create(2, 1, 8));
  ASSERT_TRUE(mask.Create(2, 1, 8));
  shade.PixelAddress(0, 0)[0] = 255;
  shade.PixelAddress(1, 0)[0] = 255;
  mask.PixelAddress(0, 0)[0] = 0;
  mask.PixelAddress(1, 0)[0] = 255;
  dc.SetColor(0x0000FF);
  dc.BlitTinted({10, 0, 12, 1}, &shade, &mask, 0, 0);
  EXPECT_EQ(Red(10, 0), (1 * 50 + ((255 * 256) >> 8) * 255) >> 8);
  EXPECT_EQ(Red(11, 0), (256 * 50) >> 8);
}

TEST_F(Surface, FrameOutlinesInsideTheRectangle) {
  dc.SetColor(0x0000FF);
  dc.FrameRectangle(2, 2, 6, 5);
  for (int32_t x = 2; x <= 5; ++x) {
    EXPECT_EQ(Red(x, 2), 255);
    EXPECT_EQ(Red(x, 4), 255);
  }
  EXPECT_EQ(Red(2, 3), 255);
  EXPECT_EQ(Red(5, 3), 255);
  EXPECT_EQ(Red(3, 3), 0);
  EXPECT_EQ(Red(6, 2), 0);
  EXPECT_EQ(Red(2, 5), 0);
  dc.FrameRectangle(-100000, -5, 30, 100000);  // far beyond the surface: quick, no fault
  EXPECT_EQ(Red(29, 10), 255);
  EXPECT_EQ(Red(0, 10), 0);
}

TEST_F(Surface, VerticalBarRampAndItsWrap) {
  dc.SetColor(0x0000FF);
  dc.DrawVerticalBar(3, 20, 10, false, 0);
  EXPECT_EQ(Red(3, 10), 255);
  EXPECT_EQ(Red(3, 19), 255);
  EXPECT_EQ(Red(3, 20), 0);
  EXPECT_EQ(Red(3, 9), 0);
  // Ramp: g = (10 - i) x 0.5 / range + 0.35; with range 1 the top row gives
  // 255 x 5.35 = 1364, whose low 8 bits 84 are kept.
  dc.DrawVerticalBar(5, 20, 10, true, 1.0f);
  EXPECT_EQ(Red(5, 10), static_cast<int32_t>(255 * (10 * 0.5f + 0.35f)) & 0xFF);
  EXPECT_EQ(Red(5, 19), static_cast<int32_t>(255 * (1 * 0.5f + 0.35f)) & 0xFF);
  dc.DrawVerticalBar(7, 5, -3, true, 0);  // downwards: g = i / 180 + 0.5
  EXPECT_EQ(Red(7, 5), 127);
  EXPECT_EQ(Red(7, 7), static_cast<int32_t>(255 * (2 * (1.0f / 180) + 0.5f)));
  dc.DrawVerticalBar(9, 30, -1000000000, false, 0);  // rows below the surface are not drawn
  EXPECT_EQ(Red(9, 39), 255);
  dc.DrawVerticalBar(11, 5, 10, false, 0);  // top above the surface: nothing
  EXPECT_EQ(Red(11, 4), 0);
}

TEST_F(Surface, HorizontalLineEndsHaveHalfCoverage) {
  dc.SetColor(0x0000FF);
  dc.MoveTo(10.0f, 5.0f);
  dc.LineTo(20.0f, 5.0f);
  EXPECT_NEAR(Red(10, 5), 128, 1);
  EXPECT_NEAR(Red(20, 5), 128, 1);
  for (int32_t x = 11; x < 20; ++x) {
    EXPECT_GE(Red(x, 5), 250);
    EXPECT_LE(Red(x, 6), 2);
  }
  EXPECT_EQ(Red(21, 5), 0);
}

// Steep lines start one row early (row int(y0 - 0.5)), as the editor always drew them.
TEST_F(Surface, VerticalLineKeepsItsAsymmetricFirstRow) {
  dc.SetColor(0x0000FF);
  dc.MoveTo(5.0f, 10.0f);
  dc.LineTo(5.0f, 20.0f);
  EXPECT_NEAR(Red(5, 9), 128, 1);
  for (int32_t y = 10; y < 20; ++y) EXPECT_GE(Red(5, y), 250);
  EXPECT_NEAR(Red(5, 20), 128, 1);
  EXPECT_EQ(Red(5, 8), 0);
  EXPECT_EQ(Red(5, 21), 0);
}

TEST_F(Surface, SteepLineCoversItsRows) {
  dc.SetColor(0x0000FF);
  dc.MoveTo(30.5f, 4.0f);
  dc.LineTo(30.5f, 30.0f);
  int32_t total = 0;
  for (int32_t y = 6; y < 29; ++y) total += Red(30, y) + Red(31, y);
  EXPECT_NEAR(total / 23.0, 255, 3);  // one pixel's worth per row, split over two columns
}

TEST_F(Surface, DegenerateLinesArcsAndPiesEndQuickly) {
  const auto start = std::chrono::steady_clock::now();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  dc.SetColor(0xFFFFFF);
  dc.MoveTo(nan, 3);
  dc.LineTo(10, 10);
  dc.MoveTo(-1e30f, 10.0f);
  dc.LineTo(1e30f, 10.5f);  // far-off ends: only the visible part is walked
  dc.DrawDottedArc(0, 6, 0, 20, 20, 10);
  dc.DrawDottedArc(0, 6, -1, 20, 20, 10);
  dc.DrawDottedArc(0, inf, 0.1f, 20, 20, 10);
  dc.DrawDottedArc(nan, 1, 0.1f, 20, 20, 10);
  dc.DrawDottedArc(0, 1e30f, 1e-30f, 20, 20, 10);
  dc.DrawPie(0, 2, 0, 20, 20, 10, 1);
  dc.DrawPie(0, nan, 0.1f, 20, 20, 10, 1);
  dc.DrawPie(0, 2, 0.1f, 20, 20, nan, 1);
  dc.DrawPie(0, 2, 0.1f, 20, 20, 1e9f, 1);
  dc.DrawPie(1e10f, 1.1e10f, 1.0f, 20, 20, 10, 1);  // angles too large for the step to move them
  dc.DrawDottedArc(1e10f, 1.00001e10f, 1.0f, 20, 20, 10);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(Red(32, 10), 0);  // the far-off horizontal line crosses the surface
}

TEST_F(Surface, PieOfNoAngleDrawsNothingAndHalfPieUsesTheUnionRule) {
  dc.SetColor(0xFFFFFF);
  dc.DrawPie(1.0f, 1.0f, 0.1f, 20, 20, 10, 1.0f);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(At(x, y), 0);
  // Exactly pi from 0 (down) clockwise to pi (up): the left half (the point
  // of angle pi/2 lies at (-r, 0)) is filled.
  dc.DrawPie(0.0f, 3.1415927f, 0.1f, 20, 20, 10, 1.0f);
  EXPECT_GT(Red(14, 20), 200);
  EXPECT_EQ(Red(26, 20), 0);
}

TEST_F(Surface, PieGolden) {
  // The MIDI activity box's pie: a dark ground, an arc of about two thirds.
  Paint(0);
  dc.SetColor(0x3AA3F2);
  dc.DrawPie(0.0f, 4.2f, 0.05f, 16, 16, 12.0f, 1.0f);
  dc.SetColor(0xD9C13F);
  dc.DrawPie(0.5f, 2.0f, 0.05f, 48, 16, 9.5f, 0.6f);
  EXPECT_TRUE(pixels::MatchesGolden(pixels::Crop(pixels::ToImage(dc.GetBackBuffer()), 0, 0, 64, 32), "pie"));
}

TEST_F(Surface, DottedArcGoesClockwiseFromDown) {
  dc.SetColor(0xFFFFFF);
  dc.DrawDottedArc(0.0f, 1.5707964f, 1.5707964f, 30, 20, 10.0f);  // dots at down and left
  EXPECT_GT(Red(30, 30), 100);
  EXPECT_GT(Red(20, 20), 100);
  EXPECT_EQ(Red(40, 20), 0);
  EXPECT_EQ(Red(30, 10), 0);
}

TEST_F(Surface, DrawStringCoversItsRectangle) {
  Paint(0);
  dc.SetColor(0xFFFFFF);
  dc.SetTextBackColor(0x000000);
  EXPECT_EQ(dc.DrawString(10, 10, "Hi", 0, 2, 0), (Rect{10, 10, 21, 21}));
  EXPECT_EQ(dc.DrawString(10, 10, "", 0, 2, 0), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(dc.DrawString(10, 10, nullptr, 0, 2, 0), (Rect{0, 0, 0, 0}));
  int32_t lit = 0;
  for (int32_t y = 10; y < 20; ++y)
    for (int32_t x = 10; x < 21; ++x) lit += Red(x, y) > 128;
  EXPECT_GT(lit, 15);
  EXPECT_EQ(dc.DrawString(40, 10, "Hi", kTextCenter, 2, 0).left, 40 - 38 / 8);
  EXPECT_EQ(dc.DrawString(40, 10, "Hi", kTextRight | kTextCenter, 2, 0).left, 40 - 38 / 8);
  EXPECT_EQ(dc.DrawString(40, 10, "Hi", kTextRight, 2, 0).left, 40 - 38 / 4);
  EXPECT_EQ(dc.GetFont().GetSpacing(), 2);  // the surface's spacing comes back
}

TEST_F(Surface, TruncatedToNothingDrawsOneSpaceCell) {
  Paint(0);
  dc.SetColor(0xFFFFFF);
  dc.SetTextBackColor(0x0000C8);
  EXPECT_EQ(dc.DrawString(5, 5, "Wide", 0, 2, 1), (Rect{5, 5, 6, 16}));
  EXPECT_EQ(Red(5, 5), (255 * 200) >> 8);  // the space cell on the text background
  EXPECT_EQ(Red(5, 15), 0);
  const Rect kept = dc.DrawString(20, 5, "abcdef", 0, 2, 11);  // room for two characters
  EXPECT_EQ(kept.right, 20 + (dc.GetFont().TextWidth("ab") + 2) / 4 + 1);
}

TEST_F(Surface, CharactersOutsideTheFontDrawAsSpaces) {
  dc.SetColor(0xFFFFFF);
  dc.SetTextBackColor(0x000000);
  const char high[] = {static_cast<char>(200), 0};
  const Rect r = dc.DrawString(5, 5, high, kTextTransparent, 2, 0);
  EXPECT_EQ(r, dc.DrawString(5, 5, " ", kTextTransparent, 2, 0));
  for (int32_t y = 5; y < 15; ++y)
    for (int32_t x = 5; x < 9; ++x) EXPECT_EQ(At(x, y), 0);
}

TEST_F(Surface, EditStringCaret) {
  Paint(0);
  dc.SetColor(0xFFFFFF);
  const Rect empty = dc.DrawEditString(10, 5, "", 0, kTextTransparent, 2);
  EXPECT_EQ(empty, (Rect{10, 5, 11, 16}));
  EXPECT_GT(Red(10, 10), 100);  // the caret alone, at x
  Paint(0);
  dc.DrawEditString(10, 5, "Hi", 2, kTextTransparent, 2);
  const int32_t caretX = (40 + 24 + 2 + 9 + 2) / 4;  // after the last glyph
  EXPECT_GT(Red(caretX, 12) + Red(caretX - 1, 12), 100);
}

TEST_F(Surface, RestoreBackgroundFromImageDialogOrColour) {
  CGLBitmap page, dialog;
  ASSERT_TRUE(page.Create(64, 40, 24));
  std::memset(page.GetPixels(), 90, page.GetImageSize());
  ASSERT_TRUE(dialog.Create(20, 20, 24));
  std::memset(dialog.GetPixels(), 30, dialog.GetImageSize());
  dc.SetColor(0xFFFFFF);
  dc.RestoreBackground(0, 0, 10, 10, 0, nullptr, false);  // no page image: black
  EXPECT_EQ(At(5, 5), 0);
  dc.SetBackground(&page);
  dc.RestoreBackground(0, 0, 10, 10, 0, nullptr, false);
  EXPECT_EQ(Red(5, 5), 90);
  dc.DialogImage = &dialog;
  dc.DialogX = 30;
  dc.DialogY = 10;
  dc.RestoreDialogBackground(30, 10, 40, 20, nullptr);
  EXPECT_EQ(Red(30, 10), 30);
  dc.DialogImage = nullptr;
  Paint(0);
  dc.RestoreDialogBackground(0, 0, 4, 4, nullptr);
  EXPECT_EQ(Red(0, 0), (180 * 153) >> 8);  // 0xB4 at 0.6
  EXPECT_EQ(dc.RestoreAll(), (Rect{0, 0, 64, 40}));
  EXPECT_EQ(Red(63, 39), 90);
}

// Presenting through a headless window: every scheme's channel transform.
class PresentedSurface : public ::testing::Test {
 protected:
  pixels::CHeadlessEditor editor{16, 8};
  CBaseWnd& window = editor.Window;
  WindowHandle& handle = editor.Handle;
  CUnifiedDC& dc = editor.Surface;
};

TEST_F(PresentedSurface, EverySchemeTransformsTheChannels) {
  struct Case {
    int32_t Scheme;
    uint8_t R, G, B;
  };
  // The back buffer holds R 10, G 20, B 30 (max 30).
  const Case cases[] = {
      {0, 10, 20, 30},      {1, 20, 10, 30},      {2, 10, 30, 20},      {3, 30, 10, 20},      {4, 30, 20, 10},
      {5, 20, 30, 10},      {6, 30, 30, 30},      {7, 10, 30, 30},      {8, 30, 20, 30},      {9, 30, 30, 30},
      {100, 245, 235, 225}, {101, 235, 245, 225}, {102, 245, 225, 235}, {103, 225, 245, 235}, {104, 225, 235, 245},
      {105, 235, 225, 245}, {106, 225, 225, 225}, {55, 10, 20, 30},  // unknown: shown as scheme 0
  };
  dc.SetColor(0x1E140A);
  dc.FillRectangle({0, 0, 16, 8}, 1.0f);
  // A fill at opacity 1 gives C x 255 / 256; paint the exact value instead.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      uint8_t* p = dc.GetBackBuffer().PixelAddress(x, y);
      p[0] = 30;
      p[1] = 20;
      p[2] = 10;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scheme);
    dc.SetColorScheme(c.Scheme);
    dc.PresentAll(&window);
    const CRgbImage* fb = HeadlessDriver::Framebuffer(handle);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->At(3, 3)[0], c.R);
    EXPECT_EQ(fb->At(3, 3)[1], c.G);
    EXPECT_EQ(fb->At(3, 3)[2], c.B);
  }
  dc.SetColorScheme(0);
}

TEST_F(PresentedSurface, SchemeZeroNeverWritesTheFrontBuffer) {
  std::memset(dc.GetBackBuffer().GetPixels(), 0, dc.GetBackBuffer().GetImageSize());
  dc.SetColorScheme(0);
  dc.PresentAll(&window);
  EXPECT_EQ(Probe(dc.GetFrontBuffer(), 0, 0), 0);
  dc.SetColorScheme(100);
  dc.PresentAll(&window);
  EXPECT_EQ(Probe(dc.GetFrontBuffer(), 0, 0), 0xFFFFFF);  // white where the back buffer is black
  EXPECT_EQ(HeadlessDriver::Framebuffer(handle)->At(15, 7)[0], 255);
  dc.SetColorScheme(0);
}

TEST_F(PresentedSurface, CursorIsForwardedOnlyWhenItChanges) {
  EXPECT_EQ(HeadlessDriver::CursorShape(handle), kCursorArrow);
  dc.SetCursorShape(kCursorIBeam);
  EXPECT_EQ(HeadlessDriver::CursorShape(handle), kCursorIBeam);
  SetWindowCursor(handle, kCursorWait);  // someone else changed it
  dc.SetCursorShape(kCursorIBeam);       // the surface still remembers I-beam: not forwarded
  EXPECT_EQ(HeadlessDriver::CursorShape(handle), kCursorWait);
}

TEST_F(PresentedSurface, BackgroundResizesTheWindow) {
  CGLBitmap page;
  ASSERT_TRUE(page.Create(960, 650, 24));
  dc.SetBackground(&page);
  Rect r;
  ASSERT_TRUE(GetClientRect(handle, &r));
  EXPECT_EQ(r, (Rect{0, 0, 960, 650}));
  CGLBitmap tiny;
  ASSERT_TRUE(tiny.Create(10, 10, 24));
  dc.SetBackground(&tiny);
  ASSERT_TRUE(GetClientRect(handle, &r));
  EXPECT_EQ(r, (Rect{0, 0, 480, 400}));  // never below the minimum
}

}  // namespace
