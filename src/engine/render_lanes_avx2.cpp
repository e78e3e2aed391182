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

}  // namespace VoiceLanes
#pragma GCC pop_options
