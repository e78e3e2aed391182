// IEditorInstrument: the one road from the editor to the instrument that owns
// it. The editor sits below the instrument, so it never includes it; the
// instrument implements this interface and hands it to the editor. Subsystem
// objects below the editor (parameter interface, program store, MIDI,
// sequencer, arpeggiator) are reached through it as plain pointers, any of
// which may be null (a test's stand-in instrument); the editor then reads 0
// and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class CArpeggiator;
class CEngine;
class CMIDI;
class CPIBase;
class CProgram;
class CSequencer;

class IEditorInstrument {
 public:
  virtual ~IEditorInstrument() = default;

  // Part parameters of the current part by host automation index 0..2271.
  virtual void SetParameterAutomated(int32_t index, float value) = 0;
  virtual float GetParameter(int32_t index) = 0;
  // The display text into `text` (at most `size` bytes, NUL-terminated).
  virtual void GetParameterDisplay(int32_t index, char* text, size_t size) = 0;
  // Host automation gestures by host index.
  virtual void BeginEdit(int32_t index) = 0;
  virtual void EndEdit(int32_t index) = 0;

  // Part mixer (id = part x 1024 + number), master section and Sys commands.
  virtual void SetMixerValue(int32_t id, float value) = 0;
  virtual float GetMixerValue(int32_t id) = 0;
  virtual void GetMixerText(int32_t id, char* text, size_t size) = 0;
  virtual void SetMasterValue(int32_t id, float value) = 0;
  virtual float GetMasterValue(int32_t id) = 0;
  virtual void GetMasterText(int32_t id, char* text, size_t size) = 0;
  virtual void SetSysValue(int32_t id, float value) = 0;
  virtual float GetSysValue(int32_t id) = 0;
  virtual void GetSysText(int32_t id, char* text, size_t size) = 0;

  // Loads the part's program into the engine.
  virtual void LoadPartProgram(int32_t part) = 0;
  // Every part's notes off (the keyboard's "all notes off" key).
  virtual void AllNotesOff() = 0;

  // A word of a part's engine record (its smoothed 8D axes, say) as the
  // render last left it; false when it cannot be told now (no engine, or the
  // render has not published that part yet).
  virtual bool GetPartEngineValue(int32_t part, int32_t id, float* value) {
    (void)part;
    (void)id;
    (void)value;
    return false;
  }

  virtual CEngine* GetEngine() = 0;
  virtual CPIBase* GetParameterInterface() = 0;
  virtual CProgram* GetProgramStore() = 0;
  virtual CMIDI* GetMidi() = 0;
  virtual CSequencer* GetSequencer() = 0;
  virtual CArpeggiator* GetArpeggiator() = 0;
};
