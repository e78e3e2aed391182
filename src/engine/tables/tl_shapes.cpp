#include "engine/tables/tl_shapes.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/table_registry.h"

CTLShapes gShapes;

namespace {
using Real = long double;

constexpr Real kShapeX0 = -2048.0L;
constexpr float kShapeCosineStep = 0.0015339808f;  // the float nearest pi/2048
constexpr double kLevelExponent = 0.05439177385095615;

void BuildShape(SegmentEntry* table, auto f) { BuildSegmentTable(f, table, kShapeEntries, kShapeX0, 1.0L); }

// Saturation curve with gain g, positive knee c and negative knee b. Below its
// knee each side is a line; above, a parabola that meets the line with equal
// slope and reaches 1 with zero slope at the end. Without equalising both sides
// have slope 1 at the origin; with it, the steeper side is scaled to the other.
void BuildSaturation(SegmentEntry* table, Real g, Real c, Real b, bool equalise) {
  Real p1 = 1.0L / (1.0L - c * c), p2 = 2.0L / (1.0L + c);
  Real n1 = 1.0L / (1.0L - b * b), n2 = 2.0L / (1.0L + b);
  Real qPos = 1.0L / p2, qNeg = 1.0L / n2;
  if (equalise) {
    if (p2 > n2) {
      qPos = n2 / p2;
      qNeg = 1.0L;
    } else {
      qPos = 1.0L;
      qNeg = p2 / n2;
    }
  }
  Real kneePos = 2048.0L * c, kneeNeg = 2048.0L * b;
  BuildShape(table, [=](Real x) {
    Real u = x / 2048.0L;
    if (x >= 0.0L) {
      Real y = x < kneePos ? p2 * u : 1.0L - (1.0L - u) * (1.0L - u) * p1;
      return y * g * qPos;
    }
    Real y = -x < kneeNeg ? n2 * u : (1.0L + u) * (1.0L + u) * n1 - 1.0L;
    return y * g * qNeg;
  });
}

void SetNineHarmonics(float* h) {
  h[3] = -1; h[5] = 1; h[7] = -1; h[9] = 1; h[11] = -1; h[13] = 1; h[17] = 1; h[19] = -1; h[23] = -1;
}
}  // namespace

int UserShapeLevelIndex(int k) {
  if (k >= 1 && k <= 32) return k;
  if (k >= 1 && k <= 64) return ((k - 31) >> 1) + 32;
  if (k >= 1 && k <= 128) return ((k - 63) >> 2) + 48;
  if (k >= 1 && k <= 256) return ((k - 127) >> 3) + 64;
  return 0;
}

float BandPosition(int h) {
  if (h < 1 || h > 256 || h <= 32) return 0.0f;
  if (h <= 64) return static_cast<float>((h - 31) % 2) * 0.5f;
  if (h <= 128) return static_cast<float>((h - 63) % 4) * 0.25f;
  return static_cast<float>((h - 127) % 8) * 0.125f;
}

double LevelToAmplitude(double v) { return 0.001 * std::exp(v * kLevelExponent); }

CTLShapes::CTLShapes() {
  for (float& h : HarmonicLevels) h = 0.0f;
  // cos(a k) for k = -2048..2047; cosl(-a) gives cosl(a)'s bits, so the
  // positive half is copied from the negative.
  for (int i = 0; i <= 2048; ++i)
    ShapeCosine[i] = static_cast<float>(std::cos(static_cast<Real>(i - 2048) * static_cast<Real>(kShapeCosineStep)));
  for (int i = 2049; i < kShapeEntries; ++i) ShapeCosine[i] = ShapeCosine[4096 - i];
}

void CTLShapes::Build() {
  std::call_once(BuildOnce, [this] { BuildCurves(); });
}

uint32_t CTLShapes::GetFixedCurveHandle(int index) const {
  if (index < 0 || index >= kFixedShapeCount || FirstFixedHandle == 0) return 0;
  return FirstFixedHandle + static_cast<uint32_t>(index);
}

void CTLShapes::ClearLevels() {
  for (int k = 1; k < kHarmonicLevelCount; ++k) HarmonicLevels[k] = 0.0f;
}

void CTLShapes::SetDefaultLevels(float* levels) {
  levels[0] = 0.34f;
  for (int k = 1; k < kHarmonicLevelCount; ++k) levels[k] = HarmonicSign(k) / static_cast<float>(k);
}

// y(u) = sum hk T_k(u) with the Chebyshev recurrence; every recurrence value
// and every partial sum is rounded to a float as it is formed.
void CTLShapes::BuildChebyshevCurve(const float* levels, SegmentEntry* table) {
  constexpr int kPoints = kShapeEntries + 1;
  // Sixteen points at a time, four to an SSE register: each lane does the
  // scalar operations in their order, and the four registers' recurrences
  // overlap. (The points past the last one are worked and dropped.)
  constexpr int kGroup = 16;
  alignas(16) float y[(kPoints + kGroup - 1) / kGroup * kGroup];
  for (int first = 0; first < kPoints; first += kGroup) {
    alignas(16) float u[kGroup];
    for (int i = 0; i < kGroup; ++i) u[i] = static_cast<float>((first + i - 2048) / 2048.0);
    __m128 twoU[4], tPrev[4], t[4], sum[4];
    for (int r = 0; r < 4; ++r) {
      t[r] = _mm_load_ps(u + 4 * r);
      twoU[r] = _mm_mul_ps(_mm_set1_ps(2.0f), t[r]);
      tPrev[r] = _mm_set1_ps(1.0f);
      sum[r] = _mm_set1_ps(levels[0]);
    }
    for (int k = 1; k < kHarmonicLevelCount; ++k) {
      const __m128 h = _mm_set1_ps(levels[k]);
      for (int r = 0; r < 4; ++r) {
        const __m128 term = _mm_mul_ps(h, t[r]);
        sum[r] = _mm_add_ps(sum[r], term);
        const __m128 product = _mm_mul_ps(twoU[r], t[r]);
        const __m128 tNext = _mm_sub_ps(product, tPrev[r]);
        tPrev[r] = t[r];
        t[r] = tNext;
      }
    }
    for (int r = 0; r < 4; ++r) _mm_store_ps(y + first + 4 * r, sum[r]);
  }
  BuildShape(table, [&y](Real x) { return static_cast<Real>(y[static_cast<int>(x) + 2048]); });
}

// y = sum hk ShapeCosine[((k + 1) a) mod 4096] with a = x + 2048, which is
// sum hk (-1)^k cos((k + 1) pi u): h0 weights the first cosine.
void CTLShapes::BuildCosineCurve(const float* levels, SegmentEntry* table) const {
  BuildShape(table, [this, levels](Real x) {
    int a = static_cast<int>(x) + 2048;
    Real sum = 0.0L;
    for (int k = 0; k < kHarmonicLevelCount; ++k)
      sum += static_cast<Real>(levels[k]) * ShapeCosine[((k + 1) * a) & (kShapeEntries - 1)];
    return sum;
  });
}

// Straight lines through the points h1..h79 at positions 0..78 across the
// input range. Beyond position 78 the last segment's slope continues, so the
// curve never reads past its last point.
void CTLShapes::BuildDrawnCurve(const float* levels, SegmentEntry* table) {
  BuildShape(table, [levels](Real x) {
    Real p = (x + 2048.0L) * 0.019287109375L;  // 79/4096
    int j = static_cast<int>(std::floor(p));
    if (j < 0) j = 0;
    if (j + 1 < kDrawnShapePoints) {
      Real t = p - j;
      return levels[j + 1] + t * (static_cast<Real>(levels[j + 2]) - levels[j + 1]);
    }
    Real t = p - (kDrawnShapePoints - 1);
    Real last = levels[kDrawnShapePoints], beforeLast = levels[kDrawnShapePoints - 1];
    return last + t * (last - beforeLast);
  });
}

// The fixed curves 7-15 are functions of cosines of c u (u = x / 2048) and of
// u * u: each is even in u, bit for bit (cosl(-a) gives cosl(a)'s bits, and
// -(c u) is c (-u) exactly), so the 2049 points u >= 0 are worked and mirrored.
// The cosines several curves share are worked once per point.
void CTLShapes::BuildCosineShapes() {
  constexpr int kHalf = kShapeEntries / 2;
  constexpr int kCurves = kFixedShapeCount - 7;
  std::vector<Real> values(static_cast<size_t>(kCurves) * (kHalf + 1));
  auto value = [&](int curve, int x) -> Real& { return values[static_cast<size_t>(curve) * (kHalf + 1) + x]; };
  for (int x = 0; x <= kHalf; ++x) {
    Real u = static_cast<Real>(x) / 2048.0L;
    Real c1 = std::cos(6.2831854820251465L * u), c2 = std::cos(9.42477822303772L * u);
    Real c3 = std::cos(12.566370964050293L * u), c5 = std::cos(15.707963705062866L * u);
    Real c7 = std::cos(21.991149187088013L * u), c8 = std::cos(25.132741928100586L * u);
    Real c9 = std::cos(28.27433466911316L * u), c14 = std::cos(43.982298374176025L * u);
    Real c16 = std::cos(50.26548385620117L * u), c20 = std::cos(62.831854820251465L * u);
    value(0, x) = c5;
    value(1, x) = (c14 + c5) / 2.0L;
    value(2, x) = (c14 + c20) / 2.0L;
    value(3, x) = (c1 + c3 + c8 + c16) / 4.0L;
    value(4, x) = (c2 + c5 + c7 + c9) / 4.0L;
    value(5, x) = std::cos(31.415927410125732L * std::exp(u * u));
    value(6, x) = 2.0L * c2 * c2 - 1.0L;
    value(7, x) = c2 * c2 * c2;
    value(8, x) = std::cos(3.1415927410125732L * std::exp(8.0L * u * u));
  }
  for (int curve = 0; curve < kCurves; ++curve)
    BuildShape(FixedStorage[7 + curve], [&](Real x) { return value(curve, std::abs(static_cast<int>(x))); });
}

void CTLShapes::BuildCurves() {
  float* h = HarmonicLevels;

  // 1. Saturation curves and the sine overdrive.
  for (int k = 0; k < kHarmonicLevelCount; ++k) h[k] = 0.0f;
  BuildSaturation(Saturation, 2.0L, 0.8L, 0.8L, false);
  SaturationRun = FindShapeRun(Saturation);
  BuildSaturation(SoftClip, 1.0L, 0.5L, 0.5L, true);
  BuildSaturation(OverdriveShapes[0], 1.0L, 0.99L, 0.99L, true);
  BuildShape(OverdriveShapes[1],
             [](Real x) { return std::sin(x * 0.0007669903939428711L) * (0.9L - 0.1L * x / 2048.0L); });

  // 2. The two harmonic overdrive curves; h0 stays 0.34 from here on.
  ClearLevels();
  h[0] = 0.19f; h[1] = 1.0f; h[2] = 0.08f; h[3] = -0.1f; h[4] = -0.06f; h[5] = 0.06f; h[6] = 0.03f; h[7] = -0.05f;
  h[8] = -0.02f;
  BuildChebyshevCurve(h, OverdriveShapes[2]);
  ClearLevels();
  h[0] = 0.34f; h[1] = 1.0f; h[2] = 0.1f; h[4] = -0.08f; h[6] = 0.06f; h[8] = -0.05f; h[10] = 0.05f;
  BuildChebyshevCurve(h, OverdriveShapes[3]);

  // 3. The fixed shaper curves: seven harmonic series, then direct functions of u.
  auto series = [&](int index, auto level) {
    for (int k = 1; k < kHarmonicLevelCount; ++k) h[k] = level(k, HarmonicSign(k));
    BuildChebyshevCurve(h, FixedStorage[index]);
  };
  series(0, [](int k, float s) { return s / static_cast<float>(k); });
  series(1, [](int k, float s) { return (k & 1) ? s / static_cast<float>(k) : 0.0f; });
  series(2, [](int k, float s) { return s / std::fabs(static_cast<float>(k) - 8.5f); });
  series(3, [](int k, float s) { return s / std::fabs(static_cast<float>(k) - 20.5f); });
  ClearLevels();
  SetNineHarmonics(h);
  BuildChebyshevCurve(h, FixedStorage[4]);
  for (int k = 1; k < kHarmonicLevelCount; ++k) h[k] = k <= 25 ? 0.0f : HarmonicSign(k) / static_cast<float>(k - 25);
  SetNineHarmonics(h);
  BuildChebyshevCurve(h, FixedStorage[5]);
  series(6, [](int k, float s) { return s / static_cast<float>((k - 10) * (k - 10) + 1); });

  BuildCosineShapes();

  // The work levels end as the default shaper's, the start of every user curve.
  SetDefaultLevels(h);

  const void* tables[kFixedShapeCount];
  for (int k = 0; k < kFixedShapeCount; ++k) {
    FixedShapes[k] = FixedStorage[k];
    tables[k] = FixedStorage[k];
  }
  FirstFixedHandle = gTableRegistry.RegisterSet(tables, kFixedShapeCount);
}
