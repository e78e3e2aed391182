// CUIPartialEditor ("PEDT"): draws and edits an 80-band harmonic spectrum,
// the custom wave of oscillator 1, 2 or 3 (base id b = 1600, 1680, 1760) or
// the user waveshaper (b = 2000, with its kind in id 355; in "Free" the ids
// are the points of a drawn transfer curve). The bands are the part
// parameters b + 1 .. b + 79 (0..127); band 80 shares b + 79 with band 79,
// so the editor never writes outside its block (b + 80 is the next block's
// first id: for the shaper MEG 2's first time). After a gesture or command
// that changed a value the widget asks the instrument (Sys 142 with b) to
// rebuild the wave or shape.
#pragma once

#include <array>
#include <cstdint>

#include "gui/gui_object.h"
#include "gui/widgets/partial_bands.h"
#include "gui/widgets/shared_clipboard.h"
#include "params/part_parameters.h"

constexpr int32_t kUserShaperBase = PartParam::kUserShape;
constexpr int32_t kUserShapeKindId = PartParam::kUserShapeMode;
constexpr int32_t kRebuildWaveCommand = 142;

// The partial clipboard, one for the process: copy in any partial editor,
// paste in any other, of any instance.
using PartialLevels = std::array<float, kPartialBands>;
extern CSharedClipboard<PartialLevels> gPartialClipboard;

class CUIPartialEditor : public GUIObject {
 public:
  CUIPartialEditor() : GUIObject("PEDT") {}
  void CopyFrom(const GUIObject& other) override;

  void Reset() override;
  void UpdateLayout() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseHover(int32_t x, int32_t y) override;
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return {MenuX, MenuY}; }
  bool MenuCommand(int32_t menu, int32_t command) override;
  // Bound to b only, so the idle tick compares the shown values with the
  // values now and draws again when any of the block changed.
  void Idle() override;

  // The base id b (1600, 1680, 1760, 2000), or 0 when bound to none of them.
  int32_t GetBase() const;
  // The shaper kind 0-2 (trunc(value x 128) of id 355, clamped); 0 for waves.
  int32_t GetShaperKind();
  // Band n (1-80) level 0..127 as drawn; band 80 reads band 79's id.
  float BandValue(int32_t band);
  int32_t GetSelectedBand() const { return SelectedBand; }
  int32_t GetSelectedPoint() const { return SelectedPoint; }
  Rect GetPlotRect() const { return {PlotLeft, PlotTop, PlotRight, PlotBottom}; }
  // How many rebuilds (Sys 142) the widget asked for; for tests.
  int32_t GetRebuildRequests() const { return RebuildRequests; }

  void HandleMouse(bool press, int32_t x, int32_t y, uint32_t flags);
  void CopyLevels();
  void PasteLevels();
  void PasteMirrored();
  void ApplyPreset(int32_t command);
  void Randomize();

 private:
  static int32_t BandId(int32_t base, int32_t band);
  float Value(int32_t id);
  void SetIfChanged(int32_t id, float value);
  void SetBand(int32_t band, float value);
  void SendRebuildIfChanged();
  bool InPlot(int32_t x, int32_t y) const;
  bool PressSwitchesKind(bool press, int32_t x, int32_t y);
  void EditBands(bool press, int32_t x, int32_t y, uint32_t flags);
  void EditFreeCurve(bool press, int32_t x, int32_t y, uint32_t flags);
  void DrawModeText();
  void DrawBars();
  void DrawFreeCurve();
  void Text(int32_t x, int32_t y, const char* text);
  uint64_t ShownState();

  int32_t DragPosition = 0, DragLevel = 0;
  int32_t LastPosition = 0, LastLevel = 0;
  int32_t PlotWidth = 1, PlotHeight = 1;
  int32_t TextOffset = 2;
  int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  uint8_t Changed = 0;
  uint8_t DragFlag = 0;
  int32_t SelectedBand = -1;
  int32_t SelectedPoint = -1;
  int32_t MenuX = 0, MenuY = 0;
  int32_t RebuildRequests = 0;
  uint64_t Shown = 0;
};
