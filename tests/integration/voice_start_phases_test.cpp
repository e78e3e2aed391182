// A part's first notes sound like its later ones. Each voice's free-running
// oscillators and LFOs start where a voice that had already played would
// have them, spread over their cycles and different for every voice: the
// first use of each voice is not louder (oscillators starting in step) or
// all at the same point of a tremolo than the notes that reuse the voices.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "factory/audition.h"
#include "platform/temp_folder.h"
#include "programs/program.h"

namespace {

constexpr int kVoices = 32;
constexpr int kNoteFrames = 16 * audition::kBlock;  // 0.19 s

struct StartCase {
  const char* Name;
  std::vector<std::pair<int, float>> Values;  // part parameter id, value on its own scale
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.Name; }

// Two sawtooths 19 cents apart: their sum is loud where they start in step
// and soft half a beat later.
const StartCase kBeatingSaws = {"two detuned sawtooths",
                                {{155, 0}, {163, 0}, {242, 1}, {243, 2}, {7, 100}, {8, 100}, {162, 72}}};
// One sawtooth with a slow, deep tremolo from LFO 1 (sine, "Part" sync).
const StartCase kTremolo = {"tremolo from LFO 1",
                            {{155, 0}, {242, 1}, {7, 100}, {8, 0}, {213, 0}, {214, 127}, {215, 40}, {216, 0},
                             {66, 9}, {86, 22}, {37, 127}}};

// Plays 2 x kVoices notes of one key on a fresh instance whose part has
// kVoices voices, each note cut at its end; returns the level of each note's
// first 10 ms (dB). Notes 1-32 are each voice's first, 33-64 its second.
std::vector<double> NoteStartLevels(const StartCase& c) {
  CTempFolder empty;
  audition::CPlayer player((empty.Path() + "/").c_str());
  CVSTSynthKIVO& synth = player.Instrument();
  float* program = synth.GetProgramStore().GetPartProgram(0)->Values;
  program[16] = 127;   // Filter 1 open
  program[186] = 0;    // EG 1: no attack
  program[188] = 127;  // full sustain
  program[344] = kVoices;
  for (const auto& [id, value] : c.Values) program[id] = value;
  synth.LoadPartProgram(0);
  std::vector<double> levels;
  for (int k = 0; k < 2 * kVoices; ++k) {
    const audition::Take note = player.Play({{0, 60, 100}, {kNoteFrames, 60, 0}}, kNoteFrames, 0);
    double sum = 0;
    const int from = 4 * audition::kBlock / 8, count = audition::kRate / 100;
    for (int i = from; i < from + count; ++i) sum += note.Left[i] * note.Left[i] + note.Right[i] * note.Right[i];
    levels.push_back(10.0 * std::log10(sum / (2 * count) + 1e-30));
    player.KillVoices();
  }
  return levels;
}

double MeanPowerDb(const std::vector<double>& levels, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += std::pow(10.0, levels[i] / 10);
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

class VoiceStartPhases : public ::testing::TestWithParam<StartCase> {};

TEST_P(VoiceStartPhases, FirstUseOfEachVoiceSoundsLikeItsLaterUse) {
  const std::vector<double> levels = NoteStartLevels(GetParam());
  const double first = MeanPowerDb(levels, 0, kVoices), later = MeanPowerDb(levels, kVoices, 2 * kVoices);
  EXPECT_NEAR(first, later, 1.0) << "first notes " << first << " dB, later notes " << later << " dB";
  // The voices do not all start at one point of the cycle: the first notes
  // differ among themselves as the later ones do.
  double lo = 1e9, hi = -1e9;
  for (int k = 0; k < kVoices; ++k) {
    lo = std::min(lo, levels[k]);
    hi = std::max(hi, levels[k]);
  }
  EXPECT_GT(hi - lo, 3.0) << "every voice's first note starts alike";
}

INSTANTIATE_TEST_SUITE_P(Programs, VoiceStartPhases, ::testing::Values(kBeatingSaws, kTremolo),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.Name).find("saw") != std::string::npos ? "BeatingSaws"
                                                                                                : "Tremolo";
                         });

// The start phases are the instance's own and the same every run: two fresh
// instances play the same first notes sample for sample.
TEST(VoiceStartPhasesRepeat, TwoFreshInstancesPlayTheSameFirstNotes) {
  EXPECT_EQ(NoteStartLevels(kBeatingSaws), NoteStartLevels(kBeatingSaws));
}

}  // namespace
