// The multisample editor's file fields on a whole instrument: open (field 1)
// and create (field 2) through the file dialogs, the program's reference to
// the file, and the wave import of the layer fields (5 and 6). The dialogs
// answer from a script.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "programs/program.h"

using namespace editortest;

namespace {

constexpr int kOsc = 1;  // the sample editor of oscillator 2
constexpr float kImport = 0.0f;
constexpr float kDelete = 1.0f / 128.0f;

class EditorMultisampleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    editor = synth->GetEditorObject();
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    editor->GetHead()->OpenDialog(100, 200, 9, kOsc);
    previous = gFileDialog.SetBackend(&answers);
    dir = std::string(::testing::TempDir()) + "/kivo_ms_fields_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    mkdir(dir.c_str(), 0700);
  }
  void TearDown() override {
    gFileDialog.SetBackend(previous);
    editor->close();
    synth.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Reference() { return synth->GetProgramStore().GetSamplePath(kOsc); }
  std::string Text(int field, int zone = 0) {
    char text[256];
    editor->GetSampleText(field, zone, text, sizeof(text));
    return text;
  }
  CMultiSample& Sample() { return synth->GetEngine().MultiSamples[synth->GetProgramStore().GetCurrentPart() * 3 + kOsc]; }
  // A one-second 440 Hz sine as a 16-bit wave file.
  std::string WriteWave(const std::string& name) {
    const std::string path = dir + "/" + name;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    std::vector<float> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
    sf_writef_float(f, sine.data(), static_cast<sf_count_t>(sine.size()));
    sf_close(f);
    return path;
  }

  CHostWindow host;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
  CScriptedFileDialog answers;
  IFileDialogBackend* previous = nullptr;
  std::string dir;
};

TEST_F(EditorMultisampleFiles, CreateOpenAndAFailedOpenKeepsTheReference) {
  // The program refers to a multisample that is not there (nothing loaded):
  // a failed open keeps the reference, so the file can be put back.
  synth->GetProgramStore().SetSamplePath(kOsc, "$SAMPLE$/Moved Away");
  const std::string bad = dir + "/Bad.kdi";
  std::ofstream(bad) << "KDI?";
  answers.Push(bad);
  EXPECT_TRUE(editor->SetSampleValue(1, 0, 0.0f));
  EXPECT_EQ(Reference(), "$SAMPLE$/Moved Away");
  EXPECT_EQ(Text(1), "");

  // Field 2 makes a new multisample; the program now refers to it.
  answers.Push(dir + "/Strings.kdi");
  EXPECT_TRUE(editor->SetSampleValue(2, 0, 0.0f));
  EXPECT_EQ(Text(1), "Strings");
  const std::string reference = Reference();
  EXPECT_NE(reference.find("Strings"), std::string::npos) << reference;
  EXPECT_EQ(reference.find(".kdi"), std::string::npos) << "the reference has no extension";
  editor->SetSampleValue(7, 2, 48.0f);
  editor->SetSampleValue(3, 0, 0.0f);  // saved

  // A damaged file: the load fails, the multisample and the reference stay.
  const std::string damaged = dir + "/Damaged.kdi";
  std::ofstream(damaged) << "not a multisample";
  answers.Push(damaged);
  EXPECT_TRUE(editor->SetSampleValue(1, 0, 0.0f));
  EXPECT_EQ(Reference(), reference);
  EXPECT_EQ(Text(1), "Strings");
  EXPECT_EQ(editor->GetSampleValue(7, 2), 48.0f);
  // A missing file and a cancelled dialog change nothing either.
  answers.Push(dir + "/Missing.kdi");
  answers.Push(CScriptedFileDialog::kCancel);
  editor->SetSampleValue(1, 0, 0.0f);
  editor->SetSampleValue(1, 0, 0.0f);
  EXPECT_EQ(Reference(), reference);
  EXPECT_EQ(answers.Pending(), 0u);

  // Creating where the multisample's folder already exists fails and keeps it.
  answers.Push(dir + "/Strings.kdi");
  editor->SetSampleValue(2, 0, 0.0f);
  EXPECT_EQ(Reference(), reference);
  EXPECT_EQ(Text(1), "Strings");

  // Another multisample, then the first one opened again from its file.
  answers.Push(dir + "/Pads.kdi");
  editor->SetSampleValue(2, 0, 0.0f);
  EXPECT_NE(Reference().find("Pads"), std::string::npos);
  answers.Push(dir + "/Strings.kdi");
  editor->SetSampleValue(1, 0, 0.0f);
  EXPECT_EQ(Reference(), reference);
  EXPECT_EQ(Text(1), "Strings");
  EXPECT_EQ(editor->GetSampleValue(7, 2), 48.0f);
  // The dialogs asked were open and save dialogs of multisample files.
  ASSERT_GE(answers.Requests().size(), 2u);
  EXPECT_FALSE(answers.Requests()[0].Save);
  EXPECT_TRUE(answers.Requests()[1].Save);
}

TEST_F(EditorMultisampleFiles, LayerFieldsImportAndDeleteWaves) {
  const std::string wave = WriteWave("Cello C3.wav");
  // Not loaded: the layer fields ask for no file.
  editor->SetSampleValue(5, 4, kImport);
  EXPECT_EQ(answers.Requests().size(), 0u);

  answers.Push(dir + "/Cello.kdi");
  editor->SetSampleValue(2, 0, 0.0f);
  answers.Push(wave);
  EXPECT_TRUE(editor->SetSampleValue(6, 4, kImport));
  EXPECT_NE(Text(6, 4).find("Cello C3"), std::string::npos) << Text(6, 4);
  EXPECT_EQ(Text(5, 4), "");
  // The wave was copied into the multisample's wave folder.
  EXPECT_TRUE(std::filesystem::exists(dir + "/Cello_s"));
  // A cancelled import keeps the layer; a delete empties it.
  answers.Push(CScriptedFileDialog::kCancel);
  editor->SetSampleValue(6, 4, kImport);
  EXPECT_NE(Text(6, 4), "");
  editor->SetSampleValue(6, 4, kDelete);
  EXPECT_EQ(Text(6, 4), "");
  // A file that is no wave imports nothing.
  const std::string notWave = dir + "/notes.wav";
  std::ofstream(notWave) << "text";
  answers.Push(notWave);
  editor->SetSampleValue(5, 4, kImport);
  EXPECT_EQ(Text(5, 4), "");
}

}  // namespace
