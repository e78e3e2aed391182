// Random settings of every host parameter must never leave the output stuck
// (latched) at full scale or sounding on after a chord's notes have ended.
// Without an effect that rings (a delay, the modulation effect, the master
// reverb or chorus), no round reaches full scale once its notes have ended,
// and the output is silent 10 s on. An effect's tail may carry the chord's
// level on for a moment, but it decays: it is below full scale one second
// after the notes ended, and quieter in the last second than just after the
// notes. A round that sounds on undecayed does so through a setting that
// means it. The 200 rounds of 10 s are slow under the sanitizers: suites
// whose names hold "Slow" run in the optimised test build (label "slow").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "engine/effects_state.h"
#include "engine/part_record.h"
#include "integration/instrument_host.h"
#include "platform/random.h"

namespace {

constexpr int kRoundsPerShard = 10;
constexpr int kShards = 20;  // 200 rounds
constexpr float kFullScale = 0.999f;
constexpr double kSilentRms = 1e-4;
constexpr int kBlock = 1024;
constexpr long kTail = 10L * kHostRate;
constexpr long kEffectDecay = kHostRate;  // an effect's tail is below full scale this long after the notes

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
  // Stored 0..127: the delay's feedback is 0..0.99 over it, the modulation
  // effect's -0.99..0.98 around 64 (at either end its loop rings longest).
  if (program[316] != 0.0f && program[288] >= 0.95f * 127.0f) why += " delay feedback at its top";
  if (program[317] != 0.0f && std::fabs(program[283] - 64.0f) >= 0.95f * 64.0f)
    why += " modulation effect feedback at its top";
  return why;
}

// A delay, the modulation effect or a master effect that rings on after
// its input fell silent.
bool EffectRings(const float* program, const float* master) {
  return program[316] != 0.0f || program[317] != 0.0f || master[MasterFx::kReverbOn] != 0.0f ||
         master[MasterFx::kChorusOn] != 0.0f;
}

struct CRound {
  bool Finite = true;
  long NotesEndedAt = -1;        // first frame after the note-offs at which every voice has ended
  std::vector<double> BlockPeak;  // per block of the tail after the note-offs
  std::vector<double> BlockRms;
  bool EffectRings = false;
  std::string Sustaining;

  // Largest of `values` (one per block) from the block that holds frame
  // `from` to the one before frame `to`, frames counted from the note-offs.
  static double MaxFrom(const std::vector<double>& values, long from, long to = kTail) {
    double m = 0.0;
    for (size_t b = static_cast<size_t>(std::max(from, 0L) / kBlock);
         b < values.size() && static_cast<long>(b) * kBlock < to; ++b)
      m = std::max(m, values[b]);
    return m;
  }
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
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  synth.GetEngine().Random.Reset(static_cast<uint32_t>(round) + 1);
  std::mt19937 random(static_cast<uint32_t>(round));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Values on the host's scale (0..1 over each parameter's own range), as a
  // host's automation writes them.
  for (int index = 0; index < kInstrumentParameters; ++index) synth.setParameter(index, unit(random));
  // Nearly every random program has an envelope that an LFO retriggers, which
  // keeps its voices alive by design; three rounds in four trigger every
  // envelope by key and leave the arpeggiator off, so that their notes end.
  if (round % 4 != 0) {
    for (int id : {PartId::kEnv1Trigger, PartId::kEnv2Trigger, PartId::kEnv3Trigger, PartId::kEnv4Trigger})
      host.SetStored(id, 0.0f);
    host.SetStored(334, 0.0f);
  }
  CRound r;
  const float* program = synth.GetProgramStore().GetCurrentProgram()->Values;
  r.Sustaining = SustainingSettings(program);
  r.EffectRings = EffectRings(program, host.Engine().Data.MasterRecord);

  for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
  host.Render(kHostRate / 2, kBlock);
  for (int key : {60, 64, 67}) host.NoteOff(0, key);
  for (long done = 0; done < kTail; done += kBlock) {
    const CStereo out = host.Render(kBlock, kBlock);
    double peak = 0.0;
    for (const std::vector<float>* channel : {&out.Left, &out.Right}) {
      for (float v : *channel) {
        if (!std::isfinite(v)) r.Finite = false;
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
      }
    }
    r.BlockPeak.push_back(peak);
    r.BlockRms.push_back(std::max(Rms(out.Left, 0, out.Size()), Rms(out.Right, 0, out.Size())));
    if (r.NotesEndedAt < 0 && NotesHaveEnded(host)) r.NotesEndedAt = done + kBlock;
  }
  return r;
}

class SlowParameterFuzz : public ::testing::TestWithParam<int> {};

TEST_P(SlowParameterFuzz, NoRoundStaysAtFullScaleAfterItsNotes) {
  for (int k = 0; k < kRoundsPerShard; ++k) {
    const int round = GetParam() * kRoundsPerShard + k;
    const CRound r = PlayRound(round);
    EXPECT_TRUE(r.Finite) << "round " << round;
    if (r.NotesEndedAt < 0) continue;
    const long ended = r.NotesEndedAt;
    // A feedback loop at its top rings on at the level its notes left it.
    if (r.Sustaining.find("feedback") == std::string::npos) {
      if (!r.EffectRings)
        EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended), kFullScale)
            << "round " << round << ": full scale after the notes ended at " << ended << "," << r.Sustaining;
      else
        EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended + kEffectDecay), kFullScale)
            << "round " << round << ": an effect holds full scale a second after the notes ended at " << ended
            << "," << r.Sustaining;
    }
    if (!r.Sustaining.empty()) continue;
    // Sound 10 s on comes from notes that have not ended (a long release),
    // from an effect's decaying tail, or from a setting that means it.
    const double lastSecond = CRound::MaxFrom(r.BlockRms, kTail - kHostRate);
    if (!r.EffectRings) {
      EXPECT_LT(lastSecond, kSilentRms) << "round " << round << ": still sounding 10 s after its notes ended";
    } else if (ended + 2 * kHostRate <= kTail - kHostRate) {
      // Whether a tail decays shows when the notes ended well before the
      // last second: it is quieter then than in the half second after them.
      const double early = CRound::MaxFrom(r.BlockRms, ended, ended + kHostRate / 2);
      EXPECT_TRUE(lastSecond < kSilentRms || lastSecond < 0.5 * early)
          << "round " << round << ": an effect sounds on undecayed after the notes ended at " << ended << " ("
          << early << " then " << lastSecond << " RMS)";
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
  // Set through the host's setParameter (0..1 over each parameter's own
  // range) rather than the editor's road; the fuzz's key triggers and
  // arpeggiator off follow.
  bool ThroughHost = false;
  // The held chord carries no DC to the output. A coarse bit reduction does
  // by nature: its mask truncates towards minus infinity, a DC of half a
  // step (a quarter of full scale at its coarsest).
  bool DcFreeChord = true;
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
      {349, 1.0f}},
     false,
     false},
    // Amp Volume +35 dB and slot 1's destination moved off the amplifier, as
    // above, with envelope 3 delayed and slot 15 routed from it.
    {"loud amplifier without envelope, envelope 3 delayed",
     {{20, 0.940007f}, {159, 0.983947f}, {153, 0.465484f}, {173, 0.750356f}, {50, 0.857444f}, {137, 0.836788f},
      {257, 0.755193f}, {87, 0.516253f}, {90, 0.333941f}, {91, 0.347792f}, {97, 0.516999f}},
     true},
    // From fuzz round 199: Amp Volume +35 dB, crossfaded partly towards
    // input B, which Filter 2 (42 Hz, drive +25 dB) feeds from a
    // pulse-width-modulated Osc 1. The filter passes the pulse's DC; input A
    // (the spectrum oscillator's B output) is silent here.
    {"filter DC through the amplifier's input B",
     {{1, 0.567065f}, {20, 0.940007f}, {32, 0.108483f}, {34, 0.891700f}, {63, 0.354684f}, {224, 0.988539f},
      {289, 0.437822f}, {291, 0.013159f}, {337, 0.747722f}, {344, 0.286058f}},
     true},
};

double Mean(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += s[i];
  return sum / static_cast<double>(to - from);
}

TEST(ParameterLatch, OutputFallsSilentAfterTheNotes) {
  for (const CLatchCase& c : kLatchCases) {
    CInstrumentHost host;
    for (const auto& [index, value] : c.Settings) {
      if (c.ThroughHost)
        host.Instrument().setParameter(index, value);
      else
        host.Instrument().SetParameterFromEditor(index, value);
    }
    if (c.ThroughHost) {
      for (int id : {PartId::kEnv1Trigger, PartId::kEnv2Trigger, PartId::kEnv3Trigger, PartId::kEnv4Trigger})
        host.SetStored(id, 0.0f);
      host.SetStored(334, 0.0f);
    }
    for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
    const CStereo chord = host.Render(kHostRate / 2);
    EXPECT_GT(Peak(chord.Left), 0.01) << c.Name;
    // However loud, the held chord carries no DC to the output.
    if (c.DcFreeChord) {
      EXPECT_LT(std::fabs(Mean(chord.Left, kHostRate / 4, chord.Size())), 0.1) << c.Name;
      EXPECT_LT(std::fabs(Mean(chord.Right, kHostRate / 4, chord.Size())), 0.1) << c.Name;
    }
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
