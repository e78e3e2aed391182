// The instrument's parameter and program operations: host automation of the
// current part's parameters, the programs of the current part's bank slot,
// the MIDI program names, and the program loads of the parts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/vst_editor_kivo.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "params/parameter_catalogue.h"
#include "params/parameter_listener.h"

int32_t CVSTSynthKIVO::ParameterId(VstInt32 index) const {
  if (index < 0 || index >= kPartParameterCount) return -1;
  if (index < kAutomationSize) return PIBase.GetAutomationId(index);
  return index;
}

VstInt32 CVSTSynthKIVO::ParameterIndex(int32_t id) const {
  if (id < 0 || id >= kPartParameterCount) return -1;
  if (id < kAutomationSize) return PIBase.GetAutomationIndex(id);
  return id;
}

// A host speaks in 0..1 for its kInstrumentParameters indexes, over each
// parameter's host range (CPIBase::GetHostRange): a value outside 0..1 is
// taken as the nearest end, one that is not a number changes nothing, and
// the value the host last read changes nothing either, so a host's
// read-and-write of automation never moves a stored value. Higher indexes are
// the instrument's own (curve and table points on their own scale): a value
// outside what the point holds is taken as the nearest end, one that is not
// a number changes nothing.
void CVSTSynthKIVO::setParameter(VstInt32 index, float value) {
  if (index >= kInstrumentParameters) {
    if (std::isnan(value)) return;
    WriteHostParameter(index, LimitTableValue(ParameterId(index), value));
    return;
  }
  const int32_t id = ParameterId(index);
  if (id < 0 || std::isnan(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == getParameter(index)) return;
  // A value that a program load derives from another is written there.
  float normalised = PIBase.HostValueToNormalised(id, value);
  const int32_t target = PIBase.RouteHostWrite(Program.GetCurrentProgram()->Values, id, &normalised);
  WriteHostParameter(target == id ? index : ParameterIndex(target), normalised);
}

float CVSTSynthKIVO::getParameter(VstInt32 index) {
  if (index >= kInstrumentParameters) return ReadHostParameter(index);
  const int32_t id = ParameterId(index);
  if (id < 0) return 0.0f;
  // What the host set and the audio thread has not applied yet reads as set.
  const double stored = static_cast<double>(ReadHostParameter(index)) * PIBase.GetParameterInfo(id)->Range;
  return PIBase.StoredToHostValue(id, stored);
}

bool CVSTSynthKIVO::IsUnclampedParameter(VstInt32 index) const {
  const int32_t id = ParameterId(index);
  const ParameterInfo* info = id >= 0 && id < 1024 ? PIBase.GetParameterInfo(id) : nullptr;
  return info != nullptr && info->Maximum == 0.0f;
}

void CVSTSynthKIVO::SetParameterFromEditor(VstInt32 index, float value) {
  if (IsUnclampedParameter(index)) {
    if (!std::isfinite(value)) return;
    WriteParameter(index, value);
    return;
  }
  if (std::isnan(value)) return;
  value = index < kInstrumentParameters ? std::clamp(value, 0.0f, 1.0f) : LimitTableValue(ParameterId(index), value);
  WriteHostParameter(index, value);
  if (index >= 0 && index < kInstrumentParameters)
    CallHost(kHostRequestAutomate, index, 0, nullptr, getParameter(index));
}

float CVSTSynthKIVO::GetParameterForEditor(VstInt32 index) {
  if (IsUnclampedParameter(index)) {
    const float value = ReadParameter(index);
    return std::isfinite(value) ? value : 0.0f;
  }
  // What the editor set and the audio thread has not applied yet reads as set.
  const float value = ReadHostParameter(index);
  if (index >= kInstrumentParameters) return value;
  return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void CVSTSynthKIVO::ReapplyParameter(VstInt32 index) { WriteParameter(index, ReadParameter(index)); }

void CVSTSynthKIVO::WriteParameter(VstInt32 index, float value) {
  WriteParameterOfPart(Program.GetCurrentPart(), index, value);
}

void CVSTSynthKIVO::WriteParameterOfPart(int part, VstInt32 index, float value) {
  const int32_t id = ParameterId(index);
  if (id < 0) return;
  PIBase.SetPartParameter(Program.GetPartProgram(part)->Values, value, part, id, LoadingProgram ? 1 : 0, 0);
  if (LoadingProgram) return;
  MarkProgramEdited(part);
  if (auto gui = PIBase.AcquireGuiHead()) gui->OnParameterChanged(part, kParamClassPart, id);
}

float CVSTSynthKIVO::ReadParameter(VstInt32 index) {
  const int32_t id = ParameterId(index);
  if (id < 0) return 0.0f;
  return PIBase.GetPartParameter(Program.GetCurrentProgram()->Values, Program.GetCurrentPart(), id);
}

void CVSTSynthKIVO::getParameterName(VstInt32 index, char* text) {
  const int32_t id = ParameterId(index);
  if (id < 0 || text == nullptr) return;
  if (index < kInstrumentParameters)
    PIBase.GetHostParameterName(id, text, kParameterNameSize);
  else
    std::snprintf(text, kParameterNameSize, "%s", PIBase.GetParameterName(false, id));
}

// ---- Parameter display texts ----
void CVSTSynthKIVO::getParameterDisplay(VstInt32 index, char* text) {
  if (text == nullptr) return;
  text[0] = 0;
  const int32_t id = ParameterId(index);
  if (id < 0) return;
  const int part = Program.GetCurrentPart();
  const float* values = Program.GetPartProgram(part)->Values;
  if (!Gate.IsRenderingElsewhere() || Gate.HoldsExclusive()) {
    std::snprintf(text, kParameterNameSize, "%s", PIBase.GetParameterDisplay(values, part, id));
    return;
  }
  // The engine's words as the audio thread published them at the end of its
  // last block; none (shown as 0) for the block after a part switch.
  std::lock_guard<std::recursive_mutex> lock(Gate.UserSide());
  const CPublishedPartWords* words = PublishedPartWords->Latest();
  const bool current = words != nullptr && words->Part == part;
  const char* display = PIBase.GetParameterDisplay(values, part, id, current ? words->Record : nullptr,
                                                   current ? words->Targets : nullptr);
  std::snprintf(text, kParameterNameSize, "%s", display);
}
// ---- end of parameter display texts ----

void CVSTSynthKIVO::setProgram(VstInt32 program) {
  // Numbers outside the bank would select nothing the host can name.
  if (program < 0 || program >= kInstrumentPrograms) return;
  // The load resets the part's voices: between two blocks, after the
  // parameters set before it.
  CExclusiveHostCall section(Gate);
  ApplyQueuedParameters();
  curProgram = program;
  const int part = Program.GetCurrentPart();
  if (Program.IsPartInCombinationBank(part)) {
    LoadCombination(part, program);
    UpdateEditor();
    return;
  }
  MuteParts(part, 1, true);
  LoadingProgram = true;
  Program.SetCurrentPartProgram(program);
  PIBase.SetPartSynthType(part, Program.GetPartSynthType(part));
  KillVoices(part);
  Engine.ResetPart(part);
  PIBase.SilencePart(part);
  // A new voice count divides the voices first (the other parts keep their
  // sounding voices, see AlignPartVoices); then every part parameter of the
  // program reaches the engine, the editor not told of each one while
  // LoadingProgram is set.
  AlignPartVoices(Engine, PIBase, Program, part);
  PIBase.BeginProgramLoad(part);
  for (int index = 0; index < kPartParameterCount; ++index) ReapplyParameter(index);
  PIBase.EndProgramLoad(part);
  UpdateEditor();
  LoadingProgram = false;
  MuteParts(part, 1, false);
  OnPartProgramLoaded(part);
}

void CVSTSynthKIVO::setProgramName(char* name) {
  if (name) Program.SetProgramName(curProgram, name);
}

void CVSTSynthKIVO::getProgramName(char* name) {
  if (name) Program.CopyProgramName(curProgram, name);
}

bool CVSTSynthKIVO::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (text == nullptr) return false;
  return Program.CopyProgramName(index, text);
}

VstInt32 CVSTSynthKIVO::getMidiProgramName(VstInt32 channel, MidiProgramName* name) {
  if (name == nullptr) return 0;
  const int part = channel;
  std::snprintf(name->name, sizeof(name->name), "%s", Program.GetProgramName(part, name->thisProgramIndex));
  name->midiProgram = static_cast<char>(name->thisProgramIndex);
  name->midiBankMsb = 0;
  name->midiBankLsb = static_cast<char>(Program.GetPartBankSlot(part));
  name->parentCategoryIndex = -1;
  name->flags = 0;
  return kInstrumentPrograms;
}

VstInt32 CVSTSynthKIVO::getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name) {
  const int part = channel;
  const int program = Program.GetPartProgramNumber(part);
  if (name != nullptr) {
    std::snprintf(name->name, sizeof(name->name), "%s", Program.GetProgramName(part, -1));
    name->midiProgram = static_cast<char>(program);
    name->midiBankMsb = 0;
    name->midiBankLsb = static_cast<char>(Program.GetPartBankSlot(part));
    name->parentCategoryIndex = -1;
    name->flags = 0;
  }
  return program;
}

bool CVSTSynthKIVO::hasMidiProgramsChanged(VstInt32 channel) {
  if (channel < 0 || channel >= kEngineParts) return false;
  return ProgramsChanged[channel].exchange(0, std::memory_order_relaxed) != 0;
}

void CVSTSynthKIVO::LoadCombination(int part, int program) {
  LoadCombinationToEngine(Engine, PIBase, Program, *this, part, program);
}

void CVSTSynthKIVO::AllNotesOff() {
  if (Midi) Midi->AllNotesOff();
}

void CVSTSynthKIVO::Panic() {
  CExclusiveHostCall section(Gate);
  if (Midi) {
    Midi->Panic();
  } else {
    for (int p = 0; p < kEngineParts; ++p) Engine.SoundOff(p);
  }
  Engine.ClearMasterEffects();
  SilenceCarry();
}

void CVSTSynthKIVO::KillVoices(int part) {
  if (Midi) Midi->KillVoices(part);
}

void CVSTSynthKIVO::UpdateEditor() {
  if (Editor) Editor->update();
}
