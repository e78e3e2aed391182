// GUIResource: the reader of the layout file "KIVO.gui". The file has no
// header: an image section (records of tag, image id, 64-byte name and a
// whole BMP file, ended by "IEND") and then one 56-byte record per widget
// until the end of the file. All numbers are unsigned 16-bit little-endian.
#pragma once

#include <cstdint>

#include "platform/os_file.h"

class GUIObject;

constexpr const char* kLayoutFileName = "KIVO.gui";
constexpr int32_t kLayoutImageNameSize = 64;
constexpr int32_t kLayoutObjectRecordSize = 56;

class GUIResource {
 public:
  GUIResource() = default;
  ~GUIResource() { File.Close(); }
  GUIResource(const GUIResource&) = delete;
  GUIResource& operator=(const GUIResource&) = delete;

  // The layout file of the data folder, or a given path.
  bool OpenDataFile() { return File.OpenDataFile(kLayoutFileName, "rb"); }
  bool Open(const char* path) { return File.Open(path, "rb"); }

  // Reads the image section into the bitmap cache's user slots. False when
  // an image is damaged (no "BM", sizes the BMP reader refuses, pixels past
  // the end of the file): the caller then uses the fallback list.
  bool ReadImages();
  // The next widget, or null at the end of the list: end of file, an
  // unlisted chunk ID or a record cut short (which is dropped). `bound`
  // tells whether the record's keys named a descriptor.
  GUIObject* ReadObject(bool* bound);

 private:
  // Checks the BMP at the read position against the rest of the file and
  // returns to that position.
  bool ImageFits();

  OSFile File;
};
