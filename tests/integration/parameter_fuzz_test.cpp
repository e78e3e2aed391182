// Random settings of every host parameter must never leave the output stuck
// (latched) at full scale or sounding on after a chord's notes have ended,
// and whatever a round's settings keep sounding, All Sound Off (controller
// 120) and the editor's Panic end it. Every round is checked:
// - once its notes have ended, a round without an effect that rings (a
//   delay, the modulation effect, the master reverb or chorus, or the
//   distortion's DC filter) is below
//   -90 dBFS within 10 ms and stays there; an effect's tail may carry the
//   chord's level on, even at full scale for seconds (a loud chord into a
//   long echo), but it falls at least as fast as its loops' feedback lets it
//   (CRingDown), and is quieter in the last second than just after the notes;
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
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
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

// How fast the ringing effects of part 0 and the master let a tail fall once
// their input is silent. Each feedback loop keeps at most its gain of its
// level per pass, a pass taking at most the loop's longest length (its
// filters pass no more than their gain at DC, an allpass chain no more than
// unity); the slowest loop sets the pace. A long echo with high feedback
// after a loud chord may hold the output at full scale for seconds; a loop
// that holds its level, or a DC that its feedback does not carry away, rises
// above this pace.
struct CRingDown {
  double KeptPerFrame = 0.0;    // the slowest loop's share of its level kept per frame
  double LargestFeedback = 0.0;  // the largest gain per pass of a feedback loop
  long LongestPass = 0;          // frames from the input to a loop's first return, at most
  std::string Slowest;

  // A loop that keeps `gain` of its level per pass of at most `pass` frames;
  // `feedback`: a loop that a feedback setting closes (not a filter's pole).
  void Add(const char* loop, double gain, double pass, bool feedback = true) {
    pass = std::max(pass, 1.0);
    gain = std::fabs(gain);
    const double kept = std::pow(gain, 1.0 / pass);
    if (kept > KeptPerFrame) {
      KeptPerFrame = kept;
      Slowest = loop;
    }
    if (feedback) LargestFeedback = std::max(LargestFeedback, gain);
    LongestPass = std::max(LongestPass, static_cast<long>(std::ceil(pass)));
  }
  double DbPerSecond() const { return -20.0 * std::log10(KeptPerFrame) * kHostRate; }
};

int StateSwitch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

CRingDown EffectRingDown(const CEngine& engine) {
  namespace PE = PartEffect;
  namespace ME = MasterEffect;
  CRingDown r;
  const CEngineData& d = engine.Data;
  const EngineWord* part = d.PartRecord[0];
  const float* e = d.PartEffectState[0];
  if (StateSwitch(part[EffectId::kDistOn]) != 0) {
    r.Add("distortion DC filter", engine.DcKeep, 1, false);
    r.Add("distortion low band", e[PE::kDistValues + 1], 1, false);
    r.Add("distortion high band", e[PE::kDistValues + 3], 1, false);
  }
  if (StateSwitch(part[EffectId::kDelayOn]) != 0) {
    // The loop's one-pole filter m = a x - b m' passes at most |a| / (1 - |b|).
    const double a = e[PE::kDelayFilter], b = e[PE::kDelayFilter + 1];
    const double filter = std::fabs(a) / std::max(1e-9, 1.0 - std::fabs(b));
    // A length of 0 writes where it reads: the whole line goes by first.
    auto length = [](float n) { return n == 0.0f ? double{kPartDelayLineLength} : static_cast<double>(n); };
    const double left = length(e[PE::kDelayLengthL]), right = length(e[PE::kDelayLengthR]);
    // Ping-pong: one feedback per round trip through both lines.
    const bool pingPong = StateSwitch(part[EffectId::kDelayType]) == 2;
    r.Add("delay", part[EffectId::kDelayFeedback].f * filter, pingPong ? left + right : std::max(left, right));
    r.Add("delay loop filter", b, 1, false);
  }
  if (StateSwitch(part[EffectId::kModOn]) != 0) {
    const double feedback = part[EffectId::kModFeedback].f;
    if (StateSwitch(part[EffectId::kModType]) == 0) {
      // Allpass stages with coefficient c up to position / 4096 (a position
      // swings up to delay x (1 + depth) x 2047); a chain of eight delays its
      // slowest frequency by 8 (1 + |c|) / (1 - |c|) frames, and the
      // feedback takes the last frame's output. (At the top of the delay's
      // and depth's ranges c touches 1 at the swing's peak: no pace then.)
      const double c = std::fabs(part[EffectId::kModDelay].f) * (1.0 + std::fabs(part[EffectId::kModDepth].f)) *
                       2047.0 / 4096.0;
      r.Add("phaser stage", c, 1, false);
      if (c < 1.0) r.Add("phaser", feedback, 8.0 * (1.0 + c) / (1.0 - c) + 1.0);
    } else {
      // The taps read within the 4096-frame lines.
      r.Add("flanger or chorus", feedback, kPartModLineLength);
    }
  }
  const float* master = d.MasterRecord;
  const float* m = d.MasterEffectState;
  if (master[MasterFx::kReverbOn] != 0.0f) {
    // Six lines through four damping sections and an orthogonal matrix
    // (gain 0.999), then twelve allpass diffusers; the predelay feeds them.
    const double damping = std::pow(std::fabs(m[ME::kDampCurrent]) + std::fabs(m[ME::kDampPrevious]), 4);
    const double predelay = m[ME::kPredelay];
    for (int k = 0; k < 6; ++k) {
      const double n = m[ME::kLineLengths + k];
      r.Add("reverb", 0.999 * m[ME::kLineGains + k] * damping, (n == 0.0 ? 16384.0 : n) + predelay);
    }
    for (int k = 0; k < 12; ++k) {
      const double n = m[ME::kDiffuserLengths + k];
      r.Add("reverb diffuser", m[ME::kDiffuserGains + k], n == 0.0 ? 4096.0 : n);
    }
  }
  if (master[MasterFx::kChorusOn] != 0.0f) r.Add("master chorus", master[MasterFx::kChorusFeedback], 4096.0);
  return r;
}

// The level of each block before the output's soft clip, which hides how
// loud a tail is: the master peak meter, read and cleared after each block.
double TakeLevelBeforeClip(CInstrumentHost& host) {
  float* master = host.Engine().Data.MasterRecord;
  const double level = std::sqrt(std::max(master[Master::kPeakLeft], master[Master::kPeakRight]));
  master[Master::kPeakLeft] = master[Master::kPeakRight] = 0.0f;
  return level;
}

// Where a tail is louder than its loops let it be. From the longest pass
// after the notes ended on, each block's level before the soft clip stays
// within kRingSlack of the loudest level of that first pass, fallen since
// at the slowest loop's pace, or is silent. `levels` holds one level per
// block of kBlock frames from the note-offs; `ended` counts frames from them.
// 6 dB: the fuzz's tails keep within 0.5 dB of their pace; a flanger's comb
// sweeping over a tail that barely falls (feedback 0.99) lifts it up to 3 dB.
constexpr double kRingSlack = 2.0;
struct CRingExcess {
  long At = -1;  // frames after the note-offs; -1: none
  double Level = 0.0, Allowed = 0.0;
};
CRingExcess LouderThanItsLoopsLet(const std::vector<double>& levels, long ended, const CRingDown& loops) {
  CRingExcess x;
  const long start = ended + loops.LongestPass + kSettle;
  const size_t first = static_cast<size_t>(ended / kBlock);
  const size_t from = static_cast<size_t>((start + kBlock - 1) / kBlock);
  double loudest = 0.0;
  for (size_t b = first; b < std::min(from, levels.size()); ++b) loudest = std::max(loudest, levels[b]);
  for (size_t b = from; b < levels.size(); ++b) {
    const double since = static_cast<double>(static_cast<long>(b) * kBlock - start);
    const double allowed = std::max(kSilentPeak, kRingSlack * loudest * std::pow(loops.KeptPerFrame, since));
    if (levels[b] > allowed) {
      x.At = static_cast<long>(b) * kBlock;
      x.Level = levels[b];
      x.Allowed = allowed;
      return x;
    }
  }
  return x;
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
  std::vector<double> BlockLevel;  // before the soft clip
  CListen Tail;                    // the 10 s after the note-offs
  CRingDown Loops;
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
  TakeLevelBeforeClip(host);
  CStereo tail;
  for (long done = 0; done < kTail; done += kBlock) {
    const CStereo out = host.Render(kBlock, kBlock);
    r.BlockPeak.push_back(std::max(Peak(out.Left), Peak(out.Right)));
    r.BlockRms.push_back(std::max(Rms(out.Left, 0, out.Size()), Rms(out.Right, 0, out.Size())));
    r.BlockLevel.push_back(TakeLevelBeforeClip(host));
    tail.Append(out);
    if (r.NotesEndedAt < 0 && NotesHaveEnded(host)) r.NotesEndedAt = done + kBlock;
  }
  r.Tail.Take(tail);
  r.Loops = EffectRingDown(host.Engine());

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
    // A part effect's loop is a source of its own while it rings: a delay
    // echoes the DC of a chord that had one, falling at its feedback's pace
    // (checked below, on the level with any DC it holds).
    if (!r.PartEffectRings) {
      EXPECT_LT(r.Tail.HeldDc, kHeldDc) << what << ": holds a DC while nothing moves, from frame " << r.Tail.HeldDcAt
                                        << " after the notes";
    }
    // Whatever sounds on, controller 120 ends it (and the Panic the master
    // effects' tail).
    if (!r.MasterEffectRings) {
      EXPECT_LT(r.AfterSoundOff.Peak, kSilentPeak) << what << ": sounds on 10 ms after controller 120";
    } else {
      EXPECT_LT(r.AfterPanic.Peak, kSilentPeak) << what << ": sounds on 10 ms after the Panic";
    }
    EXPECT_LT(r.AfterSoundOff.HeldDc, kHeldDc) << what << ": holds a DC after controller 120";

    // No setting takes a loop's gain per pass to 1: at its top feedback a
    // loop still falls, if slowly.
    if (r.EffectRings()) {
      EXPECT_LT(r.Loops.LargestFeedback, 1.0) << what << ": a feedback loop holds its level";
    }

    if (r.NotesEndedAt < 0) continue;  // what keeps it sounding, controller 120 has ended above
    const long ended = r.NotesEndedAt;
    if (!r.EffectRings()) {
      EXPECT_LT(CRound::MaxFrom(r.BlockPeak, ended), kFullScale)
          << what << ": full scale after the notes ended at " << ended;
    } else {
      // A ringing effect's tail falls at least as fast as its loops' feedback
      // lets it, however loud the chord left it.
      const CRingExcess x = LouderThanItsLoopsLet(r.BlockLevel, ended, r.Loops);
      EXPECT_EQ(x.At, -1) << what << ": the tail after the notes ended at " << ended << " is at " << x.Level
                          << " at frame " << x.At << ", above the " << x.Allowed << " that its slowest loop ("
                          << r.Loops.Slowest << ", " << r.Loops.DbPerSecond() << " dB/s) lets it keep";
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

// Ringing effects after a chord, the chord's sound mostly from the initial
// program: host index and value on the host's scale (0..1 over each
// parameter's range), as setParameter takes them.
struct CTailCase {
  const char* Name;
  std::vector<std::pair<int, float>> Settings;
  // Loud enough that the tail holds the output at full scale a second after
  // the notes ended.
  bool FullScaleASecondOn = false;
};

const CTailCase kTailCases[] = {
    // Cut down from fuzz round 74: Amp Volume +29 dB into a 648 ms echo
    // with feedback 0.73 and level 0.60; the echo of the chord clips for
    // seconds, 4.2 dB quieter each second.
    {"a loud chord into a long echo",
     {{20, 0.869972f}, {113, 0.935927f}, {114, 0.734395f}, {115, 0.590378f}, {325, 0.558257f}},
     true},
    // Fuzz round 74's effects whole: a cross delay (250 and 333 ms, synced
    // to the tempo) with feedback 0.73, 4.6 dB quieter each second, into a
    // stereo flanger with feedback 0.89 (on the right, 19 dB of gain at low
    // frequencies: the round's chord was mostly DC, whose echoes held the
    // right side at full scale for 2.7 s after the notes).
    {"a cross delay into a flanger near its top feedback",
     {{20, 0.869972f}, {106, 0.483675f}, {107, 0.382073f}, {108, 0.775741f}, {109, 0.868800f}, {110, 0.948728f},
      {111, 0.872941f}, {112, 0.666636f}, {113, 0.935927f}, {114, 0.734395f}, {115, 0.590378f}, {116, 0.645875f},
      {310, 0.290345f}, {311, 0.871860f}, {312, 0.661506f}, {325, 0.558257f}, {326, 0.694122f}, {393, 0.174327f}},
     true},
    // A 10 ms echo with the same feedback falls some 250 dB a second.
    {"a short echo", {{20, 0.7f}, {112, 0.1f}, {113, 0.12f}, {114, 0.734395f}, {115, 0.590378f}, {325, 1.0f}}},
    // The phaser with its feedback at -0.99, the slowest of its settings.
    {"a phaser at its top feedback",
     {{20, 0.7f}, {108, 0.95f}, {109, 1.0f}, {110, 0.0f}, {111, 1.0f}, {310, 0.0f}, {326, 1.0f}}},
};

TEST(EffectTail, FallsAtLeastAsFastAsItsFeedbackLets) {
  constexpr long kCaseTail = 4L * kHostRate;
  for (const CTailCase& c : kTailCases) {
    gRandom.Reset(1);
    CInstrumentHost host;
    for (const auto& [index, value] : c.Settings) host.Instrument().setParameter(index, value);
    host.Instrument().SetMasterValue(MasterFx::kReverbOn, 0.0f);
    host.Instrument().SetMasterValue(MasterFx::kChorusOn, 0.0f);
    for (int key : {60, 64, 67}) host.NoteOn(0, key, 110);
    host.Render(kHostRate / 2, kBlock);
    for (int key : {60, 64, 67}) host.NoteOff(0, key);
    TakeLevelBeforeClip(host);
    std::vector<double> peaks, levels;
    long ended = -1;
    for (long done = 0; done < kCaseTail; done += kBlock) {
      const CStereo out = host.Render(kBlock, kBlock);
      ExpectCleanSignal(out.Left);
      ExpectCleanSignal(out.Right);
      peaks.push_back(std::max(Peak(out.Left), Peak(out.Right)));
      levels.push_back(TakeLevelBeforeClip(host));
      if (ended < 0 && NotesHaveEnded(host)) ended = done + kBlock;
    }
    ASSERT_GE(ended, 0) << c.Name;
    const CRingDown loops = EffectRingDown(host.Engine());
    EXPECT_LT(loops.LargestFeedback, 1.0) << c.Name;
    EXPECT_GT(CRound::MaxFrom(levels, ended), 0.01) << c.Name << ": the effect rings after the notes";
    if (c.FullScaleASecondOn) {
      EXPECT_GE(CRound::MaxFrom(peaks, ended + kHostRate), kFullScale) << c.Name << ": clips a second on";
    }
    const CRingExcess x = LouderThanItsLoopsLet(levels, ended, loops);
    EXPECT_EQ(x.At, -1) << c.Name << ": at " << x.Level << " at frame " << x.At << " after the notes, above the "
                        << x.Allowed << " that its slowest loop (" << loops.Slowest << ", " << loops.DbPerSecond()
                        << " dB/s) lets it keep";
  }
}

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
