/*
 * Drives the engine's control tick and checks what it writes for each voice: LFO phases and
 * outputs, the four envelopes, the MEG lanes, and the values combined from them. A test fills
 * words of the part record, starts voices, advances with Tick and reads the voice's control or
 * signal record. Expected values come from closed formulas or from the lookup tables that the
 * tests share with the engine, and most tolerances cover interpolation and rounding. LFO phases
 * are 24-bit integers in which 1 << 24 is one full cycle. Settings smoothed towards a target are
 * written to both the value and the target, or the ticks would pull them away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/control_tick_fixture.h"
#include "engine/part_tick.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"
#include "engine/terrain_filter.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The setting 0-1 becomes a position 0-128 on the curve, so 0.5 reads position 64. The tick counts
// predicted below rest on this coefficient.
float FadeCoef(float x) { return LookupCurve(gParameterCurves.FadeCoefficientCurve, 128, x * 128.0f); }

// Seconds of an envelope time value: 80 % of a stage is covered in this time.
double EnvelopeSeconds(double x) { return x > 0.0 ? 0.001 * std::pow(2.0, 17.0 * x) : 0.00001; }

class LfoTest : public ControlTickFixture {
 protected:
  // k counts from 0, so k = 0 is LFO 1. The default mode 2 is one that ResetLFOPhases leaves
  // running; mode 1 is restarted by it.
  void SetLfo(int k, int wave, float rate, int sync = 2) {
    Part(PartId::kLfo1Wave + PartId::kLfoStride * k).i = wave;
    Part(PartId::kLfo1Rate + PartId::kLfoStride * k).f = rate;
    Part(PartId::kLfo1Sync + PartId::kLfoStride * k).i = sync;
  }
  // The output before the level factor; kLfoScaled holds the same output after it.
  float Raw(int k, int voice = 0) { return Control(VC::kLfoRaw + k, voice).f; }
};

struct WaveCase {
  int Wave;
  double (*Shape)(double phase);  // phase 0..1
};

double Sine(double p) { return std::sin(kTwoPi * p); }
// Starts at 0 and rises like the sine: 1 at phase 0.25, 0 at 0.5, -1 at 0.75.
double Triangle(double p) { return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4); }
// The low half comes first, so the jump up lies at phase 0.5 and the jump down at the wrap.
double Square(double p) { return p < 0.5 ? -1.0 : 1.0; }
double SawUp(double p) { return 2 * p - 1; }
double SawDown(double p) { return 1 - 2 * p; }

class LfoWaveTest : public LfoTest, public ::testing::WithParamInterface<WaveCase> {};

// LFO 1 runs the case's wave; LFOs 2-4 the next waves in turn, each at a rate
// of its own, so that every LFO must read its own table at its own phase.
TEST_P(LfoWaveTest, WaveHasThePeriodAndShapeOfItsTable) {
  const WaveCase& c = GetParam();
  // Indexed by wave number, so entry n has to describe wave n.
  static constexpr WaveCase kShapes[5] = {{0, Sine}, {1, Triangle}, {2, Square}, {3, SawUp}, {4, SawDown}};
  const float rates[4] = {0.5f, 0.55f, 0.42f, 0.6f};
  // With the case's wave 3, for example, LFOs 1 to 4 run waves 3, 4, 0 and 1.
  for (int k = 0; k < 4; ++k) SetLfo(k, (c.Wave + k) % 5, rates[k]);  // LFO 1: one cycle in 512 ticks
  // Starting from 0 with an increment of 32768, LFO 1 wraps at ticks 512, 1024, 1536 and 2048,
  // which gives the four wraps expected at the end. The other LFOs continue from whatever phase
  // they have.
  Control(VC::kLfoPhase).u = 0;
  int wraps = 0;
  uint32_t last[4] = {};
  for (int k = 1; k < 4; ++k) last[k] = Control(VC::kLfoPhase + k).u;
  for (int n = 1; n <= 2048; ++n) {
    Tick();
    ASSERT_EQ(Control(VC::kLfoRate).i, 32768);
    for (int k = 0; k < 4; ++k) {
      const uint32_t phase = Control(VC::kLfoPhase + k).u;
      const uint32_t increment = Control(VC::kLfoRate + k).u;
      // One increment per tick, cut to 24 bits. Comparing integers exactly also catches a phase
      // that is advanced twice.
      ASSERT_EQ(phase, (last[k] + increment) & 0xFFFFFFu) << "LFO " << k + 1;
      if (k == 0 && phase < last[k]) ++wraps;
      last[k] = phase;
      const WaveCase& shape = kShapes[(c.Wave + k) % 5];
      double p = phase / 16777216.0;
      // The table needs a short stretch to rise from -1 to 1, where the ideal shape jumps. At 512
      // ticks per cycle this skips ticks 255 to 257 of each cycle.
      if (shape.Wave == 2 && std::fabs(p - 0.5) < 1.0 / 256.0) continue;  // the square's rising segment
      ASSERT_NEAR(Raw(k), shape.Shape(p), 0.005) << "LFO " << k + 1 << " tick " << n << " phase " << p;
      // No level is set in this test, so the scaled output has to equal the raw one.
      ASSERT_NEAR(Control(VC::kLfoScaled + k).f, Raw(k), 1e-6f);
    }
  }
  // If the LFOs all ran at LFO 1's speed, the phase check above would still pass, as it uses each
  // LFO's own rate word. This rules that out.
  for (int k = 1; k < 4; ++k) EXPECT_NE(Control(VC::kLfoRate + k).i, 32768) << "LFO " << k + 1;
  EXPECT_EQ(wraps, 4);
}

INSTANTIATE_TEST_SUITE_P(Waves, LfoWaveTest,
                         ::testing::Values(WaveCase{0, Sine}, WaveCase{1, Triangle}, WaveCase{2, Square},
                                           WaveCase{3, SawUp}, WaveCase{4, SawDown}));

TEST_F(LfoTest, LevelFactorScalesTheOutput) {
  SetLfo(1, 3, 0.5f);
  // One stride past LFO 1's word is LFO 2's, the LFO that SetLfo and Raw call 1.
  Part(PartId::kLfo1Level + PartId::kLfoStride).f = 0.25f;
  Tick(37);
  EXPECT_NEAR(Control(VC::kLfoScaled + 1).f, Raw(1) * 0.25f, 1e-7f);
}

// A slot on LFO 2's rate (velocity x 0.25): each voice's LFO 2 runs at its
// own rate, the other LFOs at the part's.
TEST_F(LfoTest, ASlotOnAnLfoRateMovesEachVoicesIncrement) {
  for (int k = 0; k < 4; ++k) SetLfo(k, k, 0.5f);
  Part(PartId::kModSourceFirst).i = VC::kVelocity;
  Part(PartId::kModAddDestFirst).i = VC::kLfoRate + 1;
  // The slot has an adding and a multiplying destination; the unused one is pointed at the sink so
  // that only the addition acts.
  Part(PartId::kModMulDestFirst).i = VC::kSink;
  Part(VC::kModAmountFirst).f = Target(VC::kModAmountFirst) = 0.25f;  // held through the smoothing
  StartVoice(1, 60, 0.2f);
  const uint32_t before[2] = {Control(VC::kLfoPhase + 1, 0).u, Control(VC::kLfoPhase + 1, 1).u};
  Tick();
  const float velocity[2] = {1.0f, 0.2f};
  for (int v = 0; v < 2; ++v) {
    // The slot adds velocity * 0.25 to the rate: 0.5 + 0.25 = 0.75 for voice 0 and 0.5 + 0.05 =
    // 0.55 for voice 1.
    const int32_t expected = LfoIncrement(2, 0.5f + velocity[v] * 0.25f, engine->LfoSeqTickStep);
    EXPECT_EQ(Control(VC::kLfoRate + 1, v).i, expected) << "voice " << v;
    EXPECT_EQ(Control(VC::kLfoPhase + 1, v).u, (before[v] + static_cast<uint32_t>(expected)) & 0xFFFFFFu);
    EXPECT_NEAR(Raw(1, v), Triangle(Control(VC::kLfoPhase + 1, v).u / 16777216.0), 0.005);
    for (int k : {0, 2, 3}) EXPECT_EQ(Control(VC::kLfoRate + k, v).i, 32768) << "voice " << v << " LFO " << k + 1;
  }
  EXPECT_GT(Control(VC::kLfoRate + 1, 0).i, Control(VC::kLfoRate + 1, 1).i);
}

// Voices of a part whose LFOs run in step read the same outputs; a voice
// whose phases differ in one LFO, or in all, reads its own. Voice 1 runs in
// step with voice 0, voice 2 is a quarter cycle ahead on LFO 3, voice 3 on all
// four.
TEST_F(LfoTest, EachVoiceReadsItsLfosAtItsOwnPhases) {
  for (int k = 0; k < 4; ++k) SetLfo(k, (k + 1) % 5, 0.45f + 0.05f * k);
  for (int v = 1; v < 4; ++v) StartVoice(v, 60 + v, 1.0f);
  for (int k = 0; k < 4; ++k) {
    const uint32_t phase = 1000u + 77777u * static_cast<uint32_t>(k);
    Control(VC::kLfoPhase + k, 0).u = Control(VC::kLfoPhase + k, 1).u = phase;
    // 1 << 22 is a quarter of the 24-bit cycle.
    Control(VC::kLfoPhase + k, 2).u = k == 2 ? phase + (1u << 22) : phase;
    Control(VC::kLfoPhase + k, 3).u = phase + (1u << 22);
  }
  for (int n = 0; n < 600; ++n) {
    Tick();
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 4; ++k) {
        const uint32_t phase = Control(VC::kLfoPhase + k, v).u;
        // Compared without tolerance: whether a voice computes its output or takes over that of a
        // voice in step, it must get exactly what its own phase reads from the table.
        const float expected = LookupPhase(gLFOWaves.Waves[(k + 1) % 5], phase);
        ASSERT_EQ(Raw(k, v), expected) << "voice " << v << " LFO " << k + 1 << " tick " << n;
        ASSERT_EQ(Control(VC::kLfoScaled + k, v).f, expected * Control(VC::kLfoLevel + k, v).f);
      }
    // Both voices advance by the same increment, so the quarter cycle between them must last
    // through every wrap; the mask brings the sum back into one cycle.
    ASSERT_EQ(Control(VC::kLfoPhase + 2, 2).u, (Control(VC::kLfoPhase + 2, 0).u + (1u << 22)) & 0xFFFFFFu);
  }
}

TEST_F(LfoTest, RestartedPhaseWrapsAndSampleAndHoldTakesTheFourthLfo) {
  SetLfo(3, 0, 0.3f);
  SetLfo(0, 5, 0.01f);
  Control(VC::kLfoPhase).u = 100;
  Tick(20);
  const float held = Raw(0);
  Tick(5);
  EXPECT_EQ(Raw(0), held);  // holds between wraps
  // Key sync: the restart sets the phase to a full cycle; the next tick wraps.
  Part(PartId::kLfo1Sync).i = 1;
  engine->ResetLFOPhases(0);
  EXPECT_EQ(Control(VC::kLfoPhase).u, 1u << 24);
  // Read before the tick on purpose: at its wrap, LFO 1 takes the value that LFO 4 had after the
  // previous tick, not the one LFO 4 reaches in this tick.
  const float fourthBefore = Raw(3);
  // In mode 1 the speed follows this step, as the tempo test below shows, so the test sets it
  // itself.
  engine->LfoSeqTickStep = 1000;
  Tick();
  EXPECT_EQ(Raw(0), fourthBefore);
  EXPECT_LT(Control(VC::kLfoPhase).u, 1u << 24);
}

TEST_F(LfoTest, TempoSyncFollowsTheTempo) {
  SetLfo(2, 0, 0.5f, 1);
  engine->LfoSeqTickStep = 100000;
  Tick();
  // At rate 0.5 the increment is half the sequencer step, 100000 * 0.5, and it grows in proportion
  // to the step. Mode 4 gives the same increment as mode 1 at this rate.
  EXPECT_EQ(Control(VC::kLfoRate + 2).i, 50000);
  engine->LfoSeqTickStep = 300000;  // three times the tempo
  Tick();
  EXPECT_EQ(Control(VC::kLfoRate + 2).i, 150000);
  SetLfo(2, 0, 0.5f, 4);
  Tick();
  EXPECT_EQ(Control(VC::kLfoRate + 2).i, 150000);
}

TEST_F(LfoTest, RandomLfoHeadsForThePinkNoiseAndBouncesAtTheEdges) {
  SetLfo(1, 6, 0.5f);
  Control(VC::kLfoPhase + 1).u = (1u << 24) - 10;  // wraps on the first tick
  Signal(VS::kPinkNoiseOut).f = 0.8f;
  Tick();
  const float slope = Control(VC::kLfoRandomSlope + 1).f;
  // At the wrap the slope is set so that the noise value is reached one cycle later: from 0, 0.8
  // spread over 16777216 / 32768 = 512 ticks is 0.0015625 per tick. The same tick already takes
  // one step, so the output equals the slope.
  EXPECT_NEAR(slope, 0.8f * 32768.0f / 16777216.0f, 1e-7f);
  EXPECT_NEAR(Raw(1), slope, 1e-7f);
  // Above 1 with a rising slope: the slope turns round.
  Control(VC::kLfoRaw + 1).f = 1.2f;
  Tick();
  EXPECT_LT(Control(VC::kLfoRandomSlope + 1).f, 0.0f);
}

class EnvelopeTest : public ControlTickFixture {
 protected:
  // The delay is in ticks and sustain is a level; attack, decay and release are 0-1 time settings
  // for the curve. The punch number lies outside the envelope's block, in an array with one word
  // per envelope.
  void SetEg(int k, float delayTicks, float attack, float decay, float sustain, float release, int punch) {
    const int id = PartId::kEgFirst + PartId::kEgStride * k;
    Part(id).f = delayTicks;
    Part(id + 1).f = attack;
    Part(id + 2).f = decay;
    Part(id + 3).f = sustain;
    Part(id + 4).f = release;
    Part(id + 5).f = 0.222353f;
    Part(PartId::kEgPunchFirst + k).i = punch;
  }
  float Out(int k = 0) { return Control(VC::kEgOut + 2 * k).f; }
  // The tests below see -1 while the delay runs, 0 in the attack, 1 in the decay and 3 after
  // release. When the level reaches 1.0 the stage shows the punch number: 1 decays, 5 holds first,
  // and 0 stays at stage 0.
  int Stage(int k = 0) { return Control(VC::kEgStage + 4 * k).i; }
};

TEST_F(EnvelopeTest, DelayZeroStartsTheAttackOnTheFirstTick) {
  SetEg(0, 0.0f, 0.2f, 0.2f, 0.5f, 0.2f, 1);
  StartVoice(0, 69, 1.0f);
  Tick();
  EXPECT_EQ(Stage(), 0);
  EXPECT_GT(Out(), 0.0f);
}

TEST_F(EnvelopeTest, DelayWaitsItsTicksAndKeepsTheVoiceAlive) {
  SetEg(1, 10.0f, 0.2f, 0.2f, 0.5f, 0.2f, 1);
  StartVoice(0, 69, 1.0f);
  engine->Data.VoiceIdle[0] = 300;
  Tick(10);
  EXPECT_EQ(Stage(1), -1);
  EXPECT_EQ(Out(1), 0.0f);
  // 300 is 256 + 44. The waiting envelope clears the low byte, so 256 is left, and the count does
  // not grow over the ten ticks.
  EXPECT_EQ(engine->Data.VoiceIdle[0], 300 & ~0xFF);
  // A delay of 10 means ten silent ticks; the attack starts on the eleventh and already gives a
  // level above 0.
  Tick();
  EXPECT_EQ(Stage(1), 0);
  EXPECT_GT(Out(1), 0.0f);
}

TEST_F(EnvelopeTest, StageTimesMatchTheCoefficientCurve) {
  const float attack = 0.5f, decay = 0.45f, sustain = 0.4f, release = 0.55f;
  SetEg(0, 0.0f, attack, decay, sustain, release, 1);
  StartVoice(0, 69, 1.0f);
  // Attack: from 0 towards 1.2 until 1.0 is reached.
  const double ca = FadeCoef(attack);
  // After n ticks the level is 1.2 * (1 - (1 - c)^n). It reaches 1 when (1 - c)^n = 1 - 1 / 1.2 =
  // 1/6, hence the logarithms. Aiming at 1.2 lets the attack arrive in finite time.
  const int attackTicks = static_cast<int>(std::ceil(std::log(1.0 - 1.0 / 1.2) / std::log(1.0 - ca)));
  int n = 0;
  // The limit on n ends the loop if the level never arrives; the count check then fails instead of
  // the test hanging.
  while (Out() < 1.0f && n < 100000) {
    Tick();
    ++n;
  }
  EXPECT_NEAR(n, attackTicks, 1);
  EXPECT_EQ(Stage(), 1);
  // 80 % of a stage takes ln 0.2 / ln(1 - c) ticks, which is the curve's time t
  // in seconds (within the table's interpolation).
  const double msPerTick = TickMs();
  auto ticksFor80 = [](double c) { return static_cast<int>(std::ceil(std::log(0.2) / std::log(1.0 - c))); };
  const int decayTicks = ticksFor80(FadeCoef(decay));
  // A decay setting of 0.45 stands for 0.001 * 2^7.65, about 0.2 seconds.
  EXPECT_NEAR(decayTicks, EnvelopeSeconds(decay) * 1000.0 / msPerTick, 0.01 * decayTicks);
  n = 0;
  // 80 % of the way from 1.0 down to 0.4 is covered at 0.4 + 0.2 * 0.6 = 0.52.
  while (Out() - sustain > 0.2f * (1.0f - sustain) && n < 100000) {
    Tick();
    ++n;
  }
  EXPECT_NEAR(n, decayTicks, 1);
  Tick(3000);
  EXPECT_NEAR(Out(), sustain, 1e-3f);
  // Release from the sustain level.
  ReleaseVoice(0);
  const int releaseTicks = ticksFor80(FadeCoef(release));
  EXPECT_NEAR(releaseTicks, EnvelopeSeconds(release) * 1000.0 / msPerTick, 0.01 * releaseTicks);
  n = 0;
  // The release starts at the sustain level 0.4 and heads for 0, so 80 % is covered at 0.08.
  while (Out() > 0.2f * sustain && n < 100000) {
    Tick();
    ++n;
  }
  EXPECT_NEAR(n, releaseTicks, 1);
}

TEST_F(EnvelopeTest, PunchHoldsFullLevelThenDecays) {
  SetEg(2, 0.0f, 0.0f, 0.3f, 0.2f, 0.3f, 5);
  StartVoice(0, 69, 1.0f);
  int n = 0;
  while (Out(2) < 1.0f && n < 1000) {
    Tick();
    ++n;
  }
  ASSERT_EQ(Stage(2), 5);
  for (int i = 0; i < 30; ++i) {
    Tick();
    ASSERT_EQ(Out(2), 1.0f) << "hold tick " << i;
  }
  // The hold lasts 30 ticks after the one that reached full level; the next tick changes to the
  // decay and already lowers the output.
  Tick();
  EXPECT_EQ(Stage(2), 1);
  EXPECT_LT(Out(2), 1.0f);
  Tick(50);
  EXPECT_LT(Out(2), 0.99f);
  EXPECT_GT(Out(2), 0.2f);
}

TEST_F(EnvelopeTest, PunchZeroFallsWithTheAttackCoefficient) {
  const float attack = 0.1f;
  // The settings lie far apart, about 3 ms for the attack and 40 s for the decay, so one tick is
  // enough to tell which coefficient the fall uses.
  SetEg(3, 0.0f, attack, 0.9f, 0.3f, 0.3f, 0);
  StartVoice(0, 69, 1.0f);
  int n = 0;
  while (Out(3) < 1.0f && n < 1000) {
    Tick();
    ++n;
  }
  ASSERT_EQ(Stage(3), 0);
  Tick();
  const float ca = FadeCoef(attack);
  // One step from 1.0 towards the sustain level 0.3 with the attack's coefficient, that is 1 - 0.7
  // * ca.
  EXPECT_NEAR(Out(3), 1.0f + (0.3f - 1.0f) * ca, 1e-5f);
  EXPECT_NEAR(Control(VC::kEgOutMinusSustain + 6).f, Out(3) - 0.3f, 1e-6f);
}

struct LfoTriggerCase {
  int Envelope, Lfo;
};

class LfoTriggerTest : public EnvelopeTest, public ::testing::WithParamInterface<LfoTriggerCase> {};

TEST_P(LfoTriggerTest, LfoTriggeredEnvelopeAlternatesAtEveryCycle) {
  const int eg = GetParam().Envelope, lfo = GetParam().Lfo;
  SetEg(eg, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 1);
  // Word 6 of the envelope's block selects the trigger; 3 to 6 stand for LFOs 1 to 4.
  Part(PartId::kEgFirst + PartId::kEgStride * eg + 6).i = 3 + lfo;  // trigger: the LFO
  for (int k = 0; k < 4; ++k) {
    Part(PartId::kLfo1Wave + PartId::kLfoStride * k).i = 0;
    // The other LFOs wrap at other times.
    Part(PartId::kLfo1Rate + PartId::kLfoStride * k).f = k == lfo ? 0.75f : 0.62f;  // about 23 ticks per cycle
  }
  // Starting in the released stage, the first wrap of the LFO has to start the envelope, and each
  // later change from 3 to another stage counts as a new start.
  Control(VC::kEgStage + 4 * eg).i = 3;  // released
  std::vector<int> starts;
  int lastStage = 3;
  for (int t = 0; t < 200; ++t) {
    Tick();
    int stage = Stage(eg);
    if (lastStage == 3 && stage != 3) starts.push_back(t);
    lastStage = stage;
    for (int k = 0; k < 4; ++k) {
      if (k == eg) continue;
      ASSERT_NE(Stage(k), 3) << "envelope " << k + 1 << " has no LFO trigger";
    }
  }
  ASSERT_GE(starts.size(), 3u);
  const int cycle = static_cast<int>(std::ceil(16777216.0 / Control(VC::kLfoRate + lfo).i));
  // A new start every second LFO cycle, release in between.
  EXPECT_NEAR(starts[1] - starts[0], 2 * cycle, 1);
}

// The pairs 1, 2 and 2, 1 would fail if envelope and LFO numbers were mixed up somewhere.
INSTANTIATE_TEST_SUITE_P(EnvelopeByLfo, LfoTriggerTest,
                         ::testing::Values(LfoTriggerCase{0, 0}, LfoTriggerCase{1, 2}, LfoTriggerCase{2, 1},
                                           LfoTriggerCase{3, 3}));

class MegTest : public ControlTickFixture {
 protected:
  // MEG 1 with points (time, level, slope).
  void SetMeg(int count, int loopStart, int loopEnd, const std::vector<float>& times,
              const std::vector<float>& levels, float slope = 0.0f) {
    Part(PartId::kMegCount).f = static_cast<float>(count);
    Part(PartId::kMegLoopStart).f = static_cast<float>(loopStart);
    Part(PartId::kMegLoopEnd).f = static_cast<float>(loopEnd);
    // levels needs at least as many entries as times. Points past the end of times keep what the
    // part record already holds.
    for (size_t i = 0; i < times.size(); ++i) {
      Part(PartId::kMegTimes + static_cast<int>(i)).f = times[i];
      Part(PartId::kMegLevels + static_cast<int>(i)).f = levels[i];
      Part(PartId::kMegSlopes + static_cast<int>(i)).f = slope;
    }
    Part(PartId::kMegLoopSlope).f = slope;
  }
  float Lane(int k = 0) { return Control(VC::kLaneOut + 4 * k).f; }
  // Rounds down, so tests that must get past a point add a tick or two.
  int TicksOf(double seconds) { return static_cast<int>(seconds * 1000.0 / TickMs()); }
};

TEST_F(MegTest, LoopsWhileHeldAndReleasesAtKeyUp) {
  // Times count from the start of the group and are not segment lengths: the last segment, from
  // 0.2 to 0.5, takes 0.3 seconds.
  SetMeg(4, 0, 2, {0.0f, 0.1f, 0.2f, 0.5f}, {0.0f, 1.0f, 0.2f, 0.0f});
  StartVoice(0, 69, 1.0f);
  int peaks = 0;
  float prev = 0.0f, prev2 = 0.0f;
  for (int t = 0; t < TicksOf(1.0); ++t) {
    Tick();
    float out = Lane();
    ASSERT_GE(out, 0.0f);
    ASSERT_LE(out, 1.0f);
    // The previous output counts as a peak if it rose and then did not rise further; the 0.9 limit
    // leaves out small bumps. Peaks are expected near 0.1, 0.3, 0.5, 0.7 and 0.9 seconds.
    if (prev > prev2 && prev >= out && prev > 0.9f) ++peaks;
    prev2 = prev;
    prev = out;
  }
  // 0.1 s up, then 0.1 s down / 0.1 s up loops: about five peaks in a second.
  EXPECT_GE(peaks, 4);
  EXPECT_LE(Control(VC::kMegIndex).i, 2);
  ReleaseVoice(0);
  Tick();
  // Key up leaves the loop on the next tick and heads for the point after the loop end.
  EXPECT_EQ(Control(VC::kMegIndex).i, 3);
  Tick(TicksOf(0.3) + 2);
  EXPECT_NEAR(Lane(), 0.0f, 1e-3f);
  Tick(5);
  EXPECT_EQ(Control(VC::kMegIndex).i, 4);  // stopped at the last point
  EXPECT_NEAR(Lane(), 0.0f, 1e-6f);
  // The velocity-scaled copy.
  EXPECT_NEAR(Control(VC::kLaneVelocity).f, Lane() * 1.0f, 1e-7f);
}

TEST_F(MegTest, SustainPedalKeepsTheLoopGoing) {
  SetMeg(4, 0, 2, {0.0f, 0.1f, 0.2f, 0.5f}, {0.0f, 1.0f, 0.2f, 0.0f});
  StartVoice(0, 69, 1.0f);
  Tick(10);
  engine->PartSustain[0] = 1;
  // The key is let go by writing the word directly while the pedal is down, so only the pedal
  // keeps the loop running. Once it is lifted, a single tick moves on to point 3.
  Control(VC::kKeyHeld).i = 0;
  Tick(TicksOf(0.6));
  EXPECT_LE(Control(VC::kMegIndex).i, 2);
  engine->PartSustain[0] = 0;
  Tick();
  EXPECT_EQ(Control(VC::kMegIndex).i, 3);
}

class MegSlopeTest : public MegTest, public ::testing::WithParamInterface<float> {};

TEST_P(MegSlopeTest, SegmentIsFiniteMonotoneAndReachesItsLevel) {
  const float slope = GetParam();
  SetMeg(3, 0, 1, {0.0f, 0.2f, 0.4f}, {0.0f, 1.0f, 0.0f}, slope);
  StartVoice(0, 69, 1.0f);
  Tick();  // starts segment 1
  const int n = TicksOf(0.2);
  float last = Lane();
  for (int t = 1; t <= n; ++t) {
    Tick();
    float out = Lane();
    ASSERT_TRUE(std::isfinite(out));
    // The small allowance is for float rounding only; the curve must not turn back at any slope.
    ASSERT_GE(out, last - 1e-6f) << "tick " << t;
    for (int w = 247; w <= 249; ++w) ASSERT_TRUE(std::isfinite(Control(w).f));
    last = out;
  }
  EXPECT_NEAR(last, 1.0f, 0.02f);
  // The next segment falls back to 0 along the same kind of curve.
  for (int t = 1; t <= n; ++t) {
    Tick();
    float out = Lane();
    ASSERT_TRUE(std::isfinite(out));
    ASSERT_LE(out, last + 1e-6f) << "falling tick " << t;
    last = out;
  }
  EXPECT_NEAR(last, 0.0f, 0.02f);
}

// -0.1 is where the curve's base 20^(10 c^3 + 0.01) is exactly 1.
INSTANTIATE_TEST_SUITE_P(Slopes, MegSlopeTest,
                         ::testing::Values(-1.0f, -0.7f, -0.3f, -0.1f, -0.0999f, -0.1001f, 0.0f, 0.2f, 0.6f, 1.0f));

TEST_F(MegTest, LinearSegmentAtTheSingularSlopeIsAStraightLine) {
  // 10 * (-0.1)^3 + 0.01 is 0 and 20^0 is 1. With base 1 an exponential curve has no bend left, so
  // half the segment's ticks must give half the level.
  SetMeg(3, 0, 1, {0.0f, 0.2f, 0.4f}, {0.0f, 1.0f, 0.0f}, -0.1f);
  StartVoice(0, 69, 1.0f);
  Tick();
  const int n = TicksOf(0.2);
  Tick(n / 2);
  EXPECT_NEAR(Lane(), 0.5f, 0.01f);
}

TEST_F(MegTest, PointCountAndLoopPointsAreClampedWhereRead) {
  // A count of 200 reads as 64, a loop end of 90 as 63: no time beyond the 64 points is read.
  std::vector<float> times(64), levels(64);
  // The 64 points end at 0.63 seconds, so the 1.5 second run goes well past the last one.
  for (int i = 0; i < 64; ++i) {
    times[i] = 0.01f * i;
    levels[i] = (i % 2) ? 1.0f : 0.0f;
  }
  SetMeg(200, 70, 90, times, levels);
  StartVoice(0, 69, 1.0f);
  Tick(TicksOf(1.5));
  EXPECT_LE(Control(VC::kMegIndex).i, 64);
  EXPECT_TRUE(std::isfinite(Lane()));
}

TEST_F(MegTest, LoopJumpPastTheLastPointStopsTheGroup) {
  SetMeg(3, 2, 2, {0.0f, 0.05f, 0.1f}, {0.0f, 1.0f, 0.6f});
  StartVoice(0, 69, 1.0f);
  Tick(TicksOf(0.3));
  // The last point is 2 and the loop leads from it back to itself, so the next point would be 3,
  // which equals the count. The group stops there and holds the last level, 0.6.
  EXPECT_EQ(Control(VC::kMegIndex).i, 3);
  EXPECT_NEAR(Lane(), 0.6f, 1e-6f);
  Tick(10);
  EXPECT_NEAR(Lane(), 0.6f, 1e-6f);
}

TEST_F(MegTest, ClockWrapKeepsTheSegmentTiming) {
  SetMeg(4, 0, 2, {0.0f, 0.1f, 0.2f, 0.5f}, {0.0f, 1.0f, 0.2f, 0.0f});
  StartVoice(0, 69, 1.0f);
  StartVoice(1, 69, 1.0f);
  // Voice 1's clock is about to wrap, as after some 100 minutes of a held note.
  Control(VC::kMegClock, 1).u = 0xFFFFF000u;
  // Clock and segment end move together, so voice 1 stands where voice 0 does but passes through 0
  // after 4096 clock units. Voice 0, which does not wrap, is the reference at every tick.
  Control(VC::kMegEnd, 1).u = 0xFFFFF000u;
  for (int t = 0; t < TicksOf(1.0); ++t) {
    Tick();
    ASSERT_NEAR(Lane(0), Control(VC::kLaneOut, 1).f, 1e-6f) << "tick " << t;
  }
}

TEST_F(MegTest, OwnTimingLaneRunsItsOwnGroup) {
  SetMeg(3, 0, 1, {0.0f, 10.0f, 20.0f}, {0.0f, 1.0f, 0.0f});
  // MEG 2 on its own timing: 3 points, fast rise.
  Part(PartId::kMegOwnTiming).f = 1.0f;
  Part(PartId::kMegOwnTiming + 2).f = 3.0f;
  Part(PartId::kMegOwnTiming + 4).f = 0.0f;
  Part(PartId::kMegOwnTiming + 5).f = 1.0f;
  Part(PartId::kMegOwnTimes + 1).f = 0.05f;
  Part(PartId::kMegOwnTimes + 2).f = 0.1f;
  // Lane 1's levels start 128 words after lane 0's; this is its point 1.
  Part(PartId::kMegLevels + 128 + 1).f = 1.0f;
  StartVoice(0, 69, 1.0f);
  Tick(TicksOf(0.05) + 1);
  EXPECT_GT(Lane(1), 0.95f);
  // MEG 1 takes 10 seconds to rise and has hardly moved after 0.05 seconds. A lane 1 that followed
  // MEG 1's timing would be just as low.
  EXPECT_LT(Lane(0), 0.05f);
}

TEST_F(ControlTickFixture, TerrainFilterGetsItsSetsOnlyWhileItsModuleRuns) {
  // A set bit in the mask switches its module off, so the filter must not get the new sets until
  // the mask is 0.
  Part(PartId::kModuleMask).u = kModuleTerrain;
  Part(PartId::kTerrainSetA).i = 3;
  Part(PartId::kTerrainSetB).i = 7;
  Tick();
  EXPECT_NE(engine->TerrainFilters[0]->SetA, 3);
  Part(PartId::kModuleMask).u = 0;
  Tick();
  EXPECT_EQ(engine->TerrainFilters[0]->SetA, 3);
  EXPECT_EQ(engine->TerrainFilters[0]->SetB, 7);
}

// Oscillator k plays samples, its layer mix following velocity squared; the
// other two play wave tables and get no layer mix.
class SampleLayerTest : public ControlTickFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SampleLayerTest, SampleLayerMixFollowsItsMorphSource) {
  const int osc = GetParam();
  const int tables[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};
  for (int k = 0; k < 3; ++k) Part(tables[k]).i = k == osc ? kSampleModeTable : 1000;
  Part(PartId::kSampleMorphSource + osc).i = 0;  // velocity
  Part(PartId::kSampleMorphCurve + osc).f = 2.0f;
  StartVoice(0, 69, 0.5f);
  for (int k = 0; k < 3; ++k) Signal(VS::kSampleLayerMix + 2 * k).f = 0.05f;
  Tick();
  // Each oscillator has two words, the mix and its step. Velocity 0.5 with curve 2 gives a goal of
  // 0.25, and the step is a thirty-second of the way there from 0.05, which is 0.00625.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Signal(VS::kSampleLayerMix + 2 * k + 1).f, k == osc ? (0.25f - 0.05f) / 32.0f : 0.0f) << "osc " << k + 1;
  // Its module switched off, the oscillator gets no layer mix either.
  Signal(VS::kSampleLayerMix + 2 * osc + 1).f = 0.0f;
  Part(PartId::kModuleMask).u = 1u << osc;
  Tick();
  EXPECT_EQ(Signal(VS::kSampleLayerMix + 2 * osc + 1).f, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Oscillators, SampleLayerTest, ::testing::Values(0, 1, 2));

TEST_F(ControlTickFixture, DerivedSourcesCombineTheirInputs) {
  Part(PartId::kLfo1Wave).i = 3;
  Part(PartId::kLfo1Rate + 4).f = 0.5f;
  Part(PartId::kLfo1Wave + 4).i = 0;
  Part(PartId::kModWheel).f = 0.5f;
  // Value and target are both 0.5, so the wheel stays there through all 40 ticks and the products
  // below can use a plain 0.5.
  Target(PartId::kModWheel) = 0.5f;
  StartVoice(0, 69, 0.5f);
  Tick(40);
  EXPECT_NEAR(Control(VC::kEg1xVelocity).f, Control(VC::kEgOut).f * 0.5f, 1e-7f);
  EXPECT_NEAR(Control(VC::kEg2xLfo1).f, Control(VC::kEgOut + 2).f * Control(VC::kLfoScaled).f, 1e-7f);
  EXPECT_NEAR(Control(VC::kLfo2xModWheel).f, Control(VC::kLfoScaled + 1).f * 0.5f, 1e-6f);
  EXPECT_NEAR(Control(VC::kLfo1xVelocity).f, Control(VC::kLfoScaled).f * 0.5f, 1e-7f);
}

}  // namespace
