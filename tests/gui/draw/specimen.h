// The specimen sheet: every skin image, font 0 in all four bands, text in
// every flag, and every primitive and blit mode, drawn onto a 960 x 650
// surface. The golden test, the allocation count and the X11 test draw it.
#pragma once

#include <cmath>
#include <cstdio>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"

namespace pixels {

// A 24-bit source for the blit modes: a diagonal ramp of colours.
inline void MakeRampSource(CGLBitmap* ramp) {
  ramp->Create(40, 24, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      uint8_t* p = ramp->PixelAddress(x, y);
      p[0] = static_cast<uint8_t>(x * 6);
      p[1] = static_cast<uint8_t>(y * 10);
      p[2] = static_cast<uint8_t>(255 - x * 3 - y * 4);
    }
}

// Number of DrawPie calls in DrawSpecimen (each makes one mask surface).
constexpr int32_t kSpecimenPies = 4;

inline void DrawSpecimen(CUnifiedDC& dc, const CGLBitmap& ramp) {
  CGLBitmapCache cache;
  dc.ClipLeft = 0;
  dc.ClipTop = 0;
  dc.ClipRight = 10000;
  dc.ClipBottom = 10000;
  dc.SetColor(0x28241F);
  dc.FillRectangle({0, 0, dc.GetWidth(), dc.GetHeight()}, 1.0f);

  // Knob frames in the value colour, every eighth, and a frame in the modulation colour.
  dc.SetColor(0x3AA3F2);
  for (int32_t k = 0; k < 16; ++k)
    dc.BlitTinted({8 + k * 36, 8, 40 + k * 36, 40}, cache.GetKnobShading(), cache.GetKnobMask(), (k * 127 / 15) * 32,
                  0);
  dc.SetColor(0xD9C13F);
  dc.BlitTinted({584, 8, 616, 40}, cache.GetKnobShading(), cache.GetKnobMask(), 64 * 32, 0);
  // The shading strip itself as an intensity (8-bit copy) and the balls.
  dc.SetColor(0xFFFFFF);
  dc.Blit(kBlitCopy, {624, 8, 952, 40}, cache.GetKnobShading(), 0, 0, 1.0f);
  for (int32_t j = 0; j < 16; ++j)
    dc.BlitAlpha({8 + j * 20, 48, 24 + j * 20, 64}, cache.GetBallImage(j % 4, j / 4), 0, 0, j < 8 ? 0.0f : 0.5f);

  // Keys: one octave in every state.
  const int32_t whiteKeys[7] = {60, 62, 64, 65, 67, 69, 71};
  for (int32_t state = 0; state < 3; ++state)
    for (int32_t i = 0; i < 7; ++i)
      dc.Blit(kBlitCopy, {336 + state * 80 + i * 10, 48, 346 + state * 80 + i * 10, 107},
              cache.GetKeyImage(whiteKeys[i], state), 0, 0, 1.0f);
  for (int32_t state = 0; state < 2; ++state)
    dc.Blit(kBlitCopy, {582 + state * 10, 48, 588 + state * 10, 86}, cache.GetKeyImage(61, state), 0, 0, 1.0f);

  // The small images in a row.
  const CGLBitmap* small[] = {
      cache.GetSubmenuArrow(),      cache.GetCheckMark(),          cache.GetRedSquareImage(),
      cache.GetYellowSquareImage(), cache.GetGreySquareImage(),    cache.GetSkinImage(kResSpare),
      cache.GetRightTriangleImage(), cache.GetLeftTriangleImage(), cache.GetDoubleTriangleImage(),
      cache.GetArrowImage(false, false), cache.GetArrowImage(false, true), cache.GetArrowImage(true, false),
      cache.GetArrowImage(true, true), cache.GetUpDownImage(false, false), cache.GetUpDownImage(true, false),
  };
  int32_t x = 616;
  for (const CGLBitmap* b : small) {
    dc.Blit(kBlitCopy, {x, 48, x + b->GetWidth(), 48 + b->GetHeight()}, b, 0, 0, 1.0f);
    x += b->GetWidth() + 4;
  }
  for (int32_t i = 0; i < 8; ++i) {
    dc.Blit(kBlitCopy, {8 + i * 16, 72, 22 + i * 16, 83}, cache.GetLetterImage(i), 0, 0, 1.0f);
    dc.Blit(kBlitCopy, {8 + i * 16, 86, 22 + i * 16, 97}, cache.GetLetterImageLit(i), 0, 0, 1.0f);
  }
  for (int32_t i = 0; i < 4; ++i) {
    dc.Blit(kBlitCopy, {140 + i * 16, 72, 154 + i * 16, 83}, cache.GetDigitImage(i), 0, 0, 1.0f);
    dc.Blit(kBlitCopy, {140 + i * 16, 86, 154 + i * 16, 97}, cache.GetDigitImageLit(i), 0, 0, 1.0f);
  }
  for (int32_t g = 0; g < 4; ++g)
    for (int32_t v = 0; v < 3; ++v) {
      const CGLBitmap* bar = cache.GetBarImage(g, v);
      const int32_t bx = 616 + v * 34, by = 72 + g * 24;
      dc.Blit(kBlitCopy, {bx, by, bx + bar->GetWidth(), by + bar->GetHeight()}, bar, 0, 0, 1.0f);
    }
  dc.SetColor(0x3AA3F2);
  dc.BlitTinted({730, 72, 736, 78}, cache.GetPointShade(true), cache.GetPointMask(true), 0, 0);
  dc.BlitTinted({740, 72, 748, 80}, cache.GetPointShade(false), cache.GetPointMask(false), 0, 0);

  // Font 0's strip: all four bands.
  dc.Blit(kBlitCopy, {5, 176, 955, 216}, cache.GetFontBitmap(0), 0, 0, 1.0f);

  // Text in every flag.
  dc.SetColor(0xECE8E6);
  dc.SetTextBackColor(0x45403A);
  dc.SetShadowColor(0x000000);
  dc.DrawString(8, 224, "Text on its background: The quick brown fox jumps over the lazy dog 0123456789", 0, 2, 0);
  dc.DrawString(8, 240, "Transparent, shadow: Cutoff 12.5 kHz  Resonance 40 %", kTextTransparent | kTextShadow, 2, 0);
  dc.DrawString(8, 256, "Shadow up and wider spacing", kTextTransparent | kTextShadowUp, 4, 0);
  dc.DrawString(480, 272, "Centred on x = 480", kTextCenter | kTextTransparent, 2, 0);
  dc.DrawString(952, 288, "Right-aligned on the edge", kTextRight | kTextTransparent, 2, 0);
  dc.DrawString(8, 288, "Cut to 60 pixels: a long name", 0, 2, 60);
  dc.DrawEditString(8, 304, "Edit field", 4, kTextTransparent, 2);
  char quarter[8];
  for (int32_t i = 0; i < 8; ++i) {
    std::snprintf(quarter, sizeof(quarter), "%d", i);
    dc.DrawString(300 + i * 9, 304, "|", kTextTransparent, 2 + i, 0);  // quarter-pixel steps
  }

  // Primitives: lines in a fan, dots, arcs, pies, frames, fills, bars.
  dc.SetColor(0xE6E8EC);
  for (int32_t i = 0; i < 24; ++i) {
    const float a = i * 3.14159265f / 12;
    dc.MoveTo(80.0f, 400.0f);
    dc.LineTo(80.0f + 60 * std::sin(a), 400.0f + 60 * std::cos(a));
  }
  for (int32_t i = 0; i < 10; ++i) dc.PlotDot(160.0f + i * 6.3f, 350.0f + i * 0.37f);
  dc.DrawDottedArc(0.0f, 4.712389f, 0.15f, 230, 400, 40.0f);
  dc.SetColor(0x3AA3F2);
  dc.DrawPie(0.0f, 4.2f, 0.05f, 330, 400, 40.0f, 1.0f);
  dc.DrawPie(1.0f, 2.5f, 0.05f, 420, 400, 30.0f, 0.5f);
  dc.SetColor(0xD9C13F);
  dc.DrawPie(0.0f, 3.1415927f, 0.05f, 500, 400, 25.0f, 1.0f);
  dc.DrawPie(4.0f, 6.0f, 0.05f, 570, 400, 20.5f, 0.8f);
  dc.SetColor(0xFFFFFF);
  dc.FrameRectangle(620, 350, 700, 450);
  for (int32_t i = 0; i < 5; ++i) {
    dc.SetColor(0x3FC16C);
    dc.FillRectangle({710 + i * 20, 350, 728 + i * 20, 450}, 0.2f * (i + 1));
  }
  dc.SetColor(0x3CD0EE);
  for (int32_t i = 0; i < 40; ++i) dc.DrawVerticalBar(820 + i * 3, 450, 10 + i * 2, true, 0);
  dc.SetColor(0x3F4BE0);
  for (int32_t i = 0; i < 10; ++i) dc.DrawVerticalBar(820 + i * 3, 460, -20, i % 2 == 0, 50.0f);

  // Blit modes over a striped ground: copy, and, or, xor, mask, mask on
  // back, blend at 0.5, tint at 0.75; clipped at a moved clip rectangle.
  for (int32_t i = 0; i < 20; ++i) {
    dc.SetColor(i % 2 ? 0x707070 : 0xA0A0A0);
    dc.FillRectangle({8, 480 + i * 4, 952, 484 + i * 4}, 1.0f);
  }
  const int32_t modes[] = {kBlitCopy, kBlitAnd, kBlitOr, kBlitXor, kBlitMask, kBlitMaskOnBack, kBlitBlend, kBlitTint};
  dc.SetColor(0x3AA3F2);
  dc.SetTextBackColor(0x202020);
  for (int32_t i = 0; i < 8; ++i) {
    dc.Blit(modes[i], {16 + i * 56, 488, 56 + i * 56, 512}, &ramp, 0, 0, i == 6 ? 0.5f : 0.75f);
    dc.Blit(modes[i], {16 + i * 56, 520, 56 + i * 56, 544}, &ramp, 0, 0, 1.0f);
  }
  dc.ClipLeft = 480;
  dc.ClipTop = 500;
  dc.ClipRight = 540;
  dc.ClipBottom = 540;
  dc.Blit(kBlitCopy, {470, 490, 560, 560}, &ramp, 0, 0, 1.0f);
  dc.ClipLeft = 0;
  dc.ClipTop = 0;
  dc.ClipRight = 10000;
  dc.ClipBottom = 10000;
  dc.SetColor(0xFFFFFF);
  dc.DrawString(8, 600, "specimen: skin, font bands, text flags, primitives, blit modes 0 1 2 3 10 11 20 21", 0, 2, 0);
}

}  // namespace pixels
