#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/part_record.h"
#include "engine/master_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/global_data.h"
#include "platform/random.h"
#include "params/part_conversion_fixture.h"

namespace {

enum class Word { Target, Float, Int };

struct ConversionRow {
  int Id;
  float Stored;    // stored value set (value / range is passed)
  float Expected;  // stored value afterwards
  Word Where;
  double Engine;  // engine value
};

// One or more ids of every conversion kind, with engine values worked out by
// hand from the formulas (44100 Hz, 32-frame ticks).
const ConversionRow kRows[] = {
    {1, 96, 96, Word::Target, 0.4988977},            // wave modulation
    {7, 64, 64, Word::Target, 0.5039371},            // u
    {14, 32, 32, Word::Target, -0.4999999},          // b
    {18, 0, 0, Word::Target, 0.3162279},             // drive dB(-10, 30)
    {20, 0, 0, Word::Target, 1e-7},                  // volume off
    {20, 64, 64, Word::Target, 1.0369267},           // volume dB(-40, 40)
    {20, 128, 128, Word::Target, 107.5216854},       // slightly above 40 dB
    {21, 64, 64, Word::Target, 0.5000001},           // pan: the centre, equal channels
    {21, 0, 0, Word::Target, 1.0000001},             // pan hard left
    {23, 64, 64, Word::Target, 0.1539526},           // formant resonance
    {24, 128, 128, Word::Target, 10.6551375},        // formant level
    {57, 32, 32, Word::Target, -0.5079363},          // pitch bend position
    {57, 128, 128, Word::Target, 1.0},               // limited to 1
    {59, 128, 128, Word::Target, 0.0634881},         // waveguide detune
    {62, 0, 0, Word::Target, 0.7},                   // overdrive off
    {62, 64, 64, Word::Target, 28.6877486},          // overdrive
    {64, 32, 32, Word::Target, 0.0634882},           // spectrum detune
    {145, 64, 64, Word::Float, 0.0032113},           // glide coefficient
    {145, 0, 0, Word::Float, 1.0},                   // no glide
    {146, 12, 12, Word::Float, 0.0625},              // bend range 12 semitones
    {148, 48, 48, Word::Float, 0.6470572},           // coarse tune centre
    {149, 0, 0, Word::Float, -0.0052082},            // fine tune: one semitone down
    {151, 1, 1, Word::Float, 1.0},                   // key track switch
    {156, 1, 1, Word::Int, 612},                     // Osc1 pulse: its own output
    {156, 0, 0, Word::Int, 1428},                    // off: unused word
    {166, 1, 1, Word::Int, 476},                     // sync: Osc2Phase
    {175, 1, 1, Word::Int, 480},                     // sync: Osc3Phase
    {179, 128, 128, Word::Float, 1.0},               // crackle x^3 2^-21
    {180, 48, 48, Word::Float, 1e-7},                // waveguide semitones
    {185, 64, 64, Word::Float, 500},                 // EG delay in ticks
    {186, 64, 64, Word::Float, 64.0 / 127.0},        // attack
    {188, 127, 127, Word::Float, 1.0000001},         // sustain u
    {191, 2, 2, Word::Int, 2},                       // trigger
    {213, 2, 2, Word::Int, 2},                       // LFO wave
    {214, 127, 127, Word::Float, 1.0000001},         // LFO level
    {216, 3, 3, Word::Int, 3},                       // LFO sync mode
    {229, 7, 7, Word::Int, 7},                       // filter type
    {237, 1, 1, Word::Int, 612},                     // routing: Osc1
    {242, 47, 47, Word::Int, 1424},                  // routing: sample oscillator 3 right
    {267, 1, 1, Word::Int, 1},                       // integer
    {271, 4, 4, Word::Int, -16},                     // bit reduction mask
    {271, 0, 0, Word::Int, 0},                       // no reduction
    {272, 1, 1, Word::Int, 1},                       // subdivision
    {279, 127, 127, Word::Float, 0.8000001},         // modulation effect rate
    {280, 127, 127, Word::Float, 0.1},               // spread
    {281, 64, 64, Word::Target, 0.2539726},          // modulation delay
    {282, 128, 128, Word::Target, 0.97},             // depth, at most 0.97
    {283, 96, 96, Word::Target, 0.4950001},          // modulation feedback
    {284, 64, 64, Word::Target, 0.5039371},          // level
    {285, 2, 2, Word::Int, 2},                       // delay type
    {286, 64, 64, Word::Float, 0.2488990},           // delay time
    {288, 64, 64, Word::Target, 0.4988977},          // delay feedback
    {290, 64, 64, Word::Float, 2760.0},              // delay cutoff Hz
    {293, 64, 64, Word::Float, 654.1257319},         // distortion cutoff Hz
    {295, 128, 128, Word::Target, 1.0182960},        // distortion level
    {296, 64, 64, Word::Target, 0.5117093},          // distortion drive
    {298, 96, 96, Word::Float, 0.0080149},           // 8D speed
    {299, 64, 64, Word::Float, 64.0 / 127.0},        // 8D pad
    {315, 1, 1, Word::Int, 1},                       // distortion on
    {318, 1, 1, Word::Int, 5},                       // punch on
    {319, 0, 0, Word::Int, 1},                       // punch off
    {326, 1, 1, Word::Int, 1},                       // integer switch
    {327, 1, 1, Word::Int, 1},                       // formant type
    {338, 96, 96, Word::Float, 0.125},               // EG times
    {340, 3, 3, Word::Int, 3},                       // unison
    {341, 128, 128, Word::Float, 0.0634881},         // unison spread
    {343, 1, 1, Word::Float, 1.0},                   // ModAll
    {346, 0.5f, 0.5f, Word::Float, 0.5},             // direct value
    {357, 127, 127, Word::Float, 1.0000001},         // Osc1 unison spread
    {361, 64, 64, Word::Target, 0.5000001},          // terrain
    {361, 128, 128, Word::Target, 1.0},              // limited to 1
    {364, 5, 5, Word::Int, 5},                       // terrain filter choice
    {390, 96, 96, Word::Float, 4.0},                 // modulation curve
    {393, 2, 2, Word::Int, 2},                       // integer
};

TEST_F(PartConversionTest, EveryKindStoresItsValueAndWritesItsEngineWord) {
  for (const ConversionRow& row : kRows) {
    SCOPED_TRACE(::testing::Message() << "id " << row.Id << " stored " << row.Stored);
    SetStored(row.Id, row.Stored);
    EXPECT_NEAR(Program()[row.Id], row.Expected, 1e-5);
    const double tolerance = std::fabs(row.Engine) * 1e-5 + 1e-7;
    switch (row.Where) {
      case Word::Target:
        EXPECT_NEAR(Targets()[row.Id], row.Engine, tolerance);
        EXPECT_NEAR(Record()[row.Id].f, row.Engine, tolerance) << "immediate also sets the record";
        break;
      case Word::Float:
        EXPECT_NEAR(Record()[row.Id].f, row.Engine, tolerance);
        break;
      case Word::Int:
        EXPECT_EQ(Record()[row.Id].i, static_cast<int32_t>(row.Engine));
        break;
    }
  }
}

TEST_F(PartConversionTest, SmoothedValueGlidesUnlessImmediate) {
  Record()[7].f = 0.25f;
  SetStored(7, 64, 0);
  EXPECT_NEAR(Targets()[7], 0.5039371, 1e-6);
  EXPECT_FLOAT_EQ(Record()[7].f, 0.25f);
}

TEST_F(PartConversionTest, PadValuesJumpOnlyWhenImmediate) {
  Record()[PartId::k8DSmoothedFirst + 2].f = 0.1f;
  SetStored(301, 127, 0);
  EXPECT_FLOAT_EQ(Record()[301].f, 1.0f);
  EXPECT_FLOAT_EQ(Record()[PartId::k8DSmoothedFirst + 2].f, 0.1f);
  SetStored(301, 127, 1);
  EXPECT_FLOAT_EQ(Record()[PartId::k8DSmoothedFirst + 2].f, 1.0f);
}

TEST_F(PartConversionTest, KeepLeavesTheStoredSemitones) {
  Program()[148] = 50.2f;
  Parameters->SetPartParameter(Program(), 50.2f / 96, 0, 148, 0, 1);
  EXPECT_FLOAT_EQ(Program()[148], 50.2f);
  Parameters->SetPartParameter(Program(), 50.2f / 96, 0, 148, 0, 0);
  EXPECT_FLOAT_EQ(Program()[148], 50.0f);
  EXPECT_NEAR(Record()[148].f, 2 * 0.00520833 + 0.6470572, 1e-6);
}

TEST_F(PartConversionTest, RoundedValuesOfIntegerIdsReplaceTheStoredValue) {
  SetStored(213, 2.4f);
  EXPECT_FLOAT_EQ(Program()[213], 2.0f);
  EXPECT_EQ(Record()[213].i, 2);
  SetStored(213, 2.5f);  // halves round down: 2.5 + 0.4999 truncates to 2
  EXPECT_EQ(Record()[213].i, 2);
  SetStored(213, 2.51f);
  EXPECT_EQ(Record()[213].i, 3);
}

TEST_F(PartConversionTest, Id297AlwaysStoresZero) {
  for (float v : {0.0f, 0.3f, 1.0f}) {
    Parameters->SetPartParameter(Program(), v, 0, 297, 1, 0);
    EXPECT_EQ(Program()[297], 0.0f);
  }
}

TEST_F(PartConversionTest, IdsOutsideTheProgramAreRejected) {
  // A program exactly 2272 floats long on the heap: any write past it would
  // be caught by the address sanitizer.
  std::vector<float> program(kProgramParameters, 7.0f);
  const std::vector<float> before = program;
  for (int id : {-1, -1000, 2272, 5000, std::numeric_limits<int>::max()}) {
    Parameters->SetPartParameter(program.data(), 0.5f, 0, id, 1, 0);
    EXPECT_EQ(Parameters->GetPartParameter(program.data(), 0, id), 0.0f);
  }
  Parameters->SetPartParameter(program.data(), 0.5f, 16, 7, 1, 0);
  Parameters->SetPartParameter(program.data(), 0.5f, -1, 7, 1, 0);
  EXPECT_EQ(program, before);
}

struct LimitRow {
  int Id;
  float V;
  float Stored;
};

TEST_F(PartConversionTest, StoredValuesOfSoundIdsAreLimitedToZeroAndTheirMaximum) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const LimitRow rows[] = {
      {7, -0.5f, 0.0f},  {7, 2.0f, 128.0f},   {7, nan, 0.0f},     {7, inf, 0.0f},     {7, -inf, 0.0f},
      {155, 66.0f / 128, 65.0f},  // wave selectors stop at the sample mode
      {213, -1.0f, 0.0f}, {213, 1.0f, 6.0f},  {65, 1.0f, 37.0f},  {85, 1.0f, 90.0f},
      {344, 1.0f, 32.0f}, {344, -3.0f, 8.0f},  // 0 voices means 8
  };
  for (const LimitRow& row : rows) {
    Parameters->SetPartParameter(Program(), row.V, 0, row.Id, 1, 0);
    EXPECT_FLOAT_EQ(Program()[row.Id], row.Stored) << "id " << row.Id << " v " << row.V;
    EXPECT_TRUE(std::isfinite(Record()[row.Id].f) || row.Id >= 155) << "id " << row.Id;
  }
  // The LFO wave from a damaged value is wave 0, not a negative table index.
  Parameters->SetPartParameter(Program(), nan, 0, 213, 1, 0);
  EXPECT_EQ(Record()[213].i, 0);
}

TEST_F(PartConversionTest, NonFiniteValuesOfDataIdsAreStoredAsZero) {
  Parameters->SetPartParameter(Program(), std::numeric_limits<float>::quiet_NaN(), 0, 1100, 1, 0);
  EXPECT_EQ(Program()[1100], 0.0f);
  EXPECT_EQ(Record()[1100].f, 0.0f);
  // Negative values are valid there (assignment amounts) and kept.
  Parameters->SetPartParameter(Program(), -40.0f / 128, 0, 419, 1, 0);
  EXPECT_FLOAT_EQ(Program()[419], -40.0f);
  EXPECT_FLOAT_EQ(Record()[419].f, -40.0f);
}

TEST_F(PartConversionTest, KeepLeavesStoredIntegerValuesWhileTheEngineFollowsThePads) {
  // LFO 1 wave controlled by pad X1 with amount 63, the pad at its end.
  float* program = Program();
  program[416] = 0;         // axis 8D 1-X
  program[417] = 0;         // id high byte
  program[418] = 213;       // id low byte
  program[419] = 63;        // amount
  Parameters->RebuildControlledFlags(0);
  Record()[PartId::k8DSmoothedFirst].f = 1.0f;
  program[213] = 1.0f;
  Parameters->SetPartParameter(program, 1.0f / 128, 0, 213, 0, 1);
  EXPECT_FLOAT_EQ(program[213], 1.0f);
  // 1 + 63/64 x 0.5 x 128 = 64, limited to the list's maximum 6.
  EXPECT_EQ(Record()[213].i, 6);
}

TEST_F(PartConversionTest, ControlledValueFollowsItsAssignment) {
  float* program = Program();
  program[416] = 0;
  program[417] = 0;
  program[418] = 16;  // Filter 1 cutoff
  program[419] = 32;
  Parameters->RebuildControlledFlags(0);
  Record()[PartId::k8DSmoothedFirst].f = 1.0f;
  SetStored(16, 64, 0);
  EXPECT_FLOAT_EQ(program[16], 64.0f);
  EXPECT_NEAR(Targets()[16], 96.0 / 127 + 1e-7, 1e-6);  // 0.5 + 32/64 x 0.5 = 0.75 of 128
}

TEST_F(PartConversionTest, Osc1SemitonesInSemitoneAndRatioMode) {
  SetStored(152, 0);
  SetStored(153, 48);
  EXPECT_NEAR(Record()[153].f, 1e-7, 1e-9);
  Program()[262] = 50;
  SetStored(152, 1);  // ratio mode re-applies 153 and 154
  EXPECT_FLOAT_EQ(Program()[261], 9.0f);
  EXPECT_FLOAT_EQ(Record()[261].f, 9.0f);
  EXPECT_NEAR(Record()[153].f, std::log2(9.0) / 16 + 1e-7, 1e-7);
}

TEST_F(PartConversionTest, RatioSwitchReappliesAndNotifiesSemitoneAndTune) {
  CRecordingListener listener;
  Parameters->SetGuiHead(&listener);
  Program()[153] = 48;
  Program()[154] = 50;
  SetStored(152, 1, 0);
  EXPECT_TRUE(listener.WasNotified(0, 153));
  EXPECT_TRUE(listener.WasNotified(0, 154));
  // 154 in ratio mode keeps its value as the ratio tune: r = 9, tune 50.
  EXPECT_FLOAT_EQ(Program()[262], 50.0f);
  EXPECT_NEAR(Record()[154].f, std::log2(10.0 / 9.0) / 16 * 0.5 + 1e-7, 1e-7);
  SetStored(152, 0, 0);
  EXPECT_NEAR(Record()[154].f, 1e-7, 1e-9);  // fine tune centre
  Parameters->SetGuiHead(nullptr);
}

TEST_F(PartConversionTest, RatioIsLimitedToOneToSeventeen) {
  SetStored(160, 1);  // Osc2 FM switch: ratio mode
  Program()[263] = 0;
  SetStored(162, 25);
  EXPECT_FLOAT_EQ(Program()[263], 1.0f);  // 0 counts as 1
  EXPECT_NEAR(Record()[162].f, std::log2(2.0) / 16 * 0.25 + 1e-7, 1e-7);
  Program()[263] = 40;
  SetStored(162, 25);
  EXPECT_FLOAT_EQ(Program()[263], 17.0f);
  EXPECT_NEAR(Record()[162].f, 0.0012886, 1e-6);
  Program()[263] = -5;
  SetStored(162, 25);
  EXPECT_FLOAT_EQ(Program()[263], 1.0f);
  SetStored(161, 96);  // the top semitone value is ratio 17
  EXPECT_FLOAT_EQ(Program()[263], 17.0f);
}

TEST_F(PartConversionTest, FmInputTurnsTheFmSwitchOnAndOff) {
  SetStored(160, 0);
  SetStored(238, 2);
  EXPECT_EQ(Record()[238].i, 616);
  EXPECT_FLOAT_EQ(Program()[160], 1.0f);
  EXPECT_EQ(Record()[160].i, 1);
  SetStored(238, 0);
  EXPECT_FLOAT_EQ(Program()[160], 0.0f);
  EXPECT_EQ(Record()[160].i, 0);
}

TEST_F(PartConversionTest, RoutingValuesWithoutASourceKeepTheSelector) {
  SetStored(250, 3);
  EXPECT_EQ(Record()[250].i, 620);
  for (float v : {22.0f, 25.0f, 29.0f}) {
    SetStored(250, v);
    EXPECT_EQ(Record()[250].i, 620) << v;
  }
}

TEST_F(PartConversionTest, ModuleMaskFollowsTheRouting) {
  SetStored(242, 1);  // mixer input 1 reads Osc1
  SetStored(250, 7);  // Filter 1 reads the mixer
  uint32_t mask = Record()[PartId::kModuleMask].u;
  EXPECT_EQ(mask & kModuleOsc1, 0u);
  EXPECT_EQ(mask & kModuleMixer, 0u);
  EXPECT_NE(mask & kModuleMixerAux, 0u);  // inputs 4 and 5 unused
  EXPECT_NE(mask & kModuleOsc2, 0u);
  SetStored(245, 2);  // mixer input 4 reads Osc2: the aux inputs run
  mask = Record()[PartId::kModuleMask].u;
  EXPECT_EQ(mask & kModuleMixerAux, 0u);
  EXPECT_EQ(mask & kModuleOsc2, 0u);
  SetStored(243, 1);  // a second reader of Osc1
  SetStored(242, 0);
  EXPECT_EQ(Record()[PartId::kModuleMask].u & kModuleOsc1, 0u);
  SetStored(243, 0);
  EXPECT_NE(Record()[PartId::kModuleMask].u & kModuleOsc1, 0u);
}

TEST_F(PartConversionTest, ModuleMaskEffectsNoiseAndOverdrive) {
  SetStored(315, 1);
  SetStored(316, 1);
  SetStored(217, 6);  // random LFO needs the pink noise
  SetStored(62, 64);
  const uint32_t mask = Record()[PartId::kModuleMask].u;
  EXPECT_EQ(mask & (1u << 28), 0u);
  EXPECT_EQ(mask & (1u << 29), 0u);
  EXPECT_NE(mask & (1u << 30), 0u);
  EXPECT_EQ(mask & kModuleNoise, 0u);
  EXPECT_EQ(mask & kModuleOverdrive, 0u);
  SetStored(62, 0);
  EXPECT_NE(Record()[PartId::kModuleMask].u & kModuleOverdrive, 0u);
}

TEST_F(PartConversionTest, SpectrumControlsFollowEachOtherWithModAll) {
  CRecordingListener listener;
  Parameters->SetGuiHead(&listener);
  Program()[63] = 10;
  SetStored(343, 1);  // ModAll copies spectrum 1 into spectrum 2
  EXPECT_FLOAT_EQ(Program()[58], 10.0f);
  EXPECT_NEAR(Targets()[58], 10.0 / 127 + 1e-7, 1e-6);
  SetStored(63, 40, 0);
  EXPECT_FLOAT_EQ(Program()[58], 40.0f);
  EXPECT_NEAR(Targets()[58], 40.0 / 127 + 1e-7, 1e-6);
  EXPECT_TRUE(listener.WasNotified(0, 58));
  SetStored(343, 0);
  SetStored(63, 90);
  EXPECT_FLOAT_EQ(Program()[58], 40.0f);
  Parameters->SetGuiHead(nullptr);
}

TEST_F(PartConversionTest, VoicesOfZeroMeanEight) {
  SetStored(344, 0);
  EXPECT_FLOAT_EQ(Program()[344], 8.0f);
  EXPECT_EQ(Engine->Data.PartMixerRecord[0][PartMixer::kVoices].i, 8);
  EXPECT_FLOAT_EQ(Programs->GetPartSetting(0, PartMixer::kVoices), 8.0f);
  EXPECT_EQ(Engine->Data.VoiceCount, 8);
  SetStored(344, 16, 1, 1);
  EXPECT_EQ(Engine->Data.PartMixerRecord[1][PartMixer::kVoices].i, 16);
  EXPECT_EQ(Engine->Data.VoiceCount, 24);
  EXPECT_EQ(Engine->Data.VoicePart[8], 1);
  EXPECT_EQ(Engine->Data.PartMap[1], 1);
}

TEST_F(PartConversionTest, LfoRateInTempoModeIsOnePerNoteLength) {
  Program()[216] = 1;
  SetStored(215, 0);
  EXPECT_FLOAT_EQ(Record()[215].f, 0.125f);  // "1/32t", 8 ticks
  Program()[216] = 4;
  SetStored(215, 127);  // index 23: "4/1-", 2304 ticks
  EXPECT_FLOAT_EQ(Record()[215].f, 1.0f / 2304);
  Program()[216] = 2;
  SetStored(215, 0);
  EXPECT_NEAR(Record()[215].f, 1e-7, 1e-9);
}

TEST_F(PartConversionTest, DelayTimeInTempoSyncIsInTicks) {
  Program()[286] = 51;  // u x 10 = 4.02: "1/16", 24 ticks
  SetStored(291, 1);
  EXPECT_FLOAT_EQ(Record()[286].f, 24.0f);
  SetStored(291, 0);
  EXPECT_NEAR(Record()[286].f, std::pow(51 / 127.0 * 0.99, 2), 1e-5);
}

TEST_F(PartConversionTest, DecayDrivesAReleaseOfZero) {
  Program()[189] = 0;
  SetStored(187, 40);
  EXPECT_FLOAT_EQ(Record()[189].f, 40.0f / 127);
  SetStored(189, 0);
  EXPECT_FLOAT_EQ(Record()[189].f, 40.0f / 127);
  SetStored(189, 20);
  SetStored(187, 60);
  EXPECT_FLOAT_EQ(Record()[189].f, 20.0f / 127);
}

TEST_F(PartConversionTest, ShaperCurveUsesUserAndFixedCurves) {
  SetStored(182, 0);
  EXPECT_EQ(Record()[182].u, Parameters->GetWaves().UserShapes.GetCurveHandle(0));
  EXPECT_NE(Record()[182].u, 0u);
  SetStored(182, 3);
  EXPECT_EQ(Record()[182].u, gShapes.GetFixedCurveHandle(3));
}

TEST_F(PartConversionTest, SpectrumTableSetsAreThePartsOwn) {
  SetStored(325, 0, 1, 3);
  SetStored(333, 0, 1, 3);
  EXPECT_EQ(Record(3)[325].u, Parameters->GetWaves().GetSpectrumSetHandle(3, 0));
  EXPECT_EQ(Record(3)[333].u, Parameters->GetWaves().GetSpectrumSetHandle(3, 1));
}

TEST_F(PartConversionTest, WaveSelectorPicksTablesOrTheSampleMode) {
  SetStored(155, 2);
  EXPECT_EQ(Record()[155].u, Parameters->GetWaves().GetTableSet(0, 155, 2));
  EXPECT_NE(gTableRegistry.Decode(Record()[155].u), nullptr);
  SetStored(163, 64);
  EXPECT_EQ(Record()[163].u, Parameters->GetWaves().GetTableSet(0, 163, 64));
  SetStored(172, 65);
  EXPECT_EQ(Record()[172].i, kSampleModeTable);
}

TEST_F(PartConversionTest, EachPartLoadsTheMultisampleOfItsOwnProgram) {
  Programs->SetPartProgram(0, 1);
  Programs->SetPartProgram(2, 5);
  Programs->SetCurrentPart(2);
  Programs->SetSamplePath(1, "bass.kdi");
  Programs->SetCurrentPart(0);
  Programs->SetSamplePath(1, "pad.kdi");
  SetStored(163, 65, 1, 2);  // part 2, Osc2 in sample mode
  SetStored(163, 65, 1, 0);
  // The loads are asked for; the loader carries them out (both files are
  // missing, so each multisample stays empty with its path kept).
  EXPECT_TRUE(Engine->MultiSamples[2 * 3 + 1].IsLoadPending());
  Engine->ServiceSampleLoads();
  EXPECT_FALSE(Engine->SampleLoadsPending());
  EXPECT_STREQ(Engine->MultiSamples[2 * 3 + 1].Path, "bass.kdi");
  EXPECT_STREQ(Engine->MultiSamples[0 * 3 + 1].Path, "pad.kdi");
}

}  // namespace
