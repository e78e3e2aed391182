// The block resampler of one sample voice and oscillator: once per block it
// renders both velocity layers with cubic B-spline interpolation, a
// crossfaded loop and per-sample ramps of pitch and layer mix, mono or stereo.
#pragma once

#include <cstdint>

#include "engine/sampler/multi_sample.h"

class CFastResample {
 public:
  CFastResample() = default;
  virtual ~CFastResample() = default;
  CFastResample(const CFastResample&) = delete;
  CFastResample& operator=(const CFastResample&) = delete;

  // Copies the playback state that `multisample` set up for `voice`; the
  // layers begin `offsetSeconds` x 44100 frames into their waves.
  bool StartVoice(CMultiSample* multisample, int voice, double offsetSeconds);
  // Silent until the next start.
  void Stop() { Sample = nullptr; }

  // Adds one block of the oscillator to `output` (frames x 2 floats, left and
  // right, cleared by the caller). The layer mix and the increment advance by
  // their steps once per frame; they stay as they were when neither layer
  // plays. The multisample's voice positions follow.
  void RenderBlock(float* output, int frames, float& layerMix, float& layerMixStep, int32_t& increment,
                   int32_t& incrementStep);

  struct Layer {
    int32_t Frames = 0;
    int32_t Step = 0;  // channels
    const float* Data = nullptr;
    int32_t LoopStart = 0;  // frames, as every position here
    int32_t LoopEnd = 0;
    int32_t FadeStart = 0;
    int32_t Jump = 0;
    float FadeInverse = 0.0f;
    float RateFactor = 0.0f;  // this layer's rate / (root x 2^25)
    bool Looping = false;
    uint32_t Serial = 0;
  };

  int32_t Voice = 0;
  float RateFactor = 0.0f;
  int32_t PlayMode = 0;
  int32_t Zone = -1;
  Layer Layers[kSampleLayers];
  CMultiSample* Sample = nullptr;
  double Position[kSampleLayers] = {};
};
