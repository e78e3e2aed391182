// CEditorLink: the instrument's side of IEditorInstrument, the narrow road by
// which the editor reaches the instrument that owns it.
#pragma once

#include "gui/editor_instrument.h"

class CVSTSynthKIVO;

// The editor sees only the interface, so it needs no knowledge of the instrument's class; the
// forward declaration above suffices because this header only stores a pointer.
class CEditorLink : public IEditorInstrument {
 public:
  // The pointer must not be null: the methods use it unchecked.
  explicit CEditorLink(CVSTSynthKIVO* synth) : Synth(synth) {}

  void SetParameterAutomated(int32_t index, float value) override;
  float GetParameter(int32_t index) override;
  bool GetPartEngineValue(int32_t part, int32_t id, float* value) override;
  void GetParameterDisplay(int32_t index, char* text, size_t size) override;
  void BeginEdit(int32_t index) override;
  void EndEdit(int32_t index) override;
  // Ids outside the accepted range are ignored, and GetMixerValue returns 0 for them.
  void SetMixerValue(int32_t id, float value) override;
  float GetMixerValue(int32_t id) override;
  void GetMixerText(int32_t id, char* text, size_t size) override;
  void SetMasterValue(int32_t id, float value) override;
  float GetMasterValue(int32_t id) override;
  void GetMasterText(int32_t id, char* text, size_t size) override;
  void SetSysValue(int32_t id, float value) override;
  float GetSysValue(int32_t id) override;
  void GetSysText(int32_t id, char* text, size_t size) override;
  // May block the calling thread until the current block ends, as may AllNotesOff.
  void LoadPartProgram(int32_t part) override;
  void AllNotesOff() override;
  CEngine* GetEngine() override;
  CPIBase* GetParameterInterface() override;
  CProgram* GetProgramStore() override;
  CMIDI* GetMidi() override;
  CSequencer* GetSequencer() override;
  CArpeggiator* GetArpeggiator() override;

 private:
  // Not owned; the instrument must outlive calls made through this link.
  CVSTSynthKIVO* Synth;
};
