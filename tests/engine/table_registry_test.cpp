/*
 * Checks the shared registry that turns integer handles into table pointers. RegisterSet hands out
 * a run of consecutive handles, Decode and Get look one up, Update points one elsewhere, and
 * ReleaseSet empties the run. The tests all work on one global registry, so each set registered is
 * released again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/engine_defs.h"
#include "engine/table_registry.h"

TEST(TableRegistry, SetsGetConsecutiveHandlesAboveTheReservedRange) {
  static const float tables[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  const void* ptrs[4] = {tables[0], tables[1], tables[2], tables[3]};
  uint32_t first = gTableRegistry.RegisterSet(ptrs, 4);
  ASSERT_GE(first, CTableRegistry::kFirstHandle);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(gTableRegistry.Get<float>(first + k), tables[k]);
  gTableRegistry.ReleaseSet(first, 4);
  EXPECT_EQ(gTableRegistry.Decode(first), nullptr);
}

TEST(TableRegistry, ReservedAndUnknownHandlesNameNoTable) {
  EXPECT_EQ(gTableRegistry.Decode(0), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(kSampleModeTable), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(0xFFFFFFFFu), nullptr);
}

TEST(TableRegistry, UpdateRepointsARegisteredHandle) {
  static const float a = 1, b = 2;
  const void* ptrs[1] = {&a};
  uint32_t h = gTableRegistry.RegisterSet(ptrs, 1);
  gTableRegistry.Update(h, &b);
  EXPECT_EQ(gTableRegistry.Get<float>(h), &b);
  gTableRegistry.ReleaseSet(h, 1);
  gTableRegistry.Update(h, &a);  // released handles stay empty
  EXPECT_EQ(gTableRegistry.Decode(h), nullptr);
}

// Hosts make and drop instances on several threads at once: every set a
// thread registers is its own run, never handed to another thread while held.
TEST(TableRegistry, InstancesMadeOnSeveralThreadsGetRunsOfTheirOwn) {
  constexpr int kThreads = 4, kRounds = 400;
  constexpr uint32_t kCount = 64;
  // Each thread registers addresses from its own row, so a handle that decodes to another row
  // reveals a shared run. Only the addresses matter, not the contents.
  static float tables[kThreads][kCount];
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const void* ptrs[kCount];
      for (uint32_t k = 0; k < kCount; ++k) ptrs[k] = &tables[t][k];
      for (int round = 0; round < kRounds; ++round) {
        const uint32_t first = gTableRegistry.RegisterSet(ptrs, kCount);
        // A first handle of 0 means that no run was given. It counts as a failure, and there is
        // nothing to release.
        if (first == 0) {
          overlaps.fetch_add(1);
          continue;
        }
        // Hold the run a moment, then check that nobody took any of it.
        for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
        for (uint32_t k = 0; k < kCount; ++k)
          if (gTableRegistry.Decode(first + k) != &tables[t][k]) overlaps.fetch_add(1);
        gTableRegistry.ReleaseSet(first, kCount);
      }
    });
  }
  // The threads must be joined before the count is final, and destroying a thread that is still
  // joinable would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
}
