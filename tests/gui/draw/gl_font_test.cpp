// CGLFont: text measure and the glyph strip that the font generator made.
#include "gui/draw/gl_font.h"

#include <gtest/gtest.h>

#include "gui/draw/gl_bitmap_cache.h"

namespace {

TEST(Font, TextWidthInQuarterPixels) {
  CGLFont font;
  EXPECT_EQ(font.TextWidth("Hi"), 38);  // (24 + 2) + (9 + 2) + 4 / 4
  EXPECT_EQ(font.TextWidth(""), 0);
  EXPECT_EQ(font.TextWidth(nullptr), 0);
  EXPECT_EQ(font.TextWidth("\x01\x02\x03"), 34);  // control characters measure as spaces
  const char high[] = {static_cast<char>(200), 0};
  EXPECT_EQ(font.TextWidth(high), font.TextWidth(" "));
  EXPECT_EQ(font.GetGlyphOffset(200), 0);
  font.SetSpacing(-3);
  EXPECT_EQ(font.TextWidth("ab"), (18 - 3) + (20 - 3) + (-6) / 4);  // truncated toward zero
}

TEST(Font, MetricsAndSelection) {
  CGLFont font;
  EXPECT_EQ(font.GetLineHeight(), 10);
  EXPECT_EQ(font.GetCellWidth(), 10);
  EXPECT_EQ(font.GetGlyphOffset('A'), 330);
  EXPECT_EQ(font.SelectFont(9), 0);
  EXPECT_EQ(font.GetFont(), 0);
  EXPECT_EQ(font.SelectFont(3), 0);
  EXPECT_EQ(font.GetAdvance('A'), 2);  // font 3 has no metrics
}

// Every glyph 33..126 has ink in every band, none of it at or beyond its
// advance (band k is shifted right by k quarter pixels).
TEST(Font, EveryGlyphHasInkWithinItsAdvance) {
  CGLBitmapCache cache;
  CGLBitmap* strip = cache.GetFontBitmap(0);
  ASSERT_EQ(strip->GetWidth(), 950);
  for (int32_t c = 33; c <= 126; ++c) {
    const int32_t advance = kFont0Advance[c - 32];
    for (int32_t band = 0; band < 4; ++band) {
      bool ink = false;
      for (int32_t y = band * 10; y < band * 10 + 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
          const uint8_t* p = strip->PixelAddress(10 * (c - 32) + x, y);
          if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
          ink = true;
          EXPECT_LT(4 * x, advance + band) << "character " << c << " band " << band << " column " << x;
        }
      EXPECT_TRUE(ink) << "character " << c << " band " << band;
    }
  }
}

}  // namespace
