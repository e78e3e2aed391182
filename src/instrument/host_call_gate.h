// How a host's threads share one instance.
//
// The audio thread renders (process) and delivers MIDI; a host calls the
// parameter, program and chunk operations from its user-interface thread as
// well, and the editor works on that side too. Whatever the render reads is
// changed by one thread at a time:
//
// - A parameter set on another thread while the instance renders is queued
//   (CHostParameterRing) and applied by the audio thread at the start of its
//   next block, before any tick; the host reads back what it set at once.
// - A structural change made on another thread (a program load, a preset or
//   state chunk, a file load: everything that resets voices or rewrites many
//   records) runs in an exclusive section: the thread waits until the render
//   in flight has passed its block boundary, and blocks that start while the
//   section lasts are rendered silent without touching the instance.
// - On the audio thread itself, or while nothing renders (before the first
//   process call, after suspend), calls act at once.
//
// The audio side never waits and never locks: it announces a block with one
// sequentially consistent store and load (the other side does the same in the
// opposite order), so either the block sees the section and stays silent, or
// the section sees the block and waits for its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

class CHostCallGate {
 public:
  // ---- Audio side ----
  // At the start of a block on the calling (audio) thread: true when the
  // block may render (EndRender then closes it); false when an exclusive
  // section of another thread is in progress: the block must leave the
  // instance alone. Nests on the audio thread.
  bool BeginRender() {
    if (IsAudioThread() && AudioDepth > 0) {
      ++AudioDepth;
      return true;
    }
    AudioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    InRender.store(1, std::memory_order_seq_cst);
    if (Exclusive.load(std::memory_order_seq_cst) == 0) {
      AudioDepth = 1;
      return true;
    }
    InRender.store(0, std::memory_order_release);
    return false;
  }
  void EndRender() {
    if (--AudioDepth == 0) InRender.store(0, std::memory_order_release);
  }
  // Nothing renders any more (suspend, close): calls on any thread act at
  // once until the next block.
  void StopRendering() { AudioThread.store(std::thread::id(), std::memory_order_relaxed); }

  // True on the thread that renders the instance.
  bool IsAudioThread() const {
    return AudioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // True when another thread renders the instance (since its last block, and
  // until StopRendering).
  bool IsRenderingElsewhere() const {
    const std::thread::id audio = AudioThread.load(std::memory_order_relaxed);
    return audio != std::thread::id() && audio != std::this_thread::get_id();
  }

  // ---- Other threads ----
  // Serialises the threads other than the audio thread among themselves.
  std::recursive_mutex& UserSide() { return UserSideMutex; }

  // The exclusive section (nests on one thread). On the audio thread it is
  // a block of its own (waiting, between two blocks, for a section of another
  // thread to end); elsewhere it waits for the block in flight to end. The
  // hook (when set) runs at the start of every outermost section.
  void EnterExclusive() {
    if (IsAudioThread()) {
      while (!BeginRender()) std::this_thread::sleep_for(kPoll);
      if (Hook) Hook(HookContext);
      return;
    }
    UserSideMutex.lock();
    if (Depth++ == 0) {
      Exclusive.store(1, std::memory_order_seq_cst);
      while (InRender.load(std::memory_order_seq_cst) != 0) std::this_thread::sleep_for(kPoll);
      Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
      if (Hook) Hook(HookContext);
    }
  }
  // What every exclusive section begins with (the instrument finishes the
  // program loads in flight, so that the section finds every part settled).
  // Set once, before any section.
  void SetExclusiveHook(void (*hook)(void*), void* context) {
    Hook = hook;
    HookContext = context;
  }
  void LeaveExclusive() {
    if (IsAudioThread()) {
      EndRender();
      return;
    }
    if (--Depth == 0) {
      Owner.store(std::thread::id(), std::memory_order_relaxed);
      Exclusive.store(0, std::memory_order_release);
    }
    UserSideMutex.unlock();
  }
  // True inside an exclusive section of the calling thread (other than the
  // audio thread): what it calls acts at once.
  bool HoldsExclusive() const { return Owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  static constexpr std::chrono::microseconds kPoll{100};
  std::atomic<std::thread::id> AudioThread{};
  std::atomic<int> InRender{0};
  std::atomic<int> Exclusive{0};
  std::atomic<std::thread::id> Owner{};
  std::recursive_mutex UserSideMutex;
  int Depth = 0;       // under UserSideMutex
  int AudioDepth = 0;  // blocks open on the audio thread (audio thread only)
  void (*Hook)(void*) = nullptr;
  void* HookContext = nullptr;
};

// An exclusive section for the length of a scope.
class CExclusiveHostCall {
 public:
  explicit CExclusiveHostCall(CHostCallGate& gate) : Gate(gate) { Gate.EnterExclusive(); }
  ~CExclusiveHostCall() { Gate.LeaveExclusive(); }
  CExclusiveHostCall(const CExclusiveHostCall&) = delete;
  CExclusiveHostCall& operator=(const CExclusiveHostCall&) = delete;

 private:
  CHostCallGate& Gate;
};

// Parameter writes waiting for the audio thread: a single-producer
// single-consumer ring. The producer is a thread other than the audio thread
// (those threads are serialised by the gate's user-side mutex); the consumer
// is the audio thread at the start of a block, or the producer's side inside
// an exclusive section, when no block runs.
class CHostParameterRing {
 public:
  static constexpr uint32_t kSlots = 1024;
  struct Command {
    int32_t Part;
    int32_t Index;
    float Value;
  };

  // False when full.
  bool Push(const Command& command) {
    const uint32_t write = Written.load(std::memory_order_relaxed);
    if (write - Applied.load(std::memory_order_acquire) >= kSlots) return false;
    Commands[write % kSlots] = command;
    Written.store(write + 1, std::memory_order_release);
    return true;
  }
  // Calls apply(command) for every command queued, in order, until one
  // returns false: that command and the ones after it stay queued.
  template <class Apply>
  void Drain(Apply&& apply) {
    const uint32_t write = Written.load(std::memory_order_acquire);
    for (uint32_t read = Applied.load(std::memory_order_relaxed); read != write; ++read) {
      if (!apply(Commands[read % kSlots])) return;
      Applied.store(read + 1, std::memory_order_release);
    }
  }
  // Commands pushed so far, and applied so far (both free-running).
  uint32_t GetWritten() const { return Written.load(std::memory_order_relaxed); }
  uint32_t GetApplied() const { return Applied.load(std::memory_order_acquire); }

 private:
  Command Commands[kSlots] = {};
  std::atomic<uint32_t> Written{0};
  std::atomic<uint32_t> Applied{0};
};
