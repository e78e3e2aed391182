// MIDI input of one instance: the queue, routing to the parts and dispatch.
#pragma once

class CEngine;
class CVSTSynthKIVO;

class CMIDI {
 public:
  CMIDI(CEngine* engine, CVSTSynthKIVO* synth) : Engine(engine), Synth(synth) {}
  virtual ~CMIDI() = default;
  CMIDI(const CMIDI&) = delete;
  CMIDI& operator=(const CMIDI&) = delete;

 private:
  CEngine* Engine;
  CVSTSynthKIVO* Synth;
};
