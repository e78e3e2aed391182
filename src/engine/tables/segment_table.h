// The one form of every lookup table, wave table and shaper curve: an array of
// entries, each a straight line (slope, intercept) in absolute coordinates.
// For an input x that falls into entry i the value is x * slope + intercept
// (x itself, not x - i, is multiplied). Tables are computed in extended
// precision and stored as 32-bit floats.
#pragma once

#include <cstdint>

#include "platform/numeric.h"

struct SegmentEntry {
  float Slope;
  float Intercept;
};
static_assert(sizeof(SegmentEntry) == 8, "a segment entry is two 32-bit floats");

// Entries Low..High of a table that hold one and the same line, bit for bit
// (an empty run has Low > High). A reader whose inputs all fall into the run
// can apply Line without reading the table and gets the same bits.
struct SegmentRun {
  int Low = 1, High = 0;
  SegmentEntry Line = {};
};

// The longest run around input 0 of a 4096-entry shape table read at entry
// round(x) + 2048 (see LookupShape) whose reads all give the centre entry's
// line: entries that hold the same line bit for bit (-0 and +0 are different
// intercepts), and, where that line's intercept is +0, entries of the same
// slope whose intercept is too small to change any sum x * slope + intercept
// of their inputs (for |x| at least |i - 2048| - 0.5 the sum rounds back to
// x * slope, the centre line's value).
SegmentRun FindShapeRun(const SegmentEntry* table);

// Curve builder: samples f at x_i = x0 + i * step for i = 0..n (n + 1 points).
// Entry 0 is constant at f(x_0) and entry n-1 constant at f(x_n), so inputs
// that round to the ends of the table hold the end values; every entry between
// joins f(x_i) to f(x_{i+1}). `f` takes the position as a long double.
template <class F>
void BuildSegmentTable(F&& f, SegmentEntry* table, int n, long double x0, long double step) {
  if (n < 2) return;
  table[0] = {0.0f, static_cast<float>(f(x0))};
  long double y = f(x0 + step);  // f(x_i) of the entry being built
  for (int i = 1; i < n; ++i) {
    long double x = x0 + i * step;
    long double yNext = f(x0 + (i + 1) * step);
    if (i == n - 1) {
      table[i] = {0.0f, static_cast<float>(yNext)};
    } else {
      long double slope = (yNext - y) / step;
      table[i] = {static_cast<float>(slope), static_cast<float>(y - x * slope)};
    }
    y = yNext;
  }
}

// LFO builder: samples f at the integer indexes 0..n, placed at x_i = x0 + i * step;
// every entry i in 0..n-1 joins f(i) to f(i + 1). `f` takes the index as an int.
template <class F>
void BuildLfoSegmentTable(F&& f, SegmentEntry* table, int n, long double x0, long double step) {
  long double y = f(0);
  for (int i = 0; i < n; ++i) {
    long double yNext = f(i + 1);
    long double slope = (yNext - y) / step;
    long double x = x0 + i * step;
    table[i] = {static_cast<float>(slope), static_cast<float>(y - x * slope)};
    y = yNext;
  }
}

// Joins sample i to sample i+1 over 65536 phase units per entry; the last entry
// joins the last sample to sample 0 (one cycle wraps). With `flatten`, an entry
// that rises by 0.1 or more becomes a step (slope 0 at the entry's first sample),
// so steep upward edges stay edges instead of ramps.
void BuildWaveSegments(SegmentEntry* table, const float* samples, int count, bool flatten);

// Value of entry i at x.
inline float SegmentValue(const SegmentEntry* table, int i, float x) {
  return x * table[i].Slope + table[i].Intercept;
}

// Filter, pitch and rate reader: x (already scaled by the table size) rounded
// to the nearest entry, clamped to 0..n-1.
inline float LookupCurve(const SegmentEntry* table, int n, float x) {
  int i = Clamp(RoundToInt(x), 0, n - 1);
  return SegmentValue(table, i, x);
}

// Shaper reader of a 4096-entry curve over -2048..2048.
inline float LookupShape(const SegmentEntry* table, float x) {
  int i = Clamp(RoundToInt(x) + 2048, 0, 4095);
  return SegmentValue(table, i, x);
}

// Phase reader of an oscillator level (25-bit phase) or an LFO or spectrum
// table (24-bit phase): entry phase >> 16, the phase itself as x.
inline float LookupPhase(const SegmentEntry* table, uint32_t phase) {
  return SegmentValue(table, static_cast<int>(phase >> 16), static_cast<float>(phase));
}
