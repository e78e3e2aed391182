// The contents of the parameter registry and the host automation maps.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "params/parameter_catalogue.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"

namespace {

namespace P = PartParam;

// Builds the parameter registry and the two host automation maps from constant tables while a
// CPIBase is constructed. ClearRegistry first puts defaults into every record, then
// FillPartParameters and FillClassParameters write the table rows over them through
// RegisterParameter and RegisterClassParameter. Named part parameters draw automation indexes from
// the shared AutomationCounter as they are registered, so the registration order is part of the
// result. AssignAutomationIndexes must run last: it gives the leftover indexes to the ids without
// one and derives both maps from the finished records.
constexpr float kPageStep = 0.1f;

// ModuleMask bits of the modules the parameters belong to.
constexpr uint32_t kMaskOsc2 = 2;
constexpr uint32_t kMaskOsc3 = 4;
constexpr uint32_t kMaskMixer = 32;
constexpr uint32_t kMaskShaper = 128;
constexpr uint32_t kMaskWaveguide = 256;
constexpr uint32_t kMaskFilter1 = 512;
constexpr uint32_t kMaskFilter2 = 4096;
constexpr uint32_t kMaskFormant = 8192;
constexpr uint32_t kMaskSpectrum = 16384;
constexpr uint32_t kMaskDistortion = 1u << 28;
constexpr uint32_t kMaskDelay = 1u << 29;
constexpr uint32_t kMaskModulation = 1u << 30;

// Context menus.
constexpr int32_t kMenuModLearn = 2;  // "Modulation", "MIDI learn", "MIDI forget"
constexpr int32_t kMenuLearn = 4;     // "MIDI learn", "MIDI forget"

// One part parameter record as registered. The long name, where a record
// has one, is the catalogue's host name of its id.
struct PartParameterSource {
  // The part parameter id, which is also the record's position in Registry. RegisterParameter
  // drops a row whose id is outside 0-511.
  int32_t Id;
  const char* ShortName;
  // Stored value that corresponds to a normalised 1.0, since GetPartParameter divides the stored
  // value by it. A semitone row with range 96 therefore reads a stored 48 as 0.5. It must not be
  // 0, or the parameter reads as 0 whatever is stored.
  float Range;
  // Normalised, as a share of Range, not a stored value. The bend range row's 0.015625 of 128 is a
  // stored 2, and the 0.5 of a semitone row with range 96 is a stored 48, the middle of the range.
  float Default;
  // Number of the menu or modulation list that holds the parameter's choices, or 0 for a plain
  // continuous or on/off value. A number above 0 replaces the record's maximum with the list's
  // highest value, while Range stays the divisor for normalising.
  int32_t ValueList;
  // One of the two menu constants above, or 0 for a control without a context menu.
  // GetContextMenuId hands it out unchanged.
  int32_t ContextMenu;
  uint8_t Bipolar;
  // One of the single-bit constants above, or 0 for a row tied to none of them. Oscillator 1 has
  // no constant, so its rows carry 0.
  uint32_t ModuleMask;
};

constexpr uint8_t B = 1;  // bipolar

// The named automation parameters (with the 20 modulation amounts, which
// FillPartParameters adds). Ids 1-55 keep their number as automation index;
// the order of the rest fixes their automation indexes 56-136, which hosts
// store in their documents, so it must never change.
constexpr PartParameterSource kNamedParameters[] = {
    {P::kOsc1WaveMod, "WM", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kOsc1FmIndex, "FM Index", 128, 0, 0, kMenuModLearn, 0, 0},
    {P::kOsc2WaveMod, "WM", 128, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {P::kOsc2FmIndex, "FM Index", 128, 0, 0, kMenuModLearn, 0, kMaskOsc2},
    {P::kOsc3WaveMod, "WM", 128, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {P::kOsc3FmIndex, "FM Index", 128, 0, 0, kMenuModLearn, 0, kMaskOsc3},
    {P::kMixerInput1, "Input 1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {P::kMixerInput1 + 1, "Input 2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {P::kMixerInput1 + 2, "Input 3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {P::kMixerInput1 + 3, "Input 4", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {P::kMixerInput1 + 4, "Input 5", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {P::kWaveguideLevel, "Level", 128, 0.5f, 0, kMenuModLearn, 0, kMaskWaveguide},
    {P::kWaveguideCutoff, "Cutoff", 128, 0, 0, kMenuModLearn, 0, kMaskWaveguide},
    {P::kWaveguideFeedback, "Feedback", 128, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {P::kShaperLevel, "Level", 128, 0.5f, 0, kMenuModLearn, 0, kMaskShaper},
    {P::kFilter1Cutoff, "Cutoff", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFilter1},
    {P::kFilter1Resonance, "Reso", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {P::kFilter1Drive, "Drive", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {P::kFilter1Shift, "Shift", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {P::kAmpVolume, "Volume", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::kAmpPan, "Pan", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kFormantFrequency1, "Frq 1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantResonance1, "Reso 1", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantLevel1, "Level 1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantFrequency2, "Frq 2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantResonance2, "Reso 2", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantLevel2, "Level 2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantFrequency3, "Frq 3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantResonance3, "Reso 3", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantLevel3, "Level 3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFormantDepth, "Depth", 128, 1.0f, 0, kMenuModLearn, 0, kMaskFormant},
    {P::kFilter2Cutoff, "Cutoff", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFilter2},
    {P::kFilter2Resonance, "Reso", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {P::kFilter2Drive, "Drive", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {P::kFilter2Shift, "Shift", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    // Automation indexes 56 onwards, in this order.
    {P::kAmpOverdrive, "Overdrive", 128, 0, 0, kMenuModLearn, 0, 0},
    {P::kSpectrum1, "Spectrum", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {P::kSpectrum2, "Spectrum", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {P::kSpectrumMorph, "Morph", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {P::kSpectrumDetune, "Detune", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {P::kWaveguideDetune, "Detune", 128, 0, 0, kMenuModLearn, 0, kMaskWaveguide},
    {P::kGlide, "Glide", 128, 0, 0, kMenuLearn, 0, 0},
    {P::kAmpCrossfade, "X-fader", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kCoarseTune, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kFineTune, "Fine", 100, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kOsc1Semitone, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kOsc1Tune, "Tune", 100, 0.5f, 0, kMenuModLearn, B, 0},
    {P::kOsc1Wave, "Waveform", 128, 0, 100, 0, 0, 0},
    {P::kOsc2Semitone, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {P::kOsc2Tune, "Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {P::kOsc2Wave, "Waveform", 128, 0, 100, 0, 0, kMaskOsc2},
    {P::kOsc3Semitone, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {P::kOsc3Tune, "Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {P::kOsc3Wave, "Waveform", 128, 0, 100, 0, 0, kMaskOsc3},
    {P::kWaveguideSemitone, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {P::kWaveguideTune, "Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {P::Eg(0, P::kEgDelay), "Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(0, P::kEgAttack), "Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(0, P::kEgDecay), "Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(0, P::kEgSustain), "Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(0, P::kEgRelease), "Release", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(1, P::kEgDelay), "Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(1, P::kEgAttack), "Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(1, P::kEgDecay), "Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(1, P::kEgSustain), "Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(1, P::kEgRelease), "Release", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(2, P::kEgDelay), "Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(2, P::kEgAttack), "Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(2, P::kEgDecay), "Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(2, P::kEgSustain), "Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(2, P::kEgRelease), "Release", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(3, P::kEgDelay), "Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(3, P::kEgAttack), "Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(3, P::kEgDecay), "Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(3, P::kEgSustain), "Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {P::Eg(3, P::kEgRelease), "Release", 128, 0, 0, kMenuLearn, 0, 0},
    {P::kEnvelopeTimes, "Time", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {P::Lfo(0, P::kLfoRate), "Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::Lfo(1, P::kLfoRate), "Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::Lfo(2, P::kLfoRate), "Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::Lfo(3, P::kLfoRate), "Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::kFilter1KeyTrack, "Track", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {P::kFilter2KeyTrack, "Track", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {P::kBitReduction, "Reduce", 128, 0, 170, 0, 0, 0},
    {P::kDecimation, "Sample", 128, 0, 160, 0, 0, 0},
    {P::kModFxRate, "Rate", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {P::kModFxSpread, "Spread", 128, 0.5f, 0, kMenuLearn, 0, kMaskModulation},
    {P::kModFxDelay, "Delay", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {P::kModFxDepth, "Depth", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {P::kModFxFeedback, "Feedback", 128, 0.5f, 0, kMenuLearn, B, kMaskModulation},
    {P::kModFxLevel, "Level", 128, 0.5f, 0, kMenuLearn, 0, kMaskModulation},
    {P::kDelayTime1, "Delay 1", 128, 0.5f, 0, kMenuLearn, 0, kMaskDelay},
    {P::kDelayTime2, "Delay 2", 128, 0.5f, 0, kMenuLearn, 0, kMaskDelay},
    {P::kDelayFeedback, "Feedback", 128, 0, 0, kMenuLearn, B, kMaskDelay},
    {P::kDelayLevel, "Level", 128, 0, 0, kMenuLearn, 0, kMaskDelay},
    {P::kDelayCutoff, "Cutoff", 128, 0, 0, kMenuLearn, 0, kMaskDelay},
    {P::kDistortionCutoff, "Cutoff", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {P::kDistortionTone, "Tone", 128, 0.5f, 0, kMenuLearn, 0, kMaskDistortion},
    {P::kDistortionLevel, "Level", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {P::kDistortionDrive, "Drive", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {P::k8DTargetFirst, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 1, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 2, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 3, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 4, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 5, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 6, "", 128, 0.5f, 0, 0, 0, 0},
    {P::k8DTargetFirst + 7, "", 128, 0.5f, 0, 0, 0, 0},
    {P::kSpectrumSemitone, "Semitone", 96, 0.5f, 0, kMenuModLearn, B, kMaskSpectrum},
    {P::kSpectrumPartial, "Partial", 128, 0, 0, 0, 0, kMaskSpectrum},
    {P::kSpectrumRaster, "Raster", 32, 0, 0, 0, 0, kMaskSpectrum},
    {P::kTerrainSetA, "TFlt1", 128, 0, 313, 0, 0, 0},
    {P::kTerrainSetB, "TFlt2", 128, 0, 313, 0, 0, 0},
    {P::kTerrainCutoff, "TCut", 128, 0, 0, kMenuModLearn, 0, 0},
    {P::kTerrainMorph, "TMorph", 128, 0, 0, kMenuModLearn, 0, 0},
    {P::kTerrainResonance, "TReson", 128, 0, 0, kMenuModLearn, 0, 0},
};

// Part parameters with a short name only (or none); they get automation
// indexes by id after the named ones, so their order does not matter. The
// trigger and punch of each EG and the wave and sync of each LFO are added
// by FillPartParameters. "No name" rows register empty names.
constexpr PartParameterSource kUnnamedParameters[] = {
    {P::kPitchBend, "Pitchbend", 128, 0.5f, 0, 0, 0, 0},
    {P::kBendRange, "Bend", 128, 0.015625f, 274, 0, 0, 0},
    {P::kOsc1KeyTrack, "Track", 1, 0, 0, 0, 0, 0},
    {P::kOsc1RatioMode, "FM", 1, 0, 0, 0, 0, 0},
    {P::kOsc1Pulse, "WM", 1, 0, 0, 0, 0, 0},
    {P::kOsc2Pulse, "WM", 1, 0, 0, 0, 0, kMaskOsc2},
    {P::kOsc3Pulse, "WM", 1, 0, 0, 0, 0, kMaskOsc3},
    {P::kOsc2KeyTrack, "Track", 1, 0, 0, 0, 0, 0},
    {P::kOsc3KeyTrack, "Track", 1, 0, 0, 0, 0, kMaskOsc2},
    {P::kWaveguideKeyTrack, "Track", 1, 0, 0, 0, 0, kMaskOsc3},
    {P::kOsc2FmSwitch, "FM", 1, 0, 0, 0, 0, 0},
    {P::kOsc3FmSwitch, "FM", 1, 0, 0, 0, 0, kMaskOsc2},
    {P::kWaveguideFm, "FM", 1, 0, 0, 0, 0, kMaskOsc3},
    {P::kOsc2Sync, "Sync", 1, 0, 0, 0, 0, kMaskOsc2},
    {P::kOsc3Sync, "Sync", 1, 0, 0, 0, 0, kMaskOsc3},
    {P::kCrackle, "\nCrackle", 128, 0, 0, 0, 0, 0},
    {P::kShaperCurve, "Shape", 128, 0, 230, 0, 0, kMaskShaper},
    {P::Lfo(0, P::kLfoLevel), "Level", 128, 0, 0, 0, 0, 0},
    {P::Lfo(1, P::kLfoLevel), "Level", 128, 0, 0, 0, 0, 0},
    {P::kFilter1Type, "", 128, 0, 140, 0, 0, kMaskFilter1},
    {P::kFilter2Type, "", 128, 0, 140, 0, 0, kMaskFilter2},
    {P::kPhaseReset, "Phase", 1, 0, 0, 0, 0, 0},
    {P::kFingeredGlide, "finger", 128, 0, 260, 0, 0, 0},
    {P::kGlideType, "Glide typ", 128, 0, 250, 0, 0, 0},
    {P::kPriority, "Priority", 128, 0, 240, 0, 0, 0},
    {P::kModFxType, "Type", 128, 0, 200, 0, 0, kMaskModulation},
    {P::kDelayType, "", 128, 0, 210, 0, 0, kMaskDelay},
    {P::kDelaySync, "MIDI", 128, 0, 0, 0, 0, kMaskDelay},
    {P::kDistortionType, "", 128, 0, 220, 0, 0, kMaskDistortion},
    {P::k8DSpeed, "8D-Speed", 128, 0, 0, kMenuLearn, 0, 0},
    {P::kDistortionOn, "On", 1, 0, 0, 0, 0, 0},
    {P::kDelayOn, "On", 1, 0, 0, 0, 0, 0},
    {P::kModFxOn, "On", 1, 0, 0, 0, 0, 0},
    {P::kSpectrumKeyTrack, "Track", 1, 0, 0, 0, 0, kMaskSpectrum},
    {P::kSpectrumFix, "Fix", 1, 0, 0, 0, 0, kMaskSpectrum},
    {P::kSpectrumPhase, "Phase", 1, 0, 0, 0, 0, kMaskSpectrum},
    {P::kSpectrumModAll, "ModAll", 1, 0, 0, 0, 0, kMaskSpectrum},
    {P::kFormantType, "Typ", 128, 0, 141, 0, 0, kMaskFormant},
    {P::kSpectrumWaveA, "Wave A", 128, 0, 101, 0, 0, kMaskSpectrum},
    {P::kSpectrumWaveB, "Wave B", 128, 0, 101, 0, 0, kMaskSpectrum},
    {P::kSpectrumMode, "Mode", 128, 0, 190, 0, 0, kMaskSpectrum},
    {P::kArpeggioType, "Arpeggio", 128, 0, 321, 0, 0, 0},
    {P::kArpeggioRange, "Range", 128, 0, 304, 0, 0, 0},
    {P::kArpeggioClock, "Clock", 128, 0, 305, 0, 0, 0},
    {P::kArpeggioMode, "Mode", 128, 0, 306, 0, 0, 0},
    {P::kUnison, "unison", 128, 0, 322, 0, 0, 0},
    {P::kUnisonSpread, "spread", 128, 0, 0, 0, 0, 0},
    {P::kVoices, "Voices", 128, 0, 272, 0, 0, 0},
    {P::kOsc1Unison, "6x", 1, 0, 0, kMenuModLearn, 0, 0},
    {P::kOsc1UnisonSpread, "Spread", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {P::kHiDamp, "HiDamp", 1, 0, 0, kMenuModLearn, 0, 0},
    {P::kCategory, "Category", 128, 0, 314, 0, 0, 0},
    {P::kSampleMorphSource, "", 128, 0, 319, 0, 0, 0},
    {P::kSampleMorphSource + 1, "", 128, 0, 319, 0, 0, 0},
    {P::kSampleMorphSource + 2, "", 128, 0, 319, 0, 0, 0},
    {P::kAssignmentFirst, "", 128, 0, 0, 0, 0, 0},
};

// Sys, part mixer and master records (short names only).
struct ClassParameterSource {
  // Absolute position in Registry, built with Sys, Mix or Master below, and not the number within
  // the class. A plain class number would fall below the Sys records and be ignored by
  // RegisterClassParameter.
  int32_t Record;
  const char* ShortName;
  // As for part parameters, the stored value at a normalised 1.0. It may be smaller than the
  // highest item of the row's value list; the record's maximum then comes from the list and not
  // from here.
  float Range;
  float Default;
  int32_t ValueList;
  uint8_t Bipolar;
};

// These three turn a number within a class into a record index without checking it. A number past
// the end of its class lands in the records of the next one, so each must stay within its own
// class's count.
constexpr int32_t Sys(int32_t n) { return kSysRecordFirst + n; }
constexpr int32_t Mix(int32_t n) { return kMixerRecordFirst + n; }
constexpr int32_t Master(int32_t n) { return kMasterRecordFirst + n; }

// Row order has no effect here, because these records take no automation index. Numbers without a
// row keep what ClearRegistry gave them: mixer number 8, for example, stays "n/a" with range 128
// and maximum 0.
constexpr ClassParameterSource kClassParameters[] = {
    {Sys(1), "MIDI input", 128, 0, 10020, 0},
    {Sys(2), "MIDI output", 128, 0, 10030, 0},
    {Sys(3), "Audio input", 128, 0, 10000, 0},
    {Sys(4), "Audio output", 128, 0, 10010, 0},
    {Sys(5), "", 128, 0, 10040, 0},
    {Sys(6), "", 128, 0, 0, 0},
    {Sys(96), "Latency", 128, 0, 0, 0},
    {Sys(97), "ASIO", 128, 0, 0, 0},
    {Sys(98), "MIDI Out", 128, 0, 0, 0},
    {Sys(99), "Smplrate", 128, 0, 275, 0},
    {Sys(100), "", 128, 0, 276, 0},
    {Sys(101), "", 128, 0, 277, 0},
    {Sys(104), "", 128, 0, 10050, 0},
    {Sys(105), "", 128, 0, 10060, 0},
    {Sys(108), "", 128, 0, 3, 0},
    {Sys(111), "Edit", 128, 0, 0, 0},
    {Sys(112), "Edit", 128, 0, 0, 0},
    {Sys(113), "Edit", 128, 0, 0, 0},
    {Sys(115), "Anim", 128, 0, 0, 0},
    {Sys(116), "Value", 128, 0, 0, 0},
    {Sys(118), "", 128, 0, 10090, 0},
    {Mix(0), "Reverb", 128, 0, 0, 0},
    {Mix(1), "Chorus", 128, 0, 0, 0},
    {Mix(2), "Level", 128, 0.725f, 0, 0},
    {Mix(3), "Pan", 128, 0.5f, 0, 1},
    {Mix(4), "MIDI", 128, 0, 271, 0},
    {Mix(5), "Key low", 128, 0, 273, 0},
    {Mix(6), "Key high", 128, 0, 273, 0},
    {Mix(7), "", 1, 0, 315, 0},
    {Mix(9), "Mute", 128, 0, 0, 0},
    {Mix(10), "Voices", 128, 0, 272, 0},
    {Mix(11), "Solo", 128, 0, 0, 0},
    {Mix(14), "", 128, 0, 279, 0},
    {Mix(15), "", 1, 0, 0, 0},
    {Master(6), "Master", 128, 0.725f, 0, 0},
    {Master(7), "Pan", 128, 0.5f, 0, 1},
    {Master(8), "Reverb", 128, 0, 0, 0},
    {Master(9), "Chorus", 128, 0, 0, 0},
    {Master(10), "Presets", 128, 0, 0, 0},
    {Master(11), "Predelay", 128, 0, 0, 0},
    {Master(12), "Time", 128, 0, 0, 0},
    {Master(13), "Size", 128, 0, 0, 0},
    {Master(14), "Structure", 128, 0, 0, 0},
    {Master(15), "Fusion", 128, 0, 0, 0},
    {Master(16), "Damping", 128, 0, 0, 0},
    {Master(17), "Presets", 128, 0, 0, 0},
    {Master(18), "Rate", 128, 0.5f, 0, 0},
    {Master(19), "Spread", 128, 0.5f, 0, 0},
    {Master(20), "Delay", 128, 0.1f, 0, 0},
    {Master(21), "Depth", 128, 0.5f, 0, 0},
    {Master(22), "Feedback", 128, 0.5f, 0, 0},
    {Master(23), "Reverb", 128, 0, 0, 0},
    {Master(24), "Chorus", 128, 0, 0, 0},
};

// Copies a name, clearing the rest of the buffer.
void CopyName(char* dst, const char* src) {
  // Clearing first leaves no tail of a longer earlier name, such as the "n/a" from ClearRegistry,
  // behind the terminator. The bounded print then cuts a name that is too long and still
  // terminates it; a null source gives an empty name.
  std::memset(dst, 0, kParameterNameSize);
  std::snprintf(dst, kParameterNameSize, "%s", src != nullptr ? src : "");
}

}  // namespace

// Must run before the Fill methods, which rely on its defaults: RegisterParameter tests for the -1
// automation index set here, and RegisterClassParameter leaves the Id set here as it is.
void CPIBase::ClearRegistry() {
  // Everything not set below stays zero.
  std::memset(Registry, 0, sizeof(Registry));
  // The registry is one array with the part parameters first, then the Sys, mixer and master
  // records. The chain of comparisons below depends on that order of the class boundaries.
  for (int32_t i = 0; i < kParameterRecords; ++i) {
    ParameterInfo& r = Registry[i];
    r.Range = 128.0f;
    r.PageStep = kPageStep;
    CopyName(r.ShortName, "n/a");
    if (i < kPartParameterIds) {
      r.Id = i;
      // -1 marks an id that has no automation index yet. Ids from 512 on keep it for good, since
      // both the registration and the final assignment stop at kAutomationSize.
      r.AutomationIndex = -1;
      // Ids from 1024 on are drawn curves and tables stored as plain floats.
      r.Maximum = i < P::kMegTimes ? 128.0f : 0.0f;
      // With range 1 the normalised and the stored value are the same number, so a drawn curve
      // point passes through GetPartParameter unchanged. The maximum of 0 set above goes with it
      // and means that the record has no clamp.
      if (i >= P::kMegTimes) r.Range = 1.0f;
    } else if (i < kMixerRecordFirst) {
      // For the three classes after the part parameters, Id is the number within the class. The
      // record for Sys(99) holds 99, although it stands at kSysRecordFirst + 99.
      r.Id = i - kSysRecordFirst;
    } else if (i < kMasterRecordFirst) {
      r.Id = i - kMixerRecordFirst;
    } else {
      r.Id = i - kMasterRecordFirst;
    }
  }
}

// The two modulation lists are answered from constants before the menu tree is asked. Other lists
// go to MenuWalker, which is usable while the constructor fills the registry because members are
// built before the constructor's body runs.
float CPIBase::ValueListMaximum(int32_t valueList) const {
  if (valueList == kModSourceList) return static_cast<float>(kModSourceMaximum);
  if (valueList == kModDestinationList) return static_cast<float>(kModDestinationMaximum);
  return static_cast<float>(MenuWalker.GetMaxValue(valueList));
}

// Writes the whole record except AutomationIndex, which it only sets when the id has a long name
// and needs one. Registering an id twice is therefore harmless to the maps: the later call
// replaces the texts and ranges, but an index already drawn from the counter stays.
void CPIBase::RegisterParameter(int32_t id, const char* shortName, const char* longName, uint8_t bipolar,
                                float range, float defaultValue, float pageStep, int32_t valueList,
                                int32_t contextMenu, uint32_t moduleMask) {
  if (id < 0 || id >= kAutomationSize) return;
  ParameterInfo& r = Registry[id];
  r.Id = id;
  r.Reserved = 0;
  r.Range = range;
  // Provisional: a row with a value list gets the list's maximum at the end of this method, so
  // that assignment has to stay after this one.
  r.Maximum = range;
  r.Default = defaultValue;
  r.PageStep = pageStep;
  r.ValueList = valueList;
  r.ContextMenu = contextMenu;
  r.ModuleMask = moduleMask;
  CopyName(r.ShortName, shortName);
  CopyName(r.LongName, longName);
  r.Bipolar = bipolar;
  // Tests the copied name and not the argument, so null and an empty string both count as unnamed.
  // An unnamed id gets its index later, in AssignAutomationIndexes.
  if (r.LongName[0] != '\0') {
    if (id >= 1 && id < kFirstFreeAutomationIndex) {
      // Index equals id here and the counter is left alone, so these ids may be registered in any
      // order. Id 0 is excluded because AssignAutomationIndexes pins it to index 0.
      r.AutomationIndex = id;
    } else if (r.AutomationIndex < 0 && AutomationCounter < kAutomationSize) {
      // The counter hands out each index once, so the maps stay a permutation.
      r.AutomationIndex = AutomationCounter++;
    }
  }
  // Example: a waveform row has range 128 and list 100. Its maximum becomes the highest item value
  // in list 100, while the range stays 128, so item 3 is still the normalised value 3 / 128.
  if (valueList > 0) r.Maximum = ValueListMaximum(valueList);
}

void CPIBase::RegisterClassParameter(int32_t record, const char* shortName, uint8_t bipolar, float range,
                                     float defaultValue, int32_t valueList) {
  // The long name, context menu and module mask are not touched and stay zero from ClearRegistry.
  // GetParameterName thus returns an empty text for these records, and GetContextMenuId returns 0
  // for mixer and master controls.
  if (record < kSysRecordFirst || record >= kParameterRecords) return;
  ParameterInfo& r = Registry[record];
  r.Range = range;
  r.Maximum = range;
  r.Default = defaultValue;
  r.PageStep = kPageStep;
  r.ValueList = valueList;
  CopyName(r.ShortName, shortName);
  r.Bipolar = bipolar;
  if (valueList > 0) r.Maximum = ValueListMaximum(valueList);
}

void CPIBase::FillPartParameters() {
  // Turns one table row into a registration. Only a named row asks the catalogue for a long name;
  // otherwise the buffer stays empty, and that emptiness is what tells RegisterParameter not to
  // draw an automation index.
  const auto registerSource = [this](const PartParameterSource& s, bool named) {
    char longName[kParameterNameSize] = {};
    if (named) FormatPartParameterName(s.Id, longName, sizeof(longName));
    RegisterParameter(s.Id, s.ShortName, longName, s.Bipolar, s.Range, s.Default, kPageStep, s.ValueList,
                      s.ContextMenu, s.ModuleMask);
  };
  // This loop has to come before any other registration that could draw from the counter. The
  // counter starts at 56, so the row for kAmpOverdrive gets 56, kSpectrum1 gets 57, and so on to
  // kTerrainResonance at 136. A row inserted between them would move every index after it.
  for (const PartParameterSource& s : kNamedParameters) registerSource(s, true);
  for (const PartParameterSource& s : kUnnamedParameters) registerSource(s, false);
  // The loop below registers envelope k and LFO k in the same pass, which covers both groups only
  // while their counts are equal.
  static_assert(P::kEgs == P::kLfos);
  for (int32_t k = 0; k < P::kEgs; ++k) {
    registerSource({P::Eg(k, P::kEgTrigger), "Trigger", 128, 0, 150, 0, 0, 0}, false);
    registerSource({P::kEgPunchFirst + k, "Punch", 1, 0, 0, 0, 0, 0}, false);
    registerSource({P::Lfo(k, P::kLfoWave), "Wave", 128, 0, 130, 0, 0, 0}, false);
    registerSource({P::Lfo(k, P::kLfoSync), "Sync", 128, 0, 180, 0, 0, 0}, false);
  }

  // The 20 modulation slots: amounts (named; their automation indexes are
  // their ids, whatever the order), sources (list 110) and destinations
  // (list 120).
  for (int32_t k = 0; k < P::kModSlots; ++k) {
    // The amounts are the only named records registered outside the table. They can follow it
    // because their ids, 36-55, lie below the counter's first index and so take nothing from it.
    registerSource({P::ModAmount(k), "", 128, 0.5f, 0, kMenuLearn, B, 0}, true);
    // Sources and destinations have no long name, so they receive their automation indexes by id
    // at the end. The range of 128 stays the divisor for normalising, and the maximum comes from
    // the constant of the modulation list.
    RegisterParameter(P::ModSource(k), "", "", 0, 128, 0, kPageStep, kModSourceList, 0, 0);
    RegisterParameter(P::ModDestination(k), "", "", 0, 128, 0, kPageStep, kModDestinationList, 0, 0);
  }

  // Signal routing selectors (list 270), named after the input they feed.
  struct RoutingName {
    int32_t Id;
    const char* Name;
  };
  static constexpr RoutingName kRoutingNames[] = {
      {P::kOsc2FmInput, "FM in"},
      {P::kOsc3FmInput, "FM in"},
      {P::kRingInputA, "Input A"},
      {P::kAmpInputA, "Input A"},
      {P::kRingInputB, "Input B"},
      {P::kAmpInputB, "Input B"},
      {P::kShaperInput, "Input"},
      {P::kFilter1Input, "Input"},
      {P::kFilter1Stage2Input, "Input"},
      {P::kWaveguideInputA, "Input"},
      {P::kWaveguideInputB, "Input"},
      {P::kFormantInput, "Input"},
      {P::kFilter2Input, "Input"},
      {P::kDirectLeft, "Input L"},
      {P::kDirectRight, "Input R"},
  };
  // Linear search by id. A selector that is not in the list gets an empty short name, which
  // replaces the "n/a" from ClearRegistry.
  auto routingName = [](int32_t id) {
    for (const RoutingName& n : kRoutingNames)
      if (n.Id == id) return n.Name;
    return "";
  };
  // Both ends are included. The three ids in the loop after this one are registered with the same
  // arguments, so the result is the same even for an id that also lies in this range.
  for (int32_t id = P::kRoutingFirst; id <= P::kRoutingLast; ++id)
    RegisterParameter(id, routingName(id), "", 0, 128, 0, kPageStep, 270, 0, 0);
  for (int32_t id : {P::kAmpInputB, P::kDirectLeft, P::kDirectRight})
    RegisterParameter(id, routingName(id), "", 0, 128, 0, kPageStep, 270, 0, 0);

  // Records without a clamp: maximum 0 whatever their range.
  const auto unclamped = [this](int32_t id, const char* shortName, float range) {
    // The order of these two steps matters: RegisterParameter sets the maximum to the range, so
    // the 0 has to be written afterwards. The id must be below 512, because RegisterParameter
    // ignores higher ones.
    RegisterParameter(id, shortName, "", 0, range, 0, kPageStep, 0, 0, 0);
    Registry[id].Maximum = 0.0f;
  };
  // The multi-segment envelope settings: MEG 1's edit mode to its first two
  // loop slopes, and MEG 2-4's edit mode to loop end, with range 1; the last
  // two loop slopes and the own-timing switches keep range 128.
  for (int32_t id = P::kMegEditMode; id <= P::kMegLoopSlope + 1; ++id) unclamped(id, "", 1);
  // Each pass covers one block of kMegOwnStride consecutive ids. The first id of the block is the
  // own-timing switch with range 128, and the remaining ones get range 1. Pass 2 starts at
  // kMegOwnTiming + 2 * kMegOwnStride.
  for (int32_t meg = 0; meg < 3; ++meg) {
    const int32_t own = P::kMegOwnTiming + meg * P::kMegOwnStride;
    for (int32_t id = own + 1; id < own + P::kMegOwnStride; ++id) unclamped(id, "", 1);
    unclamped(own, "n/a", 128);
  }
  for (int32_t id : {P::kMegLoopSlope + 2, P::kMegLoopSlope + 3}) unclamped(id, "n/a", 128);
}

void CPIBase::FillClassParameters() {
  for (const ClassParameterSource& s : kClassParameters)
    RegisterClassParameter(s.Record, s.ShortName, s.Bipolar, s.Range, s.Default, s.ValueList);
  // Sixteen consecutive Sys records that differ only in their number and share the value list that
  // Sys(105) uses, so they are registered in a loop instead of as table rows.
  for (int32_t n = 40; n <= 55; ++n) RegisterClassParameter(Sys(n), "", 0, 128, 0, 10060);
}

void CPIBase::AssignAutomationIndexes() {
  // Index 0 belongs to id 0, whatever registration gave it. GetParameterNamePair returns false for
  // id 0, so the host's list has no name at this position.
  Registry[0].AutomationIndex = 0;
  // Leftover ids take the remaining indexes in ascending order, so the lowest one gets 137 when
  // the named rows ended at 136. Giving one of these ids a long name, or taking one away, shifts
  // the indexes of others. With ids 0-55 on their own numbers, the other 456 ids fill 56-511
  // exactly.
  for (int32_t id = 0; id < kAutomationSize; ++id)
    if (Registry[id].AutomationIndex < 0) Registry[id].AutomationIndex = AutomationCounter++;
  for (int32_t id = 0; id < kAutomationSize; ++id) {
    // Both maps come from the same field in one pass, which makes them inverses of each other as
    // long as no index occurs twice: for each id, GetAutomationId(GetAutomationIndex(id)) gives id
    // back.
    const int32_t index = Registry[id].AutomationIndex;
    AutomationIndexMap[id] = index;
    // The bound keeps the write inside AutomationMap, should the counter run past 511. That would
    // happen if an id in 1-55 had no long name and had to draw from the counter as well.
    if (index >= 0 && index < kAutomationSize) AutomationMap[index] = id;
  }
}
