// The contents of the parameter registry and the host automation maps.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "params/pi_base.h"

namespace {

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

// One part parameter record as registered.
struct PartParameterSource {
  int32_t Id;
  const char* ShortName;
  const char* LongName;
  float Range;
  float Default;
  int32_t ValueList;
  int32_t ContextMenu;
  uint8_t Bipolar;
  uint32_t ModuleMask;
};

constexpr uint8_t B = 1;  // bipolar

// The named automation parameters. Ids 1-55 keep their number as automation
// index; the order of the rest fixes their automation indexes 56-136, which
// hosts store in their documents, so it must never change.
constexpr PartParameterSource kNamedParameters[] = {
    {1, "WM", "Osc1 WM", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {2, "FM Index", "Osc1 FM Idx", 128, 0, 0, kMenuModLearn, 0, 0},
    {3, "WM", "Osc2 WM", 128, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {4, "FM Index", "Osc2 FM Idx", 128, 0, 0, kMenuModLearn, 0, kMaskOsc2},
    {5, "WM", "Osc3 WM", 128, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {6, "FM Index", "Osc3 FM Idx", 128, 0, 0, kMenuModLearn, 0, kMaskOsc3},
    {7, "Input 1", "Mix Inp1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {8, "Input 2", "Mix Inp2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {9, "Input 3", "Mix Inp3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {10, "Input 4", "Mix Inp4", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {11, "Input 5", "Mix Inp5", 128, 0.5f, 0, kMenuModLearn, 0, kMaskMixer},
    {12, "Level", "WG Level", 128, 0.5f, 0, kMenuModLearn, 0, kMaskWaveguide},
    {13, "Cutoff", "WG Cutoff", 128, 0, 0, kMenuModLearn, 0, kMaskWaveguide},
    {14, "Feedback", "WG Feedback", 128, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {15, "Level", "Shaper Level", 128, 0.5f, 0, kMenuModLearn, 0, kMaskShaper},
    {16, "Cutoff", "Flt1 Cutoff", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFilter1},
    {17, "Reso", "Flt1 Reson", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {18, "Drive", "Flt1 Drive", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {19, "Shift", "Flt1 Shift", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {20, "Volume", "Amp Volume", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {21, "Pan", "Amp Pan", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {22, "Frq 1", "FF Frequ1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {23, "Reso 1", "FF Reson1", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {24, "Level 1", "FF Level1", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {25, "Frq 2", "FF Frequ2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {26, "Reso 2", "FF Reson2", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {27, "Level 2", "FF Level2", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {28, "Frq 3", "FF Frequ3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {29, "Reso 3", "FF Reson3", 128, 0, 0, kMenuModLearn, 0, kMaskFormant},
    {30, "Level 3", "FF Level3", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFormant},
    {31, "Depth", "FF Depth", 128, 1.0f, 0, kMenuModLearn, 0, kMaskFormant},
    {32, "Cutoff", "Flt2 Cutoff", 128, 0.5f, 0, kMenuModLearn, 0, kMaskFilter2},
    {33, "Reso", "Flt2 Reson", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {34, "Drive", "Flt2 Drive", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {35, "Shift", "Flt2 Shift", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {36, "", "MdAmnt01", 128, 0.5f, 0, kMenuLearn, B, 0},
    {37, "", "MdAmnt02", 128, 0.5f, 0, kMenuLearn, B, 0},
    {38, "", "MdAmnt03", 128, 0.5f, 0, kMenuLearn, B, 0},
    {39, "", "MdAmnt04", 128, 0.5f, 0, kMenuLearn, B, 0},
    {40, "", "MdAmnt05", 128, 0.5f, 0, kMenuLearn, B, 0},
    {41, "", "MdAmnt06", 128, 0.5f, 0, kMenuLearn, B, 0},
    {42, "", "MdAmnt07", 128, 0.5f, 0, kMenuLearn, B, 0},
    {43, "", "MdAmnt08", 128, 0.5f, 0, kMenuLearn, B, 0},
    {44, "", "MdAmnt09", 128, 0.5f, 0, kMenuLearn, B, 0},
    {45, "", "MdAmnt10", 128, 0.5f, 0, kMenuLearn, B, 0},
    {46, "", "MdAmnt11", 128, 0.5f, 0, kMenuLearn, B, 0},
    {47, "", "MdAmnt12", 128, 0.5f, 0, kMenuLearn, B, 0},
    {48, "", "MdAmnt13", 128, 0.5f, 0, kMenuLearn, B, 0},
    {49, "", "MdAmnt14", 128, 0.5f, 0, kMenuLearn, B, 0},
    {50, "", "MdAmnt15", 128, 0.5f, 0, kMenuLearn, B, 0},
    {51, "", "MdAmnt16", 128, 0.5f, 0, kMenuLearn, B, 0},
    {52, "", "MdAmnt17", 128, 0.5f, 0, kMenuLearn, B, 0},
    {53, "", "MdAmnt18", 128, 0.5f, 0, kMenuLearn, B, 0},
    {54, "", "MdAmnt19", 128, 0.5f, 0, kMenuLearn, B, 0},
    {55, "", "MdAmnt20", 128, 0.5f, 0, kMenuLearn, B, 0},
    // Automation indexes 56 onwards, in this order.
    {62, "Overdrive", "Amp Overdrive", 128, 0, 0, kMenuModLearn, 0, 0},
    {63, "Spectrum", "SOsc Spec1", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {58, "Spectrum", "SOsc Spec2", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {61, "Morph", "SOsc Morph", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {64, "Detune", "SOsc Detune", 128, 0, 0, kMenuModLearn, 0, kMaskSpectrum},
    {59, "Detune", "WG Detune", 128, 0, 0, kMenuModLearn, 0, kMaskWaveguide},
    {145, "Glide", "KB Glide", 128, 0, 0, kMenuLearn, 0, 0},
    {60, "X-fader", "Amp X-fade", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {148, "Semitone", "Frq Coarse", 96, 0.5f, 0, kMenuModLearn, B, 0},
    {149, "Fine", "Frq Fine", 100, 0.5f, 0, kMenuModLearn, B, 0},
    {153, "Semitone", "Osc1 Semi", 96, 0.5f, 0, kMenuModLearn, B, 0},
    {154, "Tune", "Osc1 Tune", 100, 0.5f, 0, kMenuModLearn, B, 0},
    {155, "Waveform", "Osc1 Wave", 128, 0, 100, 0, 0, 0},
    {161, "Semitone", "Osc2 Semi", 96, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {162, "Tune", "Osc2 Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskOsc2},
    {163, "Waveform", "Osc2 Wave", 128, 0, 100, 0, 0, kMaskOsc2},
    {170, "Semitone", "Osc3 Semi", 96, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {171, "Tune", "Osc3 Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskOsc3},
    {172, "Waveform", "Osc3 Wave", 128, 0, 100, 0, 0, kMaskOsc3},
    {180, "Semitone", "WG Semi", 96, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {181, "Tune", "WG Tune", 100, 0.5f, 0, kMenuModLearn, B, kMaskWaveguide},
    {185, "Delay", "EG1 Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {186, "Attack", "EG1 Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {187, "Decay", "EG1 Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {188, "Sustain", "EG1 Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {189, "Release", "EG1 Release", 128, 0, 0, kMenuLearn, 0, 0},
    {192, "Delay", "EG2 Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {193, "Attack", "EG2 Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {194, "Decay", "EG2 Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {195, "Sustain", "EG2 Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {196, "Release", "EG2 Release", 128, 0, 0, kMenuLearn, 0, 0},
    {199, "Delay", "EG3 Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {200, "Attack", "EG3 Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {201, "Decay", "EG3 Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {202, "Sustain", "EG3 Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {203, "Release", "EG3 Release", 128, 0, 0, kMenuLearn, 0, 0},
    {206, "Delay", "EG4 Delay", 128, 0, 0, kMenuLearn, 0, 0},
    {207, "Attack", "EG4 Attack", 128, 0, 0, kMenuLearn, 0, 0},
    {208, "Decay", "EG4 Decay", 128, 0, 0, kMenuLearn, 0, 0},
    {209, "Sustain", "EG4 Sustain", 128, 0, 0, kMenuLearn, 0, 0},
    {210, "Release", "EG4 Release", 128, 0, 0, kMenuLearn, 0, 0},
    {338, "Time", "EG Times", 128, 0.5f, 0, kMenuModLearn, B, 0},
    {215, "Rate", "LFO1 Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {219, "Rate", "LFO2 Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {223, "Rate", "LFO3 Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {227, "Rate", "LFO4 Rate", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {230, "Track", "Flt1 Track", 128, 0, 0, kMenuModLearn, 0, kMaskFilter1},
    {234, "Track", "Flt2 Track", 128, 0, 0, kMenuModLearn, 0, kMaskFilter2},
    {271, "Reduce", "Amp Reduce", 128, 0, 170, 0, 0, 0},
    {272, "Sample", "Amp Sample", 128, 0, 160, 0, 0, 0},
    {279, "Rate", "ModFx Rate", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {280, "Spread", "ModFx Spread", 128, 0.5f, 0, kMenuLearn, 0, kMaskModulation},
    {281, "Delay", "ModFx Delay", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {282, "Depth", "ModFx Depth", 128, 0, 0, kMenuLearn, 0, kMaskModulation},
    {283, "Feedback", "ModFx Feedb", 128, 0.5f, 0, kMenuLearn, B, kMaskModulation},
    {284, "Level", "ModFx Level", 128, 0.5f, 0, kMenuLearn, 0, kMaskModulation},
    {286, "Delay 1", "DlyFx Delay1", 128, 0.5f, 0, kMenuLearn, 0, kMaskDelay},
    {287, "Delay 2", "DlyFx Delay2", 128, 0.5f, 0, kMenuLearn, 0, kMaskDelay},
    {288, "Feedback", "DlyFx Feedb", 128, 0, 0, kMenuLearn, B, kMaskDelay},
    {289, "Level", "DlyFx Level", 128, 0, 0, kMenuLearn, 0, kMaskDelay},
    {290, "Cutoff", "DlyFx Cutoff", 128, 0, 0, kMenuLearn, 0, kMaskDelay},
    {293, "Cutoff", "OvdFx Cutoff", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {294, "Tone", "OvdFx Tone", 128, 0.5f, 0, kMenuLearn, 0, kMaskDistortion},
    {295, "Level", "OvdFx Level", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {296, "Drive", "OvdFx Drive", 128, 0, 0, kMenuLearn, 0, kMaskDistortion},
    {299, "", "8D X1", 128, 0.5f, 0, 0, 0, 0},
    {300, "", "8D Y1", 128, 0.5f, 0, 0, 0, 0},
    {301, "", "8D X2", 128, 0.5f, 0, 0, 0, 0},
    {302, "", "8D Y2", 128, 0.5f, 0, 0, 0, 0},
    {303, "", "8D X3", 128, 0.5f, 0, 0, 0, 0},
    {304, "", "8D Y3", 128, 0.5f, 0, 0, 0, 0},
    {305, "", "8D X4", 128, 0.5f, 0, 0, 0, 0},
    {306, "", "8D Y4", 128, 0.5f, 0, 0, 0, 0},
    {324, "Semitone", "SOsc Semi", 96, 0.5f, 0, kMenuModLearn, B, kMaskSpectrum},
    {328, "Partial", "SOsc Partial", 128, 0, 0, 0, 0, kMaskSpectrum},
    {329, "Raster", "SOsc Raster", 32, 0, 0, 0, 0, kMaskSpectrum},
    {364, "TFlt1", "TFlt1", 128, 0, 313, 0, 0, 0},
    {365, "TFlt2", "TFlt2", 128, 0, 313, 0, 0, 0},
    {361, "TCut", "TCutoff", 128, 0, 0, kMenuModLearn, 0, 0},
    {363, "TMorph", "TMorph", 128, 0, 0, kMenuModLearn, 0, 0},
    {362, "TReson", "TReson", 128, 0, 0, kMenuModLearn, 0, 0},
};

// Part parameters with a short name only (or none); they get automation
// indexes by id after the named ones. "No name" rows register empty names.
constexpr PartParameterSource kUnnamedParameters[] = {
    {57, "Pitchbend", "", 128, 0.5f, 0, 0, 0, 0},
    {146, "Bend", "", 128, 0.015625f, 274, 0, 0, 0},
    {151, "Track", "", 1, 0, 0, 0, 0, 0},
    {152, "FM", "", 1, 0, 0, 0, 0, 0},
    {156, "WM", "", 1, 0, 0, 0, 0, 0},
    {164, "WM", "", 1, 0, 0, 0, 0, kMaskOsc2},
    {173, "WM", "", 1, 0, 0, 0, 0, kMaskOsc3},
    {159, "Track", "", 1, 0, 0, 0, 0, 0},
    {168, "Track", "", 1, 0, 0, 0, 0, kMaskOsc2},
    {177, "Track", "", 1, 0, 0, 0, 0, kMaskOsc3},
    {160, "FM", "", 1, 0, 0, 0, 0, 0},
    {169, "FM", "", 1, 0, 0, 0, 0, kMaskOsc2},
    {178, "FM", "", 1, 0, 0, 0, 0, kMaskOsc3},
    {166, "Sync", "", 1, 0, 0, 0, 0, kMaskOsc2},
    {175, "Sync", "", 1, 0, 0, 0, 0, kMaskOsc3},
    {179, "\nCrackle", "", 128, 0, 0, 0, 0, 0},
    {182, "Shape", "", 128, 0, 230, 0, 0, kMaskShaper},
    {191, "Trigger", "", 128, 0, 150, 0, 0, 0},
    {198, "Trigger", "", 128, 0, 150, 0, 0, 0},
    {205, "Trigger", "", 128, 0, 150, 0, 0, 0},
    {212, "Trigger", "", 128, 0, 150, 0, 0, 0},
    {213, "Wave", "", 128, 0, 130, 0, 0, 0},
    {217, "Wave", "", 128, 0, 130, 0, 0, 0},
    {221, "Wave", "", 128, 0, 130, 0, 0, 0},
    {225, "Wave", "", 128, 0, 130, 0, 0, 0},
    {214, "Level", "", 128, 0, 0, 0, 0, 0},
    {218, "Level", "", 128, 0, 0, 0, 0, 0},
    {216, "Sync", "", 128, 0, 180, 0, 0, 0},
    {220, "Sync", "", 128, 0, 180, 0, 0, 0},
    {224, "Sync", "", 128, 0, 180, 0, 0, 0},
    {228, "Sync", "", 128, 0, 180, 0, 0, 0},
    {229, "", "", 128, 0, 140, 0, 0, kMaskFilter1},
    {233, "", "", 128, 0, 140, 0, 0, kMaskFilter2},
    {260, "Phase", "", 1, 0, 0, 0, 0, 0},
    {267, "finger", "", 128, 0, 260, 0, 0, 0},
    {268, "Glide typ", "", 128, 0, 250, 0, 0, 0},
    {269, "Priority", "", 128, 0, 240, 0, 0, 0},
    {278, "Type", "", 128, 0, 200, 0, 0, kMaskModulation},
    {285, "", "", 128, 0, 210, 0, 0, kMaskDelay},
    {291, "MIDI", "", 128, 0, 0, 0, 0, kMaskDelay},
    {292, "", "", 128, 0, 220, 0, 0, kMaskDistortion},
    {298, "8D-Speed", "", 128, 0, 0, kMenuLearn, 0, 0},
    {315, "On", "", 1, 0, 0, 0, 0, 0},
    {316, "On", "", 1, 0, 0, 0, 0, 0},
    {317, "On", "", 1, 0, 0, 0, 0, 0},
    {318, "Punch", "", 1, 0, 0, 0, 0, 0},
    {319, "Punch", "", 1, 0, 0, 0, 0, 0},
    {320, "Punch", "", 1, 0, 0, 0, 0, 0},
    {321, "Punch", "", 1, 0, 0, 0, 0, 0},
    {323, "Track", "", 1, 0, 0, 0, 0, kMaskSpectrum},
    {326, "Fix", "", 1, 0, 0, 0, 0, kMaskSpectrum},
    {332, "Phase", "", 1, 0, 0, 0, 0, kMaskSpectrum},
    {343, "ModAll", "", 1, 0, 0, 0, 0, kMaskSpectrum},
    {327, "Typ", "", 128, 0, 141, 0, 0, kMaskFormant},
    {330, "Wave A", "", 128, 0, 101, 0, 0, kMaskSpectrum},
    {342, "Wave B", "", 128, 0, 101, 0, 0, kMaskSpectrum},
    {331, "Mode", "", 128, 0, 190, 0, 0, kMaskSpectrum},
    {334, "Arpeggio", "", 128, 0, 321, 0, 0, 0},
    {335, "Range", "", 128, 0, 304, 0, 0, 0},
    {336, "Clock", "", 128, 0, 305, 0, 0, 0},
    {337, "Mode", "", 128, 0, 306, 0, 0, 0},
    {340, "unison", "", 128, 0, 322, 0, 0, 0},
    {341, "spread", "", 128, 0, 0, 0, 0, 0},
    {344, "Voices", "", 128, 0, 272, 0, 0, 0},
    {356, "6x", "", 1, 0, 0, kMenuModLearn, 0, 0},
    {357, "Spread", "", 128, 0.5f, 0, kMenuModLearn, 0, 0},
    {358, "HiDamp", "", 1, 0, 0, kMenuModLearn, 0, 0},
    {386, "Category", "", 128, 0, 314, 0, 0, 0},
    {387, "", "", 128, 0, 319, 0, 0, 0},
    {388, "", "", 128, 0, 319, 0, 0, 0},
    {389, "", "", 128, 0, 319, 0, 0, 0},
    {416, "", "", 128, 0, 0, 0, 0, 0},
};

// Sys, part mixer and master records (short names only).
struct ClassParameterSource {
  int32_t Record;
  const char* ShortName;
  float Range;
  float Default;
  int32_t ValueList;
  uint8_t Bipolar;
};

constexpr int32_t Sys(int32_t n) { return kSysRecordFirst + n; }
constexpr int32_t Mix(int32_t n) { return kMixerRecordFirst + n; }
constexpr int32_t Master(int32_t n) { return kMasterRecordFirst + n; }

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
  std::memset(dst, 0, kParameterNameSize);
  std::snprintf(dst, kParameterNameSize, "%s", src != nullptr ? src : "");
}

}  // namespace

void CPIBase::ClearRegistry() {
  // Everything not set below stays zero.
  std::memset(Registry, 0, sizeof(Registry));
  for (int32_t i = 0; i < kParameterRecords; ++i) {
    ParameterInfo& r = Registry[i];
    r.Range = 128.0f;
    r.PageStep = kPageStep;
    CopyName(r.ShortName, "n/a");
    if (i < kPartParameterIds) {
      r.Id = i;
      r.AutomationIndex = -1;
      // Ids from 1024 on are drawn curves and tables stored as plain floats.
      r.Maximum = i < 1024 ? 128.0f : 0.0f;
      if (i >= 1024) r.Range = 1.0f;
    } else if (i < kMixerRecordFirst) {
      r.Id = i - kSysRecordFirst;
    } else if (i < kMasterRecordFirst) {
      r.Id = i - kMixerRecordFirst;
    } else {
      r.Id = i - kMasterRecordFirst;
    }
  }
}

float CPIBase::ValueListMaximum(int32_t valueList) const {
  if (valueList == kModSourceList) return static_cast<float>(kModSourceMaximum);
  if (valueList == kModDestinationList) return static_cast<float>(kModDestinationMaximum);
  return static_cast<float>(MenuWalker.GetMaxValue(valueList));
}

void CPIBase::RegisterParameter(int32_t id, const char* shortName, const char* longName, uint8_t bipolar,
                                float range, float defaultValue, float pageStep, int32_t valueList,
                                int32_t contextMenu, uint32_t moduleMask) {
  if (id < 0 || id >= kAutomationSize) return;
  ParameterInfo& r = Registry[id];
  r.Id = id;
  r.Reserved = 0;
  r.Range = range;
  r.Maximum = range;
  r.Default = defaultValue;
  r.PageStep = pageStep;
  r.ValueList = valueList;
  r.ContextMenu = contextMenu;
  r.ModuleMask = moduleMask;
  CopyName(r.ShortName, shortName);
  CopyName(r.LongName, longName);
  r.Bipolar = bipolar;
  if (r.LongName[0] != '\0') {
    if (id >= 1 && id < kFirstFreeAutomationIndex) {
      r.AutomationIndex = id;
    } else if (r.AutomationIndex < 0 && AutomationCounter < kAutomationSize) {
      // The counter hands out each index once, so the maps stay a permutation.
      r.AutomationIndex = AutomationCounter++;
    }
  }
  if (valueList > 0) r.Maximum = ValueListMaximum(valueList);
}

void CPIBase::RegisterClassParameter(int32_t record, const char* shortName, uint8_t bipolar, float range,
                                     float defaultValue, int32_t valueList) {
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
  for (const PartParameterSource& s : kNamedParameters)
    RegisterParameter(s.Id, s.ShortName, s.LongName, s.Bipolar, s.Range, s.Default, kPageStep, s.ValueList,
                      s.ContextMenu, s.ModuleMask);
  for (const PartParameterSource& s : kUnnamedParameters)
    RegisterParameter(s.Id, s.ShortName, s.LongName, s.Bipolar, s.Range, s.Default, kPageStep, s.ValueList,
                      s.ContextMenu, s.ModuleMask);

  // The 20 modulation slots: sources (list 110) and destinations (list 120).
  for (int32_t k = 0; k < 20; ++k) {
    RegisterParameter(65 + k, "", "", 0, 128, 0, kPageStep, kModSourceList, 0, 0);
    RegisterParameter(85 + k, "", "", 0, 128, 0, kPageStep, kModDestinationList, 0, 0);
  }

  // Signal routing selectors (list 270), named after the input they feed.
  struct RoutingName {
    int32_t Id;
    const char* Name;
  };
  static constexpr RoutingName kRoutingNames[] = {
      {238, "FM in"}, {239, "FM in"}, {240, "Input A"}, {255, "Input A"}, {241, "Input B"}, {339, "Input B"},
      {248, "Input"}, {250, "Input"}, {251, "Input"},    {253, "Input"},   {254, "Input"},   {256, "Input"},
      {257, "Input"}, {384, "Input L"}, {385, "Input R"},
  };
  auto routingName = [](int32_t id) {
    for (const RoutingName& n : kRoutingNames)
      if (n.Id == id) return n.Name;
    return "";
  };
  for (int32_t id = 237; id <= 259; ++id) RegisterParameter(id, routingName(id), "", 0, 128, 0, kPageStep, 270, 0, 0);
  for (int32_t id : {339, 384, 385}) RegisterParameter(id, routingName(id), "", 0, 128, 0, kPageStep, 270, 0, 0);

  // Records without a clamp: maximum 0 whatever their range.
  const auto unclamped = [this](int32_t id, const char* shortName, float range) {
    RegisterParameter(id, shortName, "", 0, range, 0, kPageStep, 0, 0, 0);
    Registry[id].Maximum = 0.0f;
  };
  for (int32_t id = 346; id <= 352; ++id) unclamped(id, "", 1);
  for (int32_t first : {367, 373, 379})
    for (int32_t id = first; id < first + 5; ++id) unclamped(id, "", 1);
  for (int32_t id : {353, 354, 366, 372, 378}) unclamped(id, "n/a", 128);
}

void CPIBase::FillClassParameters() {
  for (const ClassParameterSource& s : kClassParameters)
    RegisterClassParameter(s.Record, s.ShortName, s.Bipolar, s.Range, s.Default, s.ValueList);
  for (int32_t n = 40; n <= 55; ++n) RegisterClassParameter(Sys(n), "", 0, 128, 0, 10060);
}

void CPIBase::AssignAutomationIndexes() {
  Registry[0].AutomationIndex = 0;
  for (int32_t id = 0; id < kAutomationSize; ++id)
    if (Registry[id].AutomationIndex < 0) Registry[id].AutomationIndex = AutomationCounter++;
  for (int32_t id = 0; id < kAutomationSize; ++id) {
    const int32_t index = Registry[id].AutomationIndex;
    AutomationIndexMap[id] = index;
    if (index >= 0 && index < kAutomationSize) AutomationMap[index] = id;
  }
}
