/*
 * Compares the contents of a newly built menu table with a written listing and with the numbering
 * rules that some menu families follow. Each listing line is parsed into expected records, and a
 * walker over the table then visits the same menu record by record and compares them in order. The
 * walker keeps the selected menu and its place in it, so a menu has to be selected before its
 * first record is asked for, and one walk must end before the next begins. Placeholder lists are
 * checked by computing their values and texts in a loop. A last test checks the table as a whole:
 * its used range, its indexes, its submenu links and the ends of its texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "params/menus/menu_resource.h"
#include "params/menus/menu_table.h"

namespace {

// A table as every new instance gets it, and a walker over it.
struct CFreshMenus {
  // Must stay declared before the walker. Members are initialized in declaration order and the
  // walker is built from *Table, so the other order would dereference a pointer that has not been
  // set yet. On destruction the walker goes first, while its table still exists.
  std::unique_ptr<CMenuTable> Table = std::make_unique<CMenuTable>();
  CUIMenuResource Res{*Table};
  // Takes an index into the whole table, as the walker's FirstRecord and NextRecord return it, and
  // not a position within a menu. The result is const, so a test cannot change the table through
  // it by mistake.
  const MenuItemRecord& operator[](int32_t i) const { return (*Table)[i]; }
};

// Every menu that is listed record by record, one menu per line:
//   id: value "text" [(short "s") | (short empty) | (checked)]; (separator); "entry" > submenu; ...
const char* const kListedMenus[] = {
    R"M(1: 50 "Property editor"; 51 "Delete"; (separator); 56 "Paste"; (separator); 52 "Picture"; (separator); "Value controllers" > 400; "Buttons" > 401; "Text fields" > 402; "Selection" > 403; (separator); "Special buttons" > 404; "Meta objects" > 405; "Dialog objects" > 406; "Display objects" > 407; (separator); 49 "Design mode")M",
    R"M(400: 1 "Knob (big)"; 2 "Knob (small)"; 3 "Slider (big)"; 4 "Slider (small)"; 7 "Spin field"; 5 "Text field"; 14 "Modulation wheel"; 54 "Tempo bpm")M",
    R"M(401: 6 "Button 0"; 42 "Button 1 (On/Off)"; 43 "Button 2 (Control)"; 44 "Button 3 (Edit)"; 45 "Button 4 (Punch)"; 19 "8D Button"; 20 "Matrix Button"; 21 "Part Button"; 22 "Wave Button"; 23 "Mono Button"; 46 "Pic Button"; 47 "Arp Button")M",
    R"M(402: 8 "Edit field"; 9 "Edit field (big)"; 28 "Info field"; 29 "Big Info field")M",
    R"M(403: 11 "Selection (std)"; 12 "Selection (edit)")M",
    R"M(404: 24 "Open project"; 25 "Save project"; 26 "Save program"; 34 "Panic button"; 35 "Question mark"; 36 "WR: Stop"; 37 "WR: Pause"; 38 "WR: Record")M",
    R"M(405: 53 "8D Access"; 17 "Wave editor"; 30 "Sequencer ctrl"; 31 "Step Sequencer"; 32 "Song Sequencer"; 33 "Keyboard"; 48 "Partial editor")M",
    R"M(406: 18 "Dialog"; 39 "Dialog save"; 40 "Dialog cancel"; 57 "About box")M",
    R"M(407: 27 "Level meter")M",
    R"M(2: 52 "Modulation"; (separator); 53 "MIDI learn"; 54 "MIDI forget")M",
    R"M(4: 53 "MIDI learn"; 54 "MIDI forget")M",
    R"M(3: "Colors (normal)" > 500; "Colors (invers)" > 501; (separator))M",
    R"M(500: 0 "RGB (standard)"; 1 "RBG"; 2 "GBR"; 3 "GRB"; 4 "BGR"; 5 "BRG"; 6 "Black&White"; 7 "Red&White"; 8 "Green&White"; 9 "Blue&White")M",
    R"M(501: 10 "invers RGB"; 11 "invers RBG"; 12 "invers GBR"; 13 "invers GRB"; 14 "invers BGR"; 15 "invers BRG"; 16 "invers Black&White")M",
    R"M(280: 1 "Load bank..."; 2 "Save bank..."; "New bank..." > 510; (separator); 9 "Load project..."; 10 "Save project..."; (separator); 3 "Load preset..."; 4 "Save preset..."; (separator); 5 "Copy preset"; (separator); 6 "Paste preset"; 14 "Paste 8D setting"; 13 "Paste Modmatrix"; (separator); "New preset..." > 511; (separator); 12 "Convert to profiKIVO"; (separator); 8 "Randomize"; (separator); 11 "Wave recorder")M",
    R"M(510: 20 "profiKIVO"; 21 "microKIVO"; 22 "specKIVO"; 23 "fmKIVO"; 24 "formanKIVO"; 25 "waveKIVO"; 26 "anaKIVO")M",
    R"M(511: 40 "profiKIVO"; 41 "microKIVO"; 42 "specKIVO"; 43 "fmKIVO"; 44 "formanKIVO"; 45 "waveKIVO"; 46 "anaKIVO")M",
    R"M(100: 0 "Sawtooth"; 1 "Parabolic"; 2 "Square"; 3 "Triangle"; 4 "Sine"; "Formant" > 1000; "Vocal" > 1001; "Partial" > 1002; "ResoPulse" > 1003; "Slope" > 1004; "NegSlope" > 1005; (separator); 64 "Custom wave"; 65 "Sample")M",
    R"M(1000: 5 "Formant 1"; 6 "Formant 2"; 7 "Formant 3"; 8 "Formant 4"; 9 "Formant 5"; 10 "Formant 6"; 11 "Formant 7"; 12 "Formant 8"; 13 "Formant 9"; 14 "Formant 10"; 15 "Formant 11"; 16 "Formant 12")M",
    R"M(1001: 17 "VocSource"; 18 "VocFilter"; 19 "Vocal A"; 20 "Vocal E"; 21 "Vocal I"; 22 "Vocal O"; 23 "Vocal U")M",
    R"M(1002: 24 "Add 3"; 25 "Add 5"; 26 "Octave"; 27 "Quint"; 28 "Prime 1"; 29 "Prime 2"; 30 "not Prime")M",
    R"M(1003: 31 "ResoPulse 1"; 32 "ResoPulse 2"; 33 "ResoPulse 3"; 34 "ResoPulse 4"; 35 "ResoPulse 5"; 36 "ResoPulse 6"; 37 "ResoPulse 7"; 38 "ResoPulse 8"; 39 "ResoPulse 9"; 40 "ResoPulse10"; 41 "ResoPulse11"; 42 "ResoPulse12")M",
    R"M(1004: 43 "Slope 1"; 44 "Slope 2"; 45 "Slope 3"; 46 "Slope 4"; 47 "Slope 5"; 48 "Slope 6"; 49 "Slope 7"; 50 "Slope 8"; 51 "Slope 9"; 52 "Slope 10"; 53 "Slope 11"; 54 "Slope 12")M",
    R"M(1005: 55 "NegSlope 1"; 56 "NegSlope 2"; 57 "NegSlope 3"; 58 "NegSlope 4"; 59 "NegSlope 5"; 60 "NegSlope 6"; 61 "NegSlope 7"; 62 "NegSlope 8"; 63 "NegSlope 9")M",
    R"M(110: 0 "OFF" (short empty); (separator); 1 "Keytrack" (short "Key"); 2 "Pitch"; 3 "Velocity" (short "Velo"); 4 "Aftertouch" (short "AfterT"); 13 "ModWheel" (short "MWheel"); 14 "Pitchbend" (short "Bender"); 20 "Sequ.Control" (short "Sequ."); 35 "Key alternate" (short "Alt"); 36 "Key random" (short "Rand"); (separator); "Envelope" > 1200; "EG*Velocity" > 1201; "LFO" > 1202; "MultiEnvelope" > 1203; "MEnv*Velocity" > 1204)M",
    R"M(1200: 5 "EG 1"; 6 "EG 2"; 7 "EG 3"; 8 "EG 4")M",
    R"M(1201: 15 "EG 1*Vel"; 22 "EG 2*Vel"; 23 "EG 3*Vel"; 24 "EG 4*Vel")M",
    R"M(1202: 9 "LFO 1"; 10 "LFO 2"; 11 "LFO 3"; 12 "LFO 4"; 16 "LFO 1*EG 2" (short "lfo1*EG2"); 17 "LFO 2*ModWheel" (short "lfo2*MW"); 18 "LFO 3*Aftertouch" (short "lfo3*AT"))M",
    R"M(1203: 27 "MEG 1"; 28 "MEG 2"; 29 "MEG 3"; 30 "MEG 4")M",
    R"M(1204: 31 "MEG 1V"; 32 "MEG 2V"; 33 "MEG 3V"; 34 "MEG 4V")M",
    R"M(120: 0 "Pitch"; (separator); "Oscillator 1" > 1210; "Oscillator 2" > 1211; "Oscillator 3" > 1212; "Spectrum Osc" > 1213; (separator); "Mixer" > 1214; "Filter 1" > 1215; "Filter 2" > 1216; "Formant filter" > 1217; "Terrain" > 1228; (separator); "Amplifier" > 1218; "EG" > 1219; "LFO" > 1224; (separator); "WaveDelay" > 1225; "Shaper" > 1226; (separator); "Modulation" > 1227)M",
    R"M(1210: 1 "Pitch" (short "Pitch 1"); 2 "WM" (short "WM 1"))M",
    R"M(1211: 3 "Pitch" (short "Pitch 2"); 4 "WM" (short "WM 2"); 5 "FM" (short "FM 2"))M",
    R"M(1212: 6 "Pitch" (short "Pitch 3"); 7 "FM" (short "FM 3"))M",
    R"M(1213: 55 "Pitch" (short "Pitch S"); 56 "Detune"; 57 "Spectrum 1" (short "Spec 1"); 84 "Spectrum 2" (short "Spec 2"); 82 "Morph")M",
    R"M(1214: 8 "Input 1 level" (short "Mix 1"); 9 "Input 2 level" (short "Mix 2"); 10 "Input 3 level" (short "Mix 3"); (separator); 11 "Input 4 level" (short "Mix 4"); 12 "Input 5 level" (short "Mix 5"))M",
    R"M(1215: 13 "Cutoff" (short "Cutoff 1"); 14 "Resonance" (short "Reso 1"); (separator); 15 "Shift" (short "Shift 1"); 16 "Drive" (short "Drive 1"))M",
    R"M(1216: 41 "Cutoff" (short "Cutoff 2"); 42 "Resonance" (short "Reso 2"); (separator); 43 "Shift" (short "Shift 2"); 44 "Drive" (short "Drive 2"))M",
    R"M(1217: 40 "Depth" (short "FFDepth"); (separator); 31 "Frequency 1" (short "FF Frq1"); 32 "Frequency 2" (short "FF Frq2"); 33 "Frequency 3" (short "FF Frq3"); (separator); 34 "Resonance 1" (short "FF Res1"); 35 "Resonance 2" (short "FF Res2"); 36 "Resonance 3" (short "FF Res3"); (separator); 37 "Level 1" (short "FF Lvl1"); 38 "Level 2" (short "FF Lvl2"); 39 "Level 3" (short "FF Lvl3"))M",
    R"M(1228: 87 "TCutoff"; 88 "TReson"; 89 "TMorph")M",
    R"M(1218: 22 "Volume"; 23 "Panning" (short "Pan"); 77 "Overdrive" (short "Overdr"); 83 "Crossfade" (short "XFade"))M",
    R"M(1219: 24 "EG 1..4 all times" (short "Time"); (separator); "EG 1" > 1220; "EG 2" > 1221; "EG 3" > 1222; "EG 4" > 1223)M",
    R"M(1220: 25 "All times" (short "EG1time"); 58 "Attack" (short "EG1 A"); 59 "Decay" (short "EG1 D"); 26 "Sustain" (short "EG1 S"); 60 "Release" (short "EG1 R"))M",
    R"M(1221: 27 "All times" (short "EG1time"); 61 "Attack" (short "EG2 A"); 62 "Decay" (short "EG2 D"); 28 "Sustain" (short "EG2 S"); 63 "Release" (short "EG2 R"))M",
    R"M(1222: 64 "All times" (short "EG1time"); 65 "Attack" (short "EG3 A"); 66 "Decay" (short "EG3 D"); 67 "Sustain" (short "EG3 S"); 68 "Release" (short "EG3 R"))M",
    R"M(1223: 69 "All times" (short "EG1time"); 70 "Attack" (short "EG4 A"); 71 "Decay" (short "EG4 D"); 72 "Sustain" (short "EG4 S"); 73 "Release" (short "EG4 R"))M",
    R"M(1224: 29 "LFO 1 rate" (short "lfo1 rate"); 30 "LFO 2 rate" (short "lfo2 rate"); 74 "LFO 3 rate" (short "lfo3 rate"); 75 "LFO 4 rate" (short "lfo4 rate"); (separator); 78 "LFO 1 level" (short "lfo1 lvl"); 79 "LFO 2 level" (short "lfo2 lvl"); 80 "LFO 3 level" (short "lfo3 lvl"); 81 "LFO 4 level" (short "lfo4 lvl"))M",
    R"M(1225: 18 "Input level" (short "WD lvl"); 19 "Pitch" (short "WD pitch"); 20 "Cutoff" (short "WD cut"); 21 "Resonance" (short "WD reso"))M",
    R"M(1226: 17 "Input level" (short "SH lvl"))M",
    R"M(1227: 45 "Amount 11" (short "Amnt 11"); 46 "Amount 12" (short "Amnt 12"); 47 "Amount 13" (short "Amnt 13"); 48 "Amount 14" (short "Amnt 14"); 49 "Amount 15" (short "Amnt 15"); (separator); 50 "Amount 16" (short "Amnt 16"); 51 "Amount 17" (short "Amnt 17"); 52 "Amount 18" (short "Amnt 18"); 53 "Amount 19" (short "Amnt 19"); 54 "Amount 20" (short "Amnt 20"))M",
    R"M(312: 0 "none" (checked); (separator); 1 "8D 1-X"; 2 "8D 1-Y"; 3 "8D 2-X"; 4 "8D 2-Y"; 5 "8D 3-X"; 6 "8D 3-Y"; 7 "8D 4-X"; 8 "8D 4-Y")M",
    R"M(313: 0 "Vocal A"; 1 "Vocal E"; 2 "Vocal I"; 3 "Vocal O"; 4 "Vocal U"; 5 "not used"; 6 "not used"; 7 "not used"; 8 "not used"; 9 "not used"; 10 "not used"; 11 "not used"; 12 "not used"; 13 "not used"; 14 "not used"; 15 "no filter")M",
    R"M(314: 0 "no cat"; 1 "Bass"; 2 "Lead"; 3 "Pad"; 4 "Keys"; 5 "Organ"; 6 "Vocal"; 7 "Atmo"; 8 "Drum"; 9 "String"; 10 "Brass"; 11 "Loop"; 12 "Inharmonic"; 13 "FX")M",
    R"M(318: 0 "one shot"; 1 "loop")M",
    R"M(320: 0 "open"; 1 "remove")M",
    R"M(130: 0 "Sine"; 1 "Tri"; 2 "Square"; 3 "RmpUp"; 4 "RmpDn"; 5 "S&H"; 6 "Rand")M",
    R"M(140: 0 "24dB LP I"; 6 "24dB LP II"; 7 "18dB LP"; 4 "12dB LP"; (separator); 1 "24dB HP"; 5 "12dB HP"; (separator); 2 "12dB Band"; 3 "12dB Notch")M",
    R"M(141: 0 "Peak filter"; 1 "Notch filter")M",
    R"M(150: 0 "Key trigger"; 1 "Key reset"; 2 "Key single"; (separator); 3 "LFO 1"; 4 "LFO 2"; 5 "LFO 3"; 6 "LFO 4")M",
    R"M(160: 0 "1 / 1"; 1 "1 / 2"; 2 "1 / 4")M",
    R"M(170: 0 "none"; 1 "15 bit"; 2 "14 bit"; 3 "13 bit"; 4 "12 bit"; 5 "11 bit"; 6 "10 bit"; 7 "9 bit"; 8 "8 bit"; 9 "7 bit"; 10 "6 bit"; 11 "5 bit"; 12 "4 bit"; 13 "3 bit"; 14 "2 bit"; 15 "1 bit")M",
    R"M(180: 0 "Part"; 1 "MIDI"; 2 "Voice"; 3 "Key"; 4 "MIDI R")M",
    R"M(322: 0 "unison off"; 1 "mono unison"; 2 "2/voice"; 3 "3/voice"; 4 "4/voice"; 5 "5/voice"; 6 "6/voice"; 7 "7/voice"; 8 "8/voice")M",
    R"M(190: 0 "6 Osc"; 1 "6 Osc 1:2"; 2 "6 Osc 1:2:3"; 3 "6 Osc 1:2:3:4:5:6" (short "1:2:3:4:5:6"); 4 "4 Osc 1:2"; 5 "3 Osc"; 6 "2 Osc"; 7 "2 Osc 1:2"; 8 "1 Osc"; 9 "6 Osc Major"; 10 "6 Osc Minor")M",
    R"M(200: 0 "Phaser"; 1 "Flanger"; 2 "Chorus")M",
    R"M(220: 0 "Distortion"; 1 "Soft distortion" (short "Soft"); 2 "Tape distortion" (short "Tape"); 3 "Tube distortion" (short "Tube"))M",
    R"M(210: 0 "Stereo delay" (short "Stereo dly"); 1 "Mono delay" (short "Mono dly"); 2 "Cross delay" (short "Cross dly"))M",
    R"M(230: 0 "Custom"; (separator); 1 "Shape 2"; 2 "Shape 3"; 3 "Shape 4"; 4 "Shape 5"; 5 "Shape 6"; 6 "Shape 7"; 7 "FM 1"; 8 "FM 2"; 9 "FM 3"; 10 "FM 4"; 11 "FM 5"; 12 "FM 6"; 13 "Free 1"; 14 "Free 2"; 15 "Free 3")M",
    R"M(270: 0 "(open)" (short empty); (separator); 1 "Oscillator 1" (short "Osc 1"); 2 "Oscillator 2" (short "Osc 2"); 3 "Oscillator 3" (short "Osc 3"); (separator); "Sample Osc 1" > 1230; "Sample Osc 2" > 1231; "Sample Osc 3" > 1232; (separator); 11 "Oscillator 1 subharmonic" (short "Subosc"); 16 "Spectrum oscillator" (short "SpecOsc"); 20 "Spectrum oscillator A" (short "SOsc A"); 21 "Spectrum oscillator B" (short "SOsc B"); 4 "White noise" (short "White"); 5 "Pink noise" (short "Pink"); (separator); 7 "Mixer"; 17 "Mixer (hidamp)" (short "Mix d"); 14 "Submix 1-3" (short "Mix 1-3"); 15 "Submix 4-5" (short "Mix 4-5"); (separator); 9 "Filter 1"; 13 "Filter 2"; 12 "Formant filter" (short "Formant"); 18 "Terrain filter" (short "Terrain"); (separator); 10 "WaveDelay" (short "WDelay"); 6 "Ringmodulator" (short "RingMod"); 19 "VCA"; 8 "Shaper"; (separator); "Modulators" > 1233)M",
    R"M(1230: 1 "Osc 1 (mono)" (short "Osc 1"); 42 "Osc 1 (left)" (short "Osc 1L"); 43 "Osc 1 (right)" (short "Osc 1R"))M",
    R"M(1231: 2 "Osc 2 (mono)" (short "Osc 2"); 44 "Osc 2 (left)" (short "Osc 2L"); 45 "Osc 2 (right)" (short "Osc 2R"))M",
    R"M(1232: 3 "Osc 3 (mono)" (short "Osc 3"); 46 "Osc 3 (left)" (short "Osc 3L"); 47 "Osc 3 (right)" (short "Osc 3R"))M",
    R"M(1233: 30 "MEG1"; 31 "MEG2"; 32 "MEG3"; 33 "MEG4"; (separator); 34 "EG1"; 35 "EG2"; 36 "EG3"; 37 "EG4"; (separator); 38 "LFO1"; 39 "LFO2"; 40 "LFO3"; 41 "LFO4"; (separator))M",
    R"M(240: 0 "Last key" (short "Last"); 1 "Low key" (short "Low"); 2 "High key" (short "High"))M",
    R"M(250: 0 "Glide"; 1 "Glissando")M",
    R"M(260: 0 "normal"; 1 "fingered")M",
    R"M(316: 0 "Velocity"; 1 "Controller")M",
    R"M(271: 0 "Channel 1" (short "1"); 1 "Channel 2" (short "2"); 2 "Channel 3" (short "3"); 3 "Channel 4" (short "4"); 4 "Channel 5" (short "5"); 5 "Channel 6" (short "6"); 6 "Channel 7" (short "7"); 7 "Channel 8" (short "8"); 8 "Channel 9" (short "9"); 9 "Channel 10" (short "10"); 10 "Channel 11" (short "11"); 11 "Channel 12" (short "12"); 12 "Channel 13" (short "13"); 13 "Channel 14" (short "14"); 14 "Channel 15" (short "15"); 15 "Channel 16" (short "16"))M",
    R"M(315: 0 "KIVO"; 1 "MIDI Channel 1" (short "MIDI ch 1"); 2 "MIDI Channel 2" (short "MIDI ch 2"); 3 "MIDI Channel 3" (short "MIDI ch 3"); 4 "MIDI Channel 4" (short "MIDI ch 4"); 5 "MIDI Channel 5" (short "MIDI ch 5"); 6 "MIDI Channel 6" (short "MIDI ch 6"); 7 "MIDI Channel 7" (short "MIDI ch 7"); 8 "MIDI Channel 8" (short "MIDI ch 8"); 9 "MIDI Channel 9" (short "MIDI ch 9"); 10 "MIDI Channel 10" (short "MIDI ch 10"); 11 "MIDI Channel 11" (short "MIDI ch 11"); 12 "MIDI Channel 12" (short "MIDI ch 12"); 13 "MIDI Channel 13" (short "MIDI ch 13"); 14 "MIDI Channel 14" (short "MIDI ch 14"); 15 "MIDI Channel 15" (short "MIDI ch 15"); 16 "MIDI Channel 16" (short "MIDI ch 16"))M",
    R"M(272: 0 "0 Voices" (short "-"); (separator); 1 "1 Voice" (short "1 v"); (separator); 2 "2 Voices" (short "2 v"); 3 "3 Voices" (short "3 v"); 4 "4 Voices" (short "4 v"); 5 "5 Voices" (short "5 v"); 6 "6 Voices" (short "6 v"); 7 "7 Voices" (short "7 v"); 8 "8 Voices" (short "8 v"); (separator); 9 "9 Voices" (short "9 v"); 10 "10 Voices" (short "10 v"); 11 "11 Voices" (short "11 v"); 12 "12 Voices" (short "12 v"); 16 "16 Voices" (short "16 v"); (separator); 20 "20 Voices" (short "20 v"); 24 "24 Voices" (short "24 v"); 28 "28 Voices" (short "28 v"); 32 "32 Voices" (short "32 v"))M",
    R"M(273: 0 "no split" (short "nosplit"); (separator); "Octave C-1" > 1100; "Octave C0" > 1101; "Octave C1" > 1102; "Octave C2" > 1103; "Octave C3" > 1104; "Octave C4" > 1105; "Octave C5" > 1106; "Octave C6" > 1107)M",
    R"M(317: "Octave C-2" > 1299; "Octave C-1" > 1300; "Octave C0" > 1301; "Octave C1" > 1302; "Octave C2" > 1303; "Octave C3" > 1304; "Octave C4" > 1305; "Octave C5" > 1306; "Octave C6" > 1307; "Octave C7" > 1308; "Octave C8" > 1309)M",
    R"M(274: 0 "+/-0"; 1 "+/-1"; 2 "+/-2"; 3 "+/-3"; 5 "+/-5"; 7 "+/-7"; 12 "+/-12"; 24 "+/-24"; 36 "+/-36")M",
    R"M(275: 0 "96000 Hz"; 1 "88200 Hz"; 2 "48000 Hz"; 3 "44100 Hz"; 4 "32000 Hz"; 5 "22050 Hz")M",
    R"M(276: 0 "Mid-size" (short empty); 1 "Dark" (short empty); 2 "Large" (short empty); 3 "Taj Mahal 1" (short empty); 4 "Taj Mahal 2" (short empty); 5 "Concert" (short empty); 6 "Small" (short empty); 7 "Bathroom" (short empty); 8 "ShoeBox" (short empty); 9 "Forever" (short empty); 10 "Room 1" (short empty); 11 "Room 2" (short empty); 12 "Phased" (short empty); 13 "Hall 1" (short empty); 14 "Hall 2" (short empty); 15 "Lex 1" (short empty); 16 "Lex 2" (short empty); 17 "Bright" (short empty); 18 "Small room" (short empty); 19 "Warehouse" (short empty); 20 "QRS" (short empty); 21 "Empty" (short empty); 22 "Great gate" (short empty); 23 "Shakey" (short empty))M",
    R"M(277: 0 "Light" (short empty); 1 "Detuned" (short empty); 2 "Deep 1" (short empty); 3 "Deep 2" (short empty); 4 "Box 1" (short empty); 5 "Box 2" (short empty); 6 "Leslie" (short empty); 7 "Slow" (short empty); 8 "Fast&Light" (short empty); 9 "Feedback 1" (short empty); 10 "Feedback 2" (short empty); 11 "Dry 1" (short empty); 12 "Dry 2" (short empty); 13 "Dry&Deep" (short empty); 14 "Warm" (short empty); 15 "Strange 1" (short empty); 16 "Strange 2" (short empty); 17 "Destruct 1" (short empty); 18 "Destruct 2" (short empty); 19 "Echo 1" (short empty); 20 "Echo 2" (short empty); 21 "Room 1" (short empty); 22 "Room 2" (short empty); 23 "Cute" (short empty))M",
    R"M(278: 51 "Copy spectrum"; 52 "Paste spectrum"; (separator); 53 "Make peaks"; 54 "Make notches"; (separator); 55 "Randomize"; 56 "Randomize all"; (separator); 1 "String body"; 2 "Combo"; 3 "Resonant"; 4 "Multiband"; 5 "HighLow"; 6 "Metallica"; 7 "Dark side"; 8 "Unreal"; 9 "Fancy"; 10 "Peak&Valley"; 11 "Vocal A"; 12 "Vocal E"; 13 "Vocal I"; 14 "Vocal O"; 15 "Vocal U")M",
    R"M(279: 0 "Master"; 1 "Out 2"; 2 "Out 3"; 3 "Out 4"; 4 "Out 5"; 5 "Out 6"; 6 "Out 7"; 7 "Out 8")M",
    R"M(300: 1000 "Gate time 100%"; 1001 "Gate time 75%"; 1002 "Gate time 50%"; 1003 "Gate time 25%"; (separator); 0 "single Note"; (separator); "Maj" > 1010; "min" > 1011; "sus4" > 1012; "Maj(-5)" > 1013; "min(-5)" > 1014; "Maj(+5)" > 1015; "add2" > 1016; (separator); "Maj6" > 1017; "min6" > 1018; "dim7" > 1019; "7" > 1020; "m7" > 1021; "7sus4" > 1022; "7(-5)" > 1023; "7(+5)" > 1024; "m7(-5)" > 1025; "Maj7" > 1026; "mMaj7" > 1027)M",
    R"M(301: "1/32" > 1040; "1/16" > 1041; "1/8" > 1042; "1/4" > 1043; "1/2" > 1044; "1/1" > 1045)M",
    R"M(302: 0 "next key"; (separator); 1 "1. key"; 2 "2. key"; 3 "3. key"; 4 "4. key"; 5 "5. key"; 6 "6. key"; 7 "7. key"; 8 "8. key")M",
    R"M(303: 0 "none"; (separator); 1 "arpeggio"; 2 "arpeggio/hold"; 4 "pattern sel"; 6 "record")M",
    R"M(304: 1 "1 octaves" (short "1 oct."); 2 "2 octaves" (short "2 oct."); 3 "3 octaves" (short "3 oct."); 4 "4 octaves" (short "4 oct."); 5 "5 octaves" (short "5 oct."); 6 "6 octaves" (short "6 oct."); 7 "7 octaves" (short "7 oct."); 8 "8 octaves" (short "8 oct."))M",
    R"M(305: "1/32" > 1070; "1/16" > 1071; "1/8" > 1072; "1/4" > 1073; "1/2" > 1074; "1/1" > 1075; "rhythmic" > 1076)M",
    R"M(1076: 18 "R1"; 19 "R2"; 20 "R3"; 21 "R4"; 22 "R5"; 23 "R6"; 24 "R7"; 25 "R8")M",
    R"M(306: 0 "up"; 1 "down"; 2 "alt"; 3 "rand")M",
    R"M(321: 0 "off"; 1 "on"; 3 "hold")M",
    R"M(307: "2 Octaves up" > 1080; "1 Octave up" > 1081; "Transpose up" > 1082; (separator); 0 "0"; (separator); "Transpose down" > 1083; "1 Octave down" > 1084; "2 Octave down" > 1085)M",
    R"M(1080: 24 "+0"; 25 "+1"; 26 "+2"; 27 "+3"; 28 "+4"; 29 "+5"; 30 "+6"; 31 "+7"; 32 "+8"; 33 "+9"; 34 "+10"; 35 "+11"; 36 "+12")M",
    R"M(1081: 12 "+0"; 13 "+1"; 14 "+2"; 15 "+3"; 16 "+4"; 17 "+5"; 18 "+6"; 19 "+7"; 20 "+8"; 21 "+9"; 22 "+10"; 23 "+11")M",
    R"M(1082: 0 "+0"; 1 "+1"; 2 "+2"; 3 "+3"; 4 "+4"; 5 "+5"; 6 "+6"; 7 "+7"; 8 "+8"; 9 "+9"; 10 "+10"; 11 "+11")M",
    R"M(1083: 0 "-0"; -1 "-1"; -2 "-2"; -3 "-3"; -4 "-4"; -5 "-5"; -6 "-6"; -7 "-7"; -8 "-8"; -9 "-9"; -10 "-10"; -11 "-11")M",
    R"M(1084: -12 "-0"; -13 "-1"; -14 "-2"; -15 "-3"; -16 "-4"; -17 "-5"; -18 "-6"; -19 "-7"; -20 "-8"; -21 "-9"; -22 "-10"; -23 "-11")M",
    R"M(1085: -24 "-0"; -25 "-1"; -26 "-2"; -27 "-3"; -28 "-4"; -29 "-5"; -30 "-6"; -31 "-7"; -32 "-8"; -33 "-9"; -34 "-10"; -35 "-11"; -36 "-12")M",
    R"M(308: 1 "Copy pattern"; 2 "Paste pattern"; 3 "Clear pattern"; (separator); 4 "Shift pattern left"; 5 "Shift pattern right"; (separator); "Randomize pattern" > 1086)M",
    R"M(1086: 6 "Steps"; 7 "Steps & Controls"; 8 "Rhythm"; 9 "Mute"; 10 "Gate times"; 11 "Arpeggio keys"; 12 "All parameters")M",
    R"M(309: 0 "1/4"; 1 "1/2"; 2 "1"; 3 "2"; 4 "4")M",
    R"M(399: 0 "Help..."; 1 "Kadero on the web..."; 2 "KIVO website..."; (separator); 3 "About KIVO...")M",
    R"M(10040: "Program 1-16" > 10041; "Program 17-32" > 10042; "Program 33-48" > 10043; "Program 49-64" > 10044; "Program 65-80" > 10045; "Program 81-96" > 10046; "Program 97-112" > 10047; "Program 113-128" > 10048)M",
    R"M(10050: "Bank 0-15" > 10051; "Bank 16-31" > 10052; "Bank 32-47" > 10053; "Bank 48-63" > 10054; "Bank 64-79" > 10055; "Bank 80-95" > 10056; "Bank 96-111" > 10057; "Bank 112-127" > 10058)M",
    R"M(10060: "Program 1-16" > 10061; "Program 17-32" > 10062; "Program 33-48" > 10063; "Program 49-64" > 10064; "Program 65-80" > 10065; "Program 81-96" > 10066; "Program 97-112" > 10067; "Program 113-128" > 10068)M",
    R"M(10080: 0 "sequ 1" (short empty); 1 "sequ 2" (short empty); 2 "sequ 3" (short empty); 3 "sequ 4" (short empty); 4 "sequ 5" (short empty); 5 "sequ 6" (short empty); 6 "sequ 7" (short empty); 7 "sequ 8" (short empty); 8 "sequ 9" (short empty); 9 "sequ 10" (short empty); 10 "sequ 11" (short empty); 11 "sequ 12" (short empty); 12 "sequ 13" (short empty); 13 "sequ 14" (short empty); 14 "sequ 15" (short empty); 15 "sequ 16" (short empty))M",
    R"M(10090: 1 "String body"; 2 "Combo"; 3 "Resonant"; 4 "Multiband"; 5 "HighLow"; 6 "Metallica"; 7 "Dark side"; 8 "Unreal"; 9 "Fancy"; 10 "Peak&Valley"; 11 "Vocal A"; 12 "Vocal E"; 13 "Vocal I"; 14 "Vocal O"; 15 "Vocal U"; 16 "[Randomize]")M",
    R"M(310: 0 "AD"; 1 "ADR"; 2 "ADSR"; 3 "AD1D2R"; 4 "16th"; 5 "Loop"; "Rhythmic..." > 1400; (separator); 101 "Copy"; 102 "Paste"; (separator); 110 "Load..."; 111 "Save as...")M",
    R"M(1400: 51 "R1"; 52 "R2"; 53 "R3"; 54 "R4"; 55 "R5"; 56 "R6"; 57 "R7"; 58 "R8"; 59 "R9"; 60 "R10")M",
    R"M(311: 1 "Impulse"; 2 "Sawtooth"; 3 "Square"; 4 "Triangle"; 5 "Sine"; (separator); 101 "Copy"; 102 "Paste"; 103 "Paste mirrored"; (separator); 104 "Randomize")M",
    R"M(319: 0 "Velocity"; 1 "Aftertouch"; 2 "ModWheel")M",
    R"M(101: 0 "additive"; 1 "walsh"; 2 "wavelet"; 3 "operator")M",
};

// What one listed record should hold. The defaults describe an unchecked item with value 0 and
// empty texts, so the parser sets just what the listing states. Value has a meaning for items and
// Submenu for submenu entries; the comparison ignores each of them for the other kinds.
struct ExpectedRecord {
  int32_t Kind = kMenuKindItem;
  int32_t Value = 0;
  int32_t Submenu = 0;
  std::string Text;
  std::string ShortText;
  bool Checked = false;
};

// The order of Records is part of the expectation: the element at index n must be found at
// position n + 1 of the menu, with separators counted as records too.
struct ExpectedMenu {
  int32_t Id = 0;
  std::vector<ExpectedRecord> Records;
};

// Reads a quoted text at `p`, moving `p` past the closing quote.
std::string ReadQuoted(const char*& p) {
  EXPECT_EQ(*p, '"');
  const char* end = std::strchr(p + 1, '"');
  std::string text(p + 1, end);
  p = end + 1;
  return text;
}

// `p` moves only when the whole word matches. A failed try therefore costs nothing, and the parser
// can test several alternatives one after another at the same place. The comparison stops at the
// end of the line, so a word longer than the rest simply does not match.
bool Consume(const char*& p, const char* word) {
  const size_t n = std::strlen(word);
  if (std::strncmp(p, word, n) != 0) return false;
  p += n;
  return true;
}

// Turns one listing line into the expected menu. The first character of a record decides its kind:
// "(" starts a separator, a quote starts a submenu entry, and a number starts an item. For
// example, `307: "2 Octaves up" > 1080; (separator); 0 "0"` gives a submenu entry that opens 1080,
// a separator, and an item with value 0. Errors are reported with EXPECT and ADD_FAILURE, because
// the fatal ASSERT macros cannot be used in a function that returns a value.
ExpectedMenu ParseMenuLine(const char* line) {
  ExpectedMenu menu;
  // strtol reports where the number ended through a pointer to non-const char, so it cannot write
  // to `p` directly. Each use copies the result over to `p` afterwards.
  char* end = nullptr;
  menu.Id = static_cast<int32_t>(std::strtol(line, &end, 10));
  const char* p = end;
  EXPECT_TRUE(Consume(p, ": ")) << line;
  while (*p != '\0') {
    ExpectedRecord r;
    // This has to be tested before the number branch, which takes whatever does not begin with a
    // quote. The texts stay empty here, so the comparison also demands empty texts in the
    // separator records of the table.
    if (Consume(p, "(separator)")) {
      r.Kind = kMenuKindSeparator;
    } else if (*p == '"') {
      r.Kind = kMenuKindSubmenu;
      r.Text = ReadQuoted(p);
      // A submenu entry has no suffix in the listing. Its short text is always expected to repeat
      // its full text.
      r.ShortText = r.Text;
      EXPECT_TRUE(Consume(p, " > ")) << line;
      r.Submenu = static_cast<int32_t>(std::strtol(p, &end, 10));
      p = end;
    } else {
      // Values may be negative, and they need not agree with the text: in menu 1084 the record
      // `-12 "-0"` has the value -12 and the text "-0".
      r.Value = static_cast<int32_t>(std::strtol(p, &end, 10));
      p = end;
      EXPECT_TRUE(Consume(p, " ")) << line;
      r.Text = ReadQuoted(p);
      // Without a suffix the short text equals the full text. The branches below change that only
      // where the listing says so.
      r.ShortText = r.Text;
      // This form must be tried before the general " (short " below, which is a prefix of it. In
      // the other order the general form would match first, and the quoted text would be expected
      // at the word "empty". An item can carry one of the three suffixes, not a combination.
      if (Consume(p, " (short empty)")) {
        r.ShortText.clear();
      } else if (Consume(p, " (checked)")) {
        r.Checked = true;
      } else if (Consume(p, " (short ")) {
        // For `1 "Keytrack" (short "Key")` the prefix is already consumed, so `p` stands on the
        // quote before Key. After the read it stands on the closing parenthesis, which the next
        // line takes.
        r.ShortText = ReadQuoted(p);
        EXPECT_TRUE(Consume(p, ")")) << line;
      }
    }
    menu.Records.push_back(r);
    // The last record has no "; " after it, so the end of the line is checked before a delimiter
    // is required.
    if (*p == '\0') break;
    if (!Consume(p, "; ")) {
      ADD_FAILURE() << "menu " << menu.Id << " unreadable at: " << p;
      // Stopping here keeps the loop from reading on at a place where no record starts. The
      // records read so far are still returned and compared, so one bad line may show up as
      // further failures for the same menu.
      break;
    }
  }
  return menu;
}

// Walks a menu with the resource and compares every record with the expectation.
void ExpectMenu(CUIMenuResource& res, const ExpectedMenu& menu) {
  ASSERT_TRUE(res.SelectMenu(menu.Id)) << "menu " << menu.Id;
  size_t n = 0;
  // A negative index marks the end of the menu. `n` advances together with the walk, so after the
  // loop it holds the number of records seen.
  for (int32_t i = res.FirstRecord(); i >= 0; i = res.NextRecord(), ++n) {
    // Has to come before Records[n] is read below. A menu in the table that is longer than the
    // listing would otherwise index past the end of the vector.
    ASSERT_LT(n, menu.Records.size()) << "menu " << menu.Id << " has extra records";
    const MenuItemRecord& got = res.GetTable()[i];
    const ExpectedRecord& want = menu.Records[n];
    // Adds the menu and the position to each failure reported in this pass of the loop. Without it
    // a failed comparison would show two values but not the record they belong to.
    SCOPED_TRACE("menu " + std::to_string(menu.Id) + " position " + std::to_string(n + 1));
    EXPECT_EQ(got.MenuId, menu.Id);
    // Positions start at 1 and have no gaps, and separators take one as well. In menu 312 the
    // separator is at position 2, so "8D 1-X" is at position 3.
    EXPECT_EQ(got.Position, static_cast<int32_t>(n + 1));
    // Each record stores its own place in the table, which must be the same index that the walk
    // returned.
    EXPECT_EQ(got.RecordIndex, i);
    EXPECT_EQ(got.Kind, want.Kind);
    EXPECT_STREQ(got.Text, want.Text.c_str());
    EXPECT_STREQ(got.ShortText, want.ShortText.c_str());
    EXPECT_EQ(got.Checked != 0, want.Checked);
    // The command value is compared for items alone, since the listing gives no value for
    // separators and submenu entries.
    if (want.Kind == kMenuKindItem) {
      EXPECT_EQ(got.CommandValue, want.Value);
    }
    if (want.Kind == kMenuKindSubmenu) {
      EXPECT_EQ(got.SubmenuId, want.Submenu);
    }
  }
  // Catches a menu that ends too early. Extra records were already stopped inside the loop, so the
  // two checks together require the exact length.
  EXPECT_EQ(n, menu.Records.size()) << "menu " << menu.Id << " misses records";
}

// Builds the expectation for a menu made up of plain items, without separators, submenus or check
// marks. When `shortText` is null each record's short text repeats its own text; otherwise all
// records share the one given.
ExpectedMenu Items(int32_t id, std::vector<std::pair<int32_t, const char*>> items, const char* shortText = nullptr) {
  ExpectedMenu m;
  m.Id = id;
  for (const auto& [value, text] : items) {
    ExpectedRecord r;
    r.Value = value;
    r.Text = text;
    r.ShortText = shortText != nullptr ? shortText : text;
    m.Records.push_back(r);
  }
  return m;
}

}  // namespace

TEST(MenuTable, ListedMenusHoldTheirRecordsInOrder) {
  // One table serves all the menus, because the comparison only reads records. The walker selects
  // each menu anew, so the order of the lines does not matter.
  CFreshMenus menus;
  CUIMenuResource& res = menus.Res;
  for (const char* line : kListedMenus) {
    ExpectMenu(res, ParseMenuLine(line));
  }
}

TEST(MenuTable, RuleMenusHoldTheirRecords) {
  CFreshMenus menus;
  CUIMenuResource& res = menus.Res;
  // Note menus run upward by semitone, and 1309 stops after eight records because key 127 is the
  // last. Chord menus number their inversions without gaps: three values each from 1010, so 1016
  // starts at 1 + 6 * 3 = 19, then four each from 1017, so 1027 starts at 22 + 10 * 4 = 62. Note
  // length menus list the standard length first although the triplet has the lower value: step s
  // uses 3s + 1, 3s and 3s + 2, which gives 16, 15 and 17 for 1045.
  const ExpectedMenu cases[] = {
      Items(1100, {{12, "C-1"}, {13, "C#-1"}, {14, "D-1"}, {15, "D#-1"}, {16, "E-1"}, {17, "F-1"}, {18, "F#-1"},
                   {19, "G-1"}, {20, "G#-1"}, {21, "A-1"}, {22, "A#-1"}, {23, "B-1"}}),
      Items(1107, {{96, "C6"}, {97, "C#6"}, {98, "D6"}, {99, "D#6"}, {100, "E6"}, {101, "F6"}, {102, "F#6"},
                   {103, "G6"}, {104, "G#6"}, {105, "A6"}, {106, "A#6"}, {107, "B6"}}),
      Items(1299, {{0, "C-2"}, {1, "C#-2"}, {2, "D-2"}, {3, "D#-2"}, {4, "E-2"}, {5, "F-2"}, {6, "F#-2"},
                   {7, "G-2"}, {8, "G#-2"}, {9, "A-2"}, {10, "A#-2"}, {11, "B-2"}}),
      Items(1308, {{108, "C7"}, {109, "C#7"}, {110, "D7"}, {111, "D#7"}, {112, "E7"}, {113, "F7"}, {114, "F#7"},
                   {115, "G7"}, {116, "G#7"}, {117, "A7"}, {118, "A#7"}, {119, "B7"}}),
      Items(1309, {{120, "C8"}, {121, "C#8"}, {122, "D8"}, {123, "D#8"}, {124, "E8"}, {125, "F8"}, {126, "F#8"},
                   {127, "G8"}}),
      Items(1010, {{1, "base"}, {2, "1.inversion"}, {3, "2.inversion"}}),
      Items(1016, {{19, "base"}, {20, "1.inversion"}, {21, "2.inversion"}}),
      Items(1017, {{22, "base"}, {23, "1.inversion"}, {24, "2.inversion"}, {25, "3.inversion"}}),
      Items(1027, {{62, "base"}, {63, "1.inversion"}, {64, "2.inversion"}, {65, "3.inversion"}}),
      Items(1040, {{1, "standard"}, {0, "triplet"}, {2, "dotted"}}),
      Items(1045, {{16, "standard"}, {15, "triplet"}, {17, "dotted"}}),
      Items(1070, {{1, "1/32"}, {0, "1/32t"}, {2, "1/32-"}}),
      Items(1071, {{4, "1/16"}, {3, "1/16t"}, {5, "1/16-"}}),
      Items(1072, {{7, "1/8"}, {6, "1/8t"}, {8, "1/8-"}}),
      Items(1073, {{10, "1/4"}, {9, "1/4t"}, {11, "1/4-"}}),
      Items(1074, {{13, "1/2"}, {12, "1/2t"}, {14, "1/2-"}}),
      Items(1075, {{16, "1/1"}, {15, "1/1t"}, {17, "1/1-"}}),
  };
  for (const ExpectedMenu& m : cases) ExpectMenu(res, m);

  // Octave menus 1101-1106 and 1300-1307 follow the same naming.
  for (int32_t k = 0; k < 8; ++k) {
    // The selection must succeed before the first record is asked for, so a missing menu ends the
    // test here.
    ASSERT_TRUE(res.SelectMenu(1100 + k));
    // In this family C-1 is key 12. For k = 0 the menu is 1100 with first value 12 and text "C-1";
    // for k = 7 it is 1107 with 96 and "C6". Only the first record of each menu is compared here.
    EXPECT_EQ(res.GetCommand(res.FirstRecord()), 12 * (k + 1));
    EXPECT_STREQ(menus[res.FirstRecord()].Text, ("C" + std::to_string(k - 1)).c_str());
  }
  for (int32_t k = 0; k < 11; ++k) {
    ASSERT_TRUE(res.SelectMenu(1299 + k));
    // This family starts one octave lower, with C-2 as key 0, so it covers the full key range. For
    // k = 10 the menu is 1309, its first value is 120 and its text "C8".
    EXPECT_EQ(res.GetCommand(res.FirstRecord()), 12 * k);
    EXPECT_STREQ(menus[res.FirstRecord()].Text, ("C" + std::to_string(k - 2)).c_str());
  }
}

TEST(MenuTable, DeviceListsAreEmptyPlaceholders) {
  CFreshMenus menus;
  CUIMenuResource& res = menus.Res;
  // Two of the lists have 33 records that all carry the value 0. The other two have 32 records
  // numbered from 0 to 31, so a record's value there equals its place in the list.
  const struct {
    int32_t Menu;
    int32_t Count;
    bool Numbered;
  } cases[] = {{10000, 33, false}, {10010, 33, false}, {10020, 32, true}, {10030, 32, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(res.SelectMenu(c.Menu));
    int32_t n = 0;
    for (int32_t i = res.FirstRecord(); i >= 0; i = res.NextRecord(), ++n) {
      EXPECT_EQ(menus[i].Kind, kMenuKindItem);
      // `n` is the zero-based place in the menu, one less than the record's position.
      EXPECT_EQ(menus[i].CommandValue, c.Numbered ? n : 0);
      EXPECT_STREQ(menus[i].Text, "<empty>");
    }
    // The count is needed as well as the comparisons in the loop, which would all pass if the walk
    // ended early.
    EXPECT_EQ(n, c.Count) << c.Menu;
  }
}

TEST(MenuTable, ProgramAndBankListsStartAsPlaceholders) {
  CFreshMenus menus;
  CUIMenuResource& res = menus.Res;
  // Each base is a menu of eight entries, and the lists behind them have the ids base + 1 to base
  // + 8. Together the eight lists of one base cover the values 0 to 127.
  for (int32_t base : {10040, 10050, 10060}) {
    for (int32_t j = 1; j <= 8; ++j) {
      ASSERT_TRUE(res.SelectMenu(base + j)) << base + j;
      int32_t n = 0;
      for (int32_t i = res.FirstRecord(); i >= 0; i = res.NextRecord(), ++n) {
        // Values run on from one list to the next. The fifth record of the third list has j = 3
        // and n = 4, which gives 16 * 2 + 4 = 36, and the last record of the eighth list gives 16
        // * 7 + 15 = 127.
        const int32_t value = 16 * (j - 1) + n;
        char text[32];
        // The text counts from 1 while the value counts from 0, so value 36 reads "037-(empty)".
        // The zero padding keeps the number three digits wide. The bank lists follow the same
        // rule, although their parent entries are labelled from 0.
        std::snprintf(text, sizeof(text), "%03d-(empty)", value + 1);
        EXPECT_EQ(menus[i].CommandValue, value);
        EXPECT_STREQ(menus[i].Text, text);
        // The short text is empty here and does not repeat the placeholder, unlike the listed
        // items that have no suffix.
        EXPECT_STREQ(menus[i].ShortText, "");
      }
      // Each list has to be full, since the next one starts its values exactly 16 higher.
      EXPECT_EQ(n, 16);
    }
  }
  // This menu is a single list of 16 and not a tree, so its values are simply 0 to 15.
  ASSERT_TRUE(res.SelectMenu(10070));
  int32_t n = 0;
  for (int32_t i = res.FirstRecord(); i >= 0; i = res.NextRecord(), ++n) EXPECT_EQ(menus[i].CommandValue, n);
  EXPECT_EQ(n, 16);
  // FindRecord takes a position that starts at 1. Position 16 is therefore the last record, with
  // value 15 and the number 016 in its text.
  EXPECT_STREQ(menus[res.FindRecord(10070, 16)].Text, "016-(empty)");
}

TEST(MenuTable, LayoutIsConsistent) {
  CFreshMenus menus;
  CUIMenuResource& res = menus.Res;
  // Record 0 belongs to no menu. A menu id of 0 marks an unused record, and the used ones start at
  // index 1.
  EXPECT_EQ(menus[0].MenuId, 0);
  // Finds the last used record by moving on while the next one has a menu id. The index is tested
  // against the table size before the record is read, so a completely full table would also end
  // the loop correctly.
  int32_t last = 0;
  while (last + 1 < kMenuTableSize && menus[last + 1].MenuId != 0) ++last;
  // Guards the checks below. If an unused record appeared early, `last` would be small and the
  // loop over the used records would pass after looking at very few of them.
  EXPECT_GT(last, 1000);
  // After the first unused record no used one may follow. This shows that the used records form
  // one block without gaps, so the loop from 1 to `last` reaches all of them.
  for (int32_t i = last + 1; i < kMenuTableSize; ++i) EXPECT_EQ(menus[i].MenuId, 0) << i;
  for (int32_t i = 1; i <= last; ++i) {
    const MenuItemRecord& r = menus[i];
    // Covers the records of every menu, including those that no other test here walks through.
    EXPECT_EQ(r.RecordIndex, i);
    // Every entry opens a menu that exists, and the texts are terminated.
    if (r.Kind == kMenuKindSubmenu) {
      // Selecting a menu fails when the table has no record for its id, so this finds an entry
      // that leads nowhere. Changing the walker's selection does no harm, because the loop goes by
      // table index.
      EXPECT_TRUE(res.SelectMenu(r.SubmenuId)) << "record " << i;
    }
    // The search is limited to the size of the array. A string function such as strlen would read
    // past the end of a text that has no terminator, which is the very case this line looks for.
    EXPECT_NE(std::memchr(r.Text, '\0', sizeof(r.Text)), nullptr);
    EXPECT_NE(std::memchr(r.ShortText, '\0', sizeof(r.ShortText)), nullptr);
  }
}
