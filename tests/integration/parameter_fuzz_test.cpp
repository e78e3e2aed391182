// Random settings of every host parameter must never leave the output stuck
// (latched) at full scale or sounding on after a chord's notes have ended,
// and whatever a round's settings keep sounding, All Sound Off (controller
// 120) and the editor's Panic end it. Every round is checked:
// - once its notes have ended, a round without an effect that rings (a
//   delay, the modulation effect, the master reverb or chorus, or the
//   distortion's DC filter) is below
//   -90 dBFS within 10 ms and stays there; an effect's tail may carry the
//   chord's level on for a moment, but it decays: it is below full scale one
//   second after the notes ended, and quieter in the last second than just
//   after the notes;
// - a round whose notes never end (a setting keeps its voices alive on
//   purpose: an envelope an LFO retriggers, the arpeggiator's hold, a release
//   of a minute and more) and a round whose effect rings on are ended by
//   controller 120: from 10 ms after it the output is below -90 dBFS and stays
//   there (half the rounds play with the master reverb and chorus off; where
//   they are on, controller 120 leaves their tail, which the Panic then ends
//   the same way);
// - no round holds a DC above 0.01 while its sources are silent (an output
//   that does not move, where no part effect's loop rings on).
// The 200 rounds of 11 s are slow under the sanitizers: suites whose names
// hold "Slow" run in the optimised test build (label "slow").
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
constexpr double kSilentPeak = 3.1622776e-5;  // -90 dBFS
constexpr int kBlock = 256;
constexpr long kTail = 10L * kHostRate;
constexpr long kEffectDecay = kHostRate;  // an effect's tail is below full scale this long after the notes
constexpr long kSettle = kHostRate / 100;  // 10 ms
constexpr int kAfterSoundOff = kHostRate / 2;
// An output that moves less than this over a window has silent sources; its
// mean is then a held DC.
constexpr long kDcWindow = kHostRate / 10;
constexpr double kStillSpan = 1e-3;
constexpr double kHeldDc = 0.01;
constexpr int kSysPanic = 135;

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

// The part's delay or modulation effect, which rings on after its input fell
// silent, or its distortion, whose DC filter lets the DC of a loud signal go
// with its own time constant (45 ms) once the signal stops.
bool PartEffectRings(const float* program) {
  return program[315] != 0.0f || program[316] != 0.0f || program[317] != 0.0f;
}
bool MasterEffectRings(const float* master) {
  return master[MasterFx::kReverbOn] != 0.0f || master[MasterFx::kChorusOn] != 0.0f;
}

// What a stretch of output holds: its peak, and the largest DC it holds while
// it does not move (the mean of a window in which neither channel spans
// kStillSpan: one channel held at full scale by the soft clip while the other
// moves is a loud sound, not a silent one).
struct CListen {
  bool Finite = true;
  double Peak = 0.0;
  double HeldDc = 0.0;
  long HeldDcAt = -1;

  void Take(const CStereo& out, long from = 0) {
    for (size_t w = static_cast<size_t>(std::max(from, 0L)); w < out.Size(); w += kDcWindow) {
      const size_t end = std::min(out.Size(), w + kDcWindow);
      bool still = end - w == static_cast<size_t>(kDcWindow);
      double dc = 0.0;
      for (const std::vector<float>* channel : {&out.Left, &out.Right}) {
        double sum = 0.0, low = 1e30, high = -1e30;
        for (size_t i = w; i < end; ++i) {
          const double v = (*channel)[i];
          if (!std::isfinite(v)) Finite = false;
          Peak = std::max(Peak, std::fabs(v));
          sum += v;
          low = std::min(low, v);
          high = std::max(high, v);
        }
        still = still && high - low < kStillSpan;
        dc = std::max(dc, std::fabs(sum / static_cast<double>(end - w)));
      }
      if (still && dc > HeldDc) {
        HeldDc = dc;
        HeldDcAt = static_cast<long>(w);
      }
    }
  }
};

struct CRound {
  bool Finite = true;
  long NotesEndedAt = -1;         // first frame after the note-offs at which every voice has ended
  std::vector<double> BlockPeak;  // per block of the tail after the note-offs
  std::vector<double> BlockRms;
  CListen Tail;                   // the 10 s after the note-offs
  bool PartEffectRings = false;
  bool MasterEffectRings = false;
  std::string Sustaining;
  CListen AfterSoundOff;  // from 10 ms after controller 120 on
  CListen AfterPanic;     // from 10 ms after the Panic on (master effects ringing)

  bool EffectRings() const { return PartEffectRings || MasterEffectRings; }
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
  gRandom.Reset(static_cast<uint32_t>(round) + 1);
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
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
  // Half the rounds play without the master reverb and chorus, so that
  // controller 120 alone must silence them.
  if (round % 2 == 1) {
    synth.SetMasterValue(MasterFx::kReverbOn, 0.0f);
    synth.SetMasterValue(MasterFx::kChorusOn, 0.0f);
  }
  CRound r;
  const float* program = synth.GetProgramStore().GetCurrentProgram()->Values;
  r.Sustaining = SustainingSettings(program);
  r.PartEffectRings = PartEffectRings(program);
  r.MasterEffectRings = MasterEffectRings(host.Engine().Data.MasterRecord);

  for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
  host.Render(kHostRate / 2, kBlock);
  for (int key : {60, 64, 67}) host.NoteOff(0, key);
  CStereo tail;
  for (long done = 0; done < kTail; done += kBlock) {
    const CStereo out = host.Render(kBlock, kBlock);
    r.BlockPeak.push_back(std::max(Peak(out.Left), Peak(out.Right)));
    r.BlockRms.push_back(std::max(Rms(out.Left, 0, out.Size()), Rms(out.Right, 0, out.Size())));
    tail.Append(out);
    if (r.NotesEndedAt < 0 && NotesHaveEnded(host)) r.NotesEndedAt = done + kBlock;
  }
  r.Tail.Take(tail);

  host.Controller(0, 120, 0);
  r.AfterSoundOff.Take(host.Render(kAfterSoundOff, kBlock), kSettle);
  if (r.MasterEffectRings) {
    synth.SetSysValue(kSysPanic, 1.0f);
    r.AfterPanic.Take(host.Render(kAfterSoundOff, kBlock), kSettle);
  }
  r.Finite = r.Tail.Finite && r.AfterSoundOff.Finite && r.AfterPanic.Finite;
  return r;
}

class SlowParameterFuzz : public ::testing::TestWithParam<int> {};

TEST_P(SlowParameterFuzz, EveryRoundFallsSilentAfterItsNotesOrAllSoundOff) {
  for (int k = 0; k < kRoundsPerShard; ++k) {
    const int round = GetParam() * kRoundsPerShard + k;
    const CRound r = PlayRound(round);
    const std::string what = "round " + std::to_string(round) + ":" + r.Sustaining +
                             (r.PartEffectRings ? " part effect" : "") + (r.MasterEffectRings ? " master effect" : "");
    EXPECT_TRUE(r.Finite) << what;
    // A part effect's loop is a source of its own while it rings (a delay's
    // or flanger's feedback carries low frequencies round as a slowly
    // decaying offset); its decay is checked below.
    if (!r.PartEffectRings)
      EXPECT_LT(r.Tail.HeldDc, kHeldDc) << what << ": holds a DC while nothing moves, from frame " << r.Tail.HeldDcAt
                                        << " after the notes";
    // Whatever sounds on, controller 120 ends it (and the Panic the master
    // effects' tail).
    if (!r.MasterEffectRings)
      EXPECT_LT(r.AfterSoundOff.Peak, kSilentPeak) << what << ": sounds on 10 ms after controller 120";
    else
      EXPECT_LT(r.AfterPanic.Peak, kSilentPeak) << what << ": sounds on 10 ms after the Panic";
    EXPECT_LT(r.AfterSoundOff.HeldDc, kHeldDc) << what << ": holds a DC after controller 120";

    if (r.NotesEndedAt < 0) continue;  // what keeps it sounding, controller 120 has ended above
    const long ended = r.NotesEndedAt;
    // A feedback loop at its top rings on at the level its notes left it.
    if (r.Sustaining.find("feedback") == std::string::npos) {
      if (!r.EffectRings())
        EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended), kFullScale)
            << what << ": full scale after the notes ended at " << ended;
      else
        EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended + kEffectDecay), kFullScale)
            << what << ": an effect holds full scale a second after the notes ended at " << ended;
    }
    if (!r.EffectRings()) {
      // Without a ringing effect, ended notes are silence within 10 ms.
      EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended + kSettle + kBlock - 1), kSilentPeak)
          << what << ": sounds on after its notes ended at " << ended;
    } else if (r.Sustaining.empty() && ended + 2 * kHostRate <= kTail - kHostRate) {
      // Whether a tail decays shows when the notes ended well before the
      // last second: it is quieter then than in the half second after them.
      const double lastSecond = CRound::MaxFrom(r.BlockRms, kTail - kHostRate);
      const double early = CRound::MaxFrom(r.BlockRms, ended, ended + kHostRate / 2);
      EXPECT_TRUE(lastSecond < kSilentRms || lastSecond < 0.5 * early)
          << what << ": an effect sounds on undecayed after the notes ended at " << ended << " (" << early
          << " then " << lastSecond << " RMS)";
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
    gRandom.Reset(1);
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
    // However loud, the held chord carries no DC to the output (a coarse bit
    // reduction neither: its steps lie symmetrically around zero).
    EXPECT_LT(std::fabs(Mean(chord.Left, kHostRate / 4, chord.Size())), 0.1) << c.Name;
    EXPECT_LT(std::fabs(Mean(chord.Right, kHostRate / 4, chord.Size())), 0.1) << c.Name;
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
