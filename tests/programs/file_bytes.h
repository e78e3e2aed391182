// Whole-file byte helpers for the file reader and writer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace filebytes {

using Bytes = std::vector<uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) {
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
  }
  fclose(f);
}

// The file's bytes; empty when it cannot be opened.
inline Bytes ReadBytes(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return b;
}

}  // namespace filebytes
