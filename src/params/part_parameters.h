// The names of the part parameter ids. A part parameter id indexes a
// program's ProgramRecord floats and the engine's PartRecord and
// PartTargetRecord words alike; this header names every parameter, taking
// the engine's PartId number where the engine names the same word. Arrays of
// values are named by their first id and their count (and stride where their
// elements interleave).
//
// Ids 0-415 are sound parameters (one value each), 416-671 the 64 8D
// controller assignments, 768-1023 the two drawn spectra, 1024-1599 and
// 2080-2271 the multi-segment envelopes, 1600-1839 the custom waves,
// 1840-1999 the partial spectra and 2000-2079 the user shaper curve.
#pragma once

#include <cstdint>

#include "engine/part_record.h"

namespace PartParam {

constexpr int32_t kSynthType = PartId::kSynthType;

// Oscillator wave modulation and FM index, mixer, waveguide, shaper, filters
// and amplifier: the continuous values 1-64 that every voice copies.
constexpr int32_t kOsc1WaveMod = 1;
constexpr int32_t kOsc1FmIndex = 2;
constexpr int32_t kOsc2WaveMod = 3;
constexpr int32_t kOsc2FmIndex = 4;
constexpr int32_t kOsc3WaveMod = 5;
constexpr int32_t kOsc3FmIndex = 6;
constexpr int32_t kMixerInput1 = 7;  // 7-11: mixer inputs 1-5
constexpr int32_t kMixerInputs = 5;
constexpr int32_t kWaveguideLevel = 12;
constexpr int32_t kWaveguideCutoff = 13;
constexpr int32_t kWaveguideFeedback = 14;
constexpr int32_t kShaperLevel = 15;
constexpr int32_t kFilter1Cutoff = 16;
constexpr int32_t kFilter1Resonance = 17;
constexpr int32_t kFilter1Drive = 18;
constexpr int32_t kFilter1Shift = 19;
constexpr int32_t kAmpVolume = 20;
constexpr int32_t kAmpPan = 21;
constexpr int32_t kFormantFrequency1 = 22;  // formant band k (0-2): frequency 22 + 3k,
constexpr int32_t kFormantResonance1 = 23;  // resonance 23 + 3k, level 24 + 3k
constexpr int32_t kFormantLevel1 = 24;
constexpr int32_t kFormantFrequency2 = 25;
constexpr int32_t kFormantResonance2 = 26;
constexpr int32_t kFormantLevel2 = 27;
constexpr int32_t kFormantFrequency3 = 28;
constexpr int32_t kFormantResonance3 = 29;
constexpr int32_t kFormantLevel3 = 30;
constexpr int32_t kFormantBandStride = 3;
constexpr int32_t kFormantDepth = 31;
constexpr int32_t kFilter2Cutoff = 32;
constexpr int32_t kFilter2Resonance = 33;
constexpr int32_t kFilter2Drive = 34;
constexpr int32_t kFilter2Shift = 35;
constexpr int32_t kModAmountFirst = PartId::kModAmountFirst;  // 36-55: amounts of modulation slots 1-20
constexpr int32_t kModSlots = PartId::kModSlots;
constexpr int32_t kModWheel = PartId::kModWheel;
constexpr int32_t kPitchBend = PartId::kPitchBend;
constexpr int32_t kSpectrum2 = 58;
constexpr int32_t kWaveguideDetune = 59;
constexpr int32_t kAmpCrossfade = 60;
constexpr int32_t kSpectrumMorph = 61;
constexpr int32_t kAmpOverdrive = 62;
constexpr int32_t kSpectrum1 = 63;
constexpr int32_t kSpectrumDetune = 64;
constexpr int32_t kLastContinuous = PartId::kLastContinuous;

// The modulation matrix: a source and a destination per slot; the engine's
// route words follow them.
constexpr int32_t kModSourceFirst = PartId::kModSourceFirst;       // 65-84
constexpr int32_t kModDestinationFirst = PartId::kModMulDestFirst;  // 85-104 (also the multiplying route words)
constexpr int32_t kModAddRouteFirst = PartId::kModAddDestFirst;  // 105-124: engine route words
constexpr int32_t kModOffsetFirst = PartId::kModOffsetFirst;      // 125-144: engine route start values

// Pitch and oscillators.
constexpr int32_t kGlide = 145;
constexpr int32_t kBendRange = PartId::kBendRange;
constexpr int32_t kTuneSum = PartId::kTuneSum;  // engine word
constexpr int32_t kCoarseTune = PartId::kCoarseTune;
constexpr int32_t kFineTune = PartId::kFineTune;
constexpr int32_t kOsc1Pitch = PartId::kOsc1Pitch;  // engine word
constexpr int32_t kOsc1KeyTrack = PartId::kOsc1KeyTrack;
constexpr int32_t kOsc1RatioMode = 152;  // frequency-ratio mode of oscillator 1
constexpr int32_t kOsc1Semitone = 153;
constexpr int32_t kOsc1Tune = 154;
constexpr int32_t kOsc1Wave = 155;
constexpr int32_t kOsc1Pulse = 156;
constexpr int32_t kOsc2Pitch = PartId::kOsc2Pitch;  // engine word
constexpr int32_t kOsc2KeyTrack = PartId::kOsc2KeyTrack;
constexpr int32_t kOsc2FmSwitch = 160;
constexpr int32_t kOsc2Semitone = 161;
constexpr int32_t kOsc2Tune = 162;
constexpr int32_t kOsc2Wave = 163;
constexpr int32_t kOsc2Pulse = 164;
constexpr int32_t kOsc2Sync = 166;
constexpr int32_t kOsc3Pitch = PartId::kOsc3Pitch;  // engine word
constexpr int32_t kOsc3KeyTrack = PartId::kOsc3KeyTrack;
constexpr int32_t kOsc3FmSwitch = 169;
constexpr int32_t kOsc3Semitone = 170;
constexpr int32_t kOsc3Tune = 171;
constexpr int32_t kOsc3Wave = 172;
constexpr int32_t kOsc3Pulse = 173;
constexpr int32_t kOsc3Sync = 175;
constexpr int32_t kWaveguidePitch = PartId::kWaveguidePitch;  // engine word
constexpr int32_t kWaveguideKeyTrack = PartId::kWaveguideKeyTrack;
constexpr int32_t kWaveguideFm = 178;
constexpr int32_t kCrackle = PartId::kCrackle;
constexpr int32_t kWaveguideSemitone = 180;
constexpr int32_t kWaveguideTune = 181;
constexpr int32_t kShaperCurve = PartId::kShaperCurve;

// Envelopes 1-4: EG k at kEgFirst + k x kEgStride.
constexpr int32_t kEgFirst = PartId::kEgFirst;
constexpr int32_t kEgStride = PartId::kEgStride;
constexpr int32_t kEgs = 4;
constexpr int32_t kEgDelay = 0;  // offsets within one EG
constexpr int32_t kEgAttack = 1;
constexpr int32_t kEgDecay = 2;
constexpr int32_t kEgSustain = 3;
constexpr int32_t kEgRelease = 4;
constexpr int32_t kEgFastCoefficient = 5;  // engine word
constexpr int32_t kEgTrigger = 6;

// LFOs 1-4: LFO k at kLfoFirst + k x kLfoStride.
constexpr int32_t kLfoFirst = PartId::kLfo1Wave;
constexpr int32_t kLfoStride = PartId::kLfoStride;
constexpr int32_t kLfos = 4;
constexpr int32_t kLfoWave = 0;  // offsets within one LFO
constexpr int32_t kLfoLevel = 1;
constexpr int32_t kLfoRate = 2;
constexpr int32_t kLfoSync = 3;

constexpr int32_t kFilter1Type = PartId::kFilter1Type;
constexpr int32_t kFilter1KeyTrack = PartId::kFilter1KeyTrack;
constexpr int32_t kFilter2Type = PartId::kFilter2Type;
constexpr int32_t kFilter2KeyTrack = PartId::kFilter2KeyTrack;

// Signal routing selectors (the input each module reads).
constexpr int32_t kRoutingFirst = 237;  // 237-259
constexpr int32_t kRoutingLast = 259;
constexpr int32_t kTerrainInput = PartId::kTerrainInput;
constexpr int32_t kOsc2FmInput = PartId::kOsc2FmInput;
constexpr int32_t kOsc3FmInput = PartId::kOsc3FmInput;
constexpr int32_t kRingInputA = PartId::kRingInputA;
constexpr int32_t kRingInputB = PartId::kRingInputB;
constexpr int32_t kMixerInputSource1 = PartId::kMixerInput1;  // 242-246
constexpr int32_t kVcaInput = PartId::kVcaInput;
constexpr int32_t kShaperInput = PartId::kShaperInput;
constexpr int32_t kVcaModulation = PartId::kVcaModulation;
constexpr int32_t kFilter1Input = PartId::kFilter1Input;
constexpr int32_t kFilter1Stage2Input = PartId::kFilter1Stage2Input;
constexpr int32_t kFilter1Stage2Add = PartId::kFilter1Stage2Add;
constexpr int32_t kWaveguideInputA = PartId::kWaveguideInputA;
constexpr int32_t kWaveguideInputB = PartId::kWaveguideInputB;
constexpr int32_t kAmpInputA = PartId::kAmpInputA;
constexpr int32_t kFormantInput = PartId::kFormantInput;
constexpr int32_t kFilter2Input = PartId::kFilter2Input;
constexpr int32_t kFilter2Stage2Input = PartId::kFilter2Stage2Input;
constexpr int32_t kFilter2Stage2Add = PartId::kFilter2Stage2Add;

constexpr int32_t kPhaseReset = PartId::kPhaseReset;
constexpr int32_t kOscRatioFirst = 261;  // oscillator k (0-2): ratio 261 + 2k, ratio tune 262 + 2k
constexpr int32_t kFingeredGlide = 267;
constexpr int32_t kGlideType = PartId::kGlideType;
constexpr int32_t kPriority = PartId::kPriority;
constexpr int32_t kModuleMask = PartId::kModuleMask;  // engine word
constexpr int32_t kBitReduction = PartId::kBitReduction;
constexpr int32_t kDecimation = 272;
constexpr int32_t kTuneOffset = PartId::kTuneOffset;  // engine words 273-277

// Effects.
constexpr int32_t kModFxType = 278;
constexpr int32_t kModFxRate = 279;
constexpr int32_t kModFxSpread = 280;
constexpr int32_t kModFxDelay = 281;
constexpr int32_t kModFxDepth = 282;
constexpr int32_t kModFxFeedback = 283;
constexpr int32_t kModFxLevel = 284;
constexpr int32_t kDelayType = 285;
constexpr int32_t kDelayTime1 = 286;
constexpr int32_t kDelayTime2 = 287;
constexpr int32_t kDelayFeedback = 288;
constexpr int32_t kDelayLevel = 289;
constexpr int32_t kDelayCutoff = 290;
constexpr int32_t kDelaySync = 291;
constexpr int32_t kDistortionType = 292;
constexpr int32_t kDistortionCutoff = 293;
constexpr int32_t kDistortionTone = 294;
constexpr int32_t kDistortionLevel = 295;
constexpr int32_t kDistortionDrive = 296;
constexpr int32_t kUnused297 = 297;  // always stored as 0

// The 8D pads.
constexpr int32_t k8DSpeed = 298;
constexpr int32_t k8DTargetFirst = PartId::k8DTargetFirst;    // 299-306: pad axes 1X, 1Y, ... 4Y
constexpr int32_t k8DSmoothedFirst = PartId::k8DSmoothedFirst;  // 307-314: engine words
constexpr int32_t k8DAxes = 8;

constexpr int32_t kDistortionOn = 315;
constexpr int32_t kDelayOn = 316;
constexpr int32_t kModFxOn = 317;
constexpr int32_t kEgPunchFirst = PartId::kEgPunchFirst;  // 318-321: punch of EG 1-4

// The spectrum oscillator.
constexpr int32_t kSpectrumPitch = PartId::kSpectrumPitch;  // engine word
constexpr int32_t kSpectrumKeyTrack = PartId::kSpectrumKeyTrack;
constexpr int32_t kSpectrumSemitone = 324;
constexpr int32_t kSpectrumTablesA = PartId::kSpectrumTablesA;  // engine word (table handle)
constexpr int32_t kSpectrumFix = 326;
constexpr int32_t kFormantType = 327;
constexpr int32_t kSpectrumPartial = 328;
constexpr int32_t kSpectrumRaster = 329;
constexpr int32_t kSpectrumWaveA = 330;
constexpr int32_t kSpectrumMode = PartId::kSpectrumMode;
constexpr int32_t kSpectrumPhase = 332;
constexpr int32_t kSpectrumTablesB = PartId::kSpectrumTablesB;  // engine word (table handle)

// Arpeggiator, voices and layers.
constexpr int32_t kArpeggioType = PartId::kArpeggioType;
constexpr int32_t kArpeggioRange = 335;
constexpr int32_t kArpeggioClock = 336;
constexpr int32_t kArpeggioMode = 337;
constexpr int32_t kEnvelopeTimes = 338;
constexpr int32_t kAmpInputB = PartId::kAmpInputB;
constexpr int32_t kUnison = PartId::kUnison;
constexpr int32_t kUnisonSpread = PartId::kUnisonSpread;
constexpr int32_t kSpectrumWaveB = 342;
constexpr int32_t kSpectrumModAll = PartId::kSpectrumModAll;
constexpr int32_t kVoices = 344;
constexpr int32_t kUnused345 = 345;  // stored, read by nothing

// Multi-segment envelopes (MEG 1-4).
constexpr int32_t kMegEditMode = 346;  // MEG 1: edit mode, point count, sync, loop start, loop end
constexpr int32_t kMegCount = PartId::kMegCount;
constexpr int32_t kMegSync = PartId::kMegSync;
constexpr int32_t kMegLoopStart = PartId::kMegLoopStart;
constexpr int32_t kMegLoopEnd = PartId::kMegLoopEnd;
constexpr int32_t kMegLoopSlope = PartId::kMegLoopSlope;  // 351-354: loop slope of MEG 1-4
constexpr int32_t kUserShapeMode = 355;
constexpr int32_t kOsc1Unison = PartId::kOsc1Unison;
constexpr int32_t kOsc1UnisonSpread = PartId::kOsc1UnisonSpread;
constexpr int32_t kHiDamp = 358;
constexpr int32_t kKeyLow = 359;  // the key range stored with a program
constexpr int32_t kKeyHigh = 360;
constexpr int32_t kTerrainCutoff = PartId::kTerrainCutoff;
constexpr int32_t kTerrainResonance = PartId::kTerrainResonance;
constexpr int32_t kTerrainMorph = PartId::kTerrainMorph;
constexpr int32_t kTerrainSetA = PartId::kTerrainSetA;
constexpr int32_t kTerrainSetB = PartId::kTerrainSetB;
constexpr int32_t kMegOwnTiming = PartId::kMegOwnTiming;  // MEG 2-4: own timing 366/372/378, then edit mode,
constexpr int32_t kMegOwnStride = PartId::kMegOwnStride;    // count, sync, loop start, loop end at +1..+5
constexpr int32_t kDirectLeft = PartId::kDirectLeft;
constexpr int32_t kDirectRight = PartId::kDirectRight;
constexpr int32_t kCategory = 386;
constexpr int32_t kSampleMorphSource = PartId::kSampleMorphSource;  // 387-389
constexpr int32_t kSampleMorphCurve = PartId::kSampleMorphCurve;   // 390-392
constexpr int32_t kDualEffect = 393;
constexpr int32_t kPeakFirst = 412;  // 412-415: engine level meters

constexpr int32_t kSoundParameters = 416;  // ids below are sound parameters

// The 64 8D controller assignments: axis, id high byte, id low byte, amount.
constexpr int32_t kAssignmentFirst = 416;
constexpr int32_t kAssignments = 64;
constexpr int32_t kAssignmentStride = 4;
constexpr int32_t kAssignmentEnd = kAssignmentFirst + kAssignments * kAssignmentStride;  // 672
constexpr int32_t kAssignmentAxis = 0;  // offsets within one assignment
constexpr int32_t kAssignmentIdHigh = 1;
constexpr int32_t kAssignmentIdLow = 2;
constexpr int32_t kAssignmentAmount = 3;
constexpr int32_t kAssignmentsEndMarker = 512;  // storing this id ends a program's assignments

// Curves and tables.
constexpr int32_t kDrawnSpectrumA = 768;  // 128 values
constexpr int32_t kDrawnSpectrumB = 896;  // 128 values
constexpr int32_t kDrawnSpectrumValues = 128;
constexpr int32_t kMegTimes = PartId::kMegTimes;  // MEG 1 times (64); MEG 2-4 at kMegOwnTimes + 64 (k - 1)
constexpr int32_t kMegLevels = PartId::kMegLevels;  // levels of MEG k at 1088 + 128k
constexpr int32_t kMegSlopes = PartId::kMegSlopes;  // slopes of MEG k at 1152 + 128k
constexpr int32_t kMegStride = PartId::kMegStride;
constexpr int32_t kMegPoints = PartId::kMegPoints;
constexpr int32_t kMegs = 4;
constexpr int32_t kCustomWaveFirst = 1600;  // oscillator k: 1600 + 80k, 80 values
constexpr int32_t kCustomWaveValues = 80;
constexpr int32_t kPartialsA = 1840;  // 80 values
constexpr int32_t kPartialsB = 1920;  // 80 values
constexpr int32_t kPartialValues = 80;
constexpr int32_t kUserShape = 2000;  // 80 values
constexpr int32_t kUserShapeValues = 80;
constexpr int32_t kMegOwnTimes = PartId::kMegOwnTimes;  // MEG 2-4 times, 64 each
constexpr int32_t kPartParameterIds = 2272;

// Ids of one element of an array.
constexpr int32_t ModAmount(int32_t slot) { return kModAmountFirst + slot; }
constexpr int32_t ModSource(int32_t slot) { return kModSourceFirst + slot; }
constexpr int32_t ModDestination(int32_t slot) { return kModDestinationFirst + slot; }
constexpr int32_t Eg(int32_t eg, int32_t offset) { return kEgFirst + eg * kEgStride + offset; }
constexpr int32_t Lfo(int32_t lfo, int32_t offset) { return kLfoFirst + lfo * kLfoStride + offset; }
constexpr int32_t OscRatio(int32_t osc) { return kOscRatioFirst + 2 * osc; }
constexpr int32_t OscRatioTune(int32_t osc) { return kOscRatioFirst + 2 * osc + 1; }
constexpr int32_t CustomWave(int32_t osc) { return kCustomWaveFirst + osc * kCustomWaveValues; }
constexpr int32_t CustomWaveLast(int32_t osc) { return CustomWave(osc) + kCustomWaveValues - 1; }
constexpr int32_t Assignment(int32_t record, int32_t offset) {
  return kAssignmentFirst + record * kAssignmentStride + offset;
}
// MEG 2-4 (meg 1-3) timing settings: own-timing switch, then edit mode,
// point count, sync, loop start and loop end.
constexpr int32_t kMegOwnSwitch = 0;  // offsets within one MEG's own timing
constexpr int32_t kMegOwnEditMode = 1;
constexpr int32_t kMegOwnCount = 2;
constexpr int32_t kMegOwnSync = 3;
constexpr int32_t kMegOwnLoopStart = 4;
constexpr int32_t kMegOwnLoopEnd = 5;
constexpr int32_t MegOwn(int32_t meg, int32_t offset) { return kMegOwnTiming + (meg - 1) * kMegOwnStride + offset; }
// Times, levels and slopes of MEG meg (0-3).
constexpr int32_t MegTimes(int32_t meg) { return meg == 0 ? kMegTimes : kMegOwnTimes + (meg - 1) * kMegPoints; }
constexpr int32_t MegLevels(int32_t meg) { return kMegLevels + meg * kMegStride; }
constexpr int32_t MegSlopes(int32_t meg) { return kMegSlopes + meg * kMegStride; }
constexpr int32_t kPartialsALast = kPartialsA + kPartialValues - 1;  // 1919
constexpr int32_t kPartialsBLast = kPartialsB + kPartialValues - 1;  // 1999

// Per-oscillator ids, oscillator 0-2.
constexpr int32_t kOscWave[3] = {kOsc1Wave, kOsc2Wave, kOsc3Wave};
constexpr int32_t kOscSemitone[3] = {kOsc1Semitone, kOsc2Semitone, kOsc3Semitone};
constexpr int32_t kOscTune[3] = {kOsc1Tune, kOsc2Tune, kOsc3Tune};

static_assert(Eg(3, kEgTrigger) == 212 && Lfo(3, kLfoSync) == 228);
static_assert(kModDestinationFirst == 85 && kModAddRouteFirst == 105 && kLfoFirst == 213 && kMixerInputSource1 == 242);
static_assert(kAssignmentEnd == 672 && CustomWaveLast(2) == 1839);
static_assert(kMegOwnTimes + 3 * kMegPoints == kPartParameterIds);
static_assert(MegOwn(3, kMegOwnLoopEnd) == 383 && MegTimes(3) == 2208 && MegLevels(3) == 1472);

}  // namespace PartParam
