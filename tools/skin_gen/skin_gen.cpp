// Draws the editor's skin bitmaps: every image at its size and depth, from
// one palette and one light direction (from the top left), with crisp,
// anti-aliased edges. Writes them as the module's bitmap resources and a PNG
// contact sheet.
//
//   skin_gen <resources.cpp> <contact-sheet.png>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../common/resource_writer.h"

using gen::Image;
using gen::Resource;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// The palette: a dark neutral ground, raised surfaces a little lighter, the
// value accent (amber), the modulation accent (cyan), and light keys.
const Rgb kGround{0x22, 0x24, 0x28};
const Rgb kSurface{0x3A, 0x3E, 0x45};
const Rgb kSurfaceLight{0x58, 0x5E, 0x68};
const Rgb kInk{0xE6, 0xE8, 0xEC};
const Rgb kInkDim{0xAA, 0xB0, 0xBA};
const Rgb kValue{0xF2, 0xA3, 0x3A};
const Rgb kModulation{0x3F, 0xC1, 0xD9};
const Rgb kRed{0xE0, 0x4B, 0x3F};
const Rgb kYellow{0xEE, 0xD0, 0x3C};
const Rgb kGreen{0x6C, 0xCB, 0x5F};
const Rgb kIvory{0xF1, 0xEF, 0xE8};
const Rgb kBlackKey{0x16, 0x17, 0x1A};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double k) { return {a.r * k, a.g * k, a.b * k}; }
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Put(Image& img, int x, int y, const Rgb& c) {
  uint8_t* p = img.At(x, y);
  p[0] = Byte(c.b);
  p[1] = Byte(c.g);
  p[2] = Byte(c.r);
}
Rgb Get(const Image& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return {double(p[2]), double(p[1]), double(p[0])};
}
// Blends colour c over pixel (x, y) with coverage a.
void Blend(Image& img, int x, int y, const Rgb& c, double a) {
  if (x < 0 || y < 0 || x >= img.Width || y >= img.Height || a <= 0) return;
  Put(img, x, y, Mix(Get(img, x, y), c, std::min(a, 1.0)));
}

// Coverage of a pixel by a shape given as an inside test, 4 x 4 samples.
using Inside = std::function<bool(double, double)>;
double Coverage(int x, int y, const Inside& inside) {
  int n = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) n += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
  return n / 16.0;
}
void FillShape(Image& img, const Rgb& c, const Inside& inside) {
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) Blend(img, x, y, c, Coverage(x, y, inside));
}

// A point on the left of the directed edges of a convex polygon.
Inside Polygon(std::vector<std::pair<double, double>> pts) {
  return [pts](double x, double y) {
    bool pos = false, neg = false;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto [x0, y0] = pts[i];
      auto [x1, y1] = pts[(i + 1) % pts.size()];
      double cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
      if (cross > 0) pos = true;
      if (cross < 0) neg = true;
    }
    return !(pos && neg);
  };
}
Inside Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// A raised panel: face colour with a light top-left edge and a dark bottom-right edge.
void Bevel(Image& img, int l, int t, int r, int b, const Rgb& face, double depth = 0.35) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      // A soft vertical gradient: lit from above.
      double g = 1.0 + depth * 0.4 * (0.5 - double(y - t) / std::max(1, b - t - 1));
      Rgb c = Scale(face, g);
      if (y == t || x == l) c = Mix(c, {255, 255, 255}, depth * 0.6);
      if (y == b - 1 || x == r - 1) c = Mix(c, {0, 0, 0}, depth);
      Put(img, x, y, c);
    }
}

Image Solid(int w, int h, const Rgb& c) {
  Image img(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(img, x, y, c);
  return img;
}

// 5 x 7 pixel glyphs of our own for the song arranger's digits and letters.
const char* const kGlyphs[] = {
    // 1
    "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.",
    // 2
    ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####",
    // 3
    "####.", "....#", "....#", ".###.", "....#", "....#", "####.",
    // 4
    "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.",
    // A
    ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#",
    // B
    "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.",
    // C
    ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.",
    // D
    "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.",
    // E
    "#####", "#....", "#....", "####.", "#....", "#....", "#####",
    // F
    "#####", "#....", "#....", "####.", "#....", "#....", "#....",
    // G
    ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####",
    // H
    "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#",
};

// A 14 x 11 tile with glyph g (0-3 digits 1-4, 4-11 letters A-H).
Image GlyphTile(int g, const Rgb& face, const Rgb& ink) {
  Image img(14, 11, 24);
  Bevel(img, 0, 0, 14, 11, face, 0.3);
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      if (kGlyphs[g * 7 + row][col] == '#') Put(img, 5 + col, 2 + row, ink);
  return img;
}

// Knob: frame k of 128 points at pi/4 + k x (3 pi/2) / 127, 0 pointing down,
// growing clockwise (the point of angle a lies at (-sin a, cos a) from the centre).
double KnobAngle(int k) { return kPi / 4 + k * (3 * kPi / 2) / 127.0; }

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void DrawKnobs(Image& shading, Image& mask) {
  const double c = 16.0, body = 12.5, rim = 14.0;
  for (int k = 0; k < 128; ++k) {
    const double a = KnobAngle(k);
    const double dx = -std::sin(a), dy = std::cos(a);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double shade = 0, cover = 0;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
            double u = px - c, v = py - c, r = std::sqrt(u * u + v * v);
            if (r > rim) continue;
            cover += 1;
            double s;
            if (r > body) {
              s = 60;  // the dark rim around the cap
            } else {
              // Cap lit from the top left: brighter towards (-1, -1).
              double light = -(u + v) / (body * 1.4142);
              s = 150 + 40 * light;
            }
            // The pointer: a bright line from near the centre to the cap's edge.
            double d = SegmentDistance(px, py, c + dx * 3.5, c + dy * 3.5, c + dx * 11.5, c + dy * 11.5);
            if (d < 1.1) s = 255;
            shade += s;
          }
        uint8_t* sp = shading.At(k * 32 + x, y);
        uint8_t* mp = mask.At(k * 32 + x, y);
        *sp = cover > 0 ? Byte(shade / cover) : 0;
        *mp = Byte(255.0 * (1.0 - cover / 16.0));
      }
  }
}

// Sphere shading for balls and envelope points: 0..1 brightness, lit from the top left.
double SphereLight(double u, double v, double r) {
  double z2 = 1 - (u * u + v * v) / (r * r);
  double z = z2 > 0 ? std::sqrt(z2) : 0;
  double nx = u / r, ny = v / r;
  double lambert = std::max(0.0, (-0.5 * nx - 0.5 * ny + 0.7 * z));
  double glint = std::pow(std::max(0.0, -0.45 * nx - 0.45 * ny + 0.77 * z), 24);
  return std::clamp(0.35 + 0.75 * lambert + 0.6 * glint, 0.0, 1.3);
}

// The pad's ball, its centre moved right by dx and down by dy pixels (the
// sixteen images place one ball at quarter pixels).
Image Ball(const Rgb& color, double dx, double dy) {
  Image img(16, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      double l = SphereLight(x + 0.5 - 8 - dx, y + 0.5 - 8 - dy, 7.0);
      Rgb c = l <= 1 ? Scale(color, l) : Mix(color, {255, 255, 255}, l - 1);
      Put(img, x, y, c);
    }
  return img;
}

// 24-bit transparency image: blue 255 where transparent, 0 where opaque.
Image BallTransparency(double radius, double dx, double dy) {
  Image img(16, 16, 24);
  auto inside = Circle(8 + dx, 8 + dy, radius);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t t = Byte(255 * (1 - Coverage(x, y, inside)));
      Put(img, x, y, {double(t), double(t), double(t)});
    }
  return img;
}

Image PointShade(int size) {
  Image img(size, size, 8);
  double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) *img.At(x, y) = Byte(255 * std::min(1.0, SphereLight(x + 0.5 - r, y + 0.5 - r, r)));
  return img;
}

Image PointMask(int size) {
  Image img(size, size, 8);
  double r = size / 2.0;
  auto inside = Circle(r, r, r - 0.25);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) *img.At(x, y) = Byte(255 * (1 - Coverage(x, y, inside)));
  return img;
}

Image WhiteKey(int state) {
  Image img(10, 59, 24);
  Rgb face = state == 0 ? kIvory : (state == 1 ? Mix(kIvory, kValue, 0.55) : Mix(kIvory, kModulation, 0.55));
  for (int y = 0; y < 59; ++y)
    for (int x = 0; x < 10; ++x) {
      // Lit from above: a little darker towards the front edge; pressed keys sit lower.
      double g = 1.0 - 0.12 * y / 58.0 - (state == 1 ? 0.05 : 0.0);
      Rgb c = Scale(face, g);
      if (x == 9) c = {0x50, 0x52, 0x58};  // the gap to the next key
      if (x == 0) c = Mix(c, {255, 255, 255}, 0.4);
      if (y >= 55 && x < 9) c = Scale(c, state == 1 ? 0.92 : 0.78);  // the front lip
      Put(img, x, y, c);
    }
  return img;
}

Image BlackKey(bool pressed) {
  Image img(6, 38, 24);
  Rgb face = pressed ? Scale(kValue, 0.8) : kBlackKey;
  for (int y = 0; y < 38; ++y)
    for (int x = 0; x < 6; ++x) {
      Rgb c = face;
      // The keyboard shows 36 of the 38 rows: the lit front lies within them.
      if (x == 1 && y < 31) c = Mix(face, {255, 255, 255}, 0.25);
      if (y >= 31 && y < 36) c = Mix(face, {255, 255, 255}, pressed ? 0.1 : 0.18);
      if (x == 5) c = Scale(face, 0.6);
      Put(img, x, y, c);
    }
  return img;
}

Image Square(const Rgb& color) {
  Image img = Solid(10, 10, kGround);
  Bevel(img, 1, 1, 9, 9, color, 0.45);
  return img;
}

// Triangles on the ground: right, left, or a double (two rights).
Image Triangle(int kind) {
  Image img = Solid(12, 11, kGround);
  if (kind == 0) FillShape(img, kInk, Polygon({{3, 1.5}, {10, 5.5}, {3, 9.5}}));
  if (kind == 1) FillShape(img, kInk, Polygon({{9, 1.5}, {9, 9.5}, {2, 5.5}}));
  if (kind == 2) {
    FillShape(img, kInk, Polygon({{1, 1.5}, {6, 5.5}, {1, 9.5}}));
    FillShape(img, kInk, Polygon({{6, 1.5}, {11, 5.5}, {6, 9.5}}));
  }
  return img;
}

// Sequencer bars: orange, green, cyan, yellow; variant 0 plain, 1 selected, 2 the large one.
Image Bar(int group, int variant) {
  static const Rgb kColors[4] = {{0xF0, 0x8A, 0x2E}, kGreen, kModulation, kYellow};
  Rgb c = kColors[group];
  Image img = variant == 2 ? Image(37, 20, 24) : Image(30, 11, 24);
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) Put(img, x, y, kGround);
  Bevel(img, 0, 0, img.Width, img.Height, variant == 1 ? Mix(c, {255, 255, 255}, 0.35) : c, 0.4);
  return img;
}

Image Arrow(bool right, bool highlighted) {
  Image img(13, 13, 24);
  Bevel(img, 0, 0, 13, 13, highlighted ? Scale(kValue, 0.85) : kSurface, 0.35);
  Rgb ink = highlighted ? kGround : kInk;
  if (right)
    FillShape(img, ink, Polygon({{4.5, 3}, {9.5, 6.5}, {4.5, 10}}));
  else
    FillShape(img, ink, Polygon({{8.5, 3}, {8.5, 10}, {3.5, 6.5}}));
  return img;
}

Image UpDown(bool up) {
  Image img(12, 12, 24);
  Bevel(img, 0, 0, 12, 12, kSurface, 0.35);
  if (up)
    FillShape(img, kInk, Polygon({{6, 3}, {9.5, 8.5}, {2.5, 8.5}}));
  else
    FillShape(img, kInk, Polygon({{2.5, 3.5}, {9.5, 3.5}, {6, 9}}));
  return img;
}

Image SubmenuArrow() {
  Image img = Solid(10, 10, kSurface);
  FillShape(img, kInk, Polygon({{3, 1.5}, {7.5, 5}, {3, 8.5}}));
  return img;
}

Image CheckMark() {
  Image img = Solid(10, 10, kSurface);
  auto stroke = [](double ax, double ay, double bx, double by) {
    return [=](double x, double y) { return SegmentDistance(x, y, ax, ay, bx, by) < 0.85; };
  };
  FillShape(img, kValue, stroke(1.5, 5, 4, 7.5));
  FillShape(img, kValue, stroke(4, 7.5, 8.5, 2));
  return img;
}

Image CloseIcon() {
  Image img(11, 11, 24);
  Bevel(img, 0, 0, 11, 11, kSurface, 0.35);
  auto stroke = [](double ax, double ay, double bx, double by) {
    return [=](double x, double y) { return SegmentDistance(x, y, ax, ay, bx, by) < 0.75; };
  };
  FillShape(img, kInk, stroke(3, 3, 8, 8));
  FillShape(img, kInk, stroke(8, 3, 3, 8));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin_gen <resources.cpp> <contact-sheet.png>\n");
    return 2;
  }
  std::vector<Resource> res;
  Image shading(4096, 32, 8), mask(4096, 32, 8);
  DrawKnobs(shading, mask);
  res.push_back({1872, shading});
  res.push_back({1871, mask});
  for (int j = 0; j < 16; ++j) {
    // Image j = (y mod 4) x 4 + (x mod 4) of a ball at quarter pixel x, y.
    const double dx = (j % 4) / 4.0, dy = (j / 4) / 4.0;
    res.push_back({1875 + j, Ball(kValue, dx, dy)});
    res.push_back({j < 15 ? 1891 + j : 1874, BallTransparency(7.0, dx, dy)});
  }
  res.push_back({1907, SubmenuArrow()});
  res.push_back({1906, CheckMark()});
  static const int kWhiteIds[7][3] = {{1077, 1085, 1092}, {1078, 1086, 1093}, {1079, 1087, 1094}, {1080, 1088, 1095},
                                      {1081, 1089, 1096}, {1083, 1084, 1091}, {1082, 1090, 1097}};
  for (const auto& ids : kWhiteIds)
    for (int s = 0; s < 3; ++s) res.push_back({ids[s], WhiteKey(s)});
  res.push_back({1099, BlackKey(false)});
  res.push_back({1098, BlackKey(true)});
  res.push_back({1868, PointShade(6)});
  res.push_back({1870, PointShade(8)});
  res.push_back({1869, PointMask(6)});
  res.push_back({1867, PointMask(8)});
  res.push_back({1949, Square(kRed)});
  res.push_back({1950, Square(kYellow)});
  res.push_back({1948, Square(kSurfaceLight)});
  res.push_back({1954, CloseIcon()});
  res.push_back({1951, Triangle(0)});
  res.push_back({1953, Triangle(1)});
  res.push_back({1952, Triangle(2)});
  static const int kDigitGrey[4] = {1921, 1923, 1925, 1927}, kDigitLit[4] = {1922, 1924, 1926, 1928};
  for (int i = 0; i < 4; ++i) {
    res.push_back({kDigitGrey[i], GlyphTile(i, kSurface, kInkDim)});
    res.push_back({kDigitLit[i], GlyphTile(i, Scale(kValue, 0.9), kGround)});
  }
  static const int kLetterGrey[8] = {1944, 1931, 1933, 1935, 1937, 1939, 1941, 1943};
  static const int kLetterLit[8] = {1930, 1932, 1934, 1936, 1938, 1940, 1942, 1908};
  for (int i = 0; i < 8; ++i) {
    res.push_back({kLetterGrey[i], GlyphTile(4 + i, kSurface, kInkDim)});
    res.push_back({kLetterLit[i], GlyphTile(4 + i, kSurfaceLight, kInk)});
  }
  for (int g = 0; g < 4; ++g)
    for (int v = 0; v < 3; ++v) res.push_back({1909 + v + 3 * g, Bar(g, v)});
  res.push_back({1955, Arrow(false, false)});
  res.push_back({1956, Arrow(false, true)});
  res.push_back({1957, Arrow(true, false)});
  res.push_back({1947, Arrow(true, true)});
  res.push_back({1107, UpDown(false)});
  res.push_back({1108, UpDown(true)});

  if (!gen::WriteResourceSource(argv[1], "gSkinResourceTable", res)) {
    std::fprintf(stderr, "skin_gen: cannot write %s\n", argv[1]);
    return 1;
  }

  // Contact sheet: the knob strips as 16 x 8 grids of frames, then every
  // other image at three times its size, in resource order.
  const int scale = 3;
  gen::Sheet sheet(1600, 1100, 0x30, 0x32, 0x36);
  for (int part = 0; part < 2; ++part) {
    const Image& strip = part == 0 ? shading : mask;
    for (int k = 0; k < 128; ++k)
      sheet.Draw(strip, 8 + part * 800 + (k % 16) * 48, 8 + (k / 16) * 48, 1, k * 32, 32);
  }
  int x = 8, y = 8 + 8 * 48 + 16, rowHeight = 0;
  for (const Resource& r : res) {
    if (r.Id == 1872 || r.Id == 1871) continue;
    const int w = r.Img.Width * scale, h = r.Img.Height * scale;
    if (x + w > sheet.Width - 8) {
      x = 8;
      y += rowHeight + 8;
      rowHeight = 0;
    }
    sheet.Draw(r.Img, x, y, scale);
    x += w + 8;
    rowHeight = std::max(rowHeight, h);
  }
  if (!sheet.Save(argv[2])) {
    std::fprintf(stderr, "skin_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
