// The render pool runs every task of a run exactly once, spread over the
// calling thread and its workers, also when the workers do not show up, and
// deals the tasks out to the threads by their costs. Idle workers park in the
// kernel; runs too light to share wake nobody; the pool sizes itself by the
// cores the affinity mask allows.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.h"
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
    pool.ShareEveryRun(true);  // light as they are, the tasks go to the workers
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
  pool.ShareEveryRun(true);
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

// Waits (without a time limit that the test asserts on) until every worker
// of `pool` is parked; false if that never happens within a generous while.
bool AllWorkersPark(const CRenderPool& pool) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pool.ParkedWorkers() < pool.Threads() - 1) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A task of about `micros` microseconds of work.
struct Busy {
  int Micros = 10;
  std::atomic<int> Runs{0};
  static void Task(void* context, int) {
    Busy& b = *static_cast<Busy*>(context);
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(b.Micros);
    while (std::chrono::steady_clock::now() < end) {
    }
    b.Runs.fetch_add(1);
  }
};

TEST(RenderPool, IdleWorkersParkAndTheNextSharedRunWakesThem) {
  CRenderPool pool;
  pool.Start(4);
  pool.ShareEveryRun(true);
  Tally tally;
  for (int run = 0; run < 200; ++run) pool.Run(&Tally::Task, &tally, 16);
  // No run comes: every worker goes to sleep in the kernel, and stays there.
  ASSERT_TRUE(AllWorkersPark(pool)) << pool.ParkedWorkers() << " of 3 parked";
  const uint64_t wakes = pool.GetWakeCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pool.ParkedWorkers(), 3);
  EXPECT_EQ(pool.GetWakeCount(), wakes);
  // A shared run wakes them (the calling thread does its tasks meanwhile).
  for (int run = 0; run < 100; ++run) pool.Run(&Tally::Task, &tally, 16);
  EXPECT_GT(pool.GetWakeCount(), wakes);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(tally.Runs[t].load(), 300) << "task " << t;
  ASSERT_TRUE(AllWorkersPark(pool));
  pool.Stop();  // parked workers are woken to end
  EXPECT_EQ(pool.Threads(), 1);
}

TEST(RenderPool, RunsNotWorthSharingWakeNobody) {
  CRenderPool pool;
  pool.Start(4);
  ASSERT_TRUE(AllWorkersPark(pool));
  const uint64_t wakes = pool.GetWakeCount();
  // Light runs (16 tasks of a few nanoseconds), and runs the caller marks as
  // not worth sharing, however heavy, stay on the calling thread.
  Tally tally;
  tally.Caller = std::this_thread::get_id();
  for (int run = 0; run < 2000; ++run) pool.Run(&Tally::Task, &tally, 16);
  Busy heavy;
  for (int run = 0; run < 50; ++run) pool.Run(&Busy::Task, &heavy, 16, false);
  EXPECT_EQ(heavy.Runs.load(), 50 * 16);
  EXPECT_EQ(tally.OnCaller.load(), 2000 * 16);
  EXPECT_EQ(pool.GetSharedRunCount(), 0u);
  EXPECT_EQ(pool.GetWakeCount(), wakes);
  EXPECT_EQ(pool.ParkedWorkers(), 3);
}

TEST(RenderPool, SharesARunAsTheWorkPaysFor) {
  // 16 tasks of 10 microseconds: worth every thread.
  CRenderPool pool;
  pool.Start(4);
  Busy heavy;
  for (int run = 0; run < 300; ++run) pool.Run(&Busy::Task, &heavy, 16);
  EXPECT_EQ(heavy.Runs.load(), 300 * 16);
  EXPECT_GT(pool.GetSharedRunCount(), 0u);
}

// The pool made with "one thread per core" under an affinity mask of two
// cores has two threads, and its worker runs only on those cores.
TEST(RenderPool, UsesOnlyTheCoresTheAffinityMaskAllows) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  int chosen = 0;
  for (int c = 0; c < CPU_SETSIZE && chosen < 2; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &two);
      ++chosen;
    }
  // On a thread of its own, so that the test program's mask stays as it was.
  int threads = 0, cores = 0;
  bool workerInside = false;
  std::thread restricted([&] {
    if (sched_setaffinity(0, sizeof(two), &two) != 0) return;
    cores = CRenderPool::AllowedCores();
    auto engine = std::make_unique<CEngine>();
    engine->Initialize();
    engine->SetRenderThreads(0);
    threads = engine->GetRenderThreads();
    CRenderPool& pool = engine->GetRenderPool();
    workerInside = threads > 1;
    for (int w = 1; w < threads; ++w) {
      int tid = 0;
      for (int i = 0; i < 20000 && (tid = pool.GetWorkerThreadId(w)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      cpu_set_t mask;
      CPU_ZERO(&mask);
      if (tid == 0 || sched_getaffinity(tid, sizeof(mask), &mask) != 0) {
        workerInside = false;
        continue;
      }
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask) && !CPU_ISSET(c, &two)) workerInside = false;
    }
  });
  restricted.join();
  EXPECT_EQ(cores, chosen);
  EXPECT_EQ(threads, chosen);
  if (chosen > 1) {
    EXPECT_TRUE(workerInside);
  }
}

// Each thread's share of a deal, as task numbers.
std::vector<std::vector<int>> Shares(const CRenderPool::TaskDeal& deal, int threads) {
  std::vector<std::vector<int>> shares(threads);
  for (int k = 0; k < threads; ++k)
    for (int i = deal.First[k]; i < deal.First[k + 1]; ++i) shares[k].push_back(deal.Order[i]);
  return shares;
}

TEST(RenderPool, DealsEqualTasksRoundTheThreads) {
  const std::vector<uint32_t> costs(16, 100);
  CRenderPool::TaskDeal deal;
  CRenderPool::DealTasks(costs.data(), 16, 4, deal);
  const auto shares = Shares(deal, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(shares[k], (std::vector<int>{k, k + 4, k + 8, k + 12})) << "thread " << k;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(deal.ByCost[i], i);
}

TEST(RenderPool, GivesAHeavyTaskAThreadOfItsOwn) {
  // A dense song's parts: one costs twice the others, two half.
  std::vector<uint32_t> costs(16, 200);
  costs[10] = 400;
  costs[1] = costs[4] = 100;
  CRenderPool::TaskDeal deal;
  CRenderPool::DealTasks(costs.data(), 16, 8, deal);
  const auto shares = Shares(deal, 8);
  EXPECT_EQ(deal.ByCost[0], 10);
  EXPECT_EQ(shares[0], std::vector<int>{10});
  // Every task once, and no thread with more than the heavy task's cost.
  std::vector<int> seen(16, 0);
  for (const auto& share : shares) {
    uint32_t load = 0;
    for (int t : share) {
      ++seen[t];
      load += costs[t];
    }
    EXPECT_LE(load, 400u);
  }
  EXPECT_EQ(seen, std::vector<int>(16, 1));
}

TEST(RenderPool, DealsFewerTasksThanThreads) {
  const uint32_t costs[3] = {5, 50, 20};
  CRenderPool::TaskDeal deal;
  CRenderPool::DealTasks(costs, 3, 8, deal);
  const auto shares = Shares(deal, 8);
  EXPECT_EQ(shares[0], std::vector<int>{1});
  EXPECT_EQ(shares[1], std::vector<int>{2});
  EXPECT_EQ(shares[2], std::vector<int>{0});
  for (int k = 3; k < 8; ++k) EXPECT_TRUE(shares[k].empty());
}

}  // namespace
