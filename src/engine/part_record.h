// Word positions of PartRecord, which is indexed by part parameter id
// (0-2271). Only the ids with a role beyond "a value" for the engine are named
// here; the parameter conversion writes every id.
#pragma once

#include "engine/engine_defs.h"
#include "engine/record_layout.h"

namespace PartId {
constexpr int kSynthType = 0;
constexpr int kFirstContinuous = 1;  // ids 1-64 are copied into every voice
constexpr int kLastContinuous = 64;
constexpr int kModAmountFirst = 36;  // the 20 modulation amounts 36-55
constexpr int kPitchBend = 57;

constexpr int kModSourceFirst = 65;    // 20 slot sources (control word index, 0 = empty)
constexpr int kModMulDestFirst = 85;   // 20 multiplicative destinations
constexpr int kModAddDestFirst = 105;  // 20 additive destinations
constexpr int kModOffsetFirst = 125;   // 20 slot offsets (floats)
constexpr int kModSlots = 20;

constexpr int kGlideCoef = 145;
constexpr int kBendRange = 146;
constexpr int kTuneSum = 147;  // 148 + 149 + 273
constexpr int kCoarseTune = 148;
constexpr int kFineTune = 149;
constexpr int kOsc1Pitch = 150;  // 153 + 154 + 147
constexpr int kOsc1KeyTrack = 151;
constexpr int kOsc1PitchA = 153;
constexpr int kOsc1PitchB = 154;
constexpr int kOsc1Table = 155;
constexpr int kOsc1PulseSelector = 156;
constexpr int kOsc2Pitch = 158;  // 161 + 162 + 147
constexpr int kOsc2KeyTrack = 159;
constexpr int kOsc2PitchA = 161;
constexpr int kOsc2PitchB = 162;
constexpr int kOsc2Table = 163;
constexpr int kOsc2PulseSelector = 164;
constexpr int kSyncTarget1 = 166;
constexpr int kOsc3Pitch = 167;  // 170 + 171 + 147
constexpr int kOsc3KeyTrack = 168;
constexpr int kOsc3PitchA = 170;
constexpr int kOsc3PitchB = 171;
constexpr int kOsc3Table = 172;
constexpr int kSyncTarget2 = 175;
constexpr int kWaveguidePitch = 176;  // 180 + 181 + 147
constexpr int kWaveguideKeyTrack = 177;
constexpr int kWaveguidePitchA = 180;
constexpr int kWaveguidePitchB = 181;
constexpr int kShaperCurve = 182;

constexpr int kEnv1Trigger = 191;
constexpr int kEnv2Trigger = 198;
constexpr int kEnv3Trigger = 205;
constexpr int kEnv4Trigger = 212;
constexpr int kLfo1Wave = 213;
constexpr int kLfo1Sync = 216;
constexpr int kLfo2Wave = 217;
constexpr int kLfo2Sync = 220;
constexpr int kLfo3Wave = 221;
constexpr int kLfo3Sync = 224;
constexpr int kLfo4Wave = 225;
constexpr int kLfo4Sync = 228;

constexpr int kFilter1Type = 229;
constexpr int kFilter1KeyTrack = 230;
constexpr int kFilter1MidCoef1 = 231;
constexpr int kFilter1MidCoef2 = 232;
constexpr int kFilter2Type = 233;
constexpr int kFilter2KeyTrack = 234;
constexpr int kFilter2MidCoef1 = 235;
constexpr int kFilter2MidCoef2 = 236;

// SignalSlot selectors.
constexpr int kTerrainInput = 237;
constexpr int kOsc2FmInput = 238;
constexpr int kOsc3FmInput = 239;
constexpr int kRingInputA = 240;
constexpr int kRingInputB = 241;
constexpr int kMixerInput1 = 242;  // 242-246: mixer inputs 1-5
constexpr int kVcaInput = 247;
constexpr int kShaperInput = 248;
constexpr int kVcaModulation = 249;
constexpr int kFilter1Input = 250;
constexpr int kFilter1Stage2Input = 251;
constexpr int kFilter1Stage2Add = 252;
constexpr int kWaveguideInputA = 253;
constexpr int kWaveguideInputB = 254;
constexpr int kAmpInputA = 255;
constexpr int kFormantInput = 256;
constexpr int kFilter2Input = 257;
constexpr int kFilter2Stage2Input = 258;
constexpr int kFilter2Stage2Add = 259;
constexpr int kAmpInputB = 339;
constexpr int kDirectLeft = 384;
constexpr int kDirectRight = 385;

constexpr int kFingeredGlideMask = 267;
constexpr int kGlideType = 268;
constexpr int kModuleMask = 270;
constexpr int kBitReduction = 271;
constexpr int kDecimationShift = 272;
constexpr int kTuneOffset = 273;
constexpr int kDecimationStep = 275;  // 1 << shift
constexpr int kDecimationMask = 276;  // -1 << shift
constexpr int kRampStepFactor = 277;  // 1 / samples rendered per block

constexpr int k8DSmoothCoef = 298;
constexpr int k8DTargetFirst = 299;    // 299-306
constexpr int k8DSmoothedFirst = 307;  // 307-314

constexpr int kSpectrumPitch = 322;  // 324 + 147
constexpr int kSpectrumKeyTrack = 323;
constexpr int kSpectrumPitchA = 324;
constexpr int kSpectrumTablesA = 325;
constexpr int kFormantStructure = 327;  // 1 = serial
constexpr int kSpectrumTablesB = 333;
constexpr int kOsc1Unison = 356;
constexpr int kTerrainCutoff = 361;
constexpr int kTerrainResonance = 362;
constexpr int kTerrainMorph = 363;

constexpr int kPeakFilter1Input = 412;
constexpr int kPeakFilter2Input = 413;
constexpr int kPeakAmpOutput = 414;
constexpr int kPeakPartOutput = 415;

// Voice allocation and voice start settings.
constexpr int kEnv1Delay = 185;  // EG k+1: delay 185 + 7k, trigger kEnv1Trigger + 7k
constexpr int kEnvStride = 7;
constexpr int kPhaseReset = 260;  // "Phase": restart the oscillator phases on a new note
constexpr int kPriority = 269;    // 0 last key, 1 low key, 2 high key
constexpr int kArpeggioType = 334;  // 0 off
constexpr int kUnison = 340;        // 0 off, 1 mono unison, 2-8 voices per key
constexpr int kUnisonSpread = 341;
constexpr int kOsc1UnisonSpread = 357;

// ---- Control tick ids ----
constexpr int kModWheel = 56;
constexpr int kCrackle = 179;
constexpr int kEgFirst = 185;  // EG k (0-3): delay 185+7k, attack +1, decay +2, sustain +3, release +4,
constexpr int kEgStride = 7;   // fast coefficient +5, trigger +6
constexpr int kLfo1Level = 214;
constexpr int kLfo1Rate = 215;
constexpr int kLfoStride = 4;  // LFO k: wave 213+4k, level 214+4k, rate 215+4k, sync 216+4k
constexpr int kCutoffOffset = 274;
constexpr int kEgPunchFirst = 318;  // 318-321: 5 = punch (hold), 1 = off
constexpr int kSpectrumMode = 331;
constexpr int kEnvTime = 338;
constexpr int kSpectrumModAll = 343;
constexpr int kTerrainSetA = 364;
constexpr int kTerrainSetB = 365;
constexpr int kSampleMorphSource = 387;  // 387-389
constexpr int kSampleMorphCurve = 390;   // 390-392
constexpr int kMegCount = 347;  // MEG 1 timing: point count, sync, loop start, loop end
constexpr int kMegSync = 348;
constexpr int kMegLoopStart = 349;
constexpr int kMegLoopEnd = 350;
constexpr int kMegLoopSlope = 351;  // 351-354: loop slope of MEG 1-4
constexpr int kMegOwnTiming = 366;  // MEG 2-4: own timing 366/372/378, then count, sync, loop start,
constexpr int kMegOwnStride = 6;    // loop end at +2..+5 (368-371, 374-377, 380-383)
constexpr int kMegTimes = 1024;     // MEG 1 times; MEG 2-4 at 2080, 2144, 2208
constexpr int kMegOwnTimes = 2080;
constexpr int kMegLevels = 1088;  // levels of MEG k at 1088 + 128k
constexpr int kMegSlopes = 1152;  // slopes of MEG k at 1152 + 128k
constexpr int kMegStride = 128;
constexpr int kMegPoints = 64;

// ---- Layout check ----
// The named ids and id blocks as documented above. The ids 1-64 that voices
// copy are a range of their own (it holds the amounts, the wheel and the
// bend); EG k is 7 ids from kEgFirst + 7k, LFO k 4 ids from kLfo1Wave + 4k,
// and MEG k's levels and slopes are 64 ids each at kMegLevels / kMegSlopes +
// 128k. The effect ids are checked with these in effects_state.h.
inline constexpr WordBlock kBlocks[] = {
    {kSynthType}, {kModAmountFirst, kModSlots}, {kModWheel}, {kPitchBend}, {kModSourceFirst, kModSlots},
    {kModMulDestFirst, kModSlots}, {kModAddDestFirst, kModSlots}, {kModOffsetFirst, kModSlots}, {kGlideCoef},
    {kBendRange}, {kTuneSum}, {kCoarseTune}, {kFineTune}, {kOsc1Pitch}, {kOsc1KeyTrack}, {kOsc1PitchA},
    {kOsc1PitchB}, {kOsc1Table}, {kOsc1PulseSelector}, {kOsc2Pitch}, {kOsc2KeyTrack}, {kOsc2PitchA},
    {kOsc2PitchB}, {kOsc2Table}, {kOsc2PulseSelector}, {kSyncTarget1}, {kOsc3Pitch}, {kOsc3KeyTrack},
    {kOsc3PitchA}, {kOsc3PitchB}, {kOsc3Table}, {kSyncTarget2}, {kWaveguidePitch}, {kWaveguideKeyTrack},
    {kCrackle}, {kWaveguidePitchA}, {kWaveguidePitchB}, {kShaperCurve}, {kEgFirst, 4 * kEgStride},
    {kLfo1Wave, 4 * kLfoStride}, {kFilter1Type}, {kFilter1KeyTrack}, {kFilter1MidCoef1}, {kFilter1MidCoef2},
    {kFilter2Type}, {kFilter2KeyTrack}, {kFilter2MidCoef1}, {kFilter2MidCoef2}, {kTerrainInput}, {kOsc2FmInput},
    {kOsc3FmInput}, {kRingInputA}, {kRingInputB}, {kMixerInput1, 5}, {kVcaInput}, {kShaperInput},
    {kVcaModulation}, {kFilter1Input}, {kFilter1Stage2Input}, {kFilter1Stage2Add}, {kWaveguideInputA},
    {kWaveguideInputB}, {kAmpInputA}, {kFormantInput}, {kFilter2Input}, {kFilter2Stage2Input},
    {kFilter2Stage2Add}, {kPhaseReset}, {kFingeredGlideMask}, {kGlideType}, {kPriority}, {kModuleMask},
    {kBitReduction}, {kDecimationShift}, {kTuneOffset}, {kCutoffOffset}, {kDecimationStep}, {kDecimationMask},
    {kRampStepFactor}, {k8DSmoothCoef}, {k8DTargetFirst, 8}, {k8DSmoothedFirst, 8}, {kEgPunchFirst, 4},
    {kSpectrumPitch}, {kSpectrumKeyTrack}, {kSpectrumPitchA}, {kSpectrumTablesA}, {kFormantStructure},
    {kSpectrumMode}, {kSpectrumTablesB}, {kArpeggioType}, {kEnvTime}, {kAmpInputB}, {kUnison}, {kUnisonSpread},
    {kSpectrumModAll}, {kMegCount}, {kMegSync}, {kMegLoopStart}, {kMegLoopEnd}, {kMegLoopSlope, 4},
    {kOsc1Unison}, {kOsc1UnisonSpread}, {kTerrainCutoff}, {kTerrainResonance}, {kTerrainMorph}, {kTerrainSetA},
    {kTerrainSetB}, {kMegOwnTiming, 3 * kMegOwnStride}, {kDirectLeft}, {kDirectRight}, {kSampleMorphSource, 3},
    {kSampleMorphCurve, 3}, {kPeakFilter1Input}, {kPeakFilter2Input}, {kPeakAmpOutput}, {kPeakPartOutput},
    {kMegTimes, kMegPoints}, {kMegLevels, kMegPoints}, {kMegSlopes, kMegPoints},
    {kMegLevels + kMegStride, kMegPoints}, {kMegSlopes + kMegStride, kMegPoints},
    {kMegLevels + 2 * kMegStride, kMegPoints}, {kMegSlopes + 2 * kMegStride, kMegPoints},
    {kMegLevels + 3 * kMegStride, kMegPoints}, {kMegSlopes + 3 * kMegStride, kMegPoints},
    {kMegOwnTimes, 3 * kMegPoints},
};
static_assert(BlocksFitAndDisjoint<kPartRecordWords>(kBlocks), "PartRecord: named ids overlap or overrun");
// Names inside a block or range.
static_assert(kFirstContinuous == 1 && kLastContinuous == 64);
static_assert(InsideBlock(kModAmountFirst, kModSlots, {kFirstContinuous, kLastContinuous}) &&
              InsideBlock(kModWheel, 2, {kFirstContinuous, kLastContinuous}));
static_assert(kEnv1Delay == kEgFirst && kEnvStride == kEgStride && kEnv1Trigger == kEgFirst + 6 &&
              kEnv4Trigger == kEgFirst + 3 * kEgStride + 6);
static_assert(InsideBlock(kLfo1Level, 2, {kLfo1Wave, 4 * kLfoStride}) && kLfo4Sync == kLfo1Wave + 4 * kLfoStride - 1);
}  // namespace PartId

// ModuleMask bits: set = the module is not computed and its output word keeps
// its last value.
enum ModuleBit : unsigned {
  kModuleOsc1 = 1u << 0,
  kModuleOsc2 = 1u << 1,
  kModuleOsc3 = 1u << 2,
  kModuleRing = 1u << 3,
  kModuleNoise = 1u << 4,
  kModuleMixer = 1u << 5,
  kModuleMixerAux = 1u << 6,
  kModuleShaper = 1u << 7,
  kModuleWaveguide = 1u << 8,
  kModuleFilter1 = 1u << 9,
  kModuleOverdrive = 1u << 10,
  kModuleCrackle = 1u << 11,
  kModuleFilter2 = 1u << 12,
  kModuleFormant = 1u << 13,
  kModuleSpectrum = 1u << 14,
  kModuleTerrain = 1u << 15,
};
