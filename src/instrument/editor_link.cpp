/*
 * Carries the editor's calls to the instrument through the Synth pointer, holding no state of its
 * own. Values pass straight through, apart from range checks on mixer and master ids; texts go
 * through a local buffer and are then cut to the size the editor gave. Program loads, note stops
 * and some mixer writes first enter the instrument's exclusive section, so they wait for the block
 * in flight to end.
 */
#include "instrument/editor_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "instrument/vst_synth_kivo.h"

namespace {

// An id has room for 1024 numbers per part, but only 0-31 are accepted.
constexpr int32_t kMixerNumbers = 32;

// The instrument's texts come in its control-text buffers; the editor's
// buffers have their own sizes.
void CopySized(char* text, size_t size, const char* from) {
  // Cuts and terminates: "-12.5" into 4 bytes becomes "-12". The "%s" keeps a percent sign in the
  // text from being read as a format.
  if (text != nullptr && size > 0) std::snprintf(text, size, "%s", from);
}

}  // namespace

void CEditorLink::SetParameterAutomated(int32_t index, float value) { Synth->SetParameterFromEditor(index, value); }

float CEditorLink::GetParameter(int32_t index) { return Synth->GetParameterForEditor(index); }

void CEditorLink::GetParameterDisplay(int32_t index, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  // The instrument's call takes no size, so it writes here first; zero-filled, the buffer reads as
  // empty text if nothing is written.
  char buffer[kParameterNameSize + 1] = {};
  Synth->getParameterDisplay(index, buffer);
  std::snprintf(text, size, "%s", buffer);
}

void CEditorLink::BeginEdit(int32_t index) { Synth->beginEdit(index); }
void CEditorLink::EndEdit(int32_t index) { Synth->endEdit(index); }

// Mixer ids are part x 1024 + number.
void CEditorLink::SetMixerValue(int32_t id, float value) {
  // Id 3077 gives part 3, number 5.
  const int32_t part = id / 1024, number = id % 1024;
  // The sign needs its own test: -5 / 1024 is 0 and -5 % 1024 is -5, which the other two tests
  // would let through.
  if (id < 0 || part > 15 || number >= kMixerNumbers) return;
  if (CVSTSynthKIVO::IsPartSetupMixerNumber(number)) {
    // Held until the return; blocks that start meanwhile are silent.
    CExclusiveHostCall section(Synth->GetHostCallGate());
    Synth->GetParameterInterface().SetPartMixerParameter(number, part, value);
    return;
  }
  // Other numbers are written without stopping the render.
  Synth->GetParameterInterface().SetPartMixerParameter(number, part, value);
}

float CEditorLink::GetMixerValue(int32_t id) {
  const int32_t part = id / 1024, number = id % 1024;
  if (id < 0 || part > 15 || number >= kMixerNumbers) return 0.0f;
  return Synth->GetParameterInterface().GetPartMixerParameter(number, part);
}

void CEditorLink::GetMixerText(int32_t id, char* text, size_t size) {
  char buffer[CVSTSynthKIVO::kControlTextSize] = {};
  Synth->GetMixerText(id, buffer);
  CopySized(text, size, buffer);
}

void CEditorLink::SetMasterValue(int32_t id, float value) {
  // Ids outside 0-127 are dropped here and read as 0 in GetMasterValue.
  if (id >= 0 && id < 128) Synth->GetParameterInterface().SetMasterParameter(id, value);
}

float CEditorLink::GetMasterValue(int32_t id) {
  return id >= 0 && id < 128 ? Synth->GetParameterInterface().GetMasterParameter(id) : 0.0f;
}

void CEditorLink::GetMasterText(int32_t id, char* text, size_t size) {
  char buffer[CVSTSynthKIVO::kControlTextSize] = {};
  Synth->GetMasterText(id, buffer);
  CopySized(text, size, buffer);
}

void CEditorLink::SetSysValue(int32_t id, float value) { Synth->SetSysValue(id, value); }
float CEditorLink::GetSysValue(int32_t id) { return Synth->GetSysValue(id); }
void CEditorLink::GetSysText(int32_t id, char* text, size_t size) {
  char buffer[CVSTSynthKIVO::kControlTextSize] = {};
  Synth->GetSysText(id, buffer);
  CopySized(text, size, buffer);
}

// The editor's program loads and note stops touch voices the render plays:
// between two blocks.
void CEditorLink::LoadPartProgram(int32_t part) {
  CExclusiveHostCall section(Synth->GetHostCallGate());
  // A part out of range is moved to the nearest end, not refused: 20 loads part 15.
  Synth->LoadPartProgram(std::clamp(part, 0, 15));
}
void CEditorLink::AllNotesOff() {
  CExclusiveHostCall section(Synth->GetHostCallGate());
  Synth->AllNotesOff();
}
// Taking one of these pointers enters no exclusive section; a caller making structural changes
// through it has to enter the gate itself.
CEngine* CEditorLink::GetEngine() { return &Synth->GetEngine(); }
CPIBase* CEditorLink::GetParameterInterface() { return &Synth->GetParameterInterface(); }
CProgram* CEditorLink::GetProgramStore() { return &Synth->GetProgramStore(); }
CMIDI* CEditorLink::GetMidi() { return Synth->GetMidi(); }
CSequencer* CEditorLink::GetSequencer() { return Synth->GetSequencer(); }
CArpeggiator* CEditorLink::GetArpeggiator() { return Synth->GetArpeggiator(); }

bool CEditorLink::GetPartEngineValue(int32_t part, int32_t id, float* value) {
  return Synth->ReadPartEngineValue(part, id, value);
}
