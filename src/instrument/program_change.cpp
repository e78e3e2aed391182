#include "instrument/program_change.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "platform/shared_word.h"
#include "programs/program.h"

namespace {

constexpr int kCombinationParts = 4;

// The part mixer values a program load changes, as whole numbers: the stored
// part setting and the engine's mixer word (the voice count also divides the
// voices again, a key range of 0 clears both ends).
void SetMixerValue(CEngine& engine, CPIBase& parameters, CProgram& programs, int part, int n, int value) {
  EngineWord* mixer = engine.Data.PartMixerRecord[part];
  float* program = programs.GetPartProgram(part)->Values;
  programs.SetPartSetting(part, n, static_cast<float>(value));
  switch (n) {
    case PartMixer::kVoices:
      mixer[PartMixer::kVoices].i = value;
      parameters.AllocateVoices();
      StoreShared(program[PartParam::kVoices], static_cast<float>(value));
      break;
    case PartMixer::kKeyLow:
    case PartMixer::kKeyHigh:
      if (value != 0) {
        mixer[n].i = value;
        StoreShared(program[n == PartMixer::kKeyLow ? PartParam::kKeyLow : PartParam::kKeyHigh], static_cast<float>(value));
      } else {
        mixer[PartMixer::kKeyLow].i = 0;
        mixer[PartMixer::kKeyHigh].i = 0;
        StoreShared(program[PartParam::kKeyLow], 0.0f);
        StoreShared(program[PartParam::kKeyHigh], 0.0f);
      }
      break;
    default:
      mixer[n].i = value;
      break;
  }
}

// The voice count a program asks for, as its conversion takes it: 1-32,
// anything else 8.
int ProgramVoices(const ProgramRecord& program) {
  const int voices = TruncToInt(program[PartParam::kVoices]);
  return voices < 1 || voices > 32 ? 8 : voices;
}

void MuteParts(CEngine& engine, int first, int count, uint8_t muted) {
  for (int p = first; p < first + count && p < kEngineParts; ++p) engine.PartMuted[p] = muted;
}

}  // namespace

void AlignPartVoices(CEngine& engine, CPIBase& parameters, CProgram& programs, int part) {
  if (part < 0 || part >= kEngineParts) return;
  const int voices = ProgramVoices(*programs.GetPartProgram(part));
  if (voices == TruncToInt(programs.GetPartSetting(part, PartMixer::kVoices)) &&
      voices == engine.Data.PartMixerRecord[part][PartMixer::kVoices].i)
    return;
  SetMixerValue(engine, parameters, programs, part, PartMixer::kVoices, voices);
}

void LoadPartProgramToEngine(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part) {
  if (part < 0 || part >= kEngineParts) return;
  if (programs.GetBankType(programs.GetPartBankSlot(part)) == kBankTypeCombination) {
    host.LoadCombination(part, programs.GetPartProgramNumber(part));
    return;
  }
  ProgramRecord* record = programs.GetPartProgram(part);
  if (record == nullptr) return;

  engine.PartMuted[part] = 1;
  parameters.SetPartSynthType(part, programs.GetPartSynthType(part));
  // The part's own notes end (its voices are reset, their keys up); no other
  // part's voice is touched.
  engine.ResetPart(part);
  parameters.SilencePart(part);
  // A new voice count is settled before the values go out: the other parts
  // keep their sounding voices (CEngine::DivideVoices).
  AlignPartVoices(engine, parameters, programs, part);
  float* values = record->Values;
  parameters.BeginProgramLoad(part);
  for (int id = 0; id < kProgramParameters; ++id)
    parameters.SetPartParameter(values, parameters.GetPartParameter(values, part, id), part, id, 1, 0);
  parameters.EndProgramLoad(part);
  engine.PartMuted[part] = 0;
  host.OnPartProgramLoaded(part);
}

void ChangePartProgram(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part,
                       int program) {
  if (part < 0 || part >= kEngineParts) return;
  engine.PartMuted[part] = 1;
  programs.SetPartProgram(part, program);
  LoadPartProgramToEngine(engine, parameters, programs, host, part);
  if (part == programs.GetCurrentPart()) host.UpdateEditor();
  engine.PartMuted[part] = 0;
}

void LoadCombinationToEngine(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host,
                             int part, int program) {
  if (part < 0 || part >= kEngineParts) return;
  // A part without a program yet starts the combination at program 0.
  if (program < 0 || program >= kBankPrograms) program = 0;
  const int first = part / kCombinationParts * kCombinationParts;
  const int firstProgram = program / kCombinationParts * kCombinationParts;
  MuteParts(engine, first, kCombinationParts, 1);
  const int firstVoicesBefore = TruncToInt(programs.GetPartSetting(first, PartMixer::kVoices));

  for (int k = 0; k < kCombinationParts; ++k) {
    const int q = first + k;
    programs.SetPartProgram(q, firstProgram + k);
    parameters.SetPartSynthType(q, programs.GetPartSynthType(q));
    host.KillVoices(q);
    engine.ResetPart(q);
    parameters.SilencePart(q);
    float* values = programs.GetPartProgram(q)->Values;
    parameters.BeginProgramLoad(q);
    for (int id = 0; id < kProgramParameters; ++id)
      parameters.SetPartParameter(values, parameters.GetPartParameter(values, q, id), q, id, 0, 0);
    parameters.EndProgramLoad(q);
  }

  // The four parts share the first program's voice count. The values sent
  // above may have set each part's count from its own program; any part
  // whose count differs divides the voices again, silenced.
  const int voices = ProgramVoices(*programs.GetPartProgram(first));
  bool divide = voices != firstVoicesBefore;
  for (int k = 0; k < kCombinationParts; ++k)
    divide = divide || voices != TruncToInt(programs.GetPartSetting(first + k, PartMixer::kVoices));
  if (divide)
    for (int k = 0; k < kCombinationParts; ++k)
      SetMixerValue(engine, parameters, programs, first + k, PartMixer::kVoices, voices);

  // The four parts listen on the first part's channel, each in the key range
  // stored with its program.
  const int channel = TruncToInt(programs.GetPartSetting(first, PartMixer::kMidiChannel));
  for (int k = 0; k < kCombinationParts; ++k) {
    const int q = first + k;
    SetMixerValue(engine, parameters, programs, q, PartMixer::kMidiChannel, channel);
    const ProgramRecord& record = *programs.GetPartProgram(q);
    const int low = TruncToInt(record[PartParam::kKeyLow]);
    const int high = TruncToInt(record[PartParam::kKeyHigh]);
    SetMixerValue(engine, parameters, programs, q, PartMixer::kKeyLow, low);
    SetMixerValue(engine, parameters, programs, q, PartMixer::kKeyHigh, high);
  }
  MuteParts(engine, first, kCombinationParts, 0);
  for (int k = 0; k < kCombinationParts; ++k) host.OnPartProgramLoaded(first + k);
}

bool BeginPreparedProgramChange(CEngine& engine, CPIBase& parameters, CProgram& programs, CProgramStaging& staging,
                                int part, int program) {
  if (part < 0 || part >= kEngineParts) return false;
  if (programs.GetBankType(programs.GetPartBankSlot(part)) == kBankTypeCombination) return false;
  programs.SetPartProgram(part, program);
  const ProgramRecord* record = programs.GetPartProgram(part);
  if (record == nullptr) return false;
  parameters.SetPartSynthType(part, programs.GetPartSynthType(part));
  // The part's own notes end; its effects and values are reset in the staging
  // and reach the engine with the new program.
  engine.ResetPartVoices(part);
  parameters.SilencePart(part);
  CEngineData& rows = staging.Rows;
  std::memcpy(staging.Values[part], record->Values, sizeof(staging.Values[part]));
  std::memcpy(rows.PartRecord[part], engine.Data.PartRecord[part], sizeof(rows.PartRecord[part]));
  std::memcpy(rows.PartTargetRecord[part], engine.Data.PartTargetRecord[part], sizeof(rows.PartTargetRecord[part]));
  std::memcpy(rows.PartEffectState[part], engine.Data.PartEffectState[part], sizeof(rows.PartEffectState[part]));
  std::memcpy(rows.PartMixerRecord[part], engine.Data.PartMixerRecord[part], sizeof(rows.PartMixerRecord[part]));
  parameters.BeginPreparedLoad(part, &rows, staging.Values[part]);
  return true;
}

void PrepareProgramChange(CPIBase& parameters, CProgramStaging& staging, int part) {
  if (part < 0 || part >= kEngineParts || !parameters.IsPreparedLoad(part)) return;
  CEngineData& rows = staging.Rows;
  // What a reset of the part does to its words: effects cleared, smoothed
  // values at their targets.
  std::memset(rows.PartEffectState[part], 0, sizeof(rows.PartEffectState[part]));
  for (int id = 0; id < 64; ++id) rows.PartRecord[part][id].f = rows.PartTargetRecord[part][id];
  float* values = staging.Values[part];
  parameters.BeginProgramLoad(part);
  for (int id = 0; id < kProgramParameters; ++id)
    parameters.SetPartParameter(values, parameters.GetPartParameter(values, part, id), part, id, 1, 0);
  parameters.EndProgramLoad(part);
}

void FinishPreparedProgramChange(CEngine& engine, CPIBase& parameters, CProgram& programs, CProgramStaging& staging,
                                 IProgramLoadHost& host, int part) {
  if (part < 0 || part >= kEngineParts || !parameters.IsPreparedLoad(part)) return;
  ProgramRecord* record = programs.GetPartProgram(part);
  // Other threads read the program's values meanwhile, word by word.
  if (record != nullptr)
    for (int id = 0; id < kProgramParameters; ++id) StoreShared(record->Values[id], staging.Values[part][id]);
  const CEngineData& rows = staging.Rows;
  std::memcpy(engine.Data.PartRecord[part], rows.PartRecord[part], sizeof(rows.PartRecord[part]));
  std::memcpy(engine.Data.PartTargetRecord[part], rows.PartTargetRecord[part], sizeof(rows.PartTargetRecord[part]));
  std::memcpy(engine.Data.PartEffectState[part], rows.PartEffectState[part], sizeof(rows.PartEffectState[part]));
  engine.ClearPartLines(part);
  // The next tick takes every smoothed value at its target.
  engine.Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
  AlignPartVoices(engine, parameters, programs, part);
  parameters.FinishPreparedLoad(part);
  host.OnPartProgramLoaded(part);
  if (part == programs.GetCurrentPart()) host.UpdateEditor();
}
