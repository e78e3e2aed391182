// The built-in demo that kivo-render plays when given no MIDI file: six bars
// at 120 BPM in A minor for nine parts of the factory set (string pad, bass,
// electric piano, bells, flute, lead, brass, arpeggio and choir). With the
// factory bank installed, MIDI channel n plays part n and so program n of the
// bank; without it every part plays the default program.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_file.h"

// Length of the demo: 6 bars of 4 beats at 120 BPM.
constexpr double kDemoSeconds = 12.0;

// The demo's events, in time order, at `sampleRate`; `endFrame` receives
// the frame at which the demo ends.
std::vector<MidiFileEvent> BuildDemoPhrase(uint32_t sampleRate, uint64_t* endFrame);
