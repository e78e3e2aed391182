// The wave recorder: captures the instrument's output into a wave file.
// (Stand-in until the recorder lands: it records nothing.)
#pragma once

#include <cstddef>
#include <cstdio>

class CWaveIO {
 public:
  CWaveIO() = default;
  ~CWaveIO() = default;
  bool ChooseFileAndStart() { return false; }
  void Record() {}
  void TogglePause() {}
  bool Stop() { return true; }
  // Hands `count` interleaved stereo frames to the recorder (audio side).
  void Capture(const float* frames, int count) {
    (void)frames;
    (void)count;
  }
  // Writes what the audio side captured to the file (user-interface side).
  void Flush() {}
  bool IsRecording() const { return false; }
  bool IsPaused() const { return false; }
  void GetStatusText(char* text, size_t size) const {
    if (text != nullptr && size > 0) text[0] = 0;
  }
  void GetFileTitle(char* text, size_t size) const {
    if (text != nullptr && size > 0) text[0] = 0;
  }
};
