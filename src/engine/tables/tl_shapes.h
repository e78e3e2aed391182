// Waveshaper and saturation curves: 4096-entry segment tables over the input
// range -2048..2048 (entry i covers [i - 2048, i - 2047)), read by LookupShape.
// The fixed curves here are process-wide and built once by the first engine;
// the user curves of the parts belong to each instance (CTLUserShapes).
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_base.h"

constexpr int kShapeEntries = 4096;
constexpr int kFixedShapeCount = 16;
constexpr int kHarmonicLevelCount = 256;
constexpr int kUserShapeValueCount = 80;  // part parameter ids 2000-2079
constexpr int kDrawnShapePoints = 79;

enum UserShapeKind {
  kUserShapeHarmonic = 0,
  kUserShapeCosine = 1,
  kUserShapeDrawn = 2,
};

// The level value (1..79) that controls harmonic k: harmonics 1-32 have their
// own level, 33-64 share levels in pairs, 65-128 in fours, 129-254 in eights;
// 0 for k outside 1..256.
int UserShapeLevelIndex(int k);
// The band of harmonic h in the 80-band spectra the editors draw: the same
// grouping as the level index (bands 1-32 single harmonics, then pairs,
// fours and eights up to band 80 for harmonics 249-256).
inline int HarmonicToBand(int h) { return UserShapeLevelIndex(h); }
// Where harmonic h lies inside its band: 0 for h <= 32, then steps of 1/2,
// 1/4 or 1/8 through its pair, four or eight; 0 outside 1..256.
float BandPosition(int h);

// Sign of harmonic k in the shaper series: starts at +1 and flips before every
// odd k, so k = 1, 2, 3, 4, 5, ... get -, -, +, +, -, ...
inline float HarmonicSign(int k) { return (k & 3) == 1 || (k & 3) == 2 ? -1.0f : 1.0f; }

// Amplitude of a level value v (0..127): 10^(3v/127 - 3), 0.001 at 0 and 1.0 at 127.
double LevelToAmplitude(double v);

class CTLShapes : public CTLBase {
 public:
  // Clears HarmonicLevels and fills ShapeCosine.
  CTLShapes();

  // Fills every fixed curve on the first call; later calls leave them alone, so
  // an engine constructed while others render never rewrites what they read.
  void Build();

  // Handle of fixed curve `index` (0 = the default shaper, 1-15 the shapes of
  // the shape selector); 0 (no table) for other indexes or before Build.
  uint32_t GetFixedCurveHandle(int index) const;

  // Series builders shared by the fixed and the user curves. `levels` holds
  // h0..h255 (the drawn curve reads h1..h79).
  static void BuildChebyshevCurve(const float* levels, SegmentEntry* table);
  void BuildCosineCurve(const float* levels, SegmentEntry* table) const;
  static void BuildDrawnCurve(const float* levels, SegmentEntry* table);
  // The levels of the default shaper: h0 = 0.34, hk = s/k with s flipping
  // before every odd k (-, -, +, +, ...).
  static void SetDefaultLevels(float* levels);

  SegmentEntry Saturation[kShapeEntries];
  // The straight middle of Saturation around input 0 (see SegmentRun).
  SegmentRun SaturationRun;
  SegmentEntry SoftClip[kShapeEntries];
  SegmentEntry OverdriveShapes[4][kShapeEntries];
  const SegmentEntry* FixedShapes[kFixedShapeCount] = {};

  // Work levels of the fixed builds (they carry over from one curve to the next).
  float HarmonicLevels[kHarmonicLevelCount];
  // cos((i - 2048) * 0.0015339808), i = 0..4095.
  float ShapeCosine[kShapeEntries];

 private:
  void BuildCurves();
  void BuildCosineShapes();
  void ClearLevels();  // h1..h255 = 0, h0 kept

  SegmentEntry FixedStorage[kFixedShapeCount][kShapeEntries];
  uint32_t FirstFixedHandle = 0;
  std::once_flag BuildOnce;
};

extern CTLShapes gShapes;
