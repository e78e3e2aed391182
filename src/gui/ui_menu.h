// CUIMenu: the editor's own cascading pop-up menu, drawn over the editor's
// drawing surface with the items of one menu of the instance's menu table. The view
// controller owns one, opens it at a point, passes mouse and keys to it while
// it is open and routes the chosen record.
//
// A menu saves the back buffer under its frame when it opens and puts it
// back when it closes, so a menu that closes leaves the surface as it found
// it. A submenu is a further CUIMenu owned by its parent; the chain is closed
// from the deepest menu up.
#pragma once

#include <cstdint>

#include "gui/draw/gl_bitmap.h"
#include "params/menus/menu_resource.h"
#include "platform/window_defs.h"

class CUnifiedDC;

class CUIMenu {
 public:
  static constexpr int32_t kShadowX = 4;
  static constexpr int32_t kShadowY = 4;
  static constexpr int32_t kSubmenuGap = 5;
  static constexpr int32_t kMaxItems = 64;

  // Shows the menus of `table` (not owned; the instance's own).
  explicit CUIMenu(CMenuTable& table);
  ~CUIMenu();
  CUIMenu(const CUIMenu&) = delete;
  CUIMenu& operator=(const CUIMenu&) = delete;

  // Opens the menu with its top-left corner at (x, y) (moved so that the
  // frame stays on the surface). `exclusion` is the parent item of a
  // submenu in window coordinates (all zero for a root menu): a submenu that
  // would not fit right of it opens to its left. False, and nothing opens,
  // for a menu without records or without a surface.
  bool Open(CUnifiedDC* surface, int32_t x, int32_t y, int32_t menuId, const Rect& exclusion, int32_t flag);
  bool IsOpen() const { return OpenFlag != 0; }
  // Closes the open submenus and this menu, putting back what lay under them.
  void Close();

  // Highlights the item under the pointer and opens its submenu; true when
  // an item of this menu or an open submenu is under it.
  bool OnMouseMove(uint32_t flags, int32_t x, int32_t y);
  // A press outside every frame of the open chain closes the chain.
  void OnClickOutside(uint32_t flags, int32_t x, int32_t y);
  // A release over a plain item: its record index (the chain closes);
  // otherwise -1 and the menus stay open.
  int32_t OnClick(uint32_t flags, int32_t x, int32_t y);
  // Keys on the deepest open menu: Enter chooses (a submenu entry opens its
  // submenu instead), Escape closes all, Left closes the deepest submenu,
  // Right opens the highlighted entry's submenu, Up and Down move over the
  // records that are no separators. The chosen record index or -1.
  int32_t OnKey(uint32_t virtualKey, int32_t character, uint32_t keyData);

  // The id of the menu that was opened (kept after it closes).
  int32_t GetMenuId() const { return MenuId; }
  // Highlighted position, 1-based (0: none).
  int32_t GetHighlight() const { return Highlight; }
  const Rect& GetFrame() const { return Frame; }
  const Rect& GetItemArea() const { return ItemArea; }
  CUIMenu* GetSubmenu() const { return Submenu; }
  CUIMenuResource& GetResource() { return Resource; }
  // The item rectangle of a position (1-based) in window coordinates; empty
  // outside the menu.
  Rect GetItemRect(int32_t position) const;
  // The record index of a position, -1 outside the menu.
  int32_t GetItemRecord(int32_t position) const;

 private:
  struct Item {
    int32_t Record;
    int32_t Kind;
    int32_t Top;     // relative to the menu's corner
    int32_t Bottom;
  };

  CUIMenu* Deepest();
  void CloseSubmenu();
  void Draw();
  void Present();
  void RestoreSaved();
  // Position (1-based) whose hit area holds the window point; 0 when none.
  int32_t ItemAt(int32_t x, int32_t y) const;
  // Highlights a position and redraws; opens its submenu when `openSubmenu`.
  void HighlightItem(int32_t position, bool openSubmenu);
  bool OpenSubmenuOf(int32_t position);
  bool InChainFrame(int32_t x, int32_t y) const;

  CUIMenuResource Resource;
  uint8_t OpenFlag = 0;
  int32_t MenuId = 0;
  int32_t Highlight = 0;
  int32_t X = 0, Y = 0;
  int32_t Width = 0, Height = 0;
  Rect ItemArea{0, 0, 0, 0};
  Rect Frame{0, 0, 0, 0};
  CUnifiedDC* Surface = nullptr;
  CGLBitmap Saved;
  CUIMenu* Submenu = nullptr;
  Item Items[kMaxItems] = {};
  int32_t ItemCount = 0;
};
