#include "demo_phrase.h"

#include <algorithm>
#include <cmath>

namespace {

struct DemoNote {
  uint8_t Channel;
  uint8_t Key;
  uint8_t Velocity;
  int Start;   // in eighth notes from the start
  int Length;  // in eighth notes
};

constexpr int kEighthsPerBar = 8;
constexpr int kBars = 5;

// Chords of the five bars: C, A minor, F, G7, C.
constexpr uint8_t kChords[kBars][4] = {
    {60, 64, 67, 0}, {57, 60, 64, 0}, {57, 60, 65, 0}, {55, 59, 62, 65}, {55, 60, 64, 67}};
constexpr uint8_t kBass[kBars] = {36, 33, 41, 43, 36};
// The melody as (key, eighths) pairs per bar.
constexpr uint8_t kMelody[kBars][6][2] = {
    {{72, 2}, {76, 2}, {79, 3}, {76, 1}, {0, 0}, {0, 0}},
    {{76, 2}, {72, 2}, {69, 2}, {72, 2}, {0, 0}, {0, 0}},
    {{69, 1}, {72, 1}, {77, 2}, {76, 2}, {74, 2}, {0, 0}},
    {{74, 2}, {71, 2}, {67, 2}, {71, 1}, {74, 1}, {0, 0}},
    {{72, 8}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

// Channel (0-based) and controller-7 volume of each part of the demo.
constexpr uint8_t kChannelVolumes[4][2] = {{0, 70}, {1, 127}, {2, 112}, {3, 54}};

std::vector<DemoNote> DemoNotes() {
  std::vector<DemoNote> notes;
  for (int bar = 0; bar < kBars; ++bar) {
    const int start = bar * kEighthsPerBar;
    // Channel 1: the chord held through the bar.
    for (uint8_t key : kChords[bar]) {
      if (key) notes.push_back({0, key, 72, start, kEighthsPerBar});
    }
    // Channel 2: bass on beats 1 and 3 (the last bar holds).
    if (bar < kBars - 1) {
      notes.push_back({1, kBass[bar], 100, start, 3});
      notes.push_back({1, static_cast<uint8_t>(kBass[bar] + 12), 90, start + 4, 3});
    } else {
      notes.push_back({1, kBass[bar], 100, start, kEighthsPerBar});
    }
    // Channel 3: the melody.
    int at = start;
    for (const auto& note : kMelody[bar]) {
      if (!note[0]) break;
      notes.push_back({2, note[0], static_cast<uint8_t>(at == start ? 104 : 88), at, note[1]});
      at += note[1];
    }
    // Channel 4: short chord stabs on the off-beats of beats 2 and 4.
    if (bar < kBars - 1) {
      for (int offbeat : {3, 7}) {
        for (uint8_t key : kChords[bar]) {
          if (key) notes.push_back({3, static_cast<uint8_t>(key + 12), 64, start + offbeat, 1});
        }
      }
    }
  }
  return notes;
}

}  // namespace

std::vector<MidiFileEvent> BuildDemoPhrase(uint32_t sampleRate, uint64_t* endFrame) {
  const double framesPerEighth = sampleRate * 0.25;  // 120 BPM: an eighth is 0.25 s
  auto frameOf = [&](int eighths) {
    return static_cast<uint64_t>(std::llround(eighths * framesPerEighth));
  };
  struct Timed {
    MidiFileEvent Event;
    int Order;  // controllers, then note-offs, then note-ons at the same frame
  };
  std::vector<Timed> timed;
  // Channel volumes (controller 7) first, so that the four parts sit
  // together without clipping: the chords and stabs of several voices lower
  // than the single-voice bass and melody.
  for (const auto& volume : kChannelVolumes) {
    timed.push_back({{0, (0xB0u | volume[0]) | 7u << 8 | static_cast<uint32_t>(volume[1]) << 16}, -1});
  }
  for (const DemoNote& n : DemoNotes()) {
    const uint32_t on = (0x90u | n.Channel) | static_cast<uint32_t>(n.Key) << 8 |
                        static_cast<uint32_t>(n.Velocity) << 16;
    const uint32_t off = (0x80u | n.Channel) | static_cast<uint32_t>(n.Key) << 8;
    timed.push_back({{frameOf(n.Start), on}, 1});
    timed.push_back({{frameOf(n.Start + n.Length), off}, 0});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    return a.Event.Frame != b.Event.Frame ? a.Event.Frame < b.Event.Frame : a.Order < b.Order;
  });
  std::vector<MidiFileEvent> events;
  for (const Timed& t : timed) events.push_back(t.Event);
  if (endFrame) *endFrame = frameOf(kBars * kEighthsPerBar);
  return events;
}
