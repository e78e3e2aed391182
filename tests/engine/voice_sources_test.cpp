/*
 * Renders blocks of a voice engine and compares its sound sources, mixer and ramps with values
 * worked out in the tests. A test writes settings into the part words and running state into the
 * signal words, picks modules through Route or the module mask, renders, then reads signal words
 * or the output spectrum. A block is 32 samples, and the exact phase, counter and ramp
 * expectations depend on that. Signal words keep their contents between blocks, so a marker value
 * shows whether a module wrote its output. Where two setups must not affect each other, SetUp runs
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/voice_render_fixture.h"

using namespace VoiceRenderTest;

namespace {

class VoiceSourcesTest : public VoiceRenderFixture {};

// Transform length for TailSpectrum and for Line, which hands it on to BandEnergy; the two must
// agree. The noise test uses 16384 and therefore calls BandEnergy directly.
constexpr size_t kN = 8192;
// The amplifier writes its DC-free input back into the word it reads; tests
// that inspect a module's output word feed the amplifier from a scratch word.
constexpr int kScratchSlot = SignalSlot(170);  // a word no module writes

// Amplitude of a spectral line: the energy within +-25 Hz, free of the
// window's scalloping.
double Line(const std::vector<double>& mag, double hz) { return std::sqrt(BandEnergy(mag, kN, hz - 25.0, hz + 25.0)); }

// The product of two sines is half the cosine of the difference minus half the cosine of the sum,
// so 1000 Hz and 300 Hz must give equal lines at 700 Hz and 1300 Hz.
TEST_F(VoiceSourcesTest, RingModulatorGivesSumAndDifference) {
  SetOsc(0, 1000.0, 4);
  SetOsc(1, 300.0, 4);
  part()[PartId::kRingInputA].i = SignalSlot(VS::kOsc1Out);
  part()[PartId::kRingInputB].i = SignalSlot(VS::kOsc2Out);
  Route(kModuleOsc1 | kModuleOsc2 | kModuleRing, SignalSlot(VS::kRingOut));
  auto mag = TailSpectrum(400, kN);
  double sum = Line(mag, 1300.0);
  double difference = Line(mag, 700.0);
  EXPECT_NEAR(Db(sum / difference), 0.0, 0.5);
  // An input leaking through would show at its own frequency; 50 dB down is about 1/316 of the sum
  // line.
  EXPECT_LT(Db(Line(mag, 1000.0) / sum), -50.0);
  EXPECT_LT(Db(Line(mag, 300.0) / sum), -50.0);
}

TEST_F(VoiceSourcesTest, WhiteNoiseHasAFlatSpectrumAndPinkFallsByOctave) {
  // No module is requested here, yet white noise is expected: it does not depend on the noise
  // module that the pink half asks for.
  Route(0, SignalSlot(VS::kWhiteNoiseOut));
  auto white = TailSpectrum(800, 16384);
  // The reference is 1000 Hz wide like the bands compared with it, so a flat spectrum gives a
  // ratio of one. These are energies, hence 10 log10 rather than 20.
  double reference = BandEnergy(white, 16384, 1000.0, 2000.0);
  for (double lo : {3000.0, 7000.0, 12000.0, 18000.0})
    EXPECT_NEAR(10.0 * std::log10(BandEnergy(white, 16384, lo, lo + 1000.0) / reference), 0.0, 1.0) << lo;

  SetUp();
  Route(kModuleNoise, SignalSlot(VS::kPinkNoiseOut));
  auto pink = TailSpectrum(800, 16384);
  // Equal energy per octave: about 3 dB less per octave in a band of fixed width.
  double low = BandEnergy(pink, 16384, 500.0, 1000.0);
  // Both bands span one octave and lie three octaves apart, so pink noise carries the same energy
  // in each.
  double high = BandEnergy(pink, 16384, 4000.0, 8000.0);
  EXPECT_NEAR(10.0 * std::log10(high / low), 0.0, 2.0);
  double narrowLow = BandEnergy(pink, 16384, 1000.0, 1500.0);
  double narrowHigh = BandEnergy(pink, 16384, 8000.0, 8500.0);
  // From 1000 Hz to 8000 Hz is three octaves, and at 3 dB each a 500 Hz wide band loses 9 dB.
  EXPECT_NEAR(10.0 * std::log10(narrowHigh / narrowLow), -9.0, 2.0);
}

TEST_F(VoiceSourcesTest, NoiseFollowsItsSeedAndWritesDither) {
  // Taken before the render, which advances the seed.
  uint32_t seed = engine->Noise[0].Seed;
  Render(1);
  // One multiplication per sample of the block; the unsigned product wraps modulo 2^32, as the
  // sequence requires.
  for (int i = 0; i < 32; ++i) seed *= 69069u;
  EXPECT_EQ(engine->Noise[0].Seed, seed);
  // The seed is read as signed and scaled by 2^-31, which maps it to -1..1. The dither word below
  // is the same value scaled by 2^-31 once more.
  float white = static_cast<float>(static_cast<int32_t>(seed)) * 4.656612873e-10f;
  EXPECT_FLOAT_EQ(sig()[VS::kWhiteNoiseOut].f, white);
  EXPECT_FLOAT_EQ(sig()[VS::kDither].f, white * 4.656612873e-10f);
}

// Sine table of 256 segments over a 24-bit phase, as the spectrum sets hold.
struct SpectrumSine {
  SegmentEntry table[256];
  uint32_t handle = 0;
  // A segment stores its slope per phase unit and the value its line would have at phase zero, so
  // a reader multiplies by the whole phase and needs no offset within the segment. A segment is
  // 2^24 / 256 = 65536 units long. For i = 64 the phase is 4194304, and slope x phase + (y0 -
  // 4194304 x slope) gives back y0, the peak.
  explicit SpectrumSine(double amplitude) {
    for (int i = 0; i < 256; ++i) {
      double y0 = amplitude * std::sin(2.0 * kPi * i / 256.0), y1 = amplitude * std::sin(2.0 * kPi * (i + 1) / 256.0);
      double slope = (y1 - y0) / 65536.0;
      table[i] = {static_cast<float>(slope), static_cast<float>(y0 - i * 65536.0 * slope)};
    }
    const void* ptr = table;
    handle = gTableRegistry.RegisterSet(&ptr, 1);
  }
  // The count must match the one given to RegisterSet. The tests hold the object in a local
  // unique_ptr, so the set is released once, when the test body ends.
  ~SpectrumSine() { gTableRegistry.ReleaseSet(handle, 1); }
};

TEST_F(VoiceSourcesTest, SpectrumOscillatorPlaysItsLayersWithTheirWeights) {
  auto sine = std::make_unique<SpectrumSine>(1.0);
  // All four table words get the same sine, so the layer sounds the same whichever of them it
  // reads.
  auto setLayer = [&](int layer, double hz) {
    EngineWord* l = sig() + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
    l[VS::kLayerIncrement].i = LayerIncrement(hz);
    for (int t = 0; t < 4; ++t) l[VS::kLayerTableAHigh + t].u = sine->handle;
  };
  // Indices start at zero here: 0, 1 and 3 are the layers counted as 1, 2 and 4 in the weights
  // below, and set bits 1, 2 and 8 of the mask.
  setLayer(0, 500.0);
  setLayer(1, 1500.0);
  setLayer(3, 3000.0);
  sig()[VS::kSpectrumLayerMask].u = 1u | 2u | 8u;
  Route(kModuleSpectrum, SignalSlot(VS::kSpectrumOut));
  sig()[VS::kAmpPan].f = 1.0f;
  auto mag = TailSpectrum(400, kN);
  double one = Line(mag, 500.0);
  // Layer 1 and 2: (v1 + v2) x 0.91; layer 4: v4 x 1.05; all x 0.333.
  EXPECT_NEAR(Db(Line(mag, 1500.0) / one), 0.0, 0.3);
  // 20 log10(1.05 / 0.91) is about 1.24 dB.
  EXPECT_NEAR(Db(Line(mag, 3000.0) / one), Db(1.05 / 0.91), 0.3);
  Stereo out = Render(100);
  // Sines of different frequencies add by power: 0.333 x sqrt(0.8281 + 0.8281 + 1.1025) / sqrt(2)
  // is about 0.391.
  double expectedRms = 0.333 * std::sqrt(0.91 * 0.91 + 0.91 * 0.91 + 1.05 * 1.05) / std::sqrt(2.0);
  EXPECT_NEAR(Rms(out.left, 0), expectedRms, 0.01);
}

TEST_F(VoiceSourcesTest, SpectrumOscillatorIsSilentWithoutItsFirstTable) {
  // The amplifier reads the scratch word, so its write-back cannot touch the 0.25 marker. The
  // marker must survive: without a table the module writes nothing, not even zeros.
  Route(kModuleSpectrum, kScratchSlot);
  sig()[VS::kSpectrumOut].f = 0.25f;
  Render(2);
  EXPECT_EQ(sig()[VS::kSpectrumOut].f, 0.25f);
}

TEST_F(VoiceSourcesTest, SpectrumLayersWithoutTablesReadSilence) {
  auto sine = std::make_unique<SpectrumSine>(1.0);
  EngineWord* l = sig() + VS::kSpectrumLayer;
  l[VS::kLayerIncrement].i = LayerIncrement(500.0);
  l[VS::kLayerTableALow].u = sine->handle;  // the other three tables are missing
  // All six layers are switched on, but only layer 0 has a table. The other five get an increment
  // below, so they run with nothing to read.
  sig()[VS::kSpectrumLayerMask].u = 63;
  for (int layer = 1; layer < 6; ++layer)
    sig()[VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords + VS::kLayerIncrement].i = LayerIncrement(900.0);
  Route(kModuleSpectrum, SignalSlot(VS::kSpectrumOut));
  Stereo out = Render(50);
  EXPECT_GT(Rms(out.left, 0), 0.05);
  EXPECT_TRUE(AllFiniteNormal(out.left));
}

TEST_F(VoiceSourcesTest, HardSyncResetsTheTargetPhase) {
  part()[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc2Phase);
  // Oscillator 2 is left out, so only the sync from oscillator 1 can move its phase word.
  part()[PartId::kModuleMask].u = OnlyModules(kModuleOsc1 | kModuleMixer);
  sig()[VS::kOsc1Increment].i = 1 << 20;  // a cycle every 32 samples
  // The first step passes the end of the 2^25 cycle by 2^20 - 100 = 1048476.
  sig()[VS::kOsc1Phase].u = (1u << 25) - 100;
  sig()[VS::kOsc2Phase].u = 12345678;
  Render(1);
  // The cycle ended on the first sample; 31 more samples on.
  EXPECT_EQ(sig()[VS::kOsc1Phase].u, ((1u << 25) - 100 + 32u * (1u << 20)) & ((1u << 25) - 1));
  // The target takes over the overshoot instead of zero, which keeps the position of the reset
  // between two samples.
  EXPECT_EQ(sig()[VS::kOsc2Phase].u, (1u << 20) - 100);
}

TEST_F(VoiceSourcesTest, SyncedOscillatorFollowsTheMasterPitch) {
  SetOsc(0, 200.0, 0);
  SetOsc(1, 730.0, 0);
  part()[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc2Phase);
  part()[PartId::kMixerInput1].i = SignalSlot(VS::kOsc2Out);
  Route(kModuleOsc1 | kModuleOsc2 | kModuleMixer, SignalSlot(VS::kMixerOut));
  auto mag = TailSpectrum(400, kN);
  // Harmonics of 200 Hz only; 730 Hz itself is gone.
  double h4 = PeakNear(mag, kN, 800.0, 15.0);
  // 800 Hz is the harmonic of 200 Hz nearest to 730 Hz; the free-running pitch must stay below a
  // tenth of it.
  EXPECT_LT(Db(PeakNear(mag, kN, 730.0, 10.0) / h4), -20.0);
}

TEST_F(VoiceSourcesTest, PulsePolarityDiffersWithUnison) {
  // Without unison: shifted read minus plain read; with unison the reverse,
  // six voices summed and halved. A half-cycle offset on a sawtooth.
  auto firstSample = [&](bool unison) {
    SetUp();
    SetOsc(0, 100.0, 0);
    part()[PartId::kOsc1PulseSelector].i = SignalSlot(VS::kOsc1Out);
    part()[PartId::kOsc1Unison].u = unison ? 1 : 0;
    sig()[VS::kOsc1PulseOffset].u = 1u << 24;
    sig()[VS::kOsc1Phase].u = 1u << 22;
    // Equal start phases and no detune make the six voices read the same value, so their sum is
    // exactly six times one voice.
    for (int u = 0; u < 6; ++u) {
      sig()[VS::kUnisonPhases + u].u = 1u << 22;
      sig()[VS::kUnisonDetunes + u].u = 0;
    }
    Render(1);
    return sig()[VS::kOsc1Out].f;
  };
  float plain = firstSample(false);
  float unison = firstSample(true);
  // Rules out a silent result, with which the comparison below would hold trivially.
  EXPECT_GT(std::fabs(plain), 0.1f);
  EXPECT_NEAR(unison, -plain * 6.0f * 0.5f, 0.05f * std::fabs(plain) * 3.0f);
}

TEST_F(VoiceSourcesTest, FmSelectorZeroLeavesTheDepthAlone) {
  part()[PartId::kModuleMask].u = OnlyModules(kModuleOsc1 | kModuleOsc2 | kModuleMixer);
  sig()[VS::kOsc2FmDepth].f = 3.0f;
  // The word after the depth is its step per sample. It takes effect only once an input is
  // selected: 3 + 32 x 0.5 = 19.
  sig()[VS::kOsc2FmDepth + 1].f = 0.5f;
  Render(1);
  EXPECT_EQ(sig()[VS::kOsc2FmDepth].f, 3.0f);
  part()[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc1Out);
  Render(1);
  EXPECT_EQ(sig()[VS::kOsc2FmDepth].f, 3.0f + 32 * 0.5f);
}

TEST_F(VoiceSourcesTest, PhaseModulationMovesTheReadNotThePhase) {
  SetOsc(1, 300.0, 4);
  part()[PartId::kModuleMask].u = OnlyModules(kModuleOsc2 | kModuleMixer);
  part()[PartId::kOsc2FmInput].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = 1.0f;
  sig()[VS::kOsc2FmDepth].f = static_cast<float>(1 << 23);  // a quarter cycle
  uint32_t phase = sig()[VS::kOsc2Phase].u;
  Render(1);
  uint32_t now = phase + 32u * static_cast<uint32_t>(sig()[VS::kOsc2Increment].i);
  EXPECT_EQ(sig()[VS::kOsc2Phase].u, now);
  // The last sample is read after the phase has stepped, so the final phase plus the quarter cycle
  // is the read position, wrapped to 25 bits.
  float expected = std::sin(2.0 * kPi * (((now + (1u << 23)) & ((1u << 25) - 1)) / 33554432.0));
  EXPECT_NEAR(sig()[VS::kOsc2Out].f, expected, 0.01f);
}

TEST_F(VoiceSourcesTest, NullTableLeavesTheOscillatorOutputUnchanged) {
  sig()[VS::kOsc1Table].u = 0;
  sig()[VS::kOsc1Out].f = 0.5f;
  uint32_t phase = sig()[VS::kOsc1Phase].u;
  Render(1);
  EXPECT_EQ(sig()[VS::kOsc1Out].f, 0.5f);
  EXPECT_NE(sig()[VS::kOsc1Phase].u, phase);  // the phase still runs
}

TEST_F(VoiceSourcesTest, CrackleCountsItsSixPulses) {
  part()[PartId::kModuleMask].u = OnlyModules(kModuleCrackle);
  for (int k = 0; k < 6; ++k) {
    sig()[VS::kCracklePeriods + k].u = 10u * (k + 1);
    sig()[VS::kCrackleWidths + k].u = 5u * (k + 1);
    sig()[VS::kCrackleCounters + k].u = 0;
  }
  sig()[VS::kCrackleOffset].f = 0.0f;
  Render(1);
  // After 32 samples counter k has counted 32 mod (period + 1).
  float expected = 1e-13f - 1.0f;
  for (int k = 0; k < 6; ++k) {
    uint32_t period = 10u * (k + 1), width = 5u * (k + 1);
    // A counter runs from 0 to its period inclusive, hence period + 1 values. The six end at 10,
    // 11, 1, 32, 32 and 32 against widths 5, 10, 15, 20, 25 and 30, so all but the third add 0.333
    // and the sum is about 0.665.
    uint32_t c = 32 % (period + 1);
    EXPECT_EQ(sig()[VS::kCrackleCounters + k].u, c) << k;
    if (c > width) expected += 0.333f;
  }
  EXPECT_NEAR(sig()[VS::kCrackleOut].f, expected, 1e-6f);
}

TEST_F(VoiceSourcesTest, MixerGuardSilencesAnOverload) {
  sig()[VS::kMixerGain1].f = 100.0f;
  // A fast coefficient lets the smoothed value both reach the overload and settle again within one
  // block each.
  sig()[VS::kMixerSmoothCoef].f = 0.5f;
  SetOsc(0, 441.0, 4);
  part()[PartId::kMixerInput1].i = SignalSlot(VS::kRamps);
  part()[PartId::kAmpInputA].i = kScratchSlot;
  sig()[VS::kRamps].f = 1.0f;
  Render(1);
  EXPECT_GE(std::fabs(sig()[VS::kMixerSmoothed].f), 32.0f);
  EXPECT_EQ(sig()[VS::kMixerOut].f, 0.0f);
  sig()[VS::kMixerGain1].f = 1.0f;
  Render(1);
  // The guard does not latch: one block at normal gain brings the output back.
  EXPECT_FLOAT_EQ(sig()[VS::kMixerOut].f, 1.0f);
}

TEST_F(VoiceSourcesTest, MixerAuxInputsAddUnlessMasked) {
  part()[PartId::kMixerInput1 + 3].i = SignalSlot(VS::kRamps);
  sig()[VS::kRamps].f = 1.0f;
  // Input 3 has its gain at word 6, as the gains lie two words apart.
  sig()[VS::kMixerGain1 + 6].f = 0.25f;
  part()[PartId::kModuleMask].u = OnlyModules(kModuleMixer | kModuleMixerAux);
  part()[PartId::kAmpInputA].i = kScratchSlot;
  Render(1);
  EXPECT_FLOAT_EQ(sig()[VS::kMixerAuxSum].f, 0.25f);
  part()[PartId::kModuleMask].u = OnlyModules(kModuleMixer);
  // A stale sum as marker: with the aux module masked it must neither be rewritten nor reach the
  // mixer output.
  sig()[VS::kMixerAuxSum].f = 7.0f;
  Render(1);
  EXPECT_FLOAT_EQ(sig()[VS::kMixerAuxSum].f, 7.0f);
  EXPECT_FLOAT_EQ(sig()[VS::kMixerOut].f, sig()[VS::kMixerMainSum].f);
}

TEST_F(VoiceSourcesTest, RampsAndVcaRunEverySample) {
  sig()[VS::kRamps + 3].f = 0.0f;
  sig()[VS::kRampSteps + 3].f = 0.5f;
  part()[PartId::kVcaInput].i = SignalSlot(VS::kRamps + 3);
  part()[PartId::kVcaModulation].i = SignalSlot(VS::kRamps + 3);
  Render(1);
  EXPECT_FLOAT_EQ(sig()[VS::kRamps + 3].f, 16.0f);
  // Input and modulation are the same word, 16 after 32 steps of 0.5, and the result is 16 x (1 +
  // 16) = 272. The VCA therefore sees the ramp after its last step.
  EXPECT_FLOAT_EQ(sig()[VS::kVcaOut].f, 17.0f * 16.0f);
}

}  // namespace

namespace {

TEST_F(VoiceSourcesTest, SampleModeOscillatorPlaysTheSamplerNotTheWaveTable) {
  part()[PartId::kOsc1Table].u = kSampleModeTable;
  // Non-zero markers, so the zeros expected below prove that both words were written. A null wave
  // table behaves the other way round: the output stays and the phase runs.
  sig()[VS::kOsc1Out].f = 0.75f;
  sig()[VS::kSampleOut].f = 0.5f;
  uint32_t phase = sig()[VS::kOsc1Phase].u;
  Render(2);
  // No multisample is loaded: the sampler's block is silent, and the wave
  // table oscillator's phase does not move.
  EXPECT_EQ(sig()[VS::kOsc1Out].f, 0.0f);
  EXPECT_EQ(sig()[VS::kSampleOut].f, 0.0f);
  EXPECT_EQ(sig()[VS::kOsc1Phase].u, phase);
}

}  // namespace
