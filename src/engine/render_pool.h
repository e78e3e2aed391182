// Worker threads that render the parts of one tick side by side with the
// audio thread. Start and Stop run outside the audio thread (the instrument's
// resume, suspend and close); Run is called on the audio thread and never
// blocks on a sleeping thread: the tasks are claimed one by one from a
// counter, the calling thread claims too, and it waits only for tasks that a
// worker has already taken and is running. A worker that is asleep when a
// tick starts simply takes no task of that tick.
//
// The hand-off is lock-free: one 64-bit word holds the run's number and one
// claim bit per task. Each thread takes its own share of the tasks first,
// then any task still unclaimed, the costliest first. The shares follow the
// tasks' costs: the pool keeps each task's time, smoothed over runs, and
// every so many runs deals the tasks out anew, costliest first, each to the
// thread with the least work so far, so that one heavy task does not share a
// thread with another while a thread runs light ones. Between those deals a
// task stays on its thread, so that its data stays in one core's cache.
//
// A run is shared only with as many threads as its work pays for: each
// thread that takes part must get at least kMinShareMicroseconds of the
// run's measured cost; lighter runs stay on the calling thread and wake
// nobody. A run the caller marks as not worth sharing (nothing sounding)
// never reaches the workers either. A caller that marks the end of each host
// block (Rest) shares only while the blocks keep it busy: while the runs'
// work fills less than kShareLoad of the time from one block to the next (a
// host in real time with room to spare), one thread meets every deadline and
// more would only cost CPU time; an offline render, block after block, is
// always busy and always shared.
//
// Workers spin for a short while after their last task (the next tick of a
// host block follows within microseconds), then park in the kernel on a
// futex of their own. Rest (the end of a host block) parks them at once when
// the caller's pauses between blocks are long. A run that needs a parked
// worker wakes the first such worker (one system call on the calling
// thread); that worker wakes the others it needs.
//
// A worker that the system preempts in the middle of a task makes the calling
// thread wait for it. When such a wait runs long (the machine has more work
// than cores), the calling thread renders the next runs alone, twice as many
// each time it happens again, and offers tasks to the workers again after
// that.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class CRenderPool {
 public:
  using TaskFn = void (*)(void* context, int task);
  static constexpr int kMaxWorkers = 15;
  static constexpr int kMaxTasks = 32;  // more run on the calling thread
  // The least work (of a run's measured cost) that makes a thread worth
  // waking and waiting for.
  static constexpr int kMinShareMicroseconds = 12;
  // The part of the time between two host blocks that the runs' work must
  // fill before the runs are shared, and below which sharing stops again.
  static constexpr double kShareLoad = 0.4;
  static constexpr double kAloneLoad = 0.25;

  CRenderPool() = default;
  ~CRenderPool();
  CRenderPool(const CRenderPool&) = delete;
  CRenderPool& operator=(const CRenderPool&) = delete;

  // Runs with `threads` threads in all (the caller's and threads - 1
  // workers, at most kMaxWorkers); 1 or less stops the workers. Not on the
  // audio thread.
  void Start(int threads);
  void Stop();
  int Threads() const { return Workers + 1; }

  // task(context, 0..count-1), each exactly once, spread over the calling
  // thread and the workers; returns when every task is done. The workers run
  // under the calling thread's floating-point control word. With `share`
  // false every task runs on the calling thread and no worker is woken.
  void Run(TaskFn task, void* context, int count, bool share = true);

  // The end of a host block: the caller has no run for a while. When its
  // pauses between blocks have been long, the workers park now rather than
  // spin. From the time between two calls and the work of the runs between
  // them the pool learns how busy the blocks keep the caller (see above).
  // No system call.
  void Rest();

  // While held, the workers take no task, as if every one of them were late
  // (for tests of that case).
  void HoldWorkers(bool hold) { Held.store(hold); }
  // Shares every run with every thread, however light (for tests of the
  // sharing itself).
  void ShareEveryRun(bool on) { ShareAll = on; }

  // What the workers do, for tests and benchmarks: how many are parked in the
  // kernel (or about to be), how often a parked worker was woken, how many
  // runs were offered to workers, and a worker's kernel thread id (worker
  // 1..Threads() - 1; 0 before it has started).
  int ParkedWorkers() const;
  uint64_t GetWakeCount() const { return Wakes.load(std::memory_order_relaxed); }
  uint64_t GetSharedRunCount() const { return SharedRuns.load(std::memory_order_relaxed); }
  int GetWorkerThreadId(int worker) const;

  // The cores the calling thread may run on (its affinity mask); at least 1.
  static int AllowedCores();

  // How a run deals `count` tasks of the given costs out to `threads`
  // threads: ByCost lists every task, costliest first (equal costs in task
  // order); each task in that order goes to the thread with the least cost so
  // far (the first such thread); thread k's share is Order[First[k]] to
  // Order[First[k + 1] - 1], costliest first.
  struct TaskDeal {
    uint8_t First[kMaxWorkers + 2];
    uint8_t Order[kMaxTasks];
    uint8_t ByCost[kMaxTasks];
  };
  static void DealTasks(const uint32_t* costs, int count, int threads, TaskDeal& deal);

  // Whether the calling thread is a worker of some pool (for checks that
  // must see the workers' work as render work, such as allocation counting).
  static bool IsWorkerThread();

 private:
  void WorkerMain(int thread);
  // Claims task `task` of run `run`; false when the run is over or another
  // thread has it.
  bool Claim(uint32_t run, int task);
  // Claims and runs tasks of run `run` (thread 0 = the calling thread) until
  // none is left.
  void Work(uint32_t run, int thread);
  // Runs task `task` of run `run` if this thread claims it, and keeps its
  // time; false when the run is over.
  bool RunTask(uint32_t run, int task, TaskFn fn, void* context);
  // Runs task `task` and keeps its time in Costs (calling thread, alone).
  void RunTimed(int task, TaskFn fn, void* context);
  // Keeps a task's time (time-stamp counts) in its smoothed cost.
  void KeepCost(int task, uint64_t time);
  // The threads a run of `count` tasks is shared with (calling thread).
  int SharingThreads(int count);
  // Deals `count` tasks out to `threads` threads by their costs now and then
  // (calling thread, before the run is opened).
  void Deal(int count, int threads);
  // Sleeps until woken, unless a run for this worker opened after `seen` or
  // the pool stops.
  void Park(int thread, uint32_t seen);
  // Wakes worker `worker` when it is parked; true when it was.
  bool WakeWorker(int worker);

  std::thread Threads_[kMaxWorkers];
  int Workers = 0;
  std::atomic<bool> Quit{false};
  std::atomic<bool> Held{false};
  std::atomic<bool> Resting{false};
  // Run number (high 32 bits) and the tasks claimed (low 32 bits); the
  // workers poll it. On a cache line of its own, apart from the count of
  // tasks done, which every finished task writes.
  alignas(64) std::atomic<uint64_t> State{0};
  alignas(64) std::atomic<int> Done{0};
  // What the run's tasks are and how they are dealt out: written by the
  // calling thread before it opens a run, read by the workers. Thread k
  // (below Active) takes Order[First[k]] to Order[First[k + 1] - 1] first,
  // then any of ByCost (every task, costliest first).
  alignas(64) std::atomic<TaskFn> Task{nullptr};
  std::atomic<void*> Context{nullptr};
  std::atomic<int> Count{0};
  std::atomic<int> Active{0};
  std::atomic<uint32_t> Mxcsr{0};
  std::atomic<uint8_t> First[kMaxWorkers + 2] = {};
  std::atomic<uint8_t> Order[kMaxTasks] = {};
  std::atomic<uint8_t> ByCost[kMaxTasks] = {};
  // Each task's time in time-stamp counts, smoothed over runs; written by the
  // thread that ran the task before it counts the task done, read by the
  // calling thread between runs. A line each, as different threads write them.
  struct alignas(64) TaskCost {
    uint32_t Counts = 0;
  };
  TaskCost Costs[kMaxTasks];
  // Each worker's parking place (index = its thread number): the futex word
  // a waker bumps, whether it is parked, its kernel thread id.
  struct alignas(64) WorkerSlot {
    std::atomic<uint32_t> Wake{0};
    std::atomic<uint32_t> Parked{0};
    std::atomic<int> ThreadId{0};
  };
  WorkerSlot Slots[kMaxWorkers + 1];
  std::atomic<uint64_t> Wakes{0};
  std::atomic<uint64_t> SharedRuns{0};
  // Time-stamp counts: per microsecond (measured at Start), a worker's spin
  // before it parks, a run's least share per thread.
  uint64_t CountsPerMicrosecond = 1000;
  uint64_t SpinCounts = 0;
  uint64_t MinShareCounts = 0;
  // Used by the calling thread only: the task and thread counts of the last
  // deal and the runs since; the threads runs are shared with and the runs
  // since fewer would have done; the time of the last Rest and whether the
  // last pause after one was long.
  int DealtCount = -1;
  int DealtThreads = 0;
  int DealAge = 0;
  static constexpr int kDealInterval = 64;
  int SharedThreads = 1;
  int FewerRuns = 0;
  bool ShareAll = false;
  uint64_t RestAt = 0;
  bool LongPauses = false;
  // The runs' estimated work since the last Rest, the time of the Rest
  // before, and the share of the time between them that such work fills
  // (smoothed; negative until two Rests have come).
  uint64_t BlockWork = 0;
  uint64_t LastRestAt = 0;
  double Load = -1.0;
  bool Busy = false;
  // Runs the calling thread still renders alone, and the length of the next
  // such stretch (used by the calling thread only).
  int AloneRuns = 0;
  int AloneLength = kFirstAloneLength;
  static constexpr int kFirstAloneLength = 16;
  static constexpr int kLongestAloneLength = 4096;
};
