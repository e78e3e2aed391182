// The 4-lane voice loop (SSE2, every x86-64) and the run-time choice of the
// 8-lane one.
#include <atomic>

#include "engine/voice_lane_loop.h"

namespace VoiceLanes {

void RunLanes4(LaneGroup& group) {
  if (RunsLanes8Registers32()) return RunLanes4Registers32(group);
  RunLaneLoop<Lanes4>(group);
}

namespace {

// FinishRows4 for a chunk of kCount voices, the lanes' loop unrolled.
template <int kCount>
void FinishRowsOf(const LaneGroup& group, float* mix, const bool* add, float* energy, float* peak) {
  __m128 peaks[kCount], last[kCount];
  for (int f = 0; f < kFramesPerBlock; f += 4) {
    // Frames f..f+3 of the mix, left and right apart, kept in registers
    // while the lanes add into them one after the other.
    const __m128 m0 = _mm_loadu_ps(mix + 2 * f), m1 = _mm_loadu_ps(mix + 2 * f + 4);
    __m128 mixLeft = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0));
    __m128 mixRight = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1));
    // Rows f..f+3 turned: [c][k] holds lane k of those rows.
    __m128 col[4][4];
    for (int c = 0; c < 4; ++c) {
      const float (*rows)[kMaxLanes] = group.Rows[c];
      col[c][0] = _mm_loadu_ps(rows[f]);
      col[c][1] = _mm_loadu_ps(rows[f + 1]);
      col[c][2] = _mm_loadu_ps(rows[f + 2]);
      col[c][3] = _mm_loadu_ps(rows[f + 3]);
      _MM_TRANSPOSE4_PS(col[c][0], col[c][1], col[c][2], col[c][3]);
    }
    for (int k = 0; k < kCount; ++k) {
      __m128 e = _mm_add_ps(_mm_add_ps(_mm_add_ps(mixLeft, col[0][k]), mixRight), col[1][k]);
      e = _mm_add_ps(_mm_mul_ps(e, col[2][k]), col[3][k]);
      last[k] = _mm_mul_ps(e, e);
      // A NaN energy never becomes the peak.
      peaks[k] = f == 0 ? _mm_max_ps(last[k], _mm_setzero_ps()) : _mm_max_ps(last[k], peaks[k]);
      if (add[k]) {
        mixLeft = _mm_add_ps(mixLeft, col[0][k]);
        mixRight = _mm_add_ps(mixRight, col[1][k]);
      }
    }
    _mm_storeu_ps(mix + 2 * f, _mm_unpacklo_ps(mixLeft, mixRight));
    _mm_storeu_ps(mix + 2 * f + 4, _mm_unpackhi_ps(mixLeft, mixRight));
  }
  for (int k = 0; k < kCount; ++k) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks[k]);
    peak[k] = 0.0f;
    for (float x : lanes) peak[k] = x > peak[k] ? x : peak[k];
    _mm_store_ps(lanes, last[k]);
    energy[k] = lanes[3];
  }
}

}  // namespace

void FinishRows4(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak) {
  switch (count) {
    case 4: return FinishRowsOf<4>(group, mix, add, energy, peak);
    case 3: return FinishRowsOf<3>(group, mix, add, energy, peak);
    default: return FinishRowsOf<2>(group, mix, add, energy, peak);
  }
}

bool HasLanes8() {
  static const bool kHas = __builtin_cpu_supports("avx2");
  return kHas;
}

namespace {
std::atomic<bool> gLanes8Registers32{true};
}

bool RunsLanes8Registers32() {
  static const bool kHas = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                           __builtin_cpu_supports("avx512bw");
  return kHas && gLanes8Registers32.load(std::memory_order_relaxed);
}

void UseLanes8Registers32(bool use) { gLanes8Registers32.store(use, std::memory_order_relaxed); }

}  // namespace VoiceLanes
