// Finding a bitmap resource of the module by its integer id.
#include "platform/bitmap_resources.h"

#include <initializer_list>

#include "platform/window_system.h"

const uint8_t* FindBitmapResource(int32_t id, size_t* size) {
  for (const BitmapResourceTable* table : {&gSkinResourceTable, &gFontResourceTable}) {
    for (size_t i = 0; i < table->Count; ++i) {
      if (table->Entries[i].Id == id) {
        if (size != nullptr) *size = table->Entries[i].Size;
        return table->Entries[i].Data;
      }
    }
  }
  if (size != nullptr) *size = 0;
  return nullptr;
}
