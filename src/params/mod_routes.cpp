// The modulation matrix's routes: for a slot's (source, destination) pair,
// which control word the source is read from, which word the result is added
// to or multiplied into, the start value of the product, and how the slot
// amount is scaled into engine units. The pairs follow a few destination
// rows; the entries that depart from their row are listed where they apply.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/dsp_constants.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "platform/shared_word.h"
#include "programs/program.h"

namespace {

namespace VC = VoiceControl;

// The two counts size kSourceWord and kRoutes, which Lookup indexes without a check of its own. A
// new source needs its enum value, its entry in kSourceWord and this count changed together: a
// forgotten entry there would silently become word 0.
constexpr int32_t kSources = 37;
constexpr int32_t kDestinations = 90;
// Lookup gives this word to the side of a route that has nothing to do, so a slot that adds still
// names a multiply word, and the reverse.
constexpr int32_t kNone = VC::kSink;
constexpr int32_t kModSlots = PartParam::kModSlots;

// The modulation sources, as the source list (menu 110) numbers them.
enum Source : int32_t {
  // Off belongs to kAll and to the adder sets, so Lookup returns a route for it as for any source.
  // It is the slot searches and the amount text that treat source 0 as an empty slot.
  kSourceOff = 0,
  kSourceKeytrack = 1,
  kSourcePitch = 2,
  kSourceVelocity = 3,
  kSourceAftertouch = 4,
  kSourceEg1 = 5,  // 5-8: EG 1-4
  kSourceLfo1 = 9,  // 9-12: LFO 1-4
  kSourceModWheel = 13,
  kSourcePitchbend = 14,
  kSourceEg1Velocity = 15,
  kSourceLfo1Eg2 = 16,
  kSourceLfo2ModWheel = 17,
  kSourceLfo3Aftertouch = 18,
  kSourceControl19 = 19,
  kSourceSequencer = 20,
  // Reads the same control word as source 15 but is a number of its own in the sets, so a route
  // can differ: into filter 2 resonance, source 15 scales linearly and this one as kAmountOctaves.
  kSourceEg1VelocityB = 21,
  kSourceEg2Velocity = 22,  // 22-24: EG 2-4 x velocity
  kSourceLfo1Velocity = 25,
  kSourceLfo2Velocity = 26,
  kSourceMeg1 = 27,          // 27-30: MEG 1-4
  kSourceMeg1Velocity = 31,  // 31-34: MEG 1-4 x velocity
  kSourceKeyAlternate = 35,
  kSourceKeyRandom = 36,
};

// The control word each source is read from.
constexpr int32_t kSourceWord[kSources] = {
    0,                     VC::kKeyPitch,         VC::kGlidedPitch,         VC::kVelocity,
    VC::kPressureSmoothed, VC::kEgOut,            VC::kEgOut + 2,           VC::kEgOut + 4,
    VC::kEgOut + 6,        VC::kLfoScaled,        VC::kLfoScaled + 1,       VC::kLfoScaled + 2,
    VC::kLfoScaled + 3,    VC::kModWheel,         VC::kPitchBend,           VC::kEg1xVelocity,
    VC::kEg2xLfo1,         VC::kLfo2xModWheel,    VC::kLfo3xPressure,       VC::kSource19,
    VC::kStepControl,      VC::kEg1xVelocity,     VC::kEg2xVelocity,        VC::kEg2xVelocity + 1,
    VC::kEg2xVelocity + 2, VC::kLfo1xVelocity,    VC::kLfo2xVelocity,       VC::kLaneOut,
    VC::kLaneOut + 4,      VC::kLaneOut + 8,      VC::kLaneOut + 12,        VC::kLaneVelocity,
    VC::kLaneVelocity + 1, VC::kLaneVelocity + 2, VC::kLaneVelocity + 3,    VC::kKeyAlternate,
    VC::kKeyRandom};

// The modulation destinations, as the destination list (menu 120) numbers
// them.
enum Destination : int32_t {
  kDestPitch = 0,
  kDestOsc1Pitch = 1,
  kDestOsc1WaveMod = 2,
  kDestOsc2Pitch = 3,
  kDestOsc2WaveMod = 4,
  kDestOsc2Fm = 5,
  kDestOsc3Pitch = 6,
  kDestOsc3Fm = 7,
  kDestMixerInput1 = 8,  // 8-12: mixer inputs 1-5
  kDestFilter1Cutoff = 13,
  kDestFilter1Resonance = 14,
  kDestFilter1Shift = 15,
  kDestFilter1Drive = 16,
  kDestShaperLevel = 17,
  kDestWaveguideLevel = 18,
  kDestWaveguidePitch = 19,
  kDestWaveguideCutoff = 20,
  kDestWaveguideFeedback = 21,
  kDestVolume = 22,
  kDestPan = 23,
  kDestEgTimes = 24,
  kDestEg1Time = 25,
  kDestEg1Sustain = 26,
  kDestEg2Time = 27,
  kDestEg2Sustain = 28,
  kDestLfo1Rate = 29,
  kDestLfo2Rate = 30,
  kDestFormantFrequency1 = 31,  // 31-33
  kDestFormantResonance1 = 34,  // 34-36
  kDestFormantLevel1 = 37,      // 37-39
  kDestFormantDepth = 40,
  kDestFilter2Cutoff = 41,
  kDestFilter2Resonance = 42,
  kDestFilter2Shift = 43,
  kDestFilter2Drive = 44,
  // Slots count from 1 here and from 0 in the code: destination 45 is slot 11, whose index k is
  // 10.
  kDestAmount11 = 45,  // 45-54: amounts of slots 11-20
  kDestAmount15 = 49,
  kDestSpectrumPitch = 55,
  kDestSpectrumDetune = 56,
  kDestSpectrum1 = 57,
  kDestEg1Attack = 58,  // 58-60: EG 1 attack, decay, release
  kDestEg2Attack = 61,  // 61-63
  kDestEg3Time = 64,
  kDestEg3Attack = 65,  // 65, 66
  kDestEg3Sustain = 67,
  kDestEg3Release = 68,
  kDestEg4Time = 69,
  kDestEg4Attack = 70,  // 70, 71
  kDestEg4Sustain = 72,
  kDestEg4Release = 73,
  kDestLfo3Rate = 74,
  kDestLfo4Rate = 75,
  kDestSpare76 = 76,
  kDestOverdrive = 77,
  kDestLfo1Level = 78,  // 78-81
  kDestLfo4Level = 81,
  kDestMorph = 82,
  kDestCrossfade = 83,
  kDestSpectrum2 = 84,
  kDestWaveguideDetune = 85,
  kDestCrackle = 86,
  kDestTerrainCutoff = 87,
  kDestTerrainResonance = 88,
  kDestTerrainMorph = 89,
};

// How a slot amount x (0..128, 64 = none; a = (x - 64) / 64) becomes its
// engine amount, and how its text reads.
enum Amount : uint8_t {
  // ScaleAmount and FormatModAmount add kModulationOffset to the a of these notes. Leaving that
  // aside, x = 96 gives a = 0.5, so linear gives 0.5, squared 0.25 and decibels 0.5 with a start
  // of -0.5.
  kAmountLinear,             // a
  kAmountSquared,            // a x |a|
  kAmountPerOctave,          // (x - 64) / 16, shown per octave
  kAmountDecibels,           // a, the product starting at -a when a > 0
  kAmountDecibelsPerOctave,  // 4a
  // Linear, factor, factor per octave and sixteen all hand the engine the plain a, through the
  // default case of ScaleAmount. They are separate values because FormatModAmount shows each
  // differently.
  kAmountFactor,             // a, shown as the factor 2^(17a)
  kAmountFactorPerOctave,    // a, shown as the factor 2^(4.25a) per octave
  kAmountSixteen,            // a, shown as 16a
  kAmountSixteenPerOctave,   // (x - 64) / 16
  kAmountPitch,              // a pitch step in sixteenths of an octave
  kAmountPitchPerOctave,     // a pitch step per octave
  kAmountOctaves,            // a x |a| (8 octaves at the ends)
  kAmountOctavesPerOctave,   // a x |a| / 4
};

// Which word a source is read from for a destination: its own, or for the
// cutoff-like destinations the mono key, glided pitch and velocity (sources
// 1-3) and the second words of sources 19 and 20, or for the pitch-like
// destinations an envelope's output less its sustain level (sources 5-8).
enum SourceWords : uint8_t { kOwnWords, kCutoffWords, kPitchWords };

// Sets of sources as bit masks.
constexpr uint64_t Bit(int s) { return uint64_t{1} << s; }
// Both ends belong to the set: Range(27, 30) holds sources 27, 28, 29 and 30. The mask has 64 bits
// because the highest source, 36, does not fit in 32.
constexpr uint64_t Range(int a, int b) {
  uint64_t m = 0;
  for (int s = a; s <= b; ++s) m |= Bit(s);
  return m;
}
constexpr uint64_t kAll = Range(kSourceOff, kSourceKeyRandom);
// Lookup tests this set first, so for these two sources a row's ForPitch amount wins even if the
// row's Special set names them too.
constexpr uint64_t kPitchSources = Bit(kSourceKeytrack) | Bit(kSourcePitch);
// Sources 3, 4, 14, 19 and 20. The mod wheel is left out here; rows in which it counts in decibels
// use kAmpDecibelSources.
constexpr uint64_t kVelocityLike = Bit(kSourceVelocity) | Bit(kSourceAftertouch) | Bit(kSourcePitchbend) |
                                   Bit(kSourceControl19) | Bit(kSourceSequencer);
constexpr uint64_t kLfoLike = Range(kSourceLfo1, kSourceLfo1 + 3) | Range(kSourceLfo1Eg2, kSourceLfo3Aftertouch) |
                              Bit(kSourceLfo1Velocity) | Bit(kSourceLfo2Velocity);
// Sources adding into a level that the others multiply.
constexpr uint64_t kLevelAdders = Range(kSourceOff, kSourceAftertouch) | Bit(kSourcePitchbend) |
                                  Bit(kSourceControl19) | Bit(kSourceSequencer);
// Together with kLevelAdders this covers each source exactly once, so in a level row a source
// either adds or multiplies. Keep the two sets disjoint and complete when a source changes sides.
constexpr uint64_t kLevelMultipliers = Range(kSourceEg1, kSourceModWheel) |
                                       Range(kSourceEg1Velocity, kSourceLfo3Aftertouch) |
                                       Range(kSourceEg1VelocityB, kSourceKeyRandom);
// The same for the amplifier, drive and formant levels, where the mod wheel adds.
constexpr uint64_t kAmpAdders = Range(kSourceOff, kSourceAftertouch) | Range(kSourceModWheel, kSourcePitchbend) |
                                Range(kSourceControl19, kSourceSequencer);
// The same split as the level sets with source 13 moved over to the adders. Each source is again
// in exactly one of the two sets.
constexpr uint64_t kAmpMultipliers = Range(kSourceEg1, kSourceLfo1 + 3) |
                                     Range(kSourceEg1Velocity, kSourceLfo3Aftertouch) |
                                     Range(kSourceEg1VelocityB, kSourceKeyRandom);
// kVelocityLike plus the mod wheel. It shares no source with kLfoLike, so a decibel source has a
// row start of 0, which ApplyModAmount then replaces.
constexpr uint64_t kAmpDecibelSources = Bit(kSourceVelocity) | Bit(kSourceAftertouch) | Bit(kSourceModWheel) |
                                        Bit(kSourcePitchbend) | Bit(kSourceControl19) | Bit(kSourceSequencer);
// Sources that scale an envelope time by a factor.
constexpr uint64_t kTimeFactorSources = Bit(kSourceVelocity) | Bit(kSourceAftertouch) |
                                        Range(kSourceLfo1, kSourcePitchbend) |
                                        Range(kSourceLfo1Eg2, kSourceSequencer) | Bit(kSourceLfo1Velocity) |
                                        Bit(kSourceLfo2Velocity);
// Detune and crackle: these multiply (from 1.0 for those in kDetuneStarters).
constexpr uint64_t kDetuneMultipliers = Range(kSourceKeytrack, kSourceAftertouch) |
                                        Range(kSourceLfo1, kSourceLfo1 + 3) |
                                        Bit(kSourcePitchbend) | Range(kSourceLfo1Eg2, kSourceLfo3Aftertouch) |
                                        Bit(kSourceLfo1Velocity) | Bit(kSourceLfo2Velocity);
// The detune multipliers without velocity, whose product therefore starts from 0.
constexpr uint64_t kDetuneStarters = Bit(kSourceKeytrack) | Bit(kSourcePitch) | Bit(kSourceAftertouch) |
                                     Range(kSourceLfo1, kSourceLfo1 + 3) | Bit(kSourcePitchbend) |
                                     Range(kSourceLfo1Eg2, kSourceLfo3Aftertouch) | Bit(kSourceLfo1Velocity) |
                                     Bit(kSourceLfo2Velocity);

// `s` must be below 64, or the shift is undefined; the callers pass clamped source numbers.
bool Has(uint64_t set, int s) { return (set >> s) & 1u; }

// One destination's route for every source: the word the additive sources
// add into and the word the multiplying ones multiply (from 1.0 for the
// starting ones, else from 0), and the amount of the pitch sources, of the
// sources in `Special`, and of the others.
struct RouteRow {
  // Must equal the row's index in kRoutes, because Lookup finds a row by index and does not read
  // this field. RowsInOrder checks it.
  int32_t Destination;
  int32_t AddWord;
  // A source outside this set gets kNone as its add word. Nothing forbids a source from being in
  // both AddSources and MulSources, or in neither.
  uint64_t AddSources;
  int32_t MulWord;
  uint64_t MulSources;
  // Gives the start value by the row alone. For the decibel scale, ApplyModAmount writes another
  // start over it.
  uint64_t StartSources;
  Amount ForPitch;
  // Consulted after the pitch sources, so the choice runs ForPitch, then ForSpecial, then
  // Otherwise.
  uint64_t Special;
  Amount ForSpecial;
  Amount Otherwise;
  SourceWords Words;
};

constexpr RouteRow Adds(int32_t d, int32_t word, Amount forPitch, Amount otherwise, SourceWords words = kOwnWords,
                        uint64_t special = 0, Amount forSpecial = kAmountLinear) {
  // With empty multiply and start sets, each source adds into `word`, has kNone as its multiply
  // word and starts at 0.
  return {d, word, kAll, kNone, 0, 0, forPitch, special, forSpecial, otherwise, words};
}
constexpr RouteRow Mixed(int32_t d, int32_t add, uint64_t adders, int32_t mul, uint64_t multipliers,
                         uint64_t starters, Amount forPitch, uint64_t special = 0,
                         Amount forSpecial = kAmountLinear) {
  // Sources outside the pitch and special sets are linear in a mixed row, and each source is read
  // from its own word. `add` and `mul` may be the same word, as in FmRow.
  return {d, add, adders, mul, multipliers, starters, forPitch, special, forSpecial, kAmountLinear, kOwnWords};
}
// A pitch destination: the pitch sources move it per octave, the others by
// pitch steps.
constexpr RouteRow PitchRow(int32_t d, int32_t word) {
  // kPitchWords makes envelope sources read the word after their output, so a held envelope's
  // sustain level does not enter the pitch.
  return Adds(d, word, kAmountPitchPerOctave, kAmountPitch, kPitchWords);
}
// A cutoff-like destination, moved in octaves.
constexpr RouteRow CutoffRow(int32_t d, int32_t word, SourceWords words = kCutoffWords) {
  // The filter shifts and the terrain cutoff pass kOwnWords, so they share the octave scale but
  // read the ordinary key, pitch and velocity words.
  return Adds(d, word, kAmountOctavesPerOctave, kAmountOctaves, words);
}
// A plain value the pitch sources move per octave.
constexpr RouteRow ValueRow(int32_t d, int32_t word) { return Adds(d, word, kAmountPerOctave, kAmountLinear); }
// A level the adders add to and the others multiply, in decibels.
constexpr RouteRow LevelRow(int32_t d, int32_t add, int32_t mul) {
  // Example with mixer input 1: velocity adds into Cell(0) on the decibel scale, while LFO 1
  // multiplies kMixerLevel1 linearly from 1.0 and EG 1 multiplies it from 0.
  return Mixed(d, add, kLevelAdders, mul, kLevelMultipliers, kLfoLike, kAmountDecibelsPerOctave, kVelocityLike,
               kAmountDecibels);
}
constexpr RouteRow AmpRow(int32_t d, int32_t add, int32_t mul) {
  // Differs from LevelRow only in the mod wheel, which here adds on the decibel scale instead of
  // multiplying linearly.
  return Mixed(d, add, kAmpAdders, mul, kAmpMultipliers, kLfoLike, kAmountDecibelsPerOctave, kAmpDecibelSources,
               kAmountDecibels);
}
// An envelope time, scaled by a factor.
constexpr RouteRow TimeRow(int32_t d, int32_t word, uint64_t extraFactorSources = 0) {
  // `extraFactorSources` widens the factor scale for one row. Destination 71 passes source 15 this
  // way, so that source scales by a factor there and linearly in the other time rows.
  return Adds(d, word, kAmountFactorPerOctave, kAmountLinear, kOwnWords, kTimeFactorSources | extraFactorSources,
              kAmountFactor);
}
constexpr RouteRow FmRow(int32_t d, int32_t word) {
  // Adders and multipliers work on the same word. Because the special set is everything but the
  // pitch sources, the linear amount that Mixed fills in is not reached; the mask's bits above
  // source 36 are not tested.
  return Mixed(d, word, kAll & ~(kLfoLike | Bit(kSourcePitchbend)), word, kLfoLike | Bit(kSourcePitchbend),
               kLfoLike | Bit(kSourcePitchbend), kAmountSixteenPerOctave, ~kPitchSources, kAmountSixteen);
}
constexpr RouteRow DetuneRow(int32_t d, int32_t add, int32_t mul) {
  // Sources that do not multiply add into `add`. The scale is linear for both groups, apart from
  // the pitch sources.
  return Mixed(d, add, kAll & ~kDetuneMultipliers, mul, kDetuneMultipliers, kDetuneStarters, kAmountPerOctave);
}
constexpr RouteRow AmountRow(int32_t d, int32_t word) {
  // An amount can only be multiplied: the add word is kNone, and each source starts its product at
  // 0.
  return Mixed(d, kNone, 0, word, kAll, 0, kAmountPerOctave);
}
constexpr RouteRow LfoLevelRow(int32_t d, int32_t add, int32_t mul) {
  // The same split and starts as LevelRow but with an empty special set, so velocity, aftertouch
  // and the like are linear here and not in decibels.
  return Mixed(d, add, kLevelAdders, mul, kLevelMultipliers, kLfoLike, kAmountDecibelsPerOctave);
}
constexpr RouteRow SpectrumRow(int32_t d, int32_t word, uint64_t linearSources) {
  // Squared is the rule, for the pitch sources as well; only `linearSources` are exempt. A pitch
  // source named there would still be squared, because ForPitch is tested first.
  return {d, word, kAll, kNone, 0, 0, kAmountSquared, linearSources, kAmountLinear, kAmountSquared, kOwnWords};
}

constexpr int32_t kEgSustainCoef = 2;  // within an envelope's coefficients
// `eg` counts from 0: the sustain of EG 3 is EgSustainWord(2), the third envelope's coefficient
// block plus 2.
constexpr int32_t EgSustainWord(int32_t eg) { return VC::kEgCoefs + eg * VC::kEgCoefStride + kEgSustainCoef; }
// Level rows send their adders to one of these cells and their multipliers to the level's own
// word, which keeps the sum apart from the product. The waveguide and shaper levels use one word
// for both.
constexpr int32_t Cell(int32_t offset) { return VC::kMulCellFirst + offset; }

// Row d is destination d.
constexpr RouteRow kRoutes[kDestinations] = {
    PitchRow(kDestPitch, VC::kPitchModCell),
    PitchRow(kDestOsc1Pitch, VC::kOsc1Pitch),
    ValueRow(kDestOsc1WaveMod, VC::kOsc1WaveMod),
    PitchRow(kDestOsc2Pitch, VC::kOsc2Pitch),
    ValueRow(kDestOsc2WaveMod, VC::kOsc2WaveMod),
    FmRow(kDestOsc2Fm, VC::kOsc2FmIndex),
    PitchRow(kDestOsc3Pitch, VC::kOsc3Pitch),
    FmRow(kDestOsc3Fm, VC::kOsc3FmIndex),
    LevelRow(kDestMixerInput1, Cell(0), VC::kMixerLevel1),
    LevelRow(kDestMixerInput1 + 1, Cell(1), VC::kMixerLevel1 + 1),
    LevelRow(kDestMixerInput1 + 2, Cell(2), VC::kMixerLevel1 + 2),
    LevelRow(kDestMixerInput1 + 3, Cell(3), VC::kMixerLevel1 + 3),
    LevelRow(kDestMixerInput1 + 4, Cell(4), VC::kMixerLevel1 + 4),
    CutoffRow(kDestFilter1Cutoff, VC::kFilter1Cutoff),
    ValueRow(kDestFilter1Resonance, VC::kFilter1Resonance),
    CutoffRow(kDestFilter1Shift, VC::kFilter1Shift, kOwnWords),
    AmpRow(kDestFilter1Drive, Cell(12), VC::kFilter1Drive),
    Mixed(kDestShaperLevel, VC::kShaperLevel, ~kLfoLike & kAll, VC::kShaperLevel, kLfoLike, kLfoLike,
          kAmountDecibelsPerOctave, kVelocityLike, kAmountDecibels),
    AmpRow(kDestWaveguideLevel, VC::kWaveguideLevel, VC::kWaveguideLevel),
    PitchRow(kDestWaveguidePitch, VC::kWaveguidePitch),
    ValueRow(kDestWaveguideCutoff, VC::kWaveguideCutoff),
    ValueRow(kDestWaveguideFeedback, VC::kWaveguideFeedback),
    AmpRow(kDestVolume, Cell(7), VC::kAmpVolume),
    ValueRow(kDestPan, VC::kAmpPan),
    TimeRow(kDestEgTimes, VC::kEnvTimeAll),
    TimeRow(kDestEg1Time, VC::kEnvTimeAll + 1),
    ValueRow(kDestEg1Sustain, EgSustainWord(0)),
    TimeRow(kDestEg2Time, VC::kEnvTimeAll + 2),
    ValueRow(kDestEg2Sustain, EgSustainWord(1)),
    PitchRow(kDestLfo1Rate, VC::kLfoRate),
    PitchRow(kDestLfo2Rate, VC::kLfoRate + 1),
    CutoffRow(kDestFormantFrequency1, VC::kFormantBands),
    CutoffRow(kDestFormantFrequency1 + 1, VC::kFormantBands + 3),
    CutoffRow(kDestFormantFrequency1 + 2, VC::kFormantBands + 6),
    ValueRow(kDestFormantResonance1, VC::kFormantBands + 1),
    ValueRow(kDestFormantResonance1 + 1, VC::kFormantBands + 4),
    ValueRow(kDestFormantResonance1 + 2, VC::kFormantBands + 7),
    AmpRow(kDestFormantLevel1, Cell(9), VC::kFormantBands + 2),
    AmpRow(kDestFormantLevel1 + 1, Cell(10), VC::kFormantBands + 5),
    AmpRow(kDestFormantLevel1 + 2, Cell(11), VC::kFormantBands + 8),
    ValueRow(kDestFormantDepth, VC::kFormantDepth),
    CutoffRow(kDestFilter2Cutoff, VC::kFilter2Cutoff),
    Adds(kDestFilter2Resonance, VC::kFilter2Resonance, kAmountPerOctave, kAmountLinear, kOwnWords,
         Range(kSourceEg1VelocityB, kSourceKeyRandom), kAmountOctaves),
    CutoffRow(kDestFilter2Shift, VC::kFilter2Shift, kOwnWords),
    AmpRow(kDestFilter2Drive, Cell(13), VC::kFilter2Drive),
    AmountRow(kDestAmount11, VC::kModAmountFirst + 10),
    AmountRow(kDestAmount11 + 1, VC::kModAmountFirst + 11),
    AmountRow(kDestAmount11 + 2, VC::kModAmountFirst + 12),
    AmountRow(kDestAmount11 + 3, VC::kModAmountFirst + 13),
    AmountRow(kDestAmount15, VC::kModAmountFirst + 14),
    AmountRow(kDestAmount11 + 5, VC::kModAmountFirst + 15),
    AmountRow(kDestAmount11 + 6, VC::kModAmountFirst + 16),
    AmountRow(kDestAmount11 + 7, VC::kModAmountFirst + 17),
    AmountRow(kDestAmount11 + 8, VC::kModAmountFirst + 18),
    AmountRow(kDestAmount11 + 9, VC::kModAmountFirst + 19),
    PitchRow(kDestSpectrumPitch, VC::kSpectrumPitch),
    DetuneRow(kDestSpectrumDetune, VC::kSpectrumDetune, VC::kSpectrumDetune),
    SpectrumRow(kDestSpectrum1, VC::kSpectrum1, 0),
    TimeRow(kDestEg1Attack, VC::kAddCellFirst),
    TimeRow(kDestEg1Attack + 1, VC::kAddCellFirst + 1),
    TimeRow(kDestEg1Attack + 2, VC::kAddCellFirst + 2),
    TimeRow(kDestEg2Attack, VC::kAddCellFirst + 3),
    TimeRow(kDestEg2Attack + 1, VC::kAddCellFirst + 4),
    TimeRow(kDestEg2Attack + 2, VC::kAddCellFirst + 5),
    TimeRow(kDestEg3Time, VC::kAddCellFirst + 6),
    TimeRow(kDestEg3Attack, VC::kAddCellFirst + 7),
    TimeRow(kDestEg3Attack + 1, VC::kAddCellFirst + 8),
    ValueRow(kDestEg3Sustain, EgSustainWord(2)),
    TimeRow(kDestEg3Release, VC::kAddCellFirst + 9),
    TimeRow(kDestEg4Time, VC::kAddCellFirst + 10),
    TimeRow(kDestEg4Attack, VC::kAddCellFirst + 11),
    TimeRow(kDestEg4Attack + 1, VC::kAddCellFirst + 12, Bit(kSourceEg1Velocity)),
    ValueRow(kDestEg4Sustain, EgSustainWord(3)),
    TimeRow(kDestEg4Release, VC::kAddCellFirst + 13),
    PitchRow(kDestLfo3Rate, VC::kLfoRate + 2),
    PitchRow(kDestLfo4Rate, VC::kLfoRate + 3),
    {kDestSpare76, VC::kAddCellLast, kAll, kNone, 0, 0, kAmountPerOctave, 0, kAmountLinear, kAmountLinear,
     kPitchWords},
    AmpRow(kDestOverdrive, Cell(8), VC::kAmpOverdrive),
    LfoLevelRow(kDestLfo1Level, Cell(14), VC::kLfoLevel),
    LfoLevelRow(kDestLfo1Level + 1, Cell(15), VC::kLfoLevel + 1),
    LfoLevelRow(kDestLfo1Level + 2, Cell(16), VC::kLfoLevel + 2),
    LfoLevelRow(kDestLfo4Level, Cell(17), VC::kLfoLevel + 3),
    ValueRow(kDestMorph, VC::kSpectrumMorph),
    ValueRow(kDestCrossfade, VC::kAmpCrossfade),
    SpectrumRow(kDestSpectrum2, VC::kSpectrum2, Range(kSourceKeyAlternate, kSourceKeyRandom)),
    DetuneRow(kDestWaveguideDetune, VC::kWaveguideDetune, VC::kCrackleCell),
    ValueRow(kDestCrackle, VC::kCrackleCell),
    CutoffRow(kDestTerrainCutoff, VC::kTerrainCutoff, kOwnWords),
    ValueRow(kDestTerrainResonance, VC::kTerrainResonance),
    ValueRow(kDestTerrainMorph, VC::kTerrainMorph),
};

// Runs at compile time. A row put in the wrong place fails here, and so does a row left out at the
// end: it would be filled with zeros, and its Destination 0 would not match its index.
constexpr bool RowsInOrder() {
  for (int32_t d = 0; d < kDestinations; ++d)
    if (kRoutes[d].Destination != d) return false;
  return true;
}
// Without this check a misplaced row would still build, and would send a slot to another
// destination's words.
static_assert(RowsInOrder(), "route row d is destination d");

// Single routes that depart from their row.
enum RouteWord : uint8_t { kAddWord, kMulWord };
// An exception replaces one word of the route. The other word, the source word, the start value
// and the scale stay as the row gave them.
struct RouteException {
  int32_t Destination;
  uint64_t Sources;
  RouteWord Which;
  int32_t Word;
};

// Example: source 15 into overdrive multiplies kAmpOverdrive by its row and has no add word; the
// entry here gives it Cell(8) to add into, so that route does both. Each destination has one entry
// at most, so their order does not matter.
constexpr RouteException kRouteExceptions[] = {
    {kDestPitch, Range(kSourceMeg1Velocity + 1, kSourceKeyRandom), kMulWord, 0},
    {kDestVolume, Range(kSourceMeg1Velocity + 1, kSourceKeyRandom), kAddWord, 0},
    {kDestOverdrive, Bit(kSourceEg1Velocity), kAddWord, Cell(8)},
    {kDestLfo1Level, Bit(kSourceLfo1 + 3), kMulWord, Cell(14)},
    {kDestLfo4Level, Bit(kSourceAftertouch), kAddWord, Cell(15)},
    {kDestAmount15,
     Bit(kSourceAftertouch) | Bit(kSourceLfo1) | Bit(kSourcePitchbend) | Bit(kSourceControl19) |
         Bit(kSourceEg2Velocity + 2) | Bit(kSourceMeg1Velocity) | Bit(kSourceKeyRandom),
     kMulWord, VC::kModAmountFirst + 15},
};

// The resolved form of one (source, destination) pair. WriteRoute stores the first four fields in
// the part record; ApplyModAmount and FormatModAmount use Scale.
struct Route {
  int32_t Source;
  int32_t Add;
  int32_t Mul;
  float Start;
  Amount Scale;
};

// `s` must already be clamped to the source range. The offsets below rely on the order of the
// words in the voice control record, so regrouping those words breaks them silently.
int32_t SourceWordFor(int s, SourceWords words) {
  // Three words in a row stand for sources 1, 2 and 3: velocity is read from kMonoKeyPitch + 2.
  if (words == kCutoffWords && s >= kSourceKeytrack && s <= kSourceVelocity) return VC::kMonoKeyPitch + s - 1;
  // Source 19 reads kSource19Copy and source 20 the word after it.
  if (words == kCutoffWords && (s == kSourceControl19 || s == kSourceSequencer))
    return VC::kSource19Copy + s - kSourceControl19;
  // Each envelope has two words, the output and then the output less the sustain. EG 2 (source 6)
  // has its output at kEgOut + 2 and so is read from kEgOut + 3.
  if (words == kPitchWords && s >= kSourceEg1 && s < kSourceLfo1) return kSourceWord[s] + 1;  // less the sustain
  return kSourceWord[s];
}

// The single place where a pair becomes a route, so the stored words, the amount and the text
// agree. Both arguments must be in range. Example: source 9 into destination 8 gives kLfoScaled as
// the source, kNone to add, kMixerLevel1 to multiply, start 1.0 and a linear scale.
Route Lookup(int s, int d) {
  const RouteRow& row = kRoutes[d];
  Route r;
  r.Source = SourceWordFor(s, row.Words);
  r.Add = Has(row.AddSources, s) ? row.AddWord : kNone;
  r.Mul = Has(row.MulSources, s) ? row.MulWord : kNone;
  r.Start = Has(row.StartSources, s) ? 1.0f : 0.0f;
  // The order of these tests decides overlaps: in FmRow and SpectrumRow, for instance, a pitch
  // source gets its own scale whatever the special set says.
  r.Scale = Has(kPitchSources, s) ? row.ForPitch : Has(row.Special, s) ? row.ForSpecial : row.Otherwise;
  // Exceptions come after the row because they overwrite its words. The loop does not stop at a
  // match, so if two entries ever covered the same pair and side, the later one would win.
  for (const RouteException& e : kRouteExceptions) {
    if (e.Destination != d || !Has(e.Sources, s)) continue;
    (e.Which == kAddWord ? r.Add : r.Mul) = e.Word;
  }
  return r;
}

// Octaves, semitones and cents of the pitch step of a slot amount in
// sixteenths of an octave or per octave; `HalfCent` marks the per-octave
// scale's smallest step.
struct PitchParts {
  // The parts hold a magnitude. The sign is kept apart, and PitchStep and FormatPitchParts each
  // put it back.
  int32_t Octaves = 0;
  int32_t Semitones = 0;
  int32_t Cents = 0;
  // Needed because Cents is a whole number; when this is set, the readers ignore Cents.
  bool HalfCent = false;
};

PitchParts StepParts(int32_t x, bool perOctave) {
  // Distance from the centre, 0 to 64 for x in 0..128. Amounts equally far above and below 64
  // share their parts.
  const int32_t c = x < 64 ? 64 - x : x - 64;
  PitchParts p;
  // Steps widen away from the centre: 1 cent, then 5, 10, a semitone, 2 semitones and at last 4.
  // Examples: x = 84 is c = 20, 70 cents; x = 100 is c = 36, 1 octave and 4 semitones; x = 114 is
  // c = 50, 5 octaves and 4 semitones. The pieces join up: c = 22 is 90 cents and c = 23 a
  // semitone.
  if (!perOctave) {
    if (c <= 10) p.Cents = c;
    else if (c <= 18) p.Cents = 5 * c - 40;
    else if (c <= 22) p.Cents = 10 * c - 130;
    else if (c <= 33) p.Semitones = c - 22;
    else if (c <= 39) { p.Octaves = 1; p.Semitones = 2 * c - 68; }
    else { p.Octaves = (c - 40) / 3 + 2; p.Semitones = ((c - 40) % 3) * 4; }
  } else {
    // The per-octave scale spans less and starts finer, reaching 2 octaves at c = 64. Examples: x
    // = 94 is c = 30, 2 semitones and 50 cents; x = 120 is c = 56, 1 octave and 4 semitones.
    if (c == 1) p.HalfCent = true;
    else if (c <= 7) p.Cents = c - 1;
    else if (c <= 13) p.Cents = 2 * c - 7;
    else if (c <= 23) p.Cents = 8 * c - 92;
    else if (c <= 35) { p.Semitones = (c - 24) / 4 + 1; p.Cents = ((c - 24) % 4) * 25; }
    else if (c <= 51) { p.Semitones = (c - 36) / 2 + 4; p.Cents = ((c - 36) % 2) * 50; }
    else { p.Octaves = (c - 52) / 12 + 1; p.Semitones = (c - 52) % 12; }
  }
  return p;
}

// Pitch step of a slot amount in sixteenths of an octave or in octaves.
double PitchStep(int32_t x, bool perOctave) {
  // Takes its parts from the same function as the display text, so what the user reads and what
  // the engine gets come from one table.
  const PitchParts p = StepParts(x, perOctave);
  double value = (p.HalfCent ? 0.5 : p.Cents) / 1200.0 + p.Semitones / 12.0 + p.Octaves;
  // x = 100 has the parts 1 octave 4 semitones, or 1.3333 octaves, and becomes 0.0833 here. The
  // text shows the parts before this division.
  if (!perOctave) value /= 16.0;
  // The offset is added after the sign is applied, so it shifts both directions the same way.
  return (x < 64 ? -value : value) + kModulationOffset;
}

// Engine amount of slot amount x; `start` receives the product's start value
// when the handler sets one.
float ScaleAmount(Amount handler, float x, bool* setsStart, float* start) {
  // Computed in double and narrowed to float at each return. Before the offset, x = 0 gives -1 and
  // x = 128 gives 1.
  const double a = (x - 64.0) / 64.0 + kModulationOffset;
  *setsStart = false;
  switch (handler) {
    case kAmountSquared: return static_cast<float>(x < 64.0f ? -a * a : a * a);
    // Runs from -4 to 4; x = 96 gives 2. The two scales share the amount and differ in their text.
    case kAmountPerOctave: case kAmountSixteenPerOctave: return static_cast<float>((x - 64.0) / 16.0 + kModulationOffset);
    // Only this scale sets a start. x = 96 returns 0.5 with a start of -0.5; x = 32 returns -0.5
    // with a start of 0.
    case kAmountDecibels:
      *setsStart = true;
      *start = a > 0 ? static_cast<float>(-a) : 0.0f;
      return static_cast<float>(a);
    case kAmountDecibelsPerOctave: return static_cast<float>(4.0 * a);
    // The step table takes whole amounts, so a fraction in x is dropped for the two pitch scales,
    // while the other scales keep it.
    case kAmountPitch: return static_cast<float>(PitchStep(TruncToInt(x), false));
    case kAmountPitchPerOctave: return static_cast<float>(PitchStep(TruncToInt(x), true));
    // Multiplying by the absolute value squares the size but keeps the sign: a = -0.5 gives -0.25.
    case kAmountOctaves: return static_cast<float>(a * std::fabs(a) + kModulationOffset);
    case kAmountOctavesPerOctave: return static_cast<float>(a * std::fabs(a) / 4.0);
    default: return static_cast<float>(a);
  }
}

int32_t ClampSource(float v) { return Clamp(TruncToInt(v), 0, kSources - 1); }
int32_t ClampDestination(float v) { return Clamp(TruncToInt(v), 0, kDestinations - 1); }

// True when slot k of a program has a source and modulates destination d.
bool SlotModulates(const float* program, int32_t k, int32_t d) {
  // A slot with source 0 does not count, even if its destination is `d`. FindModSlotFrom leaves
  // slots in just that state when it claims one.
  return ClampSource(LoadShared(program[PartParam::ModSource(k)])) != 0 &&
         ClampDestination(LoadShared(program[PartParam::ModDestination(k)])) == d;
}

void WriteRoute(EngineWord* record, int32_t k, int32_t s, int32_t d) {
  // The clamps cover callers that pass a source or destination straight from their own arguments.
  // `k` is not checked here; it must be below kModSlots, or the writes land in another group of
  // words.
  const Route r = Lookup(Clamp(s, 0, kSources - 1), Clamp(d, 0, kDestinations - 1));
  record[PartId::kModSourceFirst + k].i = r.Source;
  record[PartId::kModAddDestFirst + k].i = r.Add;
  record[PartId::kModMulDestFirst + k].i = r.Mul;
  // Writes the row's start value. For a decibel route, ApplyModAmount must run afterwards to put
  // the right start in its place.
  record[PartId::kModOffsetFirst + k].f = r.Start;
}

}  // namespace

// Writes the route words alone and leaves the scaled amount as it was. SetModSource and
// SetModDestination are the calls that also rescale the amount.
void CPIBase::SetModRoute(int32_t part, int32_t k, int32_t source, int32_t destination) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts || k < 0 || k >= kModSlots) return;
  WriteRoute(PartData(part).PartRecord[part], k, source, destination);
}

// Returns -1 for a parameter that no destination stands for; the slot searches and IsModulated
// test for that.
int32_t CPIBase::ModDestinationOfParameter(int32_t id) {
  struct Pair {
    int32_t Id;
    int32_t Destination;
  };
  namespace P = PartParam;
  // Several parameters may share a destination: coarse tune, fine tune and both oscillator 1
  // tunings lead to kDestPitch, so a slot on it counts for all four.
  static constexpr Pair kPairs[] = {
      {P::kOsc1WaveMod, kDestOsc1WaveMod},
      {P::kOsc2WaveMod, kDestOsc2WaveMod},
      {P::kOsc2FmIndex, kDestOsc2Fm},
      {P::kOsc3FmIndex, kDestOsc3Fm},
      {P::kMixerInput1, kDestMixerInput1},
      {P::kMixerInput1 + 1, kDestMixerInput1 + 1},
      {P::kMixerInput1 + 2, kDestMixerInput1 + 2},
      {P::kMixerInput1 + 3, kDestMixerInput1 + 3},
      {P::kMixerInput1 + 4, kDestMixerInput1 + 4},
      {P::kWaveguideLevel, kDestWaveguideLevel},
      {P::kWaveguideCutoff, kDestWaveguideCutoff},
      {P::kWaveguideFeedback, kDestWaveguideFeedback},
      {P::kShaperLevel, kDestShaperLevel},
      {P::kFilter1Cutoff, kDestFilter1Cutoff},
      {P::kFilter1Resonance, kDestFilter1Resonance},
      {P::kFilter1Drive, kDestFilter1Drive},
      {P::kFilter1Shift, kDestFilter1Shift},
      {P::kAmpVolume, kDestVolume},
      {P::kAmpPan, kDestPan},
      {P::kFormantFrequency1, kDestFormantFrequency1},
      {P::kFormantResonance1, kDestFormantResonance1},
      {P::kFormantLevel1, kDestFormantLevel1},
      {P::kFormantFrequency2, kDestFormantFrequency1 + 1},
      {P::kFormantResonance2, kDestFormantResonance1 + 1},
      {P::kFormantLevel2, kDestFormantLevel1 + 1},
      {P::kFormantFrequency3, kDestFormantFrequency1 + 2},
      {P::kFormantResonance3, kDestFormantResonance1 + 2},
      {P::kFormantLevel3, kDestFormantLevel1 + 2},
      {P::kFormantDepth, kDestFormantDepth},
      {P::kFilter2Cutoff, kDestFilter2Cutoff},
      {P::kFilter2Resonance, kDestFilter2Resonance},
      {P::kFilter2Drive, kDestFilter2Drive},
      {P::kFilter2Shift, kDestFilter2Shift},
      {P::kSpectrum2, kDestSpectrum2},
      {P::kWaveguideDetune, kDestWaveguideDetune},
      {P::kAmpCrossfade, kDestCrossfade},
      {P::kSpectrumMorph, kDestMorph},
      {P::kAmpOverdrive, kDestOverdrive},
      {P::kSpectrum1, kDestSpectrum1},
      {P::kSpectrumDetune, kDestSpectrumDetune},
      {P::kCoarseTune, kDestPitch},
      {P::kFineTune, kDestPitch},
      {P::kOsc1Semitone, kDestPitch},
      {P::kOsc1Tune, kDestPitch},
      {P::kOsc2Semitone, kDestOsc2Pitch},
      {P::kOsc2Tune, kDestOsc2Pitch},
      {P::kOsc3Semitone, kDestOsc3Pitch},
      {P::kOsc3Tune, kDestOsc3Pitch},
      {P::kCrackle, kDestCrackle},
      {P::kWaveguideTune, kDestWaveguidePitch},
      {P::Eg(0, P::kEgAttack), kDestEg1Attack},
      {P::Eg(0, P::kEgDecay), kDestEg1Attack + 1},
      {P::Eg(0, P::kEgSustain), kDestEg1Sustain},
      {P::Eg(0, P::kEgRelease), kDestEg1Attack + 2},
      {P::Eg(1, P::kEgAttack), kDestEg2Attack},
      {P::Eg(1, P::kEgDecay), kDestEg2Attack + 1},
      {P::Eg(1, P::kEgSustain), kDestEg2Sustain},
      {P::Eg(1, P::kEgRelease), kDestEg2Attack + 2},
      {P::Eg(2, P::kEgAttack), kDestEg3Attack},
      {P::Eg(2, P::kEgDecay), kDestEg3Attack + 1},
      {P::Eg(2, P::kEgSustain), kDestEg3Sustain},
      {P::Eg(2, P::kEgRelease), kDestEg3Release},
      {P::Eg(3, P::kEgAttack), kDestEg4Attack},
      {P::Eg(3, P::kEgDecay), kDestEg4Attack + 1},
      {P::Eg(3, P::kEgSustain), kDestEg4Sustain},
      {P::Eg(3, P::kEgRelease), kDestEg4Release},
      {P::Lfo(0, P::kLfoLevel), kDestLfo1Level},
      {P::Lfo(0, P::kLfoRate), kDestLfo1Rate},
      {P::Lfo(1, P::kLfoLevel), kDestLfo1Level + 1},
      {P::Lfo(1, P::kLfoRate), kDestLfo2Rate},
      {P::Lfo(2, P::kLfoRate), kDestLfo3Rate},
      {P::Lfo(3, P::kLfoRate), kDestLfo4Rate},
      {P::kSpectrumSemitone, kDestSpectrumPitch},
      {P::kEnvelopeTimes, kDestEgTimes},
      {P::kTerrainCutoff, kDestTerrainCutoff},
      {P::kTerrainResonance, kDestTerrainResonance},
      {P::kTerrainMorph, kDestTerrainMorph},
  };
  for (const Pair& p : kPairs)
    if (p.Id == id) return p.Destination;
  return -1;
}

// Looks for a slot from `first` on that modulates the parameter, and if there is none claims a
// free one. Despite its name it can therefore change the current part's program. LastFoundModSlot
// records the result for FindNextModSlot; a return of -1 leaves it unchanged.
int32_t CPIBase::FindModSlotFrom(int32_t id, int32_t first) {
  const int32_t d = ModDestinationOfParameter(id);
  if (d < 0 || Program == nullptr || first < 0) return -1;
  const int32_t part = Program->GetCurrentPart();
  float* program = Program->GetPartProgram(part)->Values;
  // Goes through all the slots before a free one is considered. With slot 0 free and slot 3
  // already on this destination, a search from 0 returns 3 and claims nothing.
  for (int32_t k = first; k < kModSlots; ++k) {
    if (SlotModulates(program, k, d)) return LastFoundModSlot = k;
  }
  // Reached only when no slot from `first` on modulates the parameter. The first one with source 0
  // is taken, whatever destination it held.
  for (int32_t k = first; k < kModSlots; ++k) {
    if (ClampSource(program[PartParam::ModSource(k)]) != 0) continue;
    // A free slot takes the destination, so the editor's next source choice
    // for it modulates this parameter.
    const int32_t destination = PartParam::ModDestination(k);
    // SetPartParameter is handed the destination as a fraction of the parameter's range. A range
    // of 0 would divide by zero, so 0 is passed instead.
    const float range = Registry[destination].Range;
    SetPartParameter(program, range != 0.0f ? static_cast<float>(d) / range : 0.0f, part, destination, 0, 0);
    return LastFoundModSlot = k;
  }
  // No slot from `first` on matches or is free. The same value reports a parameter without a
  // destination, a missing program and a negative `first`.
  return -1;
}

// Starts a walk over a parameter's slots and sets the position from which FindNextModSlot goes on.
int32_t CPIBase::FindFirstModSlot(int32_t id) { return FindModSlotFrom(id, 0); }

// Continues after the last slot found, for whichever parameter that was: one position serves all
// searches, so call FindFirstModSlot with the same id first. Past the last matching slot it claims
// free ones, and after the last slot of all it returns -1.
int32_t CPIBase::FindNextModSlot(int32_t id) { return FindModSlotFrom(id, LastFoundModSlot + 1); }

// The read-only counterpart of the slot search: it claims nothing and leaves LastFoundModSlot
// alone. With `skip` set the answer is false without a look at the program.
bool CPIBase::IsModulated(bool skip, int32_t id) const {
  const int32_t d = ModDestinationOfParameter(id);
  if (skip || d < 0 || Program == nullptr) return false;
  const ProgramRecord& program = *static_cast<const CProgram*>(Program)->GetPartProgram(Program->GetCurrentPart());
  for (int32_t k = 0; k < kModSlots; ++k)
    if (SlotModulates(program.Values, k, d)) return true;
  return false;
}

// Turns the amount `x` into engine units for the slot's present route. Source and destination come
// from the part's stored values, so these must be up to date before the call.
void CPIBase::ApplyModAmount(int32_t part, int32_t id, float x) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts || id < PartParam::kModAmountFirst ||
      id >= PartParam::kModAmountFirst + kModSlots)
    return;
  const int32_t k = id - PartParam::kModAmountFirst;
  const float* program = PartValues(part);
  const Route r =
      Lookup(ClampSource(program[PartParam::ModSource(k)]), ClampDestination(program[PartParam::ModDestination(k)]));
  bool setsStart = false;
  float start = 0.0f;
  // Example: velocity into volume with x = 96 puts 0.5 here and, by the next step, -0.5 into the
  // slot's start word, kModulationOffset aside.
  PartData(part).PartTargetRecord[part][id] = ScaleAmount(r.Scale, x, &setsStart, &start);
  // Other scales leave the start that WriteRoute stored. Writing it regardless would wipe out the
  // 1.0 of the LFO routes.
  if (setsStart) PartData(part).PartRecord[part][PartId::kModOffsetFirst + k].f = start;
}

// Rewrites the slot's route for a new source and then rescales its amount, since the scale depends
// on the pair. The route uses the `source` argument but the rescaling reads the stored value, so
// the caller has to store the new source first for the two to agree.
void CPIBase::SetModSource(int32_t part, int32_t id, int32_t source) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts || id < PartParam::kModSourceFirst ||
      id >= PartParam::kModSourceFirst + kModSlots)
    return;
  const int32_t k = id - PartParam::kModSourceFirst;
  const float* program = PartValues(part);
  // Must come before ApplyModAmount: it resets the start word to the row's value, which would undo
  // the start of a decibel amount if the order were reversed.
  WriteRoute(PartData(part).PartRecord[part], k, source, ClampDestination(program[PartParam::ModDestination(k)]));
  ApplyModAmount(part, PartParam::ModAmount(k), program[PartParam::ModAmount(k)]);
}

// Mirrors SetModSource with the roles exchanged: the source is read from the stored values and the
// new destination is the argument, which must likewise be stored already for the rescaling to see
// it.
void CPIBase::SetModDestination(int32_t part, int32_t id, int32_t destination) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts) return;
  if (id < PartParam::kModDestinationFirst || id >= PartParam::kModDestinationFirst + kModSlots) return;
  const int32_t k = id - PartParam::kModDestinationFirst;
  const float* program = PartValues(part);
  WriteRoute(PartData(part).PartRecord[part], k, ClampSource(program[PartParam::ModSource(k)]), destination);
  // The unchanged amount is scaled again because the new destination may use another scale: x = 96
  // from velocity is 0.5 into the volume and 0.25 into filter 1 cutoff.
  ApplyModAmount(part, PartParam::ModAmount(k), program[PartParam::ModAmount(k)]);
}

// ---- Parameter display texts: modulation amount texts ----
namespace {

void FormatPitchParts(const PitchParts& p, bool negative, bool perOctave, char* text, size_t size) {
  const char sign = negative ? '-' : '+';
  // Whole cents cannot show a half, so this one step has a fixed text in which 005 stands for 0.5
  // cents.
  if (p.HalfCent) {
    std::snprintf(text, size, "%c00:00:005/Oct", sign);
    return;
  }
  // x = 100 on the plain scale reads "+1:04:00", and x = 94 on the per-octave scale
  // "+0:02:50/Oct".
  std::snprintf(text, size, perOctave ? "%c%01d:%02d:%02d/Oct" : "%c%01d:%02d:%02d", sign, p.Octaves, p.Semitones,
                p.Cents);
}

// Octaves:semitones:cents of a number of octaves (the sign is given apart).
PitchParts SplitOctaves(double octaves) {
  PitchParts p;
  // The sign is dropped before the split so that cutting to whole numbers works the same way in
  // both directions.
  const double o = std::fabs(octaves);
  p.Octaves = TruncToInt(o);
  const double semis = (o - p.Octaves) * 12.0;
  p.Semitones = TruncToInt(semis);
  // Cents are cut, not rounded. Half an octave splits into 0 octaves, 6 semitones and 0 cents.
  p.Cents = TruncToInt((semis - p.Semitones) * 100.0);
  return p;
}

}  // namespace

// Writes the text for amount `x` of a slot in the unit its route calls for. It goes through the
// same Lookup as ApplyModAmount, so text and engine amount follow the same scale.
void CPIBase::FormatModAmount(int32_t part, int32_t id, float x, char* text, size_t textSize) const {
  if (text == nullptr || textSize == 0) return;
  // Set first, so that each early return below leaves an empty text and not the buffer's old
  // contents.
  text[0] = 0;
  if (Program == nullptr || part < 0 || part >= kEngineParts || id < PartParam::kModAmountFirst ||
      id >= PartParam::kModAmountFirst + kModSlots)
    return;
  const int32_t k = id - PartParam::kModAmountFirst;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  const int32_t s = ClampSource(LoadShared(program[PartParam::ModSource(k)]));
  // An empty slot has no unit to show, so its text stays empty.
  if (s == 0) return;
  const Route r = Lookup(s, ClampDestination(LoadShared(program[PartParam::ModDestination(k)])));
  // The texts are computed in double from x, as the amounts are.
  const double a = (x - 64.0) / 64.0 + kModulationOffset;
  // Taken from the whole part of x, the same value StepParts receives: 63.5 counts as 63 and is
  // negative.
  const bool negative = TruncToInt(x) < 64;
  switch (r.Scale) {
    case kAmountSquared: std::snprintf(text, textSize, "%+05.4f", x < 64.0f ? -a * a : a * a); break;
    // The factor 0.0625 brings the engine's -4..4 down to -0.25..0.25 per octave in the text.
    case kAmountPerOctave: std::snprintf(text, textSize, "%+03.2f/Oct", ((x - 64.0) / 16.0 + kModulationOffset) * 0.0625); break;
    // Full amount reads 60 dB, so x = 96 shows "+30.0 dB". The per-octave form below reaches 15
    // dB.
    case kAmountDecibels: std::snprintf(text, textSize, "%+3.1f dB", 60.0 * a); break;
    case kAmountDecibelsPerOctave: std::snprintf(text, textSize, "%+3.1f dB/Oct", 15.0 * a); break;
    case kAmountFactor: {
      // The factor spans 2^-17 to 2^17. Small ones get six decimals, as two would show them as
      // 0.00: a = -0.5 gives 0.002762.
      const double f = std::exp2(17.0 * a);
      std::snprintf(text, textSize, f < 0.01 ? "%8.6f x" : "%8.2f x", f);
      break;
    }
    // At x = 128 this reads 19.03 x/Oct, a quarter of the exponent used by the plain factor.
    case kAmountFactorPerOctave: std::snprintf(text, textSize, "%5.2f x/Oct", std::exp2(4.25 * a)); break;
    // Shows 16 times what the engine gets; the per-octave form below prints the engine amount
    // itself.
    case kAmountSixteen: std::snprintf(text, textSize, "%+03.2f", 16.0 * a); break;
    case kAmountSixteenPerOctave: std::snprintf(text, textSize, "%+03.2f/Oct", (x - 64.0) / 16.0 + kModulationOffset); break;
    case kAmountPitch: FormatPitchParts(StepParts(TruncToInt(x), false), negative, false, text, textSize); break;
    case kAmountPitchPerOctave: FormatPitchParts(StepParts(TruncToInt(x), true), negative, true, text, textSize); break;
    // x = 96 gives 8 x 0.25, or 2 octaves, and reads "+2:00:00". SplitOctaves drops the sign, so
    // `negative` supplies it.
    case kAmountOctaves: FormatPitchParts(SplitOctaves(8.0 * a * std::fabs(a)), negative, false, text, textSize); break;
    case kAmountOctavesPerOctave:
      // A quarter of the plain octave scale, matching the division in ScaleAmount: x = 128 reads 2
      // octaves per octave.
      FormatPitchParts(SplitOctaves(8.0 * a * std::fabs(a) / 4.0), negative, true, text, textSize);
      break;
    default: std::snprintf(text, textSize, "%+03.2f", a); break;
  }
}
// ---- end of parameter display texts ----
