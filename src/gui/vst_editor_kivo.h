// The editor object of one instance.
#pragma once

#include "instrument/vst_synth_kivo.h"
#include "platform/wave_io.h"
#include "vst/aeff_editor.h"

class CVSTEditorKIVO : public AEffEditor {
 public:
  // Registers itself as the instrument's editor (which sets the has-editor flag).
  explicit CVSTEditorKIVO(CVSTSynthKIVO* synth) : AEffEditor(synth), Synth(synth) {
    synth->setEditor(this);
  }
  ~CVSTEditorKIVO() override = default;

  // The wave recorder; the audio side captures every rendered block into it.
  CWaveIO& GetRecorder() { return Recorder; }

 private:
  CVSTSynthKIVO* Synth;
  CWaveIO Recorder;
};
