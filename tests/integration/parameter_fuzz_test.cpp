// Random settings of every host parameter must never leave the output stuck
// at full scale: once a chord's notes have ended, no round reaches full
// scale, and a round that still sounds 10 s after its notes does so through a
// setting that means it. The 200 rounds of 10 s are slow under the
// sanitizers: suites whose names hold "Slow" run in the optimised test build (label
// "slow").
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/part_record.h"
#include "integration/instrument_host.h"
#include "platform/random.h"

namespace {

constexpr int kRoundsPerShard = 10;
constexpr int kShards = 20;  // 200 rounds
constexpr float kFullScale = 0.999f;
constexpr double kSilentRms = 1e-4;

// The settings that mean a part sounds on after its notes: the arpeggiator's
// hold, an envelope retriggered by an LFO, an effect's feedback at its top.
std::string SustainingSettings(const float* program) {
  std::string why;
  const int arpeggio = static_cast<int>(program[334]);
  if (arpeggio == 3) why += " arpeggiator hold";
  for (int id : {PartId::kEnv1Trigger, PartId::kEnv2Trigger, PartId::kEnv3Trigger, PartId::kEnv4Trigger}) {
    const int trigger = static_cast<int>(program[id]);
    if (trigger >= 3 && trigger <= 6) why += " envelope " + std::to_string(id) + " retriggered by an LFO";
  }
  if (program[316] != 0.0f && program[288] >= 0.95f) why += " delay feedback at its top";
  if (program[317] != 0.0f && program[283] >= 0.95f) why += " modulation effect feedback at its top";
  return why;
}

struct CRound {
  bool Finite = true;
  long NotesEndedAt = -1;   // first frame after the note-offs at which every voice has ended
  double PeakAfterEnd = 0;  // largest magnitude from the block after that on
  double LastSecondRms = 0;
  std::string Sustaining;
};

// True when no voice runs or every running voice's note has ended: key up,
// envelopes died away in their release.
bool NotesHaveEnded(CInstrumentHost& host) {
  const CEngineData& d = host.Engine().Data;
  for (int v = 0; v < d.VoiceCount; ++v) {
    if (d.VoiceIdle[v] < kVoiceIdleLimit && !host.Engine().HasVoiceEnded(v)) return false;
  }
  return true;
}

CRound PlayRound(int round) {
  gRandom.Reset(static_cast<uint32_t>(round) + 1);
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  std::mt19937 random(static_cast<uint32_t>(round));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Values on the registry's scale (stored value / range), the scale these
  // rounds were drawn on; the editor's road takes it.
  for (int index = 0; index < kInstrumentParameters; ++index) synth.SetParameterFromEditor(index, unit(random));
  // Nearly every random program has an envelope that an LFO retriggers, which
  // keeps its voices alive by design; three rounds in four trigger every
  // envelope by key and leave the arpeggiator off, so that their notes end.
  if (round % 4 != 0) {
    for (int id : {PartId::kEnv1Trigger, PartId::kEnv2Trigger, PartId::kEnv3Trigger, PartId::kEnv4Trigger})
      host.SetStored(id, 0.0f);
    host.SetStored(334, 0.0f);
  }
  CRound r;
  r.Sustaining = SustainingSettings(synth.GetProgramStore().GetCurrentProgram()->Values);

  constexpr int kBlock = 1024;
  for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
  host.Render(kHostRate / 2, kBlock);
  for (int key : {60, 64, 67}) host.NoteOff(0, key);
  const long tail = 10L * kHostRate;
  for (long done = 0; done < tail; done += kBlock) {
    const bool ended = r.NotesEndedAt >= 0;
    const CStereo out = host.Render(kBlock, kBlock);
    for (const std::vector<float>* channel : {&out.Left, &out.Right}) {
      for (float v : *channel) {
        if (!std::isfinite(v)) r.Finite = false;
        if (ended) r.PeakAfterEnd = std::max(r.PeakAfterEnd, static_cast<double>(std::fabs(v)));
      }
    }
    if (done + kBlock > tail - kHostRate)
      r.LastSecondRms = std::max({r.LastSecondRms, Rms(out.Left, 0, out.Size()), Rms(out.Right, 0, out.Size())});
    if (!ended && NotesHaveEnded(host)) r.NotesEndedAt = done + kBlock;
  }
  return r;
}

class SlowParameterFuzz : public ::testing::TestWithParam<int> {};

TEST_P(SlowParameterFuzz, NoRoundStaysAtFullScaleAfterItsNotes) {
  for (int k = 0; k < kRoundsPerShard; ++k) {
    const int round = GetParam() * kRoundsPerShard + k;
    const CRound r = PlayRound(round);
    EXPECT_TRUE(r.Finite) << "round " << round;
    // A feedback loop at its top rings on at the level its notes left it.
    if (r.Sustaining.find("feedback") == std::string::npos) {
      EXPECT_LT(r.PeakAfterEnd, kFullScale) << "round " << round << ": full scale after the notes ended at " << r.NotesEndedAt << "," << r.Sustaining;
    }
    // Sound 10 s on comes from notes that have not ended (a long release), or
    // from a setting that means it.
    if (r.NotesEndedAt >= 0 && r.Sustaining.empty()) {
      EXPECT_LT(r.LastSecondRms, kSilentRms) << "round " << round << ": still sounding 10 s after its notes ended";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, SlowParameterFuzz, ::testing::Range(0, kShards));

// Programs cut down from fuzz rounds whose output stayed at full scale after
// their notes: host index and value on the registry's scale (stored value /
// range), which the host spoke when they were found; the editor's road takes
// that scale.
struct CLatchCase {
  const char* Name;
  std::vector<std::pair<int, float>> Settings;
};

const CLatchCase kLatchCases[] = {
    // Amp Volume +36 dB, modulation slot 1's destination moved off the
    // amplifier: the amplifier follows no envelope.
    {"loud amplifier without envelope", {{20, 0.948223f}, {159, 0.617412f}}},
    // Overdrive +35 dB of a white-noise crossfade, slot 1's source moved,
    // 8 voices of unison, 32 voices.
    {"overdriven noise",
     {{53, 0.161126f}, {56, 0.548786f}, {63, 0.296267f}, {139, 0.924862f}, {156, 0.549412f}, {176, 0.600550f},
      {289, 0.415343f}, {294, 0.597246f}, {344, 0.038049f}, {345, 1.0f}, {349, 1.0f}}},
    // 1-bit reduction through a modulation effect with high feedback and level,
    // slot 1's destination moved, 8 voices of unison, 32 voices.
    {"one-bit reduction",
     {{104, 0.929911f}, {110, 0.887625f}, {111, 0.659957f}, {326, 0.647771f}, {159, 0.617412f}, {345, 1.0f},
      {349, 1.0f}}},
};

TEST(ParameterLatch, OutputFallsSilentAfterTheNotes) {
  for (const CLatchCase& c : kLatchCases) {
    gRandom.Reset(1);
    CInstrumentHost host;
    for (const auto& [index, value] : c.Settings) host.Instrument().SetParameterFromEditor(index, value);
    for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
    const CStereo chord = host.Render(kHostRate / 2);
    EXPECT_GT(Peak(chord.Left), 0.01) << c.Name;
    for (int key : {60, 64, 67}) host.NoteOff(0, key);
    host.Render(2 * kHostRate);
    const CStereo after = host.Render(kHostRate);
    ExpectCleanSignal(after.Left);
    EXPECT_LT(Peak(after.Left), 1e-3) << c.Name;
    EXPECT_LT(Peak(after.Right), 1e-3) << c.Name;
  }
}

// Suspend and resume (a host's transport reset) silence whatever played.
TEST(ParameterLatch, ResumeAfterSuspendStartsFromSilence) {
  CInstrumentHost host;
  host.SetStored(316, 1.0f);  // delay on, long feedback
  host.SetStored(289, 1.0f);
  host.NoteOn(0, 60, 110);
  const CStereo before = host.Render(kHostRate / 4);
  ASSERT_GT(Peak(before.Left), 0.01);
  host.Instrument().suspend();
  host.Render(1024);
  host.Instrument().resume();
  const CStereo after = host.Render(4096);
  EXPECT_LT(Peak(after.Left), 1e-9);
  EXPECT_LT(Peak(after.Right), 1e-9);
}

}  // namespace
