#include "instrument_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dlg_file.h"
#include "platform/global_data.h"
#include "platform/wave_io.h"

namespace {

// Sys ids of the control surface used here.
constexpr int kSysSelectPart = 10;
constexpr int kSysPartProgram = 40;
constexpr int kSysPartBankSlot = 60;
constexpr float kOn = 1.0f / 128.0f;  // a whole-number setting of 1
// Recorder values.
constexpr int kRecorderChoose = 0;
constexpr int kRecorderRecord = 1;
constexpr int kRecorderStop = 2;

constexpr int64_t kMaxStateBytes = 64 << 20;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  out->clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    out->insert(out->end(), buffer, buffer + got);
    if (static_cast<int64_t>(out->size()) > kMaxStateBytes) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = path + ": cannot be read";
    return false;
  }
  if (static_cast<int64_t>(out->size()) > kMaxStateBytes) {
    *error = path + ": not a KIVO state (too large)";
    return false;
  }
  return true;
}

}  // namespace

CInstrumentSession::CInstrumentSession() { PreviousBackend = gFileDialog.SetBackend(&Answers); }

CInstrumentSession::~CInstrumentSession() {
  Synth.reset();
  gFileDialog.SetBackend(PreviousBackend);
}

// A file command of the control surface with the file given as the dialog's
// answer.
std::string CInstrumentSession::LoadFile(const std::string& path, bool (CVSTSynthKIVO::*command)(), const char* what) {
  Answers.Push(path);
  if (!(Synth.get()->*command)()) return path + ": not a KIVO " + what + " file, or damaged";
  return "";
}

std::string CInstrumentSession::Start(const InstrumentSetup& setup) {
  // The file commands remember their folders in the user's settings, as a
  // dialog would; a render leaves the settings as they were.
  char projectFolder[CGlobalData::kFolderSize];
  char waveFolder[CGlobalData::kFolderSize];
  std::memcpy(projectFolder, gGlobalData.ProjectPath, sizeof(projectFolder));
  std::memcpy(waveFolder, gGlobalData.WavefilePath, sizeof(waveFolder));
  const std::string error = Apply(setup);
  std::memcpy(gGlobalData.ProjectPath, projectFolder, sizeof(projectFolder));
  std::memcpy(gGlobalData.WavefilePath, waveFolder, sizeof(waveFolder));
  return error;
}

std::string CInstrumentSession::Apply(const InstrumentSetup& setup) {
  // A file that cannot be read is reported before the instrument is built.
  std::vector<std::string> inputs = {setup.LoadState, setup.Project, setup.Bank};
  for (const auto& preset : setup.Presets) inputs.push_back(preset.second);
  for (const std::string& path : inputs) {
    if (!path.empty() && access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  }
  Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CVSTSynthKIVO& synth = *Synth;
  synth.setSampleRate(static_cast<float>(setup.Rate));
  synth.setBlockSize(setup.Block);

  if (!setup.LoadState.empty()) {
    std::vector<uint8_t> state;
    std::string error;
    if (!ReadWholeFile(setup.LoadState, &state, &error)) return error;
    if (!synth.RestoreStateChunk(state.data(), static_cast<int64_t>(state.size())))
      return setup.LoadState + ": not a KIVO state, or damaged";
  }
  if (!setup.Project.empty()) {
    const std::string error = LoadFile(setup.Project, &CVSTSynthKIVO::LoadProjectFile, "project");
    if (!error.empty()) return error;
  }
  if (!setup.Bank.empty()) {
    synth.SetSysValue(kSysSelectPart + 0, kOn);
    const std::string error = LoadFile(setup.Bank, &CVSTSynthKIVO::LoadBankFile, "bank");
    if (!error.empty()) return error;
    // Every part plays from the bank: part n its program n, as at start.
    const float slot = synth.GetSysValue(kSysPartBankSlot + 0);
    for (int part = 1; part < kEngineParts; ++part) {
      synth.SetSysValue(kSysPartBankSlot + part, slot);
      synth.SetSysValue(kSysPartProgram + part, static_cast<float>(part) / 128.0f);
    }
  }
  for (const auto& [part, path] : setup.Presets) {
    synth.SetSysValue(kSysSelectPart + part, kOn);
    const std::string error = LoadFile(path, &CVSTSynthKIVO::LoadPresetFile, "preset");
    if (!error.empty()) return error;
  }
  synth.SetSysValue(kSysSelectPart + 0, kOn);

  if (!setup.SaveState.empty()) {
    if (!StateFile.Open(setup.SaveState.c_str())) return "cannot write '" + setup.SaveState + "'";
    SaveStatePath = setup.SaveState;
  }
  if (!setup.Record.empty()) {
    Answers.Push(setup.Record);
    synth.SetRecorderValue(kRecorderChoose, 1.0f);
    CWaveIO* recorder = synth.GetRecorder();
    if (recorder == nullptr || !recorder->IsFileOpen()) {
      StateFile.Abort();
      return "cannot write '" + setup.Record + "'";
    }
    RecordPath = recorder->GetRecordPath();
    synth.SetRecorderValue(kRecorderRecord, 1.0f);
  }
  synth.resume();
  return "";
}

void CInstrumentSession::AfterBlock() {
  if (CWaveIO* recorder = Synth->GetRecorder()) recorder->Flush();
}

std::string CInstrumentSession::Finish() {
  CVSTSynthKIVO& synth = *Synth;
  synth.suspend();
  std::string error;
  if (!RecordPath.empty()) {
    CWaveIO* recorder = synth.GetRecorder();
    char status[CVSTSynthKIVO::kControlTextSize];
    recorder->GetStatusText(status, sizeof(status));
    const bool failed = !recorder->IsRecording();  // a write error or a full file stopped it
    synth.SetRecorderValue(kRecorderStop, 1.0f);
    if (failed) error = "cannot write '" + RecordPath + "': " + status;
    if (recorder->GetDroppedFrames() > 0 && error.empty()) error = "the recording lost frames";
  }
  if (!SaveStatePath.empty() && error.empty()) {
    void* data = nullptr;
    const VstInt32 size = synth.getChunk(&data, false);
    if (data == nullptr || size <= 0 || !StateFile.Write(data, static_cast<size_t>(size)) || !StateFile.Commit())
      error = "cannot write '" + SaveStatePath + "'";
  }
  return error;
}

void CInstrumentSession::Abandon() {
  if (Synth) {
    if (CWaveIO* recorder = Synth->GetRecorder()) recorder->Stop();
  }
  if (!RecordPath.empty()) unlink(RecordPath.c_str());
  StateFile.Abort();
}
