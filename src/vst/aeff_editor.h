// The base of a plug-in editor: the plug-in it edits, the host's parent
// window while open, and the update flag that postUpdate sets and the
// editor's idle work consumes.
#pragma once

#include "vst/vst_types.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // Points `rect` at the editor's rectangle; 0 when there is none.
  virtual bool getRect(ERect** rect) {
    if (rect) *rect = nullptr;
    return false;
  }
  virtual bool open(void* ptr) {
    systemWindow = ptr;
    return false;
  }
  virtual void close() { systemWindow = nullptr; }
  virtual void idle() {}
  virtual void update() {}
  virtual void postUpdate() { updateFlag = 1; }
  virtual VstInt32 onKeyDown(VstKeyCode&) { return -1; }
  virtual VstInt32 onKeyUp(VstKeyCode&) { return -1; }
  virtual bool setKnobMode(VstInt32) { return false; }
  virtual bool onWheel(float) { return false; }

  AudioEffect* getEffect() { return effect; }
  bool isOpen() const { return systemWindow != nullptr; }

 protected:
  AudioEffect* effect;
  void* systemWindow = nullptr;
  VstInt32 updateFlag = 0;
};
