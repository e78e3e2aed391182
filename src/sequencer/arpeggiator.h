// The arpeggiator of the 16 parts.
#pragma once

class CVSTSynthKIVO;

class CArpeggiator {
 public:
  explicit CArpeggiator(CVSTSynthKIVO* synth) : Synth(synth) {}
  virtual ~CArpeggiator() = default;

 private:
  CVSTSynthKIVO* Synth;
};
