// CUIMenuResource walks a menu table (menu_table.h), the instance's own:
// value-list lengths and texts, stepping through a value list with keys,
// relabelling and checking items, and the record walk that the pop-up menu
// draws from.
#pragma once

#include <cstdint>

#include "params/menus/menu_table.h"

// Virtual key codes understood by CUIMenuResource::StepValue.
constexpr int32_t kVirtualKeyPrior = 33;
constexpr int32_t kVirtualKeyNext = 34;
constexpr int32_t kVirtualKeyEnd = 35;
constexpr int32_t kVirtualKeyHome = 36;
constexpr int32_t kVirtualKeyUp = 38;
constexpr int32_t kVirtualKeyDown = 40;

// Measures menu texts for CUIMenuResource::Open: the editor's bitmap font
// implements it (the menu table lives below the editor).
class IMenuTextMeasure {
 public:
  virtual ~IMenuTextMeasure() = default;
  // Width of a text in quarter pixels.
  virtual int32_t TextWidth(const char* text) const = 0;
  // Height of one text line in pixels.
  virtual int32_t LineHeight() const = 0;
};

class CUIMenuResource {
 public:
  // Drawing measures of a menu: an item is one text line plus the padding
  // high, texts start at the margin, a separator is a band of its own height.
  static constexpr int32_t kItemPadding = 6;
  static constexpr int32_t kMargin = 16;
  static constexpr int32_t kSeparatorHeight = 6;
  static constexpr int32_t kMinimumTextWidth = 20;

  // Walks `table` (not owned; it outlives the walker).
  explicit CUIMenuResource(CMenuTable& table) : Table(&table) {}
  virtual ~CUIMenuResource() = default;
  CUIMenuResource(const CUIMenuResource&) = delete;
  CUIMenuResource& operator=(const CUIMenuResource&) = delete;

  CMenuTable& GetTable() { return *Table; }
  const CMenuTable& GetTable() const { return *Table; }

  // Command value of a record; -1 outside 1..2047.
  int32_t GetCommand(int32_t recordIndex) const;
  // Short text of the first item with `value` in the menu itself or else,
  // depth first, in its submenus; "" when there is none. The text lives in the
  // table and stays valid until the item is relabelled.
  const char* GetShortText(int32_t menuId, int32_t value) const;
  // The label (the text shown in the menu) of the same item; "" when there
  // is none.
  const char* GetItemText(int32_t menuId, int32_t value) const;
  // Highest command value of the items of the menu and its submenus; 0 when
  // the menu has no items.
  int32_t GetMaxValue(int32_t menuId) const;
  // The value one step away from `value` in the menu tree's items (depth
  // first, submenus at their entries): Prior/Up the item before, Next/Down the
  // item after, End the last, Home the first. Without such an item, and for
  // any other key, `value` is returned.
  int32_t StepValue(int32_t menuId, int32_t value, int32_t virtualKey) const;
  // The first record of (menu, position) gets `checked` and a copy of `text`
  // (truncated to the record's buffer) as both its text and short text.
  bool SetItemText(int32_t menuId, int32_t position, uint8_t checked, const char* text);
  // The record at (menu, position) gets `checked`; with `clearOthers` every
  // other record of the menu loses its check mark. False, and nothing
  // changes, when the record does not exist.
  bool SetItemCheck(int32_t menuId, int32_t position, uint8_t checked, bool clearOthers);

  // Index of the record at (menu, position), -1 when there is none.
  int32_t FindRecord(int32_t menuId, int32_t position) const;
  // The record at an index 1..2047, null otherwise.
  const MenuItemRecord* GetRecord(int32_t recordIndex) const;

  // The walk over the selected menu: SelectMenu picks the menu (false when no
  // record carries its id), FirstRecord and NextRecord give its record indexes
  // in order and -1 after the last.
  bool SelectMenu(int32_t menuId);
  int32_t FirstRecord();
  int32_t NextRecord();
  int32_t GetSelectedMenu() const { return SelectedMenu; }

  // The font that measures the texts of Open (not owned; null: texts count
  // as empty and lines as 0 pixels high).
  void SetTextMeasure(const IMenuTextMeasure* measure) { Measure = measure; }
  // Selects the menu and computes its size: width = max(20, widest item text
  // in pixels) + 2 margins; height = half a padding above and below plus one
  // line and a padding for each item and submenu entry and a separator
  // height for each separator. False (size 0 x 0) when no record carries
  // the id.
  bool Open(int32_t menuId);
  int32_t GetWidth() const { return Width; }
  int32_t GetHeight() const { return Height; }
  int32_t GetLineHeight() const { return Measure != nullptr ? Measure->LineHeight() : 0; }
  int32_t GetSelectedFirstRecord() const { return SelectedFirst; }

 private:
  CMenuTable* Table;
  int32_t SelectedMenu = 0;
  int32_t SelectedFirst = -1;
  int32_t Cursor = -1;
  const IMenuTextMeasure* Measure = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};
