// The FM template as a person tries it: one note held, with and without a
// tremolo from an LFO on the volume. Its pitch is the played one and its
// power lies in the audible range, not in a sub-audio drone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "factory/audition.h"
#include "programs/program.h"

namespace {

constexpr int kFmTemplate = 3;

int LoudestBand(const audition::Measures& m) {
  int best = 0;
  for (int b = 1; b < audition::kBands; ++b)
    if (m.Bands[b] > m.Bands[best]) best = b;
  return best;
}

struct TremoloCase {
  float Amount;  // slot amount, 64 = none
  int PreviousProgram;  // what the part played before (bank program 0-127)
};

class FmTemplate : public ::testing::TestWithParam<TremoloCase> {};

TEST_P(FmTemplate, PlaysThePlayedPitchWithOrWithoutTremolo) {
  const TremoloCase& c = GetParam();
  audition::CPlayer player(KIVO_FACTORY_DATA_DIR);
  player.Select(c.PreviousProgram);
  player.Select(-1 - kFmTemplate);
  CVSTSynthKIVO& synth = player.Instrument();
  float* v = synth.GetProgramStore().GetPartProgram(0)->Values;
  v[70] = 9;          // slot 6: LFO 1
  v[90] = 22;         // to the volume
  v[41] = c.Amount;
  v[214] = 127;       // LFO 1 at full level
  v[215] = 40;        // a few cycles a second
  synth.LoadPartProgram(0);
  const int key = 57;  // A3, 220 Hz: band 9 (third octaves from 25 Hz: 200 Hz)
  const audition::Take take = player.Play({{0, key, 100}, {audition::kRate, key, 0}}, audition::kRate * 5 / 4);
  const audition::Measures m = audition::Measure(take, 4096, audition::kRate);
  ASSERT_TRUE(m.Finite);
  EXPECT_EQ(LoudestBand(m), 9) << "the fundamental is not the loudest band";
  EXPECT_GT(audition::MedianFrequency(m), 150.0);
  EXPECT_LT(m.Bands[1], m.Bands[9] - 40.0) << "sub-audio drone";
}

// Amount 40 lowers the volume with the LFO, 88 raises it; before the template
// the part played one of two bank programs.
INSTANTIATE_TEST_SUITE_P(Tremolo, FmTemplate,
                         ::testing::Values(TremoloCase{64, 0}, TremoloCase{40, 0}, TremoloCase{88, 0},
                                           TremoloCase{40, 16}));

}  // namespace
