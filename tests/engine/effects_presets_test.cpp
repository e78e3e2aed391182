// The master reverb and chorus with the structures the parameter interface
// builds from every preset: finite, bounded output and a tail that never grows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects_fixture.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "params/pi_base.h"
#include "platform/fpu.h"
#include "programs/program.h"

namespace {

// Feeds half a second of noise, at full reverb and chorus send, through the output stage and
// measures how the effects ring on in the silence after it. Each test loads one preset through the
// parameter interface, switches the effect on and calls Render, which writes the part mix directly
// instead of playing notes. Levels are then compared over windows of 4410 frames, a tenth of a
// second at 44100 Hz.
class EffectPresetsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    parameters = std::make_unique<CPIBase>();
    programs = std::make_unique<CProgram>();
    parameters->AttachEngine(engine.get());
    engine->Initialize();
    parameters->SetProgramStore(programs.get());
    CEngineData& d = engine->Data;
    d.PartMap[0] = 0;
    engine->PartHasSound[0] = 1;
    d.PartMixerRecord[0][PartMixer::kVolume].f = 1.0f;
    d.PartMixerRecord[0][PartMixer::kPan].f = 0.5f;
    d.PartMixerRecord[0][PartMixer::kReverbSend].f = 1.0f;
    d.PartMixerRecord[0][PartMixer::kChorusSend].f = 1.0f;
    d.MasterRecord[Master::kVolume] = 1.0f;
    d.MasterRecord[Master::kBalance] = 0.5f;
    d.MasterRecord[Master::kReverbReturn] = 1.0f;
    d.MasterRecord[Master::kChorusReturn] = 1.0f;
  }

  // Half a second of noise, then `seconds` of silence; returns the output.
  std::vector<float> Render(double seconds) {
    // Rounded down to whole blocks, so the noise ends at or just before frame 22050 (32-frame
    // blocks: 689 blocks, 22048 frames) and the tests can count the silence from there.
    const int loud = 44100 / 2 / kFramesPerBlock;
    const int blocks = loud + static_cast<int>(seconds * 44100.0 / kFramesPerBlock);
    std::vector<float> out(static_cast<size_t>(blocks) * 2 * kFramesPerBlock);
    uint32_t seed = 1;
    uint32_t fpu = FpuEnterRenderMode();
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 2 * kFramesPerBlock; ++i) {
        // The fixed seed gives every preset the same noise; 15 bits, 0 to 32767, become about -0.2
        // to 0.2.
        seed = seed * 214013u + 2531011u;
        engine->PartMix[0][i] = b < loud ? 0.2f * (static_cast<float>((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f) : 0.0f;
      }
      // The master smoothing keeps the chorus delay and depth at their targets.
      engine->Data.MasterRecord[Master::kChorusDelay] = engine->Data.MasterTargets[Master::kChorusDelay];
      engine->Data.MasterRecord[Master::kChorusDepth] = engine->Data.MasterTargets[Master::kChorusDepth];
      engine->UpdateChorusLFOs();
      engine->RenderOutputStage(out.data() + static_cast<size_t>(b) * 2 * kFramesPerBlock);
    }
    FpuRestore(fpu);
    return out;
  }

  // Members are destroyed in reverse order, so the engine outlives the parameter interface that
  // was given its raw pointer.
  std::unique_ptr<CEngine> engine;
  std::unique_ptr<CPIBase> parameters;
  std::unique_ptr<CProgram> programs;
};

TEST_P(EffectPresetsTest, ReverbPresetTailIsFiniteAndNeverGrows) {
  parameters->LoadReverbPreset(GetParam());
  engine->Data.MasterRecord[MasterFx::kReverbOn] = 1;
  auto out = Render(1.0);
  ASSERT_TRUE(AllFinite(out));
  for (float x : out) ASSERT_LE(std::fabs(x), 1.5f);
  const int start = 44100 / 2 + 2000;
  float previous = Rms(out, start, start + 4410);
  // Without this a silent reverb would pass the growth check below.
  EXPECT_GT(previous, 1e-4f);
  for (int w = 1; w < 8; ++w) {
    float r = Rms(out, start + w * 4410, start + (w + 1) * 4410);
    EXPECT_LE(r, previous * 1.05f) << "window " << w;
    previous = r;
  }
}

TEST_P(EffectPresetsTest, ChorusPresetIsFiniteAndDiesAway) {
  parameters->LoadChorusPreset(GetParam());
  engine->Data.MasterRecord[MasterFx::kChorusOn] = 1;
  auto out = Render(1.5);
  ASSERT_TRUE(AllFinite(out));
  for (float x : out) ASSERT_LE(std::fabs(x), 1.5f);
  // Even the echo presets (feedback near 0.9) lose most of their level.
  const int stop = 44100 / 2;
  const int end = static_cast<int>(out.size() / 2);
  // The 1e-9 lets a preset pass whose two windows are both silent, since 0 < 0 would fail.
  EXPECT_LT(Rms(out, end - 4410, end), 0.3f * Rms(out, stop + 100, stop + 4510) + 1e-9f);
}

INSTANTIATE_TEST_SUITE_P(AllPresets, EffectPresetsTest, ::testing::Range(0, 24));

}  // namespace
