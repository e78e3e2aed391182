// The 8-lane voice loop compiled a second time, for processors with
// AVX-512VL: the same 8-lane AVX2 operations (no fused multiply-add, no
// 16-lane vectors, so every lane rounds as the one-voice loop does), with 32
// vector registers instead of 16, so that fewer of the modules' ramps and
// states leave registers for the stack. RunLanes8 calls it where the
// processor has it.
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

}  // namespace VoiceLanes
#pragma GCC pop_options
