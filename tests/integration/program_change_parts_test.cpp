// Program changes and voice counts in a multitimbral song: a program change
// touches its own part only, a new voice count of one part never cuts the
// notes of another, re-selecting the program a part plays leaves its notes
// alone, and a part given fewer voices ends its surplus notes without a
// click. Each part's sound is read block by block from its mix (its voices
// before effects and volume), what a listener would hear of that part.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "integration/instrument_host.h"
#include "midi/midi.h"
#include "params/part_parameters.h"

namespace {

constexpr int kVoicesId = PartParam::kVoices;
constexpr int kOsc1WaveId = PartParam::kOsc1Wave;
constexpr int kSineWave = 4;

// One host block per tick: the output, and each part's own block.
struct CTake {
  CStereo Out;
  std::vector<std::array<std::vector<float>, kEngineParts>> Parts;  // per block
  double PartRms(int part, size_t first, size_t end) const {
    double sum = 0.0;
    size_t n = 0;
    for (size_t b = first; b < end && b < Parts.size(); ++b)
      for (float x : Parts[b][part]) {
        sum += static_cast<double>(x) * x;
        ++n;
      }
    return n > 0 ? std::sqrt(sum / n) : 0.0;
  }
};

void RenderTicks(CInstrumentHost& host, int blocks, CTake& take) {
  for (int b = 0; b < blocks; ++b) {
    take.Out.Append(host.Render(kFramesPerBlock, kFramesPerBlock));
    std::array<std::vector<float>, kEngineParts> parts;
    const CEngine& engine = host.Engine();
    for (int p = 0; p < kEngineParts; ++p)
      if (engine.Data.PartMap[p] == p) parts[p].assign(engine.PartMix[p], engine.PartMix[p] + 2 * kFramesPerBlock);
    take.Parts.push_back(parts);
  }
}

double Db(double level) { return 20.0 * std::log10(std::max(level, 1e-30)); }

ProgramRecord& BankProgram(CInstrumentHost& host, int part, int n) {
  CProgram& programs = host.Instrument().GetProgramStore();
  return programs.GetBank(programs.GetPartBankSlot(part))->Programs[n].Record;
}

void ProgramChange(CInstrumentHost& host, int channel, int program) { host.Send(0xC0 | channel, program, 0); }

// The song start of a General MIDI file: every channel selects its program
// (each with a voice count of its own) and plays a note, all at tick 0.
TEST(PartProgramChanges, SixteenChannelsChangeProgramAndPlayAtTickZero) {
  CInstrumentHost host;
  const int counts[kEngineParts] = {1, 6, 11, 16, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12};
  for (int k = 0; k < kEngineParts; ++k) BankProgram(host, k, 20 + k)[kVoicesId] = static_cast<float>(counts[k]);
  for (int k = 0; k < kEngineParts; ++k) {
    ProgramChange(host, k, 20 + k);
    host.NoteOn(k, 48 + 2 * k);
  }
  CTake take;
  RenderTicks(host, 160, take);

  auto firstSound = [&take](int part) {
    for (size_t b = 0; b < take.Parts.size(); ++b)
      if (take.PartRms(part, b, b + 1) > 0.0) return b;
    return take.Parts.size();
  };
  const size_t start = firstSound(0);
  EXPECT_LE(start, 3u);
  for (int k = 0; k < kEngineParts; ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    EXPECT_EQ(host.Instrument().GetProgramStore().GetPartProgramNumber(k), 20 + k);
    EXPECT_EQ(host.HeldKeys(k), std::vector<int>{48 + 2 * k});
    // Every note starts in the tick it is due, like the first part's, and
    // sounds in every block from there on.
    EXPECT_EQ(firstSound(k), start);
    for (size_t b = start + 1; b < take.Parts.size(); ++b)
      ASSERT_GT(take.PartRms(k, b, b + 1), 1e-5) << "silent block " << b;
  }
  // The last part was given what was left of the 128 voices.
  EXPECT_EQ(host.Engine().Data.PartMixerRecord[15][PartMixer::kVoices].i, 12);
  EXPECT_EQ(host.Engine().Data.VoiceCount, 128);
}

// Chords held on parts 1 and 3-16 while part 2 changes to a program with
// another voice count: every chord goes on at its level.
TEST(PartProgramChanges, HeldChordsGoOnWhileAnotherPartChangesItsVoiceCount) {
  // Run 0 without the change, as the reference.
  CTake takes[2];
  for (int run = 0; run < 2; ++run) {
    CInstrumentHost host;
    BankProgram(host, 1, 40)[kVoicesId] = 12;
    for (int p = 0; p < kEngineParts; ++p) {
      if (p == 1) continue;
      for (int key : {48, 55, 64}) host.NoteOn(p, key + p % 5);
    }
    RenderTicks(host, 200, takes[run]);
    if (run == 1) ProgramChange(host, 1, 40);
    RenderTicks(host, 100, takes[run]);
    if (run == 1) {
      EXPECT_EQ(host.Engine().Data.PartMixerRecord[1][PartMixer::kVoices].i, 12);
    }
    for (int p = 0; p < kEngineParts; ++p) {
      if (p != 1) {
        EXPECT_EQ(host.HeldKeys(p).size(), 3u) << "part " << p;
      }
    }
  }
  for (int p = 0; p < kEngineParts; ++p) {
    if (p == 1) continue;
    SCOPED_TRACE("part " + std::to_string(p));
    ASSERT_GT(Db(takes[0].PartRms(p, 180, 200)), -60.0);
    // Window by window after the change: no dip, no jump.
    for (size_t b = 200; b < 300; b += 10)
      EXPECT_NEAR(Db(takes[1].PartRms(p, b, b + 10)), Db(takes[0].PartRms(p, b, b + 10)), 1.0) << "block " << b;
  }
}

// A program change on part 1 (to a program with another voice count) while
// part 2 holds a note: part 2 sounds exactly as it would without the change,
// its key stays down.
TEST(PartProgramChanges, ProgramChangeOnOnePartLeavesAnotherPartsNoteAlone) {
  CTake takes[2];
  for (int run = 0; run < 2; ++run) {
    CInstrumentHost host;
    BankProgram(host, 0, 50)[kVoicesId] = 3;
    host.NoteOn(0, 60);
    host.NoteOn(1, 67);
    RenderTicks(host, 60, takes[run]);
    if (run == 1) ProgramChange(host, 0, 50);
    RenderTicks(host, 120, takes[run]);
    EXPECT_EQ(host.HeldKeys(1), std::vector<int>{67});
    EXPECT_TRUE(host.Instrument().GetMidi()->GetKeyboard().IsKeyHeld(1, 67));
    if (run == 1) {
      EXPECT_EQ(host.Instrument().GetProgramStore().GetPartProgramNumber(0), 50);
      EXPECT_TRUE(host.HeldKeys(0).empty()) << "a program change ends its own part's notes";
    }
  }
  for (size_t b = 0; b < takes[0].Parts.size(); ++b)
    ASSERT_EQ(takes[0].Parts[b][1], takes[1].Parts[b][1]) << "part 2 changed in block " << b;
}

// Re-selecting the program a part plays leaves its sounding note alone, as
// long as nothing edited the program since it was loaded; a MIDI controller
// that moved one of its values is playing, not editing.
TEST(PartProgramChanges, ReselectingTheSameProgramLeavesItsNoteAlone) {
  struct Case {
    const char* name;
    std::function<void(CInstrumentHost&)> between;
    bool reloads;
  };
  const Case cases[] = {
      {"nothing in between", [](CInstrumentHost&) {}, false},
      {"a controller moved the cutoff", [](CInstrumentHost& host) { host.Controller(0, 74, 90); }, false},
      {"the host edited the cutoff", [](CInstrumentHost& host) { host.SetStored(16, 90); }, true},
      {"the record was written in place",
       [](CInstrumentHost& host) { BankProgram(host, 0, 0)[kOsc1WaveId] = kSineWave; }, true},
      // A copy of the record kept before the controller moved and put back
      // in place: the record no longer holds what the engine plays.
      {"a controller moved the cutoff, then the record was put back in place",
       [](CInstrumentHost& host) {
         const ProgramRecord kept = BankProgram(host, 0, 0);
         host.Controller(0, 74, 90);
         host.Render(2 * kFramesPerBlock, kFramesPerBlock);
         BankProgram(host, 0, 0) = kept;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTake takes[2];
    for (int run = 0; run < 2; ++run) {
      CInstrumentHost host;
      ASSERT_EQ(host.Instrument().GetProgramStore().GetPartProgramNumber(0), 0);
      host.NoteOn(0, 62);
      RenderTicks(host, 40, takes[run]);
      c.between(host);
      RenderTicks(host, 20, takes[run]);
      if (run == 1) ProgramChange(host, 0, 0);
      RenderTicks(host, 100, takes[run]);
      if (run == 1) {
        EXPECT_EQ(host.HeldKeys(0).empty(), c.reloads);
      }
    }
    bool same = true;
    for (size_t b = 0; b < takes[0].Parts.size(); ++b) same = same && takes[0].Parts[b][0] == takes[1].Parts[b][0];
    EXPECT_EQ(same, !c.reloads);
    if (c.reloads) {
      EXPECT_LT(takes[1].PartRms(0, 150, 160), 1e-6) << "the reload ends the note";
    }
  }
}

// The largest second difference of a signal: a step (a click) stands out
// against the smooth curve of a sine.
double Roughness(const std::vector<float>& s, size_t first, size_t end) {
  double most = 0.0;
  for (size_t i = std::max<size_t>(first, 2); i < end && i < s.size(); ++i)
    most = std::max(most, std::fabs(static_cast<double>(s[i]) - 2.0 * s[i - 1] + s[i - 2]));
  return most;
}

// Part 1 plays eight sine notes, one after another; the mixer gives it four
// voices. The four newest notes go on; the four oldest end within a few
// milliseconds, without a click.
TEST(PartProgramChanges, APartLosingVoicesEndsItsOldestNotesWithoutAClick) {
  const int keys[8] = {60, 62, 64, 65, 67, 69, 71, 72};
  CTake takes[2];
  // Run 0 plays only the four newest notes; run 1 all eight, then loses four voices.
  for (int run = 0; run < 2; ++run) {
    CInstrumentHost host;
    // A plain sine: no other mixer input, modulation or part effect, so
    // that a note sounds the same whichever voice plays it and an ended note
    // leaves no echo.
    ProgramRecord& plain = BankProgram(host, 0, 30);
    plain[kOsc1WaveId] = kSineWave;
    for (int input = 1; input < 5; ++input) plain[PartParam::kMixerInput1 + input] = 0;
    for (int slot = 0; slot < 20; ++slot) plain[PartParam::ModSource(slot)] = 0;
    for (int effect : {315, 316, 317}) plain[effect] = 0;  // modulation effect, delay, distortion off
    ProgramChange(host, 0, 30);
    RenderTicks(host, 2, takes[run]);
    for (int n = 0; n < 8; ++n) {
      if (run == 1 || n >= 4) host.NoteOn(0, keys[n], 90);
      RenderTicks(host, 20, takes[run]);
    }
    RenderTicks(host, 100, takes[run]);
    if (run == 1) {
      ASSERT_EQ(host.RunningVoices(), 8);
      host.Instrument().SetMixerValue(0 * 1024 + PartMixer::kVoices, 4.0f / 128.0f);
      EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{67, 69, 71, 72}));
    }
    RenderTicks(host, 500, takes[run]);
    if (run == 1) {
      EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{67, 69, 71, 72}));
      EXPECT_EQ(host.RunningVoices(), 4);
    }
  }
  const size_t change = 262;  // block of the new division
  const std::vector<float>& out = takes[1].Out.Left;
  const size_t at = change * kFramesPerBlock;
  const double steady = Roughness(out, at - 40 * kFramesPerBlock, at);
  ASSERT_GT(steady, 0.0);
  EXPECT_LT(Roughness(out, at, at + 40 * kFramesPerBlock), 1.2 * steady) << "a click where the notes ended";
  // Within 20 ms only the four newest notes sound, as if the others had never played.
  // Each voice starts its oscillators at a phase of its own and the kept notes
  // play in other voices than in the run without the oldest, so the level is
  // measured over several periods of their slowest beat (a semitone an octave
  // down: about 13 Hz), where it no longer depends on their phases.
  const double kept = Db(takes[0].PartRms(0, change + 28, change + 500));
  EXPECT_NEAR(Db(takes[1].PartRms(0, change + 28, change + 500)), kept, 0.5);
}

}  // namespace
