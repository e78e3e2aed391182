/*
 * Measures text for the skin's glyph strips. The metrics are taken once per process from the
 * strips and the advance table, and every font object reads them through its own selected font and
 * spacing. The setters return the previous value so that a caller can restore it.
 */
#include "gui/draw/gl_font.h"

#include "gui/draw/gl_bitmap_cache.h"

const uint8_t kFont0Advance[95] = {
    9,  11, 16, 18, 18, 29, 23, 8,  11, 11, 13, 19, 9,  11, 9,  9,   // 32-47
    18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 11, 11, 14, 14, 14, 20,  // 48-63
    32, 24, 24, 24, 24, 22, 20, 26, 24, 9,  18, 24, 19, 27, 24, 26,  // 64-79
    21, 26, 24, 22, 20, 24, 22, 31, 22, 22, 20, 11, 9,  11, 19, 18,  // 80-95
    11, 18, 20, 18, 20, 18, 11, 20, 20, 9,  9,  18, 9,  29, 20, 20,  // 96-111
    20, 20, 13, 18, 11, 20, 18, 26, 18, 18, 16, 13, 9,  13, 19,      // 112-126
};

namespace {
// Other bytes count as a space, which keeps the table indexes in range; each byte of a multi-byte
// character is one space.
uint8_t Printable(uint8_t c) { return (c < 32 || c > 126) ? 32 : c; }

// Advances (quarter pixels), line heights and cell widths of each font, from
// the glyph strips of the skin: the same for every editor, so measured once.
struct FontMetrics {
  int32_t LineHeight[kFontCount] = {};
  int32_t CellWidth[kFontCount] = {};
  int32_t Advance[kFontCount][128] = {};
  FontMetrics() {
    // Must come before the measuring: its constructor loads the strips, and an empty strip would
    // give line height 0.
    CGLBitmapCache cache;
    for (int32_t f = 0; f < 3; ++f) {
      LineHeight[f] = cache.GetFontBitmap(f)->GetHeight() / 4;
      CellWidth[f] = 10;
      for (int32_t c = 32; c <= 126; ++c) Advance[f][c] = kFont0Advance[c - 32];
    }
  }
};

const FontMetrics& Metrics() {
  // Measured on the first call only; reloading the skin later does not change the values.
  static const FontMetrics metrics;
  return metrics;
}
}  // namespace

CGLFont::CGLFont() {
  CGLBitmapCache cache;  // the glyph strips are loaded
  Metrics();
}

int32_t CGLFont::SelectFont(int32_t n) {
  const int32_t previous = Font;
  Font = (n >= 0 && n < kFontCount) ? n : 0;
  return previous;
}

int32_t CGLFont::SetSpacing(int32_t quarterPixels) {
  const int32_t previous = Spacing;
  Spacing = quarterPixels;
  return previous;
}

int32_t CGLFont::GetLineHeight() const { return Metrics().LineHeight[Font]; }
int32_t CGLFont::GetCellWidth() const { return Metrics().CellWidth[Font]; }

CGLBitmap* CGLFont::GetBitmap() const {
  CGLBitmapCache cache;
  return cache.GetFontBitmap(Font);
}

int32_t CGLFont::GetAdvance(uint8_t character) const { return Metrics().Advance[Font][Printable(character)] + Spacing; }

int32_t CGLFont::GetGlyphOffset(uint8_t character) const {
  // Glyphs lie in character order from the space on: 'A' (65) starts at 10 x 33 = 330.
  return Metrics().CellWidth[Font] * (Printable(character) - 32);
}

int32_t CGLFont::TextWidth(const char* text) const {
  if (text == nullptr || text[0] == 0) return 0;
  int32_t width = 0, n = 0;
  // With spacing 0, "AB" adds 24 + 24 = 48.
  for (const char* p = text; *p != 0; ++p, ++n) width += GetAdvance(static_cast<uint8_t>(*p));
  return width + (Spacing * n) / 4;
}
