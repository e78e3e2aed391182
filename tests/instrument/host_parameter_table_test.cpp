// The host's parameter interface over every one of its 1024 indexes: a name,
// a value in 0..1, a value set reads back as itself or its nearest step, and
// setting back what was read changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instrument/vst_synth_kivo.h"

namespace {

std::unique_ptr<CVSTSynthKIVO> MakeSynth() { return std::make_unique<CVSTSynthKIVO>(NullHostCallback); }

int32_t IdOf(CVSTSynthKIVO& synth, int index) {
  return index < kAutomationSize ? synth.GetParameterInterface().GetAutomationId(index) : index;
}

// Read-back error allowed for a value set on index: half a step of a stepped
// range, otherwise float rounding.
double Tolerance(CVSTSynthKIVO& synth, int index) {
  const HostValueRange range = synth.GetParameterInterface().GetHostRange(IdOf(synth, index));
  const double span = static_cast<double>(range.High) - range.Low;
  if (span <= 0.0) return 1.0;  // a parameter that holds one value only
  return range.Stepped ? 0.5 / span + 1e-6 : 1e-5;
}

TEST(HostParameterTable, EveryIndexHasItsOwnReadableName) {
  auto synth = MakeSynth();
  std::set<std::string> names;
  for (int index = 0; index < kInstrumentParameters; ++index) {
    char text[kParameterNameSize + 1] = {};
    synth->getParameterName(index, text);
    const std::string name = text;
    EXPECT_FALSE(name.empty()) << index;
    EXPECT_LT(name.size(), static_cast<size_t>(kParameterNameSize)) << index;
    for (char c : name) EXPECT_TRUE(c >= ' ' && c <= '~') << index << " '" << name << "'";
    EXPECT_TRUE(names.insert(name).second) << index << " repeats '" << name << "'";
  }
}

TEST(HostParameterTable, ArrayValuesAreNamedByWhatTheyAre) {
  auto synth = MakeSynth();
  struct Case {
    int Index;
    const char* Name;
  };
  // Indexes 512 and above are the ids of the same number.
  const Case cases[] = {{512, "8D Asgn25 Axis"}, {515, "8D Asgn25 Amount"}, {700, "Spare 29"},
                        {768, "Spectrum A 1"},   {1023, "Spectrum B 128"}};
  for (const Case& c : cases) {
    char text[kParameterNameSize + 1] = {};
    synth->getParameterName(c.Index, text);
    EXPECT_STREQ(text, c.Name) << c.Index;
  }
  // Named automation parameters keep their names.
  const int32_t wave = synth->GetParameterInterface().GetAutomationIndex(155);
  char text[kParameterNameSize + 1] = {};
  synth->getParameterName(wave, text);
  EXPECT_STREQ(text, "Osc1 Wave");
}

TEST(HostParameterTable, EveryIndexReadsInTheUnitRangeAndSettingItBackChangesNothing) {
  auto synth = MakeSynth();
  const float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
  std::vector<float> before(program, program + kPartParameterCount);
  for (int index = 0; index < kInstrumentParameters; ++index) {
    const float read = synth->getParameter(index);
    ASSERT_TRUE(std::isfinite(read)) << index;
    ASSERT_GE(read, 0.0f) << index;
    ASSERT_LE(read, 1.0f) << index;
    synth->setParameter(index, read);
    for (int id = 0; id < kPartParameterCount; ++id)
      ASSERT_EQ(std::memcmp(&program[id], &before[id], sizeof(float)), 0)
          << "setting index " << index << " back to " << read << " changed id " << id;
  }
}

TEST(HostParameterTable, AValueSetReadsBackAsItselfOrItsNearestStep) {
  const float values[] = {0.0f, 0.37f, 0.5f, 0.81f, 1.0f};
  auto synth = MakeSynth();
  for (float value : values) {
    for (int index = 0; index < kInstrumentParameters; ++index) {
      synth->setParameter(index, value);
      const float read = synth->getParameter(index);
      EXPECT_NEAR(read, value, Tolerance(*synth, index)) << "index " << index << " id " << IdOf(*synth, index);
      // And a second write of the value read changes nothing.
      synth->setParameter(index, read);
      EXPECT_EQ(synth->getParameter(index), read) << index;
    }
  }
}

TEST(HostParameterTable, ListsAndWholeNumbersSpanTheirOwnSteps) {
  auto synth = MakeSynth();
  CPIBase& pi = synth->GetParameterInterface();
  const float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
  // Osc 1 wave at 1.0 is the last wave of its list; Amp Reduce 0.37 of 15
  // steps is step 6 (0.4).
  const int wave = pi.GetAutomationIndex(155);
  synth->setParameter(wave, 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(wave), 1.0f);
  EXPECT_FLOAT_EQ(program[155], pi.GetParameterInfo(155)->Maximum);
  const int reduce = pi.GetAutomationIndex(271);
  synth->setParameter(reduce, 0.37f);
  EXPECT_FLOAT_EQ(program[271], 6.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(reduce), 0.4f);
  // The voice count spans 1-32: 0 is one voice, not the 8 an out-of-range
  // count plays.
  const int voices = pi.GetAutomationIndex(344);
  synth->setParameter(voices, 0.0f);
  EXPECT_FLOAT_EQ(program[344], 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(voices), 0.0f);
  // An 8D amount spans -63..63.
  synth->setParameter(515, 0.0f);
  EXPECT_FLOAT_EQ(program[515], -63.0f);
  synth->setParameter(515, 1.0f);
  EXPECT_FLOAT_EQ(program[515], 63.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(515), 1.0f);
}

TEST(HostParameterTable, StoredValuesOutsideTheHostRangeReadAtItsEnds) {
  auto synth = MakeSynth();
  CPIBase& pi = synth->GetParameterInterface();
  float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
  // The envelope settings of a program read in their own ranges: a point
  // count of 5 within 3-64, a loop end of 3 within 0-63.
  const int count = pi.GetAutomationIndex(347);
  EXPECT_NEAR(synth->getParameter(count), std::clamp((program[347] - 3.0f) / 61.0f, 0.0f, 1.0f), 1e-6);
  // Damaged values read at the nearest end, and stay stored when the host
  // writes back what it read.
  program[700] = -5.0f;
  program[701] = 1e30f;
  EXPECT_EQ(synth->getParameter(700), 0.0f);
  EXPECT_EQ(synth->getParameter(701), 1.0f);
  synth->setParameter(700, 0.0f);
  synth->setParameter(701, 1.0f);
  EXPECT_EQ(program[700], -5.0f);
  EXPECT_EQ(program[701], 1e30f);
}

}  // namespace
