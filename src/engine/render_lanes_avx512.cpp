// The 8-lane voice loop compiled a second time, for processors with
// AVX-512VL: the same 8-lane AVX2 operations (no fused multiply-add, no
// 16-lane vectors, so every lane rounds as the one-voice loop does), with 32
// vector registers instead of 16, so that fewer of the modules' ramps and
// states leave registers for the stack. RunLanes8 calls it where the
// processor has it; RunLanes4 calls the 4-lane loop built here too.
#include <immintrin.h>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/lane_group.h"
#include "engine/voice_signal_record.h"

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512dq,avx512bw")
#define KIVO_LANES_AVX2 1
#include "engine/voice_lane_loop.h"

namespace VoiceLanes {

void RunLanes8Registers32(LaneGroup& group) { RunLaneLoop<Lanes8>(group); }
void RunLanes4Registers32(LaneGroup& group) { RunLaneLoop<Lanes4>(group); }

namespace {

// Two 8-float rows per 16-float register: element (x, y) of an 8 x 8 tile
// lies in t[x / 2] at (x % 2) x 8 + y. Turned, element (x, y) moves to
// (y, x), in two steps of two-source permutes: first the four quarters
// (4 x 4 blocks, each in one register, column-major), then the registers of
// column pairs from a top and a bottom quarter.
inline void Turn8x8(const __m512 (&in)[4], __m512 (&out)[4]) {
  // Quarter (rows 0-3 or 4-7, columns c0..c0+3), element (r, c) at c x 4 + r.
  const __m512i left = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
  const __m512i right = _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
  const __m512 q[4] = {_mm512_permutex2var_ps(in[0], left, in[1]), _mm512_permutex2var_ps(in[0], right, in[1]),
                       _mm512_permutex2var_ps(in[2], left, in[3]), _mm512_permutex2var_ps(in[2], right, in[3])};
  // Columns 2d and 2d + 1: rows 0-3 from the top quarter, rows 4-7 from the
  // bottom one.
  const __m512i even = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
  const __m512i odd = _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
  out[0] = _mm512_permutex2var_ps(q[0], even, q[2]);
  out[1] = _mm512_permutex2var_ps(q[0], odd, q[2]);
  out[2] = _mm512_permutex2var_ps(q[1], even, q[3]);
  out[3] = _mm512_permutex2var_ps(q[1], odd, q[3]);
}

// (The all-lanes masked forms are the plain instructions; GCC 12's plain
// intrinsics pass an undefined register it then warns about.)
inline __m256 Low(__m512 x) { return _mm512_maskz_extractf32x8_ps(0xFF, x, 0); }
inline __m256 High(__m512 x) { return _mm512_maskz_extractf32x8_ps(0xFF, x, 1); }
inline __m512 Join(__m256 low, __m256 high) { return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1); }

// FinishRows8's work for a chunk of kCount voices, as the AVX2 build does it
// (the same additions, products and comparisons of every frame, in the same
// order), with the tiles turned two rows per register. Per eight frames:
// the left and right rows turned into lanes, each lane's running sum
// (((mix left + left) + mix right) + right) against the mix as the lanes
// before it left it, the sums turned back into rows, and the level, dither,
// squares and peaks of all lanes two frames per register.
template <int kCount>
void FinishRowsWideOf(const LaneGroup& group, float* mix, const bool* add, float* energy, float* peak) {
  // The mix holds left and right interleaved; eight frames are one register.
  const __m512i split = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m512i interleave = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  __m512 peaks = _mm512_setzero_ps(), last = _mm512_setzero_ps();
  for (int f = 0; f < kFramesPerBlock; f += 8) {
    const __m512 sides = _mm512_maskz_permutexvar_ps(0xFFFF, split, _mm512_loadu_ps(mix + 2 * f));
    __m256 mixLeft = Low(sides), mixRight = High(sides);
    __m512 rows[4], left[4], right[4], sums[4];
    for (int i = 0; i < 4; ++i) rows[i] = _mm512_loadu_ps(group.Rows[0][f + 2 * i]);
    Turn8x8(rows, left);
    for (int i = 0; i < 4; ++i) rows[i] = _mm512_loadu_ps(group.Rows[1][f + 2 * i]);
    Turn8x8(rows, right);
    __m256 sum[8];
    for (int k = 0; k < 8; ++k) {
      if (k >= kCount) {
        sum[k] = _mm256_setzero_ps();
        continue;
      }
      const __m256 l = k % 2 ? High(left[k / 2]) : Low(left[k / 2]);
      const __m256 r = k % 2 ? High(right[k / 2]) : Low(right[k / 2]);
      sum[k] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(mixLeft, l), mixRight), r);
      if (add[k]) {
        mixLeft = _mm256_add_ps(mixLeft, l);
        mixRight = _mm256_add_ps(mixRight, r);
      }
    }
    for (int i = 0; i < 4; ++i) sums[i] = Join(sum[2 * i], sum[2 * i + 1]);
    Turn8x8(sums, rows);
    for (int i = 0; i < 4; ++i) {
      const __m512 e = _mm512_add_ps(_mm512_mul_ps(rows[i], _mm512_loadu_ps(group.Rows[2][f + 2 * i])),
                                     _mm512_loadu_ps(group.Rows[3][f + 2 * i]));
      last = _mm512_mul_ps(e, e);
      peaks = _mm512_maskz_max_ps(0xFFFF, last, peaks);  // a NaN energy never becomes the peak
    }
    _mm512_storeu_ps(mix + 2 * f, _mm512_maskz_permutexvar_ps(0xFFFF, interleave, Join(mixLeft, mixRight)));
  }
  // Lane k: the voice's largest square (from 0; the even and odd frames'
  // peaks, neither of them NaN) and its last frame's (the odd half).
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, _mm256_max_ps(High(peaks), Low(peaks)));
  for (int k = 0; k < kCount; ++k) peak[k] = lanes[k];
  _mm256_store_ps(lanes, High(last));
  for (int k = 0; k < kCount; ++k) energy[k] = lanes[k];
}

}  // namespace

void FinishRows8Wide(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak) {
  switch (count) {
    case 8: return FinishRowsWideOf<8>(group, mix, add, energy, peak);
    case 7: return FinishRowsWideOf<7>(group, mix, add, energy, peak);
    case 6: return FinishRowsWideOf<6>(group, mix, add, energy, peak);
    default: return FinishRowsWideOf<5>(group, mix, add, energy, peak);
  }
}

}  // namespace VoiceLanes
#pragma GCC pop_options
