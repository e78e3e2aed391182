#include "midi/tuning.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Pitch of one cent and of key 60 in equal temperament, as the tables of
// older versions were computed.
constexpr double kPitchPerCent = 5.2083333333e-05;
constexpr double kKey60Pitch = -0.046874999999700004;
constexpr double kOctave = 1.0 / 16.0;
constexpr int kScalaRootKey = 60;
constexpr int kMaxDegrees = 127;

// One line of a text at a time, without its line end ("\n" or "\r\n").
// A line longer than kTuningLineMax comes back marked as too long, so that
// it counts as a line that does not scan.
class CTextLines {
 public:
  CTextLines(const char* text, size_t size) : Pos(text), End(text + size) {}
  bool Next() {
    if (Pos >= End) return false;
    const char* start = Pos;
    const char* stop = static_cast<const char*>(std::memchr(Pos, '\n', static_cast<size_t>(End - Pos)));
    if (stop == nullptr) stop = End;
    Pos = stop < End ? stop + 1 : End;
    size_t length = static_cast<size_t>(stop - start);
    if (length > 0 && start[length - 1] == '\r') --length;
    FirstChar = length > 0 ? start[0] : 0;
    TooLong = length > kTuningLineMax;
    if (TooLong) length = 0;
    std::memcpy(Line, start, length);
    Line[length] = 0;
    return true;
  }
  const char* Text() const { return Line; }
  bool IsTooLong() const { return TooLong; }
  // First character, also of a line that is too long.
  char First() const { return FirstChar; }

 private:
  const char* Pos;
  const char* End;
  char Line[kTuningLineMax + 1] = {};
  bool TooLong = false;
  char FirstChar = 0;
};

const char* SkipSpace(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f' || *p == '\n') ++p;
  return p;
}

// Number scanners in the manner of scanf's " %d" and " %f": leading blanks
// and a sign are taken, the number must follow, trailing text is left. They
// do not depend on the locale, and out-of-range numbers fail.
bool ScanInt(const char*& p, int& value) {
  const char* s = SkipSpace(p);
  if (*s == '+' && s[1] != '-') ++s;
  const char* end = s + std::strlen(s);
  auto [next, error] = std::from_chars(s, end, value);
  if (error != std::errc()) return false;
  p = next;
  return true;
}

bool ScanNumber(const char*& p, double& value) {
  const char* s = SkipSpace(p);
  if (*s == '+' && s[1] != '-') ++s;
  const char* end = s + std::strlen(s);
  auto [next, error] = std::from_chars(s, end, value, std::chars_format::general);
  if (error != std::errc() || !std::isfinite(value)) return false;
  p = next;
  return true;
}

float LimitPitch(double pitch) {
  if (pitch > kTuningPitchLimit) return kTuningPitchLimit;
  if (pitch < -kTuningPitchLimit) return -kTuningPitchLimit;
  return static_cast<float>(pitch);
}

// A degree line: "%d/%d" with a positive ratio, or cents. False for a line
// that gives no degree (a ratio with a denominator or numerator of 0 or below
// is skipped: its logarithm does not exist).
bool ScanDegree(const char* line, double& degree) {
  const char* p = line;
  int numerator = 0, denominator = 0;
  if (ScanInt(p, numerator) && *p == '/') {
    ++p;
    if (ScanInt(p, denominator)) {
      if (denominator <= 0 || numerator <= 0) return false;
      degree = std::log2(static_cast<double>(numerator) / denominator) * kOctave;
      return true;
    }
  }
  p = line;
  double cents = 0.0;
  if (!ScanNumber(p, cents)) return false;
  degree = cents * kPitchPerCent;
  return true;
}

// A Scala scale; `lines` stands on the first comment line.
DataFileResult ApplyScala(CTextLines& lines, float table[kTuningKeys]) {
  bool haveDescription = false;
  int count = 0;
  while (lines.Next()) {
    if (lines.First() == '!') continue;
    if (!haveDescription) {
      haveDescription = true;
      continue;
    }
    const char* p = lines.Text();
    if (lines.IsTooLong() || !ScanInt(p, count)) return kDataFileDamaged;
    break;
  }
  if (count < 1 || count > kMaxDegrees) return kDataFileDamaged;

  double degree[kMaxDegrees + 1] = {0.0};
  int read = 0;  // degrees 1..read are known; degree `count` is the period
  while (read < count && lines.Next()) {
    if (lines.First() == '!' || lines.IsTooLong()) continue;
    double value = 0.0;
    if (ScanDegree(lines.Text(), value)) degree[++read] = value;
  }
  // The table uses degrees 0 to count - 1; only the period may be missing.
  if (read < count - 1) return kDataFileDamaged;

  for (int k = 0; k < kTuningKeys; ++k) {
    int offset = k - kScalaRootKey;
    int octave = offset >= 0 ? offset / count : -((-offset + count - 1) / count);
    int step = offset - octave * count;
    table[k] = LimitPitch(octave * kOctave + degree[step] + kKey60Pitch);
  }
  return kDataFileLoaded;
}

// A note list; `lines` stands on its first line.
DataFileResult ApplyNoteList(CTextLines& lines, float table[kTuningKeys]) {
  bool changed = false;
  while (lines.Next()) {
    const char* p = lines.Text();
    if (lines.IsTooLong() || std::strncmp(p, "note", 4) != 0) continue;
    p += 4;
    int key = 0;
    double cents = 0.0;
    if (!ScanInt(p, key) || *p != '=') continue;
    ++p;
    if (!ScanNumber(p, cents) || key < 0 || key >= kTuningKeys) continue;
    table[key] = LimitPitch((cents - 6000.0) * kPitchPerCent + kKey60Pitch);
    changed = true;
  }
  return changed ? kDataFileLoaded : kDataFileDamaged;
}
}  // namespace

void SetEqualTemperament(float table[kTuningKeys]) {
  for (int k = 0; k < kTuningKeys; ++k) table[k] = static_cast<float>(k - 69) / 192.0f;
}

DataFileResult ApplyTuningText(const char* text, size_t size, float table[kTuningKeys]) {
  if (text == nullptr || table == nullptr) return kDataFileDamaged;
  // Work on a copy so that a damaged file leaves the table as it was.
  float work[kTuningKeys];
  std::memcpy(work, table, sizeof(work));
  CTextLines lines(text, size);
  DataFileResult result = kDataFileDamaged;
  while (lines.Next()) {
    if (lines.First() == '!') {
      result = ApplyScala(lines, work);
      break;
    }
    if (lines.First() == ';') {
      result = ApplyNoteList(lines, work);
      break;
    }
  }
  if (result == kDataFileLoaded) std::memcpy(table, work, sizeof(work));
  return result;
}

DataFileResult LoadTuningFile(const char* path, float table[kTuningKeys]) {
  if (path == nullptr || path[0] == 0) return kDataFileMissing;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return kDataFileMissing;
  std::string text;
  char buffer[4096];
  bool tooLarge = false;
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    if (text.size() + got > kTuningFileMax) {
      tooLarge = true;
      break;
    }
    text.append(buffer, got);
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge || failed) return kDataFileDamaged;
  return ApplyTuningText(text.data(), text.size(), table);
}
