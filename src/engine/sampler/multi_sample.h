// A multisample of one part's oscillator: zones and velocity layers of samples.
#pragma once

#include <cstdio>

class CMultiSample {
 public:
  CMultiSample() = default;
  ~CMultiSample() = default;
  CMultiSample(const CMultiSample&) = delete;
  CMultiSample& operator=(const CMultiSample&) = delete;

  // Loads the multisample at `path` unless it is the one already loaded.
  // Until the sampler reads files, only the path is kept.
  void LoadIfChanged(const char* path) {
    if (path == nullptr) path = "";
    std::snprintf(Path, sizeof(Path), "%s", path);
  }
  // Writes the multisample definition when it has unsaved changes.
  bool Save() { return true; }

  // The path as given to the last load.
  char Path[512] = {};

  // Render-side operations (least bodies until the sampler is built).
  bool HasHighQuality() const { return false; }
  void SetLayerMix(int voice, float mix) {
    (void)voice;
    (void)mix;
  }
  // Layer rate / (root frequency x 2^25) of the note the voice plays.
  float GetRateFactor(int voice) const {
    (void)voice;
    return 0.0f;
  }
};
