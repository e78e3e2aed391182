// What kivo-render does to the instrument before and after the song, all of
// it through the instrument's control surface and its public operations: the
// sample rate, a saved state, a project, a bank and presets (file commands
// answered from a script instead of dialogs), the instrument's own wave
// recorder, and the state saved at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "os/file_dialog_backend.h"
#include "os/safe_file_writer.h"

constexpr uint32_t kMinRenderRate = 22050;
constexpr uint32_t kMaxRenderRate = 192000;

struct InstrumentSetup {
  uint32_t Rate = 44100;
  int Block = 256;
  std::string LoadState;  // the instrument's state chunk, restored first
  std::string Project;    // a ".kvp" project
  std::string Bank;       // a ".kdb" bank every part plays from
  std::vector<std::pair<int, std::string>> Presets;  // part 0-15, ".fxp" file
  std::string Record;     // the instrument's own 16-bit recording
  std::string SaveState;  // the state chunk after the song
};

class CInstrumentSession {
 public:
  CInstrumentSession();
  ~CInstrumentSession();
  CInstrumentSession(const CInstrumentSession&) = delete;
  CInstrumentSession& operator=(const CInstrumentSession&) = delete;

  // Creates the instrument and applies the setup. An empty text on success;
  // otherwise the error, and nothing is left written.
  std::string Start(const InstrumentSetup& setup);
  CVSTSynthKIVO& Instrument() { return *Synth; }
  // After every rendered block: the recorder writes what it captured.
  void AfterBlock();
  // Stops the recorder and saves the state. An empty text on success.
  std::string Finish();
  // The render failed: removes the recording and the unsaved state.
  void Abandon();

 private:
  std::string Apply(const InstrumentSetup& setup);
  std::string LoadFile(const std::string& path, bool (CVSTSynthKIVO::*command)(), const char* what);

  std::unique_ptr<CVSTSynthKIVO> Synth;
  CScriptedFileDialog Answers;
  IFileDialogBackend* PreviousBackend = nullptr;
  CSafeFileWriter StateFile;
  std::string SaveStatePath;
  std::string RecordPath;
};
