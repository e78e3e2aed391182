#include "live_host.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "midi/midi_queue.h"

namespace {

size_t RingCapacity(uint32_t rate, double seconds) {
  const double frames = std::max(1.0, std::ceil(seconds * rate));
  return std::bit_ceil(static_cast<size_t>(frames));
}

void RaiseTo(std::atomic<uint64_t>& worst, uint64_t value) {
  if (value > worst.load(std::memory_order_relaxed)) worst.store(value, std::memory_order_relaxed);
}

}  // namespace

uint32_t MidiMessageLength(uint8_t status) {
  if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
  if (status >= 0xF8) return 1;
  if (status >= 0xF0) return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

CLiveHost::CLiveHost(CPlugInInstance& instance, uint32_t rate, double captureSeconds)
    : Instance(instance),
      Rate(rate),
      Capturing(captureSeconds > 0.0),
      Capture(Capturing ? RingCapacity(rate, captureSeconds) : 2) {}

bool CLiveHost::PostMidi(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0 || MidiMessageLength(bytes[0]) != length || length > 3) return false;
  LiveMidiMessage m{};
  std::copy(bytes, bytes + length, m.Bytes);
  m.Length = static_cast<uint8_t>(length);
  if (Midi.Push(m)) return true;
  MidiDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void CLiveHost::SendMidiAt(const uint8_t* bytes, uint32_t length, uint32_t offset) {
  if (bytes == nullptr || length == 0 || MidiMessageLength(bytes[0]) != length) return;
  Instance.SendMidi(bytes, length, offset);
}

void CLiveHost::RenderBlock(float* left, float* right, int32_t frames) {
  const auto start = std::chrono::steady_clock::now();
  // Live input plays at the block's start.
  LiveMidiMessage m;
  while (Midi.Pop(&m)) Instance.SendMidi(m.Bytes, m.Length, 0);
  // The song's events of this block, each at its frame; events beyond what
  // the instrument takes for one block wait for the next one.
  const uint64_t end = Position + static_cast<uint64_t>(frames);
  uint32_t sent = 0;
  while (SongNext < Song.size() && Song[SongNext].Frame < end && sent < CMIDIQueue::kMaxHostBlockEvents / 2) {
    const MidiFileEvent& e = Song[SongNext++];
    const uint8_t bytes[3] = {static_cast<uint8_t>(e.Message & 0xFF), static_cast<uint8_t>((e.Message >> 8) & 0xFF),
                              static_cast<uint8_t>((e.Message >> 16) & 0xFF)};
    const uint32_t length = MidiMessageLength(bytes[0]);
    if (length == 0) continue;
    Instance.SendMidi(bytes, length, static_cast<uint32_t>(e.Frame > Position ? e.Frame - Position : 0));
    ++sent;
  }
  if (!Song.empty() && SongNext == Song.size()) SongDone.store(true, std::memory_order_relaxed);

  float* outputs[2] = {left, right};
  if (Instance.Render(outputs, 2, frames) != frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  Position = end;
  if (Capturing) {
    if (Capture.Free() < static_cast<size_t>(frames)) {
      CaptureOverruns.fetch_add(1, std::memory_order_relaxed);
    } else {
      for (int32_t i = 0; i < frames; ++i) Capture.Push({left[i], right[i]});
    }
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  RaiseTo(EditorOpen.load(std::memory_order_relaxed) ? WorstWithEditor : WorstWithout, static_cast<uint64_t>(elapsed));
  Blocks.fetch_add(1, std::memory_order_relaxed);
  Frames.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

size_t CLiveHost::TakeCaptured(float* out, size_t maxFrames) {
  size_t frames = 0;
  StereoFrame f;
  while (frames < maxFrames && Capture.Pop(&f)) {
    out[2 * frames] = f.Left;
    out[2 * frames + 1] = f.Right;
    ++frames;
  }
  return frames;
}
