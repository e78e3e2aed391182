// Installs the build with `cmake --install` into a temporary prefix, makes
// the installed tree read-only, and uses it as a user whose home is another
// temporary folder: the installed kivo-render plays the demo through the
// installed module and its factory data, and a program placed beside it
// (kivo-user-files-probe) records, saves and reloads a project, a preset and
// a new multisample and asks Help for the manual, which is installed too. Every file must land in the
// user's folders and none in the install. The tests run as root in CI, whom
// no permission stops, so the install is compared file by file before and
// after instead of trusting a refused write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_folder.h"

namespace {
namespace fs = std::filesystem;

// What a file of a tree is: kind, size, permissions and modification time.
struct FileState {
  char Kind;
  uintmax_t Size;
  unsigned Mode;
  int64_t ModifiedNs;
  bool operator==(const FileState&) const = default;
};

// Every path under root (relative, sorted) with its state; links are not followed.
std::map<std::string, FileState> Snapshot(const std::string& root) {
  std::map<std::string, FileState> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) continue;
    const char kind = S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : 'f';
    tree[fs::relative(it->path(), root).string()] =
        FileState{kind, kind == 'f' ? static_cast<uintmax_t>(info.st_size) : 0, info.st_mode & 07777u,
                  static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }
  return tree;
}

std::set<std::string> Paths(const std::map<std::string, FileState>& tree, char kind) {
  std::set<std::string> paths;
  for (const auto& [path, state] : tree)
    if (state.Kind == kind) paths.insert(path);
  return paths;
}

// Runs argv[0] with exactly the environment `env`, in `folder`, standard
// output to `out` and standard error to `err`; returns the exit status.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder,
        const std::string& out, const std::string& err) {
  std::vector<char*> args, vars;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The "name=value" lines of a text.
std::map<std::string, std::string> Values(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equal = line.find('=');
    if (equal != std::string::npos) values[line.substr(0, equal)] = line.substr(equal + 1);
  }
  return values;
}

// Interleaved samples of a wave file; empty when it cannot be read.
std::vector<float> ReadSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

class InstallTree : public ::testing::Test {
 protected:
  // One install per test program run; every test of the suite uses it.
  static void SetUpTestSuite() {
    Temp = new CTempFolder();
    Prefix = Temp->Path("prefix");
    const std::string log = Temp->Path("install.log");
    InstallStatus = RunProgram({KIVO_CMAKE_COMMAND, "--install", KIVO_BINARY_DIR, "--prefix", Prefix},
                        {"PATH=/usr/bin:/bin"}, Temp->Path(), log, log);
    InstallLog = ReadTextFile(log);
  }
  static void TearDownTestSuite() {
    // Writable again, so that the folder can go.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(Temp->Path(), ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    delete Temp;
    Temp = nullptr;
  }

  void SetUp() override { ASSERT_EQ(InstallStatus, 0) << InstallLog; }

  // The environment of a user of the install: a home of its own, the XDG
  // folders at their defaults inside it, no data-folder override; a
  // stand-in desktop handler that writes what it is asked to open.
  std::vector<std::string> UserEnvironment() const {
    std::vector<std::string> env = {"HOME=" + Temp->Path("home"), "PATH=" + Temp->Path("handler") + ":/usr/bin:/bin",
                                    "KIVO_TEST_OPENED=" + Temp->Path("opened.txt")};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
      if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    return env;
  }

  void MakeUser() const {
    fs::create_directories(Temp->Path("home"));
    fs::create_directories(Temp->Path("handler"));
    fs::create_directories(Temp->Path("out"));
    WriteTextFile(Temp->Path("handler/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KIVO_TEST_OPENED\"\n");
    fs::permissions(Temp->Path("handler/xdg-open"), fs::perms::owner_all);
  }

  static std::string Installed(const std::string& path) { return Prefix + "/" + path; }

  static CTempFolder* Temp;
  static std::string Prefix;
  static int InstallStatus;
  static std::string InstallLog;
};

CTempFolder* InstallTree::Temp = nullptr;
std::string InstallTree::Prefix;
int InstallTree::InstallStatus = -1;
std::string InstallTree::InstallLog;

TEST_F(InstallTree, PutsTheProgramsTheModuleAndTheFactoryDataInTheirFolders) {
  const std::string bin = KIVO_INSTALL_BIN_DIR, module = KIVO_INSTALL_MODULE_DIR, data = KIVO_INSTALL_DATA_DIR;
  auto tree = Snapshot(Prefix);
  tree.erase(bin + "/kivo-user-files-probe");  // placed there by the other test of the suite
  const std::set<std::string> want = {
      bin + "/kivo-render",         bin + "/kivo-play",           module + "/libkivo.so",
      data + "/Bank/KivoFactory.kdb", data + "/DEFprofiKIVO.fxp", data + "/DEFmicroKIVO.fxp",
      data + "/DEFspecKIVO.fxp",    data + "/DEFfmKIVO.fxp",      data + "/DEFformanKIVO.fxp",
      data + "/DEFwaveKIVO.fxp",    data + "/DEFanaKIVO.fxp",     data + "/KIVO.gui",
      data + "/Manual.pdf"};
  EXPECT_EQ(Paths(tree, 'f'), want);
  for (const std::string& program : {bin + "/kivo-render", bin + "/kivo-play"})
    EXPECT_EQ(access(Installed(program).c_str(), X_OK), 0) << program;
  // Nothing of the build tree's own data folder (or its tests' files) is installed beside the programs.
  EXPECT_FALSE(fs::exists(Installed(bin + "/data")));
  EXPECT_FALSE(fs::exists(Installed(bin + "/libkivo.so")));
}

TEST_F(InstallTree, AReadOnlyInstallPlaysAndKeepsEveryUserFileInTheHome) {
  MakeUser();
  // The probe is placed beside the installed programs before the tree is
  // made read-only: it finds the data as they do.
  const std::string bin = KIVO_INSTALL_BIN_DIR;
  const std::string probe = Installed(bin + "/kivo-user-files-probe");
  ASSERT_TRUE(fs::copy_file(KIVO_USER_FILES_PROBE_PATH, probe));
  std::error_code error;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (auto it = fs::recursive_directory_iterator(Prefix, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    fs::permissions(it->path(), write, fs::perm_options::remove);
  fs::permissions(Prefix, write, fs::perm_options::remove);
  const auto before = Snapshot(Prefix);

  // The demo, rendered by the installed kivo-render through the installed
  // module; the state the module saves afterwards holds the factory bank,
  // which it found from its own folder.
  const std::vector<std::string> env = UserEnvironment();
  ASSERT_EQ(RunProgram({Installed(bin + "/kivo-render"), "--threads", "2", "--save-state", Temp->Path("state.bin")}, env,
                       Temp->Path("out"), Temp->Path("render.txt"), Temp->Path("render.err")),
            0)
      << ReadTextFile(Temp->Path("render.err"));
  const std::vector<float> demo = ReadSamples(Temp->Path("out/kivo-demo.wav"));
  ASSERT_FALSE(demo.empty());
  double energy = 0;
  for (float s : demo) energy += static_cast<double>(s) * s;
  EXPECT_GT(std::sqrt(energy / static_cast<double>(demo.size())), 0.01) << "the demo is silent";
  const std::string state = ReadTextFile(Temp->Path("state.bin"));

  // The user's files.
  ASSERT_EQ(RunProgram({probe}, env, Temp->Path("out"), Temp->Path("probe.txt"), Temp->Path("probe.err")), 0)
      << ReadTextFile(Temp->Path("probe.txt")) << ReadTextFile(Temp->Path("probe.err"));
  const std::string report = ReadTextFile(Temp->Path("probe.txt"));
  const auto values = Values(report);
  const std::string data = fs::canonical(Installed(KIVO_INSTALL_DATA_DIR)).string() + "/";
  const std::string user = Temp->Path("home") + "/.local/share/kivo/";
  EXPECT_EQ(values.at("install"), data) << report;
  EXPECT_EQ(values.at("user"), user) << report;
  EXPECT_EQ(values.at("bank"), "KivoFactory") << report;
  EXPECT_NE(state.find("KivoFactory"), std::string::npos) << "the module played without the factory bank";
  EXPECT_NE(state.find(values.at("program")), std::string::npos) << values.at("program");
  EXPECT_EQ(values.at("recording"), user + "Project/record.wav") << report;
  EXPECT_EQ(values.at("multisample reference"), "$SAMPLE$/Strings") << report;
  // Each dialog opened in the user's folder for its kind.
  EXPECT_EQ(values.at("Save project to file..."), user + "Project") << report;
  EXPECT_EQ(values.at("Open project from file..."), user + "Project/") << "the folder of the saved project";
  EXPECT_EQ(values.at("Save preset to file..."), user) << report;
  EXPECT_EQ(values.at("Load preset from file..."), user) << report;
  EXPECT_EQ(values.at("New Multisample..."), user + "Samples") << report;
  EXPECT_EQ(values.at("Open sample..."), user + "Project") << report;

  // Help asked the desktop's handler for the installed manual.
  EXPECT_EQ(ReadTextFile(Temp->Path("opened.txt")), data + "Manual.pdf\n");

  // Exactly these files appeared in the home, and nothing changed in the install.
  const std::set<std::string> files = Paths(Snapshot(Temp->Path("home")), 'f');
  const std::set<std::string> want = {".config/kivo/settings.ini",     ".local/share/kivo/Project/record.wav",
                                      ".local/share/kivo/Project/Song.kvp", ".local/share/kivo/Lead.fxp",
                                      ".local/share/kivo/Samples/Strings.kdi",
                                      ".local/share/kivo/Samples/Strings_s/record.wav"};
  EXPECT_EQ(files, want);
  const auto after = Snapshot(Prefix);
  EXPECT_TRUE(after == before) << "the install changed";
  for (const auto& [path, state] : after)
    EXPECT_TRUE(before.count(path) == 1 && before.at(path) == state) << path;
  EXPECT_EQ(Paths(Snapshot(Temp->Path("out")), 'f'), (std::set<std::string>{"kivo-demo.wav"}));
}

}  // namespace
