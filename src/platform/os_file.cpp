/*
 * Wraps one stdio stream with a copy of the path it was opened by. Calls on a closed object return
 * a failure value instead of touching the stream, and Open can be used again after Close.
 */
#include "platform/os_file.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "platform/os_system.h"

OSFile::~OSFile() { Close(); }

bool OSFile::Open(const char* path, const char* mode) {
  Close();
  Path[0] = 0;
  if (path == nullptr || mode == nullptr || path[0] == 0) return false;
  const size_t length = strlen(path);
  if (length >= sizeof(Path)) return false;
  memcpy(Path, path, length + 1);
  File = fopen(Path, mode);
  return File != nullptr;
}

bool OSFile::OpenDataFile(const char* name, const char* mode) {
  COSystem system;
  // The path lies in the buffer of system, which lives until Open has copied it. A path that does
  // not fit arrives as "" and is refused.
  return Open(system.MakeDataPath(name), mode);
}

size_t OSFile::Read(void* buffer, size_t count, size_t size) {
  if (File == nullptr || buffer == nullptr) return 0;
  return fread(buffer, size, count, File);
}

uint16_t OSFile::ReadWord() {
  unsigned char bytes[2];
  if (File == nullptr || fread(bytes, 1, 2, File) != 2) return 0;
  // The bytes 0x34 0x12 give 0x1234 on a machine of any byte order.
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

int64_t OSFile::Tell() const { return File != nullptr ? static_cast<int64_t>(ftello(File)) : -1; }

int64_t OSFile::Size() const {
  if (File == nullptr) return -1;
  const off_t here = ftello(File);
  if (here < 0 || fseeko(File, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(File);
  // Puts the read position back, so asking for the size does not disturb reading.
  fseeko(File, here, SEEK_SET);
  return static_cast<int64_t>(end);
}

bool OSFile::Seek(int64_t position) {
  return File != nullptr && position >= 0 && fseeko(File, static_cast<off_t>(position), SEEK_SET) == 0;
}

void OSFile::Close() {
  if (File != nullptr) {
    fclose(File);
    File = nullptr;
  }
}
