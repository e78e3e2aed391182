/*
 * Answers a file dialog either from queued strings or from the output of a zenity child process.
 * Both routes end in CopyPath, so a chosen path that does not fit whole becomes a cancel. The
 * caller's buffer is emptied before an answer is looked at, and text stays in it only with
 * kChosen. After a Start that returns kOpen, Poll is called until another state comes back, or
 * Close drops the dialog.
 */
#include "platform/file_dialog_backend.h"

#include <cstring>

namespace {

// A whole text into a path buffer; false (and "") when it does not fit.
bool CopyPath(const std::string& text, char* path, size_t pathSize) {
  if (path == nullptr || pathSize == 0) return false;
  path[0] = 0;
  // The terminator needs a byte too: with pathSize 8, seven characters fit and eight do not. An
  // embedded null would make C code read a shorter path.
  if (text.empty() || text.size() >= pathSize || text.find('\0') != std::string::npos) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

EDialogState Chosen(bool chosen) { return chosen ? EDialogState::kChosen : EDialogState::kCancelled; }

}  // namespace

EDialogState CScriptedFileDialog::Start(const FileDialogRequest& request, char* path, size_t pathSize) {
  Asked asked{request.Save, request.Title ? request.Title : "", request.DefaultExtension ? request.DefaultExtension : "",
              request.StartFolder ? request.StartFolder : "", {}};
  for (int i = 0; i < request.FilterCount; ++i) asked.Patterns.emplace_back(request.Filters[i].Pattern);
  // Recorded before the queue is looked at, so a dialog that cancels on an empty queue is listed
  // too.
  Requests_.push_back(std::move(asked));
  if (path != nullptr && pathSize > 0) path[0] = 0;
  if (Answers.empty()) return EDialogState::kCancelled;
  // A copy, because pop_front destroys the string that front refers to.
  const std::string answer = Answers.front();
  Answers.pop_front();
  if (answer == kHold) {
    Holding = true;
    // An answer released before this dialog opened must not end it.
    Held.reset();
    return EDialogState::kOpen;
  }
  return Answer(answer, path, pathSize);
}

EDialogState CScriptedFileDialog::Poll(char* path, size_t pathSize) {
  if (path != nullptr && pathSize > 0) path[0] = 0;
  if (!Holding) return EDialogState::kCancelled;
  if (!Held) return EDialogState::kOpen;
  // Cleared before answering, so an answer is delivered once and the next Poll returns kCancelled.
  Holding = false;
  const std::string answer = *Held;
  Held.reset();
  return Answer(answer, path, pathSize);
}

void CScriptedFileDialog::Close() {
  Holding = false;
  Held.reset();
}

EDialogState CScriptedFileDialog::Answer(const std::string& answer, char* path, size_t pathSize) {
  if (answer == kCancel) return EDialogState::kCancelled;
  return Chosen(CopyPath(answer, path, pathSize));
}

std::vector<const char*> CZenityFileDialog::BuildArguments(const FileDialogRequest& request,
                                                           std::vector<std::string>* storage) {
  storage->clear();
  storage->push_back("zenity");
  storage->push_back("--file-selection");
  storage->push_back(std::string("--title=") + (request.Title ? request.Title : ""));
  if (request.Save) {
    storage->push_back("--save");
    storage->push_back("--confirm-overwrite");
  }
  if (request.StartFolder && request.StartFolder[0]) {
    std::string folder = request.StartFolder;
    // The final slash makes zenity open the folder instead of preselecting an entry of that name.
    if (folder.back() != '/') folder += '/';
    storage->push_back("--filename=" + folder);
  }
  for (int i = 0; i < request.FilterCount; ++i) {
    // zenity's filter syntax: "name | pattern pattern".
    std::string patterns = request.Filters[i].Pattern;
    for (char& c : patterns)
      if (c == ';') c = ' ';
    storage->push_back(std::string("--file-filter=") + request.Filters[i].Description + " | " + patterns);
  }
  std::vector<const char*> argv;
  // Pointers are taken only after the last push_back, since growing the vector can move the
  // strings and leave earlier pointers dangling.
  for (const std::string& s : *storage) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  return argv;
}

EDialogState CZenityFileDialog::Start(const FileDialogRequest& request, char* path, size_t pathSize) {
  if (path != nullptr && pathSize > 0) path[0] = 0;
  // One Process serves successive dialogs, so an earlier one is ended first.
  Process.End();
  std::vector<std::string> storage;
  const std::vector<const char*> argv = BuildArguments(request, &storage);
  if (!Process.Start(argv.data(), true)) return EDialogState::kCancelled;
  // Asking at once reports a child that has already ended without another call.
  return Poll(path, pathSize);
}

EDialogState CZenityFileDialog::Poll(char* path, size_t pathSize) {
  if (path == nullptr || pathSize == 0) return EDialogState::kCancelled;
  path[0] = 0;
  if (Process.Poll()) return EDialogState::kOpen;
  // Ended: a chosen file is the first line of its output. zenity ends with
  // status 0 only after a choice; a status the system collected first is
  // judged by the output alone.
  const int status = Process.GetExitStatus();
  // Status 1 cancels even if a path was printed. Output that did not fit could end in a cut path.
  if ((status != 0 && status != -1) || !Process.OutputFits()) return EDialogState::kCancelled;
  std::string output = Process.GetOutput();
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return Chosen(CopyPath(output, path, pathSize));
}
