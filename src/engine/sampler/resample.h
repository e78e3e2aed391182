// High-quality windowed-sinc resampler of one sample voice.
#pragma once

class CResample {
 public:
  CResample() = default;
  ~CResample() = default;
  CResample(const CResample&) = delete;
  CResample& operator=(const CResample&) = delete;
};
