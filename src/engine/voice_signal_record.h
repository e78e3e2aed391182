// Word positions of VoiceSignalRecord: a voice's audio-rate state and module
// outputs. A word marked "+step" is followed by its per-sample increment.
// The SignalSlot of a word is 4 x its index (the Osc1 output, word 153, is 612).
#pragma once

#include "engine/engine_defs.h"
#include "engine/record_layout.h"

namespace VoiceSignal {
constexpr int kDither = 0;
constexpr int kOsc1Increment = 1;    // integer, 2^25 = one cycle, +step
constexpr int kOsc1PulseOffset = 3;  // integer, +step
constexpr int kOsc2Increment = 7;
constexpr int kOsc2PulseOffset = 9;
constexpr int kOsc2FmDepth = 11;  // +step
constexpr int kOsc3Increment = 13;
constexpr int kOsc3FmDepth = 17;
constexpr int kMixerGain1 = 19;  // 19, 21, 23, 25, 27: gains 1-5, each +step
constexpr int kWaveguideGainA = 29;
constexpr int kWaveguideDelay = 31;  // integer samples
constexpr int kWaveguideAllpass = 32;
constexpr int kWaveguideDamping = 33;
constexpr int kWaveguideGainB = 35;
constexpr int kShaperDrive = 37;
constexpr int kFilter1Feedback = 41;
constexpr int kFilter1Drive = 43;
constexpr int kFilter1Coef = 47;  // B0 A1 A2 of stage 1, then stage 2, each +step
constexpr int kFilter1Level = 59;
constexpr int kFilter2Feedback = 63;
constexpr int kFilter2Drive = 65;
constexpr int kFilter2Coef = 69;
constexpr int kFilter2Level = 81;
constexpr int kFormantGainA = 89;  // per resonator A, B, C: gain, coef 1, coef 2, each +step
constexpr int kFormantMix = 107;
constexpr int kAmpDrive = 109;
constexpr int kAmpLevel = 111;
constexpr int kAmpPan = 113;
constexpr int kOsc1Table = 115;  // 115-117: table handles of the current level (0 = silent)
constexpr int kOsc1Phase = 118;  // 118-120: integer phases
constexpr int kOsc2Phase = 119;
constexpr int kOsc3Phase = 120;
constexpr int kFilter1State = 121;  // 121-126
constexpr int kFilter2State = 127;  // 127-132
constexpr int kFormantState = 133;  // 133-145
constexpr int kWaveguideState = 146;  // last read, allpass out, loop state, write index
constexpr int kWaveguideWriteIndex = 149;
constexpr int kAmpDcState = 150;
constexpr int kShaperDcState = 151;
constexpr int kAmpDcStateB = 152;  // DC estimate of the amplifier's input B

// Module outputs.
constexpr int kOsc1Out = 153;
constexpr int kOsc2Out = 154;
constexpr int kOsc3Out = 155;
constexpr int kPinkNoiseOut = 156;
constexpr int kWhiteNoiseOut = 157;
constexpr int kRingOut = 158;
constexpr int kMixerOut = 159;
constexpr int kMixerMainSum = 160;
constexpr int kMixerAuxSum = 161;
constexpr int kShaperOut = 162;
constexpr int kFilterInputSaturated = 164;
constexpr int kFilter1Out = 165;
constexpr int kFilter2Out = 166;
constexpr int kFormantOut = 167;
constexpr int kWaveguideOut = 168;
constexpr int kWaveguideOut2 = 169;  // always 0

constexpr int kTableIndex = 175;
constexpr int kCrackleOut = 176;
constexpr int kCrackleCounters = 177;  // 6 counters
constexpr int kCracklePeriods = 183;   // 6 periods
constexpr int kCrackleWidths = 189;    // 6 widths
constexpr int kCrackleOffset = 195;
constexpr int kStartCountdown = 196;  // integer: voice-start countdown (2 clears the filter states)
constexpr int kMixerSmoothed = 199;
constexpr int kSpectrumOut = 201;

constexpr int kSpectrumLayer = 202;  // 6 layers of 13 words
constexpr int kSpectrumLayerWords = 13;
constexpr int kLayerIncrement = 0;
constexpr int kLayerIncrementStep = 1;
constexpr int kLayerPosition = 2;
constexpr int kLayerSpeed = 3;
constexpr int kLayerAcceleration = 4;
constexpr int kLayerPhase = 5;  // integer, 24 bits
constexpr int kLayerTableAHigh = 6;
constexpr int kLayerTableALow = 7;
constexpr int kLayerTableBHigh = 8;
constexpr int kLayerTableBLow = 9;

constexpr int kSpectrumMorph = 280;  // +step
constexpr int kSpectrumLayerMask = 282;
constexpr int kAmpCrossfade = 283;  // +step
constexpr int kKillLevel = 285;
constexpr int kAmpEnergy = 302;
constexpr int kUnisonPhases = 303;   // 6 integers
constexpr int kUnisonDetunes = 309;  // 6 integers
constexpr int kMixerSmoothCoef = 315;
constexpr int kMixerSmoothState = 316;
constexpr int kTerrainOut = 317;
constexpr int kVcaOut = 318;
constexpr int kRamps = 319;      // 12 ramps
constexpr int kRampSteps = 331;  // their 12 steps
constexpr int kSpectrumSums = 343;
constexpr int kSampleLayerMix = 345;  // 3 x (mix, step)
constexpr int kSampleOut = 351;       // oscillators 1-3, left and right

// ---- Control tick words ----
constexpr int kFilter1Aux = 45;  // +step: follows Filter 1 shift (control word 19)
constexpr int kFilter2Aux = 67;  // +step: follows Filter 2 shift (control word 35)
constexpr int kCrackleThresholds = kCrackleWidths;  // 189-194: threshold counts of the six counters
constexpr int kLayerLowerTable = 10;  // spectrum layer: lower table number (integer 0-63)
constexpr int kLayerUpperTable = 11;  // upper table number
constexpr int kLayerDirection = 12;   // -1, 0 or +1: the way the layer is stepping through tables

// ---- Layout check ----
// The record's word blocks as documented above ("+step" words are two).
inline constexpr WordBlock kBlocks[] = {
    {kDither}, {kOsc1Increment, 2}, {kOsc1PulseOffset, 2}, {kOsc2Increment, 2}, {kOsc2PulseOffset, 2},
    {kOsc2FmDepth, 2}, {kOsc3Increment, 2}, {kOsc3FmDepth, 2}, {kMixerGain1, 10}, {kWaveguideGainA},
    {kWaveguideDelay}, {kWaveguideAllpass}, {kWaveguideDamping}, {kWaveguideGainB}, {kShaperDrive},
    {kFilter1Feedback}, {kFilter1Drive}, {kFilter1Aux, 2}, {kFilter1Coef, 12}, {kFilter1Level},
    {kFilter2Feedback}, {kFilter2Drive}, {kFilter2Aux, 2}, {kFilter2Coef, 12}, {kFilter2Level},
    {kFormantGainA, 18}, {kFormantMix}, {kAmpDrive}, {kAmpLevel}, {kAmpPan}, {kOsc1Table, 3}, {kOsc1Phase, 3},
    {kFilter1State, 6}, {kFilter2State, 6}, {kFormantState, 13}, {kWaveguideState, 4}, {kAmpDcState},
    {kShaperDcState}, {kAmpDcStateB}, {kOsc1Out}, {kOsc2Out}, {kOsc3Out}, {kPinkNoiseOut}, {kWhiteNoiseOut}, {kRingOut},
    {kMixerOut}, {kMixerMainSum}, {kMixerAuxSum}, {kShaperOut}, {kFilterInputSaturated}, {kFilter1Out},
    {kFilter2Out}, {kFormantOut}, {kWaveguideOut}, {kWaveguideOut2}, {kTableIndex}, {kCrackleOut},
    {kCrackleCounters, 6}, {kCracklePeriods, 6}, {kCrackleWidths, 6}, {kCrackleOffset}, {kStartCountdown},
    {kMixerSmoothed}, {kSpectrumOut}, {kSpectrumLayer, 6 * kSpectrumLayerWords}, {kSpectrumMorph, 2},
    {kSpectrumLayerMask}, {kAmpCrossfade, 2}, {kKillLevel}, {kAmpEnergy}, {kUnisonPhases, 6},
    {kUnisonDetunes, 6}, {kMixerSmoothCoef}, {kMixerSmoothState}, {kTerrainOut}, {kVcaOut}, {kRamps, 12},
    {kRampSteps, 12}, {kSpectrumSums}, {kSampleLayerMix, 6}, {kSampleOut, 6},
};
static_assert(BlocksFitAndDisjoint<kVoiceSignalWords>(kBlocks), "VoiceSignalRecord: word blocks overlap or overrun");
// Names inside a block.
static_assert(InsideBlock(kOsc2Phase, 2, {kOsc1Phase, 3}));
static_assert(InsideBlock(kWaveguideWriteIndex, 1, {kWaveguideState, 4}));
static_assert(kCrackleThresholds == kCrackleWidths);
// The words of one spectrum layer.
inline constexpr WordBlock kLayerBlocks[] = {
    {kLayerIncrement},  {kLayerIncrementStep}, {kLayerPosition},   {kLayerSpeed},     {kLayerAcceleration},
    {kLayerPhase},      {kLayerTableAHigh},    {kLayerTableALow},  {kLayerTableBHigh}, {kLayerTableBLow},
    {kLayerLowerTable}, {kLayerUpperTable},    {kLayerDirection},
};
static_assert(BlocksFitAndDisjoint<kSpectrumLayerWords>(kLayerBlocks), "spectrum layer: words overlap or overrun");
}  // namespace VoiceSignal
