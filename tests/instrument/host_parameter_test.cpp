// The host's view of the parameters: every index reads a finite value in
// 0..1, and values outside 0..1 (or not numbers) that a host sends are kept
// within the parameter's range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "instrument/vst_synth_kivo.h"

namespace {

std::unique_ptr<CVSTSynthKIVO> MakeSynth() { return std::make_unique<CVSTSynthKIVO>(NullHostCallback); }

TEST(HostParameters, EveryIndexReadsAFiniteValueInTheUnitRange) {
  auto synth = MakeSynth();
  for (int index = 0; index < kInstrumentParameters; ++index) {
    const float v = synth->getParameter(index);
    EXPECT_TRUE(std::isfinite(v)) << index;
    EXPECT_GE(v, 0.0f) << index;
    EXPECT_LE(v, 1.0f) << index;
  }
}

TEST(HostParameters, ValuesOutsideTheUnitRangeAreKeptInRange) {
  auto synth = MakeSynth();
  const float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
  const float hostile[] = {3.4e38f, -5.0f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.5f};
  for (int index = 0; index < kInstrumentParameters; ++index) {
    for (float value : hostile) {
      synth->setParameter(index, value);
      const float read = synth->getParameter(index);
      ASSERT_TRUE(std::isfinite(read)) << index << " set " << value;
      ASSERT_GE(read, 0.0f) << index << " set " << value;
      ASSERT_LE(read, 1.0f) << index << " set " << value;
    }
  }
  for (int id = 0; id < kPartParameterCount; ++id) ASSERT_TRUE(std::isfinite(program[id])) << "id " << id;
}

}  // namespace
