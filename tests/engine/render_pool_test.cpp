// The render pool runs every task of a run exactly once, spread over the
// calling thread and its workers, also when the workers do not show up, and
// deals the tasks out to the threads by their costs.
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
