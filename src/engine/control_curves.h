// Curve reads of the control tick: x (already scaled by the table size) read
// on its nearest entry, clamped to the table. The conversion is the SSE one,
// which rounds to nearest in the render's rounding mode and turns NaN and
// out-of-range values into INT32_MIN, so they read entry 0 without undefined
// behaviour and without a library call.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"

inline int32_t RoundCurveIndex(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

inline float CurveAt(const SegmentEntry* table, int n, float x) {
  int32_t i = RoundCurveIndex(x);
  i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
  return x * table[i].Slope + table[i].Intercept;
}

// 4096- and 1024-entry curves at u = 0..1 (the curves' full range).
inline float Curve4096(const SegmentEntry* table, float u) { return CurveAt(table, kCurveEntries, u * 4096.0f); }
inline float Curve1024(const SegmentEntry* table, float u) { return CurveAt(table, kShortCurveEntries, u * 1024.0f); }
