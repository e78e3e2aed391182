// CGLBitmapCache: the skin as the accessors hand it out, and the user-image slots.
#include "gui/draw/gl_bitmap_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/draw/pixel_kit.h"
#include "platform/temp_folder.h"

namespace {

// Checks the bitmap cache from two sides: skin images looked up by resource id or through
// accessors that turn notes, values and states into ids, and named user images kept in numbered
// slots. The fixture resets the cache through a static call before and after each test, so the
// slot numbers a test expects do not depend on what ran before it. Image files for the slot test
// are written into a temporary folder and told apart by their first pixel byte.
class BitmapCache : public ::testing::Test {
 protected:
  void SetUp() override { CGLBitmapCache::ResetForTests(); }
  void TearDown() override { CGLBitmapCache::ResetForTests(); }

  // A 2 x 1 24-bit BMP file whose first pixel byte is `first`.
  std::string WriteBmp(const char* name, uint8_t first) {
    return pixels::WriteFile(Temp.Path(name), pixels::MakeBmp({2, 1, 24, 54, 0, first}));
  }
  CTempFolder Temp;
};

TEST_F(BitmapCache, EverySkinImageHasItsSizeAndDepth) {
  CGLBitmapCache cache;
  struct Expect {
    int32_t FirstId, LastId, Width, Height, Bits;
  };
  // Both ends of an id range are included, so an image drawn at a new size needs its range split
  // here.
  const Expect table[] = {
      {1872, 1872, 4096, 32, 8}, {1871, 1871, 4096, 32, 8}, {1874, 1905, 16, 16, 24}, {1906, 1907, 10, 10, 24},
      {672, 672, 950, 40, 24},   {669, 669, 590, 11, 24},   {1842, 1842, 950, 40, 24}, {1077, 1097, 10, 59, 24},
      {1099, 1099, 6, 38, 24},   {1098, 1098, 6, 38, 24},   {1868, 1869, 6, 6, 8},    {1867, 1867, 8, 8, 8},
      {1870, 1870, 8, 8, 8},     {1948, 1950, 10, 10, 24},  {1954, 1954, 11, 11, 24}, {1951, 1953, 12, 11, 24},
      {1921, 1944, 14, 11, 24},  {1908, 1908, 14, 11, 24},  {1955, 1957, 13, 13, 24}, {1947, 1947, 13, 13, 24},
      {1107, 1108, 12, 12, 24},
  };
  for (const Expect& e : table)
    for (int32_t id = e.FirstId; id <= e.LastId; ++id) {
      CGLBitmap* b = cache.GetSkinImage(id);
      if (b == nullptr) continue;  // ids between groups that the skin does not have
      SCOPED_TRACE(id);
      EXPECT_EQ(b->GetWidth(), e.Width);
      EXPECT_EQ(b->GetHeight(), e.Height);
      EXPECT_EQ(b->GetBitCount(), e.Bits);
    }
  // Variants 0 and 1 share one size, while variant 2 is larger in all four groups.
  for (int32_t v = 0; v < 3; ++v)
    for (int32_t g = 0; g < 4; ++g) {
      CGLBitmap* bar = cache.GetBarImage(g, v);
      EXPECT_EQ(bar->GetWidth(), v == 2 ? 37 : 30);
      EXPECT_EQ(bar->GetHeight(), v == 2 ? 20 : 11);
    }
}

TEST_F(BitmapCache, AccessorsPickTheirResources) {
  CGLBitmapCache cache;
  // The note's remainder by 12 picks the key: 61 gives 1, a black key, and 69 gives 9, a white
  // one. For -1 the C++ remainder is -1, not 11, so it does not land on the white key B.
  EXPECT_EQ(CGLBitmapCache::KeyImageId(61, 1), 1098);  // C sharp, pressed
  EXPECT_EQ(CGLBitmapCache::KeyImageId(69, 0), 1083);  // A
  EXPECT_EQ(CGLBitmapCache::KeyImageId(60, 2), 1092);
  EXPECT_EQ(CGLBitmapCache::KeyImageId(-1, 0), 1099);  // a negative remainder counts as black
  EXPECT_EQ(cache.GetKeyImage(61, 1), cache.GetSkinImage(1098));
  // Font indexes are clamped, not wrapped: -1 goes to 0 and 7 to 3. The differing widths below
  // show that the two ends are distinct images.
  EXPECT_EQ(cache.GetFontBitmap(-1), cache.GetFontBitmap(0));
  EXPECT_EQ(cache.GetFontBitmap(7), cache.GetFontBitmap(3));
  EXPECT_EQ(cache.GetFontBitmap(0)->GetWidth(), 950);
  EXPECT_EQ(cache.GetFontBitmap(3)->GetWidth(), 590);
  // Both bar ids fit 1909 + 3 * group + variant: 1909 + 3 + 1 here, and below, with group -1
  // wrapped to 3, 1909 + 9 + 0.
  EXPECT_EQ(cache.GetBarImage(1, 1), cache.GetSkinImage(1913));
  EXPECT_EQ(cache.GetBarImage(-1, 0), cache.GetSkinImage(1918));  // non-negative modulo
  EXPECT_EQ(cache.GetDigitImage(-1), cache.GetSkinImage(1927));
  EXPECT_EQ(cache.GetLetterImageLit(7), cache.GetSkinImage(1908));
  EXPECT_EQ(cache.GetArrowImage(true, true), cache.GetSkinImage(1947));
  EXPECT_EQ(cache.GetUpDownImage(false, true), cache.GetSkinImage(1107));
  // Both arguments wrap into 0 to 3: 5 becomes 1, and -3 becomes 1 as well.
  EXPECT_EQ(cache.GetBallImage(5, -3), cache.GetBallImage(1, 1));
}

TEST_F(BitmapCache, BallsCarryColourAndTransparency) {
  CGLBitmapCache cache;
  for (int32_t j = 0; j < 16; ++j) {
    CGLBitmap* ball = cache.GetBallImage(j % 4, j / 4);
    ASSERT_EQ(ball->GetBitCount(), 32);
    ASSERT_EQ(ball->GetWidth(), 16);
    EXPECT_EQ(ball->PixelAddress(0, 0)[3], 255);  // corner: transparent
    EXPECT_EQ(ball->PixelAddress(8, 8)[3], 0);    // centre: opaque
    const uint8_t* centre = ball->PixelAddress(8, 8);
    // Rules out a black centre, which the alpha check alone would let through.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 120);
  }
}

TEST_F(BitmapCache, MergeAlphaSkipsAMissingOrSmallerColourImage) {
  CGLBitmap color, alpha, small, ball;
  ASSERT_TRUE(color.Create(4, 4, 24));
  ASSERT_TRUE(alpha.Create(4, 4, 24));
  ASSERT_TRUE(small.Create(3, 4, 24));
  std::memset(color.GetPixels(), 0x33, color.GetImageSize());
  std::memset(alpha.GetPixels(), 0xEE, alpha.GetImageSize());
  // The merged pixel takes its colour bytes from the first image and its fourth byte from the
  // second.
  CGLBitmapCache::MergeAlpha(ball, color, alpha);
  ASSERT_EQ(ball.GetBitCount(), 32);
  EXPECT_EQ(ball.PixelAddress(3, 3)[0], 0x33);
  EXPECT_EQ(ball.PixelAddress(3, 3)[3], 0xEE);
  // The target still holds the 4 x 4 result, so the null pixels show that a refused merge empties
  // it. One missing column is enough for refusal.
  CGLBitmapCache::MergeAlpha(ball, small, alpha);
  EXPECT_EQ(ball.GetPixels(), nullptr);
  CGLBitmapCache::MergeAlpha(ball, CGLBitmap(), alpha);
  EXPECT_EQ(ball.GetPixels(), nullptr);
}

TEST_F(BitmapCache, MissingResourceLeavesTheBitmapEmpty) {
  CGLBitmap b;
  ASSERT_TRUE(b.Create(2, 2, 24));
  // Unlike a refused LoadFile, which keeps the old bitmap, a failed resource load drops the header
  // and pixels made above.
  EXPECT_FALSE(b.LoadFromResource(4242));
  EXPECT_EQ(b.GetHeader(), nullptr);
  EXPECT_EQ(b.GetPixels(), nullptr);
  EXPECT_TRUE(b.LoadFromResource(kResCheckMark));
  EXPECT_EQ(b.GetWidth(), 10);
  EXPECT_FALSE(b.BlitToWindow(0x10000, 0, 0, 10, 10));  // no window buffer behind it
}

TEST_F(BitmapCache, UserSlots) {
  CGLBitmapCache cache;
  char name[32];
  EXPECT_EQ(cache.GetUserImage(0), nullptr);
  EXPECT_EQ(cache.GetUserImage(512), nullptr);
  // The buffer is filled even when the result is false, so callers can show the text without
  // checking.
  EXPECT_FALSE(cache.GetImageName(3, name, sizeof(name)));
  EXPECT_STREQ(name, "<empty>");
  // Id 0 is never a slot, which leaves 0 free to mean failure in LoadUserImage.
  EXPECT_EQ(cache.ClaimSlot(0, "x"), nullptr);
  EXPECT_EQ(cache.ClaimSlot(512, "x"), nullptr);

  const std::string a = WriteBmp("a.bmp", 0x11), b = WriteBmp("b.bmp", 0x22);
  EXPECT_EQ(cache.LoadUserImage("panel", a.c_str()), 1);  // the lowest free id
  EXPECT_EQ(cache.LoadUserImage("other", b.c_str()), 2);
  EXPECT_EQ(cache.LoadUserImage("panel", b.c_str()), 1);  // the same name reuses its slot
  EXPECT_EQ(cache.GetUserImage(1)->PixelAddress(0, 0)[0], 0x22);
  EXPECT_TRUE(cache.GetImageName(1, name, sizeof(name)));
  EXPECT_STREQ(name, "panel");

  // A failed load keeps the old image and reports 0.
  EXPECT_EQ(cache.LoadUserImage("panel", Temp.Path("missing.bmp").c_str()), 0);
  ASSERT_NE(cache.GetUserImage(1), nullptr);
  EXPECT_EQ(cache.GetUserImage(1)->PixelAddress(0, 0)[0], 0x22);

  // FreeSlot keeps the name: loading under it takes the same slot again.
  cache.FreeSlot(1);
  EXPECT_EQ(cache.GetUserImage(1), nullptr);
  // The kept name is not reported while the slot has no image.
  EXPECT_FALSE(cache.GetImageName(1, name, sizeof(name)));
  EXPECT_EQ(cache.LoadUserImage("third", a.c_str()), 1);  // lowest free
  // "third" matched no name and took slot 1, overwriting the name kept there. "panel" therefore
  // finds no match, and with 1 and 2 in use the lowest free id is 3.
  EXPECT_EQ(cache.LoadUserImage("panel", a.c_str()), 3);  // "panel"'s slot was renamed

  // A claimed slot counts as taken even though no pixels were created in it.
  for (int32_t id = 4; id < CGLBitmapCache::kUserSlots; ++id) ASSERT_NE(cache.ClaimSlot(id, "filler"), nullptr);
  EXPECT_EQ(cache.LoadUserImage("new", a.c_str()), 0);  // full
  // A full table still accepts a known name. Many slots are called "filler", and the lowest one
  // wins.
  EXPECT_EQ(cache.LoadUserImage("filler", a.c_str()), 4);

  // A name that does not fit the buffer is cut, never overrun.
  char tiny[4];
  // Four bytes hold three characters of "other" and the terminator.
  EXPECT_TRUE(cache.GetImageName(2, tiny, sizeof(tiny)));
  EXPECT_STREQ(tiny, "oth");
}

}  // namespace
