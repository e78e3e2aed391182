/*
 * Turns the plug-in's calls into host requests and gives plain defaults for the operations a host
 * calls on the plug-in. Each request passes through CallHost with its opcode, and the integer
 * answer is converted to a pointer, a number or a bool. A host that does not know a request
 * answers 0, which becomes null, 0 or false here. No state is kept between calls.
 */
#include "vst/audio_effect_x.h"

#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

void AudioEffectX::wantEvents(VstInt32 filter) { CallHost(kHostRequestWantMidi, 0, filter); }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  return reinterpret_cast<VstTimeInfo*>(CallHost(kHostRequestGetTime, 0, filter));
}

VstInt32 AudioEffectX::tempoAt(VstInt32 position) {
  return static_cast<VstInt32>(CallHost(kHostRequestTempoAt, 0, position));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as taken, unlike the edit and display requests, where
  // anything but 0 is success.
  return CallHost(kHostRequestProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::GetHostString(VstInt32 opcode, char* text) {
  if (!text) return false;
  // The host writes into a buffer of ours whose size it is told; whatever it
  // leaves there is cut to the size and terminated before it is copied out.
  char answer[kHostStringSize] = {};
  const bool answered = CallHost(opcode, 0, kHostStringSize, answer) != 0;
  // A host that fills all 64 bytes loses the last one, leaving 63 characters; without this zero
  // strlen could run past the array.
  answer[kHostStringSize - 1] = 0;
  // Runs even when the host answered 0: an untouched buffer copies one zero byte, so the caller
  // gets an empty string.
  std::memcpy(text, answer, std::strlen(answer) + 1);
  return answered;
}

bool AudioEffectX::getHostVendorString(char* text) {
  return GetHostString(kHostRequestGetVendorString, text);
}

bool AudioEffectX::getHostProductString(char* text) {
  return GetHostString(kHostRequestGetProductString, text);
}

bool AudioEffectX::updateDisplay() { return CallHost(kHostRequestUpdateDisplay) != 0; }
bool AudioEffectX::beginEdit(VstInt32 index) { return CallHost(kHostRequestBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(VstInt32 index) { return CallHost(kHostRequestEndEdit, index) != 0; }

// These defaults leave the caller's buffers and records unwritten, so the result must be checked
// before reading them.
VstInt32 AudioEffectX::processEvents(VstEvents*) { return 0; }
bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) { return false; }
bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) { return false; }
bool AudioEffectX::getEffectName(char*) { return false; }
bool AudioEffectX::getVendorString(char*) { return false; }
bool AudioEffectX::getProductString(char*) { return false; }
VstInt32 AudioEffectX::getVendorVersion() { return 0; }
VstInt32 AudioEffectX::canDo(const char*) { return 0; }
bool AudioEffectX::keysRequired() { return false; }
VstInt32 AudioEffectX::getMidiProgramName(VstInt32, MidiProgramName*) { return 0; }
VstInt32 AudioEffectX::getCurrentMidiProgram(VstInt32, MidiProgramName*) { return -1; }
bool AudioEffectX::hasMidiProgramsChanged(VstInt32) { return false; }
