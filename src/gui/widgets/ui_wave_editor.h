// CUIWaveEditor ("WEDT", 520 x 136): edits the four spectra the spectrum
// oscillator's two waves are built from. Tabs switch between the filter
// spectra "Filter A" (ids 768-895) and "Filter B" (896-1023), 128 bands of
// 0..1 drawn as a polyline, and the oscillator spectra "Osc A" (1840-1919)
// and "Osc B" (1920-1999), 80 harmonic bands of 0..127 drawn as bars like the
// partial editor's (band n is id o + n; id o is not shown, band 80 shares
// band 79's id). After its edits the widget writes the spectrum's last id
// (1919 or 1999) again, which makes the instrument rebuild that wave.
#pragma once

#include <cstdint>

#include "gui/gui_object.h"
#include "gui/widgets/partial_bands.h"

constexpr int32_t kWaveEditorWidth = 520;
constexpr int32_t kWaveEditorHeight = 136;
constexpr int32_t kFilterBands = 128;
constexpr int32_t kFilterMenu = 278;
constexpr int32_t kFilterPresetRows = 16;

enum WaveEditorType : int32_t { kWaveFilterA = 0, kWaveFilterB = 1, kWaveOscA = 2, kWaveOscB = 3 };

// Menu 278's commands besides the presets.
enum FilterMenuCommand : int32_t {
  kFilterCopy = 51,
  kFilterPaste = 52,
  kFilterMakePeaks = 53,
  kFilterMakeNotches = 54,
  kFilterRandomize = 55,
  kFilterRandomizeAll = 56,
};

// Rows 1-15 the presets of menu 278 (values 0..127), row 0 all zero; made by
// tools/filter_presets from its recipe.
extern const float gFilterPresets[kFilterPresetRows][kFilterBands];

class CUIWaveEditor : public GUIObject {
 public:
  CUIWaveEditor() : GUIObject("WEDT") {}
  void CopyFrom(const GUIObject& other) override;

  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseHover(int32_t x, int32_t y) override;
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return {MenuX, MenuY}; }
  bool MenuCommand(int32_t menu, int32_t command) override;
  // Bound to no single id: the idle tick compares the shown spectrum with the
  // values now and draws again when any of them changed.
  void Idle() override;

  int32_t GetType() const { return Type; }
  void SetType(int32_t type);
  int32_t GetBaseId() const;
  int32_t GetBandCount() const;
  int32_t GetSelectedBand() const { return SelectedBand; }
  Rect GetPlotRect() const { return {PlotLeft, PlotTop, PlotRight, PlotBottom}; }
  Rect GetTabRect(int32_t type) const;
  // Screen position of filter band i / oscillator harmonic h, for tests.
  int32_t FilterBandX(int32_t band) const { return PlotLeft + 4 * band; }
  int32_t HarmonicX(int32_t harmonic) const;
  // How many spectrum rebuilds (touches of 1919 / 1999) the widget made.
  int32_t GetTouches() const { return Touches; }

  void ComputeLayout();
  void HandleMouse(bool press, int32_t x, int32_t y, uint32_t flags);
  void TouchSpectrum();

  // Filter types.
  void CopyToBuffer();
  void PasteBuffer();
  void MakePeaks();
  void MakeNotches();
  void ApplyFilterPreset(int32_t command);
  // Oscillator types.
  void CopyPartials();
  void PastePartials();
  void PasteMirrored();
  void ApplyPartialPreset(int32_t command);
  // Either.
  void Randomize();
  void RandomizeAll();

 private:
  float Value(int32_t id);
  void Write(int32_t id, float value);
  float BandValue(int32_t band);
  void SetFilterBand(int32_t band, float level, uint32_t flags);
  void EditFilter(bool press, int32_t x, int32_t y, uint32_t flags);
  void EditPartials(bool press, int32_t x, int32_t y, uint32_t flags);
  bool InPlot(int32_t x, int32_t y) const;
  void DrawFilterCurve();
  void DrawPartials();
  void DrawTabs();
  void Text(int32_t x, int32_t y, const char* text, int32_t color);
  uint64_t ShownState();

  int32_t DragPosition = 0, DragLevel = 0;
  int32_t LastPosition = 0, LastLevel = 0;
  float XScale = 0.25f, YScale = 1.16f;
  int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  uint8_t OscDrag = 0, FilterDrag = 0;
  int32_t Type = kWaveFilterA;
  int32_t MenuX = 0, MenuY = 0;
  int32_t SelectedBand = -1;
  uint8_t Changed = 0;
  bool CopyValid = false;
  float CopyBuffer[2 * kFilterBands] = {};
  Rect Tabs[4] = {};
  int32_t Touches = 0;
  uint64_t Shown = 0;
};
