#include "capture_writer.h"

#include <chrono>
#include <vector>

#include "live_host.h"

namespace {
// How long the writer rests when the ring is empty: a small part of the
// ring's length, so the ring never fills while it rests.
constexpr std::chrono::milliseconds kRest{10};
constexpr size_t kChunkFrames = 4096;
}  // namespace

void CCaptureWriter::Start(CLiveHost* host, SNDFILE* file) {
  Stop();
  Host = host;
  File = file;
  if (Host == nullptr || File == nullptr) return;
  Failed.store(false, std::memory_order_relaxed);
  Running.store(true, std::memory_order_release);
  Thread = std::thread([this] { Run(); });
}

bool CCaptureWriter::Stop() {
  if (Thread.joinable()) {
    Running.store(false, std::memory_order_release);
    Thread.join();
  }
  return !HasFailed();
}

void CCaptureWriter::Run() {
  std::vector<float> buffer(2 * kChunkFrames);
  while (Running.load(std::memory_order_acquire)) {
    if (!Drain(buffer)) return;
    std::this_thread::sleep_for(kRest);
  }
  // What the audio side captured before it stopped.
  Drain(buffer);
}

bool CCaptureWriter::Drain(std::vector<float>& buffer) {
  for (;;) {
    const size_t frames = Host->TakeCaptured(buffer.data(), kChunkFrames);
    if (frames == 0) return true;
    if (sf_writef_float(File, buffer.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
      Failed.store(true, std::memory_order_relaxed);
      return false;
    }
    Written.fetch_add(frames, std::memory_order_relaxed);
  }
}
