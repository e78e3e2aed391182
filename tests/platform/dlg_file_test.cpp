#include "platform/dlg_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/global_data.h"
#include "platform/temp_folder.h"

namespace {

// Points gFileDialog at a scripted backend and keeps the folder settings.
class DlgFileTest : public ::testing::Test {
 protected:
  DlgFileTest() {
    Previous = gFileDialog.SetBackend(&Script);
    for (int k = 0; k < 5; ++k) std::memcpy(Saved[k], Folder(k), CGlobalData::kFolderSize);
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "/opt/kivo/");
    std::snprintf(gGlobalData.UserPath, sizeof(gGlobalData.UserPath), "%s/", Temp.Path("kivo").c_str());
    UserFolder = gGlobalData.UserPath;
    std::snprintf(gGlobalData.WavefilePath, sizeof(gGlobalData.WavefilePath), "/waves/");
    std::snprintf(gGlobalData.ProjectPath, sizeof(gGlobalData.ProjectPath), "/projects/");
    std::snprintf(gGlobalData.SamplePath, sizeof(gGlobalData.SamplePath), "/samples/");
  }
  ~DlgFileTest() override {
    gFileDialog.SetBackend(Previous);
    for (int k = 0; k < 5; ++k) std::memcpy(Folder(k), Saved[k], CGlobalData::kFolderSize);
  }

  static char* Folder(int k) {
    char* folders[] = {gGlobalData.InstallPath, gGlobalData.ProjectPath, gGlobalData.WavefilePath,
                       gGlobalData.SamplePath, gGlobalData.UserPath};
    return folders[k];
  }
  CTempFolder Temp;
  std::string UserFolder;  // the user's data folder: where presets, envelope presets and banks go
  char Saved[5][CGlobalData::kFolderSize];
  CScriptedFileDialog Script;
  IFileDialogBackend* Previous = nullptr;
};

struct KindCase {
  const char* Name;
  std::function<bool(const char**)> Choose;
  bool Save;
  const char* Title;
  const char* Extension;
  const char* StartFolder;  // "": the user's data folder
  const char* FirstPattern;
  char* FolderSetting;  // written back after a choice; null when none
};

TEST_F(DlgFileTest, EachKindAsksWithItsOwnTitleFilterExtensionAndFolder) {
  const KindCase cases[] = {
      {"record", [](const char** p) { return gFileDialog.ChooseRecordFile(p); }, true, "Record to file...", "wav",
       "/waves/", "*.wav", gGlobalData.WavefilePath},
      {"sample", [](const char** p) { return gFileDialog.ChooseSampleFile(p); }, false, "Open sample...", "wav",
       "/waves/", "*.wav", gGlobalData.WavefilePath},
      {"project save", [](const char** p) { return gFileDialog.ChooseProjectFile(p, true); }, true,
       "Save project to file...", "kvp", "/projects/", "*.kvp", gGlobalData.ProjectPath},
      {"project open", [](const char** p) { return gFileDialog.ChooseProjectFile(p, false); }, false,
       "Open project from file...", "kvp", "/projects/", "*.kvp", gGlobalData.ProjectPath},
      {"multisample new", [](const char** p) { return gFileDialog.ChooseMultiSampleFile(p, true); }, true,
       "New Multisample...", "kdi", "/samples/", "*.kdi", nullptr},
      {"multisample open", [](const char** p) { return gFileDialog.ChooseMultiSampleFile(p, false); }, false,
       "Open Multisample...", "kdi", "/samples/", "*.kdi", nullptr},
      {"preset save", [](const char** p) { return gFileDialog.ChoosePresetFile(p, true); }, true,
       "Save preset to file...", "fxp", "", "*.fxp", nullptr},
      {"preset load", [](const char** p) { return gFileDialog.ChoosePresetFile(p, false); }, false,
       "Load preset from file...", "fxp", "", "*.fxp", nullptr},
      {"envelope save", [](const char** p) { return gFileDialog.ChooseEnvelopePresetFile(p, true); }, true,
       "Save envelope preset to file...", "fep", "", "*.fep", nullptr},
      {"envelope load", [](const char** p) { return gFileDialog.ChooseEnvelopePresetFile(p, false); }, false,
       "Load envelope preset from file...", "fep", "", "*.fep", nullptr},
      {"bank save", [](const char** p) { return gFileDialog.ChooseBankFile(p, true); }, true, "Save bank to file...",
       "kdb", "", "*.kdb", nullptr},
      {"bank load", [](const char** p) { return gFileDialog.ChooseBankFile(p, false); }, false,
       "Load bank from file...", "kdb", "", "*.kdb", nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string before = c.FolderSetting ? c.FolderSetting : "";
    Script.Push("/chosen/dir/file." + std::string(c.Extension));
    const char* path = nullptr;
    ASSERT_TRUE(c.Choose(&path));
    EXPECT_EQ(std::string(path), "/chosen/dir/file." + std::string(c.Extension));
    const CScriptedFileDialog::Asked& asked = Script.Requests().back();
    EXPECT_EQ(asked.Save, c.Save);
    EXPECT_EQ(asked.Title, c.Title);
    EXPECT_EQ(asked.DefaultExtension, c.Extension);
    EXPECT_EQ(asked.StartFolder, c.StartFolder[0] != 0 ? std::string(c.StartFolder) : UserFolder);
    ASSERT_FALSE(asked.Patterns.empty());
    EXPECT_EQ(asked.Patterns[0], c.FirstPattern);
    if (c.FolderSetting) {
      EXPECT_STREQ(c.FolderSetting, "/chosen/dir/") << "the folder is kept for the next dialog";
      std::snprintf(c.FolderSetting, CGlobalData::kFolderSize, "%s", before.c_str());
    }

    Script.Push(CScriptedFileDialog::kCancel);
    EXPECT_FALSE(c.Choose(&path));
    EXPECT_STREQ(path, "");
    if (c.FolderSetting) {
      EXPECT_EQ(std::string(c.FolderSetting), before) << "a cancel keeps the folder";
    }
  }
}

TEST_F(DlgFileTest, AStartFolderOfTheUsersIsMadeOnFirstUseAndNoOtherIs) {
  std::snprintf(gGlobalData.ProjectPath, CGlobalData::kFolderSize, "%sProject", UserFolder.c_str());
  std::snprintf(gGlobalData.SamplePath, CGlobalData::kFolderSize, "%s", Temp.Path("elsewhere/Samples").c_str());
  const char* path = nullptr;
  Script.Push(CScriptedFileDialog::kCancel);
  gFileDialog.ChooseProjectFile(&path, true);
  EXPECT_TRUE(std::filesystem::is_directory(UserFolder + "Project")) << "shown in a folder that exists";
  Script.Push(CScriptedFileDialog::kCancel);
  gFileDialog.ChooseMultiSampleFile(&path, true);
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("elsewhere"))) << "a folder the user chose is never made";
  Script.Push(CScriptedFileDialog::kCancel);
  gFileDialog.ChoosePresetFile(&path, true);
  EXPECT_TRUE(std::filesystem::is_directory(UserFolder));
}

TEST_F(DlgFileTest, SavedFilesGetTheDefaultExtensionWhenTheyHaveNone) {
  Script.Push("/music/take");
  Script.Push("/music/take.v2");
  Script.Push("/music.d/take");
  const char* path = nullptr;
  ASSERT_TRUE(gFileDialog.ChooseProjectFile(&path, true));
  EXPECT_STREQ(path, "/music/take.kvp");
  ASSERT_TRUE(gFileDialog.ChooseProjectFile(&path, true));
  EXPECT_STREQ(path, "/music/take.v2");
  ASSERT_TRUE(gFileDialog.ChooseProjectFile(&path, true));
  EXPECT_STREQ(path, "/music.d/take.kvp") << "a dot in a folder name is no extension";
  // An opened file is taken as it is.
  Script.Push("/music/take");
  ASSERT_TRUE(gFileDialog.ChooseProjectFile(&path, false));
  EXPECT_STREQ(path, "/music/take");
  // A path with room for itself but not for the extension fails whole.
  Script.Push("/" + std::string(508, 'a'));
  EXPECT_FALSE(gFileDialog.ChooseProjectFile(&path, true));
  EXPECT_STREQ(path, "");
}

TEST_F(DlgFileTest, BankAndBitmapTitlesLoseOnlyATrailingExtension) {
  const struct {
    const char* Path;
    const char* BankTitle;
  } banks[] = {
      {"/b/MyBank.kdb", "MyBank"},
      {"/b/abc", "abc"},        // shorter than an extension: kept whole
      {"/b/my.song.kdb", "my.song"},
      {"/b/.kdb", ".kdb"},     // a name that is only a dot-name
      {"/b/Pads.KDB", "Pads"},
  };
  for (const auto& c : banks) {
    SCOPED_TRACE(c.Path);
    Script.Push(c.Path);
    const char* path = nullptr;
    ASSERT_TRUE(gFileDialog.ChooseBankFile(&path, false));
    char title[CDlgFile::kBankTitleSize];
    gFileDialog.GetBankFileTitle(title);
    EXPECT_STREQ(title, c.BankTitle);
  }

  Script.Push("/img/knob.bmp");
  char title[CDlgFile::kBitmapTitleSize] = "old";
  const char* path = nullptr;
  ASSERT_TRUE(gFileDialog.ChooseBitmapFile(title, &path));
  EXPECT_STREQ(title, "knob");
  EXPECT_STREQ(path, "/img/knob.bmp");
  Script.Push("/img/" + std::string(40, 'k') + ".bmp");
  ASSERT_TRUE(gFileDialog.ChooseBitmapFile(title, &path));
  EXPECT_EQ(std::string(title), std::string(31, 'k')) << "at most 31 characters and the terminator";
  Script.Push(CScriptedFileDialog::kCancel);
  EXPECT_FALSE(gFileDialog.ChooseBitmapFile(title, &path));
  EXPECT_STREQ(title, "");
  EXPECT_STREQ(path, "");
}

// A backend that asks again while its dialog is showing, as a second click
// would.
class CReentrantDialog : public IFileDialogBackend {
 public:
  bool Choose(const FileDialogRequest&, char* path, size_t size) override {
    InnerResult = gFileDialog.ChoosePresetFile(&InnerPath, false);
    InnerBusy = gFileDialog.IsBusy();
    std::snprintf(path, size, "/outer.kdb");
    return true;
  }
  bool InnerResult = true;
  bool InnerBusy = false;
  const char* InnerPath = "untouched";
};

TEST_F(DlgFileTest, ASecondDialogWhileOneIsShowingIsRefused) {
  CReentrantDialog reentrant;
  gFileDialog.SetBackend(&reentrant);
  const char* path = nullptr;
  EXPECT_TRUE(gFileDialog.ChooseBankFile(&path, false));
  EXPECT_STREQ(path, "/outer.kdb");
  EXPECT_FALSE(reentrant.InnerResult);
  EXPECT_TRUE(reentrant.InnerBusy);
  EXPECT_STREQ(reentrant.InnerPath, "untouched") << "a refused request leaves its output alone";
  EXPECT_FALSE(gFileDialog.IsBusy());
  gFileDialog.SetBackend(&Script);
}

}  // namespace
