// The host's view of the parameters: every index reads a finite value in
// 0..1, and values outside 0..1 (or not numbers) that a host sends are kept
// within the parameter's range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "instrument/vst_synth_kivo.h"
#include "params/parameter_catalogue.h"
#include "params/part_parameters.h"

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

// The instrument's own indexes (1024 on: the curve and table points, on
// their own scale) keep what a host or the editor writes within what each
// point holds, as every other index keeps its values within its range; a
// value that is not a number changes nothing.
TEST(HostParameters, CurveAndTablePointsAreKeptWithinTheirCurves) {
  namespace P = PartParam;
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    int Id;
    float Low, High;
  } points[] = {
      {1024, 0.0f, kMegMaxTime},                   // MEG 1 time of point 0
      {1700, 0.0f, 128.0f},                        // a point of Osc2's custom wave
      {2080, 0.0f, kMegMaxTime},                   // MEG 2 time of point 0
      {2271, 0.0f, kMegMaxTime},                   // MEG 4 time of point 63
      {P::MegLevels(2) + 5, 0.0f, 1.0f},
      {P::MegSlopes(1) + 9, -1.0f, 1.0f},
      {P::kUserShape + 3, 0.0f, 128.0f},
  };
  auto synth = MakeSynth();
  const float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
  for (const auto& p : points) {
    for (bool editor : {false, true}) {
      SCOPED_TRACE(testing::Message() << "id " << p.Id << (editor ? " from the editor" : " from the host"));
      auto write = [&](float v) {
        if (editor)
          synth->SetParameterFromEditor(p.Id, v);
        else
          synth->setParameter(p.Id, v);
      };
      const struct {
        float Written, Read;
      } cases[] = {{3e38f, p.High}, {-5.0f, p.Low}, {inf, p.High}, {-inf, p.Low}, {0.5f, 0.5f}};
      for (const auto& c : cases) {
        write(c.Written);
        EXPECT_EQ(synth->getParameter(p.Id), c.Read) << "wrote " << c.Written;
        EXPECT_EQ(program[p.Id], c.Read) << "wrote " << c.Written;
      }
      write(std::numeric_limits<float>::quiet_NaN());
      EXPECT_EQ(program[p.Id], 0.5f) << "not a number changes nothing";
    }
  }
}

}  // namespace
