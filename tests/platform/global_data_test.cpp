/*
 * Checks how CGlobalData finds its folders and keeps its settings. The constructor works out the
 * folders from the environment and reads the settings file, Save writes the file, and the
 * destructor writes it back as well. The tests therefore set the environment and the file first,
 * then build an object, and mind when it is destroyed, because its write-back can change what the
 * next object reads. The fixture points the settings, data and user folders into a temporary
 * folder, so the real ones stay untouched.
 */
#include "platform/global_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_file.h"
#include "platform/os_system.h"
#include "platform/settings_store.h"
#include "platform/temp_folder.h"

namespace {
// The twelve user settings, then the render threads.
const char* const kValueNames[13] = {"ProjectPath",   "WavefilePath",   "SamplePath",    "MIDIDeviceIn",
                                     "MIDIDeviceOut", "SoundDeviceOut", "DirectXDelay",  "UIColorEffect",
                                     "UIBackground",  "MIDIOutOffset",  "KnobAnimation", "ParameterLabel",
                                     "RenderThreads"};

// Sets the three folder variables for the length of a test. The folders themselves are not
// created, so a test can tell what the code makes on its own.
class GlobalDataTest : public ::testing::Test {
 protected:
  GlobalDataTest()
      : ConfigEnv("XDG_CONFIG_HOME", Temp.Path("config")),
        DataEnv("KIVO_DATA_DIR", Temp.Path("data")),
        UserEnv("XDG_DATA_HOME", Temp.Path("user")) {}

  std::string SettingsFile() const { return Temp.Path("config") + "/kivo/settings.ini"; }
  // The user's data folder.
  std::string User() const { return Temp.Path("user") + "/kivo/"; }

  // Writes a settings file whose section holds the given lines.
  void WriteSettings(const std::string& lines) {
    // The folder has to exist before the file can be written, and a fresh temporary folder does
    // not have it.
    std::filesystem::create_directories(Temp.Path("config") + "/kivo");
    WriteTextFile(SettingsFile(), std::string("[") + CGlobalData::kSettingsKey + "]\n" + lines);
  }

  // Temp comes first because the three variables are built from its paths, and it is destroyed
  // last, after they have been put back.
  CTempFolder Temp;
  CScopedEnv ConfigEnv;
  CScopedEnv DataEnv;
  CScopedEnv UserEnv;
};

TEST_F(GlobalDataTest, MissingSettingsFileGivesEveryDefault) {
  auto data = std::make_unique<CGlobalData>();
  const std::string install = Temp.Path("data") + "/";
  EXPECT_EQ(data->MIDIOutOffset, 800);
  EXPECT_EQ(std::string(data->InstallPath), install);
  // The user's folders, made only when a file goes there.
  EXPECT_EQ(std::string(data->UserPath), User());
  EXPECT_EQ(std::string(data->ProjectPath), User() + "Project");
  EXPECT_EQ(std::string(data->WavefilePath), User() + "Project");
  EXPECT_EQ(std::string(data->SamplePath), User() + "Samples");
  // Building the object works out the user's folders without creating them.
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("user")));
  EXPECT_STREQ(data->MIDIDeviceIn, "");
  EXPECT_STREQ(data->MIDIDeviceOut, "");
  EXPECT_STREQ(data->SoundDeviceOut, "");
  EXPECT_EQ(data->DirectXDelay, 0);
  EXPECT_EQ(data->UIColorEffect, 0);
  EXPECT_EQ(data->UIBackground, 0);
  EXPECT_TRUE(data->KnobAnimation);
  EXPECT_FALSE(data->ParameterLabel);
  // The object is still alive, so its destructor has not written the file yet and Load has nothing
  // to read.
  EXPECT_FALSE(data->Load());  // nothing was read
}

TEST_F(GlobalDataTest, UnloadWithNoFileWritesEveryValue) {
  ASSERT_FALSE(std::filesystem::exists(SettingsFile()));
  // Building and destroying at once is enough: the constructor finds no file and takes the
  // defaults, and the destructor writes them.
  delete new CGlobalData();
  ASSERT_TRUE(std::filesystem::exists(SettingsFile()));

  const std::string text = ReadTextFile(SettingsFile());
  int valueLines = 0;
  // Counting "=" counts the value lines as long as no value contains that sign itself.
  for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) ++valueLines;
  EXPECT_EQ(valueLines, 13) << text;

  // The file is read through the store and not through another CGlobalData, which would fill a
  // missing value with its default and hide the gap.
  CSettingsStore store;
  ASSERT_TRUE(store.Load(SettingsFile().c_str()));
  // 600 places are more than the longest stored text, 511 characters and the terminator.
  char value[600];
  for (const char* name : kValueNames)
    EXPECT_TRUE(store.QueryString(CGlobalData::kSettingsKey, name, value, sizeof(value))) << name;
  struct Expected {
    const char* name;
    std::string value;
  } expected[] = {{"ProjectPath", User() + "Project"},
                  {"WavefilePath", User() + "Project"},
                  {"SamplePath", User() + "Samples"},
                  {"MIDIDeviceIn", ""},
                  {"MIDIDeviceOut", ""},
                  {"SoundDeviceOut", ""},
                  {"DirectXDelay", "0"},
                  {"UIColorEffect", "0"},
                  {"UIBackground", "0"},
                  {"MIDIOutOffset", "800"},
                  {"KnobAnimation", "1"},
                  {"ParameterLabel", "0"},
                  {"RenderThreads", "1"}};
  for (const Expected& e : expected) {
    ASSERT_TRUE(store.QueryString(CGlobalData::kSettingsKey, e.name, value, sizeof(value)));
    EXPECT_EQ(std::string(value), e.value) << e.name;
  }
  // The values appear in their fixed order.
  size_t last = 0;
  // Each name has to be found further on than the one before. The first has to lie past position
  // 0, as the section line stands above it.
  for (const char* name : kValueNames) {
    const size_t at = text.find(std::string(name) + "=");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

TEST_F(GlobalDataTest, KnobAnimationFollowsTheStoredNumber) {
  // A readable number other than 0 turns the animation on, negative ones included. 0x0 is read as
  // a hexadecimal zero and turns it off.
  struct Case {
    const char* line;
    bool animate;
  } cases[] = {
      {"KnobAnimation=0\n", false},   {"KnobAnimation=1\n", true},    {"KnobAnimation=7\n", true},
      {"KnobAnimation=-1\n", true},   {"KnobAnimation=0x0\n", false}, {"", true},  // missing: on
      {"KnobAnimation=off\n", true},                                               // unreadable: default
      {"knobanimation = 0\n", false},  // names compare without case, blanks around "=" allowed
  };
  // The file is written afresh for each row, because the object of the row before has written its
  // own settings back when it was destroyed.
  for (const Case& c : cases) {
    WriteSettings(c.line);
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(data->KnobAnimation, c.animate) << c.line;
  }
}

TEST_F(GlobalDataTest, StoredValuesAreReadIntoTheirFields) {
  // No stored value equals its default, so a field that was not read shows up. KnobAnimation is
  // left out, as it has its own test.
  WriteSettings(
      "ProjectPath=/music/projects\n"
      "WavefilePath=/music/waves\n"
      "SamplePath=/music/samples\n"
      "MIDIDeviceIn=USB Keys\n"
      "MIDIDeviceOut=Thru\n"
      "SoundDeviceOut=Card 1\n"
      "DirectXDelay=120\n"
      "UIColorEffect=3\n"
      "UIBackground=2\n"
      "MIDIOutOffset=4294967295\n"
      "ParameterLabel=5\n"
      "RenderThreads=0\n");
  auto data = std::make_unique<CGlobalData>();
  EXPECT_STREQ(data->ProjectPath, "/music/projects");
  EXPECT_STREQ(data->WavefilePath, "/music/waves");
  EXPECT_STREQ(data->SamplePath, "/music/samples");
  EXPECT_STREQ(data->MIDIDeviceIn, "USB Keys");
  EXPECT_STREQ(data->MIDIDeviceOut, "Thru");
  EXPECT_STREQ(data->SoundDeviceOut, "Card 1");
  EXPECT_EQ(data->DirectXDelay, 120);
  EXPECT_EQ(data->UIColorEffect, 3);
  EXPECT_EQ(data->UIBackground, 2);
  EXPECT_EQ(data->MIDIOutOffset, -1);  // a 32-bit word taken as stored
  // As with KnobAnimation, a number other than 0 means true, here 5.
  EXPECT_TRUE(data->ParameterLabel);
  EXPECT_EQ(data->RenderThreads, 0);  // one per core
}

TEST_F(GlobalDataTest, UnreadableNumbersKeepTheirDefaults) {
  // One bad form after another: letters after the digits, nothing at all, 99999999999 above the
  // largest 32-bit number 4294967295, -3000000000 below the smallest -2147483648, a hexadecimal
  // number of 33 bits, and a fraction. None is cut or rounded to something usable; the default
  // stays.
  for (const char* value : {"12abc", "", "99999999999", "-3000000000", "0x1FFFFFFFF", "1.5"}) {
    WriteSettings(std::string("MIDIOutOffset=") + value + "\n");
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(data->MIDIOutOffset, 800) << value;
  }
}

TEST_F(GlobalDataTest, OverLongTextValuesAreRejected) {
  // The longest text that fits and one character more, for a path field of 512 places and a name
  // field of 64, terminator included.
  const std::string path511 = "/" + std::string(510, 'p');
  const std::string path512 = "/" + std::string(511, 'p');
  const std::string name63(63, 'd');
  const std::string name64(64, 'd');

  // Each limit is tried from both sides. A text that is too long is dropped whole and the default
  // stays, since a cut path would name a different folder.
  WriteSettings("ProjectPath=" + path512 + "\nSamplePath=" + path511 + "\nMIDIDeviceIn=" + name64 +
                "\nMIDIDeviceOut=" + name63 + "\n");
  auto data = std::make_unique<CGlobalData>();
  EXPECT_EQ(std::string(data->ProjectPath), User() + "Project");  // 512 characters do not fit
  EXPECT_EQ(std::string(data->SamplePath), path511);               // 511 characters do
  EXPECT_STREQ(data->MIDIDeviceIn, "");
  EXPECT_EQ(std::string(data->MIDIDeviceOut), name63);
}

TEST_F(GlobalDataTest, SaveAndLoadGiveBackTheSettingsAndKeepOtherLines) {
  WriteSettings("; written by hand\nUnknownValue=keep me\n");
  {
    // The block closes the stream, so the added section is on disk before the object below reads
    // the file.
    std::ofstream out(SettingsFile(), std::ios::app);
    out << "\n[Another Program]\nName=other\n";
  }
  auto data = std::make_unique<CGlobalData>();
  std::strcpy(data->ProjectPath, "/home/u/My Projects ");  // trailing blank survives
  // Leading and trailing blanks and quote marks are the texts a plain "name=value" line would
  // lose, so they have to be protected on writing and restored on reading.
  std::strcpy(data->SamplePath, " /lead/blank");
  std::strcpy(data->MIDIDeviceOut, "\"quoted\" out");
  data->UIColorEffect = 5;
  data->UIBackground = -2;
  data->MIDIOutOffset = 1200;
  data->DirectXDelay = 40;
  data->KnobAnimation = false;
  data->ParameterLabel = true;
  // Saves explicitly while the object is alive, so the second object reads this result and does
  // not depend on the destructor.
  ASSERT_TRUE(data->Save());

  auto again = std::make_unique<CGlobalData>();
  EXPECT_STREQ(again->ProjectPath, "/home/u/My Projects ");
  EXPECT_STREQ(again->SamplePath, " /lead/blank");
  EXPECT_STREQ(again->MIDIDeviceOut, "\"quoted\" out");
  EXPECT_EQ(again->UIColorEffect, 5);
  EXPECT_EQ(again->UIBackground, -2);
  EXPECT_EQ(again->MIDIOutOffset, 1200);
  EXPECT_EQ(again->DirectXDelay, 40);
  EXPECT_FALSE(again->KnobAnimation);
  EXPECT_TRUE(again->ParameterLabel);

  // Both objects are still alive, so this is the file as Save left it. Save has to merge its
  // values into the existing text, not replace it.
  const std::string text = ReadTextFile(SettingsFile());
  EXPECT_NE(text.find("; written by hand"), std::string::npos);
  EXPECT_NE(text.find("UnknownValue=keep me"), std::string::npos);
  EXPECT_NE(text.find("[Another Program]\nName=other"), std::string::npos);
}

TEST_F(GlobalDataTest, SaveReadsFieldsOnlyWithinTheirSize) {
  auto data = std::make_unique<CGlobalData>();
  // The field is filled to its last byte, so code that looked for a terminator would read on into
  // whatever follows it.
  std::memset(data->MIDIDeviceIn, 'x', sizeof(data->MIDIDeviceIn));  // no terminator
  std::memset(data->ProjectPath, 'y', sizeof(data->ProjectPath));
  ASSERT_TRUE(data->Save());
  auto again = std::make_unique<CGlobalData>();
  // One place of each field is kept for the terminator: 64 bytes give 63 characters and 512 give
  // 511.
  EXPECT_EQ(std::string(again->MIDIDeviceIn), std::string(63, 'x'));
  EXPECT_EQ(std::string(again->ProjectPath), std::string(511, 'y'));
}

TEST_F(GlobalDataTest, SaveFailsCleanlyWhereNoFolderCanBeMade) {
  WriteTextFile(Temp.Path("plain"), "a file, not a folder");
  // A folder cannot be made below a plain file, so creating the settings folder fails. The
  // variable is declared before the object and so outlives it, which means the destructor's own
  // save meets the same failure.
  CScopedEnv config("XDG_CONFIG_HOME", Temp.Path("plain") + "/config");
  auto data = std::make_unique<CGlobalData>();
  EXPECT_FALSE(data->Save());
}

TEST_F(GlobalDataTest, SettingsFileFollowsTheConfigFolder) {
  // The fallback rows use HOME, which is pointed into the temporary folder to keep them away from
  // the real home.
  CScopedEnv home("HOME", Temp.Path("home"));
  char path[kPathMax];
  // config is the value of XDG_CONFIG_HOME, and nullopt stands for the variable not being set at
  // all. Unset, empty and relative values end in the same fallback, and a slash at the end is not
  // doubled.
  struct Case {
    std::optional<std::string> config;
    std::string want;
  } cases[] = {
      {Temp.Path("cfg"), Temp.Path("cfg") + "/kivo/settings.ini"},
      {Temp.Path("cfg") + "/", Temp.Path("cfg") + "/kivo/settings.ini"},
      {std::nullopt, Temp.Path("home") + "/.config/kivo/settings.ini"},
      {std::string(""), Temp.Path("home") + "/.config/kivo/settings.ini"},
      {std::string("relative/cfg"), Temp.Path("home") + "/.config/kivo/settings.ini"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    CScopedEnv config("XDG_CONFIG_HOME", c.config);
    ASSERT_TRUE(CGlobalData::GetSettingsFilePath(path, sizeof(path)));
    EXPECT_EQ(std::string(path), c.want);
  }
  CScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(CGlobalData::GetSettingsFilePath(path, sizeof(path)));
  // The object must come up with its defaults even without a settings path, and Save then reports
  // false.
  auto data = std::make_unique<CGlobalData>();  // no place for settings: defaults, no crash
  EXPECT_TRUE(data->KnobAnimation);
  EXPECT_FALSE(data->Save());
}

TEST_F(GlobalDataTest, DataFolderEndsInASlash) {
  {
    // A slash already given must not be doubled: the result is the same as without it.
    CScopedEnv dataDir("KIVO_DATA_DIR", Temp.Path("data") + "/");
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(std::string(data->InstallPath), Temp.Path("data") + "/");
  }
  std::filesystem::remove(SettingsFile());  // written back by the object above
  {
    // A relative folder is taken from the current folder at load time.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the check below.
    std::filesystem::current_path(Temp.Path());
    CScopedEnv dataDir("KIVO_DATA_DIR", "data");
    auto data = std::make_unique<CGlobalData>();
    data->Save();
    std::filesystem::current_path(previous);
    // The folder is stored as an absolute path, so it stays right after the current folder has
    // changed.
    EXPECT_EQ(std::string(data->InstallPath), Temp.Path("data") + "/");
  }
  std::filesystem::remove(SettingsFile());
  // Without $KIVO_DATA_DIR: the "data" folder beside the program.
  CScopedEnv noDataDir("KIVO_DATA_DIR", std::nullopt);
  char program[PATH_MAX];
  // readlink writes no terminator, so one place is held back for the zero added below.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  ASSERT_GT(length, 0);
  program[length] = 0;
  std::string beside(program);
  // Keeps the program's path up to and including the last slash and adds the folder: "/x/bin/test"
  // gives "/x/bin/data/".
  beside = beside.substr(0, beside.rfind('/') + 1) + "data/";
  auto data = std::make_unique<CGlobalData>();
  EXPECT_EQ(std::string(data->InstallPath), beside);
}

TEST_F(GlobalDataTest, OverLongDataFolderCompositionsFailCleanly) {
  // 505 characters: the folder and its "/" fit, InstallPath + "Manual.pdf"
  // does not; the user's folder + "kivo/" fits, + "Project" does not.
  const std::string longFolder = "/" + std::string(504, 'a');
  {
    CScopedEnv dataDir("KIVO_DATA_DIR", longFolder);
    CScopedEnv userDir("XDG_DATA_HOME", longFolder);
    // The sums for a field of 511 characters: 505 and "/" are 506, and "Manual.pdf" would make
    // 516. The user's folder is 505 and "/kivo/", exactly 511, so "Project" has no room left.
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(std::string(data->InstallPath), longFolder + "/");
    EXPECT_EQ(std::string(data->UserPath), longFolder + "/kivo/");
    // A folder that does not fit becomes empty rather than cut, and the settings built on it do
    // too.
    EXPECT_STREQ(data->ProjectPath, "");
    EXPECT_STREQ(data->WavefilePath, "");
    EXPECT_STREQ(data->SamplePath, "");

    // COSystem and OSFile take the data folder from gGlobalData, not from the local object, so the
    // long folder has to be copied there. The old text is kept to be put back at the end of the
    // block.
    const std::string saved = gGlobalData.InstallPath;
    std::strcpy(gGlobalData.InstallPath, data->InstallPath);
    COSystem system;
    EXPECT_STREQ(system.MakeDataPath("Manual.pdf"), "");
    OSFile file;
    EXPECT_FALSE(file.OpenDataFile("Manual.pdf", "rb"));
    std::strcpy(gGlobalData.InstallPath, saved.c_str());
  }
  // 511 characters: the trailing "/" would not fit, so the variable is unusable
  // and the data folder beside the program is used.
  CScopedEnv dataDir("KIVO_DATA_DIR", "/" + std::string(510, 'b'));
  auto data = std::make_unique<CGlobalData>();
  const std::string install = data->InstallPath;
  EXPECT_LT(install.size(), 511u);
  // Without this check, size() - 6 would wrap around for a shorter text, as the size is unsigned.
  ASSERT_GE(install.size(), 6u);
  EXPECT_EQ(install.substr(install.size() - 6), "/data/");
}
TEST_F(GlobalDataTest, UserFolderFollowsTheDataHome) {
  // The fallback rows go through HOME, here a folder inside the temporary one.
  CScopedEnv home("HOME", Temp.Path("home"));
  char path[kPathMax];
  struct Case {
    std::optional<std::string> dataHome;
    std::string want;
  } cases[] = {
      {Temp.Path("share"), Temp.Path("share") + "/kivo/"},
      {Temp.Path("share") + "/", Temp.Path("share") + "/kivo/"},
      {std::nullopt, Temp.Path("home") + "/.local/share/kivo/"},
      {std::string(""), Temp.Path("home") + "/.local/share/kivo/"},
      {std::string("relative/share"), Temp.Path("home") + "/.local/share/kivo/"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    // The static lookup is checked first and then an object, which has to build its project folder
    // on the same result.
    ASSERT_TRUE(CGlobalData::FindUserPath(path, sizeof(path)));
    EXPECT_EQ(std::string(path), c.want);
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(std::string(data->ProjectPath), c.want + "Project");
    // Destroying the object writes the settings file, so this has to come before the file is
    // removed. Otherwise the next row would read this row's ProjectPath instead of working out its
    // own.
    data.reset();
    std::filesystem::remove(SettingsFile());  // written back with the folders above
  }
  // No home at all: no user folders, and nothing falls back into the factory data.
  CScopedEnv noDataHome("XDG_DATA_HOME", std::nullopt);
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(CGlobalData::FindUserPath(path, sizeof(path)));
  // The buffer still holds the folder of the last row, so the failed lookup has to empty it.
  EXPECT_STREQ(path, "");
  auto data = std::make_unique<CGlobalData>();
  EXPECT_STREQ(data->UserPath, "");
  EXPECT_STREQ(data->ProjectPath, "");
  EXPECT_STREQ(data->WavefilePath, "");
  EXPECT_STREQ(data->SamplePath, "");
}

// Earlier versions wrote their defaults, the data folder + "Project" and
// "Samples", into every settings file; those folders are the factory data.
TEST_F(GlobalDataTest, StoredFoldersInsideAFactoryDataFolderGiveWayToTheUsersOwn) {
  const std::string install = Temp.Path("data");
  // Two folders named "data" that differ in one thing: the first gets the layout file that marks a
  // factory data folder, the second stays without it.
  std::filesystem::create_directories(Temp.Path("old/bin/data"));
  WriteTextFile(Temp.Path("old/bin/data/KIVO.gui"), "layout");
  std::filesystem::create_directories(Temp.Path("plain/data"));
  // A stored path that gives way is replaced by the default of its own setting, so
  // "/Samples/Strings" kept as ProjectPath becomes the user's "Project". The comparison has to end
  // at a whole folder name, or "data2" would count as "data".
  struct Case {
    std::string stored;
    std::string want;
  } cases[] = {
      {install + "/Project", User() + "Project"},
      {install + "/Project/", User() + "Project"},
      {install + "/Samples/Strings", User() + "Project"},
      {install, User() + "Project"},
      {Temp.Path("old/bin/data/Project"), User() + "Project"},  // an earlier install, found by its layout file
      {Temp.Path("plain/data/Project"), Temp.Path("plain/data/Project")},  // no layout file: the user's folder
      {install + "2/Project", install + "2/Project"},  // a name that only begins like the data folder
      {"/music/projects", "/music/projects"},
  };
  for (const Case& c : cases) {
    // Writing the file again for each row also removes the path that the previous object wrote
    // back.
    WriteSettings("ProjectPath=" + c.stored + "\n");
    auto data = std::make_unique<CGlobalData>();
    EXPECT_EQ(std::string(data->ProjectPath), c.want) << c.stored;
  }
}

}  // namespace
