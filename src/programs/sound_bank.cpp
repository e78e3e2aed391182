/*
 * Lists the programs of a numbered bank file by name, and gives the file handle that this needs.
 * The listing takes the length of an entry's body from the version byte in the file header, then
 * walks the entries in order, reading each name and skipping the body behind it. Once a read or a
 * skip has failed, the entries that follow are listed as empty.
 */
#include "programs/sound_bank.h"

#include <cstring>

#include "platform/os_system.h"
#include "programs/program.h"
#include "programs/program_file.h"

bool CSoundBank::Open(int number, const char* mode) {
  Close();
  if (number < kFirstNumber || number > kLastNumber || mode == nullptr) return false;
  char name[32];
  snprintf(name, sizeof(name), "Bank/KDBank%03d.kdb", number);
  COSystem os;
  const char* path = os.FindDataFile(name);
  if (path[0] == 0) return false;
  File = fopen(path, mode);
  return File != nullptr;
}

int CSoundBank::Read(void* buffer, size_t n) {
  if (File == nullptr || buffer == nullptr) return 0;
  return fread(buffer, 1, n, File) == n ? 1 : 0;
}

// Reads the bytes instead of seeking, because a seek past the end of a file can succeed and a
// cut-off entry would go unnoticed. 1280 bytes take two reads, 1024 and 256.
int CSoundBank::Skip(size_t n) {
  uint8_t scratch[1024];
  while (n > 0) {
    size_t k = n < sizeof(scratch) ? n : sizeof(scratch);
    if (!Read(scratch, k)) return 0;
    n -= k;
  }
  return 1;
}

void CSoundBank::Close() {
  if (File != nullptr) fclose(File);
  File = nullptr;
}

bool CProgram::ReadListedBankFile() {
  if (ListedBank < CSoundBank::kFirstNumber) return false;
  CSoundBank bank;
  bool open = bank.Open(ListedBank, "rb");
  uint8_t header[kBankHeaderSize];
  if (open && !bank.Read(header, sizeof(header))) open = false;
  // The body length of an entry, by version, as every version lays it out.
  size_t body = 0;
  if (open) {
    int version = header[32];
    if (version <= 1) body = 512;
    else if (version <= 3) body = 896;
    else if (version == 4) body = 896 + 384;
    else if (version <= 19) body = 1024 + 384;
    else if (version <= 29) body = programfile::kMixedBodyBytes + 384;
    else body = programfile::kFullBodyBytes + 384;
  }
  // A bank that does not open still fills the list, with "(empty)" in every row.
  bool readable = open;
  for (int n = 0; n < kBankPrograms; ++n) {
    char name[kProgramNameSize] = {};
    uint8_t raw[kProgramNameSize];
    if (readable && bank.Read(raw, sizeof(raw))) {
      programfile::DecodeName(raw, name);
      if (!bank.Skip(body)) readable = false;
    } else {
      readable = false;
      snprintf(name, sizeof(name), "(empty)");
    }
    snprintf(ListedFileEntries[n], kListTextSize, "%03d %.27s", n + 1, name);
  }
  return true;
}
