// MIDI input of one instance: the queue, routing to the parts and dispatch.
#pragma once

#include <cstdint>

class CEngine;
class CVSTSynthKIVO;

// The time-stamped input ring between MIDI delivery and the audio side.
class CMIDIQueue {
 public:
  virtual ~CMIDIQueue() = default;
  // Appends one event due at tick now + delta / 32.
  void Push(uint32_t now, uint32_t message, uint32_t delta, int32_t value, uint8_t b1,
            uint8_t b2) {
    (void)now;
    (void)message;
    (void)delta;
    (void)value;
    (void)b1;
    (void)b2;
  }
};

class CMIDI {
 public:
  CMIDI(CEngine* engine, CVSTSynthKIVO* synth) : Engine(engine), Synth(synth) {}
  virtual ~CMIDI() = default;
  CMIDI(const CMIDI&) = delete;
  CMIDI& operator=(const CMIDI&) = delete;

  // Dispatches every queued event that is due; first work of every tick.
  void Pump() {}
  // Samples per sequencer tick of the MIDI clock.
  void SetTempo(float samplesPerTick) { (void)samplesPerTick; }

  CMIDIQueue Queue;
  // MIDI Start, Stop and Continue drive the sequencer while set; a host tempo
  // clears it.
  bool TransportByMidi = true;

 private:
  CEngine* Engine;
  CVSTSynthKIVO* Synth;
};
