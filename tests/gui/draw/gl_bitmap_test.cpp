// CGLBitmap: BMP images read from a file (one after another, as the layout
// file stores them), damaged files, memory bitmaps and the rectangle helpers.
#include "gui/draw/gl_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "gui/draw/pixel_kit.h"
#include "platform/temp_folder.h"

namespace {

using pixels::BmpSpec;
using pixels::MakeBmp;

class BitmapFile : public ::testing::Test {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes, const char* name = "image.bmp") {
    return pixels::WriteFile(Temp.Path(name), bytes);
  }
  CTempFolder Temp;
};

TEST_F(BitmapFile, TwoImagesInTurnFromOneFile) {
  std::vector<uint8_t> bytes = MakeBmp({3, 2, 24, 54, 0, 0x10});
  std::vector<uint8_t> second = MakeBmp({1, 1, 24, 54, 0, 0xA0});
  bytes.insert(bytes.end(), second.begin(), second.end());
  OSFile file;
  ASSERT_TRUE(file.Open(Write(bytes).c_str(), "rb"));
  CGLBitmap a, b;
  ASSERT_TRUE(a.LoadFile(file));
  EXPECT_EQ(a.GetStride(), 12);  // 9 bytes of pixels and 3 of fill
  EXPECT_EQ(a.GetImageSize(), 24u);
  EXPECT_EQ(a.PixelAddress(0, 2), nullptr);
  ASSERT_NE(a.PixelAddress(0, 1), nullptr);
  EXPECT_EQ(*a.PixelAddress(0, 1), 0x10);  // bottom-up: the last row comes first
  EXPECT_EQ(*a.PixelAddress(0, 0), 0x10 + 12);
  ASSERT_TRUE(b.LoadFile(file));  // the second starts just past the first's pixels
  EXPECT_EQ(b.GetWidth(), 1);
  EXPECT_EQ(*b.PixelAddress(0, 0), 0xA0);
}

// Damaged files: refused with the bitmap as it was, or read with missing pixels zero.
TEST_F(BitmapFile, DamagedFilesAreRefusedOrZeroFilled) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    bool Accepted;
  };
  auto truncated = MakeBmp({4, 4, 24});
  truncated.resize(54 + 20);
  auto badMagic = MakeBmp({});
  badMagic[1] = 'X';
  const std::vector<Case> cases = {
      {"offset 20", MakeBmp({3, 2, 24, 20}), false},
      {"offset past a full colour table", MakeBmp({3, 2, 24, 2000}), false},
      {"height -5 (top-down)", MakeBmp({3, -5, 24}), false},
      {"width 100000", MakeBmp({100000, 2, 24}), false},
      {"width 0", MakeBmp({0, 2, 24}), false},
      {"bit count 7", MakeBmp({3, 2, 7}), false},
      {"bit count 16", MakeBmp({3, 2, 16}), false},
      {"not BM", badMagic, false},
      {"short header", std::vector<uint8_t>(badMagic.begin(), badMagic.begin() + 10), false},
      {"colours-used 1000000", MakeBmp({3, 2, 8, 54 + 16, 1000000}), true},
      {"truncated pixels", truncated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    OSFile file;
    ASSERT_TRUE(file.Open(Write(c.Bytes).c_str(), "rb"));
    CGLBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(5, 5, 24));
    bitmap.Clear();
    const uint8_t* before = bitmap.GetPixels();
    EXPECT_EQ(bitmap.LoadFile(file), c.Accepted);
    if (!c.Accepted) {
      EXPECT_EQ(bitmap.GetPixels(), before);
      EXPECT_EQ(bitmap.GetWidth(), 5);
    }
  }
}

TEST_F(BitmapFile, ColourCountIsClampedToTheHeadersRoom) {
  OSFile file;
  ASSERT_TRUE(file.Open(Write(MakeBmp({3, 2, 8, 54 + 16, 1000000})).c_str(), "rb"));
  CGLBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFile(file));
  EXPECT_EQ(bitmap.GetColorEntries(), 4);
}

TEST_F(BitmapFile, TruncatedPixelsReadAsZero) {
  auto bytes = MakeBmp({4, 4, 24, 54, 0, 0x40});
  bytes.resize(54 + 20);  // the first row (12 bytes) and 8 of the second
  OSFile file;
  ASSERT_TRUE(file.Open(Write(bytes).c_str(), "rb"));
  CGLBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFile(file));
  EXPECT_EQ(bitmap.PixelAddress(0, 3)[0], 0x40);  // bottom row: from the file
  EXPECT_EQ(bitmap.PixelAddress(3, 2)[0], 0);     // beyond the file's end
  EXPECT_EQ(bitmap.PixelAddress(0, 0)[0], 0);
}

// Random damage to headers and sizes: every result is a refusal or a usable
// bitmap, and the sanitizers see no bad access.
TEST_F(BitmapFile, MutatedFilesReadSafely) {
  const std::vector<uint8_t> seeds[] = {MakeBmp({3, 2, 24}), MakeBmp({5, 3, 8, 54 + 1024}), MakeBmp({2, 2, 32}),
                                        MakeBmp({9, 4, 4, 54 + 64}), MakeBmp({17, 3, 1, 62})};
  std::mt19937 rng(1234);
  // The mutants live in memory: 10,000 files on a busy disk would take long.
  const int fd = memfd_create("mutant.bmp", 0);
  ASSERT_GE(fd, 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int accepted = 0;
  for (int i = 0; i < 10000; ++i) {
    std::vector<uint8_t> bytes = seeds[i % 5];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % std::min<size_t>(bytes.size(), 60);
      bytes[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    OSFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    CGLBitmap bitmap;
    if (!bitmap.LoadFile(file)) continue;
    ++accepted;
    // Touch every pixel the bitmap claims to have.
    uint32_t sum = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
      const uint8_t* row = bitmap.PixelAddress(0, y);
      if (row == nullptr) continue;
      for (int32_t k = 0; k < bitmap.GetStride(); ++k) sum += row[k];
    }
    for (int32_t k = 0; k < bitmap.GetColorEntries(); ++k) sum += bitmap.GetColorTable()[k].Red;
    (void)sum;
  }
  close(fd);
  EXPECT_GT(accepted, 100);
}

TEST(Bitmap, PixelAddressStaysInsideTheImage) {
  CGLBitmap b;
  ASSERT_TRUE(b.Create(3, 2, 24));
  EXPECT_EQ(b.PixelAddress(0, 0), b.GetPixels() + 12);
  EXPECT_EQ(b.PixelAddress(0, 1), b.GetPixels());
  EXPECT_EQ(b.PixelAddress(0, 2), nullptr);
  EXPECT_EQ(b.PixelAddress(4, 0), nullptr);  // offset 24: the image size
  EXPECT_EQ(b.PixelAddress(0, -1), nullptr);
  CGLBitmap empty;
  EXPECT_EQ(empty.PixelAddress(0, 0), nullptr);
}

TEST(Bitmap, CreateRefusesImpossibleSizesAndHeaderHasItsPalette) {
  CGLBitmap b;
  EXPECT_FALSE(b.Create(0, 5, 24));
  EXPECT_FALSE(b.Create(20000, 5, 24));
  EXPECT_FALSE(b.Create(5, 5, 7));
  b.CreateHeader(4, 4, 8);
  EXPECT_EQ(b.GetColorEntries(), 256);
  EXPECT_EQ(b.GetPixels(), nullptr);
  ASSERT_TRUE(b.Create(4, 4, 32));
  EXPECT_EQ(b.GetStride(), 16);
  EXPECT_EQ(b.GetColorEntries(), 0);
}

TEST(Rectangles, IntersectUnionAndPointTests) {
  Rect out;
  EXPECT_TRUE(IntersectRects(&out, {0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(out, (Rect{5, 5, 10, 10}));
  EXPECT_FALSE(IntersectRects(&out, {0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_EQ(out, (Rect{0, 0, 0, 0}));
  EXPECT_TRUE(UnionRects(&out, {0, 0, 1, 1}, {5, 5, 6, 7}));
  EXPECT_EQ(out, (Rect{0, 0, 6, 7}));
  EXPECT_FALSE(UnionRects(&out, {0, 0, 0, 0}, {0, 0, 0, 0}));
  EXPECT_TRUE(PointInRect({1, 1, 3, 3}, 1, 2));
  EXPECT_FALSE(PointInRect({1, 1, 3, 3}, 3, 2));
}

}  // namespace
