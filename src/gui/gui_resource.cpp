/*
 * Reads a layout file in one forward pass. ReadImages must run first and consume everything
 * through the end tag, because ReadObject simply continues at the file position it leaves. Each
 * image is measured against the file before a cache slot is claimed for it, and each widget is
 * created from its chunk ID before the rest of its record is read.
 */
#include "gui/gui_resource.h"

#include <cstring>

#include "gui/draw/gl_bitmap.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/gui_object.h"
#include "platform/window_defs.h"

bool GUIResource::ImageFits() {
  const int64_t start = File.Tell();
  const int64_t size = File.Size();
  uint8_t header[54];
  const bool read = File.Read(header, 1, sizeof(header)) == 1;
  File.Seek(start);
  if (!read || header[0] != 'B' || header[1] != 'M') return false;
  auto u32 = [&](int at) {
    return static_cast<uint32_t>(header[at] | (header[at + 1] << 8) | (header[at + 2] << 16) |
                                 (static_cast<uint32_t>(header[at + 3]) << 24));
  };
  const int64_t offset = u32(10);
  // Read as signed, so a BMP with a negative height (rows stored top down) is refused by the range
  // check below.
  const int64_t width = static_cast<int32_t>(u32(18));
  const int64_t height = static_cast<int32_t>(u32(22));
  const int64_t bits = header[28] | (header[29] << 8);
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 4 words
  // or 16 bytes.
  const int64_t rowBytes = ((bits * width + 31) / 32) * 4;
  // Every pixel must be in the file: a layout whose image runs past its end
  // is damaged, not an image to be padded with black.
  return start + offset + rowBytes * height <= size;
}

bool GUIResource::ReadImages() {
  for (;;) {
    char tag[4];
    // A file that ends where a tag is due counts as a finished section.
    if (File.Read(tag, 1, 4) != 1 || std::memcmp(tag, "IEND", 4) == 0) return true;
    uint8_t idBytes[2];
    char name[kLayoutImageNameSize];
    if (File.Read(idBytes, 1, 2) != 1 || File.Read(name, 1, kLayoutImageNameSize) != 1) return false;
    name[kLayoutImageNameSize - 1] = 0;
    const int32_t id = idBytes[0] | (idBytes[1] << 8);
    if (!ImageFits()) return false;
    CGLBitmapCache cache;
    if (CGLBitmap* slot = cache.ClaimSlot(id, name)) {
      if (!slot->LoadFile(File)) {
        cache.FreeSlot(id);
        return false;
      }
    } else {
      // An id outside 1..511: its bytes are read past, never taken as tags.
      CGLBitmap scratch;
      if (!scratch.LoadFile(File)) return false;
    }
  }
}

GUIObject* GUIResource::ReadObject(bool* bound) {
  char chunk[4];
  if (File.Read(chunk, 1, 4) != 1) return nullptr;
  GUIObject* object = CreateGUIObject(chunk);
  if (object == nullptr) return nullptr;
  if (!object->ReadRecord(File, bound)) {
    delete object;
    return nullptr;
  }
  object->UpdateLayout();
  // Set after the record is read, so that the layer stored in the file cannot lift the background.
  if (object->IsChunk("BKGD")) object->Layer = 0;
  return object;
}
