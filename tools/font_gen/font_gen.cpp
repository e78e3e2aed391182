// Renders the editor's glyph strips from DejaVu Sans through FreeType:
// font 0 (950 x 40): 95 cells of 10 x 10 pixels, character c at x = 10 (c - 32),
// in four bands of 10 rows shifted right by 0, 1, 2 and 3 quarter pixels;
// glyphs black on white. Each glyph is rendered at four times the horizontal
// resolution and fitted into its advance from the font table, so that no ink
// lies beyond the advance; a band is then the box filter of the oversampled
// row shifted by the band's quarter pixels.
// Font 2 (1842) is the same strip (a turned strip could not be read by the
// editors that select it); font 1 (669, 590 x 11) is a smaller single band.
//
//   font_gen <DejaVuSans.ttf> <resources.cpp> <contact-sheet.png>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../common/resource_writer.h"

using gen::Image;

namespace {

// Font 0's advances of characters 32..126 in quarter pixels (the editor's font table).
const int kAdvance[95] = {
    9,  11, 16, 18, 18, 29, 23, 8,  11, 11, 13, 19, 9,  11, 9,  9,  18, 18, 18, 18, 18, 18, 18, 18,
    18, 18, 11, 11, 14, 14, 14, 20, 32, 24, 24, 24, 24, 22, 20, 26, 24, 9,  18, 24, 19, 27, 24, 26,
    21, 26, 24, 22, 20, 24, 22, 31, 22, 22, 20, 11, 9,  11, 19, 18, 11, 18, 20, 18, 20, 18, 11, 20,
    20, 9,  9,  18, 9,  29, 20, 20, 20, 20, 13, 18, 11, 20, 18, 26, 18, 18, 16, 13, 9,  13, 19,
};

// One glyph as coverage 0..1 over `rows` rows of `columns` subpixels (four per pixel).
struct Oversampled {
  int Columns, Rows;
  std::vector<double> Cover;
  double& At(int x, int y) { return Cover[static_cast<size_t>(y) * Columns + x]; }
};

// Renders character c and fits its ink into subpixel columns [0, advance).
bool RenderGlyph(FT_Face face, int c, int advance, int rows, int baseline, Oversampled* out) {
  out->Columns = 4 * 10;
  out->Rows = rows;
  out->Cover.assign(static_cast<size_t>(out->Columns) * rows, 0.0);
  if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.width == 0 || bm.rows == 0) return c == ' ';
  const int inkWidth = static_cast<int>(bm.width);
  // Squeeze a glyph wider than its advance; keep one subpixel of air on each
  // side where there is room.
  const int room = std::max(1, advance - (advance >= 12 ? 2 : 0));
  const int width = std::min(inkWidth, room);
  const int left = std::clamp(face->glyph->bitmap_left, (advance - width) / 2 > 0 ? 1 : 0, advance - width);
  for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
    const int y = baseline - face->glyph->bitmap_top + r;
    if (y < 0 || y >= rows) continue;
    for (int x = 0; x < width; ++x) {
      // Box-resample source columns [x, x + 1) x inkWidth / width.
      const double s0 = double(x) * inkWidth / width, s1 = double(x + 1) * inkWidth / width;
      double sum = 0;
      for (int s = static_cast<int>(s0); s < static_cast<int>(std::ceil(s1)) && s < inkWidth; ++s) {
        const double w = std::min<double>(s + 1, s1) - std::max<double>(s, s0);
        sum += w * bm.buffer[r * bm.pitch + s] / 255.0;
      }
      out->At(left + x, y) = std::min(1.0, sum / (s1 - s0));
    }
  }
  return true;
}

// Writes glyph cells into a strip: band k shifted by k subpixels, 4:1 box filter, black on white.
void PutGlyph(Image& strip, Oversampled& g, int cellX, int cellWidth, int bandTop, int shift) {
  for (int y = 0; y < g.Rows; ++y)
    for (int px = 0; px < cellWidth; ++px) {
      double sum = 0;
      for (int s = 0; s < 4; ++s) {
        const int src = px * 4 + s - shift;
        if (src >= 0 && src < g.Columns) sum += g.At(src, y);
      }
      // A light gamma keeps thin stems dark enough at this size.
      const double cover = std::pow(sum / 4.0, 0.8);
      const auto v = static_cast<uint8_t>(std::lround(255.0 * (1.0 - cover)));
      uint8_t* p = strip.At(cellX + px, bandTop + y);
      p[0] = p[1] = p[2] = v;
    }
}

Image WhiteStrip(int w, int h) {
  Image img(w, h, 24);
  std::fill(img.Px.begin(), img.Px.end(), 255);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: font_gen <font.ttf> <resources.cpp> <contact-sheet.png>\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "font_gen: cannot open %s\n", argv[1]);
    return 1;
  }
  // Font 0: 8 pixels to the em across (at four subpixels each), 9 down.
  FT_Set_Char_Size(face, 8 * 64, 9 * 64, 72 * 4, 72);
  Image font0 = WhiteStrip(950, 40);
  for (int c = 32; c <= 126; ++c) {
    Oversampled g;
    if (!RenderGlyph(face, c, kAdvance[c - 32], 10, 8, &g)) {
      std::fprintf(stderr, "font_gen: no glyph for %d\n", c);
      return 1;
    }
    for (int band = 0; band < 4; ++band) PutGlyph(font0, g, 10 * (c - 32), 10, band * 10, band);
  }
  // Font 1: a smaller single band in cells of 6 pixels.
  FT_Set_Char_Size(face, 6 * 64, 7 * 64, 72 * 4, 72);
  Image font1 = WhiteStrip(590, 11);
  for (int c = 32; c <= 126; ++c) {
    Oversampled g;
    RenderGlyph(face, c, std::min(23, kAdvance[c - 32] * 3 / 4), 11, 8, &g);
    PutGlyph(font1, g, 6 * (c - 32), 6, 0, 0);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  std::vector<gen::Resource> res = {{672, font0}, {669, font1}, {1842, font0}};
  if (!gen::WriteResourceSource(argv[2], "gFontResourceTable", res)) {
    std::fprintf(stderr, "font_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  gen::Sheet sheet(1916, 8 + 80 + 16 + 22 + 8, 0x30, 0x32, 0x36);
  sheet.Draw(font0, 8, 8, 2);
  sheet.Draw(font1, 8, 8 + 80 + 16, 2);
  if (!sheet.Save(argv[3])) {
    std::fprintf(stderr, "font_gen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
