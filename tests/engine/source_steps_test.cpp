// The four-wide source steps give exactly what the one-by-one arithmetic
// gives, word for word, on ordinary values and on the edges (NaN, infinities,
// signed zeros, terms past their limit, phases past a cycle, negative steps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/engine_defs.h"
#include "engine/source_steps.h"
#include "engine/voice_control_record.h"
#include "platform/numeric.h"

namespace {

namespace VC = VoiceControl;

// Infinity times a multiplier of 0, as in one of the lane cases, gives a NaN, so these two values
// also reach the not-finite path together.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The lanes one at a time, as the tick computed them before they ran side by side.
void StepMegLanesOneByOne(EngineWord* w) {
  for (int lane = 0; lane < 4; ++lane) {
    // The reference overwrites the term in place, so each step starts from what the last one left.
    // With term 0.5, multiplier 0.9, offset 0.2 and velocity 0.8, the term becomes 0.45, the
    // output 0.65 and the velocity word 0.52.
    float& term = w[VC::kLaneTerm + VC::kLaneStride * lane].f;
    term = Clamp(term * w[VC::kLaneMultiplier + VC::kLaneStride * lane].f, -SourceSteps::kMegTermLimit,
                 SourceSteps::kMegTermLimit);
    // The term is carried into the next step, and NaN times anything stays NaN, so one bad product
    // would otherwise spoil the lane for good.
    if (!std::isfinite(term)) term = 0.0f;
    float out = w[VC::kLaneOffset + VC::kLaneStride * lane].f + term;
    // The negated comparison is also true for NaN, which a plain out < 0 would let through. A -0
    // passes and keeps its sign.
    if (!(out >= 0.0f)) out = 0.0f;
    if (out > 1.0f) out = 1.0f;
    w[VC::kLaneOut + VC::kLaneStride * lane].f = out;
    // These results lie side by side, one word per lane, while the other lane words are
    // kLaneStride apart.
    w[VC::kLaneVelocity + lane].f = out * w[VC::kVelocity].f;
  }
}

// Compares bit patterns, so -0 differs from 0 and a NaN matches only the same NaN. The whole
// record is checked, which also catches a stray write. A failed ASSERT leaves this helper only;
// the calling test goes on.
void ExpectSameWords(const EngineWord* a, const EngineWord* b, const char* what) {
  for (int i = 0; i < kVoiceControlWords; ++i)
    ASSERT_EQ(a[i].u, b[i].u) << what << ": word " << i << " " << a[i].f << " against " << b[i].f;
}

struct LaneCase {
  float Term, Multiplier, Offset;
};

TEST(SourceStepsTest, LanesSideBySideGiveTheOneByOneBits) {
  const LaneCase cases[] = {
      {0.5f, 0.9f, 0.2f},      {-0.3f, 0.97f, 0.6f},  {0.0f, 0.0f, 0.25f},   {-0.0f, 1.0f, -0.0f},
      {2e5f, 10.0f, -0.5f},    {-2e5f, 10.0f, 0.5f},  {kInf, 1.0f, 0.0f},    {-kInf, 2.0f, 1.0f},
      {kInf, 0.0f, 0.5f},      {kNaN, 1.0f, 0.3f},    {0.2f, kNaN, 0.3f},    {0.2f, 1.0f, kNaN},
      {0.2f, 1.0f, kInf},      {0.2f, 1.0f, -kInf},   {1e-39f, 0.5f, 1e-39f}, {0.7f, 1.5f, 0.4f},
      {-1e6f, 1.0f, 1e6f},     {3e38f, 3e38f, 0.0f},  {-0.1f, 1.0f, 0.1f},   {0.0f, -1.0f, -0.0f},
  };
  const float velocities[] = {0.8f, 0.0f, -0.0f, kNaN};
  constexpr int n = sizeof cases / sizeof cases[0];
  for (float velocity : velocities) {
    // Every case in every lane position, next to different neighbours.
    for (int first = 0; first < n; ++first) {
      EngineWord a[kVoiceControlWords] = {};
      // Gives every word its own value, from 0.5 upwards, so that a step reading or writing a
      // wrong word shows up as a difference.
      for (int i = 0; i < kVoiceControlWords; ++i) a[i].u = 0x3F000000u + static_cast<uint32_t>(i);
      a[VC::kVelocity].f = velocity;
      for (int lane = 0; lane < 4; ++lane) {
        // There are 20 cases, and lanes take them 5 apart: first = 18 puts cases 18, 3, 8 and 13
        // side by side. As first runs through all 20, each lane meets each case.
        const LaneCase& c = cases[(first + 5 * lane) % n];
        a[VC::kLaneTerm + VC::kLaneStride * lane].f = c.Term;
        a[VC::kLaneMultiplier + VC::kLaneStride * lane].f = c.Multiplier;
        a[VC::kLaneOffset + VC::kLaneStride * lane].f = c.Offset;
      }
      EngineWord b[kVoiceControlWords];
      std::memcpy(b, a, sizeof a);
      for (int step = 0; step < 3; ++step) {  // again on what the step left
        SourceSteps::StepMegLanes(a);
        StepMegLanesOneByOne(b);
        ExpectSameWords(a, b, "lanes");
      }
    }
  }
}

TEST(SourceStepsTest, LfoPhasesSideBySideWrapAsOneByOne) {
  const uint32_t phases[] = {0u, 1u, 0x7FFFFFu, 0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu, 0x80000000u, 0x00FFFF00u};
  const int32_t increments[] = {0, 1, 0x800000, 0xFFFFFF, 0x1000000, -1, -0x800000, INT32_MIN, INT32_MAX, 12345};
  for (uint32_t phase : phases) {
    for (int j = 0; j < 10; ++j) {
      EngineWord w[kVoiceControlWords] = {};
      int32_t step[4];
      for (int k = 0; k < 4; ++k) {
        w[VC::kLfoPhase + k].u = phase + static_cast<uint32_t>(k) * 0x400000u;
        // The stride of 3 gives the four phases different increments, so a mix-up between them is
        // seen: j = 0 picks entries 0, 3, 6 and 9.
        step[k] = increments[(j + 3 * k) % 10];
      }
      // The phases are advanced in place, so the old values are kept for the expected sums and
      // wrap bits.
      EngineWord before[kVoiceControlWords];
      std::memcpy(before, w, sizeof w);
      // Starts with all bits set, so the checks below fail if the call merges into the old value
      // instead of replacing it.
      int wrapped = -1;
      alignas(16) uint32_t next[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(next),
                      SourceSteps::AdvanceLfoPhases(w, _mm_setr_epi32(step[0], step[1], step[2], step[3]), wrapped));
      for (int k = 0; k < 4; ++k) {
        const uint32_t old = before[VC::kLfoPhase + k].u;
        const uint32_t expected = (old + static_cast<uint32_t>(step[k])) & SourceSteps::kLfoPhaseMask;
        EXPECT_EQ(w[VC::kLfoPhase + k].u, expected) << old << " + " << step[k];
        EXPECT_EQ(next[k], expected);
        EXPECT_EQ(w[VC::kLfoRate + k].i, step[k]);
        // A wrap means that the new phase is below the old one, whatever the sign of the step.
        // Phase 1 with step -1 gives 0 and sets the bit; phase 0 with step -1 cannot end below 0
        // and leaves it clear.
        EXPECT_EQ((wrapped >> k) & 1, expected < old ? 1 : 0) << old << " + " << step[k];
      }
      EXPECT_EQ(wrapped & ~0xF, 0);
    }
  }
}

// Plain envelope stages one at a time, as the tick stepped them before they
// ran side by side; an output reaching 1 moves to stage 7 and a target of -5
// (stand-ins for what the tick's callback sets).
void StepPlainEnvelopesOneByOne(EngineWord* w) {
  for (int k = 0; k < 4; ++k) {
    EngineWord* eg = w + VC::kEgStage + VC::kEgWordsStride * k;
    EngineWord* coef = w + VC::kEgCoefs + VC::kEgCoefStride * k;
    float& out = w[VC::kEgOut + 2 * k].f;
    // The stage picks the rate among the envelope's coefficients. Stage 0 with output 0.2, target
    // 1.6 and rate 0.3 moves to 0.62, which is 0.12 above a sustain of 0.5.
    out += (eg[1].f - out) * coef[eg[0].i].f;
    // An output resting at exactly 1 counts as well, as in the case with rate 0. NaN fails the
    // comparison and stays in the output.
    if (out >= 1.0f) {
      out = 1.0f;
      eg[0].i = 7;
      eg[1].f = -5.0f;
    }
    // Taken after the limit to 1, so an output that overshot to 1.173 with sustain 0.5 stores 0.5,
    // not 0.673.
    w[VC::kEgOutMinusSustain + 2 * k].f = out - coef[2].f;
  }
}

struct EnvelopeCase {
  int Stage;
  float Out, Target, Rate, Sustain;
};

TEST(SourceStepsTest, PlainEnvelopesSideBySideGiveTheOneByOneBits) {
  const EnvelopeCase cases[] = {
      {0, 0.2f, 1.6f, 0.3f, 0.5f},   {0, 0.99f, 1.6f, 0.3f, 0.5f},  {0, 1.0f, 1.0f, 0.0f, 0.5f},
      {1, 1.0f, 0.5f, 0.05f, 0.5f},  {1, 0.5f, 0.5f, 0.05f, 0.5f},  {3, 0.3f, 1e-13f, 0.02f, 0.4f},
      {4, 0.3f, 0.0f, 0.5f, -0.0f},  {2, 0.4f, 0.9f, 0.7f, 0.7f},   {0, kNaN, 1.6f, 0.3f, 0.5f},
      {0, 0.2f, kInf, 0.3f, 0.5f},   {3, 0.2f, -kInf, 0.3f, 0.5f},  {1, 0.2f, 0.5f, kNaN, 0.5f},
      {1, 0.2f, 0.5f, 0.3f, kNaN},   {0, -0.0f, 0.0f, 1.0f, 0.0f},  {0, 0.5f, 3.0f, 2.0f, 0.25f},
      {3, 1e-39f, 0.0f, 0.5f, 0.0f}, {0, 0.999999f, 1.0f, 0.9f, 0.0f},
  };
  constexpr int n = sizeof cases / sizeof cases[0];
  for (int first = 0; first < n; ++first) {
    EngineWord a[kVoiceControlWords] = {};
    for (int i = 0; i < kVoiceControlWords; ++i) a[i].u = 0x3E000000u + static_cast<uint32_t>(i);
    for (int k = 0; k < 4; ++k) {
      const EnvelopeCase& c = cases[(first + 3 * k) % n];
      EngineWord* eg = a + VC::kEgStage + VC::kEgWordsStride * k;
      EngineWord* coef = a + VC::kEgCoefs + VC::kEgCoefStride * k;
      eg[0].i = c.Stage;
      eg[1].f = c.Target;
      coef[c.Stage].f = c.Rate;
      // Coefficient 2 serves both as the sustain level and as the rate of stage 2. Writing the
      // sustain there in a stage 2 case would replace the rate just set.
      if (c.Stage != 2) coef[2].f = c.Sustain;
      a[VC::kEgOut + 2 * k].f = c.Out;
    }
    ASSERT_TRUE(SourceSteps::EnvelopesArePlain(a));
    EngineWord b[kVoiceControlWords];
    std::memcpy(b, a, sizeof a);
    // The callback gets the index of the envelope whose output reached 1. It must write the same
    // stage and target as the reference, or the records would differ.
    SourceSteps::StepPlainEnvelopes(a, [&](int k) {
      a[VC::kEgStage + VC::kEgWordsStride * k].i = 7;
      a[VC::kEgTarget + VC::kEgWordsStride * k].f = -5.0f;
    });
    StepPlainEnvelopesOneByOne(b);
    ExpectSameWords(a, b, "envelopes");
  }
}

TEST(SourceStepsTest, OnlyAttackToKillFadeStoredAsIntegersArePlain) {
  const struct {
    uint32_t Stage;
    bool Plain;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}, {0xFFFFFFFFu, false},
               {0x3F800000u, false} /* 1.0f */, {0x80000000u, false}};
  for (const auto& c : cases) {
    for (int k = 0; k < 4; ++k) {
      // The other three envelopes stay at stage 0, which is plain, so the answer depends on
      // envelope k alone.
      EngineWord w[kVoiceControlWords] = {};
      w[VC::kEgStage + VC::kEgWordsStride * k].u = c.Stage;
      EXPECT_EQ(SourceSteps::EnvelopesArePlain(w), c.Plain) << "stage word " << c.Stage << " in envelope " << k;
    }
  }
}

}  // namespace
