/*
 * Keeps one process-wide store of skin bitmaps, merged ball images and named user images, which
 * all cache objects share. The first constructor fills the skin slots in the order of the load
 * table and then builds the balls from them; later constructors find the loaded flag set and
 * return at once. Accessors turn their arguments into a slot or resource id and hand out pointers
 * into the store, which callers must not delete. User slots pass between free and in use through
 * ClaimSlot, FreeSlot and LoadUserImage, and a freed slot keeps its name.
 */
#include "gui/draw/gl_bitmap_cache.h"

#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// The skin resources in load order. 669 (fonts 1 and 3) and the up/down
// images are loaded into two slots each, as the font and arrow accessors
// address them.
constexpr std::array kSkinLoadOrder = {
    1872, 1871,
    1891, 1892, 1893, 1894, 1895, 1896, 1897, 1898, 1899, 1900, 1901, 1902, 1903, 1904, 1905, 1874,
    1875, 1876, 1877, 1878, 1879, 1880, 1881, 1882, 1883, 1884, 1885, 1886, 1887, 1888, 1889, 1890,
    1907, 1906,
    672, 669, 1842, 669,
    1077, 1085, 1092, 1078, 1086, 1093, 1079, 1087, 1094, 1080, 1088, 1095, 1081, 1089, 1096,
    1083, 1084, 1091, 1082, 1090, 1097, 1099, 1098,
    1868, 1869, 1870, 1867,
    1949, 1950, 1948, 1954, 1951, 1953, 1952,
    1921, 1923, 1925, 1927, 1922, 1924, 1926, 1928,
    1944, 1931, 1933, 1935, 1937, 1939, 1941, 1943,
    1930, 1932, 1934, 1936, 1938, 1940, 1942, 1908,
    1909, 1910, 1911, 1912, 1913, 1914, 1915, 1916, 1917, 1918, 1919, 1920,
    1955, 1956, 1957, 1947,
    1107, 1107, 1108, 1108,
};
constexpr int32_t kSkinSlots = static_cast<int32_t>(kSkinLoadOrder.size());
// These three slot numbers are positions in the load table, so inserting or moving an entry before
// them means changing them too.
constexpr int32_t kFontSlot = 36;  // slot of resource 672 (font 0); fonts 1..3 follow
constexpr int32_t kBallTransparencySlot = 2;
constexpr int32_t kBallColorSlot = 18;

struct CacheState {
  CGLBitmap Skin[kSkinSlots];
  CGLBitmap Balls[16];
  CGLBitmap UserImages[CGLBitmapCache::kUserSlots];
  char* UserNames[CGLBitmapCache::kUserSlots] = {};
  // Starts as false, which means in use; the first CGLBitmapCache constructor sets every entry to
  // true before a member function can look at it.
  bool UserFree[CGLBitmapCache::kUserSlots] = {};
  bool Loaded = false;
  // The names go with the cache (a module unloaded by its host frees them).
  ~CacheState() {
    for (char* name : UserNames) std::free(name);
  }
};

CacheState& Cache() {
  // Built on first use and kept until the process or module ends, so returned bitmap pointers keep
  // their address.
  static CacheState state;
  return state;
}

int32_t SlotOf(int32_t id) {
  // Returns the first match, so 669 gives slot 37 and not 39; GetFontBitmap reaches slot 39 by its
  // number instead.
  for (int32_t i = 0; i < kSkinSlots; ++i)
    if (kSkinLoadOrder[i] == id) return i;
  return -1;
}

// Non-negative remainder.
int32_t Mod(int32_t a, int32_t m) { return ((a % m) + m) % m; }

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

bool ValidUserId(int32_t id) { return id >= 1 && id < CGLBitmapCache::kUserSlots; }

}  // namespace

void CGLBitmapCache::MergeAlpha(CGLBitmap& ball, const CGLBitmap& color, const CGLBitmap& alpha) {
  ball.Free();
  const int32_t w = alpha.GetWidth(), h = alpha.GetHeight();
  // The colour image needs blue, green and red bytes. It may be larger than the transparency
  // image, and then only its top left part is used.
  if (w <= 0 || h <= 0 || color.GetWidth() < w || color.GetHeight() < h || color.GetBytesPerPixel() < 3 ||
      alpha.GetBytesPerPixel() < 1)
    return;
  if (!ball.Create(w, h, 32)) return;
  // Create does not clear the pixels, but this loop writes all four bytes of each one. Rows are
  // fetched by PixelAddress because the three images can differ in stride and height.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* c = color.PixelAddress(0, y);
    const uint8_t* a = alpha.PixelAddress(0, y);
    uint8_t* d = ball.PixelAddress(0, y);
    for (int32_t x = 0; x < w; ++x) {
      d[x * 4] = c[x * color.GetBytesPerPixel()];
      d[x * 4 + 1] = c[x * color.GetBytesPerPixel() + 1];
      d[x * 4 + 2] = c[x * color.GetBytesPerPixel() + 2];
      d[x * 4 + 3] = a[x * alpha.GetBytesPerPixel()];
    }
  }
}

CGLBitmapCache::CGLBitmapCache() {
  CacheState& s = Cache();
  if (s.Loaded) return;
  for (int32_t i = 0; i < kUserSlots; ++i) {
    std::free(s.UserNames[i]);
    s.UserNames[i] = nullptr;
    s.UserFree[i] = true;
  }
  // A resource that fails to load leaves its slot empty, so accessors then return an empty bitmap,
  // not null.
  for (int32_t i = 0; i < kSkinSlots; ++i) s.Skin[i].LoadFromResource(kSkinLoadOrder[i]);
  // Must follow the skin loading, as it reads those slots: ball 5 takes its colour from slot 23
  // (1880) and its transparency from slot 7 (1896).
  for (int32_t j = 0; j < 16; ++j)
    MergeAlpha(s.Balls[j], s.Skin[kBallColorSlot + j], s.Skin[kBallTransparencySlot + j]);
  s.Loaded = true;
}

void CGLBitmapCache::ResetForTests() {
  CacheState& s = Cache();
  for (CGLBitmap& b : s.Skin) b.Free();
  for (CGLBitmap& b : s.Balls) b.Free();
  for (int32_t i = 0; i < kUserSlots; ++i) {
    s.UserImages[i].Free();
    std::free(s.UserNames[i]);
    s.UserNames[i] = nullptr;
    s.UserFree[i] = true;
  }
  s.Loaded = false;
}

CGLBitmap* CGLBitmapCache::GetSkinImage(int32_t id) {
  const int32_t slot = SlotOf(id);
  return slot < 0 ? nullptr : &Cache().Skin[slot];
}

CGLBitmap* CGLBitmapCache::GetKnobShading() { return &Cache().Skin[0]; }
CGLBitmap* CGLBitmapCache::GetKnobMask() { return &Cache().Skin[1]; }
// Both indexes wrap, negative ones too: a = 5, b = -1 gives 3 x 4 + 1 = 13.
CGLBitmap* CGLBitmapCache::GetBallImage(int32_t a, int32_t b) { return &Cache().Balls[Mod(b, 4) * 4 + Mod(a, 4)]; }
CGLBitmap* CGLBitmapCache::GetSubmenuArrow() { return GetSkinImage(kResSubmenuArrow); }
CGLBitmap* CGLBitmapCache::GetCheckMark() { return GetSkinImage(kResCheckMark); }

CGLBitmap* CGLBitmapCache::GetFontBitmap(int32_t n) {
  if (n < 0) n = 0;
  if (n > 3) n = 3;
  return &Cache().Skin[kFontSlot + n];
}

int32_t CGLBitmapCache::KeyImageId(int32_t key, int32_t state) {
  // One row per note of the octave, with the images for state 0, 1 and 2; a row of zeros marks a
  // black key. Key 64 is note 4, so state 1 gives 1087.
  static const int32_t kWhite[12][3] = {
      {1077, 1085, 1092}, {0, 0, 0}, {1078, 1086, 1093}, {0, 0, 0}, {1079, 1087, 1094}, {1080, 1088, 1095},
      {0, 0, 0}, {1081, 1089, 1096}, {0, 0, 0}, {1083, 1084, 1091}, {0, 0, 0}, {1082, 1090, 1097},
  };
  // A negative remainder counts as a black key.
  const int32_t note = key % 12;
  // Black keys have two images only, so every state other than 0 shows the down image.
  if (note < 0 || kWhite[note][0] == 0) return state == 0 ? kResKeyBlackUp : kResKeyBlackDown;
  return kWhite[note][state == 1 ? 1 : (state == 2 ? 2 : 0)];
}

CGLBitmap* CGLBitmapCache::GetKeyImage(int32_t key, int32_t state) { return GetSkinImage(KeyImageId(key, state)); }
CGLBitmap* CGLBitmapCache::GetPointShade(bool small) {
  return GetSkinImage(small ? kResPointShadeSmall : kResPointShadeLarge);
}
CGLBitmap* CGLBitmapCache::GetPointMask(bool small) {
  return GetSkinImage(small ? kResPointMaskSmall : kResPointMaskLarge);
}
CGLBitmap* CGLBitmapCache::GetRedSquareImage() { return GetSkinImage(kResRedSquare); }
CGLBitmap* CGLBitmapCache::GetYellowSquareImage() { return GetSkinImage(kResYellowSquare); }
CGLBitmap* CGLBitmapCache::GetGreySquareImage() { return GetSkinImage(kResGreySquare); }
CGLBitmap* CGLBitmapCache::GetRightTriangleImage() { return GetSkinImage(kResRightTriangle); }
CGLBitmap* CGLBitmapCache::GetLeftTriangleImage() { return GetSkinImage(kResLeftTriangle); }
CGLBitmap* CGLBitmapCache::GetDoubleTriangleImage() { return GetSkinImage(kResDoubleTriangle); }

CGLBitmap* CGLBitmapCache::GetDigitImage(int32_t i) {
  static const int32_t kIds[4] = {1921, 1923, 1925, 1927};
  return GetSkinImage(kIds[Mod(i, 4)]);
}
CGLBitmap* CGLBitmapCache::GetDigitImageLit(int32_t i) {
  static const int32_t kIds[4] = {1922, 1924, 1926, 1928};
  return GetSkinImage(kIds[Mod(i, 4)]);
}
CGLBitmap* CGLBitmapCache::GetLetterImage(int32_t i) {
  // The ids are not evenly spaced at the first entry, so they are listed, not calculated.
  static const int32_t kIds[8] = {1944, 1931, 1933, 1935, 1937, 1939, 1941, 1943};
  return GetSkinImage(kIds[Mod(i, 8)]);
}
CGLBitmap* CGLBitmapCache::GetLetterImageLit(int32_t i) {
  static const int32_t kIds[8] = {1930, 1932, 1934, 1936, 1938, 1940, 1942, 1908};
  return GetSkinImage(kIds[Mod(i, 8)]);
}
CGLBitmap* CGLBitmapCache::GetBarImage(int32_t group, int32_t variant) {
  // Three variants per group, wrapping after 12 images: group 2, variant 1 gives 1909 + 7 = 1916.
  return GetSkinImage(kResBarFirst + Mod(variant + 3 * group, 12));
}
CGLBitmap* CGLBitmapCache::GetArrowImage(bool right, bool highlighted) {
  static const int32_t kIds[4] = {1955, 1956, 1957, 1947};
  // Index 0 and 1 are left plain and left highlighted, 2 and 3 the same for right.
  return GetSkinImage(kIds[(highlighted ? 1 : 0) + (right ? 2 : 0)]);
}
CGLBitmap* CGLBitmapCache::GetUpDownImage(bool up, bool /*highlighted*/) {
  return GetSkinImage(up ? kResUpDownUp : kResUpDownDown);
}

CGLBitmap* CGLBitmapCache::GetUserImage(int32_t id) {
  CacheState& s = Cache();
  // A claimed slot that has not been loaded yet is in use, so it returns an empty bitmap.
  if (!ValidUserId(id) || s.UserFree[id]) return nullptr;
  return &s.UserImages[id];
}

bool CGLBitmapCache::GetImageName(int32_t id, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  // Written before the checks, so the buffer holds a terminated text even when the result is
  // false. Longer names are cut to the buffer.
  std::snprintf(buffer, size, "%s", "<empty>");
  CacheState& s = Cache();
  if (!ValidUserId(id) || s.UserFree[id] || s.UserNames[id] == nullptr) return false;
  std::snprintf(buffer, size, "%s", s.UserNames[id]);
  return true;
}

CGLBitmap* CGLBitmapCache::ClaimSlot(int32_t id, const char* name) {
  if (!ValidUserId(id)) return nullptr;
  CacheState& s = Cache();
  std::free(s.UserNames[id]);
  s.UserNames[id] = name != nullptr ? CopyText(name) : nullptr;
  s.UserFree[id] = false;
  s.UserImages[id].Free();
  return &s.UserImages[id];
}

void CGLBitmapCache::FreeSlot(int32_t id) {
  CacheState& s = Cache();
  if (!ValidUserId(id) || s.UserFree[id]) return;
  s.UserImages[id].Free();
  s.UserFree[id] = true;
}

int32_t CGLBitmapCache::LoadUserImage(const char* name, const char* path) {
  if (name == nullptr || path == nullptr) return 0;
  CacheState& s = Cache();
  int32_t id = 0;
  // Freed slots are searched as well, since they keep their names: reloading a freed image by name
  // gives back its old id. Id 0 means not found, which is why slot 0 stays unused.
  for (int32_t i = 1; i < kUserSlots && id == 0; ++i)
    if (s.UserNames[i] != nullptr && std::strcmp(s.UserNames[i], name) == 0) id = i;
  // Reached with id 0 only for a new name. Taking a freed slot replaces the name it still had.
  for (int32_t i = 1; i < kUserSlots && id == 0; ++i)
    if (s.UserFree[i]) id = i;
  if (id == 0) return 0;
  // Read into a temporary first: a file that cannot be read keeps the old image.
  OSFile file;
  if (!file.Open(path, "rb")) return 0;
  CGLBitmap loaded;
  if (!loaded.LoadFile(file)) return 0;
  file.Close();
  // The old image moves into `loaded` and is freed on return. Pointers from GetUserImage keep
  // their address and now show the new image.
  s.UserImages[id].Swap(loaded);
  std::free(s.UserNames[id]);
  s.UserNames[id] = CopyText(name);
  s.UserFree[id] = false;
  return id;
}
