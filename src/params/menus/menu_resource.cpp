/*
 * Answers questions about menus by scanning one flat table of records, in which a menu is simply
 * the set of records that share a MenuId. FirstRecordOf and NextRecordOf yield those records in
 * table order, and the recursive helpers follow submenu entries through SubmenuId to look up a
 * value, find the maximum or collect the neighbours for a step. SelectMenu sets the cursor that
 * FirstRecord and NextRecord move, so it has to succeed before they yield records. Open runs on
 * the same cursor and rewinds it at the end.
 */
#include "params/menus/menu_resource.h"

#include <cstdio>
#include <cstring>

namespace {

// Submenus nest three deep in the table; the limit only guards against a
// cycle of submenu entries.
constexpr int32_t kMaxMenuDepth = 8;

// Collects, in one depth-first walk over a menu tree, what StepValue needs.
struct StepWalk {
  int32_t Target = 0;
  // The flags are kept apart from the values because 0 and negative numbers are ordinary command
  // values, so no number could stand for "none".
  bool HaveFirst = false;
  int32_t First = 0;
  int32_t Last = 0;
  bool FoundTarget = false;
  bool HaveBefore = false;
  int32_t Before = 0;
  bool HaveAfter = false;
  int32_t After = 0;
  bool HavePrevious = false;
  int32_t Previous = 0;
};

// Index of the first record of a menu, -1 when there is none.
int32_t FirstRecordOf(const CMenuTable& table, int32_t menuId) {
  if (menuId == 0) return -1;
  // Record 0 is skipped, and the first record with MenuId 0 ends the scan, so the used records
  // must follow each other without a gap.
  for (int32_t i = 1; i < kMenuTableSize && table[i].MenuId != 0; ++i)
    if (table[i].MenuId == menuId) return i;
  return -1;
}

// The record after `index` that belongs to the menu, -1 at the end of the menu.
int32_t NextRecordOf(const CMenuTable& table, int32_t menuId, int32_t index) {
  if (index < 0) return -1;
  for (int32_t i = index + 1; i < kMenuTableSize && table[i].MenuId != 0; ++i)
    if (table[i].MenuId == menuId) return i;
  return -1;
}

}  // namespace

int32_t CUIMenuResource::GetCommand(int32_t recordIndex) const {
  if (recordIndex < 1 || recordIndex >= kMenuTableSize) return -1;
  return (*Table)[recordIndex].CommandValue;
}

const MenuItemRecord* CUIMenuResource::GetRecord(int32_t recordIndex) const {
  if (recordIndex < 1 || recordIndex >= kMenuTableSize) return nullptr;
  return &(*Table)[recordIndex];
}

namespace {

const MenuItemRecord* FindItemByValue(const CMenuTable& table, int32_t menuId, int32_t value, int32_t depth) {
  if (depth > kMaxMenuDepth) return nullptr;
  // The menu's own items first, then its submenus in order, each searched the
  // same way. Menu 307 thus shows value 0 as its own "0", not as the "+0" of a
  // transpose submenu.
  for (int32_t i = FirstRecordOf(table, menuId); i >= 0; i = NextRecordOf(table, menuId, i))
    if (table[i].Kind == kMenuKindItem && table[i].CommandValue == value) return &table[i];
  for (int32_t i = FirstRecordOf(table, menuId); i >= 0; i = NextRecordOf(table, menuId, i)) {
    if (table[i].Kind != kMenuKindSubmenu) continue;
    const MenuItemRecord* r = FindItemByValue(table, table[i].SubmenuId, value, depth + 1);
    if (r != nullptr) return r;
  }
  return nullptr;
}

void MaxValueOf(const CMenuTable& table, int32_t menuId, int32_t depth, bool& found, int32_t& maximum) {
  if (depth > kMaxMenuDepth) return;
  for (int32_t i = FirstRecordOf(table, menuId); i >= 0; i = NextRecordOf(table, menuId, i)) {
    const MenuItemRecord& r = table[i];
    if (r.Kind == kMenuKindItem) {
      // The first item replaces the starting 0 whatever its sign: menu 1084 holds -12 down to -23
      // and yields -12.
      if (!found || r.CommandValue > maximum) maximum = r.CommandValue;
      found = true;
    } else if (r.Kind == kMenuKindSubmenu) {
      MaxValueOf(table, r.SubmenuId, depth + 1, found, maximum);
    }
  }
}

void WalkForStep(const CMenuTable& table, int32_t menuId, int32_t depth, StepWalk& w) {
  if (depth > kMaxMenuDepth) return;
  for (int32_t i = FirstRecordOf(table, menuId); i >= 0; i = NextRecordOf(table, menuId, i)) {
    const MenuItemRecord& r = table[i];
    if (r.Kind == kMenuKindSubmenu) {
      WalkForStep(table, r.SubmenuId, depth + 1, w);
      continue;
    }
    if (r.Kind != kMenuKindItem) continue;
    const int32_t v = r.CommandValue;
    if (!w.HaveFirst) {
      w.HaveFirst = true;
      w.First = v;
    }
    w.Last = v;
    // Tested before the target check below, or the target would become its own successor.
    if (w.FoundTarget && !w.HaveAfter) {
      w.HaveAfter = true;
      w.After = v;
    }
    // Only the first match counts. In menu 140 the values run 0, 6, 7, 4, 1, 5, 2, 3, so target 4
    // gets 7 before it and 1 after it. At target 0 HavePrevious is still false, so there is no
    // item before.
    if (!w.FoundTarget && v == w.Target) {
      w.FoundTarget = true;
      w.HaveBefore = w.HavePrevious;
      w.Before = w.Previous;
    }
    w.HavePrevious = true;
    w.Previous = v;
  }
}

}  // namespace

const char* CUIMenuResource::GetShortText(int32_t menuId, int32_t value) const {
  const MenuItemRecord* r = FindItemByValue(*Table, menuId, value, 0);
  return r != nullptr ? r->ShortText : "";
}

const char* CUIMenuResource::GetItemText(int32_t menuId, int32_t value) const {
  const MenuItemRecord* r = FindItemByValue(*Table, menuId, value, 0);
  return r != nullptr ? r->Text : "";
}

int32_t CUIMenuResource::GetMaxValue(int32_t menuId) const {
  bool found = false;
  int32_t maximum = 0;
  MaxValueOf(*Table, menuId, 0, found, maximum);
  return found ? maximum : 0;
}

int32_t CUIMenuResource::StepValue(int32_t menuId, int32_t value, int32_t virtualKey) const {
  StepWalk w;
  w.Target = value;
  // A value the menu lacks leaves Before and After unset, so the arrow and page keys return it
  // unchanged, while Home and End still jump to an item.
  WalkForStep(*Table, menuId, 0, w);
  switch (virtualKey) {
    case kVirtualKeyPrior:
    case kVirtualKeyUp:
      return w.HaveBefore ? w.Before : value;
    case kVirtualKeyNext:
    case kVirtualKeyDown:
      return w.HaveAfter ? w.After : value;
    case kVirtualKeyEnd:
      return w.HaveFirst ? w.Last : value;
    case kVirtualKeyHome:
      return w.HaveFirst ? w.First : value;
    default:
      return value;
  }
}

// Separators take positions too: in menu 1 position 3 is a separator and "Paste" is position 4.
int32_t CUIMenuResource::FindRecord(int32_t menuId, int32_t position) const {
  for (int32_t i = FirstRecordOf(*Table, menuId); i >= 0; i = NextRecordOf(*Table, menuId, i))
    if ((*Table)[i].Position == position) return i;
  return -1;
}

bool CUIMenuResource::SetItemText(int32_t menuId, int32_t position, uint8_t checked, const char* text) {
  const int32_t i = FindRecord(menuId, position);
  if (i < 0) return false;
  MenuItemRecord& r = (*Table)[i];
  // Through a local copy: the caller's text may be one of this record's own.
  char copy[kMenuTextSize] = {};
  std::snprintf(copy, sizeof(copy), "%s", text != nullptr ? text : "");
  r.Checked = checked;
  // The whole zero-filled buffer is copied, so nothing of a longer earlier text stays behind the
  // terminator.
  std::memcpy(r.Text, copy, sizeof(copy));
  std::memcpy(r.ShortText, copy, sizeof(copy));
  return true;
}

bool CUIMenuResource::SetItemCheck(int32_t menuId, int32_t position, uint8_t checked, bool clearOthers) {
  const int32_t target = FindRecord(menuId, position);
  if (target < 0) return false;
  // The loop clears the target as well, so the target's own mark has to be written after it.
  if (clearOthers)
    for (int32_t i = FirstRecordOf(*Table, menuId); i >= 0; i = NextRecordOf(*Table, menuId, i)) (*Table)[i].Checked = 0;
  (*Table)[target].Checked = checked;
  return true;
}

bool CUIMenuResource::SelectMenu(int32_t menuId) {
  // A failed lookup returns before anything is assigned and leaves the earlier selection and
  // cursor in place.
  const int32_t first = FirstRecordOf(*Table, menuId);
  if (first < 0) return false;
  SelectedMenu = menuId;
  SelectedFirst = first;
  Cursor = first;
  return true;
}

int32_t CUIMenuResource::FirstRecord() {
  Cursor = SelectedFirst;
  return Cursor;
}

int32_t CUIMenuResource::NextRecord() {
  // A finished walk stays at -1 until FirstRecord or SelectMenu starts it again.
  if (Cursor < 0) return -1;
  Cursor = NextRecordOf(*Table, SelectedMenu, Cursor);
  return Cursor;
}

bool CUIMenuResource::Open(int32_t menuId) {
  Width = 0;
  Height = 0;
  if (!SelectMenu(menuId)) return false;
  const int32_t line = GetLineHeight();
  int32_t widest = 0;
  int32_t height = kItemPadding;
  for (int32_t i = FirstRecord(); i >= 0; i = NextRecord()) {
    const MenuItemRecord& r = (*Table)[i];
    if (r.Kind == kMenuKindSeparator) {
      height += kSeparatorHeight;
      continue;
    }
    height += line + kItemPadding;
    if (Measure != nullptr) {
      const int32_t w = Measure->TextWidth(r.Text) / 4;
      if (w > widest) widest = w;
    }
  }
  Width = (widest > kMinimumTextWidth ? widest : kMinimumTextWidth) + 2 * kMargin;
  Height = height;
  // The loop left the cursor at -1, so it is put back on the first record for whoever walks the
  // menu next.
  Cursor = SelectedFirst;
  return true;
}
