// Wave table builds: every wave kind at every level for one part, and the
// wave build a whole program load triggers (three oscillators, their custom
// waves and both spectrum sets). The program build must stay well under the
// editor's 50 ms tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine_defs.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"

namespace {

// Gives a part record that is zero except for the ids the wave builds read as custom waves,
// partial levels and envelopes. The values follow from the id alone, so every run builds from the
// same input.
std::vector<float> ProgramValues() {
  std::vector<float> values(kPartRecordWords, 0.0f);
  // The factor 37 scatters neighbouring levels over 40 to 127: id 1600 gives 40 + 59200 % 88 =
  // 104, id 1601 gives 53.
  for (int id = 1600; id < 1840; ++id) values[id] = static_cast<float>(40 + (id * 37) % 88);  // custom waves
  for (int id = kSpectrumPartialLevelsA; id < kSpectrumPartialLevelsB + 80; ++id) values[id] = static_cast<float>(30 + (id * 13) % 98);
  // The two envelopes slope in opposite directions, A down from 127 and B up from 60, so the sets
  // get different input.
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) {
    values[kSpectrumEnvelopeA + k] = 127.0f - k * 0.5f;
    values[kSpectrumEnvelopeB + k] = 60.0f + k * 0.5f;
  }
  return values;
}

void BM_EveryWaveKindForOnePart(benchmark::State& state) {
  // Made before the loop, so that construction stays out of the measured time.
  auto waves = std::make_unique<CTLWaves>();
  std::vector<float> values = ProgramValues();
  for (auto _ : state) {
    for (int kind = kWaveFirstComputed; kind <= kWaveLastComputed; ++kind) waves->BuildWave(0, kind, 155);
    waves->BuildCustomWave(&values[1600], 0, 155);
    // Makes the compiler treat the tables as read, so the builds cannot be dropped as dead stores.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EveryWaveKindForOnePart)->Unit(benchmark::kMillisecond);

void BM_ProgramWaveBuild(benchmark::State& state) {
  auto waves = std::make_unique<CTLWaves>();
  std::vector<float> values = ProgramValues();
  const int kinds[3] = {30, 17, 5};
  for (auto _ : state) {
    for (int o = 0; o < 3; ++o) {
      waves->BuildWave(2, kinds[o], kOscWaveParameterIds[o]);
      // The custom waves lie 80 ids apart, at 1600, 1680 and 1760; the last ends at 1839, where
      // ProgramValues stops filling.
      waves->BuildCustomWave(&values[1600 + 80 * o], 2, kOscWaveParameterIds[o]);
    }
    waves->BuildSpectrumA(values.data(), 2, 0, 0, 0, 0, 1);
    waves->BuildSpectrumB(values.data(), 2, 0, 3, 0, 0, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProgramWaveBuild)->Unit(benchmark::kMillisecond);

void BM_SpectrumSet(benchmark::State& state) {
  auto waves = std::make_unique<CTLWaves>();
  std::vector<float> values = ProgramValues();
  for (auto _ : state) {
    waves->BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpectrumSet)->Unit(benchmark::kMillisecond);

void BM_UserShape(benchmark::State& state) {
  auto waves = std::make_unique<CTLWaves>();
  std::vector<float> values(80, 90.0f);
  // The shape kind comes from the Arg calls at the registration, one run for each.
  int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    waves->UserShapes.BuildUserShape(values.data(), 0, kind);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UserShape)->Arg(kUserShapeHarmonic)->Arg(kUserShapeCosine)->Arg(kUserShapeDrawn)->Unit(benchmark::kMillisecond);

void BM_NewInstanceWaves(benchmark::State& state) {
  // These shared tables are built outside the timed loop, so their cost is not counted as part of
  // an instance.
  gLFOWaves.Build();
  gParameterCurves.Build();
  gShapes.Build();
  for (auto _ : state) {
    // Each pass also destroys the object at its end, so the time covers construction and release
    // together.
    auto waves = std::make_unique<CTLWaves>();
    benchmark::DoNotOptimize(waves.get());
  }
}
BENCHMARK(BM_NewInstanceWaves)->Unit(benchmark::kMillisecond);

}  // namespace
