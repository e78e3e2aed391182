// Hand-over of sample memory between the audio thread and the threads that
// load and edit multisamples.
//
// The audio side brackets every stretch in which it may read wave data (voice
// starts and block renders) with Enter and Leave. A loader that has unpublished
// a wave (swapped its pointer out and bumped the layer's serial, so that no new
// reader picks it up and every old reader drops it at its next block) calls
// WaitForPass before it frees the wave: that returns once no stretch that could
// have seen the old wave is still running. The audio side never waits, locks or
// allocates here.
#pragma once

#include <atomic>
#include <cstdint>

class CAudioPassGate {
 public:
  // Audio side: a stretch that may read waves begins / ends.
  void Enter() { Busy.fetch_add(1, std::memory_order_seq_cst); }
  void Leave() {
    Passes.fetch_add(1, std::memory_order_seq_cst);
    Busy.fetch_sub(1, std::memory_order_seq_cst);
  }
  // Loader side: returns when every stretch that was running at the call has
  // ended. Sleeps in short steps; returns at once while the audio side is idle.
  void WaitForPass() const;

 private:
  std::atomic<uint32_t> Busy{0};
  std::atomic<uint64_t> Passes{0};
};

// Enter for the lifetime of the object.
class CAudioPass {
 public:
  explicit CAudioPass(CAudioPassGate& gate) : Gate(gate) { Gate.Enter(); }
  ~CAudioPass() { Gate.Leave(); }
  CAudioPass(const CAudioPass&) = delete;
  CAudioPass& operator=(const CAudioPass&) = delete;

 private:
  CAudioPassGate& Gate;
};
