/*
 * Drives gFileDialog through a backend that answers from a script, so no real window opens. A test
 * pushes an answer, starts an operation together with the work to run on the chosen path, then
 * checks the recorded request, the path received and the folder settings in gGlobalData. An
 * immediate answer runs the work inside the call, while a held dialog runs it from a later
 * ServeDialogs. gFileDialog and gGlobalData are shared by the whole test program, so the fixture
 * puts the backend and the four folders back after each test.
 */
#include "platform/dlg_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/global_data.h"

namespace {

// One operation of the dialogs with its caller's work already chosen.
using Chosen = CDlgFile::FileChosen;
using Operation = std::function<bool(Chosen)>;

// Runs an operation whose work keeps the path it receives ("" when the work
// did not run); returns the operation's result.
bool ChooseAndKeep(const Operation& operation, std::string* path) {
  // Clearing first keeps a path from an earlier call from passing for a new one when the work does
  // not run.
  path->clear();
  // The work returns true, so a false result cannot stem from it. It holds the bare pointer, so
  // the string must live until the work has run.
  return operation([path](const char* chosen) {
    *path = chosen;
    return true;
  });
}

// Points gFileDialog at a scripted backend and keeps the folder settings.
class DlgFileTest : public ::testing::Test {
 protected:
  DlgFileTest() {
    // SetBackend hands back the backend it replaces, which the destructor needs to restore.
    Previous = gFileDialog.SetBackend(&Script);
    // The whole buffers are copied, not just the text up to the terminator, so the restore is
    // exact. This has to come before the folders are overwritten below.
    for (int k = 0; k < 4; ++k) std::memcpy(Saved[k], Folder(k), CGlobalData::kFolderSize);
    // Four different folders, so that a dialog that starts in the wrong one is noticed. They end
    // in a slash, the form in which a chosen folder is written back.
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "/opt/kivo/");
    std::snprintf(gGlobalData.WavefilePath, sizeof(gGlobalData.WavefilePath), "/waves/");
    std::snprintf(gGlobalData.ProjectPath, sizeof(gGlobalData.ProjectPath), "/projects/");
    std::snprintf(gGlobalData.SamplePath, sizeof(gGlobalData.SamplePath), "/samples/");
  }
  // The body runs before the members are destroyed, so gFileDialog has let go of Script by the
  // time Script goes away.
  ~DlgFileTest() override {
    gFileDialog.SetBackend(Previous);
    for (int k = 0; k < 4; ++k) std::memcpy(Folder(k), Saved[k], CGlobalData::kFolderSize);
  }

  // Gives the setting for k from 0 to 3. Saving and restoring both go through this one order, so
  // Saved[k] goes back to the field it came from.
  static char* Folder(int k) {
    char* folders[] = {gGlobalData.InstallPath, gGlobalData.ProjectPath, gGlobalData.WavefilePath,
                       gGlobalData.SamplePath};
    return folders[k];
  }
  char Saved[4][CGlobalData::kFolderSize];
  CScriptedFileDialog Script;
  IFileDialogBackend* Previous = nullptr;
};

// One row of the table below: the operation to run, what the backend should be asked for, and the
// setting that should remember the chosen folder.
struct KindCase {
  const char* Name;
  Operation Choose;
  bool Save;
  const char* Title;
  const char* Extension;
  const char* StartFolder;
  const char* FirstPattern;
  char* FolderSetting;  // written back after a choice; null when none
};

TEST_F(DlgFileTest, EachKindAsksWithItsOwnTitleFilterExtensionAndFolder) {
  // FolderSetting points into gGlobalData itself, not to a copy, so the checks below see what the
  // operation writes there. Record and sample share WavefilePath, and the two project rows share
  // ProjectPath.
  const KindCase cases[] = {
      {"record", [](Chosen f) { return gFileDialog.ChooseRecordFile(std::move(f)); }, true, "Record to file...", "wav",
       "/waves/", "*.wav", gGlobalData.WavefilePath},
      {"sample", [](Chosen f) { return gFileDialog.ChooseSampleFile(std::move(f)); }, false, "Open sample...", "wav",
       "/waves/", "*.wav", gGlobalData.WavefilePath},
      {"project save", [](Chosen f) { return gFileDialog.ChooseProjectFile(true, std::move(f)); }, true,
       "Save project to file...", "kvp", "/projects/", "*.kvp", gGlobalData.ProjectPath},
      {"project open", [](Chosen f) { return gFileDialog.ChooseProjectFile(false, std::move(f)); }, false,
       "Open project from file...", "kvp", "/projects/", "*.kvp", gGlobalData.ProjectPath},
      {"multisample new", [](Chosen f) { return gFileDialog.ChooseMultiSampleFile(true, std::move(f)); }, true,
       "New Multisample...", "kdi", "/samples/", "*.kdi", nullptr},
      {"multisample open", [](Chosen f) { return gFileDialog.ChooseMultiSampleFile(false, std::move(f)); }, false,
       "Open Multisample...", "kdi", "/samples/", "*.kdi", nullptr},
      {"preset save", [](Chosen f) { return gFileDialog.ChoosePresetFile(true, std::move(f)); }, true,
       "Save preset to file...", "fxp", "/opt/kivo/", "*.fxp", nullptr},
      {"preset load", [](Chosen f) { return gFileDialog.ChoosePresetFile(false, std::move(f)); }, false,
       "Load preset from file...", "fxp", "/opt/kivo/", "*.fxp", nullptr},
      {"envelope save", [](Chosen f) { return gFileDialog.ChooseEnvelopePresetFile(true, std::move(f)); }, true,
       "Save envelope preset to file...", "fep", "/opt/kivo/", "*.fep", nullptr},
      {"envelope load", [](Chosen f) { return gFileDialog.ChooseEnvelopePresetFile(false, std::move(f)); }, false,
       "Load envelope preset from file...", "fep", "/opt/kivo/", "*.fep", nullptr},
      {"bank save", [](Chosen f) { return gFileDialog.ChooseBankFile(true, std::move(f)); }, true,
       "Save bank to file...", "kdb", "/opt/kivo/", "*.kdb", nullptr},
      {"bank load", [](Chosen f) { return gFileDialog.ChooseBankFile(false, std::move(f)); }, false,
       "Load bank from file...", "kdb", "/opt/kivo/", "*.kdb", nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A copy of the text is needed, because the choice below overwrites the setting that
    // FolderSetting points to.
    std::string before = c.FolderSetting ? c.FolderSetting : "";
    Script.Push("/chosen/dir/file." + std::string(c.Extension));
    std::string path;
    ASSERT_TRUE(ChooseAndKeep(c.Choose, &path));
    EXPECT_EQ(path, "/chosen/dir/file." + std::string(c.Extension));
    // The newest request is the one this row caused; the cancelled requests of earlier rows may be
    // recorded before it.
    const CScriptedFileDialog::Asked& asked = Script.Requests().back();
    EXPECT_EQ(asked.Save, c.Save);
    EXPECT_EQ(asked.Title, c.Title);
    EXPECT_EQ(asked.DefaultExtension, c.Extension);
    EXPECT_EQ(asked.StartFolder, c.StartFolder);
    // ASSERT stops here on an empty list, since reading Patterns[0] of one would be undefined.
    ASSERT_FALSE(asked.Patterns.empty());
    EXPECT_EQ(asked.Patterns[0], c.FirstPattern);
    // The folder is the path up to and including its last slash: "/chosen/dir/file.wav" gives
    // "/chosen/dir/".
    if (c.FolderSetting) {
      EXPECT_STREQ(c.FolderSetting, "/chosen/dir/") << "the folder is kept for the next dialog";
      // Without putting the old folder back, the sample row would start in "/chosen/dir/" left by
      // the record row instead of "/waves/".
      std::snprintf(c.FolderSetting, CGlobalData::kFolderSize, "%s", before.c_str());
    }

    // The same operation runs a second time, now cancelled, with the setting back at its starting
    // value.
    Script.Push(CScriptedFileDialog::kCancel);
    EXPECT_FALSE(ChooseAndKeep(c.Choose, &path));
    EXPECT_EQ(path, "") << "a cancel runs no work";
    if (c.FolderSetting) {
      EXPECT_EQ(std::string(c.FolderSetting), before) << "a cancel keeps the folder";
    }
  }
}

TEST_F(DlgFileTest, SavedFilesGetTheDefaultExtensionWhenTheyHaveNone) {
  // Both are the project dialog and differ in the save flag alone, so a difference in the
  // resulting path comes from saving or opening.
  const Operation save = [](Chosen f) { return gFileDialog.ChooseProjectFile(true, std::move(f)); };
  const Operation open = [](Chosen f) { return gFileDialog.ChooseProjectFile(false, std::move(f)); };
  const struct {
    const char* Answer;
    const Operation* Mode;
    const char* Path;  // "" when the choice fails
  } cases[] = {
      {"/music/take", &save, "/music/take.kvp"},
      {"/music/take.v2", &save, "/music/take.v2"},
      {"/music.d/take", &save, "/music.d/take.kvp"},  // a dot in a folder name is no extension
      {"/music/take", &open, "/music/take"},          // an opened file is taken as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    Script.Push(c.Answer);
    std::string path;
    // The result is true for the opened file without an extension as well: a missing extension is
    // no error there.
    EXPECT_TRUE(ChooseAndKeep(*c.Mode, &path));
    EXPECT_EQ(path, c.Path);
  }
  // A path with room for itself but not for the extension fails whole.
  Script.Push("/" + std::string(508, 'a'));
  // The pushed path has 509 characters, and ".kvp" would make it 513. ChooseAndKeep clears this
  // text itself, so the empty path below shows that the work never ran, not that the operation
  // cleared it.
  std::string path = "untouched";
  EXPECT_FALSE(ChooseAndKeep(save, &path));
  EXPECT_EQ(path, "");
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
  const Operation bank = [](Chosen f) { return gFileDialog.ChooseBankFile(false, std::move(f)); };
  for (const auto& c : banks) {
    SCOPED_TRACE(c.Path);
    // The extension is matched without regard to case, as "Pads.KDB" shows, and just the last one
    // goes: "my.song.kdb" keeps ".song".
    Script.Push(c.Path);
    std::string path;
    ASSERT_TRUE(ChooseAndKeep(bank, &path));
    // GetBankFileTitle is given no size, so the buffer has to be declared with the class's own
    // constant.
    char title[CDlgFile::kBankTitleSize];
    gFileDialog.GetBankFileTitle(title);
    EXPECT_STREQ(title, c.BankTitle);
  }

  // The bitmap title is there for the caller's work.
  std::string titleSeen;
  // Wraps the caller's work in one that reads the title first and then passes the path on. Reading
  // it inside the work shows that the title is set before the work starts, not just after the call
  // returns.
  const Operation bitmap = [&](Chosen f) {
    return gFileDialog.ChooseBitmapFile([&titleSeen, f = std::move(f)](const char* path) {
      char title[CDlgFile::kBitmapTitleSize];
      gFileDialog.GetBitmapTitle(title);
      titleSeen = title;
      return f(path);
    });
  };
  Script.Push("/img/knob.bmp");
  std::string path;
  ASSERT_TRUE(ChooseAndKeep(bitmap, &path));
  EXPECT_EQ(titleSeen, "knob");
  EXPECT_EQ(path, "/img/knob.bmp");
  // The file name has 40 letters, but the title buffer holds 31 and the terminator. The title is
  // cut while the path is delivered whole and the choice still succeeds.
  Script.Push("/img/" + std::string(40, 'k') + ".bmp");
  ASSERT_TRUE(ChooseAndKeep(bitmap, &path));
  EXPECT_EQ(titleSeen, std::string(31, 'k')) << "at most 31 characters and the terminator";
  Script.Push(CScriptedFileDialog::kCancel);
  EXPECT_FALSE(ChooseAndKeep(bitmap, &path));
  // The title is read directly here, because the cancelled work never ran and titleSeen still
  // holds the 31 letters from before. "old" shows that the call really writes the empty string.
  char title[CDlgFile::kBitmapTitleSize] = "old";
  gFileDialog.GetBitmapTitle(title);
  EXPECT_STREQ(title, "") << "a cancel empties the title";
  EXPECT_EQ(path, "");
}

// A backend that asks again while its dialog is being shown, as a second
// click would.
class CReentrantDialog : public CScriptedFileDialog {
 public:
  // Asks for a preset while the outer request is still being started, notes what happened, and
  // then answers the outer request from the queue. InnerBusy is read after the refusal, so it also
  // shows that refusing the second request does not clear the busy state of the first.
  EDialogState Start(const FileDialogRequest& request, char* path, size_t size) override {
    InnerResult = gFileDialog.ChoosePresetFile(false, [this](const char*) {
      InnerRan = true;
      return true;
    });
    InnerBusy = gFileDialog.IsBusy();
    return CScriptedFileDialog::Start(request, path, size);
  }
  // InnerResult and InnerBusy start with the opposite of what the test expects, so the test fails
  // if Start is never called.
  bool InnerResult = true;
  bool InnerBusy = false;
  bool InnerRan = false;
};

TEST_F(DlgFileTest, ASecondDialogWhileOneIsShowingIsRefused) {
  CReentrantDialog reentrant;
  reentrant.Push("/outer.kdb");
  gFileDialog.SetBackend(&reentrant);
  std::string path;
  EXPECT_TRUE(ChooseAndKeep([](Chosen f) { return gFileDialog.ChooseBankFile(false, std::move(f)); }, &path));
  EXPECT_EQ(path, "/outer.kdb");
  EXPECT_FALSE(reentrant.InnerResult);
  EXPECT_TRUE(reentrant.InnerBusy);
  EXPECT_FALSE(reentrant.InnerRan) << "a refused request runs no work";
  EXPECT_FALSE(gFileDialog.IsBusy());
  // The local backend is about to be destroyed, so gFileDialog must stop using it first. The
  // checks above are EXPECTs, which do not leave the test early, so this line is reached even when
  // one fails.
  gFileDialog.SetBackend(&Script);
}

// A dialog that stays open (as zenity's does) holds nothing up: the
// operation returns at once, further dialogs are refused while it shows,
// and the caller's work runs when the answer has come and the idle serves
// the dialog, once.
TEST_F(DlgFileTest, ADialogThatStaysOpenRunsItsWorkWhenItAnswers) {
  int runs = 0;
  std::string chosen;
  auto work = [&](const char* path) {
    ++runs;
    chosen = path;
    return true;
  };
  // kHold makes the backend report an open dialog instead of an answer, until Release supplies
  // one.
  Script.Push(CScriptedFileDialog::kHold);
  EXPECT_FALSE(gFileDialog.ChooseProjectFile(false, work)) << "nothing was read before the call returned";
  EXPECT_TRUE(gFileDialog.IsBusy());
  // The count is taken after the first dialog was shown, so an unchanged count means the refused
  // one never reached the backend.
  const size_t asked = Script.Requests().size();
  EXPECT_FALSE(gFileDialog.ChoosePresetFile(false, work)) << "one dialog at a time";
  EXPECT_EQ(Script.Requests().size(), asked) << "the refused dialog was never shown";
  for (int idle = 0; idle < 3; ++idle) gFileDialog.ServeDialogs();
  EXPECT_EQ(runs, 0) << "no answer yet";

  Script.Release("/songs/live.kvp");
  EXPECT_EQ(runs, 0) << "the work runs from the idle, not from the dialog";
  gFileDialog.ServeDialogs();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(chosen, "/songs/live.kvp");
  EXPECT_STREQ(gGlobalData.ProjectPath, "/songs/") << "the folder is kept as for an answer at once";
  EXPECT_FALSE(gFileDialog.IsBusy());
  // One more turn of the idle after the answer shows that the work is dropped once it has run.
  gFileDialog.ServeDialogs();
  EXPECT_EQ(runs, 1) << "once";

  // A cancel that arrives later runs nothing and keeps the folder.
  Script.Push(CScriptedFileDialog::kHold);
  // ProjectPath is "/songs/" from the first answer, and the cancel has to leave it so.
  gFileDialog.ChooseProjectFile(false, work);
  Script.Release(CScriptedFileDialog::kCancel);
  gFileDialog.ServeDialogs();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(gFileDialog.IsBusy());
  EXPECT_STREQ(gGlobalData.ProjectPath, "/songs/");
}

// A dialog belongs to the editor that asked for it: that editor's close
// closes it (its answer never runs the work), another's does not.
TEST_F(DlgFileTest, ClosingItsOwnerClosesTheDialogAndDropsItsWork) {
  // The owners are told apart by address alone; the values are not used.
  const int editorA = 0, editorB = 0;
  int runs = 0;
  auto work = [&](const char*) {
    ++runs;
    return true;
  };
  Script.Push(CScriptedFileDialog::kHold);
  {
    // The scope names the owner for dialogs asked for inside it. It ends before the dialog is
    // closed, so the dialog has to remember its owner by itself.
    CDialogOwnerScope owner(&editorA);
    gFileDialog.ChooseBankFile(false, work);
  }
  gFileDialog.CloseDialogsOf(&editorB);
  // Closing for a null owner must not be taken as closing them all: this dialog has an owner.
  gFileDialog.CloseDialogsOf(nullptr);
  EXPECT_TRUE(Script.IsHolding()) << "another editor's close leaves it open";
  gFileDialog.CloseDialogsOf(&editorA);
  EXPECT_FALSE(Script.IsHolding()) << "its window is gone";
  EXPECT_FALSE(gFileDialog.IsBusy());
  // An answer that comes after the close finds no dialog waiting, so serving afterwards leaves
  // runs at 0.
  Script.Release("/late.kdb");
  gFileDialog.ServeDialogs();
  EXPECT_EQ(runs, 0);

  // The next dialog shows again, and the owner outside a scope is none.
  Script.Push("/next.kdb");
  // This answer comes at once, so the work runs inside the call and its result is returned.
  EXPECT_TRUE(gFileDialog.ChooseBankFile(false, work));
  EXPECT_EQ(runs, 1);
}

}  // namespace
