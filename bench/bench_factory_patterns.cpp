// A new sequencer with its 512 factory patterns, beside the instance it is
// part of: the pattern set should cost a small share of making an instance.
#include <benchmark/benchmark.h>

#include <memory>

#include "instrument/vst_synth_kivo.h"
#include "sequencer/sequencer.h"

namespace {

VstIntPtr NoHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void BM_SequencerWithFactoryPatterns(benchmark::State& state) {
  for (auto _ : state) {
    auto sequencer = std::make_unique<CSequencer>(nullptr);
    benchmark::DoNotOptimize(sequencer.get());
  }
}
BENCHMARK(BM_SequencerWithFactoryPatterns)->Unit(benchmark::kMillisecond);

// The whole instance (engine, tables, program store, start-up files of the
// data folder that $KIVO_DATA_DIR names), for comparison in the same run.
void BM_InstanceConstruction(benchmark::State& state) {
  for (auto _ : state) {
    auto synth = std::make_unique<CVSTSynthKIVO>(&NoHost);
    benchmark::DoNotOptimize(synth.get());
  }
}
BENCHMARK(BM_InstanceConstruction)->Unit(benchmark::kMillisecond);

}  // namespace
