// CUIMEnvelope ("MENV"): the envelope editor. Four pages edit the
// multi-segment envelopes MEG 1-4 of the current part's program (points with
// time, level and slope, a loop, edit mode, sync and for MEG 2-4 their own
// timing); a fifth page ("EG1-4") edits the four ADSR envelopes. Every value
// is a part parameter read and written through the editor bridge; the widget
// keeps no copy of the envelope and reads every value again on each draw and
// gesture. Page, selection, view and the envelope clipboard are process-wide
// (gEnvelopeEditorState), shared by every editor of every instance; only the
// user-interface thread touches them.
#pragma once

#include <cstdint>

#include "gui/gui_object.h"
#include "gui/widgets/envelope_shape.h"

constexpr int32_t kEnvelopeEgPage = 4;
constexpr int32_t kEnvelopeMenu = 310;
constexpr int32_t kEnvelopeTriggerMenu = 150;
// The rulers and the editing arithmetic assume a plot this wide.
constexpr int32_t kEnvelopePlotWidth = 714;
constexpr float kEnvelopeMinScale = 2.8011204e-5f;  // 0.02 s across the plot
constexpr float kEnvelopeMaxScale = 3.5014005f;     // 2500 s across the plot
constexpr float kEnvelopeDefaultScale = 0.0056022410f;
constexpr float kEnvelopeViewEnd = 2500.0f;

struct EnvelopeEditorState {
  int32_t Page = 0;  // 0-3 MEG 1-4, 4 the EG page
  int32_t SelectedPoint = -1;
  float ViewStart = 0.0f;
  float ViewScale = kEnvelopeDefaultScale;  // time per pixel
  float BeatStep = 0.125f;
  float SnapStep = 0.125f;
  EnvelopeShape Clipboard;
  bool ClipboardValid = false;
};
extern EnvelopeEditorState gEnvelopeEditorState;

// Menu commands of the envelope menu besides the factory shapes.
enum EnvelopeMenuCommand : int32_t {
  kEnvelopeCopy = 101,
  kEnvelopePaste = 102,
  kEnvelopeLoad = 110,
  kEnvelopeSave = 111,
};

class CUIMEnvelope : public GUIObject {
 public:
  CUIMEnvelope() : GUIObject("MENV") {}
  void CopyFrom(const GUIObject& other) override;

  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return {MenuX, MenuY}; }
  int32_t GetClickMenu(int32_t x, int32_t y) override;
  GUIPoint GetClickMenuPosition() override { return {MenuX, MenuY}; }
  bool MenuCommand(int32_t menu, int32_t command) override;
  // The widget is bound to no single parameter, so the idle tick compares
  // what it shows with the values now (automation, knobs, program changes)
  // and draws again when they differ.
  void Idle() override;

  // ---- Ids of the selected page ----
  // The timing group: MEG 1's ids unless the page is MEG 2-4 with its own
  // timing switched on (value 1 or more); MEG 1's on the EG page.
  int32_t GetModeId();
  int32_t GetCountId();
  int32_t GetSyncId();
  int32_t GetLoopStartId();
  int32_t GetLoopEndId();
  int32_t GetTimeBase();
  // The MEG's own; 0 on the EG page.
  int32_t GetLevelBase() const;
  int32_t GetSlopeBase() const;
  int32_t GetLoopSlopeId() const;

  // ---- Gestures ----
  void HandleMouse(uint32_t flags, int32_t x, int32_t y);
  void EditMegPage(bool press, uint32_t flags, int32_t x, int32_t y);
  void EditEgPage(bool press, int32_t x, int32_t y, uint32_t flags, int32_t attackId);
  void InsertPoint(float time, float level, int32_t after);
  void DeletePoint(int32_t point);

  // ---- Clipboard, factory shapes, files ----
  void CopyShape();
  void PasteShape();
  void LoadPresetShape(int32_t command);
  // The file dialog for envelope presets; a chosen file is read into the
  // clipboard and pasted (now, or when a dialog that stays open answers).
  // True when that happened before the call returned.
  bool LoadShapeFile();
  // The shown MEG into the clipboard, then the save dialog writes it.
  bool SaveShapeFile();
  // A file body into the clipboard; false (clipboard unchanged) for a bad one.
  bool ApplyShapeFileBody(const uint8_t body[kEnvelopeFileBodySize]);

  // The graph rectangle of the EG panel with attack id 186, 193, 200 or 207;
  // empty for any other id.
  Rect GetEgPanelRect(int32_t attackId) const;
  Rect GetPlotRect() const { return {PlotLeft, PlotTop, PlotRight, PlotBottom}; }
  // Screen position of a MEG point (unrounded), for hit tests and tests.
  float PointX(float time) const;
  float PointY(float level) const;
  // The selected point of the page's MEG clamped to its points; -1 none.
  int32_t GetSelectedPoint();
  // Count and loop points as read, clamped to 3..64 and 0..N-1.
  int32_t GetCount();

 private:
  struct MegState {
    int32_t Count, LoopStart, LoopEnd;
    bool Fix, Sync;
  };
  MegState ReadMeg();
  float Value(int32_t id) { return GetEngineValue(0, id); }
  void Write(int32_t id, float value) { SetEngineValue(0, id, value); }
  int32_t TimingMeg();
  int32_t OwnTimingId() const;
  void UpdatePlotRect();
  float PressTime(int32_t x, bool snap);
  float PressLevel(int32_t y) const;
  void Toggle(int32_t id);
  void MoveTimes(int32_t from, int32_t count, float delta);
  // Level and slope ids of every MEG sharing the edited MEG's timing.
  int32_t TimingGroupLevelBases(int32_t* levelBases, int32_t* slopeBases);
  void DragMegStep(uint32_t flags, int32_t x, int32_t y);
  // A digest of everything a draw of the current page shows.
  uint64_t ShownState();

  void DrawTabs();
  void DrawTimeRuler();
  void DrawBeatRuler();
  void DrawRulerLabel(int32_t x, const char* text);
  void DrawCurve();
  void DrawInfoLine();
  void DrawHandle(float px, float py, int32_t color);
  void DrawEgPanel(int32_t attackId);
  void DrawEgTexts();
  void Text(int32_t x, int32_t y, const char* text, int32_t color, int32_t flags, int32_t maximumWidth = 0);

  // Scratch values of a gesture.
  float NewTime = 0.0f, NewLevel = 0.0f;
  int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  int32_t MenuX = 0, MenuY = 0;
  // Gesture flags: point or EG graph, knee, ruler, delta, level or EG value, slope.
  uint8_t PointFlag = 0, KneeFlag = 0, RulerFlag = 0, DeltaFlag = 0, ValueFlag = 0, SlopeFlag = 0;
  int32_t RulerPressX = 0, LastX = 0, LastY = 0;
  int32_t KneeSegment = -1;
  uint8_t LoopKnee = 0;
  int32_t DragStartY = 0;
  float DragStartValue = 0.0f;
  float DeltaSpan = 0.0f;
  int32_t EgColumn = 0;
  int32_t EgStage = 0;
  int32_t EgParameterId = 0;
  uint64_t Shown = 0;
};
