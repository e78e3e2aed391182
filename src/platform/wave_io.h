// The wave recorder: captures the instrument's output into a wave file.
#pragma once

class CWaveIO {
 public:
  CWaveIO() = default;
  ~CWaveIO() = default;
  // Hands `frames` interleaved stereo frames to the recorder.
  void Capture(const float* frames, int count) {
    (void)frames;
    (void)count;
  }
};
