/*
 * Replaces a file by way of a temporary one: Open creates it, Write fills it, and Commit renames
 * it over the target. Fd and TempPath tell what still has to be cleaned up, so Abort can run at
 * any point, also from the destructor, and does nothing after a successful Commit.
 */
#include "platform/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {
// Shared by the writers of this process; the process id in the name keeps other processes apart.
std::atomic<unsigned> gTempCounter{0};
}

CSafeFileWriter::~CSafeFileWriter() { Abort(); }

bool CSafeFileWriter::Open(const char* target) {
  Abort();
  if (target == nullptr || target[0] == 0) return false;
  Target = target;
  Failed = false;

  struct stat targetStat {};
  const bool targetExists = stat(target, &targetStat) == 0;
  if (targetExists && !S_ISREG(targetStat.st_mode)) return false;

  // A unique name beside the target; O_EXCL makes a clash fail, so a few
  // attempts with the next number are enough.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    snprintf(suffix, sizeof(suffix), ".tmp-%ld-%u", static_cast<long>(getpid()),
             gTempCounter.fetch_add(1, std::memory_order_relaxed));
    TempPath = Target + suffix;
    Fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) break;
    // Another number only helps against a name clash; other errors would just repeat.
    if (errno != EEXIST) break;
  }
  if (Fd < 0) {
    TempPath.clear();
    return false;
  }
  if (targetExists && fchmod(Fd, targetStat.st_mode & 07777) != 0) {
    Abort();
    return false;
  }
  return true;
}

bool CSafeFileWriter::Write(const void* data, size_t size) {
  if (Fd < 0 || Failed) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(Fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A failed write is remembered, so Commit refuses the file even if the caller ignored the
      // result.
      Failed = true;
      return false;
    }
    if (written == 0) {
      Failed = true;
      return false;
    }
    // write may take fewer bytes than asked; the loop goes on with the rest.
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CSafeFileWriter::Commit() {
  if (Fd < 0 || Failed) {
    Abort();
    return false;
  }
  // The data is synced before the rename, so that the target's name does not come to stand for
  // data not yet on disk.
  const bool synced = fsync(Fd) == 0;
  const bool closed = close(Fd) == 0;
  Fd = -1;
  if (!synced || !closed || rename(TempPath.c_str(), Target.c_str()) != 0) {
    unlink(TempPath.c_str());
    TempPath.clear();
    return false;
  }
  TempPath.clear();
  return true;
}

void CSafeFileWriter::Abort() {
  if (Fd >= 0) {
    close(Fd);
    Fd = -1;
  }
  if (!TempPath.empty()) {
    unlink(TempPath.c_str());
    TempPath.clear();
  }
}
