// Numeric constants that the engine's DSP code takes as operands, in one
// record. Complete when the module loads (constant initialisation) and never
// written: every instance reads the same record.
#pragma once

#include "engine/dsp_constants.h"

// Every default initialiser must stay a constant expression: one that needs a run-time call would
// stop the constinit definition of gConstants from compiling.
class CConstants {
 public:
  constexpr CConstants() = default;
  constexpr virtual ~CConstants() = default;

  float AntiDenormal = kAntiDenormal;
  float TrackScale = 1.6f;
  float Tenth = 0.1f;
  float Tiny = 1e-13f;
  float Zero = 0.0f;
  float One = 1.0f;
  float Half = 0.5f;
  float Quarter = 0.25f;
  // Three digits, not the float nearest to 1/3, so putting 1.0f / 3.0f here changes results.
  float Third = 0.333f;
  float MinusOne = -1.0f;
  float Two = 2.0f;
  float Four = 4.0f;
  float MinusTwo = -2.0f;
  float Scale512 = 512.0f;
  float Scale1024 = 1024.0f;
  float Scale2048 = 2048.0f;
  float Scale4096 = 4096.0f;
  float Scale16384 = 16384.0f;
  float RandomScale = 4.656613e-10f;  // 2^-31
  float Sixteenth = 0.0625f;
  float InvScale4096 = 0.00024414062f;  // 2^-12
  float Scale65536 = 65536.0f;
  float InvScale65536 = 1.5258789e-05f;  // 2^-16
  float Hundredth = 0.01f;
  float SmoothFloor = 1e-05f;
  float Scale256 = 256.0f;
  float TwentyFourth = 0.041666668f;
  float MinusHalf = -0.5f;
  float SpreadLimit = 0.99f;
  float FmIndexScale = 5.093066f;
  float Scale2047 = 2047.0f;
  float Scale128 = 128.0f;
  float Scale32768 = 32768.0f;
  float PhaseHalfCycle = 16777216.0f;  // 2^24
  float Scale2Pow23 = 8388608.0f;      // 2^23
  float SpectrumOffset = 0.4375f;
  float SpectrumZero = 0.0f;
  // An octave is 1/16 on this scale, that is 12 semitones of 1/192 each; two octaves are therefore
  // -0.125 and four are -0.25.
  float SpectrumOctaveDown = -0.0625f;
  float SpectrumTwoOctavesDown = -0.125f;
  // Equals -log2(3) / 16, the shift that divides a frequency by 3.
  float SpectrumPartialA = -0.099060155f;
  float SpectrumFourOctavesDown = -0.25f;
  // Equals -log2(5) / 16, the shift that divides a frequency by 5.
  float SpectrumPartialB = -0.1451205f;
  float Micro = 1e-06f;
  float PinkGain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
  float PinkPole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
  float SpectrumWeight[6] = {1.0f, 0.91f, 0.87f, 1.05f, 0.95f, 0.97f};
  float SmoothingFactor = 0.15f;
  float InvScale2Pow24 = 5.9604645e-08f;  // 2^-24
  float SemitonesPerUnit = 192.0f;
  float Semitone = 0.005208333f;  // 1/192
  float SpectrumDetune[6] = {0.51f, -0.51f, 0.0f, -1.01f, 0.71f, 0.3f};
  // Offsets of 0, 4 and 7 semitones (4/192 and 7/192), a major triad. SpectrumChordB has 3
  // semitones in the middle, which makes it minor.
  float SpectrumChordA[3] = {0.0f, 0.02083332f, 0.036458313f};
  float SpectrumChordB[3] = {0.0f, 0.015624991f, 0.036458313f};
};

extern const CConstants gConstants;
