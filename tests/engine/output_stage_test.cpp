#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "effects_fixture.h"
#include "engine/dsp_constants.h"
#include "engine/part_record.h"

namespace ME = MasterEffect;

TEST_F(EffectsTest, ConstructorSetsTheReverbMatrix) {
  EXPECT_FLOAT_EQ(engine->ReverbMatrix[0][1], 0.666f);
  EXPECT_FLOAT_EQ(engine->ReverbMatrix[0][3], -0.333f);
  EXPECT_FLOAT_EQ(engine->ReverbMatrix[5][0], -0.333f);
  EXPECT_FLOAT_EQ(engine->ReverbMatrix[4][2], 0.666f);
  // Rows are orthogonal, with norm just below 1: the feedback loses energy.
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      float dot = 0.0f;
      for (int j = 0; j < 6; ++j) dot += engine->ReverbMatrix[a][j] * engine->ReverbMatrix[b][j];
      if (a == b)
        EXPECT_NEAR(dot, 0.998f, 0.002f);
      else
        EXPECT_NEAR(dot, 0.0f, 1e-6f);
    }
  for (auto& chain : engine->ReverbDampStates)
    for (float s : chain) EXPECT_EQ(s, 0.0f);
}

struct PanCase {
  float pan, balance, volume, master;
};

TEST_F(EffectsTest, DryPartFollowsVolumePanAndBalance) {
  const PanCase cases[] = {{1, 1, 1, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 1, 1}, {0.25f, 0.75f, 0.5f, 2}, {1, 0, 1, 1}};
  for (const PanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " balance " << c.balance);
    ActivatePart(0, c.volume, c.pan);
    SetMaster(c.master, c.balance);
    auto out = Render(2, [](int, int frame, int ch) { return 0.2f * std::sin(0.05f * frame + ch); });
    for (int i = 0; i < 64; ++i) {
      float inL = 0.2f * std::sin(0.05f * i), inR = 0.2f * std::sin(0.05f * i + 1);
      EXPECT_NEAR(At(out, i, 0), Clip(inL * c.volume * c.pan * c.master * c.balance), 1e-6f);
      EXPECT_NEAR(At(out, i, 1), Clip(inR * c.volume * (1 - c.pan) * c.master * (1 - c.balance)), 1e-6f);
    }
  }
}

TEST_F(EffectsTest, SoftClipIsLinearForSmallSignalsAndBoundedForLarge) {
  // Small signals keep their shape (the curve's linear part), loud ones stay below full scale.
  auto small = Render(1, [](int, int frame, int) { return 0.01f * (frame % 5); });
  float slope = At(small, 1, 0) / 0.01f;
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(At(small, i, 0), slope * 0.01f * (i % 5), 1e-6f);
  auto loud = Render(1, [](int, int frame, int) { return frame % 2 ? 40.0f : -40.0f; });
  for (float x : loud) EXPECT_LE(std::fabs(x), 1.01f);
}

TEST_F(EffectsTest, PeaksAreKeptForTheMeters) {
  SetMaster(1.0f, 0.5f);
  ActivatePart(0, 1.0f, 0.5f);
  Render(1, [](int, int frame, int ch) { return frame == 7 && ch == 1 ? -0.8f : 0.1f; });
  EXPECT_NEAR(part()[PartId::kPeakPartOutput].f, 0.4f * 0.4f, 1e-6f);
  EXPECT_NEAR(data().MasterRecord[Master::kPeakRight], 0.2f * 0.2f, 1e-6f);
  EXPECT_NEAR(data().MasterRecord[Master::kPeakLeft], 0.025f * 0.025f, 1e-6f);
}

// A frame that is not a number never becomes the peak, nor keeps a peak that
// is not a number from being replaced; a block of nothing but NaN leaves the
// peak as it was.
TEST_F(EffectsTest, PeaksSkipFramesThatAreNotNumbers) {
  const float nan = std::nanf("");
  struct Case {
    float start;
    int nanFrames;  // the first frames (both channels) that are NaN
    float expected;
  };
  const Case cases[] = {{0.0f, 5, 0.4f * 0.4f}, {nan, 0, 0.4f * 0.4f}, {nan, 31, 0.4f * 0.4f},
                        {0.5f, 31, 0.5f},     {0.01f, 32, 0.01f},    {nan, 32, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", " << c.nanFrames << " NaN frames");
    ActivatePart(0, 1.0f, 0.5f);
    part()[PartId::kPeakPartOutput].f = c.start;
    Render(1, [&](int, int frame, int) { return frame < c.nanFrames ? nan : (frame == 31 ? -0.8f : 0.1f); });
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(part()[PartId::kPeakPartOutput].f));
    else
      EXPECT_NEAR(part()[PartId::kPeakPartOutput].f, c.expected, 1e-6f);
  }
}

// The part strip, master volume, balance, peaks and soft clip, which run
// several frames side by side, give the bits of the frame-by-frame formulas:
// at the soft clip's table ends and rounding midpoints, for signed zeros,
// infinities and NaN, and from a stored peak that is a number or not.
TEST_F(EffectsTest, MasterStageGivesTheFrameByFrameBits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  const float edges[] = {0.0f,    -0.0f,   1e-30f,  0.3f,     -0.7f,    1.0f,   2.0f,           -2.0f,
                         1.9999f, 2.0001f, -2.0001f, 1e6f,    -1e6f,    inf,    -inf,           nan,
                         0.5f / 2048.0f,  -0.5f / 2048.0f, 1.5f / 2048.0f, -2.5f / 2048.0f, 1023.5f / 2048.0f};
  const int count = static_cast<int>(std::size(edges));
  auto input = [&](int frame, int ch) { return edges[(2 * frame + ch) % count] * 4.0f; };
  const float volume = 0.6f, pan = 0.3f, masterVolume = 0.9f, balance = 0.35f;
  for (float start : {0.0f, 0.2f, nan}) {
    SCOPED_TRACE(testing::Message() << "stored peak " << start);
    ActivatePart(0, volume, pan);
    SetMaster(masterVolume, balance);
    data().MasterRecord[Master::kPeakLeft] = start;
    data().MasterRecord[Master::kPeakRight] = start;
    auto out = Render(1, [&](int, int frame, int ch) { return input(frame, ch); });

    uint32_t fpu = FpuEnterRenderMode();  // the soft clip's rounding as in the render
    float peaks[2] = {start, start};
    for (int s = 0; s < kFramesPerBlock; ++s)
      for (int ch = 0; ch < 2; ++ch) {
        const float gain = ch == 0 ? volume * pan : volume * (1.0f - pan);
        const float side = ch == 0 ? balance : 1.0f - balance;
        const float x = (0.0f + (input(s, ch) + kAntiDenormal) * gain) * masterVolume * side;
        if (x * x > peaks[ch]) peaks[ch] = x * x;
        const float expected = EffectShape(gShapes.SoftClip, x * 2048.0f);
        EXPECT_EQ(std::bit_cast<uint32_t>(At(out, s, ch)), std::bit_cast<uint32_t>(expected))
            << "frame " << s << " channel " << ch << " in " << input(s, ch);
      }
    FpuRestore(fpu);
    EXPECT_EQ(std::bit_cast<uint32_t>(data().MasterRecord[Master::kPeakLeft]), std::bit_cast<uint32_t>(peaks[0]));
    EXPECT_EQ(std::bit_cast<uint32_t>(data().MasterRecord[Master::kPeakRight]), std::bit_cast<uint32_t>(peaks[1]));
  }
}

TEST_F(EffectsTest, LastFrameIsKeptAsFrame32) {
  Render(1, [](int, int frame, int ch) { return 0.01f * frame + ch; });
  EXPECT_FLOAT_EQ(engine->PartMix[0][64], 0.31f);
  EXPECT_FLOAT_EQ(engine->PartMix[0][65], 1.31f);
}

TEST_F(EffectsTest, PartsAreSummedAndInactiveOrMutedPartsAreSkipped) {
  ActivatePart(3);
  data().PartMap[5] = -1;  // not active: its mix is never read
  engine->PartMix[5][0] = 1.0f;
  auto out = Render(1, [](int p, int frame, int) { return frame == 0 ? 0.1f * (p + 1) : 0.0f; });
  EXPECT_NEAR(At(out, 0, 0), Clip(0.1f + 0.4f), 1e-6f);

  engine->PartMuted[3] = 1;
  out = Render(1, [](int p, int frame, int) { return frame == 0 ? 0.1f * (p + 1) : 0.0f; });
  EXPECT_NEAR(At(out, 0, 0), Clip(0.1f), 1e-6f);

  engine->PartHasSound[0] = 0;
  out = Render(1, Impulse(0.5f));
  for (float x : out) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(engine->BusActive[0], 0);
}

TEST_F(EffectsTest, MuteAndSoloSilenceThroughTheMixerVolume) {
  ActivatePart(1);
  for (int p = 0; p < 2; ++p) data().PartMixerTargets[p][PartMixer::kPan] = 1.0f;
  data().MasterTargets[Master::kBalance] = 1.0f;
  data().PartMixerRecord[0][PartMixer::kMute].i = 1;
  engine->SmoothParameters();  // coefficient 1 after start: jumps to the targets
  auto out = Render(1, [](int p, int frame, int) { return frame == 0 ? (p == 0 ? 0.5f : 0.0f) : 0.0f; });
  EXPECT_LT(std::fabs(At(out, 0, 0)), 1e-4f);

  data().PartMixerRecord[0][PartMixer::kMute].i = 0;
  for (int p = 0; p < 2; ++p) data().PartMixerRecord[p][PartMixer::kAnySolo].i = 1;
  data().PartMixerRecord[1][PartMixer::kSolo].i = 1;
  data().MasterRecord[Master::kSmoothCoef] = 1.0f;
  engine->SmoothParameters();
  out = Render(1, [](int p, int frame, int) { return frame == 0 ? (p == 0 ? 0.5f : 0.25f) : 0.0f; });
  EXPECT_NEAR(At(out, 0, 0), Clip(0.25f + 0.5f * 1e-5f), 1e-6f);
}

TEST_F(EffectsTest, OtherOutputBusesAreHeardOnTheMainBus) {
  data().PartMixerRecord[0][PartMixer::kOutputBus].i = 3;
  auto out = Render(1, Impulse(0.3f));
  EXPECT_NEAR(At(out, 0, 0), Clip(0.3f), 1e-6f);
}

TEST_F(EffectsTest, ReverbTailDecaysToSilenceWithoutNaN) {
  SetRoom(data(), 0.5f);
  ActivatePart(0, 1.0f, 0.5f);
  SetMaster(1.0f, 0.5f);
  data().PartMixerRecord[0][PartMixer::kReverbSend].f = 1.0f;
  auto first = Render(1, Impulse(0.8f));
  // The part falls silent: the tail alone is returned, unclipped.
  engine->PartHasSound[0] = 0;
  const int blocks = 44100 * 6 / 32;
  auto tail = Render(blocks, Impulse(0.0f));
  EXPECT_EQ(engine->BusActive[0], 0);
  ASSERT_TRUE(AllFinite(tail));
  // Nothing before the predelay, a dense tail after it, -60 dB per half second.
  for (int i = 1; i < 32; ++i) EXPECT_NEAR(At(first, i, 0), 0.0f, 1e-9f);
  float early = Rms(tail, 2000, 6000);
  float later = Rms(tail, 24050, 28050);  // 0.5 s further on
  EXPECT_GT(early, 1e-3f);
  EXPECT_LT(later, early * 3e-3f);
  EXPECT_GT(later, early * 1e-5f);
  EXPECT_LT(Rms(tail, blocks * 32 - 4410, blocks * 32), 1e-9f);
  // Both sides carry the tail, decorrelated by their own diffusers.
  double l = 0, r = 0, lr = 0;
  for (int i = 2000; i < 6000; ++i) {
    l += At(tail, i, 0) * At(tail, i, 0);
    r += At(tail, i, 1) * At(tail, i, 1);
    lr += At(tail, i, 0) * At(tail, i, 1);
  }
  EXPECT_GT(r, 0.0);
  EXPECT_LT(std::fabs(lr) / std::sqrt(l * r), 0.9);
}

TEST_F(EffectsTest, ReverbOffLeavesItsLinesAndOutputAlone) {
  SetRoom(data(), 0.5f);
  data().MasterRecord[MasterFx::kReverbOn] = 0;
  data().PartMixerRecord[0][PartMixer::kReverbSend].f = 1.0f;
  auto out = Render(200, Impulse(0.5f));
  for (int i = 1; i < 200 * 32; ++i) ASSERT_NEAR(At(out, i, 0), 0.0f, 1e-9f);
  for (auto& line : engine->ReverbDelayLines)
    for (float x : line) ASSERT_EQ(x, 0.0f);
}

// The master reverb as plain frame-by-frame code over its own lines: the
// predelay, each line through four damping sections, the feedback matrix, six
// allpass diffusers per side.
struct ScalarReverb {
  std::vector<float> lines = std::vector<float>(static_cast<size_t>(kReverbLines) * kReverbLineLength);
  std::vector<float> diffusers = std::vector<float>(12 * static_cast<size_t>(kChorusLineLength));
  float damp[6][4] = {};
  int n = 0, m = 0;

  float* Line(int k) { return lines.data() + static_cast<size_t>(k) * kReverbLineLength; }
  float* Diffuser(int k) { return diffusers.data() + static_cast<size_t>(k) * kChorusLineLength; }
  void Frame(const float* wd, const float (*matrix)[6], const float send[2], float ret, float bus[2]) {
    constexpr int kMask = kReverbLineLength - 1, kDiffMask = kChorusLineLength - 1;
    const float d = Line(kPredelayLine)[n];
    Line(kPredelayLine)[(n + static_cast<int>(wd[ME::kPredelay])) & kMask] =
        (send[0] + send[1] + kAntiDenormal) * wd[ME::kInputGain];
    float y[6], sum = 0.0f;
    for (int k = 0; k < 6; ++k) {
      float x = Line(k)[n];
      for (int sct = 0; sct < 4; ++sct) {
        const float out = wd[ME::kDampCurrent] * x + wd[ME::kDampPrevious] * damp[k][sct];
        damp[k][sct] = x;
        x = out;
      }
      y[k] = x * wd[ME::kLineGains + k];
      sum += y[k];
    }
    for (int k = 0; k < 6; ++k) {
      float v = d * wd[ME::kLineGains + k];
      for (int j = 0; j < 6; ++j) v += matrix[k][j] * y[j];
      Line(k)[(n + static_cast<int>(wd[ME::kLineLengths + k])) & kMask] = v;
    }
    const float s = d + wd[ME::kInputGain] * sum;
    for (int side = 0; side < 2; ++side) {
      float x = s;
      for (int k = 0; k < 6; ++k) {
        const int line = side * 6 + k;
        const float g = wd[ME::kDiffuserGains + line];
        const float a = Diffuser(line)[m];
        const float u = x + g * a;
        Diffuser(line)[(m + static_cast<int>(wd[ME::kDiffuserLengths + line])) & kDiffMask] = u;
        x = g * u - a;
      }
      bus[side] += x * ret;
    }
    n = (n + 1) & kMask;
    m = (m + 1) & kDiffMask;
  }
};

// The reverb, which runs its lines and its sides side by side, gives the
// bits of the frame-by-frame code: every output sample, line word and damping
// state, with each line and each diffuser on its own gain.
TEST_F(EffectsTest, ReverbGivesTheFrameByFrameBits) {
  SetRoom(data(), 0.8f);
  float* wd = data().MasterEffectState;
  for (int k = 0; k < 6; ++k) wd[ME::kLineGains + k] *= 1.0f - 0.03f * k;
  for (int k = 0; k < 12; ++k) wd[ME::kDiffuserGains + k] = 0.45f + 0.02f * k;
  wd[ME::kInputGain] = 0.9f;
  data().MasterRecord[Master::kReverbReturn] = 0.6f;
  const float volume = 0.8f, pan = 0.4f, send = 0.7f, balance = 0.45f;
  ActivatePart(0, volume, pan);
  SetMaster(1.0f, balance);
  data().PartMixerRecord[0][PartMixer::kReverbSend].f = send;
  auto input = [](int frame, int ch) {
    return frame % 3000 < 400 ? 0.5f * std::sin(0.05f * static_cast<float>(frame) + 1.3f * ch) : 0.0f;
  };
  const int blocks = 300;
  auto out = Render(blocks, [&](int, int frame, int ch) { return input(frame, ch); });

  ScalarReverb reference;
  uint32_t fpu = FpuEnterRenderMode();
  for (int i = 0; i < blocks * kFramesPerBlock; ++i) {
    float main[2], sends[2];
    for (int ch = 0; ch < 2; ++ch) {
      const float strip = (input(i, ch) + kAntiDenormal) * (ch == 0 ? volume * pan : volume * (1.0f - pan));
      main[ch] = 0.0f + strip;
      sends[ch] = 0.0f + strip * send;
    }
    reference.Frame(wd, engine->ReverbMatrix, sends, 0.6f, main);
    for (int ch = 0; ch < 2; ++ch) {
      const float side = main[ch] * 1.0f * (ch == 0 ? balance : 1.0f - balance);
      const float expected = EffectShape(gShapes.SoftClip, side * 2048.0f);
      ASSERT_EQ(std::bit_cast<uint32_t>(At(out, i, ch)), std::bit_cast<uint32_t>(expected))
          << "frame " << i << " channel " << ch;
    }
  }
  FpuRestore(fpu);
  EXPECT_EQ(std::memcmp(reference.lines.data(), engine->ReverbDelayLines, reference.lines.size() * sizeof(float)), 0);
  EXPECT_EQ(
      std::memcmp(reference.diffusers.data(), engine->ChorusDelayLines, reference.diffusers.size() * sizeof(float)),
      0);
  EXPECT_EQ(std::memcmp(reference.damp, engine->ReverbDampStates, sizeof(reference.damp)), 0);
}

// Frame of the largest magnitude in [from, to) on channel ch.
static int PeakFrame(const std::vector<float>& out, int from, int to, int ch) {
  int best = from;
  for (int i = from; i < to; ++i)
    if (std::fabs(At(out, i, ch)) > std::fabs(At(out, best, ch))) best = i;
  return best;
}

TEST_F(EffectsTest, ChorusEchoDelayMovesWithItsLFO) {
  float* m = data().MasterRecord;
  m[MasterFx::kChorusOn] = 1;
  m[MasterFx::kChorusRate] = 0.4f;  // about 1.1 s per LFO cycle
  m[MasterFx::kChorusSpread] = 0.0f;
  m[MasterFx::kChorusDelay] = 0.25f;
  m[MasterFx::kChorusDepth] = 0.5f;
  m[MasterFx::kChorusFeedback] = 0.0f;
  m[Master::kChorusReturn] = 1.0f;
  data().PartMixerRecord[0][PartMixer::kChorusSend].f = 1.0f;
  auto out = Render(1200, [](int, int frame, int) { return frame % 12800 == 0 ? 0.2f : 0.0f; });
  ASSERT_TRUE(AllFinite(out));
  int delays[3];
  for (int k = 0; k < 3; ++k) delays[k] = PeakFrame(out, k * 12800 + 1, k * 12800 + 1200, 0) - k * 12800;
  // Every echo lies within delay x (1 +- depth) x 2047 samples...
  for (int d : delays) {
    EXPECT_GE(d, 250);
    EXPECT_LE(d, 770);
  }
  // ...and the LFO moves it from one impulse to the next.
  EXPECT_GT(std::abs(delays[0] - delays[1]) + std::abs(delays[1] - delays[2]), 60);
}
