/*
 * Supplies the basics that pattern-based editors build on: clearing menu and redraw state,
 * recalling where a menu was asked for, reading the edited pattern and drawing its button. The
 * drawing helpers use Surface unchecked, so a caller makes sure it exists first.
 */
#include "gui/widgets/sequencer_editor.h"

#include <algorithm>
#include <cmath>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"

void CUISequencerEditor::Reset() {
  GUIObject::Reset();
  Partial = 0;
  MenuX = MenuY = MenuId = 0;
}

GUIPoint CUISequencerEditor::MenuSpot(std::initializer_list<int32_t> menus) const {
  for (const int32_t menu : menus)
    if (MenuId == menu) return {MenuX, MenuY};
  return {0, 0};
}

CUISequencerEditor::PatternPick CUISequencerEditor::GetPatternPick() {
  auto part = [&](int32_t index, int32_t last) {
    // A value that is not finite counts as 0. The rest are limited before the cast, since
    // converting an out-of-range float to an integer is undefined.
    const float v = GetEngineValue(kSequencerValuePatternPick, index);
    if (!std::isfinite(v)) return 0;
    return std::clamp(static_cast<int32_t>(std::clamp(static_cast<double>(v), -1.0e6, 1.0e6)), 0, last);
  };
  const int32_t bank = part(0, 3);
  const int32_t group = part(1, 7);
  return {bank, group, part(2, 15)};
}

void CUISequencerEditor::Fill(int32_t color, const Rect& r, float opacity) {
  Surface->SetColor(color);
  Surface->FillRectangle(r, opacity);
}

void CUISequencerEditor::BlitImageAt(CGLBitmap* image, const Rect& r) {
  if (image != nullptr) Surface->Blit(kBlitCopy, r, image, 0, 0, 1.0f);
}

void CUISequencerEditor::DrawPatternButton(int32_t x, int32_t y, int32_t bank, bool lit, const char* name) {
  CGLBitmapCache cache;
  // The shadow lies 3 pixels right of and below the button and must be drawn first.
  Fill(0x000000, {x - 12, y - 2, x + 18, y + 9}, 0.3f);
  BlitImageAt(cache.GetBarImage(bank, lit ? 1 : 0), {x - 15, y - 5, x + 15, y + 6});
  Surface->GetFont().SelectFont(2);
  Surface->SetColor(0x000000);
  Surface->DrawString(x, y - 4, name, kTextTransparent | kTextCenter, 2, 0);
}
