/*
 * Checks the control tick by writing words into the engine's records, running the tick or one of
 * its stages, and comparing the result with arithmetic done by hand. Values flow from the part
 * targets through smoothing into the part words, then into each active voice's control words,
 * where routes, glide and key tracking change them. Tests of that last step call
 * UpdateVoiceModulation alone and write the part words directly, because a full tick would first
 * pull those words towards their targets. Meters and the slower 8D values are checked by counting
 * ticks from a fresh engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/control_tick_fixture.h"

namespace {

TEST_F(ControlTickFixture, FirstTickJumpsToTargetsThenSmoothsAtFivePercent) {
  Target(16) = 0.8f;
  Tick();
  EXPECT_FLOAT_EQ(Part(16).f, 0.8f);
  // The first tick leaves 0.05 as the coefficient for later ticks. From 0.8 towards 0.2 the next
  // values are therefore 0.77 and 0.7415.
  EXPECT_FLOAT_EQ(engine->Data.MasterRecord[Master::kSmoothCoef], 0.05f);

  Target(16) = 0.2f;
  float expected = 0.8f;
  for (int n = 1; n <= 60; ++n) {
    Tick();
    expected += (0.2f - expected) * 0.05f;
    ASSERT_NEAR(Part(16).f, expected, 1e-5f) << "tick " << n;
  }
  // After 60 ticks 95 % of the way (0.95^60 = 0.046).
  EXPECT_NEAR(Part(16).f, 0.2f + 0.6f * std::pow(0.95f, 60.0f), 1e-4f);
}

TEST_F(ControlTickFixture, NewTargetMidRampContinuesWithoutAJump) {
  // Without this tick the target of 1.0 would be taken in one jump and there would be no ramp to
  // interrupt.
  Tick();  // take the (zero) targets
  Target(20) = 1.0f;
  // Ten steps reach 1 - 0.95^10, about 0.40, so the next target of 0.3 lies below the value and
  // the ramp has to turn round.
  Tick(10);
  float before = Part(20).f;
  Target(20) = 0.3f;  // new target below the current value
  Tick();
  float after = Part(20).f;
  // The value moves 5 % of the way from where it was: no jump to either target.
  EXPECT_NEAR(after, before + (0.3f - before) * 0.05f, 1e-6f);
  EXPECT_LT(std::fabs(after - before), 0.05f);
}

TEST_F(ControlTickFixture, DerivedPitchesAndDecimationWordsFollowTheParts) {
  Part(PartId::kFineTune).f = 0.001f;
  Part(PartId::kTuneOffset).f = 0.0625f;
  Part(PartId::kOsc2PitchA).f = 0.01f;
  Part(PartId::kOsc2PitchB).f = 0.002f;
  Part(PartId::kDecimationShift).i = 2;
  // Runs the smoothing stage alone, which also derives the tune sum, the oscillator pitches and
  // the decimation words.
  engine->SmoothParameters();
  float tune = kTuneAt440 + 0.001f + 0.0625f;
  EXPECT_FLOAT_EQ(Part(PartId::kTuneSum).f, tune);
  EXPECT_FLOAT_EQ(Part(PartId::kOsc2Pitch).f, 0.012f + tune);
  // A shift of 2 gives a step of 1 << 2 = 4 and the mask -4, which clears the two lowest bits and
  // so rounds an index down to a multiple of the step.
  EXPECT_EQ(Part(PartId::kDecimationStep).i, 4);
  EXPECT_EQ(Part(PartId::kDecimationMask).i, -4);
}

TEST_F(ControlTickFixture, SoloSilencesOtherPartsAtFivePercentPerTick) {
  CEngineData& d = engine->Data;
  // Maps and enables a second part, since the fixture only prepares part 0.
  d.PartMap[1] = 1;
  engine->PartHasSound[1] = 1;
  Tick();  // volumes jump to 1.0
  for (int p = 0; p < 2; ++p) {
    // Both parts carry the any-solo flag, while only part 1 gets its own solo flag below. A part
    // with the first but not the second is the one that fades.
    d.PartMixerRecord[p][PartMixer::kAnySolo].i = 1;
    EXPECT_FLOAT_EQ(d.PartMixerRecord[p][PartMixer::kVolume].f, 1.0f);
  }
  d.PartMixerRecord[1][PartMixer::kSolo].i = 1;
  Tick(3);
  // The fade heads for 1e-5 rather than zero. Three ticks from 1.0 leave about 0.8574.
  float expected = 1e-5f + (1.0f - 1e-5f) * std::pow(0.95f, 3.0f);
  EXPECT_NEAR(d.PartMixerRecord[0][PartMixer::kVolume].f, expected, 1e-5f);
  EXPECT_FLOAT_EQ(d.PartMixerRecord[1][PartMixer::kVolume].f, 1.0f);
}

TEST_F(ControlTickFixture, MutedPartWithoutSoloFadesOut) {
  CEngineData& d = engine->Data;
  Tick();
  d.PartMixerRecord[0][PartMixer::kMute].i = 1;
  // At five percent per tick, 200 ticks leave 0.95^200, about 3.5e-5, of the full volume. Around
  // 180 ticks would only just reach the limit checked here.
  Tick(200);
  EXPECT_LT(d.PartMixerRecord[0][PartMixer::kVolume].f, 1e-4f);
}

// A route: source word, amount (control word 36 + slot), offset, additive and
// multiplicative target words, and the word whose change is checked.
struct RouteCase {
  const char* Name;
  int Source;
  float SourceValue;
  float Amount;
  float Offset;
  // Targets may be a plain word or a level cell. Cell 208 scales word 7 and cell 215 scales word
  // 20 through the decade curve, which is why Checked can differ from both targets. VC::kSink
  // fills the target a route does not use.
  int AddTarget;
  int MulTarget;
  int Checked;
  float Before;
  float Expected;
};

class MatrixTest : public ControlTickFixture, public ::testing::WithParamInterface<RouteCase> {};

// A route forms v = source x amount + offset, then adds v to one target and multiplies the other
// by it. With source 0.5, amount 0.5 and offset 1, v is 1.25 and a word of 0.4 becomes 0.5.
TEST_P(MatrixTest, RouteChangesItsDestinationByTheRouteArithmetic) {
  const RouteCase& c = GetParam();
  Control(c.Source).f = c.SourceValue;
  Part(c.Checked).f = c.Before;  // the copied part value (words 1-64)
  Part(PartId::kModSourceFirst + 3).i = c.Source;
  Part(PartId::kModAddDestFirst + 3).i = c.AddTarget;
  Part(PartId::kModMulDestFirst + 3).i = c.MulTarget;
  Part(PartId::kModOffsetFirst + 3).f = c.Offset;
  // The amount has a voice control index but is written to the part record, because the update
  // copies words 1-64 from there and would overwrite a value put in the voice.
  Part(VC::kModAmountFirst + 3).f = c.Amount;
  engine->UpdateVoiceModulation();
  // The relative part of the tolerance matters for the decade curve cases, whose results reach
  // about 25. The absolute part covers the small ones.
  EXPECT_NEAR(Control(c.Checked).f, c.Expected, std::fabs(c.Expected) * 1e-3f + 1e-6f) << c.Name;
}

// DecadeCurve: cell 1 -> 1, cell 1.5 -> 10^1.5, cell 0.5 -> 10^-1.5.
INSTANTIATE_TEST_SUITE_P(
    Routes, MatrixTest,
    ::testing::Values(
        RouteCase{"velocity adds to filter 1 cutoff", VC::kVelocity, 0.5f, 0.4f, 0.0f, 16, VC::kSink, 16, 0.3f,
                  0.3f + 0.2f},
        RouteCase{"velocity with negative amount", VC::kVelocity, 1.0f, -0.25f, 0.0f, 16, VC::kSink, 16, 0.3f,
                  0.05f},
        RouteCase{"offset alone on an empty source value", VC::kVelocity, 0.0f, 0.9f, 0.125f, 21, VC::kSink, 21,
                  0.5f, 0.625f},
        RouteCase{"LFO 1 multiplies the FM index", VC::kLfoScaled, 0.5f, 0.5f, 1.0f, VC::kSink, 4, 4, 0.4f,
                  0.4f * 1.25f},
        RouteCase{"velocity into the mixer 1 level cell", VC::kVelocity, 1.0f, 0.5f, 1.0f, VC::kSink, 208, 7,
                  0.5f, 0.5f * std::pow(10.0f, 1.5f)},
        RouteCase{"pressure offset raises the volume cell", VC::kPressure, 0.0f, 0.5f, 0.5f, 215, VC::kSink, 20, 0.8f,
                  0.8f * std::pow(10.0f, 1.5f)},
        RouteCase{"zero amount multiplies by the offset", VC::kVelocity, 0.7f, 0.0f, 0.25f, VC::kSink, 12, 12,
                  0.8f, 0.2f}));

TEST_F(ControlTickFixture, DecadeCurveScalesLevelsByTheCell) {
  // Cell 0 gives a thousandth, 2 a thousandfold.
  Part(7).f = 1.0f;
  // With both levels at 1, the checked words equal the curve's own output. Velocity is 1 from the
  // fixture's StartVoice.
  Part(8).f = 1.0f;
  Part(PartId::kModSourceFirst).i = VC::kVelocity;
  Part(PartId::kModMulDestFirst).i = 208;
  Part(PartId::kModAddDestFirst).i = VC::kSink;
  Part(VC::kModAmountFirst).f = -1.0f;
  Part(PartId::kModOffsetFirst).f = 1.0f;  // v = 0: cell 1 x 0 = 0
  Part(PartId::kModSourceFirst + 1).i = VC::kVelocity;
  Part(PartId::kModAddDestFirst + 1).i = 209;
  Part(PartId::kModMulDestFirst + 1).i = VC::kSink;
  Part(VC::kModAmountFirst + 1).f = 1.0f;  // cell 1 + 1 = 2
  engine->UpdateVoiceModulation();
  EXPECT_NEAR(Control(7).f, 0.001f, 2e-5f);
  EXPECT_NEAR(Control(8).f, 1000.0f, 1.0f);
}

TEST_F(ControlTickFixture, EmptySourceSkipsTheSlotAndSlotsAddUpInOrder) {
  Part(16).f = 0.1f;
  Control(VC::kVelocity).f = 1.0f;
  // Slot 0: source 0, targets set: nothing happens.
  Part(PartId::kModAddDestFirst).i = 16;
  Part(PartId::kModMulDestFirst).i = 16;
  // The large offset makes a wrongly run slot obvious, since it would add 5 to word 16 and then
  // multiply it.
  Part(PartId::kModOffsetFirst).f = 5.0f;
  // Slot 1 adds 0.2, slot 2 doubles (offset 2, amount 0), slot 3 adds 0.1.
  const int src[3] = {VC::kVelocity, VC::kVelocity, VC::kVelocity};
  const int add[3] = {16, VC::kSink, 16};
  const int mul[3] = {VC::kSink, 16, VC::kSink};
  // An amount of 0 in slot 2 leaves v equal to its offset of 2, a pure doubling.
  const float amount[3] = {0.2f, 0.0f, 0.1f};
  const float offset[3] = {0.0f, 2.0f, 0.0f};
  for (int k = 1; k <= 3; ++k) {
    Part(PartId::kModSourceFirst + k).i = src[k - 1];
    Part(PartId::kModAddDestFirst + k).i = add[k - 1];
    Part(PartId::kModMulDestFirst + k).i = mul[k - 1];
    Part(PartId::kModOffsetFirst + k).f = offset[k - 1];
    Part(VC::kModAmountFirst + k).f = amount[k - 1];
  }
  engine->UpdateVoiceModulation();
  // The result is 0.7 only if the slots run in index order. Doing both additions before the
  // doubling would give 0.8.
  EXPECT_NEAR(Control(16).f, (0.1f + 0.2f) * 2.0f + 0.1f, 1e-6f);
}

TEST_F(ControlTickFixture, ASlotWithBothTargetsAddsThenMultiplies) {
  Part(16).f = 0.5f;
  Part(4).f = 0.25f;
  Control(VC::kVelocity).f = 1.0f;
  // Slot 2 adds to and multiplies word 16 by 1.5; slot 5 adds 0.75 to word 16
  // and multiplies word 4 by it.
  const int slots[2] = {2, 5}, muls[2] = {16, 4};
  const float offsets[2] = {1.0f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    const int k = slots[i];
    Part(PartId::kModSourceFirst + k).i = VC::kVelocity;
    Part(PartId::kModAddDestFirst + k).i = 16;
    Part(PartId::kModMulDestFirst + k).i = muls[i];
    Part(PartId::kModOffsetFirst + k).f = offsets[i];
    Part(VC::kModAmountFirst + k).f = 0.5f - 0.25f * i;
  }
  engine->UpdateVoiceModulation();
  // Slot 2 has v = 1.5 and gives (0.5 + 1.5) x 1.5 = 3, where multiplying first would give 2.25.
  // Slot 5 has v = 0.25 + 0.5 = 0.75 and brings the word to 3.75. These values are exact in
  // binary, so the comparison needs no tolerance.
  EXPECT_EQ(Control(16).f, (0.5f + 1.5f) * 1.5f + 0.75f);
  EXPECT_EQ(Control(4).f, 0.25f * 0.75f);
}

TEST_F(ControlTickFixture, BadRouteWordsStayInsideTheVoiceRecord) {
  Control(VC::kVelocity).f = 1.0f;
  engine->UpdateVoiceModulation();
  // This copy is the reference. The next update copies the part words afresh, so a word that
  // differs afterwards was changed by the bad routes.
  std::vector<EngineWord> clean(engine->Data.VoiceControlRecord[0],
                                engine->Data.VoiceControlRecord[0] + kVoiceControlWords);
  // Sources beyond the record or negative, targets beyond the record or negative.
  const int32_t sources[4] = {kVoiceControlWords, 100000, -5, VC::kVelocity};
  const int32_t adds[4] = {16, 16, 16, 5000};
  const int32_t muls[4] = {16, 16, 16, -1};
  for (int k = 0; k < 4; ++k) {
    Part(PartId::kModSourceFirst + k).i = sources[k];
    Part(PartId::kModAddDestFirst + k).i = adds[k];
    Part(PartId::kModMulDestFirst + k).i = muls[k];
    Part(PartId::kModOffsetFirst + k).f = 0.5f;
    Part(VC::kModAmountFirst + k).f = 1.0f;
  }
  engine->UpdateVoiceModulation();
  for (int w = 0; w < kVoiceControlWords; ++w) {
    // These words differ by design, as the update copies the new amounts of 1.0 from the part.
    if (w >= VC::kModAmountFirst && w < VC::kModAmountFirst + 4) continue;  // the amounts themselves
    EXPECT_EQ(engine->Data.VoiceControlRecord[0][w].u, clean[w].u) << "word " << w;
  }
  // The neighbouring voice and part records are untouched.
  EXPECT_EQ(engine->Data.VoiceControlRecord[1][16].u, 0u);
}

TEST_F(ControlTickFixture, GlideMovesToTheNewPitchOverItsTime) {
  const float seconds = 0.2f;
  // Each tick leaves 0.2^(tick / time) of the distance, so the ticks of one glide time together
  // leave 0.2 of it, which is 80 % covered.
  Part(PartId::kGlideCoef).f = 1.0f - std::pow(0.2f, TickMs() / (seconds * 1000.0f));
  StartVoice(0, 60, 1.0f);
  // Places the glide's start at key 60, or -9 / 192. The StartVoice for key 72 then changes only
  // the goal, to 3 / 192.
  Control(VC::kGlidedPitch).f = Control(VC::kKeyPitch).f;
  Control(VC::kLegato).i = 1;
  StartVoice(0, 72, 1.0f);
  Control(VC::kLegato).i = 1;
  const float from = (60 - 69) / 192.0f, to = (72 - 69) / 192.0f;
  // Rounding to whole ticks shifts the end point slightly, hence the tolerance of 0.01 below.
  const int ticks = static_cast<int>(std::lround(seconds * 1000.0f / TickMs()));
  for (int i = 0; i < ticks; ++i) engine->UpdateVoiceModulation();
  // 80 % of the way after the glide time.
  EXPECT_NEAR((Control(VC::kGlidedPitch).f - from) / (to - from), 0.8f, 0.01f);
  EXPECT_NEAR(Control(VC::kFilterTrackPitch).f, Control(VC::kGlidedPitch).f, 1e-7f);
}

TEST_F(ControlTickFixture, FingeredGlideJumpsWhenTheNoteIsNotLegato) {
  Part(PartId::kGlideCoef).f = 0.01f;
  // With this mask set, a note glides only when it is legato. Otherwise the glided pitch takes the
  // key's pitch at once.
  Part(PartId::kFingeredGlideMask).i = 1;
  Control(VC::kGlidedPitch).f = -0.05f;
  Control(VC::kLegato).i = 0;
  engine->UpdateVoiceModulation();
  EXPECT_FLOAT_EQ(Control(VC::kGlidedPitch).f, 0.0f);  // key 69
  Control(VC::kLegato).i = 1;
  StartVoice(0, 81, 1.0f);
  // StartVoice clears the legato word, so it has to be set again after the call, or the pitch
  // would jump straight to 0.0625.
  Control(VC::kLegato).i = 1;
  engine->UpdateVoiceModulation();
  EXPECT_NEAR(Control(VC::kGlidedPitch).f, 0.0625f * 0.01f, 1e-7f);
}

TEST_F(ControlTickFixture, GlideTypeQuantisesToSemitones) {
  Part(PartId::kGlideCoef).f = 0.3f;
  // Type 1 makes the pitch move in whole semitones. An unrounded glide over these 12 semitones
  // would stand at 3.6 and then 6.12 after the first two steps.
  Part(PartId::kGlideType).i = 1;
  Part(PartId::kOsc1KeyTrack).f = 1.0f;
  Part(PartId::kOsc1PitchA).f = 0.0f;
  StartVoice(0, 81, 1.0f);
  Control(VC::kLegato).i = 1;
  Control(VC::kGlidedPitch).f = 0.0f;
  for (int i = 0; i < 5; ++i) {
    engine->SmoothParameters();
    engine->UpdateVoiceModulation();
    float p = Control(VC::kFilterTrackPitch).f;
    EXPECT_NEAR(p * 192.0f, std::round(p * 192.0f), 1e-4f);
    // With full key tracking, oscillator 1 has to follow the same rounded pitch as the filter, not
    // the smooth one.
    EXPECT_NEAR(Control(VC::kOsc1Pitch).f - Part(PartId::kOsc1Pitch).f, p, 1e-6f);
  }
}

TEST_F(ControlTickFixture, KeyTrackingOfPitchesAndCutoffs) {
  Part(PartId::kOsc2KeyTrack).f = 1.0f;
  Part(PartId::kOsc3KeyTrack).f = 0.5f;
  Part(PartId::kWaveguideKeyTrack).f = 1.0f;
  Part(PartId::kFilter1KeyTrack).f = 1.0f;
  Part(16).f = 0.5f;
  // A coefficient of 1 ends the glide within one update, so glided and unglided pitches agree at
  // 0.0625.
  Part(PartId::kGlideCoef).f = 1.0f;
  StartVoice(0, 81, 1.0f);
  engine->UpdateVoiceModulation();
  const float p = 0.0625f;
  EXPECT_NEAR(Control(VC::kOsc2Pitch).f - Part(PartId::kOsc2Pitch).f, p, 1e-6f);
  EXPECT_NEAR(Control(VC::kOsc3Pitch).f - Part(PartId::kOsc3Pitch).f, 0.5f * p, 1e-6f);
  EXPECT_NEAR(Control(VC::kOsc1Pitch).f, Part(PartId::kOsc1Pitch).f, 1e-6f);  // no tracking
  // Cutoff uses a different scale from pitch, hence the factor 1.6: an octave up moves it by 0.1,
  // from 0.5 to 0.6.
  EXPECT_NEAR(Control(VC::kFilter1Cutoff).f, 0.5f + p * 1.6f, 1e-6f);
  EXPECT_NEAR(Control(VC::kWaveguidePitchUnglided).f, Control(VC::kWaveguidePitch).f, 1e-6f);
}

// Half way through a glide every pitch tracks the glided pitch, the
// unglided waveguide pitch the key, and the mono copy holds the glided pitch.
TEST_F(ControlTickFixture, KeyTrackingHalfWayThroughAGlide) {
  Part(PartId::kGlideCoef).f = 0.5f;
  Part(PartId::kOsc1KeyTrack).f = 0.25f;
  Part(PartId::kSpectrumKeyTrack).f = 0.5f;
  Part(PartId::kWaveguideKeyTrack).f = 1.0f;
  Part(PartId::kSpectrumPitch).f = 0.375f;
  Part(PartId::kWaveguidePitch).f = 0.625f;
  StartVoice(0, 69, 1.0f);
  Control(VC::kGlidedPitch).f = 0.0f;
  // Writing the key pitch directly changes the goal without the other resets of StartVoice. One
  // update at coefficient 0.5 then stops half way, at 0.03125.
  Control(VC::kKeyPitch).f = 0.0625f;  // a legato note 12 semitones up
  Control(VC::kLegato).i = 1;
  engine->UpdateVoiceModulation();
  const float glided = 0.03125f, osc1 = Part(PartId::kOsc1Pitch).f;
  EXPECT_EQ(Control(VC::kGlidedPitch).f, glided);
  EXPECT_EQ(Control(VC::kMonoGlidedPitch).f, glided);
  EXPECT_EQ(Control(VC::kMonoKeyPitch).f, 0.0625f);
  EXPECT_EQ(Control(VC::kOsc1Pitch).f, osc1 + 0.25f * glided);
  EXPECT_EQ(Control(VC::kSpectrumPitch).f, 0.375f + 0.5f * glided);
  EXPECT_EQ(Control(VC::kWaveguidePitch).f, 0.625f + glided);
  // Only this pitch takes the whole 0.0625 at once, giving 0.6875 against 0.65625 for the glided
  // one.
  EXPECT_EQ(Control(VC::kWaveguidePitchUnglided).f, 0.625f + 0.0625f);
}

TEST_F(ControlTickFixture, IdleAndUnassignedVoicesAreFrozen) {
  StartVoice(1, 60, 1.0f);
  // Reaching the idle limit freezes voice 1, and having no part freezes voice 2. Voice 0 is the
  // control that must still receive the new target.
  engine->Data.VoiceIdle[1] = kVoiceIdleLimit;
  StartVoice(2, 60, 1.0f);
  engine->Data.VoicePart[2] = -1;
  Target(16) = 0.7f;
  Tick(3);
  EXPECT_NE(Control(16, 0).u, 0u);
  EXPECT_EQ(Control(16, 1).u, 0u);
  EXPECT_EQ(Control(16, 2).u, 0u);
  EXPECT_EQ(Signal(VS::kAmpLevel + 1, 1).u, 0u);
}

TEST_F(ControlTickFixture, MetersDecayByAFifthPer100TicksAndMapToTheDisplay) {
  Part(PartId::kPeakPartOutput).f = 0.25f;  // squared: level 0.5
  // Peaks are stored squared, and this one is also shown relative to 4096, so its root of 4096
  // reads as 1.0.
  Part(PartId::kPeakFilter1Input).f = 4096.0f * 4096.0f;
  engine->Data.MasterRecord[Master::kPeakLeft] = 0.01f;
  Tick(100);
  EXPECT_NEAR(engine->PartMeters[0][3], 0.5f, 1e-6f);
  EXPECT_NEAR(engine->PartMeters[0][0], 1.0f, 1e-6f);
  // The master meter shows twice the root of its peak: 0.01 gives 0.1, shown as 0.2.
  EXPECT_NEAR(engine->MasterMeters[0], 0.2f, 1e-6f);
  // The peak is cleared once the meter has taken it. A peak left in place would hold the meter up
  // in the next 100 ticks.
  EXPECT_EQ(Part(PartId::kPeakPartOutput).f, 0.0f);
  EXPECT_EQ(engine->Data.MasterRecord[Master::kPeakLeft], 0.0f);
  Tick(100);
  // With no new peak the meter falls to a fifth of its value, 0.5 to 0.1, not by a fifth.
  EXPECT_NEAR(engine->PartMeters[0][3], 0.1f, 1e-6f);
  EXPECT_NEAR(engine->GetPartMeter3(0), LevelToMeter(0.1f), 1e-7f);
  // Part numbers outside the range, here -1 and 16, read as a silent meter.
  EXPECT_EQ(engine->GetPartMeter0(-1), 0.0f);
  EXPECT_EQ(engine->GetPartMeter2(16), 0.0f);
}

TEST(LevelToMeter, MapsDecibelsSquared) {
  EXPECT_EQ(LevelToMeter(0.0f), 0.0f);
  EXPECT_EQ(LevelToMeter(-1.0f), 0.0f);
  // This is -60 dB, where the formula alone would give (4 / 64)^2, about 0.004. The result is
  // exactly 0, so the scale is cut off at its low end.
  EXPECT_EQ(LevelToMeter(0.001f), 0.0f);
  EXPECT_EQ(LevelToMeter(std::nanf("")), 0.0f);
  EXPECT_NEAR(LevelToMeter(1.0f), 1.0f, 1e-6f);
  // A level of 0.1 is -20 dB, which gives ((64 - 20) / 64)^2, about 0.473.
  EXPECT_NEAR(LevelToMeter(0.1f), std::pow(44.0f / 64.0f, 2.0f), 1e-5f);
  EXPECT_EQ(LevelToMeter(10.0f), 1.0f);
}

TEST_F(ControlTickFixture, EightDValuesSmoothEvery100Ticks) {
  Part(PartId::k8DSmoothCoef).f = 0.5f;
  Part(PartId::k8DTargetFirst + 2).f = 1.0f;
  // The count starts with the fresh engine, so an extra tick before this line would move the
  // update into these 99.
  Tick(99);
  EXPECT_EQ(Part(PartId::k8DSmoothedFirst + 2).f, 0.0f);
  Tick();
  EXPECT_FLOAT_EQ(Part(PartId::k8DSmoothedFirst + 2).f, 0.5f);
  // The second update covers half of the remaining distance, from 0.5 to 0.75.
  Tick(100);
  EXPECT_FLOAT_EQ(Part(PartId::k8DSmoothedFirst + 2).f, 0.75f);
}

}  // namespace

namespace {

// A state word may hold an integer or a float with nothing to mark which, so the reader must tell
// them from the bits. As an integer, 5.0f would read as 1084227584. Fractions are cut off, and NaN
// and infinity read as 0.
TEST(ReadStateWord, ReadsIntegersAndWholeFloatsAlike) {
  struct Case {
    EngineWord Word;
    int Expected;
  };
  // The two helpers fill the same word through different members, so equal numbers reach the
  // reader as different bit patterns.
  auto i = [](int32_t v) { EngineWord w; w.i = v; return w; };
  auto f = [](float v) { EngineWord w; w.f = v; return w; };
  const Case cases[] = {{i(0), 0},         {f(0.0f), 0},      {i(5), 5},        {f(5.0f), 5},
                        {i(-1), -1},       {f(-1.0f), -1},    {i(181000), 181000}, {f(181000.0f), 181000},
                        {f(2.7f), 2},      {f(std::nanf("")), 0}, {f(INFINITY), 0}, {f(1e-7f), 0}};
  for (const Case& c : cases) EXPECT_EQ(VC::ReadStateWord(c.Word), c.Expected) << c.Word.u;
}

TEST_F(ControlTickFixture, SettingsStoredAsFloatsWorkLikeIntegers) {
  // Wave and filter type are integer settings stored here as floats. Reading their bits as
  // integers would select neither of them.
  Part(PartId::kLfo1Wave).f = 3.0f;   // saw up
  Part(PartId::kLfo1Rate).f = 0.5f;
  Part(PartId::kFilter1Type).f = 4.0f;
  Control(VC::kFilter1Resonance).f = 1.0f;
  Tick(3);
  // The phase spans 2^24 steps, so the rising saw runs from -1 at phase 0 through 0 at 8388608
  // towards 1. Another wave shape would not follow this line.
  EXPECT_NEAR(Control(VC::kLfoRaw).f, 2.0f * Control(VC::kLfoPhase).u / 16777216.0f - 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(Part(PartId::kFilter1MidCoef1).f, 2.0f);
  EXPECT_EQ(Part(PartId::kFilter1Stage2Input).i, 0);
}

}  // namespace
