// A buffered file with its path, as the layout reader uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/path_join.h"

class OSFile {
 public:
  OSFile() = default;
  // Closes a file that is still open.
  ~OSFile();
  OSFile(const OSFile&) = delete;
  OSFile& operator=(const OSFile&) = delete;

  // Stores the path and opens the file (fopen modes); true when it opened.
  // A file already open is closed first. A path of kPathMax characters or
  // more is refused.
  bool Open(const char* path, const char* mode);
  // Opens the file name in the data folder.
  bool OpenDataFile(const char* name, const char* mode);
  // Reads count items of size bytes; returns the number of whole items read.
  size_t Read(void* buffer, size_t count, size_t size);
  // Two bytes as a little-endian unsigned 16-bit value; 0 when fewer than
  // two bytes are left.
  uint16_t ReadWord();
  // The read position and the file's size in bytes (-1 when not open), and
  // moving to an absolute position.
  int64_t Tell() const;
  int64_t Size() const;
  bool Seek(int64_t position);
  void Close();

  bool IsOpen() const { return File != nullptr; }
  const char* GetPath() const { return Path; }

 private:
  FILE* File = nullptr;
  char Path[kPathMax] = {};
};
