// The modal open and save dialogs, one operation per kind of file, each with
// its own title, filter, default extension and start folder. One global
// instance, gFileDialog, serves every caller; the dialog itself is shown by a
// backend (zenity for people, scripted answers for tests and kivo-render).
//
// Every operation returns true when a file was chosen, with the path in its
// own 512-character buffer (valid until that kind of dialog is shown again),
// and false on cancel, on an error and while another dialog is showing. A
// path that would not fit whole is a failure, never a cut path.
#pragma once

#include <cstddef>

#include "platform/file_dialog_backend.h"
#include "platform/path_join.h"

class CDlgFile {
 public:
  static constexpr size_t kBitmapTitleSize = 32;
  static constexpr size_t kBankTitleSize = 128;

  CDlgFile() = default;
  virtual ~CDlgFile() = default;
  CDlgFile(const CDlgFile&) = delete;
  CDlgFile& operator=(const CDlgFile&) = delete;

  // The backend that shows the dialogs; null chooses the default: zenity
  // when a window system is present, else every dialog cancels. Returns the
  // previous backend (null for the default).
  IFileDialogBackend* SetBackend(IFileDialogBackend* backend);

  // Save: "Record to file..." (*.wav); the folder goes to WavefilePath.
  bool ChooseRecordFile(const char** path);
  // Open: "Open sample..." (*.wav, *.aif); the folder goes to WavefilePath.
  bool ChooseSampleFile(const char** path);
  // "Save project to file..." / "Open project from file..." (*.kvp); the
  // folder goes to ProjectPath.
  bool ChooseProjectFile(const char** path, bool save);
  bool ChooseMultiSampleFile(const char** path, bool save);
  bool ChoosePresetFile(const char** path, bool save);
  bool ChooseEnvelopePresetFile(const char** path, bool save);
  // Keeps the file title (the bank's name); after opening, a trailing
  // extension is cut from it.
  bool ChooseBankFile(const char** path, bool save);
  // The file title without its extension (at most 31 characters) and the
  // path; cancel empties both.
  bool ChooseBitmapFile(char* title, const char** path);

  // The bank file title of the last bank dialog (kBankTitleSize bytes).
  void GetBankFileTitle(char* out) const;
  bool IsBusy() const { return Busy; }

 private:
  enum Kind { kRecord, kSample, kProject, kMultiSample, kPreset, kEnvelope, kBank, kBitmap, kKinds };
  // Shows one dialog into the kind's buffer.
  bool Run(Kind kind, const FileDialogRequest& request, const char** path);
  IFileDialogBackend* Backend();

  bool Busy = false;
  char Paths[kKinds][kPathMax] = {};
  char BitmapTitle[kBitmapTitleSize] = {};
  char BankFileTitle[kBankTitleSize] = {};
  IFileDialogBackend* CustomBackend = nullptr;
};

extern CDlgFile gFileDialog;

// The file name of a path with a trailing ".ext" cut off (a name without a
// dot after its first character is kept whole), into out; a title longer
// than outSize - 1 characters is cut there (titles are names, not paths).
void FileTitleWithoutExtension(const char* path, char* out, size_t outSize);
