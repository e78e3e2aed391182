// Curve reads of the control tick: x (already scaled by the table size) read
// on its nearest entry. Every curve's first and last entries are constant, so
// x is first held to 0..n, which keeps the value and turns NaN and infinities
// into finite end values. The rounding is the SSE conversion (round to nearest
// in the render's rounding mode), without a library call.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"

inline int32_t RoundCurveIndex(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

inline float CurveAt(const SegmentEntry* table, int n, float x) {
  if (!(x >= 0.0f)) x = 0.0f;
  if (x > static_cast<float>(n)) x = static_cast<float>(n);
  int32_t i = RoundCurveIndex(x);
  if (i > n - 1) i = n - 1;
  return x * table[i].Slope + table[i].Intercept;
}

// 4096- and 1024-entry curves at u = 0..1 (the curves' full range).
inline float Curve4096(const SegmentEntry* table, float u) { return CurveAt(table, kCurveEntries, u * 4096.0f); }
inline float Curve1024(const SegmentEntry* table, float u) { return CurveAt(table, kShortCurveEntries, u * 1024.0f); }
