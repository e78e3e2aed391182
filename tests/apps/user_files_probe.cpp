// kivo-user-files-probe: does what a user does at the editor with the files
// of an instrument built in this program, the way kivo-render and kivo-play
// build theirs: records a take with the recorder's default name, saves and
// reloads a project, a preset and a new multisample (with the take as its
// wave), and asks Help for the manual. Every file dialog is answered with a
// name in the folder the dialog opens in, as a person would type it there.
//
// The install test copies it into an installed bin/ folder beside kivo-render,
// so that it finds the installed data exactly as the installed programs do.
// It prints "name=value" lines (the folders it used, the files it wrote and
// the dialogs' start folders) and "FAIL: ..." for each step that did not
// work; the exit status is 0 only when every step worked.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_object.h"
#include "gui/vst_editor_kivo.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "platform/global_data.h"
#include "platform/shell_wait.h"
#include "platform/wave_io.h"
#include "programs/program.h"

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 441;

int gFailures = 0;

void Fail(const char* what) {
  std::printf("FAIL: %s\n", what);
  ++gFailures;
}

void Print(const char* name, const std::string& value) { std::printf("%s=%s\n", name, value.c_str()); }

// Plays `blocks` host blocks; with `key` >= 0 the first block starts that note
// on MIDI channel 1. The recorder's ring is written out after every block, as
// the editor's idle does.
void Play(CVSTSynthKIVO& synth, int blocks, int key) {
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  for (int b = 0; b < blocks; ++b) {
    if (b == 0 && key >= 0) {
      VstMidiEvent note{};
      note.midiData[0] = static_cast<char>(0x90);
      note.midiData[1] = static_cast<char>(key);
      note.midiData[2] = 100;
      VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&note)};
      VstEvents events{};
      events.numEvents = 1;
      events.events = list;
      synth.processEvents(&events);
    }
    synth.process(nullptr, outputs, kBlock);
    if (CWaveIO* recorder = synth.GetRecorder()) recorder->Flush();
  }
}

std::string Folder(const char* folder) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}
}  // namespace

int main() {
  CScriptedFileDialog answers;
  gFileDialog.SetBackend(&answers);

  Print("install", gGlobalData.InstallPath);
  Print("user", gGlobalData.UserPath);
  Print("projects", gGlobalData.ProjectPath);
  Print("recordings", gGlobalData.WavefilePath);
  Print("samples", gGlobalData.SamplePath);

  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(static_cast<float>(kRate));
  synth->resume();
  Print("bank", synth->GetProgramStore().GetCurrentBankName());
  Print("program", synth->GetProgramStore().GetProgramName(0, 0));

  // A take with the recorder's default name: record without choosing a file.
  synth->SetRecorderValue(1, 1.0f);
  if (synth->GetRecorderValue(1) != 1.0f) Fail("the recorder did not start with its default name");
  Play(*synth, 50, 60);
  synth->SetRecorderValue(2, 1.0f);
  const std::string take = synth->GetRecorder() != nullptr ? synth->GetRecorder()->GetRecordPath() : "";
  Print("recording", take);

  // A project saved where the project dialog opens, changed, and loaded again.
  const std::string project = Folder(gGlobalData.ProjectPath) + "Song.kvp";
  answers.Push(project);
  if (!synth->SaveProjectFile()) Fail("the project was not saved");
  answers.Push(project);
  if (!synth->LoadProjectFile()) Fail("the project was not loaded again");
  Print("project", project);

  // A preset saved where the preset dialog opens, and loaded again.
  const std::string preset = Folder(gGlobalData.UserPath) + "Lead.fxp";
  answers.Push(preset);
  if (!synth->SavePresetFile()) Fail("the preset was not saved");
  answers.Push(preset);
  if (!synth->LoadPresetFile()) Fail("the preset was not loaded again");
  Print("preset", preset);

  // A new multisample where its dialog opens, the take imported as its first
  // wave, saved, and opened again.
  CVSTEditorKIVO* editor = synth->GetEditorObject();
  const std::string multisample = Folder(gGlobalData.SamplePath) + "Strings.kdi";
  char text[256] = {};
  if (editor == nullptr) {
    Fail("the instrument has no editor object");
  } else {
    answers.Push(multisample);
    editor->SetSampleValue(2, 0, 0.0f);  // "New Multisample..."
    answers.Push(take);
    editor->SetSampleValue(5, 0, 0.0f);  // import into zone 1, layer 1
    editor->SetSampleValue(3, 0, 0.0f);  // save
    answers.Push(multisample);
    editor->SetSampleValue(1, 0, 0.0f);  // "Open Multisample..."
    editor->GetSampleText(5, 0, text, sizeof(text));
    if (std::strcmp(text, "record.wav") != 0) Fail("the reopened multisample does not play the take");
  }
  Print("multisample", multisample);
  Print("multisample reference", synth->GetProgramStore().GetSamplePath(0));

  for (const CScriptedFileDialog::Asked& asked : answers.Requests()) Print(asked.Title.c_str(), asked.StartFolder);
  if (answers.Pending() != 0) Fail("a dialog was not asked for");

  // Help: the manual of the data folder, through the desktop's handler.
  std::unique_ptr<GUIObject> background(CreateGUIObject("BKGD"));
  if (background == nullptr || !background->MenuCommand(399, 0)) Fail("Help did not run");
  // The handler runs on its own; the editor's idle collects it.
  if (!ServeUntilAllEnded()) Fail("the document handler did not end");

  synth->suspend();
  synth.reset();
  gFileDialog.SetBackend(nullptr);
  std::fflush(stdout);
  return gFailures == 0 ? 0 : 1;
}
