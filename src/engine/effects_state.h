// Word positions of the effect states: the per-part PartEffectState (128
// floats) and the master MasterEffectState (71 floats), the part parameter ids
// the effects read, and the master words of the reverb and chorus. Integer
// state (indexes, 24-bit LFO phases) is kept as exact whole-number floats.
#pragma once

#include <immintrin.h>

#include <iterator>

#include "engine/engine_defs.h"
#include "engine/part_record.h"
#include "engine/record_layout.h"
#include "engine/tables/segment_table.h"

namespace PartEffect {
// Distortion: running filter coefficients c, d, e, f, drive g and post gain h,
// then their per-frame steps; low-band, high-band input and high-band states
// and the DC estimate.
constexpr int kDistValues = 0;  // 0-5
constexpr int kDistSteps = 6;   // 6-11
constexpr int kDistLow = 12;
constexpr int kDistHighInput = 13;
constexpr int kDistHigh = 14;
constexpr int kDistDc = 15;
// Delay: read index, left and right lengths in samples, loop-filter states.
constexpr int kDelayRead = 20;
constexpr int kDelayLengthL = 21;
constexpr int kDelayLengthR = 22;
constexpr int kDelayStateL = 23;
constexpr int kDelayStateR = 24;
// Loop-filter pair (a, b) and the distortion filter targets (c, d, e, f),
// written by the parameter conversion when the cutoffs change.
constexpr int kDelayFilter = 35;  // 35, 36
constexpr int kDistTargets = 40;  // 40-43
// Modulation effect: tap positions A-D, their steps, feedback and its step,
// the line write index and the four LFO phases.
constexpr int kModPositions = 48;  // 48-51
constexpr int kModSteps = 52;      // 52-55
constexpr int kModFeedback = 56;
constexpr int kModFeedbackStep = 57;
constexpr int kModWrite = 58;
constexpr int kModPhases = 60;  // 60-63
// Phaser: the last output of each chain, then eight allpass states per chain.
constexpr int kPhaserOut = 64;     // 64 left, 65 right
constexpr int kPhaserStates = 66;  // 66-73 left, 74-81 right
constexpr int kPhaserStages = 8;

// ---- Layout check ----
inline constexpr WordBlock kBlocks[] = {
    {kDistValues, 6}, {kDistSteps, 6}, {kDistLow}, {kDistHighInput}, {kDistHigh}, {kDistDc}, {kDelayRead},
    {kDelayLengthL}, {kDelayLengthR}, {kDelayStateL}, {kDelayStateR}, {kDelayFilter, 2}, {kDistTargets, 4},
    {kModPositions, 4}, {kModSteps, 4}, {kModFeedback}, {kModFeedbackStep}, {kModWrite}, {kModPhases, 4},
    {kPhaserOut, 2}, {kPhaserStates, 2 * kPhaserStages},
};
static_assert(BlocksFitAndDisjoint<kPartEffectStateWords>(kBlocks), "PartEffectState: word blocks overlap or overrun");
}  // namespace PartEffect

namespace MasterEffect {
// Reverb structure (computed by the parameter interface).
constexpr int kPredelay = 0;
constexpr int kLineLengths = 1;      // 1-6
constexpr int kDiffuserLengths = 7;  // 7-18 (left 7-12, right 13-18)
constexpr int kLineGains = 19;       // 19-24
constexpr int kDiffuserGains = 26;   // 26-37 (left 26-31, right 32-37)
constexpr int kDampCurrent = 38;
constexpr int kDampPrevious = 39;
constexpr int kInputGain = 49;
// Chorus and running indexes of the master effects.
constexpr int kChorusPositions = 50;  // 50-53
constexpr int kChorusSteps = 54;      // 54-57
constexpr int kChorusPhases = 58;     // 58-61
constexpr int kChorusWrite = 62;
constexpr int kReverbIndex = 63;
constexpr int kDiffuserIndex = 64;

// ---- Layout check ----
inline constexpr WordBlock kBlocks[] = {
    {kPredelay}, {kLineLengths, 6}, {kDiffuserLengths, 12}, {kLineGains, 6}, {kDiffuserGains, 12},
    {kDampCurrent}, {kDampPrevious}, {kInputGain}, {kChorusPositions, 4}, {kChorusSteps, 4},
    {kChorusPhases, 4}, {kChorusWrite}, {kReverbIndex}, {kDiffuserIndex},
};
static_assert(BlocksFitAndDisjoint<kMasterEffectStateWords>(kBlocks),
              "MasterEffectState: word blocks overlap or overrun");
}  // namespace MasterEffect

// Master words of the reverb and chorus.
namespace MasterFx {
constexpr int kChorusRate = 18;
constexpr int kChorusSpread = 19;
constexpr int kChorusDelay = 20;
constexpr int kChorusDepth = 21;
constexpr int kChorusFeedback = 22;
constexpr int kReverbOn = 23;
constexpr int kChorusOn = 24;
}  // namespace MasterFx

// Part parameter ids of the part effects.
namespace EffectId {
constexpr int kModType = 278;  // 0 phaser, 1 flanger, 2 chorus
constexpr int kModRate = 279;
constexpr int kModSpread = 280;
constexpr int kModDelay = 281;
constexpr int kModDepth = 282;
constexpr int kModFeedback = 283;
constexpr int kModLevel = 284;
constexpr int kDelayType = 285;  // 1 mono, 2 ping-pong, others stereo
constexpr int kDelayTimeL = 286;
constexpr int kDelayTimeR = 287;
constexpr int kDelayFeedback = 288;
constexpr int kDelayLevel = 289;
constexpr int kDelayCutoff = 290;  // Hz
constexpr int kDelaySync = 291;
constexpr int kDistType = 292;
constexpr int kDistCutoff = 293;  // Hz
constexpr int kDistTone = 294;
constexpr int kDistLevel = 295;
constexpr int kDistDrive = 296;
constexpr int kModTempoSync = 297;
constexpr int kDistOn = 315;
constexpr int kDelayOn = 316;
constexpr int kModOn = 317;
constexpr int kModDual = 393;

// ---- Layout check ----
// The effect ids, checked together with the part record's other named ids.
inline constexpr WordBlock kBlocks[] = {
    {kModType}, {kModRate}, {kModSpread}, {kModDelay}, {kModDepth}, {kModFeedback}, {kModLevel},
    {kDelayType}, {kDelayTimeL}, {kDelayTimeR}, {kDelayFeedback}, {kDelayLevel}, {kDelayCutoff},
    {kDelaySync}, {kDistType}, {kDistCutoff}, {kDistTone}, {kDistLevel}, {kDistDrive}, {kModTempoSync},
    {kDistOn}, {kDelayOn}, {kModOn}, {kModDual},
};
}  // namespace EffectId

static_assert(
    [] {
      WordBlock all[std::size(PartId::kBlocks) + std::size(EffectId::kBlocks)] = {};
      int n = 0;
      for (const WordBlock& b : PartId::kBlocks) all[n++] = b;
      for (const WordBlock& b : EffectId::kBlocks) all[n++] = b;
      return BlocksFitAndDisjoint<kPartRecordWords>(all);
    }(),
    "PartRecord: the effect ids overlap other named ids");

// Rounding of the effect reads: the SSE conversion in the render's
// round-to-nearest mode (defined for every input; NaN gives INT_MIN, which the
// callers' masks and clamps keep inside their tables).
inline int RoundEffectIndex(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

// Shape curve (4096 entries over -2048..2048) at x, with x held to the table
// so that a runaway input stays finite.
inline float EffectShape(const SegmentEntry* table, float x) {
  if (!(x > -4096.0f)) x = -4096.0f;
  if (x > 4096.0f) x = 4096.0f;
  int i = RoundEffectIndex(x) + 2048;
  i = i < 0 ? 0 : (i > 4095 ? 4095 : i);
  return x * table[i].Slope + table[i].Intercept;
}

// EffectShape of four values side by side, each lane with the same
// operations (maxps gives -4096 for NaN as the first test does).
inline __m128 EffectShape4(const SegmentEntry* table, __m128 x) {
  x = _mm_max_ps(x, _mm_set1_ps(-4096.0f));
  x = _mm_min_ps(x, _mm_set1_ps(4096.0f));
  __m128i i = _mm_add_epi32(_mm_cvtps_epi32(x), _mm_set1_epi32(2048));
  // Held to 0..4095 (SSE2 has no 32-bit min and max).
  i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
  const __m128i over = _mm_cmpgt_epi32(i, _mm_set1_epi32(4095));
  i = _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, _mm_set1_epi32(4095)));
  alignas(16) int32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
  const SegmentEntry& e0 = table[index[0]];
  const SegmentEntry& e1 = table[index[1]];
  const SegmentEntry& e2 = table[index[2]];
  const SegmentEntry& e3 = table[index[3]];
  const __m128 slope = _mm_setr_ps(e0.Slope, e1.Slope, e2.Slope, e3.Slope);
  const __m128 intercept = _mm_setr_ps(e0.Intercept, e1.Intercept, e2.Intercept, e3.Intercept);
  return _mm_add_ps(_mm_mul_ps(x, slope), intercept);
}

// Fractional tap of a power-of-two line at q samples behind the write index w.
inline float EffectTap(const float* line, int mask, int w, float q) {
  int i = RoundEffectIndex(q);
  int j = (w - i) & mask;
  return (q + 0.5f - static_cast<float>(i)) * line[j] + (0.5f + static_cast<float>(i) - q) * line[(j + 1) & mask];
}

// One frame of a four-tap chorus over four power-of-two lines: line k read
// at q[k] samples behind the write index w (EffectTap lane by lane), then
// written at w with its side's input (lines 0 and 1 the left, 2 and 3 the
// right) and its tap times the feedback, negated on line 0. Returns the taps.
inline __m128 ChorusFrame(float* const lines[4], int mask, int w, __m128 q, float inL, float inR, float feedback) {
  const __m128i i = _mm_cvtps_epi32(q);
  const __m128 fi = _mm_cvtepi32_ps(i);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 a = _mm_sub_ps(_mm_add_ps(q, half), fi);
  const __m128 b = _mm_sub_ps(_mm_add_ps(half, fi), q);
  const __m128i vmask = _mm_set1_epi32(mask);
  const __m128i vj = _mm_and_si128(_mm_sub_epi32(_mm_set1_epi32(w), i), vmask);
  alignas(16) int32_t j[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(j), vj);
  __m128 near, far;
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(vj, vmask)) == 0) {
    // No tap at the line's last word: each tap's two words in one load.
    const auto pair = [](const float* at) {
      return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    };
    const __m128 p01 = _mm_unpacklo_ps(pair(lines[0] + j[0]), pair(lines[1] + j[1]));
    const __m128 p23 = _mm_unpacklo_ps(pair(lines[2] + j[2]), pair(lines[3] + j[3]));
    near = _mm_movelh_ps(p01, p23);
    far = _mm_movehl_ps(p23, p01);
  } else {
    near = _mm_setr_ps(lines[0][j[0]], lines[1][j[1]], lines[2][j[2]], lines[3][j[3]]);
    far = _mm_setr_ps(lines[0][(j[0] + 1) & mask], lines[1][(j[1] + 1) & mask], lines[2][(j[2] + 1) & mask],
                      lines[3][(j[3] + 1) & mask]);
  }
  const __m128 taps = _mm_add_ps(_mm_mul_ps(a, near), _mm_mul_ps(b, far));
  // Times 1 changes no result; times -1 flips the sign as the scalar form does
  // (a NaN keeps its bits either way).
  const __m128 signs = _mm_setr_ps(-1.0f, 1.0f, 1.0f, 1.0f);
  const __m128 fed = _mm_add_ps(_mm_setr_ps(inL, inL, inR, inR),
                                _mm_mul_ps(_mm_mul_ps(taps, _mm_set1_ps(feedback)), signs));
  alignas(16) float written[4];
  _mm_store_ps(written, fed);
  for (int k = 0; k < 4; ++k) lines[k][w] = written[k];
  return taps;
}

// Lines of the master effect storage.
constexpr int kPredelayLine = 6;        // ReverbDelayLines 0-5 are the reverb lines
constexpr int kFirstChorusLine = 12;    // ChorusDelayLines 0-11 are the diffusers
