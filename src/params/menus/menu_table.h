// The menu table: every pop-up menu of the editor and every value list of a
// selection parameter, as one table of records.
//
// A menu is the set of records that carry its menu id. Its records come in
// position order, but the records of its submenus may stand between them, so a
// walk over one menu scans forward from the menu's first record, skipping other
// menus' records, until the first unused record (menu id 0). Record 0 and the
// records after the last menu are unused.
//
// Every record owns its two texts (fixed buffers). Texts written at run time
// (program, bank and sample names) and check marks are copied in, so a menu
// never points into an object that has gone. Those differ between instances,
// so each instance owns its table (its parameter interface holds it); a new
// table starts as a copy of the initial table, which is built once when the
// module loads and never written again. A table is touched from the
// user-interface side only.
#pragma once

#include <cstdint>

constexpr int32_t kMenuTableSize = 2048;
constexpr int32_t kMenuTextSize = 48;  // room for "%03d %s" with a 31-character name

// Menus named by more than one subsystem.
constexpr int32_t kMenuColors = 3;           // the editor's colour schemes (submenus 500, 501)
constexpr int32_t kMenuReverbPresets = 276;  // the 24 reverb presets
constexpr int32_t kMenuChorusPresets = 277;  // the 24 chorus presets
constexpr int32_t kMenuAssignAxis = 312;     // "none", "8D 1-X" .. "8D 4-Y"

enum MenuItemKind : int32_t {
  kMenuKindSubmenu = 0,
  kMenuKindItem = 1,
  kMenuKindSeparator = 2,
};

struct MenuItemRecord {
  int32_t MenuId;        // 0 marks an unused record
  int32_t Position;      // 1-based place within its menu
  int32_t Kind;          // MenuItemKind
  int32_t SubmenuId;     // the menu a submenu entry opens
  int32_t CommandValue;  // the value or command an item stands for
  int32_t RecordIndex;   // the record's own index in the table
  uint8_t Checked;       // the item shows a check mark
  char Text[kMenuTextSize];       // label in the menu
  char ShortText[kMenuTextSize];  // text that stands for the value elsewhere
};

class CMenuTable {
 public:
  // The initial contents: every menu and value list, program and bank
  // lists as placeholders, each record holding its own index.
  CMenuTable();

  MenuItemRecord& operator[](int32_t index) { return Records[index]; }
  const MenuItemRecord& operator[](int32_t index) const { return Records[index]; }
  MenuItemRecord* begin() { return Records; }
  MenuItemRecord* end() { return Records + kMenuTableSize; }
  const MenuItemRecord* begin() const { return Records; }
  const MenuItemRecord* end() const { return Records + kMenuTableSize; }

 private:
  MenuItemRecord Records[kMenuTableSize];
};
