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

// With an oscillator's ratio switch on, its ratio and ratio tune are what a
// program load derives from its semitone and tune: a host's write to them
// goes there, so that the next load keeps what the host wrote and the host
// reads it back. With the switch off they are kept as written.
TEST(HostParameters, RatioWritesStoreWhatAProgramLoadKeeps) {
  namespace P = PartParam;
  const int switches[3] = {P::kOsc1RatioMode, P::kOsc2FmSwitch, P::kOsc3FmSwitch};
  for (int osc = 0; osc < 3; ++osc) {
    for (bool on : {true, false}) {
      auto synth = MakeSynth();
      CPIBase& parameters = synth->GetParameterInterface();
      auto index = [&](int id) { return parameters.GetAutomationIndex(id); };
      synth->setParameter(index(switches[osc]), on ? 1.0f : 0.0f);
      const float* program = synth->GetProgramStore().GetCurrentProgram()->Values;
      const struct {
        float Ratio, Tune;             // host values written
        float StoredRatio, StoredTune;  // what the program holds
      } cases[] = {{1.0f, 1.0f, 17, 100}, {0.0f, 0.0f, 1, 0}, {0.5f, 0.5f, 9, 50}, {0.25f, 0.75f, 5, 75}};
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Osc" << osc + 1 << (on ? " ratio mode" : " switch off") << ", ratio "
                                        << c.Ratio << ", tune " << c.Tune);
        synth->setParameter(index(P::OscRatio(osc)), c.Ratio);
        synth->setParameter(index(P::OscRatioTune(osc)), c.Tune);
        EXPECT_EQ(synth->getParameter(index(P::OscRatio(osc))), c.Ratio);
        EXPECT_EQ(synth->getParameter(index(P::OscRatioTune(osc))), c.Tune);
        // The next load of the program keeps it.
        synth->setProgram(synth->getProgram());
        EXPECT_EQ(program[P::OscRatio(osc)], c.StoredRatio);
        EXPECT_EQ(program[P::OscRatioTune(osc)], c.StoredTune);
        EXPECT_EQ(synth->getParameter(index(P::OscRatio(osc))), c.Ratio);
        EXPECT_EQ(synth->getParameter(index(P::OscRatioTune(osc))), c.Tune);
      }
    }
  }
}

}  // namespace
