#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/control_curves.h"
#include "engine/control_tick_fixture.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tables/tl_waves.h"
#include "platform/fpu.h"
#include "platform/numeric.h"

namespace {

class RampsTest : public ControlTickFixture {
 protected:
  // What the render does to a float value word over one block: add its step
  // once per rendered sample.
  void RunFloatRamp(int word, int samples) {
    for (int i = 0; i < samples; ++i) Signal(word).f += Signal(word + 1).f;
  }
  void RunIntRamp(int word, int samples) {
    for (int i = 0; i < samples; ++i) Signal(word).i += Signal(word + 1).i;
  }
};

TEST_F(RampsTest, FloatValuesReachTheirTargetsOverOneBlock) {
  Target(20) = 0.7f;  // amp volume
  Target(21) = 0.25f;  // pan
  Target(7) = 0.9f;   // mixer input 1
  Target(15) = 0.4f;  // shaper level
  Target(62) = 0.5f;  // overdrive
  Tick();
  const int words[] = {VS::kAmpLevel, VS::kAmpPan, VS::kMixerGain1, VS::kShaperDrive, VS::kAmpDrive};
  const float targets[] = {0.7f, 0.25f, 0.9f, 0.4f, 0.5f * 2048.0f};
  for (int i = 0; i < 5; ++i) {
    RunFloatRamp(words[i], 32);
    EXPECT_NEAR(Signal(words[i]).f, targets[i], std::fabs(targets[i]) * 1e-5f) << words[i];
  }
}

// Every float ramp of the set-up, as the render reads it: the value word,
// its step word, the control word of its target and the target's scale (the
// drives are kept in the shaper tables' scale; the FM depths have a floor).
struct FloatRampCase {
  int Value, Step, Target;
  float Scale;
  bool Floor;  // the target is at least 1e-13 (NaN counts as below)
};
std::vector<FloatRampCase> AllFloatRamps() {
  std::vector<FloatRampCase> ramps = {
      {VS::kOsc2FmDepth, VS::kOsc2FmDepth + 1, VC::kOsc2FmIndex, 5.093066f, true},
      {VS::kOsc3FmDepth, VS::kOsc3FmDepth + 1, VC::kOsc3FmIndex, 5.093066f, true},
      {VS::kShaperDrive, VS::kShaperDrive + 1, VC::kShaperLevel, 1.0f, false},
      {VS::kWaveguideGainA, VS::kWaveguideGainA + 1, VC::kWaveguideLevel, 1.0f, false},
      {VS::kWaveguideDamping, VS::kWaveguideDamping + 1, VC::kWaveguideCutoff, 1.0f, false},
      {VS::kWaveguideGainB, VS::kWaveguideGainB + 1, VC::kWaveguideFeedback, 1.0f, false},
      {VS::kFilter1Drive, VS::kFilter1Drive + 1, VC::kFilter1Drive, 2048.0f, false},
      {VS::kFilter1Aux, VS::kFilter1Aux + 1, VC::kFilter1Shift, 1.0f, false},
      {VS::kFilter2Drive, VS::kFilter2Drive + 1, VC::kFilter2Drive, 2048.0f, false},
      {VS::kFilter2Aux, VS::kFilter2Aux + 1, VC::kFilter2Shift, 1.0f, false},
      {VS::kSpectrumMorph, VS::kSpectrumMorph + 1, VC::kSpectrumMorph, 1.0f, false},
      {VS::kAmpCrossfade, VS::kAmpCrossfade + 1, VC::kAmpCrossfade, 1.0f, false},
      {VS::kAmpDrive, VS::kAmpDrive + 1, VC::kAmpOverdrive, 2048.0f, false},
      {VS::kAmpLevel, VS::kAmpLevel + 1, VC::kAmpVolume, 1.0f, false},
      {VS::kAmpPan, VS::kAmpPan + 1, VC::kAmpPan, 1.0f, false},
  };
  for (int i = 0; i < 5; ++i)
    ramps.push_back({VS::kMixerGain1 + 2 * i, VS::kMixerGain1 + 2 * i + 1, VC::kMixerLevel1 + i, 1.0f, false});
  for (int j = 0; j < 7; ++j) {
    ramps.push_back({VS::kFilter1Coef + 2 * j, VS::kFilter1Coef + 2 * j + 1, VC::kFilter1Targets + j, 1.0f, false});
    ramps.push_back({VS::kFilter2Coef + 2 * j, VS::kFilter2Coef + 2 * j + 1, VC::kFilter2Targets + j, 1.0f, false});
  }
  const int sources[12] = {VC::kLaneOut,     VC::kLaneOut + 4, VC::kLaneOut + 8, VC::kLaneOut + 12,
                           VC::kEgOut,       VC::kEgOut + 2,   VC::kEgOut + 4,   VC::kEgOut + 6,
                           VC::kLfoScaled,   VC::kLfoScaled + 1, VC::kLfoScaled + 2, VC::kLfoScaled + 3};
  for (int i = 0; i < 12; ++i) ramps.push_back({VS::kRamps + i, VS::kRampSteps + i, sources[i], 1.0f, false});
  return ramps;
}

// Bit patterns a value or a target may hold: the awkward ones (NaNs quiet,
// signalling and negative, infinities, zeros, subnormals, extremes, the FM
// floor) and ordinary numbers of every size.
uint32_t RampTestBits(std::mt19937& random) {
  static constexpr uint32_t kAwkward[] = {0x7FC00000u, 0x7FA00001u, 0xFFC12345u, 0x7F800000u, 0xFF800000u,
                                          0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu,
                                          0xFF7FFFFFu, 0x29E12E13u /* 1e-13 */, 0x3F800000u};
  const uint32_t pick = random() % 4;
  if (pick == 0) return kAwkward[random() % std::size(kAwkward)];
  if (pick == 1) return static_cast<uint32_t>(random());  // any bits
  float x = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
  return std::bit_cast<uint32_t>(x);
}

// Each step is (target x scale - value) x factor, rounded as one float
// operation at a time; the value words and the words between the ramps keep
// their bits. A filter's jump sets its values to the targets and its steps
// to a tiny constant. Checked with and without the render's flush-to-zero mode, for
// the block factors of decimation and a stored factor.
TEST_F(RampsTest, EveryFloatRampStepsFromItsValueToItsTarget) {
  const std::vector<FloatRampCase> ramps = AllFloatRamps();
  // Words beside the ramps that no module owns, and the module outputs
  // around the modulation ramps: the set-up must leave them alone.
  const int untouched[] = {39, 40, 61, 62, 83, 84, VS::kVcaOut, VS::kSpectrumSums};
  std::mt19937 random(18);
  const float factors[] = {1.0f / 32.0f, 1.0f / 16.0f, 1.0f / 8.0f, 0.3f};
  for (int round = 0; round < 400; ++round) {
    const float factor = factors[round % 4];
    Part(PartId::kRampStepFactor).f = factor;
    Part(PartId::kDecimationShift).i = round % 4 == 3 ? 0 : round % 4;
    for (const FloatRampCase& r : ramps) {
      Control(r.Target).u = RampTestBits(random);
      Signal(r.Value).u = RampTestBits(random);
      Signal(r.Step).u = RampTestBits(random);
    }
    for (int w : untouched) Signal(w).u = RampTestBits(random);
    // Every third round both filters jump (the request stored as an integer
    // and as a float): their coefficients and levels take the targets at once.
    const bool jump = round % 3 == 2;
    Control(VC::kFilter1Jump).i = jump ? 1 : 0;
    Control(VC::kFilter2Jump).f = jump ? 1.0f : 0.0f;
    std::vector<uint32_t> before(kVoiceSignalWords);
    for (int w = 0; w < kVoiceSignalWords; ++w) before[w] = Signal(w).u;
    const bool renderMode = round % 2 == 1;
    const uint32_t fpu = renderMode ? FpuEnterRenderMode() : 0;
    engine->SetupRamps();
    // The plain computation, in the same mode.
    std::vector<uint32_t> expected(ramps.size());
    for (size_t i = 0; i < ramps.size(); ++i) {
      const FloatRampCase& r = ramps[i];
      float target = Control(r.Target).f;
      if (r.Floor) target = target > 1e-13f ? target : 1e-13f;
      const volatile float scaled = r.Scale == 1.0f ? target : target * r.Scale;
      const volatile float difference = scaled - std::bit_cast<float>(before[r.Value]);
      expected[i] = std::bit_cast<uint32_t>(difference * factor);
    }
    if (renderMode) FpuRestore(fpu);
    for (size_t i = 0; i < ramps.size(); ++i) {
      const FloatRampCase& r = ramps[i];
      const bool jumped = jump && ((r.Target >= VC::kFilter1Targets && r.Target < VC::kFilter1Targets + 7) ||
                                   (r.Target >= VC::kFilter2Targets && r.Target < VC::kFilter2Targets + 7));
      const uint32_t step = jumped ? std::bit_cast<uint32_t>(1e-13f) : expected[i];
      const uint32_t value = jumped ? Control(r.Target).u : before[r.Value];
      ASSERT_EQ(Signal(r.Step).u, step) << "round " << round << ", step word " << r.Step;
      ASSERT_EQ(Signal(r.Value).u, value) << "round " << round << ", value word " << r.Value;
    }
    ASSERT_EQ(Control(VC::kFilter1Jump).u, 0u);
    ASSERT_EQ(Control(VC::kFilter2Jump).u, 0u);
    for (int w : untouched) ASSERT_EQ(Signal(w).u, before[w]) << "round " << round << ", word " << w;
  }
}

TEST_F(RampsTest, DecimationSpreadsTheStepsOverFewerSamples) {
  Part(PartId::kDecimationShift).i = 2;
  Part(PartId::kRampStepFactor).f = 4.0f / 32.0f;
  Target(20) = 0.5f;
  Tick();
  RunFloatRamp(VS::kAmpLevel, 8);
  EXPECT_NEAR(Signal(VS::kAmpLevel).f, 0.5f, 1e-6f);
  RunIntRamp(VS::kOsc1Increment, 8);
  EXPECT_NEAR(Signal(VS::kOsc1Increment).i, Control(VC::kOsc1Pitch).i, 8);
}

TEST_F(RampsTest, IncrementsStepByShiftsAndPulseWidthIsClamped) {
  Tick();
  const int32_t inc = Control(VC::kOsc1Pitch).i;
  EXPECT_EQ(Signal(VS::kOsc1Increment + 1).i, inc >> 5);
  RunIntRamp(VS::kOsc1Increment, 32);
  EXPECT_NEAR(Signal(VS::kOsc1Increment).i, inc, 32);
  // Wave modulation -1 would be a 0 % pulse: held at 1 %.
  Target(1) = -1.0f;
  engine->Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
  Tick();
  RunIntRamp(VS::kOsc1PulseOffset, 32);
  EXPECT_NEAR(Signal(VS::kOsc1PulseOffset).i, 335544, 32);
}

// The pulse offset is the wave modulation in phase units rounded to the
// nearest unit (ties to even) and held to 1-99 % of a cycle; NaN counts as 0.
TEST_F(RampsTest, PulseOffsetRoundsAndHoldsLikeTheLibrary) {
  const float inputs[] = {std::nanf(""), -std::nanf(""), -INFINITY,    -2147483648.0f, -5.0f,         0.0f,
                          335543.5f,     335544.0f,      335544.5f,    335545.0f,      1000000.5f,    1000001.5f,
                          2.5e7f,        33218884.0f,    33218885.0f,  33218886.0f,    33218888.0f,   2147483520.0f,
                          2147483648.0f, 1e10f,          INFINITY};
  for (float x : inputs) {
    const int32_t expected = std::clamp(RoundToInt(x), 335544, 33218886);
    // The step over 32 samples pins the offset: from expected - 32 it is 1,
    // from expected - 31 it is 0.
    for (int below : {32, 31}) {
      Control(VC::kOsc1WaveMod).f = x;
      Signal(VS::kOsc1PulseOffset).i = expected - below;
      engine->SetupRamps();
      EXPECT_EQ(Signal(VS::kOsc1PulseOffset + 1).i, below == 32 ? 1 : 0) << x;
    }
  }
}

TEST_F(RampsTest, FmDepthNeverFallsBelowTheFloor) {
  Target(4) = 0.0f;
  Target(6) = 0.5f;
  Tick();
  RunFloatRamp(VS::kOsc2FmDepth, 32);
  RunFloatRamp(VS::kOsc3FmDepth, 32);
  EXPECT_NEAR(Signal(VS::kOsc2FmDepth).f, 1e-13f * 5.093066f, 1e-15f);
  EXPECT_NEAR(Signal(VS::kOsc3FmDepth).f, 0.5f * 16777216.0f * 5.093066f, 100.0f);
}

TEST_F(RampsTest, OscillatorTableFollowsTheLevelForItsIncrement) {
  Part(PartId::kOsc1Table).u = 1000;
  Part(PartId::kOsc2Table).u = kSampleModeTable;
  Part(PartId::kOsc3Table).u = 0;
  Signal(VS::kOsc1Table + 1).u = 1234;
  Signal(VS::kOsc1Table + 2).u = 1234;
  Tick();
  EXPECT_EQ(Signal(VS::kOsc1Table).u,
            1000u + CTLWaves::LevelForIncrement(static_cast<uint32_t>(Control(VC::kOsc1Pitch).i)));
  // No table from the sample-mode marker or from an empty selector.
  EXPECT_EQ(Signal(VS::kOsc1Table + 1).u, 0u);
  EXPECT_EQ(Signal(VS::kOsc1Table + 2).u, 0u);
}

TEST_F(RampsTest, FilterJumpTakesTheTargetsAtOnce) {
  Target(16) = 0.6f;
  Control(VC::kFilter1Jump).i = 2;
  Control(VC::kFilter2Jump).i = 1;
  Tick();
  EXPECT_EQ(Control(VC::kFilter1Jump).i, 0);
  EXPECT_EQ(Control(VC::kFilter2Jump).i, 0);
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(Signal(VS::kFilter1Coef + 2 * j).f, Control(VC::kFilter1Targets + j).f) << j;
    EXPECT_FLOAT_EQ(Signal(VS::kFilter1Coef + 2 * j + 1).f, 1e-13f) << j;
    EXPECT_EQ(Signal(VS::kFilter2Coef + 2 * j).f, Control(VC::kFilter2Targets + j).f) << j;
  }
  EXPECT_EQ(Signal(VS::kFilter1Level).f, 1.0f);
  // The captured cutoff was used at once, not approached from 0.
  EXPECT_NEAR(Control(VC::kFilter1Smoothed).f, 0.6f, 1e-6f);
  // Without a jump the coefficients ramp.
  Target(16) = 0.2f;
  Tick();
  EXPECT_NE(Signal(VS::kFilter1Coef + 1).f, 1e-13f);
}

TEST_F(RampsTest, StartCountdownClearsStatesAndHoldsTheVoiceSilent) {
  Target(20) = 0.9f;
  for (int w = VS::kFilter1State; w <= 145; ++w) Signal(w).f = 0.3f;
  Signal(VS::kFilter1Out).f = 0.3f;
  Signal(VS::kAmpDcState).f = 0.3f;
  Signal(VS::kStartCountdown).i = 2;
  Tick();
  for (int w = VS::kFilter1State; w <= 145; ++w) EXPECT_EQ(Signal(w).f, 0.0f) << w;
  EXPECT_EQ(Signal(VS::kFilter1Out).f, 0.0f);
  EXPECT_EQ(Signal(VS::kAmpDcState).f, 0.0f);
  EXPECT_EQ(Signal(VS::kStartCountdown).i, 0);
  RunFloatRamp(VS::kAmpLevel, 32);
  EXPECT_NEAR(Signal(VS::kAmpLevel).f, 1e-5f, 1e-7f);
  Tick();
  RunFloatRamp(VS::kAmpLevel, 32);
  EXPECT_NEAR(Signal(VS::kAmpLevel).f, 0.9f, 1e-5f);
}

TEST_F(RampsTest, RampsCarryTheEnvelopeAndLfoSources) {
  Part(PartId::kLfo1Wave).i = 3;
  Part(PartId::kLfo1Rate).f = 0.5f;
  Tick(5);
  const int sources[12] = {246, 250, 254, 258, 81, 83, 85, 87, 89, 90, 91, 92};
  for (int i = 0; i < 12; ++i) {
    for (int s = 0; s < 32; ++s) Signal(VS::kRamps + i).f += Signal(VS::kRampSteps + i).f;
    EXPECT_NEAR(Signal(VS::kRamps + i).f, Control(sources[i]).f, 1e-5f) << i;
  }
}

// The waveguide loop of the render: read D back, fractional allpass, one-zero
// loop filter, the output fed back into the line.
std::vector<float> RunWaveguide(int delay, float allpass, float damping, float feedback, int samples) {
  std::vector<float> line(2048, 0.0f), out(samples);
  float last = 0.0f, allpassOut = 0.0f, loop = 0.0f;
  int write = 0;
  for (int n = 0; n < samples; ++n) {
    float r = line[(write - delay) & 2047];
    float a = last;
    last = r;
    float y = a + (r - allpassOut) * allpass;
    allpassOut = y;
    float o = y * (1.0f - damping) + loop * damping;
    loop = y;
    out[n] = o;
    line[write] = (n == 0 ? 1.0f : 0.0f) + o * feedback;
    write = (write + 1) & 2047;
  }
  return out;
}

// Period in samples by the strongest autocorrelation peak, refined by a parabola.
double MeasurePeriod(const std::vector<float>& x, double expected) {
  const int from = static_cast<int>(expected * 0.7), to = static_cast<int>(expected * 1.3) + 2;
  auto corr = [&](int lag) {
    double s = 0;
    for (size_t i = 0; i + lag < x.size(); ++i) s += x[i] * x[i + lag];
    return s;
  };
  int best = from;
  double bestValue = -1e300;
  for (int lag = from; lag <= to; ++lag) {
    double c = corr(lag);
    if (c > bestValue) {
      bestValue = c;
      best = lag;
    }
  }
  double l = corr(best - 1), c = corr(best), r = corr(best + 1);
  double denom = l - 2 * c + r;
  return denom != 0 ? best + 0.5 * (l - r) / denom : best;
}

TEST_F(RampsTest, WaveguideResonatesAtItsPeriod) {
  for (int key : {33, 45, 57, 69, 81, 93}) {
    for (float damping : {0.2f, 0.5f, 0.8f}) {
      StartVoice(0, key, 1.0f);
      Part(PartId::kWaveguidePitchA).f = 0.0f;
      Part(PartId::kWaveguideKeyTrack).f = 1.0f;
      Part(PartId::kGlideCoef).f = 1.0f;
      Target(13) = damping;
      engine->Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
      Tick();
      const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
      const double expected = 44100.0 / hz;
      auto out = RunWaveguide(Signal(VS::kWaveguideDelay).i, Signal(VS::kWaveguideAllpass).f, damping, 0.999f,
                              static_cast<int>(expected * 12));
      double period = MeasurePeriod(out, expected);
      EXPECT_NEAR(period, expected, expected * 0.004) << "key " << key << " damping " << damping;
      EXPECT_GE(Signal(VS::kWaveguideDelay).i, 1);
      EXPECT_LT(std::fabs(Signal(VS::kWaveguideAllpass).f), 1.0f);
    }
  }
}

// The waveguide's read distance and allpass against the plain computation
// over awkward pitches and cutoffs: the period curve at the pitch plus half
// a sample, less the damping; the whole samples of that less half a sample
// held to 1..2047; the rest as the allpass's fractional delay.
TEST_F(RampsTest, WaveguideLoopFollowsThePlainComputationOfItsPeriod) {
  const float pitches[] = {std::nanf(""), -INFINITY, -1.0f, -0.0f, 0.0f, 1e-6f, 0.05f, 0.3f, 0.5f, 0.999f, 1.0f,
                           1.5f, INFINITY};
  const float cutoffs[] = {std::nanf(""), -1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 3.0f};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    engine->TickCacheOn = round % 3 != 0;
    const float pitch = round < 104 ? pitches[round % std::size(pitches)]
                                    : std::uniform_real_distribution<float>(-0.1f, 1.1f)(random);
    const float cutoff = cutoffs[(round / std::size(pitches)) % std::size(cutoffs)];
    for (int again = 0; again < 2; ++again) {  // the second time from the kept period
      Control(VC::kWaveguidePitch).f = pitch;
      Control(VC::kPitchModCell).f = round % 2 == 0 ? 0.0f : 0.01f;
      Control(VC::kWaveguideCutoff).f = cutoff;
      engine->SetupRamps();
      const volatile float moved = pitch + Control(VC::kPitchModCell).f;
      const volatile float period = Curve4096(gParameterCurves.PeriodCurve, moved) + 0.5f;
      const volatile float loop = period - Clamp(cutoff, 0.0f, 1.0f);
      const int32_t delay = Clamp(TruncToInt(loop - 0.5f), 1, 2047);
      const float fraction = Clamp(loop - static_cast<float>(delay), 0.0f, 1.5f);
      const volatile float allpass = (1.0f - fraction) / (1.0f + fraction);
      ASSERT_EQ(Signal(VS::kWaveguideDelay).i, delay) << "round " << round;
      ASSERT_EQ(Signal(VS::kWaveguideAllpass).u, std::bit_cast<uint32_t>(static_cast<float>(allpass)))
          << "round " << round;
    }
  }
}

TEST_F(RampsTest, SpectrumLayersUseTheirModeAndPitch) {
  Part(PartId::kSpectrumMode).i = 4;
  Part(PartId::kSpectrumTablesA).u = 5000;
  Part(PartId::kSpectrumTablesB).u = 6000;
  Part(PartId::kSpectrumKeyTrack).f = 1.0f;
  // Layer 1 at the bottom of band 20 plus a quarter band: pitch 0.4375 + 20.25/128.
  const float pitch = 0.4375f + 20.25f / 128.0f;
  Part(PartId::kSpectrumPitchA).f = pitch - kTuneAt440;
  Target(64) = 0.0f;  // no detune
  Tick();
  EXPECT_EQ(Signal(VS::kSpectrumLayerMask).i, 15);
  EXPECT_NEAR(Control(VC::kLayerIncrement).i,
              LookupCurve(gParameterCurves.RateCurve, 4096, (pitch)*4096.0f), 2.0f);
  // Layer 2 is an octave down in mode 4.
  EXPECT_NEAR(static_cast<double>(Control(VC::kLayerIncrement + 1).i) / Control(VC::kLayerIncrement).i, 0.5, 1e-3);
  EngineWord* layer = &Signal(VS::kSpectrumLayer);
  Tick(40);
  EXPECT_EQ(layer[VS::kLayerLowerTable].i, 20);
  EXPECT_EQ(layer[VS::kLayerUpperTable].i, 21);
  EXPECT_EQ(layer[VS::kLayerTableALow].u, 5020u);
  EXPECT_EQ(layer[VS::kLayerTableAHigh].u, 5021u);
  EXPECT_EQ(layer[VS::kLayerTableBLow].u, 6020u);
  // Layer 2, an octave (8 bands) lower.
  EXPECT_EQ(layer[VS::kSpectrumLayerWords + VS::kLayerLowerTable].i, 12);
}

// Each spectrum layer's increment, table and first move against the plain
// computation of its pitch, over awkward pitches and spectrum values: the
// increment is the rate curve at the pitch, rounded; a fresh layer starts
// on the table its shifted pitch names and moves towards the fraction
// within it. Kept increments give the same bits as fresh ones.
TEST_F(RampsTest, SpectrumLayersFollowThePlainComputationOfTheirPitch) {
  const float detuneFactors[6] = {0.51f, -0.51f, 0.0f, -1.01f, 0.71f, 0.3f};  // of mode 0, whose offsets are 0
  Part(PartId::kSpectrumMode).i = 0;
  Part(PartId::kSpectrumTablesA).u = 5000;
  Part(PartId::kSpectrumTablesB).u = 0;  // no second set: its words stay 0
  const float pitches[] = {std::nanf(""), -INFINITY, -1.0f, -0.0f, 0.0f, 0.2f, 0.4375f, 0.5f,
                           0.9375f, 0.99999f, 1.0f, 1.0001f, 2.0f, 1e30f, INFINITY};
  const float spectra[] = {-0.5f, 0.0f, 1e-14f, 0.25f, 0.5f, 1.0f, 1.5f};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    engine->TickCacheOn = round % 3 != 0;
    const float pitch = round < 60 ? pitches[round % std::size(pitches)]
                                   : std::uniform_real_distribution<float>(-0.3f, 1.3f)(random);
    const float spectrum1 = spectra[round % std::size(spectra)];
    const float spectrum2 = spectra[(round / 7) % std::size(spectra)];
    const float detune = round % 5 == 0 ? 0.0f : std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    const float factor = round % 2 == 0 ? 1.0f / 32.0f : 0.3f;
    Part(PartId::kRampStepFactor).f = factor;
    engine->Data.TickCounter = 0;  // the layers choose their moves in this tick
    for (int again = 0; again < 2; ++again) {  // the second time from the kept increments
      Control(VC::kSpectrumPitch).f = pitch;
      Control(VC::kPitchModCell).f = 0.0f;
      Control(VC::kSpectrumDetune).f = detune;
      Control(VC::kSpectrum1).f = spectrum1;
      Control(VC::kSpectrum2).f = spectrum2;
      for (int k = 0; k < 6; ++k) {
        EngineWord* layer = &Signal(VS::kSpectrumLayer + VS::kSpectrumLayerWords * k);
        for (int i = 0; i < VS::kSpectrumLayerWords; ++i) layer[i].u = 0;  // a fresh layer
      }
      engine->SetupRamps();
      for (int k = 0; k < 6; ++k) {
        const EngineWord* layer = &Signal(VS::kSpectrumLayer + VS::kSpectrumLayerWords * k);
        const volatile float layerPitch = detune * 0.0625f * detuneFactors[k] + 0.0f + pitch;
        const int32_t increment = RoundCurveIndex(Curve4096(gParameterCurves.RateCurve, layerPitch));
        ASSERT_EQ(Control(VC::kLayerIncrement + k).i, increment) << "round " << round << " layer " << k;
        ASSERT_EQ(layer[VS::kLayerIncrementStep].i, increment >> 5) << "round " << round << " layer " << k;
        const float spectrum = k < 3 ? Clamp(spectrum1, 0.0f, 1.0f)
                                     : (spectrum2 >= 1e-13f ? (spectrum2 <= 1.0f ? spectrum2 : 1.0f) : 1e-13f);
        const volatile float value = (layerPitch - 0.4375f + spectrum * 0.5f) * 16777216.0f;
        const int32_t bits = Clamp(TruncToInt(value), 0, 64 * (1 << 17) - 1);
        const int32_t table = (bits >> 17) & 63;
        const float fraction = static_cast<float>((bits >> 5) & 4095) / 4096.0f;
        ASSERT_EQ(layer[VS::kLayerLowerTable].i, table) << "round " << round << " layer " << k;
        ASSERT_EQ(layer[VS::kLayerUpperTable].i, std::min(table + 1, 63)) << "round " << round << " layer " << k;
        ASSERT_EQ(layer[VS::kLayerTableALow].u, 5000u + static_cast<uint32_t>(table));
        ASSERT_EQ(layer[VS::kLayerTableBLow].u, 0u);
        const volatile float half = 0.5f * factor;
        const float acceleration = fraction * half * half * 4.0f;
        ASSERT_EQ(std::bit_cast<uint32_t>(layer[VS::kLayerAcceleration].f), std::bit_cast<uint32_t>(acceleration))
            << "round " << round << " layer " << k;
      }
    }
  }
}

TEST_F(RampsTest, SpectrumLayerPositionGlidesThroughTheTables) {
  Part(PartId::kSpectrumTablesA).u = 5000;
  Part(PartId::kSpectrumTablesB).u = 6000;
  Part(PartId::kSpectrumPitchA).f = 0.4375f + 10.5f / 128.0f - kTuneAt440;
  Tick();
  EngineWord* layer = &Signal(VS::kSpectrumLayer);
  ASSERT_EQ(layer[VS::kLayerLowerTable].i, 10);
  // Simulate the render moving the position for a few ticks: it settles at the fraction.
  auto renderBlock = [&]() {
    for (int s = 0; s < 32; ++s) {
      layer[VS::kLayerSpeed].f += layer[VS::kLayerAcceleration].f;
      layer[VS::kLayerPosition].f += layer[VS::kLayerSpeed].f;
    }
  };
  for (int t = 0; t < 6; ++t) {
    renderBlock();
    Tick();
  }
  EXPECT_NEAR(layer[VS::kLayerPosition].f, 0.5f, 0.02f);
  // A jump of two bands steps through the neighbouring pair, never skipping a table.
  Part(PartId::kSpectrumPitchA).f = 0.4375f + 12.25f / 128.0f - kTuneAt440;
  engine->Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
  int lastLower = 10;
  for (int t = 0; t < 40; ++t) {
    renderBlock();
    Tick();
    int lower = layer[VS::kLayerLowerTable].i;
    EXPECT_LE(std::abs(lower - lastLower), 1);
    float pos = layer[VS::kLayerPosition].f;
    EXPECT_GE(pos, -0.05f);
    EXPECT_LE(pos, 1.05f);
    lastLower = lower;
  }
  EXPECT_EQ(layer[VS::kLayerLowerTable].i, 12);
  EXPECT_NEAR(layer[VS::kLayerPosition].f, 0.25f, 0.05f);
}

}  // namespace
