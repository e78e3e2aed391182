/*
 * Plants marker values in a freshly initialized engine's records, calls one of its housekeeping
 * operations (start-up, part reset, All Sound Off, clearing of lines and phases) and reads back
 * both what had to change and what had to stay. Several tests mark two parts alike and act on one,
 * so that a clear reaching too far shows up in the other. The engine is never asked to render
 * here; the marks stand for what a render would leave. Where a start value is not a plain
 * constant, a second engine or an earlier reset of the same engine supplies the expected one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"

namespace VS = VoiceSignal;
namespace VC = VoiceControl;

// GoogleTest builds a new fixture object for each test, so every test owns its engine and no test
// depends on what another one wrote.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();
  }
  // Returns a reference, so writes through data() change the engine under test itself and not a
  // copy.
  CEngineData& data() { return engine->Data; }
  std::unique_ptr<CEngine> engine;
};

TEST_F(EngineTest, InitializeGivesTheStartUpState) {
  EXPECT_EQ(data().VoiceCount, 4);
  EXPECT_EQ(data().TickCounter, 0u);
  EXPECT_EQ(data().PartMap[0], 0);
  // Only entry 0 names a part at the start. The others hold -1, which is not a usable index, so a
  // reader has to check the sign before indexing with it.
  for (int p = 1; p < kEngineParts; ++p) EXPECT_EQ(data().PartMap[p], -1);
  for (int v = 0; v < kEngineVoices; ++v) {
    EXPECT_EQ(data().VoiceIdle[v], kVoiceFree);
    EXPECT_EQ(data().VoicePart[v], 0);
  }
  EXPECT_FLOAT_EQ(data().MasterTargets[Master::kVolume], 1.0f);
  EXPECT_FLOAT_EQ(data().MasterTargets[Master::kBalance], 0.5f);
  // ResetPart puts this coefficient back to 1.0, while SoundOff has to leave it alone; the tests
  // below check both.
  EXPECT_FLOAT_EQ(data().MasterRecord[Master::kSmoothCoef], 1.0f);
  EXPECT_EQ(data().PartMixerRecord[0][PartMixer::kVoices].i, 4);
  for (int p = 0; p < kEngineParts; ++p) {
    EXPECT_EQ(data().PartMixerRecord[p][PartMixer::kMidiChannel].i, p);
    EXPECT_FLOAT_EQ(data().PartMixerTargets[p][PartMixer::kVolume], 1.0f);
    EXPECT_FLOAT_EQ(data().PartMixerTargets[p][PartMixer::kPan], 0.5f);
    EXPECT_FLOAT_EQ(data().PartRecord[p][708].f, 1.0f);
    // The four words lie 7 apart and start with the same value that the envelope tests write to
    // word 5 of an envelope's block.
    for (int id : {190, 197, 204, 211}) EXPECT_FLOAT_EQ(data().PartRecord[p][id].f, 0.222353f);
  }
}

// Generator n starts at 486723 + n * 1793354217 modulo 2^32. Generator 1 gets 1793840940;
// generator 3 is the first to wrap, 5380549374 - 4294967296 = 1085582078.
TEST_F(EngineTest, NoiseSeedsWrapAtThirtyTwoBits) {
  EXPECT_EQ(engine->Noise[0].Seed, 486723u);
  EXPECT_EQ(engine->Noise[1].Seed, 486723u + 1793354217u);
  EXPECT_EQ(engine->Noise[127].Seed, static_cast<uint32_t>(486723u + 127u * 1793354217u));
  // A reset gives the generator the base seed, the one generator 0 starts with, and not the seed
  // it had at start-up.
  engine->ResetNoise(5);
  EXPECT_EQ(engine->Noise[5].Seed, 486723u);
}

// The pointer table is indexed line first and the storage voice first. Comparing the addresses at
// both ends and in the middle catches swapped indexes.
TEST_F(EngineTest, WaveguideLinesPointIntoTheirVoicesStorage) {
  for (int v : {0, 77, 127})
    for (int l = 0; l < kWaveguideLines; ++l) EXPECT_EQ(engine->WaveguideLines[l][v], engine->WaveguideStorage[v][l]);
}

TEST_F(EngineTest, ResetPartLeavesOtherPartsUntouched) {
  data().VoiceCount = 8;
  for (int v = 0; v < 8; ++v) {
    // Voices 0-3 belong to part 0 and voices 4-7 to part 1, so the reset of part 1 must pick its
    // voices by owner.
    data().VoicePart[v] = v < 4 ? 0 : 1;
    data().VoiceIdle[v] = 3;
    data().VoiceSignalRecord[v][VS::kOsc1Increment].i = 12345;
    data().VoiceSignalRecord[v][VS::kOsc1Increment + 1].i = 7;  // a step survives
  }
  for (int p : {0, 1}) {
    data().PartEffectState[p][10] = 0.5f;
    engine->PartDelayLines[p][1][100] = 0.25f;
    engine->PartLinesClean[p] = false;  // as a strip leaves them
    engine->PartMix[p][3] = 0.75f;
    data().PartTargetRecord[p][20] = 0.6f;
  }
  // Moved away from 1.0 so that the last check proves that the reset wrote it.
  data().MasterRecord[Master::kSmoothCoef] = 0.05f;

  engine->ResetPart(1);
  // A second engine supplies the expected start phases. They depend on the voice and not on which
  // parts were reset, so voice v is compared with voice v although this engine resets every part.
  auto fresh = std::make_unique<CEngine>();
  fresh->Initialize();
  fresh->ResetPart(-1);

  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(data().VoiceIdle[v], 3);
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kOsc1Increment].i, 12345);
  }
  for (int v = 4; v < 8; ++v) {
    EXPECT_EQ(data().VoiceIdle[v], kVoiceFree);
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kOsc1Increment].i, 0);
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kOsc1Increment + 1].i, 7);
    // The voice's own start phases (as a fresh engine's reset voice has them).
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kOsc1Phase].i, fresh->Data.VoiceSignalRecord[v][VS::kOsc1Phase].i);
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kOsc3Phase].i, fresh->Data.VoiceSignalRecord[v][VS::kOsc3Phase].i);
    EXPECT_EQ(data().VoiceSignalRecord[v][VS::kUnisonPhases + 5].i,
              fresh->Data.VoiceSignalRecord[v][VS::kUnisonPhases + 5].i);
    // Layers count from 0, so this is the phase word of the third layer: two whole layer blocks
    // past the first, plus the offset within a block.
    const int layer2 = VS::kSpectrumLayer + 2 * VS::kSpectrumLayerWords + VS::kLayerPhase;
    EXPECT_EQ(data().VoiceSignalRecord[v][layer2].i, fresh->Data.VoiceSignalRecord[v][layer2].i);
  }
  EXPECT_FLOAT_EQ(data().PartEffectState[0][10], 0.5f);
  EXPECT_FLOAT_EQ(engine->PartDelayLines[0][1][100], 0.25f);
  EXPECT_FLOAT_EQ(engine->PartMix[0][3], 0.75f);
  EXPECT_FLOAT_EQ(data().PartRecord[0][20].f, 0.0f);  // part 0's targets not copied
  EXPECT_FLOAT_EQ(data().PartEffectState[1][10], 0.0f);
  EXPECT_FLOAT_EQ(engine->PartDelayLines[1][1][100], 0.0f);
  EXPECT_FLOAT_EQ(engine->PartMix[1][3], 0.0f);
  EXPECT_FLOAT_EQ(data().PartRecord[1][20].f, 0.6f);  // targets 0-63 taken at once
  // The coefficient lives in the master record, which all parts share, so even the reset of one
  // part sets it back.
  EXPECT_FLOAT_EQ(data().MasterRecord[Master::kSmoothCoef], 1.0f);
}

TEST_F(EngineTest, ResetOfEveryPartFreesEveryVoice) {
  for (int v = 0; v < kEngineVoices; ++v) {
    data().VoiceIdle[v] = 0;
    data().VoicePart[v] = v % 16;
  }
  data().PartEffectState[15][0] = 1.0f;
  // VoiceCount is still 4 from Initialize, yet voices beyond it must be freed as well: this reset
  // does not stop at the voices in use.
  engine->ResetPart(-1);
  for (int v = 0; v < kEngineVoices; ++v) EXPECT_EQ(data().VoiceIdle[v], kVoiceFree);
  EXPECT_FLOAT_EQ(data().PartEffectState[15][0], 0.0f);
  engine->ResetPart(99);  // out of range means every part, never an index
}

// How far a set of phases is from all pointing one way: the length of their
// mean unit vector (1 = all in step, near 0 = spread over the cycle).
double InStep(const std::vector<double>& cycles) {
  double x = 0, y = 0;
  // Phases 0 and 0.5 cancel and give 0; phases 0 and 0.25 add up to (1, 1) and give 1.414 / 2 =
  // 0.707. Whole cycles make no difference, so negative phases are fine. An empty list would give
  // 0 / 0, which is not a number.
  for (double c : cycles) {
    x += std::cos(2 * M_PI * c);
    y += std::sin(2 * M_PI * c);
  }
  return std::hypot(x, y) / static_cast<double>(cycles.size());
}

// Free voices start their oscillators, spectrum layers, unison copies and
// LFOs spread over the cycle, each voice elsewhere and each oscillator of a
// voice elsewhere than the others, within the bits the phase uses; a reset
// brings a voice back to its own start phases.
TEST_F(EngineTest, VoicesStartSpreadOverTheirCycles) {
  engine->ResetPart(-1);
  // One cycle is 2^25 for oscillator and unison phases and 2^24 for spectrum layers and LFOs.
  // Dividing by the wrong one would halve or double the phase.
  constexpr double k25 = 33554432.0, k24 = 16777216.0;
  std::vector<double> osc1, osc2Against1, layer4, unison6, lfo3, lfo1Against2;
  for (int v = 0; v < kEngineVoices; ++v) {
    const EngineWord* s = data().VoiceSignalRecord[v];
    const EngineWord* c = data().VoiceControlRecord[v];
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(s[VS::kOsc1Phase + k].i, 0);
      EXPECT_LT(s[VS::kOsc1Phase + k].i, 1 << 25);
    }
    osc1.push_back(s[VS::kOsc1Phase].i / k25);
    // Each oscillator could be well spread over the voices and still start together with its
    // neighbour in every voice. The difference would then be 0 throughout and InStep would return
    // 1.
    osc2Against1.push_back((s[VS::kOsc2Phase].i - s[VS::kOsc1Phase].i) / k25);
    const int layer = s[VS::kSpectrumLayer + 3 * VS::kSpectrumLayerWords + VS::kLayerPhase].i;
    EXPECT_LT(layer, 1 << 24);
    layer4.push_back(layer / k24);
    unison6.push_back(s[VS::kUnisonPhases + 5].i / k25);
    EXPECT_LT(c[VC::kLfoPhase + 2].i, 1 << 24);
    lfo3.push_back(c[VC::kLfoPhase + 2].i / k24);
    lfo1Against2.push_back((c[VC::kLfoPhase].i - c[VC::kLfoPhase + 1].i) / k24);
  }
  // For 128 random phases the mean vector is about 0.08 long, so 0.25 leaves room for chance but
  // fails once the phases bunch together.
  for (const auto* phases : {&osc1, &osc2Against1, &layer4, &unison6, &lfo3, &lfo1Against2})
    EXPECT_LT(InStep(*phases), 0.25);

  // The start phase must come out the same at each reset, so the value after the first reset is
  // the one expected after the second.
  const int32_t before = data().VoiceSignalRecord[7][VS::kOsc2Phase].i;
  data().VoiceSignalRecord[7][VS::kOsc2Phase].i = 12345;
  engine->ResetPart(-1);
  EXPECT_EQ(data().VoiceSignalRecord[7][VS::kOsc2Phase].i, before);
}

TEST_F(EngineTest, ApplyDefaultWavesKeepsSampleModeAndTouchesOnlyActiveParts) {
  data().PartRecord[0][PartId::kOsc2Table].u = kSampleModeTable;
  // No PartMap entry holds 3 after Initialize, so part 3 is inactive and its table word must stay
  // 0.
  data().PartRecord[3][PartId::kOsc1Table].u = 0;
  auto waves = std::make_unique<CTLWaves>();
  engine->ApplyDefaultWaves(*waves);
  EXPECT_EQ(data().PartRecord[0][PartId::kOsc2Table].u, static_cast<uint32_t>(kSampleModeTable));
  EXPECT_EQ(data().PartRecord[3][PartId::kOsc1Table].u, 0u);
}

TEST_F(EngineTest, ResetLFOPhasesRestartsOnlyModeOneLfos) {
  data().VoicePart[1] = 0;
  data().PartRecord[0][PartId::kLfo2Sync].i = 1;
  data().PartRecord[0][PartId::kLfo3Sync].i = 2;
  data().VoiceControlRecord[1][112].i = 5;
  data().VoiceControlRecord[1][113].i = 6;
  engine->ResetLFOPhases(0);
  // A restart writes a full cycle, one more than the largest 24-bit phase, and not 0; the next
  // tick then sees a wrap. LFO 3 is in mode 2 and keeps its 6.
  EXPECT_EQ(data().VoiceControlRecord[1][112].i, 1 << 24);
  EXPECT_EQ(data().VoiceControlRecord[1][113].i, 6);
}

TEST_F(EngineTest, VoiceOperations) {
  engine->SetVoiceKillLevel(9);
  EXPECT_FLOAT_EQ(data().VoiceSignalRecord[9][VS::kKillLevel].f, 0.95f);
  // What a render of the voice leaves in its lines (and its mark that they
  // are written).
  engine->WaveguideStorage[9][2][2047] = 1.0f;
  // The flag has to go with the planted sample: a clear may skip lines that are marked as holding
  // only zeros.
  engine->WaveguideClean[9] = false;
  data().VoiceSignalRecord[9][VS::kWaveguideWriteIndex].i = 100;
  engine->ClearWaveguide(9);
  EXPECT_FLOAT_EQ(engine->WaveguideStorage[9][2][2047], 0.0f);
  EXPECT_EQ(data().VoiceSignalRecord[9][VS::kWaveguideWriteIndex].i, 0);
}

// All Sound Off of one part: its voices free with cleared filter states, its
// mix, effect lines and effect signal states cleared; what the part is set to
// (smoothed values, effect coefficients, delay lengths, tap positions) and
// every other part stay as they were.
TEST_F(EngineTest, SoundOffSilencesOnePartAndKeepsItsSettings) {
  namespace PE = PartEffect;
  data().VoiceCount = 8;
  for (int v = 0; v < kEngineVoices; ++v) {
    // Part 1 also owns a voice beyond VoiceCount.
    data().VoicePart[v] = (v >= 4 && v < 8) || v == 100 ? 1 : 0;
    data().VoiceIdle[v] = 3;
    data().VoiceSignalRecord[v][VS::kFilter1State].f = 0.5f;
    data().VoiceControlRecord[v][VoiceControl::kKeyHeld].i = 1;
  }
  // Signal and setting words share one array per part, so the clear has to pick words and cannot
  // zero the block. The two lists are samples of either kind and get different marks, 0.25 and 7.
  const int signalWords[] = {PE::kDistLow,    PE::kDistHighInput, PE::kDistHigh,
                             PE::kDistDc,     PE::kDelayStateL,   PE::kDelayStateR,
                             PE::kPhaserOut,  PE::kPhaserOut + 1, PE::kPhaserStates + 15};
  const int settingWords[] = {PE::kDistValues + 4, PE::kDelayRead,     PE::kDelayLengthL, PE::kDelayFilter,
                              PE::kDistTargets,    PE::kModPositions, PE::kModFeedback,  PE::kModWrite,
                              PE::kModPhases + 2};
  for (int p : {0, 1}) {
    for (int w : signalWords) data().PartEffectState[p][w] = 0.25f;
    for (int w : settingWords) data().PartEffectState[p][w] = 7.0f;
    engine->PartDelayLines[p][1][100] = 0.25f;
    engine->PartModLines[p][3][4095] = 0.25f;
    engine->PartLinesClean[p] = false;
    engine->PartMix[p][3] = 0.75f;
    engine->PartMix[p][kPartMixWords - 1] = 0.75f;  // the last frame the decimation fill reads
    // Value and target differ on purpose. ResetPart would copy 0.6 over at once; SoundOff must
    // leave the value at 0.3.
    data().PartRecord[p][20].f = 0.3f;
    data().PartTargetRecord[p][20] = 0.6f;
  }
  data().MasterRecord[Master::kSmoothCoef] = 0.05f;

  engine->SoundOff(1);

  for (int v = 0; v < kEngineVoices; ++v) {
    // Ownership is read after the call, so a SoundOff that also moved its voices to another part
    // would fail: they would be free where 3 is expected.
    const bool part1 = data().VoicePart[v] == 1;
    EXPECT_EQ(data().VoiceIdle[v], part1 ? kVoiceFree : 3) << v;
    EXPECT_FLOAT_EQ(data().VoiceSignalRecord[v][VS::kFilter1State].f, part1 ? 0.0f : 0.5f) << v;
    EXPECT_EQ(data().VoiceControlRecord[v][VoiceControl::kKeyHeld].i, part1 ? 0 : 1) << v;
  }
  for (int p : {0, 1}) {
    const float cleared = p == 1 ? 0.0f : 0.25f;
    for (int w : signalWords) EXPECT_FLOAT_EQ(data().PartEffectState[p][w], cleared) << p << " word " << w;
    for (int w : settingWords) EXPECT_FLOAT_EQ(data().PartEffectState[p][w], 7.0f) << p << " word " << w;
    EXPECT_FLOAT_EQ(engine->PartDelayLines[p][1][100], cleared);
    EXPECT_FLOAT_EQ(engine->PartModLines[p][3][4095], cleared);
    EXPECT_FLOAT_EQ(engine->PartMix[p][3], p == 1 ? 0.0f : 0.75f);
    EXPECT_FLOAT_EQ(engine->PartMix[p][kPartMixWords - 1], p == 1 ? 0.0f : 0.75f);
    EXPECT_FLOAT_EQ(data().PartRecord[p][20].f, 0.3f);  // no smoothing jump
  }
  // The cleared lines must also be marked clean, so that the flag agrees with their content.
  EXPECT_TRUE(engine->PartLinesClean[1]);
  EXPECT_FLOAT_EQ(data().MasterRecord[Master::kSmoothCoef], 0.05f);
  // Unlike ResetPart, which takes an out-of-range number as every part, SoundOff ignores it. Voice
  // 0 still at 3 shows that nothing was freed.
  engine->SoundOff(-1);  // no part: nothing
  engine->SoundOff(16);
  EXPECT_EQ(data().VoiceIdle[0], 3);
}

// The signal sits in the reverb lines, chorus lines and damping states, which must all become
// zero. MasterEffectState holds settings only, so all of it has to survive, unlike the mixed
// per-part array.
TEST_F(EngineTest, ClearMasterEffectsEmptiesTheLinesAndKeepsTheSettings) {
  for (auto& line : engine->ReverbDelayLines) line[77] = 0.5f;
  for (auto& line : engine->ChorusDelayLines) line[4095] = 0.5f;
  engine->ReverbDampStates[5][3] = 0.5f;
  for (int w = 0; w < kMasterEffectStateWords; ++w) data().MasterEffectState[w] = static_cast<float>(w);
  engine->ClearMasterEffects();
  for (const auto& line : engine->ReverbDelayLines) EXPECT_EQ(line[77], 0.0f);
  for (const auto& line : engine->ChorusDelayLines) EXPECT_EQ(line[4095], 0.0f);
  EXPECT_EQ(engine->ReverbDampStates[5][3], 0.0f);
  for (int w = 0; w < kMasterEffectStateWords; ++w)
    EXPECT_EQ(data().MasterEffectState[w], static_cast<float>(w)) << w;  // lengths, gains, taps, indexes
}
