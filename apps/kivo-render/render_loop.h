// The host side of kivo-render: drives an instrument through a song the way a
// host does, block by block, handing every MIDI event over with its frame
// offset inside the block that contains it. The same loop drives the plug-in
// module through the host API (what kivo-render does) and the instrument
// class directly (what tests compare the module against).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostlib/plugin_host.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/midi_file.h"

// The instrument's MIDI queue holds 255 events between two ticks; a block
// whose events would come near that is rendered in shorter calls.
constexpr size_t kMaxEventsPerCall = 128;

// End (exclusive, in song frames) of what a process call of `frames` frames
// at `position` renders: the instrument renders whole 32-frame ticks and keeps
// what goes beyond the block in its carry.
inline uint64_t RenderedUpTo(uint64_t carried, uint64_t position, uint64_t frames) {
  if (frames <= carried) return position + carried;
  const uint64_t tick = static_cast<uint64_t>(kFramesPerBlock);
  return position + carried + (frames - carried + tick - 1) / tick * tick;
}

// Renders frames [0, totalFrames) in calls of at most `block` frames (shorter
// where events crowd). `events` are in time order. Each call delivers, with
// their frame offsets from the call's first frame, the events of every frame
// that the call renders, including those of the part of its last tick that
// the instrument keeps for the next call (offsets up to 31 frames past the
// block): the song is known ahead, so every note falls in its own tick and
// the output is the same whatever the block length. After every call
// `sink(left, right, frames)` receives the call's output; when it returns
// false the render stops and this returns false.
//
// The target takes `Deliver(events, count, position)` (events with offsets
// from `position`), `Process(outputs, frames)` and `Carried()` (frames the
// instrument rendered beyond the calls so far).
template <class Target, class Sink>
bool DriveSong(Target& target, const std::vector<MidiFileEvent>& events, uint64_t totalFrames, int block,
               Sink&& sink) {
  block = std::clamp(block, 1, kOutputBufferFrames);
  std::vector<float> left(block), right(block);
  float* outputs[2] = {left.data(), right.data()};

  size_t next = 0;
  uint64_t position = 0;
  while (position < totalFrames) {
    uint64_t frames = std::min<uint64_t>(static_cast<uint64_t>(block), totalFrames - position);
    uint64_t horizon = std::max(RenderedUpTo(target.Carried(), position, frames), position + frames);
    size_t last = next;
    while (last < events.size() && events[last].Frame < horizon) ++last;
    // Too many events: end the call before the first one over the limit, and
    // deliver only the events of the call's own frames. Events that share one
    // frame cannot be split and go in one call.
    if (last - next > kMaxEventsPerCall) {
      if (events[next + kMaxEventsPerCall].Frame > position) {
        frames = std::min(frames, events[next + kMaxEventsPerCall].Frame - position);
      }
      horizon = position + frames;
      last = next;
      while (last < events.size() && events[last].Frame < horizon) ++last;
    }
    for (size_t index = next; index < last;) {
      const size_t count = std::min(last - index, kMaxEventsPerCall);
      target.Deliver(events.data() + index, count, position);
      index += count;
    }
    next = last;

    const int n = static_cast<int>(frames);
    if (!target.Process(outputs, n)) return false;
    if (!sink(left.data(), right.data(), n)) return false;
    position += frames;
  }
  return true;
}

// The instrument class driven directly through its VST 2 operations.
class CDirectTarget {
 public:
  explicit CDirectTarget(CVSTSynthKIVO& synth) : Synth(synth), Midi(kMaxEventsPerCall), List(kMaxEventsPerCall) {}
  void Deliver(const MidiFileEvent* events, size_t count, uint64_t position) {
    for (size_t k = 0; k < count; ++k) {
      VstMidiEvent& m = Midi[k];
      m = VstMidiEvent();
      m.deltaFrames = static_cast<VstInt32>(events[k].Frame - position);
      m.midiData[0] = static_cast<char>(events[k].Message & 0xFF);
      m.midiData[1] = static_cast<char>((events[k].Message >> 8) & 0xFF);
      m.midiData[2] = static_cast<char>((events[k].Message >> 16) & 0xFF);
      List[k] = reinterpret_cast<VstEvent*>(&m);
    }
    VstEvents delivery;
    delivery.numEvents = static_cast<VstInt32>(count);
    delivery.events = List.data();
    Synth.processEvents(&delivery);
  }
  bool Process(float** outputs, int frames) {
    Synth.process(nullptr, outputs, frames);
    return true;
  }
  uint64_t Carried() const { return static_cast<uint64_t>(Synth.GetCarryCount()); }

 private:
  CVSTSynthKIVO& Synth;
  std::vector<VstMidiEvent> Midi;
  std::vector<VstEvent*> List;
};

// An instance of the plug-in module, driven through the host API: each event
// is one MIDI packet stamped with its offset into the next render call.
class CModuleTarget {
 public:
  explicit CModuleTarget(CPlugInInstance& instance) : Instance(instance) {}
  void Deliver(const MidiFileEvent* events, size_t count, uint64_t position) {
    for (size_t k = 0; k < count; ++k) {
      const uint32_t message = events[k].Message;
      const uint8_t bytes[3] = {static_cast<uint8_t>(message & 0xFF), static_cast<uint8_t>((message >> 8) & 0xFF),
                                static_cast<uint8_t>((message >> 16) & 0xFF)};
      const uint8_t kind = bytes[0] & 0xF0;
      const uint32_t length = bytes[0] >= 0xF8 ? 1 : (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
      Instance.SendMidi(bytes, length, static_cast<uint32_t>(events[k].Frame - position));
    }
  }
  bool Process(float** outputs, int frames) {
    if (Instance.Render(outputs, 2, frames) != frames) return false;
    Rendered += static_cast<uint64_t>(frames);
    return true;
  }
  // The instrument renders whole 32-frame ticks from the start.
  uint64_t Carried() const {
    const uint64_t tick = static_cast<uint64_t>(kFramesPerBlock);
    return (tick - Rendered % tick) % tick;
  }

 private:
  CPlugInInstance& Instance;
  uint64_t Rendered = 0;
};

template <class Sink>
bool DriveInstrument(CVSTSynthKIVO& synth, const std::vector<MidiFileEvent>& events, uint64_t totalFrames, int block,
                     Sink&& sink) {
  CDirectTarget target(synth);
  return DriveSong(target, events, totalFrames, block, sink);
}

template <class Sink>
bool DriveModule(CPlugInInstance& instance, const std::vector<MidiFileEvent>& events, uint64_t totalFrames, int block,
                 Sink&& sink) {
  CModuleTarget target(instance);
  return DriveSong(target, events, totalFrames, block, sink);
}
