/*
 * Produces the starting contents of the menu table and hands a separate copy to each new
 * CMenuTable. A compact constant list of rows is played through CMenuTableBuilder, which turns the
 * rows into fixed-size records, and AddRuleMenus then appends the menus whose values and texts can
 * be computed. Both feed the same builder, so its write index and current menu are shared state
 * and the order of calls decides the order of records. Submenu entries name their target by id
 * alone, so a menu may be listed before or after the entry that opens it, but the two ids must
 * agree.
 */
#include "params/menus/menu_table.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// One line of the readable source of the table: a menu header followed by its
// records in position order.
enum MenuSourceKind : int32_t { kSourceMenu, kSourceItem, kSourceSeparator, kSourceSubmenu };

// A row of the source list. The maker functions below fill it by position in a braced list, so a
// change to the field order has to be made in each of them as well. The texts are pointers to
// string literals; the builder copies the characters into the records, and the finished table no
// longer refers to the rows.
struct MenuSource {
  int32_t Kind;
  int32_t Value;  // menu id of a header, command value of an item, submenu id of an entry
  const char* Text;
  // What GetShortText later returns for an item. It may be empty, as for "OFF" in menu 110, and a
  // caller then can't tell the result from that of a value the menu doesn't have.
  const char* ShortText;
  uint8_t Checked;
};

// A header row makes no record itself. It sets the menu id for the rows after it, up to the next
// header, so a row moved across a header changes its menu. A header without rows would leave no
// trace in the table, and looking up its id would find nothing. The id must not be 0, which marks
// the end of the used records.
constexpr MenuSource Menu(int32_t id) { return {kSourceMenu, id, "", "", 0}; }
// The label doubles as the short text. This form suits items whose label is short enough to be
// shown as the current value too.
constexpr MenuSource Item(int32_t value, const char* text) { return {kSourceItem, value, text, text, 0}; }
// For items whose label only makes sense inside its submenu: "Pitch" in menu 1211 has the short
// text "Pitch 2", which still tells the oscillators apart when it is shown without the menu around
// it.
constexpr MenuSource Item(int32_t value, const char* text, const char* shortText) {
  return {kSourceItem, value, text, shortText, 0};
}
// An item that starts with its check mark set, as value 0 of menu 312 does. The mark is only the
// initial state; SetItemCheck can move it later in a table's own copy.
constexpr MenuSource Checked(int32_t value, const char* text) { return {kSourceItem, value, text, text, 1}; }
// The 0 here is a filler and never reaches a record, because AddSeparator takes no value. A
// separator still uses up a position, so adding or removing one shifts the positions of the rows
// after it in the same menu, and with them the numbers that FindRecord, SetItemText and
// SetItemCheck expect.
constexpr MenuSource Sep() { return {kSourceSeparator, 0, "", "", 0}; }
// The text comes first and the id second, the reverse of Item. The id must belong to a menu in the
// list or in AddRuleMenus. With an id that has no records the entry would still be there, but the
// searches through it would find no values.
constexpr MenuSource Sub(const char* text, int32_t submenu) { return {kSourceSubmenu, submenu, text, text, 0}; }

// Menus listed record by record. Stored texts are kept exactly as the menus
// have always shown them (e.g. "EG1time" for all four envelopes).
constexpr MenuSource kMenuSource[] = {
    Menu(1), Item(50, "Property editor"), Item(51, "Delete"), Sep(), Item(56, "Paste"), Sep(), Item(52, "Picture"),
        Sep(), Sub("Value controllers", 400), Sub("Buttons", 401), Sub("Text fields", 402), Sub("Selection", 403),
        Sep(), Sub("Special buttons", 404), Sub("Meta objects", 405), Sub("Dialog objects", 406),
        Sub("Display objects", 407), Sep(), Item(49, "Design mode"),
    Menu(400), Item(1, "Knob (big)"), Item(2, "Knob (small)"), Item(3, "Slider (big)"), Item(4, "Slider (small)"),
        Item(7, "Spin field"), Item(5, "Text field"), Item(14, "Modulation wheel"), Item(54, "Tempo bpm"),
    Menu(401), Item(6, "Button 0"), Item(42, "Button 1 (On/Off)"), Item(43, "Button 2 (Control)"),
        Item(44, "Button 3 (Edit)"), Item(45, "Button 4 (Punch)"), Item(19, "8D Button"), Item(20, "Matrix Button"),
        Item(21, "Part Button"), Item(22, "Wave Button"), Item(23, "Mono Button"), Item(46, "Pic Button"),
        Item(47, "Arp Button"),
    Menu(402), Item(8, "Edit field"), Item(9, "Edit field (big)"), Item(28, "Info field"),
        Item(29, "Big Info field"),
    Menu(403), Item(11, "Selection (std)"), Item(12, "Selection (edit)"),
    Menu(404), Item(24, "Open project"), Item(25, "Save project"), Item(26, "Save program"),
        Item(34, "Panic button"), Item(35, "Question mark"), Item(36, "WR: Stop"), Item(37, "WR: Pause"),
        Item(38, "WR: Record"),
    Menu(405), Item(53, "8D Access"), Item(17, "Wave editor"), Item(30, "Sequencer ctrl"),
        Item(31, "Step Sequencer"), Item(32, "Song Sequencer"), Item(33, "Keyboard"), Item(48, "Partial editor"),
    Menu(406), Item(18, "Dialog"), Item(39, "Dialog save"), Item(40, "Dialog cancel"), Item(57, "About box"),
    Menu(407), Item(27, "Level meter"),
    Menu(2), Item(52, "Modulation"), Sep(), Item(53, "MIDI learn"), Item(54, "MIDI forget"),
    Menu(4), Item(53, "MIDI learn"), Item(54, "MIDI forget"),
    Menu(3), Sub("Colors (normal)", 500), Sub("Colors (invers)", 501), Sep(),
    Menu(500), Item(0, "RGB (standard)"), Item(1, "RBG"), Item(2, "GBR"), Item(3, "GRB"), Item(4, "BGR"),
        Item(5, "BRG"), Item(6, "Black&White"), Item(7, "Red&White"), Item(8, "Green&White"), Item(9, "Blue&White"),
    Menu(501), Item(10, "invers RGB"), Item(11, "invers RBG"), Item(12, "invers GBR"), Item(13, "invers GRB"),
        Item(14, "invers BGR"), Item(15, "invers BRG"), Item(16, "invers Black&White"),
    Menu(280), Item(1, "Load bank..."), Item(2, "Save bank..."), Sub("New bank...", 510), Sep(),
        Item(9, "Load project..."), Item(10, "Save project..."), Sep(), Item(3, "Load preset..."),
        Item(4, "Save preset..."), Sep(), Item(5, "Copy preset"), Sep(), Item(6, "Paste preset"),
        Item(14, "Paste 8D setting"), Item(13, "Paste Modmatrix"), Sep(), Sub("New preset...", 511), Sep(),
        Item(12, "Convert to profiKIVO"), Sep(), Item(8, "Randomize"), Sep(), Item(11, "Wave recorder"),
    Menu(510), Item(20, "profiKIVO"), Item(21, "microKIVO"), Item(22, "specKIVO"), Item(23, "fmKIVO"),
        Item(24, "formanKIVO"), Item(25, "waveKIVO"), Item(26, "anaKIVO"),
    Menu(511), Item(40, "profiKIVO"), Item(41, "microKIVO"), Item(42, "specKIVO"), Item(43, "fmKIVO"),
        Item(44, "formanKIVO"), Item(45, "waveKIVO"), Item(46, "anaKIVO"),
    Menu(100), Item(0, "Sawtooth"), Item(1, "Parabolic"), Item(2, "Square"), Item(3, "Triangle"), Item(4, "Sine"),
        Sub("Formant", 1000), Sub("Vocal", 1001), Sub("Partial", 1002), Sub("ResoPulse", 1003), Sub("Slope", 1004),
        Sub("NegSlope", 1005), Sep(), Item(64, "Custom wave"), Item(65, "Sample"),
    Menu(1000), Item(5, "Formant 1"), Item(6, "Formant 2"), Item(7, "Formant 3"), Item(8, "Formant 4"),
        Item(9, "Formant 5"), Item(10, "Formant 6"), Item(11, "Formant 7"), Item(12, "Formant 8"),
        Item(13, "Formant 9"), Item(14, "Formant 10"), Item(15, "Formant 11"), Item(16, "Formant 12"),
    Menu(1001), Item(17, "VocSource"), Item(18, "VocFilter"), Item(19, "Vocal A"), Item(20, "Vocal E"),
        Item(21, "Vocal I"), Item(22, "Vocal O"), Item(23, "Vocal U"),
    Menu(1002), Item(24, "Add 3"), Item(25, "Add 5"), Item(26, "Octave"), Item(27, "Quint"), Item(28, "Prime 1"),
        Item(29, "Prime 2"), Item(30, "not Prime"),
    Menu(1003), Item(31, "ResoPulse 1"), Item(32, "ResoPulse 2"), Item(33, "ResoPulse 3"), Item(34, "ResoPulse 4"),
        Item(35, "ResoPulse 5"), Item(36, "ResoPulse 6"), Item(37, "ResoPulse 7"), Item(38, "ResoPulse 8"),
        Item(39, "ResoPulse 9"), Item(40, "ResoPulse10"), Item(41, "ResoPulse11"), Item(42, "ResoPulse12"),
    Menu(1004), Item(43, "Slope 1"), Item(44, "Slope 2"), Item(45, "Slope 3"), Item(46, "Slope 4"),
        Item(47, "Slope 5"), Item(48, "Slope 6"), Item(49, "Slope 7"), Item(50, "Slope 8"), Item(51, "Slope 9"),
        Item(52, "Slope 10"), Item(53, "Slope 11"), Item(54, "Slope 12"),
    Menu(1005), Item(55, "NegSlope 1"), Item(56, "NegSlope 2"), Item(57, "NegSlope 3"), Item(58, "NegSlope 4"),
        Item(59, "NegSlope 5"), Item(60, "NegSlope 6"), Item(61, "NegSlope 7"), Item(62, "NegSlope 8"),
        Item(63, "NegSlope 9"),
    Menu(110), Item(0, "OFF", ""), Sep(), Item(1, "Keytrack", "Key"), Item(2, "Pitch"), Item(3, "Velocity", "Velo"),
        Item(4, "Aftertouch", "AfterT"), Item(13, "ModWheel", "MWheel"), Item(14, "Pitchbend", "Bender"),
        Item(20, "Sequ.Control", "Sequ."), Item(35, "Key alternate", "Alt"), Item(36, "Key random", "Rand"), Sep(),
        Sub("Envelope", 1200), Sub("EG*Velocity", 1201), Sub("LFO", 1202), Sub("MultiEnvelope", 1203),
        Sub("MEnv*Velocity", 1204),
    Menu(1200), Item(5, "EG 1"), Item(6, "EG 2"), Item(7, "EG 3"), Item(8, "EG 4"),
    Menu(1201), Item(15, "EG 1*Vel"), Item(22, "EG 2*Vel"), Item(23, "EG 3*Vel"), Item(24, "EG 4*Vel"),
    Menu(1202), Item(9, "LFO 1"), Item(10, "LFO 2"), Item(11, "LFO 3"), Item(12, "LFO 4"),
        Item(16, "LFO 1*EG 2", "lfo1*EG2"), Item(17, "LFO 2*ModWheel", "lfo2*MW"),
        Item(18, "LFO 3*Aftertouch", "lfo3*AT"),
    Menu(1203), Item(27, "MEG 1"), Item(28, "MEG 2"), Item(29, "MEG 3"), Item(30, "MEG 4"),
    Menu(1204), Item(31, "MEG 1V"), Item(32, "MEG 2V"), Item(33, "MEG 3V"), Item(34, "MEG 4V"),
    Menu(120), Item(0, "Pitch"), Sep(), Sub("Oscillator 1", 1210), Sub("Oscillator 2", 1211),
        Sub("Oscillator 3", 1212), Sub("Spectrum Osc", 1213), Sep(), Sub("Mixer", 1214), Sub("Filter 1", 1215),
        Sub("Filter 2", 1216), Sub("Formant filter", 1217), Sub("Terrain", 1228), Sep(), Sub("Amplifier", 1218),
        Sub("EG", 1219), Sub("LFO", 1224), Sep(), Sub("WaveDelay", 1225), Sub("Shaper", 1226), Sep(),
        Sub("Modulation", 1227),
    Menu(1210), Item(1, "Pitch", "Pitch 1"), Item(2, "WM", "WM 1"),
    Menu(1211), Item(3, "Pitch", "Pitch 2"), Item(4, "WM", "WM 2"), Item(5, "FM", "FM 2"),
    Menu(1212), Item(6, "Pitch", "Pitch 3"), Item(7, "FM", "FM 3"),
    Menu(1213), Item(55, "Pitch", "Pitch S"), Item(56, "Detune"), Item(57, "Spectrum 1", "Spec 1"),
        Item(84, "Spectrum 2", "Spec 2"), Item(82, "Morph"),
    Menu(1214), Item(8, "Input 1 level", "Mix 1"), Item(9, "Input 2 level", "Mix 2"),
        Item(10, "Input 3 level", "Mix 3"), Sep(), Item(11, "Input 4 level", "Mix 4"),
        Item(12, "Input 5 level", "Mix 5"),
    Menu(1215), Item(13, "Cutoff", "Cutoff 1"), Item(14, "Resonance", "Reso 1"), Sep(), Item(15, "Shift", "Shift 1"),
        Item(16, "Drive", "Drive 1"),
    Menu(1216), Item(41, "Cutoff", "Cutoff 2"), Item(42, "Resonance", "Reso 2"), Sep(), Item(43, "Shift", "Shift 2"),
        Item(44, "Drive", "Drive 2"),
    Menu(1217), Item(40, "Depth", "FFDepth"), Sep(), Item(31, "Frequency 1", "FF Frq1"),
        Item(32, "Frequency 2", "FF Frq2"), Item(33, "Frequency 3", "FF Frq3"), Sep(),
        Item(34, "Resonance 1", "FF Res1"), Item(35, "Resonance 2", "FF Res2"), Item(36, "Resonance 3", "FF Res3"),
        Sep(), Item(37, "Level 1", "FF Lvl1"), Item(38, "Level 2", "FF Lvl2"), Item(39, "Level 3", "FF Lvl3"),
    Menu(1228), Item(87, "TCutoff"), Item(88, "TReson"), Item(89, "TMorph"),
    Menu(1218), Item(22, "Volume"), Item(23, "Panning", "Pan"), Item(77, "Overdrive", "Overdr"),
        Item(83, "Crossfade", "XFade"),
    Menu(1219), Item(24, "EG 1..4 all times", "Time"), Sep(), Sub("EG 1", 1220), Sub("EG 2", 1221),
        Sub("EG 3", 1222), Sub("EG 4", 1223),
    Menu(1220), Item(25, "All times", "EG1time"), Item(58, "Attack", "EG1 A"), Item(59, "Decay", "EG1 D"),
        Item(26, "Sustain", "EG1 S"), Item(60, "Release", "EG1 R"),
    Menu(1221), Item(27, "All times", "EG1time"), Item(61, "Attack", "EG2 A"), Item(62, "Decay", "EG2 D"),
        Item(28, "Sustain", "EG2 S"), Item(63, "Release", "EG2 R"),
    Menu(1222), Item(64, "All times", "EG1time"), Item(65, "Attack", "EG3 A"), Item(66, "Decay", "EG3 D"),
        Item(67, "Sustain", "EG3 S"), Item(68, "Release", "EG3 R"),
    Menu(1223), Item(69, "All times", "EG1time"), Item(70, "Attack", "EG4 A"), Item(71, "Decay", "EG4 D"),
        Item(72, "Sustain", "EG4 S"), Item(73, "Release", "EG4 R"),
    Menu(1224), Item(29, "LFO 1 rate", "lfo1 rate"), Item(30, "LFO 2 rate", "lfo2 rate"),
        Item(74, "LFO 3 rate", "lfo3 rate"), Item(75, "LFO 4 rate", "lfo4 rate"), Sep(),
        Item(78, "LFO 1 level", "lfo1 lvl"), Item(79, "LFO 2 level", "lfo2 lvl"),
        Item(80, "LFO 3 level", "lfo3 lvl"), Item(81, "LFO 4 level", "lfo4 lvl"),
    Menu(1225), Item(18, "Input level", "WD lvl"), Item(19, "Pitch", "WD pitch"), Item(20, "Cutoff", "WD cut"),
        Item(21, "Resonance", "WD reso"),
    Menu(1226), Item(17, "Input level", "SH lvl"),
    Menu(1227), Item(45, "Amount 11", "Amnt 11"), Item(46, "Amount 12", "Amnt 12"), Item(47, "Amount 13", "Amnt 13"),
        Item(48, "Amount 14", "Amnt 14"), Item(49, "Amount 15", "Amnt 15"), Sep(), Item(50, "Amount 16", "Amnt 16"),
        Item(51, "Amount 17", "Amnt 17"), Item(52, "Amount 18", "Amnt 18"), Item(53, "Amount 19", "Amnt 19"),
        Item(54, "Amount 20", "Amnt 20"),
    Menu(312), Checked(0, "none"), Sep(), Item(1, "8D 1-X"), Item(2, "8D 1-Y"), Item(3, "8D 2-X"), Item(4, "8D 2-Y"),
        Item(5, "8D 3-X"), Item(6, "8D 3-Y"), Item(7, "8D 4-X"), Item(8, "8D 4-Y"),
    Menu(313), Item(0, "Vocal A"), Item(1, "Vocal E"), Item(2, "Vocal I"), Item(3, "Vocal O"), Item(4, "Vocal U"),
        Item(5, "not used"), Item(6, "not used"), Item(7, "not used"), Item(8, "not used"), Item(9, "not used"),
        Item(10, "not used"), Item(11, "not used"), Item(12, "not used"), Item(13, "not used"), Item(14, "not used"),
        Item(15, "no filter"),
    Menu(314), Item(0, "no cat"), Item(1, "Bass"), Item(2, "Lead"), Item(3, "Pad"), Item(4, "Keys"),
        Item(5, "Organ"), Item(6, "Vocal"), Item(7, "Atmo"), Item(8, "Drum"), Item(9, "String"), Item(10, "Brass"),
        Item(11, "Loop"), Item(12, "Inharmonic"), Item(13, "FX"),
    Menu(318), Item(0, "one shot"), Item(1, "loop"),
    Menu(320), Item(0, "open"), Item(1, "remove"),
    Menu(130), Item(0, "Sine"), Item(1, "Tri"), Item(2, "Square"), Item(3, "RmpUp"), Item(4, "RmpDn"),
        Item(5, "S&H"), Item(6, "Rand"),
    Menu(140), Item(0, "24dB LP I"), Item(6, "24dB LP II"), Item(7, "18dB LP"), Item(4, "12dB LP"), Sep(),
        Item(1, "24dB HP"), Item(5, "12dB HP"), Sep(), Item(2, "12dB Band"), Item(3, "12dB Notch"),
    Menu(141), Item(0, "Peak filter"), Item(1, "Notch filter"),
    Menu(150), Item(0, "Key trigger"), Item(1, "Key reset"), Item(2, "Key single"), Sep(), Item(3, "LFO 1"),
        Item(4, "LFO 2"), Item(5, "LFO 3"), Item(6, "LFO 4"),
    Menu(160), Item(0, "1 / 1"), Item(1, "1 / 2"), Item(2, "1 / 4"),
    Menu(170), Item(0, "none"), Item(1, "15 bit"), Item(2, "14 bit"), Item(3, "13 bit"), Item(4, "12 bit"),
        Item(5, "11 bit"), Item(6, "10 bit"), Item(7, "9 bit"), Item(8, "8 bit"), Item(9, "7 bit"),
        Item(10, "6 bit"), Item(11, "5 bit"), Item(12, "4 bit"), Item(13, "3 bit"), Item(14, "2 bit"),
        Item(15, "1 bit"),
    Menu(180), Item(0, "Part"), Item(1, "MIDI"), Item(2, "Voice"), Item(3, "Key"), Item(4, "MIDI R"),
    Menu(322), Item(0, "unison off"), Item(1, "mono unison"), Item(2, "2/voice"), Item(3, "3/voice"),
        Item(4, "4/voice"), Item(5, "5/voice"), Item(6, "6/voice"), Item(7, "7/voice"), Item(8, "8/voice"),
    Menu(190), Item(0, "6 Osc"), Item(1, "6 Osc 1:2"), Item(2, "6 Osc 1:2:3"),
        Item(3, "6 Osc 1:2:3:4:5:6", "1:2:3:4:5:6"), Item(4, "4 Osc 1:2"), Item(5, "3 Osc"), Item(6, "2 Osc"),
        Item(7, "2 Osc 1:2"), Item(8, "1 Osc"), Item(9, "6 Osc Major"), Item(10, "6 Osc Minor"),
    Menu(200), Item(0, "Phaser"), Item(1, "Flanger"), Item(2, "Chorus"),
    Menu(220), Item(0, "Distortion"), Item(1, "Soft distortion", "Soft"), Item(2, "Tape distortion", "Tape"),
        Item(3, "Tube distortion", "Tube"),
    Menu(210), Item(0, "Stereo delay", "Stereo dly"), Item(1, "Mono delay", "Mono dly"),
        Item(2, "Cross delay", "Cross dly"),
    Menu(230), Item(0, "Custom"), Sep(), Item(1, "Shape 2"), Item(2, "Shape 3"), Item(3, "Shape 4"),
        Item(4, "Shape 5"), Item(5, "Shape 6"), Item(6, "Shape 7"), Item(7, "FM 1"), Item(8, "FM 2"),
        Item(9, "FM 3"), Item(10, "FM 4"), Item(11, "FM 5"), Item(12, "FM 6"), Item(13, "Free 1"),
        Item(14, "Free 2"), Item(15, "Free 3"),
    Menu(270), Item(0, "(open)", ""), Sep(), Item(1, "Oscillator 1", "Osc 1"), Item(2, "Oscillator 2", "Osc 2"),
        Item(3, "Oscillator 3", "Osc 3"), Sep(), Sub("Sample Osc 1", 1230), Sub("Sample Osc 2", 1231),
        Sub("Sample Osc 3", 1232), Sep(), Item(11, "Oscillator 1 subharmonic", "Subosc"),
        Item(16, "Spectrum oscillator", "SpecOsc"), Item(20, "Spectrum oscillator A", "SOsc A"),
        Item(21, "Spectrum oscillator B", "SOsc B"), Item(4, "White noise", "White"), Item(5, "Pink noise", "Pink"),
        Sep(), Item(7, "Mixer"), Item(17, "Mixer (hidamp)", "Mix d"), Item(14, "Submix 1-3", "Mix 1-3"),
        Item(15, "Submix 4-5", "Mix 4-5"), Sep(), Item(9, "Filter 1"), Item(13, "Filter 2"),
        Item(12, "Formant filter", "Formant"), Item(18, "Terrain filter", "Terrain"), Sep(),
        Item(10, "WaveDelay", "WDelay"), Item(6, "Ringmodulator", "RingMod"), Item(19, "VCA"), Item(8, "Shaper"),
        Sep(), Sub("Modulators", 1233),
    Menu(1230), Item(1, "Osc 1 (mono)", "Osc 1"), Item(42, "Osc 1 (left)", "Osc 1L"),
        Item(43, "Osc 1 (right)", "Osc 1R"),
    Menu(1231), Item(2, "Osc 2 (mono)", "Osc 2"), Item(44, "Osc 2 (left)", "Osc 2L"),
        Item(45, "Osc 2 (right)", "Osc 2R"),
    Menu(1232), Item(3, "Osc 3 (mono)", "Osc 3"), Item(46, "Osc 3 (left)", "Osc 3L"),
        Item(47, "Osc 3 (right)", "Osc 3R"),
    Menu(1233), Item(30, "MEG1"), Item(31, "MEG2"), Item(32, "MEG3"), Item(33, "MEG4"), Sep(), Item(34, "EG1"),
        Item(35, "EG2"), Item(36, "EG3"), Item(37, "EG4"), Sep(), Item(38, "LFO1"), Item(39, "LFO2"),
        Item(40, "LFO3"), Item(41, "LFO4"), Sep(),
    Menu(240), Item(0, "Last key", "Last"), Item(1, "Low key", "Low"), Item(2, "High key", "High"),
    Menu(250), Item(0, "Glide"), Item(1, "Glissando"),
    Menu(260), Item(0, "normal"), Item(1, "fingered"),
    Menu(316), Item(0, "Velocity"), Item(1, "Controller"),
    Menu(271), Item(0, "Channel 1", "1"), Item(1, "Channel 2", "2"), Item(2, "Channel 3", "3"),
        Item(3, "Channel 4", "4"), Item(4, "Channel 5", "5"), Item(5, "Channel 6", "6"), Item(6, "Channel 7", "7"),
        Item(7, "Channel 8", "8"), Item(8, "Channel 9", "9"), Item(9, "Channel 10", "10"),
        Item(10, "Channel 11", "11"), Item(11, "Channel 12", "12"), Item(12, "Channel 13", "13"),
        Item(13, "Channel 14", "14"), Item(14, "Channel 15", "15"), Item(15, "Channel 16", "16"),
    Menu(315), Item(0, "KIVO"), Item(1, "MIDI Channel 1", "MIDI ch 1"), Item(2, "MIDI Channel 2", "MIDI ch 2"),
        Item(3, "MIDI Channel 3", "MIDI ch 3"), Item(4, "MIDI Channel 4", "MIDI ch 4"),
        Item(5, "MIDI Channel 5", "MIDI ch 5"), Item(6, "MIDI Channel 6", "MIDI ch 6"),
        Item(7, "MIDI Channel 7", "MIDI ch 7"), Item(8, "MIDI Channel 8", "MIDI ch 8"),
        Item(9, "MIDI Channel 9", "MIDI ch 9"), Item(10, "MIDI Channel 10", "MIDI ch 10"),
        Item(11, "MIDI Channel 11", "MIDI ch 11"), Item(12, "MIDI Channel 12", "MIDI ch 12"),
        Item(13, "MIDI Channel 13", "MIDI ch 13"), Item(14, "MIDI Channel 14", "MIDI ch 14"),
        Item(15, "MIDI Channel 15", "MIDI ch 15"), Item(16, "MIDI Channel 16", "MIDI ch 16"),
    Menu(272), Item(0, "0 Voices", "-"), Sep(), Item(1, "1 Voice", "1 v"), Sep(), Item(2, "2 Voices", "2 v"),
        Item(3, "3 Voices", "3 v"), Item(4, "4 Voices", "4 v"), Item(5, "5 Voices", "5 v"),
        Item(6, "6 Voices", "6 v"), Item(7, "7 Voices", "7 v"), Item(8, "8 Voices", "8 v"), Sep(),
        Item(9, "9 Voices", "9 v"), Item(10, "10 Voices", "10 v"), Item(11, "11 Voices", "11 v"),
        Item(12, "12 Voices", "12 v"), Item(16, "16 Voices", "16 v"), Sep(), Item(20, "20 Voices", "20 v"),
        Item(24, "24 Voices", "24 v"), Item(28, "28 Voices", "28 v"), Item(32, "32 Voices", "32 v"),
    Menu(273), Item(0, "no split", "nosplit"), Sep(), Sub("Octave C-1", 1100), Sub("Octave C0", 1101),
        Sub("Octave C1", 1102), Sub("Octave C2", 1103), Sub("Octave C3", 1104), Sub("Octave C4", 1105),
        Sub("Octave C5", 1106), Sub("Octave C6", 1107),
    Menu(317), Sub("Octave C-2", 1299), Sub("Octave C-1", 1300), Sub("Octave C0", 1301), Sub("Octave C1", 1302),
        Sub("Octave C2", 1303), Sub("Octave C3", 1304), Sub("Octave C4", 1305), Sub("Octave C5", 1306),
        Sub("Octave C6", 1307), Sub("Octave C7", 1308), Sub("Octave C8", 1309),
    Menu(274), Item(0, "+/-0"), Item(1, "+/-1"), Item(2, "+/-2"), Item(3, "+/-3"), Item(5, "+/-5"), Item(7, "+/-7"),
        Item(12, "+/-12"), Item(24, "+/-24"), Item(36, "+/-36"),
    Menu(275), Item(0, "96000 Hz"), Item(1, "88200 Hz"), Item(2, "48000 Hz"), Item(3, "44100 Hz"),
        Item(4, "32000 Hz"), Item(5, "22050 Hz"),
    Menu(276), Item(0, "Mid-size", ""), Item(1, "Dark", ""), Item(2, "Large", ""), Item(3, "Taj Mahal 1", ""),
        Item(4, "Taj Mahal 2", ""), Item(5, "Concert", ""), Item(6, "Small", ""), Item(7, "Bathroom", ""),
        Item(8, "ShoeBox", ""), Item(9, "Forever", ""), Item(10, "Room 1", ""), Item(11, "Room 2", ""),
        Item(12, "Phased", ""), Item(13, "Hall 1", ""), Item(14, "Hall 2", ""), Item(15, "Lex 1", ""),
        Item(16, "Lex 2", ""), Item(17, "Bright", ""), Item(18, "Small room", ""), Item(19, "Warehouse", ""),
        Item(20, "QRS", ""), Item(21, "Empty", ""), Item(22, "Great gate", ""), Item(23, "Shakey", ""),
    Menu(277), Item(0, "Light", ""), Item(1, "Detuned", ""), Item(2, "Deep 1", ""), Item(3, "Deep 2", ""),
        Item(4, "Box 1", ""), Item(5, "Box 2", ""), Item(6, "Leslie", ""), Item(7, "Slow", ""),
        Item(8, "Fast&Light", ""), Item(9, "Feedback 1", ""), Item(10, "Feedback 2", ""), Item(11, "Dry 1", ""),
        Item(12, "Dry 2", ""), Item(13, "Dry&Deep", ""), Item(14, "Warm", ""), Item(15, "Strange 1", ""),
        Item(16, "Strange 2", ""), Item(17, "Destruct 1", ""), Item(18, "Destruct 2", ""), Item(19, "Echo 1", ""),
        Item(20, "Echo 2", ""), Item(21, "Room 1", ""), Item(22, "Room 2", ""), Item(23, "Cute", ""),
    Menu(278), Item(51, "Copy spectrum"), Item(52, "Paste spectrum"), Sep(), Item(53, "Make peaks"),
        Item(54, "Make notches"), Sep(), Item(55, "Randomize"), Item(56, "Randomize all"), Sep(),
        Item(1, "String body"), Item(2, "Combo"), Item(3, "Resonant"), Item(4, "Multiband"), Item(5, "HighLow"),
        Item(6, "Metallica"), Item(7, "Dark side"), Item(8, "Unreal"), Item(9, "Fancy"), Item(10, "Peak&Valley"),
        Item(11, "Vocal A"), Item(12, "Vocal E"), Item(13, "Vocal I"), Item(14, "Vocal O"), Item(15, "Vocal U"),
    Menu(279), Item(0, "Master"), Item(1, "Out 2"), Item(2, "Out 3"), Item(3, "Out 4"), Item(4, "Out 5"),
        Item(5, "Out 6"), Item(6, "Out 7"), Item(7, "Out 8"),
    Menu(300), Item(1000, "Gate time 100%"), Item(1001, "Gate time 75%"), Item(1002, "Gate time 50%"),
        Item(1003, "Gate time 25%"), Sep(), Item(0, "single Note"), Sep(), Sub("Maj", 1010), Sub("min", 1011),
        Sub("sus4", 1012), Sub("Maj(-5)", 1013), Sub("min(-5)", 1014), Sub("Maj(+5)", 1015), Sub("add2", 1016),
        Sep(), Sub("Maj6", 1017), Sub("min6", 1018), Sub("dim7", 1019), Sub("7", 1020), Sub("m7", 1021),
        Sub("7sus4", 1022), Sub("7(-5)", 1023), Sub("7(+5)", 1024), Sub("m7(-5)", 1025), Sub("Maj7", 1026),
        Sub("mMaj7", 1027),
    Menu(301), Sub("1/32", 1040), Sub("1/16", 1041), Sub("1/8", 1042), Sub("1/4", 1043), Sub("1/2", 1044),
        Sub("1/1", 1045),
    Menu(302), Item(0, "next key"), Sep(), Item(1, "1. key"), Item(2, "2. key"), Item(3, "3. key"),
        Item(4, "4. key"), Item(5, "5. key"), Item(6, "6. key"), Item(7, "7. key"), Item(8, "8. key"),
    Menu(303), Item(0, "none"), Sep(), Item(1, "arpeggio"), Item(2, "arpeggio/hold"), Item(4, "pattern sel"),
        Item(6, "record"),
    Menu(304), Item(1, "1 octaves", "1 oct."), Item(2, "2 octaves", "2 oct."), Item(3, "3 octaves", "3 oct."),
        Item(4, "4 octaves", "4 oct."), Item(5, "5 octaves", "5 oct."), Item(6, "6 octaves", "6 oct."),
        Item(7, "7 octaves", "7 oct."), Item(8, "8 octaves", "8 oct."),
    Menu(305), Sub("1/32", 1070), Sub("1/16", 1071), Sub("1/8", 1072), Sub("1/4", 1073), Sub("1/2", 1074),
        Sub("1/1", 1075), Sub("rhythmic", 1076),
    Menu(1076), Item(18, "R1"), Item(19, "R2"), Item(20, "R3"), Item(21, "R4"), Item(22, "R5"), Item(23, "R6"),
        Item(24, "R7"), Item(25, "R8"),
    Menu(306), Item(0, "up"), Item(1, "down"), Item(2, "alt"), Item(3, "rand"),
    Menu(321), Item(0, "off"), Item(1, "on"), Item(3, "hold"),
    Menu(307), Sub("2 Octaves up", 1080), Sub("1 Octave up", 1081), Sub("Transpose up", 1082), Sep(), Item(0, "0"),
        Sep(), Sub("Transpose down", 1083), Sub("1 Octave down", 1084), Sub("2 Octave down", 1085),
    Menu(1080), Item(24, "+0"), Item(25, "+1"), Item(26, "+2"), Item(27, "+3"), Item(28, "+4"), Item(29, "+5"),
        Item(30, "+6"), Item(31, "+7"), Item(32, "+8"), Item(33, "+9"), Item(34, "+10"), Item(35, "+11"),
        Item(36, "+12"),
    Menu(1081), Item(12, "+0"), Item(13, "+1"), Item(14, "+2"), Item(15, "+3"), Item(16, "+4"), Item(17, "+5"),
        Item(18, "+6"), Item(19, "+7"), Item(20, "+8"), Item(21, "+9"), Item(22, "+10"), Item(23, "+11"),
    Menu(1082), Item(0, "+0"), Item(1, "+1"), Item(2, "+2"), Item(3, "+3"), Item(4, "+4"), Item(5, "+5"),
        Item(6, "+6"), Item(7, "+7"), Item(8, "+8"), Item(9, "+9"), Item(10, "+10"), Item(11, "+11"),
    Menu(1083), Item(0, "-0"), Item(-1, "-1"), Item(-2, "-2"), Item(-3, "-3"), Item(-4, "-4"), Item(-5, "-5"),
        Item(-6, "-6"), Item(-7, "-7"), Item(-8, "-8"), Item(-9, "-9"), Item(-10, "-10"), Item(-11, "-11"),
    Menu(1084), Item(-12, "-0"), Item(-13, "-1"), Item(-14, "-2"), Item(-15, "-3"), Item(-16, "-4"), Item(-17, "-5"),
        Item(-18, "-6"), Item(-19, "-7"), Item(-20, "-8"), Item(-21, "-9"), Item(-22, "-10"), Item(-23, "-11"),
    Menu(1085), Item(-24, "-0"), Item(-25, "-1"), Item(-26, "-2"), Item(-27, "-3"), Item(-28, "-4"), Item(-29, "-5"),
        Item(-30, "-6"), Item(-31, "-7"), Item(-32, "-8"), Item(-33, "-9"), Item(-34, "-10"), Item(-35, "-11"),
        Item(-36, "-12"),
    Menu(308), Item(1, "Copy pattern"), Item(2, "Paste pattern"), Item(3, "Clear pattern"), Sep(),
        Item(4, "Shift pattern left"), Item(5, "Shift pattern right"), Sep(), Sub("Randomize pattern", 1086),
    Menu(1086), Item(6, "Steps"), Item(7, "Steps & Controls"), Item(8, "Rhythm"), Item(9, "Mute"),
        Item(10, "Gate times"), Item(11, "Arpeggio keys"), Item(12, "All parameters"),
    Menu(309), Item(0, "1/4"), Item(1, "1/2"), Item(2, "1"), Item(3, "2"), Item(4, "4"),
    Menu(399), Item(0, "Help..."), Item(1, "Kadero on the web..."), Item(2, "KIVO website..."), Sep(),
        Item(3, "About KIVO..."),
    Menu(10040), Sub("Program 1-16", 10041), Sub("Program 17-32", 10042), Sub("Program 33-48", 10043),
        Sub("Program 49-64", 10044), Sub("Program 65-80", 10045), Sub("Program 81-96", 10046),
        Sub("Program 97-112", 10047), Sub("Program 113-128", 10048),
    Menu(10050), Sub("Bank 0-15", 10051), Sub("Bank 16-31", 10052), Sub("Bank 32-47", 10053),
        Sub("Bank 48-63", 10054), Sub("Bank 64-79", 10055), Sub("Bank 80-95", 10056), Sub("Bank 96-111", 10057),
        Sub("Bank 112-127", 10058),
    Menu(10060), Sub("Program 1-16", 10061), Sub("Program 17-32", 10062), Sub("Program 33-48", 10063),
        Sub("Program 49-64", 10064), Sub("Program 65-80", 10065), Sub("Program 81-96", 10066),
        Sub("Program 97-112", 10067), Sub("Program 113-128", 10068),
    Menu(10080), Item(0, "sequ 1", ""), Item(1, "sequ 2", ""), Item(2, "sequ 3", ""), Item(3, "sequ 4", ""),
        Item(4, "sequ 5", ""), Item(5, "sequ 6", ""), Item(6, "sequ 7", ""), Item(7, "sequ 8", ""),
        Item(8, "sequ 9", ""), Item(9, "sequ 10", ""), Item(10, "sequ 11", ""), Item(11, "sequ 12", ""),
        Item(12, "sequ 13", ""), Item(13, "sequ 14", ""), Item(14, "sequ 15", ""), Item(15, "sequ 16", ""),
    Menu(10090), Item(1, "String body"), Item(2, "Combo"), Item(3, "Resonant"), Item(4, "Multiband"),
        Item(5, "HighLow"), Item(6, "Metallica"), Item(7, "Dark side"), Item(8, "Unreal"), Item(9, "Fancy"),
        Item(10, "Peak&Valley"), Item(11, "Vocal A"), Item(12, "Vocal E"), Item(13, "Vocal I"), Item(14, "Vocal O"),
        Item(15, "Vocal U"), Item(16, "[Randomize]"),
    Menu(310), Item(0, "AD"), Item(1, "ADR"), Item(2, "ADSR"), Item(3, "AD1D2R"), Item(4, "16th"), Item(5, "Loop"),
        Sub("Rhythmic...", 1400), Sep(), Item(101, "Copy"), Item(102, "Paste"), Sep(), Item(110, "Load..."),
        Item(111, "Save as..."),
    Menu(1400), Item(51, "R1"), Item(52, "R2"), Item(53, "R3"), Item(54, "R4"), Item(55, "R5"), Item(56, "R6"),
        Item(57, "R7"), Item(58, "R8"), Item(59, "R9"), Item(60, "R10"),
    Menu(311), Item(1, "Impulse"), Item(2, "Sawtooth"), Item(3, "Square"), Item(4, "Triangle"), Item(5, "Sine"),
        Sep(), Item(101, "Copy"), Item(102, "Paste"), Item(103, "Paste mirrored"), Sep(), Item(104, "Randomize"),
    Menu(319), Item(0, "Velocity"), Item(1, "Aftertouch"), Item(2, "ModWheel"),
    Menu(101), Item(0, "additive"), Item(1, "walsh"), Item(2, "wavelet"), Item(3, "operator"),
};

// Appends records to a table; every menu's records are written contiguously.
class CMenuTableBuilder {
 public:
  // The builder writes into the caller's array and doesn't own it. The array must have
  // kMenuTableSize elements, since that is the limit Append checks against.
  explicit CMenuTableBuilder(MenuItemRecord* records) : Records(records) {}

  // Call this before adding the records of a menu. Positions restart with each call, so opening
  // the same id a second time would give positions 1, 2 and so on twice, and FindRecord would only
  // reach the earlier record of each pair.
  void BeginMenu(int32_t id) {
    Menu = id;
    Position = 0;
  }
  // Sets just what is particular to an item. Append has already filled in the menu, position, kind
  // and index and zeroed the rest, so the submenu id of an item stays 0.
  void AddItem(int32_t value, const char* text, const char* shortText, uint8_t checked = 0) {
    MenuItemRecord* r = Append(kMenuKindItem);
    // With the table full the item is dropped without a report, and the builder carries on with
    // the next row.
    if (r == nullptr) return;
    r->CommandValue = value;
    r->Checked = checked;
    CopyText(r->Text, text);
    CopyText(r->ShortText, shortText);
  }
  // The returned record needs nothing more, since kind and position are all a separator has. Its
  // command value stays 0, which is harmless to lookups because they compare values only on
  // records of the item kind. Menu 110 shows the effect on positions: "OFF" is 1, the separator 2
  // and "Keytrack" 3.
  void AddSeparator() { Append(kMenuKindSeparator); }
  // The id goes into SubmenuId and not into CommandValue. Searches by value therefore don't match
  // the entry itself but go on into the menu it names, as when value 5 of menu 307 is found as
  // "+5" in menu 1082.
  void AddSubmenu(const char* text, int32_t submenu) {
    MenuItemRecord* r = Append(kMenuKindSubmenu);
    if (r == nullptr) return;
    r->SubmenuId = submenu;
    CopyText(r->Text, text);
    CopyText(r->ShortText, text);
  }

 private:
  // The text is passed as an argument to "%s" and not as the format, because labels may contain a
  // percent sign, as "Gate time 100%" does. At most kMenuTextSize - 1 characters are kept and the
  // result is terminated, so the target must be a buffer of kMenuTextSize bytes.
  static void CopyText(char* dst, const char* src) { std::snprintf(dst, kMenuTextSize, "%s", src); }

  // The one place where records are claimed. It gives out the next free record with its common
  // fields set, or null when the table is full, and callers that write further fields have to test
  // for null.
  MenuItemRecord* Append(int32_t kind) {
    // The table is fixed data that fits; the check only keeps a bad edit from
    // writing past the end.
    if (Next >= kMenuTableSize) return nullptr;
    MenuItemRecord* r = &Records[Next];
    // Clears fields that the given kind doesn't use, so an item has no submenu id and a separator
    // has empty texts. It also wipes the RecordIndex written earlier by CInitialMenuTable, which
    // is why the index is assigned again below.
    std::memset(r, 0, sizeof(*r));
    r->MenuId = Menu;
    // Incremented before use, so the first record of a menu gets position 1.
    r->Position = ++Position;
    r->Kind = kind;
    r->RecordIndex = Next;
    // Advances by one for each record written, and only then. The used records thus fill the array
    // from 1 upwards without a gap, which the menu walks depend on, as they stop at the first
    // record whose MenuId is 0.
    ++Next;
    return r;
  }

  MenuItemRecord* Records;
  // Starts at 1 and leaves record 0 blank. The walks begin at 1 as well, and GetCommand and
  // GetRecord refuse index 0.
  int32_t Next = 1;
  // Inside the class this field hides the function Menu that makes header rows. Until BeginMenu is
  // called it is 0, and a record appended then would carry the id that ends the walks and so hide
  // the records after it.
  int32_t Menu = 0;
  // The number of records the current menu has so far, separators and submenu entries included.
  int32_t Position = 0;
};

// Indexed by key number modulo 12, so entry 0 has to be the C that starts each octave. Black keys
// are named as sharps only.
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// A note item: its key number as the value and "name octave" as the text.
void AddNoteItem(CMenuTableBuilder& b, int32_t key, int32_t octave) {
  char text[kMenuTextSize];
  // The octave comes from the caller and isn't derived from the key. Key 61 with octave 3 gives 61
  // % 12 = 1 and the text "C#3". The key must not be negative, since the remainder would then be a
  // negative index.
  std::snprintf(text, sizeof(text), "%s%d", kNoteNames[key % 12], octave);
  // The builder copies the characters, so the local buffer may go out of scope afterwards.
  b.AddItem(key, text, text);
}

// Program and bank lists: 16 items from `first`, "001-(empty)" style, empty short texts.
void AddProgramPlaceholders(CMenuTableBuilder& b, int32_t first) {
  for (int32_t i = 0; i < 16; ++i) {
    char text[kMenuTextSize];
    // The number in the text counts from 1 while the command value counts from 0. With first = 16
    // the list runs from value 16, "017-(empty)", to value 31, "032-(empty)".
    std::snprintf(text, sizeof(text), "%03d-(empty)", first + i + 1);
    b.AddItem(first + i, text, "");
  }
}

// The menus whose records follow a rule.
void AddRuleMenus(CMenuTableBuilder& b) {
  // Key split octaves opened by menu 273: keys 12 (k + 1) .. 12 (k + 1) + 11, octave k - 1.
  for (int32_t k = 0; k < 8; ++k) {
    // The ids 1100 to 1107 are the ones the octave entries of menu 273 name, so the loop and those
    // entries have to change together.
    b.BeginMenu(1100 + k);
    // For k = 0 this gives keys 12 to 23, named "C-1" to "B-1", and for k = 7 keys 96 to 107,
    // named "C6" to "B6". Because the lowest key is 12, value 0 stays free for "no split" in menu
    // 273, and GetMaxValue(273) is 107.
    for (int32_t n = 0; n < 12; ++n) AddNoteItem(b, 12 * (k + 1) + n, k - 1);
  }
  // Sample key octaves opened by menu 317: keys 12k .. 12k + 11, octave k - 2; the last ends at 127.
  for (int32_t k = 0; k < 11; ++k) {
    // The ids run from 1299 to 1309, again matching the entries of the parent menu, and 1299 is
    // the lowest octave.
    b.BeginMenu(1299 + k);
    // The second condition cuts the last octave short: for k = 10 the keys are 120 to 127, "C8" to
    // "G8", eight notes instead of twelve. Key 60 appears here with k = 5 and above with k = 4,
    // and both name it "C3", so the two menus agree on their octave numbers.
    for (int32_t n = 0; n < 12 && 12 * k + n < 128; ++n) AddNoteItem(b, 12 * k + n, k - 2);
  }
  // Device lists of the driver settings this instrument does not offer.
  for (int32_t id : {10000, 10010}) {
    b.BeginMenu(id);
    // All 33 items share the value 0, so only the position, 1 to 33, tells them apart. A lookup of
    // value 0 returns the first of them, and GetMaxValue gives 0. Code that relabels or checks one
    // of these items has to address it by position, as SetItemText and SetItemCheck do.
    for (int32_t i = 0; i < 33; ++i) b.AddItem(0, "<empty>", "<empty>");
  }
  for (int32_t id : {10020, 10030}) {
    b.BeginMenu(id);
    // Here the values differ, 0 to 31, and each is one less than the item's position. GetMaxValue
    // gives 31 for these two menus.
    for (int32_t i = 0; i < 32; ++i) b.AddItem(i, "<empty>", "<empty>");
  }
  // Program and bank lists opened by menus 10040, 10050 and 10060.
  for (int32_t base : {10040, 10050, 10060}) {
    // Counts from 1 because base itself is the id of the parent menu, which the source list
    // defines with its eight entries. The lists of one parent end at base + 8, below the next
    // parent at base + 10.
    for (int32_t j = 1; j <= 8; ++j) {
      b.BeginMenu(base + j);
      // Each list continues where the one before it stopped: j = 1 covers values 0 to 15, j = 2
      // covers 16 to 31 and j = 8 covers 112 to 127. The values are therefore unique across the
      // eight submenus, and a lookup in the parent menu finds one item for each value from 0 to
      // 127.
      AddProgramPlaceholders(b, 16 * (j - 1));
    }
  }
  b.BeginMenu(10070);
  // A single list with values 0 to 15, shown as "001-(empty)" to "016-(empty)". No submenu entry
  // of the source list names 10070, so it stands alone and isn't part of a larger menu.
  AddProgramPlaceholders(b, 0);
  // Chord inversions opened by menu 300.
  for (int32_t k = 0; k < 7; ++k) {
    // The seven chords of the first group in menu 300, "Maj" to "add2", with ids 1010 to 1016. The
    // order of the entries there fixes which chord each k stands for.
    b.BeginMenu(1010 + k);
    // Three values for each chord, starting at 1 because 0 is "single Note" in menu 300. For k =
    // 3, "Maj(-5)", they are 10, 11 and 12, and the last chord ends at 21. An eighth chord in this
    // loop would take 22 to 24 and the id 1017, which belong to the next loop.
    b.AddItem(3 * k + 1, "base", "base");
    b.AddItem(3 * k + 2, "1.inversion", "1.inversion");
    b.AddItem(3 * k + 3, "2.inversion", "2.inversion");
  }
  for (int32_t j = 0; j < 11; ++j) {
    // The second group, "Maj6" to "mMaj7", has the ids 1017 to 1027 and four items in each menu.
    b.BeginMenu(1017 + j);
    // The numbering goes on at 22, right after the 21 of the first group, and now advances by 4.
    // For j = 3, the entry "7", the values are 34 to 37, and the last chord ends at 65.
    // GetMaxValue(300) is nevertheless 1003, because the gate times in that menu are items as
    // well.
    b.AddItem(22 + 4 * j, "base", "base");
    b.AddItem(23 + 4 * j, "1.inversion", "1.inversion");
    b.AddItem(24 + 4 * j, "2.inversion", "2.inversion");
    b.AddItem(25 + 4 * j, "3.inversion", "3.inversion");
  }
  // Step lengths opened by menu 301.
  for (int32_t k = 0; k < 6; ++k) {
    // The ids 1040 to 1045 follow the entries "1/32" to "1/1" of menu 301.
    b.BeginMenu(1040 + k);
    // Within a length the values rise from triplet over standard to dotted, but the menu lists
    // standard first. For k = 0 the items therefore carry 1, 0 and 2 in that order. StepValue
    // follows the order of the menu and not of the numbers: Down leads from 1 to 0, then to 2, and
    // on to 4, the standard of the next length. The highest value is 17.
    b.AddItem(3 * k + 1, "standard", "standard");
    b.AddItem(3 * k, "triplet", "triplet");
    b.AddItem(3 * k + 2, "dotted", "dotted");
  }
  // Arpeggio clocks opened by menu 305: plain, triplet ("t") and dotted ("-").
  const char* const kLengths[6] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1/1"};
  // The ids 1070 to 1075 must match the entries of menu 305, and the order of kLengths must match
  // the labels of those entries, since k selects both.
  for (int32_t k = 0; k < 6; ++k) {
    b.BeginMenu(1070 + k);
    // One buffer serves both made-up texts. It can be overwritten for the dotted item because
    // AddItem has already copied the triplet text into its record.
    char text[kMenuTextSize];
    // The values are formed as in menu 301, so "1/4" with k = 3 is 10, "1/4t" is 9 and "1/4-" is
    // 11. Together the six menus use 0 to 17, and the items of the "rhythmic" menu 1076 continue
    // from 18. Unlike in menu 301, each text names its length, so the short text identifies the
    // clock without its menu.
    b.AddItem(3 * k + 1, kLengths[k], kLengths[k]);
    std::snprintf(text, sizeof(text), "%st", kLengths[k]);
    b.AddItem(3 * k, text, text);
    std::snprintf(text, sizeof(text), "%s-", kLengths[k]);
    b.AddItem(3 * k + 2, text, text);
  }
}

// The initial table, built from the source once; every CMenuTable starts as
// a copy of it.
struct CInitialMenuTable {
  // The zeros matter beyond tidiness: the unused records behind the last menu keep MenuId 0, and
  // that is the end mark the walks look for.
  MenuItemRecord Records[kMenuTableSize] = {};
  CInitialMenuTable() {
    // Gives an index to the records the builder never touches too, which are record 0 and the
    // unused rest of the array.
    for (int32_t i = 0; i < kMenuTableSize; ++i) Records[i].RecordIndex = i;
    CMenuTableBuilder b(Records);
    // The rows are taken strictly in order, since a record row belongs to the header most recently
    // seen. The order of the rows within a menu becomes the order in which the menu is walked,
    // drawn and stepped through.
    for (const MenuSource& s : kMenuSource) {
      switch (s.Kind) {
        // Only changes the builder's state; the records come from the rows that follow.
        case kSourceMenu: b.BeginMenu(s.Value); break;
        case kSourceItem: b.AddItem(s.Value, s.Text, s.ShortText, s.Checked); break;
        case kSourceSeparator: b.AddSeparator(); break;
        // The row's Value holds the submenu id here, where for an item it holds the command value.
        case kSourceSubmenu: b.AddSubmenu(s.Text, s.Value); break;
        default: break;
      }
    }
    // Uses the same builder, so the computed menus go directly behind the listed ones. If rows
    // added to the source list ever used up the array, the menus appended last would be the first
    // to lose records, beginning with the arpeggio clocks.
    AddRuleMenus(b);
  }
};

// Access goes through a function so that the table is built on the first call, whoever makes it. A
// CMenuTable that is a global object in another source file may be constructed before the
// constants of this one are initialised, and it still gets a finished table.
const CInitialMenuTable& InitialMenuTable() {
  // The language guarantees that a local static is constructed once, even when several threads
  // make the first call together. It is const, so changes are made in the copies and not here.
  static const CInitialMenuTable table;
  return table;
}

// Builds the initial table when the module loads.
const bool kMenuTableBuiltAtLoad = (InitialMenuTable(), true);

}  // namespace

// Each instance receives its own records, so relabelling or checking an item in one table doesn't
// show in another or in the initial table. Copying bytes is enough because the texts lie inside
// the records as character buffers. RecordIndex is copied along and remains right, since each
// record keeps its place in the array.
CMenuTable::CMenuTable() { std::memcpy(Records, InitialMenuTable().Records, sizeof(Records)); }
