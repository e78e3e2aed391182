#include <bit>
#include <cmath>
#include <complex>
#include <cstring>

#include "effects_fixture.h"
#include "engine/part_record.h"

namespace PE = PartEffect;
namespace ME = MasterEffect;

namespace {
// Open loop filter of the delay (cutoff above 22 kHz).
void SetDelay(EngineWord* part, float* state, int type, float timeL, float timeR, float feedback, float level) {
  part[EffectId::kDelayOn].i = 1;
  part[EffectId::kDelayType].i = type;
  part[EffectId::kDelayTimeL].f = timeL;
  part[EffectId::kDelayTimeR].f = timeR;
  part[EffectId::kDelayFeedback].f = feedback;
  part[EffectId::kDelayLevel].f = level;
  state[PE::kDelayFilter] = 1.0f;
  state[PE::kDelayFilter + 1] = 0.0f;
}

// Delay time word for n samples: integer(value x 32768 + 1) = n.
float DelayTime(int n) { return static_cast<float>(n - 1) / 32768.0f; }

double Magnitude(const std::vector<float>& out, int from, int count, double cyclesPerSample, int ch) {
  std::complex<double> sum = 0;
  for (int i = 0; i < count; ++i)
    sum += static_cast<double>(At(out, from + i, ch)) * std::polar(1.0, -6.283185307179586 * cyclesPerSample * i);
  return std::abs(sum) / count;
}
}  // namespace

TEST_F(EffectsTest, StereoDelayRepeatsAtItsTimeWithFeedbackDecay) {
  SetDelay(part(), state(), 0, DelayTime(1001), DelayTime(1500), 0.5f, 1.0f);
  auto out = Render(150, Impulse(0.1f));
  ASSERT_TRUE(AllFinite(out));
  EXPECT_NEAR(At(out, 0, 0), Clip(0.1f), 1e-6f);
  for (int k = 1; k <= 3; ++k) {
    int at = 1001 * k;
    float expected = Clip(0.1f * std::pow(0.5f, static_cast<float>(k - 1)));
    EXPECT_NEAR(At(out, at, 0), expected, 1e-6f) << "echo " << k;
    EXPECT_NEAR(At(out, at - 1, 0), 0.0f, 1e-9f);
    EXPECT_NEAR(At(out, at + 1, 0), 0.0f, 1e-9f);
  }
}

TEST_F(EffectsTest, DelayLengthsFollowTempoWhenSynced) {
  SetDelay(part(), state(), 0, 0.5f, 0.25f, 0.0f, 1.0f);
  part()[EffectId::kDelaySync].i = 1;
  engine->SamplesPerSeqTick = 1000.0f;
  engine->UpdateModFxLFOs();
  EXPECT_EQ(state()[PE::kDelayLengthL], 500.0f);
  EXPECT_EQ(state()[PE::kDelayLengthR], 250.0f);
  part()[EffectId::kDelaySync].i = 0;
  engine->UpdateModFxLFOs();
  EXPECT_EQ(state()[PE::kDelayLengthL], 16385.0f);
  EXPECT_EQ(state()[PE::kDelayLengthR], 8193.0f);
}

TEST_F(EffectsTest, PingPongDelayAlternatesSides) {
  ActivatePart(0, 1.0f, 0.5f);
  SetMaster(1.0f, 0.5f);
  SetDelay(part(), state(), 2, DelayTime(300), DelayTime(500), 0.5f, 1.0f);
  auto out = Render(80, [](int, int frame, int ch) { return frame == 0 && ch == 0 ? 0.4f : 0.0f; });
  // Left at 300, right at 800, left again (through the feedback) at 1100.
  EXPECT_NEAR(At(out, 300, 0), Clip(0.4f * 0.25f), 1e-6f);
  EXPECT_NEAR(At(out, 300, 1), 0.0f, 1e-9f);
  EXPECT_NEAR(At(out, 800, 1), Clip(0.4f * 0.25f), 1e-6f);
  EXPECT_NEAR(At(out, 800, 0), 0.0f, 1e-9f);
  EXPECT_NEAR(At(out, 1100, 0), Clip(0.4f * 0.5f * 0.25f), 1e-6f);
  EXPECT_NEAR(At(out, 1600, 1), Clip(0.4f * 0.5f * 0.25f), 1e-6f);
}

TEST_F(EffectsTest, MonoDelaySendsTheSumToBothSides) {
  ActivatePart(0, 1.0f, 0.5f);
  SetMaster(1.0f, 0.5f);
  SetDelay(part(), state(), 1, DelayTime(200), DelayTime(200), 0.0f, 1.0f);
  auto out = Render(10, [](int, int frame, int ch) { return frame == 0 && ch == 1 ? 0.2f : 0.0f; });
  // Both lines carry the sum, and each side gets both taps.
  EXPECT_NEAR(At(out, 200, 0), Clip(0.4f * 0.25f), 1e-6f);
  EXPECT_NEAR(At(out, 200, 1), Clip(0.4f * 0.25f), 1e-6f);
}

TEST_F(EffectsTest, DelayLoopFilterIsTakenFromTheCutoffAfterAReset) {
  SetDelay(part(), state(), 0, DelayTime(100), DelayTime(100), 0.0f, 1.0f);
  part()[EffectId::kDelayCutoff].f = 2000.0f;
  engine->ResetPart(0);
  engine->PartHasSound[0] = 1;
  auto out = Render(10, [](int, int frame, int) { return frame >= 0 ? 0.1f : 0.0f; });  // a step
  EXPECT_GT(state()[PE::kDelayFilter], 0.0f);
  EXPECT_LT(state()[PE::kDelayFilter], 1.0f);
  // The step comes back through the lowpass: rising, settling at the step (x2 with the dry path).
  EXPECT_LT(At(out, 101, 0), At(out, 120, 0));
  EXPECT_NEAR(At(out, 300, 0), Clip(0.2f), 1e-4f);
}

TEST_F(EffectsTest, DistortionAddsHarmonicsAndIsMono) {
  ActivatePart(0, 1.0f, 0.5f);
  SetMaster(1.0f, 0.5f);
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    std::memset(state(), 0, sizeof(float) * kPartEffectStateWords);
    part()[EffectId::kDistOn].i = 1;
    part()[EffectId::kDistType].i = type;
    part()[EffectId::kDistDrive].f = 1.0f;
    part()[EffectId::kDistLevel].f = 1.0f;
    part()[EffectId::kDistTone].f = 0.5f;
    part()[EffectId::kDistCutoff].f = 8000.0f;  // targets taken from it (cleared state)
    // 441 Hz: 100 samples a cycle.
    auto out = Render(60, [](int, int frame, int ch) {
      return 0.3f * static_cast<float>(std::sin(6.283185307179586 * frame / 100.0)) * (ch ? 0.5f : 1.0f);
    });
    ASSERT_TRUE(AllFinite(out));
    for (int i = 0; i < 60 * 32; ++i) ASSERT_EQ(At(out, i, 0), At(out, i, 1));
    double h1 = Magnitude(out, 1000, 800, 0.01, 0);
    double harmonics = Magnitude(out, 1000, 800, 0.02, 0) + Magnitude(out, 1000, 800, 0.03, 0) +
                       Magnitude(out, 1000, 800, 0.05, 0);
    EXPECT_GT(h1, 0.01);
    EXPECT_GT(harmonics / h1, 0.03);
  }
}

TEST_F(EffectsTest, DryPathHasNoHarmonics) {
  auto out = Render(60, [](int, int frame, int) {
    return 0.1f * static_cast<float>(std::sin(6.283185307179586 * frame / 100.0));
  });
  double h1 = Magnitude(out, 1000, 800, 0.01, 0);
  EXPECT_LT(Magnitude(out, 1000, 800, 0.03, 0) / h1, 1e-3);
}

TEST_F(EffectsTest, FlangerMovesItsNotchAndPhaserAltersTheSignal) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    std::memset(state(), 0, sizeof(float) * kPartEffectStateWords);
    part()[EffectId::kModOn].i = 1;
    part()[EffectId::kModType].i = type;
    part()[EffectId::kModRate].f = 0.4f;
    part()[EffectId::kModDelay].f = type == 0 ? 0.5f : 0.05f;  // phaser: coefficient 0.25-0.75
    part()[EffectId::kModDepth].f = 0.5f;
    part()[EffectId::kModFeedback].f = 0.3f;
    part()[EffectId::kModLevel].f = 1.0f;
    auto out = Render(1600, [](int, int frame, int) {
      return 0.1f * static_cast<float>(std::sin(6.283185307179586 * frame / 37.0));
    });
    ASSERT_TRUE(AllFinite(out));
    // The level of a steady tone rises and falls as the effect sweeps.
    float lo = 1e9f, hi = 0.0f;
    for (int w = 0; w < 40; ++w) {
      float r = Rms(out, 2000 + w * 1200, 2000 + w * 1200 + 370);
      lo = std::fmin(lo, r);
      hi = std::fmax(hi, r);
    }
    EXPECT_GT(hi, lo * 1.3f);
  }
}

TEST_F(EffectsTest, EffectsOffChangeNothing) {
  EngineWord* p = part();
  // Every effect value set, every switch off.
  p[EffectId::kDistType].i = 2;
  p[EffectId::kDistDrive].f = 10.0f;
  p[EffectId::kDistLevel].f = 1.0f;
  SetDelay(p, state(), 0, 0.1f, 0.1f, 0.9f, 1.0f);
  p[EffectId::kDelayOn].i = 0;
  p[EffectId::kModType].i = 2;
  p[EffectId::kModLevel].f = 1.0f;
  p[EffectId::kModFeedback].f = 0.5f;
  float before[kPartEffectStateWords];
  std::memcpy(before, state(), sizeof(before));
  auto out = Render(100, [](int, int frame, int ch) { return 0.05f * std::sin(0.01f * frame + ch); });
  for (int i = 0; i < 3200; ++i)
    ASSERT_NEAR(At(out, i, 0), Clip(0.05f * std::sin(0.01f * i) + 1e-13f), 1e-7f);
  EXPECT_EQ(std::memcmp(before, state(), sizeof(before)), 0);
  for (auto& line : engine->PartDelayLines[0])
    for (float x : line) ASSERT_EQ(x, 0.0f);
  for (auto& line : engine->PartModLines[0])
    for (float x : line) ASSERT_EQ(x, 0.0f);
}

struct ExtremeCase {
  const char* name;
  int dist, distType, delay, delayType, mod, modType, dual;
  float drive, delayFeedback, modFeedback, modDelay, modDepth, modRate, modSpread;
};

TEST_F(EffectsTest, StableAtParameterRangeEnds) {
  const ExtremeCase cases[] = {
      {"all max", 1, 3, 1, 0, 1, 2, 1, 31.25f, 0.99f, 0.975f, 1.00002f, 0.97f, 0.8f, 0.1f},
      {"negative flanger", 1, 0, 1, 2, 1, 1, 0, 31.25f, 0.99f, -0.99f, 1.00002f, 0.97f, 0.8f, 0.1f},
      {"dual flanger", 0, 0, 1, 1, 1, 1, 1, 0.0f, 0.99f, 0.975f, 2e-5f, 0.0f, 0.0f, 0.0f},
      {"phaser max", 1, 1, 0, 0, 1, 0, 1, 0.0078f, 0.0f, -0.99f, 1.00002f, 0.97f, 0.8f, 0.1f},
      {"phaser mono", 1, 2, 1, 2, 1, 0, 0, 31.25f, 1e-7f, 0.975f, 1.00002f, 0.97f, 0.9f, 0.1f},
  };
  SetRoom(data(), 1e6f);  // "endless" reverb time
  float* m = data().MasterRecord;
  m[MasterFx::kChorusOn] = 1;
  m[MasterFx::kChorusRate] = 0.8f;
  m[MasterFx::kChorusSpread] = 0.1f;
  m[MasterFx::kChorusDelay] = 1.0f;
  m[MasterFx::kChorusDepth] = 1.0f;
  m[MasterFx::kChorusFeedback] = 0.99f;
  m[Master::kChorusReturn] = 1.0f;
  for (const ExtremeCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine->ResetPart(-1);
    ActivatePart(0, 1.0f, 0.5f);
    SetMaster(1.0f, 0.5f);
    EngineWord* p = part();
    data().PartMixerRecord[0][PartMixer::kReverbSend].f = 1.0f;
    data().PartMixerRecord[0][PartMixer::kChorusSend].f = 1.0f;
    p[EffectId::kDistOn].i = c.dist;
    p[EffectId::kDistType].i = c.distType;
    p[EffectId::kDistDrive].f = c.drive;
    p[EffectId::kDistLevel].f = 1.0f;
    p[EffectId::kDistTone].f = 1.0f;
    p[EffectId::kDistCutoff].f = 40.0f;
    SetDelay(p, state(), c.delayType, 0.99f, 1e-7f, c.delayFeedback, 1.0f);
    p[EffectId::kDelayOn].i = c.delay;
    p[EffectId::kModOn].i = c.mod;
    p[EffectId::kModType].i = c.modType;
    p[EffectId::kModDual].i = c.dual;
    p[EffectId::kModFeedback].f = c.modFeedback;
    p[EffectId::kModDelay].f = c.modDelay;
    p[EffectId::kModDepth].f = c.modDepth;
    p[EffectId::kModRate].f = c.modRate;
    p[EffectId::kModSpread].f = c.modSpread;
    p[EffectId::kModLevel].f = 1.0f;
    uint32_t seed = 1;
    auto out = Render(3000, [&](int, int frame, int) {
      seed = seed * 214013u + 2531011u;
      return frame < 44100 ? (static_cast<float>((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f) : 0.0f;
    });
    ASSERT_TRUE(AllFinite(out));
    for (float x : out) ASSERT_LE(std::fabs(x), 1.5f);
    for (int i = 0; i < kPartEffectStateWords; ++i) ASSERT_TRUE(std::isfinite(state()[i]));
    for (float x : data().MasterEffectState) ASSERT_TRUE(std::isfinite(x));
  }
}

// The part's strip asks for its lines' words ahead from the effect state,
// before the effects run: whatever the state holds (NaN, infinities, indexes
// far outside the lines), the sanitizers see no overflow and the state is
// left as it was.
TEST_F(EffectsTest, StripPrefetchTakesAnyEffectState) {
  const float values[] = {std::nanf(""), INFINITY, -INFINITY, 3e9f, -3e9f, -2147483648.0f, 1e30f, -0.0f,
                          4095.9f, 32767.9f, -1.0f};
  EngineWord* p = part();
  p[EffectId::kDelayOn].i = 1;
  p[EffectId::kModOn].i = 1;
  p[EffectId::kModType].i = 2;  // chorus
  for (float x : values) {
    SCOPED_TRACE(x);
    float* e = state();
    for (int w : {PartEffect::kDelayRead, PartEffect::kDelayLengthL, PartEffect::kDelayLengthR, PartEffect::kModWrite})
      e[w] = x;
    for (int k = 0; k < 4; ++k) e[PartEffect::kModPositions + k] = k % 2 == 0 ? x : -x;
    std::vector<float> before(e, e + kPartEffectStateWords);
    engine->PrefetchPartStrip(0);
    EXPECT_EQ(std::memcmp(before.data(), e, before.size() * sizeof(float)), 0);
  }
}

// On one thread the single phasers run four parts side by side in the mix
// stage, with up to two choruses' and two delays' frames between theirs and
// the other choruses after them (from the second block on: the choruses and
// delays wait there while the last block had phasers); with the pool on each
// part runs its own in its strip. Six single phaser parts (a group of four
// and one of two; one after distortion and delay), a dual phaser, four
// choruses (one after a delay) and four parts whose last effect is the delay
// (stereo, mono, ping-pong, and one after distortion with a loop filter).
// Then two phasers turn into choruses (one group left: two delays wait, two
// run in their strips; choruses run alone in the mix stage), then the rest
// (for a block the waiting choruses and delays run alone in the mix stage,
// then in their strips); then the same without single phasers: every output
// sample, strip, peak and effect state word the same.
TEST_F(EffectsTest, SinglePhasersChorusesAndDelaysSideBySideGiveTheBitsOfEachPartAlone) {
  struct Result {
    std::vector<float> out;
    std::vector<float> words;
  };
  for (const bool phasers : {true, false}) {
    SCOPED_TRACE(phasers ? "with single phasers" : "choruses alone");
    // One thread (the pending effects' AVX-512VL build where the processor
    // has it), two threads (each strip runs its own effects), one thread
    // again with the build for every x86-64.
    Result results[3];
    const int threads[3] = {1, 2, 1};
    for (int run = 0; run < 3; ++run) {
      VoiceLanes::UseLanes8Registers32(run != 2);
      engine = std::make_unique<CEngine>();
      engine->Initialize();
      engine->SetRenderThreads(threads[run]);
      ASSERT_EQ(engine->GetRenderThreads(), threads[run]);
      SetMaster(1.0f, 0.5f);
      for (int p = 0; p < 16; ++p) {
        if (p == 4) continue;  // a silent part between the phasers
        ActivatePart(p, 0.5f + 0.03f * p, 0.06f * p);
        EngineWord* w = part(p);
        w[EffectId::kModOn].i = p < 12 ? 1 : 0;
        w[EffectId::kModType].i = p >= 8 || (!phasers && p != 7) ? 2 : 0;
        w[EffectId::kModDual].i = p == 7 ? 1 : 0;
        w[EffectId::kModRate].f = 0.2f + 0.1f * p;
        w[EffectId::kModSpread].f = 0.05f;
        w[EffectId::kModDelay].f = 0.3f + 0.05f * p;
        w[EffectId::kModDepth].f = 0.5f;
        w[EffectId::kModFeedback].f = p == 1 ? 1e-7f : 0.9f - 0.2f * (p % 8);
        w[EffectId::kModLevel].f = 0.7f;
      }
      // Distortion of type, drive, level, tone, cutoff.
      const auto distort = [](EngineWord* w, int type, float drive, float level, float tone, float cutoff) {
        w[EffectId::kDistOn].i = 1;
        w[EffectId::kDistType].i = type;
        w[EffectId::kDistDrive].f = drive;
        w[EffectId::kDistLevel].f = level;
        w[EffectId::kDistTone].f = tone;
        w[EffectId::kDistCutoff].f = cutoff;
      };
      distort(part(2), 2, 0.6f, 0.5f, 0.4f, 3000.0f);
      SetDelay(part(2), state(2), 1, DelayTime(300), DelayTime(200), 0.5f, 0.4f);
      SetDelay(part(11), state(11), 0, DelayTime(150), DelayTime(250), 0.3f, 0.5f);
      for (int p = 12; p < 16; ++p)
        SetDelay(part(p), state(p), (p - 12) % 3, DelayTime(90 + 40 * p), DelayTime(700 - 20 * p), 0.6f, 0.5f);
      distort(part(15), 0, 0.3f, 0.7f, 0.6f, 5000.0f);
      state(15)[PE::kDelayFilter] = 0.6f;
      state(15)[PE::kDelayFilter + 1] = -0.3f;
      Result& r = results[run];
      const auto input = [](int offset) {
        return [offset](int p, int frame, int ch) {
          return 0.3f * std::sin(0.013f * static_cast<float>((frame + offset) * (p + 1)) + static_cast<float>(ch));
        };
      };
      r.out = Render(30, input(0));
      // Two single phasers become choruses: one phaser group is left, with
      // room for two of the four delays; more choruses wait than the group
      // runs between its frames.
      for (int p : {5, 6}) part(p)[EffectId::kModType].i = 2;
      std::vector<float> more = Render(20, input(30 * kFramesPerBlock));
      r.out.insert(r.out.end(), more.begin(), more.end());
      // Then the others: in the next block the waiting choruses and delays
      // have no phasers to run between, so they run alone.
      for (int p : {0, 1, 2, 3}) part(p)[EffectId::kModType].i = 2;
      more = Render(30, input(50 * kFramesPerBlock));
      r.out.insert(r.out.end(), more.begin(), more.end());
      for (int p = 0; p < 16; ++p) {
        r.words.insert(r.words.end(), engine->PartStrips[p], engine->PartStrips[p] + 2 * kFramesPerBlock);
        r.words.insert(r.words.end(), state(p), state(p) + kPartEffectStateWords);
        r.words.push_back(part(p)[PartId::kPeakPartOutput].f);
      }
    }
    VoiceLanes::UseLanes8Registers32(true);
    ASSERT_TRUE(AllFinite(results[1].out));
    for (int run : {0, 2}) {
      SCOPED_TRACE(run == 0 ? "one thread" : "one thread, the build for every x86-64");
      ASSERT_EQ(results[run].out.size(), results[1].out.size());
      for (size_t i = 0; i < results[run].out.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(results[run].out[i]), std::bit_cast<uint32_t>(results[1].out[i])) << i;
      for (size_t i = 0; i < results[run].words.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(results[run].words[i]), std::bit_cast<uint32_t>(results[1].words[i])) << i;
    }
  }
}

// ResetPart skips lines that are still clean; lines a strip has written (the
// delay's and the chorus's) come back to zero all the same, by a reset of the
// part and by a reset of every part.
TEST_F(EffectsTest, ResetPartClearsTheLinesTheStripWrote) {
  auto sum = [](const auto& lines) {
    double total = 0.0;
    for (auto& line : lines)
      for (float x : line) total += std::fabs(x);
    return total;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SetDelay(part(), state(), 0, DelayTime(1001), DelayTime(1500), 0.5f, 1.0f);
    part()[EffectId::kModOn].i = 1;
    part()[EffectId::kModType].i = 2;  // chorus
    part()[EffectId::kModLevel].f = 1.0f;
    Render(20, [](int, int frame, int) { return 0.1f * static_cast<float>(std::sin(0.05 * frame)); });
    ASSERT_GT(sum(engine->PartDelayLines[0]), 0.0);
    ASSERT_GT(sum(engine->PartModLines[0]), 0.0);
    engine->ResetPart(round == 0 ? 0 : -1);
    EXPECT_EQ(sum(engine->PartDelayLines[0]), 0.0);
    EXPECT_EQ(sum(engine->PartModLines[0]), 0.0);
  }
}
