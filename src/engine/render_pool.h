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
// Workers spin for a short while after their last task, then poll with short
// sleeps, so the audio thread makes no system call to wake them.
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
  // under the calling thread's floating-point control word.
  void Run(TaskFn task, void* context, int count);

  // While held, the workers take no task, as if every one of them were late
  // (for tests of that case).
  void HoldWorkers(bool hold) { Held.store(hold); }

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
  // Deals `count` tasks out to the threads by their costs now and then
  // (calling thread, before the run is opened).
  void Deal(int count);

  std::thread Threads_[kMaxWorkers];
  int Workers = 0;
  std::atomic<bool> Quit{false};
  std::atomic<bool> Held{false};
  // Run number (high 32 bits) and the tasks claimed (low 32 bits); the
  // workers poll it. On a cache line of its own, apart from the count of
  // tasks done, which every finished task writes.
  alignas(64) std::atomic<uint64_t> State{0};
  alignas(64) std::atomic<int> Done{0};
  // What the run's tasks are and how they are dealt out: written by the
  // calling thread before it opens a run, read by the workers. Thread k
  // takes Order[First[k]] to Order[First[k + 1] - 1] first, then any of
  // ByCost (every task, costliest first).
  alignas(64) std::atomic<TaskFn> Task{nullptr};
  std::atomic<void*> Context{nullptr};
  std::atomic<int> Count{0};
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
  // Used by the calling thread only: the task count of the last deal and
  // the runs since.
  int DealtCount = -1;
  int DealAge = 0;
  static constexpr int kDealInterval = 64;
  // Runs the calling thread still renders alone, and the length of the next
  // such stretch (used by the calling thread only).
  int AloneRuns = 0;
  int AloneLength = kFirstAloneLength;
  static constexpr int kFirstAloneLength = 16;
  static constexpr int kLongestAloneLength = 4096;
};
