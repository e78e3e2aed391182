// CGLFont: the editor's bitmap font. Text is laid out in quarter pixels
// over a glyph strip that holds every glyph in four bands, shifted right by
// 0..3 quarter pixels, so a glyph lands at quarter-pixel precision without
// resampling.
#pragma once

#include <cstdint>

class CGLBitmap;

constexpr int32_t kFontCount = 4;
// Font 0's advances of characters 32..126, in quarter pixels.
extern const uint8_t kFont0Advance[95];

class CGLFont {
 public:
  CGLFont();
  virtual ~CGLFont() = default;

  // n outside 0..3 selects 0; returns the previous font.
  int32_t SelectFont(int32_t n);
  int32_t GetFont() const { return Font; }
  // Letter spacing in quarter pixels; returns the previous spacing.
  int32_t SetSpacing(int32_t quarterPixels);
  int32_t GetSpacing() const { return Spacing; }
  int32_t GetLineHeight() const;
  int32_t GetCellWidth() const;
  CGLBitmap* GetBitmap() const;
  // Advance plus spacing in quarter pixels. Characters are taken unsigned;
  // one outside 32..126 counts as a space.
  int32_t GetAdvance(uint8_t character) const;
  int32_t GetGlyphOffset(uint8_t character) const;
  // Quarter pixels: the sum of the advances plus (spacing x n) / 4; 0 for no text.
  int32_t TextWidth(const char* text) const;

 private:
  int32_t Font = 0;
  int32_t Spacing = 2;
};
