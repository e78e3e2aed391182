/*
 * Checks the values in the shared constants object without calling any build step first, so they
 * must be in place before the tests run.
 */
#include "engine/tables/constants.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Constants, AreCompleteAtLoad) {
  // Powers of two the DSP code scales by.
  EXPECT_FLOAT_EQ(gConstants.RandomScale, std::ldexp(1.0f, -31));
  EXPECT_FLOAT_EQ(gConstants.InvScale4096, std::ldexp(1.0f, -12));
  EXPECT_FLOAT_EQ(gConstants.InvScale65536, std::ldexp(1.0f, -16));
  EXPECT_FLOAT_EQ(gConstants.InvScale2Pow24, std::ldexp(1.0f, -24));
  // 2^24 and 2^23 are held exactly in a float, so they are compared for equality; the decimal
  // constants are allowed a few units of rounding.
  EXPECT_EQ(gConstants.PhaseHalfCycle, 16777216.0f);
  EXPECT_EQ(gConstants.Scale2Pow23, 8388608.0f);
  EXPECT_FLOAT_EQ(gConstants.Semitone * gConstants.SemitonesPerUnit, 1.0f);
  EXPECT_FLOAT_EQ(gConstants.SpectrumOctaveDown, -1.0f / 16.0f);  // one octave in the pitch unit
  EXPECT_FLOAT_EQ(gConstants.SmoothingFactor, 0.15f);
  EXPECT_FLOAT_EQ(gConstants.PinkGain[5], 0.255784f);
  EXPECT_FLOAT_EQ(gConstants.PinkPole[0], 0.997f);
  EXPECT_FLOAT_EQ(gConstants.SpectrumWeight[3], 1.05f);
  EXPECT_FLOAT_EQ(gConstants.SpectrumDetune[3], -1.01f);
  EXPECT_FLOAT_EQ(gConstants.SpectrumChordA[2], 0.036458313f);
  EXPECT_FLOAT_EQ(gConstants.SpectrumChordB[1], 0.015624991f);
  EXPECT_FLOAT_EQ(gConstants.FmIndexScale, 5.093066f);
}
