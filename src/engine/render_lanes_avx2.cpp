// The 8-lane voice loop, compiled for AVX2 (without FMA: every lane rounds
// as the one-voice loop does). Only called where the processor has AVX2; the
// lane code has internal linkage, so nothing of it stands in for the
// baseline build's functions.
#include <immintrin.h>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/lane_group.h"
#include "engine/voice_signal_record.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#define KIVO_LANES_AVX2 1
#include "engine/voice_lane_loop.h"

namespace VoiceLanes {

void RunLanes8(LaneGroup& group) {
  if (RunsLanes8Registers32()) return RunLanes8Registers32(group);
  RunLaneLoop<Lanes8>(group);
}

void FinishLane8(const LaneGroup& group, int k, float* mix, bool add, float& energy, float& peak) {
  const float* left = group.Left[k];
  const float* right = group.Right[k];
  const float* level = group.Level[k];
  const float* dither = group.Dither[k];
  __m256 peaks = _mm256_setzero_ps(), last = _mm256_setzero_ps();
  for (int f = 0; f < kFramesPerBlock; f += 8) {
    // The mix holds left and right interleaved: frames f..f+7 of each side.
    const __m256 m0 = _mm256_loadu_ps(mix + 2 * f), m1 = _mm256_loadu_ps(mix + 2 * f + 8);
    const __m256 mixLeft = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
    const __m256 mixRight = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
    const __m256 l = _mm256_loadu_ps(left + f), r = _mm256_loadu_ps(right + f);
    __m256 e = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(mixLeft, l), mixRight), r);
    e = _mm256_add_ps(_mm256_mul_ps(e, _mm256_loadu_ps(level + f)), _mm256_loadu_ps(dither + f));
    last = _mm256_mul_ps(e, e);
    peaks = _mm256_max_ps(last, peaks);  // a NaN energy never becomes the peak
    if (add) {
      const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
      _mm256_storeu_ps(mix + 2 * f, _mm256_add_ps(m0, _mm256_permute2f128_ps(low, high, 0x20)));
      _mm256_storeu_ps(mix + 2 * f + 8, _mm256_add_ps(m1, _mm256_permute2f128_ps(low, high, 0x31)));
    }
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, peaks);
  peak = 0.0f;
  for (float x : lanes) peak = x > peak ? x : peak;
  _mm256_store_ps(lanes, last);
  energy = lanes[7];
}

namespace {

// Eight vectors of eight turned: out[k] lane r = in[r] lane k (the lane
// loop's own turn).
inline void Turn8(const __m256* in, __m256* out) {
  Lanes8 x[8];
  for (int r = 0; r < 8; ++r) x[r].v = in[r];
  Transpose(x);
  for (int r = 0; r < 8; ++r) out[r] = x[r].v;
}

// Rows j..j+7 of `rows` turned into lanes: col[k] holds lane k of those
// rows, frame by frame.
inline void TurnTile8(const float (*rows)[kMaxLanes], int j, __m256* col) {
  __m256 in[8];
  for (int r = 0; r < 8; ++r) in[r] = _mm256_loadu_ps(rows[j + r]);
  Turn8(in, col);
}

// FinishRows8 for a chunk of kCount voices, the lanes' loop unrolled. Per
// eight frames: the left and right rows turned into lanes, each lane's
// running sum (((mix left + left) + mix right) + right) formed against the mix
// as the lanes before it left it, the sums turned back into rows, and the
// level, dither, squares and peaks of all lanes at once in the rows.
template <int kCount>
void FinishRowsOf(const LaneGroup& group, float* mix, const bool* add, float* energy, float* peak) {
  __m256 peaks = _mm256_setzero_ps(), last = _mm256_setzero_ps();
  for (int f = 0; f < kFramesPerBlock; f += 8) {
    const __m256 m0 = _mm256_loadu_ps(mix + 2 * f), m1 = _mm256_loadu_ps(mix + 2 * f + 8);
    __m256 mixLeft = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
    __m256 mixRight = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
    __m256 left[8], right[8], sums[8], rows[8];
    TurnTile8(group.Rows[0], f, left);
    TurnTile8(group.Rows[1], f, right);
    for (int k = 0; k < 8; ++k) {
      if (k >= kCount) {
        sums[k] = _mm256_setzero_ps();
        continue;
      }
      sums[k] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(mixLeft, left[k]), mixRight), right[k]);
      if (add[k]) {
        mixLeft = _mm256_add_ps(mixLeft, left[k]);
        mixRight = _mm256_add_ps(mixRight, right[k]);
      }
    }
    Turn8(sums, rows);
    for (int j = 0; j < 8; ++j) {
      const __m256 e = _mm256_add_ps(_mm256_mul_ps(rows[j], _mm256_loadu_ps(group.Rows[2][f + j])),
                                     _mm256_loadu_ps(group.Rows[3][f + j]));
      last = _mm256_mul_ps(e, e);
      peaks = _mm256_max_ps(last, peaks);  // a NaN energy never becomes the peak
    }
    const __m256 low = _mm256_unpacklo_ps(mixLeft, mixRight), high = _mm256_unpackhi_ps(mixLeft, mixRight);
    _mm256_storeu_ps(mix + 2 * f, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(mix + 2 * f + 8, _mm256_permute2f128_ps(low, high, 0x31));
  }
  // Lane k: the voice's largest square (from 0) and its last frame's.
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, peaks);
  for (int k = 0; k < kCount; ++k) peak[k] = lanes[k];
  _mm256_store_ps(lanes, last);
  for (int k = 0; k < kCount; ++k) energy[k] = lanes[k];
}

}  // namespace

void FinishRows8(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak) {
  if (RunsLanes8Registers32()) return FinishRows8Wide(group, count, mix, add, energy, peak);
  switch (count) {
    case 8: return FinishRowsOf<8>(group, mix, add, energy, peak);
    case 7: return FinishRowsOf<7>(group, mix, add, energy, peak);
    case 6: return FinishRowsOf<6>(group, mix, add, energy, peak);
    default: return FinishRowsOf<5>(group, mix, add, energy, peak);
  }
}

}  // namespace VoiceLanes
#pragma GCC pop_options
