// Interpolating resampler of one sample voice.
#pragma once

#include <cstdint>

class CFastResample {
 public:
  CFastResample() = default;
  ~CFastResample() = default;
  CFastResample(const CFastResample&) = delete;
  CFastResample& operator=(const CFastResample&) = delete;

  // Adds one block of the voice's sample oscillator to `output` (frames x 2
  // floats, cleared by the caller), advancing the layer mix and the increment
  // by their steps once per frame (least body until the sampler is built).
  void RenderBlock(float* output, int frames, float& layerMix, float& layerMixStep, int32_t& increment,
                   int32_t& incrementStep) {
    (void)output;
    (void)frames;
    (void)layerMix;
    (void)layerMixStep;
    (void)increment;
    (void)incrementStep;
  }
};
