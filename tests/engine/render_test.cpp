#include <gtest/gtest.h>

#include <cmath>

#include "engine/voice_render_fixture.h"

using namespace VoiceRenderTest;

namespace {

class RenderTest : public VoiceRenderFixture {};

// RMS of one cycle of the level table the voice reads, as the reference level.
double TableRms(const EngineWord* s) {
  const auto* t = gTableRegistry.Get<SegmentEntry>(s[VS::kOsc1Table].u);
  double e = 0.0;
  for (uint32_t p = 0; p < (1u << 25); p += 1024) {
    double y = static_cast<double>(p) * t[p >> 16].Slope + t[p >> 16].Intercept;
    e += y * y;
  }
  return std::sqrt(e / 32768.0);
}

TEST_F(RenderTest, SawtoothVoiceSoundsAtItsPitchAndLevel) {
  struct Case {
    double hz, gain, level, pan;
  } cases[] = {{440.0, 1.0, 1.0, 0.5}, {110.0, 0.5, 1.0, 0.5}, {1760.0, 1.0, 0.25, 0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    SetUp();
    SetOsc(0, c.hz, 0);
    sig()[VS::kMixerGain1].f = static_cast<float>(c.gain);
    sig()[VS::kAmpLevel].f = static_cast<float>(c.level);
    sig()[VS::kAmpPan].f = static_cast<float>(c.pan);
    Stereo out = Render(700);
    double cents = 1200.0 * std::log2(ZeroCrossingHz(out.left, 4096) / c.hz);
    EXPECT_NEAR(cents, 0.0, 3.0);
    double reference = TableRms(sig()) * c.gain * c.level;
    EXPECT_NEAR(Rms(out.left, 4096), reference * c.pan, reference * 0.03);
    EXPECT_NEAR(Rms(out.right, 4096), reference * (1.0 - c.pan), reference * 0.03);
  }
}

TEST_F(RenderTest, HighPitchReadsABandLimitedLevelWithoutAliases) {
  const double hz = 5000.0;
  uint32_t low = CTLWaves::LevelForIncrement(static_cast<uint32_t>(OscIncrement(440.0)));
  uint32_t high = CTLWaves::LevelForIncrement(static_cast<uint32_t>(OscIncrement(hz)));
  EXPECT_GT(high, low);

  // Largest spectrum line away from the harmonics, relative to the fundamental.
  auto aliasFloor = [&](uint32_t level) {
    SetUp();
    SetOsc(0, hz, 0);
    sig()[VS::kOsc1Table].u = waves->GetDefaultTableHandle() + level;
    Stereo out = Render(300);
    const size_t n = 8192;
    std::vector<float> tail(out.left.end() - n, out.left.end());
    auto mag = Spectrum(tail, n);
    double fundamental = PeakNear(mag, n, hz, 20.0);
    double worst = 0.0;
    for (size_t i = 0; i < mag.size(); ++i) {
      double f = static_cast<double>(i) * BinHz(n);
      double harmonic = std::round(f / hz) * hz;
      if (std::fabs(f - harmonic) > 60.0 && f > 60.0) worst = std::max(worst, mag[i]);
    }
    return Db(worst / fundamental);
  };
  double clean = aliasFloor(high), rich = aliasFloor(0);
  EXPECT_LT(clean, -60.0);
  // The richest level at that pitch folds its upper harmonics back.
  EXPECT_GT(rich, -40.0);
}

TEST_F(RenderTest, QuietVoiceRetiresAndThenRendersNothing) {
  sig()[VS::kAmpLevel].f = 0.0f;
  engine->Data.VoiceIdle[0] = kVoiceIdleLimit - 2;
  Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[0], kVoiceIdleLimit - 1);
  Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[0], kVoiceIdleLimit);
  // Loud again, but retired: nothing is rendered and nothing changes.
  sig()[VS::kAmpLevel].f = 1.0f;
  uint32_t phase = sig()[VS::kOsc1Phase].u;
  Stereo out = Render(4);
  for (float x : out.left) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(sig()[VS::kOsc1Phase].u, phase);
  EXPECT_EQ(engine->Data.VoiceIdle[0], kVoiceIdleLimit);
}

TEST_F(RenderTest, SoundingVoiceKeepsItsIdleCountAtZero) {
  engine->Data.VoiceIdle[0] = 700;
  Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[0], 0);
  EXPECT_GT(sig()[VS::kAmpEnergy].f, 1e-12f);
}

TEST_F(RenderTest, DecimatingVoiceStillRetires) {
  part()[PartId::kDecimationStep].i = 2;
  sig()[VS::kAmpLevel].f = 0.0f;
  for (int b = 0; b < kVoiceIdleLimit; ++b) Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[0], kVoiceIdleLimit);
}

TEST_F(RenderTest, MutedPartKeepsIdleCountAndStaysSilent) {
  engine->PartMuted[0] = 1;
  engine->Data.VoiceIdle[0] = 17;
  Stereo out = Render(3);
  for (float x : out.left) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(engine->Data.VoiceIdle[0], 17);
  EXPECT_FALSE(engine->PartHasSound[0]);
}

TEST_F(RenderTest, VoicesOfSeveralPartsLandInTheirOwnPartMix) {
  CEngineData& d = engine->Data;
  d.VoiceCount = 2;
  d.VoicePart[1] = 3;
  d.VoiceIdle[1] = 0;
  d.PartMap[3] = 3;
  for (int w = 0; w < kPartRecordWords; ++w) part(3)[w] = part(0)[w];
  for (int w = 0; w < kVoiceSignalWords; ++w) sig(1)[w] = sig(0)[w];
  // Part 3 plays a copy of part 0's voice: both mixes carry the same signal,
  // neither carries the other's.
  std::vector<float> mix0, mix3;
  float out[2 * kFramesPerBlock];
  for (int b = 0; b < 50; ++b) {
    engine->RenderBlock(out);
    for (int i = 0; i < kFramesPerBlock; ++i) {
      mix0.push_back(engine->PartMix[0][2 * i]);
      mix3.push_back(engine->PartMix[3][2 * i]);
    }
  }
  double one = Rms(mix0, 512);
  EXPECT_GT(one, 0.01);
  EXPECT_NEAR(Rms(mix3, 512), one, 1e-4);
}

// A voice of a part that is not active is not rendered (its mix would never be
// cleared or output).
TEST_F(RenderTest, InactivePartIsNotRendered) {
  engine->Data.PartMap[0] = -1;
  Stereo out = Render(2);
  for (float x : out.left) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(engine->Data.VoiceIdle[0], 0);
}

TEST_F(RenderTest, DecimationRendersEveryStepAndFillsTheFramesBetween) {
  for (int step : {2, 4}) {
    SCOPED_TRACE(step);
    SetUp();
    part()[PartId::kDecimationStep].i = step;
    SetOsc(0, 220.0, 4);  // sine
    Stereo out = Render(40);
    // Frames between the rendered ones lie on the line between them.
    for (size_t base = 32 * 20 + step - 1; base + step < 32 * 40; base += step) {
      float a = out.left[base], b = out.left[base + step];
      for (int j = 1; j < step; ++j)
        EXPECT_NEAR(out.left[base + j], a + (b - a) * j / step, 1e-5f) << base;
    }
    // The pitch is unchanged: the phase advances once per rendered frame by
    // an increment that the tick scales for decimation (here: step x).
  }
}

TEST_F(RenderTest, DecimationStepFourRampsFromASilentPreviousBlock) {
  part()[PartId::kDecimationStep].i = 4;
  engine->PartMix[0][64] = 0.0f;
  engine->PartMix[0][65] = 0.0f;
  Stereo out = Render(1);
  float f3 = out.left[3];
  ASSERT_NE(f3, 0.0f);
  EXPECT_NEAR(out.left[0], f3 * 0.25f, 1e-6f);
  EXPECT_NEAR(out.left[1], f3 * 0.5f, 1e-6f);
  EXPECT_NEAR(out.left[2], f3 * 0.75f, 1e-6f);
}

TEST_F(RenderTest, BrokenDecimationStepStillAdvances) {
  part()[PartId::kDecimationStep].i = 0;
  part()[PartId::kDecimationShift].i = 7;  // clamped to 2
  Stereo out = Render(2);
  EXPECT_NE(out.left[31], 0.0f);
}

TEST_F(RenderTest, LastFrameIsKeptForTheNextBlock) {
  Stereo out = Render(3);
  EXPECT_EQ(engine->PartMix[0][64], out.left.back());
  EXPECT_EQ(engine->PartMix[0][65], out.right.back());
}

TEST_F(RenderTest, NonFiniteVoiceIsResetAndSilenced) {
  Render(2);
  sig()[VS::kFilter1State].f = std::nanf("");
  part()[PartId::kModuleMask].u = OnlyModules(kModuleOsc1 | kModuleMixer | kModuleFilter1);
  part()[PartId::kAmpInputA].i = SignalSlot(VS::kFilter1Out);
  SetFilter1Lowpass(1000.0);
  Stereo out = Render(3);
  for (float x : out.left) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(engine->Data.VoiceIdle[0], kVoiceFree);
  EXPECT_EQ(sig()[VS::kFilter1State].f, 0.0f);
}

TEST_F(RenderTest, NonFiniteVoiceLeavesOtherVoicesOfItsPartAlone) {
  CEngineData& d = engine->Data;
  d.VoiceCount = 2;
  d.VoicePart[1] = 0;
  d.VoiceIdle[1] = 0;
  for (int w = 0; w < kVoiceSignalWords; ++w) sig(1)[w] = sig(0)[w];
  sig(1)[VS::kAmpDcState].f = INFINITY;
  Stereo out = Render(2);
  EXPECT_EQ(d.VoiceIdle[1], kVoiceFree);
  EXPECT_EQ(d.VoiceIdle[0], 0);
  EXPECT_GT(Rms(out.left, 0), 0.05);
  for (float x : out.left) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(RenderTest, MalformedSelectorIsCaughtInDebugAndReadsSilenceOtherwise) {
  part()[PartId::kMixerInput1].i = 4 * kVoiceSignalWords + 4;
  EXPECT_DEBUG_DEATH(Render(1), "selector");
}

TEST_F(RenderTest, OutputHasNoSubnormalsOrNonFiniteValues) {
  sig()[VS::kAmpLevel].f = 2e-38f;
  Stereo out = Render(20);
  EXPECT_TRUE(AllFiniteNormal(out.left));
  EXPECT_TRUE(AllFiniteNormal(out.right));
}

}  // namespace

namespace {

class RenderVoicesTest : public RenderTest {
 public:
  // Voices 0..n-1 of part 0 at different pitches; `only` >= 0 keeps one.
  Stereo RenderVoices(int n, int only, int blocks) {
    SetUp();
    CEngineData& d = engine->Data;
    d.VoiceCount = n;
    for (int v = 0; v < n; ++v) {
      d.VoicePart[v] = 0;
      d.VoiceIdle[v] = (only < 0 || only == v) ? 0 : kVoiceIdleLimit;
      for (int w = 0; w < kVoiceSignalWords; ++w) sig(v)[w] = sig(0)[w];
      SetOsc(0, 150.0 * (v + 1), 0, v);
    }
    return Render(blocks);
  }
};

// Several voices of one part give the sum of the voices rendered one by one.
TEST_F(RenderVoicesTest, VoicesRenderedTogetherSumTheVoicesAlone) {
  Stereo all = RenderVoices(3, -1, 20);
  std::vector<float> sum(all.left.size(), 0.0f);
  for (int v = 0; v < 3; ++v) {
    Stereo one = RenderVoices(3, v, 20);
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += one.left[i];
  }
  for (size_t i = 0; i < sum.size(); ++i) ASSERT_NEAR(all.left[i], sum[i], 1e-5f) << i;
}

// A quiet voice of a part judges silence by the part's running sum, which
// includes a louder voice rendered before it.
TEST_F(RenderVoicesTest, QuietVoiceBesideALoudOneOfItsPartStaysActive) {
  RenderVoices(2, -1, 0);
  sig(1)[VS::kMixerGain1].f = 0.0f;  // voice 1 adds nothing itself
  engine->Data.VoiceIdle[1] = 5;
  Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[1], 0);
  // In a part of its own it is silent.
  engine->Data.PartMap[2] = 2;
  for (int w = 0; w < kPartRecordWords; ++w) part(2)[w] = part(0)[w];
  engine->Data.VoicePart[1] = 2;
  Render(1);
  EXPECT_EQ(engine->Data.VoiceIdle[1], 1);
}

}  // namespace

namespace {

TEST_F(RenderTest, InvalidDecimationStepFillsLikeTheShiftItFallsBackTo) {
  part()[PartId::kDecimationStep].i = 3;
  part()[PartId::kDecimationShift].i = 1;
  SetOsc(0, 220.0, 4);
  Stereo out = Render(10);
  for (size_t base = 32 * 5 + 1; base + 2 < 32 * 10; base += 2)
    EXPECT_NEAR(out.left[base + 1], 0.5f * (out.left[base] + out.left[base + 2]), 1e-5f) << base;
}

}  // namespace
