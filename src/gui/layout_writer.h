// CLayoutWriter: writes layout files in the reader's format (gui_resource.h):
// the image records, "IEND", then the 56-byte widget records. Used by the
// layout generator and by the tests' fixtures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct LayoutObjectRecord {
  char ChunkId[5] = "KNOB";
  int32_t Class = 0, Index = 0, Subindex = 0;
  int32_t X = 0, Y = 0, Width = 20, Height = 20;
  int32_t PageMask = 0xFFFF;
  int32_t Dialog = 0;
  int32_t Layer = 2;
  int32_t Images[16] = {};
};

class CLayoutWriter {
 public:
  void Word(uint32_t v) {
    Bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    Bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + size);
  }
  // One image record: tag, id, 64-byte name, then a whole BMP file.
  void AddImage(int32_t id, const char* name, const std::vector<uint8_t>& bmp, const char* tag = "IMAG") {
    Raw(tag, 4);
    Word(static_cast<uint32_t>(id));
    char field[64] = {};
    std::snprintf(field, sizeof(field), "%s", name);
    Raw(field, sizeof(field));
    Raw(bmp.data(), bmp.size());
  }
  void EndImages() { Raw("IEND", 4); }
  void AddObject(const LayoutObjectRecord& o) {
    Raw(o.ChunkId, 4);
    for (int32_t v : {o.Class, o.Index, o.Subindex, o.X, o.Y, o.Width, o.Height, o.PageMask, o.Dialog, o.Layer})
      Word(static_cast<uint32_t>(v));
    for (int32_t id : o.Images) Word(static_cast<uint32_t>(id));
  }
  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
    return std::fclose(f) == 0 && ok;
  }

  // A 24-bit bottom-up BMP file of width x height from rows of B, G, R
  // (bottom row first, each row padded to 4 bytes).
  static std::vector<uint8_t> MakeBmp24(int32_t width, int32_t height, const uint8_t* rows) {
    const uint32_t stride = static_cast<uint32_t>((width * 3 + 3) & ~3);
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> v(54 + pixels, 0);
    auto put32 = [&](size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); };
    auto put16 = [&](size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); };
    v[0] = 'B';
    v[1] = 'M';
    put32(2, static_cast<uint32_t>(v.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    if (rows != nullptr) std::memcpy(&v[54], rows, pixels);
    return v;
  }

  std::vector<uint8_t> Bytes;
};
