#include "engine/render_pool.h"

#include <immintrin.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>

namespace {

// A worker spins this long after its last task before it parks: longer than
// the calling thread's own work between two ticks of a host block.
constexpr uint64_t kSpinMicroseconds = 40;
// A pause after Rest longer than this makes the next Rest park the workers
// at once (a host that renders in real time); shorter ones (an offline
// render, block after block) leave them spinning.
constexpr uint64_t kLongPauseMicroseconds = 100;
// A wait for the workers longer than this, and longer than the calling
// thread's own share, means a preempted worker.
constexpr uint64_t kLongWaitMicroseconds = 100;

thread_local bool tWorkerThread = false;

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Time-stamp counts per microsecond, measured over a short sleep.
uint64_t MeasureCountsPerMicrosecond() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const uint64_t c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const uint64_t c1 = __rdtsc();
  const auto t1 = Clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
  const uint64_t perUs = us > 0 ? (c1 - c0) / static_cast<uint64_t>(us) : 0;
  return std::clamp<uint64_t>(perUs, 100, 100000);
}

}  // namespace

bool CRenderPool::IsWorkerThread() { return tWorkerThread; }

int CRenderPool::AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

CRenderPool::~CRenderPool() { Stop(); }

void CRenderPool::Start(int threads) {
  Stop();
  DealtCount = -1;  // the next run deals its tasks out to the new threads
  SharedThreads = 1;
  FewerRuns = 0;
  RestAt = LastRestAt = BlockWork = 0;
  Load = -1.0;
  Busy = LongPauses = false;
  int workers = threads - 1;
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  if (workers <= 0) return;
  CountsPerMicrosecond = MeasureCountsPerMicrosecond();
  SpinCounts = kSpinMicroseconds * CountsPerMicrosecond;
  MinShareCounts = kMinShareMicroseconds * CountsPerMicrosecond;
  Quit.store(false);
  Resting.store(false);
  for (WorkerSlot& slot : Slots) {
    slot.Parked.store(0);
    slot.ThreadId.store(0);
  }
  Workers = workers;  // before the threads start: they read it
  for (int w = 0; w < workers; ++w) Threads_[w] = std::thread(&CRenderPool::WorkerMain, this, w + 1);
}

void CRenderPool::Stop() {
  if (Workers == 0) return;
  Quit.store(true, std::memory_order_seq_cst);
  // A worker that read its word before this bump does not sleep on it.
  for (int w = 1; w <= Workers; ++w) {
    Slots[w].Wake.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(&Slots[w].Wake);
  }
  for (int w = 0; w < Workers; ++w) Threads_[w].join();
  Workers = 0;
}

int CRenderPool::ParkedWorkers() const {
  int parked = 0;
  for (int w = 1; w <= Workers; ++w) parked += Slots[w].Parked.load(std::memory_order_relaxed) != 0;
  return parked;
}

int CRenderPool::GetWorkerThreadId(int worker) const {
  return worker >= 1 && worker <= Workers ? Slots[worker].ThreadId.load(std::memory_order_acquire) : 0;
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

void CRenderPool::KeepCost(int task, uint64_t time) {
  // A preempted task's time says nothing of its cost: at most twice the
  // last estimate (plus a little, so that a cheap task can grow) enters it.
  const int64_t cost = Costs[task].Counts;
  const int64_t kept = std::min<int64_t>(static_cast<int64_t>(time), 2 * cost + 4096);
  Costs[task].Counts = static_cast<uint32_t>(cost + (kept - cost) / 8);
}

bool CRenderPool::RunTask(uint32_t run, int task, TaskFn fn, void* context) {
  if (!Claim(run, task)) return static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32) == run;
  const uint64_t start = __rdtsc();
  fn(context, task);
  KeepCost(task, __rdtsc() - start);
  Done.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void CRenderPool::RunTimed(int task, TaskFn fn, void* context) {
  if (task >= kMaxTasks) {
    fn(context, task);
    return;
  }
  const uint64_t start = __rdtsc();
  fn(context, task);
  KeepCost(task, __rdtsc() - start);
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

int CRenderPool::SharingThreads(int count) {
  uint64_t total = 0;
  for (int t = 0; t < count; ++t) total += Costs[t].Counts;
  BlockWork += total;
  if (ShareAll) return Workers + 1;
  if (Load >= 0.0 && !Busy) return 1;
  const int wanted = static_cast<int>(std::min<uint64_t>(total / std::max<uint64_t>(MinShareCounts, 1), Workers + 1));
  // More threads at once when the work grows; fewer only after a while, so
  // that a run's cost wavering about a boundary does not deal the tasks out
  // anew every run.
  if (wanted >= SharedThreads) {
    SharedThreads = std::max(wanted, 1);
    FewerRuns = 0;
  } else if (++FewerRuns >= kDealInterval) {
    SharedThreads = std::max(wanted, 1);
    FewerRuns = 0;
  }
  return SharedThreads;
}

void CRenderPool::Deal(int count, int threads) {
  if (count == DealtCount && threads == DealtThreads && ++DealAge < kDealInterval) return;
  DealtCount = count;
  DealtThreads = threads;
  DealAge = 0;
  uint32_t costs[kMaxTasks] = {};
  for (int t = 0; t < count; ++t) costs[t] = Costs[t].Counts;
  TaskDeal deal;
  DealTasks(costs, count, threads, deal);
  for (int k = 0; k <= threads; ++k) First[k].store(deal.First[k], std::memory_order_relaxed);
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

bool CRenderPool::WakeWorker(int worker) {
  WorkerSlot& slot = Slots[worker];
  // The seq_cst load pairs with the worker's seq_cst store of Parked before
  // it looks at State: either it sees the run, or this sees it parked.
  if (slot.Parked.load(std::memory_order_seq_cst) == 0) return false;
  if (slot.Parked.exchange(0, std::memory_order_seq_cst) == 0) return false;
  slot.Wake.fetch_add(1, std::memory_order_seq_cst);
  FutexWake(&slot.Wake);
  Wakes.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void CRenderPool::Rest() {
  if (Workers == 0) return;
  RestAt = __rdtsc();
  if (LastRestAt != 0 && RestAt > LastRestAt) {
    // Quick to rise, so that a heavy block is shared at once; slow to fall.
    const double load = static_cast<double>(BlockWork) / static_cast<double>(RestAt - LastRestAt);
    Load = Load < 0.0 || load > Load ? load : Load + (load - Load) / 8.0;
    if (Load > kShareLoad) Busy = true;
    if (Load < kAloneLoad) Busy = false;
  }
  LastRestAt = RestAt;
  BlockWork = 0;
  if (LongPauses) Resting.store(true, std::memory_order_relaxed);
}

void CRenderPool::Run(TaskFn task, void* context, int count, bool share) {
  if (count <= 0) return;
  if (RestAt != 0) {
    LongPauses = __rdtsc() - RestAt > kLongPauseMicroseconds * CountsPerMicrosecond;
    RestAt = 0;
  }
  // Tasks beyond the claim word's 32 run on the calling thread after the rest.
  const int shared = count < kMaxTasks ? count : kMaxTasks;
  int threads = 1;
  if (Workers > 0) {
    const int sharing = SharingThreads(shared);
    if (AloneRuns > 0)
      --AloneRuns;
    else if (share)
      threads = sharing;
  }
  if (threads <= 1) {
    for (int t = 0; t < count; ++t) RunTimed(t, task, context);
    return;
  }
  SharedRuns.fetch_add(1, std::memory_order_relaxed);
  // First a run number with every task claimed closes the previous run,
  // so that no late worker claims a task of it against the new values.
  const uint32_t closed = static_cast<uint32_t>(State.load(std::memory_order_relaxed) >> 32) + 1;
  State.store(static_cast<uint64_t>(closed) << 32 | 0xFFFFFFFFu, std::memory_order_relaxed);
  Deal(shared, threads);
  Task.store(task, std::memory_order_release);
  Context.store(context, std::memory_order_release);
  Count.store(shared, std::memory_order_release);
  Active.store(threads, std::memory_order_release);
  Mxcsr.store(_mm_getcsr(), std::memory_order_relaxed);
  Done.store(0, std::memory_order_relaxed);
  Resting.store(false, std::memory_order_relaxed);
  const uint32_t run = closed + 1;
  State.store(static_cast<uint64_t>(run) << 32, std::memory_order_seq_cst);
  // The first parked worker of the run is woken here; it wakes the others.
  for (int w = 1; w < threads; ++w)
    if (WakeWorker(w)) break;
  const uint64_t start = __rdtsc();
  Work(run, 0);
  const uint64_t own = __rdtsc();
  for (int t = shared; t < count; ++t) task(context, t);
  while (Done.load(std::memory_order_acquire) < shared) _mm_pause();
  const uint64_t wait = __rdtsc() - own;
  if (wait > kLongWaitMicroseconds * CountsPerMicrosecond && wait > own - start) {
    AloneRuns = AloneLength;
    AloneLength = std::min(2 * AloneLength, kLongestAloneLength);
  } else {
    AloneLength = kFirstAloneLength;
  }
}

void CRenderPool::Park(int thread, uint32_t seen) {
  WorkerSlot& slot = Slots[thread];
  const uint32_t wake = slot.Wake.load(std::memory_order_seq_cst);
  slot.Parked.store(1, std::memory_order_seq_cst);
  const uint32_t run = static_cast<uint32_t>(State.load(std::memory_order_seq_cst) >> 32);
  if (Quit.load(std::memory_order_seq_cst) ||
      (run != seen && thread < Active.load(std::memory_order_acquire) && !Held.load(std::memory_order_relaxed))) {
    slot.Parked.store(0, std::memory_order_relaxed);
    return;
  }
  FutexWait(&slot.Wake, wake);
  slot.Parked.store(0, std::memory_order_relaxed);
  if (slot.Wake.load(std::memory_order_acquire) == wake || Quit.load(std::memory_order_relaxed)) return;
  // Woken for a run: the other parked workers it needs, above this one (the
  // calling thread woke the first), are woken from here.
  const int active = Active.load(std::memory_order_acquire);
  for (int w = thread + 1; w < active; ++w) WakeWorker(w);
}

void CRenderPool::WorkerMain(int thread) {
  tWorkerThread = true;
  Slots[thread].ThreadId.store(static_cast<int>(syscall(SYS_gettid)), std::memory_order_release);
  uint32_t seen = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
  uint64_t idleSince = __rdtsc();
  while (!Quit.load(std::memory_order_relaxed)) {
    const uint32_t run = static_cast<uint32_t>(State.load(std::memory_order_acquire) >> 32);
    if (run != seen) {
      seen = run;
      if (thread < Active.load(std::memory_order_acquire) && !Held.load(std::memory_order_relaxed)) {
        _mm_setcsr(Mxcsr.load(std::memory_order_relaxed));
        Work(run, thread);
        idleSince = __rdtsc();
      }
      continue;
    }
    if (Resting.load(std::memory_order_relaxed) || __rdtsc() - idleSince > SpinCounts) {
      Park(thread, seen);
      idleSince = __rdtsc();
      continue;
    }
    _mm_pause();
  }
}
