#include "instrument/program_change.h"

#include "engine/engine.h"
#include "engine/master_record.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

constexpr int kVoicesId = 344;  // the program's voice count

// The part's voice count follows its program: when the program's "Voices"
// differ from the part mixer's, the whole instrument is silenced for the few
// calls it takes to reset every part and divide the voices again.
void AlignPartVoices(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part,
                     ProgramRecord& program) {
  const int voices = TruncToInt(program[kVoicesId]);
  if (voices == TruncToInt(programs.GetPartSetting(part, PartMixer::kVoices))) return;
  host.SetSilenced(true);
  engine.ResetPart(-1);
  programs.SetPartSetting(part, PartMixer::kVoices, static_cast<float>(voices));
  engine.Data.PartMixerRecord[part][PartMixer::kVoices].i = voices;
  parameters.AllocateVoices();
  program[kVoicesId] = static_cast<float>(voices);
  host.AllNotesOff();
  host.SetSilenced(false);
}

}  // namespace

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
  engine.ResetPart(part);
  parameters.SilencePart(part);
  float* values = record->Values;
  for (int id = 0; id < kProgramParameters; ++id)
    parameters.SetPartParameter(values, parameters.GetPartParameter(values, part, id), part, id, 1, 0);
  AlignPartVoices(engine, parameters, programs, host, part, *record);
  engine.PartMuted[part] = 0;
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
