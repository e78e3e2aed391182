// The open and save dialogs, one operation per kind of file, each with its
// own title, filter, default extension and start folder. One global
// instance, gFileDialog, serves every caller; the dialog itself is shown by a
// backend (zenity for people, scripted answers for tests and kivo-render).
//
// A dialog never holds the user-interface thread: an operation shows its
// dialog and returns at once, and what the caller does with the chosen file
// (its `chosen` work) runs when the answer comes: at once when the backend
// answers at once (the scripted one), else from ServeDialogs, which the
// editor's idle calls while the dialog shows. A cancel, an error or a closed
// dialog runs nothing, so it changes nothing. One dialog shows at a time:
// while it shows, every further request is refused.
//
// A chosen path lies in the kind's own 512-character buffer (valid until
// that kind of dialog is shown again). A path that would not fit whole is a
// failure, never a cut path.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/file_dialog_backend.h"
#include "platform/path_join.h"

class CDlgFile {
 public:
  static constexpr size_t kBitmapTitleSize = 32;
  static constexpr size_t kBankTitleSize = 128;

  // What a caller does with a chosen file (on the user-interface thread);
  // its result is what the operation returns when the dialog answered at once.
  using FileChosen = std::function<bool(const char* path)>;

  CDlgFile() = default;
  virtual ~CDlgFile() = default;
  CDlgFile(const CDlgFile&) = delete;
  CDlgFile& operator=(const CDlgFile&) = delete;

  // The backend that shows the dialogs; null chooses the default: zenity
  // when a window system is present, else every dialog cancels. Returns the
  // previous backend (null for the default). A dialog still open is closed.
  IFileDialogBackend* SetBackend(IFileDialogBackend* backend);

  // Every operation returns what `chosen` returned when the dialog answered
  // before the operation returned, and false otherwise: on cancel, while
  // another dialog shows, and while its own dialog stays open.
  //
  // Save: "Record to file..." (*.wav); the folder goes to WavefilePath.
  bool ChooseRecordFile(FileChosen chosen);
  // Open: "Open sample..." (*.wav, *.aif); the folder goes to WavefilePath.
  bool ChooseSampleFile(FileChosen chosen);
  // "Save project to file..." / "Open project from file..." (*.kvp); the
  // folder goes to ProjectPath.
  bool ChooseProjectFile(bool save, FileChosen chosen);
  bool ChooseMultiSampleFile(bool save, FileChosen chosen);
  bool ChoosePresetFile(bool save, FileChosen chosen);
  bool ChooseEnvelopePresetFile(bool save, FileChosen chosen);
  // Keeps the file title (the bank's name, GetBankFileTitle); after opening,
  // a trailing extension is cut from it.
  bool ChooseBankFile(bool save, FileChosen chosen);
  // Keeps the file title without its extension (at most 31 characters,
  // GetBitmapTitle); a cancel empties it.
  bool ChooseBitmapFile(FileChosen chosen);

  // Serves the dialog that shows: when its answer has come, the caller's
  // work runs. Never waits. Called from the editor's idle.
  void ServeDialogs();
  // The owner of the dialogs shown from now on (an editor; null for none).
  // Returns the previous owner.
  const void* SetOwner(const void* owner);
  // Closes the dialog that shows when `owner` showed it (its editor closes):
  // its window goes and the caller's work never runs.
  void CloseDialogsOf(const void* owner);

  // The bank file title of the last bank dialog (kBankTitleSize bytes).
  void GetBankFileTitle(char* out) const;
  // The bitmap file title of the last bitmap dialog (kBitmapTitleSize bytes).
  void GetBitmapTitle(char* out) const;
  bool IsBusy() const { return Busy; }

 private:
  enum Kind { kRecord, kSample, kProject, kMultiSample, kPreset, kEnvelope, kBank, kBitmap, kKinds };
  // Shows one dialog of a kind into the kind's buffer.
  bool Show(Kind kind, const FileDialogRequest& request, FileChosen chosen);
  // The answer of the dialog shown: the kind's buffer, titles and folders
  // take it, then the caller's work runs on a chosen file.
  bool Finish(EDialogState state);
  IFileDialogBackend* Backend();

  bool Busy = false;
  // The dialog that shows (Busy): its kind, mode, owner, caller's work and backend.
  Kind OpenKind = kRecord;
  bool OpenSave = false;
  const char* OpenExtension = "";
  const void* OpenOwner = nullptr;
  FileChosen OpenChosen;
  IFileDialogBackend* OpenBackend = nullptr;
  const void* Owner = nullptr;

  char Paths[kKinds][kPathMax] = {};
  char BitmapTitle[kBitmapTitleSize] = {};
  char BankFileTitle[kBankTitleSize] = {};
  IFileDialogBackend* CustomBackend = nullptr;
};

extern CDlgFile gFileDialog;

// While it lives, the dialogs shown belong to `owner` (an editor handling
// the person's input): that editor's close closes them.
class CDialogOwnerScope {
 public:
  explicit CDialogOwnerScope(const void* owner) : Previous(gFileDialog.SetOwner(owner)) {}
  ~CDialogOwnerScope() { gFileDialog.SetOwner(Previous); }
  CDialogOwnerScope(const CDialogOwnerScope&) = delete;
  CDialogOwnerScope& operator=(const CDialogOwnerScope&) = delete;

 private:
  const void* Previous;
};

// The file name of a path with a trailing ".ext" cut off (a name without a
// dot after its first character is kept whole), into out; a title longer
// than outSize - 1 characters is cut there (titles are names, not paths).
void FileTitleWithoutExtension(const char* path, char* out, size_t outSize);
