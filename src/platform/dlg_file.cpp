#include "platform/dlg_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/global_data.h"
#include "platform/os_system.h"

CDlgFile gFileDialog;

namespace {

constexpr FileDialogFilter kWaveFilter[] = {{"Wave files (*.wav)", "*.wav"}};
constexpr FileDialogFilter kSampleFilter[] = {{"Windows PCM (*.wav)", "*.wav"},
                                              {"Apple AIFF (*.aif; *.snd)", "*.aif;*.aiff;*.snd"}};
constexpr FileDialogFilter kProjectFilter[] = {{"Project files (*.kvp)", "*.kvp"}};
constexpr FileDialogFilter kMultiSampleFilter[] = {{"Multi Sample (*.kdi)", "*.kdi"}};
constexpr FileDialogFilter kPresetFilter[] = {{"sound preset (*.fxp)", "*.fxp"}};
constexpr FileDialogFilter kEnvelopeFilter[] = {{"envelope preset (*.fep)", "*.fep"}};
constexpr FileDialogFilter kBankFilter[] = {{"sound bank (*.kdb)", "*.kdb"}};
constexpr FileDialogFilter kBitmapFilter[] = {{"Bitmap files (*.bmp)", "*.bmp"}};

template <size_t N>
FileDialogRequest MakeRequest(bool save, const char* title, const FileDialogFilter (&filters)[N],
                              const char* extension, const char* folder) {
  FileDialogRequest r;
  r.Save = save;
  r.Title = title;
  r.Filters = filters;
  r.FilterCount = static_cast<int>(N);
  r.DefaultExtension = extension;
  r.StartFolder = folder;
  return r;
}

const char* NamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The folder of a path, its closing "/" included, over a folder setting.
void StoreFolder(const char* path, char* setting) {
  const size_t length = static_cast<size_t>(NamePart(path) - path);
  if (length == 0 || length >= CGlobalData::kFolderSize) return;
  std::memcpy(setting, path, length);
  setting[length] = 0;
}

// A saved file without an extension gets the default one, as the dialogs of
// other desktops do; false when the longer path would not fit.
bool AddDefaultExtension(char* path, size_t size, const char* extension) {
  if (extension == nullptr || extension[0] == 0) return true;
  const char* name = NamePart(path);
  if (std::strchr(name, '.') != nullptr) return true;
  const size_t length = std::strlen(path);
  const size_t extra = std::strlen(extension) + 1;
  if (length + extra >= size) return false;
  path[length] = '.';
  std::memcpy(path + length + 1, extension, extra);
  return true;
}

bool HasWindowSystem() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (wayland && wayland[0]);
}

// A dialog opens in its start folder; one of the user's own folders is made
// the first time a dialog needs it.
void PrepareStartFolder(const char* folder) {
  char path[kPathMax];
  if (folder != nullptr && folder[0] != 0 && PathJoin(path, sizeof(path), folder, "")) COSystem::MakeUserFolders(path);
}

// Cancels every dialog (no window system to show one on).
class CNoFileDialog : public IFileDialogBackend {
 public:
  bool Choose(const FileDialogRequest&, char* path, size_t pathSize) override {
    if (path && pathSize) path[0] = 0;
    return false;
  }
};

}  // namespace

void FileTitleWithoutExtension(const char* path, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = 0;
  if (path == nullptr) return;
  const char* name = NamePart(path);
  const char* dot = std::strrchr(name, '.');
  size_t length = (dot != nullptr && dot != name) ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (length >= outSize) length = outSize - 1;
  std::memcpy(out, name, length);
  out[length] = 0;
}

IFileDialogBackend* CDlgFile::SetBackend(IFileDialogBackend* backend) {
  IFileDialogBackend* previous = CustomBackend;
  CustomBackend = backend;
  return previous;
}

IFileDialogBackend* CDlgFile::Backend() {
  if (CustomBackend) return CustomBackend;
  static CZenityFileDialog zenity;
  static CNoFileDialog none;
  if (HasWindowSystem()) return &zenity;
  return &none;
}

bool CDlgFile::Run(Kind kind, const FileDialogRequest& request, const char** path) {
  if (Busy) return false;
  Busy = true;
  PrepareStartFolder(request.StartFolder);
  char* buffer = Paths[kind];
  bool chosen = Backend()->Choose(request, buffer, kPathMax);
  if (chosen && request.Save) chosen = AddDefaultExtension(buffer, kPathMax, request.DefaultExtension);
  if (!chosen) buffer[0] = 0;
  Busy = false;
  if (path) *path = buffer;
  return chosen;
}

bool CDlgFile::ChooseRecordFile(const char** path) {
  if (Busy) return false;
  const bool chosen = Run(kRecord, MakeRequest(true, "Record to file...", kWaveFilter, "wav", gGlobalData.WavefilePath),
                          path);
  if (chosen) StoreFolder(Paths[kRecord], gGlobalData.WavefilePath);
  return chosen;
}

bool CDlgFile::ChooseSampleFile(const char** path) {
  if (Busy) return false;
  const bool chosen =
      Run(kSample, MakeRequest(false, "Open sample...", kSampleFilter, "wav", gGlobalData.WavefilePath), path);
  if (chosen) StoreFolder(Paths[kSample], gGlobalData.WavefilePath);
  return chosen;
}

bool CDlgFile::ChooseProjectFile(const char** path, bool save) {
  if (Busy) return false;
  const char* title = save ? "Save project to file..." : "Open project from file...";
  const bool chosen = Run(kProject, MakeRequest(save, title, kProjectFilter, "kvp", gGlobalData.ProjectPath), path);
  if (chosen) StoreFolder(Paths[kProject], gGlobalData.ProjectPath);
  return chosen;
}

bool CDlgFile::ChooseMultiSampleFile(const char** path, bool save) {
  if (Busy) return false;
  const char* title = save ? "New Multisample..." : "Open Multisample...";
  return Run(kMultiSample, MakeRequest(save, title, kMultiSampleFilter, "kdi", gGlobalData.SamplePath), path);
}

bool CDlgFile::ChoosePresetFile(const char** path, bool save) {
  if (Busy) return false;
  const char* title = save ? "Save preset to file..." : "Load preset from file...";
  return Run(kPreset, MakeRequest(save, title, kPresetFilter, "fxp", gGlobalData.UserPath), path);
}

bool CDlgFile::ChooseEnvelopePresetFile(const char** path, bool save) {
  if (Busy) return false;
  const char* title = save ? "Save envelope preset to file..." : "Load envelope preset from file...";
  return Run(kEnvelope, MakeRequest(save, title, kEnvelopeFilter, "fep", gGlobalData.UserPath), path);
}

bool CDlgFile::ChooseBankFile(const char** path, bool save) {
  if (Busy) return false;
  const char* title = save ? "Save bank to file..." : "Load bank from file...";
  const bool chosen = Run(kBank, MakeRequest(save, title, kBankFilter, "kdb", gGlobalData.UserPath), path);
  if (!chosen) return false;
  const char* name = NamePart(Paths[kBank]);
  if (save) {
    const size_t length = std::min(std::strlen(name), kBankTitleSize - 1);
    std::memcpy(BankFileTitle, name, length);
    BankFileTitle[length] = 0;
  } else {
    FileTitleWithoutExtension(Paths[kBank], BankFileTitle, kBankTitleSize);
  }
  return true;
}

bool CDlgFile::ChooseBitmapFile(char* title, const char** path) {
  if (Busy) return false;
  const bool chosen =
      Run(kBitmap, MakeRequest(false, "Open bitmap...", kBitmapFilter, "bmp", gGlobalData.InstallPath), path);
  if (chosen) {
    FileTitleWithoutExtension(Paths[kBitmap], BitmapTitle, kBitmapTitleSize);
  } else {
    BitmapTitle[0] = 0;
  }
  if (title) std::memcpy(title, BitmapTitle, std::strlen(BitmapTitle) + 1);
  return chosen;
}

void CDlgFile::GetBankFileTitle(char* out) const {
  if (out) std::memcpy(out, BankFileTitle, std::strlen(BankFileTitle) + 1);
}
