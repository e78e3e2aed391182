// The adaptor's custom user interface object: owns the instrument of one
// plug-in instance and forwards the instance's render, MIDI, chunk and editor
// calls to it. Every forwarding call does nothing (or answers 0) while no
// instrument exists.
#pragma once

#include <cstdint>

#include "gui/vst_editor_kivo.h"  // the editor's fixed surface, kEditorWidth x kEditorHeight
#include "hostlib/plugin_abi.h"

class CTemplateProcess;
class CVSTSynthKIVO;

class ITemplateCustomUI {
 public:
  virtual ~ITemplateCustomUI() = default;
  virtual void SetSynth(CVSTSynthKIVO* synth) = 0;
  // process of the instrument (resumed first when it is not running).
  virtual void Render(float** inputs, float** outputs, int32_t frames) = 0;
  // One packed MIDI message (status | data1 << 8 | data2 << 16), due `delta`
  // frames into the next render call; false when it was lost (the
  // instrument's input was full, or there is no instrument).
  virtual bool SendMidi(uint32_t message, uint32_t delta) = 0;
  virtual void GetEditorRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) = 0;
  virtual bool CreateSynth() = 0;
  virtual bool OpenEditor(const HostWindow* window) = 0;
  virtual bool CloseEditor() = 0;
  virtual int32_t UpdateControlHook() = 0;
  virtual void IdleEditor() = 0;
  virtual void UpdateEditor(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void ResetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) = 0;
  virtual int32_t GetSynthChunk(void** data) = 0;
  // True when the instrument took the state; false (and nothing changed) when
  // it refused it or there is no instrument.
  virtual bool SetSynthChunk(void* data, int32_t size) = 0;
  virtual void ControlHighlightHook(int32_t controlIndex, int32_t highlighted) = 0;
  virtual void ControlAtPointHook(int32_t x, int32_t y) = 0;
};

class CTemplateCustomUI : public ITemplateCustomUI {
 public:
  // Creates the instrument (CreateSynth) at the owner's sample rate and
  // render threads, and resumes it.
  explicit CTemplateCustomUI(CTemplateProcess* owner);
  // close of the instrument, then deletes it.
  ~CTemplateCustomUI() override;
  CTemplateCustomUI(const CTemplateCustomUI&) = delete;
  CTemplateCustomUI& operator=(const CTemplateCustomUI&) = delete;

  void SetSynth(CVSTSynthKIVO* synth) override { Synth = synth; }
  // One process call of the instrument for the whole host block (it serves
  // blocks beyond its largest render in pieces itself).
  void Render(float** inputs, float** outputs, int32_t frames) override;
  bool SendMidi(uint32_t message, uint32_t delta) override;
  void GetEditorRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) override;
  bool CreateSynth() override;
  // Places the editor on the bottom edge of the window's client area,
  // centred across it.
  bool OpenEditor(const HostWindow* window) override;
  bool CloseEditor() override;
  int32_t UpdateControlHook() override { return 0; }
  void IdleEditor() override;
  void UpdateEditor(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void ResetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) override;
  int32_t GetSynthChunk(void** data) override;
  bool SetSynthChunk(void* data, int32_t size) override;
  void ControlHighlightHook(int32_t, int32_t) override {}
  void ControlAtPointHook(int32_t, int32_t) override {}

  // The host's sample rate and largest render call reach the instrument.
  void SetStreamFormat(double rate, int32_t maxBlockFrames);

  CVSTSynthKIVO* GetSynth() const { return Synth; }
  bool IsEditorOpen() const { return EditorOpen != 0; }
  // Where the last OpenEditor put the editor in the window's client area.
  int32_t GetEditorX() const { return EditorX; }
  int32_t GetEditorY() const { return EditorY; }

 private:
  CTemplateProcess* Owner;
  void* ModuleHandle;
  const HostWindow* Window = nullptr;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t ClientWidth = 0;
  int32_t EditorX = 0, EditorY = 0;
  CVSTSynthKIVO* Synth = nullptr;
  uint8_t EditorOpen = 0;
  bool Resumed = false;
};

// Makes the custom UI of a process (and with it the instrument); null when
// that fails.
CTemplateCustomUI* CreateCustomUI(CTemplateProcess* owner);
