// CGLBitmap: a device-independent bitmap (memory bitmap, pixel buffer shown
// in a window, BMP image from a file or from the module's resources), and the
// rectangle helpers of the drawing code.
//
// Pixels are bottom-up rows as in a BMP file: row y (from the top) starts at
// (height - 1 - y) x stride. 24-bit pixels are B, G, R; 32-bit B, G, R and a
// transparency byte (255 transparent); 8-bit pixels are raw intensities.
#pragma once

#include <cstdint>

#include "platform/os_file.h"
#include "platform/window_system.h"

class CGLBitmap {
 public:
  // Largest accepted width and height of a BMP image, and its pixel offset range.
  static constexpr int32_t kMaxSide = 16384;
  static constexpr uint32_t kMinPixelOffset = 54;
  static constexpr uint32_t kMaxPixelOffset = 1142;

  CGLBitmap() = default;
  ~CGLBitmap() { Free(); }
  CGLBitmap(const CGLBitmap&) = delete;
  CGLBitmap& operator=(const CGLBitmap&) = delete;

  // Frees an owned header and owned pixels, the palette and the pixel
  // buffer's handle, and zeroes every field.
  void Free();
  // A memory bitmap (header as CreateHeader, owned pixels, not cleared);
  // false when the size is outside 1..16384 or the memory cannot be had.
  bool Create(int32_t width, int32_t height, int32_t bits);
  // A new owned header with SetPaletteSize's count of zeroed colour entries; no pixels.
  void CreateHeader(int32_t width, int32_t height, int32_t bits);
  // A pixel buffer for the header that can be shown in `window`; its memory
  // becomes the pixels (zeroed). Nothing when there is no header or pixels exist.
  DibHandle CreateDIBSection(WindowHandle window);
  // Reads one BMP image from the file's position; afterwards the position is
  // just past its pixels. False (bitmap unchanged) for a missing or wrong
  // header or sizes outside what the editor accepts; missing pixels of a
  // truncated file read as zero.
  bool LoadFile(OSFile& file);
  // Uses the module's bitmap resource `id` in place; false (empty) when missing.
  bool LoadFromResource(int32_t id);
  void SetPaletteSize(int32_t bits);
  bool CreatePalette();
  void UpdateStride();
  void GetSize(int32_t* width, int32_t* height) const;
  int32_t GetWidth() const { return Header != nullptr ? Header->Width : 0; }
  int32_t GetHeight() const { return Header != nullptr ? Header->Height : 0; }
  int32_t GetBitCount() const { return Header != nullptr ? Header->BitCount : 0; }
  // The address of pixel (x, y), or null when its offset lies outside the
  // image. x is not tested against the width: callers clip first.
  uint8_t* PixelAddress(int32_t x, int32_t y) const;
  void Clear();
  // Exchanges everything two bitmaps hold.
  void Swap(CGLBitmap& other);
  bool BlitToWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) const;

  const BitmapInfoHeader* GetHeader() const { return Header; }
  uint8_t* GetPixels() const { return Pixels; }
  int32_t GetStride() const { return Stride; }
  int32_t GetBytesPerPixel() const { return BytesPerPixel; }
  uint32_t GetImageSize() const { return ImageSize; }
  int32_t GetColorEntries() const { return ColorEntries; }
  const RgbQuad* GetColorTable() const { return ColorTable; }
  DibHandle GetBitmapHandle() const { return BitmapHandle; }
  bool HasPalette() const { return Palette != nullptr; }

 private:
  RgbQuad* ColorTable = nullptr;
  DibHandle BitmapHandle = 0;
  uint8_t* Pixels = nullptr;
  BitmapInfoHeader* Header = nullptr;
  int32_t HeaderOwned = 0;
  int32_t PixelsOwned = 0;
  uint32_t ImageSize = 0;
  int32_t Stride = 0;
  int32_t BytesPerPixel = 0;
  int32_t ColorEntries = 0;
  uint8_t* Palette = nullptr;  // R, G, B per colour entry
};

// Rectangles are (left, top, right, bottom).
bool IntersectRects(Rect* out, const Rect& a, const Rect& b);
bool UnionRects(Rect* out, const Rect& a, const Rect& b);
bool PointInRect(const Rect& rectangle, int32_t x, int32_t y);
