/*
 * Edits four spectra behind tabs: two filter curves with levels 0..1 and two oscillator spectra
 * with levels 0..127. Type selects the parameter block, the editing and drawing code and the menu.
 * Edits pass through Write, which raises Changed, and TouchSpectrum later turns that mark into a
 * single write to the id paired with Type. It must therefore run before Type moves to another
 * spectrum. Draw stores a digest of the shown values for Idle to compare, and the copy buffer
 * serves paste and randomize alike.
 */
#include "gui/widgets/ui_wave_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/tables/fractal_subdivide.h"
#include "engine/tables/tl_shapes.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "params/part_parameters.h"

namespace {

namespace P = PartParam;
// Indexed by Type, as are the two tables below, so all three must keep the same order.
constexpr int32_t kBaseIds[4] = {P::kDrawnSpectrumA, P::kDrawnSpectrumB, P::kPartialsA, P::kPartialsB};
// Filter A and Osc A share one id, and so do Filter B and Osc B.
constexpr int32_t kTouchedIds[4] = {P::kPartialsALast, P::kPartialsBLast, P::kPartialsALast, P::kPartialsBLast};
constexpr const char* kTabTexts[4] = {"Filter A", "Filter B", "Osc A", "Osc B"};
constexpr int32_t kOscBands = 79;  // band 80 shares band 79's id
constexpr int32_t kOscBarHeight = 110;
constexpr int32_t kFont = 2;
constexpr int32_t kCurveColor = 0x142828;
constexpr int32_t kInfoColor = 0xFFF4DA;
constexpr int32_t kTabTextColor = 0x141414;
constexpr int32_t kSelectedBarColor = 0x6464FF;
constexpr int32_t kBarColor = 0x000000;
// The ground where the layout gives no image (the oscillator spectra): the
// colours of the generated filter ground, without its grid.
constexpr int32_t kHeaderColor = 0x3C3A36;
constexpr int32_t kPlotColor = 0xC8CDCD;
constexpr int32_t kTabColor = 0x8C8C8C;
constexpr int32_t kSelectedTabColor = 0xDCDCDC;

}  // namespace

// ---- Types and values ----

void CUIWaveEditor::SetType(int32_t type) {
  // Clamped because Type indexes the tables directly. The selection belongs to the spectrum being
  // left and is dropped.
  Type = std::clamp(type, 0, 3);
  SelectedBand = -1;
}

int32_t CUIWaveEditor::GetBaseId() const { return kBaseIds[Type]; }
int32_t CUIWaveEditor::GetBandCount() const { return Type <= kWaveFilterB ? kFilterBands : kPartialBands; }

float CUIWaveEditor::Value(int32_t id) { return GetEngineValue(kEditorValuePart, id); }

// Every write marks the spectrum for a rebuild (TouchSpectrum). Values are
// kept in the steps the program files hold.
void CUIWaveEditor::Write(int32_t id, float value) {
  // The id, not Type, decides the rounding. This holds only while both filter blocks have ids
  // below the first oscillator block.
  value = id < kBaseIds[kWaveOscA] ? WholeFilterLevel(value) : WholeBandLevel(value);
  // A level that is already there leaves Changed alone, so an edit without effect triggers no
  // rebuild.
  if (std::fabs(value - Value(id)) <= 1e-7f) return;
  SetEngineValue(kEditorValuePart, id, value);
  Changed = 1;
}

// Oscillator band n (1-80): band 80 reads band 79's id.
float CUIWaveEditor::BandValue(int32_t band) { return Value(GetBaseId() + std::clamp(band, 1, kOscBands)); }

// Writes the paired id back, cut to steps of 1/128: 0.505 gives 64.64, then 64, then 0.5. It calls
// SetEngineValue directly because Write would drop a value that has not changed.
void CUIWaveEditor::TouchSpectrum() {
  if (Changed == 0) return;
  Changed = 0;
  const int32_t id = kTouchedIds[Type];
  const float v = Value(id);
  SetEngineValue(kEditorValuePart, id, std::trunc(v * 128.0f) / 128.0f);
  ++Touches;
}

// ---- Reset and layout ----

void CUIWaveEditor::Reset() {
  GUIObject::Reset();
  // One band for every 4 pixels, the spacing DrawFilterCurve uses.
  XScale = 0.25f;
  // Stretches the 111 plot rows over 128 levels: the last row gives 128 - 110 x 1.16 = 0.4, which
  // is cut to 0.
  YScale = 1.16f;
  Type = kWaveFilterA;
  std::fill(std::begin(CopyBuffer), std::end(CopyBuffer), 0.0f);
  OscDrag = FilterDrag = 0;
  SelectedBand = -1;
  Changed = 0;
}

// The size is fixed: a plot of 512 x 111 pixels below a header with four tabs, each 41 wide and 3
// apart. Every position follows X and Y, so the mouse handlers and Draw call this before using any
// of them.
void CUIWaveEditor::ComputeLayout() {
  Width = kWaveEditorWidth;
  Height = kWaveEditorHeight;
  PlotLeft = X + 4;
  PlotTop = Y + 21;
  PlotRight = X + 516;
  PlotBottom = Y + 132;
  for (int32_t k = 0; k < 4; ++k) Tabs[k] = {X + 170 + 44 * k, Y + 3, X + 211 + 44 * k, Y + 15};
}

Rect CUIWaveEditor::GetTabRect(int32_t type) const { return Tabs[std::clamp(type, 0, 3)]; }

int32_t CUIWaveEditor::HarmonicX(int32_t harmonic) const {
  // 64 pixels to the octave: harmonic 2 is 64 pixels into the plot and harmonic 16 is 256. The
  // harmonic must be at least 1.
  return PlotLeft + static_cast<int32_t>(std::ceil(std::log2(harmonic) / 8.0 * 512.0));
}

bool CUIWaveEditor::InPlot(int32_t x, int32_t y) const {
  return x >= PlotLeft && x < PlotRight && y >= PlotTop && y < PlotBottom;
}

// ---- Mouse ----

void CUIWaveEditor::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(true, x, y, flags);
  // A change made by the press stays marked until the drag or release that follows calls
  // TouchSpectrum.
  Redraw();
}

void CUIWaveEditor::MouseDrag(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(false, x, y, flags);
  Redraw();
  TouchSpectrum();
}

void CUIWaveEditor::MouseUp(uint32_t flags, int32_t x, int32_t y) {
  // Cleared first, so the release itself edits nothing and only passes on the pending change.
  OscDrag = FilterDrag = 0;
  HandleMouse(false, x, y, flags);
  Redraw();
  TouchSpectrum();
}

void CUIWaveEditor::MouseHover(int32_t x, int32_t y) {
  ComputeLayout();
  if (Surface != nullptr) Surface->SetCursorShape(InPlot(x, y) ? kCursorCross : kCursorArrow);
}

void CUIWaveEditor::HandleMouse(bool press, int32_t x, int32_t y, uint32_t flags) {
  ComputeLayout();
  if (press)
    for (int32_t k = 0; k < 4; ++k)
      if (x >= Tabs[k].left && x < Tabs[k].right && y >= Tabs[k].top && y < Tabs[k].bottom) {
        // The tab only: a drag that follows edits nothing until the next
        // press in the plot.
        SetType(k);
        OscDrag = FilterDrag = 0;
        return;
      }
  if (Type >= kWaveOscA)
    EditPartials(press, x, y, flags);
  else
    EditFilter(press, x, y, flags);
  // The next drag event draws its line from here.
  LastPosition = DragPosition;
  LastLevel = DragLevel;
}

void CUIWaveEditor::SetFilterBand(int32_t band, float level, uint32_t flags) {
  // EditFilter can pass kFilterBands itself when the pointer is at or beyond the right edge; that
  // step is dropped here.
  if (band < 0 || band >= kFilterBands) return;
  // The modifier keys force only the even bands, the ones MakePeaks and MakeNotches set, while odd
  // bands follow the pointer. With both keys held, Control wins because it is tested last.
  if ((band & 1) == 0) {
    if ((flags & kMouseShift) != 0) level = 1.0f;
    if ((flags & kMouseControl) != 0) level = 0.0f;
  }
  Write(GetBaseId() + band, std::clamp(level, 0.0f, 1.0f));
}

void CUIWaveEditor::EditFilter(bool press, int32_t x, int32_t y, uint32_t flags) {
  if (press) FilterDrag = InPlot(x, y) ? 1 : 0;
  if (FilterDrag == 0) {
    // Keeps the last point unchanged when HandleMouse copies the drag fields back.
    DragPosition = LastPosition;
    DragLevel = LastLevel;
    return;
  }
  // Rounded down before clamping: 10 pixels in gives 2.5, so band 2.
  DragPosition = std::clamp(static_cast<int32_t>(std::floor((x - PlotLeft) * XScale)), 0, kFilterBands);
  // 55 rows below the top gives 128 - 63.8 = 64.2, so level 64.
  DragLevel = std::clamp(static_cast<int32_t>(128.0f - static_cast<float>(y - PlotTop) * YScale), 0, 128);
  // A press sets its single band; LastPosition still belongs to an earlier gesture here.
  if (press) {
    SetFilterBand(DragPosition, static_cast<float>(DragLevel) / 128.0f, flags);
    return;
  }
  const int32_t p0 = LastPosition, p1 = DragPosition;
  const int32_t step = p1 >= p0 ? 1 : -1;
  for (int32_t i = p0;; i += step) {
    // Bands between two events get the level on the line: from band 10 at 64 to band 14 at 96,
    // band 12 gets 80, stored as 80 / 128 = 0.625.
    const double level = p1 == p0 ? DragLevel
                                  : LastLevel + static_cast<double>(DragLevel - LastLevel) * (i - p0) / (p1 - p0);
    SetFilterBand(i, static_cast<float>(level / 128.0), flags);
    if (i == p1) break;
  }
}

void CUIWaveEditor::EditPartials(bool press, int32_t x, int32_t y, uint32_t flags) {
  if (press) OscDrag = InPlot(x, y) ? 1 : 0;
  if (OscDrag == 0) {
    DragPosition = LastPosition;
    DragLevel = LastLevel;
    return;
  }
  // Eight octaves over 512 pixels: 128 pixels in gives 2^2 = 4, and the 0.5 makes the later cut
  // round to the nearest harmonic.
  const double h = std::exp2(8.0 * (x - PlotLeft) / 512.0) + 0.5;
  DragPosition = static_cast<int32_t>(std::clamp(h, 1.0, 256.0));
  DragLevel = std::clamp(kOscBarHeight - (y - PlotTop), 0, kOscBarHeight);
  // Starts the line at the press, so the walk below covers just one harmonic.
  if (press) {
    LastPosition = DragPosition;
    LastLevel = DragLevel;
  }
  // Walked towards the pointer, every harmonic on the way gets the level on
  // the line, so both directions fill the same bands.
  const int32_t h0 = LastPosition, h1 = DragPosition;
  const int32_t step = h1 >= h0 ? 1 : -1;
  for (int32_t k = h0;; k += step) {
    const double level = h1 == h0 ? DragLevel
                                  : LastLevel + static_cast<double>(DragLevel - LastLevel) * (k - h0) / (h1 - h0);
    // Band 80 counts as 79 here, which keeps the write inside the block.
    SelectedBand = std::min(HarmonicToBand(k), kOscBands);
    // Without flags only the selection moves. Level 55 of 110 gives 63.5 before Write rounds it.
    if (flags != 0) Write(GetBaseId() + SelectedBand, static_cast<float>(level * 127.0 / kOscBarHeight));
    if (k == h1) break;
  }
}

// ---- Menus ----

int32_t CUIWaveEditor::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  return Type <= kWaveFilterB ? kFilterMenu : kPartialMenu;
}

void CUIWaveEditor::CopyToBuffer() {
  const int32_t o = GetBaseId(), n = GetBandCount();
  // Indexed by offset from the base id, so an oscillator band n is at index n and index 0 holds no
  // band.
  for (int32_t i = 0; i < n; ++i) CopyBuffer[i] = Value(o + i);
  CopyValid = true;
}

// Only a copied buffer is pasted: the cleared buffer would write zeros (a
// silent filter, or a spectrum wave falling back to a plain sine).
void CUIWaveEditor::PasteBuffer() {
  if (!CopyValid) return;
  const int32_t o = GetBaseId();
  if (Type <= kWaveFilterB) {
    // Clamped to the target's own range, since the one buffer can hold a copy from either kind of
    // spectrum.
    for (int32_t i = 0; i < kFilterBands; ++i) Write(o + i, std::clamp(CopyBuffer[i], 0.0f, 1.0f));
  } else {
    // Id o is not a band: bands 1-79 only.
    for (int32_t i = 1; i <= kOscBands; ++i) Write(o + i, std::clamp(CopyBuffer[i], 0.0f, 127.0f));
  }
}

void CUIWaveEditor::MakePeaks() {
  // Only even bands are raised; the odd ones keep their levels and form the valleys.
  for (int32_t i = 0; i < kFilterBands; i += 2) Write(GetBaseId() + i, 1.0f);
}

void CUIWaveEditor::MakeNotches() {
  for (int32_t i = 0; i < kFilterBands; i += 2) Write(GetBaseId() + i, 0.0f);
}

void CUIWaveEditor::ApplyFilterPreset(int32_t command) {
  // Also catches menu commands that are no preset. Row 0 is never applied: command 1 takes row 1,
  // unlike the partial presets, where command 1 takes entry 0.
  if (command < 1 || command >= kFilterPresetRows) return;
  for (int32_t i = 0; i < kFilterBands; ++i) Write(GetBaseId() + i, gFilterPresets[command][i] / 127.0f);
}

void CUIWaveEditor::CopyPartials() { CopyToBuffer(); }
void CUIWaveEditor::PastePartials() { PasteBuffer(); }

void CUIWaveEditor::PasteMirrored() {
  if (!CopyValid) return;
  const int32_t o = GetBaseId();
  // buffer[i] into o + 79 - i; id o (i = 79) is not a band.
  for (int32_t i = 0; i < kOscBands; ++i) Write(o + kOscBands - i, std::clamp(CopyBuffer[i], 0.0f, 127.0f));
}

void CUIWaveEditor::ApplyPartialPreset(int32_t command) {
  if (command < 1 || command > kPartialPresetCount) return;
  static_assert(kOscBands == kPartialBands - 1, "the spectrum editor's presets count band 80 in band 79");
  const PartialSpectrum& preset = WavePresets()[command - 1];
  // Presets start at index 0 and bands at 1.
  for (int32_t n = 1; n <= kOscBands; ++n) Write(GetBaseId() + n, 127.0f * preset[n - 1]);
}

void CUIWaveEditor::Randomize() {
  if (Head == nullptr) return;
  // The generator works in the copy buffer, so an earlier copy is lost and a later paste repeats
  // the random curve.
  CopyToBuffer();
  const bool filter = Type <= kWaveFilterB;
  const int32_t n = GetBandCount();
  // The generator reads its end point at buffer[n]: the buffer holds 256.
  CopyBuffer[n] = filter ? Value(GetBaseId() + n - 1) : BandValue(kOscBands);
  CFractalSubdivide fractal(Head->GetRandom());
  fractal.Generate(CopyBuffer, 0.0f, filter ? 1.0f : 127.0f, n);
  // Pasting brings in the clamping and rounding, and skips the oscillator id that is not a band.
  PasteBuffer();
}

void CUIWaveEditor::RandomizeAll() {
  const int32_t type = Type;
  for (int32_t k = 0; k < 4; ++k) {
    // Set directly rather than with SetType, which would drop the selected band.
    Type = k;
    Randomize();
    // Needed inside the loop: the id to touch depends on Type, and one call at the end would reach
    // only one spectrum.
    TouchSpectrum();
  }
  Type = type;
}

bool CUIWaveEditor::MenuCommand(int32_t, int32_t command) {
  if (Type <= kWaveFilterB) {
    switch (command) {
      case kFilterCopy: CopyToBuffer(); return true;  // no redraw, no rebuild
      case kFilterPaste: PasteBuffer(); break;
      case kFilterMakePeaks: MakePeaks(); break;
      case kFilterMakeNotches: MakeNotches(); break;
      case kFilterRandomize: Randomize(); break;
      case kFilterRandomizeAll: RandomizeAll(); break;
      default: ApplyFilterPreset(command); break;
    }
  } else {
    switch (command) {
      case kPartialCopy: CopyPartials(); return true;
      case kPartialPaste: PastePartials(); break;
      case kPartialPasteMirrored: PasteMirrored(); break;
      case kPartialRandomize: Randomize(); break;
      default: ApplyPartialPreset(command); break;
    }
  }
  Redraw();
  TouchSpectrum();
  return true;
}

// ---- Drawing ----

void CUIWaveEditor::Text(int32_t x, int32_t y, const char* text, int32_t color) {
  Surface->GetFont().SelectFont(kFont);
  Surface->SetColor(color);
  Surface->DrawString(x, y, text, kTextTransparent, 2, 0);
}

uint64_t CUIWaveEditor::ShownState() {
  // The type is mixed in, so two spectra with equal values still give different digests.
  uint64_t digest = 1469598103934665603ull ^ static_cast<uint64_t>(Type);
  const int32_t o = GetBaseId(), n = GetBandCount();
  for (int32_t i = 0; i < n; ++i) {
    const float v = Value(o + i);
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    digest = (digest ^ bits) * 1099511628211ull;
  }
  return digest;
}

void CUIWaveEditor::Idle() {
  if (IsVisible() && ShownState() != Shown) Redraw();
}

Rect CUIWaveEditor::Draw() {
  ClearDirty();
  if (Surface == nullptr || !IsVisible()) return {0, 0, 0, 0};
  ComputeLayout();
  // Taken before painting, so that a change during the drawing is found by the next Idle.
  Shown = ShownState();
  const Rect r = GetRect();
  CGLBitmapCache cache;
  // Only the filter types have an image for the ground; the oscillator spectra go straight to the
  // plain fill.
  CGLBitmap* background = Type <= kWaveFilterB ? cache.GetUserImage(Images[2]) : nullptr;
  if (background != nullptr && background->GetWidth() > 0) {
    Surface->Blit(kBlitCopy, r, background, 0, 0, 1.0f);
  } else {
    Surface->SetColor(kHeaderColor);
    Surface->FillRectangle(r, 1.0f);
    Surface->SetColor(kPlotColor);
    Surface->FillRectangle({PlotLeft, PlotTop, PlotRight, PlotBottom}, 1.0f);
  }
  if (Type <= kWaveFilterB)
    DrawFilterCurve();
  else
    DrawPartials();
  DrawTabs();
  return r;
}

void CUIWaveEditor::DrawFilterCurve() {
  Surface->SetColor(kCurveColor);
  const int32_t o = GetBaseId();
  for (int32_t i = 0; i < kFilterBands; ++i) {
    const float v = std::clamp(Value(o + i), 0.0f, 1.0f);
    const float px = static_cast<float>(PlotLeft + 4 * i);
    // Undoes the scaling in EditFilter: a level of 0.5 gives 64 / 1.16 = 55.2, cut to 55 rows
    // below the top, the row that sets level 64.
    const float py = std::trunc(static_cast<float>(PlotTop) +
                                static_cast<float>(128 - static_cast<int32_t>(v * 128.0f)) / YScale);
    if (i == 0)
      Surface->MoveTo(px, py);
    else
      Surface->LineTo(px, py);
  }
}

void CUIWaveEditor::DrawPartials() {
  char text[64];
  if (SelectedBand < 1) {
    Text(X + 360, Y + 4, "No Partial selected", kInfoColor);
  } else {
    char label[16];
    BandLabel(SelectedBand, label, sizeof label);
    std::snprintf(text, sizeof text, "Partial %s:", label);
    Text(X + 360, Y + 4, text, kInfoColor);
    std::snprintf(text, sizeof text, "lvl: %3.0f dB", PartialLevelDb(BandValue(SelectedBand)));
    Text(X + 440, Y + 4, text, kInfoColor);
  }
  int32_t lastColumn = -1;
  for (int32_t h = 1; h <= 255; ++h) {
    const int32_t px = static_cast<int32_t>(std::log(h) / std::log(256.0) * 512.0 + PlotLeft);
    // Near the right end neighbouring harmonics fall on the same column; the first one is kept.
    if (px <= lastColumn) continue;
    lastColumn = px;
    const int32_t n = std::min(HarmonicToBand(h), kOscBands);
    const float f = BandPosition(h);
    // Beyond band 79 there is nothing to blend towards, so the bars continue at its level.
    const float next = n + 1 >= kPartialBands ? BandValue(kOscBands) : BandValue(n + 1);
    const float level = std::clamp((1.0f - f) * BandValue(n) / 127.0f + f * next / 127.0f, 0.0f, 1.0f);
    Surface->SetColor(n == SelectedBand ? kSelectedBarColor : kBarColor);
    Surface->DrawVerticalBar(px, PlotBottom, static_cast<int32_t>(level * kOscBarHeight), false,
                             static_cast<float>(kOscBarHeight));
  }
}

void CUIWaveEditor::DrawTabs() {
  CGLBitmapCache cache;
  for (int32_t k = 0; k < 4; ++k) {
    const Rect& t = Tabs[k];
    // Images[1] is the selected tab and Images[0] the others; without an image a plain fill takes
    // its place.
    CGLBitmap* image = cache.GetUserImage(Images[k == Type ? 1 : 0]);
    if (image != nullptr && image->GetWidth() > 0) {
      Surface->Blit(kBlitCopy, t, image, 0, 0, 1.0f);
    } else {
      Surface->SetColor(k == Type ? kSelectedTabColor : kTabColor);
      Surface->FillRectangle(t, 1.0f);
    }
    Text(t.left + (k <= kWaveFilterB ? 4 : 8), t.top + 2, kTabTexts[k], kTabTextColor);
  }
}
