// Writes a file so that the target is either fully replaced or left as it
// was: the data goes to a temporary file in the target's folder, which is
// synced and renamed over the target only when every write succeeded.
#pragma once

#include <cstddef>
#include <string>

class CSafeFileWriter {
 public:
  CSafeFileWriter() = default;
  ~CSafeFileWriter();  // abandons an uncommitted file
  CSafeFileWriter(const CSafeFileWriter&) = delete;
  CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;

  // Creates the temporary file beside target. A target that exists keeps its
  // permission bits; a new one gets the usual 0666 less the umask.
  bool Open(const char* target);
  bool Write(const void* data, size_t size);
  // Syncs, closes and renames the temporary file over the target.
  bool Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Abort();

 private:
  int Fd = -1;
  bool Failed = false;
  std::string Target;
  std::string TempPath;
};
