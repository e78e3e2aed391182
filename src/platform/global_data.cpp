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

// Reads a folder value; a missing, empty or over-long one gets
// InstallPath + defaultName (empty when that would not fit).
void LoadFolder(const CSettingsStore& store, const char* name, char* field, const char* installPath,
                const char* defaultName) {
  char value[CGlobalData::kFolderSize];
  if (store.QueryString(CGlobalData::kSettingsKey, name, value, sizeof(value)) && value[0] != 0) {
    CopyWhole(field, CGlobalData::kFolderSize, value);
    return;
  }
  PathJoin(field, CGlobalData::kFolderSize, installPath, defaultName);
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

// The absolute path of the module (shared object or program) holding this code.
bool FindModulePath(char* out, size_t outSize) {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&FindModulePath), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) !=
          0 &&
      module != nullptr && module->l_name != nullptr && module->l_name[0] != 0) {
    char resolved[PATH_MAX];
    if (realpath(module->l_name, resolved) != nullptr) return CopyWhole(out, outSize, resolved);
  }
  // The main program has no name in its link map; the kernel's link names it.
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (length <= 0) return false;
  program[length] = 0;
  return CopyWhole(out, outSize, program);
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
  if (!FindModulePath(module, sizeof(module))) return false;
  char* lastSlash = strrchr(module, '/');
  if (lastSlash == nullptr) return false;
  lastSlash[1] = 0;
  return PathJoin(out, outSize, module, "data/");
}

bool CGlobalData::GetSettingsFilePath(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  out[0] = 0;
  // A relative $XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  const char* configHome = getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') return PathJoin(out, outSize, configHome, "kivo/settings.ini");
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  char config[kPathMax];
  return PathJoin(config, sizeof(config), home, ".config") && PathJoin(out, outSize, config, "kivo/settings.ini");
}

CGlobalData::CGlobalData() { Load(); }

CGlobalData::~CGlobalData() { Save(); }

void CGlobalData::SetDefaults() {
  MIDIOutOffset = 800;
  InstallPath[0] = 0;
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

  CSettingsStore store;
  char path[kPathMax];
  const bool read = GetSettingsFilePath(path, sizeof(path)) && store.Load(path);

  // Read in the order the values are written; a missing store answers
  // nothing and every field keeps its default.
  LoadFolder(store, "ProjectPath", ProjectPath, InstallPath, "Project");
  LoadFolder(store, "WavefilePath", WavefilePath, InstallPath, "Project");
  LoadFolder(store, "SamplePath", SamplePath, InstallPath, "Samples");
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
