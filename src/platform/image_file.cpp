// Saving and loading RGB images as BMP and PNG (through libpng), for the
// headless driver, the generators' contact sheets and golden images.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/headless_driver.h"

namespace {

// Closes the stream on every way out of the function that owns it; a null File, left by a failed
// open, is skipped.
struct FileCloser {
  FILE* File;
  ~FileCloser() {
    if (File != nullptr) std::fclose(File);
  }
};

}  // namespace

bool SaveImageBmp(const CRgbImage& image, const char* path) {
  if (image.Width <= 0 || image.Height <= 0 || image.Pixels.size() < static_cast<size_t>(image.Width) * image.Height * 3)
    return false;
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes of pixels and gets a
  // stride of 16.
  const uint32_t stride = ((static_cast<uint32_t>(image.Width) * 3 + 3) / 4) * 4;
  BitmapFileHeader file{};
  BitmapInfoHeader info{};
  file.Type = kBitmapFileType;
  file.PixelOffset = sizeof(file) + sizeof(info);
  file.FileSize = file.PixelOffset + stride * image.Height;
  info.Size = sizeof(info);
  info.Width = image.Width;
  info.Height = image.Height;
  info.Planes = 1;
  info.BitCount = 24;
  info.ImageSize = stride * image.Height;
  FileCloser f{std::fopen(path, "wb")};
  if (f.File == nullptr) return false;
  bool ok = std::fwrite(&file, sizeof(file), 1, f.File) == 1 && std::fwrite(&info, sizeof(info), 1, f.File) == 1;
  std::vector<uint8_t> row(stride, 0);
  // The image is stored top-down and the file bottom-up, so the last row is written first. A
  // failed write ends the loop.
  for (int32_t y = image.Height - 1; ok && y >= 0; --y) {
    for (int32_t x = 0; x < image.Width; ++x) {
      const uint8_t* p = image.At(x, y);
      // The file holds blue, green, red. Padding bytes after the last pixel keep the zeros the
      // buffer was created with.
      row[x * 3] = p[2];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[0];
    }
    ok = std::fwrite(row.data(), stride, 1, f.File) == 1;
  }
  // Flushing here brings a late write error into the result, because the closer ignores what
  // fclose returns.
  ok = std::fflush(f.File) == 0 && ok;
  return ok;
}

bool SaveImagePng(const CRgbImage& image, const char* path) {
  if (image.Width <= 0 || image.Height <= 0 || image.Pixels.size() < static_cast<size_t>(image.Width) * image.Height * 3)
    return false;
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width);
  png.height = static_cast<png_uint_32>(image.Height);
  png.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&png, path, 0, image.Pixels.data(), image.Width * 3, nullptr);
  png_image_free(&png);
  return ok != 0;
}

// Fills out only after a complete read; on failure the caller's image is unchanged.
bool LoadImagePng(const char* path, CRgbImage* out) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  // The limit bounds the allocation below: at most 16384 * 16384 * 3 = 805306368 bytes.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE and the final read, since the size and the conversion libpng
  // does both follow from this format.
  png.format = PNG_FORMAT_RGB;
  CRgbImage image;
  image.Width = static_cast<int32_t>(png.width);
  image.Height = static_cast<int32_t>(png.height);
  image.Pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  *out = std::move(image);
  return true;
}

bool BitmapToImage(const BitmapInfoHeader& header, const uint8_t* pixels, CRgbImage* out) {
  const int32_t bits = header.BitCount;
  if (pixels == nullptr || header.Width <= 0 || header.Height <= 0 || header.Width > 16384 ||
      header.Height > 16384 || (bits != 8 && bits != 24 && bits != 32))
    return false;
  // Whole 32-bit words per row: 5 pixels of 8 bits give (40 + 31) / 32 = 2 words, so 8 bytes.
  const size_t stride = ((static_cast<size_t>(header.Width) * bits + 31) / 32) * 4;
  const int32_t bytes = bits / 8;
  out->Width = header.Width;
  out->Height = header.Height;
  out->Pixels.assign(static_cast<size_t>(header.Width) * header.Height * 3, 0);
  for (int32_t y = 0; y < header.Height; ++y) {
    // Turns the rows over: with a height of 3, output row 0 comes from stored row 2.
    const uint8_t* row = pixels + (header.Height - 1 - y) * stride;
    for (int32_t x = 0; x < header.Width; ++x) {
      const uint8_t* p = row + x * bytes;
      uint8_t* d = out->At(x, y);
      if (bytes == 1) {
        d[0] = d[1] = d[2] = p[0];
      } else {
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
      }
    }
  }
  return true;
}
