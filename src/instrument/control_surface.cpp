// The instrument's control surface: the part mixer and master wrappers, part
// selection, the system commands and settings ("Sys" ids) with their file
// commands, the wave recorder's commands, and project and preset loading.
//
// Sys ids (v is the value passed; i = trunc(v x 128 + 0.1), n = trunc(v)):
//   5        select program i of the current part        6    open bank file
//   10-25    select part id - 10 (when i > 0)
//   40-55    part id - 40 plays program i (loaded)
//   60-75    part id - 60: program 0 of bank slot i (when slot i is in use),
//            not loaded
//   100/101  reverb / chorus preset i                     102  main menu
//   103      save project                                 104  list bank i
//   105      select listed entry i                        106  save samples, list
//   109      load project                                 111-113 open editor
//   119      show MIDI controllers (v > 0)
//   121/122  next / previous preset                       125/126 copy / paste
//   127      new preset of SynthType n                    128  randomize preset
//   129/130  save preset / bank                           131/132 load preset / bank
//   133      new bank of SynthType n                      134  combination toggle
//   135      panic (the "All notes off" button)           137  MIDI clock sync (v > 0)
//   141      8D assignment menu command n                 142  rebuild wave/shape n
//   151-158  assign parameters to 8D axis id - 151        160  MIDI out delay
//   161/163/165 convert to profiKIVO / paste modulation / paste 8D setting
// Sys 137 is this instrument's switch for MIDI clock sync (the editor's
// transport row "MIDI sync" sets the same flag).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/master_record.h"
#include "engine/tables/tl_waves.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "params/part_parameters.h"
#include "platform/dlg_file.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "platform/os_file.h"
#include "platform/wave_io.h"

namespace {

constexpr int kParts = kEngineParts;
constexpr int kCombinationParts = 4;
constexpr int kPresetHeaderBytes = 60;
constexpr int kChunkBytesVersion30 = 6532;
constexpr int kChunkBytesVersion1 = 5764;

int SysInt(float v) { return TruncToInt(static_cast<double>(v) * 128.0 + 0.1); }

void CopyText(char* out, const char* text) {
  if (out) std::snprintf(out, CVSTSynthKIVO::kControlTextSize, "%s", text ? text : "");
}

uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

}  // namespace

// ---- Mixer, master and parts ----

bool CVSTSynthKIVO::IsPartSetupMixerNumber(int32_t n) {
  return n == PartMixer::kVoices || n == PartMixer::kMidiChannel || n == PartMixer::kKeyLow ||
         n == PartMixer::kKeyHigh || n == PartMixer::kMidiOutput || n == PartMixer::kOutputBus;
}

void CVSTSynthKIVO::SetMixerValue(int32_t id, float value) {
  if (id < 0) return;
  const int32_t n = id & 1023;
  const int32_t part = id >> 10;
  if (!IsPartSetupMixerNumber(n)) {
    PIBase.SetPartMixerParameter(n, part, value);
    return;
  }
  CExclusiveHostCall section(Gate);
  if (n == PartMixer::kVoices) {
    // A new division of the voices: every part keeps its sounding notes (a
    // part given fewer voices ends its oldest), no voice changes part while
    // it holds a key (CEngine::DivideVoices).
    PIBase.SetPartMixerParameter(n, part, value);
    return;
  }
  if (PIBase.SetPartMixerParameter(n, part, value)) AllNotesOff();
}

float CVSTSynthKIVO::GetMixerValue(int32_t id) {
  if (id < 0) return 0.0f;
  return PIBase.GetPartMixerParameter(id & 1023, id >> 10);
}

void CVSTSynthKIVO::GetMixerText(int32_t id, char* text) {
  CopyText(text, id < 0 ? "" : PIBase.GetPartMixerText(id & 1023, id >> 10));
}

void CVSTSynthKIVO::SetMasterValue(int32_t id, float value) { PIBase.SetMasterParameter(id, value); }

float CVSTSynthKIVO::GetMasterValue(int32_t id) { return PIBase.GetMasterParameter(id); }

void CVSTSynthKIVO::GetMasterText(int32_t id, char* text) { CopyText(text, PIBase.GetMasterText(id)); }

void CVSTSynthKIVO::SelectPart(int part, int i) {
  if (i <= 0 || part < 0 || part >= kParts) return;
  Program.SetCurrentPart(part);
  if (Editor) Editor->SetCurrentPart(part);
  PIBase.SetPartSynthType(part, Program.GetPartSynthType(part));
  PIBase.RefreshSynthPage();
}

float CVSTSynthKIVO::GetPartActivity(int part) {
  if (part < 0 || part >= kParts) return 0.0f;
  const int lit = Midi && Midi->GetPartActivity(part) ? 2 : 0;
  const int current = part == Program.GetCurrentPart() ? 1 : 0;
  return static_cast<float>(lit | current) / 128.0f;
}

int32_t CVSTSynthKIVO::CountSoundingVoices() const {
  // While another thread renders: the count it published at the end of its
  // last block (a count a block old is all a display needs).
  if (Gate.IsRenderingElsewhere()) return SoundingVoices.load(std::memory_order_relaxed);
  return CountSoundingVoicesNow();
}

int32_t CVSTSynthKIVO::CountVoices() const {
  if (Gate.IsRenderingElsewhere()) return VoiceTotal.load(std::memory_order_relaxed);
  return Engine.Data.VoiceCount;
}

int32_t CVSTSynthKIVO::CountSoundingVoicesNow() const {
  // The render counts silent blocks per voice (0: this block had sound; free
  // voices hold kVoiceFree).
  const CEngineData& data = Engine.Data;
  const int32_t voices = std::clamp(data.VoiceCount, 0, kEngineVoices);
  int32_t sounding = 0;
  for (int32_t v = 0; v < voices; ++v)
    if (data.VoicePart[v] >= 0 && data.VoicePart[v] < kParts && data.VoiceIdle[v] == 0) ++sounding;
  return sounding;
}

int32_t CVSTSynthKIVO::AssignedAxisCommand() const {
  for (int32_t axis = 0; axis < 8; ++axis)
    if (PIBase.IsAssignAxis(axis)) return axis + 1;
  return 0;
}

void CVSTSynthKIVO::SetMidiClockSync(bool on) {
  if (Midi) Midi->SetClockSync(on);
}

bool CVSTSynthKIVO::GetMidiClockSync() const { return Midi && Midi->GetClockSync(); }

// ---- Program helpers ----

void CVSTSynthKIVO::LoadProgramOfCurrentPart(int program) {
  setProgram(program >= 0 && program < kBankPrograms ? program : 0);
}

// Every part that plays the slot loads its program again; a combination
// group loads once.
void CVSTSynthKIVO::ReloadPartsOfSlot(int slot) {
  CExclusiveHostCall section(Gate);
  const int current = Program.GetCurrentPart();
  const bool combination = Program.GetBankType(slot) == kBankTypeCombination;
  bool groupDone[kParts / kCombinationParts] = {};
  for (int p = 0; p < kParts; ++p) {
    if (Program.GetPartBankSlot(p) != slot) continue;
    if (combination) {
      bool& done = groupDone[p / kCombinationParts];
      if (done) continue;
      done = true;
    }
    if (p == current) {
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
    } else {
      LoadPartProgram(p);
    }
  }
}

void CVSTSynthKIVO::ReloadCurrentPartAfterBankChange() {
  const int part = Program.GetCurrentPart();
  PIBase.SetPartSynthType(part, Program.GetPartSynthType(part));
  PIBase.RefreshSynthPage();
  MarkAllProgramsEdited();
  ReloadPartsOfSlot(Program.GetCurrentBankSlot());
  Program.FillCurrentBankMenu(&PIBase.GetMenuResource());
  UpdateEditor();
}

void CVSTSynthKIVO::StepPreset(int direction) {
  const int step = Program.IsPartInCombinationBank(Program.GetCurrentPart()) ? kCombinationParts : 1;
  const int p = Program.GetCurrentProgramNumber() + direction * step;
  if (p < 0 || p >= kBankPrograms) return;
  setProgram(p);
  UpdateEditor();
  SetProgramsChanged(Program.GetCurrentPart());
  updateDisplay();
}

// Every parameter of the current program to the engine again, the part's
// voices silenced first (after the program was changed in place).
void CVSTSynthKIVO::ResendCurrentProgram() {
  CExclusiveHostCall section(Gate);
  const int part = Program.GetCurrentPart();
  // The program changed in place: so did that of every part playing it.
  MarkAllProgramsEdited();
  MuteParts(part, 1, true);
  LoadingProgram = true;
  KillVoices(part);
  Engine.ResetPart(part);
  PIBase.SilencePart(part);
  PIBase.BeginProgramLoad(part);
  for (int index = 0; index < kPartParameterCount; ++index) ReapplyParameter(index);
  PIBase.EndProgramLoad(part);
  LoadingProgram = false;
  MuteParts(part, 1, false);
  OnPartProgramLoaded(part);
  UpdateEditor();
}

void CVSTSynthKIVO::ToggleCombination() {
  CExclusiveHostCall section(Gate);
  MarkAllProgramsEdited();
  const int p = Program.GetCurrentPart();
  if (!Program.IsPartInCombinationBank(p)) {
    Program.ToggleCombinationBank(p);
    LoadCombination(p, Program.GetCurrentProgramNumber());
    UpdateEditor();
    return;
  }
  Program.ToggleCombinationBank(p);
  // Back to single programs: the four parts of the group listen on
  // consecutive channels from the first part's, over the whole keyboard.
  const int first = p / kCombinationParts * kCombinationParts;
  const int channel = TruncToInt(128.0 * PIBase.GetPartMixerParameter(PartMixer::kMidiChannel, first));
  for (int k = 0; k < kCombinationParts; ++k) {
    const int q = first + k;
    LoadPartProgram(q);
    PIBase.SetPartMixerParameter(PartMixer::kMidiChannel, q, static_cast<float>(channel + k) / 128.0f);
    PIBase.SetPartMixerParameter(PartMixer::kKeyLow, q, 0.0f);
    PIBase.SetPartMixerParameter(PartMixer::kKeyHigh, q, 0.0f);
  }
  AllNotesOff();
  UpdateEditor();
}

void CVSTSynthKIVO::SetAssignAxisCommand(int axis, bool on) {
  PIBase.SetAssignAxis(axis, on);
  UpdateEditor();
}

void CVSTSynthKIVO::ToggleDialog(int unit) {
  // The part effects' editors (distortion, delay, modulation effect: units
  // 0-2 with their switches 315-317) are dialogs 6-8 of the editor's view
  // controller; without an open editor
  // there is nothing to show. A second press closes the dialog; opening it
  // switches its effect on, so that what the dialog edits is heard.
  if (unit < 0 || unit > 2 || Editor == nullptr) return;
  GUIHead* head = Editor->GetHead();
  if (head == nullptr) return;
  const int32_t dialog = kFirstEffectDialog + unit;
  if (head->GetDialog() == dialog) {
    head->CloseDialog();
    return;
  }
  Editor->SetValue(kEditorValuePart, PartParam::kDistortionOn + unit, 1.0f);
  head->OpenDialog(100, 120, dialog, 0);
}

// ---- File commands ----
//
// Each asks for its file first. The dialog shows while the instrument plays
// on and its editor goes on drawing; the command's work runs when a file
// was chosen (at once with a dialog that answers at once, else from the
// editor's idle): a cancelled, failed or closed dialog changes nothing. Each
// returns true when its file was read or written before it returned. The
// dialogs belong to this instance's editor, whose close closes them.

bool CVSTSynthKIVO::LoadBankFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChooseBankFile(false, [this](const char* path) {
    char title[CDlgFile::kBankTitleSize];
    gFileDialog.GetBankFileTitle(title);
    {
      // The bank is read and the part reloaded between two blocks.
      CExclusiveHostCall section(Gate);
      if (!Program.LoadBankFile(path, title)) return false;
      ReloadCurrentPartAfterBankChange();
    }
    SetProgramsChanged(Program.GetCurrentPart());
    updateDisplay();
    return true;
  });
}

bool CVSTSynthKIVO::NewBankFile(int synthType) {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChooseBankFile(true, [this, synthType](const char* path) {
    CExclusiveHostCall section(Gate);
    if (!Program.CreateBankFile(synthType, path)) return false;
    ReloadCurrentPartAfterBankChange();
    return true;
  });
}

bool CVSTSynthKIVO::SaveBankFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChooseBankFile(true, [this](const char* path) {
    for (int p = 0; p < kParts; ++p) Engine.SaveMultiSamples(p);
    return Program.SaveBankFile(Program.GetCurrentBankSlot(), path);
  });
}

bool CVSTSynthKIVO::LoadPresetFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChoosePresetFile(false, [this](const char* path) {
    if (!LoadPresetFile(path)) return false;
    UpdateEditor();
    SetProgramsChanged(Program.GetCurrentPart());
    updateDisplay();
    return true;
  });
}

// A VST 2 program file holding an opaque chunk: "CcnK", the byte size of the
// rest, "FPCh", ..., the chunk size at byte 56 (all big-endian), then the
// chunk. The chunk must be a whole program chunk of version 30 or 1 and its
// size must be the one the header gives.
bool CVSTSynthKIVO::LoadPresetFile(const char* path) {
  if (path == nullptr || path[0] == 0) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  auto buffer = std::make_unique<uint8_t[]>(kPresetHeaderBytes + kChunkBytesVersion30 + 1);
  const size_t count = std::fread(buffer.get(), 1, kPresetHeaderBytes + kChunkBytesVersion30 + 1, file);
  std::fclose(file);
  if (count < static_cast<size_t>(kPresetHeaderBytes)) return false;
  const uint8_t* h = buffer.get();
  const size_t chunk = count - kPresetHeaderBytes;
  if (std::memcmp(h, "CcnK", 4) != 0 || std::memcmp(h + 8, "FPCh", 4) != 0) return false;
  if (GetBig32(h + 56) != chunk || GetBig32(h + 4) != count - 8) return false;
  if (chunk != static_cast<size_t>(kChunkBytesVersion30) && chunk != static_cast<size_t>(kChunkBytesVersion1))
    return false;
  // The program load resets the part's voices: between two blocks.
  CExclusiveHostCall section(Gate);
  if (!Program.LoadCurrentProgramChunk(h + kPresetHeaderBytes, chunk)) return false;
  MarkAllProgramsEdited();
  LoadPartProgram(Program.GetCurrentPart());
  return true;
}

bool CVSTSynthKIVO::SavePresetFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChoosePresetFile(true, [this](const char* path) { return Program.SavePresetFile(path); });
}

bool CVSTSynthKIVO::LoadProjectFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChooseProjectFile(false, [this](const char* path) {
    if (!LoadProject(path)) return false;
    UpdateEditor();
    updateDisplay();
    return true;
  });
}

bool CVSTSynthKIVO::LoadProject(const char* path) {
  // The project's sequencer section carries the sample rate it was saved at;
  // the reader leaves it, and the instrument keeps running at its host's rate.
  // Every part reloads: between two blocks.
  CExclusiveHostCall section(Gate);
  if (!Program.ReadProjectFile(path, Sequencer)) return false;

  const bool wasSilenced = Silenced;
  Silenced = true;
  PIBase.ReapplyMasterParameters();
  PIBase.ReapplyPartMixerParameters();
  for (int p = 0; p < kParts; ++p) {
    Program.SetPartProgram(p, p);
    LoadPartProgram(p);
  }
  AllNotesOff();
  MarkAllProgramsEdited();
  curProgram = Program.GetCurrentProgramNumber();
  Silenced = wasSilenced;
  for (int p = 0; p < kParts; ++p) SetProgramsChanged(p);
  return true;
}

bool CVSTSynthKIVO::SaveProjectFile() {
  CDialogOwnerScope owner(Editor);
  return gFileDialog.ChooseProjectFile(true, [this](const char* path) {
    // Nothing plays while the multisamples and the project are written.
    const bool wasSilenced = Silenced;
    suspend();
    for (int p = 0; p < kParts; ++p) Engine.SaveMultiSamples(p);
    const bool saved = Program.SaveProjectFile(path, Sequencer);
    UpdateEditor();
    if (!wasSilenced) resume();
    return saved;
  });
}

// ---- Sys commands ----

void CVSTSynthKIVO::SetSysValue(int32_t id, float v) {
  const int i = SysInt(v);
  const int n = TruncToInt(v);
  const int part = Program.GetCurrentPart();
  if (id >= 10 && id <= 25) {
    SelectPart(id - 10, i);
    UpdateEditor();
    return;
  }
  if (id >= 40 && id <= 55) {
    const int p = id - 40;
    CExclusiveHostCall section(Gate);
    Program.SetPartProgram(p, i);
    LoadPartProgram(p);
    SetProgramsChanged(p);
    updateDisplay();
    return;
  }
  if (id >= 60 && id <= 75) {
    const int p = id - 60;
    if (i >= 0 && i < kBankSlots && Program.IsSlotInUse(i)) Program.MovePartToBankSlot(p, i);
    Program.SetPartProgram(p, 0);
    SetProgramsChanged(p);
    updateDisplay();
    return;
  }
  if (id >= 151 && id <= 158) {
    // The axis's button: assignment to it starts, or ends when it runs.
    const int axis = id - 151;
    SetAssignAxisCommand(axis, !PIBase.IsAssignAxis(axis));
    return;
  }
  switch (id) {
    case 5:
      MuteParts(part, 1, true);
      Program.SetPartProgram(part, i);
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
      MuteParts(part, 1, false);
      UpdateEditor();
      SetProgramsChanged(part);
      updateDisplay();
      break;
    case 6:
    case 132:
      LoadBankFile();
      break;
    case 100:
      PIBase.LoadReverbPreset(i);
      break;
    case 101:
      PIBase.LoadChorusPreset(i);
      break;
    case 102:
      Program.SelectBankSlot(Program.GetCurrentBankSlot());
      Program.SetSelectedListedEntry(Program.GetCurrentProgramNumber());
      Program.SetBankText(Program.GetCurrentProgramName());
      UpdateEditor();
      SetProgramsChanged(part);
      break;
    case 103:
      SaveProjectFile();
      break;
    case 104:
      Program.SelectBankSlot(i);
      UpdateEditor();
      break;
    case 105:
      Program.SetSelectedListedEntry(i);
      break;
    case 106:
      Engine.SaveMultiSamples(part);
      Program.FillCurrentBankMenu(&PIBase.GetMenuResource());
      UpdateEditor();
      SetProgramsChanged(part);
      break;
    case 109:
      LoadProjectFile();
      break;
    case 111:
    case 112:
    case 113:
      ToggleDialog(id - 111);
      break;
    case 119:
      if (Editor != nullptr) Editor->SetShowMidiControllers(v > 0.0f);
      UpdateEditor();
      break;
    case 121:
      StepPreset(1);
      break;
    case 122:
      StepPreset(-1);
      break;
    case 125:
      Program.CopyProgram();
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
      UpdateEditor();
      break;
    case 126:
      Program.PasteProgram();
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
      UpdateEditor();
      updateDisplay();
      break;
    case 127:
      Program.InitProgramFromTemplate(n);
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
      SetProgramsChanged(part);
      UpdateEditor();
      updateDisplay();
      break;
    case 128:
      Program.RandomizeProgram(Engine.Random);
      ResendCurrentProgram();
      break;
    case 129:
      SavePresetFile();
      break;
    case 130:
      SaveBankFile();
      break;
    case 131:
      LoadPresetFile();
      break;
    case 133:
      NewBankFile(n);
      break;
    case 134:
      ToggleCombination();
      break;
    case 135:
      Panic();
      break;
    case 137:
      SetMidiClockSync(v > 0.0f);
      break;
    case 141:
      if (n > 0) {
        SetAssignAxisCommand(n - 1, true);
      } else {
        SetAssignAxisCommand(0, false);
      }
      break;
    case 142: {
      float* values = Program.GetCurrentProgram()->Values;
      // n: the first id of the curve to rebuild.
      namespace P = PartParam;
      if (n == P::CustomWave(0) || n == P::CustomWave(1) || n == P::CustomWave(2)) {
        const int selector = P::kOscWave[(n - P::kCustomWaveFirst) / P::kCustomWaveValues];
        PIBase.GetWaves().BuildCustomWave(values + n, part, selector);
      } else if (n == P::kUserShape) {
        PIBase.GetWaves().UserShapes.BuildUserShape(values + P::kUserShape, part,
                                                    TruncToInt(values[P::kUserShapeMode]));
      }
      break;
    }
    case 160: {
      const double offset = static_cast<double>(Engine.GetSampleRate()) * v * 0.1;
      gGlobalData.MIDIOutOffset = TruncToInt(offset < 0.0 ? 0.0 : offset);
      break;
    }
    case 161:
    case 163:
    case 165:
      if (id == 161) Program.ConvertToProfi();
      if (id == 163) Program.PasteModulation();
      if (id == 165) Program.PasteAssignments();
      LoadProgramOfCurrentPart(Program.GetCurrentProgramNumber());
      UpdateEditor();
      updateDisplay();
      break;
    default:
      break;
  }
}

float CVSTSynthKIVO::GetSysValue(int32_t id) {
  if (id >= 10 && id <= 25) return GetPartActivity(id - 10);
  if (id >= 40 && id <= 55) {
    Program.FillBankFileMenu(id - 40, &PIBase.GetMenuResource());
    return static_cast<float>(Program.GetPartProgramNumber(id - 40)) / 128.0f;
  }
  if (id >= 60 && id <= 75) return static_cast<float>(Program.GetPartBankSlot(id - 60)) / 128.0f;
  if (id >= 80 && id <= 95) return Engine.GetPartMeter3(id - 80);
  if (id >= 151 && id <= 158) return PIBase.IsAssignAxis(id - 151) ? 1.0f : 0.0f;
  const int part = Program.GetCurrentPart();
  switch (id) {
    case 5:
      Program.FillCurrentBankMenu(&PIBase.GetMenuResource());
      return static_cast<float>(Program.GetCurrentProgramNumber()) / 128.0f;
    case 6:
      return static_cast<float>(Program.GetCurrentBankSlot()) / 128.0f;
    case 30:
      return Engine.GetPartMeter0(part);
    case 31:
      return Engine.GetPartMeter1(part);
    case 32:
      return Engine.GetPartMeter2(part);
    case 34:
      return LevelToMeter(LoadShared(Engine.MasterMeters[0]));
    case 35:
      return LevelToMeter(LoadShared(Engine.MasterMeters[1]));
    case 104:
      return static_cast<float>(Program.GetListedBankNumber()) / 128.0f;
    case 105:
      Program.FillBankFileMenu(-1, &PIBase.GetMenuResource());
      return static_cast<float>(Program.GetSelectedListedEntry()) / 128.0f;
    case 119:
      return Editor != nullptr && Editor->ShowsMidiControllers() ? 1.0f : 0.0f;
    case 134:
      return static_cast<float>(Program.GetBankType(Program.GetCurrentBankSlot()));
    case 137:
      return GetMidiClockSync() ? 1.0f : 0.0f;
    case 100:
    case 101: {
      // The preset last loaded, as the item of the preset list.
      const int32_t preset = id == 100 ? PIBase.GetReverbPreset() : PIBase.GetChorusPreset();
      return preset >= 0 ? static_cast<float>(preset) / 128.0f : 0.0f;
    }
    case 108:
      return static_cast<float>(ColorMenuCommandOfScheme(gGlobalData.UIColorEffect)) / 128.0f;
    case 141:
      // The assignment menu's command of the axis being assigned (0: none),
      // as a plain number like the menu's.
      return static_cast<float>(AssignedAxisCommand());
    case 160:
      return static_cast<float>(gGlobalData.MIDIOutOffset / (Engine.GetSampleRate() * 0.1));
    default:
      return 0.0f;
  }
}

void CVSTSynthKIVO::GetSysText(int32_t id, char* text) {
  if (text == nullptr) return;
  constexpr size_t kSize = kControlTextSize;
  if (id >= 40 && id <= 55) {
    Program.FormatPartProgram(id - 40, text, kSize);
    return;
  }
  if (id >= 60 && id <= 75) {
    CopyText(text, Program.GetPartBankName(id - 60));
    return;
  }
  switch (id) {
    case 5:
      Program.FormatPartProgram(Program.GetCurrentPart(), text, kSize);
      break;
    case 6:
      CopyText(text, Program.GetCurrentBankName());
      break;
    case 36:
      // A polyphony meter: the voices sounding of those the parts were given.
      std::snprintf(text, kSize, "%d / %d voices", CountSoundingVoices(), CountVoices());
      break;
    case 100:
    case 101: {
      const int32_t preset = id == 100 ? PIBase.GetReverbPreset() : PIBase.GetChorusPreset();
      CopyText(text, preset >= 0 ? PIBase.GetMenuResource().GetItemText(id == 100 ? kMenuReverbPresets
                                                                                     : kMenuChorusPresets,
                                                                         preset)
                                 : "Preset");
      break;
    }
    case 141:
      CopyText(text, PIBase.GetMenuResource().GetItemText(kMenuAssignAxis, AssignedAxisCommand()));
      break;
    case 104:
      CopyText(text, Program.GetBankSlotName(Program.GetListedBankNumber()));
      break;
    case 105:
      CopyText(text, Program.GetListedProgramText(Program.GetSelectedListedEntry()));
      break;
    case 108: {
      // The colour scheme in use, as the colour menu names it.
      const char* name = PIBase.GetMenuResource().GetItemText(kMenuColors, ColorMenuCommandOfScheme(gGlobalData.UIColorEffect));
      CopyText(text, name[0] != 0 ? name : "UI Design");
      break;
    }
    case 137:
      CopyText(text, GetMidiClockSync() ? "MIDI clock" : "internal clock");
      break;
    case 160:
      std::snprintf(text, kSize, "%5.3f ms", gGlobalData.MIDIOutOffset * 1000.0 / Engine.GetSampleRate());
      break;
    default:
      CopyText(text, "command unknown");
      break;
  }
}

// ---- Wave recorder ----

CWaveIO* CVSTSynthKIVO::GetRecorder() { return Editor ? &Editor->GetRecorder() : nullptr; }

void CVSTSynthKIVO::SetRecorderValue(int32_t index, float v) {
  (void)v;
  CWaveIO* recorder = GetRecorder();
  if (recorder == nullptr) return;
  switch (index) {
    case 0:
      recorder->ChooseFileAndStart();
      break;
    case 1:
      recorder->Record();
      break;
    case 2:
      recorder->Stop();
      break;
    case 3:
      recorder->TogglePause();
      break;
    default:
      break;
  }
}

float CVSTSynthKIVO::GetRecorderValue(int32_t index) {
  CWaveIO* recorder = GetRecorder();
  if (recorder == nullptr) return 0.0f;
  switch (index) {
    case 1:
      return recorder->IsRecording() ? 1.0f : 0.0f;
    case 3:
      return recorder->IsPaused() ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

void CVSTSynthKIVO::GetRecorderText(int32_t index, char* text) {
  if (text == nullptr) return;
  text[0] = 0;
  CWaveIO* recorder = GetRecorder();
  if (recorder == nullptr) return;
  if (index == 4) recorder->GetStatusText(text, kControlTextSize);
  if (index == 0) recorder->GetFileTitle(text, kControlTextSize);
}
