/*
 * Joins a folder and a name within a fixed buffer, checking the full length before it writes, and
 * then normalises the separators of the result.
 */
#include "platform/path_join.h"

#include <cstring>

void NormalizeSlashes(char* path) {
  for (; *path; ++path)
    if (*path == '\\') *path = '/';
}

bool PathJoin(char* out, size_t outSize, const char* dir, const char* name) {
  if (!out || outSize == 0) return false;
  if (!dir) dir = "";
  if (!name) name = "";
  size_t dirLen = std::strlen(dir);
  size_t nameLen = std::strlen(name);
  bool dirEnds = dirLen == 0 || dir[dirLen - 1] == '/' || dir[dirLen - 1] == '\\';
  bool nameStarts = nameLen > 0 && (name[0] == '/' || name[0] == '\\');
  // Both sides bring a separator, so the name's is dropped: "a/" and "/b" give "a/b". With an
  // empty folder "/b" keeps its slash.
  if (dirEnds && nameStarts && dirLen > 0) {
    ++name;
    --nameLen;
  }
  size_t sep = (!dirEnds && !nameStarts) ? 1 : 0;
  if (dirLen + sep + nameLen + 1 > outSize) {
    out[0] = '\0';
    return false;
  }
  // Copy through a bounded move so that out may alias dir.
  std::memmove(out, dir, dirLen);
  if (sep) out[dirLen] = '/';
  std::memcpy(out + dirLen + sep, name, nameLen);
  out[dirLen + sep + nameLen] = '\0';
  NormalizeSlashes(out);
  return true;
}
