// The parameter descriptor table and the caption overrides by synthesis type.
#include "params/parameter_table.h"

#include <cstdio>
#include <initializer_list>

const char* gShortNameOverrides[kOverrideSynthTypes][kOverrideIds] = {};

namespace {

bool gOverridesDone = false;

struct PartNames {
  int32_t Id;
  const char* Short;
  const char* Medium;
  const char* Long;
};

// Names of the part parameter rows; ids not listed are unnamed.
constexpr PartNames kPartNames[] = {
    {1, "WM", "Osc1 WM", "Osc 1 wave modulation"},
    {2, "FM Index", "Osc1 FM Idx", "Osc 1 FM index"},
    {3, "WM", "Osc2 WM", "Osc 2 wave modulation"},
    {4, "FM Index", "Osc2 FM Idx", "Osc 2 FM modulation"},
    {5, "WM", "Osc3 WM", "Osc 3 wave modulation"},
    {6, "FM Index", "Osc3 FM Idx", "Osc 3 FM modulation"},
    {7, "Input 1", "Mix Inp1", "Mixer input 1"},
    {8, "Input 2", "Mix Inp2", "Mixer input 2"},
    {9, "Input 3", "Mix Inp3", "Mixer input 3"},
    {10, "Input 4", "Mix Inp4", "Mixer input 4"},
    {11, "Input 5", "Mix Inp5", "Mixer input 5"},
    {12, "Level", "WG level", "Waveguide input level"},
    {13, "Cutoff", "WG cutoff", "Waveguide cutoff"},
    {14, "Feedback", "WG feedback", "Waveguide feedback"},
    {15, "Level", "Shaper level", "Waveshaper input level"},
    {16, "Cutoff", "Flt1 cutoff", "Filter 1 cutoff"},
    {17, "Reso", "Flt1 reso", "Filter 1 resonance"},
    {18, "Drive", "Flt1 drive", "Filter 1 input overdrive"},
    {19, "Shift", "Flt1 shift", "Filter 1 shift"},
    {20, "Volume", "Amp volume", "Main volume"},
    {21, "Pan", "Amp pan", "Panorama position"},
    {22, "", "FF frq1", "Filter 1 frequency"},
    {23, "", "FF reso1", "Filter 1 resonance"},
    {24, "", "FF level1", "Filter 1 level"},
    {25, "", "FF frq2", "Filter 2 frequency"},
    {26, "", "FF reso2", "Filter 2 resonance"},
    {27, "", "FF level2", "Filter 2 level"},
    {28, "", "FF frq3", "Filter 3 frequency"},
    {29, "", "FF reso3", "Filter 3 resonance"},
    {30, "", "FF level3", "Filter 3 level"},
    {31, "", "FF depth", "Filter depth"},
    {32, "Cutoff", "Flt2 cutoff", "Filter 2 cutoff"},
    {33, "Reso", "Flt2 reso", "Filter 2 resonance"},
    {34, "Drive", "Flt2 drive", "Filter 2 input overdrive"},
    {35, "Shift", "Flt2 shift", "Filter 2 shift"},
    {36, "", "MdAmnt01", ""},
    {37, "", "MdAmnt02", ""},
    {38, "", "MdAmnt03", ""},
    {39, "", "MdAmnt04", ""},
    {40, "", "MdAmnt05", ""},
    {41, "", "MdAmnt06", ""},
    {42, "", "MdAmnt07", ""},
    {43, "", "MdAmnt08", ""},
    {44, "", "MdAmnt09", ""},
    {45, "", "MdAmnt10", ""},
    {46, "", "MdAmnt11", ""},
    {47, "", "MdAmnt12", ""},
    {48, "", "MdAmnt13", ""},
    {49, "", "MdAmnt14", ""},
    {50, "", "MdAmnt15", ""},
    {51, "", "MdAmnt16", ""},
    {52, "", "MdAmnt17", ""},
    {53, "", "MdAmnt18", ""},
    {54, "", "MdAmnt19", ""},
    {55, "", "MdAmnt20", ""},
    {58, "Spec 2", "SOsc Spec2", "Spectrum 2"},
    {59, "Detune", "WG Detune", "Detune"},
    {60, "X-fader", "Amp X-fade", "Crossfade inputs"},
    {61, "Morph", "SOsc Morph", "Morph A <-> B"},
    {62, "Overdrive", "Amp overdrive", ""},
    {63, "Spec 1", "SOsc Spec1", "Spectrum 1"},
    {64, "Detune", "SOsc Detune", "Detune oscillators"},
    {145, "Glide", "KB Glide", "Keyboard glide"},
    {146, "Bend", "", "Pitchbend range"},
    {148, "", "Frq coarse", "Master frequency coarse"},
    {149, "Fine", "Frq fine", "Master frequency fine"},
    {151, "TRK", "", "Key tracking"},
    {152, "FM", "", "Frequency modulation"},
    {153, "", "Osc1 semi", "Semitone"},
    {154, "Tune", "Osc1 tune", "Fine tuning"},
    {155, "Waveform", "Osc1 wave", "Waveform selection"},
    {156, "WM", "", "Wave modulation"},
    {159, "TRK", "", "Key tracking"},
    {160, "FM", "", "Frequency modulation"},
    {161, "", "Osc2 semi", "Semitone"},
    {162, "Tune", "Osc2 tune", "Fine tuning"},
    {163, "Waveform", "Osc2 wave", "Waveform selection"},
    {164, "WM", "", "Wave modulation"},
    {166, "Sync", "", "Hard sync to Osc 1"},
    {168, "TRK", "", "Key tracking"},
    {169, "FM", "", "Frequency modulation"},
    {170, "", "Osc3 semi", "Semitone"},
    {171, "Tune", "Osc3 tune", "Fine tuning"},
    {172, "Waveform", "Osc3 wave", "Waveform selection"},
    {173, "WM", "", "Wave modulation"},
    {175, "Sync", "", "Hard sync to Osc 1"},
    {177, "TRK", "", "Key tracking"},
    {178, "FM", "", ""},
    {179, "Crackle", "", ""},
    {180, "", "WG semi", "Semitone"},
    {181, "Tune", "WG tune", "Fine tuning"},
    {182, "Shape", "", "Wave shape selection"},
    {185, "Delay", "EG1 delay", ""},
    {186, "Attack", "EG1 attack", ""},
    {187, "Decay", "EG1 decay", ""},
    {188, "Sustain", "EG1 sustain", ""},
    {189, "Release", "EG1 release", ""},
    {191, "Trigger", "", ""},
    {192, "Delay", "EG2 delay", ""},
    {193, "Attack", "EG2 attack", ""},
    {194, "Decay", "EG2 decay", ""},
    {195, "Sustain", "EG2 sustain", ""},
    {196, "Release", "EG2 release", ""},
    {198, "Trigger", "", ""},
    {199, "Delay", "EG3 delay", ""},
    {200, "Attack", "EG3 attack", ""},
    {201, "Decay", "EG3 decay", ""},
    {202, "Sustain", "EG3 sustain", ""},
    {203, "Release", "EG3 release", ""},
    {205, "Trigger", "", ""},
    {206, "Delay", "EG4 delay", ""},
    {207, "Attack", "EG4 attack", ""},
    {208, "Decay", "EG4 decay", ""},
    {209, "Sustain", "EG4 sustain", ""},
    {210, "Release", "EG4 release", ""},
    {212, "Trigger", "", ""},
    {213, "Wave", "", "Waveform selection"},
    {214, "Level", "", ""},
    {215, "Rate", "LFO1 Rate", "Cycles/second"},
    {216, "Sync", "", "Sync mode selection"},
    {217, "Wave", "", "Waveform selection"},
    {218, "Level", "", ""},
    {219, "Rate", "LFO2 Rate", "Cycles/second"},
    {220, "Sync", "", "Sync mode selection"},
    {221, "Wave", "", "Waveform selection"},
    {222, "Level", "", ""},
    {223, "Rate", "LFO3 Rate", "Cycles/second"},
    {224, "Sync", "", "Sync mode selection"},
    {225, "Wave", "", "Waveform selection"},
    {226, "Level", "", ""},
    {227, "Rate", "LFO4 Rate", "Cycles/second"},
    {228, "Sync", "", "Sync mode selection"},
    {229, "", "", "Filter type"},
    {230, "Track", "Flt1 Track", "Cutoff key track"},
    {233, "", "", "Filter type"},
    {234, "Track", "Flt2 Track", "Cutoff key track"},
    {237, "", "", "Terrain filter input selection"},
    {238, "", "", "FM input selection"},
    {239, "", "", "FM input selection"},
    {240, "", "", "RM input selection"},
    {241, "", "", "RM input selection"},
    {242, "", "", "Mixer input selection"},
    {243, "", "", "Mixer input selection"},
    {244, "", "", "Mixer input selection"},
    {245, "", "", "Mixer input selection"},
    {246, "", "", "Mixer input selection"},
    {247, "", "", "VCA input selection"},
    {248, "", "", "Waveshaper input selection"},
    {249, "", "", "VCA input selection"},
    {250, "", "", "Filter input selection"},
    {253, "", "", "Waveguide input selection"},
    {254, "", "", "Waveguide feedback selection"},
    {255, "", "", "main amp input selection"},
    {256, "", "", "Formant filter input selection"},
    {257, "", "", "Filter input selection"},
    {260, "PHS", "Phs", "Phase synchronisation"},
    {267, "Fingr", "finger", "Glide on legato play"},
    {268, "Glide", "Glide", "Glide (Portamento)"},
    {269, "Priority", "Priority", "Key priority"},
    {271, "Reduce", "Reduce", "Sample bit resolution"},
    {272, "Sample", "Sample", "Samplerate subdivision"},
    {278, "Type", "MFxType", "Modulation effect type"},
    {279, "Rate", "MFxRate", ""},
    {280, "Spread", "MFxSpread", ""},
    {281, "Delay", "MFxDelay", ""},
    {282, "Depth", "MFxDepth", ""},
    {283, "Feedback", "MFxFBack", ""},
    {284, "Level", "MFxLevel", ""},
    {285, "", "DlyType", "Delay type"},
    {286, "Delay 1", "DlyTime1", ""},
    {287, "Delay 2", "DlyTime2", ""},
    {288, "Feedback", "DlyFBack", ""},
    {289, "Level", "DlyLevel", ""},
    {290, "Cutoff", "DlyCutoff", ""},
    {291, "MIDI", "MIDI", "MIDI synced delay time"},
    {292, "", "DistType", "Distortion type"},
    {293, "Cutoff", "DistCutoff", ""},
    {294, "Tone", "DistTone", ""},
    {295, "Level", "DistLevel", ""},
    {296, "Drive", "DistDrive", ""},
    {298, "8D speed", "8D speed", "8D parameter glide time"},
    {315, "", "", "On/Off"},
    {316, "", "", "On/Off"},
    {317, "", "MFx On", "On/Off"},
    {323, "TRK", "", "Key tracking"},
    {324, "", "Spectrum osc semi", "Coarse tuning"},
    {326, "Fix", "", "Filter tracking"},
    {327, "", "", "Filter configuration"},
    {329, "Raster", "SpecOscRaster", "Partial raster"},
    {330, "", "SpecMethod", "Synthesis method A"},
    {331, "", "SpecOscMode", "Osc configuration"},
    {334, "", "", "Arpeggio type"},
    {335, "", "", "Arpeggio range"},
    {336, "", "", "Arpeggio clock"},
    {337, "", "", "Arpeggio mode"},
    {338, "Time", "EG times", "All envelope times"},
    {339, "", "", "crossfade input selection"},
    {340, "Unison", "unison", "unison poly/mono"},
    {341, "Spread", "spread", "monophonic spread (unison)"},
    {342, "", "SpecMethod", "Synthesis method B"},
    {343, "Sync", "SpecOscSync", ""},
    {344, "#Voices", "#Voices", "Max. number of voices"},
    {356, "6x", "", "Six oscillators"},
    {357, "Spread", "", "Frequency spread"},
    {358, "HiDamp", "", "Hi damped output"},
    {361, "Cutoff", "T cutoff", "Filter cutoff"},
    {362, "Reso", "T reso", "Filter resonance"},
    {363, "Morph", "T morph", "Filter morphing"},
    {364, "", "", "Filter selection"},
    {365, "", "", "Filter selection"},
    {384, "aux left", "aux left", "Aux stereo left input selection"},
    {385, "aux right", "aux right", "Aux stereo right input selection"},
    {387, "", "", "Morph source selection"},
    {388, "", "", "Morph source selection"},
    {389, "", "", "Morph source selection"},
    {390, "Curve", "", "Modulation curve"},
    {391, "Curve", "", "Modulation curve"},
    {392, "Curve", "", "Modulation curve"},
    {393, "Dual", "Dual", "Stereo effect"},
};

const PartNames* FindPartNames(int32_t id) {
  for (const PartNames& n : kPartNames)
    if (n.Id == id) return &n;
  return nullptr;
}

// Attributes of one group of part rows.
struct PartGroup {
  int32_t Kind;
  float Range;
  float Default;
  float Step;
  int32_t ValueList;
  float Min;
  int32_t Flags;
};

constexpr PartGroup Group(int32_t kind, float range, float def, float step = 0.1f, int32_t list = 0, float min = 0.0f,
                          int32_t flags = kParameterFlagMidiBox) {
  return PartGroup{kind, range, def, step, list, min, flags};
}

class CTableBuilder {
 public:
  void Add(const CIParameter& p) {
    if (Count < kParameterTableSize) gParameterTable[Count] = p;
    ++Count;
  }

  // One part row; rows with a subindex take the names of their id.
  void Part(int32_t id, int32_t subindex, const PartGroup& g) {
    const PartNames* n = FindPartNames(id);
    Add(CIParameter(kTargetInstrument, kParamClassPart, id, subindex, g.Kind, g.Flags, g.Min, g.Range, g.Default,
                    g.Step, 0, g.ValueList, n ? n->Short : "", n ? n->Medium : "", n ? n->Long : ""));
  }
  void Parts(std::initializer_list<int32_t> ids, const PartGroup& g) {
    for (int32_t id : ids) Part(id, 0, g);
  }
  void PartRange(int32_t first, int32_t last, int32_t subindex, const PartGroup& g) {
    for (int32_t id = first; id <= last; ++id) Part(id, subindex, g);
  }

  int32_t Count = 0;
};

void BuildPartRows(CTableBuilder& b) {
  const PartGroup percentMid = Group(kDisplayPercent, 128, 0.5f);
  const PartGroup percent = Group(kDisplayPercent, 128, 0.0f);
  const PartGroup value = Group(kDisplayValue127, 128, 0.0f);
  const PartGroup valueMid = Group(kDisplayValue127, 128, 0.5f);
  b.Parts({1, 3, 5, 15, 31, 58, 60, 61, 62, 63}, percentMid);
  b.PartRange(7, 13, 0, percent);
  b.Parts({17, 19, 23, 26, 29, 33, 35, 179, 188, 195, 202, 209, 214, 218, 222, 226, 230, 234}, percent);
  b.Parts({2, 4, 6, 279, 281, 282, 288, 289, 290, 293, 295, 296, 329, 362, 363, 1600, 1680, 1760, 2000}, value);
  b.Part(14, 0, valueMid);
  b.PartRange(36, 55, 0, valueMid);
  b.PartRange(36, 55, 1010, valueMid);
  b.PartRange(36, 55, 1011, valueMid);
  b.Parts({298, 341, 357}, valueMid);
  b.Parts({56, 57}, Group(kDisplayValue127, 128, 0.5f, 0.1f, 0, 0.0f, 0));
  b.Parts({280, 283, 284, 286, 287, 294, 390, 391, 392}, Group(kDisplayValue127, 128, 0.0f, 0.1f, 0, 0.5f));
  b.Parts({16, 22, 25, 28, 32, 215, 219, 223, 227, 361}, Group(kDisplayFrequency, 128, 0.5f));
  b.Parts({18, 34}, Group(kDisplayDecibel, 128, 0.0f));
  b.Parts({20, 24, 27, 30}, Group(kDisplayDecibel, 128, 0.5f));
  b.Part(21, 0, Group(kDisplayPan, 128, 0.5f));
  b.Parts({59, 64}, Group(kDisplaySemitones, 128, 0.5f));
  b.Part(146, 0, Group(kDisplaySemitones, 128, 0.5f, 0.015625f, 274));
  b.Parts({148, 153, 161, 170, 180, 324}, Group(kDisplaySemitones, 96, 0.5f, 0.1251f));
  b.Parts({149, 154, 162, 171, 181}, Group(kDisplayCents, 100, 0.5f, 0.1251f));
  b.Part(145, 0, Group(kDisplaySeconds, 128, 0.5f));
  b.Parts({185, 186, 187, 189, 192, 193, 194, 196, 199, 200, 201, 203, 206, 207, 208, 210, 338},
          Group(kDisplaySeconds, 128, 0.0f));
  b.Parts({151, 152, 156, 159, 160, 164, 166, 168, 169, 173, 175, 177, 178, 260, 323, 326, 343, 356, 358},
          Group(kDisplaySwitch, 1, 0.0f, 0.0f));
  b.Parts({291, 315, 316, 317, 393}, Group(kDisplaySwitch, 1, 0.5f));
  const PartGroup sources = Group(kDisplayValueList, 128, 0.5f, 0.1f, 110);
  b.PartRange(65, 84, 0, sources);
  b.PartRange(65, 84, 1000, sources);
  b.PartRange(65, 84, 1001, sources);
  b.PartRange(85, 104, 0, Group(kDisplayValueList, 128, 0.5f, 0.1f, 120));
  b.Parts({155, 163, 172}, Group(kDisplayValueList, 128, 0.5f, 0.1f, 100));
  const PartGroup inputs = Group(kDisplayValueList, 128, 0.0f, 0.1f, 270);
  b.PartRange(237, 259, 0, inputs);
  b.Parts({339, 384, 385}, inputs);
  b.Part(340, 0, Group(kDisplayValueList, 128, 0.0f, 0.0f, 322));
  struct ListRow {
    int32_t Id;
    int32_t List;
  };
  constexpr ListRow kLists[] = {
      {182, 230}, {191, 150}, {198, 150}, {205, 150}, {212, 150}, {213, 130}, {217, 130}, {221, 130},
      {225, 130}, {216, 180}, {220, 180}, {224, 180}, {228, 180}, {229, 140}, {233, 140}, {267, 260},
      {268, 250}, {269, 240}, {271, 170}, {272, 160}, {278, 200}, {285, 210}, {292, 220}, {327, 141},
      {330, 101}, {342, 101}, {331, 190}, {334, 321}, {335, 304}, {336, 305}, {337, 306}, {344, 272},
      {364, 313}, {365, 313}, {386, 314}, {387, 319}, {388, 319}, {389, 319},
  };
  for (const ListRow& r : kLists) b.Part(r.Id, 0, Group(kDisplayValueList, 128, 0.0f, 0.1f, r.List));
}

void BuildMixerRows(CTableBuilder& b) {
  static const char* const kPartNamesText[16] = {"Part 1",  "Part 2",  "Part 3",  "Part 4",  "Part 5",  "Part 6",
                                                 "Part 7",  "Part 8",  "Part 9",  "Part 10", "Part 11", "Part 12",
                                                 "Part 13", "Part 14", "Part 15", "Part 16"};
  struct MixerRow {
    int32_t N;
    const char* Short;
    const char* Long;
    int32_t Kind;
    float Range;
    float Default;
    int32_t List;
    int32_t Flags;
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
    for (int32_t part = 0; part < 16; ++part) {
      b.Add(CIParameter(kTargetInstrument, kParamClassMix, part * 1024 + r.N, 0, r.Kind, r.Flags, 0.0f, r.Range,
                        r.Default, 0.1f, 0, r.List, r.Short ? r.Short : kPartNamesText[part], "", r.Long,
                        r.Available));
    }
  }
}

void BuildGlobRows(CTableBuilder& b) {
  struct GlobRow {
    int32_t Index;
    const char* Short;
    int32_t Kind;
    float Default;
  };
  constexpr GlobRow kRows[] = {
      {6, "Master", kDisplayValue127, 0.725f},    {8, "Reverb", kDisplayValue127, 0.0f},
      {9, "Chorus", kDisplayValue127, 0.0f},      {7, "Pan", kDisplayPan, 0.5f},
      {23, "", kDisplaySwitch, 0.5f},             {24, "", kDisplaySwitch, 0.5f},
      {10, "Preset", kDisplayValueList, 0.725f},  {11, "Predelay", kDisplayValue127, 0.0f},
      {12, "Time", kDisplayValue127, 0.0f},       {13, "Size", kDisplayValue127, 0.0f},
      {14, "Structure", kDisplayValue127, 0.0f},  {15, "Fusion", kDisplayValue127, 0.0f},
      {16, "Damping", kDisplayValue127, 0.0f},    {17, "Preset", kDisplayValueList, 0.0f},
      {18, "Rate", kDisplayValue127, 0.5f},       {19, "Spread", kDisplayValue127, 0.5f},
      {21, "Depth", kDisplayValue127, 0.5f},      {22, "Feedback", kDisplayValue127, 0.5f},
      {20, "Delay", kDisplayValue127, 0.1f},
  };
  for (const GlobRow& r : kRows)
    b.Add(CIParameter(kTargetInstrument, kParamClassGlob, r.Index, 0, r.Kind, kParameterFlagMidiBox, 0.0f, 128.0f,
                      r.Default, 0.1f, 0, 0, r.Short, "", ""));
}

void BuildPageRows(CTableBuilder& b) {
  for (int32_t page = 0; page < 16; ++page)
    b.Add(CIParameter(kTargetEditor, kParamClassPage, 140, page, kDisplaySwitch, 0, 0.0f, 1.0f, 0.0f, 0.1f, 0, 0, "",
                      "", ""));
}

void BuildDialogRows(CTableBuilder& b) {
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
  for (int32_t i = 0; i < 16; ++i) add(1, 100 + i, kDisplayText, 0, 0, 0, kImageShort[i], kImageLong[i]);
}

void BuildSysRows(CTableBuilder& b) {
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
  for (int32_t i = 0; i < 16; ++i) add(40 + i, 0, L, 128, 0, 10060, 0, "", kProgramForPart[i]);
  add(102, 0, kDisplaySwitch, 1, 0, 280, 0, "", "main menu");
  add(141, 0, L, 1, 0, 312, 0, "", "");
  static const char* const kPartNumber[16] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                              "9", "10", "11", "12", "13", "14", "15", "16"};
  static const char* const kSelectPart[16] = {
      "select part 1",  "select part 2",  "select part 3",  "select part 4",  "select part 5",  "select part 6",
      "select part 7",  "select part 8",  "select part 9",  "select part 10", "select part 11", "select part 12",
      "select part 13", "select part 14", "select part 15", "select part 16"};
  for (int32_t i = 0; i < 16; ++i) add(10 + i, 0, L, 128, 0, 10010, 0, kPartNumber[i], kSelectPart[i]);
  add(36, 0, kDisplayText, 128, 0, 0, 0, "", "");
  static const char* const kAxisNames[8] = {"1-X", "1-Y", "2-X", "2-Y", "3-X", "3-Y", "4-X", "4-Y"};
  for (int32_t i = 0; i < 8; ++i) add(143 + i, 0, kDisplayText, 128, 0, 0, 0, kAxisNames[i], "");
  add(134, 0, kDisplaySwitch, 1, 0, 0, 0, "", "combination preset");
  static const char* const kAssignShort[8] = {"1x", "1y", "2x", "2y", "3x", "3y", "4x", "4y"};
  static const char* const kAssignLong[8] = {
      "Assign parameter to 8D 1X ", "Assign parameter to 8D 1Y ", "Assign parameter to 8D 2X ",
      "Assign parameter to 8D 2Y ", "Assign parameter to 8D 3X ", "Assign parameter to 8D 3Y ",
      "Assign parameter to 8D 4X ", "Assign parameter to 8D 4Y "};
  for (int32_t i = 0; i < 8; ++i) add(151 + i, 0, kDisplaySwitch, 1, 0, 0, 0, kAssignShort[i], kAssignLong[i]);
  constexpr int32_t M = kParameterFlagMomentary;
  add(128, 0, kDisplaySwitch, 1, 0, 0, M, "", "randomize preset");
  add(121, 0, kDisplaySwitch, 1, 0, 0, M, "", "next preset");
  add(122, 0, kDisplaySwitch, 1, 0, 0, M, "", "previous preset");
  add(135, 0, kDisplaySwitch, 1, 0, 0, M, "", "All notes off");
  for (int32_t s = 1; s <= 4; ++s) add(136, s, kDisplaySwitch, 1, 0, 0, M, "", "");
  add(99, 0, L, 128, 0, 275, 0, "Samplerate", "Samplerate", 0);
  add(118, 0, L, 128, 0, 10090, 0, "", "");
  add(100, 0, L, 128, 0, 276, 0, "", "");
  add(101, 0, L, 128, 0, 277, 0, "", "");
  constexpr int32_t F = kParameterFlagMidiBox;
  add(160, 0, kDisplayValue127, 128, 0, 0, F, "", "MIDI Out delay", 0);
  add(96, 0, kDisplayValue127, 128, 0, 0, F, "Latency", "DirectX Latency", 0);
  add(97, 0, kDisplayValue127, 128, 0, 0, F, "ASIO", "ASIO Driver dialog", 0);
  add(98, 0, kDisplayValue127, 128, 0, 0, F, "MIDI Out", "Enable MIDI output");
  add(108, 0, L, 128, 0, 3, 0, "", "User interface design");
  for (int32_t id : {30, 31, 32, 34, 35}) add(id, 0, kDisplayValue127, 1, 0.5f, 0, 0, "", "");
  for (int32_t id = 80; id <= 95; ++id) add(id, 0, kDisplayValue127, 1, 0.5f, 0, 0, "", "");
  add(119, 0, kDisplaySwitch, 1, 0.5f, 0, 0, "", "Show MIDI controller");
  for (int32_t id : {111, 112, 113}) add(id, 0, kDisplaySwitch, 1, 0.5f, 0, M, "", "Open editor");
}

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
  for (int32_t s = 1; s <= 4; ++s) add(46, s, kDisplaySwitch, 1, 0, 0, kParameterFlagMomentary, "", "play");
  add(13, 0, kDisplayValue127, 128, 0.5f, 0, kParameterFlagMidiBox, "Tempo", "Tempo [bpm]");
  add(34, 0, kDisplayValue127, 128, 0.5f, 0, kParameterFlagMidiBox, "", "");
  add(37, 0, kDisplayValue127, 100, 0.5f, 0, kParameterFlagMidiBox, "", "Shuffle [%]");
  add(29, 0, kDisplayValueList, 1, 0.5f, 316, kParameterFlagMidiBox, "", "");
}

void BuildSamplerRows(CTableBuilder& b) {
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
    add(5, z, kDisplayValueList, 128, 0.5f, 0, 320, 0, "", "Open sample");
    add(6, z, kDisplayValueList, 128, 0.5f, 0, 320, 0, "", "Open sample");
    add(7, z, kDisplayValueList, 1, 0.5f, 317, 0, 0, "", "original sample key");
    add(8, z, kDisplayValueList, 1, 0.5f, 317, 0, 0, "", "hi key limit");
    add(13, z, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "loop start");
    add(14, z, kDisplayPercent, 100, 0.5f, 0, 0, 0, "", "loop end");
  }
}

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

CIParameter gParameterTable[kParameterTableSize];

namespace {

// Fills gParameterTable once, while the module loads.
struct CTableInitializer {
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
    if (b.Count != kParameterTableSize)
      std::fprintf(stderr, "parameter table: %d rows built for %d\n", b.Count, kParameterTableSize);
  }
};

const CTableInitializer gTableInitializer;

}  // namespace

CIParameter::CIParameter() { InitShortNameOverrides(); }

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
      Available(available) {
  InitShortNameOverrides();
}

void CIParameter::InitShortNameOverrides() {
  if (gOverridesDone) return;
  gOverridesDone = true;
  auto& o = gShortNameOverrides;
  for (int32_t type = 0; type <= 6; ++type)
    for (int32_t id = 36; id <= 55; ++id) o[type][id] = "Amnt";
  o[1][10] = "Noise";
  o[2][15] = "Spectrum";
  o[4][22] = "Frq 1";
  o[4][25] = "Frq 2";
  o[4][28] = "Frq 3";
  o[4][23] = "Reso 1";
  o[4][26] = "Reso 2";
  o[4][29] = "Reso 3";
  o[4][24] = "Level 1";
  o[4][27] = "Level 2";
  o[4][30] = "Level 3";
  o[4][31] = "Depth";
  o[5][7] = "Spectrum";
  o[5][8] = "White";
  o[5][9] = "Pink";
  o[6][7] = "Osc1";
  o[6][8] = "Osc2";
  o[6][9] = "Osc3";
  o[6][10] = "White";
  o[6][11] = "Pink";
  o[6][37] = "EnvSens";
  o[6][40] = "EnvSens";
  o[6][60] = "F1-F2";
}

const char* CIParameter::GetShortName(int32_t synthType) const {
  if (Class == kParamClassPart && Index >= 0 && Index < kOverrideIds && synthType > 0 &&
      synthType < kOverrideSynthTypes) {
    const char* o = gShortNameOverrides[synthType][Index];
    if (o != nullptr) return o;
  }
  return ShortName;
}

const CIParameter* FindParameter(int32_t parameterClass, int32_t index, int32_t subindex) {
  for (const CIParameter& p : gParameterTable)
    if (p.Class == parameterClass && p.Index == index && p.Subindex == subindex) return &p;
  return nullptr;
}
