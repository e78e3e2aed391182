#include "instrument/program_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "params/part_conversion_fixture.h"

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
