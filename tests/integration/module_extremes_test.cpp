// Every voice module and every effect at the ends of its parameters' ranges
// plays a finite sound within full scale. One row per module or effect: the
// part parameters whose registry record names the module (or the effect's own
// ids) all at their lowest, then all at their highest value, with every
// module computed, the part's effect on and the master reverb and chorus on
// with their feedback high; a chord is held, then released.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/effects_state.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "integration/instrument_host.h"
#include "params/parameter_info.h"

namespace {

struct ModuleRow {
  const char* Name;
  uint32_t Bit;          // the ModuleMask bit that the module's registry records carry; 0 for none
  std::vector<int> Ids;  // settings of the module that no record marks, or the effect's
  int EffectOn = -1;           // the effect's switch
  int ModType = -1;            // the modulation effect's type (0 phaser, 1 flanger, 2 chorus)
};

const std::vector<int> kModulationIds = {EffectId::kModRate,     EffectId::kModSpread,   EffectId::kModDelay,
                                         EffectId::kModDepth,    EffectId::kModFeedback, EffectId::kModLevel,
                                         EffectId::kModTempoSync, EffectId::kModDual};

const ModuleRow kRows[] = {
    {"Osc1", kModuleOsc1, {1, 2, 153, 154, 155, PartId::kOsc1PulseSelector, PartId::kOsc1Unison,
                           PartId::kOsc1UnisonSpread}},
    {"Osc2", kModuleOsc2, {}},
    {"Osc3", kModuleOsc3, {}},
    {"Ring", kModuleRing, {PartId::kRingInputA, PartId::kRingInputB}},
    // The noise has no settings of its own: the mixer's input selectors pick it.
    {"Noise", kModuleNoise, {PartId::kMixerInput1, PartId::kMixerInput1 + 1, PartId::kMixerInput1 + 2,
                             PartId::kMixerInput1 + 3, PartId::kMixerInput1 + 4}},
    {"Mixer", kModuleMixer, {}},
    {"MixerAux", kModuleMixerAux, {PartId::kDirectLeft, PartId::kDirectRight}},
    {"Shaper", kModuleShaper, {}},
    {"Waveguide", kModuleWaveguide, {}},
    {"Filter1", kModuleFilter1, {}},
    {"Overdrive", kModuleOverdrive, {VoiceControl::kAmpOverdrive}},
    {"Crackle", kModuleCrackle, {PartId::kCrackle}},
    {"Filter2", kModuleFilter2, {}},
    {"Formant", kModuleFormant, {}},
    {"Spectrum", kModuleSpectrum, {}},
    {"Terrain", kModuleTerrain, {PartId::kTerrainInput, PartId::kTerrainCutoff, PartId::kTerrainResonance,
                                 PartId::kTerrainMorph, PartId::kTerrainSetA, PartId::kTerrainSetB}},
    {"Distortion",
     0,
     {EffectId::kDistType, EffectId::kDistCutoff, EffectId::kDistTone, EffectId::kDistLevel, EffectId::kDistDrive},
     EffectId::kDistOn},
    {"Delay",
     0,
     {EffectId::kDelayType, EffectId::kDelayTimeL, EffectId::kDelayTimeR, EffectId::kDelayFeedback,
      EffectId::kDelayLevel, EffectId::kDelayCutoff, EffectId::kDelaySync},
     EffectId::kDelayOn},
    {"Phaser", 0, kModulationIds, EffectId::kModOn, 0},
    {"Flanger", 0, kModulationIds, EffectId::kModOn, 1},
    {"Chorus", 0, kModulationIds, EffectId::kModOn, 2},
};

class ModuleExtremes : public ::testing::TestWithParam<ModuleRow> {
 protected:
  // Sets a part parameter of part 0 to `normalised` (0 or 1: the ends of its
  // stored range) through host automation.
  void SetEnd(CInstrumentHost& host, int id, float normalised) {
    CPIBase& parameters = host.Instrument().GetParameterInterface();
    const int index = id < kAutomationSize ? parameters.GetAutomationIndex(id) : id;
    host.Instrument().setParameter(index, normalised);
  }
  void SetStoredValue(CInstrumentHost& host, int id, float stored) { host.SetStored(id, stored); }

  // The row's parameters: its own ids and every part parameter whose record
  // names the module.
  std::vector<int> Parameters(CInstrumentHost& host, const ModuleRow& row) {
    std::vector<int> ids = row.Ids;
    if (row.Bit == 0) return ids;
    const CPIBase& parameters = host.Instrument().GetParameterInterface();
    for (int id = 1; id < kPartParameterIds; ++id) {
      const ParameterInfo* info = parameters.GetParameterInfo(id);
      if (info != nullptr && info->Range > 0.0f && (info->ModuleMask & row.Bit) != 0) ids.push_back(id);
    }
    return ids;
  }
};

TEST_P(ModuleExtremes, FiniteAndWithinFullScaleAtBothEnds) {
  const ModuleRow& row = GetParam();
  for (const float end : {0.0f, 1.0f}) {
    SCOPED_TRACE(std::string(row.Name) + (end == 0.0f ? " at the low ends" : " at the high ends"));
    CInstrumentHost host;
    const std::vector<int> ids = Parameters(host, row);
    ASSERT_FALSE(ids.empty()) << "no parameter names the module";
    for (int id : ids) SetEnd(host, id, end);
    if (row.EffectOn >= 0) SetStoredValue(host, row.EffectOn, 1.0f);
    if (row.ModType >= 0) SetStoredValue(host, EffectId::kModType, static_cast<float>(row.ModType));

    CEngineData& d = host.Engine().Data;
    d.PartRecord[0][PartId::kModuleMask].u = 0;  // every module computed
    d.PartMixerRecord[0][PartMixer::kReverbSend].f = 1.0f;
    d.PartMixerRecord[0][PartMixer::kChorusSend].f = 1.0f;
    float* master = d.MasterRecord;
    master[MasterFx::kReverbOn] = 1.0f;
    master[MasterFx::kChorusOn] = 1.0f;
    master[MasterFx::kChorusFeedback] = 0.99f;
    master[Master::kReverbReturn] = 1.0f;
    master[Master::kChorusReturn] = 1.0f;

    for (int key : {36, 60, 96}) host.NoteOn(0, key, 127);
    CStereo out = host.RenderSeconds(0.25);
    for (int key : {36, 60, 96}) host.NoteOff(0, key);
    out.Append(host.RenderSeconds(0.1));
    for (const std::vector<float>* side : {&out.Left, &out.Right}) {
      ExpectCleanSignal(*side);
      // The output's soft clip ends one float step above 1.
      EXPECT_LE(Peak(*side), 1.0 + 1e-6) << "beyond full scale";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Every, ModuleExtremes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ModuleRow>& info) { return info.param.Name; });

}  // namespace
