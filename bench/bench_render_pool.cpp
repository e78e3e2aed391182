// The render pool's hand-off: one run of 16 tasks of about 4 microseconds
// each (a part's voices of one block), on 1, 2, 4 and 8 threads, every run
// shared with every thread. Wall time per run; on an idle machine it falls
// with the threads.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/render_pool.h"

namespace {

void Spin(void* context, int task) {
  float* sink = static_cast<float*>(context);
  float x = static_cast<float>(task);
  for (int i = 0; i < 4000; ++i) x = x * 0.999f + 1.0f;
  sink[task * 16] = x;
}

void BM_RenderPoolRunOf16Tasks(benchmark::State& state) {
  CRenderPool pool;
  pool.Start(static_cast<int>(state.range(0)));
  pool.ShareEveryRun(true);
  alignas(64) static float sink[16 * 16];
  for (auto _ : state) {
    pool.Run(&Spin, sink, 16);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderPoolRunOf16Tasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
