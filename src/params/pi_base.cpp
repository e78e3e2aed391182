#include "params/pi_base.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_signal_record.h"
#include "platform/shared_word.h"

CPIBase::CPIBase() : Waves(new CTLWaves()) {
  std::snprintf(ShortText, sizeof(ShortText), "n/a");
  std::snprintf(DisplayText, sizeof(DisplayText), "n/a");
  for (int32_t p = 0; p < kEngineParts; ++p) {
    SynthType[p] = 0;
    PartVolumeFactor[p] = 1.0f;
  }
  std::memset(ControlledFlags, 0, sizeof(ControlledFlags));
  std::memset(AutomationMap, 0, sizeof(AutomationMap));
  std::memset(AutomationIndexMap, 0, sizeof(AutomationIndexMap));
  ClearRegistry();
  AutomationCounter = kFirstFreeAutomationIndex;
  FillPartParameters();
  FillClassParameters();
  AssignAutomationIndexes();
}

CPIBase::~CPIBase() { delete Waves; }

void CPIBase::AttachEngine(CEngine* engine) {
  Engine = engine;
  // The phase offsets of custom-wave builds come from the instance's generator.
  Waves->UseRandom(engine != nullptr ? &engine->Random : nullptr);
  if (engine == nullptr) return;
  engine->UseSpectrumWaves(Waves);
  CEngineData& data = engine->Data;

  const uint32_t defaultWave = Waves->GetDefaultTableHandle();
  for (int32_t p = 0; p < kEngineParts; ++p) {
    EngineWord* part = data.PartRecord[p];
    part[PartId::kOsc1Table].u = defaultWave;
    part[PartId::kOsc2Table].u = defaultWave;
    part[PartId::kOsc3Table].u = defaultWave;
    part[PartId::kSpectrumTablesA].u = Waves->GetSpectrumSetHandle(p, 0);
    part[PartId::kSpectrumTablesB].u = Waves->GetSpectrumSetHandle(p, 1);
  }

  // Each voice's spectrum layers start on the drawn-spectrum sets of the part
  // that owns the voice (part 0 while the voice belongs to none), the same
  // sets the control tick points them at later.
  namespace VS = VoiceSignal;
  for (int32_t v = 0; v < kEngineVoices; ++v) {
    int32_t part = data.VoicePart[v];
    if (part < 0 || part >= kEngineParts) part = 0;
    const uint32_t setA = Waves->GetSpectrumSetHandle(part, 0);
    const uint32_t setB = Waves->GetSpectrumSetHandle(part, 1);
    EngineWord* signal = data.VoiceSignalRecord[v];
    for (int32_t layer = 0; layer < 6; ++layer) {
      EngineWord* words = signal + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      words[VS::kLayerTableALow].u = setA;
      words[VS::kLayerTableAHigh].u = setA;
      words[VS::kLayerTableBLow].u = setB;
      words[VS::kLayerTableBHigh].u = setB;
    }
  }
  // The level map by phase increment and the level offsets are process-wide
  // tables of the wave-table module; the control tick reads them there, so
  // the engine needs no copy of them.
}

void CPIBase::SetProgramStore(CProgram* program) { Program = program; }

const ParameterInfo* CPIBase::GetParameterInfo(int32_t record) const {
  if (record < 0 || record >= kParameterRecords) return nullptr;
  return &Registry[record];
}

int32_t CPIBase::GetAutomationId(int32_t automationIndex) const {
  if (automationIndex < 0 || automationIndex >= kAutomationSize) return -1;
  return AutomationMap[automationIndex];
}

int32_t CPIBase::GetAutomationIndex(int32_t id) const {
  if (id < 0 || id >= kAutomationSize) return -1;
  return AutomationIndexMap[id];
}

float CPIBase::GetPartParameter(const float* program, int32_t, int32_t id) const {
  if (program == nullptr || id < 0 || id >= kPartParameterIds) return 0.0f;
  const float range = Registry[id].Range;
  return range != 0.0f ? LoadShared(program[id]) / range : 0.0f;
}

const char* CPIBase::GetParameterName(bool empty, int32_t id) const {
  if (empty || id < 0 || id >= kParameterRecords) return "";
  return Registry[id].LongName;
}

int32_t CPIBase::GetContextMenuId(int32_t parameterClass, int32_t index) const {
  switch (parameterClass) {
    case kParamClassPart:
      return index >= 0 && index < kPartParameterIds ? Registry[index].ContextMenu : 0;
    case kParamClassMix: {
      // index = part x 1024 + mixer number; a number past the 32 mixer records
      // names no control.
      const int32_t number = index & 1023;
      return number < kMixerRecords ? Registry[kMixerRecordFirst + number].ContextMenu : 0;
    }
    case kParamClassGlob:
      return index >= 0 && index < kMasterRecords ? Registry[kMasterRecordFirst + index].ContextMenu : 0;
    default:
      return 0;
  }
}

bool CPIBase::GetParameterNamePair(int32_t automationIndex, char* text, size_t textSize,
                                   float& defaultValue) const {
  if (automationIndex < 0 || automationIndex >= kAutomationSize) return false;
  const int32_t id = AutomationMap[automationIndex];
  if (id < 1) return false;
  const ParameterInfo& info = Registry[id];
  if (text != nullptr && textSize > 0) std::snprintf(text, textSize, "%s\n%s", info.LongName, info.ShortName);
  defaultValue = info.Default;
  return true;
}
