// Test kit for the editor's pixels: probes that read a pixel of a bitmap as
// 0x00BBGGRR, crops, and golden images. A golden test compares a drawing with
// tests/gui/draw/golden/<name>.png; with KIVO_UPDATE_GOLDENS=1 set
// (tools/update-goldens.sh) it writes the golden instead. A mismatch saves
// the drawing beside the test binary as <name>.actual.png to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/draw/gl_bitmap.h"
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

}  // namespace pixels
