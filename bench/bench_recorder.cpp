// The wave recorder's share of the audio side: Capture of one host block
// into the ring (with the idle's Flush to /dev/null between blocks), beside
// the bare conversion of the same block to 16-bit samples as the peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/wave_io.h"

namespace {

std::vector<float> Block(int frames) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.9f * std::sin(0.01f * static_cast<float>(i));
  return s;
}

void BM_RecorderCapture(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::vector<float> block = Block(frames);
  CWaveIO recorder;
  recorder.StartFile("/dev/null", 44100);
  recorder.Record();
  for (auto _ : state) {
    recorder.Capture(block.data(), frames);
    recorder.Flush();
  }
  recorder.Stop();
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_RecorderCapture)->Arg(32)->Arg(512)->Arg(4096);

// Peer: the same samples scaled, limited and stored, nothing else.
void BM_PlainConversion(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::vector<float> block = Block(frames);
  std::vector<int16_t> out(block.size());
  for (auto _ : state) {
    for (size_t i = 0; i < block.size(); ++i) {
      const double v = static_cast<double>(block[i]) * 32767.0;
      out[i] = static_cast<int16_t>(v >= 32767.0 ? 32767 : v <= -32767.0 ? -32767 : v);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_PlainConversion)->Arg(32)->Arg(512)->Arg(4096);

}  // namespace
