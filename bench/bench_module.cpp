// The plug-in module against the instrument class, side by side: the same
// chord rendered through the host API (dispatcher, library render call and
// adaptor) and through process directly, per host block length.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "hostlib/plugin_host.h"
#include "instrument/vst_synth_kivo.h"

namespace {

// Times one block of a held four-note chord along two routes, so that their frames/s figures can
// be compared. Each benchmark sets its instrument to 44.1 kHz, sends the notes, renders one block
// outside the timing and then repeats the render in the timed loop. The direct loop also calls
// resume before each process; in the module loop Render is the only call on the instrument.
constexpr int kChord[4] = {48, 60, 64, 67};

void BM_ProcessDirect(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(44100.0f);
  synth->resume();
  std::vector<float> left(frames), right(frames);
  float* outputs[2] = {left.data(), right.data()};
  // Packed from the low byte up as status, key and velocity: key 60 gives 0x90 | 0x3C00 | 0x640000
  // = 0x643C90.
  for (int key : kChord) synth->SendMidiInput(0x90u | static_cast<uint32_t>(key) << 8 | 100u << 16, 0);
  synth->process(nullptr, outputs, frames);
  for (auto _ : state) {
    synth->resume();
    synth->process(nullptr, outputs, frames);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessDirect)->Arg(32)->Arg(256)->Arg(4096);

void BM_ProcessModule(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  CPlugInModule module;
  if (!module.Load(KIVO_MODULE_PATH)) {
    state.SkipWithError(module.GetError().c_str());
    return;
  }
  // Declared after the module, so it is destroyed before the module it was built from.
  CPlugInInstance instance(module, 44100.0);
  std::vector<float> left(frames), right(frames);
  float* outputs[2] = {left.data(), right.data()};
  for (int key : kChord) instance.SendMidi({0x90, static_cast<uint8_t>(key), 100});
  instance.Render(outputs, 2, frames);
  for (auto _ : state) {
    instance.Render(outputs, 2, frames);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessModule)->Arg(32)->Arg(256)->Arg(4096);

}  // namespace
