// Small constants of the signal and parameter arithmetic, each declared once.
#pragma once

// Added to signals that can decay towards zero (filter and effect states, the
// part frames before the effects) so that they settle on a tiny constant
// instead of running through subnormal values. The render also flushes
// subnormals to zero; this keeps the arithmetic the same without it.
constexpr float kAntiDenormal = 1e-13f;

// Added by the parameter conversion, its display texts and the part mixer to
// a converted value so that a setting at its low end or centre does not give
// exactly 0 (the engine
// takes logarithms and ratios of some values, and a value of 0 means "off" to
// some of its switches).
constexpr double kConversionOffset = 1e-7;
constexpr float kConversionOffsetF = 1e-7f;
static_assert(static_cast<float>(kConversionOffset) == kConversionOffsetF);

// Added to a MIDI controller's value (pitch bend, modulation wheel, volume)
// and to a modulation route's amount and its displayed value, so that a
// controller or amount at its bottom or centre is just above 0 rather than
// exactly 0.
constexpr double kModulationOffset = 1e-9;
constexpr float kModulationOffsetF = 1e-9f;
static_assert(static_cast<float>(kModulationOffset) == kModulationOffsetF);
