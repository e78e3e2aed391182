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

void RunLanes8(LaneGroup& group) { RunLaneLoop<Lanes8>(group); }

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

}  // namespace VoiceLanes
#pragma GCC pop_options
