// Word positions of VoiceControlRecord: a voice's control-rate vector, which
// the modulation matrix addresses by word index. Words 1-64 are the voice's own
// copy of PartRecord ids 1-64, modulated in place every tick.
//
// k below is 0-3 for LFO / EG / multi-segment lane 1-4.
#pragma once

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/record_layout.h"

namespace VoiceControl {
// Reads an integer setting or state word (stage, jump request, switch, type,
// tick count) that its writer may have stored either as an integer (up to
// 2^23 in magnitude) or as a float holding a whole number.
inline int ReadStateWord(EngineWord w) {
  if ((w.u & 0x7F800000u) == 0) return w.i;  // a non-negative integer below 2^23
  if (w.i < 0 && w.i >= -(1 << 23)) return w.i;
  float f = w.f;
  if (!(f > -2147483520.0f && f < 2147483520.0f)) return 0;
  return static_cast<int>(f);
}

constexpr int kFirstCopy = 1;
constexpr int kLastCopy = 64;

// Copies of part values (1-64) that the tick and the coefficient stages read.
constexpr int kOsc1WaveMod = 1;   // phase units after the pitch stage
constexpr int kOsc2WaveMod = 3;
constexpr int kOsc2FmIndex = 4;
constexpr int kOsc3WaveMod = 5;
constexpr int kOsc3FmIndex = 6;
constexpr int kMixerLevel1 = 7;   // 7-11: mixer input levels 1-5
constexpr int kWaveguideLevel = 12;
constexpr int kWaveguideCutoff = 13;
constexpr int kWaveguideFeedback = 14;
constexpr int kShaperLevel = 15;
constexpr int kFilter1Cutoff = 16;
constexpr int kFilter1Resonance = 17;
constexpr int kFilter1Drive = 18;
constexpr int kFilter1Shift = 19;
constexpr int kAmpVolume = 20;
constexpr int kAmpPan = 21;
constexpr int kFormantBands = 22;  // 22-30: frequency, resonance, level of bands A, B, C
constexpr int kFormantDepth = 31;
constexpr int kFilter2Cutoff = 32;
constexpr int kFilter2Resonance = 33;
constexpr int kFilter2Drive = 34;
constexpr int kFilter2Shift = 35;
constexpr int kModAmountFirst = 36;  // 36-55: the 20 slot amounts
constexpr int kModWheel = 56;
constexpr int kPitchBend = 57;
constexpr int kSpectrum2 = 58;
constexpr int kWaveguideDetune = 59;
constexpr int kAmpCrossfade = 60;
constexpr int kSpectrumMorph = 61;
constexpr int kAmpOverdrive = 62;
constexpr int kSpectrum1 = 63;
constexpr int kSpectrumDetune = 64;

// Pitches, then (after the pitch stage) the integer phase increments.
constexpr int kOsc1Pitch = 65;  // 65-67: Osc1-3
constexpr int kOsc2Pitch = 66;
constexpr int kOsc3Pitch = 67;
constexpr int kWaveguidePitch = 68;
constexpr int kLfoRate = 69;  // 69-72: rate in, integer phase increment after the LFO step
constexpr int kKey = 73;      // integer
constexpr int kKeyPitch = 74;
constexpr int kGlidedPitch = 75;
constexpr int kVelocity = 76;
constexpr int kPressureSmoothed = 77;
constexpr int kKeyHeld = 78;  // integer
constexpr int kFilterTrackPitch = 79;
constexpr int kLegato = 80;  // integer bits, tested against the fingered-glide mask

constexpr int kEgOut = 81;         // 81 + 2k
constexpr int kEgOutMinusSustain = 82;  // 82 + 2k
constexpr int kLfoScaled = 89;     // 89-92: raw output x level factor
constexpr int kSource19 = 93;
constexpr int kStepControl = 94;
constexpr int kEgStage = 95;         // 95 + 4k, integer
constexpr int kEgTarget = 96;        // 96 + 4k
constexpr int kEgDelayCounter = 97;  // 97 + 4k, integer ticks
constexpr int kEgWordsStride = 4;
constexpr int kLfoPhase = 111;        // 111-114: 24-bit phases (2^24 = one cycle)
constexpr int kLfoRandomSlope = 115;  // 115-118

constexpr int kFilter1Targets = 119;  // B0, A1, A2, B0', A1', A2', level
constexpr int kFilter1Jump = 126;     // 1 = take the targets, 2 = capture the cutoff first
constexpr int kFilter2Targets = 127;
constexpr int kFilter2Jump = 134;
constexpr int kFormantTargets = 135;  // 135-143: G, c1, c2 of bands A, B, C
constexpr int kPitchModCell = 144;    // additive pitch of every oscillator
constexpr int kWaveguidePitchUnglided = 145;
constexpr int kEnvTimeAll = 146;  // part's global envelope time plus its cell
constexpr int kEgCoefs = 149;     // 149 + 5k: attack, decay, sustain level, release, fast coefficient
constexpr int kEgCoefStride = 5;
constexpr int kLfoRaw = 169;  // 169-172
constexpr int kMonoKeyPitch = 173;
constexpr int kMonoGlidedPitch = 174;
constexpr int kMonoVelocity = 175;
constexpr int kVelocityCurve1 = 176;
constexpr int kVelocityCurve2 = 177;
constexpr int kPressureCurve1Smoothed = 178;
constexpr int kPressureCurve2Smoothed = 179;
constexpr int kSource19Copy = 180;
constexpr int kStepControlCopy = 181;
constexpr int kEgHoldCounter = 182;  // 182-185, integer
constexpr int kSpectrumPitch = 186;
constexpr int kLayerIncrement = 187;  // 187-192: spectrum layer increment targets (integers)

constexpr int kAddCellFirst = 193;  // 193-207: additive cells, cleared every tick
constexpr int kAddCellLast = 207;
constexpr int kMulCellFirst = 208;  // 208-229: multiplicative cells, 1.0 every tick
constexpr int kMulCellLast = 229;
constexpr int kLfoLevel = 226;  // 226-229: LFO level factors
constexpr int kFormantJump = 230;

// Derived modulation sources.
constexpr int kEg1xVelocity = 231;
constexpr int kEg2xLfo1 = 232;
constexpr int kLfo2xModWheel = 233;
constexpr int kLfo3xPressure = 234;
constexpr int kEg2xVelocity = 235;  // 235-237: EG2-4 x velocity
constexpr int kLfo1xVelocity = 238;
constexpr int kLfo2xVelocity = 239;
constexpr int kCrackleCell = 240;
constexpr int kFilter1Smoothed = 241;
constexpr int kFilter2Smoothed = 242;

// Multi-segment envelope lanes.
constexpr int kMegIndex = 243;  // segment index of MEG 1's timing group (integer)
constexpr int kMegClock = 244;  // shared clock, 16 x samples (unsigned, wraps)
constexpr int kMegEnd = 245;    // segment end of MEG 1's timing group on the clock
constexpr int kLaneOut = 246;       // 246 + 4k, 0..1 (also the sources of ramps 1-4)
constexpr int kLaneOffset = 247;    // 247 + 4k
constexpr int kLaneTerm = 248;      // 248 + 4k
constexpr int kLaneMultiplier = 249;  // 249 + 4k
constexpr int kLaneStride = 4;
constexpr int kLaneVelocity = 262;  // 262-265
constexpr int kPressure = 266;      // 266-268: pressure sources written by the MIDI side
constexpr int kTerrainCutoff = 269;
constexpr int kTerrainResonance = 270;
constexpr int kTerrainMorph = 271;
constexpr int kMegOwnIndex = 272;  // MEG 2-4 on their own timing: index 272/274/276, end 273/275/277
constexpr int kKeyAlternate = 278;
constexpr int kKeyRandom = 279;
constexpr int kSink = 280;  // the "none" target of a modulation slot

// Names the MIDI side uses for the same words.
constexpr int kEnvOutput = kEgOut;
constexpr int kEnvStage = kEgStage;  // -1 delay, 0 attack, 1 decay, 3 release, 4 kill fade, 5 hold
constexpr int kEnvTarget = kEgTarget;
constexpr int kEnvDelay = kEgDelayCounter;
constexpr int kEnvWords = kEgWordsStride;
constexpr int kEnvHold = kEgHoldCounter;
constexpr int kLaneSegment = kMegIndex;
constexpr int kLaneClock = kMegClock;
constexpr int kLaneSegmentEnd = kMegEnd;
constexpr int kLaneTimings = kMegOwnIndex;  // 272-277: index and end of MEG 2-4 on their own timing

// Older names kept for existing readers.
constexpr int kLfoOut = kLfoRaw;
constexpr int kEnvRampSources = kLaneOut;  // 246-261: envelope ramp sources
constexpr int kEnvRampSourcesEnd = 261;

// ---- Layout check ----
// The record's word blocks as documented above; "+ 2k" and "+ 4k" words are
// blocks with a stride.
inline constexpr WordBlock kBlocks[] = {
    {kOsc1WaveMod}, {kOsc2WaveMod}, {kOsc2FmIndex}, {kOsc3WaveMod}, {kOsc3FmIndex}, {kMixerLevel1, 5},
    {kWaveguideLevel}, {kWaveguideCutoff}, {kWaveguideFeedback}, {kShaperLevel}, {kFilter1Cutoff},
    {kFilter1Resonance}, {kFilter1Drive}, {kFilter1Shift}, {kAmpVolume}, {kAmpPan}, {kFormantBands, 9},
    {kFormantDepth}, {kFilter2Cutoff}, {kFilter2Resonance}, {kFilter2Drive}, {kFilter2Shift},
    {kModAmountFirst, 20}, {kModWheel}, {kPitchBend}, {kSpectrum2}, {kWaveguideDetune}, {kAmpCrossfade},
    {kSpectrumMorph}, {kAmpOverdrive}, {kSpectrum1}, {kSpectrumDetune},
    {kOsc1Pitch, 3}, {kWaveguidePitch}, {kLfoRate, 4}, {kKey}, {kKeyPitch}, {kGlidedPitch}, {kVelocity},
    {kPressureSmoothed}, {kKeyHeld}, {kFilterTrackPitch}, {kLegato},
    {kEgOut, 4, 2}, {kEgOutMinusSustain, 4, 2}, {kLfoScaled, 4}, {kSource19}, {kStepControl},
    {kEgStage, 4, kEgWordsStride}, {kEgTarget, 4, kEgWordsStride}, {kEgDelayCounter, 4, kEgWordsStride},
    {kLfoPhase, 4}, {kLfoRandomSlope, 4}, {kFilter1Targets, 7}, {kFilter1Jump}, {kFilter2Targets, 7},
    {kFilter2Jump}, {kFormantTargets, 9}, {kPitchModCell}, {kWaveguidePitchUnglided}, {kEnvTimeAll},
    {kEgCoefs, 4 * kEgCoefStride}, {kLfoRaw, 4}, {kMonoKeyPitch}, {kMonoGlidedPitch}, {kMonoVelocity},
    {kVelocityCurve1}, {kVelocityCurve2}, {kPressureCurve1Smoothed}, {kPressureCurve2Smoothed},
    {kSource19Copy}, {kStepControlCopy}, {kEgHoldCounter, 4}, {kSpectrumPitch}, {kLayerIncrement, 6},
    {kAddCellFirst, kAddCellLast - kAddCellFirst + 1}, {kMulCellFirst, kMulCellLast - kMulCellFirst + 1},
    {kFormantJump}, {kEg1xVelocity}, {kEg2xLfo1}, {kLfo2xModWheel}, {kLfo3xPressure}, {kEg2xVelocity, 3},
    {kLfo1xVelocity}, {kLfo2xVelocity}, {kCrackleCell}, {kFilter1Smoothed}, {kFilter2Smoothed},
    {kMegIndex}, {kMegClock}, {kMegEnd}, {kLaneOut, 4, kLaneStride}, {kLaneOffset, 4, kLaneStride},
    {kLaneTerm, 4, kLaneStride}, {kLaneMultiplier, 4, kLaneStride}, {kLaneVelocity, 4}, {kPressure, 3},
    {kTerrainCutoff}, {kTerrainResonance}, {kTerrainMorph}, {kMegOwnIndex, 6}, {kKeyAlternate}, {kKeyRandom},
    {kSink},
};
static_assert(BlocksFitAndDisjoint<kVoiceControlWords>(kBlocks), "VoiceControlRecord: word blocks overlap or overrun");
// The copies of part values and the names inside a block.
static_assert(kFirstCopy == kOsc1WaveMod && kLastCopy == kSpectrumDetune);
static_assert(InsideBlock(kOsc2Pitch, 2, {kOsc1Pitch, 3}));
static_assert(InsideBlock(kLfoLevel, 4, {kMulCellFirst, kMulCellLast - kMulCellFirst + 1}));
static_assert(kEnvRampSourcesEnd == kLaneOut + 4 * kLaneStride - 1);
}  // namespace VoiceControl
