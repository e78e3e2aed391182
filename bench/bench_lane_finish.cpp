// The finish of a lane chunk: each voice's silence measure against the part
// mix and its frames added into the mix, straight from the loop's rows. The
// 8-lane finish runs in two builds that give the same bits (AVX2, and
// AVX-512 where the processor has it); both run here side by side, so one
// run compares them on the same machine at the same moment.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine_defs.h"
#include "engine/lane_group.h"

namespace {

// Rows of a sounding chunk: every frame of every lane a different small
// value, the lanes' left frames summing to 0 so that the mix stays bounded
// however long the benchmark runs.
void FillRows(VoiceLanes::LaneGroup& group) {
  for (int j = 0; j < kFramesPerBlock; ++j)
    for (int k = 0; k < VoiceLanes::kMaxLanes; ++k) {
      const float x = 0.001f * static_cast<float>(1 + (j * 7 + k * 3) % 13);
      group.Rows[0][j][k] = k % 2 ? -0.25f : 0.25f;
      group.Rows[1][j][k] = x;
      group.Rows[2][j][k] = 0.5f + x;
      group.Rows[3][j][k] = x * 1e-3f;
    }
  group.Lanes = 8;
}

// Arguments: voices in the chunk (5-8), build (0: AVX2, 1: AVX-512).
void BM_FinishLaneRows8(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool wide = state.range(1) != 0;
  if (!VoiceLanes::HasLanes8() || (wide && !VoiceLanes::RunsLanes8Registers32())) {
    state.SkipWithError("this processor does not run that build");
    return;
  }
  auto group = std::make_unique<VoiceLanes::LaneGroup>();
  FillRows(*group);
  alignas(32) float mix[2 * kFramesPerBlock] = {};
  const bool add[VoiceLanes::kMaxLanes] = {true, true, true, true, true, true, true, true};
  float energy[VoiceLanes::kMaxLanes], peak[VoiceLanes::kMaxLanes];
  VoiceLanes::UseLanes8Registers32(wide);
  for (auto _ : state) {
    VoiceLanes::FinishRows8(*group, count, mix, add, energy, peak);
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(peak);
    benchmark::ClobberMemory();
  }
  VoiceLanes::UseLanes8Registers32(true);
}
BENCHMARK(BM_FinishLaneRows8)->ArgsProduct({{5, 8}, {0, 1}});

}  // namespace
