// Engine with part 0 active and sounding, dry mixer and master settings, and
// helpers that feed part mixes through the effect LFO update and the output
// stage block by block, in the render's floating-point mode.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_shapes.h"
#include "platform/fpu.h"

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();
    ActivatePart(0);
    SetMaster(1.0f, 1.0f);
  }

  CEngineData& data() { return engine->Data; }
  EngineWord* part(int p = 0) { return data().PartRecord[p]; }
  float* state(int p = 0) { return data().PartEffectState[p]; }

  void ActivatePart(int p, float volume = 1.0f, float pan = 1.0f) {
    data().PartMap[p] = p;
    engine->PartHasSound[p] = 1;
    data().PartMixerRecord[p][PartMixer::kVolume].f = volume;
    data().PartMixerRecord[p][PartMixer::kPan].f = pan;
  }
  void SetMaster(float volume, float balance) {
    data().MasterRecord[Master::kVolume] = volume;
    data().MasterRecord[Master::kBalance] = balance;
  }

  static float Clip(float x) { return LookupShape(gShapes.SoftClip, x * 2048.0f); }

  // Renders `blocks` blocks; `input(p, frame, channel)` gives the mix sample of
  // part p at absolute frame index. Returns the interleaved output.
  using Input = std::function<float(int part, int frame, int channel)>;
  std::vector<float> Render(int blocks, const Input& input) {
    std::vector<float> out(static_cast<size_t>(blocks) * 2 * kFramesPerBlock);
    uint32_t fpu = FpuEnterRenderMode();
    for (int b = 0; b < blocks; ++b) {
      for (int p = 0; p < kEngineParts; ++p) {
        if (data().PartMap[p] != p) continue;
        for (int s = 0; s < kFramesPerBlock; ++s)
          for (int ch = 0; ch < 2; ++ch) engine->PartMix[p][2 * s + ch] = input(p, b * kFramesPerBlock + s, ch);
      }
      engine->UpdateChorusLFOs();
      engine->UpdateModFxLFOs();
      engine->RenderOutputStage(out.data() + static_cast<size_t>(b) * 2 * kFramesPerBlock);
    }
    FpuRestore(fpu);
    return out;
  }

  static Input Impulse(float amplitude, int at = 0) {
    return [=](int, int frame, int) { return frame == at ? amplitude : 0.0f; };
  }

  std::unique_ptr<CEngine> engine;
};

// Left (ch 0) or right (ch 1) sample of frame i of an interleaved buffer.
inline float At(const std::vector<float>& out, int i, int ch) { return out[static_cast<size_t>(2 * i + ch)]; }

// Reverb structure as the parameter interface computes it for a mid-size room.
inline void SetRoom(CEngineData& d, float seconds) {
  namespace ME = MasterEffect;
  float* w = d.MasterEffectState;
  const float lines[6] = {1499, 1327, 1103, 991, 863, 743};
  const float diffusers[12] = {347, 277, 219, 173, 137, 107, 331, 263, 211, 167, 131, 103};
  w[ME::kPredelay] = 441;
  for (int k = 0; k < 6; ++k) w[ME::kLineLengths + k] = lines[k];
  for (int k = 0; k < 12; ++k) w[ME::kDiffuserLengths + k] = diffusers[k];
  float g = std::pow(0.001f, lines[0] / (seconds * 44100.0f));
  for (int k = 0; k < 6; ++k) w[ME::kLineGains + k] = k % 2 ? g : -g;
  for (int k = 0; k < 6; ++k) w[ME::kDiffuserGains + k] = w[ME::kDiffuserGains + 6 + k] = 0.7f * std::pow(0.96f, k);
  w[ME::kDampCurrent] = 0.8f;
  w[ME::kDampPrevious] = 0.2f;
  w[ME::kInputGain] = 1.0f;
  d.MasterRecord[MasterFx::kReverbOn] = 1;
  d.MasterRecord[Master::kReverbReturn] = 1.0f;
}

inline float Rms(const std::vector<float>& out, int from, int to) {
  double e = 0;
  for (int i = from; i < to; ++i) e += At(out, i, 0) * At(out, i, 0) + At(out, i, 1) * At(out, i, 1);
  return static_cast<float>(std::sqrt(e / (2.0 * (to - from))));
}

inline bool AllFinite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}
