// High-quality windowed-sinc resampler of one sample voice.
#pragma once

class CResample {
 public:
  CResample() = default;
  ~CResample() = default;
  CResample(const CResample&) = delete;
  CResample& operator=(const CResample&) = delete;

  // Next output sample at the playback ratio (least body until the sampler is built).
  float Process(float ratio) {
    (void)ratio;
    return 0.0f;
  }
};
