// Random curve generator by midpoint subdivision, used by the random-program
// function and the partial and wave editors to draw new curves. Every random
// number comes from the generator it is given (the instance's), so the curves
// repeat from one start to the next.
#pragma once

#include "platform/random.h"

class CFractalSubdivide {
 public:
  static constexpr int kMaxLength = 65536;
  static constexpr int kScaleLevels = 16;

  // Draws from `random` (not owned).
  explicit CFractalSubdivide(CRandom& random) : Random(random) {}
  virtual ~CFractalSubdivide() = default;

  // Fills curve[1..n-1] between the end points curve[0] and curve[n] with a
  // fractal line in [lower, upper], then shifts curve[0..n-1] so that its peak
  // lands on `upper` (the result is kept inside [lower, upper]). The caller
  // provides n + 1 floats. Returns n; a length outside 1..65536 or a null
  // curve returns 0 and leaves the buffer untouched.
  int Generate(float* curve, float lower, float upper, int n);

  // Walsh function a at x in [0, 1): +1 or -1. WalshValue(1, x) is +1 below
  // 0.5 and -1 above; WalshValue(2, x) is +1, -1, -1, +1 over the quarters.
  static int WalshValue(int a, double x);

  float* Curve = nullptr;  // not owned
  float Minimum = 0.0f;
  float Maximum = 0.0f;
  float Scale[kScaleLevels] = {};

 private:
  CRandom& Random;
  void Subdivide(int level, int left, int right);
  void AlignPeak(int n);
};
