// The menu table: every pop-up menu of the editor and every value list of a
// selection parameter, as one process-wide table of records.
//
// A menu is the set of records that carry its menu id. Its records come in
// position order, but the records of its submenus may stand between them, so a
// walk over one menu scans forward from the menu's first record, skipping other
// menus' records, until the first unused record (menu id 0). Record 0 and the
// records after the last menu are unused.
//
// Every record owns its two texts (fixed buffers). Texts written at run time
// (program and bank names) are copied in, so a menu never points into an
// object that has gone. The table is shared by all instances and is touched
// from the user-interface thread only.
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

extern MenuItemRecord gMenuTable[kMenuTableSize];

// Fills gMenuTable with its initial contents once per process; later calls do
// nothing. Runs from a static initialiser and from every CUIMenuResource
// construction, so the table is complete before anyone walks it.
void InitializeMenuTable();
