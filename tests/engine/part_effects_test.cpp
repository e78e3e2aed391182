// The part effects' side-by-side forms against their one-value forms, bit for
// bit: RunPhasers (single phasers of up to four parts in SSE lanes, with other
// parts' choruses and delays between their frames) against
// ModulationModule::RunPhaser, RunChorus and DelayModule::Run on each part
// alone, and the chorus against its taps read one at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/engine.h"  // the line lengths part_effects.h uses
#include "engine/part_effects.h"
#include "platform/fpu.h"

namespace {

namespace PE = PartEffect;

uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }
// The bits a listener's output would get, every NaN as one: which NaN's
// payload survives a sum of two is a detail of the processor and of the
// compiler's operand order (an AVX-512 build may swap them), not of the
// audio.
uint32_t AudioBits(float x) { return std::isnan(x) ? 0x7FC00000u : Bits(x); }

// A phaser module of part k: its own feedback ramp, position ramp, level,
// last output and stage states.
PartEffects::ModulationModule Phaser(int k) {
  PartEffects::ModulationModule m{};
  m.Type = 0;
  m.Dual = false;
  m.Level = 0.25f + 0.2f * static_cast<float>(k);
  m.Feedback = k == 2 ? 1e-7f : 0.3f - 0.15f * static_cast<float>(k);
  m.FeedbackStep = k == 1 ? 0.0f : -6.5e-5f * static_cast<float>(k + 1);
  m.Positions[0] = 1200.0f + 700.0f * static_cast<float>(k);
  m.Steps[0] = k == 3 ? -3.75f : 1.3f * static_cast<float>(k + 1);
  m.PhaserOut[0] = 0.01f * static_cast<float>(k);
  for (int i = 0; i < 2 * PE::kPhaserStages; ++i) m.PhaserStates[i] = 0.05f * std::sin(static_cast<float>(i + 3 * k));
  return m;
}

// Frame s of part k in block b: tones, a signed zero, and in part 3 an
// infinity then a NaN late on, which must stay in that part's lane.
float Input(int k, int b, int s, int ch) {
  if (k == 1 && b == 2) return ch ? 0.0f : -0.0f;
  if (k == 3 && b == 9 && s == 5) return ch ? std::numeric_limits<float>::infinity() : std::nanf("");
  return 0.4f * std::sin(0.05f * static_cast<float>((b * kFramesPerBlock + s) * (k + 2)) + static_cast<float>(ch));
}

TEST(PartEffectsTest, PhasersSideBySideGiveTheBitsOfEachAlone) {
  constexpr int kBlocks = 12;
  uint32_t fpu = FpuEnterRenderMode();
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(testing::Message() << n << " parts");
    PartEffects::ModulationModule mine[4], theirs[4];
    PartEffects::ModulationModule* fx[4];
    alignas(16) float frames[4][2 * kFramesPerBlock], expected[4][2 * kFramesPerBlock];
    float* framePointers[4];
    for (int k = 0; k < n; ++k) {
      mine[k] = theirs[k] = Phaser(k);
      fx[k] = &mine[k];
      framePointers[k] = frames[k];
    }
    for (int b = 0; b < kBlocks; ++b) {
      for (int k = 0; k < n; ++k)
        for (int s = 0; s < kFramesPerBlock; ++s)
          for (int ch = 0; ch < 2; ++ch) frames[k][2 * s + ch] = expected[k][2 * s + ch] = Input(k, b, s, ch);
      PartEffects::RunPhasers(fx, framePointers, n);
      for (int k = 0; k < n; ++k) theirs[k].RunPhaser(expected[k]);
      for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(testing::Message() << "part " << k << ", block " << b);
        for (int i = 0; i < 2 * kFramesPerBlock; ++i) ASSERT_EQ(Bits(frames[k][i]), Bits(expected[k][i])) << i;
        EXPECT_EQ(Bits(mine[k].Feedback), Bits(theirs[k].Feedback));
        EXPECT_EQ(Bits(mine[k].Positions[0]), Bits(theirs[k].Positions[0]));
        EXPECT_EQ(Bits(mine[k].PhaserOut[0]), Bits(theirs[k].PhaserOut[0]));
        for (int i = 0; i < PE::kPhaserStages; ++i)
          ASSERT_EQ(Bits(mine[k].PhaserStates[i]), Bits(theirs[k].PhaserStates[i])) << "stage " << i;
      }
    }
    // Part 3's NaN reached its own output and no other part's.
    if (n == 4) {
      EXPECT_TRUE(std::isnan(mine[3].PhaserOut[0]));
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(mine[k].PhaserOut[0])) << k;
    }
  }
  FpuRestore(fpu);
}

// A chorus module of part k over its four lines: its own delays, steps,
// feedback ramp and level, the write index near the lines' end.
PartEffects::ModulationModule Chorus(int k, float* lines) {
  PartEffects::ModulationModule m{};
  m.Type = 2;
  m.Level = 0.6f - 0.1f * static_cast<float>(k);
  m.Feedback = 0.2f + 0.1f * static_cast<float>(k);
  m.FeedbackStep = -0.001f * static_cast<float>(k);
  m.Write = kPartModLineLength - 40 + 7 * k;
  for (int i = 0; i < 4; ++i) {
    m.Lines[i] = lines + i * kPartModLineLength;
    m.Positions[i] = 2.25f + 9.5f * static_cast<float>(i + k);
    m.Steps[i] = 0.03f * static_cast<float>(i - k);
  }
  return m;
}

// A delay module of part k over its two lines: type k % 3 (stereo, mono,
// ping-pong), its own lengths, loop filter, feedback, level and filter
// states, the read index near the lines' end so that reads and writes wrap.
PartEffects::DelayModule Delay(int k, float* lines) {
  PartEffects::DelayModule m{};
  m.LineL = lines;
  m.LineR = lines + kPartDelayLineLength;
  m.Type = k % 3;
  m.Read = kPartDelayLineLength - 50 + 9 * k;
  m.LengthL = 40 + 700 * k;
  m.LengthR = 1000 - 90 * k;
  m.A = 0.7f - 0.1f * static_cast<float>(k);
  m.B = -0.25f + 0.05f * static_cast<float>(k);
  m.Feedback = 0.55f + 0.1f * static_cast<float>(k);
  m.Level = 0.45f;
  m.StateL = 0.01f * static_cast<float>(k);
  m.StateR = -0.02f * static_cast<float>(k);
  return m;
}

// n phasers with m choruses and d delays between their frames: every frame,
// line word and state word as each part's effect alone gives them.
TEST(PartEffectsTest, PhasersWithChorusesAndDelaysGiveTheBitsOfEachAlone) {
  constexpr int kBlocks = 6, kLines = 4 * kPartModLineLength, kDelayLines = 2 * kPartDelayLineLength;
  std::vector<float> startLines(3 * kLines), startDelayLines(3 * kDelayLines);
  for (int i = 0; i < 3 * kLines; ++i) startLines[i] = 0.5f * std::sin(0.017f * static_cast<float>(i % 5003));
  for (int i = 0; i < 3 * kDelayLines; ++i) startDelayLines[i] = 0.4f * std::sin(0.023f * static_cast<float>(i % 7919));
  uint32_t fpu = FpuEnterRenderMode();
  for (int n = 1; n <= 4; ++n) {
    for (int m = 0; m <= 3; ++m) {
      for (int d = 0; d <= 3; ++d) {
        SCOPED_TRACE(testing::Message() << n << " phasers, " << m << " choruses, " << d << " delays");
        PartEffects::ModulationModule mine[4], theirs[4], myChorus[3], theirChorus[3];
        PartEffects::DelayModule myDelay[3], theirDelay[3];
        PartEffects::ModulationModule* fx[4];
        alignas(16) float frames[4][2 * kFramesPerBlock], expected[4][2 * kFramesPerBlock];
        alignas(16) float chorusFrames[3][2 * kFramesPerBlock], chorusExpected[3][2 * kFramesPerBlock];
        alignas(16) float delayFrames[3][2 * kFramesPerBlock], delayExpected[3][2 * kFramesPerBlock];
        float* framePointers[4];
        std::vector<float> myLines = startLines, theirLines = startLines;
        std::vector<float> myDelayLines = startDelayLines, theirDelayLines = startDelayLines;
        for (int k = 0; k < n; ++k) {
          mine[k] = theirs[k] = Phaser(k);
          fx[k] = &mine[k];
          framePointers[k] = frames[k];
        }
        for (int j = 0; j < m; ++j) {
          myChorus[j] = Chorus(j, myLines.data() + j * kLines);
          theirChorus[j] = Chorus(j, theirLines.data() + j * kLines);
        }
        for (int j = 0; j < d; ++j) {
          myDelay[j] = Delay(j, myDelayLines.data() + j * kDelayLines);
          theirDelay[j] = Delay(j, theirDelayLines.data() + j * kDelayLines);
        }
        for (int b = 0; b < kBlocks; ++b) {
          for (int s = 0; s < kFramesPerBlock; ++s)
            for (int ch = 0; ch < 2; ++ch) {
              for (int k = 0; k < n; ++k) frames[k][2 * s + ch] = expected[k][2 * s + ch] = Input(k, b, s, ch);
              for (int j = 0; j < m; ++j)
                chorusFrames[j][2 * s + ch] = chorusExpected[j][2 * s + ch] = Input(j + 1, b + 3, s, ch);
              for (int j = 0; j < d; ++j)
                delayFrames[j][2 * s + ch] = delayExpected[j][2 * s + ch] = Input(j, b + 5, s, ch);
            }
          PartEffects::ChorusRun runs[3];
          PartEffects::DelayRun delayRuns[3];
          for (int j = 0; j < m; ++j) runs[j].Begin(myChorus[j], chorusFrames[j]);
          for (int j = 0; j < d; ++j) delayRuns[j].Begin(myDelay[j], delayFrames[j]);
          PartEffects::RunPhasers(fx, framePointers, n, runs, m, delayRuns, d);
          for (int j = 0; j < m; ++j) runs[j].End(myChorus[j]);
          for (int j = 0; j < d; ++j) delayRuns[j].End(myDelay[j]);
          for (int k = 0; k < n; ++k) theirs[k].RunPhaser(expected[k]);
          for (int j = 0; j < m; ++j) theirChorus[j].RunChorus(chorusExpected[j]);
          for (int j = 0; j < d; ++j) theirDelay[j].Run(delayExpected[j]);
          for (int j = 0; j < d; ++j) {
            SCOPED_TRACE(testing::Message() << "delay " << j << ", block " << b);
            for (int i = 0; i < 2 * kFramesPerBlock; ++i)
              ASSERT_EQ(Bits(delayFrames[j][i]), Bits(delayExpected[j][i])) << i;
            EXPECT_EQ(myDelay[j].Read, theirDelay[j].Read);
            EXPECT_EQ(Bits(myDelay[j].StateL), Bits(theirDelay[j].StateL));
            EXPECT_EQ(Bits(myDelay[j].StateR), Bits(theirDelay[j].StateR));
          }
          for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "phaser " << k << ", block " << b);
            for (int i = 0; i < 2 * kFramesPerBlock; ++i) ASSERT_EQ(Bits(frames[k][i]), Bits(expected[k][i])) << i;
            EXPECT_EQ(Bits(mine[k].PhaserOut[0]), Bits(theirs[k].PhaserOut[0]));
          }
          for (int j = 0; j < m; ++j) {
            SCOPED_TRACE(testing::Message() << "chorus " << j << ", block " << b);
            for (int i = 0; i < 2 * kFramesPerBlock; ++i)
              ASSERT_EQ(Bits(chorusFrames[j][i]), Bits(chorusExpected[j][i])) << i;
            EXPECT_EQ(myChorus[j].Write, theirChorus[j].Write);
            EXPECT_EQ(Bits(myChorus[j].Feedback), Bits(theirChorus[j].Feedback));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(myChorus[j].Positions[i]), Bits(theirChorus[j].Positions[i]));
          }
        }
        ASSERT_EQ(std::memcmp(myLines.data(), theirLines.data(), sizeof(float) * myLines.size()), 0);
        ASSERT_EQ(std::memcmp(myDelayLines.data(), theirDelayLines.data(), sizeof(float) * myDelayLines.size()), 0);
      }
    }
  }
  FpuRestore(fpu);
}

// The chorus over a block that takes the write index across the end of the
// lines, with short delays so that taps read the lines' last word; then two
// NaNs where lines 0 and 1 are read: the chorus passes a NaN on wherever the
// one-tap form does (the words compare as audio, any NaN as any other).
TEST(PartEffectsTest, ChorusGivesTheBitsOfOneTapAtATime) {
  constexpr int kLength = kPartModLineLength, kMask = kLength - 1;
  std::vector<float> mine(4 * kLength), theirs;
  for (int i = 0; i < 4 * kLength; ++i) mine[i] = 0.6f * std::sin(0.011f * static_cast<float>(i * (i % 7 + 1)));
  const float nanA = std::bit_cast<float>(0x7FC00123u), nanB = std::bit_cast<float>(0x7FC00456u);
  theirs = mine;
  PartEffects::ModulationModule fx{};
  fx.Type = 2;
  fx.Level = 0.7f;
  fx.Feedback = 0.45f;
  fx.FeedbackStep = -0.002f;
  fx.Write = 4060;
  const float positions[4] = {2.75f, 3.5f, 1.25f, 30.0f}, steps[4] = {0.02f, 0.015f, -0.01f, -0.5f};
  for (int k = 0; k < 4; ++k) {
    fx.Lines[k] = mine.data() + k * kLength;
    fx.Positions[k] = positions[k];
    fx.Steps[k] = steps[k];
  }
  float fb = fx.Feedback, pos[4] = {positions[0], positions[1], positions[2], positions[3]};
  int w = fx.Write;
  uint32_t fpu = FpuEnterRenderMode();
  for (int b = 0; b < 3; ++b) {
    if (b == 2) {  // where the last block's first frame reads lines 0 and 1
      mine[24] = theirs[24] = nanA;
      mine[kLength + 24] = theirs[kLength + 24] = nanB;
    }
    alignas(16) float frames[2 * kFramesPerBlock], expected[2 * kFramesPerBlock];
    for (int i = 0; i < 2 * kFramesPerBlock; ++i)
      frames[i] = expected[i] = 0.5f * std::cos(0.3f * static_cast<float>(i + 64 * b));
    fx.Run(frames);
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += fx.FeedbackStep;
      float v[4];
      for (int k = 0; k < 4; ++k) {
        pos[k] += steps[k];
        v[k] = EffectTap(theirs.data() + k * kLength, kMask, w, pos[k]);
      }
      const float inL = expected[2 * s], inR = expected[2 * s + 1];
      theirs[w] = inL + v[0] * fb * -1.0f;
      theirs[kLength + w] = inL + v[1] * fb;
      theirs[2 * kLength + w] = inR + v[2] * fb;
      theirs[3 * kLength + w] = inR + v[3] * fb;
      expected[2 * s] = inL + (v[0] + v[1]) * fx.Level;
      expected[2 * s + 1] = inR + (v[2] + v[3]) * fx.Level;
      w = (w + 1) & kMask;
    }
    for (int i = 0; i < 2 * kFramesPerBlock; ++i)
      ASSERT_EQ(AudioBits(frames[i]), AudioBits(expected[i])) << "block " << b << ", word " << i;
    if (b == 2) {
      EXPECT_TRUE(std::isnan(frames[0]));  // the left sum carries the lines' NaN
      EXPECT_FALSE(std::isnan(frames[1]));
    }
  }
  FpuRestore(fpu);
  EXPECT_EQ(fx.Write, w);
  EXPECT_EQ(Bits(fx.Feedback), Bits(fb));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(fx.Positions[k]), Bits(pos[k])) << k;
  for (int i = 0; i < 4 * kLength; ++i) ASSERT_EQ(AudioBits(mine[i]), AudioBits(theirs[i])) << "line word " << i;
}

}  // namespace
