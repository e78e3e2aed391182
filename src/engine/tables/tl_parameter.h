// Parameter curves of the engine: pitch to phase increment, rates, periods,
// decades, filter and formant coefficients by cutoff, resonance scales and
// per-tick coefficients. Each is a segment table read by rounding the scaled
// input to the nearest entry (LookupCurve). Process-wide, built once by the
// first engine.
#pragma once

#include <mutex>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_base.h"

constexpr int kCurveEntries = 4096;
constexpr int kShortCurveEntries = 1024;
constexpr int kTickCurveEntries = 128;

class CTLParameter : public CTLBase {
 public:
  CTLParameter() = default;

  // Fills every curve on the first call; later calls leave them alone, so an
  // engine constructed while others render never rewrites what they read.
  // Every curve is independent of the sample rate but the fade curve, which
  // is built here for the default rate's tick; each engine builds its own for
  // its rate (BuildFadeCoefficientCurve).
  void Build();
  // The per-tick fade coefficient of an envelope time (table position x 128)
  // for ticks of `tickMilliseconds`.
  static void BuildFadeCoefficientCurve(SegmentEntry* table, float tickMilliseconds);

  // Cutoff frequency in Hz of curve position x (0..4096): 20 Hz to 20480 Hz.
  static long double CutoffFrequency(long double x);

  SegmentEntry PitchIncrementCurve[kCurveEntries];
  SegmentEntry RateCurve[kCurveEntries];
  SegmentEntry PeriodCurve[kCurveEntries];
  SegmentEntry DecadeCurve[kShortCurveEntries];
  SegmentEntry Lp4GainA[kCurveEntries];
  SegmentEntry Lp4PoleA1[kCurveEntries];
  SegmentEntry Lp4PoleA2[kCurveEntries];
  SegmentEntry Lp4GainB[kCurveEntries];
  SegmentEntry Lp4PoleB1[kCurveEntries];
  SegmentEntry Lp4PoleB2[kCurveEntries];
  SegmentEntry Hp4GainA[kCurveEntries];
  SegmentEntry Hp4PoleA1[kCurveEntries];
  SegmentEntry Hp4PoleA2[kCurveEntries];
  SegmentEntry Hp4GainB[kCurveEntries];
  SegmentEntry Hp4PoleB1[kCurveEntries];
  SegmentEntry Hp4PoleB2[kCurveEntries];
  SegmentEntry Lp2Gain[kCurveEntries];
  SegmentEntry Lp2Pole1[kCurveEntries];
  SegmentEntry Lp2Pole2[kCurveEntries];
  SegmentEntry Hp2Gain[kCurveEntries];
  SegmentEntry Hp2Pole1[kCurveEntries];
  SegmentEntry Hp2Pole2[kCurveEntries];
  SegmentEntry OnePoleGain[kCurveEntries];
  SegmentEntry OnePolePole[kCurveEntries];
  SegmentEntry ResonanceLp12[kShortCurveEntries];
  SegmentEntry ResonanceLp24[kShortCurveEntries];
  SegmentEntry ResonanceLp18[kShortCurveEntries];
  SegmentEntry ResonanceLp24Ladder[kShortCurveEntries];
  SegmentEntry FormantCosine[kCurveEntries];
  SegmentEntry FormantRadius[kCurveEntries];
  SegmentEntry FormantGain[kCurveEntries];
  SegmentEntry FormantAllpassGain[kCurveEntries];
  SegmentEntry FormantAllpassCoeff[kCurveEntries];
  SegmentEntry FormantTwoCosine[kCurveEntries];
  SegmentEntry FadeCoefficientCurve[kTickCurveEntries];
  SegmentEntry DecayFactorCurve[kTickCurveEntries];

 private:
  void BuildCurves(float tickMilliseconds);

  std::once_flag BuildOnce;
};

extern CTLParameter gParameterCurves;
