// The host side of kivo-render: drives an instrument through a song the way a
// host does, block by block, handing every MIDI event to processEvents with
// its frame offset inside the block that contains it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "midi/midi_file.h"

// The instrument's MIDI queue holds 255 events between two ticks; a block
// whose events would come near that is rendered in shorter calls.
constexpr size_t kMaxEventsPerCall = 128;

// Renders frames [0, totalFrames) in calls of at most `block` frames (shorter
// where events crowd). `events` are in time order. After every call
// `sink(left, right, frames)` receives the call's output; when it returns
// false the render stops and this returns false.
template <class Sink>
bool DriveInstrument(CVSTSynthKIVO& synth, const std::vector<MidiFileEvent>& events,
                     uint64_t totalFrames, int block, Sink&& sink) {
  block = std::clamp(block, 1, kOutputBufferFrames);
  std::vector<float> left(block), right(block);
  float* outputs[2] = {left.data(), right.data()};
  std::vector<VstMidiEvent> midi(kMaxEventsPerCall);
  std::vector<VstEvent*> list(kMaxEventsPerCall);

  size_t next = 0;
  uint64_t position = 0;
  while (position < totalFrames) {
    uint64_t frames = std::min<uint64_t>(static_cast<uint64_t>(block), totalFrames - position);
    size_t last = next;
    while (last < events.size() && events[last].Frame < position + frames) ++last;
    // Too many events: end the call before the first one over the limit.
    // Events that share one frame cannot be split and go in one call.
    if (last - next > kMaxEventsPerCall && events[next + kMaxEventsPerCall].Frame > position) {
      frames = events[next + kMaxEventsPerCall].Frame - position;
      last = next + kMaxEventsPerCall;
      while (last > next && events[last - 1].Frame >= position + frames) --last;
    }
    for (size_t index = next; index < last;) {
      const size_t count = std::min(last - index, kMaxEventsPerCall);
      for (size_t k = 0; k < count; ++k) {
        const MidiFileEvent& e = events[index + k];
        VstMidiEvent& m = midi[k];
        m = VstMidiEvent();
        m.deltaFrames = static_cast<VstInt32>(e.Frame - position);
        m.midiData[0] = static_cast<char>(e.Message & 0xFF);
        m.midiData[1] = static_cast<char>((e.Message >> 8) & 0xFF);
        m.midiData[2] = static_cast<char>((e.Message >> 16) & 0xFF);
        list[k] = reinterpret_cast<VstEvent*>(&m);
      }
      VstEvents delivery;
      delivery.numEvents = static_cast<VstInt32>(count);
      delivery.events = list.data();
      synth.processEvents(&delivery);
      index += count;
    }
    next = last;

    const int n = static_cast<int>(frames);
    synth.process(nullptr, outputs, n);
    if (!sink(left.data(), right.data(), n)) return false;
    position += frames;
  }
  return true;
}
