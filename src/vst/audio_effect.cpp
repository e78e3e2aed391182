/*
 * Supplies the default behaviour of a plug-in: operations that do nothing or answer with 0 or
 * empty text until a derived class overrides them. The constructor fills the record the host sees,
 * and requests to the host go through CallHost, which passes that record along.
 */
#include "vst/audio_effect.h"

#include "vst/aeff_editor.h"

VstIntPtr NullHostCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  // Leads from the host's record back to this object.
  cEffect.object = this;
}

AudioEffect::~AudioEffect() {
  // Needs the complete AEffEditor type, hence the include, so that its virtual destructor runs.
  delete editor;
  editor = nullptr;
}

void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // The value is set before the host is told, so a host that reads it back during the callback
  // gets the new one.
  setParameter(index, value);
  CallHost(kHostRequestAutomate, index, 0, nullptr, value);
}

void AudioEffect::process(float**, float**, VstInt32) {}
void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::setProgramName(char*) {}
void AudioEffect::getProgramName(char* name) {
  if (name) name[0] = 0;
}
void AudioEffect::getParameterLabel(VstInt32, char* label) {
  if (label) label[0] = 0;
}
void AudioEffect::getParameterDisplay(VstInt32, char* text) {
  if (text) text[0] = 0;
}
void AudioEffect::getParameterName(VstInt32, char* text) {
  if (text) text[0] = 0;
}

VstInt32 AudioEffect::getChunk(void** data, bool) {
  if (data) *data = nullptr;
  return 0;
}
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  SetFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::SetFlag(VstInt32 flag, bool state) {
  if (state) {
    cEffect.flags |= flag;
  } else {
    cEffect.flags &= ~flag;
  }
}

VstIntPtr AudioEffect::CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
  if (!audioMaster) return 0;
  return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}
