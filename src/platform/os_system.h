// Small platform services, used through a short-lived object on the stack:
// data-folder paths, file copy, path splitting, directory creation, opening
// documents and web pages with the desktop, and the floating-point mode of the
// signal path. Construction and SetFpuControl allocate nothing, so the render
// may use one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/path_join.h"

class COSystem {
 public:
  COSystem();
  // Puts back the floating-point mode that SetFpuControl replaced.
  ~COSystem();
  COSystem(const COSystem&) = delete;
  COSystem& operator=(const COSystem&) = delete;

  // InstallPath + name in this object's buffer (valid while it lives);
  // "" when the path would not fit.
  const char* MakeDataPath(const char* name);

  // Creates one directory; 0 on success, else -1 (also when it exists).
  static int MakeDirectory(const char* path);

  // Copies source to target. A copy of a file onto itself (the same text,
  // or another spelling or link of the same file) succeeds and leaves it
  // untouched. The target is replaced only by a complete copy: on any
  // failure it is left as it was and false is returned.
  static bool CopyFile(const char* target, const char* source);

  // The part of path after its last "/" or "\" (all of it when there is
  // none), copied into out. Returns out; "" (out emptied) when the name
  // does not fit into outSize, "" without writing when path or out is null.
  static const char* GetFileName(const char* path, char* out, size_t outSize);

  // Splits path into the folder (separator included), the name and a
  // three-letter extension: when the name is at least 4 characters long and
  // its fourth character from the end is '.', the extension is its last
  // three characters and the name ends before the dot; otherwise the
  // extension is empty. Nothing happens when any argument is null. Returns
  // false, with all three outputs emptied, when a part does not fit.
  static bool SplitPath(const char* path, char* folder, size_t folderSize, char* name, size_t nameSize, char* extension,
                        size_t extensionSize);

  // Round to nearest, all exceptions masked, flush-to-zero and
  // denormals-are-zero, until this object ends.
  void SetFpuControl();

  // Open a file or an address with the desktop's handler, without waiting
  // for it; a failure shows "Document >%s< not found" or "Web page >%s< not
  // found" in an error box that does not wait either: at once for a missing
  // document or a handler that cannot start (false), later (from the
  // editor's idle) when the handler ends without taking the target.
  static bool OpenDocument(const char* path);
  static bool OpenWebPage(const char* target);

 private:
  char Path[kPathMax];
  uint32_t SavedFpuMode = 0;
  bool FpuModeChanged = false;
};
