/*
 * Turns a set-up of files into one block of state bytes by loading them into a temporary
 * instrument and asking it for its chunk. A scripted session stands in for the file dialogs
 * meanwhile, so each load command finds its path already queued. The steps run in a fixed order
 * because later files are laid over earlier ones, and the first failure ends the work with its
 * text, leaving the caller's state untouched.
 */
#include "instrument_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "instrument/vst_synth_kivo.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "platform/global_data.h"

namespace {

// Sys ids of the control surface used here.
constexpr int kSysSelectPart = 10;
// Base ids: the code adds the part number from 0, so part 3 has its program at 43 and its bank
// slot at 63.
constexpr int kSysPartProgram = 40;
constexpr int kSysPartBankSlot = 60;
// Whole numbers travel as n / 128, so program 5 is sent as 5 / 128 = 0.0390625.
constexpr float kOn = 1.0f / 128.0f;  // a whole-number setting of 1

// Answers the instrument's file dialogs from a script while it lives and
// leaves the user's remembered folders as they were.
class CScriptedSession {
 public:
  CScriptedSession() {
    PreviousBackend = gFileDialog.SetBackend(&Answers);
    std::memcpy(ProjectFolder, gGlobalData.ProjectPath, sizeof(ProjectFolder));
    std::memcpy(WaveFolder, gGlobalData.WavefilePath, sizeof(WaveFolder));
  }
  ~CScriptedSession() {
    // The old backend goes back first: Answers is destroyed right after this body, and the global
    // dialog must not keep pointing at it.
    gFileDialog.SetBackend(PreviousBackend);
    std::memcpy(gGlobalData.ProjectPath, ProjectFolder, sizeof(ProjectFolder));
    std::memcpy(gGlobalData.WavefilePath, WaveFolder, sizeof(WaveFolder));
  }
  // A copy would put the backend and folders back a second time when it died.
  CScriptedSession(const CScriptedSession&) = delete;
  CScriptedSession& operator=(const CScriptedSession&) = delete;

  // A file command of the control surface with the file given as the
  // dialog's answer.
  std::string LoadFile(CVSTSynthKIVO& synth, const std::string& path, bool (CVSTSynthKIVO::*command)(),
                       const char* what) {
    // The answer is queued before the command runs, because the command asks for its file while it
    // runs.
    Answers.Push(path);
    if (!(synth.*command)()) return path + ": not a KIVO " + what + " file, or damaged";
    return "";
  }

 private:
  CScriptedFileDialog Answers;
  IFileDialogBackend* PreviousBackend = nullptr;
  char ProjectFolder[CGlobalData::kFolderSize];
  char WaveFolder[CGlobalData::kFolderSize];
};

}  // namespace

std::string ReadWholeFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return path + ": " + std::strerror(errno);
  out->clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    out->insert(out->end(), buffer, buffer + got);
    // Stops a huge file from filling memory: with a limit of 100000 the second full buffer brings
    // the size to 131072 and reading ends. A file of exactly the limit passes.
    if (static_cast<int64_t>(out->size()) > maxBytes) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return path + ": cannot be read";
  if (static_cast<int64_t>(out->size()) > maxBytes) return path + ": too large";
  return "";
}

std::string PrepareInstrumentState(const InstrumentSetup& setup, std::vector<uint8_t>* state) {
  // A file that cannot be read is reported before the instrument is built.
  std::vector<std::string> inputs = {setup.LoadState, setup.Project, setup.Bank};
  for (const auto& preset : setup.Presets) inputs.push_back(preset.second);
  for (const std::string& path : inputs) {
    if (!path.empty() && access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  }
  // Declared before the instrument, so it is destroyed after it and the script stays in place for
  // the instrument's whole life.
  CScriptedSession session;
  auto instrument = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CVSTSynthKIVO& synth = *instrument;
  synth.setSampleRate(static_cast<float>(setup.Rate));
  synth.setBlockSize(setup.Block);

  if (!setup.LoadState.empty()) {
    std::vector<uint8_t> saved;
    if (std::string error = ReadWholeFile(setup.LoadState, kStateChunkMaxSize, &saved); !error.empty())
      return error;
    if (!synth.RestoreStateChunk(saved.data(), static_cast<int64_t>(saved.size())))
      return setup.LoadState + ": not a KIVO state, or damaged";
  }
  if (!setup.Project.empty()) {
    const std::string error = session.LoadFile(synth, setup.Project, &CVSTSynthKIVO::LoadProjectFile, "project");
    if (!error.empty()) return error;
  }
  if (!setup.Bank.empty()) {
    // The bank is loaded with part 0 selected, and part 0's slot is then the one copied to the
    // others, which is why the loop below starts at 1.
    synth.SetSysValue(kSysSelectPart + 0, kOn);
    const std::string error = session.LoadFile(synth, setup.Bank, &CVSTSynthKIVO::LoadBankFile, "bank");
    if (!error.empty()) return error;
    // Every part plays from the bank: part n its program n, as at start.
    const float slot = synth.GetSysValue(kSysPartBankSlot + 0);
    for (int part = 1; part < kEngineParts; ++part) {
      synth.SetSysValue(kSysPartBankSlot + part, slot);
      synth.SetSysValue(kSysPartProgram + part, static_cast<float>(part) / 128.0f);
    }
  }
  // A part listed twice is loaded twice, the later file last.
  for (const auto& [part, path] : setup.Presets) {
    synth.SetSysValue(kSysSelectPart + part, kOn);
    const std::string error = session.LoadFile(synth, path, &CVSTSynthKIVO::LoadPresetFile, "preset");
    if (!error.empty()) return error;
  }
  // Leaves part 0 selected in the saved state, whichever part the last preset chose.
  synth.SetSysValue(kSysSelectPart + 0, kOn);

  void* data = nullptr;
  const VstInt32 size = synth.getChunk(&data, false);
  if (data == nullptr || size <= 0) return "the instrument gave no state";
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Copied out here because the instrument is destroyed on return.
  state->assign(bytes, bytes + size);
  return "";
}
