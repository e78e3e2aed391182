#include "platform/os_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fpu.h"
#include "platform/global_data.h"
#include "platform/message_box.h"
#include "platform/safe_file_writer.h"
#include "platform/shell.h"

namespace {
// Offset of the name part: just after the last "/" or "\".
size_t NameOffset(const char* path) {
  size_t offset = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '/' || path[i] == '\\') offset = i + 1;
  }
  return offset;
}

bool CopyPart(char* out, size_t outSize, const char* begin, size_t length) {
  if (length >= outSize) return false;
  memcpy(out, begin, length);
  out[length] = 0;
  return true;
}

void ShowNotFound(const char* format, const char* target) {
  char text[kPathMax + 64];
  snprintf(text, sizeof(text), format, target != nullptr ? target : "");
  ShowMessageBox("Error", text, kMessageBoxError);
}
}  // namespace

COSystem::COSystem() { Path[0] = 0; }

COSystem::~COSystem() {
  if (FpuModeChanged) FpuRestore(SavedFpuMode);
}

const char* COSystem::MakeDataPath(const char* name) {
  PathJoin(Path, sizeof(Path), gGlobalData.InstallPath, name != nullptr ? name : "");
  return Path;
}

int COSystem::MakeDirectory(const char* path) {
  if (path == nullptr || path[0] == 0) return -1;
  return mkdir(path, 0777) == 0 ? 0 : -1;
}

bool COSystem::CopyFile(const char* target, const char* source) {
  if (target == nullptr || source == nullptr) return false;
  if (strcmp(target, source) == 0) return true;

  const int input = open(source, O_RDONLY | O_CLOEXEC);
  if (input < 0) return false;
  struct stat sourceInfo {};
  if (fstat(input, &sourceInfo) != 0) {
    close(input);
    return false;
  }

  // A link as target is written through, as opening it for writing would;
  // the replacement then happens at the file it names.
  char resolved[PATH_MAX];
  const char* destination = target;
  struct stat targetInfo {};
  if (lstat(target, &targetInfo) == 0 && S_ISLNK(targetInfo.st_mode) && realpath(target, resolved) != nullptr)
    destination = resolved;

  // The same file under another name: copying would only rewrite it.
  if (stat(destination, &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
      targetInfo.st_ino == sourceInfo.st_ino) {
    close(input);
    return true;
  }

  // A target that may not be written stays as it is, although its folder
  // would allow replacing it.
  if (access(destination, F_OK) == 0 && access(destination, W_OK) != 0) {
    close(input);
    return false;
  }

  CSafeFileWriter writer;
  if (!writer.Open(destination)) {
    close(input);
    return false;
  }
  char block[16384];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(input, block, sizeof(block));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!writer.Write(block, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  close(input);
  if (!ok) {
    writer.Abort();
    return false;
  }
  return writer.Commit();
}

const char* COSystem::GetFileName(const char* path, char* out, size_t outSize) {
  if (path == nullptr || out == nullptr || outSize == 0) return "";
  const size_t offset = NameOffset(path);
  if (!CopyPart(out, outSize, path + offset, strlen(path + offset))) out[0] = 0;
  return out;
}

bool COSystem::SplitPath(const char* path, char* folder, size_t folderSize, char* name, size_t nameSize,
                         char* extension, size_t extensionSize) {
  if (path == nullptr || folder == nullptr || name == nullptr || extension == nullptr) return false;
  const size_t offset = NameOffset(path);
  const char* namePart = path + offset;
  size_t nameLength = strlen(namePart);
  const char* extensionPart = "";
  size_t extensionLength = 0;
  if (nameLength >= 4 && namePart[nameLength - 4] == '.') {
    extensionPart = namePart + nameLength - 3;
    extensionLength = 3;
    nameLength -= 4;
  }
  if (!CopyPart(folder, folderSize, path, offset) || !CopyPart(name, nameSize, namePart, nameLength) ||
      !CopyPart(extension, extensionSize, extensionPart, extensionLength)) {
    if (folderSize > 0) folder[0] = 0;
    if (nameSize > 0) name[0] = 0;
    if (extensionSize > 0) extension[0] = 0;
    return false;
  }
  return true;
}

void COSystem::SetFpuControl() {
  const uint32_t previous = FpuEnterRenderMode();
  // Keep the mode from before the first call, so nested calls restore it.
  if (!FpuModeChanged) {
    SavedFpuMode = previous;
    FpuModeChanged = true;
  }
}

bool COSystem::OpenDocument(const char* path) {
  struct stat info {};
  if (path == nullptr || path[0] == 0 || stat(path, &info) != 0) {
    ShowNotFound("Document >%s< not found", path);
    return false;
  }
  // A name starting with "-" must not read as an option of the handler.
  char target[PATH_MAX];
  const int length = snprintf(target, sizeof(target), "%s%s", path[0] == '-' ? "./" : "", path);
  // The handler is not waited for; when it ends without taking the document,
  // the message follows then.
  const std::string shown = path;
  if (length < 0 || static_cast<size_t>(length) >= sizeof(target) ||
      !ShellOpen(target, [shown] { ShowNotFound("Document >%s< not found", shown.c_str()); })) {
    ShowNotFound("Document >%s< not found", path);
    return false;
  }
  return true;
}

bool COSystem::OpenWebPage(const char* target) {
  const std::string shown = target != nullptr ? target : "";
  if (target == nullptr || target[0] == 0 || target[0] == '-' ||
      !ShellOpen(target, [shown] { ShowNotFound("Web page >%s< not found", shown.c_str()); })) {
    ShowNotFound("Web page >%s< not found", target);
    return false;
  }
  return true;
}
