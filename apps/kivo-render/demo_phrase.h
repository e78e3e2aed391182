// The built-in demo phrase that kivo-render plays when given no MIDI file:
// five bars at 120 BPM of chords, bass, melody and off-beat stabs on MIDI
// channels 1 to 4 (parts 1 to 4).
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_file.h"

// Length of the phrase: 5 bars of 4 beats at 120 BPM.
constexpr double kDemoSeconds = 10.0;

// The phrase's events, in time order, at `sampleRate`; `endFrame` receives
// the frame at which the phrase ends.
std::vector<MidiFileEvent> BuildDemoPhrase(uint32_t sampleRate, uint64_t* endFrame);
