/*
 * Checks COSystem on a real file system: splitting and joining paths, copying files, making
 * folders, choosing between user and factory data, and holding the floating-point mode. The copy
 * tests compare contents, inodes and leftover entries, so they show how a copy was done as well as
 * its result. Tests that need other data folders overwrite the paths in gGlobalData and put them
 * back, because that object is shared by the whole process. The write limit, the signal handler
 * and the MXCSR register are saved and restored in the same way.
 */
#include "platform/os_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/global_data.h"
#include "platform/temp_folder.h"

namespace {
// Gives the same bytes for the same size, so a test can rebuild the expected content instead of
// storing it. Each byte is the low part of i * 7919 / 8: index 0 gives 0, index 1 gives 989,
// stored as 0xDD. A shorter content is a prefix of a longer one, so only the length tells the two
// apart.
std::string BinaryContent(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919u) >> 3);
  return content;
}

// Comparing the result before and after a call tells whether the file was replaced by another one
// under the same name. A failed stat gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Names in the folder other than the given ones (leftover temporary files).
int OtherEntries(const std::string& folder, std::initializer_list<std::string> known) {
  int count = 0;
  // The iterator does not descend, so a subfolder counts as a single entry under its own name.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bool listed = false;
    for (const std::string& name : known) listed = listed || entry.path().filename() == name;
    if (!listed) ++count;
  }
  return count;
}

// The folder keeps its final separator and the extension loses its dot. Both slashes separate,
// whichever comes last. In "/a.b/c" the dot is the fourth character from the end, yet it belongs
// to the folder, so the extension may only be looked for in the part after the last separator.
TEST(SplitPath, SplitsFolderNameAndThreeLetterExtension) {
  struct Case {
    const char *path, *folder, *name, *extension;
  } cases[] = {
      {"C:\\a\\b.wav", "C:\\a\\", "b", "wav"},
      {"C:\\a\\readme", "C:\\a\\", "readme", ""},
      {"x.w", "", "x.w", ""},  // shorter than four characters: no extension
      {"/home/u/song.kvp", "/home/u/", "song", "kvp"},
      {"/home/u/", "/home/u/", "", ""},
      {"dir/sub\\mixed.kdi", "dir/sub\\", "mixed", "kdi"},
      {"/a.b/c", "/a.b/", "c", ""},
      {"take.flac", "", "take.flac", ""},  // only three-letter extensions split
      {".wav", "", "", "wav"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    char folder[kPathMax], name[kPathMax], extension[8];
    ASSERT_TRUE(COSystem::SplitPath(c.path, folder, sizeof(folder), name, sizeof(name), extension, sizeof(extension)))
        << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
}

TEST(SplitPath, RefusesOutputsThatDoNotFitAndNullArguments) {
  // The sizes include the terminating zero: "/long/folder/" needs 14 bytes and gets 8, while
  // "seven77" fills its 8 bytes exactly. When one part does not fit, the call empties the other
  // outputs too, so no half-split path is left behind.
  char folder[8], name[8], extension[4];
  EXPECT_FALSE(COSystem::SplitPath("/long/folder/x.wav", folder, sizeof(folder), name, sizeof(name), extension,
                                   sizeof(extension)));
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(extension, "");
  EXPECT_FALSE(COSystem::SplitPath("/a/verylongname.wav", folder, sizeof(folder), name, sizeof(name), extension,
                                   sizeof(extension)));
  EXPECT_TRUE(
      COSystem::SplitPath("/a/seven77.wav", folder, sizeof(folder), name, sizeof(name), extension, sizeof(extension)));
  EXPECT_STREQ(name, "seven77");

  // Null arguments are refused before anything is written, unlike a part that is too long, which
  // clears the outputs.
  std::strcpy(folder, "keep");
  EXPECT_FALSE(COSystem::SplitPath(nullptr, folder, sizeof(folder), name, sizeof(name), extension, sizeof(extension)));
  EXPECT_FALSE(COSystem::SplitPath("/a/b.wav", folder, sizeof(folder), nullptr, 0, extension, sizeof(extension)));
  EXPECT_STREQ(folder, "keep");
}

TEST(GetFileName, TakesThePartAfterTheLastSeparator) {
  struct Case {
    const char *path, *name;
  } cases[] = {
      {"C:\\a\\b.wav", "b.wav"},
      {"name.kdi", "name.kdi"},
      {"/x/y/z.fxp", "z.fxp"},
      {"a/b\\c", "c"},
      {"/x/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[kPathMax];
    EXPECT_STREQ(COSystem::GetFileName(c.path, out, sizeof(out)), c.name) << c.path;
    EXPECT_STREQ(out, c.name) << c.path;
  }
}

TEST(GetFileName, HonoursTheOutputSize) {
  // Four characters and the terminator fill the buffer. "longer" would need 7 bytes and gives an
  // empty text rather than a shortened name, which could be mistaken for another file.
  char out[5];
  EXPECT_STREQ(COSystem::GetFileName("/x/long", out, sizeof(out)), "long");
  EXPECT_STREQ(COSystem::GetFileName("/x/longer", out, sizeof(out)), "");
  EXPECT_STREQ(out, "");
  // With a null path or a null buffer the returned pointer is still a readable empty string, and
  // the buffer is not touched.
  std::strcpy(out, "keep");
  EXPECT_STREQ(COSystem::GetFileName(nullptr, out, sizeof(out)), "");
  EXPECT_STREQ(out, "keep");
  EXPECT_STREQ(COSystem::GetFileName("/x/y", nullptr, 10), "");
}

TEST(CopyFile, CopiesTheBytesAndReplacesALongerTarget) {
  CTempFolder temp;
  const std::string content = BinaryContent(40000);  // several blocks, with zero bytes
  WriteTextFile(temp.Path("source.wav"), content);
  // The old target is 50000 bytes longer than the source, so a copy that failed to cut it off
  // would leave a tail, and the comparison would fail.
  WriteTextFile(temp.Path("target.wav"), BinaryContent(90000));
  EXPECT_TRUE(COSystem::CopyFile(temp.Path("target.wav").c_str(), temp.Path("source.wav").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("target.wav")), content);
  EXPECT_TRUE(COSystem::CopyFile(temp.Path("new.wav").c_str(), temp.Path("source.wav").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("new.wav")), content);
  // An empty source is a valid one: the copy succeeds and empties the target.
  WriteTextFile(temp.Path("empty"), "");
  EXPECT_TRUE(COSystem::CopyFile(temp.Path("new.wav").c_str(), temp.Path("empty").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("new.wav")), "");
  EXPECT_EQ(OtherEntries(temp.Path(), {"source.wav", "target.wav", "new.wav", "empty"}), 0);
}

TEST(CopyFile, OntoItselfSucceedsAndLeavesTheFileUntouched) {
  CTempFolder temp;
  std::filesystem::create_directory(temp.Path("dir"));
  std::filesystem::create_directory_symlink(temp.Path("dir"), temp.Path("link"));
  const std::string file = temp.Path("dir/f.wav");
  const std::string content = BinaryContent(5000);
  WriteTextFile(file, content);
  // Cleaning up the path text or following symbolic links cannot reveal that a hard link names the
  // same file; the identity of the file itself has to be compared.
  std::filesystem::create_hard_link(file, temp.Path("dir/hard.wav"));
  const ino_t inode = InodeOf(file);

  const std::string spellings[] = {
      file,                           // the same text
      temp.Path("dir/./f.wav"),       // another spelling
      temp.Path("dir//f.wav"),        //
      temp.Path("dir/../dir/f.wav"),  //
      temp.Path("link/f.wav"),        // through a linked folder
      temp.Path("dir/hard.wav"),      // a second name of the same file
  };
  // Both directions are tried, since either argument may be the unusual spelling. Opening the
  // target for writing before noticing that it is the source would empty the only copy.
  for (const std::string& other : spellings) {
    EXPECT_TRUE(COSystem::CopyFile(other.c_str(), file.c_str())) << other;
    EXPECT_TRUE(COSystem::CopyFile(file.c_str(), other.c_str())) << other;
    EXPECT_EQ(ReadTextFile(file), content) << other;
    EXPECT_EQ(InodeOf(file), inode) << other;  // not even replaced
  }
  EXPECT_EQ(OtherEntries(temp.Path("dir"), {"f.wav", "hard.wav"}), 0);
}

TEST(CopyFile, NamesDifferingInCaseAreDifferentFiles) {
  CTempFolder temp;
  // This needs a file system that distinguishes case; elsewhere the second write would overwrite
  // the first file.
  WriteTextFile(temp.Path("a.wav"), "lower");
  WriteTextFile(temp.Path("A.wav"), "upper");
  EXPECT_TRUE(COSystem::CopyFile(temp.Path("A.wav").c_str(), temp.Path("a.wav").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("A.wav")), "lower");
}

TEST(CopyFile, FailuresLeaveTheTargetAsItWas) {
  CTempFolder temp;
  WriteTextFile(temp.Path("target.wav"), "old target");
  std::filesystem::create_directory(temp.Path("folder"));
  // Missing source, a folder as source, a folder as target, a missing target folder.
  EXPECT_FALSE(COSystem::CopyFile(temp.Path("target.wav").c_str(), temp.Path("missing.wav").c_str()));
  EXPECT_FALSE(COSystem::CopyFile(temp.Path("target.wav").c_str(), temp.Path("folder").c_str()));
  EXPECT_FALSE(COSystem::CopyFile(temp.Path("folder").c_str(), temp.Path("target.wav").c_str()));
  EXPECT_FALSE(COSystem::CopyFile(temp.Path("nowhere/x.wav").c_str(), temp.Path("target.wav").c_str()));
  EXPECT_FALSE(COSystem::CopyFile(nullptr, temp.Path("target.wav").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("target.wav")), "old target");
  EXPECT_EQ(OtherEntries(temp.Path(), {"target.wav", "folder"}), 0);
}

TEST(CopyFile, AFailedWriteLeavesNoPartialTarget) {
  CTempFolder temp;
  const std::string content = BinaryContent(100000);
  WriteTextFile(temp.Path("source.wav"), content);
  WriteTextFile(temp.Path("old.wav"), "previous contents");

  // Writes beyond 16 KiB fail (as on a full disk) while the limit is set.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write call fails with an error that CopyFile can report.
  void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, so the process can raise it again without special rights. The
  // source has 100000 bytes, so the failure comes after part of the data could be written.
  limited.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool copiedNew = COSystem::CopyFile(temp.Path("new.wav").c_str(), temp.Path("source.wav").c_str());
  const bool copiedOld = COSystem::CopyFile(temp.Path("old.wav").c_str(), temp.Path("source.wav").c_str());
  // The limit holds for the whole process, so it is lifted before the results are checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(copiedNew);
  EXPECT_FALSE(copiedOld);
  EXPECT_FALSE(std::filesystem::exists(temp.Path("new.wav")));
  EXPECT_EQ(ReadTextFile(temp.Path("old.wav")), "previous contents");
  EXPECT_EQ(OtherEntries(temp.Path(), {"source.wav", "old.wav"}), 0);
}

TEST(CopyFile, KeepsTheTargetsPermissionsAndWritesThroughALink) {
  CTempFolder temp;
  WriteTextFile(temp.Path("source"), "new");
  WriteTextFile(temp.Path("real"), "old");
  chmod(temp.Path("real").c_str(), 0640);
  // Renaming a finished copy over the link itself would turn the link into an ordinary file and
  // leave "real" with its old text. The link must be resolved first, and mode 0640 carried over to
  // whatever ends up there.
  std::filesystem::create_symlink(temp.Path("real"), temp.Path("link"));
  EXPECT_TRUE(COSystem::CopyFile(temp.Path("link").c_str(), temp.Path("source").c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("link")));
  EXPECT_EQ(ReadTextFile(temp.Path("real")), "new");
  struct stat info {};
  ASSERT_EQ(stat(temp.Path("real").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(CopyFile, LeavesAWriteProtectedTargetAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "the administrator may write every file";
  CTempFolder temp;
  WriteTextFile(temp.Path("source"), "new");
  WriteTextFile(temp.Path("protected"), "old");
  chmod(temp.Path("protected").c_str(), 0444);
  // Renaming a new file over an old one needs write permission for the folder, not for the file. A
  // read-only target is therefore not protected by the rename itself and has to be refused
  // separately.
  EXPECT_FALSE(COSystem::CopyFile(temp.Path("protected").c_str(), temp.Path("source").c_str()));
  EXPECT_EQ(ReadTextFile(temp.Path("protected")), "old");
}

TEST(MakeDirectory, CreatesOneFolder) {
  CTempFolder temp;
  // The result follows mkdir, 0 for success and -1 for failure, so it must not be tested like the
  // bool results of the other calls.
  EXPECT_EQ(COSystem::MakeDirectory(temp.Path("new").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path("new")));
  EXPECT_EQ(COSystem::MakeDirectory(temp.Path("new").c_str()), -1);  // exists already
  EXPECT_EQ(COSystem::MakeDirectory(temp.Path("a/b").c_str()), -1);  // one level only
  EXPECT_EQ(COSystem::MakeDirectory(nullptr), -1);
}

TEST(MakeDataPath, JoinsTheDataFolderAndTheName) {
  const std::string saved = gGlobalData.InstallPath;
  std::strcpy(gGlobalData.InstallPath, "/opt/kivo/data/");
  COSystem system;
  // The backslash in the name becomes a slash. InstallPath already ends in one, and the name is
  // joined directly behind it.
  EXPECT_STREQ(system.MakeDataPath("Bank\\KDBank001.kdb"), "/opt/kivo/data/Bank/KDBank001.kdb");
  EXPECT_STREQ(system.MakeDataPath("KIVO.gui"), "/opt/kivo/data/KIVO.gui");
  std::strcpy(gGlobalData.InstallPath, saved.c_str());
}

// The factory data folder and the user's data folder of one test, put back
// at its end.
class UserFilesTest : public ::testing::Test {
 protected:
  // The arrays are saved whole before they are overwritten. Both new paths end in a slash, as the
  // joining needs. Only the names are set here; each test makes the folders it wants, and some
  // rely on their absence.
  UserFilesTest() {
    std::memcpy(SavedInstall, gGlobalData.InstallPath, sizeof(SavedInstall));
    std::memcpy(SavedUser, gGlobalData.UserPath, sizeof(SavedUser));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Temp.Path("factory").c_str());
    std::snprintf(gGlobalData.UserPath, sizeof(gGlobalData.UserPath), "%s/", Temp.Path("home/kivo").c_str());
  }
  ~UserFilesTest() override {
    std::memcpy(gGlobalData.InstallPath, SavedInstall, sizeof(SavedInstall));
    std::memcpy(gGlobalData.UserPath, SavedUser, sizeof(SavedUser));
  }
  CTempFolder Temp;
  char SavedInstall[sizeof(gGlobalData.InstallPath)];
  char SavedUser[sizeof(gGlobalData.UserPath)];
};

TEST_F(UserFilesTest, AUsersFileIsFoundBeforeTheFactoryFile) {
  std::filesystem::create_directories(Temp.Path("factory/Bank"));
  std::filesystem::create_directories(Temp.Path("home/kivo/Tuning/part1.scl"));  // a folder, not a file
  WriteTextFile(Temp.Path("factory/Bank/KDBank001.kdb"), "factory");
  WriteTextFile(Temp.Path("factory/KDMIDI.kdm"), "factory");
  COSystem system;
  EXPECT_EQ(std::string(system.FindDataFile("Bank/KDBank001.kdb")), Temp.Path("factory/Bank/KDBank001.kdb"));
  // The user's entry of this name is a folder, so it is passed over. The factory path comes back
  // although no such file exists there: a returned path is no proof that the file can be opened.
  EXPECT_EQ(std::string(system.FindDataFile("Tuning/part1.scl")), Temp.Path("factory/Tuning/part1.scl"));
  std::filesystem::create_directories(Temp.Path("home/kivo/Bank"));
  WriteTextFile(Temp.Path("home/kivo/Bank/KDBank001.kdb"), "mine");
  EXPECT_EQ(std::string(system.FindDataFile("Bank/KDBank001.kdb")), Temp.Path("home/kivo/Bank/KDBank001.kdb"));
  EXPECT_EQ(std::string(system.FindDataFile("KDMIDI.kdm")), Temp.Path("factory/KDMIDI.kdm"));
  EXPECT_EQ(std::string(system.MakeUserPath("KDMIDI.kdm")), Temp.Path("home/kivo/KDMIDI.kdm"));
  // Without a user folder only the factory data is read, and nothing names a place to write.
  gGlobalData.UserPath[0] = 0;
  EXPECT_EQ(std::string(system.FindDataFile("Bank/KDBank001.kdb")), Temp.Path("factory/Bank/KDBank001.kdb"));
  EXPECT_STREQ(system.MakeUserPath("KDMIDI.kdm"), "");
}

// MakeUserFolders takes the path of a file and makes the folders leading to it, not the last part.
// The cases share one tree and run in order: the first already makes home/kivo, so the third finds
// it there and still reports true. "home/kivo-other" begins with the same letters as the user
// folder, so the comparison has to include the separator.
TEST_F(UserFilesTest, OnlyTheUsersOwnFoldersAreMadeOnFirstUse) {
  struct Case {
    std::string path;
    bool made;
    std::string folder;
  } cases[] = {
      {Temp.Path("home/kivo/Project/record.wav"), true, Temp.Path("home/kivo/Project")},
      {Temp.Path("home/kivo/Samples/Strings_s/a.wav"), true, Temp.Path("home/kivo/Samples/Strings_s")},
      {Temp.Path("home/kivo/KDMIDI.kdm"), true, Temp.Path("home/kivo")},
      {Temp.Path("factory/Project/record.wav"), false, Temp.Path("factory")},  // the factory data is never written
      {Temp.Path("home/kivo-other/x.kvp"), false, Temp.Path("home/kivo-other")},  // beside, not inside
      {Temp.Path("music/take.wav"), false, Temp.Path("music")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(COSystem::MakeUserFolders(c.path.c_str()), c.made) << c.path;
    EXPECT_EQ(std::filesystem::is_directory(c.folder), c.made) << c.path;
  }
  // The made folders are the user's alone.
  EXPECT_EQ(std::filesystem::status(Temp.Path("home/kivo/Project")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // An existing folder anywhere is reported as there; a file in the way is not a folder.
  EXPECT_TRUE(COSystem::MakeUserFolders((Temp.Path() + "/x.kvp").c_str()));
  WriteTextFile(Temp.Path("home/kivo/Bank"), "a file");
  EXPECT_FALSE(COSystem::MakeUserFolders(Temp.Path("home/kivo/Bank/KDBank001.kdb").c_str()));
  EXPECT_FALSE(COSystem::MakeUserFolders("relative.kvp"));
  EXPECT_FALSE(COSystem::MakeUserFolders(nullptr));
}

TEST(SetFpuControl, HoldsTheRenderModeUntilTheObjectEnds) {
  const uint32_t before = _mm_getcsr();
  // Bits 0x6000 of MXCSR select the rounding. Setting both gives a mode unlike the render mode, so
  // a missing restore shows up: 0x1F80, for example, becomes 0x7F80.
  const uint32_t custom = (before & ~0x6000u) | 0x6000u;  // round toward zero
  _mm_setcsr(custom);
  { COSystem untouched; }
  EXPECT_EQ(_mm_getcsr(), custom);  // no SetFpuControl: nothing to restore
  {
    COSystem system;
    system.SetFpuControl();
    const uint32_t mode = _mm_getcsr();
    EXPECT_EQ(mode & 0x6000u, 0u);       // round to nearest
    EXPECT_EQ(mode & 0x1F80u, 0x1F80u);  // every exception masked
    EXPECT_EQ(mode & 0x8040u, 0x8040u);  // flush-to-zero, denormals-are-zero
    // Saving again here would store the render mode as the one to restore, and the caller's
    // rounding would be lost when the object ends.
    system.SetFpuControl();              // a second call keeps the first saved mode
  }
  EXPECT_EQ(_mm_getcsr(), custom);
  // The register belongs to the thread, so later tests would otherwise run with rounding toward
  // zero.
  _mm_setcsr(before);
}
}  // namespace
