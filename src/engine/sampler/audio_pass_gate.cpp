#include "engine/sampler/audio_pass_gate.h"

#include <chrono>
#include <thread>

void CAudioPassGate::WaitForPass() const {
  // The caller's unpublishing stores come before these loads (sequentially
  // consistent): a stretch that enters after the Busy load sees them.
  if (Busy.load(std::memory_order_seq_cst) == 0) return;
  const uint64_t start = Passes.load(std::memory_order_seq_cst);
  while (Busy.load(std::memory_order_seq_cst) != 0 && Passes.load(std::memory_order_seq_cst) == start)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}
