#include "engine/tables/fractal_subdivide.h"

#include <cmath>

#include "platform/random.h"

namespace {
constexpr double kInvRandomMax = 3.0518509447574615e-05;  // 1/32767

// A random number in [-1, 1].
double RandomSigned(CRandom& random) { return (random.Next() - 16383.5) * 2.0 * kInvRandomMax; }
}  // namespace

int CFractalSubdivide::Generate(float* curve, float lower, float upper, int n) {
  if (curve == nullptr || n < 1 || n > kMaxLength) return 0;
  Curve = curve;
  Minimum = lower;
  Maximum = upper;

  // One roughness for the whole curve; a negative one alternates the signs.
  double rho = RandomSigned(Random);
  Scale[0] = (upper - lower) / 2.0f;
  for (int k = 1; k < kScaleLevels; ++k) Scale[k] = static_cast<float>(rho * Scale[k - 1]);

  Subdivide(0, 0, n);
  AlignPeak(n);
  return n;
}

void CFractalSubdivide::Subdivide(int level, int left, int right) {
  while (left + 1 < right) {
    int mid = (left + right) >> 1;
    int scaleLevel = level < kScaleLevels ? level : kScaleLevels - 1;
    double v = (static_cast<double>(Curve[left]) + Curve[right]) * 0.5 + RandomSigned(Random) * Scale[scaleLevel];
    if (v > Maximum) v = Maximum;
    if (v < Minimum) v = Minimum;
    Curve[mid] = static_cast<float>(v);
    // Both halves of an interval use the next level's scale.
    Subdivide(level + 1, left, mid);
    left = mid;
    ++level;
  }
}

// Shifts curve[0..n-1] so that its peak (at least 0) lands on the upper bound;
// curve[n] is not shifted. A shift down could carry values below the lower
// bound, and an end point given outside the bounds would stay outside: the
// result is clamped to [Minimum, Maximum] so callers always get values in range.
void CFractalSubdivide::AlignPeak(int n) {
  float peak = 0.0f;
  for (int i = 0; i < n; ++i)
    if (Curve[i] > peak) peak = Curve[i];
  float shift = peak - Maximum;
  for (int i = 0; i < n; ++i) {
    float v = Curve[i] - shift;
    if (v < Minimum) v = Minimum;
    if (v > Maximum) v = Maximum;
    Curve[i] = v;
  }
}

int CFractalSubdivide::WalshValue(int a, double x) {
  int k = 1;
  while ((1LL << (k - 1)) < a) ++k;  // the smallest k with 2^(k-1) >= a
  int c = 1;
  for (int j = 0; j < k; ++j) {
    bool differ = ((a >> j) & 1) != ((a >> (j + 1)) & 1);
    if (differ && (static_cast<long long>(std::floor(x * static_cast<double>(1LL << (j + 1)))) & 1)) c ^= 1;
  }
  return 2 * c - 1;
}
