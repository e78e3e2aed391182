/*
 * Paints a fixed panel with a translucent shadow and closes on a mouse press. Show must run while
 * the back buffer still holds the bare page, since Draw puts back whatever Show captured; Saved
 * tells Draw whether that capture exists. Hide ends the box through Head and clears Saved.
 */
#include "gui/widgets/ui_about_box.h"

#include <cstdio>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/gui_head.h"

void CUIAboutBox::Reset() {
  GUIObject::Reset();
  ShadowX = 4;
  ShadowY = 4;
  Area = {0, 0, 0, 0};
  Saved = 0;
  Under.ReleaseBuffers();
}

Rect CUIAboutBox::Show() {
  Area = {X, Y, X + Width + ShadowX, Y + Height + ShadowY};
  Saved = 0;
  // If this fails, Saved stays 0: Draw then skips the restore but still paints the panel.
  if (Surface == nullptr || !Under.CreateSurface(Area.right - Area.left, Area.bottom - Area.top, 24)) return Area;
  Under.Blit(kBlitCopy, {0, 0, Area.right - Area.left, Area.bottom - Area.top}, &Surface->GetBackBuffer(), Area.left,
             Area.top, 0.0f);
  Saved = 1;
  return Area;
}

void CUIAboutBox::Hide() {
  if (Head != nullptr) Head->EndAboutBox();
  Saved = 0;
}

Rect CUIAboutBox::Draw() {
  ClearDirty();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  // Starting from the saved pixels keeps the shadow from darkening with
  // every draw.
  if (Saved) Surface->Blit(kBlitCopy, Area, &Under.GetBackBuffer(), 0, 0, 0.0f);
  Surface->SetColor(0);
  // Blended at 0.3, so it must go down before the panel, which leaves only the right and lower
  // strips visible.
  Surface->FillRectangle({X + ShadowX, Y + ShadowY, X + Width + ShadowX, Y + Height + ShadowY}, 0.3f);
  CGLBitmapCache cache;
  if (CGLBitmap* panel = cache.GetUserImage(Images[0]); panel != nullptr && panel->GetPixels() != nullptr)
    Surface->Blit(kBlitCopy, GetRect(), panel, 0, 0, 1.0f);  // opaque: the page does not show through
  char text[64];
  std::snprintf(text, sizeof(text), "Build  %s", kAboutBuildDate);
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(0xC8C8C8);
  Surface->DrawString(X + Width / 2 + 5, Y + 250, text, kTextCenter | kTextTransparent, 2, 0);
  return {X, Y, X + Width + ShadowX, Y + Height + ShadowY};
}

void CUIAboutBox::MouseDown(uint32_t, int32_t, int32_t) { Hide(); }
