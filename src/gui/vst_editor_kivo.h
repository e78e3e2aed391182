// CVSTEditorKIVO: the editor object of one instance. It lives as long as the
// instrument; while the host has attached a window it owns the child window
// (CBaseWnd), the drawing surface and the view controller (GUIHead), and it
// is the one bridge between the widgets and the instrument: values keyed by
// EditorValueType, texts, gestures, MIDI learn, menu commands and the
// multisample editor's fields, all through IEditorInstrument.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gui/base_wnd.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_instrument.h"
#include "params/parameter_listener.h"
#include "platform/wave_io.h"
#include "vst/aeff_editor.h"

class GUIHead;
class CPIBase;

constexpr int32_t kEditorWidth = 960;
constexpr int32_t kEditorHeight = 650;
constexpr uint32_t kEditorTimerId = 1;
constexpr uint32_t kEditorTimerMilliseconds = 50;
constexpr size_t kEditorTextSize = 256;

enum EditorValueType : int32_t {
  kEditorValuePart = 0,
  kEditorValueMixer = 1,
  kEditorValueMaster = 2,
  kEditorValueSys = 9,
  kEditorValueTempo = 13,
  kEditorValueTrackMode = 15,
  kEditorValueStartStep = 21,
  kEditorValueEndStep = 22,
  kEditorValueSongEdit = 23,
  kEditorValueKeyState = 24,
  kEditorValueSongPattern = 25,
  kEditorValuePartProgram = 26,
  kEditorValueTrackOn = 27,
  kEditorValueTrackStored = 28,
  kEditorValueControlSource = 29,
  kEditorValueLoopStart = 30,
  kEditorValueLoopEnd = 31,
  kEditorValueStop = 32,
  kEditorValuePlay = 33,
  kEditorValuePosition = 34,
  kEditorValueCycle = 35,
  kEditorValuePlayingStep = 36,
  kEditorValueShuffle = 37,
  kEditorValueSongCell = 38,
  kEditorValueCellTranspose = 39,
  kEditorValueCurrentBar = 40,
  kEditorValuePatternEdit = 41,
  kEditorValueMidiSync = 42,
  kEditorValuePartOutput = 45,
  kEditorValuePlayToggle = 46,
  kEditorValueKeyboard = 50,
  kEditorValueRecorder = 54,
};

// The instrument's switch for MIDI clock sync (a Sys id), which the
// transport's "MIDI sync" value sets.
constexpr int32_t kSysMidiClockSync = 137;

class CVSTEditorKIVO : public AEffEditor {
 public:
  // `effect` is the instrument as the VST base class sees it; `instrument`
  // its narrow interface for the editor. Registers nothing with the effect:
  // the instrument stores the editor itself.
  CVSTEditorKIVO(AudioEffect* effect, IEditorInstrument* instrument);
  // Closes an open window; an open recording is finished.
  ~CVSTEditorKIVO() override;

  bool getRect(ERect** rect) override;
  bool open(void* parent) override;
  // Opens the editor window at (x, y) in `parent`; false when the window or
  // its keyboard hook could not be made (nothing is left behind then).
  bool OpenAt(WindowHandle parent, int32_t x, int32_t y);
  void close() override;
  void idle() override;
  void update() override { RepaintPending = 1; }
  VstInt32 onKeyDown(VstKeyCode&) override { return 1; }

  bool SetValue(int32_t type, int32_t index, float value);
  float GetValue(int32_t type, int32_t index);
  // The text of a value into `text` (at most `size` bytes; emptied first).
  void GetText(int32_t type, int32_t index, char* text, size_t size);
  bool SetText(int32_t type, int32_t index, const char* text);
  bool SetSampleValue(int32_t field, int32_t zone, float value);
  float GetSampleValue(int32_t field, int32_t zone);
  void GetSampleText(int32_t field, int32_t zone, char* text, size_t size);
  void BeginEdit(int32_t id);
  void EndEdit(int32_t id);
  void LearnController(int32_t parameterClass, int32_t index);
  void ForgetController(int32_t parameterClass, int32_t index);
  int32_t GetController(int32_t parameterClass, int32_t index);
  void SetController(int32_t parameterClass, int32_t index, int32_t controller);
  bool HandleMenu(int32_t menu, int32_t command);
  // From the instrument, possibly on the audio side: marks widgets dirty.
  void NotifyParameterChanged(int32_t part, int32_t parameterClass, int32_t index);
  void SetCurrentPart(int32_t part);
  int32_t GetPartSynthType(int32_t part);

  CWaveIO& GetRecorder() { return Recorder; }
  // The rate of the instance's output, which the recorder writes into the
  // header of the next file it starts.
  void SetSampleRate(uint32_t rate) { Recorder.SetSampleRate(rate); }
  // Controls show their MIDI controller numbers (Sys command 119); cleared
  // each time a view controller is built.
  void SetShowMidiControllers(bool show) { ShowMidiControllers = show; }
  bool ShowsMidiControllers() const { return ShowMidiControllers; }
  IEditorInstrument* GetInstrument() { return Instrument; }
  GUIHead* GetHead() { return Head; }
  CUnifiedDC& GetSurface() { return Surface; }
  CBaseWnd& GetWindow() { return Window; }
  bool IsWindowOpen() const { return OpenFlag.load(std::memory_order_acquire) != 0; }

 private:
  int32_t PartParameterIndex(int32_t id) const;
  class CMultiSample* EditedMultiSample();
  // The program of the current part refers to the multisample's file.
  void SetSampleReference(class CMultiSample* sample, int32_t osc);
  int32_t CurrentPart();

  IEditorInstrument* Instrument;
  CBaseWnd Window;
  GUIHead* Head = nullptr;
  // The view controller as the audio side reaches it: cleared before the
  // controller is deleted, with a count of calls in progress.
  CListenerLink HeadLink;
  CPIBase* Parameters = nullptr;
  CUnifiedDC Surface;
  // Set by update(), which the audio thread calls too (a MIDI program change).
  std::atomic<uint8_t> RepaintPending{0};
  std::atomic<uint8_t> OpenFlag{0};
  int32_t ControlSource = 0;
  bool ShowMidiControllers = false;
  ERect EditorRect{0, 0, 0, 0};
  CWaveIO Recorder;
};
