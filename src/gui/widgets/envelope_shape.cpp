/*
 * Builds the factory table of envelope shapes at startup, hands out copies of its entries by menu
 * command, and converts an EnvelopeShape to and from the bytes of a preset file. Loading runs from
 * the file into a byte buffer, through ReadEnvelopeFileBody and its range check, and only then
 * into the caller's shape. Saving fills the whole buffer first and then gives it to
 * CSafeFileWriter. Both directions share one set of body offsets, so reader and writer stay in
 * step when a field moves. The only lasting state is the constant table gEnvelopePresets.
 */
#include "gui/widgets/envelope_shape.h"

#include <cmath>
#include <cstring>

#include "platform/os_file.h"
#include "platform/safe_file_writer.h"

namespace {

// ---- Little-endian fields ----

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before its shift: a plain uint8_t is promoted to signed int, and a top
  // byte of 0x80 or more shifted by 24 would not fit there.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutFloat(uint8_t* p, float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value, so a float read back has exactly the
  // bits that were written.
  std::memcpy(&bits, &v, 4);
  PutU32(p, bits);
}

float GetFloat(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Body offsets (from the marker byte).
constexpr size_t kMarker = 0;
// Starts at 4 because the marker byte is followed by three zero bytes. Each later offset is the
// previous one plus its field's size: levels 260, slopes 516, mode 772, loop slope 792. The
// assertion below catches a change that no longer adds up to 796 bytes.
constexpr size_t kTimes = 4;
constexpr size_t kLevels = kTimes + 4 * kEnvelopePoints;
constexpr size_t kSlopes = kLevels + 4 * kEnvelopePoints;
constexpr size_t kMode = kSlopes + 4 * kEnvelopePoints;
constexpr size_t kCount = kMode + 4;
constexpr size_t kSync = kCount + 4;
constexpr size_t kLoopStart = kSync + 4;
constexpr size_t kLoopEnd = kLoopStart + 4;
constexpr size_t kLoopSlope = kLoopEnd + 4;
static_assert(kLoopSlope + 4 == kEnvelopeFileBodySize);

constexpr char kMagic[] = "KIVO envelope preset";
constexpr size_t kVersionOffset = 124;

// NaN and infinities fail, so damaged float bytes in a file cannot enter a shape.
bool InRange(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

// ---- Factory shapes ----

struct Point {
  float T, L, S;
};

// Points past `count` stay zero through the value initialisation, which keeps them inside the
// ranges of IsValidEnvelopeShape. `count` itself is stored unclipped, so callers must pass at most
// kEnvelopePoints.
EnvelopePresetEntry MakeEntry(const Point* points, int32_t count, int32_t sync, int32_t loopStart, int32_t loopEnd,
                              float loopSlope) {
  EnvelopePresetEntry e{};
  for (int32_t i = 0; i < count && i < kEnvelopePoints; ++i) {
    e.Times[i] = points[i].T;
    e.Levels[i] = points[i].L;
    e.Slopes[i] = points[i].S;
  }
  e.Mode = 0;
  e.Count = count;
  e.Sync = sync;
  e.LoopStart = loopStart;
  e.LoopEnd = loopEnd;
  e.LoopSlope = loopSlope;
  return e;
}

// A rhythmic gate pattern over two bars of 16ths (32 characters): 'x' opens
// a gate, 'X' opens an accented one (it falls to 0.6 half way), '-' holds the
// gate open, '.' rests. The first step must open a gate. Points: 0 at rest;
// 1 opens the first gate at time 0; per gate an optional accent point and a
// closing point, then the opening point of the next gate, the last of which
// is the first gate of the next two bars (the loop end); a short release
// ends the shape. Count = 3 + 2 x gates + accents; loop 1 .. count - 2.
// The holding slope keeps a level until the next point and then jumps, so
// the segments sound as gates.
EnvelopePresetEntry MakeGatePattern(const char* pattern, int32_t sync, float loopSlope) {
  constexpr float kStep = 0.125f, kHold = 0.7f, kAccentLevel = 0.6f, kRelease = 0.25f;
  Point points[kEnvelopePoints] = {};
  int32_t n = 0;
  points[n++] = {0.0f, 0.0f, 0.0f};
  points[n++] = {0.0f, 1.0f, 0.0f};
  const int32_t steps = static_cast<int32_t>(std::strlen(pattern));
  int32_t s = 0;
  // One pass adds up to three points and the release needs one more. Entering with n = 60 at most
  // leads to n = 63, and the release then takes the last index, 63.
  while (s < steps && n < kEnvelopePoints - 3) {
    const bool accent = pattern[s] == 'X';
    int32_t e = s + 1;
    while (e < steps && pattern[e] == '-') ++e;
    // Half way through the gate: for "X--x" at s = 0, e is 3, so the accent point lies at 1.5 x
    // 0.125 = 0.1875 and the closing point at 0.375.
    if (accent) points[n++] = {(s + (e - s) * 0.5f) * kStep, kAccentLevel, -0.5f};
    points[n++] = {e * kStep, 0.0f, kHold};
    int32_t next = e;
    while (next < steps && pattern[next] == '.') ++next;
    // Without a rest, `next` equals `e`, and the closing and opening points share one time; their
    // order in the array makes the level drop before it rises again. After the last gate, `next`
    // is the pattern's length, so 32 steps put this point at 4.0, two bars.
    points[n++] = {next * kStep, 1.0f, kHold};
    s = next;
  }
  points[n] = {points[n - 1].T + kRelease, 0.0f, -0.5f};
  ++n;
  // R4, with four gates and no accent, reaches n = 10 before the release and 11 after it. Its loop
  // runs from point 1 at time 0 to point 9 at 4.0, and the release ends at 4.25.
  return MakeEntry(points, n, sync, 1, n - 2, loopSlope);
}

std::array<EnvelopePresetEntry, kEnvelopePresetEntries> BuildEnvelopePresets() {
  std::array<EnvelopePresetEntry, kEnvelopePresetEntries> t{};
  static constexpr Point kAD[] = {{0, 0, 0}, {0.022409f, 1, -0.342466f}, {2.06348f, 0, -0.72973f}};
  static constexpr Point kADR[] = {
      {0, 0, 0}, {0.022409f, 1, -0.342466f}, {0.955316f, 0, -0.588235f}, {4.08134f, 0, -0.72973f}};
  static constexpr Point kADSR[] = {
      {0, 0, 0}, {0.152851f, 1, -0.643836f}, {1.26102f, 0.0958904f, -0.727273f}, {3.20986f, 0, -0.72973f}};
  static constexpr Point kAD1D2R[] = {{0, 0, 0},
                                      {0.022409f, 1, -0.342466f},
                                      {0.91423f, 0.123288f, -0.563636f},
                                      {12.0792f, 0, -0.588235f},
                                      {15.2053f, 0, -0.72973f}};
  static constexpr Point kLoop[] = {{0, 0, 0},
                                    {0.0165259f, 1, -0.424658f},
                                    {0.0853836f, 0, -0.479452f},
                                    {0.107418f, 1, -0.561644f},
                                    {0.156996f, 0, -0.369863f},
                                    {0.195556f, 1, 0.342466f},
                                    {0.239625f, 0, -0.39726f},
                                    {0.271416f, 1, -0.617647f},
                                    {0.845526f, 0, -0.72973f}};
  // The counts are written by hand and must match the arrays, because MakeEntry reads that many
  // points from the pointer.
  t[0] = MakeEntry(kAD, 3, 0, 2, 1, 0.0f);
  t[1] = MakeEntry(kADR, 4, 0, 2, 2, 0.0f);
  t[2] = MakeEntry(kADSR, 4, 0, 1, 2, 0.0f);
  t[3] = MakeEntry(kAD1D2R, 5, 0, 3, 3, 0.0f);
  Point sixteenth[35] = {};
  sixteenth[0] = {0, 0, 0};
  sixteenth[1] = {0, 1, -0.643836f};
  // Step j closes at point 2j and reopens at point 2j + 1, both at time 0.125 x j. The last pair,
  // points 32 and 33, lies at 2.0, so the loop 1..33 spans one bar and point 34 is the release.
  for (int j = 1; j <= 16; ++j) {
    sixteenth[2 * j] = {0.125f * j, 0, j == 9 ? -0.509452f : -0.506849f};
    sixteenth[2 * j + 1] = {0.125f * j, 1, 0};
  }
  sixteenth[34] = {2.125f, 0, -0.506849f};
  t[4] = MakeEntry(sixteenth, 35, 1, 1, 33, -0.424657f);
  t[5] = MakeEntry(kLoop, 9, 0, 1, 7, -0.589041f);
  struct Rhythm {
    const char* Pattern;
    int32_t Sync;
    float LoopSlope;
  };
  static constexpr Rhythm kRhythms[10] = {
      {"X-x.x.x.x.x.x.x.x-x.x.x.x.x.x...", 1, 0.0f},       // R1: steady 8ths with a pushed accent
      {"X-.x..x.x.x.x.x.x.x.x.x.x.X-.X-.", 0, 0.0f},       // R2: the same feel, free running
      {"X--x.x.x.X--x.x.x.X--x.x.x.x.x..", 1, 0.0f},       // R3: dotted groups
      {"x---....x---....x---....x-------", 0, 0.0f},       // R4: quarter-note pulses
      {"x..x..x.x..x..X-x..x............", 1, -0.305556f},  // R5: tresillo
      {"X.xx.x..X.x..x..X.xx.x..x.x..x..", 1, 0.0f},       // R6: syncopated 16ths
      {"xx.x.xx.x.xx.x.xX-.x..x..x.x....", 1, 0.0f},       // R7: dense fill into a sparse bar
      {"x-......x-..x-..........x-......", 1, 0.0f},       // R8: sparse stabs
      {"x.x-x.x-x.x-x.x-x.x-x.x-x.x-X---", 1, 0.0f},       // R9: short-long
      {"X.x.x.x.x.x.x.x.X.x.x.x.x...X...", 1, 0.0f},       // R10: 8ths with a break
  };
  // The last rhythm lands on index 60, the final entry of the table; another one needs a larger
  // kEnvelopePresetEntries and a wider range in IsEnvelopePresetCommand.
  for (int k = 0; k < 10; ++k) t[51 + k] = MakeGatePattern(kRhythms[k].Pattern, kRhythms[k].Sync, kRhythms[k].LoopSlope);
  return t;
}

}  // namespace

// Filled by a function call during static initialisation, so static initialisers in other source
// files must not count on its contents.
const std::array<EnvelopePresetEntry, kEnvelopePresetEntries> gEnvelopePresets = BuildEnvelopePresets();

bool IsValidEnvelopeShape(const EnvelopeShape& s) {
  if (s.Count < kEnvelopeMinPoints || s.Count > kEnvelopePoints) return false;
  // Each loop point is checked against Count alone, not against the other: the factory shape AD
  // has its start at 2 and its end at 1.
  if (s.LoopStart < 0 || s.LoopStart >= s.Count || s.LoopEnd < 0 || s.LoopEnd >= s.Count) return false;
  if ((s.Mode != 0 && s.Mode != 1) || (s.Sync != 0 && s.Sync != 1)) return false;
  if (!InRange(s.LoopSlope, -1.0f, 1.0f)) return false;
  for (int32_t i = 0; i < kEnvelopePoints; ++i)
    if (!InRange(s.Times[i], 0.0f, kEnvelopeMaxTime) || !InRange(s.Levels[i], 0.0f, 1.0f) ||
        !InRange(s.Slopes[i], -1.0f, 1.0f))
      return false;
  return true;
}

bool IsEnvelopePresetCommand(int32_t command) { return (command >= 0 && command <= 5) || (command >= 51 && command <= 60); }

bool GetEnvelopePreset(int32_t command, EnvelopeShape* shape) {
  // The command check also guards the table index below: negative values and those above 60 never
  // reach the cast.
  if (shape == nullptr || !IsEnvelopePresetCommand(command)) return false;
  const EnvelopePresetEntry& e = gEnvelopePresets[static_cast<size_t>(command)];
  // Copied member by member because the table entry has a block between Slopes and Mode that
  // EnvelopeShape lacks, so the two layouts differ.
  std::memcpy(shape->Times, e.Times, sizeof(shape->Times));
  std::memcpy(shape->Levels, e.Levels, sizeof(shape->Levels));
  std::memcpy(shape->Slopes, e.Slopes, sizeof(shape->Slopes));
  shape->Mode = e.Mode;
  shape->Count = e.Count;
  shape->Sync = e.Sync;
  shape->LoopStart = e.LoopStart;
  shape->LoopEnd = e.LoopEnd;
  shape->LoopSlope = e.LoopSlope;
  return true;
}

void WriteEnvelopeFileHeader(uint8_t header[kEnvelopeFileHeaderSize]) {
  // The size must be the constant: an array parameter is a pointer, and sizeof(header) would give
  // the pointer's size. The zeros also end and pad the magic text, which is copied without its
  // NUL.
  std::memset(header, 0, kEnvelopeFileHeaderSize);
  std::memcpy(header, kMagic, sizeof(kMagic) - 1);
  PutU32(header + kVersionOffset, kEnvelopeFileVersion);
}

// Expects a valid shape: nothing is checked here, and ReadEnvelopeFileBody refuses a body with a
// value out of range.
void WriteEnvelopeFileBody(const EnvelopeShape& s, uint8_t body[kEnvelopeFileBodySize]) {
  std::memset(body, 0, kEnvelopeFileBodySize);
  body[kMarker] = 1;
  for (int32_t i = 0; i < kEnvelopePoints; ++i) {
    PutFloat(body + kTimes + 4 * i, s.Times[i]);
    PutFloat(body + kLevels + 4 * i, s.Levels[i]);
    PutFloat(body + kSlopes + 4 * i, s.Slopes[i]);
  }
  PutU32(body + kMode, static_cast<uint32_t>(s.Mode));
  PutU32(body + kCount, static_cast<uint32_t>(s.Count));
  PutU32(body + kSync, static_cast<uint32_t>(s.Sync));
  PutU32(body + kLoopStart, static_cast<uint32_t>(s.LoopStart));
  PutU32(body + kLoopEnd, static_cast<uint32_t>(s.LoopEnd));
  PutFloat(body + kLoopSlope, s.LoopSlope);
}

bool ReadEnvelopeFileBody(const uint8_t body[kEnvelopeFileBodySize], EnvelopeShape* shape) {
  if (body == nullptr || shape == nullptr || body[kMarker] != 1) return false;
  EnvelopeShape s;
  for (int32_t i = 0; i < kEnvelopePoints; ++i) {
    s.Times[i] = GetFloat(body + kTimes + 4 * i);
    s.Levels[i] = GetFloat(body + kLevels + 4 * i);
    s.Slopes[i] = GetFloat(body + kSlopes + 4 * i);
  }
  // A word with the top bit set turns negative here, as 0xFFFFFFFF becomes -1, and the range check
  // then rejects it.
  s.Mode = static_cast<int32_t>(GetU32(body + kMode));
  s.Count = static_cast<int32_t>(GetU32(body + kCount));
  s.Sync = static_cast<int32_t>(GetU32(body + kSync));
  s.LoopStart = static_cast<int32_t>(GetU32(body + kLoopStart));
  s.LoopEnd = static_cast<int32_t>(GetU32(body + kLoopEnd));
  s.LoopSlope = GetFloat(body + kLoopSlope);
  // Decoding went into a local shape, so a refusal here leaves the caller's data unchanged.
  if (!IsValidEnvelopeShape(s)) return false;
  *shape = s;
  return true;
}

bool LoadEnvelopeFile(const char* path, EnvelopeShape* shape) {
  if (path == nullptr || shape == nullptr) return false;
  OSFile file;
  if (!file.Open(path, "rb")) return false;
  uint8_t bytes[kEnvelopeFileSize];
  const size_t read = file.Read(bytes, sizeof(bytes), 1);
  file.Close();
  if (read != sizeof(bytes)) return false;
  return ReadEnvelopeFileBody(bytes + kEnvelopeFileHeaderSize, shape);
}

bool SaveEnvelopeFile(const char* path, const EnvelopeShape& shape) {
  if (path == nullptr || path[0] == 0) return false;
  uint8_t bytes[kEnvelopeFileSize];
  WriteEnvelopeFileHeader(bytes);
  WriteEnvelopeFileBody(shape, bytes + kEnvelopeFileHeaderSize);
  CSafeFileWriter writer;
  // Commit is reached only after the whole buffer was written, and its result decides whether the
  // save counts as done.
  if (!writer.Open(path) || !writer.Write(bytes, sizeof(bytes))) return false;
  return writer.Commit();
}
