/*
 * Runs one file dialog at a time through a replaceable backend and hands the chosen path to the
 * caller's work. The Choose operations build a request with MakeRequest and pass it to Show, which
 * records the dialog's state and starts the backend. An immediate answer goes straight to Finish;
 * otherwise ServeDialogs polls until one comes. CloseDialogsOf and SetBackend end an open dialog
 * through Finish as well, so the state is reset in one place. The start folders live in
 * gGlobalData, where Finish updates some of them for the next dialog.
 */
#include "platform/dlg_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/global_data.h"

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

// N is deduced from the filter array, so kSampleFilter gives a FilterCount of 2 and the others 1.
// Only pointers are stored: the filters and literals have static lifetime, and the folder is read
// from the live setting.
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
  // The length runs up to and including the last slash: "/home/a/kick.wav" gives 8, for
  // "/home/a/". A path without a slash gives 0 and leaves the setting alone, as does a folder that
  // leaves no room for the terminator.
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
  // Any dot in the name counts as an extension, so "mix.v2" stays as it is. Dots in folder names
  // don't count, because only the name part is searched.
  if (std::strchr(name, '.') != nullptr) return true;
  const size_t length = std::strlen(path);
  // The extra length stands for the dot plus the extension, and also equals the bytes copied after
  // the dot, terminator included. "/a/take" (7) with "wav" (4) becomes 11 characters and needs a
  // size of at least 12.
  const size_t extra = std::strlen(extension) + 1;
  if (length + extra >= size) return false;
  path[length] = '.';
  std::memcpy(path + length + 1, extension, extra);
  return true;
}

// A variable that is set but empty counts as absent.
bool HasWindowSystem() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (wayland && wayland[0]);
}

// Cancels every dialog (no window system to show one on).
class CNoFileDialog : public IFileDialogBackend {
 public:
  // Answers within Start and never reports kOpen, so Show finishes the request at once.
  EDialogState Start(const FileDialogRequest&, char* path, size_t pathSize) override { return Poll(path, pathSize); }
  EDialogState Poll(char* path, size_t pathSize) override {
    if (path && pathSize) path[0] = 0;
    return EDialogState::kCancelled;
  }
  void Close() override {}
};

}  // namespace

void FileTitleWithoutExtension(const char* path, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = 0;
  if (path == nullptr) return;
  const char* name = NamePart(path);
  // The last dot decides: "a.b.wav" gives "a.b", while ".wav" is kept whole because its only dot
  // is the first character.
  const char* dot = std::strrchr(name, '.');
  size_t length = (dot != nullptr && dot != name) ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (length >= outSize) length = outSize - 1;
  std::memcpy(out, name, length);
  out[length] = 0;
}

IFileDialogBackend* CDlgFile::SetBackend(IFileDialogBackend* backend) {
  // A dialog of the backend going away is closed first.
  if (Busy && OpenBackend != nullptr) {
    OpenBackend->Close();
    Finish(EDialogState::kCancelled);
  }
  IFileDialogBackend* previous = CustomBackend;
  CustomBackend = backend;
  return previous;
}

IFileDialogBackend* CDlgFile::Backend() {
  if (CustomBackend) return CustomBackend;
  // Static lifetime keeps OpenBackend valid while a dialog stays open across calls.
  static CZenityFileDialog zenity;
  static CNoFileDialog none;
  if (HasWindowSystem()) return &zenity;
  return &none;
}

bool CDlgFile::Show(Kind kind, const FileDialogRequest& request, FileChosen chosen) {
  if (Busy) return false;
  // Everything Finish reads is set before Start, since the backend may answer inside that call.
  Busy = true;
  OpenKind = kind;
  OpenSave = request.Save;
  OpenExtension = request.DefaultExtension;
  // The owner is fixed per dialog here, so a later SetOwner doesn't change whom the open dialog
  // belongs to.
  OpenOwner = Owner;
  OpenChosen = std::move(chosen);
  OpenBackend = Backend();
  const EDialogState state = OpenBackend->Start(request, Paths[kind], kPathMax);
  if (state == EDialogState::kOpen) return false;
  return Finish(state);
}

bool CDlgFile::Finish(EDialogState state) {
  char* buffer = Paths[OpenKind];
  bool chosen = state == EDialogState::kChosen;
  // A save path that can't take its extension is handled from here on like a cancel.
  if (chosen && OpenSave) chosen = AddDefaultExtension(buffer, kPathMax, OpenExtension);
  if (!chosen) buffer[0] = 0;
  switch (OpenKind) {
    case kRecord:
    case kSample:
      if (chosen) StoreFolder(buffer, gGlobalData.WavefilePath);
      break;
    case kProject:
      if (chosen) StoreFolder(buffer, gGlobalData.ProjectPath);
      break;
    case kBank:
      // A saved bank keeps its extension in the title ("lead.kdb"), an opened one loses it
      // ("lead"). A cancel leaves the previous title standing.
      if (chosen && OpenSave) {
        const char* name = NamePart(buffer);
        const size_t length = std::min(std::strlen(name), kBankTitleSize - 1);
        std::memcpy(BankFileTitle, name, length);
        BankFileTitle[length] = 0;
      } else if (chosen) {
        FileTitleWithoutExtension(buffer, BankFileTitle, kBankTitleSize);
      }
      break;
    case kBitmap:
      if (chosen)
        FileTitleWithoutExtension(buffer, BitmapTitle, kBitmapTitleSize);
      else
        BitmapTitle[0] = 0;
      break;
    // The remaining kinds update no start folder or title.
    default:
      break;
  }
  // The work is moved to a local and the dialog state reset before it runs, because a nested Show
  // would otherwise be refused, or would replace the function while it executes.
  FileChosen work = std::move(OpenChosen);
  OpenChosen = nullptr;
  OpenBackend = nullptr;
  OpenOwner = nullptr;
  // The caller's work may show the next dialog.
  Busy = false;
  // An empty function is skipped, as calling it would throw. The path passed is the kind's own
  // buffer, so work that shows the same kind again must copy it first.
  return chosen && work ? work(buffer) : false;
}

void CDlgFile::ServeDialogs() {
  if (!Busy || OpenBackend == nullptr) return;
  const EDialogState state = OpenBackend->Poll(Paths[OpenKind], kPathMax);
  // The result of the work is dropped here, since the operation that asked has already returned.
  if (state != EDialogState::kOpen) Finish(state);
}

const void* CDlgFile::SetOwner(const void* owner) {
  const void* previous = Owner;
  Owner = owner;
  return previous;
}

void CDlgFile::CloseDialogsOf(const void* owner) {
  // Owners are only compared by address and never dereferenced. A dialog of another owner stays
  // open.
  if (!Busy || OpenBackend == nullptr || OpenOwner != owner) return;
  OpenBackend->Close();
  Finish(EDialogState::kCancelled);
}

bool CDlgFile::ChooseRecordFile(FileChosen chosen) {
  return Show(kRecord, MakeRequest(true, "Record to file...", kWaveFilter, "wav", gGlobalData.WavefilePath),
              std::move(chosen));
}

bool CDlgFile::ChooseSampleFile(FileChosen chosen) {
  return Show(kSample, MakeRequest(false, "Open sample...", kSampleFilter, "wav", gGlobalData.WavefilePath),
              std::move(chosen));
}

bool CDlgFile::ChooseProjectFile(bool save, FileChosen chosen) {
  const char* title = save ? "Save project to file..." : "Open project from file...";
  return Show(kProject, MakeRequest(save, title, kProjectFilter, "kvp", gGlobalData.ProjectPath), std::move(chosen));
}

bool CDlgFile::ChooseMultiSampleFile(bool save, FileChosen chosen) {
  const char* title = save ? "New Multisample..." : "Open Multisample...";
  return Show(kMultiSample, MakeRequest(save, title, kMultiSampleFilter, "kdi", gGlobalData.SamplePath),
              std::move(chosen));
}

bool CDlgFile::ChoosePresetFile(bool save, FileChosen chosen) {
  const char* title = save ? "Save preset to file..." : "Load preset from file...";
  return Show(kPreset, MakeRequest(save, title, kPresetFilter, "fxp", gGlobalData.InstallPath), std::move(chosen));
}

bool CDlgFile::ChooseEnvelopePresetFile(bool save, FileChosen chosen) {
  const char* title = save ? "Save envelope preset to file..." : "Load envelope preset from file...";
  return Show(kEnvelope, MakeRequest(save, title, kEnvelopeFilter, "fep", gGlobalData.InstallPath),
              std::move(chosen));
}

bool CDlgFile::ChooseBankFile(bool save, FileChosen chosen) {
  const char* title = save ? "Save bank to file..." : "Load bank from file...";
  return Show(kBank, MakeRequest(save, title, kBankFilter, "kdb", gGlobalData.InstallPath), std::move(chosen));
}

bool CDlgFile::ChooseBitmapFile(FileChosen chosen) {
  return Show(kBitmap, MakeRequest(false, "Open bitmap...", kBitmapFilter, "bmp", gGlobalData.InstallPath),
              std::move(chosen));
}

void CDlgFile::GetBankFileTitle(char* out) const {
  // Copies the title with its terminator and without a bound, so the caller's buffer must hold
  // kBankTitleSize bytes.
  if (out) std::memcpy(out, BankFileTitle, std::strlen(BankFileTitle) + 1);
}

void CDlgFile::GetBitmapTitle(char* out) const {
  if (out) std::memcpy(out, BitmapTitle, std::strlen(BitmapTitle) + 1);
}
