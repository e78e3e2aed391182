// What the MIDI dispatcher, the arpeggiator and the sequencer ask of the
// instrument that owns them: program changes, the sequencer transport, the
// parameters that controllers move, read access to the engine and the MIDI
// output. The instrument implements it; these layers never include the
// instrument.
#pragma once

#include <cstdint>

class CArpeggiator;
class CEngine;
class CMIDI;
class CRandom;
class CSequencer;

class IInstrumentHost {
 public:
  virtual ~IInstrumentHost() = default;

  // ---- Program change ----
  // The part plays `program` of its bank slot (numbers outside 0-127 keep
  // its program) and loads it.
  virtual void ProgramChange(int part, int program) = 0;
  // Tells the host that a part's program changed.
  virtual void SetProgramsChanged(int part) = 0;

  // ---- Transport (MIDI start, continue and stop) ----
  virtual void StartSequencer() = 0;
  virtual void ContinueSequencer() = 0;
  virtual void StopSequencer() = 0;
  // The instrument's sequencer and arpeggiator (null before they exist), for
  // the tempo that MIDI clock measures.
  virtual CSequencer* GetSequencer() = 0;
  virtual CArpeggiator* GetArpeggiator() = 0;

  // ---- Parameters moved by MIDI (audio side) ----
  // A part parameter (class 0; other classes are ignored) moved by a
  // controller, the modulation wheel or pitch bend.
  virtual void SetPartParameterFromMidi(int part, int32_t parameterClass, int32_t id, float value) = 0;
  // The part volume factor of the volume and expression controllers.
  virtual void SetPartVolumeController(int part, float factor) = 0;

  // ---- Engine ----
  // The engine the parts play, to read.
  virtual const CEngine& ReadEngine() const = 0;
  // The instance's random generator (its engine's).
  virtual CRandom& GetRandom() = 0;
  // Resets the smoothed value pairs of every voice (a stopped sequence
  // starts its next notes without a glide from the old ones).
  virtual void ResetVoiceSmoothing() = 0;

  // ---- MIDI output ----
  // The instrument's MIDI dispatcher: generated notes go through it.
  virtual CMIDI* GetMidi() = 0;
  // Sends three MIDI bytes to the host; returns whether the host took them.
  virtual bool SendMidiToHost(const uint8_t bytes[3]) = 0;
};
