// The editor object of one instance.
#pragma once

class CVSTSynthKIVO;

class CVSTEditorKIVO {
 public:
  explicit CVSTEditorKIVO(CVSTSynthKIVO* synth) : Synth(synth) {}
  virtual ~CVSTEditorKIVO() = default;

 private:
  CVSTSynthKIVO* Synth;
};
