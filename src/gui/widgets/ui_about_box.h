// CUIAboutBox ("ABOX"): the about panel, dialog 500. Show saves the pixels
// of the area it will cover (the panel and its shadow) so that every draw
// starts from them; a click closes it and the whole editor is repainted.
#pragma once

#include <cstdint>

#include "gui/draw/unified_dc.h"
#include "gui/gui_object.h"

// The build text of the panel.
constexpr const char* kAboutBuildDate = "Feb 13 2006";

class CUIAboutBox : public GUIObject {
 public:
  CUIAboutBox() : GUIObject("ABOX") {}
  void Reset() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  // Saves the pixels under the panel and its shadow; returns that area.
  Rect Show();
  void Hide();
  bool IsSaved() const { return Saved != 0; }

 private:
  int32_t ShadowX = 4, ShadowY = 4;
  Rect Area{0, 0, 0, 0};
  uint8_t Saved = 0;
  CUnifiedDC Under;
};
