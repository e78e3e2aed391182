/*
 * Keeps a bitmap as a header with colour table plus bottom-up pixels, filled from fresh memory, a
 * window pixel buffer, a BMP file or resource data used in place. Two ownership flags and the
 * buffer handle tell Free what to release, so each way of filling must set them together with the
 * pointers. UpdateStride derives stride and image size from the header, and PixelAddress and Clear
 * rely on both. The rectangle functions at the end stand apart and treat right and bottom edges as
 * exclusive.
 */
#include "gui/draw/gl_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of one image: whole 32-bit words per row, in 64 bits so that no
// product of header fields can wrap.
uint64_t ImageBytes(int64_t width, int64_t height, int64_t bits) {
  // Rounds each row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 - 1) / 32 + 1 =
  // 3 words, so 12 bytes per row.
  return static_cast<uint64_t>(((bits * width - 1) / 32 + 1) * 4 * height);
}

bool AcceptedBitCount(int32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// Colour entries of a header: the colours-used field when set, else the
// count of the bit depth; `previous` for other depths.
int32_t PaletteCount(const BitmapInfoHeader* header, int32_t bits, int32_t previous) {
  // A count set in the header wins over the bit depth; the cap keeps the cast from going negative.
  if (header != nullptr && header->ColorsUsed != 0)
    return static_cast<int32_t>(std::min<uint32_t>(header->ColorsUsed, 0x7FFFFFFF));
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    case 24:
    case 32: return 0;
    default: return previous;
  }
}

}  // namespace

void CGLBitmap::Free() {
  // Each release matches its source: header and pixels come from malloc or calloc, the palette
  // from new[]. Resource data and section memory have their flag at 0, so they are not passed to
  // free. With the fields cleared below, a second call releases nothing.
  if (HeaderOwned != 0) std::free(Header);
  if (PixelsOwned != 0) std::free(Pixels);
  delete[] Palette;
  if (BitmapHandle != 0) DeleteDIBSection(BitmapHandle);
  ColorTable = nullptr;
  BitmapHandle = 0;
  Pixels = nullptr;
  Header = nullptr;
  HeaderOwned = 0;
  PixelsOwned = 0;
  ImageSize = 0;
  Stride = 0;
  BytesPerPixel = 0;
  ColorEntries = 0;
  Palette = nullptr;
}

bool CGLBitmap::Create(int32_t width, int32_t height, int32_t bits) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !AcceptedBitCount(bits)) {
    Free();
    return false;
  }
  CreateHeader(width, height, bits);
  if (Header == nullptr) return false;
  UpdateStride();
  // At least one byte, so that a buffer always exists.
  Pixels = static_cast<uint8_t*>(std::malloc(std::max<size_t>(ImageSize, 1)));
  if (Pixels == nullptr) {
    Free();
    return false;
  }
  PixelsOwned = 1;
  return true;
}

void CGLBitmap::CreateHeader(int32_t width, int32_t height, int32_t bits) {
  Free();
  // Header and colour table share one block, so freeing Header frees both; 24 and 32 bits get no
  // entries.
  const int32_t entries = std::clamp(PaletteCount(nullptr, bits, 0), 0, 256);
  Header = static_cast<BitmapInfoHeader*>(std::calloc(1, sizeof(BitmapInfoHeader) + entries * sizeof(RgbQuad)));
  if (Header == nullptr) return;
  HeaderOwned = 1;
  Header->Size = sizeof(BitmapInfoHeader);
  Header->Width = width;
  Header->Height = height;
  Header->Planes = 1;
  Header->BitCount = static_cast<uint16_t>(bits);
  ColorEntries = entries;
  Header->ColorsUsed = static_cast<uint32_t>(entries);
  Header->ColorsImportant = static_cast<uint32_t>(entries);
  ColorTable = reinterpret_cast<RgbQuad*>(Header + 1);
}

DibHandle CGLBitmap::CreateDIBSection(WindowHandle window) {
  // Existing pixels are refused because replacing the pointer would lose an owned buffer.
  // CreateHeader therefore comes first, then this call.
  if (Header == nullptr || Pixels != nullptr) return 0;
  void* memory = nullptr;
  BitmapHandle = ::CreateDIBSection(window, Header, &memory);
  if (BitmapHandle == 0) return 0;
  Pixels = static_cast<uint8_t*>(memory);
  PixelsOwned = 0;  // the section's memory belongs to the section
  UpdateStride();
  return BitmapHandle;
}

bool CGLBitmap::LoadFile(OSFile& file) {
  BitmapFileHeader fileHeader;
  if (file.Read(&fileHeader, 1, sizeof(fileHeader)) != 1 || fileHeader.Type != kBitmapFileType) return false;
  // The header and colour table must lie between the file header and the
  // pixels, and be no larger than a full 256-colour table allows.
  const uint32_t offset = fileHeader.PixelOffset;
  if (offset < kMinPixelOffset || offset > kMaxPixelOffset) return false;
  const size_t headerBytes = offset - sizeof(BitmapFileHeader);
  auto* header = static_cast<BitmapInfoHeader*>(std::calloc(1, headerBytes));
  if (header == nullptr) return false;
  if (file.Read(header, 1, headerBytes) != 1 || header->Width < 1 || header->Width > kMaxSide ||
      header->Height < 1 || header->Height > kMaxSide || !AcceptedBitCount(header->BitCount)) {
    // Top-down images (negative height) are refused with the rest.
    std::free(header);
    return false;
  }
  // The colour count is limited to what the header's room holds.
  const int32_t room = static_cast<int32_t>((headerBytes - sizeof(BitmapInfoHeader)) / sizeof(RgbQuad));
  // Colours claimed beyond the room before the pixel offset are cut off, which keeps CreatePalette
  // inside the header block.
  const int32_t entries = std::min(PaletteCount(header, header->BitCount, 0), room);
  header->ColorsUsed = static_cast<uint32_t>(entries);
  const uint64_t imageBytes = ImageBytes(header->Width, header->Height, header->BitCount);
  auto* pixels = static_cast<uint8_t*>(std::calloc(imageBytes, 1));
  if (pixels == nullptr) {
    std::free(header);
    return false;
  }
  // A truncated file leaves the missing pixels zero.
  size_t got = file.Read(pixels, imageBytes, 1);
  (void)got;

  // The old image is dropped only here, after the last failure return, so a refused file leaves
  // the bitmap unchanged.
  Free();
  Header = header;
  HeaderOwned = 1;
  ColorTable = reinterpret_cast<RgbQuad*>(reinterpret_cast<uint8_t*>(header) + sizeof(BitmapInfoHeader));
  ColorEntries = entries;
  CreatePalette();
  Pixels = pixels;
  PixelsOwned = 1;
  UpdateStride();
  return true;
}

bool CGLBitmap::LoadFromResource(int32_t id) {
  Free();
  size_t size = 0;
  const uint8_t* data = FindBitmapResource(id, &size);
  if (data == nullptr || size < sizeof(BitmapInfoHeader)) return false;
  // Resources are the module's read-only data, used in place and never
  // written through these pointers (HeaderOwned and PixelsOwned stay 0).
  auto* header = reinterpret_cast<BitmapInfoHeader*>(const_cast<uint8_t*>(data));
  if (header->Width < 1 || header->Width > kMaxSide || header->Height < 1 || header->Height > kMaxSide ||
      !AcceptedBitCount(header->BitCount))
    return false;
  const int32_t entries = PaletteCount(header, header->BitCount, 0);
  // Summed in 64 bits, so a huge colour count cannot wrap and pass the size test below.
  const uint64_t need = sizeof(BitmapInfoHeader) + static_cast<uint64_t>(entries) * sizeof(RgbQuad) +
                        ImageBytes(header->Width, header->Height, header->BitCount);
  if (need > size) return false;
  Header = header;
  ColorTable = reinterpret_cast<RgbQuad*>(const_cast<uint8_t*>(data) + sizeof(BitmapInfoHeader));
  ColorEntries = entries;
  Pixels = reinterpret_cast<uint8_t*>(ColorTable + entries);
  UpdateStride();
  CreatePalette();
  return true;
}

void CGLBitmap::SetPaletteSize(int32_t bits) { ColorEntries = PaletteCount(Header, bits, ColorEntries); }

bool CGLBitmap::CreatePalette() {
  // Without colours an existing palette stays as it is. Otherwise the palette is a copy, and later
  // changes to the colour table need another call.
  if (ColorEntries <= 0 || ColorTable == nullptr) return false;
  delete[] Palette;
  Palette = new uint8_t[static_cast<size_t>(ColorEntries) * 3];
  for (int32_t i = 0; i < ColorEntries; ++i) {
    Palette[i * 3] = ColorTable[i].Red;
    Palette[i * 3 + 1] = ColorTable[i].Green;
    Palette[i * 3 + 2] = ColorTable[i].Blue;
  }
  return true;
}

void CGLBitmap::UpdateStride() {
  if (Header == nullptr) return;
  // At 1 and 4 bits this is 0, so stride and image size are 0 too and PixelAddress returns null.
  // Other rows are padded to 4 bytes: 3 pixels of 3 bytes are 9, and (9 + 3) & ~3 = 12.
  BytesPerPixel = Header->BitCount / 8;
  Stride = ((Header->Width * BytesPerPixel) + 3) & ~3;
  ImageSize = static_cast<uint32_t>(static_cast<uint64_t>(Header->Height) * Stride);
}

void CGLBitmap::GetSize(int32_t* width, int32_t* height) const {
  *width = Header != nullptr ? Header->Width : 0;
  *height = Header != nullptr ? Header->Height : 0;
}

uint8_t* CGLBitmap::PixelAddress(int32_t x, int32_t y) const {
  if (Header == nullptr || Pixels == nullptr) return nullptr;
  // For a 3 x 2 image of 24 bits (stride 12), pixel (1, 0) is at 1 x 3 + (2 - 0 - 1) x 12 = 15. An
  // x past the width can still give an address, in another row: (4, 1) gives 12, the start of the
  // top row.
  const int64_t offset = static_cast<int64_t>(x) * BytesPerPixel + static_cast<int64_t>(Header->Height - y - 1) * Stride;
  if (offset < 0 || offset >= static_cast<int64_t>(ImageSize)) return nullptr;
  return Pixels + offset;
}

void CGLBitmap::Clear() {
  // Resource pixels have neither an owner flag nor a handle and are skipped, because they are
  // read-only.
  if (Pixels != nullptr && ImageSize > 0 && (PixelsOwned != 0 || BitmapHandle != 0)) std::memset(Pixels, 0, ImageSize);
}

// The ownership flags travel with their pointers, so each block is still freed once. A new field
// must be added here and in Free.
void CGLBitmap::Swap(CGLBitmap& other) {
  std::swap(ColorTable, other.ColorTable);
  std::swap(BitmapHandle, other.BitmapHandle);
  std::swap(Pixels, other.Pixels);
  std::swap(Header, other.Header);
  std::swap(HeaderOwned, other.HeaderOwned);
  std::swap(PixelsOwned, other.PixelsOwned);
  std::swap(ImageSize, other.ImageSize);
  std::swap(Stride, other.Stride);
  std::swap(BytesPerPixel, other.BytesPerPixel);
  std::swap(ColorEntries, other.ColorEntries);
  std::swap(Palette, other.Palette);
}

bool CGLBitmap::BlitToWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) const {
  // Only a bitmap made by CreateDIBSection has a handle; the others return false.
  if (window == 0 || BitmapHandle == 0 || Header == nullptr) return false;
  return PresentPixels(window, BitmapHandle, x, y, width, height);
}

bool IntersectRects(Rect* out, const Rect& a, const Rect& b) {
  // Computed in a local first, so `out` may be one of the inputs. Rectangles that only touch do
  // not intersect: right edge 10 against left edge 10 is empty.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = {};
    return false;
  }
  *out = r;
  return true;
}

bool UnionRects(Rect* out, const Rect& a, const Rect& b) {
  *out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  // An empty input still stretches the result: (0, 0, 0, 0) with (5, 5, 10, 10) gives (0, 0, 10,
  // 10).
  return out->left < out->right && out->top < out->bottom;
}

bool PointInRect(const Rect& rectangle, int32_t x, int32_t y) {
  return rectangle.left <= x && x < rectangle.right && rectangle.top <= y && y < rectangle.bottom;
}
