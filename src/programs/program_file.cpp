/*
 * Turns the bytes of a program file into ProgramRecord values and back, and reads or writes the
 * file itself. On loading, a reader takes the bytes with ReadFileBytes, decodes them into a
 * record, applies the conversion for the file's version and then runs the Fix and Limit checks on
 * the result. The conversions overwrite ids in place, so they must follow the decoding, and each
 * may run only once per record. On saving, the Encode functions fill a buffer that goes through
 * CFileWriter in the order Open, Write, Commit.
 */
#include "programs/program_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "params/parameter_catalogue.h"
#include "params/part_parameters.h"
#include "platform/numeric.h"

namespace programfile {

namespace {

namespace P = PartParam;

// Builds the value byte by byte, so the result does not depend on the machine's byte order: 00 00
// 80 3F gives 1.0. Each byte is widened before shifting because p[3] << 24 could overflow a signed
// int. memcpy avoids an unaligned or wrongly typed read.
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

// Keeps the low eight bits instead of limiting the value: 300.7 becomes 300 and is stored as 44,
// and -1 is stored as 255.
uint8_t LowByte(float v) { return static_cast<uint8_t>(static_cast<uint32_t>(TruncToInt(v)) & 0xFFu); }

void EncodeFloats(const ProgramRecord& record, int first, int last, uint8_t* out) {
  for (int id = first; id <= last; ++id, out += 4) WriteFloatLE(LoadShared(record.Values[id]), out);
}

void EncodeBytes(const ProgramRecord& record, int first, int last, uint8_t* out) {
  for (int id = first; id <= last; ++id) *out++ = LowByte(LoadShared(record.Values[id]));
}

void SetIds(ProgramRecord* record, std::initializer_list<int> ids, float v) {
  for (int id : ids) record->Values[id] = v;
}

void SetRange(ProgramRecord* record, int first, int last, float v) {
  for (int id = first; id <= last; ++id) record->Values[id] = v;
}

// Both ends are included, as in every first/last pair here.
void CopyRange(ProgramRecord* record, const ProgramRecord& from, int first, int last) {
  for (int id = first; id <= last; ++id) record->Values[id] = from.Values[id];
}

// The 22 signal-routing selectors; their values name the module they read.
constexpr int kRoutingIds[] = {
    P::kTerrainInput,     P::kOsc2FmInput,          P::kOsc3FmInput,          P::kRingInputA,
    P::kRingInputB,       P::kMixerInputSource1,    P::kMixerInputSource1 + 1, P::kMixerInputSource1 + 2,
    P::kMixerInputSource1 + 3, P::kMixerInputSource1 + 4, P::kVcaInput,     P::kShaperInput,
    P::kVcaModulation,    P::kFilter1Input,         P::kWaveguideInputA,      P::kWaveguideInputB,
    P::kAmpInputA,        P::kFormantInput,         P::kFilter2Input,         P::kAmpInputB,
    P::kDirectLeft,       P::kDirectRight};

}  // namespace

// A file longer than maxBytes is cut there without an error, and an empty file succeeds with an
// empty vector. On failure the vector is left empty, so no partial data reaches the caller.
bool ReadFileBytes(const char* path, size_t maxBytes, std::vector<uint8_t>* out) {
  out->clear();
  if (path == nullptr || path[0] == 0) return false;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  out->resize(maxBytes);
  size_t n = fread(out->data(), 1, maxBytes, f);
  // A short count alone may just mean the end of the file; only ferror tells a read error apart.
  bool ok = ferror(f) == 0;
  fclose(f);
  out->resize(ok ? n : 0);
  return ok;
}

// A file still open here was never committed, for example after an early return in a save, so the
// temporary is dropped and the target stays untouched.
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
  // Checking b also covers Target: both buffers have the same size and the temporary name is four
  // characters longer. A path that would be cut is refused, since it would name another file.
  if (a < 0 || b < 0 || static_cast<size_t>(b) >= sizeof(Temp)) return false;
  File = fopen(Temp, "wb");
  Failed = File == nullptr;
  return File != nullptr;
}

// The first failure sticks: later writes do nothing and Commit fails. A caller may therefore
// ignore the single results, as SaveProjectFile does, and check only Commit.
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
  // fclose stands before the && so that the file is closed even after an earlier failure. Its
  // result counts too, because closing can report a write error, and the rename must wait until
  // the data has been handed over.
  ok = (fclose(File) == 0) && ok;
  // Keeps the destructor from closing the file again, and lets Open be used for another file.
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

// The offsets follow from the blocks before them: 512 floats take 2048 bytes, 512 bytes end at
// 2560, 576 floats end at 4864 and 480 bytes end at 5344, which is kMixedBodyBytes. Without
// withCurves, ids 2080-2271 keep what the record held.
void DecodeMixedBody(const uint8_t* in, ProgramRecord* record, bool withCurves) {
  DecodeFloats(in, record, 0, 511);
  DecodeBytes(in + 2048, record, 512, 1023);
  DecodeFloats(in + 2560, record, 1024, 1599);
  DecodeBytes(in + 4864, record, 1600, 2079);
  if (withCurves) DecodeFloats(in + kMixedBodyBytes, record, 2080, 2271);
}

// Mirrors DecodeMixedBody with curves, so a change to a block must be made in both. Ids stored as
// bytes lose their fraction and anything outside 0-255.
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
    // Terminated before NormalizeSlashes, which takes no length and so needs an end within the
    // buffer.
    path[kSampleRefSize - 1] = 0;
    NormalizeSlashes(path);
  }
}

// Copies at most 31 bytes over a cleared buffer, so the last byte stays 0; a null name gives 32
// zeros. The buffer is cleared first, so name must not point into out.
void EncodeName(const char* name, uint8_t* out) {
  memset(out, 0, kNameBytes);
  if (name != nullptr) memcpy(out, name, strnlen(name, kNameBytes - 1));
}

// For the listed destinations the distance from the centre 64 goes through a square root: 48 is 16
// away, sqrt(16/64) is 0.5, so it becomes 32, while 80 becomes 96. 64 stays 64. Other destinations
// are only truncated and limited to 0-255.
void ConvertAmounts(ProgramRecord* record) {
  for (int k = 0; k < P::kModSlots; ++k) {
    int destination = TruncToInt(record->Values[P::ModDestination(k)]);
    int a = Clamp(TruncToInt(record->Values[P::ModAmount(k)]), 0, 255);
    bool scaled = destination == 13 || destination == 15 || destination == 31 || destination == 32 ||
                  destination == 33 || destination == 41 || destination == 43;
    if (scaled) {
      double x = std::sqrt(std::fabs(64.0 - a) / 64.0);
      double v = a <= 64 ? 64.0 - 64.0 * x : 64.0 + 64.0 * x;
      a = Clamp(TruncToInt(v), 0, 255);
    }
    record->Values[P::ModAmount(k)] = static_cast<float>(a);
  }
}

// Mirrors values that ran the other way, fills in what this layout lacks, then resets the settings
// of switched-off effects and unrouted modules to those of template0. The mirroring comes first,
// so values copied from template0 are not turned round.
void ConvertVersion4(ProgramRecord* record, const ProgramRecord& template0) {
  float* v = record->Values;
  auto invert = [v](int first, int last) {
    for (int id = first; id <= last; ++id) {
      float x = 128.0f - v[id];
      // 0 would give 128, so it becomes 127; 1 gives 127 as well, and 127 gives 1.
      v[id] = x == 128.0f ? 127.0f : x;
    }
  };
  invert(P::kOsc1WaveMod, P::ModAmount(P::kModSlots - 1));
  invert(P::kGlide, P::kGlide);
  for (int eg = 0; eg < P::kEgs; ++eg) invert(P::Eg(eg, P::kEgDelay), P::Eg(eg, P::kEgRelease));
  for (int id : {P::Lfo(0, P::kLfoRate), P::Lfo(1, P::kLfoRate), P::Lfo(2, P::kLfoRate), P::Lfo(3, P::kLfoRate),
                 P::kSpectrum1, P::kSpectrumDetune, P::k8DSpeed})
    invert(id, id);
  invert(P::kModFxRate, P::kModFxLevel);
  invert(P::kDelayTime1, P::kDelayCutoff);
  invert(P::kDistortionCutoff, P::kDistortionDrive);
  v[P::kAmpOverdrive] = 64.0f - v[P::kAmpOverdrive];

  // Semitone and fine tune pairs.
  const int pairs[][2] = {{P::kCoarseTune, P::kFineTune},
                          {P::kOsc1Semitone, P::kOsc1Tune},
                          {P::kOsc2Semitone, P::kOsc2Tune},
                          {P::kOsc3Semitone, P::kOsc3Tune},
                          {P::kWaveguideSemitone, P::kWaveguideTune},
                          {P::OscRatio(0), P::OscRatioTune(0)},
                          {P::OscRatio(1), P::OscRatioTune(1)},
                          {P::OscRatio(2), P::OscRatioTune(2)}};
  for (const auto& pair : pairs) {
    // Mirrors around the centres 48 and 50: semitone 60 becomes 36 and fine tune 30 becomes 70,
    // while 48 and 50 stay.
    v[pair[0]] = 96.0f - v[pair[0]];
    v[pair[1]] = 100.0f - v[pair[1]];
  }
  v[P::kSpectrumSemitone] = 96.0f - v[P::kSpectrumSemitone];

  // Everything from the first assignment id to the end of the record comes from template0. The
  // fixed values below are set after this copy, so they win wherever the ids overlap.
  CopyRange(record, template0, P::kAssignmentFirst, kProgramParameters - 1);

  SetIds(record, {P::kSpectrum1, P::kSpectrum2}, 127);
  SetIds(record, {P::kEnvelopeTimes, P::kPitchBend}, 64);
  SetRange(record, P::k8DTargetFirst, P::k8DTargetFirst + P::k8DAxes - 1, 64);
  SetIds(record, {P::kSpectrumMorph, P::kSpectrumWaveB, P::kAmpCrossfade, P::k8DSpeed}, 0);
  SetRange(record, P::kSpectrumPartial, P::kSpectrumPhase, 0);
  v[P::kSpectrumDetune] = 5;
  v[P::kSpectrumKeyTrack] = 1;
  v[P::kSpectrumSemitone] = 48;
  v[P::kBendRange] = 7;

  // The switch itself is read from the record; only the settings behind a switched-off effect are
  // replaced.
  if (v[P::kModFxOn] == 0) CopyRange(record, template0, P::kModFxType, P::kModFxLevel);
  if (v[P::kDelayOn] == 0) CopyRange(record, template0, P::kDelayType, P::kDelaySync);
  if (v[P::kDistortionOn] == 0) CopyRange(record, template0, P::kDistortionType, P::kDistortionDrive);

  // A module counts as used when at least one routing selector, truncated to an integer, holds its
  // code.
  auto routed = [v](int code) {
    for (int id : kRoutingIds)
      if (TruncToInt(v[id]) == code) return true;
    return false;
  };
  struct ModuleIds {
    int Code;
    // Up to four first/last id pairs. Pairs not given are zero and get skipped by the range[0] !=
    // 0 test, so a range cannot start at id 0.
    int Ranges[4][2];
  };
  const ModuleIds modules[] = {
      {2,
       {{P::kOsc2WaveMod, P::kOsc2FmIndex},
        {P::kOsc2Semitone, P::kOsc2Tune},
        {P::kOsc2Pulse, P::kOsc2Pulse},
        {P::kOsc2Sync, P::kOsc2Sync}}},
      {3,
       {{P::kOsc3WaveMod, P::kOsc3FmIndex},
        {P::kOsc3Semitone, P::kOsc3Tune},
        {P::kOsc3Pulse, P::kOsc3Pulse},
        {P::kOsc3Sync, P::kOsc3Sync}}},
      {8, {{P::kShaperLevel, P::kShaperLevel}, {P::kShaperCurve, P::kShaperCurve}}},
      {13, {{P::kFormantFrequency1, P::kFormantDepth}, {P::kFormantType, P::kFormantType}}},
      {9, {{P::kFilter1Cutoff, P::kFilter1Shift}, {P::kFilter1Type, P::kFilter1Type}}},
      {12, {{P::kFilter2Cutoff, P::kFilter2Shift}, {P::kFilter2Type, P::kFilter2Type}}},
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

// Sets only the ids this layout lacks and does not clear the rest; ReadProjectFile passes records
// that were zeroed beforehand.
void ConvertVersion5(ProgramRecord* record) {
  float* v = record->Values;
  v[P::kSpectrum2] = v[P::kSpectrum1];
  // MEG 1 starts as five points: times 0, 0.1, 0.2, 0.3, 1 and levels 0, 1,
  // 0.5, 0.5, 0, looping over points 1-3; MEG 2-4 start at level 0.
  const int32_t times = P::MegTimes(0);
  const int32_t levels = P::MegLevels(0);
  SetIds(record, {P::kSpectrumModAll, P::kMegLoopStart, times + 4, levels + 1}, 1);
  SetIds(record, {times, levels, levels + 4}, 0);
  SetIds(record, {levels + 2, levels + 3}, 0.5f);
  for (int meg = 1; meg < P::kMegs; ++meg) SetRange(record, P::MegLevels(meg), P::MegLevels(meg) + 4, 0);
  v[P::kMegCount] = 5;
  v[P::kMegLoopEnd] = 3;
  v[times + 1] = 0.1f;
  v[times + 2] = 0.2f;
  v[times + 3] = 0.3f;
  // The first entry of each partial table keeps its value; the rest start at 127.
  SetRange(record, P::kPartialsA + 1, P::kPartialsALast, 127);
  SetRange(record, P::kPartialsB + 1, P::kPartialsBLast, 127);
  SetIds(record, {P::CustomWave(0) + 1, P::CustomWave(1) + 1, P::CustomWave(2) + 1, P::kUserShape + 1}, 127);
  v[P::kModFxSpread] = 12;
}

// Gives MEG 2-4 their own timing, with the same five points and the loop over points 1-3 that
// ConvertVersion5 gives MEG 1. The own-times area is cleared before it is filled, since clearing
// it later could wipe the new values.
void ConvertVersion20(ProgramRecord* record) {
  float* v = record->Values;
  SetRange(record, P::kMegOwnTimes, P::kPartParameterIds - 1, 0);
  SetIds(record,
         {P::MegOwn(1, P::kMegOwnSwitch), P::MegOwn(1, P::kMegOwnEditMode), P::MegOwn(1, P::kMegOwnSync),
          P::MegOwn(2, P::kMegOwnSwitch), P::MegOwn(2, P::kMegOwnEditMode), P::MegOwn(3, P::kMegOwnSwitch),
          P::MegOwn(3, P::kMegOwnEditMode)},
         0);
  for (int meg = 1; meg < P::kMegs; ++meg) {
    const float start[5] = {0.0f, 0.1f, 0.2f, 0.3f, 1.0f};
    for (int i = 0; i < 5; ++i) v[P::MegTimes(meg) + i] = start[i];
    v[P::MegOwn(meg, P::kMegOwnCount)] = 5;
    v[P::MegOwn(meg, P::kMegOwnLoopStart)] = 1;
    v[P::MegOwn(meg, P::kMegOwnLoopEnd)] = 3;
  }
  v[P::kModFxSpread] = 12;
  FixId340(record);
}

// Each row fills ids To to Last from old positions starting at From: with {36, 45, 22}, id 40
// takes old value 26. Source and target ranges overlap, so old must be a separate record. Ids
// outside the rows keep what record held.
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

// Only values above 100 are replaced by 1; 100 itself, 0 and negative values stay.
void FixId340(ProgramRecord* record) {
  if (record->Values[P::kUnison] > 100) record->Values[P::kUnison] = 1;
}

// The range test is negated so that a value that is not a number, which fails every comparison, is
// repaired too. A range of 0.5 gives 0.9999 and is replaced; 0.6 gives 1.0999 and stays.
void FixReadEntry(ProgramRecord* record) {
  float* v = record->Values;
  // An arpeggio range that a program load would store as 0 (anything that
  // rounds, halves down, below 1: negative, not a number, subnormal or under
  // a half) is as missing as 0 itself; repaired here, the value a save writes
  // is the one the next load keeps.
  if (!(static_cast<double>(v[P::kArpeggioRange]) + 0.4999 >= 1.0)) {
    v[P::kArpeggioType] = 0;
    v[P::kArpeggioRange] = 1;
    v[P::kArpeggioClock] = 4;
    v[P::kArpeggioMode] = 0;
  }
  FixId340(record);
}

// The 8D amounts of a program read from outside lie in -63..63 (an amount of
// 64 or more would move a parameter past its whole range); a value that is
// not a number moves nothing.
void LimitAssignmentAmounts(ProgramRecord* record) {
  for (int id = P::Assignment(0, P::kAssignmentAmount); id < P::kAssignmentEnd; id += P::kAssignmentStride) {
    float& amount = record->Values[id];
    // Tested first, so an infinite amount becomes 0 and not 63.
    if (!std::isfinite(amount)) amount = 0;
    else if (amount > 63) amount = 63;
    else if (amount < -63) amount = -63;
  }
}

void LimitReadValues(ProgramRecord* record) {
  for (int id = 0; id < P::kPartParameterIds; ++id) {
    float& v = record->Values[id];
    // The finite test comes first, so LimitTableValue receives only finite values.
    v = std::isfinite(v) ? LimitTableValue(id, v) : 0.0f;
  }
}

// The point counts and loop points of the four multi-segment envelopes'
// timing groups index 64-value blocks: a program read from outside holds a
// count of at most 64 and loop points within the block (not a number: 0).
// Values inside stay as stored (unused envelopes keep a count of 0); the
// engine and the editor clamp the count to 3..64 and the loop points to
// 0..N-1 where they use them.
void LimitEnvelopeTiming(ProgramRecord* record) {
  // A fraction above the limit is kept while it still truncates to it: with high 64, 64.5 stays,
  // 65 becomes 64 and -3 becomes 0.
  auto limit = [](float& v, float high) {
    if (!std::isfinite(v)) v = 0.0f;
    else if (v < 0.0f || v >= high + 1.0f) v = std::clamp(std::trunc(v), 0.0f, high);
  };
  // The count, then the loop start and end two and three ids after it.
  for (int count : {P::kMegCount, P::MegOwn(1, P::kMegOwnCount), P::MegOwn(2, P::kMegOwnCount),
                    P::MegOwn(3, P::kMegOwnCount)}) {
    float* v = record->Values + count;
    limit(v[0], 64.0f);
    // The id distances of the first envelope are reused for the other three, so all four groups
    // must keep the same spacing between count and loop points.
    limit(v[P::kMegLoopStart - P::kMegCount], 63.0f);
    limit(v[P::kMegLoopEnd - P::kMegCount], 63.0f);
  }
}

}  // namespace programfile
