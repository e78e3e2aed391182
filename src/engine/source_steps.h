// Steps of a voice's modulation sources that run on four values side by side:
// the four LFO phases and the four multi-segment lanes. Plain float and
// integer arithmetic, one SSE operation for what the four did one by one, so
// every word gets the bits the one-by-one arithmetic gives. Words the tick's
// modulation step has just written one by one are not read here as vectors:
// a wide load of narrow stores still in flight stalls.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "engine/engine_word.h"
#include "engine/tables/segment_table.h"
#include "engine/voice_control_record.h"

namespace SourceSteps {

constexpr uint32_t kLfoPhaseMask = (1u << 24) - 1;
// Keeps a lane that runs on past its segment end finite (outputs clamp to 0..1).
constexpr float kMegTermLimit = 1e6f;

inline float* Floats(EngineWord* w) { return reinterpret_cast<float*>(w); }

// Moves the four LFO phases on by their increments and stores both; returns
// the new phases and bit k set where LFO k's phase wrapped. The values come in
// and go out in registers: four word stores read back as one would stall.
inline __m128i AdvanceLfoPhases(EngineWord* w, __m128i increment, int& wrappedBits) {
  namespace VC = VoiceControl;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w + VC::kLfoRate), increment);
  __m128i* phases = reinterpret_cast<__m128i*>(w + VC::kLfoPhase);
  const __m128i phase = _mm_loadu_si128(phases);
  const __m128i next = _mm_and_si128(_mm_add_epi32(phase, increment), _mm_set1_epi32(kLfoPhaseMask));
  _mm_storeu_si128(phases, next);
  // next < phase as unsigned words: both moved by the sign bit, compared signed.
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128i wrapped = _mm_cmpgt_epi32(_mm_xor_si128(phase, sign), _mm_xor_si128(next, sign));
  wrappedBits = _mm_movemask_ps(_mm_castsi128_ps(wrapped));
  return next;
}

// Each LFO's raw output read from its table at its phase, and the scaled
// output (raw x level, the level word read one by one as the modulation step
// wrote it).
inline void LookUpLfos(EngineWord* w, const SegmentEntry* const* tables, __m128i phases) {
  namespace VC = VoiceControl;
  alignas(16) uint32_t phase[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(phase), phases);
  for (int k = 0; k < 4; ++k) {
    const float out = LookupPhase(tables[k], phase[k]);
    w[VC::kLfoRaw + k].f = out;
    w[VC::kLfoScaled + k].f = out * w[VC::kLfoLevel + k].f;
  }
}

// True when the voice record `other` holds the four LFO phases `phases`.
inline bool SameLfoPhases(const EngineWord* other, __m128i phases) {
  namespace VC = VoiceControl;
  const __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + VC::kLfoPhase));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(theirs, phases)) == 0xFFFF;
}

// The raw outputs of the voice record `other` (read at the same phases from
// the same tables), and the scaled outputs as LookUpLfos gives them.
inline void CopyLfos(EngineWord* w, const EngineWord* other) {
  namespace VC = VoiceControl;
  for (int k = 0; k < 4; ++k) {
    const float out = other[VC::kLfoRaw + k].f;
    w[VC::kLfoRaw + k].f = out;
    w[VC::kLfoScaled + k].f = out * w[VC::kLfoLevel + k].f;
  }
}

// Each lane's term is multiplied on by its multiplier, held to +-kMegTermLimit
// (NaN becomes 0); its output is offset + term held to 0..1 (NaN becomes 0);
// the lane-times-velocity sources follow. Lane k's words are kLaneOut + 4k
// (output, offset, term, multiplier).
inline void StepMegLanes(EngineWord* w) {
  namespace VC = VoiceControl;
  static_assert(VC::kLaneStride == 4 && VC::kLaneOffset == VC::kLaneOut + 1 && VC::kLaneTerm == VC::kLaneOut + 2 &&
                VC::kLaneMultiplier == VC::kLaneOut + 3);
  float* lanes = Floats(w + VC::kLaneOut);
  __m128 out = _mm_loadu_ps(lanes);
  __m128 offset = _mm_loadu_ps(lanes + 4);
  __m128 term = _mm_loadu_ps(lanes + 8);
  __m128 multiplier = _mm_loadu_ps(lanes + 12);
  _MM_TRANSPOSE4_PS(out, offset, term, multiplier);  // one word of the four lanes each
  // max(lo, x) is x < lo ? lo : x and min(hi, x) is x > hi ? hi : x, NaN passing through both.
  term = _mm_mul_ps(term, multiplier);
  term = _mm_min_ps(_mm_set1_ps(kMegTermLimit), _mm_max_ps(_mm_set1_ps(-kMegTermLimit), term));
  term = _mm_and_ps(term, _mm_cmpord_ps(term, term));
  out = _mm_add_ps(offset, term);
  out = _mm_and_ps(out, _mm_cmpge_ps(out, _mm_setzero_ps()));
  out = _mm_min_ps(_mm_set1_ps(1.0f), out);
  _mm_storeu_ps(Floats(w + VC::kLaneVelocity), _mm_mul_ps(out, _mm_set1_ps(w[VC::kVelocity].f)));
  _MM_TRANSPOSE4_PS(out, offset, term, multiplier);
  _mm_storeu_ps(lanes, out);
  _mm_storeu_ps(lanes + 4, offset);
  _mm_storeu_ps(lanes + 8, term);
  _mm_storeu_ps(lanes + 12, multiplier);
}

// Envelope stages that only move the output towards the target on their own
// coefficient word (149 + 5k + stage): attack, decay, 2, release and kill fade.
constexpr uint32_t kLastPlainEgStage = 4;

// True when all four envelopes are in such a stage (stored as the integer).
inline bool EnvelopesArePlain(const EngineWord* w) {
  namespace VC = VoiceControl;
  const EngineWord* eg = w + VC::kEgStage;
  return (eg[0].u <= kLastPlainEgStage) & (eg[4].u <= kLastPlainEgStage) & (eg[8].u <= kLastPlainEgStage) &
         (eg[12].u <= kLastPlainEgStage);
}

// One step of four envelopes in plain stages: out += (target - out) x
// coefficient; an output that reaches 1 holds at 1 and `reachedFull(k)` moves
// envelope k on (its stage and target words); then output - sustain level.
// Envelope k's output and output - sustain are words 81 + 2k and 82 + 2k.
template <typename F>
inline void StepPlainEnvelopes(EngineWord* w, F reachedFull) {
  namespace VC = VoiceControl;
  static_assert(VC::kEgOutMinusSustain == VC::kEgOut + 1 && VC::kEgTarget == VC::kEgStage + 1);
  const EngineWord* eg = w + VC::kEgStage;
  const EngineWord* coef = w + VC::kEgCoefs;
  constexpr int s = VC::kEgWordsStride;
  constexpr int c = VC::kEgCoefStride;
  const __m128 target = _mm_setr_ps(eg[1].f, eg[s + 1].f, eg[2 * s + 1].f, eg[3 * s + 1].f);
  const __m128 rate = _mm_setr_ps(coef[eg[0].i].f, coef[c + eg[s].i].f, coef[2 * c + eg[2 * s].i].f,
                                  coef[3 * c + eg[3 * s].i].f);
  const __m128 sustain = _mm_setr_ps(coef[2].f, coef[c + 2].f, coef[2 * c + 2].f, coef[3 * c + 2].f);
  float* pairs = Floats(w + VC::kEgOut);  // output, output - sustain of each envelope
  __m128 out = _mm_shuffle_ps(_mm_loadu_ps(pairs), _mm_loadu_ps(pairs + 4), _MM_SHUFFLE(2, 0, 2, 0));
  out = _mm_add_ps(out, _mm_mul_ps(_mm_sub_ps(target, out), rate));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 full = _mm_cmpge_ps(out, one);
  const int fullBits = _mm_movemask_ps(full);
  if (fullBits != 0) {
    out = _mm_or_ps(_mm_andnot_ps(full, out), _mm_and_ps(full, one));
    for (int k = 0; k < 4; ++k)
      if ((fullBits >> k) & 1) reachedFull(k);
  }
  const __m128 minusSustain = _mm_sub_ps(out, sustain);
  _mm_storeu_ps(pairs, _mm_unpacklo_ps(out, minusSustain));
  _mm_storeu_ps(pairs + 4, _mm_unpackhi_ps(out, minusSustain));
}

}  // namespace SourceSteps
