// The part parameter catalogue: one row per parameter (or per array of
// parameters) saying how its stored value becomes its engine value and what
// a host calls it. The ids are the names of part_parameters.h; the registry
// (pi_base_registry.cpp) adds range, default, value list, context menu and
// module to the same ids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/part_parameters.h"

// How a sound parameter's stored value x (l = x rounded) reaches the engine.
// T: a smoothed target; D: a direct value; S: the rounded value replaces the
// stored one.
enum class PartConversion : uint8_t {
  kStoreOnly,
  kWaveModulation,  // T((x - 64) x 0.0156 ...)
  kTargetUnit,      // T(u)
  kTargetBipolar,
  kFilterDrive,
  kAmpVolume,
  kAmpPan,
  kFormantResonance,
  kFormantLevel,
  kModAmount,
  kPitchBendPosition,
  kSpectrumPair,
  kWaveguideDetune,
  kAmpOverdrive,
  kSpectrumDetune,
  kModSource,
  kModDestination,
  kGlide,
  kBendRange,
  kCoarseTune,
  kFineTune,
  kFloatSwitch,  // D(1.0 / 0.0); S
  kRatioSwitch,
  kFmSwitch,
  kOscSemitone,
  kOscTune,
  kWaveSelector,
  kPulseSwitch,
  kSyncSwitch,
  kCrackle,
  kPlainSemitone,
  kShaperCurve,
  kEnvelopeDelay,
  kEnvelopeAttack,
  kEnvelopeDecay,
  kEnvelopeSustain,
  kEnvelopeRelease,
  kEnvelopeTrigger,
  kLfoWave,
  kDirectUnit,  // D(u)
  kLfoRate,
  kLfoSync,
  kFilterType,
  kRouting,
  kIntegerStored,  // D(l) as an integer; S
  kIntegerDirect,  // D(l) as an integer
  kBitReduction,
  kDecimation,
  kModFxRate,
  kModFxSpread,
  kModFxDelay,
  kModFxDepth,
  kModFxFeedback,
  kDelayTime,
  kDelayFeedback,
  kDelayCutoff,
  kDelaySync,
  kDistortionCutoff,
  kDistortionLevel,
  kDistortionDrive,
  kAlwaysZero,
  k8DSpeed,
  k8DPad,
  kEffectSwitch,
  kPunchSwitch,
  kSpectrumTables,
  kIntegerSwitch,  // D(1 / 0 integer); S
  kFormantType,
  kEnvelopeTimes,
  kUnisonSpread,
  kModAll,
  kVoices,
  kDirectValue,  // D(x)
  kTerrain,
  kTerrainChoice,
  kModCurve,
};

// One parameter, or an array of Count parameters Stride ids apart.
struct PartParameterRow {
  int32_t First;
  int32_t Count;
  int32_t Stride;
  PartConversion Conversion;
  // What a host shows: for an array a printf format whose %d is the element
  // number (1-based).
  const char* HostName;
  int32_t FirstNumber;  // the number of the first element in HostName
};

// The row holding id, null for ids outside 0-2271 (every id inside has one).
const PartParameterRow* FindPartParameterRow(int32_t id);
// The conversion of a sound parameter id (kStoreOnly outside 0-415).
PartConversion GetPartConversion(int32_t id);
// The host's name of a part parameter id ("" outside 0-2271): a short
// readable text, array elements named by what they are ("MEG1 Time 3").
void FormatPartParameterName(int32_t id, char* text, size_t textSize);

// The stored values a host's 0..1 spans for one id: Low at 0, High at 1,
// only whole numbers when Stepped.
struct HostValueRange {
  float Low;
  float High;
  bool Stepped;
};

// The range of an id whose registry range does not say what it holds (the
// multi-segment envelope settings, the voice count, the 8D assignments);
// false for every other id.
bool FindHostRangeOverride(int32_t id, HostValueRange& range);
// True for the conversions that keep only whole numbers of a stored value.
bool StoresWholeNumbers(PartConversion kind);

// The longest time of a multi-segment envelope point, in seconds: the end of
// what the envelope editor shows.
constexpr float kMegMaxTime = 2500.0f;
// The values the curve and table ids (1024 on, stored as plain floats on
// their own scale) hold: envelope point times 0..kMegMaxTime, levels 0..1,
// slopes -1..1, the points of the custom waves, partial tables and user
// shape 0..128. False for every other id.
bool FindTableValueRange(int32_t id, float* low, float* high);
// A value for a curve or table id limited to what the id holds (NaN stays
// NaN: the callers refuse or zero it); other ids' values pass unchanged.
float LimitTableValue(int32_t id, float value);
