// Test helpers: a temporary folder removed at the end of the test, a scoped
// environment variable, and small file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

class CTempFolder {
 public:
  CTempFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kivo-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) Folder = pattern;
  }
  ~CTempFolder() {
    std::error_code ignored;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return Folder; }
  std::string Path(const std::string& name) const { return Folder + "/" + name; }

 private:
  std::string Folder;
};

// Sets (or with nullopt unsets) an environment variable until the end of the scope.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, std::optional<std::string> value) : Name(name) {
    if (const char* old = getenv(name)) Old = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~CScopedEnv() {
    if (Old)
      setenv(Name.c_str(), Old->c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;

 private:
  std::string Name;
  std::optional<std::string> Old;
};

inline void WriteTextFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
