/*
 * Runs popup menus painted straight into a surface's back buffer. Open stacks the table's records
 * as items, fits the frame on the surface and saves the pixels beneath it; Draw puts those pixels
 * back before painting, and Close puts them back for good. A submenu is another CUIMenu owned by
 * its parent, so open menus form a chain that the mouse, click and key calls walk. Submenus must
 * close before their parent redraws, because the pixels they saved contain the parent's picture.
 */
#include "gui/ui_menu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/gl_font.h"
#include "gui/draw/unified_dc.h"

namespace {

constexpr int32_t kMenuColor = 0xFFF2DA;
constexpr int32_t kInkColor = 0x463232;
constexpr int32_t kTextColor = 0x000000;
constexpr int32_t kHighlightTextColor = 0xFFFFFF;
constexpr int32_t kTextFlags = kTextTransparent;
// Used for measuring and for drawing alike; if the two differed, texts would no longer fit the
// measured menu width.
constexpr int32_t kTextSpacing = 2;
constexpr int32_t kIconSize = 10;

// Font 0 with the menus' letter spacing measures the texts.
class CMenuFontMeasure : public IMenuTextMeasure {
 public:
  CMenuFontMeasure() {
    Font.SelectFont(0);
    Font.SetSpacing(kTextSpacing);
  }
  int32_t TextWidth(const char* text) const override { return Font.TextWidth(text); }
  int32_t LineHeight() const override { return Font.GetLineHeight(); }

 private:
  CGLFont Font;
};

// Created on first use rather than at program start, and kept afterwards, so the pointer each menu
// hands to its resource stays valid.
const CMenuFontMeasure& MenuFontMeasure() {
  static const CMenuFontMeasure measure;
  return measure;
}

// A mask of a skin icon for a mask blit in the text colour: the icon's ink is
// whatever differs from its corner pixel (its ground), 0 where it is full ink
// and 255 where it is ground.
class CIconMask {
 public:
  explicit CIconMask(CGLBitmap* icon) {
    // An icon that is absent or not 24-bit leaves the mask invalid, and Get then returns null.
    if (icon == nullptr || icon->GetPixels() == nullptr || icon->GetBitCount() != 24) return;
    const int32_t w = icon->GetWidth(), h = icon->GetHeight();
    if (w <= 0 || h <= 0 || !Mask.Create(w, h, 24)) return;
    const uint8_t* ground = icon->PixelAddress(0, 0);
    uint8_t g[3] = {ground[0], ground[1], ground[2]};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = icon->PixelAddress(x, y);
        int32_t ink = 0;
        // The channel that differs most decides. A difference of 48 gives 48 * 255 / 96 = 127 and
        // a mask value of 128; from 96 upwards the value is 0.
        for (int32_t c = 0; c < 3; ++c) ink = std::max(ink, std::abs(p[c] - g[c]));
        const int32_t range = 96;  // a difference of this much counts as full ink
        const uint8_t s = static_cast<uint8_t>(255 - std::min(255, ink * 255 / range));
        uint8_t* d = Mask.PixelAddress(x, y);
        d[0] = d[1] = d[2] = s;
      }
    Valid = true;
  }
  const CGLBitmap* Get() const { return Valid ? &Mask : nullptr; }

 private:
  CGLBitmap Mask;
  bool Valid = false;
};

// The mask is built once, on the first call, so the cache must hold the icon by then.
const CGLBitmap* SubmenuArrowMask() {
  static const CIconMask mask(CGLBitmapCache().GetSubmenuArrow());
  return mask.Get();
}

const CGLBitmap* CheckMarkMask() {
  static const CIconMask mask(CGLBitmapCache().GetCheckMark());
  return mask.Get();
}

// Right and bottom edges are exclusive.
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

CUIMenu::CUIMenu(CMenuTable& table) : Resource(table) { Resource.SetTextMeasure(&MenuFontMeasure()); }

CUIMenu::~CUIMenu() {
  // Closing puts pixels back into a surface that may already be gone; the
  // owner closes an open menu while its surface lives.
  delete Submenu;
}

// Returns false with nothing drawn when the menu cannot be opened. An exclusion of all zeros marks
// a root menu; a submenu passes the rectangle of its parent's item. An open menu is closed first,
// so that its old pixels are back before new ones are saved.
bool CUIMenu::Open(CUnifiedDC* surface, int32_t x, int32_t y, int32_t menuId, const Rect& exclusion, int32_t) {
  if (OpenFlag) Close();
  if (surface == nullptr || !Resource.Open(menuId)) return false;
  Surface = surface;
  MenuId = menuId;
  Width = Resource.GetWidth();
  Height = Resource.GetHeight();

  // Items stacked in record order from half a padding down.
  const int32_t line = Resource.GetLineHeight();
  int32_t top = CUIMenuResource::kItemPadding / 2;
  ItemCount = 0;
  for (int32_t i = Resource.FirstRecord(); i >= 0 && ItemCount < kMaxItems; i = Resource.NextRecord()) {
    const MenuItemRecord& r = *Resource.GetRecord(i);
    const int32_t h = r.Kind == kMenuKindSeparator ? CUIMenuResource::kSeparatorHeight
                                                   : line + CUIMenuResource::kItemPadding;
    // Top and Bottom are relative to the menu's own corner; GetItemRect and ItemAt convert them.
    Items[ItemCount++] = {i, r.Kind, top, top + h};
    top += h;
  }
  if (ItemCount == 0) return false;

  const int32_t frameWidth = Width + kShadowX;
  const int32_t frameHeight = Height + kShadowY;
  const int32_t surfaceWidth = surface->GetWidth() > 0 ? surface->GetWidth() : 960;
  const int32_t surfaceHeight = surface->GetHeight() > 0 ? surface->GetHeight() : 650;
  const bool submenu = exclusion.left != 0 || exclusion.top != 0 || exclusion.right != 0 || exclusion.bottom != 0;
  // A submenu that would cross the right edge flips to the left of the parent's item. The shadow
  // width cancels out: with the item at 700 and a Width of 100, x becomes 600 less the gap.
  if (submenu && kSubmenuGap + frameWidth + exclusion.right >= surfaceWidth)
    x = kShadowX + exclusion.left - frameWidth - kSubmenuGap;
  // Pushes the frame back inside: a frame 200 high at y 500 on a surface of 650 moves to 450.
  if (y + frameHeight >= surfaceHeight) y = surfaceHeight - frameHeight;
  if (x + frameWidth >= surfaceWidth) x = surfaceWidth - frameWidth;
  // A menu larger than the surface keeps its corner on it.
  X = std::max(x, 0);
  Y = std::max(y, 0);
  ItemArea = {X, Y, X + Width, Y + Height};
  Frame = {X, Y, X + frameWidth, Y + frameHeight};

  // What lies under the frame, to put back on every redraw and at the close.
  CGLBitmap& back = Surface->GetBackBuffer();
  // Only the part of the frame that lies on the back buffer is saved, so RestoreSaved can use the
  // saved size without further clipping.
  const int32_t right = std::min(Frame.right, back.GetWidth());
  const int32_t bottom = std::min(Frame.bottom, back.GetHeight());
  if (back.GetPixels() == nullptr || right <= X || bottom <= Y || !Saved.Create(right - X, bottom - Y, 24)) {
    Saved.Free();
    return false;
  }
  // Three bytes per pixel: this counts on a 24-bit back buffer.
  const size_t rowBytes = static_cast<size_t>(right - X) * 3;
  for (int32_t row = Y; row < bottom; ++row)
    std::memcpy(Saved.PixelAddress(0, row - Y), back.PixelAddress(X, row), rowBytes);

  OpenFlag = 1;
  // Positions count from 1, and 0 means no highlight.
  Highlight = 1;
  Draw();
  // The submenu's own Open does the same, so a run of leading submenu entries opens in one call.
  if (Items[0].Kind == kMenuKindSubmenu) OpenSubmenuOf(1);
  return true;
}

void CUIMenu::RestoreSaved() {
  if (Surface == nullptr || Saved.GetPixels() == nullptr) return;
  CGLBitmap& back = Surface->GetBackBuffer();
  const int32_t w = Saved.GetWidth(), h = Saved.GetHeight();
  for (int32_t row = 0; row < h; ++row) std::memcpy(back.PixelAddress(X, Y + row), Saved.PixelAddress(0, row), w * 3);
}

// Without a window the menu exists only in the back buffer.
void CUIMenu::Present() {
  if (Surface != nullptr && Surface->GetWindow() != nullptr)
    Surface->Present(Surface->GetWindow(), Frame.left, Frame.top, Frame.right, Frame.bottom);
}

// In surface coordinates, inset by 2 pixels at the sides. A position out of range gives an empty
// rectangle, which Draw takes as no highlight.
Rect CUIMenu::GetItemRect(int32_t position) const {
  if (position < 1 || position > ItemCount) return {0, 0, 0, 0};
  const Item& item = Items[position - 1];
  return {X + 2, Y + item.Top, X + Width - 2, Y + item.Bottom};
}

int32_t CUIMenu::GetItemRecord(int32_t position) const {
  return position >= 1 && position <= ItemCount ? Items[position - 1].Record : -1;
}

// Paints from back to front: shadow, ground, frame, highlight, then texts and icons. The surface's
// clip, font and shadow colour are put back at the end, so the owner's drawing state survives a
// redraw.
void CUIMenu::Draw() {
  if (Surface == nullptr) return;
  RestoreSaved();
  // Drawing is clipped to the frame only by the frame's own geometry.
  const int32_t oldClip[4] = {Surface->ClipLeft, Surface->ClipTop, Surface->ClipRight, Surface->ClipBottom};
  Surface->ClipLeft = 0;
  Surface->ClipTop = 0;
  Surface->ClipRight = 10000;
  Surface->ClipBottom = 10000;
  const Rect shadow{ItemArea.left + kShadowX, ItemArea.top + kShadowY, ItemArea.right + kShadowX,
                    ItemArea.bottom + kShadowY};
  Surface->SetColor(0x000000);
  Surface->FillRectangle(shadow, 0.3f);
  const Rect lit = GetItemRect(Highlight);
  if (lit.right > lit.left) {
    // A second layer of black makes the shadow darker beside the highlighted item. The opaque
    // ground drawn next covers all of it but the offset edge.
    Surface->FillRectangle({lit.left + kShadowX, lit.top + kShadowY, lit.right + kShadowX, lit.bottom + kShadowY},
                           0.4f);
  }
  // Opaque: nothing of what lies behind shows through the texts.
  Surface->SetColor(kMenuColor);
  Surface->FillRectangle(ItemArea, 1.0f);
  Surface->SetColor(kInkColor);
  // The area's right and bottom are exclusive, so 1 is taken off to reach the last pixel inside: X
  // 10 and Width 100 give 109.
  Surface->FrameRectangle(ItemArea.left, ItemArea.top, ItemArea.right - 1, ItemArea.bottom - 1);
  if (lit.right > lit.left) Surface->FillRectangle(lit, 1.0f);

  CGLFont& font = Surface->GetFont();
  const int32_t oldFont = font.SelectFont(0);
  const int32_t oldShadow = Surface->SetShadowColor(0xFFFFFF);
  for (int32_t k = 0; k < ItemCount; ++k) {
    const Item& item = Items[k];
    const MenuItemRecord& r = *Resource.GetRecord(item.Record);
    const int32_t top = Y + item.Top;
    if (item.Kind == kMenuKindSeparator) {
      Surface->SetColor(0x000000);
      Surface->FillRectangle({X + 2, top + 2, X + Width - 2, top + 5}, 0.2f);
      continue;
    }
    // Also colours the arrow and check mark below, which are mask blits, so they turn white with
    // the highlighted text.
    Surface->SetColor(k + 1 == Highlight ? kHighlightTextColor : kTextColor);
    Surface->DrawString(X + CUIMenuResource::kMargin, top + CUIMenuResource::kItemPadding / 2, r.Text, kTextFlags,
                        kTextSpacing, 0);
    if (item.Kind == kMenuKindSubmenu) {
      const int32_t left = X + Width - 10;
      Surface->Blit(kBlitMask, {left, top + 2, left + kIconSize, top + 2 + kIconSize}, SubmenuArrowMask(), 0, 0, 1.0f);
    }
    if (r.Checked) {
      Surface->Blit(kBlitMask, {X + 2, top + 2, X + 2 + kIconSize, top + 2 + kIconSize}, CheckMarkMask(), 0, 0, 1.0f);
    }
  }
  Surface->SetShadowColor(oldShadow);
  font.SelectFont(oldFont);
  Surface->ClipLeft = oldClip[0];
  Surface->ClipTop = oldClip[1];
  Surface->ClipRight = oldClip[2];
  Surface->ClipBottom = oldClip[3];
  Present();
}

// Close has to come before the delete, because the destructor puts no pixels back.
void CUIMenu::CloseSubmenu() {
  if (Submenu == nullptr) return;
  Submenu->Close();
  delete Submenu;
  Submenu = nullptr;
}

// Works from the deepest menu upwards, the reverse of the opening order, so each menu restores
// pixels saved while its parent was already drawn. A second call does nothing.
void CUIMenu::Close() {
  CloseSubmenu();
  if (!OpenFlag) return;
  RestoreSaved();
  Present();
  Saved.Free();
  OpenFlag = 0;
  Highlight = 0;
}

CUIMenu* CUIMenu::Deepest() {
  CUIMenu* menu = this;
  while (menu->Submenu != nullptr && menu->Submenu->IsOpen()) menu = menu->Submenu;
  return menu;
}

// Returns the position counted from 1, or 0 over a separator or within 4 pixels of either side.
// With X 100 and Width 80, x hits from 104 to 175.
int32_t CUIMenu::ItemAt(int32_t x, int32_t y) const {
  if (!OpenFlag) return 0;
  const int32_t rx = x - X, ry = y - Y;
  if (rx < 4 || rx >= Width - 4) return 0;
  for (int32_t k = 0; k < ItemCount; ++k)
    if (Items[k].Kind != kMenuKindSeparator && ry >= Items[k].Top && ry < Items[k].Bottom) return k + 1;
  return 0;
}

// A position that is no submenu entry returns false before anything is closed, so a submenu
// already open stays.
bool CUIMenu::OpenSubmenuOf(int32_t position) {
  if (position < 1 || position > ItemCount || Items[position - 1].Kind != kMenuKindSubmenu) return false;
  CloseSubmenu();
  const Item& item = Items[position - 1];
  const Rect excluded = GetItemRect(position);
  Submenu = new CUIMenu(Resource.GetTable());
  const int32_t submenuId = Resource.GetRecord(item.Record)->SubmenuId;
  // The item's rectangle goes along as the exclusion, which tells the new menu that it is a
  // submenu and where to flip.
  if (!Submenu->Open(Surface, X + Width - 2 + kSubmenuGap, Y + item.Top, submenuId, excluded, 0)) {
    delete Submenu;
    Submenu = nullptr;
    return false;
  }
  return true;
}

void CUIMenu::HighlightItem(int32_t position, bool openSubmenu) {
  // The submenu goes first, so that the pixels it puts back are never drawn
  // over the new highlight.
  CloseSubmenu();
  Highlight = position;
  Draw();
  // The mouse opens submenus as it passes; the Up and Down keys do not, so they can step over a
  // submenu entry.
  if (openSubmenu) OpenSubmenuOf(position);
}

bool CUIMenu::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
  if (!OpenFlag) return false;
  if (Surface != nullptr) Surface->SetCursorShape(1);
  // The submenu is asked first, since it lies on top where the two overlap.
  if (Submenu != nullptr && Submenu->OnMouseMove(flags, x, y)) return true;
  const int32_t position = ItemAt(x, y);
  // Over a gap, a separator or the shadow nothing changes, so an open submenu survives while the
  // pointer travels to it.
  if (position == 0) return false;
  // Moving within the highlighted item neither redraws nor closes its submenu.
  if (position != Highlight) HighlightItem(position, true);
  return true;
}

// Tests whole frames, shadows included, so a click on a shadow does not count as outside.
bool CUIMenu::InChainFrame(int32_t x, int32_t y) const {
  for (const CUIMenu* menu = this; menu != nullptr && menu->OpenFlag; menu = menu->Submenu)
    if (Inside(menu->Frame, x, y)) return true;
  return false;
}

void CUIMenu::OnClickOutside(uint32_t, int32_t x, int32_t y) {
  if (OpenFlag && !InChainFrame(x, y)) Close();
}

// Returns the record of the chosen item, or -1 when nothing was chosen. A click on a submenu entry
// chooses nothing and leaves the chain as it is.
int32_t CUIMenu::OnClick(uint32_t, int32_t x, int32_t y) {
  for (CUIMenu* menu = this; menu != nullptr && menu->OpenFlag; menu = menu->Submenu) {
    const int32_t position = menu->ItemAt(x, y);
    if (position == 0) continue;
    const Item item = menu->Items[position - 1];  // a copy: Close deletes the submenus
    if (item.Kind != kMenuKindItem) return -1;
    if (item.Record > 0) Close();
    return item.Record;
  }
  return -1;
}

// Keys act on the deepest open menu, while Return on an item and Escape call Close on this one and
// so take down the whole chain. The result is the chosen record or -1.
int32_t CUIMenu::OnKey(uint32_t virtualKey, int32_t, uint32_t) {
  if (!OpenFlag) return -1;
  CUIMenu* menu = Deepest();
  const int32_t position = menu->Highlight;
  const bool valid = position >= 1 && position <= menu->ItemCount;
  switch (virtualKey) {
    case kVkReturn: {
      if (!valid) return -1;
      const Item item = menu->Items[position - 1];  // a copy: Close deletes the submenus
      // A submenu entry stands for no value: Enter opens it, as Right does.
      if (item.Kind == kMenuKindSubmenu) {
        menu->OpenSubmenuOf(position);
        return -1;
      }
      Close();
      return item.Record;
    }
    case kVkEscape:
      Close();
      return -1;
    case kVkLeft: {
      // Back to the parent: only the deepest submenu closes.
      CUIMenu* parent = nullptr;
      // Ends with the menu just above the deepest: in a chain of root, A and B it is A, and B
      // closes. With only the root open it stays null and Left does nothing.
      for (CUIMenu* m = this; m != menu; m = m->Submenu) parent = m;
      if (parent != nullptr) parent->CloseSubmenu();
      return -1;
    }
    case kVkRight:
      // The new submenu becomes the deepest menu, so the next key goes to it.
      if (valid) menu->OpenSubmenuOf(position);
      return -1;
    case kVkUp:
    case kVkDown: {
      const int32_t step = virtualKey == kVkUp ? -1 : 1;
      // Skips separators and stops at the ends without wrapping: from item 2 with a separator at
      // 3, Down lands on 4, and Up from item 1 changes nothing.
      for (int32_t p = position + step; p >= 1 && p <= menu->ItemCount; p += step)
        if (menu->Items[p - 1].Kind != kMenuKindSeparator) {
          menu->HighlightItem(p, false);
          break;
        }
      return -1;
    }
    default:
      return -1;
  }
}
