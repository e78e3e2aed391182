// The two resamplers on their own: the sinc kernels, the zero-crossing rule,
// the block render's words.
#include "engine/sampler/resample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/sampler/sampler_fixture.h"

namespace {

// The table holds one side of the symmetric kernel, entry 0 being its peak. Entry 500 lies half
// way to the first crossing: the sinc's argument is pi/2 and the window's angle is 500 * pi /
// 10000 = pi/20.
TEST(ResampleKernel, IsAWindowedSincWithAZeroCrossingEvery1000Entries) {
  const float* k = CResample::GetKernel(10);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k[0], 1.0f);
  for (int z = 1; z <= 10; ++z) EXPECT_NEAR(k[1000 * z], 0.0f, 1e-4f) << z;
  EXPECT_NEAR(k[500], 0.5f * (1.0f + std::cos(M_PI / 20)) * std::sin(M_PI / 2) / (M_PI / 2), 1e-4);
  // Past the 10 * 1000 windowed entries the table must go on as zeros, so that a read beyond the
  // window adds nothing.
  for (int i = 10001; i < 20000; i += 97) EXPECT_EQ(k[i], 0.0f) << i;
  EXPECT_EQ(CResample::GetKernel(11), nullptr) << "odd counts are not built";
  EXPECT_EQ(CResample::GetKernel(kMaxZeroCrossings + 2), nullptr);
  EXPECT_EQ(CResample::GetKernel(10), k) << "shared";
}

// Every kernel reads its sinc's sines from one shared row: each entry has
// the bits of its formula evaluated on its own, in the shortest, a middle
// and the longest kernel.
TEST(ResampleKernel, EveryEntryHasTheBitsOfItsFormula) {
  // Every kernel: along the chains 2, 4, 8 ... and 6, 12, 24 ... a kernel
  // takes half its window from the one before.
  for (int z = 2; z <= kMaxZeroCrossings; z += 2) {
    SCOPED_TRACE(z);
    const float* k = CResample::GetKernel(z);
    ASSERT_NE(k, nullptr);
    // Both steps are rounded to float and then widened to double. The comparison is bit for bit,
    // so steps kept in full double precision could change the last bits of an entry.
    const double windowStep = static_cast<float>(M_PI / (kKernelEntriesPerCrossing * z));
    const double sincStep = 0.0031415927f;
    // Entry 0 is left out because the formula gives 0/0 there.
    for (int i = 1; i <= kKernelEntriesPerCrossing * z; ++i) {
      const double x = i * sincStep;
      const float expected = static_cast<float>(0.5 * (1.0 + std::cos(i * windowStep)) * std::sin(x) / x);
      ASSERT_EQ(std::bit_cast<uint32_t>(k[i]), std::bit_cast<uint32_t>(expected)) << i;
    }
  }
}

TEST(ResampleStart, ChoosesEnoughZeroCrossingsForTheRatio) {
  struct Case {
    float Ratio;
    int Requested, Expected;
  };
  // The expected count is the larger of the request and twice the ratio's magnitude, rounded up to
  // even: 6.5 gives 13, then 14, and a request of 7 gives 8. A request of 0 gives 10. Ratio 16.5
  // would need 34, which is refused with 0.
  for (const Case& c : {Case{3.0f, 10, 10}, Case{7.0f, 10, 14}, Case{6.5f, 10, 14}, Case{1.0f, 0, 10},
                        Case{-7.0f, 10, 14}, Case{16.0f, 10, 32}, Case{16.5f, 10, 0}, Case{70000.0f, 10, 0},
                        Case{1.0f, -1, 0}, Case{1.0f, 70000, 0}, Case{1.0f, 7, 8}}) {
    EXPECT_EQ(CResample::ZeroCrossingsFor(c.Ratio, c.Requested), c.Expected) << c.Ratio << " " << c.Requested;
    auto r = std::make_unique<CResample>();
    EXPECT_EQ(r->Start(nullptr, c.Ratio, c.Requested, 0), c.Expected != 0);
    EXPECT_EQ(r->IsActive(), c.Expected != 0);
    EXPECT_TRUE(std::isfinite(r->Process(c.Ratio)));
  }
  auto r = std::make_unique<CResample>();
  EXPECT_FALSE(r->Start(nullptr, std::numeric_limits<float>::quiet_NaN(), 10, 0));
  EXPECT_EQ(r->Process(1.0f), 0.0f) << "inactive";
}

TEST(ResampleProcess, ANonFiniteRatioNeverPutsNaNIntoTheOutput) {
  auto r = std::make_unique<CResample>();
  ASSERT_TRUE(r->Start(nullptr, 1.0f, 10, 0));
  // One resampler takes all four ratios in turn, so a position spoiled by NaN or infinity would
  // also show in the later calls.
  for (float ratio : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -3.0f})
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(std::isfinite(r->Process(ratio)));
}

class BlockResampleTest : public SamplerFixture {};

TEST_F(BlockResampleTest, WordsAdvanceOnlyWhileALayerPlays) {
  ASSERT_TRUE(WriteWave(File("tiny.wav"), 40, 1, 44100, [](int, int) { return 0.5f; }));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "tiny", File("tiny.wav"));
  const float ratio = m->StartVoice(3, PitchOfKey(60), 100, false);
  auto fast = std::make_unique<CFastResample>();
  ASSERT_TRUE(fast->StartVoice(m.get(), 3, 0.0));
  // Dividing by the voice's rate factor turns the playback ratio back into the oscillator's phase
  // increment, the unit RenderBlock takes.
  int32_t increment = static_cast<int32_t>(std::lround(ratio / m->GetRateFactor(3)));
  int32_t step = 1000;
  float mix = 0.25f, mixStep = 0.001f;
  float block[64] = {};
  // RenderBlock advances the increment and the mix in place, so the starting value is kept for the
  // comparison.
  const int32_t first = increment;
  fast->RenderBlock(block, 32, mix, mixStep, increment, step);
  EXPECT_EQ(increment, first + 32 * 1000);
  EXPECT_NEAR(mix, 0.25f + 32 * 0.001f, 1e-5f);
  fast->RenderBlock(block, 32, mix, mixStep, increment, step);  // plays the last frames
  const int32_t after = increment;
  const float mixAfter = mix;
  // Cleared so that the zeros checked below can't be hidden by samples left from the block before.
  std::fill(std::begin(block), std::end(block), 0.0f);
  fast->RenderBlock(block, 32, mix, mixStep, increment, step);  // past the end
  EXPECT_EQ(increment, after);
  EXPECT_EQ(mix, mixAfter);
  for (float v : block) EXPECT_EQ(v, 0.0f);
  // The wave has 40 frames: the first block plays about 32, the second the rest. The position
  // stops exactly at the wave's length instead of running on to 64.
  EXPECT_EQ(m->Voices[3][0].Position, 40.0) << "the position reaches the multisample";
}

TEST_F(BlockResampleTest, AStartOffsetBeginsLaterInTheWave) {
  // Each sample's value tells its frame, f / 4410, so the first output shows where playback began.
  ASSERT_TRUE(WriteWave(File("ramp.wav"), 4410, 1, 44100, [](int f, int) { return f / 4410.0f; }));
  auto m = std::make_unique<CMultiSample>();
  MakeMultiSample(*m, "ramp", File("ramp.wav"));
  const float ratio = m->StartVoice(0, PitchOfKey(60), 100, false);
  auto fast = std::make_unique<CFastResample>();
  ASSERT_TRUE(fast->StartVoice(m.get(), 0, 0.03));  // 1323 frames
  int32_t increment = static_cast<int32_t>(std::lround(ratio / m->GetRateFactor(0))), step = 0;
  float mix = 0.0f, mixStep = 0.0f;
  float block[64] = {};
  fast->RenderBlock(block, 32, mix, mixStep, increment, step);
  // The offset of 0.03 s at 44100 Hz is frame 1323, whose value is 0.3. The tolerance of 0.001
  // allows an error of about four frames.
  EXPECT_NEAR(block[0], 1323 / 4410.0f, 1e-3f);
}

}  // namespace
