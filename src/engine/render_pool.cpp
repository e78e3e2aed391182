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

thread_local bool tWorkerThread = false;

}  // namespace

bool CRenderPool::IsWorkerThread() { return tWorkerThread; }

CRenderPool::~CRenderPool() { Stop(); }

void CRenderPool::Start(int threads) {
  Stop();
  DealtCount = -1;  // the next run deals its tasks out to the new threads
  int workers = threads - 1;
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  if (workers <= 0) return;
  Quit.store(false);
  Workers = workers;  // before the threads start: they read it
  for (int w = 0; w < workers; ++w) Threads_[w] = std::thread(&CRenderPool::WorkerMain, this, w + 1);
}

void CRenderPool::Stop() {
  if (Workers == 0) return;
  Quit.store(true);
  for (int w = 0; w < Workers; ++w) Threads_[w].join();
  Workers = 0;
}

bool CRenderPool::Claim(uint32_t run, int task) {
  const uint64_t bit = uint64_t{1} << task;
  uint64_t state = State.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(state >> 32) != run || (state & bit)) return false;
    if (State.compare_exchange_weak(state, state | bit, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  }
}

bool CRenderPool::RunTask(uint32_t run, int task, TaskFn fn, void* context) {
  if (!Claim(run, task)) return static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32) == run;
  const uint64_t start = __rdtsc();
  fn(context, task);
  // A preempted task's time says nothing of its cost: at most twice the
  // last estimate (plus a little, so that a cheap task can grow) enters it.
  const int64_t cost = Costs[task].Counts;
  const int64_t time = std::min<int64_t>(static_cast<int64_t>(__rdtsc() - start), 2 * cost + 4096);
  Costs[task].Counts = static_cast<uint32_t>(cost + (time - cost) / 8);
  Done.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void CRenderPool::Work(uint32_t run, int thread) {
  // Reading a newer run's values means that run's closing mark (see Run) is
  // visible, and every claim below fails.
  const int count = Count.load(std::memory_order_acquire);
  const TaskFn task = Task.load(std::memory_order_acquire);
  void* const context = Context.load(std::memory_order_acquire);
  const int end = First[thread + 1].load(std::memory_order_relaxed);
  for (int i = First[thread].load(std::memory_order_relaxed); i < end; ++i)
    if (!RunTask(run, Order[i].load(std::memory_order_relaxed), task, context)) return;
  for (int i = 0; i < count; ++i)
    if (!RunTask(run, ByCost[i].load(std::memory_order_relaxed), task, context)) return;
}

void CRenderPool::Deal(int count) {
  if (count == DealtCount && ++DealAge < kDealInterval) return;
  DealtCount = count;
  DealAge = 0;
  uint32_t costs[kMaxTasks] = {};
  for (int t = 0; t < count; ++t) costs[t] = Costs[t].Counts;
  TaskDeal deal;
  DealTasks(costs, count, Workers + 1, deal);
  for (int k = 0; k <= Workers + 1; ++k) First[k].store(deal.First[k], std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    Order[i].store(deal.Order[i], std::memory_order_relaxed);
    ByCost[i].store(deal.ByCost[i], std::memory_order_relaxed);
  }
}

void CRenderPool::DealTasks(const uint32_t* costs, int count, int threads, TaskDeal& deal) {
  count = std::clamp(count, 0, kMaxTasks);
  threads = std::clamp(threads, 1, kMaxWorkers + 1);
  // Costliest first; equal costs in task order, so that equal tasks go
  // round the threads in task order.
  uint8_t* sorted = deal.ByCost;
  for (int t = 0; t < count; ++t) {
    int i = t;
    for (; i > 0 && costs[sorted[i - 1]] < costs[t]; --i) sorted[i] = sorted[i - 1];
    sorted[i] = static_cast<uint8_t>(t);
  }
  uint64_t load[kMaxWorkers + 1] = {};
  int owner[kMaxTasks];
  int owned[kMaxWorkers + 1] = {};
  for (int i = 0; i < count; ++i) {
    int least = 0;
    for (int k = 1; k < threads; ++k)
      if (load[k] < load[least]) least = k;
    owner[i] = least;
    load[least] += costs[sorted[i]] + uint64_t{1};
    ++owned[least];
  }
  int fill[kMaxWorkers + 1];
  int next = 0;
  for (int k = 0; k < threads; ++k) {
    deal.First[k] = static_cast<uint8_t>(next);
    fill[k] = next;
    next += owned[k];
  }
  deal.First[threads] = static_cast<uint8_t>(next);
  for (int i = 0; i < count; ++i) deal.Order[fill[owner[i]]++] = sorted[i];
}

void CRenderPool::Run(TaskFn task, void* context, int count) {
  if (count <= 0) return;
  // Tasks beyond the claim word's 32 run on the calling thread after the rest.
  const int shared = count < kMaxTasks ? count : kMaxTasks;
  if (Workers == 0 || AloneRuns > 0) {
    if (AloneRuns > 0) --AloneRuns;
    for (int t = 0; t < count; ++t) task(context, t);
    return;
  }
  // First a run number with every task claimed closes the previous run,
  // so that no late worker claims a task of it against the new values.
  const uint32_t closed = static_cast<uint32_t>(State.load(std::memory_order_relaxed) >> 32) + 1;
  State.store(static_cast<uint64_t>(closed) << 32 | 0xFFFFFFFFu, std::memory_order_relaxed);
  Deal(shared);
  Task.store(task, std::memory_order_release);
  Context.store(context, std::memory_order_release);
  Count.store(shared, std::memory_order_release);
  Mxcsr.store(_mm_getcsr(), std::memory_order_relaxed);
  Done.store(0, std::memory_order_relaxed);
  const uint32_t run = closed + 1;
  State.store(static_cast<uint64_t>(run) << 32, std::memory_order_release);
  const uint64_t start = __rdtsc();
  Work(run, 0);
  const uint64_t own = __rdtsc();
  for (int t = shared; t < count; ++t) task(context, t);
  while (Done.load(std::memory_order_acquire) < shared) _mm_pause();
  const uint64_t wait = __rdtsc() - own;
  if (wait > kLongWait && wait > own - start) {
    AloneRuns = AloneLength;
    AloneLength = std::min(2 * AloneLength, kLongestAloneLength);
  } else {
    AloneLength = kFirstAloneLength;
  }
}

void CRenderPool::WorkerMain(int thread) {
  tWorkerThread = true;
  uint32_t seen = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
  int idle = 0;
  while (!Quit.load(std::memory_order_relaxed)) {
    const uint32_t run = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
    if (run != seen && !Held.load(std::memory_order_relaxed)) {
      seen = run;
      idle = 0;
      _mm_setcsr(Mxcsr.load(std::memory_order_relaxed));
      Work(run, thread);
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
