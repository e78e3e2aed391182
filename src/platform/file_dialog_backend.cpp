#include "platform/file_dialog_backend.h"

#include <cstring>

#include "platform/shell.h"

namespace {

// A whole text into a path buffer; false (and "") when it does not fit.
bool CopyPath(const std::string& text, char* path, size_t pathSize) {
  if (path == nullptr || pathSize == 0) return false;
  path[0] = 0;
  if (text.empty() || text.size() >= pathSize || text.find('\0') != std::string::npos) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

bool CScriptedFileDialog::Choose(const FileDialogRequest& request, char* path, size_t pathSize) {
  Asked asked{request.Save, request.Title ? request.Title : "", request.DefaultExtension ? request.DefaultExtension : "",
              request.StartFolder ? request.StartFolder : "", {}};
  for (int i = 0; i < request.FilterCount; ++i) asked.Patterns.emplace_back(request.Filters[i].Pattern);
  Requests_.push_back(std::move(asked));
  if (path != nullptr && pathSize > 0) path[0] = 0;
  if (Answers.empty()) return false;
  const std::string answer = Answers.front();
  Answers.pop_front();
  if (answer == kCancel) return false;
  return CopyPath(answer, path, pathSize);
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
  for (const std::string& s : *storage) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  return argv;
}

bool CZenityFileDialog::Choose(const FileDialogRequest& request, char* path, size_t pathSize) {
  if (path == nullptr || pathSize == 0) return false;
  path[0] = 0;
  std::vector<std::string> storage;
  const std::vector<const char*> argv = BuildArguments(request, &storage);
  // Room for a path of pathSize - 1 characters and zenity's closing newline.
  std::string output(pathSize + 1, '\0');
  int status = 0;
  if (!ShellCapture(argv.data(), output.data(), output.size(), &status) || status != 0) return false;
  output.resize(std::strlen(output.c_str()));
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return CopyPath(output, path, pathSize);
}
