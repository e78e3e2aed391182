#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "instrument/vst_synth_kivo.h"

// A preset chunk carries the current program out and back in, through the
// program store into the engine; a damaged chunk changes nothing.
TEST(PresetChunk, RoundTripsTheCurrentProgram) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setParameter(1, 0.3f);
  const float stored = synth->getParameter(1);

  void* data = nullptr;
  ASSERT_EQ(synth->getChunk(&data, true), 6532);
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 6532);
  EXPECT_EQ(chunk[0], 30);

  synth->setParameter(1, 0.8f);
  ASSERT_NE(synth->getParameter(1), stored);
  synth->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), true);
  EXPECT_FLOAT_EQ(synth->getParameter(1), stored);
}

TEST(PresetChunk, DamagedChunksChangeNothing) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  void* data = nullptr;
  ASSERT_EQ(synth->getChunk(&data, true), 6532);
  std::vector<uint8_t> good(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 6532);
  synth->setParameter(1, 0.8f);
  const float before = synth->getParameter(1);

  std::vector<uint8_t> badVersion = good;
  badVersion[0] = 7;
  synth->setChunk(badVersion.data(), static_cast<VstInt32>(badVersion.size()), true);
  synth->setChunk(good.data(), 100, true);          // cut short
  synth->setChunk(good.data(), 6532 + 4, true);     // size of no known version
  synth->setChunk(nullptr, 6532, true);
  synth->setChunk(good.data(), -1, true);
  EXPECT_FLOAT_EQ(synth->getParameter(1), before);
}
