// The render pool runs every task of a run exactly once, spread over the
// calling thread and its workers, also when the workers do not show up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/render_pool.h"

namespace {

struct Tally {
  std::atomic<int> Runs[64];
  std::atomic<int> OnCaller{0};
  std::thread::id Caller;
  Tally() {
    for (auto& r : Runs) r.store(0);
  }
  static void Task(void* context, int task) {
    Tally& t = *static_cast<Tally*>(context);
    t.Runs[task].fetch_add(1);
    if (std::this_thread::get_id() == t.Caller) t.OnCaller.fetch_add(1);
  }
};

TEST(RenderPool, EveryTaskRunsOnceInEveryRun) {
  for (int threads : {1, 2, 4, 8}) {
    CRenderPool pool;
    pool.Start(threads);
    EXPECT_EQ(pool.Threads(), threads);
    Tally tally;
    tally.Caller = std::this_thread::get_id();
    constexpr int kRuns = 2000;
    for (int run = 0; run < kRuns; ++run) pool.Run(&Tally::Task, &tally, 1 + run % 16);
    for (int t = 0; t < 16; ++t) {
      int expected = 0;
      for (int run = 0; run < kRuns; ++run) expected += t < 1 + run % 16 ? 1 : 0;
      EXPECT_EQ(tally.Runs[t].load(), expected) << threads << " threads, task " << t;
    }
    EXPECT_EQ(tally.Runs[16].load(), 0);
  }
}

TEST(RenderPool, TheCallerRendersEverythingWhenNoWorkerComes) {
  CRenderPool pool;
  pool.Start(4);
  pool.HoldWorkers(true);
  Tally tally;
  tally.Caller = std::this_thread::get_id();
  for (int run = 0; run < 100; ++run) pool.Run(&Tally::Task, &tally, 16);
  EXPECT_EQ(tally.OnCaller.load(), 1600);
  // Released, they join in again and nothing runs twice.
  pool.HoldWorkers(false);
  for (int run = 0; run < 100; ++run) pool.Run(&Tally::Task, &tally, 16);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(tally.Runs[t].load(), 200);
}

TEST(RenderPool, StartsStopsAndRestarts) {
  CRenderPool pool;
  pool.Stop();
  EXPECT_EQ(pool.Threads(), 1);
  pool.Start(0);
  EXPECT_EQ(pool.Threads(), 1);
  pool.Start(3);
  pool.Start(100);
  EXPECT_EQ(pool.Threads(), CRenderPool::kMaxWorkers + 1);
  pool.Stop();
  EXPECT_EQ(pool.Threads(), 1);
  Tally tally;
  pool.Run(&Tally::Task, &tally, 5);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(tally.Runs[t].load(), 1);
}

}  // namespace
