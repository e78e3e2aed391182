/*
 * Turns mouse gestures and menu commands into level changes in one block of part parameters, and
 * draws that block as bars or as a free curve. Mouse events pass through HandleMouse to EditBands
 * or EditFreeCurve; these and the menu commands write through SetBand and SetIfChanged, which
 * raises Changed. SendRebuildIfChanged then asks for one rebuild per event or command, however
 * many bands moved. The levels stay in the engine and are read afresh each time; Draw keeps only a
 * digest of them, which Idle compares to notice changes made elsewhere.
 */
#include "gui/widgets/ui_partial_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/tables/fractal_subdivide.h"
#include "engine/tables/tl_shapes.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"

CSharedClipboard<PartialLevels> gPartialClipboard;

namespace {

constexpr int32_t kTextColor = 0xB4FFFF;
constexpr int32_t kBarColor = 0xFAF5FF;
constexpr int32_t kSelectedBarColor = 0x6464FF;
constexpr int32_t kCurveColor = 0xFFFFFF;
constexpr int32_t kFont = 2;
constexpr int32_t kHeaderColor = 0x3C3A36;
constexpr int32_t kPlotColor = 0x1A1816;
constexpr int32_t kHeaderHeight = 20;
constexpr int32_t kFreePoints = 79;
constexpr const char* kKindTexts[3] = {"Mode: Harmonic", "Mode: FM", "Mode: Free"};

}  // namespace

float CUIPartialEditor::Value(int32_t id) { return GetEngineValue(kEditorValuePart, id); }

// A result of 0 means there is no block to edit. Code that forms ids from the base has to test for
// it first, or it would address unrelated parameters from id 1 up.
int32_t CUIPartialEditor::GetBase() const {
  if (Descriptor.Class != kParamClassPart) return 0;
  const int32_t b = Descriptor.Index;
  const bool wave = b == PartParam::CustomWave(0) || b == PartParam::CustomWave(1) || b == PartParam::CustomWave(2);
  return wave || b == kUserShaperBase ? b : 0;
}

// Band 80 has no id of its own inside the block: it shares band 79's.
int32_t CUIPartialEditor::BandId(int32_t base, int32_t band) {
  return base + std::clamp(band, 1, kPartialBands - 1);
}

int32_t CUIPartialEditor::GetShaperKind() {
  if (GetBase() != kUserShaperBase) return 0;
  // The kind is stored as kind / 128, so 1/128 reads back as 1 (FM). The finite test comes before
  // the cast because converting NaN or infinity to an integer is undefined.
  const float v = Value(kUserShapeKindId) * 128.0f;
  return std::isfinite(v) ? std::clamp(static_cast<int32_t>(v), 0, 2) : 0;
}

float CUIPartialEditor::BandValue(int32_t band) {
  const int32_t b = GetBase();
  return b == 0 ? 0.0f : Value(BandId(b, band));
}

void CUIPartialEditor::Reset() {
  GUIObject::Reset();
  // The clipboard keeps its values: an editor opened again (or in another
  // instance) pastes what was copied before.
  SelectedBand = -1;
  SelectedPoint = -1;
  Changed = 0;
  DragFlag = 0;
}

void CUIPartialEditor::UpdateLayout() {
  PlotLeft = X;
  PlotTop = Y + kHeaderHeight;
  PlotRight = X + Width;
  PlotBottom = Y + Height;
  // At least 1, because the mouse and drawing code divides by both sizes.
  PlotWidth = std::max(1, Width);
  PlotHeight = std::max(1, Height - kHeaderHeight);
  // The shaper's text starts 100 pixels further right to leave room for the mode text.
  TextOffset = GetBase() == kUserShaperBase ? 102 : 2;
}

// ---- Values ----

void CUIPartialEditor::SetIfChanged(int32_t id, float value) {
  // Compares with the engine's present value, so a drag that stays on one level neither writes
  // again nor causes a rebuild.
  if (std::fabs(value - Value(id)) > 1e-7f) {
    SetEngineValue(kEditorValuePart, id, value);
    Changed = 1;
  }
}

// Takes a level in 0..127. BandId clamps the band, so writing band 80 would land on band 79;
// callers that fill the whole block stop at 79 for that reason.
void CUIPartialEditor::SetBand(int32_t band, float value) {
  const int32_t b = GetBase();
  if (b != 0) SetIfChanged(BandId(b, band), WholeBandLevel(value));
}

void CUIPartialEditor::SendRebuildIfChanged() {
  if (Changed == 0) return;
  // Cleared before the base test, so a pending mark cannot carry over to a block bound later.
  Changed = 0;
  const int32_t b = GetBase();
  if (b == 0) return;
  SetEngineValue(kEditorValueSys, kRebuildWaveCommand, static_cast<float>(b));
  ++RebuildRequests;
}

// ---- Menu 311 ----

void CUIPartialEditor::CopyLevels() {
  PartialLevels values;
  // Index i holds band i + 1, the layout both paste methods rely on.
  for (int32_t i = 0; i < kPartialBands; ++i) values[i] = BandValue(i + 1);
  gPartialClipboard.Put(values);
}

void CUIPartialEditor::PasteLevels() {
  PartialLevels values;
  if (!gPartialClipboard.Get(&values)) return;
  // Bands 1-79: band 80's value has no id of its own.
  for (int32_t i = 0; i < kPartialBands - 1; ++i) SetBand(i + 1, values[i]);
}

void CUIPartialEditor::PasteMirrored() {
  // Whatever the clipboard holds only when something was copied: a mirrored
  // paste of the cleared clipboard would silence the wave.
  PartialLevels values;
  if (!gPartialClipboard.Get(&values)) return;
  // Index 1 (band 2) goes to band 79 and index 79 (band 80) to band 1. Index 0 is left out: its
  // target would be band 80, which would overwrite band 79.
  for (int32_t i = 1; i < kPartialBands; ++i) SetBand(kPartialBands - i, values[i]);
}

void CUIPartialEditor::ApplyPreset(int32_t command) {
  // MenuCommand sends every command it does not know here, so this test also discards numbers that
  // are no preset.
  if (command < 1 || command > kPartialPresetCount) return;
  const PartialSpectrum& preset = PartialPresets()[command - 1];
  for (int32_t i = 0; i < kPartialBands - 1; ++i) SetBand(i + 1, preset[i] * 127.0f);
}

void CUIPartialEditor::Randomize() {
  if (GetBase() == 0 || Head == nullptr) return;
  // The levels go to the clipboard, the curve is drawn from them there, and
  // pasted back. The generator reads the end point one past the 80 values: a
  // work buffer of 81 whose end is band 80's value.
  float work[kPartialBands + 1];
  for (int32_t i = 0; i < kPartialBands; ++i) work[i] = BandValue(i + 1);
  work[kPartialBands] = BandValue(kPartialBands);
  CFractalSubdivide fractal(Head->GetRandom());
  fractal.Generate(work, 0.0f, 127.0f, kPartialBands);
  PartialLevels levels;
  for (int32_t i = 0; i < kPartialBands; ++i) levels[i] = std::clamp(work[i], 0.0f, 127.0f);
  // This replaces whatever was copied before, for every editor that shares the clipboard.
  gPartialClipboard.Put(levels);
  PasteLevels();
}

int32_t CUIPartialEditor::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  return kPartialMenu;
}

bool CUIPartialEditor::MenuCommand(int32_t, int32_t command) {
  switch (command) {
    case kPartialCopy: CopyLevels(); break;
    case kPartialPaste: PasteLevels(); break;
    case kPartialPasteMirrored: PasteMirrored(); break;
    case kPartialRandomize: Randomize(); break;
    default: ApplyPreset(command); break;
  }
  // Copy writes no parameter, so it asks for no rebuild of its own.
  SendRebuildIfChanged();
  Redraw();
  return true;
}

// ---- Mouse ----

bool CUIPartialEditor::InPlot(int32_t x, int32_t y) const {
  // The right and bottom edges are outside. The bounds are those of the last UpdateLayout.
  return x >= PlotLeft && x < PlotRight && y >= PlotTop && y < PlotBottom;
}

void CUIPartialEditor::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(true, x, y, flags);
  Redraw();
}

void CUIPartialEditor::MouseDrag(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(false, x, y, flags);
  Redraw();
}

void CUIPartialEditor::MouseUp(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(false, x, y, flags);
  Redraw();
}

void CUIPartialEditor::MouseHover(int32_t x, int32_t y) {
  if (Surface != nullptr) Surface->SetCursorShape(InPlot(x, y) ? kCursorCross : kCursorArrow);
  const int32_t band = SelectedBand, point = SelectedPoint;
  // Flags of 0 let the edit code move the selection without writing a level. DragFlag stays set
  // after the button is released, so once the plot has been pressed the selection follows the
  // hovering pointer.
  HandleMouse(false, x, y, 0);
  if (band != SelectedBand || point != SelectedPoint) Redraw();
}

void CUIPartialEditor::HandleMouse(bool press, int32_t x, int32_t y, uint32_t flags) {
  if (GetBase() == 0) return;
  // Refreshed before any hit test, as the edit code works only from the plot fields.
  UpdateLayout();
  if (GetBase() == kUserShaperBase && GetShaperKind() == 2)
    EditFreeCurve(press, x, y, flags);
  else
    EditBands(press, x, y, flags);
  SendRebuildIfChanged();
}

// A press on the shaper's header right of its first 20 pixels steps the kind
// (Harmonic, FM, Free, Harmonic, ...).
bool CUIPartialEditor::PressSwitchesKind(bool press, int32_t x, int32_t y) {
  if (!press || GetBase() != kUserShaperBase || x <= PlotLeft + 20 || y >= PlotTop) return false;
  const int32_t kind = (GetShaperKind() + 1) % 3;
  // Written in the 1/128 steps GetShaperKind decodes. It counts as a change, so the shape is
  // rebuilt for the new kind.
  SetIfChanged(kUserShapeKindId, static_cast<float>(kind) / 128.0f);
  return true;
}

void CUIPartialEditor::EditBands(bool press, int32_t x, int32_t y, uint32_t flags) {
  if (press) {
    // Decided only at the press: a drag that began in the header edits nothing, even when it
    // enters the plot, while one that began in the plot goes on outside it with clamped values.
    DragFlag = InPlot(x, y) ? 1 : 0;
    PressSwitchesKind(press, x, y);
  }
  if (DragFlag == 0) return;
  // The width spans eight octaves, harmonics 1 to 256. Halfway across gives 2^4 = 16, and adding
  // 0.5 before the cut rounds to the nearest harmonic.
  const double h = std::exp2(8.0 * (x - PlotLeft) / PlotWidth) + 0.5;
  DragPosition = static_cast<int32_t>(std::clamp(h, 1.0, 256.0));
  DragLevel = std::clamp(PlotBottom - y, 0, PlotHeight);
  // A press starts a new line at its own point; otherwise it would be joined to the end of the
  // previous gesture.
  if (press) {
    LastPosition = DragPosition;
    LastLevel = DragLevel;
  }
  // Every harmonic between the last and the current pointer gets the level on
  // the straight line between them, so a fast move leaves no gaps; they are
  // walked towards the pointer, so the band under it ends selected.
  const int32_t h0 = LastPosition, h1 = DragPosition, l0 = LastLevel, l1 = DragLevel;
  const int32_t step = h1 >= h0 ? 1 : -1;
  for (int32_t k = h0;; k += step) {
    // From harmonic 4 at level 10 to harmonic 8 at level 30, harmonic 6 gets 10 + 20 x 2 / 4 = 20.
    // Equal ends are handled apart to avoid dividing by zero.
    const double level = h1 == h0 ? l1 : l0 + static_cast<double>(l1 - l0) * (k - h0) / (h1 - h0);
    SelectedBand = std::clamp(HarmonicToBand(k), 1, kPartialBands);
    // Pixels become 0..127: half the plot height gives 63.5 before SetBand rounds it. Where
    // several harmonics share a band, the last one walked decides its level.
    if (flags != 0) SetBand(SelectedBand, static_cast<float>(127.0 / PlotHeight * level));
    // Tested after the write, so a pointer that has not moved still sets its one band.
    if (k == h1) break;
  }
  LastPosition = DragPosition;
  LastLevel = DragLevel;
}

void CUIPartialEditor::EditFreeCurve(bool press, int32_t x, int32_t y, uint32_t flags) {
  if (press) {
    DragFlag = InPlot(x, y) ? 1 : 0;
    PressSwitchesKind(press, x, y);
  }
  if (DragFlag == 0) return;
  // Rounds to the nearest point as DrawFreeCurve places them. With a width of 400 the points are 5
  // pixels apart: 12 pixels in gives 2.4 + 1.5 = 3.9, so point 3, drawn at 10.
  const double p = static_cast<double>(x - PlotLeft) * kPartialBands / PlotWidth + 0.5 + 1.0;
  // The inner clamp keeps the value within integer range for the cast; the outer one limits it to
  // points that have an id.
  SelectedPoint = std::clamp(static_cast<int32_t>(std::clamp(p, -1e6, 1e6)), 1, kFreePoints);
  const int32_t level = std::clamp(static_cast<int32_t>(PlotBottom - y + 0.5), 0, PlotHeight);
  if (flags != 0) SetBand(SelectedPoint, static_cast<float>(127.0 / PlotHeight * level));
}

// ---- Drawing ----

void CUIPartialEditor::Text(int32_t x, int32_t y, const char* text) {
  Surface->GetFont().SelectFont(kFont);
  Surface->SetColor(kTextColor);
  Surface->DrawString(x, y, text, kTextTransparent, 2, 0);
}

// Folds the bits of the 79 stored levels and the kind into one number. Bits are compared rather
// than floats so that a NaN equals itself and does not force a redraw at every tick. The selection
// is left out: the mouse handlers redraw for it.
uint64_t CUIPartialEditor::ShownState() {
  const int32_t b = GetBase();
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
  if (b == 0) return digest;
  for (int32_t id = b + 1; id < b + kPartialBands; ++id) {
    float v = Value(id);
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
  }
  mix(static_cast<uint64_t>(GetShaperKind()));
  return digest;
}

void CUIPartialEditor::Idle() {
  if (IsVisible() && ShownState() != Shown) Redraw();
}

Rect CUIPartialEditor::Draw() {
  ClearDirty();
  if (Surface == nullptr || !IsVisible()) return {0, 0, 0, 0};
  UpdateLayout();
  // Taken before painting, so a value that changes during the drawing still differs at the next
  // tick.
  Shown = ShownState();
  const Rect r = GetRect();
  // The editor lies over the page in its dialog: its own opaque ground (a
  // header band over a darker plot), so nothing of the page shows through.
  Surface->SetColor(kHeaderColor);
  Surface->FillRectangle(r, 1.0f);
  Surface->SetColor(kPlotColor);
  Surface->FillRectangle({PlotLeft, PlotTop, PlotRight, PlotBottom}, 1.0f);
  if (GetBase() == kUserShaperBase) {
    DrawModeText();
    if (GetShaperKind() == 2) {
      DrawFreeCurve();
      return r;
    }
  }
  DrawBars();
  return r;
}

void CUIPartialEditor::DrawModeText() { Text(X + 4, Y + 6, kKindTexts[GetShaperKind()]); }

void CUIPartialEditor::DrawBars() {
  char text[64];
  if (SelectedBand < 1) {
    Text(X + TextOffset + 4, Y + 6, "No Partial selected");
  } else {
    char label[16];
    BandLabel(SelectedBand, label, sizeof label);
    std::snprintf(text, sizeof text, "Partial %s:", label);
    Text(X + TextOffset + 4, Y + 6, text);
    const float v = BandValue(SelectedBand);
    std::snprintf(text, sizeof text, "lvl: %3.0f dB", PartialLevelDb(v));
    Text(X + TextOffset + 150, Y + 6, text);
  }
  int32_t lastColumn = -1;
  for (int32_t h = 1; h <= 255; ++h) {
    // Logarithmic, the inverse of the mapping in EditBands: harmonic 16 stands at half the width.
    const int32_t px = static_cast<int32_t>(std::log(h) / std::log(256.0) * PlotWidth + PlotLeft);
    // High harmonics crowd together; only the first to reach a pixel column is drawn.
    if (px <= lastColumn) continue;
    lastColumn = px;
    const int32_t n = HarmonicToBand(h);
    const float f = BandPosition(h);
    const float next = n + 1 >= kPartialBands ? BandValue(kPartialBands) : BandValue(n + 1);
    // Blends towards the next band: with f = 0.25 and levels 100 and 60 the result is 90, or 90 /
    // 127 = 0.71 of the height.
    const float level = std::clamp(((1.0f - f) * BandValue(n) + f * next) / 127.0f, 0.0f, 1.0f);
    const int32_t height = static_cast<int32_t>(level * static_cast<float>(PlotHeight));
    Surface->SetColor(n == SelectedBand ? kSelectedBarColor : kBarColor);
    Surface->DrawVerticalBar(px, PlotBottom, height, true, static_cast<float>(PlotHeight));
  }
}

void CUIPartialEditor::DrawFreeCurve() {
  const int32_t b = GetBase();
  if (SelectedPoint > 0) {
    char text[64];
    // Shows the point as input and output in -1..1: point 40 is x = 0, and level 127 is y = 1.
    std::snprintf(text, sizeof text, "x: %4.3f       y: %4.3f", SelectedPoint * 0.025 - 1.0,
                  Value(b + SelectedPoint) * 2.0 / 127.0 - 1.0);
    Text(X + TextOffset + 4, Y + 6, text);
  }
  Surface->SetColor(kCurveColor);
  for (int32_t i = 1; i <= kFreePoints; ++i) {
    const float px = static_cast<float>(PlotLeft) + static_cast<float>(i - 1) * PlotWidth / 80.0f;
    const float level = std::clamp(Value(b + i), 0.0f, 127.0f);
    // Level 0 lies on the plot's last row and 127 on its first, hence the height less one.
    const float py = static_cast<float>(PlotBottom - 1) - level * static_cast<float>(PlotHeight - 1) / 127.0f;
    if (i == 1)
      Surface->MoveTo(px, py);
    else
      Surface->LineTo(px, py);
  }
}
