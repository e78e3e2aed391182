// Wakes the instrument's loader thread from any thread, the audio thread
// included: Wake never blocks and makes a system call only when the loader
// sleeps. The loader sleeps in Wait until the next Wake or a timeout.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

class CLoaderWake {
 public:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic's own");

  void Wake() {
    Word.fetch_add(1, std::memory_order_seq_cst);
    if (Sleeping.load(std::memory_order_seq_cst) != 0) Futex(FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
  }
  // The count of wakes so far; Wait(count) returns once it moved on.
  uint32_t Count() const { return Word.load(std::memory_order_seq_cst); }
  void Wait(uint32_t seen, std::chrono::microseconds timeout) {
    Sleeping.fetch_add(1, std::memory_order_seq_cst);
    if (Word.load(std::memory_order_seq_cst) == seen) {
      timespec t;
      t.tv_sec = static_cast<time_t>(timeout.count() / 1000000);
      t.tv_nsec = static_cast<long>(timeout.count() % 1000000) * 1000;
      Futex(FUTEX_WAIT_PRIVATE, seen, &t);
    }
    Sleeping.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  void Futex(int op, uint32_t value, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), op, value, timeout, nullptr, 0);
  }
  std::atomic<uint32_t> Word{0};
  std::atomic<int> Sleeping{0};
};
