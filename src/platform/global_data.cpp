#include "platform/global_data.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/settings_store.h"

// The installed data folder relative to the installed module and programs
// (set by the build from the install layout).
#ifndef KIVO_DATA_FROM_MODULE
#define KIVO_DATA_FROM_MODULE "../../share/kivo/"
#endif
#ifndef KIVO_DATA_FROM_PROGRAM
#define KIVO_DATA_FROM_PROGRAM "../share/kivo/"
#endif

CGlobalData gGlobalData;

namespace {
// Copies a text that must fit whole; out is left unchanged otherwise.
bool CopyWhole(char* out, size_t outSize, const char* text) {
  const size_t length = strlen(text);
  if (length >= outSize) return false;
  memcpy(out, text, length + 1);
  return true;
}

// Stores a field's text, cut at the end of the field when it lacks its
// terminator.
template <size_t N>
bool SaveText(CSettingsStore& store, const char* name, const char (&field)[N]) {
  char text[N];
  memcpy(text, field, N);
  text[N - 1] = 0;
  return store.SetString(CGlobalData::kSettingsKey, name, text);
}

bool IsFolder(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a stored folder lies in a factory data folder: the current one, or
// any folder that holds the editor's layout file (the data folder of an
// earlier build or install). Earlier versions stored their data folder +
// "Project" and "Samples" as the default folders; factory data is never
// written, so such a folder gives way to the user's own.
bool IsInFactoryData(const char* folder, const char* installPath) {
  const size_t installLength = strlen(installPath);
  if (installLength > 1 && strncmp(folder, installPath, installLength - 1) == 0 &&
      (folder[installLength - 1] == 0 || folder[installLength - 1] == '/'))
    return true;
  char parent[CGlobalData::kFolderSize];
  if (!CopyWhole(parent, sizeof(parent), folder)) return false;
  size_t length = strlen(parent);
  while (length > 1 && parent[length - 1] == '/') parent[--length] = 0;
  char* slash = strrchr(parent, '/');
  if (slash == nullptr) return false;
  slash[1] = 0;
  char layout[CGlobalData::kFolderSize];
  struct stat info {};
  return PathJoin(layout, sizeof(layout), parent, "KIVO.gui") && stat(layout, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads a folder value; a missing, empty or over-long one, and one inside a
// factory data folder, gets userPath + defaultName (empty when the user has
// no data folder or that would not fit).
void LoadFolder(const CSettingsStore& store, const char* name, char* field, const char* installPath,
                const char* userPath, const char* defaultName) {
  char value[CGlobalData::kFolderSize];
  if (store.QueryString(CGlobalData::kSettingsKey, name, value, sizeof(value)) && value[0] != 0 &&
      !IsInFactoryData(value, installPath)) {
    CopyWhole(field, CGlobalData::kFolderSize, value);
    return;
  }
  field[0] = 0;
  if (userPath[0] != 0) PathJoin(field, CGlobalData::kFolderSize, userPath, defaultName);
}

void LoadDeviceName(const CSettingsStore& store, const char* name, char* field) {
  char value[CGlobalData::kDeviceNameSize];
  if (store.QueryString(CGlobalData::kSettingsKey, name, value, sizeof(value)))
    CopyWhole(field, CGlobalData::kDeviceNameSize, value);
}

void LoadNumber(const CSettingsStore& store, const char* name, int32_t* field) {
  store.QueryDword(CGlobalData::kSettingsKey, name, field);
}

void LoadFlag(const CSettingsStore& store, const char* name, bool* field) {
  int32_t value = 0;
  if (store.QueryDword(CGlobalData::kSettingsKey, name, &value)) *field = value != 0;
}

// Creates every missing folder of path (not its last component).
bool MakeParentFolders(const char* path) {
  char partial[PATH_MAX];
  if (!CopyWhole(partial, sizeof(partial), path)) return false;
  for (char* slash = strchr(partial + 1, '/'); slash != nullptr; slash = strchr(slash + 1, '/')) {
    *slash = 0;
    if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
    *slash = '/';
  }
  return true;
}

// The absolute path of the module (shared object or program) holding this
// code; *isProgram tells whether it is the main program.
bool FindModulePath(char* out, size_t outSize, bool* isProgram) {
  Dl_info info{};
  link_map* module = nullptr;
  *isProgram = false;
  if (dladdr1(reinterpret_cast<void*>(&FindModulePath), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) !=
          0 &&
      module != nullptr && module->l_name != nullptr && module->l_name[0] != 0) {
    char resolved[PATH_MAX];
    if (realpath(module->l_name, resolved) != nullptr) return CopyWhole(out, outSize, resolved);
  }
  // The main program has no name in its link map; the kernel's link names it.
  *isProgram = true;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (length <= 0) return false;
  program[length] = 0;
  return CopyWhole(out, outSize, program);
}

// name in the XDG base folder named by $variable, or in homeFolder of $HOME
// when the variable is not set: a relative folder is invalid and ignored, as
// the XDG rules say. False (out = "") when neither is known or the path would
// not fit.
bool XdgPath(const char* variable, const char* homeFolder, const char* name, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  out[0] = 0;
  const char* base = getenv(variable);
  if (base != nullptr && base[0] == '/') return PathJoin(out, outSize, base, name);
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  char folder[kPathMax];
  return PathJoin(folder, sizeof(folder), home, homeFolder) && PathJoin(out, outSize, folder, name);
}

// folder + relative as an existing folder, written without "." and ".."
// parts and ending in "/"; false when there is no such folder or it does
// not fit.
bool ExistingFolder(const char* folder, const char* relative, char* out, size_t outSize) {
  char joined[kPathMax];
  char resolved[PATH_MAX];
  if (!PathJoin(joined, sizeof(joined), folder, relative) || !IsFolder(joined) ||
      realpath(joined, resolved) == nullptr)
    return false;
  return PathJoin(out, outSize, resolved, "");
}
}  // namespace

bool CGlobalData::FindInstallPath(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  out[0] = 0;
  // An over-long $KIVO_DATA_DIR is not usable and counts as not set. A
  // relative one is taken from the current folder now, as the host may
  // change folders later.
  const char* dataDir = getenv("KIVO_DATA_DIR");
  if (dataDir != nullptr && dataDir[0] != 0) {
    char current[PATH_MAX];
    char absolute[kPathMax];
    if (dataDir[0] == '/') {
      if (PathJoin(out, outSize, dataDir, "")) return true;
    } else if (getcwd(current, sizeof(current)) != nullptr && PathJoin(absolute, sizeof(absolute), current, dataDir) &&
               PathJoin(out, outSize, absolute, "")) {
      return true;
    }
  }

  char module[PATH_MAX];
  bool isProgram = false;
  if (!FindModulePath(module, sizeof(module), &isProgram)) return false;
  char* lastSlash = strrchr(module, '/');
  if (lastSlash == nullptr) return false;
  lastSlash[1] = 0;
  // The build tree keeps the data beside the module and the programs; an
  // install keeps it in share/kivo, reached from lib/kivo (the module) or
  // bin (the programs). Without either, the folder beside is named anyway.
  if (ExistingFolder(module, "data/", out, outSize)) return true;
  if (ExistingFolder(module, isProgram ? KIVO_DATA_FROM_PROGRAM : KIVO_DATA_FROM_MODULE, out, outSize)) return true;
  return PathJoin(out, outSize, module, "data/");
}

bool CGlobalData::FindUserPath(char* out, size_t outSize) {
  return XdgPath("XDG_DATA_HOME", ".local/share", "kivo/", out, outSize);
}

bool CGlobalData::GetSettingsFilePath(char* out, size_t outSize) {
  return XdgPath("XDG_CONFIG_HOME", ".config", "kivo/settings.ini", out, outSize);
}

CGlobalData::CGlobalData() { Load(); }

CGlobalData::~CGlobalData() { Save(); }

void CGlobalData::SetDefaults() {
  MIDIOutOffset = 800;
  InstallPath[0] = 0;
  UserPath[0] = 0;
  ProjectPath[0] = 0;
  WavefilePath[0] = 0;
  SamplePath[0] = 0;
  MIDIDeviceIn[0] = 0;
  MIDIDeviceOut[0] = 0;
  SoundDeviceOut[0] = 0;
  DirectXDelay = 0;
  RenderThreads = 1;
  UIColorEffect = 0;
  UIBackground = 0;
  KnobAnimation = true;
  ParameterLabel = false;
  // A reserved name: no stranger's site is ever opened by default.
  CopyWhole(WebAddress, sizeof(WebAddress), "https://kivo.example/");
}

bool CGlobalData::Load() {
  SetDefaults();
  // Without a data folder, data files resolve against the root folder.
  if (!FindInstallPath(InstallPath, sizeof(InstallPath))) CopyWhole(InstallPath, sizeof(InstallPath), "/");
  FindUserPath(UserPath, sizeof(UserPath));

  CSettingsStore store;
  char path[kPathMax];
  const bool read = GetSettingsFilePath(path, sizeof(path)) && store.Load(path);

  // Read in the order the values are written; a missing store answers
  // nothing and every field keeps its default.
  LoadFolder(store, "ProjectPath", ProjectPath, InstallPath, UserPath, "Project");
  LoadFolder(store, "WavefilePath", WavefilePath, InstallPath, UserPath, "Project");
  LoadFolder(store, "SamplePath", SamplePath, InstallPath, UserPath, "Samples");
  LoadDeviceName(store, "MIDIDeviceIn", MIDIDeviceIn);
  LoadDeviceName(store, "MIDIDeviceOut", MIDIDeviceOut);
  LoadDeviceName(store, "SoundDeviceOut", SoundDeviceOut);
  LoadNumber(store, "DirectXDelay", &DirectXDelay);
  LoadNumber(store, "UIColorEffect", &UIColorEffect);
  LoadNumber(store, "UIBackground", &UIBackground);
  LoadNumber(store, "MIDIOutOffset", &MIDIOutOffset);
  LoadFlag(store, "KnobAnimation", &KnobAnimation);
  LoadFlag(store, "ParameterLabel", &ParameterLabel);
  LoadNumber(store, "RenderThreads", &RenderThreads);
  char address[kFolderSize];
  if (store.QueryString(kSettingsKey, "WebAddress", address, sizeof(address)) && address[0] != 0)
    CopyWhole(WebAddress, sizeof(WebAddress), address);
  return read;
}

bool CGlobalData::Save() const {
  char path[kPathMax];
  if (!GetSettingsFilePath(path, sizeof(path)) || !MakeParentFolders(path)) return false;

  // Keep whatever else the file holds; an unreadable file is replaced.
  CSettingsStore store;
  store.Load(path);

  bool ok = true;
  ok = SaveText(store, "ProjectPath", ProjectPath) && ok;
  ok = SaveText(store, "WavefilePath", WavefilePath) && ok;
  ok = SaveText(store, "SamplePath", SamplePath) && ok;
  ok = SaveText(store, "MIDIDeviceIn", MIDIDeviceIn) && ok;
  ok = SaveText(store, "MIDIDeviceOut", MIDIDeviceOut) && ok;
  ok = SaveText(store, "SoundDeviceOut", SoundDeviceOut) && ok;
  ok = store.SetDword(kSettingsKey, "DirectXDelay", DirectXDelay) && ok;
  ok = store.SetDword(kSettingsKey, "UIColorEffect", UIColorEffect) && ok;
  ok = store.SetDword(kSettingsKey, "UIBackground", UIBackground) && ok;
  ok = store.SetDword(kSettingsKey, "MIDIOutOffset", MIDIOutOffset) && ok;
  ok = store.SetDword(kSettingsKey, "KnobAnimation", KnobAnimation ? 1 : 0) && ok;
  ok = store.SetDword(kSettingsKey, "ParameterLabel", ParameterLabel ? 1 : 0) && ok;
  ok = store.SetDword(kSettingsKey, "RenderThreads", RenderThreads) && ok;
  return store.Save(path) && ok;
}
