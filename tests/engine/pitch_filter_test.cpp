/*
 * Checks how the engine turns modulated control words into oscillator increments, crackle counts
 * and filter and formant coefficients. A test writes words through the fixture's Control, Part and
 * Signal accessors, runs UpdatePitch, often followed by UpdateFilterCoefficients, or a whole Tick,
 * and reads results from the same arrays. Stages overwrite some inputs in place, a float pitch
 * becoming an integer increment for instance, so a test that runs a stage again has to write such
 * inputs again first. Filter coefficients are judged either against the parameter curves or by
 * evaluating the transfer function they describe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/control_tick_fixture.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"

namespace {

// One cycle is 2^25 = 33554432 phase units and the increment is added per sample at 44100 Hz. 440
// Hz is therefore an increment of about 334783, and one unit is only about 0.0013 Hz, far below
// the tolerances used here.
double IncrementToHz(int32_t increment) { return increment * 44100.0 / 33554432.0; }

// Reads a 4096-step curve at a position given as a 0 to 1 fraction, so 0.5 looks up position 2048.
float L4096(const SegmentEntry* t, float u) { return LookupCurve(t, 4096, u * 4096.0f); }

class PitchFilterTest : public ControlTickFixture {
 protected:
  // Words the modulation step would leave, then the pitch and filter stages.
  void RunCoefficients() {
    engine->UpdatePitch();
    engine->UpdateFilterCoefficients();
  }
};

TEST_F(PitchFilterTest, KeyNoteAIncrementsAt440Hz) {
  Tick();
  EXPECT_NEAR(IncrementToHz(Control(VC::kOsc1Pitch).i), 440.0, 0.1);
  // Key 81 is 12 semitones above key 69, so with full key tracking the expected pitch is 440 *
  // 2^(12/12) = 880 Hz. The glide coefficient of 1 lets the single Tick below arrive there.
  StartVoice(0, 81, 1.0f);
  Part(PartId::kOsc1KeyTrack).f = 1.0f;
  Part(PartId::kGlideCoef).f = 1.0f;
  Tick();
  EXPECT_NEAR(IncrementToHz(Control(VC::kOsc1Pitch).i), 880.0, 0.2);
}

// The pitch word counts 1/16 per octave, so adding 0.0625 doubles a frequency. Oscillator 3 starts
// one octave lower and must end at 440 Hz, which shows that the modulation is added to each pitch
// and does not replace it.
TEST_F(PitchFilterTest, PitchModulationMovesEveryOscillator) {
  Control(VC::kOsc1Pitch).f = kTuneAt440;
  Control(VC::kOsc2Pitch).f = kTuneAt440;
  Control(VC::kOsc3Pitch).f = kTuneAt440 - 0.0625f;
  Control(VC::kPitchModCell).f = 0.0625f;  // one octave up
  RunCoefficients();
  EXPECT_NEAR(IncrementToHz(Control(VC::kOsc1Pitch).i), 880.0, 0.2);
  EXPECT_NEAR(IncrementToHz(Control(VC::kOsc2Pitch).i), 880.0, 0.2);
  EXPECT_NEAR(IncrementToHz(Control(VC::kOsc3Pitch).i), 440.0, 0.1);
}

// A set bit in the module mask switches the module off. Both words must then stay the floats
// written here; a conversion would leave an integer increment and a value in phase units instead.
TEST_F(PitchFilterTest, MaskedOscillatorKeepsItsPitchWord) {
  Part(PartId::kModuleMask).u = kModuleOsc2;
  Control(VC::kOsc2Pitch).f = 0.5f;
  Control(VC::kOsc2WaveMod).f = 0.25f;
  RunCoefficients();
  EXPECT_EQ(Control(VC::kOsc2Pitch).f, 0.5f);
  EXPECT_EQ(Control(VC::kOsc2WaveMod).f, 0.25f);
}

TEST_F(PitchFilterTest, WaveModulationAndFmIndexInPhaseUnits) {
  Control(VC::kOsc1Pitch).f = kTuneAt440;
  Control(VC::kOsc1WaveMod).f = 0.5f;
  Control(VC::kOsc2WaveMod).f = -0.5f;
  Control(VC::kOsc2FmIndex).f = 0.25f;
  Control(VC::kOsc3WaveMod).f = 0.3f;
  Control(VC::kOsc3FmIndex).f = 2.0f;
  RunCoefficients();
  EXPECT_FLOAT_EQ(Control(VC::kOsc1WaveMod).f, 1.5f * 16777216.0f);
  EXPECT_FLOAT_EQ(Control(VC::kOsc2WaveMod).f, 0.5f * 16777216.0f);
  EXPECT_FLOAT_EQ(Control(VC::kOsc2FmIndex).f, 0.25f * 16777216.0f);
  EXPECT_FLOAT_EQ(Control(VC::kOsc3WaveMod).f, 0.3f);  // not converted
  EXPECT_FLOAT_EQ(Control(VC::kOsc3FmIndex).f, 2.0f * 16777216.0f);
}

TEST_F(PitchFilterTest, CrackleCountsInHalfPeriods) {
  Control(VC::kOsc1Pitch).f = kTuneAt440;
  Control(VC::kOsc1WaveMod).f = 0.5f;
  RunCoefficients();
  // Read after the run, when the word holds the integer increment and no longer the float pitch.
  // At 440 Hz half a cycle is 2^24 / 334783 = 50 whole samples.
  const uint32_t inc = Control(VC::kOsc1Pitch).u;
  const uint32_t period = (1u << 24) / inc;
  // 384/512 is the 0.75 duty that wave modulation 0.5 gives, (0.5 + 1) / 2. With a period of 50
  // this is 19200 >> 9 = 37. The six entries are multiples of the already truncated values, so the
  // last threshold is 6 * 37 = 222, not 225.
  const uint32_t threshold = (period * 384u) >> 9;
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(Signal(VS::kCracklePeriods + k).u, (k + 1) * period);
    EXPECT_EQ(Signal(VS::kCrackleThresholds + k).u, (k + 1) * threshold);
  }
  EXPECT_FLOAT_EQ(Signal(VS::kCrackleOffset).f, 0.5f);
}

// The crackle period divides by the increment, so an increment of 0 has to skip that step. The
// marker 77 proves the period word was not written.
TEST_F(PitchFilterTest, PitchRoundingToZeroGivesNoIncrementAndNoCrackle) {
  Control(VC::kOsc1Pitch).f = 1.0f / 10000.0f;
  Signal(VS::kCracklePeriods).u = 77;
  RunCoefficients();
  EXPECT_EQ(Control(VC::kOsc1Pitch).i, 0);
  EXPECT_EQ(Signal(VS::kCracklePeriods).u, 77u);
  // Far out of range still gives a finite, bounded increment.
  Control(VC::kOsc1Pitch).f = 50.0f;
  // The increment is read as a signed integer, so a positive result also shows that the huge pitch
  // did not wrap into the sign bit.
  RunCoefficients();
  EXPECT_GT(Control(VC::kOsc1Pitch).i, 0);
  Control(VC::kOsc1Pitch).f = -50.0f;
  RunCoefficients();
  EXPECT_EQ(Control(VC::kOsc1Pitch).i, 0);
}

// A falling cutoff moves a tenth of the remaining distance per call: 1.0 to 0.9, then 0.9 to 0.81.
// A rising one is taken whole, so 0.95 is reached in one call.
TEST_F(PitchFilterTest, FallingCutoffFollowsByATenthRisingAtOnce) {
  Control(VC::kFilter1Smoothed).f = 1.0f;
  Control(VC::kFilter1Cutoff).f = 0.0f;
  engine->UpdatePitch();
  EXPECT_NEAR(Control(VC::kFilter1Cutoff).f, 0.9f, 1e-6f);
  // The call above wrote the smoothed 0.9 back into the cutoff word, so the request for 0 must be
  // made again.
  Control(VC::kFilter1Cutoff).f = 0.0f;
  engine->UpdatePitch();
  EXPECT_NEAR(Control(VC::kFilter1Cutoff).f, 0.81f, 1e-6f);
  Control(VC::kFilter1Cutoff).f = 0.95f;
  engine->UpdatePitch();
  EXPECT_NEAR(Control(VC::kFilter1Smoothed).f, 0.95f, 1e-6f);
}

// Resonance is held between 1e-13 and 1 and stored with its sign flipped, so 0 becomes -1e-13
// rather than zero and 3 becomes -1.
TEST_F(PitchFilterTest, ResonanceIsClampedAndNegated) {
  Control(VC::kFilter1Resonance).f = 0.0f;
  Control(VC::kFilter2Resonance).f = 3.0f;
  RunCoefficients();
  EXPECT_FLOAT_EQ(Control(VC::kFilter1Resonance).f, -1e-13f);
  EXPECT_FLOAT_EQ(Control(VC::kFilter2Resonance).f, -1.0f);
}

TEST_F(PitchFilterTest, TwelveDbLowpassCompensatesItsResonance) {
  Part(PartId::kFilter1Type).i = 4;
  Control(VC::kFilter1Resonance).f = 1.0f;
  Control(VC::kFilter1Cutoff).f = 0.0f;
  RunCoefficients();
  // Share of a ramp covered by one sample of a 32-sample block. The word after a ramped value
  // holds its step, here (target - 0) / 32.
  const float f = 1.0f / 32.0f;
  EXPECT_NEAR(Signal(VS::kFilter1Feedback + 1).f, -51.0f * 1024.0f * f, 0.01f);
  // Full resonance sets a feedback target of -51 * 1024, a step of -1632, and the level rises to 1
  // + 51 = 52 to match.
  EXPECT_NEAR(Control(VC::kFilter1Targets + 6).f, 52.0f, 1e-4f);
  // Selector 0 gives stage 2 no input, and the add selector passes stage 1's output on, so one
  // two-pole section makes the sound.
  EXPECT_EQ(Part(PartId::kFilter1Stage2Input).i, 0);
  EXPECT_EQ(Part(PartId::kFilter1Stage2Add).i, SignalSlot(VS::kFilter1State + 4));
  EXPECT_FLOAT_EQ(Part(PartId::kFilter1MidCoef1).f, 2.0f);
}

// 0.9 + 0.3 exceeds the range and is held at 1.0; adding the shift of 0.5 then meets the lower
// limit of 0.99. The first section reads its lowpass gain at the shifted cutoff and the second its
// highpass gain at the plain one.
TEST_F(PitchFilterTest, ShiftedCutoffStopsAt099AndCutoffAt1) {
  Part(PartId::kFilter2Type).i = 2;  // lowpass at the shifted cutoff
  Part(PartId::kCutoffOffset).f = 0.3f;
  Control(VC::kFilter2Cutoff).f = 0.9f;
  Control(VC::kFilter2Shift).f = 0.5f;
  RunCoefficients();
  EXPECT_FLOAT_EQ(Control(VC::kFilter2Cutoff).f, 1.0f);
  EXPECT_FLOAT_EQ(Control(VC::kFilter2Targets).f, L4096(gParameterCurves.Lp2Gain, 0.99f));
  EXPECT_FLOAT_EQ(Control(VC::kFilter2Targets + 3).f, L4096(gParameterCurves.Hp2Gain, 1.0f));
}

// Poles of w = x B0 + z1 A1 + z2 A2 are the roots of z^2 - A1 z - A2.
bool StableSection(float a1, float a2) { return std::fabs(a2) < 1.0f && std::fabs(a1) < 1.0f - a2 + 1e-6f; }

// Sweeps cutoffs inside and outside 0..1 with resonance and shift. Only UpdatePitch runs, so
// filter 1's coefficients must come from that stage. Type 8 is held to finite values alone.
TEST_F(PitchFilterTest, EveryTypeGivesFiniteStableCoefficientsAcrossTheRange) {
  const float cutoffs[] = {-0.5f, 0.0f, 0.001f, 0.25f, 0.5f, 0.75f, 0.999f, 1.0f, 3.0f};
  for (int type = 0; type <= 8; ++type) {
    for (float cutoff : cutoffs) {
      for (float reso : {0.0f, 0.5f, 1.0f}) {
        for (float shift : {0.0f, 0.2f, 1.0f}) {
          Part(PartId::kFilter1Type).i = type;
          // Starting the smoother at the cutoff keeps the slow fall from a previous, higher cutoff
          // out of this case.
          Control(VC::kFilter1Smoothed).f = cutoff;
          Control(VC::kFilter1Cutoff).f = cutoff;
          Control(VC::kFilter1Resonance).f = reso;
          Control(VC::kFilter1Shift).f = shift;
          // The step checked below is worked out from this value, so it starts from zero in every
          // case.
          Signal(VS::kFilter1Feedback).f = 0.0f;
          engine->UpdatePitch();
          const EngineWord* t = &Control(VC::kFilter1Targets);
          SCOPED_TRACE(::testing::Message() << "type " << type << " cutoff " << cutoff << " reso " << reso);
          for (int j = 0; j < 7; ++j) ASSERT_TRUE(std::isfinite(t[j].f)) << j;
          ASSERT_TRUE(std::isfinite(Signal(VS::kFilter1Feedback + 1).f));
          // Types up to 5 use two-pole sections, and types 4 and 5 only the first of them. Types 6
          // and 7 use one-pole stages 1 / (1 - a z^-1), which are stable without alternating in
          // sign when a lies in 0..1, with 1 excluded.
          if (type <= 5) {
            EXPECT_TRUE(StableSection(t[1].f, t[2].f)) << t[1].f << " " << t[2].f;
            if (type <= 3) {
              EXPECT_TRUE(StableSection(t[4].f, t[5].f)) << t[4].f << " " << t[5].f;
            }
            EXPECT_GT(t[0].f, 0.0f);
          } else if (type <= 7) {
            EXPECT_GE(t[1].f, 0.0f);
            EXPECT_LT(t[1].f, 1.0f);
            EXPECT_GE(t[4].f, 0.0f);
            EXPECT_LT(t[4].f, 1.0f);
            EXPECT_GT(t[0].f, 0.0f);
            EXPECT_LE(t[0].f, 1.0f);
          }
        }
      }
    }
  }
}

TEST_F(PitchFilterTest, LowpassCutoffTracksTheCurvePosition) {
  // The stage-1 section's -3 dB point rises with the cutoff word: compare the
  // section's DC gain and the gain near its cutoff frequency.
  Part(PartId::kFilter1Type).i = 4;
  for (float cutoff : {0.3f, 0.5f, 0.7f}) {
    Control(VC::kFilter1Smoothed).f = cutoff;
    Control(VC::kFilter1Cutoff).f = cutoff;
    Control(VC::kFilter1Resonance).f = 0.0f;
    engine->UpdatePitch();
    const double b0 = Control(VC::kFilter1Targets).f, a1 = Control(VC::kFilter1Targets + 1).f,
                 a2 = Control(VC::kFilter1Targets + 2).f;
    // H(z) = b0 (1 + 2 z^-1 + z^-2) / (1 - a1 z^-1 - a2 z^-2)
    auto gain = [&](double hz) {
      double w = 6.283185307179586 * hz / 44100.0;
      std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
      return std::abs(b0 * (1.0 + 2.0 * z1 + z2) / (1.0 - a1 * z1 - a2 * z2));
    };
    // The cutoff word spans ten octaves from 20 Hz, so 0.3, 0.5 and 0.7 stand for 160, 640 and
    // 2560 Hz.
    const double fc = 20.0 * std::pow(2.0, 10.0 * cutoff);
    EXPECT_NEAR(gain(1.0), 1.0, 0.01) << cutoff;
    EXPECT_NEAR(gain(fc), std::sqrt(0.5), 0.03) << cutoff;
  }
}

// Response of filter 1 as the render runs it (feedback left out): two 2-pole
// stages with the part's numerators, combined by the stage-2 selectors, or four
// one-pole stages; times the level target.
class FilterResponse {
 public:
  // Keeps a pointer to the targets but copies the part's numerators and selectors, so build it
  // after the coefficients have been updated and use it before they change again.
  FilterResponse(const EngineWord* t, const EngineWord* part, int type)
      : T(t), N1(part[PartId::kFilter1MidCoef1].f), N2(part[PartId::kFilter1MidCoef2].f),
        In(part[PartId::kFilter1Stage2Input].i), Add(part[PartId::kFilter1Stage2Add].i), Type(type) {}
  // Evaluates the transfer function on the unit circle at z = e^(jw), with w in radians per
  // sample, and returns its magnitude.
  double Gain(double hz) const {
    using C = std::complex<double>;
    double w = 6.283185307179586 * hz / 44100.0;
    C z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    // The first pole is used twice. The second is used twice for type 6, making four stages, and
    // once for type 7, making three.
    if (Type >= 6) {
      C stage = 1.0 / (1.0 - static_cast<double>(T[1].f) * z1);
      C h = static_cast<double>(T[0].f) * stage * stage / (1.0 - static_cast<double>(T[4].f) * z1) *
            (Type == 6 ? 1.0 / (1.0 - static_cast<double>(T[4].f) * z1) : C(1.0));
      return std::abs(h) * T[6].f;
    }
    // The middle numerator coefficient n sets the kind of section: 2 gives (1 + z^-1)^2 with zeros
    // at half the sample rate, a lowpass, and -2 gives (1 - z^-1)^2 with zeros at DC, a highpass.
    auto section = [&](int o, double n) {
      return static_cast<double>(T[o].f) * (1.0 + n * z1 + z2) /
             (1.0 - static_cast<double>(T[o + 1].f) * z1 - static_cast<double>(T[o + 2].f) * z2);
    };
    C h1 = section(0, N1);
    const int stage1 = SignalSlot(VS::kFilter1State + 4);
    // Stage 2 takes stage 1's output (series), nothing for selector 0, or for another slot the
    // filter's own input (parallel). The add selector then decides whether stage 1 is summed in.
    C in2 = In == stage1 ? h1 : (In == 0 ? C(0.0) : C(1.0));
    C h = in2 * section(3, N2) + (Add == stage1 ? h1 : C(0.0));
    return std::abs(h) * T[6].f;
  }

 private:
  const EngineWord* T;
  double N1, N2;
  int In, Add, Type;
};

TEST_F(PitchFilterTest, EveryTypeTracksItsCutoff) {
  for (int type : {0, 1, 4, 5, 6}) {
    for (float cutoff : {0.3f, 0.5f, 0.7f}) {
      Part(PartId::kFilter1Type).i = type;
      Control(VC::kFilter1Smoothed).f = cutoff;
      Control(VC::kFilter1Cutoff).f = cutoff;
      Control(VC::kFilter1Resonance).f = 0.0f;
      Control(VC::kFilter1Shift).f = 0.0f;
      engine->UpdatePitch();
      FilterResponse r(&Control(VC::kFilter1Targets), &Part(0), type);
      const double fc = 20.0 * std::pow(2.0, 10.0 * cutoff);
      const bool highpass = type == 1 || type == 5;
      // The passband is measured near DC for lowpasses and just under half the sample rate, 22050
      // Hz, for highpasses.
      const double pass = highpass ? r.Gain(22049.0) : r.Gain(1.0);
      SCOPED_TRACE(::testing::Message() << "type " << type << " cutoff " << cutoff);
      EXPECT_NEAR(pass, 1.0, 0.02);
      // -3 dB at the cutoff for the Butterworth types, four one-poles at -3 dB each for type 6.
      EXPECT_NEAR(r.Gain(fc) / pass, type == 6 ? 0.25 : std::sqrt(0.5), 0.03);
      // Two octaves into the stopband a two-pole slope has fallen to about 1/16, so 0.1 holds even
      // for the gentlest types here.
      EXPECT_LT(r.Gain(highpass ? fc / 4 : fc * 4) / pass, 0.1);
    }
  }
}

// Cutoff 0.4 and shift 0.2 put the edges at 320 and 1280 Hz, with the geometric middle at 640 Hz.
// Type 2 must pass the middle and reject both far sides; type 3 must do the reverse.
TEST_F(PitchFilterTest, BandAndNotchSitBetweenCutoffAndShiftedCutoff) {
  const float cutoff = 0.4f, shift = 0.2f;
  const double lo = 20.0 * std::pow(2.0, 10.0 * cutoff), hi = 20.0 * std::pow(2.0, 10.0 * (cutoff + shift));
  const double mid = std::sqrt(lo * hi);
  for (int type : {2, 3}) {
    Part(PartId::kFilter1Type).i = type;
    Control(VC::kFilter1Smoothed).f = cutoff;
    Control(VC::kFilter1Cutoff).f = cutoff;
    Control(VC::kFilter1Resonance).f = 0.0f;
    Control(VC::kFilter1Shift).f = shift;
    engine->UpdatePitch();
    FilterResponse r(&Control(VC::kFilter1Targets), &Part(0), type);
    if (type == 2) {
      EXPECT_GT(r.Gain(mid), 0.5);
      EXPECT_LT(r.Gain(lo / 8), 0.1 * r.Gain(mid));
      EXPECT_LT(r.Gain(hi * 8), 0.1 * r.Gain(mid));
    } else {
      EXPECT_NEAR(r.Gain(1.0), 1.0, 0.05);
      EXPECT_NEAR(r.Gain(22049.0), 1.0, 0.05);
      EXPECT_LT(r.Gain(mid), 0.8);
    }
  }
}

TEST_F(PitchFilterTest, PartValuesFollowTheFilterType) {
  struct Expect {
    int Type;
    float N1, N2;
    int In, Add;
  };
  const int s1 = SignalSlot(VS::kFilter2State + 4);
  // Types 0 to 2 chain the stages and differ in their numerators. Type 3 feeds stage 2 from
  // another slot and adds stage 1, so the two run side by side. Types 4 and 5 leave stage 2
  // without input, and its numerator is just 1e-13.
  const Expect cases[] = {{0, 2, 2, s1, 0},   {1, -2, -2, s1, 0},       {2, 2, -2, s1, 0},
                          {3, 2, -2, 656, s1}, {4, 2, 1e-13f, 0, s1}, {5, -2, 1e-13f, 0, s1}};
  for (const Expect& e : cases) {
    Part(PartId::kFilter2Type).i = e.Type;
    RunCoefficients();
    EXPECT_FLOAT_EQ(Part(PartId::kFilter2MidCoef1).f, e.N1) << e.Type;
    EXPECT_FLOAT_EQ(Part(PartId::kFilter2MidCoef2).f, e.N2) << e.Type;
    EXPECT_EQ(Part(PartId::kFilter2Stage2Input).i, e.In) << e.Type;
    EXPECT_EQ(Part(PartId::kFilter2Stage2Add).i, e.Add) << e.Type;
  }
}

// A running filter would leave a non-zero level target and the formant a non-zero mix step, so
// zero bits in both show that neither stage ran.
TEST_F(PitchFilterTest, MaskedFilterIsLeftAlone) {
  Part(PartId::kModuleMask).u = kModuleFilter1 | kModuleFilter2 | kModuleFormant;
  Control(VC::kFilter1Cutoff).f = 0.4f;
  Control(VC::kFormantDepth).f = 0.5f;
  RunCoefficients();
  EXPECT_EQ(Control(VC::kFilter1Cutoff).f, 0.4f);
  EXPECT_EQ(Control(VC::kFilter1Targets + 6).u, 0u);
  EXPECT_EQ(Signal(VS::kFormantMix + 1).u, 0u);
}

// Filter 2 and the formant filter switch apart: each runs exactly when its
// own module is on, whatever the other does; through the step alone and
// through the whole tick (whose part loop skips the step for a part that
// runs neither).
TEST_F(PitchFilterTest, Filter2AndFormantFollowTheirOwnModules) {
  struct Case {
    uint32_t Mask;
    bool Filter2, Formant;
  };
  const Case cases[] = {{0, true, true},
                        {kModuleFilter2, false, true},
                        {kModuleFormant, true, false},
                        {kModuleFilter2 | kModuleFormant, false, false}};
  for (const bool wholeTick : {false, true}) {
    for (const Case& c : cases) {
      Part(PartId::kModuleMask).u = c.Mask;
      // The tick copies the part's words (smoothed towards their targets)
      // into the voice first.
      for (EngineWord* w : {&Control(0), &Part(0)}) {
        // The same index addresses the voice's and the part's arrays, so one loop prepares both
        // the direct step and the tick that copies from the part.
        w[VC::kFilter2Cutoff].f = 0.4f;
        w[VC::kFormantDepth].f = 0.5f;
      }
      Target(VC::kFilter2Cutoff) = 0.4f;
      Target(VC::kFormantDepth) = 0.5f;
      // Clears what the previous case left, so a result seen below can only come from this run.
      // The mix value must be zero too, as its step is the distance still to go.
      Control(VC::kFilter2Targets + 6).f = 0.0f;
      Signal(VS::kFormantMix).f = 0.0f;
      Signal(VS::kFormantMix + 1).f = 0.0f;
      if (wholeTick)
        Tick();
      else
        RunCoefficients();
      // With no resonance a running filter 2 sets its level target to exactly 1, which serves as
      // the sign that it ran.
      EXPECT_EQ(Control(VC::kFilter2Targets + 6).f == 1.0f, c.Filter2) << c.Mask << (wholeTick ? " (tick)" : "");
      EXPECT_EQ(Signal(VS::kFormantMix + 1).f != 0.0f, c.Formant) << c.Mask << (wholeTick ? " (tick)" : "");
    }
  }
}

TEST_F(PitchFilterTest, FormantParallelAndSerialTargets) {
  const float f = 1.0f / 32.0f;
  Control(VC::kFormantBands).f = 0.5f;
  Control(VC::kFormantBands + 1).f = 0.1f;
  Control(VC::kFormantBands + 2).f = 2.0f;
  Control(VC::kFormantDepth).f = 0.8f;
  RunCoefficients();
  const auto& c = gParameterCurves;
  // The angle is read at the band position 0.5, the radius at 0.5 - 0.1 = 0.4.
  float cosine = L4096(c.FormantCosine, 0.5f), radius = L4096(c.FormantRadius, 0.4f);
  float c1 = 2.0f * cosine * radius, c2 = radius * radius;
  // A pole pair of this radius and angle has the denominator 1 - c1 z^-1 + c2 z^-2. Its value at
  // DC, 1 - c1 + c2, scales the gain so that a narrow resonance does not grow with its radius
  // there; band level 2 and the gain curve follow.
  float g = (1.0f - c1 + c2) * 2.0f * L4096(c.FormantGain, 0.5f);
  EXPECT_NEAR(Control(VC::kFormantTargets).f, g, std::fabs(g) * 1e-5f);
  EXPECT_NEAR(Control(VC::kFormantTargets + 1).f, c1, 1e-6f);
  EXPECT_NEAR(Control(VC::kFormantTargets + 2).f, c2, 1e-6f);
  EXPECT_NEAR(Signal(VS::kFormantGainA + 1).f, g * f, std::fabs(g) * 1e-5f);
  EXPECT_NEAR(Signal(VS::kFormantMix + 1).f, 0.8f * f, 1e-7f);

  Part(PartId::kFormantStructure).i = 1;
  RunCoefficients();
  // Structure 1 takes all three words straight from the allpass curves, with no product of cosine
  // and radius.
  EXPECT_FLOAT_EQ(Control(VC::kFormantTargets).f, L4096(c.FormantAllpassGain, 0.4f));
  EXPECT_FLOAT_EQ(Control(VC::kFormantTargets + 1).f, L4096(c.FormantAllpassCoeff, 0.4f));
  EXPECT_FLOAT_EQ(Control(VC::kFormantTargets + 2).f, L4096(c.FormantTwoCosine, 0.5f));
  const float serialGain = Control(VC::kFormantTargets).f;
  Control(VC::kFormantBands + 2).f = 0.01f;  // the level is not used in serial mode
  RunCoefficients();
  EXPECT_FLOAT_EQ(Control(VC::kFormantTargets).f, serialGain);
}

// A jump copies the nine coefficient targets into the value words at once and leaves steps of
// 1e-13, then clears its request. The depth is not part of it and still moves by 1/32 per sample.
TEST_F(PitchFilterTest, FormantJumpSwitchesCoefficientsWhileDepthRamps) {
  Control(VC::kFormantBands).f = 0.3f;
  Control(VC::kFormantBands + 2).f = 1.0f;
  Control(VC::kFormantDepth).f = 1.0f;
  Control(VC::kFormantJump).i = 1;
  RunCoefficients();
  EXPECT_EQ(Control(VC::kFormantJump).i, 0);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(Signal(VS::kFormantGainA + 2 * k).f, Control(VC::kFormantTargets + k).f) << k;
    EXPECT_FLOAT_EQ(Signal(VS::kFormantGainA + 2 * k + 1).f, 1e-13f) << k;
  }
  EXPECT_NEAR(Signal(VS::kFormantMix + 1).f, 1.0f / 32.0f, 1e-7f);
}

}  // namespace

namespace {

// NaN and both infinities must be caught before they reach a curve lookup or the smoother. The
// inputs are written afresh for each type because the stages replace them.
TEST_F(PitchFilterTest, NonFiniteControlValuesGiveFiniteCoefficients) {
  const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
  for (float x : bad) {
    for (int type = 0; type <= 7; ++type) {
      Part(PartId::kFilter1Type).i = type;
      Control(VC::kOsc1Pitch).f = x;
      Control(VC::kFilter1Cutoff).f = x;
      Control(VC::kFilter1Smoothed).f = 0.5f;
      Control(VC::kFilter1Resonance).f = x;
      Control(VC::kFormantBands).f = x;
      engine->UpdatePitch();
      engine->UpdateFilterCoefficients();
      for (int j = 0; j < 6; ++j) ASSERT_TRUE(std::isfinite(Control(VC::kFilter1Targets + j).f)) << type << " " << j;
      for (int j = 0; j < 3; ++j) ASSERT_TRUE(std::isfinite(Control(VC::kFormantTargets + j).f)) << j;
      ASSERT_GE(Control(VC::kOsc1Pitch).i, 0);
    }
  }
  // Once the cutoff is finite again the smoother follows it.
  Control(VC::kFilter1Cutoff).f = 0.6f;
  engine->UpdatePitch();
  EXPECT_NEAR(Control(VC::kFilter1Smoothed).f, 0.6f, 1e-6f);
}

}  // namespace
