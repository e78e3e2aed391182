// Playback of multisamples through both resamplers: pitch, rates, layers,
// loops and their crossfades, the end of a one-shot wave.
#include <gtest/gtest.h>

#include "engine/sampler/sampler_fixture.h"

namespace {

class SamplePlayback : public SamplerFixture, public ::testing::WithParamInterface<Resampler> {};

INSTANTIATE_TEST_SUITE_P(BothResamplers, SamplePlayback,
                         ::testing::Values(Resampler::kFast, Resampler::kHighQuality),
                         [](const auto& info) { return std::string(ResamplerName(info.param)); });

TEST_P(SamplePlayback, KeysPlayTheirPitchAroundTheRootKey) {
  const std::string wave = File("c.wav");
  ASSERT_TRUE(WriteWave(wave, 44100 * 2, 1, 44100, Sine(kMiddleC, 44100)));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "sine", wave);
  struct Case {
    int Key;
    double Expected;
  };
  for (const Case& c : {Case{60, kMiddleC}, Case{72, 2 * kMiddleC}, Case{48, kMiddleC / 2}, Case{67, kMiddleC * 1.4983}}) {
    std::vector<float> out = Render(*m, GetParam(), c.Key, 100, 22050);
    EXPECT_NEAR(Cents(MeasureFrequency(out, 44100, 2000), c.Expected), 0.0, 3.0) << "key " << c.Key;
    EXPECT_TRUE(AllFinite(out));
  }
}

TEST_P(SamplePlayback, AWaveRecordedAt48kHzPlaysAtItsOwnPitch) {
  const std::string wave = File("c48.wav");
  ASSERT_TRUE(WriteWave(wave, 48000, 1, 48000, Sine(kMiddleC, 48000)));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "sine48", wave);
  std::vector<float> out = Render(*m, GetParam(), 60, 100, 22050);
  EXPECT_NEAR(Cents(MeasureFrequency(out, 44100, 2000), kMiddleC), 0.0, 3.0);
  // And at an output rate of 96 kHz too.
  gGlobalData.SampleRate = 96000;
  out = Render(*m, GetParam(), 72, 100, 40000);
  EXPECT_NEAR(Cents(MeasureFrequency(out, 96000, 2000), 2 * kMiddleC), 0.0, 3.0);
}

TEST_P(SamplePlayback, TwoLayersAtDifferentRatesEachPlayAtTheirOwnRate) {
  ASSERT_TRUE(WriteWave(File("soft.wav"), 44100, 1, 44100, Sine(kMiddleC, 44100)));
  ASSERT_TRUE(WriteWave(File("loud.wav"), 48000, 1, 48000, Sine(kMiddleC, 48000)));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "rates", File("soft.wav"), File("loud.wav"));
  for (float mix : {0.0f, 1.0f, 0.5f}) {
    std::vector<float> out = Render(*m, GetParam(), 72, 64, 22050, 0, nullptr, mix);
    EXPECT_NEAR(Cents(MeasureFrequency(out, 44100, 2000), 2 * kMiddleC), 0.0, 3.0) << "layer mix " << mix;
  }
}

TEST_P(SamplePlayback, VelocityPicksAndCrossfadesTheLayers) {
  // Layer 0 (soft) holds 0.2, layer 1 (loud) 0.8: the output is their blend.
  ASSERT_TRUE(WriteWave(File("soft.wav"), 20000, 1, 44100, [](int, int) { return 0.2f; }));
  ASSERT_TRUE(WriteWave(File("loud.wav"), 20000, 1, 44100, [](int, int) { return 0.8f; }));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "layers", File("soft.wav"), File("loud.wav"));
  for (int velocity : {0, 64, 127}) {
    const float w1 = velocity / 127.0f;
    const float expected = 0.2f * (1.0f - w1) + 0.8f * w1;
    // The block render takes the layer mix from the engine's ramp; the
    // velocity sets the multisample's weights, which the mix then follows.
    std::vector<float> out = Render(*m, GetParam(), 60, velocity, 4000, 0, nullptr, w1);
    EXPECT_NEAR(out[3000], expected, 0.01) << "velocity " << velocity;
    EXPECT_NEAR(m->Voices[0][0].Weight, 1.0f - w1, 1e-5);
  }
}

TEST_P(SamplePlayback, ALoopWithoutCrossfadePlaysOnWithoutAClick) {
  // 100 cycles of a sine; the loop spans the second half exactly.
  const int frames = 44100;
  const double frequency = 100.0 * 44100.0 / frames;
  ASSERT_TRUE(WriteWave(File("loop.wav"), frames, 1, 44100, Sine(frequency, 44100)));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "loop", File("loop.wav"));
  m->SetPlayMode(kPlayModeLoop);
  m->SetLoopStart(0, 0.5f);
  m->SetKeyCrossfade(0.0f);
  std::vector<float> source;
  for (int f = 0; f < frames; ++f) source.push_back(0.5f * std::sin(2.0 * M_PI * frequency * f / 44100.0));
  std::vector<float> out = Render(*m, GetParam(), 60, 100, 3 * frames);
  EXPECT_LE(LargestStep(out, 100), LargestStep(source) * 1.02f);
  EXPECT_GT(SampleRms(out, 2 * frames, 3 * frames), 0.3) << "still sounding after the wave's end";
  EXPECT_NEAR(Cents(MeasureFrequency(out, 44100, frames, 3 * frames), frequency), 0.0, 3.0);
}

TEST_P(SamplePlayback, ALoopCrossfadeBlendsTheEndIntoTheStart) {
  // 2000 frames: 1.0 up to frame 1250, falling to 0 at 1500, then 0. The loop
  // spans frames 1000-2000 with a crossfade of half its length (250 frames):
  // in 1750-2000 the silent end is blended with the loud 1000-1250, so the
  // output rises smoothly to 1 and the jump back lands on the same level.
  auto wave = [](int f, int) {
    if (f < 1250) return 1.0f;
    if (f < 1500) return 1.0f - (f - 1250) / 250.0f;
    return 0.0f;
  };
  ASSERT_TRUE(WriteWave(File("fade.wav"), 2000, 1, 44100, wave));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "fade", File("fade.wav"));
  m->SetPlayMode(kPlayModeLoop);
  m->SetLoopStart(0, 0.5f);
  m->SetKeyCrossfade(0.5f);
  std::vector<float> out = Render(*m, GetParam(), 60, 100, 4000);
  EXPECT_NEAR(out[1700], 0.0f, 0.02f) << "before the fade";
  EXPECT_NEAR(out[1875], 0.5f, 0.03f) << "half way through the fade";
  EXPECT_NEAR(out[1995], 1.0f, 0.05f) << "the end of the fade reads the loop start";
  EXPECT_NEAR(out[2100], 0.6f, 0.03f) << "after the jump: frame 1350";
  EXPECT_LE(LargestStep(out, 100, 4000), 0.02f) << "no click anywhere";
}

TEST_P(SamplePlayback, AOneShotWaveStopsAtItsEndEvenAtHighRatios) {
  ASSERT_TRUE(WriteWave(File("short.wav"), 1000, 1, 44100, Sine(441.0, 44100)));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "short", File("short.wav"));
  for (int key : {60, 96, 108}) {
    std::vector<float> out = Render(*m, GetParam(), key, 100, 4096);
    EXPECT_TRUE(AllFinite(out));
    const double ratio = std::exp2((key - 60) / 12.0);
    const size_t end = static_cast<size_t>(1000 / ratio) + 64;
    EXPECT_EQ(SamplePeak(out, end), 0.0) << "key " << key << ": silent after the wave";
    EXPECT_GT(SamplePeak(out, 0, end), 0.1) << "key " << key;
  }
}

TEST_P(SamplePlayback, AStereoWaveKeepsItsChannels) {
  // Left a sine, right silence.
  ASSERT_TRUE(WriteWave(File("stereo.wav"), 20000, 2, 44100,
                        [](int f, int c) { return c == 0 ? 0.5f * std::sin(2.0 * M_PI * 441.0 * f / 44100.0) : 0.0f; }));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "stereo", File("stereo.wav"));
  m->SetPlayMode(kPlayModeLoop);
  m->SetLoopStart(0, 0.3f);
  m->SetKeyCrossfade(0.3f);
  std::vector<float> right;
  std::vector<float> left = Render(*m, GetParam(), 67, 100, 30000, 0, &right);
  EXPECT_GT(SampleRms(left, 1000, 30000), 0.3);
  EXPECT_NEAR(Cents(MeasureFrequency(left, 44100, 1000, 10000), 441.0 * 1.4983), 0.0, 3.0);
  if (GetParam() == Resampler::kFast) {
    // Loops jump by whole frames: the silent channel never leaks into the left.
    EXPECT_EQ(SamplePeak(right), 0.0);
  }
}

}  // namespace
