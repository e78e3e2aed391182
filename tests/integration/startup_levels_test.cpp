// A fresh instance plays at the levels its mixer and master show: the same
// engine values and the same sound, sample for sample, as the instance after
// its state was saved and restored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/master_record.h"
#include "factory/audition.h"
#include "platform/random.h"
#include "platform/temp_folder.h"
#include "programs/program.h"

namespace {

void SaveAndRestore(CVSTSynthKIVO& synth) {
  void* data = nullptr;
  const VstInt32 size = synth.getChunk(&data, false);
  ASSERT_GT(size, 12);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  synth.setChunk(chunk.data(), size, false);
}

// The part's first program of each synthesis type among the 16 parts.
std::vector<int> OnePartOfEachType(CVSTSynthKIVO& synth) {
  std::vector<int> parts;
  bool seen[kSynthTypes] = {};
  for (int part = 0; part < kEngineParts; ++part) {
    const int type = synth.GetProgramStore().GetPartSynthType(part);
    if (type < 0 || type >= kSynthTypes || seen[type]) continue;
    seen[type] = true;
    parts.push_back(part);
  }
  return parts;
}

// A note of a quarter second on a part, with its release, from the same
// random state every time.
audition::Take PlayNote(audition::CPlayer& player, int part) {
  player.Instrument().GetEngine().Random.Reset();
  player.UseChannel(part);
  const int frames = audition::kRate / 4;
  return player.Play({{0, 60, 100}, {frames, 60, 0}}, 2 * frames, 2 * frames);
}

template <class T, size_t N>
int FirstDifference(const T (&a)[N], const T (&b)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return static_cast<int>(i);
  return -1;
}

void ExpectSameMixerAndMaster(const CEngineData& fresh, const CEngineData& restored) {
  EXPECT_EQ(FirstDifference(fresh.MasterTargets, restored.MasterTargets), -1) << "master target";
  EXPECT_EQ(FirstDifference(fresh.MasterRecord, restored.MasterRecord), -1) << "master word";
  EXPECT_EQ(FirstDifference(fresh.MasterEffectState, restored.MasterEffectState), -1) << "reverb structure word";
  for (int p = 0; p < kEngineParts; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(FirstDifference(fresh.PartMixerTargets[p], restored.PartMixerTargets[p]), -1) << "mixer target";
    EXPECT_EQ(FirstDifference(fresh.PartMixerRecord[p], restored.PartMixerRecord[p]), -1) << "mixer word";
  }
  EXPECT_EQ(FirstDifference(fresh.VoicePart, restored.VoicePart), -1) << "voice division";
  EXPECT_EQ(FirstDifference(fresh.PartMap, restored.PartMap), -1);
  EXPECT_EQ(fresh.VoiceCount, restored.VoiceCount);
}

class StartUpLevels : public ::testing::TestWithParam<bool> {
 protected:
  // The factory data folder, or an empty one (the default programs).
  std::string DataFolder() { return GetParam() ? std::string(KIVO_FACTORY_DATA_DIR) : Empty.Path() + "/"; }
  CTempFolder Empty;
};

TEST_P(StartUpLevels, AFreshInstanceSoundsAsAfterAStateRoundTrip) {
  audition::CPlayer fresh(DataFolder().c_str());
  audition::CPlayer restored(DataFolder().c_str());
  SaveAndRestore(restored.Instrument());
  ExpectSameMixerAndMaster(fresh.Instrument().GetEngine().Data, restored.Instrument().GetEngine().Data);

  const std::vector<int> parts = OnePartOfEachType(fresh.Instrument());
  ASSERT_FALSE(parts.empty());
  if (GetParam()) {
    EXPECT_GE(parts.size(), 4u) << "the factory bank's first parts cover several synthesis types";
  }
  for (int part : parts) {
    SCOPED_TRACE(testing::Message() << "part " << part << " type "
                                    << fresh.Instrument().GetProgramStore().GetPartSynthType(part));
    const audition::Take a = PlayNote(fresh, part);
    const audition::Take b = PlayNote(restored, part);
    ASSERT_GT(audition::Measure(a, 0, static_cast<int>(a.Left.size())).PeakDb, -60.0);
    ASSERT_EQ(a.Left.size(), b.Left.size());
    for (size_t i = 0; i < a.Left.size(); ++i) {
      ASSERT_EQ(a.Left[i], b.Left[i]) << "frame " << i;
      ASSERT_EQ(a.Right[i], b.Right[i]) << "frame " << i;
    }
  }
}

// A program chunk of the current program, loaded back, leaves the levels too.
TEST_P(StartUpLevels, AProgramChunkRoundTripKeepsTheLevel) {
  audition::CPlayer fresh(DataFolder().c_str());
  audition::CPlayer reloaded(DataFolder().c_str());
  CVSTSynthKIVO& synth = reloaded.Instrument();
  void* data = nullptr;
  const VstInt32 size = synth.getChunk(&data, true);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  synth.setChunk(chunk.data(), size, true);
  const double a = audition::Measure(PlayNote(fresh, 0), 0, audition::kRate / 4).HeldRmsDb;
  const double b = audition::Measure(PlayNote(reloaded, 0), 0, audition::kRate / 4).HeldRmsDb;
  EXPECT_NEAR(a, b, 0.01);
}

INSTANTIATE_TEST_SUITE_P(DataFolders, StartUpLevels, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "FactoryData" : "EmptyData";
                         });

// Decibels of a volume text (" +3 dB"); "off" is not expected here.
double ShownDecibels(const char* text) {
  double db = 0.0;
  EXPECT_EQ(std::sscanf(text, " %lf dB", &db), 1) << text;
  return db;
}

// What the mixer shows of a fresh instance is what it plays: each volume
// control, moved from its start value to the value whose gain is 1 (0 dB),
// lowers the level by the decibels it showed. The texts are whole decibels,
// and their law (x 0.59375 per step) reads up to 0.6 dB below the gain's
// (76/127 dB per step) at these values: within 1.1 dB.
TEST(StartUpLevelsShown, TheMixerAndMasterVolumesSoundAsTheyShow) {
  CTempFolder empty;
  audition::CPlayer player((empty.Path() + "/").c_str());
  CVSTSynthKIVO& synth = player.Instrument();
  CPIBase& parameters = synth.GetParameterInterface();
  const double partShown = ShownDecibels(parameters.GetPartMixerText(PartMixer::kVolume, 0));
  const double masterShown = ShownDecibels(parameters.GetMasterText(Master::kVolume));
  // The start values show +0 dB (part, 92) and +3 dB (master, 100).
  EXPECT_EQ(partShown, 0.0);
  EXPECT_EQ(masterShown, 3.0);

  auto level = [&] {
    const audition::Take take = PlayNote(player, 0);
    return audition::Measure(take, audition::kRate / 16, audition::kRate / 4).HeldRmsDb;
  };
  const double atStart = level();
  // Gain 1 is dB(-64, 12) at x = 64 x 127 / 76; the part's x is sqrt(e / 127)
  // x 127, the master's sqrt(b / 128) x 128.
  const double x = 64.0 * 127.0 / 76.0;
  const double partUnity = 127.0 * (x / 127.0) * (x / 127.0);
  const double masterUnity = 128.0 * (x / 128.0) * (x / 128.0);
  const float partRange = parameters.GetParameterInfo(kMixerRecordFirst + PartMixer::kVolume)->Range;
  const float masterRange = parameters.GetParameterInfo(kMasterRecordFirst + Master::kVolume)->Range;
  parameters.SetPartMixerParameter(PartMixer::kVolume, 0, static_cast<float>(partUnity / partRange));
  const double partAtUnity = level();
  parameters.SetMasterParameter(Master::kVolume, static_cast<float>(masterUnity / masterRange));
  const double bothAtUnity = level();
  EXPECT_NEAR(atStart - partAtUnity, partShown, 1.1);
  EXPECT_NEAR(partAtUnity - bothAtUnity, masterShown, 1.1);
  // Exactly the gains of the conversion: +0.68 dB and +3.71 dB.
  EXPECT_NEAR(atStart - partAtUnity, 20.0 * std::log10(CPIBase::DecibelCurve(-64, 12, std::sqrt(92.0f / 127) * 127)),
              0.01);
  EXPECT_NEAR(partAtUnity - bothAtUnity,
              20.0 * std::log10(CPIBase::DecibelCurve(-64, 12, std::sqrt(100.0f / 128) * 128)), 0.01);
}

// Sending a fresh instance's mixer and master their own shown values (a
// person touching a control without moving it) changes nothing of the sound.
TEST(StartUpLevelsShown, SendingTheShownValuesChangesNothing) {
  CTempFolder empty;
  audition::CPlayer untouched((empty.Path() + "/").c_str());
  audition::CPlayer touched((empty.Path() + "/").c_str());
  CPIBase& parameters = touched.Instrument().GetParameterInterface();
  for (int part = 0; part < kEngineParts; ++part)
    for (int n : {PartMixer::kReverbSend, PartMixer::kChorusSend, PartMixer::kVolume, PartMixer::kPan})
      parameters.SetPartMixerParameter(n, part, parameters.GetPartMixerParameter(n, part));
  for (int n = 0; n < kMasterRecords; ++n) parameters.SetMasterParameter(n, parameters.GetMasterParameter(n));
  ExpectSameMixerAndMaster(untouched.Instrument().GetEngine().Data, touched.Instrument().GetEngine().Data);
  const audition::Take a = PlayNote(untouched, 0);
  const audition::Take b = PlayNote(touched, 0);
  ASSERT_EQ(a.Left.size(), b.Left.size());
  for (size_t i = 0; i < a.Left.size(); ++i) ASSERT_EQ(a.Left[i], b.Left[i]) << "frame " << i;
}

}  // namespace
