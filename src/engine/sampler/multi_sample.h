// A multisample of one part's oscillator: zones and velocity layers of samples.
#pragma once

class CMultiSample {
 public:
  CMultiSample() = default;
  ~CMultiSample() = default;
  CMultiSample(const CMultiSample&) = delete;
  CMultiSample& operator=(const CMultiSample&) = delete;

  // Loads the multisample at `path` unless it is the one already loaded.
  void LoadIfChanged(const char* path) { (void)path; }
  // Writes the multisample definition when it has unsaved changes.
  bool Save() { return true; }
};
