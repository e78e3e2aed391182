/*
 * Draws lines, shapes, bitmaps and text in software into a back buffer and shows it in a window.
 * Callers set colour, pen, font and clip fields first, and the drawing methods read them as shared
 * state. Lines and dots blend through PlotPoint, most bitmap and text work ends in BlitWith after
 * ClipBlitRect has trimmed it, and fills, frames and bars write rows directly. A pie is drawn on a
 * temporary surface and then tinted onto this one. Present comes last: it shows the back buffer as
 * it is or, under a colour scheme, through a transformed copy in the front buffer.
 */
#include "gui/draw/unified_dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "platform/global_data.h"

namespace {

// The byte order matches pixel memory, so the drawing loops can index colour and pixel with the
// same channel number. For example 0x0000FF, pure red, becomes {0, 0, 255}.
void SplitColor(int32_t color, uint8_t bytes[3]) {
  bytes[0] = static_cast<uint8_t>(color >> 16);  // blue
  bytes[1] = static_cast<uint8_t>(color >> 8);   // green
  bytes[2] = static_cast<uint8_t>(color);        // red
}

// Integer part of a factor x scale, for opacities; non-finite values give 0.
int32_t Level(float value, float scale) {
  // Level(0.5, 255) is 127.5 and gives 127. The negated test also catches NaN, for which both
  // comparisons fail. A finite product of a million or more gives 0 too, not full opacity.
  const float v = value * scale;
  if (!(v > -1e6f && v < 1e6f)) return 0;
  return static_cast<int32_t>(v);
}

// Keeps the sign of v: -0.25 stays -0.25. Such a negative share becomes coverage 0 in PlotPoint.
float Frac(float v) { return v - std::trunc(v); }

// The most dots an arc or a pie's edge may take.
constexpr double kMaxArcDots = 65536;

// Source channel of each output channel (0 R, 1 G, 2 B, 3 max) and whether it is inverted.
struct SchemeRule {
  int32_t Scheme;
  uint8_t Red, Green, Blue;
  bool Invert;
};
// Scheme 7 keeps red and puts the maximum in green and blue, so (10, 200, 30) becomes (10, 200,
// 200). From 100 on, the picked value is also inverted, so 10 becomes 245.
constexpr SchemeRule kSchemes[] = {
    {0, 0, 1, 2, false},   {1, 1, 0, 2, false},   {2, 0, 2, 1, false},   {3, 2, 0, 1, false},
    {4, 2, 1, 0, false},   {5, 1, 2, 0, false},   {6, 3, 3, 3, false},   {7, 0, 3, 3, false},
    {8, 3, 1, 3, false},   {9, 3, 3, 2, false},   {100, 0, 1, 2, true},  {101, 1, 0, 2, true},
    {102, 0, 2, 1, true},  {103, 2, 0, 1, true},  {104, 2, 1, 0, true},  {105, 1, 2, 0, true},
    {106, 3, 3, 3, true},
};

// Callers treat a null result differently: TransformColor falls back to the first rule, which
// changes nothing, while ApplyColorScheme writes nothing at all.
const SchemeRule* FindScheme(int32_t scheme) {
  for (const SchemeRule& r : kSchemes)
    if (r.Scheme == scheme) return &r;
  return nullptr;
}

}  // namespace

bool IsKnownColorScheme(int32_t scheme) { return FindScheme(scheme) != nullptr; }

void TransformColor(int32_t scheme, const uint8_t rgb[3], uint8_t out[3]) {
  const SchemeRule* rule = FindScheme(scheme);
  if (rule == nullptr) rule = &kSchemes[0];
  // The inputs are copied before the first output is written, so rgb and out may be the same
  // array.
  const uint8_t v[4] = {rgb[0], rgb[1], rgb[2], std::max({rgb[0], rgb[1], rgb[2]})};
  // XOR with 255 equals 255 minus the value and XOR with 0 changes nothing, so one expression
  // serves both kinds of scheme.
  const uint8_t x = rule->Invert ? 255 : 0;
  out[0] = v[rule->Red] ^ x;
  out[1] = v[rule->Green] ^ x;
  out[2] = v[rule->Blue] ^ x;
}

// Each surface starts with the scheme in the global settings, where SetColorScheme also stores its
// choice, so a surface made later picks it up.
CUnifiedDC::CUnifiedDC() : ColorScheme(gGlobalData.UIColorEffect) {}

CUnifiedDC::~CUnifiedDC() { ReleaseBuffers(); }

// The old buffers go first, so attaching again replaces them. A null window stops after that, with
// the size fields left as they were.
void CUnifiedDC::AttachWindow(CBaseWnd* window, int32_t bits) {
  ReleaseBuffers();
  Window = window;
  if (window == nullptr) return;
  Rect client;
  window->GetClientArea(&client);
  Width = client.right - client.left;
  Height = client.bottom - client.top;
  Bits = bits;
  // A row is rounded up to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
  Stride = ((Width * bits / 8) + 3) & ~3;
  Back.CreateHeader(Width, Height, bits);
  Back.CreateDIBSection(window->GetHandle());
  Front.CreateHeader(Width, Height, bits);
  Front.CreateDIBSection(window->GetHandle());
}

// The size fields are set before the allocation, so they hold the requested size even when this
// returns false. Check the result before drawing.
bool CUnifiedDC::CreateSurface(int32_t width, int32_t height, int32_t bits) {
  Width = width;
  Height = height;
  Bits = bits;
  Stride = ((width * bits / 8) + 3) & ~3;
  Window = nullptr;
  if (!Back.Create(width, height, bits)) return false;
  // Cleared, so that nothing of earlier memory shows through.
  Back.Clear();
  return true;
}

void CUnifiedDC::ReleaseBuffers() {
  Back.Free();
  Front.Free();
}

// Only the pointer is kept and ReleaseBuffers does not free it, so the image must outlive its use
// here. An attached window takes the image's size; this method itself does not recreate the
// buffers.
void CUnifiedDC::SetBackground(CGLBitmap* image) {
  Background = image;
  if (image != nullptr && Window != nullptr) Window->Resize(image->GetWidth(), image->GetHeight());
}

int32_t CUnifiedDC::SetTextBackColor(int32_t color) {
  const int32_t previous = TextBackColor;
  TextBackColor = color;
  SplitColor(color, TextBackBytes);
  return previous;
}

// The packed value and its bytes must change together: drawing reads the bytes, while GetColor and
// the text observer get the packed value. The previous colour is returned so that a caller can put
// it back.
int32_t CUnifiedDC::SetColor(int32_t color) {
  const int32_t previous = Color;
  Color = color;
  SplitColor(color, ColorBytes);
  return previous;
}

int32_t CUnifiedDC::SetShadowColor(int32_t color) {
  const int32_t previous = ShadowColor;
  ShadowColor = color;
  SplitColor(color, ShadowBytes);
  return previous;
}

// The number is not checked here; Present copes with an unknown one.
int32_t CUnifiedDC::SetColorScheme(int32_t scheme) {
  const int32_t previous = ColorScheme;
  ColorScheme = scheme;
  gGlobalData.UIColorEffect = scheme;
  return previous;
}

void CUnifiedDC::SetCursorShape(int32_t shape) {
  // Asking for the current shape does nothing, which spares the window repeated calls. Cursor
  // starts at 1, so a first request for shape 1 is skipped as well.
  if (Window == nullptr || shape == Cursor) return;
  Cursor = shape;
  Window->SetCursorShape(shape);
}

void CUnifiedDC::MoveTo(float x, float y) {
  PenX = x;
  PenY = y;
}

void CUnifiedDC::PlotPoint(int32_t x, int32_t y, float coverage) {
  // The surface bounds are tested besides the clip rectangle because the clip defaults to 10000
  // and can reach far beyond the buffer.
  if (x < ClipLeft || x > ClipRight || y < ClipTop || y > ClipBottom || x < 0 || y < 0 || x >= Width || y >= Height)
    return;
  uint8_t* p = Back.PixelAddress(x, y);
  if (p == nullptr) return;
  // NaN is handled apart because clamp would pass it through to the rounding below. Callers may
  // hand in weights outside 0..1 and rely on this clamp.
  const float c = std::isnan(coverage) ? 0.0f : std::clamp(coverage, 0.0f, 1.0f);
  // Mixes each channel towards the current colour, rounding to nearest: coverage 0.5 of white over
  // black gives 127.5, stored as 128.
  for (int32_t i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::lrint((1.0f - c) * p[i] + c * ColorBytes[i]));
}

// Takes doubles so that LineTo can add 1 to a large float coordinate without losing it. The
// negated range test turns away NaN as well.
void CUnifiedDC::PlotAt(double x, double y, float coverage) {
  // Far-off positions lie outside every surface; they are never converted.
  if (!(x > -1e6 && x < 1e6 && y > -1e6 && y < 1e6)) return;
  PlotPoint(static_cast<int32_t>(x), static_cast<int32_t>(y), coverage);
}

void CUnifiedDC::PlotDot(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return;
  // The dot is a square reaching k to each side of the pixel's centre, about 1.33 pixels wide, so
  // it touches two or three pixels along each axis.
  const float X = x + 0.5f, Y = y + 0.5f, k = 0.6666f;
  const int32_t xr = static_cast<int32_t>(std::lrint(X + k)), xl = static_cast<int32_t>(std::lrint(X - k));
  const int32_t yb = static_cast<int32_t>(std::lrint(Y + k)), yt = static_cast<int32_t>(std::lrint(Y - k));
  // These are the shares of the outer columns, and the next line has those of the rows. At x = 10
  // the square spans 9.83 to 11.17, so xl is 10 with gl 1.17 and xr is 11 with fr 0.17. On the
  // same row numbers, pixel (10, 10) is full after clamping and (11, 10) gets 0.17 x 1.17, about
  // 0.19.
  const float fr = (X + k) - xr, gl = (xl + 1) - (X - k);
  const float fb = (Y + k) - yb, gt = (yt + 1) - (Y - k);
  PlotPoint(xr, yb, fr * fb);
  PlotPoint(xr, yt, fr * gt);
  PlotPoint(xl, yb, gl * fb);
  PlotPoint(xl, yt, gl * gt);
  // With three columns the middle one is wholly covered across, so its top and bottom pixels take
  // the row share alone.
  if (xr - xl >= 2) {
    PlotPoint(xl + 1, yb, fb);
    PlotPoint(xl + 1, yt, gt);
    if (yb - yt >= 2) PlotPoint(xl + 1, yt + 1, 1.0f);
  }
  if (yb - yt >= 2) {
    PlotPoint(xr, yt + 1, fr);
    PlotPoint(xl, yt + 1, gl);
    if (xr - xl >= 2) PlotPoint(xl + 1, yt + 1, 1.0f);
  }
}

void CUnifiedDC::LineTo(float x1, float y1) {
  float x0 = PenX, y0 = PenY;
  // The pen moves before any early return, so a chain of LineTo calls continues from the requested
  // end. After a non-finite end, nothing is drawn until the pen is at a finite point again.
  PenX = x1;
  PenY = y1;
  // A line with a non-finite end has no pixels.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  float dx = x1 - x0, dy = y1 - y0;
  // A tiny difference replaces zero so that the slope's division is defined. A line of no length
  // gets 0.001 in both directions and so slope 1.
  if (dx == 0.0f) dx = 0.001f;
  if (dy == 0.0f) dy = 0.001f;
  // The axis with the longer extent is stepped one pixel at a time, which keeps the slope within
  // -1..1 and leaves no gaps. An exact diagonal counts as steep.
  const bool xMajor = std::fabs(dy) < std::fabs(dx);
  // Work in (major, minor) coordinates; plot swaps them back.
  float a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  // The loop runs upwards, so the ends are put in ascending order. The slope needs no change:
  // reversing a line flips the sign of both differences.
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const float g = xMajor ? dy / dx : dx / dy;
  auto plot = [&](double major, double minor, float c) {
    if (xMajor)
      PlotAt(major, minor, c);
    else
      PlotAt(minor, major, c);
  };
  // First end. Steep lines take their first row from int(y0 - 0.5), not
  // int(y0 + 0.5): an asymmetry of the editor's drawing, kept so that every
  // steep line covers the rows it always did.
  const float ae = std::trunc(xMajor ? a0 + 0.5f : a0 - 0.5f);
  const float be = b0 + g * (ae - a0);
  // An end far outside every surface is not plotted (its position could not
  // be converted); the part of the line that can be seen comes from the
  // clipped loop below.
  if (std::fabs(a0) < 1e6f) {
    // The end pixel is weighted by how much of it the line covers: a start at 10.0 gives 0.5, one
    // at 10.25 gives 0.25. That weight is shared between two neighbours across the line, so a
    // position of 5.25 puts three quarters on pixel 5 and one quarter on pixel 6.
    const float gap = 1.0f - Frac(a0 + 0.5f);
    plot(ae, std::trunc(be), (1.0f - Frac(be)) * gap);
    plot(ae, std::trunc(be) + 1, Frac(be) * gap);
  }
  if (std::fabs(a1) < 1e6f) {
    const float af = std::trunc(a1 + 0.5f);
    const float bf = b1 + g * (af - a1);
    const float gap = Frac(a1 - 0.5f);
    plot(af, std::trunc(bf), (1.0f - Frac(bf)) * gap);
    plot(af, std::trunc(bf) + 1, Frac(bf) * gap);
  }
  // Between the ends, only the part that can reach the clip rectangle and the surface.
  const double lo = xMajor ? std::max(ClipLeft, 0) : std::max(ClipTop, 0);
  const double hi = xMajor ? std::min(ClipRight, Width - 1) : std::min(ClipBottom, Height - 1);
  // The bounds stay in double until they are limited to the surface. The ends may be too large for
  // an int, so converting earlier would be undefined.
  const double first = std::max<double>(static_cast<double>(ae) + 1, lo);
  const double last = std::min<double>(static_cast<double>(std::trunc(a1 + 0.5f)) - 1, hi);
  if (!(first <= last)) return;
  const int32_t start = static_cast<int32_t>(first), end = static_cast<int32_t>(last);
  float i = be + g;
  // When clipping skips the start of the line, the minor position jumps along with it: with ae =
  // -100 and start = 0, it is be + 100 x g.
  if (start > ae + 1) i = be + g * static_cast<float>(start - ae);
  for (int32_t a = start; a <= end; ++a, i += g) {
    const float base = std::trunc(i);
    plot(a, base, 1.0f - Frac(i));
    plot(a, static_cast<double>(base) + 1, Frac(i));
  }
}

// Right and bottom are exclusive: (10, 10, 20, 20) paints columns and rows 10 to 19. Pixels are
// overwritten, not blended, so the top-left corner, which two sides visit, comes out the same.
void CUnifiedDC::FrameRectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
  auto put = [&](int32_t x, int32_t y) {
    if (x < ClipLeft || x > ClipRight || y < ClipTop || y > ClipBottom || x < 0 || y < 0 || x >= Width || y >= Height)
      return;
    if (uint8_t* p = Back.PixelAddress(x, y)) std::memcpy(p, ColorBytes, 3);
  };
  // Clamped to one pixel beyond the surface: nothing outside it is drawn anyway.
  const int32_t x0 = std::max(l, -1), x1 = std::min(r, Width + 1), y0 = std::max(t, -1), y1 = std::min(b, Height + 1);
  for (int32_t x = x0; x <= r - 2 && x <= x1; ++x) put(x, t);
  for (int32_t y = y0; y <= b - 2 && y <= y1; ++y) put(r - 1, y);
  for (int32_t x = std::min(r - 1, x1); x >= l + 1 && x >= x0; --x) put(x, b - 1);
  for (int32_t y = std::min(b - 1, y1); y >= t && y >= y0; --y) put(l, y);
}

void CUnifiedDC::FillRectangle(const Rect& rectangle, float opacity) {
  Rect r;
  // Clipped twice, since the clip rectangle may reach beyond the surface. An empty result at
  // either step draws nothing.
  if (!IntersectRects(&r, rectangle, {ClipLeft, ClipTop, ClipRight, ClipBottom})) return;
  if (!IntersectRects(&r, r, {0, 0, Width, Height})) return;
  // a / 256 rather than a / 255: a full-opacity fill of 255 gives 254. The
  // editor's colours were chosen with this rounding, so it is kept.
  const int32_t a = std::clamp(Level(opacity, 255.0f), 0, 255);
  // Colour times opacity is the same for the whole area, so it is worked out once. At opacity 0.5,
  // a is 127, and 200 over 100 gives (100 x 128 + 200 x 127) >> 8 = 149.
  const int32_t ca[3] = {ColorBytes[0] * a, ColorBytes[1] * a, ColorBytes[2] * a};
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = Back.PixelAddress(r.left, y);
    if (p == nullptr) continue;
    for (int32_t x = r.left; x < r.right; ++x, p += 3)
      for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * (255 - a) + ca[c]) >> 8);
  }
}

// A positive height grows upwards from y and fills rows y - height to y - 1; a negative one grows
// downwards starting at row y. A bar whose top row is above the surface is not drawn at all, while
// one that runs past the bottom is cut.
void CUnifiedDC::DrawVerticalBar(int32_t x, int32_t y, int32_t height, bool ramp, float range) {
  // In 64 bits, negating the height or subtracting it from y cannot overflow.
  const int64_t h = height;
  const int64_t top = h >= 0 ? static_cast<int64_t>(y) - h : y;
  const int64_t count = h >= 0 ? h : -h;
  if (x < 0 || x >= Width || top < 0 || top >= Height || x < ClipLeft || x > ClipRight) return;
  // Brightness rises by 0.5 over range rows. A range that is not positive gives the same slope as
  // 90.
  const float f = range > 0 ? 0.5f / range : 1.0f / 180.0f;
  const int64_t rows = std::min<int64_t>(count, Height - top);
  for (int64_t i = 0; i < rows; ++i) {
    uint8_t* p = Back.PixelAddress(x, static_cast<int32_t>(top + i));
    if (p == nullptr) continue;
    if (!ramp) {
      std::memcpy(p, ColorBytes, 3);
      continue;
    }
    // An upward bar is brightest at its top: with height equal to range it reaches 0.85 there and
    // falls towards 0.35 at the base. A downward bar starts at 0.5 and brightens towards its lower
    // end.
    const float g = h >= 0 ? static_cast<float>(count - i) * f + 0.35f : static_cast<float>(i) * f + 0.5f;
    for (int32_t c = 0; c < 3; ++c) {
      // Products above 255 keep their low 8 bits, as the meters always showed.
      const float v = ColorBytes[c] * g;
      const int64_t n = (v > -1e9f && v < 1e9f) ? static_cast<int64_t>(v) : 0;
      p[c] = static_cast<uint8_t>(n & 0xFF);
    }
  }
}

void CUnifiedDC::DrawDottedArc(float start, float end, float step, int32_t cx, int32_t cy, float radius) {
  // A step that cannot advance, or angles that are not numbers, draw nothing.
  if (!(step > 0) || !std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || !std::isfinite(radius))
    return;
  // Half a step of slack keeps the dot at the end angle even when the repeated additions have
  // drifted slightly past it.
  const float limit = end + step / 2;
  // More dots than any circle on a surface could show means a step too small
  // to advance the angle: nothing is drawn rather than looping on.
  if ((static_cast<double>(limit) - start) / step > kMaxArcDots) return;
  for (float a = start; a <= limit; a += step) {
    // Once the step is too small to change a float of this size, the angle would stand still and
    // the loop would never finish.
    if (a + step == a) return;
    // Angle 0 points straight down and angles grow clockwise on the screen: a quarter turn points
    // left, a half turn up. DrawPie uses the same convention.
    PlotDot(cx - radius * std::sin(a), cy + radius * std::cos(a));
  }
}

// Builds a white sector on a black mask, smooth outline first and solid interior after, then tints
// it onto this surface in the current colour. Using a mask means that overlapping edges, dots and
// interior do not apply the opacity twice.
void CUnifiedDC::DrawPie(float s, float e, float step, int32_t cx, int32_t cy, float r, float opacity) {
  if (!std::isfinite(s) || !std::isfinite(e) || !(step > 0) || !std::isfinite(step)) return;
  // A radius beyond any surface has no mask that could be made.
  if (s >= e || !(r >= 1) || r > 8000 || (static_cast<double>(e) - s) / step > kMaxArcDots) return;
  const int32_t n = static_cast<int32_t>(r);
  // The mask holds the radius on both sides of the centre plus a spare pixel all round for the
  // smoothed rim. With r = 10 it is 23 pixels wide and the centre is at 11.
  const int32_t side = 2 * n + 3;
  const int32_t m = n + 1;
  CUnifiedDC mask;
  if (!mask.CreateSurface(side, side, 24)) return;
  mask.SetColor(0xFFFFFF);
  const float fm = static_cast<float>(m);
  mask.MoveTo(fm - r * std::sin(s), fm + r * std::cos(s));
  mask.LineTo(fm, fm);
  // The arc's dots leave out both end angles, because the straight edges already reach the rim
  // there.
  for (float a = s + step; a <= e - step / 2; a += step) {
    if (a + step == a) break;
    mask.PlotDot(fm - r * std::sin(a), fm + r * std::cos(a));
  }
  mask.MoveTo(fm - r * std::sin(e), fm + r * std::cos(e));
  mask.LineTo(fm, fm);

  // Divides the circle at 45, 135, 225 and 315 degrees into left, up, right and down, numbered 0
  // to 3. Other values give 3, so angles should stay between about -45 and 405 degrees.
  auto quadrant = [](float a) {
    if (a > 0.7853982f && a <= 2.3561945f) return 0;
    if (a > 2.3561945f && a <= 3.926991f) return 1;
    if (a > 3.926991f && a <= 5.4977875f) return 2;
    return 3;
  };
  struct Edge {
    int32_t Quadrant;
    float Slope, Intercept;
  };
  auto edge = [&](float a) {
    Edge k{quadrant(a), 0, 0};
    const float ex = fm - r * std::sin(a), ey = fm + r * std::cos(a);
    // Near left or right the column difference is the large one, otherwise the row difference is.
    // Dividing by the larger keeps the slope finite, even for an exactly vertical or horizontal
    // edge.
    if (k.Quadrant == 0 || k.Quadrant == 2) {
      k.Slope = (ey - fm) / (ex - fm);  // row = slope x column + intercept
    } else {
      k.Slope = (ex - fm) / (ey - fm);  // column = slope x row + intercept
    }
    k.Intercept = fm - k.Slope * fm;
    return k;
  };
  const Edge es = edge(s), ee = edge(e);
  // Tells whether a pixel lies on the sector's side of an edge's full line. Clockwise from an edge
  // pointing left is upwards, hence the smaller rows in case 0; the other cases follow by quarter
  // turns.
  auto side_test = [](const Edge& k, int32_t c, int32_t w, bool startSide) {
    const float col = static_cast<float>(c), row = static_cast<float>(w);
    int32_t q = k.Quadrant;
    if (!startSide) q = (q + 2) & 3;  // the end side takes the opposite comparison
    switch (q) {
      case 0: return row <= k.Slope * col + k.Intercept;
      case 1: return col >= k.Slope * row + k.Intercept;
      case 2: return row >= k.Slope * col + k.Intercept;
      default: return col <= k.Slope * row + k.Intercept;
    }
  };
  // Below a half turn a pixel must pass both edge tests; from a half turn on, either is enough.
  // From 0 to 90 degrees both together leave the lower left quarter, while from 0 to 270 degrees
  // the union leaves out only the lower right.
  const bool wide = e - s >= 3.1415927f;
  const int32_t r2 = static_cast<int32_t>(r * r);
  CGLBitmap& mb = mask.GetBackBuffer();
  for (int32_t w = 0; w < side; ++w) {
    uint8_t* p = mb.PixelAddress(0, w);
    for (int32_t c = 0; c < side; ++c, p += 3) {
      const int32_t u = c - m, v = w - m;
      if (u * u + v * v > r2) continue;
      const bool ts = side_test(es, c, w, true), te = side_test(ee, c, w, false);
      if (wide ? (ts || te) : (ts && te)) p[0] = p[1] = p[2] = 255;
    }
  }
  // The offset by m puts the mask's centre on (cx, cy). Black mask pixels leave the surface
  // unchanged, so only the sector shows.
  Blit(kBlitTint, {cx - m, cy - m, cx - m + side, cy - m + side}, &mb, 0, 0, opacity);
}

bool CUnifiedDC::ClipBlitRect(Rect* r, int32_t* sx, int32_t* sy, int32_t sourceWidth, int32_t sourceHeight,
                              const CGLBitmap& target) const {
  // The requested corner is kept because the source origin must move by as much as clipping moves
  // the destination. With left at 90, a clip at 100 and source column 5, reading starts at column
  // 15.
  const Rect asked = *r;
  if (!IntersectRects(r, asked, {ClipLeft, ClipTop, ClipRight, ClipBottom})) return false;
  // Nothing lies left of or above the target either.
  if (r->left < 0) r->left = 0;
  if (r->top < 0) r->top = 0;
  int64_t x = static_cast<int64_t>(*sx) + (r->left - asked.left);
  int64_t y = static_cast<int64_t>(*sy) + (r->top - asked.top);
  // A source origin left of or above the source moves the destination instead.
  if (x < 0) {
    r->left = static_cast<int32_t>(r->left - x);
    x = 0;
  }
  if (y < 0) {
    r->top = static_cast<int32_t>(r->top - y);
    y = 0;
  }
  // Nothing is stretched or repeated: a destination larger than what remains of the source is
  // shortened to it.
  const int64_t availableW = sourceWidth - x, availableH = sourceHeight - y;
  if (availableW <= 0 || availableH <= 0) return false;
  if (r->right - r->left > availableW) r->right = static_cast<int32_t>(r->left + availableW);
  if (r->bottom - r->top > availableH) r->bottom = static_cast<int32_t>(r->top + availableH);
  // Limited to the bitmap written to (not to the back buffer: an offscreen
  // target may be smaller).
  r->right = std::min(r->right, target.GetWidth());
  r->bottom = std::min(r->bottom, target.GetHeight());
  // The source origin is written back only on success, but the rectangle may have changed even
  // when this returns false.
  if (r->left >= r->right || r->top >= r->bottom) return false;
  *sx = static_cast<int32_t>(x);
  *sy = static_cast<int32_t>(y);
  return true;
}

void CUnifiedDC::Blit(int32_t mode, const Rect& destination, const CGLBitmap* source, int32_t sourceX,
                      int32_t sourceY, float opacity, CGLBitmap* target) {
  // Passes the current colours on. DrawText calls BlitWith directly so that it can draw the shadow
  // in another colour without touching that state.
  BlitWith(mode, destination, source, sourceX, sourceY, opacity, target, ColorBytes, TextBackBytes);
}

void CUnifiedDC::BlitWith(int32_t mode, const Rect& destination, const CGLBitmap* source, int32_t sourceX,
                          int32_t sourceY, float opacity, CGLBitmap* target, const uint8_t color[3],
                          const uint8_t back[3]) {
  if (target == nullptr) target = &Back;
  if (source == nullptr || source->GetPixels() == nullptr || target->GetPixels() == nullptr ||
      target->GetBitCount() != 24)
    return;
  const int32_t bits = source->GetBitCount();
  // An 8-bit source is accepted in copy mode only, where its values act as brightness of the
  // colour. The other modes need 24 bits, and an unsuitable pair draws nothing.
  if (bits == 8 ? mode != kBlitCopy : bits != 24) return;
  // Scaled to 256 so that opacity 1 gives weights 256 and 0, an exact copy in blend mode. The
  // value is not clamped here, so the opacity must lie within 0..1.
  const int32_t a = Level(opacity, 256.0f);
  Rect r = destination;
  int32_t sx = sourceX, sy = sourceY;
  if (!ClipBlitRect(&r, &sx, &sy, source->GetWidth(), source->GetHeight(), *target)) return;
  const int32_t w = r.right - r.left;
  for (int32_t i = 0; i < r.bottom - r.top; ++i) {
    const uint8_t* s = source->PixelAddress(sx, sy + i);
    uint8_t* d = target->PixelAddress(r.left, r.top + i);
    if (s == nullptr || d == nullptr) continue;
    if (bits == 8) {
      for (int32_t x = 0; x < w; ++x, d += 3)
        for (int32_t c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[x] * color[c]) >> 8);
      continue;
    }
    const int32_t n = 3 * w;
    switch (mode) {
      // memmove allows for a source row that overlaps the target row, as when a bitmap is copied
      // onto itself.
      case kBlitCopy: std::memmove(d, s, n); break;
      case kBlitAnd:
        for (int32_t k = 0; k < n; ++k) d[k] &= s[k];
        break;
      case kBlitOr:
        for (int32_t k = 0; k < n; ++k) d[k] |= s[k];
        break;
      case kBlitXor:
        for (int32_t k = 0; k < n; ++k) d[k] ^= s[k];
        break;
      // Black in the source takes the colour and white keeps the target, with greys in between.
      // Dividing by 256 loses a little: white over 200 leaves 199, and a colour of 255 arrives as
      // 254.
      case kBlitMask:
        for (int32_t k = 0; k < n; k += 3)
          for (int32_t c = 0; c < 3; ++c)
            d[k + c] = static_cast<uint8_t>(((255 - s[k + c]) * color[c] + s[k + c] * d[k + c]) >> 8);
        break;
      // Same mix, but white shows the back colour instead of the target, so whatever was in the
      // area is replaced.
      case kBlitMaskOnBack:
        for (int32_t k = 0; k < n; k += 3)
          for (int32_t c = 0; c < 3; ++c)
            d[k + c] = static_cast<uint8_t>(((255 - s[k + c]) * color[c] + s[k + c] * back[c]) >> 8);
        break;
      case kBlitBlend:
        for (int32_t k = 0; k < n; ++k) d[k] = static_cast<uint8_t>((a * s[k] + (256 - a) * d[k]) >> 8);
        break;
      case kBlitTint:
        for (int32_t k = 0; k < n; k += 3)
          for (int32_t c = 0; c < 3; ++c) {
            // The source pixel times the opacity is the weight of the colour, so black leaves the
            // target exactly as it was. At full opacity, white tinting 100 with 200 gives (1 x 100
            // + 51000) >> 8 = 199.
            const int32_t sa = (s[k + c] * a) >> 8;
            d[k + c] = static_cast<uint8_t>(((256 - sa) * d[k + c] + ((color[c] * s[k + c] * a) >> 8)) >> 8);
          }
        break;
      default: return;
    }
  }
}

void CUnifiedDC::BlitAlpha(const Rect& destination, const CGLBitmap* source, int32_t sourceX, int32_t sourceY,
                           float opacity) {
  // Only a 32-bit source carries transparency.
  if (source == nullptr || source->GetBitCount() != 32 || source->GetPixels() == nullptr ||
      Back.GetPixels() == nullptr)
    return;
  const int32_t o = Level(opacity, 256.0f);
  Rect r = destination;
  int32_t sx = sourceX, sy = sourceY;
  if (!ClipBlitRect(&r, &sx, &sy, source->GetWidth(), source->GetHeight(), Back)) return;
  for (int32_t i = 0; i < r.bottom - r.top; ++i) {
    const uint8_t* s = source->PixelAddress(sx, sy + i);
    uint8_t* d = Back.PixelAddress(r.left, r.top + i);
    if (s == nullptr || d == nullptr) continue;
    for (int32_t x = r.left; x < r.right; ++x, s += 4, d += 3) {
      // The fourth byte is a transparency: 255 keeps the surface and 0 shows the image. The
      // opacity argument sets a lower limit on it, so 0 leaves the image's own values in force,
      // 0.5 shows at most half of the image and 1 shows none.
      const int32_t t = std::max(s[3] + 1, o);
      for (int32_t c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((t * d[c] + (256 - t) * s[c]) >> 8);
    }
  }
}

void CUnifiedDC::BlitTinted(const Rect& destination, const CGLBitmap* shading, const CGLBitmap* transparency,
                            int32_t sourceX, int32_t sourceY) {
  if (shading == nullptr || transparency == nullptr || shading->GetBitCount() != 8 ||
      transparency->GetBitCount() != 8 || shading->GetPixels() == nullptr || transparency->GetPixels() == nullptr ||
      Back.GetPixels() == nullptr)
    return;
  // The transparency image is read where the shading image is: it must cover it.
  if (transparency->GetWidth() < shading->GetWidth() || transparency->GetHeight() < shading->GetHeight()) return;
  Rect r = destination;
  int32_t sx = sourceX, sy = sourceY;
  if (!ClipBlitRect(&r, &sx, &sy, shading->GetWidth(), shading->GetHeight(), Back)) return;
  // With 1 added, a colour channel of 255 multiplies by 256 and passes the shading on unchanged.
  const int32_t tint[3] = {ColorBytes[0] + 1, ColorBytes[1] + 1, ColorBytes[2] + 1};
  for (int32_t i = 0; i < r.bottom - r.top; ++i) {
    const uint8_t* h = shading->PixelAddress(sx, sy + i);
    const uint8_t* m = transparency->PixelAddress(sx, sy + i);
    uint8_t* d = Back.PixelAddress(r.left, r.top + i);
    if (h == nullptr || m == nullptr || d == nullptr) continue;
    for (int32_t x = r.left; x < r.right; ++x, ++h, ++m, d += 3) {
      // A transparency of 255 gives 256, which keeps the surface pixel exactly; 0 gives 1, which
      // leaves almost only the tinted shading.
      const int32_t e = *m + 1;
      for (int32_t c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((e * d[c] + ((*h * tint[c]) >> 8) * (256 - e)) >> 8);
    }
  }
}

Rect CUnifiedDC::DrawString(int32_t x, int32_t y, const char* text, int32_t flags, int32_t spacing,
                            int32_t maximumWidth) {
  // Measuring and drawing both use the font's own spacing, so it is set for the whole call and put
  // back on both ways out.
  const int32_t oldSpacing = Font.SetSpacing(spacing);
  int32_t w = Font.TextWidth(text);
  if (w <= 0) {
    Font.SetSpacing(oldSpacing);
    return {0, 0, 0, 0};
  }
  char buffer[64];
  bool cut = false;
  // With a limit, the text is cut to at most 63 characters even if more would fit; a limit of 0 or
  // less means none. Here strncpy may leave the end open, hence the zero set after it.
  if (maximumWidth > 0) {
    std::strncpy(buffer, text, sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = 0;
    size_t length = std::strlen(buffer);
    cut = length < std::strlen(text);
    w = Font.TextWidth(buffer);
    // Widths are quarter pixels and the limit is whole pixels, so a limit of 60 allows 240.
    // Characters are dropped from the end and the rest measured again each time.
    while (w > 4 * maximumWidth && length > 0) {
      buffer[--length] = 0;
      w = Font.TextWidth(buffer);
      cut = true;
    }
    text = buffer;
  }
  Rect r = DrawText(x, y, text, flags, false, -1, cut);
  Font.SetSpacing(oldSpacing);
  return r;
}

Rect CUnifiedDC::DrawEditString(int32_t x, int32_t y, const char* text, int32_t caret, int32_t flags,
                                int32_t spacing) {
  const int32_t oldSpacing = Font.SetSpacing(spacing);
  // Unlike DrawString, an empty text is still passed on, so that an empty field can show its
  // caret.
  Rect r = DrawText(x, y, text != nullptr ? text : "", flags, true, caret);
  Font.SetSpacing(oldSpacing);
  return r;
}

// The order matters: background, observer, shadow, text, caret. The observer must see the pixels
// before any glyph covers them, and the shadow must lie beneath the text. The caller has already
// set the spacing.
Rect CUnifiedDC::DrawText(int32_t x, int32_t y, const char* text, int32_t flags, bool edit, int32_t caret,
                          bool cut) {
  const int32_t w = Font.TextWidth(text);
  const int32_t h = Font.GetLineHeight();
  // The width is in quarter pixels, so an eighth of it is half the text in pixels: 80 means 20
  // pixels and moves the start 10 to the left. Centring wins if both flags are set.
  if (flags & kTextCenter)
    x -= w / 8;
  else if (flags & kTextRight)
    x -= w / 4;
  const CGLBitmap* strip = Font.GetBitmap();
  if (flags & kTextRestore) {
    // Restoring sets the current colour (black over the background); the
    // text keeps the colour its caller chose.
    const int32_t color = Color;
    RestoreBackground(x, y, x + (w + 2) / 4 + 1, y + h + 1, 0, &Back, false);
    SetColor(color);
  }
  // A text that truncation emptied still draws one space cell: the editor's
  // fields have always shown their background that way.
  const char* glyphs = text[0] != 0 || edit ? text : " ";
  if (TextObserver != nullptr && text[0] != 0)
    TextObserver->OnText(*this, {text, {x, y, x + (w + 2) / 4 + 1, y + h}, Color, (flags & kTextTransparent) != 0,
                                 TextBackColor, cut});
  // Draws the glyphs once, moved by d both across and down. The position stays in quarter pixels
  // so that rounding does not build up along the text.
  auto pass = [&](int32_t d, int32_t mode, const uint8_t color[3]) {
    int32_t p = 4 * x;
    for (const char* c = glyphs; *c != 0; ++c) {
      const uint8_t k = static_cast<uint8_t>(*c);
      const int32_t advance = Font.GetAdvance(k);
      // The position splits into a whole pixel and a quarter that selects the band of the strip:
      // 42 means pixel 10, band 2. The shift rounds down, so it also works left of zero: -3 means
      // pixel -1, band 1.
      const int32_t left = d + (p >> 2);
      const Rect glyph{left, y + d, left + (advance + 2) / 4, y + d + h};
      BlitWith(mode, glyph, strip, Font.GetGlyphOffset(k), (p & 3) * h, 1.0f, &Back, color, TextBackBytes);
      p += advance;
    }
  };
  // The shadow falls one pixel down and right, or up and left; the first wins if both flags are
  // set. An opaque text pass then covers whatever lies inside its own cells.
  if (flags & (kTextShadow | kTextShadowUp)) pass((flags & kTextShadow) ? 1 : -1, kBlitMask, ShadowBytes);
  pass(0, (flags & kTextTransparent) ? kBlitMask : kBlitMaskOnBack, ColorBytes);
  if (edit) {
    int32_t p = 4 * x, index = 0;
    for (const char* c = text;; ++c, ++index) {
      // Tested before the end of the text, so a caret index equal to the length draws after the
      // last character. A negative index or one beyond the end draws no caret. Drawing it also
      // moves the pen.
      if (index == caret) {
        MoveTo(p / 4.0f, static_cast<float>(y));
        LineTo(p / 4.0f, static_cast<float>(y + h));
        break;
      }
      if (*c == 0) break;
      p += Font.GetAdvance(static_cast<uint8_t>(*c));
    }
  }
  // One pixel wider and taller than the text area, which takes in a shadow to the lower right. It
  // is the same area that the restore flag repaints.
  return {x, y, x + (w + 2) / 4 + 1, y + h + 1};
}

void CUnifiedDC::CopyFromBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, CGLBitmap* target) {
  if (target == nullptr) target = &Back;
  if (Background != nullptr) {
    // The same coordinates serve as source and destination: the background image is taken to start
    // at the surface's top-left pixel.
    Blit(kBlitCopy, {left, top, right, bottom}, Background, left, top, 1.0f, target);
  } else {
    // Without an image the current colour is used, which RestoreBackground sets to black
    // beforehand.
    FillRectangle({left, top, right, bottom}, 1.0f);  // always into the back buffer
  }
}

// May leave another current colour behind: grey for a dialog without an image, black outside a
// dialog. A caller that still needs its colour must save it, as DrawText does.
void CUnifiedDC::RestoreBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t /*pageMask*/,
                                   CGLBitmap* target, bool inDialog) {
  CGLBitmapCache cache;
  if (inDialog && DialogImage != nullptr) {
    // Subtracting the panel's origin turns surface coordinates into positions within the dialog
    // image.
    Blit(kBlitCopy, {left, top, right, bottom}, DialogImage, left - DialogX, top - DialogY, 1.0f);
  } else if (inDialog) {
    SetColor(0xB4B4B4);
    // This blends with what is already there, so repeating it over the same area moves the pixels
    // closer to grey.
    FillRectangle({left, top, right, bottom}, 0.6f);
  } else {
    SetColor(0x000000);
    CopyFromBackground(left, top, right, bottom, target != nullptr ? target : &Back);
  }
}

void CUnifiedDC::RestoreDialogBackground(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                         CGLBitmap* target) {
  RestoreBackground(left, top, right, bottom, 0, target, true);
}

// Returns the whole surface as the area, even when the clip rectangle let only part of it be
// repainted.
Rect CUnifiedDC::RestoreAll() {
  CopyFromBackground(0, 0, Width, Height, &Back);
  return {0, 0, Width, Height};
}

// Reads the back buffer and writes the front one, so the drawn colours stay intact and the same
// area can be transformed again after a change of scheme.
void CUnifiedDC::ApplyColorScheme(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const SchemeRule* rule = FindScheme(ColorScheme);
  if (rule == nullptr || Front.GetPixels() == nullptr || Back.GetPixels() == nullptr) return;
  Rect r;
  if (!IntersectRects(&r, {left, top, right, bottom}, {ClipLeft, ClipTop, ClipRight, ClipBottom})) return;
  if (!IntersectRects(&r, r, {0, 0, std::min(Width, Front.GetWidth()), std::min(Height, Front.GetHeight())})) return;
  const uint8_t x = rule->Invert ? 255 : 0;
  // Pixels are B, G, R: output channel c (B, G, R) takes source value of the rule.
  const uint8_t pick[3] = {rule->Blue, rule->Green, rule->Red};
  // The maximum costs a comparison per pixel, so it is worked out only for schemes that use it.
  const bool needMax = pick[0] == 3 || pick[1] == 3 || pick[2] == 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = Back.PixelAddress(r.left, y);
    uint8_t* d = Front.PixelAddress(r.left, y);
    if (s == nullptr || d == nullptr) continue;
    for (int32_t i = r.left; i < r.right; ++i, s += 3, d += 3) {
      uint8_t v[4] = {s[2], s[1], s[0], 0};  // R, G, B, max
      if (needMax) v[3] = std::max({s[0], s[1], s[2]});
      d[0] = v[pick[0]] ^ x;
      d[1] = v[pick[1]] ^ x;
      d[2] = v[pick[2]] ^ x;
    }
  }
}

void CUnifiedDC::Present(CBaseWnd* window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (window == nullptr) return;
  // An unknown scheme shows the back buffer as it is rather than nothing.
  if (ColorScheme == 0 || !IsKnownColorScheme(ColorScheme)) {
    Back.BlitToWindow(window->GetHandle(), left, top, right - left, bottom - top);
    return;
  }
  // Only the part inside the clip rectangle is renewed; anywhere else in the area shown, the front
  // buffer keeps its earlier contents.
  ApplyColorScheme(left, top, right, bottom);
  Front.BlitToWindow(window->GetHandle(), left, top, right - left, bottom - top);
}

void CUnifiedDC::PresentAll(CBaseWnd* window) {
  if (window == nullptr) return;
  Rect client;
  // The client area is asked for on each call, so the area shown follows the window's present
  // size, not the size stored when it was attached.
  window->GetClientArea(&client);
  Present(window, client.left, client.top, client.right, client.bottom);
}
