// The part parameter catalogue: every id in exactly one row, the names and
// conversions its readers take from it.
#include <gtest/gtest.h>

#include <string>

#include "params/parameter_catalogue.h"

namespace {

namespace P = PartParam;
using C = PartConversion;

// The id range is walked and each row is checked by its own layout: the distance from First must
// be a multiple of Stride, and that many strides must stay below Count. A row with First 100,
// Stride 4 and Count 3 would hold 100, 104 and 108, but not 102 or 112.
TEST(ParameterCatalogue, EveryIdLiesInExactlyOneRowThatHoldsIt) {
  for (int32_t id = 0; id < P::kPartParameterIds; ++id) {
    const PartParameterRow* row = FindPartParameterRow(id);
    ASSERT_NE(row, nullptr) << id;
    // A negative distance must stop the test here, because C++ gives -4 % 4 == 0 and -1 is below
    // any positive Count, so the two checks after it would accept an id in front of the row.
    const int32_t offset = id - row->First;
    ASSERT_GE(offset, 0) << id;
    EXPECT_EQ(offset % row->Stride, 0) << id;
    EXPECT_LT(offset / row->Stride, row->Count) << id;
  }
  EXPECT_EQ(FindPartParameterRow(-1), nullptr);
  EXPECT_EQ(FindPartParameterRow(P::kPartParameterIds), nullptr);
}

// The id helpers count from zero and the names from one, so ModAmount(19) reads "MdAmnt20" and
// Lfo(3, ...) reads "LFO4".
TEST(ParameterCatalogue, NamesSayWhatAnIdIs) {
  struct Case {
    int32_t Id;
    const char* Name;
  };
  const Case cases[] = {
      {P::kOsc1WaveMod, "Osc1 WM"},          {P::kFormantLevel3, "FF Level3"},
      {P::ModAmount(19), "MdAmnt20"},        {P::Eg(2, P::kEgSustain), "EG3 Sustain"},
      {P::Lfo(3, P::kLfoLevel), "LFO4 Level"}, {P::k8DTargetFirst + 3, "8D Y2"},
      {P::kMegOwnTiming + 8, "MEG3 Points"},  {P::Assignment(63, P::kAssignmentAmount), "8D Asgn64 Amount"},
      {P::kMegTimes + 2, "MEG1 Time 3"},      {P::kMegLevels + 2 * P::kMegStride, "MEG3 Level 1"},
      {P::CustomWaveLast(2), "Osc3 Wave Pt 80"}, {P::kMegOwnTimes + 64, "MEG3 Time 1"},
  };
  for (const Case& c : cases) {
    char text[32];
    FormatPartParameterName(c.Id, text, sizeof(text));
    EXPECT_STREQ(text, c.Name) << c.Id;
  }
  // The buffer starts with a text so that the empty result has to come from the call.
  char text[8] = "x";
  FormatPartParameterName(P::kPartParameterIds, text, sizeof(text));
  EXPECT_STREQ(text, "");
  // Eight bytes leave room for seven characters and the terminating zero.
  FormatPartParameterName(P::kMegTimes + 63, text, sizeof(text));  // cut to the buffer
  EXPECT_EQ(std::string(text), "MEG1 Ti");
}

// An id without a row, here -1, falls back to kStoreOnly. Relatives can differ: the FM index of
// oscillator 1 is only stored, while that of oscillator 2 has a conversion.
TEST(ParameterCatalogue, ConversionsOfSoundParametersOnly) {
  struct Case {
    int32_t Id;
    PartConversion Kind;
  };
  const Case cases[] = {
      {P::kSynthType, C::kStoreOnly},       {P::kOsc1WaveMod, C::kWaveModulation},
      {P::kOsc1FmIndex, C::kStoreOnly},     {P::kOsc2FmIndex, C::kTargetUnit},
      {P::kAmpVolume, C::kAmpVolume},       {P::kOsc3Pulse, C::kStoreOnly},
      {P::kFilter1Stage2Input, C::kStoreOnly}, {P::Lfo(2, P::kLfoLevel), C::kStoreOnly},
      {P::kVoices, C::kVoices},             {P::kMegOwnTiming + 17, C::kDirectValue},
      {P::kDualEffect, C::kIntegerStored},  {P::kPeakFirst, C::kStoreOnly},
      {P::kMegTimes, C::kStoreOnly},        {-1, C::kStoreOnly},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPartConversion(c.Id), c.Kind) << c.Id;
}

TEST(ParameterCatalogue, HostRangesWhereTheRegistryRangeDoesNotHoldTheValues) {
  HostValueRange range{};
  ASSERT_TRUE(FindHostRangeOverride(P::kMegCount, range));
  EXPECT_EQ(range.Low, 3.0f);
  EXPECT_EQ(range.High, 64.0f);
  ASSERT_TRUE(FindHostRangeOverride(P::Assignment(5, P::kAssignmentAmount), range));
  EXPECT_EQ(range.Low, -63.0f);
  EXPECT_EQ(range.High, 63.0f);
  EXPECT_TRUE(range.Stepped);
  EXPECT_FALSE(FindHostRangeOverride(P::kAmpVolume, range));
  // The range still holds the -63 to 63 written above. A true result is therefore accepted only if
  // the call replaced Low with a value that is not negative.
  EXPECT_FALSE(FindHostRangeOverride(P::Assignment(5, P::kAssignmentAmount) + 1, range) &&
               range.Low < 0.0f);  // the next record's axis
}

}  // namespace
