// Programs read from outside keep the multi-segment envelopes' point counts
// and loop points inside their 64-value blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "programs/program_file.h"

namespace {

TEST(EnvelopeTiming, CountsAndLoopPointsOutsideTheirBlocksAreLimited) {
  struct Case {
    float Stored, Count, Loop;  // the value stored; as a count, as a loop point
  };
  const Case cases[] = {{1000.0f, 64.0f, 63.0f}, {64.0f, 64.0f, 63.0f}, {64.5f, 64.5f, 63.0f},
                        {-5.0f, 0.0f, 0.0f},     {NAN, 0.0f, 0.0f},     {INFINITY, 0.0f, 0.0f},
                        {35.0f, 35.0f, 35.0f},   {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    auto record = std::make_unique<ProgramRecord>();
    for (int count : {347, 368, 374, 380}) {
      record->Values[count] = c.Stored;
      record->Values[count + 2] = c.Stored;
      record->Values[count + 3] = c.Stored;
    }
    record->Values[348] = 7.0f;  // sync: not a count, not touched
    programfile::LimitEnvelopeTiming(record.get());
    for (int count : {347, 368, 374, 380}) {
      EXPECT_EQ(record->Values[count], c.Count) << c.Stored;
      EXPECT_EQ(record->Values[count + 2], c.Loop) << c.Stored;
      EXPECT_EQ(record->Values[count + 3], c.Loop) << c.Stored;
    }
    EXPECT_EQ(record->Values[348], 7.0f);
  }
}

}  // namespace
