// The module's bitmap resources: tables of (id, data) that the skin and font
// generators write at build time and that are compiled into the module.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitmapResource {
  int32_t Id;
  const uint8_t* Data;  // BITMAPINFOHEADER, colour table, pixels; 4-byte aligned
  uint32_t Size;
};

struct BitmapResourceTable {
  const BitmapResource* Entries;
  size_t Count;
};

// Written by tools/skin_gen and tools/font_gen into the build tree.
extern const BitmapResourceTable gSkinResourceTable;
extern const BitmapResourceTable gFontResourceTable;
