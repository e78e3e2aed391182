// CGLBitmapCache: the editor's skin bitmaps, loaded from the module's
// resources once per process, and 511 slots of user images (ids 1..511) that
// the layout file and the property editor fill. The object holds no data of
// its own: every drawing routine makes one on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/draw/gl_bitmap.h"

// Resource ids of the skin bitmaps and font strips.
enum SkinResourceId : int32_t {
  kResKnobShading = 1872,
  kResKnobMask = 1871,
  kResBallColorFirst = 1875,         // .. 1890
  kResBallTransparencyFirst = 1891,  // .. 1905, the 16th is kResBallTransparencyLast
  kResBallTransparencyLast = 1874,
  kResSubmenuArrow = 1907,
  kResCheckMark = 1906,
  kResFont0 = 672,
  kResFont1 = 669,  // also font 3
  kResFont2 = 1842,
  kResPointShadeSmall = 1868,
  kResPointShadeLarge = 1870,
  kResPointMaskSmall = 1869,
  kResPointMaskLarge = 1867,
  kResRedSquare = 1949,
  kResYellowSquare = 1950,
  kResGreySquare = 1948,
  kResSpare = 1954,
  kResRightTriangle = 1951,
  kResLeftTriangle = 1953,
  kResDoubleTriangle = 1952,
  kResBarFirst = 1909,  // .. 1920
  kResUpDownDown = 1107,
  kResUpDownUp = 1108,
  kResKeyBlackUp = 1099,
  kResKeyBlackDown = 1098,
};

class CGLBitmapCache {
 public:
  static constexpr int32_t kUserSlots = 512;  // ids 1..511 used

  // Loads the skin on the first construction in the process.
  CGLBitmapCache();
  virtual ~CGLBitmapCache() = default;

  CGLBitmap* GetKnobShading();
  CGLBitmap* GetKnobMask();
  // 32-bit ball image (b mod 4) x 4 + (a mod 4).
  CGLBitmap* GetBallImage(int32_t a, int32_t b);
  CGLBitmap* GetSubmenuArrow();
  CGLBitmap* GetCheckMark();
  // Glyph strip of font n; n below 0 gives font 0, above 3 font 3.
  CGLBitmap* GetFontBitmap(int32_t n);
  CGLBitmap* GetKeyImage(int32_t key, int32_t state);
  CGLBitmap* GetPointShade(bool small);
  CGLBitmap* GetPointMask(bool small);
  CGLBitmap* GetRedSquareImage();
  CGLBitmap* GetYellowSquareImage();
  CGLBitmap* GetGreySquareImage();
  CGLBitmap* GetRightTriangleImage();
  CGLBitmap* GetLeftTriangleImage();
  CGLBitmap* GetDoubleTriangleImage();
  CGLBitmap* GetDigitImage(int32_t i);
  CGLBitmap* GetDigitImageLit(int32_t i);
  CGLBitmap* GetLetterImage(int32_t i);
  CGLBitmap* GetLetterImageLit(int32_t i);
  CGLBitmap* GetBarImage(int32_t group, int32_t variant);
  CGLBitmap* GetArrowImage(bool right, bool highlighted);
  CGLBitmap* GetUpDownImage(bool up, bool highlighted);
  // The skin bitmap loaded from resource `id` (null for ids outside the skin).
  CGLBitmap* GetSkinImage(int32_t id);

  // The resource id that the key accessor picks (for tests and tooltips).
  static int32_t KeyImageId(int32_t key, int32_t state);

  CGLBitmap* GetUserImage(int32_t id);
  // Writes "<empty>" first; copies the name of a slot in use and returns true.
  bool GetImageName(int32_t id, char* buffer, size_t size);
  // For id 1..511: the slot takes a copy of the name, is marked in use and
  // its bitmap is returned empty for the caller to load; null for other ids.
  CGLBitmap* ClaimSlot(int32_t id, const char* name);
  // Frees the slot's bitmap and marks it free; the name stays.
  void FreeSlot(int32_t id);
  // Loads a BMP file into the slot of that name (the lowest such id), else
  // the lowest free slot. The old image stays when the file cannot be read.
  // Returns the id, or 0.
  int32_t LoadUserImage(const char* name, const char* path);

  // A 32-bit ball of the transparency image's size: blue, green, red from
  // the colour image, the fourth byte from the transparency image's first
  // (blue) byte. A missing or smaller colour image leaves the ball empty.
  static void MergeAlpha(CGLBitmap& ball, const CGLBitmap& color, const CGLBitmap& alpha);

  // Test-only: releases the skin and every user slot, as at module load.
  static void ResetForTests();
};
