// CUnifiedDC: the editor's software drawing surface. A 24-bit back buffer
// that every widget draws into, a front buffer holding the colour-scheme
// transformed copy that is shown, and the primitives: colours, anti-aliased
// lines, points and dots, rectangles and frames, pie sectors, blits of skin
// bitmaps, bitmap-font text, background restoring and presenting.
//
// Coordinates: x right, y down from the top-left pixel. Colours are
// 0x00BBGGRR (red in the low byte). Clipping: single-pixel plotting keeps
// left <= x <= right, top <= y <= bottom of the clip rectangle (inclusive);
// area operations cover left <= x < right, top <= y < bottom.
#pragma once

#include <cstdint>

#include "gui/base_wnd.h"
#include "gui/draw/gl_bitmap.h"
#include "gui/draw/gl_font.h"

enum BlitMode : int32_t {
  kBlitCopy = 0,
  kBlitAnd = 1,
  kBlitOr = 2,
  kBlitXor = 3,
  kBlitMask = 10,
  kBlitMaskOnBack = 11,
  kBlitBlend = 20,
  kBlitTint = 21,
};

enum TextFlags : int32_t {
  kTextCenter = 0x01,
  kTextRight = 0x02,
  kTextTransparent = 0x04,
  kTextShadow = 0x08,
  kTextShadowUp = 0x10,
  kTextRestore = 0x20,
};

// Whether a colour scheme number is one of the 17 the colour menu offers.
bool IsKnownColorScheme(int32_t scheme);
// The transform of one colour scheme on one (R, G, B) value; an unknown
// scheme leaves the colour as it is.
void TransformColor(int32_t scheme, const uint8_t rgb[3], uint8_t out[3]);

// What a text is drawn over, told before its glyphs reach the back buffer
// (the editor's tests measure the contrast of every text against the pixels
// beneath it and whether it was cut to fit).
struct TextDrawn {
  const char* Text;     // the text drawn (after any cut)
  Rect Area;            // the pixels its glyphs cover
  int32_t Color;        // 0x00BBGGRR
  bool Transparent;     // drawn over the pixels beneath; else on BackColor
  int32_t BackColor;
  bool Cut;             // characters were dropped to fit a maximum width
};
class ITextObserver {
 public:
  virtual ~ITextObserver() = default;
  virtual void OnText(const CUnifiedDC& surface, const TextDrawn& text) = 0;
};

class CUnifiedDC {
 public:
  CUnifiedDC();
  virtual ~CUnifiedDC();
  CUnifiedDC(const CUnifiedDC&) = delete;
  CUnifiedDC& operator=(const CUnifiedDC&) = delete;

  // Back and front buffer of the window's client size, shown in the window.
  void AttachWindow(CBaseWnd* window, int32_t bits);
  // An offscreen surface with a back buffer only, cleared to black.
  bool CreateSurface(int32_t width, int32_t height, int32_t bits);
  void ReleaseBuffers();
  CBaseWnd* GetWindow() const { return Window; }

  void SetBackground(CGLBitmap* image);
  CGLBitmap* GetBackground() const { return Background; }
  int32_t SetTextBackColor(int32_t color);
  int32_t SetColor(int32_t color);
  int32_t SetShadowColor(int32_t color);
  int32_t GetColor() const { return Color; }
  int32_t GetTextBackColor() const { return TextBackColor; }
  // Stores the scheme and writes it to the user settings; returns the previous one.
  int32_t SetColorScheme(int32_t scheme);
  int32_t GetColorScheme() const { return ColorScheme; }
  void SetCursorShape(int32_t shape);
  void MoveTo(float x, float y);

  void PlotPoint(int32_t x, int32_t y, float coverage);
  void PlotDot(float x, float y);
  void LineTo(float x, float y);
  void FrameRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void FillRectangle(const Rect& rectangle, float opacity);
  void DrawVerticalBar(int32_t x, int32_t y, int32_t height, bool ramp, float range);
  void DrawDottedArc(float start, float end, float step, int32_t cx, int32_t cy, float radius);
  void DrawPie(float start, float end, float step, int32_t cx, int32_t cy, float radius, float opacity);
  void Blit(int32_t mode, const Rect& destination, const CGLBitmap* source, int32_t sourceX, int32_t sourceY,
            float opacity, CGLBitmap* target = nullptr);
  void BlitAlpha(const Rect& destination, const CGLBitmap* source, int32_t sourceX, int32_t sourceY, float opacity);
  void BlitTinted(const Rect& destination, const CGLBitmap* shading, const CGLBitmap* transparency, int32_t sourceX,
                  int32_t sourceY);
  Rect DrawString(int32_t x, int32_t y, const char* text, int32_t flags, int32_t spacing, int32_t maximumWidth);
  Rect DrawEditString(int32_t x, int32_t y, const char* text, int32_t caret, int32_t flags, int32_t spacing);

  void CopyFromBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, CGLBitmap* target);
  void RestoreBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pageMask,
                         CGLBitmap* target, bool inDialog);
  void RestoreDialogBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, CGLBitmap* target);
  Rect RestoreAll();

  void Present(CBaseWnd* window, int32_t left, int32_t top, int32_t right, int32_t bottom);
  void PresentAll(CBaseWnd* window);

  CGLFont& GetFont() { return Font; }
  CGLBitmap& GetBackBuffer() { return Back; }
  CGLBitmap& GetFrontBuffer() { return Front; }
  int32_t GetWidth() const { return Width; }
  int32_t GetHeight() const { return Height; }

  // The clip rectangle; GUIHead and the editors set it around what they draw.
  int32_t ClipLeft = 0, ClipTop = 0, ClipRight = 10000, ClipBottom = 10000;
  // The open dialog's panel and its origin, set by the view controller.
  CGLBitmap* DialogImage = nullptr;
  int32_t DialogX = 0, DialogY = 0;
  // Told of every text drawn (not owned; none outside the tests).
  ITextObserver* TextObserver = nullptr;
  const CGLBitmap& GetBackBuffer() const { return Back; }

 private:
  // Combines source rows into the target in a mode with explicit C and K.
  void BlitWith(int32_t mode, const Rect& destination, const CGLBitmap* source, int32_t sourceX, int32_t sourceY,
                float opacity, CGLBitmap* target, const uint8_t color[3], const uint8_t back[3]);
  // Clips a blit to the clip rectangle, the source's size and the target's
  // size; false when nothing is left.
  bool ClipBlitRect(Rect* r, int32_t* sourceX, int32_t* sourceY, int32_t sourceWidth, int32_t sourceHeight,
                    const CGLBitmap& target) const;
  void ApplyColorScheme(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Plots at float coordinates when they lie within int range.
  void PlotAt(double x, double y, float coverage);
  Rect DrawText(int32_t x, int32_t y, const char* text, int32_t flags, bool edit, int32_t caret, bool cut = false);

  CGLFont Font;
  CBaseWnd* Window = nullptr;
  CGLBitmap Back;
  CGLBitmap Front;
  CGLBitmap* Background = nullptr;
  int32_t Bits = 24;
  int32_t Width = 0, Height = 0, Stride = 0;
  int32_t TextBackColor = 0x000000, Color = 0xFFFFFF, ShadowColor = 0x000000;
  // Channel bytes in pixel order: blue, green, red.
  uint8_t TextBackBytes[3] = {0, 0, 0}, ColorBytes[3] = {255, 255, 255}, ShadowBytes[3] = {0, 0, 0};
  int32_t ColorScheme = 0;
  int32_t Cursor = 1;
  float PenX = 0, PenY = 0;
};
