/*
 * Keeps a settings file in memory as an ordered list of lines, so that comments, blank lines and
 * unreadable lines survive a round trip. Load sorts each line into section header, value or other
 * text and notes the section it belongs to. Queries and changes go through Find, which compares
 * section and name without regard to case. Save builds the text again from the parsed fields, or
 * from the raw text for other lines, and writes it through CSafeFileWriter.
 */
#include "platform/settings_store.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/safe_file_writer.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Folds only the letters A to Z, so the result does not depend on the locale.
bool EqualNoCase(const std::string& a, const char* b) {
  const size_t length = strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasLineBreak(const char* text) { return strchr(text, '\n') != nullptr || strchr(text, '\r') != nullptr; }

// A value is written so that the reader gives it back whole: quoted when a
// blank at either end would be trimmed, when it starts with a quote, and
// when it holds a carriage return (one at its end would read as part of a
// CRLF line end).
std::string QuoteIfNeeded(const std::string& value) {
  // The reader takes off one pair of quotes, so a value that is itself quoted, "a", is stored as
  // ""a"" and comes back as "a".
  if (value.empty()) return value;
  if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"' ||
      value.find('\r') != std::string::npos)
    return "\"" + value + "\"";
  return value;
}

// Parses decimal (optionally signed) or "0x" hexadecimal text into a 32-bit
// word; values of 2^31 and above wrap the way a stored DWORD reads as int32.
bool ParseDword(const std::string& text, int32_t* out) {
  // For example "4294967295" and "-1" both give -1, and "0x80000000" gives -2147483648. out is
  // written only on success.
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long value = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // strtoull would accept a sign or leading blanks after the prefix, so they are refused first.
    if (text[2] == '-' || text[2] == '+' || IsBlank(text[2])) return false;
    const unsigned long long hex = strtoull(begin + 2, &end, 16);
    if (hex > 0xFFFFFFFFull) return false;
    value = static_cast<long long>(hex);
  } else {
    if (IsBlank(text[0])) return false;
    value = strtoll(begin, &end, 10);
  }
  // Refuses overflow, text without digits and anything left after the number, such as "12a" or a
  // bare "0x".
  if (errno != 0 || end == begin || *end != 0) return false;
  if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFull));
  return true;
}
}  // namespace

void CSettingsStore::Clear() { Lines.clear(); }

// The store is emptied first, so after a failed load it holds no lines rather than the old ones.
bool CSettingsStore::Load(const char* path) {
  Clear();
  if (path == nullptr) return false;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;

  std::string content;
  char block[4096];
  bool ok = true;
  for (;;) {
    const size_t got = fread(block, 1, sizeof(block), file);
    if (got == 0) break;
    content.append(block, got);
    // Checked after each block, so a file that is too large is given up early and none of it is
    // parsed.
    if (content.size() > kMaxFileSize) {
      ok = false;
      break;
    }
  }
  if (ferror(file)) ok = false;
  fclose(file);
  if (!ok) return false;

  // A UTF-8 byte order mark from an editor is not part of the first line.
  if (content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
      static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF)
    content.erase(0, 3);

  std::string section;
  size_t position = 0;
  while (position < content.size()) {
    size_t end = content.find('\n', position);
    if (end == std::string::npos) end = content.size();
    std::string raw = content.substr(position, end - position);
    // Steps over the line feed. A file ending in one yields no extra empty line, which matches
    // Save ending each line with one.
    position = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();

    Line line;
    line.Raw = raw;
    const std::string trimmed = Trim(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      // Blanks inside the brackets are kept and count in comparisons: "[ A ]" is not section "A".
      section = trimmed.substr(1, trimmed.size() - 2);
      line.IsSection = true;
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
      // The first "=" divides the line, so "a=b=c" is the name "a" with the value "b=c". A line
      // starting with "=" stays plain text.
      const size_t equals = trimmed.find('=');
      if (equals != std::string::npos && equals > 0) {
        line.IsValue = true;
        line.Name = Trim(trimmed.substr(0, equals));
        std::string value = Trim(trimmed.substr(equals + 1));
        // Taken off after trimming, so blanks inside the quotes survive. A single quote character
        // is too short to be a pair and stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        line.Value = value;
      }
    }
    // A value line keeps its name in a zero-free form only.
    if (line.IsValue && (line.Name.find('\0') != std::string::npos || line.Value.find('\0') != std::string::npos))
      line.IsValue = false;
    // Lines before the first header belong to the section "".
    line.Section = section;
    Lines.push_back(std::move(line));
  }
  return true;
}

const CSettingsStore::Line* CSettingsStore::Find(const char* section, const char* name) const {
  if (section == nullptr || name == nullptr) return nullptr;
  // The last of repeated values counts, as a later line overrides an earlier one.
  const Line* found = nullptr;
  for (const Line& line : Lines) {
    if (line.IsValue && EqualNoCase(line.Section, section) && EqualNoCase(line.Name, name)) found = &line;
  }
  return found;
}

// outSize must leave room for the terminator: a value of 4 characters needs 5 bytes. When it does
// not fit, out is left as it was.
bool CSettingsStore::QueryString(const char* section, const char* name, char* out, size_t outSize) const {
  const Line* line = Find(section, name);
  if (line == nullptr || out == nullptr || line->Value.size() >= outSize) return false;
  memcpy(out, line->Value.c_str(), line->Value.size() + 1);
  return true;
}

bool CSettingsStore::QueryDword(const char* section, const char* name, int32_t* out) const {
  const Line* line = Find(section, name);
  if (line == nullptr || out == nullptr) return false;
  return ParseDword(line->Value, out);
}

bool CSettingsStore::SetString(const char* section, const char* name, const char* value) {
  if (section == nullptr || name == nullptr || value == nullptr || name[0] == 0) return false;
  // These characters would change how the saved line reads back: the name "a=b" with the value "c"
  // would load as "a" with "b=c".
  if (HasLineBreak(section) || HasLineBreak(name) || HasLineBreak(value) || strchr(name, '=') != nullptr ||
      strchr(section, ']') != nullptr)
    return false;

  // Changing the line in place keeps its position in the file. With repeated names this is the
  // last one, the one queries return.
  Line* existing = const_cast<Line*>(Find(section, name));
  if (existing != nullptr) {
    existing->Value = value;
    return true;
  }

  Line line;
  line.IsValue = true;
  line.Name = name;
  line.Value = value;

  // Append after the last line of the first matching section.
  size_t insertAt = Lines.size();
  bool inSection = false;
  // For the lines "[A]", "x=1", a blank and "[B]", a new value in A gets index 2: after "x=1" and
  // before the blank line.
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i].IsSection) {
      if (inSection) break;
      inSection = EqualNoCase(Lines[i].Section, section);
      // Takes the spelling of the header already there, which may differ in case from the
      // argument.
      if (inSection) line.Section = Lines[i].Section;
    }
    if (inSection && (Lines[i].IsValue || Lines[i].IsSection)) insertAt = i + 1;
  }
  if (!inSection && line.Section.empty()) {
    Line header;
    header.IsSection = true;
    header.Section = section;
    if (!Lines.empty() && !Trim(Lines.back().Raw).empty())
      Lines.push_back(Line{});  // a blank line before a new section
    Lines.push_back(header);
    line.Section = section;
    insertAt = Lines.size();
  }
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
  return true;
}

bool CSettingsStore::SetDword(const char* section, const char* name, int32_t value) {
  // The longest text, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  snprintf(text, sizeof(text), "%" PRId32, value);
  return SetString(section, name, text);
}

// Headers and values are written in plain form, without the blanks that stood around them or
// around "=".
bool CSettingsStore::Save(const char* path) const {
  std::string content;
  for (const Line& line : Lines) {
    if (line.IsSection)
      content += "[" + line.Section + "]";
    else if (line.IsValue)
      content += line.Name + "=" + QuoteIfNeeded(line.Value);
    else
      content += line.Raw;
    content += "\n";
  }
  CSafeFileWriter writer;
  if (!writer.Open(path)) return false;
  // On this early return the writer's destructor removes the temporary file, so the old settings
  // file remains.
  if (!writer.Write(content.data(), content.size())) return false;
  return writer.Commit();
}
