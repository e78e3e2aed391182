#include "demo_phrase.h"

#include <algorithm>
#include <cmath>

namespace {

// MIDI channels (0-based) of the demo's parts; with the factory bank loaded
// part p plays program p + 1, so each channel picks the sound named here.
enum DemoChannel : uint8_t {
  kBass = 1,    // "Deep Round Bass"
  kPiano = 2,   // "Glass E-Piano"
  kPad = 3,     // "Warm String Pad"
  kLead = 4,    // "Solo Saw Lead"
  kBrass = 5,   // "Brass Section"
  kBell = 7,    // "Crystal Bell"
  kChoir = 9,   // "Choir Ah"
  kFlute = 11,  // "Hollow Flute"
  kArp = 13,    // "Arp Sparkle"
};

struct DemoNote {
  uint8_t Channel;
  uint8_t Key;
  uint8_t Velocity;
  int Start;   // in eighth notes from the start
  int Length;  // in eighth notes
};

constexpr int kEighthsPerBar = 8;
constexpr int kBars = 6;

// The harmony, one chord a bar (bar 5 splits into F and G): A minor, F, C, G,
// F-G, A minor.
struct Chord {
  uint8_t Root;      // bass key
  uint8_t Keys[3];   // close voicing around middle C
};
constexpr Chord kAm = {45, {57, 60, 64}};
constexpr Chord kF = {41, {53, 57, 60}};
constexpr Chord kC = {48, {55, 60, 64}};
constexpr Chord kG = {43, {55, 59, 62}};

// Channel and controller-7 volume of each part: the factory sounds are level
// matched, so these only set the balance of the arrangement.
constexpr uint8_t kChannelVolumes[][2] = {{kBass, 112}, {kPiano, 92}, {kPad, 78},  {kLead, 96}, {kBrass, 84},
                                          {kBell, 80},  {kChoir, 88}, {kFlute, 104}, {kArp, 64}};

void AddChord(std::vector<DemoNote>& notes, uint8_t channel, const Chord& chord, int velocity, int start,
              int length, int transpose = 0) {
  for (uint8_t key : chord.Keys) {
    notes.push_back({channel, static_cast<uint8_t>(key + transpose), static_cast<uint8_t>(velocity), start, length});
  }
}

// A line of (key, eighths) pairs from `start`; key 0 is a rest.
void AddLine(std::vector<DemoNote>& notes, uint8_t channel, int velocity, int start,
             std::initializer_list<std::pair<int, int>> line) {
  int at = start;
  for (const auto& [key, eighths] : line) {
    if (key) notes.push_back({channel, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity), at, eighths});
    at += eighths;
  }
}

std::vector<DemoNote> DemoNotes() {
  std::vector<DemoNote> notes;
  const Chord harmony[kBars] = {kAm, kF, kC, kG, kF, kAm};
  for (int bar = 0; bar < kBars; ++bar) {
    const int start = bar * kEighthsPerBar;
    const Chord& chord = harmony[bar];
    // The string pad holds every chord (bar 5: F, then G).
    if (bar == 4) {
      AddChord(notes, kPad, kF, 84, start, 4);
      AddChord(notes, kPad, kG, 84, start + 4, 4);
    } else {
      // The last chord lets go half a bar early so that it rings out in time.
      AddChord(notes, kPad, chord, 84, start, bar == kBars - 1 ? 6 : kEighthsPerBar);
    }
    // Bass from bar 2: eighths on the root, octave leaps on the off-beats of 2 and 4.
    if (bar >= 1 && bar < kBars - 1) {
      for (int e = 0; e < kEighthsPerBar; ++e) {
        const Chord& now = (bar == 4 && e >= 4) ? kG : chord;
        const int key = (e == 3 || e == 7) ? now.Root + 12 : now.Root;
        notes.push_back({kBass, static_cast<uint8_t>(key), static_cast<uint8_t>(e % 2 ? 84 : 108), start + e, 1});
      }
    }
    // Electric piano: off-beat chords an octave up in bars 2-5.
    if (bar >= 1 && bar < kBars - 1) {
      for (int offbeat : {1, 3, 5, 7}) {
        const Chord& now = (bar == 4 && offbeat >= 4) ? kG : chord;
        AddChord(notes, kPiano, now, offbeat == 3 || offbeat == 7 ? 88 : 70, start + offbeat, 1, 12);
      }
    }
  }
  // Bar 1: bells falling over the A minor chord.
  AddLine(notes, kBell, 96, 0, {{88, 2}, {84, 1}, {81, 2}, {76, 3}});
  // Bars 3-4: the flute's phrase.
  AddLine(notes, kFlute, 100, 2 * kEighthsPerBar, {{76, 2}, {74, 2}, {72, 2}, {74, 2}, {74, 4}, {71, 2}, {67, 2}});
  // Bars 5-6: the lead answers, brass stabs push the F and G, the arpeggiator
  // runs the chords and the choir and bells close on A minor.
  AddLine(notes, kLead, 104, 4 * kEighthsPerBar, {{72, 1}, {74, 1}, {76, 2}, {77, 2}, {79, 2}, {76, 6}});
  AddChord(notes, kBrass, kF, 110, 4 * kEighthsPerBar, 2, 12);
  AddChord(notes, kBrass, kG, 110, 4 * kEighthsPerBar + 4, 2, 12);
  AddChord(notes, kArp, kF, 90, 4 * kEighthsPerBar, 4, 12);
  AddChord(notes, kArp, kG, 90, 4 * kEighthsPerBar + 4, 4, 12);
  AddChord(notes, kArp, kAm, 90, 5 * kEighthsPerBar, 4, 12);
  AddChord(notes, kChoir, kAm, 96, 5 * kEighthsPerBar, 6);
  notes.push_back({kBass, kAm.Root, 110, 5 * kEighthsPerBar, 6});
  AddLine(notes, kBell, 80, 5 * kEighthsPerBar + 4, {{81, 1}, {84, 1}, {88, 2}});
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
