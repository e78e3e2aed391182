// A read-only handle on one numbered bank file "Bank/KDBank%03d.kdb"
// (number 1-128) of the data folder, as the bank-file listing reads it.
#pragma once

#include <cstddef>
#include <cstdio>

class CSoundBank {
 public:
  static constexpr int kFirstNumber = 1;
  static constexpr int kLastNumber = 128;

  CSoundBank() = default;
  ~CSoundBank() { Close(); }
  CSoundBank(const CSoundBank&) = delete;
  CSoundBank& operator=(const CSoundBank&) = delete;

  // Opens bank file `number` with an fopen mode; false for a number outside
  // 1-128 or a file that does not open.
  bool Open(int number, const char* mode);
  // 1 when all n bytes were read into buffer, else 0.
  int Read(void* buffer, size_t n);
  // Moves n bytes forward; 1 when they were there, else 0.
  int Skip(size_t n);
  void Close();

 private:
  FILE* File = nullptr;
};
