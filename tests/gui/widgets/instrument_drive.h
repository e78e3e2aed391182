// Drives a whole instrument from a test without a host: rendering blocks and
// short MIDI messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "instrument/vst_synth_kivo.h"

namespace instrumentdrive {

// Renders `frames` frames (one engine tick is 32) and returns the left channel.
inline std::vector<float> RenderLeft(CVSTSynthKIVO& synth, int frames) {
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (int done = 0; done < frames; done += 256) {
    float* block[2] = {left.data() + done, right.data() + done};
    synth.process(nullptr, block, std::min(256, frames - done));
  }
  return left;
}

// One short MIDI message into the instrument, at the next block's start.
inline void SendShortMidi(CVSTSynthKIVO& synth, uint8_t status, uint8_t data1, uint8_t data2) {
  VstMidiEvent midi;
  midi.midiData[0] = static_cast<char>(status);
  midi.midiData[1] = static_cast<char>(data1);
  midi.midiData[2] = static_cast<char>(data2);
  midi.deltaFrames = 0;
  VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&midi)};
  VstEvents events;
  events.numEvents = 1;
  events.events = list;
  synth.processEvents(&events);
}

}  // namespace instrumentdrive
