#include "instrument/program_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_waves.h"
#include "params/part_conversion_fixture.h"
#include "params/part_parameters.h"
#include "platform/random.h"

namespace {

class CRecordingLoadHost : public IProgramLoadHost {
 public:
  void LoadCombination(int part, int program) override { Combinations.push_back({part, program}); }
  void KillVoices(int part) override { Killed.push_back(part); }
  void UpdateEditor() override { ++EditorUpdates; }
  void OnPartProgramLoaded(int part) override { Loaded.push_back(part); }

  std::vector<std::pair<int, int>> Combinations;
  std::vector<int> Killed;
  std::vector<int> Loaded;
  int EditorUpdates = 0;
};

class ProgramLoadTest : public PartConversionTest {
 protected:
  void Load(int part) { LoadPartProgramToEngine(*Engine, *Parameters, *Programs, Host, part); }
  void Change(int part, int program) { ChangePartProgram(*Engine, *Parameters, *Programs, Host, part, program); }

  CRecordingLoadHost Host;
};

TEST_F(ProgramLoadTest, EveryStoredValueReachesTheEngine) {
  Programs->SetPartProgram(2, 0);
  float* program = Program(2);
  program[20] = 64;   // volume
  program[213] = 3;   // LFO 1 wave
  program[242] = 1;   // mixer input 1 reads Osc1
  program[290] = 64;  // delay cutoff
  Load(2);
  EXPECT_NEAR(Engine->Data.PartRecord[2][20].f, 1.0369267, 1e-5) << "smoothed values are taken at once";
  EXPECT_EQ(Engine->Data.PartRecord[2][213].i, 3);
  EXPECT_EQ(Engine->Data.PartRecord[2][242].i, 612);
  EXPECT_EQ(Engine->Data.PartRecord[2][PartId::kModuleMask].u & kModuleOsc1, 0u);
  EXPECT_FLOAT_EQ(Engine->Data.PartRecord[2][290].f, 2760.0f);
  EXPECT_EQ(Engine->PartMuted[2], 0);
}

TEST_F(ProgramLoadTest, DependentValuesAreConsistentAfterTheLoad) {
  Programs->SetPartProgram(1, 0);
  float* program = Program(1);
  program[152] = 1;   // Osc1 in ratio mode
  program[153] = 48;  // ratio 9
  program[154] = 50;
  program[261] = 0;   // the ratio word is written by 153, read by 154
  Load(1);
  EXPECT_FLOAT_EQ(program[261], 9.0f);
  EXPECT_NEAR(Engine->Data.PartRecord[1][153].f, std::log2(9.0) / 16 + 1e-7, 1e-7);
  EXPECT_NEAR(Engine->Data.PartRecord[1][154].f, std::log2(10.0 / 9.0) / 16 * 0.5 + 1e-7, 1e-7);
}

TEST_F(ProgramLoadTest, MatchingVoiceCountKeepsTheDivision) {
  Programs->SetPartProgram(0, 0);
  Program(0)[344] = 4;  // part 0 starts with 4 voices
  Load(0);
  EXPECT_EQ(Engine->Data.VoiceCount, 4);
  EXPECT_EQ(Host.Loaded, std::vector<int>{0});
}

TEST_F(ProgramLoadTest, DifferentVoiceCountDividesTheVoicesAgain) {
  // A voice of part 0 sounds: the new division leaves it where it is.
  Engine->Data.VoiceIdle[2] = 0;
  Engine->Data.VoiceControlRecord[2][VoiceControl::kKeyHeld].i = 1;
  Programs->SetPartProgram(3, 0);
  Program(3)[344] = 12;
  Load(3);
  EXPECT_EQ(Engine->Data.PartMixerRecord[3][PartMixer::kVoices].i, 12);
  EXPECT_FLOAT_EQ(Programs->GetPartSetting(3, PartMixer::kVoices), 12.0f);
  EXPECT_EQ(Engine->Data.VoiceCount, 16);  // part 0 keeps its 4
  EXPECT_EQ(Engine->Data.VoicePart[4], 3);
  EXPECT_EQ(Engine->Data.VoiceIdle[2], 0) << "part 0's note was cut";
  EXPECT_EQ(Engine->Data.VoiceControlRecord[2][VoiceControl::kKeyHeld].i, 1);

  // The mixer value disagrees with the program: the load divides again.
  Programs->SetPartSetting(3, PartMixer::kVoices, 5);
  Load(3);
  EXPECT_FLOAT_EQ(Programs->GetPartSetting(3, PartMixer::kVoices), 12.0f);
  EXPECT_EQ(Engine->Data.PartMixerRecord[3][PartMixer::kVoices].i, 12);
  EXPECT_EQ(Engine->Data.VoiceIdle[2], 0);
}

TEST_F(ProgramLoadTest, CombinationBankLoadsThroughTheInstrument) {
  Programs->SetPartProgram(5, 9);
  Programs->ToggleCombinationBank(5);
  Load(5);
  ASSERT_EQ(Host.Combinations.size(), 1u);
  EXPECT_EQ(Host.Combinations[0], std::make_pair(5, 9));
}

TEST_F(ProgramLoadTest, ProgramChangeSelectsAndLoads) {
  Programs->SetCurrentPart(0);
  Programs->GetBank(0)->Programs[7].Record[213] = 5;
  Change(4, 7);
  EXPECT_EQ(Programs->GetPartProgramNumber(4), 7);
  EXPECT_EQ(Engine->Data.PartRecord[4][213].i, 5);
  EXPECT_EQ(Host.EditorUpdates, 0) << "part 4 is not the current part";
  Change(0, 7);
  EXPECT_EQ(Host.EditorUpdates, 1);
  Change(4, 128);  // outside 0-127: the part keeps program 7
  EXPECT_EQ(Programs->GetPartProgramNumber(4), 7);
  Change(16, 1);
  Change(-1, 1);
  EXPECT_EQ(Engine->PartMuted[4], 0);
}

}  // namespace

// A program plays as it was stored whatever the part played before: its FM
// input does not turn its FM switch over, so Osc2's semitone value stays a
// semitone (48: the played pitch), not a frequency ratio (48: nine times the
// pitch), after a program without an FM input as after one with.
TEST_F(ProgramLoadTest, FmSwitchIsThePrograms) {
  for (float previousInput : {0.0f, 1.0f, 3.0f}) {
    SCOPED_TRACE(previousInput);
    Programs->SetPartProgram(1, 5);
    Program(1)[238] = previousInput;
    Load(1);
    Programs->SetPartProgram(1, 6);
    float* program = Program(1);
    program[238] = 3;    // Osc2's FM input reads Osc3
    program[160] = 0;    // FM switch off: semitones
    program[161] = 48;   // the played pitch
    Load(1);
    EXPECT_EQ(Engine->Data.PartRecord[1][160].i, 0);
    EXPECT_EQ(program[160], 0.0f);
    EXPECT_NEAR(Engine->Data.PartRecord[1][161].f, 0.0f, 1e-6) << "Osc2 no longer at the played pitch";
    // With the switch stored on, the same value is ratio 9.
    program[160] = 1;
    Load(1);
    EXPECT_NEAR(Engine->Data.PartRecord[1][161].f, std::log2(9.0) / 16.0, 1e-6);
  }
}

// Changing the FM input by hand still follows the switch rule.
TEST_F(ProgramLoadTest, FmInputChangedByHandTurnsTheSwitch) {
  Programs->SetPartProgram(1, 7);
  float* program = Program(1);
  program[238] = 0;
  program[160] = 0;
  Load(1);
  Parameters->SetPartParameter(program, 3.0f / 128.0f, 1, 238, 0, 0);
  EXPECT_EQ(program[160], 1.0f);
  Parameters->SetPartParameter(program, 0.0f, 1, 238, 0, 0);
  EXPECT_EQ(program[160], 0.0f);
}

// ---- Program changes prepared away from the render ----

namespace {

// Two instances side by side: one loads a program at once, the other through
// Begin, Prepare and Finish. Everything the engine plays from must come out
// the same to the bit: the part's records, its effect words, the voices and
// their records, the program's stored values and every table it built.
struct CLoadSide {
  CLoadSide() : Engine(new CEngine()), Parameters(new CPIBase()), Programs(new CProgram()), Staging(new CProgramStaging) {
    Parameters->AttachEngine(Engine.get());
    Engine->Initialize();
    Parameters->SetProgramStore(Programs.get());
  }
  std::unique_ptr<CEngine> Engine;
  std::unique_ptr<CPIBase> Parameters;
  std::unique_ptr<CProgram> Programs;
  std::unique_ptr<CProgramStaging> Staging;
  CRecordingLoadHost Host;
};

// A program that asks for most of what a load does: computed, custom and
// spectrum waves, a drawn shaper curve, another voice count, a frequency
// ratio, envelope and LFO modes, filter and formant types, an 8D assignment.
void WriteBusyProgram(float* p, float shade) {
  p[PartParam::kOsc1Wave] = 10;
  p[PartParam::kOsc2Wave] = 64;
  for (int i = 0; i < 80; ++i) p[PartParam::CustomWave(1) + i] = static_cast<float>((i * 37) % 128) * shade;
  p[PartParam::kShaperCurve] = 0;
  for (int i = 0; i < 80; ++i) p[PartParam::kUserShape + i] = static_cast<float>((i * 53) % 128) * shade;
  for (int i = 0; i < 128; ++i) p[768 + i] = static_cast<float>((i * 29) % 128);
  for (int i = 0; i < 80; ++i) p[1840 + i] = static_cast<float>((i * 17) % 128) * shade;
  p[PartParam::kSpectrumPhase] = 1;
  p[PartParam::kVoices] = 6;
  p[152] = 1;   // Osc1 in ratio mode
  p[153] = 30;
  p[191] = 2;   // EG1 trigger "Key single"
  p[216] = 0;   // LFO1 synced by part
  p[213] = 6;   // random LFO wave
  p[229] = 6;   // filter 1 type
  p[233] = 3;   // filter 2 type
  p[327] = 1;   // formant structure
  p[290] = 100; // delay cutoff
  p[416] = 16;  // 8D assignment: Flt1 Cutoff to pad 1 X
  p[417] = 0;
  p[418] = 40;
  p[512] = 1;
}

void ExpectSameWords(const void* a, const void* b, size_t bytes, const char* what) {
  EXPECT_EQ(std::memcmp(a, b, bytes), 0) << what;
}

// Words that name tables hold handles of the process-wide registry, which
// differ from one instance to the other: such words must name tables of the
// same content.
void ExpectSamePartRecord(const EngineWord* a, const EngineWord* b) {
  for (int w = 0; w < kPartRecordWords; ++w) {
    if (a[w].u == b[w].u) continue;
    const void* ta = gTableRegistry.Decode(a[w].u);
    const void* tb = gTableRegistry.Decode(b[w].u);
    ASSERT_TRUE(ta != nullptr && tb != nullptr) << "part record word " << w;
    EXPECT_EQ(std::memcmp(ta, tb, sizeof(SegmentEntry) * kSpectrumSegments), 0) << "table of part record word " << w;
  }
}

void ExpectSameTables(const CLoadSide& a, const CLoadSide& b, int part) {
  const CTLWaves& wa = a.Parameters->GetWaves();
  const CTLWaves& wb = b.Parameters->GetWaves();
  for (int osc = 0; osc < 3; ++osc)
    ExpectSameWords(wa.OscWaveSets[osc][part], wb.OscWaveSets[osc][part], sizeof(WaveTableSet), "oscillator waves");
  ExpectSameWords(wa.SpectrumSetsA[part], wb.SpectrumSetsA[part], sizeof(SpectrumTableSet), "spectrum A");
  ExpectSameWords(wa.SpectrumSetsB[part], wb.SpectrumSetsB[part], sizeof(SpectrumTableSet), "spectrum B");
  ExpectSameWords(wa.UserShapes.UserShapes[part], wb.UserShapes.UserShapes[part], sizeof(SegmentEntry) * kShapeEntries,
                  "user shape");
}

}  // namespace

TEST(PreparedProgramChange, GivesWhatALoadAtOnceGives) {
  CLoadSide now, prepared;
  for (CLoadSide* side : {&now, &prepared}) {
    for (int n : {3, 4}) WriteBusyProgram(side->Programs->GetBank(0)->Programs[n].Record.Values, n == 3 ? 1.0f : 0.5f);
    // Part 1 first plays program 3, with a voice sounding on part 0.
    side->Engine->Data.VoiceIdle[1] = 0;
    side->Engine->Data.VoiceControlRecord[1][VoiceControl::kKeyHeld].i = 1;
  }
  for (int program : {3, 4}) {
    SCOPED_TRACE(program);
    now.Engine->Random.Reset();
    ChangePartProgram(*now.Engine, *now.Parameters, *now.Programs, now.Host, 1, program);
    prepared.Engine->Random.Reset();
    CLoadSide& p = prepared;
    ASSERT_TRUE(BeginPreparedProgramChange(*p.Engine, *p.Parameters, *p.Programs, *p.Staging, 1, program));
    // Until Finish the engine's rows of the part are what they were.
    EXPECT_TRUE(p.Parameters->IsPreparedLoad(1));
    PrepareProgramChange(*p.Parameters, *p.Staging, 1);
    FinishPreparedProgramChange(*p.Engine, *p.Parameters, *p.Programs, *p.Staging, p.Host, 1);
    EXPECT_FALSE(p.Parameters->IsPreparedLoad(1));
    EXPECT_EQ(p.Host.Loaded.back(), 1);

    const CEngineData& a = now.Engine->Data;
    const CEngineData& b = prepared.Engine->Data;
    ExpectSamePartRecord(a.PartRecord[1], b.PartRecord[1]);
    ExpectSameWords(a.PartTargetRecord[1], b.PartTargetRecord[1], sizeof(a.PartTargetRecord[1]), "targets");
    ExpectSameWords(a.PartEffectState[1], b.PartEffectState[1], sizeof(a.PartEffectState[1]), "effect words");
    ExpectSameWords(a.PartMixerRecord, b.PartMixerRecord, sizeof(a.PartMixerRecord), "mixer");
    ExpectSameWords(a.VoicePart, b.VoicePart, sizeof(a.VoicePart), "voice division");
    ExpectSameWords(a.VoiceIdle, b.VoiceIdle, sizeof(a.VoiceIdle), "voice states");
    ExpectSameWords(a.VoiceControlRecord, b.VoiceControlRecord, sizeof(a.VoiceControlRecord), "voice control words");
    ExpectSameWords(a.VoiceSignalRecord, b.VoiceSignalRecord, sizeof(a.VoiceSignalRecord), "voice signal words");
    EXPECT_EQ(a.VoiceCount, b.VoiceCount);
    ExpectSameWords(now.Programs->GetPartProgram(1)->Values, prepared.Programs->GetPartProgram(1)->Values,
                    sizeof(ProgramRecord::Values), "stored values");
    EXPECT_FLOAT_EQ(now.Programs->GetPartSetting(1, PartMixer::kVoices), 6.0f);
    EXPECT_FLOAT_EQ(prepared.Programs->GetPartSetting(1, PartMixer::kVoices), 6.0f);
    ExpectSameTables(now, prepared, 1);
    EXPECT_EQ(a.VoiceIdle[1], 0) << "part 0's note was cut";
  }
}

// While a part's program is prepared, nothing the render reads of that part
// changes: its rows and the program's stored values stay as they were until
// Finish.
TEST(PreparedProgramChange, TheEngineRowsStayUntilTheSwitch) {
  CLoadSide side;
  WriteBusyProgram(side.Programs->GetBank(0)->Programs[3].Record.Values, 1.0f);
  std::vector<EngineWord> record(side.Engine->Data.PartRecord[2], side.Engine->Data.PartRecord[2] + kPartRecordWords);
  std::vector<float> targets(side.Engine->Data.PartTargetRecord[2],
                             side.Engine->Data.PartTargetRecord[2] + kPartTargetWords);
  ASSERT_TRUE(BeginPreparedProgramChange(*side.Engine, *side.Parameters, *side.Programs, *side.Staging, 2, 3));
  std::vector<float> stored(side.Programs->GetPartProgram(2)->Values,
                            side.Programs->GetPartProgram(2)->Values + kProgramParameters);
  PrepareProgramChange(*side.Parameters, *side.Staging, 2);
  EXPECT_EQ(std::memcmp(record.data(), side.Engine->Data.PartRecord[2], sizeof(EngineWord) * kPartRecordWords), 0);
  EXPECT_EQ(std::memcmp(targets.data(), side.Engine->Data.PartTargetRecord[2], sizeof(float) * kPartTargetWords), 0);
  EXPECT_EQ(std::memcmp(stored.data(), side.Programs->GetPartProgram(2)->Values, sizeof(float) * kProgramParameters), 0);
  EXPECT_EQ(side.Engine->Data.PartMixerRecord[2][PartMixer::kVoices].i, 0) << "the voices divide at the switch";
  FinishPreparedProgramChange(*side.Engine, *side.Parameters, *side.Programs, *side.Staging, side.Host, 2);
  EXPECT_EQ(side.Engine->Data.PartMixerRecord[2][PartMixer::kVoices].i, 6);
  EXPECT_NE(std::memcmp(record.data(), side.Engine->Data.PartRecord[2], sizeof(EngineWord) * kPartRecordWords), 0);
}

TEST(PreparedProgramChange, ACombinationBankLoadsAtOnce) {
  CLoadSide side;
  side.Programs->ToggleCombinationBank(5);
  EXPECT_FALSE(BeginPreparedProgramChange(*side.Engine, *side.Parameters, *side.Programs, *side.Staging, 5, 9));
  EXPECT_FALSE(side.Parameters->IsPreparedLoad(5));
  EXPECT_FALSE(BeginPreparedProgramChange(*side.Engine, *side.Parameters, *side.Programs, *side.Staging, 16, 1));
}
