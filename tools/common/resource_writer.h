// Shared by the skin and font generators: images in memory, writing them as
// bitmap resources (header, colour table, bottom-up pixels) into a C++
// source file with an id table, and writing a PNG contact sheet.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gen {

// Rows top-down; per pixel bits / 8 bytes: B, G, R (24), B, G, R, A (32), or one intensity (8).
struct Image {
  int Width = 0, Height = 0, Bits = 24;
  std::vector<uint8_t> Px;
  Image() = default;
  Image(int w, int h, int bits) : Width(w), Height(h), Bits(bits), Px(static_cast<size_t>(w) * h * (bits / 8), 0) {}
  int Bytes() const { return Bits / 8; }
  uint8_t* At(int x, int y) { return &Px[(static_cast<size_t>(y) * Width + x) * Bytes()]; }
  const uint8_t* At(int x, int y) const { return &Px[(static_cast<size_t>(y) * Width + x) * Bytes()]; }
};

struct Resource {
  int Id;
  Image Img;
};

inline void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void PutLe16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// A bitmap resource: BITMAPINFOHEADER, a grey colour table for 8-bit images, bottom-up rows.
inline std::vector<uint8_t> EncodeResource(const Image& img) {
  std::vector<uint8_t> out;
  const uint32_t stride = ((static_cast<uint32_t>(img.Width) * img.Bits + 31) / 32) * 4;
  const uint32_t colors = img.Bits == 8 ? 256 : 0;
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(img.Width));
  PutLe32(out, static_cast<uint32_t>(img.Height));
  PutLe16(out, 1);
  PutLe16(out, static_cast<uint16_t>(img.Bits));
  PutLe32(out, 0);
  PutLe32(out, stride * img.Height);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, colors);
  PutLe32(out, colors);
  for (uint32_t i = 0; i < colors; ++i) {
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  for (int y = img.Height - 1; y >= 0; --y) {
    const size_t start = out.size();
    out.insert(out.end(), img.At(0, y), img.At(0, y) + static_cast<size_t>(img.Width) * img.Bytes());
    out.resize(start + stride, 0);
  }
  return out;
}

// Writes `resources` as arrays and a BitmapResourceTable named `table`.
inline bool WriteResourceSource(const std::string& path, const std::string& table, const std::vector<Resource>& resources) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "// Generated at build time; do not edit.\n#include \"platform/bitmap_resources.h\"\n\nnamespace {\n");
  for (size_t r = 0; r < resources.size(); ++r) {
    std::vector<uint8_t> data = EncodeResource(resources[r].Img);
    std::fprintf(f, "alignas(4) const uint8_t kData%zu[%zu] = {", r, data.size());
    for (size_t i = 0; i < data.size(); ++i) std::fprintf(f, "%s%u,", (i % 40 == 0) ? "\n" : "", data[i]);
    std::fprintf(f, "};\n");
  }
  std::fprintf(f, "const BitmapResource kEntries[] = {\n");
  for (size_t r = 0; r < resources.size(); ++r)
    std::fprintf(f, "    {%d, kData%zu, sizeof(kData%zu)},\n", resources[r].Id, r, r);
  std::fprintf(f, "};\n}  // namespace\n\nconst BitmapResourceTable %s = {kEntries, sizeof(kEntries) / sizeof(kEntries[0])};\n",
               table.c_str());
  return std::fclose(f) == 0;
}

// RGB canvas for contact sheets.
struct Sheet {
  int Width, Height;
  std::vector<uint8_t> Rgb;
  Sheet(int w, int h, uint8_t r, uint8_t g, uint8_t b) : Width(w), Height(h), Rgb(static_cast<size_t>(w) * h * 3) {
    for (size_t i = 0; i < Rgb.size(); i += 3) {
      Rgb[i] = r;
      Rgb[i + 1] = g;
      Rgb[i + 2] = b;
    }
  }
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  // Draws an image (scaled by `scale`, nearest) with its top-left at (x, y).
  void Draw(const Image& img, int x, int y, int scale, int srcX = 0, int srcW = -1) {
    if (srcW < 0) srcW = img.Width;
    for (int j = 0; j < img.Height * scale; ++j)
      for (int i = 0; i < srcW * scale; ++i) {
        const uint8_t* p = img.At(srcX + i / scale, j / scale);
        if (img.Bits == 8)
          Put(x + i, y + j, p[0], p[0], p[0]);
        else
          Put(x + i, y + j, p[2], p[1], p[0]);
      }
  }
  bool Save(const std::string& path) const {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(Width);
    png.height = static_cast<png_uint_32>(Height);
    png.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, Rgb.data(), Width * 3, nullptr);
    png_image_free(&png);
    return ok != 0;
  }
};

}  // namespace gen
