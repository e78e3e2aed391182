// The audio side of kivo-play: what an audio backend calls once per block on
// its own real-time thread. It hands the block's MIDI to the plug-in instance
// (live input queued by the MIDI thread, the backend's own timed events, the
// song being played) and renders. It allocates nothing, takes no lock and
// does no I/O: the capture goes through a ring that the main thread writes
// out, and the MIDI input through a ring of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostlib/plugin_host.h"
#include "midi/midi_file.h"

// A single-producer, single-consumer ring of fixed capacity (a power of 2).
template <class T>
class CSpscRing {
 public:
  explicit CSpscRing(size_t capacityPowerOf2) : Items(capacityPowerOf2), Mask(capacityPowerOf2 - 1) {}
  // Producer: false when full (the item is dropped).
  bool Push(const T& item) {
    const size_t w = Write.load(std::memory_order_relaxed);
    if (w - Read.load(std::memory_order_acquire) > Mask) return false;
    Items[w & Mask] = item;
    Write.store(w + 1, std::memory_order_release);
    return true;
  }
  // Consumer: false when empty.
  bool Pop(T* item) {
    const size_t r = Read.load(std::memory_order_relaxed);
    if (r == Write.load(std::memory_order_acquire)) return false;
    *item = Items[r & Mask];
    Read.store(r + 1, std::memory_order_release);
    return true;
  }
  size_t Free() const { return Mask + 1 - (Write.load(std::memory_order_relaxed) - Read.load(std::memory_order_acquire)); }

 private:
  std::vector<T> Items;
  size_t Mask;
  std::atomic<size_t> Write{0}, Read{0};
};

struct StereoFrame {
  float Left, Right;
};

struct LiveMidiMessage {
  uint8_t Bytes[3];
  uint8_t Length;
};

class CLiveHost {
 public:
  // The capture ring holds `captureSeconds` of stereo output (0: no capture).
  CLiveHost(CPlugInInstance& instance, uint32_t rate, double captureSeconds);

  // Before the audio starts: the song to play from the first block on.
  void SetSong(std::vector<MidiFileEvent> events) { Song = std::move(events); }

  // Any one thread (the MIDI input's): a message for the next block. False
  // when the ring is full or the message is not a channel or real-time one.
  bool PostMidi(const uint8_t* bytes, uint32_t length);

  // ---- The audio thread ----
  // A MIDI message `offset` frames into the block about to render.
  void SendMidiAt(const uint8_t* bytes, uint32_t length, uint32_t offset);
  // Renders one block into the two channels and captures it.
  void RenderBlock(float* left, float* right, int32_t frames);

  // ---- The main thread ----
  // Moves captured frames (interleaved stereo) into `out`; returns the count.
  size_t TakeCaptured(float* out, size_t maxFrames);
  // Blocks rendered with the editor open count apart from the others.
  void SetEditorOpen(bool open) { EditorOpen.store(open, std::memory_order_relaxed); }
  uint64_t GetBlocks() const { return Blocks.load(std::memory_order_relaxed); }
  uint64_t GetFramesRendered() const { return Frames.load(std::memory_order_relaxed); }
  // The longest render of one block, in nanoseconds, with and without the editor.
  uint64_t GetWorstBlockNanoseconds(bool withEditor) const {
    return (withEditor ? WorstWithEditor : WorstWithout).load(std::memory_order_relaxed);
  }
  uint64_t GetCaptureOverruns() const { return CaptureOverruns.load(std::memory_order_relaxed); }
  uint64_t GetMidiDropped() const { return MidiDropped.load(std::memory_order_relaxed); }
  bool IsSongDone() const { return SongDone.load(std::memory_order_relaxed); }

 private:
  CPlugInInstance& Instance;
  uint32_t Rate;
  std::vector<MidiFileEvent> Song;
  size_t SongNext = 0;
  uint64_t Position = 0;
  CSpscRing<LiveMidiMessage> Midi{1024};
  bool Capturing;
  CSpscRing<StereoFrame> Capture;
  std::atomic<bool> EditorOpen{false};
  std::atomic<uint64_t> Blocks{0}, Frames{0}, WorstWithEditor{0}, WorstWithout{0};
  std::atomic<uint64_t> CaptureOverruns{0}, MidiDropped{0};
  std::atomic<bool> SongDone{false};
};

// The length of a MIDI message that starts with `status` (0 for sysex and
// data bytes, which are not taken).
uint32_t MidiMessageLength(uint8_t status);
