// The backends behind the file dialogs: one interface, a scripted backend that
// answers from a queue (tests and kivo-render), and a zenity backend for
// people (started with an argument vector, never through a command
// interpreter).
//
// A backend never waits for a person: Start shows the dialog and answers at
// once (the scripted backend) or leaves it open (zenity), and Poll then
// tells, whenever the caller asks, whether the answer has come.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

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

// Where a dialog stands.
enum class EDialogState {
  kChosen,     // a file was chosen: its path is in the caller's buffer
  kCancelled,  // cancelled, failed, or the chosen path would not fit whole
  kOpen        // the dialog shows; its answer comes through Poll
};

class IFileDialogBackend {
 public:
  virtual ~IFileDialogBackend() = default;
  // Shows a dialog. The path buffer (pathSize bytes) holds the chosen path,
  // terminated, with kChosen, and "" otherwise.
  virtual EDialogState Start(const FileDialogRequest& request, char* path, size_t pathSize) = 0;
  // The dialog Start left open: kOpen while it shows, then its answer, as
  // Start gives it. Never waits.
  virtual EDialogState Poll(char* path, size_t pathSize) = 0;
  // Closes the dialog Start left open; its answer is lost.
  virtual void Close() = 0;
};

// Answers dialogs from a queue, in order. The answer "cancel" (and an empty
// queue) cancels the dialog; the answer "hold" leaves it open until Release
// gives it its answer. Every request is kept, so a caller can see what was
// asked.
class CScriptedFileDialog : public IFileDialogBackend {
 public:
  static constexpr const char* kCancel = "cancel";
  static constexpr const char* kHold = "hold";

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
  // The answer of the dialog held open; it arrives at the next Poll.
  void Release(const std::string& answer) { Held = answer; }
  // Whether a dialog is held open (its answer not yet polled, not closed).
  bool IsHolding() const { return Holding; }

  EDialogState Start(const FileDialogRequest& request, char* path, size_t pathSize) override;
  EDialogState Poll(char* path, size_t pathSize) override;
  void Close() override;

 private:
  EDialogState Answer(const std::string& answer, char* path, size_t pathSize);

  std::deque<std::string> Answers;
  std::vector<Asked> Requests_;
  bool Holding = false;
  std::optional<std::string> Held;
};

// Runs "zenity --file-selection" with the dialog's title, mode, start folder
// and filters, as a child process that Poll asks after. Needs a window
// system; without zenity every dialog cancels.
class CZenityFileDialog : public IFileDialogBackend {
 public:
  EDialogState Start(const FileDialogRequest& request, char* path, size_t pathSize) override;
  EDialogState Poll(char* path, size_t pathSize) override;
  void Close() override { Process.End(); }

  // The argument vector of a request (exposed for tests): the strings are
  // kept in `storage`, the returned pointers end with null.
  static std::vector<const char*> BuildArguments(const FileDialogRequest& request, std::vector<std::string>* storage);

 private:
  CChildProcess Process;
};
