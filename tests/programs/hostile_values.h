// Values no program reader may keep, planted into programs read from outside
// (bank, preset and project files, the state chunk), with what every reader
// makes of each: as a program load stores it (not a number or infinite: 0;
// a curve or table point beyond its curve: the curve's end).
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "params/parameter_catalogue.h"
#include "params/part_parameters.h"
#include "programs/program.h"

namespace hostile {

struct Value {
  int Id;
  float Planted;
  float Read;
};

inline std::vector<Value> ProgramValues() {
  namespace P = PartParam;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  return {
      {20, nan, 0.0f},                           // a sound parameter
      {16, inf, 0.0f},
      {17, -inf, 0.0f},
      {P::MegTimes(0) + 3, 3e38f, kMegMaxTime},  // an envelope point's time
      {P::MegTimes(2) + 1, -5.0f, 0.0f},
      {P::MegTimes(3) + 63, nan, 0.0f},
      {P::MegLevels(1) + 2, nan, 0.0f},          // level
      {P::MegLevels(3) + 4, 3e38f, 1.0f},
      {P::MegSlopes(0) + 5, -inf, 0.0f},         // slope
      {P::MegSlopes(2) + 6, -5.0f, -1.0f},
      {P::MegSlopes(3) + 7, 0.25f, 0.25f},       // within its curve: kept
      {P::CustomWave(1) + 20, 200.0f, 128.0f},   // a byte block's whole number, beyond the curve
  };
}

inline void Plant(ProgramRecord* record) {
  for (const Value& v : ProgramValues()) record->Values[v.Id] = v.Planted;
}

inline void ExpectRepaired(const ProgramRecord& record, const char* what) {
  for (const Value& v : ProgramValues()) EXPECT_EQ(record.Values[v.Id], v.Read) << what << ", id " << v.Id;
}

}  // namespace hostile
