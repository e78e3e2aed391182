// The extended plug-in base: instrument flags, MIDI events in both
// directions, host time and tempo, host identity, automation gestures and the
// extended identity queries with their plain answers.
#pragma once

#include "vst/audio_effect.h"

// Size of the host's vendor and product texts, terminator included.
constexpr int kHostStringSize = 64;

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  ~AudioEffectX() override = default;

  void isSynth(bool state = true) { SetFlag(effFlagsIsSynth, state); }

  // Host requests.
  // Asks the host for MIDI (filter 1).
  void wantEvents(VstInt32 filter = 1);
  // The host's time information for the current block, or null.
  VstTimeInfo* getTimeInfo(VstInt32 filter);
  // Tempo x 10000 at a position; 0 or less when the host has none.
  VstInt32 tempoAt(VstInt32 position);
  // True when the host took the events.
  bool sendVstEventsToHost(VstEvents* events);
  // The host's vendor or product text into `text` (kHostStringSize bytes):
  // at most kHostStringSize - 1 characters, always terminated; empty when the
  // host does not answer. The host writes only into our own buffer of that
  // size, never into the caller's.
  bool getHostVendorString(char* text);
  bool getHostProductString(char* text);
  bool updateDisplay();
  bool beginEdit(VstInt32 index);
  bool endEdit(VstInt32 index);

  // Plug-in operations that a host calls.
  virtual VstInt32 processEvents(VstEvents* events);
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getEffectName(char* name);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual VstInt32 getVendorVersion();
  virtual VstInt32 canDo(const char* text);
  virtual bool keysRequired();
  virtual VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name);
  virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name);
  virtual bool hasMidiProgramsChanged(VstInt32 channel);

 private:
  bool GetHostString(VstInt32 opcode, char* text);
};
