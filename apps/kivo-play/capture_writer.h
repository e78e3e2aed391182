// kivo-play's capture: a thread of its own moves what the audio side
// captured (CLiveHost's ring) into the wave file, so the recording never
// depends on the user-interface thread, whatever holds that (a dialog, a
// redraw, a bank loading).
#pragma once

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CLiveHost;

class CCaptureWriter {
 public:
  CCaptureWriter() = default;
  ~CCaptureWriter() { Stop(); }
  CCaptureWriter(const CCaptureWriter&) = delete;
  CCaptureWriter& operator=(const CCaptureWriter&) = delete;

  // Writes the host's capture into `file` (open for float stereo frames)
  // from now on, until Stop.
  void Start(CLiveHost* host, SNDFILE* file);
  // Writes what is left and ends the thread. False when a write failed.
  bool Stop();
  // A write failed (the thread then stops writing).
  bool HasFailed() const { return Failed.load(std::memory_order_relaxed); }
  uint64_t GetFramesWritten() const { return Written.load(std::memory_order_relaxed); }

 private:
  void Run();
  // Moves everything captured so far into the file; false when a write failed.
  bool Drain(std::vector<float>& buffer);

  CLiveHost* Host = nullptr;
  SNDFILE* File = nullptr;
  std::thread Thread;
  std::atomic<bool> Running{false};
  std::atomic<bool> Failed{false};
  std::atomic<uint64_t> Written{0};
};
