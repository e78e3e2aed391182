#include "programs/program_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/numeric.h"

namespace programfile {

namespace {

float ReadFloatLE(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  float f;
  memcpy(&f, &u, 4);
  return f;
}

void WriteFloatLE(float f, uint8_t* p) {
  uint32_t u;
  memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

uint8_t LowByte(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(TruncToInt(v)) & 0xFFu); }

void EncodeFloats(const ProgramRecord& record, int first, int last, uint8_t* out) {
  for (int id = first; id <= last; ++id, out += 4) WriteFloatLE(record.Values[id], out);
}

void EncodeBytes(const ProgramRecord& record, int first, int last, uint8_t* out) {
  for (int id = first; id <= last; ++id) *out++ = LowByte(record.Values[id]);
}

void SetIds(ProgramRecord* record, std::initializer_list<int> ids, float v) {
  for (int id : ids) record->Values[id] = v;
}

void SetRange(ProgramRecord* record, int first, int last, float v) {
  for (int id = first; id <= last; ++id) record->Values[id] = v;
}

void CopyRange(ProgramRecord* record, const ProgramRecord& from, int first, int last) {
  for (int id = first; id <= last; ++id) record->Values[id] = from.Values[id];
}

// The 22 signal-routing selectors; their values name the module they read.
constexpr int kRoutingIds[] = {237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247,
                               248, 249, 250, 253, 254, 255, 256, 257, 339, 384, 385};

}  // namespace

bool ReadFileBytes(const char* path, size_t maxBytes, std::vector<uint8_t>* out) {
  out->clear();
  if (path == nullptr || path[0] == 0) return false;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  out->resize(maxBytes);
  size_t n = fread(out->data(), 1, maxBytes, f);
  bool ok = ferror(f) == 0;
  fclose(f);
  out->resize(ok ? n : 0);
  return ok;
}

CFileWriter::~CFileWriter() {
  if (File != nullptr) {
    fclose(File);
    remove(Temp);
  }
}

bool CFileWriter::Open(const char* path) {
  if (File != nullptr || path == nullptr || path[0] == 0) return false;
  int a = snprintf(Target, sizeof(Target), "%s", path);
  int b = snprintf(Temp, sizeof(Temp), "%s.tmp", path);
  if (a < 0 || b < 0 || static_cast<size_t>(b) >= sizeof(Temp)) return false;
  File = fopen(Temp, "wb");
  Failed = File == nullptr;
  return File != nullptr;
}

bool CFileWriter::Write(const void* data, size_t n) {
  if (File == nullptr || Failed) return false;
  if (n > 0 && fwrite(data, 1, n, File) != n) Failed = true;
  return !Failed;
}

bool CFileWriter::WriteZeros(size_t n) {
  static const uint8_t kZeros[1024] = {};
  while (n > 0) {
    size_t k = n < sizeof(kZeros) ? n : sizeof(kZeros);
    if (!Write(kZeros, k)) return false;
    n -= k;
  }
  return !Failed;
}

bool CFileWriter::Commit() {
  if (File == nullptr) return false;
  bool ok = !Failed && fflush(File) == 0 && ferror(File) == 0;
  ok = (fclose(File) == 0) && ok;
  File = nullptr;
  if (ok) ok = rename(Temp, Target) == 0;
  if (!ok) remove(Temp);
  return ok;
}

void DecodeFloats(const uint8_t* in, ProgramRecord* record, int first, int last) {
  for (int id = first; id <= last; ++id, in += 4) record->Values[id] = ReadFloatLE(in);
}

void DecodeBytes(const uint8_t* in, ProgramRecord* record, int first, int last) {
  for (int id = first; id <= last; ++id) record->Values[id] = static_cast<float>(*in++);
}

void DecodeMixedBody(const uint8_t* in, ProgramRecord* record, bool withCurves) {
  DecodeFloats(in, record, 0, 511);
  DecodeBytes(in + 2048, record, 512, 1023);
  DecodeFloats(in + 2560, record, 1024, 1599);
  DecodeBytes(in + 4864, record, 1600, 2079);
  if (withCurves) DecodeFloats(in + kMixedBodyBytes, record, 2080, 2271);
}

void EncodeFullBody(const ProgramRecord& record, uint8_t* out) {
  EncodeFloats(record, 0, 511, out);
  EncodeBytes(record, 512, 1023, out + 2048);
  EncodeFloats(record, 1024, 1599, out + 2560);
  EncodeBytes(record, 1600, 2079, out + 4864);
  EncodeFloats(record, 2080, 2271, out + kMixedBodyBytes);
}

void DecodeName(const uint8_t* in, char* name) {
  memcpy(name, in, kNameBytes);
  name[kNameBytes - 1] = 0;
}

void DecodeLabels(const uint8_t* in, ProgramLabels* labels) {
  memcpy(labels, in, kLabelBytes);
  for (auto& text : labels->Text) text[kProgramLabelSize - 1] = 0;
}

void DecodePaths(const uint8_t* in, ProgramSamplePaths* paths) {
  memcpy(paths, in, kPathBytes);
  for (auto& path : paths->Path) {
    path[kSampleRefSize - 1] = 0;
    NormalizeSlashes(path);
  }
}

void EncodeName(const char* name, uint8_t* out) {
  memset(out, 0, kNameBytes);
  if (name != nullptr) memcpy(out, name, strnlen(name, kNameBytes - 1));
}

void ConvertAmounts(ProgramRecord* record) {
  for (int k = 0; k < 20; ++k) {
    int destination = TruncToInt(record->Values[85 + k]);
    int a = Clamp(TruncToInt(record->Values[36 + k]), 0, 255);
    bool scaled = destination == 13 || destination == 15 || destination == 31 || destination == 32 ||
                  destination == 33 || destination == 41 || destination == 43;
    if (scaled) {
      double x = std::sqrt(std::fabs(64.0 - a) / 64.0);
      double v = a <= 64 ? 64.0 - 64.0 * x : 64.0 + 64.0 * x;
      a = Clamp(TruncToInt(v), 0, 255);
    }
    record->Values[36 + k] = static_cast<float>(a);
  }
}

void ConvertVersion4(ProgramRecord* record, const ProgramRecord& template0) {
  float* v = record->Values;
  auto invert = [v](int first, int last) {
    for (int id = first; id <= last; ++id) {
      float x = 128.0f - v[id];
      v[id] = x == 128.0f ? 127.0f : x;
    }
  };
  invert(1, 55);
  invert(145, 145);
  invert(185, 189);
  invert(192, 196);
  invert(199, 203);
  invert(206, 210);
  for (int id : {215, 219, 223, 227, 63, 64, 298}) invert(id, id);
  invert(279, 284);
  invert(286, 290);
  invert(293, 296);
  v[62] = 64.0f - v[62];

  const int pairs[][2] = {{148, 149}, {153, 154}, {161, 162}, {170, 171},
                          {180, 181}, {261, 262}, {263, 264}, {265, 266}};
  for (const auto& pair : pairs) {
    v[pair[0]] = 96.0f - v[pair[0]];
    v[pair[1]] = 100.0f - v[pair[1]];
  }
  v[324] = 96.0f - v[324];

  CopyRange(record, template0, 416, kProgramParameters - 1);

  SetIds(record, {63, 58}, 127);
  SetIds(record, {338, 57}, 64);
  SetRange(record, 299, 306, 64);
  SetIds(record, {61, 342, 60, 298}, 0);
  SetRange(record, 328, 332, 0);
  v[64] = 5;
  v[323] = 1;
  v[324] = 48;
  v[146] = 7;

  if (v[317] == 0) CopyRange(record, template0, 278, 284);
  if (v[316] == 0) CopyRange(record, template0, 285, 291);
  if (v[315] == 0) CopyRange(record, template0, 292, 296);

  auto routed = [v](int code) {
    for (int id : kRoutingIds)
      if (TruncToInt(v[id]) == code) return true;
    return false;
  };
  struct ModuleIds {
    int Code;
    int Ranges[4][2];
  };
  const ModuleIds modules[] = {
      {2, {{3, 4}, {161, 162}, {164, 164}, {166, 166}}},
      {3, {{5, 6}, {170, 171}, {173, 173}, {175, 175}}},
      {8, {{15, 15}, {182, 182}}},
      {13, {{22, 31}, {327, 327}}},
      {9, {{16, 19}, {229, 229}}},
      {12, {{32, 35}, {233, 233}}},
  };
  // Decide for every module before copying, so a copied routing value does
  // not change the answer for a later one.
  bool unused[6];
  for (int m = 0; m < 6; ++m) unused[m] = !routed(modules[m].Code);
  for (int m = 0; m < 6; ++m) {
    if (!unused[m]) continue;
    for (const auto& range : modules[m].Ranges)
      if (range[0] != 0) CopyRange(record, template0, range[0], range[1]);
  }
}

void ConvertVersion5(ProgramRecord* record) {
  float* v = record->Values;
  v[58] = v[63];
  SetIds(record, {343, 349, 1028, 1089}, 1);
  SetIds(record, {1024, 1088, 1092}, 0);
  SetIds(record, {1090, 1091}, 0.5f);
  SetRange(record, 1216, 1220, 0);
  SetRange(record, 1344, 1348, 0);
  SetRange(record, 1472, 1476, 0);
  v[347] = 5;
  v[350] = 3;
  v[1025] = 0.1f;
  v[1026] = 0.2f;
  v[1027] = 0.3f;
  SetRange(record, 1841, 1919, 127);
  SetRange(record, 1921, 1999, 127);
  SetIds(record, {1601, 1681, 1761, 2001}, 127);
  v[280] = 12;
}

void ConvertVersion20(ProgramRecord* record) {
  float* v = record->Values;
  SetRange(record, 2080, 2271, 0);
  SetIds(record, {366, 367, 369, 372, 373, 378, 379}, 0);
  for (int curve : {2080, 2144, 2208}) {
    const float start[5] = {0.0f, 0.1f, 0.2f, 0.3f, 1.0f};
    for (int i = 0; i < 5; ++i) v[curve + i] = start[i];
  }
  SetIds(record, {368, 374, 380}, 5);
  SetIds(record, {370, 376, 382}, 1);
  SetIds(record, {371, 377, 383}, 3);
  v[280] = 12;
  FixId340(record);
}

void MoveVersion0Layout(const ProgramRecord& old, ProgramRecord* record) {
  struct Move {
    int To, Last, From;
  };
  static const Move kMoves[] = {
      {1, 14, 1},      {60, 60, 15},    {16, 21, 16},    {36, 45, 22},    {46, 51, 32},    {56, 58, 38},
      {62, 62, 44},    {65, 70, 53},    {71, 80, 59},    {85, 90, 69},    {91, 100, 75},   {105, 110, 85},
      {111, 120, 91},  {125, 130, 101}, {131, 140, 107}, {145, 150, 117}, {151, 166, 123}, {167, 182, 139},
      {183, 198, 155}, {199, 214, 171}, {215, 230, 187}, {231, 232, 203}, {237, 250, 205}, {251, 255, 219},
      {260, 270, 224}, {272, 277, 236},
  };
  for (const Move& m : kMoves)
    for (int id = m.To; id <= m.Last; ++id) record->Values[id] = old.Values[m.From + (id - m.To)];
}

void FixId340(ProgramRecord* record) {
  if (record->Values[340] > 100) record->Values[340] = 1;
}

void FixReadEntry(ProgramRecord* record) {
  float* v = record->Values;
  // An arpeggio range that a program load would store as 0 (anything that
  // rounds, halves down, below 1: negative, not a number, subnormal or under
  // a half) is as missing as 0 itself; repaired here, the value a save writes
  // is the one the next load keeps.
  if (!(static_cast<double>(v[335]) + 0.4999 >= 1.0)) {
    v[334] = 0;
    v[335] = 1;
    v[336] = 4;
    v[337] = 0;
  }
  FixId340(record);
}

// The 8D amounts of a program read from outside lie in -63..63 (an amount of
// 64 or more would move a parameter past its whole range); a value that is
// not a number moves nothing.
void LimitAssignmentAmounts(ProgramRecord* record) {
  for (int id = 419; id <= 671; id += 4) {
    float& amount = record->Values[id];
    if (!std::isfinite(amount)) amount = 0;
    else if (amount > 63) amount = 63;
    else if (amount < -63) amount = -63;
  }
}

// The point counts and loop points of the four multi-segment envelopes'
// timing groups index 64-value blocks: a program read from outside holds a
// count of at most 64 and loop points within the block (not a number: 0).
// Values inside stay as stored (unused envelopes keep a count of 0); the
// engine and the editor clamp the count to 3..64 and the loop points to
// 0..N-1 where they use them.
void LimitEnvelopeTiming(ProgramRecord* record) {
  auto limit = [](float& v, float high) {
    if (!std::isfinite(v)) v = 0.0f;
    else if (v < 0.0f || v >= high + 1.0f) v = std::clamp(std::trunc(v), 0.0f, high);
  };
  for (int count : {347, 368, 374, 380}) {
    float* v = record->Values + count;
    limit(v[0], 64.0f);
    limit(v[2], 63.0f);
    limit(v[3], 63.0f);
  }
}

}  // namespace programfile
