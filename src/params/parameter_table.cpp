// The parameter descriptor table and the caption overrides by synthesis type.
#include "params/parameter_table.h"

#include <cstdio>
#include <initializer_list>

#include "params/part_parameters.h"

namespace {

namespace P = PartParam;

// One row of captions, joined to the descriptor table by id while it is built. A caption that is
// missing stays an empty string and not null, because Part passes these pointers straight on and
// the long one is stored without a null test.
struct PartNames {
  // Search key for FindPartNames, which returns the first match, so a second row with the same id
  // would never be reached.
  int32_t Id;
  // Caption that GetShortName returns unless the synthesis type has an override. The modulation
  // amounts leave it empty here and get their caption from ShortNameOverrides instead.
  const char* Short;
  const char* Medium;
  // Full caption, used unless ModSlotLongName knows the id. That is why the ModAmount rows leave
  // it empty: their long text is generated per slot.
  const char* Long;
};

// Names of the part parameter rows; ids not listed are unnamed.
constexpr PartNames kPartNames[] = {
    {P::kOsc1WaveMod, "WM", "Osc1 WM", "Osc 1 wave modulation"},
    {P::kOsc1FmIndex, "FM Index", "Osc1 FM Idx", "Osc 1 FM index"},
    {P::kOsc2WaveMod, "WM", "Osc2 WM", "Osc 2 wave modulation"},
    {P::kOsc2FmIndex, "FM Index", "Osc2 FM Idx", "Osc 2 FM modulation"},
    {P::kOsc3WaveMod, "WM", "Osc3 WM", "Osc 3 wave modulation"},
    {P::kOsc3FmIndex, "FM Index", "Osc3 FM Idx", "Osc 3 FM modulation"},
    {P::kMixerInput1, "Input 1", "Mix Inp1", "Mixer input 1"},
    {P::kMixerInput1 + 1, "Input 2", "Mix Inp2", "Mixer input 2"},
    {P::kMixerInput1 + 2, "Input 3", "Mix Inp3", "Mixer input 3"},
    {P::kMixerInput1 + 3, "Input 4", "Mix Inp4", "Mixer input 4"},
    {P::kMixerInput1 + 4, "Input 5", "Mix Inp5", "Mixer input 5"},
    {P::kWaveguideLevel, "Level", "WG level", "Waveguide input level"},
    {P::kWaveguideCutoff, "Cutoff", "WG cutoff", "Waveguide cutoff"},
    {P::kWaveguideFeedback, "Feedback", "WG feedback", "Waveguide feedback"},
    {P::kShaperLevel, "Level", "Shaper level", "Waveshaper input level"},
    {P::kFilter1Cutoff, "Cutoff", "Flt1 cutoff", "Filter 1 cutoff"},
    {P::kFilter1Resonance, "Reso", "Flt1 reso", "Filter 1 resonance"},
    {P::kFilter1Drive, "Drive", "Flt1 drive", "Filter 1 input overdrive"},
    {P::kFilter1Shift, "Shift", "Flt1 shift", "Filter 1 shift"},
    {P::kAmpVolume, "Volume", "Amp volume", "Main volume"},
    {P::kAmpPan, "Pan", "Amp pan", "Panorama position"},
    {P::kFormantFrequency1, "Frq 1", "FF frq1", "Formant 1 frequency"},
    {P::kFormantResonance1, "Reso 1", "FF reso1", "Formant 1 resonance"},
    {P::kFormantLevel1, "Level 1", "FF level1", "Formant 1 level"},
    {P::kFormantFrequency2, "Frq 2", "FF frq2", "Formant 2 frequency"},
    {P::kFormantResonance2, "Reso 2", "FF reso2", "Formant 2 resonance"},
    {P::kFormantLevel2, "Level 2", "FF level2", "Formant 2 level"},
    {P::kFormantFrequency3, "Frq 3", "FF frq3", "Formant 3 frequency"},
    {P::kFormantResonance3, "Reso 3", "FF reso3", "Formant 3 resonance"},
    {P::kFormantLevel3, "Level 3", "FF level3", "Formant 3 level"},
    {P::kFormantDepth, "Depth", "FF depth", "Formant filter depth"},
    {P::kFilter2Cutoff, "Cutoff", "Flt2 cutoff", "Filter 2 cutoff"},
    {P::kFilter2Resonance, "Reso", "Flt2 reso", "Filter 2 resonance"},
    {P::kFilter2Drive, "Drive", "Flt2 drive", "Filter 2 input overdrive"},
    {P::kFilter2Shift, "Shift", "Flt2 shift", "Filter 2 shift"},
    {P::ModAmount(0), "", "MdAmnt01", ""},
    {P::ModAmount(1), "", "MdAmnt02", ""},
    {P::ModAmount(2), "", "MdAmnt03", ""},
    {P::ModAmount(3), "", "MdAmnt04", ""},
    {P::ModAmount(4), "", "MdAmnt05", ""},
    {P::ModAmount(5), "", "MdAmnt06", ""},
    {P::ModAmount(6), "", "MdAmnt07", ""},
    {P::ModAmount(7), "", "MdAmnt08", ""},
    {P::ModAmount(8), "", "MdAmnt09", ""},
    {P::ModAmount(9), "", "MdAmnt10", ""},
    {P::ModAmount(10), "", "MdAmnt11", ""},
    {P::ModAmount(11), "", "MdAmnt12", ""},
    {P::ModAmount(12), "", "MdAmnt13", ""},
    {P::ModAmount(13), "", "MdAmnt14", ""},
    {P::ModAmount(14), "", "MdAmnt15", ""},
    {P::ModAmount(15), "", "MdAmnt16", ""},
    {P::ModAmount(16), "", "MdAmnt17", ""},
    {P::ModAmount(17), "", "MdAmnt18", ""},
    {P::ModAmount(18), "", "MdAmnt19", ""},
    {P::ModAmount(19), "", "MdAmnt20", ""},
    {P::kSpectrum2, "Spec 2", "SOsc Spec2", "Spectrum 2"},
    {P::kWaveguideDetune, "Detune", "WG Detune", "Detune"},
    {P::kAmpCrossfade, "X-fader", "Amp X-fade", "Crossfade inputs"},
    {P::kSpectrumMorph, "Morph", "SOsc Morph", "Morph A <-> B"},
    {P::kAmpOverdrive, "Overdrive", "Amp overdrive", ""},
    {P::kSpectrum1, "Spec 1", "SOsc Spec1", "Spectrum 1"},
    {P::kSpectrumDetune, "Detune", "SOsc Detune", "Detune oscillators"},
    {P::kGlide, "Glide", "KB Glide", "Keyboard glide"},
    {P::kBendRange, "Bend", "", "Pitchbend range"},
    {P::kCoarseTune, "", "Frq coarse", "Master frequency coarse"},
    {P::kFineTune, "Fine", "Frq fine", "Master frequency fine"},
    {P::kOsc1KeyTrack, "TRK", "", "Osc 1 key tracking"},
    {P::kOsc1RatioMode, "FM", "", "Osc 1 frequency modulation"},
    {P::kOsc1Semitone, "", "Osc1 semi", "Osc 1 semitone"},
    {P::kOsc1Tune, "Tune", "Osc1 tune", "Osc 1 fine tuning"},
    {P::kOsc1Wave, "Waveform", "Osc1 wave", "Waveform selection"},
    {P::kOsc1Pulse, "WM", "", "Osc 1 wave modulation switch"},
    {P::kOsc2KeyTrack, "TRK", "", "Osc 2 key tracking"},
    {P::kOsc2FmSwitch, "FM", "", "Osc 2 frequency modulation"},
    {P::kOsc2Semitone, "", "Osc2 semi", "Osc 2 semitone"},
    {P::kOsc2Tune, "Tune", "Osc2 tune", "Osc 2 fine tuning"},
    {P::kOsc2Wave, "Waveform", "Osc2 wave", "Waveform selection"},
    {P::kOsc2Pulse, "WM", "", "Osc 2 wave modulation switch"},
    {P::kOsc2Sync, "Sync", "", "Osc 2 hard sync to Osc 1"},
    {P::kOsc3KeyTrack, "TRK", "", "Osc 3 key tracking"},
    {P::kOsc3FmSwitch, "FM", "", "Osc 3 frequency modulation"},
    {P::kOsc3Semitone, "", "Osc3 semi", "Osc 3 semitone"},
    {P::kOsc3Tune, "Tune", "Osc3 tune", "Osc 3 fine tuning"},
    {P::kOsc3Wave, "Waveform", "Osc3 wave", "Waveform selection"},
    {P::kOsc3Pulse, "WM", "", "Osc 3 wave modulation switch"},
    {P::kOsc3Sync, "Sync", "", "Osc 3 hard sync to Osc 1"},
    {P::kWaveguideKeyTrack, "TRK", "", "Waveguide key tracking"},
    {P::kWaveguideFm, "FM", "", "Waveguide frequency modulation"},
    {P::kCrackle, "Crackle", "", ""},
    {P::kWaveguideSemitone, "", "WG semi", "Waveguide semitone"},
    {P::kWaveguideTune, "Tune", "WG tune", "Waveguide fine tuning"},
    {P::kShaperCurve, "Shape", "", "Wave shape selection"},
    {P::Eg(0, P::kEgDelay), "Delay", "EG1 delay", "EG 1 delay"},
    {P::Eg(0, P::kEgAttack), "Attack", "EG1 attack", "EG 1 attack"},
    {P::Eg(0, P::kEgDecay), "Decay", "EG1 decay", "EG 1 decay"},
    {P::Eg(0, P::kEgSustain), "Sustain", "EG1 sustain", "EG 1 sustain"},
    {P::Eg(0, P::kEgRelease), "Release", "EG1 release", "EG 1 release"},
    {P::Eg(0, P::kEgTrigger), "Trigger", "", "EG 1 trigger"},
    {P::Eg(1, P::kEgDelay), "Delay", "EG2 delay", "EG 2 delay"},
    {P::Eg(1, P::kEgAttack), "Attack", "EG2 attack", "EG 2 attack"},
    {P::Eg(1, P::kEgDecay), "Decay", "EG2 decay", "EG 2 decay"},
    {P::Eg(1, P::kEgSustain), "Sustain", "EG2 sustain", "EG 2 sustain"},
    {P::Eg(1, P::kEgRelease), "Release", "EG2 release", "EG 2 release"},
    {P::Eg(1, P::kEgTrigger), "Trigger", "", "EG 2 trigger"},
    {P::Eg(2, P::kEgDelay), "Delay", "EG3 delay", "EG 3 delay"},
    {P::Eg(2, P::kEgAttack), "Attack", "EG3 attack", "EG 3 attack"},
    {P::Eg(2, P::kEgDecay), "Decay", "EG3 decay", "EG 3 decay"},
    {P::Eg(2, P::kEgSustain), "Sustain", "EG3 sustain", "EG 3 sustain"},
    {P::Eg(2, P::kEgRelease), "Release", "EG3 release", "EG 3 release"},
    {P::Eg(2, P::kEgTrigger), "Trigger", "", "EG 3 trigger"},
    {P::Eg(3, P::kEgDelay), "Delay", "EG4 delay", "EG 4 delay"},
    {P::Eg(3, P::kEgAttack), "Attack", "EG4 attack", "EG 4 attack"},
    {P::Eg(3, P::kEgDecay), "Decay", "EG4 decay", "EG 4 decay"},
    {P::Eg(3, P::kEgSustain), "Sustain", "EG4 sustain", "EG 4 sustain"},
    {P::Eg(3, P::kEgRelease), "Release", "EG4 release", "EG 4 release"},
    {P::Eg(3, P::kEgTrigger), "Trigger", "", "EG 4 trigger"},
    {P::Lfo(0, P::kLfoWave), "Wave", "", "LFO 1 waveform"},
    {P::Lfo(0, P::kLfoLevel), "Level", "", "LFO 1 level"},
    {P::Lfo(0, P::kLfoRate), "Rate", "LFO1 Rate", "LFO 1 rate (cycles per second)"},
    {P::Lfo(0, P::kLfoSync), "Sync", "", "LFO 1 sync mode"},
    {P::Lfo(1, P::kLfoWave), "Wave", "", "LFO 2 waveform"},
    {P::Lfo(1, P::kLfoLevel), "Level", "", "LFO 2 level"},
    {P::Lfo(1, P::kLfoRate), "Rate", "LFO2 Rate", "LFO 2 rate (cycles per second)"},
    {P::Lfo(1, P::kLfoSync), "Sync", "", "LFO 2 sync mode"},
    {P::Lfo(2, P::kLfoWave), "Wave", "", "LFO 3 waveform"},
    {P::Lfo(2, P::kLfoLevel), "Level", "", "LFO 3 level"},
    {P::Lfo(2, P::kLfoRate), "Rate", "LFO3 Rate", "LFO 3 rate (cycles per second)"},
    {P::Lfo(2, P::kLfoSync), "Sync", "", "LFO 3 sync mode"},
    {P::Lfo(3, P::kLfoWave), "Wave", "", "LFO 4 waveform"},
    {P::Lfo(3, P::kLfoLevel), "Level", "", "LFO 4 level"},
    {P::Lfo(3, P::kLfoRate), "Rate", "LFO4 Rate", "LFO 4 rate (cycles per second)"},
    {P::Lfo(3, P::kLfoSync), "Sync", "", "LFO 4 sync mode"},
    {P::kFilter1Type, "", "", "Filter 1 type"},
    {P::kFilter1KeyTrack, "Track", "Flt1 Track", "Filter 1 cutoff key track"},
    {P::kFilter2Type, "", "", "Filter 2 type"},
    {P::kFilter2KeyTrack, "Track", "Flt2 Track", "Filter 2 cutoff key track"},
    {P::kTerrainInput, "", "", "Terrain filter input selection"},
    {P::kOsc2FmInput, "", "", "FM input selection"},
    {P::kOsc3FmInput, "", "", "FM input selection"},
    {P::kRingInputA, "", "", "RM input selection"},
    {P::kRingInputB, "", "", "RM input selection"},
    {P::kMixerInputSource1, "", "", "Mixer input selection"},
    {P::kMixerInputSource1 + 1, "", "", "Mixer input selection"},
    {P::kMixerInputSource1 + 2, "", "", "Mixer input selection"},
    {P::kMixerInputSource1 + 3, "", "", "Mixer input selection"},
    {P::kMixerInputSource1 + 4, "", "", "Mixer input selection"},
    {P::kVcaInput, "", "", "VCA input selection"},
    {P::kShaperInput, "", "", "Waveshaper input selection"},
    {P::kVcaModulation, "", "", "VCA input selection"},
    {P::kFilter1Input, "", "", "Filter input selection"},
    {P::kWaveguideInputA, "", "", "Waveguide input selection"},
    {P::kWaveguideInputB, "", "", "Waveguide feedback selection"},
    {P::kAmpInputA, "", "", "main amp input selection"},
    {P::kFormantInput, "", "", "Formant filter input selection"},
    {P::kFilter2Input, "", "", "Filter input selection"},
    {P::kPhaseReset, "PHS", "Phs", "Phase synchronisation"},
    {P::kFingeredGlide, "Fingr", "finger", "Glide on legato play"},
    {P::kGlideType, "Glide", "Glide", "Glide (Portamento)"},
    {P::kPriority, "Priority", "Priority", "Key priority"},
    {P::kBitReduction, "Reduce", "Reduce", "Sample bit resolution"},
    {P::kDecimation, "Sample", "Sample", "Samplerate subdivision"},
    {P::kModFxType, "Type", "MFxType", "Modulation effect type"},
    {P::kModFxRate, "Rate", "MFxRate", "Modulation effect rate"},
    {P::kModFxSpread, "Spread", "MFxSpread", "Modulation effect spread"},
    {P::kModFxDelay, "Delay", "MFxDelay", "Modulation effect delay"},
    {P::kModFxDepth, "Depth", "MFxDepth", "Modulation effect depth"},
    {P::kModFxFeedback, "Feedback", "MFxFBack", "Modulation effect feedback"},
    {P::kModFxLevel, "Level", "MFxLevel", "Modulation effect level"},
    {P::kDelayType, "", "DlyType", "Delay type"},
    {P::kDelayTime1, "Delay 1", "DlyTime1", "Delay time 1"},
    {P::kDelayTime2, "Delay 2", "DlyTime2", "Delay time 2"},
    {P::kDelayFeedback, "Feedback", "DlyFBack", "Delay feedback"},
    {P::kDelayLevel, "Level", "DlyLevel", "Delay level"},
    {P::kDelayCutoff, "Cutoff", "DlyCutoff", "Delay cutoff"},
    {P::kDelaySync, "MIDI", "MIDI", "MIDI synced delay time"},
    {P::kDistortionType, "", "DistType", "Distortion type"},
    {P::kDistortionCutoff, "Cutoff", "DistCutoff", "Distortion cutoff"},
    {P::kDistortionTone, "Tone", "DistTone", "Distortion tone"},
    {P::kDistortionLevel, "Level", "DistLevel", "Distortion level"},
    {P::kDistortionDrive, "Drive", "DistDrive", "Distortion drive"},
    {P::k8DSpeed, "8D speed", "8D speed", "8D parameter glide time"},
    {P::kDistortionOn, "", "", "Distortion on/off"},
    {P::kDelayOn, "", "", "Delay on/off"},
    {P::kModFxOn, "", "MFx On", "Modulation effect on/off"},
    {P::kSpectrumKeyTrack, "TRK", "", "Spectrum osc key tracking"},
    {P::kSpectrumSemitone, "", "Spectrum osc semi", "Spectrum osc coarse tuning"},
    {P::kSpectrumFix, "Fix", "", "Filter tracking"},
    {P::kFormantType, "", "", "Filter configuration"},
    {P::kSpectrumRaster, "Raster", "SpecOscRaster", "Partial raster"},
    {P::kSpectrumWaveA, "", "SpecMethod", "Synthesis method A"},
    {P::kSpectrumMode, "", "SpecOscMode", "Osc configuration"},
    {P::kArpeggioType, "", "", "Arpeggio type"},
    {P::kArpeggioRange, "", "", "Arpeggio range"},
    {P::kArpeggioClock, "", "", "Arpeggio clock"},
    {P::kArpeggioMode, "", "", "Arpeggio mode"},
    {P::kEnvelopeTimes, "Time", "EG times", "All envelope times"},
    {P::kAmpInputB, "", "", "crossfade input selection"},
    {P::kUnison, "Unison", "unison", "unison poly/mono"},
    {P::kUnisonSpread, "Spread", "spread", "monophonic spread (unison)"},
    {P::kSpectrumWaveB, "", "SpecMethod", "Synthesis method B"},
    {P::kSpectrumModAll, "Sync", "SpecOscSync", ""},
    {P::kVoices, "#Voices", "#Voices", "Max. number of voices"},
    {P::kOsc1Unison, "6x", "", "Six oscillators"},
    {P::kOsc1UnisonSpread, "Spread", "", "Frequency spread"},
    {P::kHiDamp, "HiDamp", "", "Hi damped output"},
    {P::kTerrainCutoff, "Cutoff", "T cutoff", "Filter cutoff"},
    {P::kTerrainResonance, "Reso", "T reso", "Filter resonance"},
    {P::kTerrainMorph, "Morph", "T morph", "Filter morphing"},
    {P::kTerrainSetA, "", "", "Filter selection"},
    {P::kTerrainSetB, "", "", "Filter selection"},
    {P::kDirectLeft, "aux left", "aux left", "Aux stereo left input selection"},
    {P::kDirectRight, "aux right", "aux right", "Aux stereo right input selection"},
    {P::kSampleMorphSource, "", "", "Morph source selection"},
    {P::kSampleMorphSource + 1, "", "", "Morph source selection"},
    {P::kSampleMorphSource + 2, "", "", "Morph source selection"},
    {P::kSampleMorphCurve, "Curve 1", "", "Osc 1 sample morph curve"},
    {P::kSampleMorphCurve + 1, "Curve 2", "", "Osc 2 sample morph curve"},
    {P::kSampleMorphCurve + 2, "Curve 3", "", "Osc 3 sample morph curve"},
    {P::kDualEffect, "Dual", "Dual", "Stereo effect"},
    {P::kModWheel, "", "", "Modulation wheel"},
    {P::kPitchBend, "", "", "Pitch bend"},
};

// The long names of the modulation matrix's slots ("Modulation 3 source"),
// made once: each of the twenty rows tells its slot apart.
struct CModSlotNames {
  // Formats the texts with slot numbers counted from 1 while k counts from 0, so k = 2 yields
  // "Modulation 3 source".
  CModSlotNames() {
    for (int32_t k = 0; k < P::kModSlots; ++k) {
      std::snprintf(Source[k], sizeof(Source[k]), "Modulation %d source", k + 1);
      std::snprintf(Amount[k], sizeof(Amount[k]), "Modulation %d amount", k + 1);
      std::snprintf(Destination[k], sizeof(Destination[k]), "Modulation %d destination", k + 1);
    }
  }
  // Buffers of 32 characters hold the longest text with room to spare: "Modulation 20 destination"
  // is 25 characters plus the terminator. A longer wording would be cut by snprintf, not overrun.
  char Source[P::kModSlots][32], Amount[P::kModSlots][32], Destination[P::kModSlots][32];
};

// The long name of a modulation slot's source, amount or destination id; null for other ids.
const char* ModSlotLongName(int32_t id) {
  // Built on the first call, which happens while the descriptor table is being filled. It has to
  // be static: table rows keep pointers into these buffers, so the buffers must live as long as
  // the table.
  static const CModSlotNames names;
  // Tests the three ids of each slot through the same helper functions the row builders use, so
  // the numbering scheme of the slots is not repeated here.
  for (int32_t k = 0; k < P::kModSlots; ++k) {
    if (id == P::ModSource(k)) return names.Source[k];
    if (id == P::ModAmount(k)) return names.Amount[k];
    if (id == P::ModDestination(k)) return names.Destination[k];
  }
  // Null tells Part to fall back to the long name from kPartNames.
  return nullptr;
}

// Linear search through the captions, run once for each part row built. The result points into a
// constant array, so it stays valid; null means the id has no captions, and Part then uses empty
// strings.
const PartNames* FindPartNames(int32_t id) {
  for (const PartNames& n : kPartNames)
    if (n.Id == id) return &n;
  return nullptr;
}

// Attributes of one group of part rows.
struct PartGroup {
  // Display kind, one of the kDisplay constants. It is copied to DisplayKind of the finished row.
  int32_t Kind;
  // Extent of the value in display units: 128 for most part rows, 96 for the coarse tunings, 100
  // for the fine tunings and 1 for the switches.
  float Range;
  float Default;
  // Ends up as PageStep of the row. Group fills in 0.1 when a call names no step; the on/off rows
  // of the oscillators and the unison row set it to 0.
  float Step;
  // Number of the text list that goes with a list display, 0 for none. Several rows may share a
  // list, as the four LFO waveforms share 130.
  int32_t ValueList;
  float Min;
  // Bits of the kParameterFlag constants. Group sets kParameterFlagMidiBox unless told otherwise,
  // so a part row without it must pass 0 explicitly.
  int32_t Flags;
};

// Shorthand that lets a call name only what differs from the usual part row. The defaults fill
// from the right, so reaching min or flags means writing out step and list as well. The braces
// below are positional and must follow the field order of PartGroup.
constexpr PartGroup Group(int32_t kind, float range, float def, float step = 0.1f, int32_t list = 0, float min = 0.0f,
                          int32_t flags = kParameterFlagMidiBox) {
  return PartGroup{kind, range, def, step, list, min, flags};
}

// Appends rows to gParameterTable in call order and counts them. The table itself is global, so a
// builder object carries nothing but the position of the next row; a second builder would start
// again at row 0 and overwrite the first one's rows.
class CTableBuilder {
 public:
  // Counts a row even when the table is full and the row is dropped. Count therefore ends as the
  // number of rows offered, and CTableInitializer can report a surplus as well as a shortage
  // without anything being written past the end.
  void Add(const CIParameter& p) {
    if (Count < kParameterTableSize) gParameterTable[Count] = p;
    ++Count;
  }

  // One part row; rows with a subindex take the names of their id.
  void Part(int32_t id, int32_t subindex, const PartGroup& g) {
    // Looked up by id alone, so the rows of one id that differ in subindex get the same captions.
    const PartNames* n = FindPartNames(id);
    const char* slot = ModSlotLongName(id);
    // The generated slot name wins over the one in kPartNames. For ModAmount(2) the medium name
    // "MdAmnt03" comes from the caption row and the long name is "Modulation 3 amount";
    // ModSource(2) has no caption row, so it has just the long name "Modulation 3 source".
    const char* longName = slot != nullptr ? slot : n ? n->Long : "";
    Add(CIParameter(kTargetInstrument, kParamClassPart, id, subindex, g.Kind, g.Flags, g.Min, g.Range, g.Default,
                    g.Step, 0, g.ValueList, n ? n->Short : "", n ? n->Medium : "", longName));
  }
  // Adds one row with subindex 0 for each id listed. An id must not appear in two groups: both
  // rows would be added, FindParameter would find just the first, and the row count would no
  // longer fit.
  void Parts(std::initializer_list<int32_t> ids, const PartGroup& g) {
    for (int32_t id : ids) Part(id, 0, g);
  }
  // Both ends are included, and every number between them gets a row, whether it has captions or
  // not. A new id numbered inside such a range is picked up automatically, which also raises the
  // row count. If last is below first, nothing is added.
  void PartRange(int32_t first, int32_t last, int32_t subindex, const PartGroup& g) {
    for (int32_t id = first; id <= last; ++id) Part(id, subindex, g);
  }

  int32_t Count = 0;
};

// Sorts the part parameters into groups with equal attributes. An id belongs to one group, except
// the modulation sources and amounts, which appear three times under different subindexes. The
// order of the groups decides the order in the table, not what a lookup finds, as long as class,
// index and subindex stay unique.
void BuildPartRows(CTableBuilder& b) {
  // The four common groups differ just in display kind and in default, 0.5 for the two named Mid
  // and 0 for the others. They share the range of 128, the step of 0.1 and the flag that Group
  // supplies.
  const PartGroup percentMid = Group(kDisplayPercent, 128, 0.5f);
  const PartGroup percent = Group(kDisplayPercent, 128, 0.0f);
  const PartGroup value = Group(kDisplayValue127, 128, 0.0f);
  const PartGroup valueMid = Group(kDisplayValue127, 128, 0.5f);
  b.Parts({P::kOsc1WaveMod, P::kOsc2WaveMod, P::kOsc3WaveMod, P::kShaperLevel, P::kFormantDepth,
           P::kSpectrum2, P::kAmpCrossfade, P::kSpectrumMorph, P::kAmpOverdrive, P::kSpectrum1}, percentMid);
  // Runs from the first mixer input to the waveguide cutoff by number, so it depends on how these
  // ids are numbered. The waveguide feedback has its own row below because it starts at 0.5 and
  // shows a 0 to 127 style value.
  b.PartRange(P::kMixerInput1, P::kWaveguideCutoff, 0, percent);
  b.Parts({P::kFilter1Resonance, P::kFilter1Shift, P::kFormantResonance1, P::kFormantResonance2,
           P::kFormantResonance3, P::kFilter2Resonance, P::kFilter2Shift, P::kCrackle,
           P::Eg(0, P::kEgSustain), P::Eg(1, P::kEgSustain), P::Eg(2, P::kEgSustain),
           P::Eg(3, P::kEgSustain), P::Lfo(0, P::kLfoLevel), P::Lfo(1, P::kLfoLevel),
           P::Lfo(2, P::kLfoLevel), P::Lfo(3, P::kLfoLevel), P::kFilter1KeyTrack, P::kFilter2KeyTrack}, percent);
  b.Parts({P::kOsc1FmIndex, P::kOsc2FmIndex, P::kOsc3FmIndex, P::kModFxRate, P::kModFxDelay,
           P::kModFxDepth, P::kDelayFeedback, P::kDelayLevel, P::kDelayCutoff, P::kDistortionCutoff,
           P::kDistortionLevel, P::kDistortionDrive, P::kSpectrumRaster, P::kTerrainResonance,
           P::kTerrainMorph, P::CustomWave(0), P::CustomWave(1), P::CustomWave(2), P::kUserShape}, value);
  b.Part(P::kWaveguideFeedback, 0, valueMid);
  // Twenty amounts under three subindexes, 0, 1010 and 1011, make 60 rows. The literal 19 is the
  // last slot counted from 0 and has to move together with kModSlots, which sizes the generated
  // names.
  b.PartRange(P::ModAmount(0), P::ModAmount(19), 0, valueMid);
  b.PartRange(P::ModAmount(0), P::ModAmount(19), 1010, valueMid);
  b.PartRange(P::ModAmount(0), P::ModAmount(19), 1011, valueMid);
  b.Parts({P::k8DSpeed, P::kUnisonSpread, P::kOsc1UnisonSpread}, valueMid);
  // The two controllers leave out the MIDI box flag. The values before the final 0 are just the
  // defaults of Group, spelled out because flags is its last argument.
  b.Parts({P::kModWheel, P::kPitchBend}, Group(kDisplayValue127, 128, 0.5f, 0.1f, 0, 0.0f, 0));
  // The last argument is Min, not the default: these part rows carry a Min of 0.5, while the other
  // part groups keep 0.
  b.Parts({P::kModFxSpread, P::kModFxFeedback, P::kModFxLevel, P::kDelayTime1, P::kDelayTime2,
           P::kDistortionTone, P::kSampleMorphCurve, P::kSampleMorphCurve + 1, P::kSampleMorphCurve + 2},
          Group(kDisplayValue127, 128, 0.0f, 0.1f, 0, 0.5f));
  b.Parts({P::kFilter1Cutoff, P::kFormantFrequency1, P::kFormantFrequency2, P::kFormantFrequency3,
           P::kFilter2Cutoff, P::Lfo(0, P::kLfoRate), P::Lfo(1, P::kLfoRate), P::Lfo(2, P::kLfoRate),
           P::Lfo(3, P::kLfoRate), P::kTerrainCutoff}, Group(kDisplayFrequency, 128, 0.5f));
  b.Parts({P::kFilter1Drive, P::kFilter2Drive}, Group(kDisplayDecibel, 128, 0.0f));
  b.Parts({P::kAmpVolume, P::kFormantLevel1, P::kFormantLevel2, P::kFormantLevel3}, Group(kDisplayDecibel, 128, 0.5f));
  b.Part(P::kAmpPan, 0, Group(kDisplayPan, 128, 0.5f));
  b.Parts({P::kWaveguideDetune, P::kSpectrumDetune}, Group(kDisplaySemitones, 128, 0.5f));
  // The bend range is a semitone display that also names a text list, 274. Its step of 0.015625 is
  // 1/64, or 2 parts of the range of 128, much finer than the usual 0.1.
  b.Part(P::kBendRange, 0, Group(kDisplaySemitones, 128, 0.5f, 0.015625f, 274));
  // The range is 96 semitones, eight octaves. The step of 0.1251 times 96 is 12.01, just over the
  // 12 semitones of one octave; exactly 0.125 would give 12.
  b.Parts({P::kCoarseTune, P::kOsc1Semitone, P::kOsc2Semitone, P::kOsc3Semitone, P::kWaveguideSemitone,
           P::kSpectrumSemitone}, Group(kDisplaySemitones, 96, 0.5f, 0.1251f));
  b.Parts({P::kFineTune, P::kOsc1Tune, P::kOsc2Tune, P::kOsc3Tune, P::kWaveguideTune},
          Group(kDisplayCents, 100, 0.5f, 0.1251f));
  b.Part(P::kGlide, 0, Group(kDisplaySeconds, 128, 0.5f));
  b.Parts({P::Eg(0, P::kEgDelay), P::Eg(0, P::kEgAttack), P::Eg(0, P::kEgDecay), P::Eg(0, P::kEgRelease),
           P::Eg(1, P::kEgDelay), P::Eg(1, P::kEgAttack), P::Eg(1, P::kEgDecay), P::Eg(1, P::kEgRelease),
           P::Eg(2, P::kEgDelay), P::Eg(2, P::kEgAttack), P::Eg(2, P::kEgDecay), P::Eg(2, P::kEgRelease),
           P::Eg(3, P::kEgDelay), P::Eg(3, P::kEgAttack), P::Eg(3, P::kEgDecay), P::Eg(3, P::kEgRelease),
           P::kEnvelopeTimes},
          Group(kDisplaySeconds, 128, 0.0f));
  // On/off rows that start at 0 with a step of 0. The switches in the next group start at 0.5 and
  // keep the default step, so a switch moved from one group to the other changes its default too.
  b.Parts({P::kOsc1KeyTrack, P::kOsc1RatioMode, P::kOsc1Pulse, P::kOsc2KeyTrack, P::kOsc2FmSwitch,
           P::kOsc2Pulse, P::kOsc2Sync, P::kOsc3KeyTrack, P::kOsc3FmSwitch, P::kOsc3Pulse, P::kOsc3Sync,
           P::kWaveguideKeyTrack, P::kWaveguideFm, P::kPhaseReset, P::kSpectrumKeyTrack, P::kSpectrumFix,
           P::kSpectrumModAll, P::kOsc1Unison, P::kHiDamp},
          Group(kDisplaySwitch, 1, 0.0f, 0.0f));
  b.Parts({P::kDelaySync, P::kDistortionOn, P::kDelayOn, P::kModFxOn, P::kDualEffect}, Group(kDisplaySwitch, 1, 0.5f));
  // Shared by the three sets of modulation sources below, so that subindexes 0, 1000 and 1001 of a
  // slot offer the same list, 110.
  const PartGroup sources = Group(kDisplayValueList, 128, 0.5f, 0.1f, 110);
  b.PartRange(P::ModSource(0), P::ModSource(19), 0, sources);
  b.PartRange(P::ModSource(0), P::ModSource(19), 1000, sources);
  b.PartRange(P::ModSource(0), P::ModSource(19), 1001, sources);
  // Destinations exist under subindex 0 only. A modulation slot therefore has seven rows: three
  // for the source, three for the amount and one for the destination, 140 rows for the twenty
  // slots.
  b.PartRange(P::ModDestination(0), P::ModDestination(19), 0, Group(kDisplayValueList, 128, 0.5f, 0.1f, 120));
  b.Parts({P::kOsc1Wave, P::kOsc2Wave, P::kOsc3Wave}, Group(kDisplayValueList, 128, 0.5f, 0.1f, 100));
  const PartGroup inputs = Group(kDisplayValueList, 128, 0.0f, 0.1f, 270);
  // Spans the input selectors by number. Ids inside the span without an entry in kPartNames still
  // get a row, with empty captions. The three selectors on the next line are added by id and must
  // stay outside this span, or they would be entered twice.
  b.PartRange(P::kTerrainInput, P::kFilter2Stage2Add, 0, inputs);
  b.Parts({P::kAmpInputB, P::kDirectLeft, P::kDirectRight}, inputs);
  b.Part(P::kUnison, 0, Group(kDisplayValueList, 128, 0.0f, 0.0f, 322));
  // Pairs a part id with its text list, for the rows in which nothing else differs.
  struct ListRow {
    int32_t Id;
    int32_t List;
  };
  // To give a part parameter a list of its own, add it here and make sure no group above already
  // contains it. The list numbers may repeat, as with 150 for the four envelope triggers; the ids
  // may not.
  constexpr ListRow kLists[] = {
      {P::kShaperCurve, 230},
      {P::Eg(0, P::kEgTrigger), 150},
      {P::Eg(1, P::kEgTrigger), 150},
      {P::Eg(2, P::kEgTrigger), 150},
      {P::Eg(3, P::kEgTrigger), 150},
      {P::Lfo(0, P::kLfoWave), 130},
      {P::Lfo(1, P::kLfoWave), 130},
      {P::Lfo(2, P::kLfoWave), 130},
      {P::Lfo(3, P::kLfoWave), 130},
      {P::Lfo(0, P::kLfoSync), 180},
      {P::Lfo(1, P::kLfoSync), 180},
      {P::Lfo(2, P::kLfoSync), 180},
      {P::Lfo(3, P::kLfoSync), 180},
      {P::kFilter1Type, 140},
      {P::kFilter2Type, 140},
      {P::kFingeredGlide, 260},
      {P::kGlideType, 250},
      {P::kPriority, 240},
      {P::kBitReduction, 170},
      {P::kDecimation, 160},
      {P::kModFxType, 200},
      {P::kDelayType, 210},
      {P::kDistortionType, 220},
      {P::kFormantType, 141},
      {P::kSpectrumWaveA, 101},
      {P::kSpectrumWaveB, 101},
      {P::kSpectrumMode, 190},
      {P::kArpeggioType, 321},
      {P::kArpeggioRange, 304},
      {P::kArpeggioClock, 305},
      {P::kArpeggioMode, 306},
      {P::kVoices, 272},
      {P::kTerrainSetA, 313},
      {P::kTerrainSetB, 313},
      {P::kCategory, 314},
      {P::kSampleMorphSource, 319},
      {P::kSampleMorphSource + 1, 319},
      {P::kSampleMorphSource + 2, 319},
  };
  // Everything but the list number is common here: range 128, default 0, step 0.1 and the MIDI box
  // flag.
  for (const ListRow& r : kLists) b.Part(r.Id, 0, Group(kDisplayValueList, 128, 0.0f, 0.1f, r.List));
}

// Adds the mixer strip of sixteen parts: eleven controls for each part, 176 rows. The part is
// folded into the index and the subindex stays 0, unlike the page and sampler rows, which count in
// the subindex.
void BuildMixerRows(CTableBuilder& b) {
  static const char* const kPartNamesText[16] = {"Part 1",  "Part 2",  "Part 3",  "Part 4",  "Part 5",  "Part 6",
                                                 "Part 7",  "Part 8",  "Part 9",  "Part 10", "Part 11", "Part 12",
                                                 "Part 13", "Part 14", "Part 15", "Part 16"};
  struct MixerRow {
    // Number of the control within a part. It must stay below 1024, or it would run into the
    // numbers of the next part.
    int32_t N;
    // Null asks for the part's own name, "Part 1" to "Part 16", whereas an empty string means no
    // caption. The two must not be mixed up.
    const char* Short;
    const char* Long;
    int32_t Kind;
    float Range;
    float Default;
    int32_t List;
    int32_t Flags;
    // Passed on as Available. The audio output selection is the one mixer control that has 0 here.
    uint8_t Available;
  };
  constexpr int32_t F = kParameterFlagMidiBox;
  constexpr MixerRow kRows[] = {
      {2, nullptr, "", kDisplayValue127, 128, 0.725f, 0, F, 1},
      {0, "Reverb", "", kDisplayValue127, 128, 0.0f, 0, F, 1},
      {1, "Chorus", "", kDisplayValue127, 128, 0.0f, 0, F, 1},
      {3, "Pan", "", kDisplayPan, 128, 0.5f, 0, F, 1},
      {4, "MIDI", "MIDI input selection", kDisplayValueList, 128, 0.5f, 271, F, 1},
      {10, "Voices", "Max. number of voices", kDisplayValueList, 128, 0.5f, 272, F, 1},
      {6, "SplitHi", "Key split high note", kDisplayValueList, 128, 0.5f, 273, F, 1},
      {5, "SplitLo", "Key split low note", kDisplayValueList, 128, 0.5f, 273, F, 1},
      {11, "", "", kDisplaySwitch, 1, 0.0f, 0, 0, 1},
      {9, "", "", kDisplaySwitch, 1, 0.0f, 0, 0, 1},
      {14, "", "Audio output selection", kDisplayValueList, 128, 0.5f, 279, F, 0},
  };
  for (const MixerRow& r : kRows) {
    // Part counts from 0, so control 10 of the part captioned "Part 3" has index 2 * 1024 + 10 =
    // 2058. Code that looks up a mixer row has to form the index in the same way.
    for (int32_t part = 0; part < 16; ++part) {
      b.Add(CIParameter(kTargetInstrument, kParamClassMix, part * 1024 + r.N, 0, r.Kind, r.Flags, 0.0f, r.Range,
                        r.Default, 0.1f, 0, r.List, r.Short ? r.Short : kPartNamesText[part], "", r.Long,
                        r.Available));
    }
  }
}

// Adds the master, reverb and chorus controls. Range, step and flag are the same for the nineteen
// rows, so the local table holds only what differs. The indexes cover 6 to 24 once each, though
// not in order; they are lookup keys and do not depend on the position of a row.
void BuildGlobRows(CTableBuilder& b) {
  struct GlobRow {
    int32_t Index;
    const char* Short;
    int32_t Kind;
    float Default;
    const char* Long;
  };
  constexpr GlobRow kRows[] = {
      {6, "Master", kDisplayValue127, 0.725f, "Master volume"},
      {8, "Reverb", kDisplayValue127, 0.0f, "Reverb return"},
      {9, "Chorus", kDisplayValue127, 0.0f, "Chorus return"},
      {7, "Pan", kDisplayPan, 0.5f, "Master panorama"},
      {23, "", kDisplaySwitch, 0.5f, "Reverb on/off"},
      {24, "", kDisplaySwitch, 0.5f, "Chorus on/off"},
      {10, "Preset", kDisplayValueList, 0.725f, "Reverb preset number"},
      {11, "Predelay", kDisplayValue127, 0.0f, "Reverb predelay"},
      {12, "Time", kDisplayValue127, 0.0f, "Reverb time"},
      {13, "Size", kDisplayValue127, 0.0f, "Reverb size"},
      {14, "Structure", kDisplayValue127, 0.0f, "Reverb structure"},
      {15, "Fusion", kDisplayValue127, 0.0f, "Reverb fusion"},
      {16, "Damping", kDisplayValue127, 0.0f, "Reverb damping"},
      {17, "Preset", kDisplayValueList, 0.0f, "Chorus preset number"},
      {18, "Rate", kDisplayValue127, 0.5f, "Chorus rate"},
      {19, "Spread", kDisplayValue127, 0.5f, "Chorus spread"},
      {21, "Depth", kDisplayValue127, 0.5f, "Chorus depth"},
      {22, "Feedback", kDisplayValue127, 0.5f, "Chorus feedback"},
      {20, "Delay", kDisplayValue127, 0.1f, "Chorus delay"},
  };
  for (const GlobRow& r : kRows)
    b.Add(CIParameter(kTargetInstrument, kParamClassGlob, r.Index, 0, r.Kind, kParameterFlagMidiBox, 0.0f, 128.0f,
                      r.Default, 0.1f, 0, 0, r.Short, "", r.Long));
}

// Adds sixteen page switches that share index 140 and are told apart by subindex, the page number
// from 0 to 15. Their target is the editor, not the instrument, and they have no captions.
void BuildPageRows(CTableBuilder& b) {
  for (int32_t page = 0; page < 16; ++page)
    b.Add(CIParameter(kTargetEditor, kParamClassPage, 140, page, kDisplaySwitch, 0, 0.0f, 1.0f, 0.0f, 0.1f, 0, 0, "",
                      "", ""));
}

// Adds the rows of the dialogs, 33 in total, aimed at the editor. Index 0 holds the OK and Cancel
// buttons and index 1 the fields of a control's layout: position, size, bound parameter, page,
// colours and images.
void BuildDialogRows(CTableBuilder& b) {
  // Unlike the helpers in the other builders, this one takes the step as an argument, because the
  // number fields count in whole units: X-Pos has range 4000, default 50 and step 10.
  auto add = [&](int32_t index, int32_t sub, int32_t kind, float range, float def, float step, const char* shortName,
                 const char* longName) {
    b.Add(CIParameter(kTargetEditor, kParamClassDlg, index, sub, kind, 0, 0.0f, range, def, step, 0, 0, shortName, "",
                      longName));
  };
  add(0, 1, kDisplaySwitch, 1, 0.5f, 0.1f, "OK", "Save changes");
  add(0, 2, kDisplaySwitch, 1, 0.5f, 0.1f, "Cancel", "Cancel changes");
  add(1, 1, kDisplayDesignerNumber, 4000, 50, 10, "X-Pos", "X Position in pixels");
  add(1, 2, kDisplayDesignerNumber, 4000, 50, 10, "Y-Pos", "Y Position in pixels");
  add(1, 3, kDisplayDesignerNumber, 4000, 50, 10, "X-Size", "X Size in pixels");
  add(1, 4, kDisplayDesignerNumber, 4000, 50, 10, "Y-Size", "Y Size in pixels");
  // The subindexes jump from 5 to 7 and from 12 to 20. They are part of the lookup key, so closing
  // the gaps would make existing lookups miss or hit another field.
  add(1, 5, kDisplayDesignerNumber, 1000, 0, 10, "Parameter", "Connect to parameter");
  add(1, 7, kDisplayDesignerNumber, 1000, 0, 10, "Typ", "0=Part 1=Mix 2=Glob 3=Sys 4=Dlg");
  add(1, 8, kDisplayDesignerNumber, 1000, 0, 10, "Index", "param index");
  add(1, 9, kDisplayDesignerNumber, 1000, 0, 10, "Subindex", "param subindex");
  add(1, 10, kDisplayDesignerNumber, 1000, 0, 10, "Page", "display page");
  add(1, 11, kDisplayDesignerNumber, 1000, 0, 10, "Layer", "display layer");
  add(1, 12, kDisplayDesignerNumber, 1000, 0, 10, "DialogID", "dialog id");
  add(1, 20, kDisplayDesignerNumber, 255, 0, 10, "Font", "default font");
  add(1, 21, kDisplayDesignerNumber, 255, 0, 10, "Text R", "text color red");
  add(1, 22, kDisplayDesignerNumber, 255, 0, 10, "Text G", "text color green");
  add(1, 23, kDisplayDesignerNumber, 255, 0, 10, "Text B", "text color blue");
  static const char* const kImageShort[16] = {"Image 1",  "Image 2",  "Image 3",  "Image 4", "Image 5",  "Image 6",
                                              "Image 7",  "Image 8",  "Image 9",  "Image 10", "Image 11", "Image 12",
                                              "Image 13", "Image 14", "Image 15", "Image 16"};
  static const char* const kImageLong[16] = {
      "Image ID for image 1",  "Image ID for image 2",  "Image ID for image 3",  "Image ID for image 4",
      "Image ID for image 5",  "Image ID for image 6",  "Image ID for image 7",  "Image ID for image 8",
      "Image ID for image 9",  "Image ID for image 10", "Image ID for image 11", "Image ID for image 12",
      "Image ID for image 13", "Image ID for image 14", "Image ID for image 15", "Image ID for image 16"};
  // Image fields take subindexes 100 to 115, so subindex 100 is "Image 1". That keeps them clear
  // of the other fields, which end at 23.
  for (int32_t i = 0; i < 16; ++i) add(1, 100 + i, kDisplayText, 0, 0, 0, kImageShort[i], kImageLong[i]);
}

// Adds the 100 rows of the system class: drivers, programs, part selection, the 8D assignments,
// preset stepping and editor switches. Most indexes are written as a base plus a counter, so
// before adding a row check that its index is not already inside one of those runs.
void BuildSysRows(CTableBuilder& b) {
  // Fixes the step at 0.1 and the minimum at 0 for the system rows. The last argument may be left
  // out, which marks the row as available; the driver rows pass 0.
  auto add = [&](int32_t index, int32_t sub, int32_t kind, float range, float def, int32_t list, int32_t flags,
                 const char* shortName, const char* longName, uint8_t available = 1) {
    b.Add(CIParameter(kTargetInstrument, kParamClassSys, index, sub, kind, flags, 0.0f, range, def, 0.1f, 0, list,
                      shortName, "", longName, available));
  };
  constexpr int32_t L = kDisplayValueList;
  add(1, 0, L, 128, 0, 10020, 0, "MIDI input", "select MIDI driver for input", 0);
  add(2, 0, L, 128, 0, 10030, 0, "MIDI output", "select MIDI driver for output", 0);
  add(3, 0, L, 128, 0, 10000, 0, "Audio input", "select audio driver for input", 0);
  add(4, 0, L, 128, 0, 10010, 0, "Audio output", "select audio driver for output", 0);
  add(5, 0, L, 128, 0, 10040, 0, "", "select program");
  add(6, 0, L, 128, 0, 0, 0, "", "open bank file");
  static const char* const kProgramForPart[16] = {
      "select program for part 1",  "select program for part 2",  "select program for part 3",
      "select program for part 4",  "select program for part 5",  "select program for part 6",
      "select program for part 7",  "select program for part 8",  "select program for part 9",
      "select program for part 10", "select program for part 11", "select program for part 12",
      "select program for part 13", "select program for part 14", "select program for part 15",
      "select program for part 16"};
  // Indexes 40 to 55, one for each part. The captions count from 1, so index 42 is "select program
  // for part 3".
  for (int32_t i = 0; i < 16; ++i) add(40 + i, 0, L, 128, 0, 10060, 0, "", kProgramForPart[i]);
  add(102, 0, kDisplaySwitch, 1, 0, 280, 0, "", "main menu");
  add(141, 0, L, 1, 0, 312, 0, "", "The 8D axis the knobs assign to");
  static const char* const kPartNumber[16] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                              "9", "10", "11", "12", "13", "14", "15", "16"};
  static const char* const kSelectPart[16] = {
      "select part 1",  "select part 2",  "select part 3",  "select part 4",  "select part 5",  "select part 6",
      "select part 7",  "select part 8",  "select part 9",  "select part 10", "select part 11", "select part 12",
      "select part 13", "select part 14", "select part 15", "select part 16"};
  // Indexes 10 to 25 select parts 1 to 16. The short caption is the bare part number and the long
  // one the full text.
  for (int32_t i = 0; i < 16; ++i) add(10 + i, 0, L, 128, 0, 10010, 0, kPartNumber[i], kSelectPart[i]);
  add(36, 0, kDisplayText, 128, 0, 0, 0, "", "");
  static const char* const kAxisNames[8] = {"1-X", "1-Y", "2-X", "2-Y", "3-X", "3-Y", "4-X", "4-Y"};
  // Text fields at 143 to 150 for the eight axes, directly followed by the assign switches at 151
  // to 158 in the same order. The two rows of one axis are therefore 8 apart: "2-X" is 145 and its
  // switch "2x" is 153.
  for (int32_t i = 0; i < 8; ++i) add(143 + i, 0, kDisplayText, 128, 0, 0, 0, kAxisNames[i], "");
  add(134, 0, kDisplaySwitch, 1, 0, 0, 0, "", "combination preset");
  static const char* const kAssignShort[8] = {"1x", "1y", "2x", "2y", "3x", "3y", "4x", "4y"};
  static const char* const kAssignLong[8] = {
      "Assign parameter to 8D 1X ", "Assign parameter to 8D 1Y ", "Assign parameter to 8D 2X ",
      "Assign parameter to 8D 2Y ", "Assign parameter to 8D 3X ", "Assign parameter to 8D 3Y ",
      "Assign parameter to 8D 4X ", "Assign parameter to 8D 4Y "};
  for (int32_t i = 0; i < 8; ++i) add(151 + i, 0, kDisplaySwitch, 1, 0, 0, 0, kAssignShort[i], kAssignLong[i]);
  // Marks the rows that trigger an action, such as stepping to the next preset or silencing the
  // notes, as momentary. Switches that hold a state, like the combination preset, pass 0.
  constexpr int32_t M = kParameterFlagMomentary;
  add(128, 0, kDisplaySwitch, 1, 0, 0, M, "", "randomize preset");
  add(121, 0, kDisplaySwitch, 1, 0, 0, M, "", "next preset");
  add(122, 0, kDisplaySwitch, 1, 0, 0, M, "", "previous preset");
  add(135, 0, kDisplaySwitch, 1, 0, 0, M, "", "All notes off");
  static const char* const kPadNames[4] = {"8D pad 1", "8D pad 2", "8D pad 3", "8D pad 4"};
  // The four pads share index 136 and are numbered 1 to 4 in the subindex, hence s - 1 for the
  // name. A lookup with subindex 0 finds none of them.
  for (int32_t s = 1; s <= 4; ++s) add(136, s, kDisplaySwitch, 1, 0, 0, M, "", kPadNames[s - 1]);
  add(99, 0, L, 128, 0, 275, 0, "Samplerate", "Samplerate", 0);
  add(118, 0, L, 128, 0, 10090, 0, "", "");
  add(100, 0, L, 128, 0, 276, 0, "", "Reverb preset");
  add(101, 0, L, 128, 0, 277, 0, "", "Chorus preset");
  constexpr int32_t F = kParameterFlagMidiBox;
  add(160, 0, kDisplayValue127, 128, 0, 0, F, "", "MIDI Out delay", 0);
  add(96, 0, kDisplayValue127, 128, 0, 0, F, "Latency", "DirectX Latency", 0);
  add(97, 0, kDisplayValue127, 128, 0, 0, F, "ASIO", "ASIO Driver dialog", 0);
  add(98, 0, kDisplayValue127, 128, 0, 0, F, "MIDI Out", "Enable MIDI output");
  add(108, 0, L, 128, 0, 3, 0, "", "User interface design");
  // Rows without captions, range 1 and default 0.5. Index 33 is not among them, which is why the
  // ids are listed and not counted through.
  for (int32_t id : {30, 31, 32, 34, 35}) add(id, 0, kDisplayValue127, 1, 0.5f, 0, 0, "", "");
  // Fills 80 to 95 and stops just below 96, which is already the latency row. Extending the run
  // upwards would create a second row with the same key.
  for (int32_t id = 80; id <= 95; ++id) add(id, 0, kDisplayValue127, 1, 0.5f, 0, 0, "", "");
  add(119, 0, kDisplaySwitch, 1, 0.5f, 0, 0, "", "Show MIDI controller");
  add(111, 0, kDisplaySwitch, 1, 0.5f, 0, M, "", "Open the distortion editor");
  add(112, 0, kDisplaySwitch, 1, 0.5f, 0, M, "", "Open the delay editor");
  add(113, 0, kDisplaySwitch, 1, 0.5f, 0, M, "", "Open the modulation effect editor");
}

// Adds twelve rows for the transport. Some indexes, such as 35, also occur among the system rows;
// the class is part of the lookup key and keeps them apart.
void BuildTransportRows(CTableBuilder& b) {
  auto add = [&](int32_t index, int32_t sub, int32_t kind, float range, float def, int32_t list, int32_t flags,
                 const char* shortName, const char* longName) {
    b.Add(CIParameter(kTargetInstrument, kParamClassTransport, index, sub, kind, flags, 0.0f, range, def, 0.1f, 0,
                      list, shortName, "", longName));
  };
  add(32, 0, kDisplaySwitch, 1, 0, 0, 0, "", "stop");
  add(33, 0, kDisplaySwitch, 1, 0, 0, 0, "", "play");
  add(35, 0, kDisplaySwitch, 1, 0, 0, 0, "", "cycle");
  add(42, 0, kDisplaySwitch, 1, 0, 0, 0, "", "MIDI sync");
  // Four momentary play buttons under index 46, numbered 1 to 4 in the subindex. They are separate
  // from the play switch at index 33, which is not momentary.
  for (int32_t s = 1; s <= 4; ++s) add(46, s, kDisplaySwitch, 1, 0, 0, kParameterFlagMomentary, "", "play");
  add(13, 0, kDisplayValue127, 128, 0.5f, 0, kParameterFlagMidiBox, "Tempo", "Tempo [bpm]");
  add(34, 0, kDisplayValue127, 128, 0.5f, 0, kParameterFlagMidiBox, "", "");
  add(37, 0, kDisplayValue127, 100, 0.5f, 0, kParameterFlagMidiBox, "", "Shuffle [%]");
  add(29, 0, kDisplayValueList, 1, 0.5f, 316, kParameterFlagMidiBox, "", "Step bars: velocity or controller");
}

// Adds 104 sampler rows: eight for the multi sample as a whole, with subindex 0, and six for each
// of sixteen zones, with the zone number as subindex.
void BuildSamplerRows(CTableBuilder& b) {
  // Takes the list before the context menu, while the constructor expects the context menu first;
  // the call below swaps them. Both are plain integers, so the compiler would not notice a mix-up.
  auto add = [&](int32_t index, int32_t sub, int32_t kind, float range, float def, int32_t list, int32_t context,
                 int32_t flags, const char* shortName, const char* longName) {
    b.Add(CIParameter(kTargetInstrument, kParamClassSampler, index, sub, kind, flags, 0.0f, range, def, 0.1f, context,
                      list, shortName, "", longName));
  };
  add(23, 0, kDisplayText, 128, 0, 0, 0, 0, "", "");
  add(1, 0, kDisplaySwitch, 1, 0.5f, 0, 0, 0, "Open", "Open multi sample");
  add(2, 0, kDisplaySwitch, 1, 0.5f, 0, 0, 0, "New", "New multi sample");
  add(26, 0, kDisplaySwitch, 1, 0.5f, 0, 0, 0, "HiQ", "Hi quality mode (mono)");
  add(3, 0, kDisplaySwitch, 1, 0.5f, 0, 0, kParameterFlagMomentary, "Save", "Save multi sample");
  add(20, 0, kDisplayValueList, 1, 0.5f, 318, 0, 0, "", "play mode");
  add(21, 0, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "key crossfade");
  add(22, 0, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "velocity crossfade");
  for (int32_t z = 0; z < 16; ++z) {
    // The two sample choosers pass 320 as context menu and 0 as value list. The key rows that
    // follow do it the other way round, with list 317 and no context menu.
    add(5, z, kDisplayValueList, 128, 0.5f, 0, 320, 0, "", "Open sample");
    add(6, z, kDisplayValueList, 128, 0.5f, 0, 320, 0, "", "Open right sample");
    add(7, z, kDisplayValueList, 1, 0.5f, 317, 0, 0, "", "original sample key");
    add(8, z, kDisplayValueList, 1, 0.5f, 317, 0, 0, "", "hi key limit");
    add(13, z, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "loop start");
    add(14, z, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "loop end");
  }
}

// Adds the five recorder rows. They have long captions only, subindex 0 and no flags, so the
// helper takes just what varies.
void BuildRecorderRows(CTableBuilder& b) {
  auto add = [&](int32_t index, int32_t kind, float range, float def, const char* longName) {
    b.Add(CIParameter(kTargetInstrument, kParamClassRecorder, index, 0, kind, 0, 0.0f, range, def, 0.1f, 0, 0, "", "",
                      longName));
  };
  add(0, kDisplayText, 128, 0, "Select wave file for recording");
  add(1, kDisplaySwitch, 1, 0.5f, "Start recording");
  add(2, kDisplaySwitch, 1, 0.5f, "Stop recording");
  add(3, kDisplaySwitch, 1, 0.5f, "Pause recording");
  add(4, kDisplaySwitch, 1, 0.5f, "Recording status");
}

}  // namespace

// Must stay above gTableInitializer. Objects in one source file are constructed from top to
// bottom, so the empty rows exist before they are filled; in the opposite order the default
// constructor could run over rows already written. Objects with static lifetime in other source
// files may be constructed earlier and must not count on a filled table.
CIParameter gParameterTable[kParameterTableSize];

namespace {

// Fills gParameterTable once, while the module loads.
struct CTableInitializer {
  // Runs the builders one after the other on the same CTableBuilder, so each continues at the row
  // where the previous one stopped. Their order affects only the position of the rows.
  CTableInitializer() {
    CTableBuilder b;
    BuildPartRows(b);
    BuildMixerRows(b);
    BuildGlobRows(b);
    BuildPageRows(b);
    BuildDialogRows(b);
    BuildSysRows(b);
    BuildTransportRows(b);
    BuildSamplerRows(b);
    BuildRecorderRows(b);
    // A wrong count is reported but does not stop the program. With too few rows built, the end of
    // the table keeps default-constructed rows; with too many, the last ones are missing and
    // lookups for them return null. Whenever a row is added or removed, kParameterTableSize has to
    // change with it.
    if (b.Count != kParameterTableSize)
      std::fprintf(stderr, "parameter table: %d rows built for %d\n", b.Count, kParameterTableSize);
  }
};

// Exists for the side effect of its constructor and is not used by name anywhere else.
const CTableInitializer gTableInitializer;

}  // namespace

// Needed for the array, whose elements are first constructed without arguments and then assigned
// by CTableBuilder::Add.
CIParameter::CIParameter() = default;

// The context menu comes before the value list in the arguments. Null short and medium names
// become empty strings; longName is stored as passed, and the builders here always pass a text.
// The names are not copied, so they must outlive the table: they are string literals or the static
// buffers of CModSlotNames.
CIParameter::CIParameter(int32_t target, int32_t parameterClass, int32_t index, int32_t subindex, int32_t kind,
                         int32_t flags, float min, float range, float defaultValue, float pageStep, int32_t contextMenu,
                         int32_t valueList, const char* shortName, const char* mediumName, const char* longName,
                         uint8_t available)
    : Target(target),
      Class(parameterClass),
      Index(index),
      Subindex(subindex),
      DisplayKind(kind),
      Flags(flags),
      Min(min),
      Range(range),
      Default(defaultValue),
      PageStep(pageStep),
      ValueList(valueList),
      ContextMenu(contextMenu),
      ShortName(shortName != nullptr ? shortName : ""),
      MediumName(mediumName != nullptr ? mediumName : ""),
      LongName(longName),
      Available(available) {}

namespace {

// The captions that differ by synthesis type: built once, never written again.
struct ShortNameOverrides {
  // Indexed by synthesis type, then by part parameter id. The empty braces set every entry to
  // null, which means no override, so the constructor writes only the exceptions.
  const char* Names[kOverrideSynthTypes][kOverrideIds] = {};
  ShortNameOverrides();
};

// Fills in the captions that depend on the type. The ids index the array directly without a check,
// so an id used here must be below kOverrideIds and a type below kOverrideSynthTypes.
ShortNameOverrides::ShortNameOverrides() {
  auto& o = Names;
  // The amounts have an empty short name in kPartNames, so without this loop their controls would
  // show no caption.
  for (int32_t type = 0; type <= 6; ++type)
    for (int32_t k = 0; k < P::kModSlots; ++k) o[type][P::ModAmount(k)] = "Amnt";
  o[1][P::kMixerInput1 + 3] = "Noise";
  o[2][P::kShaperLevel] = "Spectrum";
  // Types 5 and 6 rename mixer inputs after what feeds them. An input not mentioned keeps its
  // general caption, so input 4 still reads "Input 4" for type 5 but "White" for type 6.
  o[5][P::kMixerInput1] = "Spectrum";
  o[5][P::kMixerInput1 + 1] = "White";
  o[5][P::kMixerInput1 + 2] = "Pink";
  o[6][P::kMixerInput1] = "Osc1";
  o[6][P::kMixerInput1 + 1] = "Osc2";
  o[6][P::kMixerInput1 + 2] = "Osc3";
  o[6][P::kMixerInput1 + 3] = "White";
  o[6][P::kMixerInput1 + 4] = "Pink";
  // Replaces the "Amnt" written by the loop above for the second and fifth slot, as ids count from
  // 0. These lines must therefore stay after the loop.
  o[6][P::ModAmount(1)] = "EnvSens";
  o[6][P::ModAmount(4)] = "EnvSens";
  o[6][P::kAmpCrossfade] = "F1-F2";
}

// Builds the overrides on the first request, which the language makes safe when several threads
// ask at once. Later calls return the same object, so the captions handed out stay valid.
const ShortNameOverrides& Overrides() {
  static const ShortNameOverrides overrides;
  return overrides;
}

}  // namespace

// Returns the override if there is one, otherwise the caption of the row. With kMixerInput1, type
// 6 gives "Osc1" and type 3 gives "Input 1". The subindex plays no part, so the rows of a
// modulation amount with subindexes 0, 1010 and 1011 read alike.
const char* CIParameter::GetShortName(int32_t synthType) const {
  // Guards the array access that follows. Overrides exist for the part class alone; rows of other
  // classes use the same index numbers for other things, and mixer indexes reach beyond 15000. A
  // type of 0 or outside the array falls back to the row's own caption.
  if (Class == kParamClassPart && Index >= 0 && Index < kOverrideIds && synthType > 0 &&
      synthType < kOverrideSynthTypes) {
    const char* o = Overrides().Names[synthType][Index];
    if (o != nullptr) return o;
  }
  return ShortName;
}

// Compares class, index and subindex with one row after another and returns the first match. The
// mixer's "Voices" control of part 3, for example, is index 2058 with subindex 0. The pointer
// leads into gParameterTable itself and is not a copy, so it stays valid and the caller must not
// free it. The search may pass through the whole table, so code that needs a row often does better
// to keep the pointer.
const CIParameter* FindParameter(int32_t parameterClass, int32_t index, int32_t subindex) {
  for (const CIParameter& p : gParameterTable)
    if (p.Class == parameterClass && p.Index == index && p.Subindex == subindex) return &p;
  // No row has this key; callers have to test for null before using the result.
  return nullptr;
}
