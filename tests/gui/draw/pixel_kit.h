// Test kit for the editor's pixels: probes that read a pixel of a bitmap as
// 0x00BBGGRR, crops, and golden images. A golden test compares a drawing with
// tests/gui/draw/golden/<name>.png; with KIVO_UPDATE_GOLDENS=1 set
// (tools/update-goldens.sh) it writes the golden instead. A mismatch saves
// the drawing beside the test binary as <name>.actual.png to look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/draw/unified_dc.h"
#include "platform/headless_driver.h"

namespace pixels {

// Pixel (x, y) of a 24- or 32-bit bitmap as 0x00BBGGRR; of an 8-bit one its
// byte; -1 outside.
inline int32_t Probe(const CGLBitmap& bitmap, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= bitmap.GetWidth() || y >= bitmap.GetHeight()) return -1;
  const uint8_t* p = bitmap.PixelAddress(x, y);
  if (p == nullptr) return -1;
  if (bitmap.GetBytesPerPixel() == 1) return p[0];
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

// The whole bitmap (8, 24 or 32 bits) as an RGB image.
inline CRgbImage ToImage(const CGLBitmap& bitmap) {
  CRgbImage image;
  if (bitmap.GetHeader() != nullptr) BitmapToImage(*bitmap.GetHeader(), bitmap.GetPixels(), &image);
  return image;
}

inline CRgbImage Crop(const CRgbImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CRgbImage out;
  out.Width = right - left;
  out.Height = bottom - top;
  out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height * 3);
  for (int32_t y = 0; y < out.Height; ++y)
    for (int32_t x = 0; x < out.Width; ++x)
      for (int32_t c = 0; c < 3; ++c) out.At(x, y)[c] = image.At(left + x, top + y)[c];
  return out;
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(KIVO_SOURCE_DIR) + "/tests/gui/draw/golden/" + name + ".png";
}

// Compares with the golden image (exactly, byte for byte).
inline ::testing::AssertionResult MatchesGolden(const CRgbImage& image, const std::string& name) {
  const char* update = std::getenv("KIVO_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    if (!SaveImagePng(image, GoldenPath(name).c_str())) return ::testing::AssertionFailure() << "cannot write golden";
    return ::testing::AssertionSuccess() << "golden written";
  }
  CRgbImage golden;
  if (!LoadImagePng(GoldenPath(name).c_str(), &golden))
    return ::testing::AssertionFailure() << "no golden image " << GoldenPath(name)
                                         << " (make one with tools/update-goldens.sh)";
  const std::string actual = name + ".actual.png";
  if (golden.Width != image.Width || golden.Height != image.Height) {
    SaveImagePng(image, actual.c_str());
    return ::testing::AssertionFailure() << "size " << image.Width << "x" << image.Height << ", golden "
                                         << golden.Width << "x" << golden.Height << "; saved " << actual;
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < image.Pixels.size(); ++i)
    if (image.Pixels[i] != golden.Pixels[i] && differing++ == 0) first = i;
  if (differing == 0) return ::testing::AssertionSuccess();
  SaveImagePng(image, actual.c_str());
  const size_t pixel = first / 3;
  return ::testing::AssertionFailure() << differing << " bytes differ, first at (" << pixel % image.Width << ", "
                                       << pixel / image.Width << "); saved " << actual;
}

// A BMP file in memory.
struct BmpSpec {
  int32_t Width = 3, Height = 2, Bits = 24;
  uint32_t Offset = 54;
  uint32_t ColorsUsed = 0;
  uint8_t Fill = 0x11;
};

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }
inline void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); }

// A BMP file: headers, room up to the offset, and the pixels (byte k = Fill + k).
inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  const int64_t rowBytes = ((static_cast<int64_t>(s.Bits) * s.Width + 31) / 32) * 4;
  const int64_t pixels = rowBytes * (s.Height < 0 ? -s.Height : s.Height);
  std::vector<uint8_t> v(std::max<uint32_t>(s.Offset, 54) + static_cast<size_t>(std::min<int64_t>(pixels, 1 << 20)), 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, static_cast<uint32_t>(v.size()));
  Put32(v, 10, s.Offset);
  Put32(v, 14, 40);
  Put32(v, 18, static_cast<uint32_t>(s.Width));
  Put32(v, 22, static_cast<uint32_t>(s.Height));
  Put16(v, 26, 1);
  Put16(v, 28, static_cast<uint16_t>(s.Bits));
  Put32(v, 46, s.ColorsUsed);
  for (size_t k = s.Offset; k < v.size(); ++k) v[k] = static_cast<uint8_t>(s.Fill + (k - s.Offset));
  return v;
}

inline std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A child window of a headless host window with the editor's drawing
// surface attached, on a freshly reset window layer (reset again at the end).
class CHeadlessEditor {
 public:
  explicit CHeadlessEditor(int32_t width = 960, int32_t height = 650) {
    ResetWindowSystem();
    RegisterWindowClass("KivoTestEditor", DefaultWindowProc);
    Host = HeadlessDriver::CreateHostWindow(0, 0, 0, width + 64, height + 64);
    Handle = CreateChildWindow("KivoTestEditor", "", Host, 0, 0, width, height);
    Window.Attach(Handle);
    Surface.AttachWindow(&Window, 24);
  }
  ~CHeadlessEditor() {
    Surface.SetColorScheme(0);
    Surface.ReleaseBuffers();
    ResetWindowSystem();
  }
  const CRgbImage& Shown() const { return *HeadlessDriver::Framebuffer(Handle); }

  WindowHandle Host = 0, Handle = 0;
  CBaseWnd Window;
  CUnifiedDC Surface;
};

}  // namespace pixels
