// The per-sample ramps of the next block: every control value the render needs
// per sample becomes a value plus a per-sample step, so the render only adds.
// Integer words step by shifts, float words by one multiplication with the
// part's ramp factor f = 1 / samples rendered per block.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "engine/control_curves.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/part_tick.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/numeric.h"

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

namespace {
constexpr float kTiny = 1e-13f;
constexpr int32_t kPulseMin = 335544;    // 1 % of a cycle
constexpr int32_t kPulseMax = 33218886;  // 99 % of a cycle
constexpr float kFmIndexScale = 5.093066f;
constexpr float kDriveScale = 2048.0f;  // drives carry the shaper tables' input scale
constexpr float kStartMutedVolume = 1e-5f;
// Envelope stages of a released voice, and the level (-120 dB) below which a
// released envelope has died away.
constexpr int kEgStageRelease = 3;
constexpr int kEgStageKill = 4;
constexpr float kEnvelopeEndLevel = 1e-6f;
constexpr int kAmpVolumeCell = 7;  // the product cell a slot adds to the amplifier's volume through
constexpr float kSpectrumTableBase = 0.4375f;  // layer pitch of spectrum table 0 (43 Hz at 44100 Hz)
constexpr float kSpectrumShiftRange = 0.5f;    // spectrum value 1 shifts the tables by 8 octaves
constexpr int kSpectrumTables = 64;

// Spectrum oscillator modes: layer mask and the six layer pitch offsets
// (two more lanes of 0, so that the six load as two groups of four).
struct SpectrumMode {
  int32_t Mask;
  float Offsets[8];
};
constexpr SpectrumMode kSpectrumModes[11] = {
    {63, {0, 0, 0, 0, 0, 0}},  // 0 and any unknown mode
    {63, {0, -0.0625f, 0, -0.0625f, 0, -0.0625f}},
    {63, {0, -0.0625f, -0.125f, 0, -0.0625f, -0.125f}},
    {63, {0, -0.0625f, -0.125f, -0.099060155f, -0.25f, -0.1451205f}},
    {15, {0, -0.0625f, 0, -0.0625f, 0, 0}},
    {7, {0, 0, 0, 0, 0, 0}},
    {3, {0, 0, 0, 0, 0, 0}},
    {3, {0, -0.0625f, 0, 0, 0, 0}},
    {1, {0, 0, 0, 0, 0, 0}},
    {63, {0, 0.02083332f, 0.036458313f, 0, 0.02083332f, 0.036458313f}},
    {63, {0, 0.015624991f, 0.036458313f, 0, 0.015624991f, 0.036458313f}},
};
constexpr float kSpectrumDetune[8] = {0.51f, -0.51f, 0.0f, -1.01f, 0.71f, 0.3f, 0.0f, 0.0f};

// Sources of ramps 1-12: the four multi-segment lanes, EG1-4, scaled LFO1-4.
constexpr int kRampSources[12] = {246, 250, 254, 258, 81, 83, 85, 87, 89, 90, 91, 92};
// (The set-up reads them as lanes 4 words apart, envelopes 2 apart, LFOs side by side.)
constexpr bool RampSourcesInGroups() {
  for (int i = 0; i < 4; ++i)
    if (kRampSources[i] != VC::kLaneOut + VC::kLaneStride * i || kRampSources[4 + i] != VC::kEgOut + 2 * i ||
        kRampSources[8 + i] != VC::kLfoScaled + i)
      return false;
  return VC::kLaneStride == 4;
}
static_assert(RampSourcesInGroups());
static_assert(VS::kRampSteps == VS::kRamps + 12);

inline int32_t IntStep(int32_t target, int32_t current, int shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(current)) >> shift;
}

inline void FloatRamp(EngineWord* s, int word, float target, float f) { s[word + 1].f = (target - s[word].f) * f; }

// Float ramps four to an SSE register. Each lane takes the one subtraction
// and one multiplication FloatRamp takes, in the same rounding mode, so every
// step carries the bits FloatRamp gives; the words around them are only
// moved (loads, shuffles and stores keep every bit, NaNs included).
inline __m128 LoadWords(const EngineWord* w) { return _mm_loadu_ps(&w->f); }
inline __m128 LoadTwoWords(const EngineWord* w) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
}
inline void StoreTwoWords(EngineWord* w, __m128 x) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_castps_si128(x));
}

// N (2-4) ramps whose value and step words alternate from s[word] (value,
// step, value, step, ...): the lanes 0..N-1 of `values` and `steps` written
// back in that order. Nothing past the N-th step is written.
template <int N>
inline void StorePairs(EngineWord* s, int word, __m128 values, __m128 steps) {
  static_assert(N >= 2 && N <= 4);
  _mm_storeu_ps(&s[word].f, _mm_unpacklo_ps(values, steps));
  if constexpr (N == 3) StoreTwoWords(s + word + 4, _mm_unpackhi_ps(values, steps));
  if constexpr (N == 4) _mm_storeu_ps(&s[word + 4].f, _mm_unpackhi_ps(values, steps));
}

// The N ramps of StorePairs towards the lanes 0..N-1 of `targets`: each
// step is (target - value) x f, as FloatRamp computes it.
template <int N>
inline void PairedRamps(EngineWord* s, int word, __m128 targets, __m128 f) {
  static_assert(N >= 2 && N <= 4);
  const __m128 low = LoadWords(s + word);  // value, step, value, step
  const __m128 high = N == 4 ? LoadWords(s + word + 4) : N == 3 ? LoadTwoWords(s + word + 4) : low;
  const __m128 values = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  StorePairs<N>(s, word, values, _mm_mul_ps(_mm_sub_ps(targets, values), f));
}

// A pulse width in phase units, rounded to the nearest whole unit and held
// to 1-99 % of a cycle: Clamp(RoundToInt(x), kPulseMin, kPulseMax) without
// the library's rounding call. Both bounds are floats exactly. The
// conversion rounds in the same mode as the library and gives INT32_MIN for
// NaN (RoundToInt's 0) and for anything out of its range; only the range
// above needs a test of its own.
inline int32_t PulseOffset(float x) {
  static_assert(static_cast<int32_t>(static_cast<float>(kPulseMax)) == kPulseMax &&
                static_cast<int32_t>(static_cast<float>(kPulseMin)) == kPulseMin);
  if (x >= static_cast<float>(kPulseMax)) return kPulseMax;
  const int32_t rounded = _mm_cvtss_si32(_mm_set_ss(x));
  return rounded > kPulseMin ? rounded : kPulseMin;
}

// Level table of a wave oscillator for its increment. No table is computed
// from an empty selector or from the sample-mode marker.
inline uint32_t OscTable(uint32_t set, int32_t increment) {
  if (set == 0 || set == static_cast<uint32_t>(kSampleModeTable)) return 0;
  return set + CTLWaves::LevelForIncrement(static_cast<uint32_t>(increment));
}

inline uint32_t SpectrumTable(uint32_t set, int32_t table) {
  return set == 0 ? 0u : set + static_cast<uint32_t>(table);
}

// The table number and crossfade fraction of four spectrum layers (one per
// lane) from their pitches. A layer's table value comes from its own pitch:
// ((pitch - 0.4375) x 2^24) as an integer has the table number T in bits
// 17-22 and a fraction F in bits 5-16, matching the eighth-octave pitch
// bands of the spectrum tables. The group's spectrum value (Spectrum 1 for
// layers 1-3, Spectrum 2 for layers 4-6, 0..1) shifts that choice up by as
// much as 8 octaves, towards the duller tables. The integer is the value
// truncated and held to 0..2^23-1 (Clamp(TruncToInt(value), ...), NaN giving
// 0): the conversion gives INT32_MIN for NaN and out-of-range values, which
// the hold at 0 takes, so only the values above need a test of their own.
struct LayerTables {
  __m128i Target;
  __m128 Fraction;
};
inline LayerTables LayerTablesFor(__m128 pitch, __m128 spectrum) {
  constexpr int32_t kTop = kSpectrumTables * (1 << 17) - 1;
  const __m128 shifted = _mm_add_ps(_mm_sub_ps(pitch, _mm_set1_ps(kSpectrumTableBase)),
                                    _mm_mul_ps(spectrum, _mm_set1_ps(kSpectrumShiftRange)));
  const __m128 value = _mm_mul_ps(shifted, _mm_set1_ps(16777216.0f));
  const __m128i truncated = _mm_cvttps_epi32(value);
  const __m128i positive = _mm_and_si128(truncated, _mm_cmpgt_epi32(truncated, _mm_setzero_si128()));
  const __m128i above = _mm_castps_si128(_mm_cmpge_ps(value, _mm_set1_ps(static_cast<float>(kTop) + 1.0f)));
  const __m128i bits = _mm_or_si128(_mm_and_si128(above, _mm_set1_epi32(kTop)), _mm_andnot_si128(above, positive));
  return {_mm_and_si128(_mm_srli_epi32(bits, 17), _mm_set1_epi32(63)),
          _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bits, 5), _mm_set1_epi32(4095))),
                     _mm_set1_ps(4096.0f))};
}

// The phase increments of four spectrum layers (one per lane) for their
// pitches: RoundCurveIndex(Curve4096(RateCurve, pitch)) in each lane, the
// same operations in the same order (NaN and below 0 read from 0, -0 kept;
// above the end from the end).
inline __m128i LayerIncrementsFor(__m128 pitch) {
  const SegmentEntry* curve = gParameterCurves.RateCurve;
  __m128 x = _mm_mul_ps(pitch, _mm_set1_ps(static_cast<float>(kCurveEntries)));
  x = _mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), x);
  x = _mm_min_ps(x, _mm_set1_ps(static_cast<float>(kCurveEntries)));
  const __m128i rounded = _mm_cvtps_epi32(x);
  const __m128i last = _mm_set1_epi32(kCurveEntries - 1);
  const __m128i over = _mm_cmpgt_epi32(rounded, last);
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i),
                  _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, rounded)));
  const __m128 slope = _mm_setr_ps(curve[i[0]].Slope, curve[i[1]].Slope, curve[i[2]].Slope, curve[i[3]].Slope);
  const __m128 intercept =
      _mm_setr_ps(curve[i[0]].Intercept, curve[i[1]].Intercept, curve[i[2]].Intercept, curve[i[3]].Intercept);
  return _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(x, slope), intercept));  // at most 2^23
}

// One spectrum layer's table pair and crossfade position, towards its table
// number `target` and fraction.
void UpdateLayerTables(EngineWord* layer, int32_t target, float fraction, bool chooseMove, float rampFactor,
                       uint32_t setA, uint32_t setB) {
  EngineWord& lower = layer[VS::kLayerLowerTable];
  EngineWord& upper = layer[VS::kLayerUpperTable];
  EngineWord& direction = layer[VS::kLayerDirection];
  float& position = layer[VS::kLayerPosition].f;
  if (lower.i == 0 && upper.i == 0) {
    lower.i = target;
    upper.i = target + 1;
  }
  lower.i = Clamp(lower.i, 0, kSpectrumTables - 1);
  layer[VS::kLayerAcceleration].f = kTiny - layer[VS::kLayerAcceleration].f;

  if (chooseMove) {
    if (!(position >= 0.0f)) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    float d;
    if (lower.i == target) {
      d = fraction - position;
      direction.i = 0;
    } else {
      int way = target > lower.i ? 1 : -1;
      if (direction.i == way) {
        // The previous move reached the end of the pair: step one table on and
        // continue from the same table at the opposite end of the new pair.
        lower.i += way;
        position = way > 0 ? 0.0f : 1.0f;
      }
      if (lower.i == target) {
        d = fraction - position;
        direction.i = 0;
      } else {
        d = (way > 0 ? 1.0f : 0.0f) - position;
        direction.i = way;
      }
    }
    float s = 0.5f * rampFactor;
    layer[VS::kLayerAcceleration].f = d * s * s * 4.0f;
    layer[VS::kLayerSpeed].f = kTiny;
  }
  upper.i = lower.i + 1;
  if (upper.i > kSpectrumTables - 1) upper.i = kSpectrumTables - 1;
  layer[VS::kLayerTableALow].u = SpectrumTable(setA, lower.i);
  layer[VS::kLayerTableAHigh].u = SpectrumTable(setA, upper.i);
  layer[VS::kLayerTableBLow].u = SpectrumTable(setB, lower.i);
  layer[VS::kLayerTableBHigh].u = SpectrumTable(setB, upper.i);
}

// One ticked voice's records and its part's ramp settings: Shift is log2 of
// the samples rendered per block (for the integer steps), Factor their
// reciprocal (for the float steps).
struct RampVoice {
  const EngineWord* Part;
  EngineWord* W;  // control record
  EngineWord* S;  // signal record
  uint32_t Mask;
  int Shift;
  float Factor;
  VoiceTickCache* Kept;  // the voice's values kept between ticks
  bool UseKept;
};

// An FM depth ramp: the index held at its floor (NaN counts as below), in
// the oscillators' scale.
inline void FmDepthRamp(EngineWord* s, int word, float index, float f) {
  const float depth = _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(index), _mm_set_ss(kTiny)));  // index > kTiny ? index : kTiny
  FloatRamp(s, word, depth * kFmIndexScale, f);
}

// Oscillators 1-3: increments, level tables, pulse offsets, FM depths. The
// inputs are read first: every store goes to the signal record, and the
// compiler would read each input again after it.
void SetupOscillatorRamps(const RampVoice& r) {
  const EngineWord* part = r.Part;
  const EngineWord* w = r.W;
  EngineWord* s = r.S;
  const int n = r.Shift;
  const float f = r.Factor;
  const int32_t pitch1 = w[VC::kOsc1Pitch].i, pitch2 = w[VC::kOsc2Pitch].i, pitch3 = w[VC::kOsc3Pitch].i;
  const float wave1 = w[VC::kOsc1WaveMod].f, wave2 = w[VC::kOsc2WaveMod].f;
  const float index2 = w[VC::kOsc2FmIndex].f, index3 = w[VC::kOsc3FmIndex].f;
  const uint32_t set1 = part[PartId::kOsc1Table].u, set2 = part[PartId::kOsc2Table].u,
                 set3 = part[PartId::kOsc3Table].u;
  s[VS::kOsc1Increment + 1].i = IntStep(pitch1, s[VS::kOsc1Increment].i, n);
  s[VS::kOsc1Table].u = OscTable(set1, pitch1);
  s[VS::kOsc1PulseOffset + 1].i = IntStep(PulseOffset(wave1), s[VS::kOsc1PulseOffset].i, n);
  if ((r.Mask & kModuleOsc2) == 0) {
    s[VS::kOsc2Increment + 1].i = IntStep(pitch2, s[VS::kOsc2Increment].i, n);
    s[VS::kOsc1Table + 1].u = OscTable(set2, pitch2);
    s[VS::kOsc2PulseOffset + 1].i = IntStep(PulseOffset(wave2), s[VS::kOsc2PulseOffset].i, n);
    FmDepthRamp(s, VS::kOsc2FmDepth, index2, f);
  }
  if ((r.Mask & kModuleOsc3) == 0) {
    s[VS::kOsc3Increment + 1].i = IntStep(pitch3, s[VS::kOsc3Increment].i, n);
    s[VS::kOsc1Table + 2].u = OscTable(set3, pitch3);
    FmDepthRamp(s, VS::kOsc3FmDepth, index3, f);
  }
}

// Spectrum oscillator: morph, layer mask, each layer's increment and tables.
// The six layers take two groups of four lanes (the last two lanes carry
// nothing that is stored).
void SetupSpectrumRamps(const RampVoice& r, bool chooseLayerMoves) {
  const EngineWord* part = r.Part;
  EngineWord* w = r.W;
  EngineWord* s = r.S;
  FloatRamp(s, VS::kSpectrumMorph, w[VC::kSpectrumMorph].f, r.Factor);
  float& spectrum2 = w[VC::kSpectrum2].f;
  spectrum2 = spectrum2 >= kTiny ? (spectrum2 <= 1.0f ? spectrum2 : 1.0f) : kTiny;
  if (part[PartId::kSpectrumModAll].f != 0.0f) spectrum2 = w[VC::kSpectrum1].f;
  w[VC::kSpectrumPitch].f += w[VC::kPitchModCell].f;
  int modeIndex = VC::ReadStateWord(part[PartId::kSpectrumMode]);
  const SpectrumMode& mode = kSpectrumModes[(modeIndex >= 1 && modeIndex <= 10) ? modeIndex : 0];
  s[VS::kSpectrumLayerMask].i = mode.Mask;
  const float spectrum1 = Clamp(w[VC::kSpectrum1].f, 0.0f, 1.0f);

  // Each layer's pitch: detune x 1/16 x its detune factor, plus the mode's
  // offset, plus the oscillator's pitch.
  const __m128 detune = _mm_set1_ps(w[VC::kSpectrumDetune].f * 0.0625f);
  const __m128 pitchAll = _mm_set1_ps(w[VC::kSpectrumPitch].f);
  __m128 pitch[2];
  for (int g = 0; g < 2; ++g)
    pitch[g] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(detune, _mm_loadu_ps(kSpectrumDetune + 4 * g)),
                                     _mm_loadu_ps(mode.Offsets + 4 * g)),
                          pitchAll);
  const LayerTables tables[2] = {LayerTablesFor(pitch[0], _mm_setr_ps(spectrum1, spectrum1, spectrum1, spectrum2)),
                                 LayerTablesFor(pitch[1], _mm_set1_ps(spectrum2))};

  // The increments, kept while all six pitches keep their bits.
  alignas(16) float pitches[8];
  _mm_store_ps(pitches, pitch[0]);
  _mm_store_ps(pitches + 4, pitch[1]);
  KeptValue<int32_t>* kept = r.Kept->LayerIncrements;
  bool hit = r.UseKept;
  for (int k = 0; k < 6; ++k) hit = hit && kept[k].Valid && kept[k].Key == KeyBits(pitches[k]);
  alignas(16) int32_t increments[8];
  if (hit) {
    for (int k = 0; k < 6; ++k) increments[k] = kept[k].Value;
#ifndef NDEBUG
    alignas(16) int32_t fresh[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(fresh), LayerIncrementsFor(pitch[0]));
    _mm_store_si128(reinterpret_cast<__m128i*>(fresh + 4), LayerIncrementsFor(pitch[1]));
    assert(std::memcmp(fresh, increments, 6 * sizeof(int32_t)) == 0);
#endif
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(increments), LayerIncrementsFor(pitch[0]));
    _mm_store_si128(reinterpret_cast<__m128i*>(increments + 4), LayerIncrementsFor(pitch[1]));
    for (int k = 0; k < 6; ++k) kept[k] = {true, KeyBits(pitches[k]), increments[k]};
  }

  alignas(16) int32_t targets[8];
  alignas(16) float fractions[8];
  for (int g = 0; g < 2; ++g) {
    _mm_store_si128(reinterpret_cast<__m128i*>(targets + 4 * g), tables[g].Target);
    _mm_store_ps(fractions + 4 * g, tables[g].Fraction);
  }
  const uint32_t setA = part[PartId::kSpectrumTablesA].u, setB = part[PartId::kSpectrumTablesB].u;
  for (int k = 0; k < 6; ++k) {
    EngineWord* layer = s + VS::kSpectrumLayer + VS::kSpectrumLayerWords * k;
    w[VC::kLayerIncrement + k].i = increments[k];
    layer[VS::kLayerIncrementStep].i = IntStep(increments[k], layer[VS::kLayerIncrement].i, r.Shift);
    UpdateLayerTables(layer, targets[k], fractions[k], chooseLayerMoves, r.Factor, setA, setB);
  }
}

// Mixer gains and the shaper's drive. The overload smoother settles over one
// block, like the ramps.
void SetupMixerRamps(const RampVoice& r) {
  const float f = r.Factor;
  PairedRamps<4>(r.S, VS::kMixerGain1, LoadWords(r.W + VC::kMixerLevel1), _mm_set1_ps(f));
  FloatRamp(r.S, VS::kMixerGain1 + 8, r.W[VC::kMixerLevel1 + 4].f, f);
  r.S[VS::kMixerSmoothCoef].f = 1.0f - f;
  FloatRamp(r.S, VS::kShaperDrive, r.W[VC::kShaperLevel].f, f);
}

// The waveguide's whole-sample read distance for a loop less half a sample:
// Clamp(TruncToInt(x), 1, 2047) without the double conversion. The
// truncation gives INT32_MIN for NaN (TruncToInt's 0) and for anything out
// of its range, which the hold at 1 takes; only the range above needs a test
// of its own.
inline int32_t WaveguideDelay(float x) {
  if (x >= 2047.0f) return 2047;
  const int32_t whole = _mm_cvttss_si32(_mm_set_ss(x));
  return whole > 1 ? whole : 1;
}

// Waveguide: the loop delay follows the period of its pitch.
void SetupWaveguideRamps(const RampVoice& r) {
  const EngineWord* w = r.W;
  EngineWord* s = r.S;
  FloatRamp(s, VS::kWaveguideGainA, w[VC::kWaveguideLevel].f, r.Factor);
  // Damping and the second gain: a pair of ramps.
  static_assert(VS::kWaveguideGainB == VS::kWaveguideDamping + 2 && VC::kWaveguideFeedback == VC::kWaveguideCutoff + 1);
  PairedRamps<2>(s, VS::kWaveguideDamping, LoadWords(w + VC::kWaveguideCutoff), _mm_set1_ps(r.Factor));
  // The global pitch modulation moves the waveguide with the oscillators.
  // The period curve gives the samples per cycle less half a sample. The
  // loop is the read distance D, the allpass's fractional delay
  // (1 - a) / (1 + a) and the one-zero loop filter's delay d (its
  // damping). D takes the whole samples so that the fraction stays in
  // 0.5..1.5, where the allpass is well behaved.
  float period = KeptResult(r.Kept->WaveguidePeriod, w[VC::kWaveguidePitch].f + w[VC::kPitchModCell].f, r.UseKept,
                            [](float x) { return Curve4096(gParameterCurves.PeriodCurve, x); }) +
                 0.5f;
  float damping = Clamp(w[VC::kWaveguideCutoff].f, 0.0f, 1.0f);
  float loop = period - damping;
  int32_t delay = WaveguideDelay(loop - 0.5f);
  float fraction = Clamp(loop - static_cast<float>(delay), 0.0f, 1.5f);
  s[VS::kWaveguideDelay].i = delay;
  s[VS::kWaveguideAllpass].f = (1.0f - fraction) / (1.0f + fraction);
}

// The control and signal words of one multimode filter's ramps. Drive and
// shift are a pair of ramps, the six coefficients and the level seven more.
struct FilterRampWords {
  unsigned Bit;
  int Drive, Targets, Jump;  // control words; the shift follows the drive
  int SignalDrive, SignalCoef;  // signal words; the aux ramp follows the drive, the level the coefficients
};
constexpr FilterRampWords kFilterRampWords[2] = {
    {kModuleFilter1, VC::kFilter1Drive, VC::kFilter1Targets, VC::kFilter1Jump, VS::kFilter1Drive, VS::kFilter1Coef},
    {kModuleFilter2, VC::kFilter2Drive, VC::kFilter2Targets, VC::kFilter2Jump, VS::kFilter2Drive, VS::kFilter2Coef}};
static_assert(VC::kFilter1Shift == VC::kFilter1Drive + 1 && VC::kFilter2Shift == VC::kFilter2Drive + 1);
static_assert(VS::kFilter1Aux == VS::kFilter1Drive + 2 && VS::kFilter2Aux == VS::kFilter2Drive + 2);
static_assert(VS::kFilter1Level == VS::kFilter1Coef + 12 && VS::kFilter2Level == VS::kFilter2Coef + 12);
static_assert(VC::kFilter1Jump == VC::kFilter1Targets + 7 && VC::kFilter2Jump == VC::kFilter2Targets + 7);

// A filter's drive, the shift follower, coefficients and level; a jump takes
// the targets at once.
template <int k>
void SetupFilterRamps(const RampVoice& r) {
  constexpr FilterRampWords flt = kFilterRampWords[k];
  EngineWord* w = r.W;
  EngineWord* s = r.S;
  const __m128 f = _mm_set1_ps(r.Factor);
  // The drive in the shaper tables' scale, then the shift: the word after
  // the drive carries the filter's shift as a ramp of its own.
  const __m128 driveShift = LoadWords(w + flt.Drive);
  PairedRamps<2>(s, flt.SignalDrive, _mm_move_ss(driveShift, _mm_mul_ss(driveShift, _mm_set_ss(kDriveScale))), f);
  const __m128 low = LoadWords(w + flt.Targets);  // B0 A1 A2 B0'
  const __m128 high = LoadWords(w + flt.Targets + 4);  // A1' A2' level (and the jump word)
  if (VC::ReadStateWord(w[flt.Jump]) == 1) {
    const __m128 tiny = _mm_set1_ps(kTiny);
    StorePairs<4>(s, flt.SignalCoef, low, tiny);
    StorePairs<3>(s, flt.SignalCoef + 8, high, tiny);
    w[flt.Jump].i = 0;
  } else {
    PairedRamps<4>(s, flt.SignalCoef, low, f);
    PairedRamps<3>(s, flt.SignalCoef + 8, high, f);
  }
}

// Start clearing: a fresh voice starts from clean filter states and stays
// silent for the block in which they are cleared.
void ClearStartingVoice(const RampVoice& r) {
  EngineWord* s = r.S;
  int32_t& countdown = s[VS::kStartCountdown].i;
  if (countdown >= 2) {
    for (int i = VS::kFilter1State; i <= 145; ++i) s[i].f = 0.0f;
    s[VS::kAmpDcState].f = 0.0f;
    s[VS::kShaperDcState].f = 0.0f;
    s[VS::kAmpDcStateB].f = 0.0f;
    s[VS::kFilter1Out].f = 0.0f;
    s[VS::kFilter2Out].f = 0.0f;
  }
  if (countdown >= 1) r.W[VC::kAmpVolume].f = kStartMutedVolume;
  if (countdown > 0) countdown = countdown >= 2 ? 0 : countdown - 1;
}

// The amplifier's ramps, the dither word and the twelve modulation ramps.
void SetupAmplifierRamps(const RampVoice& r) {
  const EngineWord* w = r.W;
  EngineWord* s = r.S;
  const __m128 f = _mm_set1_ps(r.Factor);
  FloatRamp(s, VS::kAmpCrossfade, w[VC::kAmpCrossfade].f, r.Factor);
  // Drive (in the shaper tables' scale), level and pan: three pairs.
  static_assert(VS::kAmpLevel == VS::kAmpDrive + 2 && VS::kAmpPan == VS::kAmpDrive + 4);
  static_assert(VC::kAmpPan == VC::kAmpVolume + 1);
  const __m128 drive = _mm_mul_ss(_mm_load_ss(&w[VC::kAmpOverdrive].f), _mm_set_ss(kDriveScale));
  PairedRamps<3>(s, VS::kAmpDrive, _mm_move_ss(LoadWords(w + VC::kAmpVolume - 1), drive), f);
  s[VS::kDither].f = 0.0f;
  // The twelve modulation ramps: values and steps each side by side, their
  // sources in three groups of four (lanes, envelopes, LFOs).
  const __m128 lanes01 = _mm_unpacklo_ps(LoadWords(w + kRampSources[0]), LoadWords(w + kRampSources[1]));
  const __m128 lanes23 = _mm_unpacklo_ps(LoadWords(w + kRampSources[2]), LoadWords(w + kRampSources[3]));
  const __m128 sources[3] = {
      _mm_movelh_ps(lanes01, lanes23),
      _mm_shuffle_ps(LoadWords(w + kRampSources[4]), LoadWords(w + kRampSources[6]), _MM_SHUFFLE(2, 0, 2, 0)),
      LoadWords(w + kRampSources[8])};
  for (int i = 0; i < 3; ++i) {
    const __m128 values = LoadWords(s + VS::kRamps + 4 * i);
    _mm_storeu_ps(&s[VS::kRampSteps + 4 * i].f, _mm_mul_ps(_mm_sub_ps(sources[i], values), f));
  }
}

// The envelope (0-3) whose output a modulation slot's source word carries,
// alone, less its sustain, times velocity or times LFO 1; -1 for none.
int EnvelopeOfSourceWord(int32_t word) {
  if (word >= VC::kEgOut && word < VC::kEgOut + 8) return (word - VC::kEgOut) / 2;
  if (word == VC::kEg1xVelocity) return 0;
  if (word == VC::kEg2xLfo1) return 1;
  if (word >= VC::kEg2xVelocity && word < VC::kEg2xVelocity + 3) return 1 + word - VC::kEg2xVelocity;
  return -1;
}

static_assert(kRampSources[4] == VC::kEgOut && kRampSources[7] == VC::kEgOut + 6);
// True when the part's sound follows envelope k: a modulation slot routes it
// to a destination, or a signal selector reads its per-sample ramp (ramps 4-7
// carry the four envelopes).
bool IsEnvelopeHeard(const EngineWord* part, int k) {
  for (int slot = 0; slot < PartId::kModSlots; ++slot) {
    if (EnvelopeOfSourceWord(part[PartId::kModSourceFirst + slot].i) != k) continue;
    if (part[PartId::kModAddDestFirst + slot].i != VC::kSink || part[PartId::kModMulDestFirst + slot].i != VC::kSink)
      return true;
  }
  const uint32_t ramp = 4u * static_cast<uint32_t>(VS::kRamps + 4 + k);
  for (int id : PartId::kSignalSelectorIds)
    if (part[id].u == ramp) return true;
  return false;
}

// True when a modulation slot routes an envelope to the amplifier's volume.
bool AmplifierFollowsEnvelope(const EngineWord* part) {
  for (int slot = 0; slot < PartId::kModSlots; ++slot) {
    if (EnvelopeOfSourceWord(part[PartId::kModSourceFirst + slot].i) < 0) continue;
    if (part[PartId::kModMulDestFirst + slot].i == VC::kAmpVolume ||
        part[PartId::kModAddDestFirst + slot].i == VC::kMulCellFirst + kAmpVolumeCell)
      return true;
  }
  return false;
}

// Which envelopes hold a released note of a part open. When the amplifier
// follows no envelope, only the envelopes the sound follows hold the note
// open: one that nothing reads (a long release left on an unrouted envelope)
// would otherwise keep the amplifier at its full level long after the notes.
// When nothing follows any envelope, all four count. An amplifier that
// follows an envelope falls silent with it, and its voices end as they
// always did. An envelope an LFO restarts after its release (triggers 3-6)
// never lets the note end.
PartTick::EndingEnvelopes ReadEndingEnvelopes(const EngineWord* part) {
  bool heard[4];
  bool anyHeard = false;
  const bool followsAny = AmplifierFollowsEnvelope(part);
  for (int k = 0; k < 4; ++k) anyHeard |= heard[k] = followsAny || IsEnvelopeHeard(part, k);
  PartTick::EndingEnvelopes ending{false, 0};
  for (int k = 0; k < 4; ++k) {
    const int trigger = VC::ReadStateWord(part[PartId::kEgFirst + PartId::kEgStride * k + 6]);
    if (trigger >= 3 && trigger <= 6) ending.Never = true;
    if (!anyHeard || heard[k]) ending.Counted |= 1u << k;
  }
  return ending;
}

// True when a voice whose key is up has ended: every envelope that counts
// is in its release (or kill fade) and has died away.
bool VoiceEnvelopesEnded(const EngineWord* w, const PartTick::EndingEnvelopes& ending) {
  if (ending.Never) return false;
  for (int k = 0; k < 4; ++k) {
    if (((ending.Counted >> k) & 1u) == 0) continue;
    const int stage = VC::ReadStateWord(w[VC::kEgStage + VC::kEgWordsStride * k]);
    if (stage != kEgStageRelease && stage != kEgStageKill) return false;
    if (!(std::fabs(w[VC::kEgOut + 2 * k].f) < kEnvelopeEndLevel)) return false;
  }
  return true;
}
}  // namespace

bool CEngine::HasVoiceEnded(int v) const {
  const int p = Data.VoicePart[v];
  if (p < 0 || p >= kEngineParts || PartSustain[p] != 0) return false;
  const EngineWord* w = Data.VoiceControlRecord[v];
  if (VC::ReadStateWord(w[VC::kKeyHeld]) != 0) return false;
  return VoiceEnvelopesEnded(w, ReadEndingEnvelopes(Data.PartRecord[p]));
}

const PartTick::EndingEnvelopes& PartTick::Ending() const {
  if (!EndingRead) {
    EndingValue = ReadEndingEnvelopes(Part);
    EndingRead = true;
  }
  return EndingValue;
}

void CEngine::SetupRamps() { SetupRamps(0, Data.VoiceCount); }

void CEngine::SetupRamps(int first, int end) { RunVoiceStep(first, end, &CEngine::SetupVoiceRamps); }

void CEngine::SetupVoiceRamps(int v, const PartTick& tick) {
  const bool chooseLayerMoves = (Data.TickCounter & 1u) == 0;
  const EngineWord* part = tick.Part;
  RampVoice r{part,           Data.VoiceControlRecord[v], Data.VoiceSignalRecord[v], tick.Mask, tick.RampShift,
              tick.RampFactor, &TickCaches[v],             TickCacheOn};

  SetupOscillatorRamps(r);
  if ((r.Mask & kModuleSpectrum) == 0) SetupSpectrumRamps(r, chooseLayerMoves);
  SetupMixerRamps(r);
  if ((r.Mask & kModuleWaveguide) == 0) SetupWaveguideRamps(r);
  if ((r.Mask & kModuleFilter1) == 0) SetupFilterRamps<0>(r);
  if ((r.Mask & kModuleFilter2) == 0) SetupFilterRamps<1>(r);
  ClearStartingVoice(r);
  // An ended note fades out within this tick. A program whose amplifier
  // follows no envelope (its modulation slot routed elsewhere), or whose
  // overdrive or bit reduction turns the voice's residual noise into full
  // scale, would otherwise sound on after every note ended, and the voice
  // would never fall silent enough to be retired.
  // The part's side of the test is read once per tick, by its first
  // released voice.
  const int p = Data.VoicePart[v];
  const bool ended = TickCacheOn ? PartSustain[p] == 0 && VC::ReadStateWord(r.W[VC::kKeyHeld]) == 0 &&
                                       VoiceEnvelopesEnded(r.W, tick.Ending())
                                 : HasVoiceEnded(v);
  if (ended) r.W[VC::kAmpVolume].f = 0.0f;
  // A voice its part gave up fades out over kRetireTicks ticks: its level
  // ramps down to 0 sample by sample, and the tick after it reached 0 ends it.
  if (Data.VoiceRetiring[v] != 0) {
    float& fade = Data.VoiceFade[v];
    fade = std::max(0.0f, fade - 1.0f / kRetireTicks);
    r.W[VC::kAmpVolume].f *= fade;
  }
  SetupAmplifierRamps(r);
}
