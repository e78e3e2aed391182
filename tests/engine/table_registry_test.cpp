#include <gtest/gtest.h>

#include "engine/engine_defs.h"
#include "engine/table_registry.h"

TEST(TableRegistry, SetsGetConsecutiveHandlesAboveTheReservedRange) {
  static const float tables[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  const void* ptrs[4] = {tables[0], tables[1], tables[2], tables[3]};
  uint32_t first = gTableRegistry.RegisterSet(ptrs, 4);
  ASSERT_GE(first, CTableRegistry::kFirstHandle);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(gTableRegistry.Get<float>(first + k), tables[k]);
  gTableRegistry.ReleaseSet(first, 4);
  EXPECT_EQ(gTableRegistry.Decode(first), nullptr);
}

TEST(TableRegistry, ReservedAndUnknownHandlesNameNoTable) {
  EXPECT_EQ(gTableRegistry.Decode(0), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(kSampleModeTable), nullptr);
  EXPECT_EQ(gTableRegistry.Decode(0xFFFFFFFFu), nullptr);
}

TEST(TableRegistry, UpdateRepointsARegisteredHandle) {
  static const float a = 1, b = 2;
  const void* ptrs[1] = {&a};
  uint32_t h = gTableRegistry.RegisterSet(ptrs, 1);
  gTableRegistry.Update(h, &b);
  EXPECT_EQ(gTableRegistry.Get<float>(h), &b);
  gTableRegistry.ReleaseSet(h, 1);
  gTableRegistry.Update(h, &a);  // released handles stay empty
  EXPECT_EQ(gTableRegistry.Decode(h), nullptr);
}
