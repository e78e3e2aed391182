// A small settings store in the form of an INI file, used where the Windows
// build kept its user settings in the registry.
//
// File layout: "[key path]" starts a section, "Name=value" lines follow it.
// Lines starting with ';' or '#', blank lines and lines the reader does not
// understand are kept as they are when the file is written back, so hand edits
// and other programs' sections survive a save. Section and value names compare
// without regard to ASCII case, as registry keys and value names do.
//
// A value with leading or trailing blanks, or one that starts with a double
// quote, is written in double quotes; the reader removes one pair of enclosing
// quotes. Values holding line breaks cannot be stored and are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSettingsStore {
 public:
  // Files beyond this size are not read: a settings file is a few lines.
  static constexpr size_t kMaxFileSize = 1u << 20;

  // Replaces the contents with the file's. Returns false when the file is
  // missing, unreadable or too large; the store is then empty.
  bool Load(const char* path);

  // Writes the contents to path through a temporary file in the same folder
  // and a rename, so readers never see a half-written file. The folder must
  // exist. Returns false on any failure; the old file is then untouched.
  bool Save(const char* path) const;

  void Clear();

  // Copies the value into out when it exists and fits with its terminating
  // zero; otherwise returns false and leaves out unchanged.
  bool QueryString(const char* section, const char* name, char* out, size_t outSize) const;

  // Reads a 32-bit value written in decimal (signed, or unsigned up to
  // 4294967295, which wraps) or in hexadecimal with "0x". Returns false and
  // leaves out unchanged when the value is missing or is not such a number.
  bool QueryDword(const char* section, const char* name, int32_t* out) const;

  // Sets a value, adding the section or the value when missing. Returns
  // false for texts holding a line break (they would not read back).
  bool SetString(const char* section, const char* name, const char* value);
  bool SetDword(const char* section, const char* name, int32_t value);

 private:
  struct Line {
    bool IsValue = false;
    bool IsSection = false;
    std::string Section;  // the section this line belongs to (its own name for a header)
    std::string Name;     // value name (IsValue)
    std::string Value;    // unquoted value (IsValue)
    std::string Raw;      // text as read, for lines that are not values
  };

  const Line* Find(const char* section, const char* name) const;

  std::vector<Line> Lines;
};
