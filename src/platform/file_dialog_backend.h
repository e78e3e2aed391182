// The backends behind the file dialogs: one interface, a scripted backend that
// answers from a queue (tests and kivo-render), and a zenity backend for
// people (started with an argument vector, never through a command
// interpreter).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// One filter of a dialog: a description ("Wave files (*.wav)") and its
// patterns separated by ';' ("*.aif;*.aiff;*.snd").
struct FileDialogFilter {
  const char* Description;
  const char* Pattern;
};

// What a dialog asks for.
struct FileDialogRequest {
  bool Save = false;
  const char* Title = "";
  const FileDialogFilter* Filters = nullptr;
  int FilterCount = 0;
  const char* DefaultExtension = "";  // without the dot
  const char* StartFolder = "";       // "" for the backend's own choice
};

class IFileDialogBackend {
 public:
  virtual ~IFileDialogBackend() = default;
  // Shows the dialog and waits for it. True with the chosen path in `path`
  // (terminated within pathSize bytes); false on cancel, on an error, and
  // when the chosen path would not fit whole.
  virtual bool Choose(const FileDialogRequest& request, char* path, size_t pathSize) = 0;
};

// Answers dialogs from a queue, in order. The answer "cancel" (and an empty
// queue) cancels the dialog. Every request is kept, so a caller can see what
// was asked.
class CScriptedFileDialog : public IFileDialogBackend {
 public:
  static constexpr const char* kCancel = "cancel";

  struct Asked {
    bool Save;
    std::string Title;
    std::string DefaultExtension;
    std::string StartFolder;
    std::vector<std::string> Patterns;
  };

  void Push(const std::string& answer) { Answers.push_back(answer); }
  size_t Pending() const { return Answers.size(); }
  const std::vector<Asked>& Requests() const { return Requests_; }

  bool Choose(const FileDialogRequest& request, char* path, size_t pathSize) override;

 private:
  std::deque<std::string> Answers;
  std::vector<Asked> Requests_;
};

// Runs "zenity --file-selection" with the dialog's title, mode, start folder
// and filters. Needs a window system; without zenity every dialog cancels.
class CZenityFileDialog : public IFileDialogBackend {
 public:
  bool Choose(const FileDialogRequest& request, char* path, size_t pathSize) override;

  // The argument vector of a request (exposed for tests): the strings are
  // kept in `storage`, the returned pointers end with null.
  static std::vector<const char*> BuildArguments(const FileDialogRequest& request, std::vector<std::string>* storage);
};
