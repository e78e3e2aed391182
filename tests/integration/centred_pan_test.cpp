// The pan controls as a listener hears them: a part whose amplifier pan and
// mixer pan sit in the middle (the start values, 64 of 0-128) sounds equally
// loud on both channels; the ends put it on one side only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/master_record.h"
#include "factory/audition.h"
#include "platform/temp_folder.h"
#include "programs/program.h"

namespace {

struct PanCase {
  float AmpPan;    // program value 0-128
  float MixerPan;  // part mixer value 0-128
  double LeftDb;   // expected level of each channel against the centred one
  double RightDb;
};

double ChannelDb(const std::vector<float>& channel, int from) {
  double sum = 0;
  for (size_t i = static_cast<size_t>(from); i < channel.size(); ++i) sum += static_cast<double>(channel[i]) * channel[i];
  return 10.0 * std::log10(sum / static_cast<double>(channel.size() - from) + 1e-30);
}

audition::Take PlayCentredProgram(float ampPan, float mixerPan) {
  CTempFolder empty;
  audition::CPlayer player((empty.Path() + "/").c_str());
  CVSTSynthKIVO& synth = player.Instrument();
  float* program = synth.GetProgramStore().GetPartProgram(0)->Values;
  program[16] = 100;  // Filter 1 open
  program[21] = ampPan;
  synth.LoadPartProgram(0);
  synth.GetParameterInterface().SetPartMixerParameter(PartMixer::kPan, 0, mixerPan / 128.0f);
  const int frames = audition::kRate / 2;
  return player.Play({{0, 57, 100}, {frames, 57, 0}}, frames, 0);
}

// The start values: both channels carry the same samples, but for the 1e-7
// that every engine value carries (a millionth of a decibel).
TEST(CentredPan, ACentredPartGivesEqualChannels) {
  const audition::Take take = PlayCentredProgram(64, 64);
  double difference = 0, level = 0;
  for (size_t i = 0; i < take.Left.size(); ++i) {
    difference = std::max(difference, static_cast<double>(std::fabs(take.Left[i] - take.Right[i])));
    level = std::max(level, static_cast<double>(std::fabs(take.Left[i])));
  }
  ASSERT_GT(level, 0.01) << "the note sounds";
  EXPECT_LE(difference, level * 1e-5) << "right " << ChannelDb(take.Right, 4096) - ChannelDb(take.Left, 4096)
                                     << " dB against left";
}

// Linear pan law: the middle gives each side half the amplitude of an end.
TEST(CentredPan, EachPanControlMovesThePartBetweenTheSides) {
  const audition::Take centre = PlayCentredProgram(64, 64);
  const double reference = ChannelDb(centre.Left, 4096);
  const PanCase cases[] = {
      {0, 64, 20 * std::log10(2.0), -200},    // amplifier pan hard left
      {128, 64, -200, 20 * std::log10(2.0)},  // hard right
      {64, 0, 20 * std::log10(2.0), -200},    // mixer pan hard left
      {64, 128, -200, 20 * std::log10(2.0)},
      {32, 64, 20 * std::log10(1.5), 20 * std::log10(0.5)},  // a quarter of the way left
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "amp pan " << c.AmpPan << ", mixer pan " << c.MixerPan);
    const audition::Take take = PlayCentredProgram(c.AmpPan, c.MixerPan);
    const double left = ChannelDb(take.Left, 4096) - reference, right = ChannelDb(take.Right, 4096) - reference;
    if (c.LeftDb < -100) EXPECT_LT(left, -100.0); else EXPECT_NEAR(left, c.LeftDb, 0.05);
    if (c.RightDb < -100) EXPECT_LT(right, -100.0); else EXPECT_NEAR(right, c.RightDb, 0.05);
  }
}

}  // namespace
