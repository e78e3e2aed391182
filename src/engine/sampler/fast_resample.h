// Interpolating resampler of one sample voice.
#pragma once

class CFastResample {
 public:
  CFastResample() = default;
  ~CFastResample() = default;
  CFastResample(const CFastResample&) = delete;
  CFastResample& operator=(const CFastResample&) = delete;
};
