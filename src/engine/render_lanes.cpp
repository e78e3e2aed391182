// The 4-lane voice loop (SSE2, every x86-64) and the run-time choice of the
// 8-lane one.
#include "engine/voice_lane_loop.h"

namespace VoiceLanes {

void RunLanes4(LaneGroup& group) { RunLaneLoop<Lanes4>(group); }

bool HasLanes8() {
  static const bool kHas = __builtin_cpu_supports("avx2");
  return kHas;
}

}  // namespace VoiceLanes
