// The control tick driving the render: what a listener hears from the ticked
// values (pitch, glide, an envelope-shaped level and its release to silence).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/control_tick_fixture.h"
#include "engine/tables/tl_waves.h"

namespace {

class TickAndRenderTest : public ControlTickFixture {
 protected:
  void SetUp() override {
    ControlTickFixture::SetUp();
    waves = std::make_unique<CTLWaves>();
    engine->ApplyDefaultWaves(*waves);
    // Osc1 -> mixer input 1 -> amplifier; everything else off.
    Part(PartId::kModuleMask).u = 0xFFFFu & ~(kModuleOsc1 | kModuleMixer);
    Part(PartId::kMixerInput1).i = SignalSlot(VS::kOsc1Out);
    Part(PartId::kAmpInputA).i = SignalSlot(VS::kMixerOut);
    Part(PartId::kAmpInputB).i = SignalSlot(VS::kMixerOut);
    Part(PartId::kVcaInput).i = 0;
    Target(7) = 1.0f;    // mixer input 1
    Target(20) = 0.5f;   // volume
    Target(21) = 0.5f;   // pan
    Part(PartId::kDecimationStep).i = 1;
    Part(PartId::kOsc1KeyTrack).f = 1.0f;
    // EG1 shapes the volume: slot 0 multiplies word 20 by EG1.
    Part(PartId::kEgFirst + 1).f = 0.1f;  // attack
    Part(PartId::kEgFirst + 2).f = 0.3f;  // decay
    Part(PartId::kEgFirst + 3).f = 0.8f;  // sustain
    Part(PartId::kEgFirst + 4).f = 0.4f;  // release
    Part(PartId::kEgPunchFirst).i = 1;
    Part(PartId::kModSourceFirst).i = VC::kEgOut;
    Part(PartId::kModMulDestFirst).i = 20;
    Part(PartId::kModAddDestFirst).i = VC::kSink;
    Target(VC::kModAmountFirst) = 1.0f;
    StartVoice(0, 69, 1.0f);
  }

  // Ticks and renders `blocks` blocks; returns the left channel.
  std::vector<float> Run(int blocks) {
    std::vector<float> left;
    float out[2 * kFramesPerBlock];
    for (int b = 0; b < blocks; ++b) {
      engine->ControlTick();
      engine->RenderBlock(out);
      // The part mix: the output stage after it is tested on its own.
      for (int i = 0; i < kFramesPerBlock; ++i) left.push_back(engine->PartMix[0][2 * i]);
    }
    return left;
  }

  static double Frequency(const std::vector<float>& x, size_t from) {
    // Rising zero crossings of the DC-free signal, interpolated.
    double mean = 0;
    for (size_t i = from; i < x.size(); ++i) mean += x[i];
    mean /= static_cast<double>(x.size() - from);
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < x.size(); ++i) {
      double a = x[i - 1] - mean, b = x[i] - mean;
      if (a < 0 && b >= 0) {
        double t = static_cast<double>(i - 1) + a / (a - b);
        if (first < 0) first = t;
        last = t;
        ++count;
      }
    }
    return count > 1 ? 44100.0 * (count - 1) / (last - first) : 0.0;
  }

  static float Peak(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::fmax(p, std::fabs(x[i]));
    return p;
  }

  std::unique_ptr<CTLWaves> waves;
};

TEST_F(TickAndRenderTest, KeyNoteASoundsAt440Hz) {
  auto left = Run(200);
  for (float s : left) ASSERT_TRUE(std::isfinite(s));
  EXPECT_GT(Peak(left, 3200, left.size()), 0.05f);
  EXPECT_NEAR(Frequency(left, 3200), 440.0, 1.0);
}

TEST_F(TickAndRenderTest, GlideMovesThePitchAudibly) {
  Run(50);
  Part(PartId::kGlideCoef).f = 1.0f - std::pow(0.2f, TickMs() / 100.0f);  // 80 % in 0.1 s
  StartVoice(0, 81, 1.0f);
  Control(VC::kLegato).i = 1;
  Control(VC::kEgStage).i = 1;  // keep the envelope going (legato)
  auto early = Run(10);
  auto late = Run(1000);
  double start = Frequency(early, 0);
  double end = Frequency(late, late.size() - 8192);
  EXPECT_LT(start, 600.0);
  EXPECT_NEAR(end, 880.0, 2.0);
}

TEST_F(TickAndRenderTest, ReleaseFadesToSilenceWithoutClicks) {
  auto held = Run(300);
  const float sustainPeak = Peak(held, held.size() - 2048, held.size());
  ASSERT_GT(sustainPeak, 0.05f);
  ReleaseVoice(0);
  auto released = Run(2000);
  // Release time about 0.001 x 2^(17 x 0.4) s = 0.11 s for 80 %; after a second: silence.
  EXPECT_LT(Peak(released, 44100, released.size()), sustainPeak * 1e-3f);
  // No step larger than the wave's own steepest slope plus the saw's reset.
  float maxJump = 0;
  for (size_t i = 1; i < released.size(); ++i) maxJump = std::fmax(maxJump, std::fabs(released[i] - released[i - 1]));
  EXPECT_LT(maxJump, 2.5f * sustainPeak);
}

}  // namespace
