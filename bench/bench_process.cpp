// The instrument's audio callback on a silent (resumed, no notes) instrument:
// the cost the render loop adds around the engine, per host block length.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "instrument/vst_synth_kivo.h"

static void BM_Process(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(44100.0f);
  synth->resume();
  std::vector<float> left(frames), right(frames);
  float* outputs[2] = {left.data(), right.data()};
  synth->process(nullptr, outputs, frames);
  for (auto _ : state) {
    synth->resume();
    synth->process(nullptr, outputs, frames);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Process)->Arg(32)->Arg(256)->Arg(4096);
