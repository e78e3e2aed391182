// The settings object is built before main and writes its file when the test
// program ends. This object, built earlier and destroyed later than every
// object without a set priority, points the settings file at a private
// temporary folder for the whole run and removes it at the end, so no test
// program reads or writes the real home folder's settings or the user's
// files (the user's data folder lies there too). The data folder
// goes to an empty folder beside it: an instance made by a test starts on the
// default program, as with no data installed, unless the test points the
// instance at a data folder of its own (the factory data of the build, say).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class CTestSettingsHome {
 public:
  CTestSettingsHome() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kivo-config-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      Folder = pattern;
      setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
      setenv("XDG_DATA_HOME", (Folder + "/user").c_str(), 1);
      setenv("KIVO_DATA_DIR", (Folder + "/data/").c_str(), 1);
    } else {
      // No temporary folder: a path that cannot be created keeps the home untouched.
      setenv("XDG_CONFIG_HOME", "/proc/kivo-no-settings", 1);
      setenv("XDG_DATA_HOME", "/proc/kivo-no-user-data", 1);
      setenv("KIVO_DATA_DIR", "/proc/kivo-no-data/", 1);
    }
  }
  ~CTestSettingsHome() {
    if (!Folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(Folder, ignored);
    }
  }

 private:
  std::string Folder;
};

__attribute__((init_priority(101))) CTestSettingsHome gTestSettingsHome;
}  // namespace
