#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/voice_render_fixture.h"

using namespace VoiceRenderTest;

namespace {

class VoiceProcessingTest : public VoiceRenderFixture {
 public:
  void SetFormantResonator(int r, double hz, double bandwidth, double gain) {
    double radius = std::exp(-kPi * bandwidth / kRate);
    double c1 = 2.0 * radius * std::cos(2.0 * kPi * hz / kRate);
    EngineWord* k = sig() + VS::kFormantGainA + 6 * r;
    k[0].f = static_cast<float>(gain);
    k[2].f = static_cast<float>(c1);
    k[4].f = static_cast<float>(radius * radius);
  }
};

constexpr size_t kN = 8192;

// One row per module: how to set the voice up, and what a listener would hear.
struct ModuleCase {
  const char* name;
  std::function<void(VoiceProcessingTest&)> setup;
  std::function<void(const std::vector<double>&)> check;
};

TEST_F(VoiceProcessingTest, EachModuleShapesTheSoundAsItsWordsSay) {
  const ModuleCase cases[] = {
      {"closed lowpass removes the upper harmonics",
       [](VoiceProcessingTest& t) {
         t.SetOsc(0, 220.0, 0);
         t.part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
         t.SetFilter1Lowpass(300.0);
         t.Route(kModuleOsc1 | kModuleMixer | kModuleFilter1, SignalSlot(VS::kFilter1Out));
       },
       [](const std::vector<double>& mag) {
         double fundamental = PeakNear(mag, kN, 220.0, 15.0);
         // A sawtooth's 10th harmonic is 20 dB down; a 12 dB lowpass at 300 Hz
         // takes it more than 30 dB further.
         EXPECT_LT(Db(PeakNear(mag, kN, 2200.0, 15.0) / fundamental), -50.0);
         EXPECT_GT(Db(PeakNear(mag, kN, 440.0, 15.0) / fundamental), -15.0);
       }},
      {"formant filter produces its peaks",
       [](VoiceProcessingTest& t) {
         t.part()[PartId::kFormantInput].i = SignalSlot(VS::kWhiteNoiseOut);
         t.SetFormantResonator(0, 700.0, 80.0, 0.05);
         t.SetFormantResonator(1, 2500.0, 120.0, 0.05);
         t.sig()[VS::kFormantMix].f = 1.0f;
         t.Route(kModuleFormant, SignalSlot(VS::kFormantOut));
       },
       [](const std::vector<double>& mag) {
         double peakA = BandEnergy(mag, kN, 650.0, 750.0);
         double peakB = BandEnergy(mag, kN, 2400.0, 2600.0);
         double valley = BandEnergy(mag, kN, 1500.0, 1600.0);
         double far = BandEnergy(mag, kN, 8000.0, 8100.0);
         EXPECT_GT(10.0 * std::log10(peakA / valley), 10.0);
         EXPECT_GT(10.0 * std::log10(peakB / valley), 6.0);
         EXPECT_GT(10.0 * std::log10(peakA / far), 20.0);
       }},
      {"waveshaper adds harmonics to a sine",
       [](VoiceProcessingTest& t) {
         t.SetOsc(0, 441.0, 4);
         t.part()[PartId::kShaperInput].i = SignalSlot(VS::kOsc1Out);
         t.sig()[VS::kShaperDrive].f = 1.0f;
         t.Route(kModuleOsc1 | kModuleShaper, SignalSlot(VS::kShaperOut));
       },
       [](const std::vector<double>& mag) {
         double fundamental = PeakNear(mag, kN, 441.0, 15.0);
         EXPECT_GT(Db(PeakNear(mag, kN, 3 * 441.0, 15.0) / fundamental), -30.0);
         EXPECT_GT(Db(PeakNear(mag, kN, 5 * 441.0, 15.0) / fundamental), -40.0);
       }},
      {"sine without the shaper stays pure",
       [](VoiceProcessingTest& t) {
         t.SetOsc(0, 441.0, 4);
         t.Route(kModuleOsc1 | kModuleMixer, SignalSlot(VS::kMixerOut));
       },
       [](const std::vector<double>& mag) {
         double fundamental = PeakNear(mag, kN, 441.0, 15.0);
         EXPECT_LT(Db(PeakNear(mag, kN, 3 * 441.0, 15.0) / fundamental), -70.0);
       }},
      {"waveguide resonates at its period",
       [](VoiceProcessingTest& t) {
         // Excite the line with noise for one block, then let it ring on its
         // own output: delay 100, allpass 0 (one sample), damping 0.5 (half).
         t.part()[PartId::kWaveguideInputA].i = SignalSlot(VS::kWhiteNoiseOut);
         t.part()[PartId::kWaveguideInputB].i = SignalSlot(VS::kWaveguideOut);
         EngineWord* s = t.sig();
         s[VS::kWaveguideGainA].f = 1.0f;
         s[VS::kWaveguideGainB].f = 0.995f;
         s[VS::kWaveguideDelay].i = 100;
         s[VS::kWaveguideDamping].f = 0.5f;
         t.Route(kModuleWaveguide, SignalSlot(VS::kWaveguideOut));
         t.beforeBlock = [&t]() {
           if (t.engine->Data.TickCounter++ == 4) t.sig()[VS::kWaveguideGainA].f = 0.0f;
         };
       },
       [](const std::vector<double>& mag) {
         // Period 100 + 1 + 0.5 samples.
         double f0 = kRate / 101.5;
         size_t best = 0;
         for (size_t i = 1; i < mag.size(); ++i) {
           double f = static_cast<double>(i) * BinHz(kN);
           if (f > 250.0 && f < 700.0 && mag[i] > mag[best]) best = i;
         }
         EXPECT_NEAR(static_cast<double>(best) * BinHz(kN), f0, 8.0);
         EXPECT_GT(Db(PeakNear(mag, kN, 2 * f0, 8.0) / PeakNear(mag, kN, 1.5 * f0, 8.0)), 20.0);
       }},
      {"overdrive limits the level",
       [](VoiceProcessingTest& t) {
         t.SetOsc(0, 441.0, 4);
         t.sig()[VS::kAmpDrive].f = 2048.0f * 20.0f;
         t.Route(kModuleOsc1 | kModuleMixer | kModuleOverdrive, SignalSlot(VS::kMixerOut));
       },
       [](const std::vector<double>& mag) {
         double fundamental = PeakNear(mag, kN, 441.0, 15.0);
         // Hard clipping of a sine: strong odd harmonics.
         EXPECT_GT(Db(PeakNear(mag, kN, 3 * 441.0, 15.0) / fundamental), -15.0);
       }},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    beforeBlock = nullptr;
    c.setup(*this);
    c.check(TailSpectrum(400, kN));
  }
}

TEST_F(VoiceProcessingTest, OverdriveKeepsTheOutputWithinFullScale) {
  SetOsc(0, 441.0, 4);
  sig()[VS::kMixerGain1].f = 50.0f;
  sig()[VS::kAmpDrive].f = 2048.0f;
  sig()[VS::kAmpPan].f = 1.0f;
  Route(kModuleOsc1 | kModuleMixer | kModuleOverdrive, SignalSlot(VS::kMixerOut));
  Stereo out = Render(50);
  for (size_t i = 1000; i < out.left.size(); ++i) EXPECT_LE(std::fabs(out.left[i]), 1.01f);
}

TEST_F(VoiceProcessingTest, FilterTypesSixAndAboveRunFourOnePoleStages) {
  // B0 = g^4, A1 = p, B0' = p, A1' = p as the coefficient stage writes type 6.
  SetOsc(0, 220.0, 0);
  part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
  part()[PartId::kFilter1Type].i = 6;
  double p = 0.9;
  EngineWord* c = sig() + VS::kFilter1Coef;
  c[0].f = static_cast<float>(std::pow(1.0 - p, 4));
  c[2].f = static_cast<float>(p);
  c[6].f = static_cast<float>(p);
  c[8].f = static_cast<float>(p);
  sig()[VS::kFilter1Drive].f = 512.0f;
  sig()[VS::kFilter1Level].f = 2.0f;
  Route(kModuleOsc1 | kModuleMixer | kModuleFilter1, SignalSlot(VS::kFilter1Out));
  auto mag = TailSpectrum(400, kN);
  double fundamental = PeakNear(mag, kN, 220.0, 15.0);
  EXPECT_LT(Db(PeakNear(mag, kN, 2200.0, 15.0) / fundamental), -50.0);
  // The feedback state follows the output (feedback word 0 here).
  EXPECT_EQ(sig()[VS::kFilter1State + 5].f, 0.0f);
}

TEST_F(VoiceProcessingTest, FilterFeedbackAndPeakAreKept) {
  SetOsc(0, 220.0, 0);
  part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
  SetFilter1Lowpass(2000.0);
  sig()[VS::kFilter1Feedback].f = -0.5f;
  // The amplifier listens to the mixer, so the filter output word stays as the filter wrote it.
  Route(kModuleOsc1 | kModuleMixer | kModuleFilter1, SignalSlot(VS::kMixerOut));
  part()[PartId::kPeakFilter1Input].f = 0.0f;
  Render(10);
  EngineWord* st = sig() + VS::kFilter1State;
  // Feedback state = the filter's y (output / level) x feedback.
  EXPECT_NEAR(st[5].f, sig()[VS::kFilter1Out].f / 2.0f * -0.5f, 1e-5f);
  EXPECT_GT(part()[PartId::kPeakFilter1Input].f, 100.0f * 100.0f);
}

TEST_F(VoiceProcessingTest, SerialFormantChainsItsResonators) {
  part()[PartId::kFormantStructure].i = 1;
  part()[PartId::kFormantInput].i = SignalSlot(VS::kWhiteNoiseOut);
  sig()[VS::kFormantMix].f = 1.0f;
  // Gain 0 in every resonator: nothing gets through the chain.
  Route(kModuleFormant, SignalSlot(VS::kFormantOut));
  Stereo silent = Render(20);
  EXPECT_LT(Rms(silent.left, 0), 1e-6);
  // A mix of 0 passes the dry input.
  sig()[VS::kFormantMix].f = 0.0f;
  Stereo dry = Render(20);
  EXPECT_GT(Rms(dry.left, 0), 0.2);
}

TEST_F(VoiceProcessingTest, AmplifierReplacesItsInputWithTheDcFreeValue) {
  SetOsc(0, 441.0, 4);
  sig()[VS::kMixerGain1].f = 0.0f;  // the mixer output is the constant 0
  part()[PartId::kMixerInput1].i = 0;
  part()[PartId::kModuleMask].u = OnlyModules(kModuleMixer);
  // A constant 1.0 held in a word that only the amplifier reads.
  part()[PartId::kAmpInputA].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = 1.0f;
  Render(1);
  // After one sample the word holds 1 - dc (dc = 0.0005); the ramp then adds
  // its step (0) and the amplifier filters the value again.
  EXPECT_LT(sig()[VS::kRamps].f, 1.0f);
  EXPECT_GT(sig()[VS::kAmpDcState].f, 0.0f);
}

// Crossfaded fully to input B, a constant there (a filter's DC) dies away
// as it does on input A, and input B's word keeps its value.
TEST_F(VoiceProcessingTest, AmplifierTakesInputBWithoutItsDc) {
  part()[PartId::kModuleMask].u = OnlyModules(0);
  part()[PartId::kAmpInputA].i = 0;
  part()[PartId::kAmpInputB].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = 1.0f;
  sig()[VS::kAmpCrossfade].f = 1.0f;
  sig()[VS::kAmpLevel].f = 1.0f;
  sig()[VS::kAmpPan].f = 1.0f;
  Stereo out = Render(400);
  EXPECT_GT(out.left[0], 0.9f);  // the step is heard
  EXPECT_LT(std::fabs(out.left.back()), 0.01f);
  EXPECT_EQ(sig()[VS::kRamps].f, 1.0f);
  EXPECT_GT(sig()[VS::kAmpDcStateB].f, 0.99f);
}

TEST_F(VoiceProcessingTest, DirectOutputsAddAtTheAmplifierLevel) {
  SetOsc(0, 441.0, 4);
  part()[PartId::kModuleMask].u = OnlyModules(kModuleOsc1);
  part()[PartId::kAmpInputA].i = 0;
  part()[PartId::kDirectLeft].i = SignalSlot(VS::kOsc1Out);
  part()[PartId::kDirectRight].i = 0;
  sig()[VS::kAmpLevel].f = 0.5f;
  Stereo out = Render(100);
  EXPECT_NEAR(Rms(out.left, 1000), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_LT(Rms(out.right, 1000), 1e-4);
}

TEST_F(VoiceProcessingTest, BitReductionQuantisesTheOutput) {
  SetOsc(0, 441.0, 4);
  part()[PartId::kBitReduction].i = -1 << 12;  // 4 bits of resolution left over 16
  sig()[VS::kAmpPan].f = 1.0f;
  Stereo out = Render(20);
  for (size_t i = 100; i < out.left.size(); ++i) {
    float steps = out.left[i] * 65536.0f / 4096.0f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
  }
}

TEST_F(VoiceProcessingTest, BitReductionWithEveryBitSetOnlyRounds) {
  SetOsc(0, 441.0, 4);
  part()[PartId::kBitReduction].i = -1;
  sig()[VS::kAmpPan].f = 1.0f;
  Stereo out = Render(20);
  Stereo plain;
  {
    SetUp();
    SetOsc(0, 441.0, 4);
    sig()[VS::kAmpPan].f = 1.0f;
    plain = Render(20);
  }
  for (size_t i = 0; i < out.left.size(); ++i) EXPECT_NEAR(out.left[i], plain.left[i], 2.0f / 65536.0f);
}

// The coarsest bit reduction (15 bits masked: steps of 0.5) on a voice whose
// sources have decayed to a hair below zero, with and without overdrive and
// at +6 dB of level: the steps lie symmetrically around zero, so the voice
// gives 0, where a mask that truncated towards minus infinity held -0.5 (and
// -1.0 at the doubled level) for as long as the voice lived.
TEST_F(VoiceProcessingTest, BitReductionOfADecayedVoiceGivesZero) {
  struct Case {
    const char* name;
    uint32_t modules;  // overdrive or not
    float level;
  };
  const Case cases[] = {
      {"coarsest mask", 0, 1.0f},
      {"overdrive into the coarsest mask", kModuleOverdrive, 1.0f},
      {"coarsest mask at +6 dB", kModuleOverdrive, 2.0f},
  };
  for (const Case& c : cases) {
    SetUp();
    // Every source frozen; the amplifier reads a word a hair below zero,
    // which its DC blocker keeps just below zero, decaying.
    Route(c.modules, SignalSlot(VS::kMixerOut));
    sig()[VS::kMixerOut].f = -1e-4f;
    sig()[VS::kAmpDrive].f = 4096.0f;
    sig()[VS::kAmpLevel].f = c.level;
    sig()[VS::kAmpPan].f = 1.0f;
    part()[PartId::kBitReduction].i = static_cast<int32_t>(0xFFFFFFFFu << 15);
    const Stereo out = Render(200);
    ASSERT_LT(sig()[VS::kMixerOut].f, 0.0f) << c.name;  // still below zero
    double peak = 0.0;
    for (float x : out.left) peak = std::max(peak, static_cast<double>(std::fabs(x)));
    EXPECT_LT(peak, 1e-9) << c.name;
  }
}

// A live signal crushes as it did: the same steps, every value at or above
// zero as before, and the values below zero their mirror image, so that the
// crushed sine holds no DC of half a step.
TEST_F(VoiceProcessingTest, BitReductionCrushesALiveSignalSymmetrically) {
  const uint32_t mask = 0xFFFFFFFFu << 15;
  auto render = [&](uint32_t bits) {
    SetUp();
    SetOsc(0, 441.0, 4);
    sig()[VS::kMixerGain1].f = 0.8f;
    sig()[VS::kAmpPan].f = 1.0f;
    part()[PartId::kBitReduction].u = bits;
    return Render(100).left;
  };
  const std::vector<float> plain = render(0), crushed = render(mask);
  double sum = 0.0;
  int below = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const double y = plain[i];
    // The quantiser of the positive side, mirrored.
    const double magnitude = std::nearbyint(std::fabs(y) * 65536.0 + 1.0);
    const double step = static_cast<double>(static_cast<int64_t>(magnitude) & static_cast<int32_t>(mask));
    const double expected = (y < 0.0 ? -step : step) / 65536.0;
    ASSERT_NEAR(crushed[i], expected, 1e-6) << "frame " << i << " from " << y;
    sum += crushed[i];
    below += crushed[i] < -0.25f ? 1 : 0;
  }
  EXPECT_GT(below, 500);  // the crushed sine swings to -0.5 for a fifth of each period
  // 441 Hz over 3200 frames: 32 whole periods.
  EXPECT_LT(std::fabs(sum / static_cast<double>(plain.size())), 0.01);
}

TEST_F(VoiceProcessingTest, BitReductionOfHugeValuesStaysDefined) {
  SetOsc(0, 441.0, 4);
  part()[PartId::kBitReduction].i = -1 << 4;
  sig()[VS::kMixerGain1].f = 1e9f;
  Stereo out = Render(4);
  for (float x : out.left) EXPECT_TRUE(std::isfinite(x));
}

// Filter 1 as a 12 dB lowpass at `hz` with the largest feedback and level
// the coefficient stage derives (resonance 1).
std::function<void(VoiceProcessingTest&)> ResonantLowpass(double hz) {
  return [hz](VoiceProcessingTest& t) {
    t.part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
    t.SetFilter1Lowpass(hz);
    t.sig()[VS::kFilter1Feedback].f = -51.0f * 1024.0f;
    t.sig()[VS::kFilter1Level].f = 52.0f;
    t.Route(kModuleOsc1 | kModuleMixer | kModuleFilter1, SignalSlot(VS::kFilter1Out));
  };
}

// Range ends of the words the control tick derives from its tables: the
// output stays finite and free of subnormals.
TEST_F(VoiceProcessingTest, RangeEndsGiveFiniteOutput) {
  struct Case {
    const char* name;
    std::function<void(VoiceProcessingTest&)> setup;
  } cases[] = {
      {"lowpass resonance at maximum, cutoff at 0", ResonantLowpass(20.0)},
      {"lowpass resonance at maximum, cutoff at the top", ResonantLowpass(20000.0)},
      {"one-pole ladder with full feedback",
       [](VoiceProcessingTest& t) {
         t.part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
         t.part()[PartId::kFilter1Type].i = 6;
         EngineWord* c = t.sig() + VS::kFilter1Coef;
         c[0].f = 1e-8f;
         c[2].f = 0.99f;
         c[6].f = 0.99f;
         c[8].f = 0.99f;
         t.sig()[VS::kFilter1Drive].f = 2048.0f;
         t.sig()[VS::kFilter1Feedback].f = -9.0f * 1024.0f;
         t.sig()[VS::kFilter1Level].f = 1.0f;
         t.Route(kModuleOsc1 | kModuleMixer | kModuleFilter1, SignalSlot(VS::kFilter1Out));
       }},
      {"shaper drive far beyond its range",
       [](VoiceProcessingTest& t) {
         t.part()[PartId::kShaperInput].i = SignalSlot(VS::kOsc1Out);
         t.sig()[VS::kShaperDrive].f = 1e6f;
         t.Route(kModuleOsc1 | kModuleShaper, SignalSlot(VS::kShaperOut));
       }},
      {"highest oscillator pitch",
       [](VoiceProcessingTest& t) {
         t.sig()[VS::kOsc1Increment].i = (1 << 25) - 1;
         t.sig()[VS::kOsc1Table].u = t.waves->GetDefaultTableHandle() + 15;
       }},
      {"oscillator pitch 0",
       [](VoiceProcessingTest& t) {
         t.sig()[VS::kOsc1Increment].i = 0;
         t.sig()[VS::kOsc1Table].u = t.waves->GetDefaultTableHandle();
       }},
      {"overdrive at maximum with bit reduction",
       [](VoiceProcessingTest& t) {
         t.sig()[VS::kAmpDrive].f = 2048.0f;
         t.part()[PartId::kBitReduction].i = -1 << 15;
         t.Route(kModuleOsc1 | kModuleMixer | kModuleOverdrive, SignalSlot(VS::kMixerOut));
       }},
      {"formant resonators at the stability edge",
       [](VoiceProcessingTest& t) {
         t.part()[PartId::kFormantInput].i = SignalSlot(VS::kWhiteNoiseOut);
         for (int r = 0; r < 3; ++r) {
           EngineWord* k = t.sig() + VS::kFormantGainA + 6 * r;
           k[0].f = 40.0f;
           k[2].f = 1.9999f;
           k[4].f = 0.99999f;
         }
         t.sig()[VS::kFormantMix].f = 1.0f;
         t.Route(kModuleFormant, SignalSlot(VS::kFormantOut));
       }},
      {"terrain at full resonance and cutoff",
       [](VoiceProcessingTest& t) {
         t.part()[PartId::kTerrainInput].i = SignalSlot(VS::kOsc1Out);
         t.Route(kModuleOsc1 | kModuleTerrain, SignalSlot(VS::kTerrainOut));
         t.beforeBlock = [&t]() { t.engine->TerrainFilters[0]->SetTerrain(1.0f / 44100.0f, 7, 3, 5.1f, 1.0f, 0.5f); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    beforeBlock = nullptr;
    c.setup(*this);
    Stereo out = Render(300);
    EXPECT_TRUE(AllFiniteNormal(out.left));
    EXPECT_TRUE(AllFiniteNormal(out.right));
  }
}

TEST_F(VoiceProcessingTest, TerrainFilterChangesTheSpectrumWhenRouted) {
  part()[PartId::kTerrainInput].i = SignalSlot(VS::kWhiteNoiseOut);
  Route(kModuleTerrain, SignalSlot(VS::kTerrainOut));
  // Set 0: resonators at 550, 1000, 2600, 3300 Hz; cutoff factor 1 keeps them
  // there; resonance as the tick derives it for a control value of 0.8.
  const float resonance = 1.0f - std::exp2(-12.0f * 0.8f);
  beforeBlock = [this, resonance]() {
    engine->TerrainFilters[0]->SetTerrain(1.0f / 44100.0f, 0, 0, 1.0f, resonance, 0.0f);
  };
  auto mag = TailSpectrum(400, kN);
  double formant = BandEnergy(mag, kN, 500.0, 600.0);
  double between = BandEnergy(mag, kN, 1600.0, 1700.0);
  double high = BandEnergy(mag, kN, 10000.0, 10100.0);
  EXPECT_GT(10.0 * std::log10(formant / between), 10.0);
  EXPECT_GT(10.0 * std::log10(formant / high), 20.0);
}

TEST_F(VoiceProcessingTest, MaskedTerrainFilterIsNotRun) {
  part()[PartId::kTerrainInput].i = SignalSlot(VS::kWhiteNoiseOut);
  CTerrainFilter* terrain = engine->TerrainFilters[0];
  terrain->SetTerrain(1.0f / 44100.0f, 0, 0, 1.0f, 0.5f, 0.0f);
  sig()[VS::kTerrainOut].f = 0.125f;
  Render(3);  // the fixture masks every module but Osc1 and the mixer
  EXPECT_EQ(sig()[VS::kTerrainOut].f, 0.125f);
  EXPECT_EQ(terrain->Sections[0].S1, 0.0f);
  EXPECT_EQ(terrain->RampLeft, CTerrainFilter::kRampSamples);
}

TEST_F(VoiceProcessingTest, MaskedModulesKeepTheirOutputWords) {
  const int outputs[] = {VS::kOsc2Out, VS::kRingOut, VS::kShaperOut, VS::kFilter1Out, VS::kFilter2Out,
                         VS::kFormantOut, VS::kWaveguideOut, VS::kCrackleOut, VS::kSpectrumOut,
                         VS::kPinkNoiseOut};
  for (int w : outputs) sig()[w].f = 0.375f;
  Render(2);
  for (int w : outputs) EXPECT_EQ(sig()[w].f, 0.375f) << w;
}

TEST_F(VoiceProcessingTest, WaveguideDelayZeroReadsTheWholeLineBack) {
  part()[PartId::kWaveguideInputA].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = 1.0f;
  sig()[VS::kWaveguideGainA].f = 1.0f;
  sig()[VS::kWaveguideDelay].i = 0;
  Route(kModuleWaveguide, SignalSlot(VS::kWaveguideOut));
  Render(1);
  EXPECT_EQ(sig()[VS::kWaveguideState].f, 0.0f);  // read before anything was written
  sig()[VS::kRamps].f = 0.0f;
  Render(2048 / 32 - 1);
  EXPECT_EQ(sig()[VS::kWaveguideState].f, 0.0f);
  Render(1);  // 2048 samples on: the first write comes round
  EXPECT_EQ(sig()[VS::kWaveguideState].f, 1.0f);
}

}  // namespace

namespace {

// The render runs the four resonators side by side; it must give what the
// filter's own per-sample operation gives, and leave the same state behind.
TEST_F(VoiceProcessingTest, RenderedTerrainMatchesTheFilterItself) {
  CTerrainFilter reference;
  CTerrainFilter* rendered = engine->TerrainFilters[0];
  part()[PartId::kTerrainInput].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = -0.5f;
  sig()[VS::kRampSteps].f = 0.003f;
  Route(kModuleTerrain, SignalSlot(VS::kTerrainOut));
  part()[PartId::kAmpInputA].i = SignalSlot(170);  // keep the terrain output word as written
  float x = -0.5f;
  for (int block = 0; block < 12; ++block) {
    float cutoff = 0.5f + 0.1f * static_cast<float>(block);
    for (CTerrainFilter* f : {&reference, rendered}) f->SetTerrain(1.0f / 44100.0f, block % 16, 7, cutoff, 0.99f, 0.3f);
    float expected = 0.0f;
    for (int i = 0; i < kFramesPerBlock; ++i) {
      expected = reference.Process(x);
      x += 0.003f;
    }
    Render(1);
    ASSERT_NEAR(sig()[VS::kTerrainOut].f, expected, 1e-5f + 1e-4f * std::fabs(expected)) << block;
  }
  for (int k = 0; k < kTerrainSections; ++k) {
    EXPECT_NEAR(rendered->Sections[k].A1, reference.Sections[k].A1, 1e-6f) << k;
    EXPECT_NEAR(rendered->Sections[k].S1, reference.Sections[k].S1, 1e-4f) << k;
    EXPECT_NEAR(rendered->Sections[k].S2, reference.Sections[k].S2, 1e-4f) << k;
  }
  EXPECT_EQ(rendered->RampLeft, reference.RampLeft);
  EXPECT_NEAR(rendered->Dc, reference.Dc, 1e-6f);
}

}  // namespace

namespace {

TEST_F(VoiceProcessingTest, FiltersInSeriesAddTheirSlopes) {
  auto tenthHarmonic = [&](bool second) {
    SetUp();
    SetOsc(0, 220.0, 0);
    part()[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
    SetFilter1Lowpass(300.0);
    uint32_t modules = kModuleOsc1 | kModuleMixer | kModuleFilter1;
    int ampSlot = SignalSlot(VS::kFilter1Out);
    if (second) {
      // Filter 2: the same lowpass, fed by Filter 1.
      for (int w = 0; w < 12; ++w) sig()[VS::kFilter2Coef + w] = sig()[VS::kFilter1Coef + w];
      sig()[VS::kFilter2Drive].f = 512.0f;
      sig()[VS::kFilter2Level].f = 2.0f;
      part()[PartId::kFilter2Type].i = 4;
      part()[PartId::kFilter2MidCoef1].f = 2.0f;
      part()[PartId::kFilter2MidCoef2].f = 1e-13f;
      part()[PartId::kFilter2Input].i = SignalSlot(VS::kFilter1Out);
      part()[PartId::kFilter2Stage2Input].i = 0;
      part()[PartId::kFilter2Stage2Add].i = SignalSlot(VS::kFilter2State + 4);
      modules |= kModuleFilter2;
      ampSlot = SignalSlot(VS::kFilter2Out);
    }
    Route(modules, ampSlot);
    auto mag = TailSpectrum(400, kN);
    return Db(PeakNear(mag, kN, 2200.0, 15.0) / PeakNear(mag, kN, 220.0, 15.0));
  };
  double one = tenthHarmonic(false), two = tenthHarmonic(true);
  EXPECT_LT(two, one - 25.0);
}

}  // namespace
