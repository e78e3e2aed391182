// The base of a VST 2 style plug-in: the effect record the host sees, the host
// callback, the set-up values, the program number, the sample rate and block
// size, the editor, and the plug-in operations with their plain answers.
// A derived instrument overrides what it does differently.
#pragma once

#include "vst/vst_types.h"

class AEffEditor;

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  // Deletes the editor registered with setEditor.
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  virtual void setParameter(VstInt32 index, float value);
  virtual float getParameter(VstInt32 index);
  // Calls setParameter, then tells the host that the user changed the value.
  virtual void setParameterAutomated(VstInt32 index, float value);

  // Both fill outputs[0..numOutputs-1] with sampleFrames samples.
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

  virtual void open() {}
  virtual void close() {}

  virtual void setProgram(VstInt32 program) { curProgram = program; }
  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);

  // A chunk operation that the plug-in does not override carries nothing.
  virtual VstInt32 getChunk(void** data, bool isPreset = false);
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(VstInt32 size) { blockSize = size; }
  virtual void suspend() {}
  virtual void resume() {}
  virtual float getSampleRate() { return sampleRate; }
  virtual VstInt32 getBlockSize() { return blockSize; }
  // The latency the host compensates (frames), as the instance reports it.
  void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
  VstInt32 getInitialDelay() const { return cEffect.initialDelay; }

  // Registers the editor (deleted with this object) and sets effFlagsHasEditor.
  virtual void setEditor(AEffEditor* newEditor);
  virtual AEffEditor* getEditor() { return editor; }

  void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
  void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
  void canProcessReplacing(bool state = true) { SetFlag(effFlagsCanReplacing, state); }
  void hasVu(bool state = true) { SetFlag(effFlagsHasVu, state); }
  void hasClip(bool state = true) { SetFlag(effFlagsHasClip, state); }
  void programsAreChunks(bool state = true) { SetFlag(effFlagsProgramChunks, state); }

  AEffect* getAeffect() { return &cEffect; }
  audioMasterCallback getAudioMaster() const { return audioMaster; }

 protected:
  void SetFlag(VstInt32 flag, bool state);
  // Sends one request to the host; 0 without a host callback.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                     void* ptr = nullptr, float opt = 0.0f);

  audioMasterCallback audioMaster;
  AEffEditor* editor = nullptr;
  float sampleRate = 44100.0f;
  VstInt32 blockSize = 1024;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 curProgram = 0;
  AEffect cEffect;
};
