// The host side of kivo-render: drives an instrument through a song the way a
// host does, block by block, handing every MIDI event to processEvents with
// its frame offset inside the block that contains it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "midi/midi_file.h"
#include "midi/midi_queue.h"

// Events handed over in one call at most (what the instrument takes for one
// block without a loss); a block whose events would pass that is rendered in
// shorter calls.
constexpr size_t kMaxEventsPerCall = CMIDIQueue::kMaxHostBlockEvents;

// Renders frames [0, totalFrames) in calls of at most `block` frames (shorter
// where events crowd). `events` are in time order. Each call delivers, as a
// host does, the events of the call's own frames with their offsets from its
// first frame; the instrument's fixed event latency makes the output the same
// whatever the block length. Events that share one frame cannot be split and
// go in one call. After every call `sink(left, right, frames)` receives the
// call's output; when it returns false the render stops and this returns
// false.
template <class Sink>
bool DriveInstrument(CVSTSynthKIVO& synth, const std::vector<MidiFileEvent>& events,
                     uint64_t totalFrames, int block, Sink&& sink) {
  block = std::clamp(block, 1, kOutputBufferFrames);
  std::vector<float> left(block), right(block);
  float* outputs[2] = {left.data(), right.data()};
  std::vector<VstMidiEvent> midi;
  std::vector<VstEvent*> list;

  size_t next = 0;
  uint64_t position = 0;
  while (position < totalFrames) {
    uint64_t frames = std::min<uint64_t>(static_cast<uint64_t>(block), totalFrames - position);
    if (events.size() - next > kMaxEventsPerCall && events[next + kMaxEventsPerCall].Frame > position) {
      frames = std::min(frames, events[next + kMaxEventsPerCall].Frame - position);
    }
    size_t last = next;
    while (last < events.size() && events[last].Frame < position + frames) ++last;
    if (last > next) {
      midi.assign(last - next, VstMidiEvent());
      list.resize(last - next);
      for (size_t k = 0; k < midi.size(); ++k) {
        const MidiFileEvent& e = events[next + k];
        VstMidiEvent& m = midi[k];
        m.deltaFrames = static_cast<VstInt32>(e.Frame - position);
        m.midiData[0] = static_cast<char>(e.Message & 0xFF);
        m.midiData[1] = static_cast<char>((e.Message >> 8) & 0xFF);
        m.midiData[2] = static_cast<char>((e.Message >> 16) & 0xFF);
        list[k] = reinterpret_cast<VstEvent*>(&m);
      }
      VstEvents delivery;
      delivery.numEvents = static_cast<VstInt32>(midi.size());
      delivery.events = list.data();
      synth.processEvents(&delivery);
    }
    next = last;

    const int n = static_cast<int>(frames);
    synth.process(nullptr, outputs, n);
    if (!sink(left.data(), right.data(), n)) return false;
    position += frames;
  }
  return true;
}
