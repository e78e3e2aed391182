// The numbers the editor's window code speaks: window messages, virtual keys,
// mouse-key flags, cursor shapes, and the layout of a BMP file's headers.
// Written for this program from the values its window code expects; the
// backends in window_system.cpp translate their own events into these.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the BMP structs are read in place");

// Window messages (the `message` argument of a WindowProc).
constexpr uint32_t kMsgEnable = 0x000A;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgContextMenu = 0x007B;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgTimer = 0x0113;
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLButtonDown = 0x0201;
constexpr uint32_t kMsgLButtonUp = 0x0202;
constexpr uint32_t kMsgMouseWheel = 0x020A;

// Mouse-key flags (the wparam of mouse messages, the low half of a wheel's).
constexpr uint32_t kMouseLeftButton = 0x0001;
constexpr uint32_t kMouseRightButton = 0x0002;
constexpr uint32_t kMouseShift = 0x0004;
constexpr uint32_t kMouseControl = 0x0008;
constexpr uint32_t kMouseMiddleButton = 0x0010;

// One wheel notch in the signed high half of a wheel message's wparam.
constexpr int32_t kWheelDelta = 120;

// Virtual keys.
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkPrior = 0x21;
constexpr uint32_t kVkNext = 0x22;
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkInsert = 0x2D;
constexpr uint32_t kVkDelete = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
constexpr uint32_t kVkNumpad0 = 0x60;  // .. kVkNumpad0 + 9
constexpr uint32_t kVkMultiply = 0x6A;
constexpr uint32_t kVkAdd = 0x6B;
constexpr uint32_t kVkSubtract = 0x6D;
constexpr uint32_t kVkDecimal = 0x6E;
constexpr uint32_t kVkDivide = 0x6F;
constexpr uint32_t kVkF1 = 0x70;  // .. kVkF1 + 11
constexpr uint32_t kVkOemSemicolon = 0xBA;
constexpr uint32_t kVkOemPlus = 0xBB;
constexpr uint32_t kVkOemComma = 0xBC;
constexpr uint32_t kVkOemMinus = 0xBD;
constexpr uint32_t kVkOemPeriod = 0xBE;
constexpr uint32_t kVkOemSlash = 0xBF;
constexpr uint32_t kVkOemTilde = 0xC0;
constexpr uint32_t kVkOemOpenBracket = 0xDB;
constexpr uint32_t kVkOemBackslash = 0xDC;
constexpr uint32_t kVkOemCloseBracket = 0xDD;
constexpr uint32_t kVkOemQuote = 0xDE;

// Key data of a keyboard-hook event: repeat count in bits 0-15, scan code in
// 16-23, bit 31 set for a key release.
constexpr uint32_t kKeyDataReleased = 0x80000000u;

// Cursor shapes of CBaseWnd::SetCursorShape; other numbers show the arrow.
enum CursorShape : int32_t {
  kCursorNone = 0,
  kCursorArrow = 1,
  kCursorCross = 2,
  kCursorHand = 3,
  kCursorHelp = 4,
  kCursorIBeam = 5,
  kCursorNo = 6,
  kCursorSizeAll = 7,
  kCursorSizeNeSw = 8,
  kCursorSizeNS = 9,
  kCursorSizeNwSe = 10,
  kCursorSizeWE = 11,
  kCursorWait = 12,
};
constexpr int32_t kCursorShapeCount = 13;

// A rectangle of pixels: left, top, right, bottom (right and bottom outside).
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// BMP file headers, packed and little-endian as stored.
#pragma pack(push, 1)
struct BitmapFileHeader {
  uint16_t Type;  // "BM" = 0x4D42
  uint32_t FileSize;
  uint16_t Reserved1;
  uint16_t Reserved2;
  uint32_t PixelOffset;  // from the start of this header to the pixels
};
struct BitmapInfoHeader {
  uint32_t Size;  // 40
  int32_t Width;
  int32_t Height;  // positive: rows stored bottom-up
  uint16_t Planes;
  uint16_t BitCount;
  uint32_t Compression;  // 0: plain RGB
  uint32_t ImageSize;
  int32_t XPixelsPerMeter;
  int32_t YPixelsPerMeter;
  uint32_t ColorsUsed;
  uint32_t ColorsImportant;
};
struct RgbQuad {
  uint8_t Blue;
  uint8_t Green;
  uint8_t Red;
  uint8_t Reserved;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(RgbQuad) == 4);
constexpr uint16_t kBitmapFileType = 0x4D42;
