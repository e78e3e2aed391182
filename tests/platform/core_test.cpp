/*
 * Pins exact results of the random generator, the number conversions and the path joiner, so that
 * a change in behaviour shows as a failed case. The tests share no state: each one builds its own
 * generator or buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/numeric.h"
#include "platform/path_join.h"
#include "platform/random.h"

TEST(Random, ANewGeneratorStartsTheClassicSequence) {
  CRandom random;
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(random.Next(), e);
  // Without an argument, Reset goes back to the start a new generator has, so 41 comes again.
  random.Reset();
  EXPECT_EQ(random.Next(), 41);
}

TEST(Random, StaysInFifteenBits) {
  CRandom random;
  random.Reset(12345);
  // ASSERT ends the test at the first bad number instead of reporting up to 100000 of them.
  for (int i = 0; i < 100000; ++i) {
    int r = random.Next();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(Numeric, ConversionsAreDefinedForEveryInput) {
  struct Case {
    double in;
    int32_t round, trunc;
  } cases[] = {
      {2.5, 2, 2},  // round half to even under round-to-nearest
      {-1.7, -2, -1},
      {1e20, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
      {-1e20, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
      {std::nan(""), 0, 0},
      {INFINITY, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.in), c.round) << c.in;
    EXPECT_EQ(TruncToInt(c.in), c.trunc) << c.in;
  }
  // The value is taken modulo 2^32: 4294967301 leaves 5 and -1 gives 4294967295, while NaN gives
  // 0.
  EXPECT_EQ(WrapToUint32(4294967296.0 + 5.0), 5u);
  EXPECT_EQ(WrapToUint32(-1.0), 0xFFFFFFFFu);
  EXPECT_EQ(WrapToUint32(std::nan("")), 0u);
}

TEST(PathJoin, JoinsWithOneSlashAndNormalizes) {
  char out[kPathMax];
  struct Case {
    const char *dir, *name, *want;
  } cases[] = {
      {"/data/", "Bank\\KivoFactory.kdb", "/data/Bank/KivoFactory.kdb"},
      {"/data", "Tuning\\part1.scl", "/data/Tuning/part1.scl"},
      {"/data/", "/x", "/data/x"},
      {"", "name", "name"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PathJoin(out, sizeof(out), c.dir, c.name)) << c.want;
    EXPECT_STREQ(out, c.want);
  }
}

TEST(PathJoin, FailsCleanlyWhenTheResultWouldNotFit) {
  char dir[kPathMax];
  std::memset(dir, 'a', sizeof(dir) - 1);
  dir[sizeof(dir) - 1] = '\0';  // 511 characters: the separator no longer fits
  char out[kPathMax];
  std::memset(out, 'x', sizeof(out));
  // The buffer was filled with 'x', so the empty string below shows that a failed join leaves no
  // stale text.
  EXPECT_FALSE(PathJoin(out, sizeof(out), dir, "Project"));
  EXPECT_STREQ(out, "");
  char small[8];
  EXPECT_TRUE(PathJoin(small, sizeof(small), "ab", "cdef"));  // "ab/cdef" + NUL = 8
  // One character more makes "ab/cdefg", 8 characters plus the NUL, which is 9 for 8 places.
  EXPECT_FALSE(PathJoin(small, sizeof(small), "ab", "cdefg"));
}
