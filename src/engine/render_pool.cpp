#include "engine/render_pool.h"

#include <immintrin.h>
#include <x86intrin.h>

#include <algorithm>
#include <sched.h>
#include <time.h>

namespace {

// About 50 microseconds of spinning after the last task before a worker
// starts sleeping between polls.
constexpr int kSpinPolls = 20000;
constexpr long kSleepNanoseconds = 100000;
// A wait for the workers longer than this many time-stamp counts (about 70
// to 200 microseconds), and longer than the calling thread's own share,
// means a preempted worker.
constexpr uint64_t kLongWait = 200000;

}  // namespace

CRenderPool::~CRenderPool() { Stop(); }

void CRenderPool::Start(int threads) {
  Stop();
  int workers = threads - 1;
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  if (workers <= 0) return;
  Quit.store(false);
  for (int w = 0; w < workers; ++w) Threads_[w] = std::thread(&CRenderPool::WorkerMain, this);
  Workers = workers;
}

void CRenderPool::Stop() {
  if (Workers == 0) return;
  Quit.store(true);
  for (int w = 0; w < Workers; ++w) Threads_[w].join();
  Workers = 0;
}

void CRenderPool::Work(uint32_t run) {
  uint64_t state = State.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(state >> 32) != run) return;
    // Reading a newer run's values means that run's closing mark (see Run)
    // is visible, and the claim below fails.
    const int count = Count.load(std::memory_order_acquire);
    const TaskFn task = Task.load(std::memory_order_acquire);
    void* const context = Context.load(std::memory_order_acquire);
    const uint32_t next = static_cast<uint32_t>(state & 0xFFFFFFFFu);
    if (count <= 0 || next >= static_cast<uint32_t>(count)) return;
    // Success means the run was still open when the task was claimed, so the
    // values read above belong to it.
    if (!State.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    task(context, static_cast<int>(next));
    Done.fetch_add(1, std::memory_order_acq_rel);
    state = State.load(std::memory_order_acquire);
  }
}

void CRenderPool::Run(TaskFn task, void* context, int count) {
  if (count <= 0) return;
  if (Workers == 0 || AloneRuns > 0) {
    if (AloneRuns > 0) --AloneRuns;
    for (int t = 0; t < count; ++t) task(context, t);
    return;
  }
  // First a run number with nothing left to claim closes the previous run,
  // so that no late worker claims a task of it against the new values.
  const uint32_t closed = static_cast<uint32_t>(State.load(std::memory_order_relaxed) >> 32) + 1;
  State.store(static_cast<uint64_t>(closed) << 32 | 0xFFFFFFFFu, std::memory_order_relaxed);
  Task.store(task, std::memory_order_release);
  Context.store(context, std::memory_order_release);
  Count.store(count, std::memory_order_release);
  Mxcsr.store(_mm_getcsr(), std::memory_order_relaxed);
  Done.store(0, std::memory_order_relaxed);
  const uint32_t run = closed + 1;
  State.store(static_cast<uint64_t>(run) << 32, std::memory_order_release);
  const uint64_t start = __rdtsc();
  Work(run);
  const uint64_t own = __rdtsc();
  while (Done.load(std::memory_order_acquire) < count) _mm_pause();
  const uint64_t wait = __rdtsc() - own;
  if (wait > kLongWait && wait > own - start) {
    AloneRuns = AloneLength;
    AloneLength = std::min(2 * AloneLength, kLongestAloneLength);
  } else {
    AloneLength = kFirstAloneLength;
  }
}

void CRenderPool::WorkerMain() {
  uint32_t seen = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
  int idle = 0;
  while (!Quit.load(std::memory_order_relaxed)) {
    const uint32_t run = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
    if (run != seen && !Held.load(std::memory_order_relaxed)) {
      seen = run;
      idle = 0;
      _mm_setcsr(Mxcsr.load(std::memory_order_relaxed));
      Work(run);
      continue;
    }
    if (++idle < kSpinPolls) {
      // Now and then the core goes to whatever else is waiting for it.
      if ((idle & 255) == 0)
        sched_yield();
      else
        _mm_pause();
    } else {
      timespec pause{0, kSleepNanoseconds};
      nanosleep(&pause, nullptr);
    }
  }
}
