// The rows of the part parameter catalogue.
#include "params/parameter_catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

namespace P = PartParam;
using C = PartConversion;

// Builds a row for a single id. The stride is 1 although there is nothing to step over, because
// FormatPartParameterName divides by it for every row. With a count of 1 the name is printed as
// plain text, so it needs no number placeholder.
constexpr PartParameterRow One(int32_t id, PartConversion kind, const char* name) {
  return PartParameterRow{id, 1, 1, kind, name, 1};
}
// Builds a row for count ids: first, first + stride, first + 2 * stride and so on. The name is a
// printf pattern that takes one integer, firstNumber plus the element's position. The row for the
// third and fourth LFO level passes 3, so its two ids read "LFO3 Level" and "LFO4 Level".
constexpr PartParameterRow Many(int32_t first, int32_t count, int32_t stride, PartConversion kind,
                                const char* name, int32_t firstNumber = 1) {
  // The members are filled by position, so this order has to follow the declaration of
  // PartParameterRow; count and stride are both integers and would swap without a compile error.
  return PartParameterRow{first, count, stride, kind, name, firstNumber};
}
// An array of values the engine does not convert, one id apart.
constexpr PartParameterRow Stored(int32_t first, int32_t count, const char* name) {
  // Numbering starts at 1 through the default of Many, so the first value of a table is shown as 1
  // although its offset is 0.
  return Many(first, count, 1, C::kStoreOnly, name);
}
// Four envelopes, one value of each.
constexpr PartParameterRow Egs(int32_t offset, PartConversion kind, const char* name) {
  // Starts at the value's id in envelope 0 and steps by the size of one envelope's block. Rows for
  // different offsets therefore interleave in the id space, and each one collects the same setting
  // from all the envelopes.
  return Many(P::Eg(0, offset), P::kEgs, P::kEgStride, kind, name);
}
// Four LFOs, one value of each.
constexpr PartParameterRow Lfos(int32_t offset, PartConversion kind, const char* name) {
  // Fits only when all the LFOs share one conversion. The level does not: the first two LFOs use
  // kDirectUnit and the last two kStoreOnly, so the table spells it out as two Many rows.
  return Many(P::Lfo(0, offset), P::kLfos, P::kLfoStride, kind, name);
}
// One timing setting of each of MEG 2-4 (named from 2).
constexpr PartParameterRow OwnTimings(int32_t offset, const char* name) {
  // MEG index 1 is the second one, hence the count of kMegs - 1 and the numbering from 2. The
  // first MEG's timings have separate ids, listed one by one in the table as "MEG1 ...".
  return Many(P::MegOwn(1, offset), P::kMegs - 1, P::kMegOwnStride, C::kDirectValue, name, 2);
}
// The times, levels or slopes of one MEG's points.
constexpr PartParameterRow MegPoints(int32_t first, const char* name) { return Stored(first, P::kMegPoints, name); }

// One value of each of the 64 8D assignments.
constexpr PartParameterRow Assignments(int32_t offset, const char* name) {
  // Used once for each of the four values of an assignment (axis, id high, id low, amount). The
  // assignment at index 0 is named 1, as in "8D Asgn1 Axis".
  return Many(P::Assignment(0, offset), P::kAssignments, P::kAssignmentStride, C::kStoreOnly, name);
}

// Every part parameter id lies in exactly one row (the test checks it).
constexpr PartParameterRow kRows[] = {
    One(P::kSynthType, C::kStoreOnly, "Synth Type"),
    One(P::kOsc1WaveMod, C::kWaveModulation, "Osc1 WM"),
    One(P::kOsc1FmIndex, C::kStoreOnly, "Osc1 FM Idx"),
    One(P::kOsc2WaveMod, C::kWaveModulation, "Osc2 WM"),
    One(P::kOsc2FmIndex, C::kTargetUnit, "Osc2 FM Idx"),
    One(P::kOsc3WaveMod, C::kStoreOnly, "Osc3 WM"),
    One(P::kOsc3FmIndex, C::kTargetUnit, "Osc3 FM Idx"),
    Many(P::kMixerInput1, P::kMixerInputs, 1, C::kTargetUnit, "Mix Inp%d"),
    One(P::kWaveguideLevel, C::kTargetUnit, "WG Level"),
    One(P::kWaveguideCutoff, C::kTargetUnit, "WG Cutoff"),
    One(P::kWaveguideFeedback, C::kTargetBipolar, "WG Feedback"),
    One(P::kShaperLevel, C::kTargetUnit, "Shaper Level"),
    One(P::kFilter1Cutoff, C::kTargetUnit, "Flt1 Cutoff"),
    One(P::kFilter1Resonance, C::kTargetUnit, "Flt1 Reson"),
    One(P::kFilter1Drive, C::kFilterDrive, "Flt1 Drive"),
    One(P::kFilter1Shift, C::kTargetUnit, "Flt1 Shift"),
    One(P::kAmpVolume, C::kAmpVolume, "Amp Volume"),
    One(P::kAmpPan, C::kAmpPan, "Amp Pan"),
    Many(P::kFormantFrequency1, 3, P::kFormantBandStride, C::kTargetUnit, "FF Frequ%d"),
    Many(P::kFormantResonance1, 3, P::kFormantBandStride, C::kFormantResonance, "FF Reson%d"),
    Many(P::kFormantLevel1, 3, P::kFormantBandStride, C::kFormantLevel, "FF Level%d"),
    One(P::kFormantDepth, C::kTargetUnit, "FF Depth"),
    One(P::kFilter2Cutoff, C::kTargetUnit, "Flt2 Cutoff"),
    One(P::kFilter2Resonance, C::kTargetUnit, "Flt2 Reson"),
    One(P::kFilter2Drive, C::kFilterDrive, "Flt2 Drive"),
    One(P::kFilter2Shift, C::kTargetUnit, "Flt2 Shift"),
    Many(P::kModAmountFirst, P::kModSlots, 1, C::kModAmount, "MdAmnt%02d"),
    One(P::kModWheel, C::kTargetUnit, "Mod Wheel"),
    One(P::kPitchBend, C::kPitchBendPosition, "Pitchbend"),
    One(P::kSpectrum2, C::kSpectrumPair, "SOsc Spec2"),
    One(P::kWaveguideDetune, C::kWaveguideDetune, "WG Detune"),
    One(P::kAmpCrossfade, C::kTargetUnit, "Amp X-fade"),
    One(P::kSpectrumMorph, C::kTargetUnit, "SOsc Morph"),
    One(P::kAmpOverdrive, C::kAmpOverdrive, "Amp Overdrive"),
    One(P::kSpectrum1, C::kSpectrumPair, "SOsc Spec1"),
    One(P::kSpectrumDetune, C::kSpectrumDetune, "SOsc Detune"),
    Many(P::kModSourceFirst, P::kModSlots, 1, C::kModSource, "Mod Source %d"),
    Many(P::kModDestinationFirst, P::kModSlots, 1, C::kModDestination, "Mod Dest %d"),
    Stored(P::kModAddRouteFirst, P::kModSlots, "Mod Route %d"),
    Stored(P::kModOffsetFirst, P::kModSlots, "Mod Offset %d"),
    One(P::kGlide, C::kGlide, "KB Glide"),
    One(P::kBendRange, C::kBendRange, "Bend Range"),
    One(P::kTuneSum, C::kStoreOnly, "Tune Sum"),
    One(P::kCoarseTune, C::kCoarseTune, "Frq Coarse"),
    One(P::kFineTune, C::kFineTune, "Frq Fine"),
    One(P::kOsc1Pitch, C::kStoreOnly, "Osc1 Pitch"),
    One(P::kOsc1KeyTrack, C::kFloatSwitch, "Osc1 Track"),
    One(P::kOsc1RatioMode, C::kRatioSwitch, "Osc1 Ratio Mode"),
    One(P::kOsc1Semitone, C::kOscSemitone, "Osc1 Semi"),
    One(P::kOsc1Tune, C::kOscTune, "Osc1 Tune"),
    One(P::kOsc1Wave, C::kWaveSelector, "Osc1 Wave"),
    One(P::kOsc1Pulse, C::kPulseSwitch, "Osc1 PW Mod"),
    One(P::kOsc1Pulse + 1, C::kStoreOnly, "Osc1 Spare"),
    One(P::kOsc2Pitch, C::kStoreOnly, "Osc2 Pitch"),
    One(P::kOsc2KeyTrack, C::kFloatSwitch, "Osc2 Track"),
    One(P::kOsc2FmSwitch, C::kFmSwitch, "Osc2 FM"),
    One(P::kOsc2Semitone, C::kOscSemitone, "Osc2 Semi"),
    One(P::kOsc2Tune, C::kOscTune, "Osc2 Tune"),
    One(P::kOsc2Wave, C::kWaveSelector, "Osc2 Wave"),
    One(P::kOsc2Pulse, C::kPulseSwitch, "Osc2 PW Mod"),
    One(P::kOsc2Pulse + 1, C::kStoreOnly, "Osc2 Spare"),
    One(P::kOsc2Sync, C::kSyncSwitch, "Osc2 Sync"),
    One(P::kOsc3Pitch, C::kStoreOnly, "Osc3 Pitch"),
    One(P::kOsc3KeyTrack, C::kFloatSwitch, "Osc3 Track"),
    One(P::kOsc3FmSwitch, C::kFmSwitch, "Osc3 FM"),
    One(P::kOsc3Semitone, C::kOscSemitone, "Osc3 Semi"),
    One(P::kOsc3Tune, C::kOscTune, "Osc3 Tune"),
    One(P::kOsc3Wave, C::kWaveSelector, "Osc3 Wave"),
    One(P::kOsc3Pulse, C::kStoreOnly, "Osc3 PW Mod"),
    One(P::kOsc3Pulse + 1, C::kStoreOnly, "Osc3 Spare"),
    One(P::kOsc3Sync, C::kSyncSwitch, "Osc3 Sync"),
    One(P::kWaveguidePitch, C::kStoreOnly, "WG Pitch"),
    One(P::kWaveguideKeyTrack, C::kFloatSwitch, "WG Track"),
    One(P::kWaveguideFm, C::kStoreOnly, "WG FM"),
    One(P::kCrackle, C::kCrackle, "Crackle"),
    One(P::kWaveguideSemitone, C::kPlainSemitone, "WG Semi"),
    One(P::kWaveguideTune, C::kFineTune, "WG Tune"),
    One(P::kShaperCurve, C::kShaperCurve, "Shaper Shape"),
    Stored(P::kShaperCurve + 1, 2, "Shaper Spare %d"),
    Egs(P::kEgDelay, C::kEnvelopeDelay, "EG%d Delay"),
    Egs(P::kEgAttack, C::kEnvelopeAttack, "EG%d Attack"),
    Egs(P::kEgDecay, C::kEnvelopeDecay, "EG%d Decay"),
    Egs(P::kEgSustain, C::kEnvelopeSustain, "EG%d Sustain"),
    Egs(P::kEgRelease, C::kEnvelopeRelease, "EG%d Release"),
    Egs(P::kEgFastCoefficient, C::kStoreOnly, "EG%d Speed"),
    Egs(P::kEgTrigger, C::kEnvelopeTrigger, "EG%d Trigger"),
    Lfos(P::kLfoWave, C::kLfoWave, "LFO%d Wave"),
    Many(P::Lfo(0, P::kLfoLevel), 2, P::kLfoStride, C::kDirectUnit, "LFO%d Level"),
    Many(P::Lfo(2, P::kLfoLevel), 2, P::kLfoStride, C::kStoreOnly, "LFO%d Level", 3),
    Lfos(P::kLfoRate, C::kLfoRate, "LFO%d Rate"),
    Lfos(P::kLfoSync, C::kLfoSync, "LFO%d Sync"),
    One(P::kFilter1Type, C::kFilterType, "Flt1 Type"),
    One(P::kFilter1KeyTrack, C::kDirectUnit, "Flt1 Track"),
    Stored(P::kFilter1KeyTrack + 1, 2, "Flt1 Coef %d"),
    One(P::kFilter2Type, C::kFilterType, "Flt2 Type"),
    One(P::kFilter2KeyTrack, C::kDirectUnit, "Flt2 Track"),
    Stored(P::kFilter2KeyTrack + 1, 2, "Flt2 Coef %d"),
    One(P::kTerrainInput, C::kRouting, "Terrain Input"),
    One(P::kOsc2FmInput, C::kRouting, "Osc2 FM Input"),
    One(P::kOsc3FmInput, C::kRouting, "Osc3 FM Input"),
    One(P::kRingInputA, C::kRouting, "Ring Input A"),
    One(P::kRingInputB, C::kRouting, "Ring Input B"),
    Many(P::kMixerInputSource1, P::kMixerInputs, 1, C::kRouting, "Mix Source %d"),
    One(P::kVcaInput, C::kRouting, "VCA Input"),
    One(P::kShaperInput, C::kRouting, "Shaper Input"),
    One(P::kVcaModulation, C::kRouting, "VCA Mod Input"),
    One(P::kFilter1Input, C::kRouting, "Flt1 Input"),
    One(P::kFilter1Stage2Input, C::kStoreOnly, "Flt1 Stage2 In"),
    One(P::kFilter1Stage2Add, C::kStoreOnly, "Flt1 Stage2 Add"),
    One(P::kWaveguideInputA, C::kRouting, "WG Input"),
    One(P::kWaveguideInputB, C::kRouting, "WG Feedback In"),
    One(P::kAmpInputA, C::kRouting, "Amp Input A"),
    One(P::kFormantInput, C::kRouting, "FF Input"),
    One(P::kFilter2Input, C::kRouting, "Flt2 Input"),
    One(P::kFilter2Stage2Input, C::kStoreOnly, "Flt2 Stage2 In"),
    One(P::kFilter2Stage2Add, C::kStoreOnly, "Flt2 Stage2 Add"),
    One(P::kPhaseReset, C::kFloatSwitch, "Phase Reset"),
    Many(P::kOscRatioFirst, 3, 2, C::kStoreOnly, "Osc%d Ratio"),
    Many(P::kOscRatioFirst + 1, 3, 2, C::kStoreOnly, "Osc%d Ratio Tune"),
    One(P::kFingeredGlide, C::kIntegerStored, "Fingered Glide"),
    One(P::kGlideType, C::kIntegerStored, "Glide Type"),
    One(P::kPriority, C::kIntegerStored, "Key Priority"),
    One(P::kModuleMask, C::kStoreOnly, "Module Mask"),
    One(P::kBitReduction, C::kBitReduction, "Amp Reduce"),
    One(P::kDecimation, C::kDecimation, "Amp Sample"),
    Stored(P::kTuneOffset, 5, "Engine Word %d"),
    One(P::kModFxType, C::kIntegerStored, "ModFx Type"),
    One(P::kModFxRate, C::kModFxRate, "ModFx Rate"),
    One(P::kModFxSpread, C::kModFxSpread, "ModFx Spread"),
    One(P::kModFxDelay, C::kModFxDelay, "ModFx Delay"),
    One(P::kModFxDepth, C::kModFxDepth, "ModFx Depth"),
    One(P::kModFxFeedback, C::kModFxFeedback, "ModFx Feedb"),
    One(P::kModFxLevel, C::kTargetUnit, "ModFx Level"),
    One(P::kDelayType, C::kIntegerStored, "DlyFx Type"),
    Many(P::kDelayTime1, 2, 1, C::kDelayTime, "DlyFx Delay%d"),
    One(P::kDelayFeedback, C::kDelayFeedback, "DlyFx Feedb"),
    One(P::kDelayLevel, C::kTargetUnit, "DlyFx Level"),
    One(P::kDelayCutoff, C::kDelayCutoff, "DlyFx Cutoff"),
    One(P::kDelaySync, C::kDelaySync, "DlyFx MIDI Sync"),
    One(P::kDistortionType, C::kIntegerStored, "OvdFx Type"),
    One(P::kDistortionCutoff, C::kDistortionCutoff, "OvdFx Cutoff"),
    One(P::kDistortionTone, C::kTargetUnit, "OvdFx Tone"),
    One(P::kDistortionLevel, C::kDistortionLevel, "OvdFx Level"),
    One(P::kDistortionDrive, C::kDistortionDrive, "OvdFx Drive"),
    One(P::kUnused297, C::kAlwaysZero, "Unused 297"),
    One(P::k8DSpeed, C::k8DSpeed, "8D Speed"),
    Many(P::k8DTargetFirst, 2, 1, C::k8DPad, "8D %c1"),  // X1, Y1: see FormatPartParameterName
    Many(P::k8DTargetFirst + 2, 2, 1, C::k8DPad, "8D %c2"),
    Many(P::k8DTargetFirst + 4, 2, 1, C::k8DPad, "8D %c3"),
    Many(P::k8DTargetFirst + 6, 2, 1, C::k8DPad, "8D %c4"),
    Stored(P::k8DSmoothedFirst, P::k8DAxes, "8D Smoothed %d"),
    One(P::kDistortionOn, C::kEffectSwitch, "OvdFx On"),
    One(P::kDelayOn, C::kEffectSwitch, "DlyFx On"),
    One(P::kModFxOn, C::kEffectSwitch, "ModFx On"),
    Many(P::kEgPunchFirst, P::kEgs, 1, C::kPunchSwitch, "EG%d Punch"),
    One(P::kSpectrumPitch, C::kStoreOnly, "SOsc Pitch"),
    One(P::kSpectrumKeyTrack, C::kFloatSwitch, "SOsc Track"),
    One(P::kSpectrumSemitone, C::kPlainSemitone, "SOsc Semi"),
    One(P::kSpectrumTablesA, C::kSpectrumTables, "SOsc Tables A"),
    One(P::kSpectrumFix, C::kIntegerSwitch, "SOsc Fix"),
    One(P::kFormantType, C::kFormantType, "FF Type"),
    One(P::kSpectrumPartial, C::kIntegerStored, "SOsc Partial"),
    One(P::kSpectrumRaster, C::kIntegerStored, "SOsc Raster"),
    One(P::kSpectrumWaveA, C::kIntegerStored, "SOsc Wave A"),
    One(P::kSpectrumMode, C::kIntegerStored, "SOsc Mode"),
    One(P::kSpectrumPhase, C::kIntegerSwitch, "SOsc Phase"),
    One(P::kSpectrumTablesB, C::kSpectrumTables, "SOsc Tables B"),
    One(P::kArpeggioType, C::kIntegerStored, "Arp Type"),
    One(P::kArpeggioRange, C::kIntegerStored, "Arp Range"),
    One(P::kArpeggioClock, C::kIntegerStored, "Arp Clock"),
    One(P::kArpeggioMode, C::kIntegerStored, "Arp Mode"),
    One(P::kEnvelopeTimes, C::kEnvelopeTimes, "EG Times"),
    One(P::kAmpInputB, C::kRouting, "Amp Input B"),
    One(P::kUnison, C::kIntegerDirect, "Unison"),
    One(P::kUnisonSpread, C::kUnisonSpread, "Unison Spread"),
    One(P::kSpectrumWaveB, C::kIntegerStored, "SOsc Wave B"),
    One(P::kSpectrumModAll, C::kModAll, "SOsc ModAll"),
    One(P::kVoices, C::kVoices, "Voices"),
    One(P::kUnused345, C::kStoreOnly, "Unused 345"),
    One(P::kMegEditMode, C::kDirectValue, "MEG1 Edit Mode"),
    One(P::kMegCount, C::kDirectValue, "MEG1 Points"),
    One(P::kMegSync, C::kDirectValue, "MEG1 Sync"),
    One(P::kMegLoopStart, C::kDirectValue, "MEG1 Loop Start"),
    One(P::kMegLoopEnd, C::kDirectValue, "MEG1 Loop End"),
    Many(P::kMegLoopSlope, P::kMegs, 1, C::kDirectValue, "MEG%d Loop Slope"),
    One(P::kUserShapeMode, C::kStoreOnly, "Shaper User Mode"),
    One(P::kOsc1Unison, C::kIntegerSwitch, "Osc1 6x"),
    One(P::kOsc1UnisonSpread, C::kDirectUnit, "Osc1 6x Spread"),
    One(P::kHiDamp, C::kIntegerSwitch, "WG HiDamp"),
    One(P::kKeyLow, C::kStoreOnly, "Key Low"),
    One(P::kKeyHigh, C::kStoreOnly, "Key High"),
    One(P::kTerrainCutoff, C::kTerrain, "TCutoff"),
    One(P::kTerrainResonance, C::kTerrain, "TReson"),
    One(P::kTerrainMorph, C::kTerrain, "TMorph"),
    One(P::kTerrainSetA, C::kTerrainChoice, "TFlt1"),
    One(P::kTerrainSetB, C::kTerrainChoice, "TFlt2"),
    OwnTimings(P::kMegOwnSwitch, "MEG%d Own Timing"),
    OwnTimings(P::kMegOwnEditMode, "MEG%d Edit Mode"),
    OwnTimings(P::kMegOwnCount, "MEG%d Points"),
    OwnTimings(P::kMegOwnSync, "MEG%d Sync"),
    OwnTimings(P::kMegOwnLoopStart, "MEG%d Loop Start"),
    OwnTimings(P::kMegOwnLoopEnd, "MEG%d Loop End"),
    One(P::kDirectLeft, C::kRouting, "Aux Input L"),
    One(P::kDirectRight, C::kRouting, "Aux Input R"),
    One(P::kCategory, C::kStoreOnly, "Category"),
    Many(P::kSampleMorphSource, 3, 1, C::kIntegerStored, "Smp%d Morph Src"),
    Many(P::kSampleMorphCurve, 3, 1, C::kModCurve, "Smp%d Morph Curve"),
    One(P::kDualEffect, C::kIntegerStored, "Dual Effect"),
    Stored(P::kDualEffect + 1, P::kPeakFirst - P::kDualEffect - 1, "Reserved %d"),
    Stored(P::kPeakFirst, 4, "Peak Meter %d"),
    Assignments(P::kAssignmentAxis, "8D Asgn%d Axis"),
    Assignments(P::kAssignmentIdHigh, "8D Asgn%d Id Hi"),
    Assignments(P::kAssignmentIdLow, "8D Asgn%d Id Lo"),
    Assignments(P::kAssignmentAmount, "8D Asgn%d Amount"),
    Stored(P::kAssignmentEnd, P::kDrawnSpectrumA - P::kAssignmentEnd, "Spare %d"),
    Stored(P::kDrawnSpectrumA, P::kDrawnSpectrumValues, "Spectrum A %d"),
    Stored(P::kDrawnSpectrumB, P::kDrawnSpectrumValues, "Spectrum B %d"),
    MegPoints(P::MegTimes(0), "MEG1 Time %d"),
    MegPoints(P::MegLevels(0), "MEG1 Level %d"),
    MegPoints(P::MegSlopes(0), "MEG1 Slope %d"),
    MegPoints(P::MegLevels(1), "MEG2 Level %d"),
    MegPoints(P::MegSlopes(1), "MEG2 Slope %d"),
    MegPoints(P::MegLevels(2), "MEG3 Level %d"),
    MegPoints(P::MegSlopes(2), "MEG3 Slope %d"),
    MegPoints(P::MegLevels(3), "MEG4 Level %d"),
    MegPoints(P::MegSlopes(3), "MEG4 Slope %d"),
    Stored(P::CustomWave(0), P::kCustomWaveValues, "Osc1 Wave Pt %d"),
    Stored(P::CustomWave(1), P::kCustomWaveValues, "Osc2 Wave Pt %d"),
    Stored(P::CustomWave(2), P::kCustomWaveValues, "Osc3 Wave Pt %d"),
    Stored(P::kPartialsA, P::kPartialValues, "Partial A %d"),
    Stored(P::kPartialsB, P::kPartialValues, "Partial B %d"),
    Stored(P::kUserShape, P::kUserShapeValues, "User Shape %d"),
    MegPoints(P::MegTimes(1), "MEG2 Time %d"),
    MegPoints(P::MegTimes(2), "MEG3 Time %d"),
    MegPoints(P::MegTimes(3), "MEG4 Time %d"),
};

// Taken from the table itself, so adding or removing a row needs no change here. Row numbers are
// stored as int16_t below, which limits how far the table may grow.
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof(kRows) / sizeof(kRows[0]));

// Row index of every id, -1 for none.
constexpr std::array<int16_t, P::kPartParameterIds> BuildRowIndex() {
  // The braces zero the array first, since a constexpr function may not read or return elements
  // that were left uninitialised.
  std::array<int16_t, P::kPartParameterIds> index{};
  // Zero will not do as the mark for "no row", because it is the index of the first row, "Synth
  // Type". An id that no row claims must keep -1 so that the lookup can tell the two apart.
  for (int16_t& i : index) i = -1;
  // Writes each row's number at every id the row covers. If two rows claimed the same id, the
  // later one would win without a word here. An id outside the array stops the build, because the
  // result is needed as a constant expression.
  for (int32_t r = 0; r < kRowCount; ++r)
    for (int32_t e = 0; e < kRows[r].Count; ++e) index[kRows[r].First + e * kRows[r].Stride] = static_cast<int16_t>(r);
  return index;
}

// Worked out during compilation, so lookups made while other static objects are being constructed
// already see the finished index, and finding a row costs one array read instead of a search.
constexpr std::array<int16_t, P::kPartParameterIds> kRowIndex = BuildRowIndex();

// Ids whose registry range does not say what they hold: the multi-segment
// envelope settings (registered with range 1), the voice count (1-32, other
// values play 8), the id stored as 0 whatever is set, and the 8D assignments
// (stored unclamped, amounts -63..63).
struct HostRangeRow {
  // Lowest id of the group; ids below it never match.
  int32_t First;
  // Number of ids in the group, not the distance between the first and the last. With a stride of
  // 2 and a count of 3 the group reaches up to First + 4.
  int32_t Count;
  // Must not be zero: FindHostRangeOverride uses it as a divisor.
  int32_t Stride;
  // Shared by all ids of the group, so a setting whose limits differ between elements needs
  // several rows.
  HostValueRange Range;
};

// The third member is true in this and in all the other ranges of the table below.
constexpr HostValueRange kSwitch{0.0f, 1.0f, true};
// A point is addressed from 0, so the highest value is one less than the number of points.
constexpr HostValueRange kMegPoint{0.0f, P::kMegPoints - 1, true};
// A count, not an index: the top is kMegPoints itself, and it starts at 3.
constexpr HostValueRange kMegCount{3.0f, P::kMegPoints, true};

// One id, or count ids one apart.
constexpr HostRangeRow Range(int32_t first, HostValueRange range, int32_t count = 1) {
  // The stride is fixed at 1, so a count above 1 means neighbouring ids. The loop start entry uses
  // a count of 2 to give the id right after it the same limits.
  return {first, count, 1, range};
}
// One timing setting of each of MEG 2-4.
constexpr HostRangeRow OwnTimingRange(int32_t offset, HostValueRange range) {
  // Uses the same start, count and stride as OwnTimings, so a range set here reaches exactly the
  // ids of the matching catalogue row. Change both together.
  return {P::MegOwn(1, offset), P::kMegs - 1, P::kMegOwnStride, range};
}
// One value of each of the 64 8D assignments.
constexpr HostRangeRow AssignmentRange(int32_t offset, HostValueRange range) {
  // The counterpart of Assignments, with the same start, count and stride; the two must keep
  // covering the same ids.
  return {P::Assignment(0, offset), P::kAssignments, P::kAssignmentStride, range};
}

// Searched from top to bottom and the first match wins, so the order would matter if two rows ever
// overlapped. The oscillator ratio rows are written out in braces because their stride is 2, which
// none of the helpers above can express.
constexpr HostRangeRow kHostRanges[] = {
    Range(P::kMegEditMode, kSwitch),
    Range(P::kMegCount, kMegCount),
    Range(P::kMegSync, kSwitch),
    Range(P::kMegLoopStart, kMegPoint, 2),
    OwnTimingRange(P::kMegOwnSwitch, kSwitch),
    OwnTimingRange(P::kMegOwnEditMode, kSwitch),
    OwnTimingRange(P::kMegOwnCount, kMegCount),
    OwnTimingRange(P::kMegOwnSync, kSwitch),
    OwnTimingRange(P::kMegOwnLoopStart, kMegPoint),
    OwnTimingRange(P::kMegOwnLoopEnd, kMegPoint),
    Range(P::kVoices, {1.0f, 32.0f, true}),
    // The oscillators' frequency ratios 1-17 and their ratio tunes 0-100 (the
    // tune's range), whole numbers as the ratio mode stores them.
    {P::OscRatio(0), 3, 2, {1.0f, 17.0f, true}},
    {P::OscRatioTune(0), 3, 2, {0.0f, 100.0f, true}},
    Range(P::kUnused297, {0.0f, 0.0f, true}),
    AssignmentRange(P::kAssignmentAxis, {0.0f, P::k8DAxes - 1, true}),
    AssignmentRange(P::kAssignmentIdHigh, {0.0f, 255.0f, true}),
    AssignmentRange(P::kAssignmentIdLow, {0.0f, 255.0f, true}),
    AssignmentRange(P::kAssignmentAmount, {-63.0f, 63.0f, true}),
};

}  // namespace

// Scans the short table row by row. When nothing matches, range is left untouched, so the caller
// must look at the result or fill in a range beforehand.
bool FindHostRangeOverride(int32_t id, HostValueRange& range) {
  for (const HostRangeRow& r : kHostRanges) {
    const int32_t offset = id - r.First;
    // The sign test has to come first: C++ division rounds towards zero, so an offset of -2 with a
    // stride of 2 would pass the other two tests as element -1. For a row with stride 2 and count
    // 3, offset 4 is element 2 and matches, offset 3 falls between elements, and offset 6 would be
    // element 3, one past the end.
    if (offset < 0 || offset % r.Stride != 0 || offset / r.Stride >= r.Count) continue;
    range = r.Range;
    return true;
  }
  return false;
}

// Answers by conversion alone, without knowing the id. Kinds such as kStoreOnly and kDirectValue
// give false even for ids that have a whole-number range in kHostRanges, so false does not prove
// that a parameter holds fractions.
bool StoresWholeNumbers(PartConversion kind) {
  switch (kind) {
    case C::kCoarseTune: case C::kFloatSwitch: case C::kOscSemitone: case C::kPulseSwitch: case C::kSyncSwitch:
    case C::kPlainSemitone: case C::kLfoWave: case C::kLfoSync: case C::kFilterType: case C::kIntegerStored:
    case C::kBitReduction: case C::kDecimation: case C::kDelaySync: case C::kEffectSwitch: case C::kPunchSwitch:
    case C::kIntegerSwitch: case C::kModAll: case C::kVoices: case C::kTerrainChoice: case C::kAlwaysZero:
      return true;
    // The default also keeps the compiler from warning about unhandled kinds. A new conversion
    // that stores whole numbers has to be added to the list above by hand, or it is reported as
    // fractional.
    default:
      return false;
  }
}

// Gives the limits of the values in the tables from kMegTimes up to the end of the id space. Ids
// outside that stretch return false and write nothing to low or high.
bool FindTableValueRange(int32_t id, float* low, float* high) {
  if (id < P::kMegTimes || id >= P::kPartParameterIds) return false;
  // Half-open test: first belongs to the block, first + count is already the next one.
  const auto in = [id](int32_t first, int32_t count) { return id >= first && id < first + count; };
  // The limits for whatever is not picked out below; the branches change only the bound that
  // differs.
  float lo = 0.0f, hi = 128.0f;  // wave, partial and shape points
  // The first MEG's times form a block of their own. Those of the others are tested as one run of
  // (kMegs - 1) * kMegPoints ids, which relies on them lying back to back in MEG order.
  if (in(P::MegTimes(0), P::kMegPoints) || in(P::MegTimes(1), (P::kMegs - 1) * P::kMegPoints)) {
    hi = kMegMaxTime;
  } else {
    // Levels and slopes are tested MEG by MEG, so their blocks may lie anywhere above kMegTimes.
    // An id that matches none of them keeps 0 to 128.
    for (int32_t meg = 0; meg < P::kMegs; ++meg) {
      if (in(P::MegLevels(meg), P::kMegPoints)) hi = 1.0f;
      // Slopes are the one kind here that may be negative. The comma keeps both assignments under
      // the same if.
      if (in(P::MegSlopes(meg), P::kMegPoints)) lo = -1.0f, hi = 1.0f;
    }
  }
  // Either pointer may be null, for a caller that needs only one of the limits.
  if (low != nullptr) *low = lo;
  if (high != nullptr) *high = hi;
  return true;
}

// Pulls a table value into its range and returns values of all other ids unchanged. A MEG level of
// 1.5 becomes 1, a slope of -3 becomes -1, and an infinite value ends at the nearer limit.
float LimitTableValue(int32_t id, float value) {
  float low = 0.0f, high = 0.0f;
  // The range lookup must run before the clamp, as it fills in low and high. A NaN is handed back
  // as it came, so the result lies within the limits only when the input was a number.
  if (!FindTableValueRange(id, &low, &high) || std::isnan(value)) return value;
  return std::clamp(value, low, high);
}

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it. Null means that the id is out of range or that no row claims it.
const PartParameterRow* FindPartParameterRow(int32_t id) {
  // The bounds are tested before the index is read; the short-circuit order keeps a bad id from
  // reaching the array.
  if (id < 0 || id >= P::kPartParameterIds || kRowIndex[id] < 0) return nullptr;
  return &kRows[kRowIndex[id]];
}

// Stricter than FindPartParameterRow: ids from kSoundParameters upwards report kStoreOnly whatever
// conversion their row carries. Code that reads the row directly can therefore see a different
// kind for such an id.
PartConversion GetPartConversion(int32_t id) {
  if (id < 0 || id >= P::kSoundParameters) return C::kStoreOnly;
  const PartParameterRow* row = FindPartParameterRow(id);
  // An id without a row counts as store-only too, so the caller gets a usable kind and need not
  // handle a missing row.
  return row != nullptr ? row->Conversion : C::kStoreOnly;
}

// Writes the display name of an id into the caller's buffer. Whenever the buffer has room for one
// character the result is terminated, and a name that is too long is cut to textSize - 1
// characters.
void FormatPartParameterName(int32_t id, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  // Done before the lookup, so that an unknown id leaves an empty string and not the buffer's old
  // contents.
  text[0] = 0;
  const PartParameterRow* row = FindPartParameterRow(id);
  if (row == nullptr) return;
  // Position of the id within its row, from 0. The division leaves no remainder, since the index
  // holds only ids the row really steps on. For "Osc%d Ratio" with stride 2, the id at First + 4
  // is element 2 and is named "Osc3 Ratio".
  const int32_t element = (id - row->First) / row->Stride;
  // Must be tested before the general case, because these names hold %c and take a letter instead
  // of a number. The row "8D %c1" gives "8D X1" for its first id and "8D Y1" for its second.
  if (row->Conversion == C::k8DPad) {
    std::snprintf(text, textSize, row->HostName, element == 0 ? 'X' : 'Y');
  } else if (row->Count == 1) {
    // The name is passed as an argument and not as the format, so a percent sign in a single
    // parameter's name would print as it is.
    std::snprintf(text, textSize, "%s", row->HostName);
  } else {
    // Here the table's name is itself the format, so a row with several ids must hold exactly one
    // int placeholder. "MdAmnt%02d" pads to two digits and gives "MdAmnt01" for element 0. Without
    // a placeholder all ids of the row would get the same name.
    std::snprintf(text, textSize, row->HostName, row->FirstNumber + element);
  }
}
