// The sources of one voice, one rendered sample each: the wavetable
// oscillators Osc1-3 (unison, pulse width, hard sync, phase modulation),
// crackle, the spectrum oscillator, ring modulator, VCA, white and pink noise
// and the five-input mixer. Each module keeps its own record words in locals
// for the block (Load, then Sample per rendered sample, then Store) and writes
// its output word every sample, where the selectors read it.
#pragma once

#include <emmintrin.h>

#include "engine/voice_block.h"
#include "engine/voice_signal_record.h"

namespace VoiceRender {

namespace VS = VoiceSignal;

// Four reads of one oscillator table at four phases.
KIVO_VOICE_INLINE __m128 Read4(const float* table, __m128i phase) {
  alignas(16) uint32_t entry[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_srli_epi32(phase, 16));
  const __m64* pair[4];
  for (int k = 0; k < 4; ++k) pair[k] = reinterpret_cast<const __m64*>(table + 2 * static_cast<size_t>(entry[k]));
  __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair[0]), pair[1]);
  __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair[2]), pair[3]);
  __m128 slope = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 intercept = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(phase), slope), intercept);
}

// Osc1: without unison one phase, with unison six detuned phases summed and
// halved; its cycle end resets the two sync targets.
struct Osc1Module {
  IntRamp Inc, Pulse;
  uint32_t Phase = 0;
  float Out = 0.0f;  // the output of this sample (when the table exists)
  // Six unison phases, four and two to an SSE register (lanes 6-7 idle).
  alignas(16) uint32_t Unison[8] = {}, Detune[8] = {};

  void Load(const EngineWord* s) {
    Inc.Load(s, VS::kOsc1Increment);
    Pulse.Load(s, VS::kOsc1PulseOffset);
    Phase = s[VS::kOsc1Phase].u;
    for (int u = 0; u < 6; ++u) {
      Unison[u] = s[VS::kUnisonPhases + u].u;
      Detune[u] = s[VS::kUnisonDetunes + u].u;
    }
  }
  void Store(EngineWord* s) const {
    Inc.Store(s, VS::kOsc1Increment);
    Pulse.Store(s, VS::kOsc1PulseOffset);
    s[VS::kOsc1Phase].u = Phase;
    for (int u = 0; u < 6; ++u) s[VS::kUnisonPhases + u].u = Unison[u];
  }

  // kFull = false: the caller knows that neither unison nor pulse mode is on.
  template <bool kFull>
  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s) {
    const float* table = b.OscTable[0];
    uint32_t inc = Inc.Next();
    if (!kFull || !b.Unison) {
      uint32_t now = (Phase + inc) & kPhaseMask25;
      if (now < Phase) {  // a cycle ended: hard sync
        *b.Sync1 = now;
        *b.Sync2 = now;
      }
      Phase = now;
      if (!table) return;
      float y = ReadPhase(table, now);
      if (kFull && b.Osc1Pulse) {
        y = ReadPhase(table, (now + Pulse.Value) & kPhaseMask25) - y;
        Pulse.Next();
      }
      s[VS::kOsc1Out].f = Out = y;
      return;
    }
    uint32_t p0 = (Unison[0] + inc + Detune[0]) & kPhaseMask25;
    if (p0 < Unison[0]) {
      *b.Sync1 = p0;
      *b.Sync2 = p0;
    }
    if (!table) {
      Unison[0] = p0;
      return;
    }
    // All six phases advance and are read side by side; the reads are summed
    // in order.
    alignas(16) float value[8], pulse[8];
    const __m128i incs = _mm_set1_epi32(static_cast<int>(inc)), mask = _mm_set1_epi32(kPhaseMask25);
    const __m128i offset = _mm_set1_epi32(static_cast<int>(Pulse.Value));
    for (int half = 0; half < 8; half += 4) {
      __m128i phase = _mm_load_si128(reinterpret_cast<const __m128i*>(Unison + half));
      phase = _mm_add_epi32(phase, incs);
      phase = _mm_add_epi32(phase, _mm_load_si128(reinterpret_cast<const __m128i*>(Detune + half)));
      phase = _mm_and_si128(phase, mask);
      _mm_store_si128(reinterpret_cast<__m128i*>(Unison + half), phase);
      _mm_store_ps(value + half, Read4(table, phase));
      if (b.Osc1Pulse) _mm_store_ps(pulse + half, Read4(table, _mm_and_si128(_mm_add_epi32(phase, offset), mask)));
    }
    float y = value[0];
    for (int u = 1; u < 6; ++u) y += value[u];
    if (b.Osc1Pulse) {
      for (int u = 0; u < 6; ++u) y -= pulse[u];
      Pulse.Next();
    }
    s[VS::kOsc1Out].f = Out = y * 0.5f;
  }
};

// Osc2 (with pulse mode) and Osc3: phase modulation offsets only the read,
// never the stored phase. The phase stays in the record, where Osc1's hard
// sync may write it.
struct FmOscModule {
  IntRamp Inc, Pulse;
  Ramp Depth;
  int IncWord = 0, PhaseWord = 0, DepthWord = 0, PulseWord = 0, OutWord = 0;

  void Load(const EngineWord* s, int osc) {
    IncWord = osc == 1 ? VS::kOsc2Increment : VS::kOsc3Increment;
    PhaseWord = osc == 1 ? VS::kOsc2Phase : VS::kOsc3Phase;
    DepthWord = osc == 1 ? VS::kOsc2FmDepth : VS::kOsc3FmDepth;
    PulseWord = osc == 1 ? VS::kOsc2PulseOffset : -1;
    OutWord = osc == 1 ? VS::kOsc2Out : VS::kOsc3Out;
    Inc.Load(s, IncWord);
    Depth.Load(s, DepthWord);
    if (PulseWord >= 0) Pulse.Load(s, PulseWord);
  }
  void Store(EngineWord* s) const {
    Inc.Store(s, IncWord);
    Depth.Store(s, DepthWord);
    if (PulseWord >= 0) Pulse.Store(s, PulseWord);
  }

  KIVO_VOICE_INLINE void Sample(EngineWord* s, const float* table, const float* fmIn, bool pulse) {
    uint32_t phase = s[PhaseWord].u + Inc.Next();
    s[PhaseWord].u = phase;
    uint32_t pm = 0;
    if (fmIn) {
      pm = static_cast<uint32_t>(RoundFast(*fmIn * Depth.Value));
      Depth.Next();
    }
    if (!table) return;
    float y = ReadPhase(table, (phase + pm) & kPhaseMask25);
    if (pulse) y = ReadPhase(table, (phase + Pulse.Next()) & kPhaseMask25) - y;
    s[OutWord].f = y;
  }
};

// Six pulse counters; each adds a third while it is past its threshold and
// restarts after its period.
struct CrackleModule {
  uint32_t Counter[6] = {}, Period[6] = {}, Width[6] = {};
  float Offset = 0.0f;

  void Load(const EngineWord* s) {
    for (int k = 0; k < 6; ++k) {
      Counter[k] = s[VS::kCrackleCounters + k].u;
      Period[k] = s[VS::kCracklePeriods + k].u;
      Width[k] = s[VS::kCrackleWidths + k].u;
    }
    Offset = s[VS::kCrackleOffset].f;
  }
  void Store(EngineWord* s) const {
    for (int k = 0; k < 6; ++k) s[VS::kCrackleCounters + k].u = Counter[k];
  }

  KIVO_VOICE_INLINE void Sample(EngineWord* s) {
    float acc = kAntiDenormal;
    for (int k = 0; k < 6; ++k) {
      uint32_t c = Counter[k] + 1;
      if (c > Width[k]) {
        acc += 0.333f;
        if (c > Period[k]) c = 0;
      }
      Counter[k] = c;
    }
    s[VS::kCrackleOut].f = acc + Offset - 1.0f;
  }
};

// Six layers, each a crossfade between a lower and an upper band table
// (position) of the part's spectrum sets A and B (morph); layers 1-3 and 4-6
// form two weighted groups. The layers run side by side, layers 1-4 in one
// SSE register and 5-6 in a second (lanes 7-8 idle); the two groups are then
// summed in order.
struct SpectrumModule {
  alignas(16) uint32_t Inc[8] = {}, IncStep[8] = {}, Phase[8] = {};
  alignas(16) float Position[8] = {}, Speed[8] = {}, Acceleration[8] = {};
  Ramp Morph;
  uint32_t Mask = 0;

  void Load(const EngineWord* s) {
    Morph.Load(s, VS::kSpectrumMorph);
    Mask = s[VS::kSpectrumLayerMask].u | 1u;  // layer 1 always sounds
    for (int k = 0; k < 6; ++k) {
      const EngineWord* l = s + VS::kSpectrumLayer + k * VS::kSpectrumLayerWords;
      Inc[k] = l[VS::kLayerIncrement].u;
      IncStep[k] = l[VS::kLayerIncrementStep].u;
      Phase[k] = l[VS::kLayerPhase].u;
      Position[k] = l[VS::kLayerPosition].f;
      Speed[k] = l[VS::kLayerSpeed].f;
      Acceleration[k] = l[VS::kLayerAcceleration].f;
    }
  }
  void Store(EngineWord* s) const {
    Morph.Store(s, VS::kSpectrumMorph);
    for (int k = 0; k < 6; ++k) {
      EngineWord* l = s + VS::kSpectrumLayer + k * VS::kSpectrumLayerWords;
      l[VS::kLayerIncrement].u = Inc[k];
      l[VS::kLayerPhase].u = Phase[k];
      l[VS::kLayerPosition].f = Position[k];
      l[VS::kLayerSpeed].f = Speed[k];
    }
  }

  // Four layers' table values at their phases: x x slope + intercept of each
  // layer's segment. `tables` holds one table per layer.
  KIVO_VOICE_INLINE static __m128 Read4(const float* const* tables, const uint32_t* entry, __m128 x) {
    __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(
                                                                  tables[0] + 2 * static_cast<size_t>(entry[0]))),
                              reinterpret_cast<const __m64*>(tables[1] + 2 * static_cast<size_t>(entry[1])));
    __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(
                                                                  tables[2] + 2 * static_cast<size_t>(entry[2]))),
                              reinterpret_cast<const __m64*>(tables[3] + 2 * static_cast<size_t>(entry[3])));
    __m128 slope = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    __m128 intercept = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(_mm_mul_ps(x, slope), intercept);
  }

  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s) {
    static constexpr float kWeight[6] = {1.0f, 0.91f, 0.87f, 1.05f, 0.95f, 0.97f};
    float m = Morph.Next();
    if (b.SpectrumSilent) {
      // No table for layer 1: it advances, the oscillator stops and its
      // output stays.
      Speed[0] += Acceleration[0];
      Position[0] += Speed[0];
      Phase[0] += Inc[0] += IncStep[0];
      return;
    }
    alignas(16) uint32_t entry[8];
    alignas(16) float value[8];
    const __m128 mv = _mm_set1_ps(m), rest = _mm_set1_ps(1.0f - m), one = _mm_set1_ps(1.0f);
    const __m128i mask24 = _mm_set1_epi32(static_cast<int>(kPhaseMask24));
    for (int half = 0; half < 2; ++half) {
      const int k0 = 4 * half;
      __m128 speed = _mm_add_ps(_mm_load_ps(Speed + k0), _mm_load_ps(Acceleration + k0));
      __m128 position = _mm_add_ps(_mm_load_ps(Position + k0), speed);
      _mm_store_ps(Speed + k0, speed);
      _mm_store_ps(Position + k0, position);
      __m128i inc = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(Inc + k0)),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(IncStep + k0)));
      __m128i phase = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(Phase + k0)), inc);
      _mm_store_si128(reinterpret_cast<__m128i*>(Inc + k0), inc);
      _mm_store_si128(reinterpret_cast<__m128i*>(Phase + k0), phase);
      __m128i p = _mm_and_si128(phase, mask24);
      _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_srli_epi32(p, 16));
      __m128 x = _mm_cvtepi32_ps(p);
      const auto& t = b.LayerTablesByKind;  // A-high, A-low, B-high, B-low
      __m128 aHigh = Read4(t[0] + k0, entry, x), aLow = Read4(t[1] + k0, entry, x);
      __m128 bHigh = Read4(t[2] + k0, entry, x), bLow = Read4(t[3] + k0, entry, x);
      __m128 low = _mm_add_ps(_mm_mul_ps(aLow, rest), _mm_mul_ps(bLow, mv));
      __m128 high = _mm_add_ps(_mm_mul_ps(aHigh, rest), _mm_mul_ps(bHigh, mv));
      __m128 v = _mm_add_ps(_mm_mul_ps(low, _mm_sub_ps(one, position)), _mm_mul_ps(high, position));
      _mm_store_ps(value + k0, v);
    }
    float groupA = value[0];
    float groupB = kAntiDenormal;
    for (int k = 1; k < 6; ++k) {
      if (!((Mask >> k) & 1u)) continue;
      if (k < 3)
        groupA = (groupA + value[k]) * kWeight[k];
      else
        groupB = (groupB + value[k]) * kWeight[k];
    }
    // The two group sums are routable on their own (spectrum A and B).
    s[VS::kSpectrumSums].f = groupA;
    s[VS::kSpectrumSums + 1].f = groupB;
    s[VS::kSpectrumOut].f = (groupA + groupB) * 0.333f;
  }
};

// White noise from the voice's linear congruential seed (always), pink noise
// from six one-pole filters of the white noise (unless masked).
struct NoiseModule {
  uint32_t Seed = 0;
  float Pink[6] = {};
  bool PinkOn = false;

  void Load(const VoiceBlock& b) {
    Seed = *b.NoiseSeed;
    PinkOn = !(b.Mask & kModuleNoise);
    for (int i = 0; i < 6; ++i) Pink[i] = *b.Pink[i];
  }
  void Store(const VoiceBlock& b) const {
    *b.NoiseSeed = Seed;
    for (int i = 0; i < 6; ++i) *b.Pink[i] = Pink[i];
  }

  // Returns the dither value of this sample.
  KIVO_VOICE_INLINE float Sample(EngineWord* s) {
    static constexpr float kPole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
    static constexpr float kGain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
    Seed *= 69069u;
    float white = static_cast<float>(static_cast<int32_t>(Seed)) * 4.656612873e-10f;
    float dither = white * 4.656612873e-10f;
    s[VS::kWhiteNoiseOut].f = white;
    s[VS::kDither].f = dither;
    if (PinkOn) {
      float pink = 0.0f;
      for (int i = 0; i < 6; ++i) {
        Pink[i] = Pink[i] * kPole[i] + white * kGain[i];
        pink += Pink[i];
      }
      s[VS::kPinkNoiseOut].f = pink;
    }
    return dither;
  }
};

struct MixerModule {
  Ramp Gain[5];
  float Coef = 0.0f, State = 0.0f;
  bool Aux = false;
  // An input whose gain is 0 and stays 0 for the block adds exactly nothing
  // (its selector names a finite module output), so it is not read.
  bool Used[5] = {};
  // Inputs that name Osc1's output take it from the register (see Sample).
  bool FromOsc1[5] = {};
  float Out = 0.0f;

  void Load(const VoiceBlock& b, const EngineWord* s) {
    for (int i = 0; i < 5; ++i) {
      Gain[i].Load(s, VS::kMixerGain1 + 2 * i);
      Used[i] = Gain[i].Value != 0.0f || Gain[i].Step != 0.0f;
    }
    Coef = s[VS::kMixerSmoothCoef].f;
    State = s[VS::kMixerSmoothState].f;
    Aux = !(b.Mask & kModuleMixerAux);
  }
  void Store(EngineWord* s) const {
    for (int i = 0; i < 5; ++i) Gain[i].Store(s, VS::kMixerGain1 + 2 * i);
    s[VS::kMixerSmoothState].f = State;
  }

  KIVO_VOICE_INLINE float In(const VoiceBlock& b, int k, float osc1) const {
    return FromOsc1[k] ? osc1 : *b.MixerIn[k];
  }

  // Whether only input 1 sounds, it takes Osc1's output, and the aux sum
  // needs no writing (masked, or unused and already 0).
  bool Plain(const EngineWord* s) const {
    return Used[0] && FromOsc1[0] && !Used[1] && !Used[2] &&
           (!Aux || (!Used[3] && !Used[4] && s[VS::kMixerAuxSum].u == 0));
  }

  // osc1 = Osc1's output of this sample, for the inputs that name it.
  // kFull = false: the caller knows that the mixer is Plain.
  template <bool kFull>
  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s, float osc1) {
    float main;
    if (!kFull) {
      main = Gain[0].Next() * osc1;
    } else {
      main = Used[0] ? Gain[0].Next() * In(b, 0, osc1) : 0.0f;
      if (Used[1]) main += Gain[1].Next() * In(b, 1, osc1);
      if (Used[2]) main += Gain[2].Next() * In(b, 2, osc1);
    }
    s[VS::kMixerMainSum].f = main;
    float total = main;
    if (kFull && Aux) {
      float aux = Used[3] ? Gain[3].Next() * In(b, 3, osc1) : 0.0f;
      if (Used[4]) aux += Gain[4].Next() * In(b, 4, osc1);
      s[VS::kMixerAuxSum].f = aux;
      total += aux;
    }
    // Overload guard: a smoothed copy of the output at magnitude 32 or more
    // silences the mixer until it falls back.
    State = total * (1.0f - Coef) + State * Coef;
    s[VS::kMixerSmoothed].f = State;
    Out = State * State >= 1024.0f ? 0.0f : total;
    s[VS::kMixerOut].f = Out;
  }
};

}  // namespace VoiceRender
