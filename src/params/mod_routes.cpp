// The modulation matrix's routes: for a slot's (source, destination) pair,
// which control word the source is read from, which word the result is added
// to or multiplied into, the start value of the product, and how the slot
// amount is scaled into engine units. The pairs follow a few destination
// rows; the entries that depart from their row are listed where they apply.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/dsp_constants.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

constexpr int32_t kSources = 37;
constexpr int32_t kDestinations = 90;
constexpr int32_t kNone = VoiceControl::kSink;
constexpr int32_t kModSlots = 20;

// Source words, and the second word some sources use for some destinations.
constexpr int32_t kSourceWord[kSources] = {0,   74,  75,  76,  77,  81,  83,  85,  87,  89,  90,  91,  92,
                                           56,  57,  231, 232, 233, 234, 93,  94,  231, 235, 236, 237, 238,
                                           239, 246, 250, 254, 258, 262, 263, 264, 265, 278, 279};

// Sets of sources as bit masks.
constexpr uint64_t Bit(int s) { return uint64_t{1} << s; }
constexpr uint64_t Range(int a, int b) {
  uint64_t m = 0;
  for (int s = a; s <= b; ++s) m |= Bit(s);
  return m;
}
constexpr uint64_t kAll = Range(0, 36);
constexpr uint64_t kPitchSources = Bit(1) | Bit(2);  // keytrack, pitch
constexpr uint64_t kVelocityLike = Bit(3) | Bit(4) | Bit(14) | Bit(19) | Bit(20);
constexpr uint64_t kLfoLike = Range(9, 12) | Range(16, 18) | Bit(25) | Bit(26);

bool Has(uint64_t set, int s) { return (set >> s) & 1u; }

enum Handler { kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM };

struct Route {
  int32_t Source;
  int32_t Add;
  int32_t Mul;
  float Start;
  Handler Scale;
};

int32_t SourceWordFor(int s, int d) {
  const bool cutoffLike = d == 13 || d == 31 || d == 32 || d == 33 || d == 41;
  if (cutoffLike && s >= 1 && s <= 3) return 172 + s;    // 173-175
  if (cutoffLike && (s == 19 || s == 20)) return 161 + s;  // 180, 181
  const bool pitchLike = d == 0 || d == 1 || d == 3 || d == 6 || d == 19 || d == 29 || d == 30 || d == 55 ||
                         d == 74 || d == 75 || d == 76;
  if (pitchLike && s >= 5 && s <= 8) return kSourceWord[s] + 1;  // 82, 84, 86, 88
  return kSourceWord[s];
}

// A row whose sources add into one word and multiply another.
Route Mixed(int s, int32_t add, uint64_t addSources, int32_t mul, uint64_t mulSources, uint64_t startSources,
            Handler handler) {
  return {0, Has(addSources, s) ? add : kNone, Has(mulSources, s) ? mul : kNone, Has(startSources, s) ? 1.0f : 0.0f,
          handler};
}

Route Additive(int s, int32_t add, Handler forPitch, Handler others) {
  return {0, add, kNone, 0.0f, Has(kPitchSources, s) ? forPitch : others};
}

Route Lookup(int s, int d) {
  Route r{0, kNone, kNone, 0.0f, kA};
  const Handler levelHandler = Has(kPitchSources, s) ? kE : Has(kVelocityLike, s) ? kD : kA;
  switch (d) {
    case 0: case 1: case 3: case 6: case 19: case 29: case 30: case 55: case 74: case 75: {
      int32_t word = 0;
      switch (d) {
        case 0: word = 144; break;
        case 1: word = 65; break;
        case 3: word = 66; break;
        case 6: word = 67; break;
        case 19: word = 68; break;
        case 29: word = 69; break;
        case 30: word = 70; break;
        case 55: word = 186; break;
        case 74: word = 71; break;
        default: word = 72; break;
      }
      r = Additive(s, word, kK, kJ);
      if (d == 0 && s >= 32) r.Mul = 0;
      break;
    }
    case 2: case 4:
      r = Additive(s, d == 2 ? 1 : 3, kC, kA);
      break;
    case 5: case 7: {
      const uint64_t multiplying = kLfoLike | Bit(14);
      const int32_t word = d == 5 ? 4 : 6;
      r = Mixed(s, word, kAll & ~multiplying, word, multiplying, multiplying, Has(kPitchSources, s) ? kI : kH);
      break;
    }
    case 8: case 9: case 10: case 11: case 12:
      r = Mixed(s, 208 + d - 8, Range(0, 4) | Bit(14) | Bit(19) | Bit(20), 7 + d - 8,
                Range(5, 13) | Range(15, 18) | Range(21, 36), kLfoLike, levelHandler);
      break;
    case 13: case 15: case 31: case 32: case 33: case 41: case 43: case 87: {
      int32_t word = 0;
      switch (d) {
        case 13: word = 16; break;
        case 15: word = 19; break;
        case 31: word = 22; break;
        case 32: word = 25; break;
        case 33: word = 28; break;
        case 41: word = 32; break;
        case 43: word = 35; break;
        default: word = 269; break;
      }
      r = Additive(s, word, kM, kL);
      break;
    }
    case 14: case 20: case 21: case 23: case 26: case 28: case 34: case 35: case 36: case 40:
    case 67: case 72: case 76: case 82: case 83: case 86: case 88: case 89: {
      static constexpr int32_t kDests[] = {14, 20, 21, 23, 26, 28, 34, 35, 36, 40, 67, 72, 76, 82, 83, 86, 88, 89};
      static constexpr int32_t kWords[] = {17, 13, 14, 21, 151, 156, 23, 26, 29, 31, 161, 166, 207, 61, 60, 240, 270, 271};
      int32_t word = kNone;
      for (int i = 0; i < 18; ++i)
        if (kDests[i] == d) word = kWords[i];
      r = Additive(s, word, kC, kA);
      break;
    }
    case 16: case 18: case 22: case 37: case 38: case 39: case 44: case 77: {
      static constexpr int32_t kDests[] = {16, 18, 22, 37, 38, 39, 44, 77};
      static constexpr int32_t kAdd[] = {220, 12, 215, 217, 218, 219, 221, 216};
      static constexpr int32_t kMul[] = {18, 12, 20, 24, 27, 30, 34, 62};
      int i = 0;
      while (kDests[i] != d) ++i;
      const Handler handler =
          Has(kPitchSources, s) ? kE : Has(Bit(3) | Bit(4) | Bit(13) | Bit(14) | Bit(19) | Bit(20), s) ? kD : kA;
      r = Mixed(s, kAdd[i], Range(0, 4) | Range(13, 14) | Range(19, 20), kMul[i],
                Range(5, 12) | Range(15, 18) | Range(21, 36), kLfoLike, handler);
      if (d == 22 && s >= 32) r.Add = 0;
      if (d == 77 && s == 15) r.Add = 216;
      break;
    }
    case 17:
      r = Mixed(s, 15, Range(0, 8) | Range(13, 15) | Range(19, 24) | Range(27, 36), 15, kLfoLike, kLfoLike,
                levelHandler);
      break;
    case 24: case 25: case 27: case 58: case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66:
    case 68: case 69: case 70: case 71: case 73: {
      int32_t word = d == 24 ? 146 : d == 25 ? 147 : d == 27 ? 148 : d <= 66 ? 193 + d - 58 : d <= 71 ? 202 + d - 68 : 206;
      uint64_t fSources = Bit(3) | Bit(4) | Range(9, 14) | Range(16, 20) | Bit(25) | Bit(26);
      if (d == 71) fSources |= Bit(15);  // EG 4 decay
      r = Additive(s, word, kG, Has(fSources, s) ? kF : kA);
      break;
    }
    case 42:
      r = Additive(s, 33, kC, s >= 21 ? kL : kA);
      break;
    case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52: case 53: case 54: {
      int32_t word = 46 + d - 45;
      if (d == 49 && (s == 4 || s == 9 || s == 14 || s == 19 || s == 24 || s == 31 || s == 36)) word = 51;
      r = {0, kNone, word, 0.0f, Has(kPitchSources, s) ? kC : kA};
      break;
    }
    case 56: case 85: {
      const uint64_t multiplying = Range(1, 4) | Range(9, 12) | Bit(14) | Range(16, 18) | Bit(25) | Bit(26);
      const uint64_t starting = Bit(1) | Bit(2) | Bit(4) | Range(9, 12) | Bit(14) | Range(16, 18) | Bit(25) | Bit(26);
      r = Mixed(s, d == 56 ? 64 : 59, kAll & ~multiplying, d == 56 ? 64 : 240, multiplying, starting,
                Has(kPitchSources, s) ? kC : kA);
      break;
    }
    case 57: case 84:
      r = {0, d == 57 ? 63 : 58, kNone, 0.0f, (d == 84 && s >= 35) ? kA : kB};
      break;
    case 78: case 79: case 80: case 81:
      r = Mixed(s, 222 + d - 78, Range(0, 4) | Bit(14) | Bit(19) | Bit(20), 226 + d - 78,
                Range(5, 13) | Range(15, 18) | Range(21, 36), kLfoLike, Has(kPitchSources, s) ? kE : kA);
      if (d == 78 && s == 12) r.Mul = 222;
      if (d == 81 && s == 4) r.Add = 223;
      break;
    default:
      break;
  }
  r.Source = SourceWordFor(s, d);
  return r;
}

// Octaves, semitones and cents of the pitch step of a slot amount in
// sixteenths of an octave (J) or per octave (K); `halfCent` marks K's
// smallest step.
struct PitchParts {
  int32_t Octaves = 0;
  int32_t Semitones = 0;
  int32_t Cents = 0;
  bool HalfCent = false;
};

PitchParts StepParts(int32_t x, bool perOctave) {
  const int32_t c = x < 64 ? 64 - x : x - 64;
  PitchParts p;
  if (!perOctave) {
    if (c <= 10) p.Cents = c;
    else if (c <= 18) p.Cents = 5 * c - 40;
    else if (c <= 22) p.Cents = 10 * c - 130;
    else if (c <= 33) p.Semitones = c - 22;
    else if (c <= 39) { p.Octaves = 1; p.Semitones = 2 * c - 68; }
    else { p.Octaves = (c - 40) / 3 + 2; p.Semitones = ((c - 40) % 3) * 4; }
  } else {
    if (c == 1) p.HalfCent = true;
    else if (c <= 7) p.Cents = c - 1;
    else if (c <= 13) p.Cents = 2 * c - 7;
    else if (c <= 23) p.Cents = 8 * c - 92;
    else if (c <= 35) { p.Semitones = (c - 24) / 4 + 1; p.Cents = ((c - 24) % 4) * 25; }
    else if (c <= 51) { p.Semitones = (c - 36) / 2 + 4; p.Cents = ((c - 36) % 2) * 50; }
    else { p.Octaves = (c - 52) / 12 + 1; p.Semitones = (c - 52) % 12; }
  }
  return p;
}

// Pitch step of a slot amount in sixteenths of an octave (J) or octaves (K).
double PitchStep(int32_t x, bool perOctave) {
  const PitchParts p = StepParts(x, perOctave);
  double value = (p.HalfCent ? 0.5 : p.Cents) / 1200.0 + p.Semitones / 12.0 + p.Octaves;
  if (!perOctave) value /= 16.0;
  return (x < 64 ? -value : value) + kModulationOffset;
}

// Engine amount of slot amount x; `start` receives the product's start value
// when the handler sets one.
float ScaleAmount(Handler handler, float x, bool* setsStart, float* start) {
  const double a = (x - 64.0) / 64.0 + kModulationOffset;
  *setsStart = false;
  switch (handler) {
    case kB: return static_cast<float>(x < 64.0f ? -a * a : a * a);
    case kC: case kI: return static_cast<float>((x - 64.0) / 16.0 + kModulationOffset);
    case kD:
      *setsStart = true;
      *start = a > 0 ? static_cast<float>(-a) : 0.0f;
      return static_cast<float>(a);
    case kE: return static_cast<float>(4.0 * a);
    case kJ: return static_cast<float>(PitchStep(TruncToInt(x), false));
    case kK: return static_cast<float>(PitchStep(TruncToInt(x), true));
    case kL: return static_cast<float>(a * std::fabs(a) + kModulationOffset);
    case kM: return static_cast<float>(a * std::fabs(a) / 4.0);
    default: return static_cast<float>(a);
  }
}

int32_t ClampSource(float v) { return Clamp(TruncToInt(v), 0, kSources - 1); }
int32_t ClampDestination(float v) { return Clamp(TruncToInt(v), 0, kDestinations - 1); }

void WriteRoute(EngineWord* record, int32_t k, int32_t s, int32_t d) {
  const Route r = Lookup(Clamp(s, 0, kSources - 1), Clamp(d, 0, kDestinations - 1));
  record[PartId::kModSourceFirst + k].i = r.Source;
  record[PartId::kModAddDestFirst + k].i = r.Add;
  record[PartId::kModMulDestFirst + k].i = r.Mul;
  record[PartId::kModOffsetFirst + k].f = r.Start;
}

}  // namespace

void CPIBase::SetModRoute(int32_t part, int32_t k, int32_t source, int32_t destination) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts || k < 0 || k >= kModSlots) return;
  WriteRoute(Engine->Data.PartRecord[part], k, source, destination);
}

int32_t CPIBase::ModDestinationOfParameter(int32_t id) {
  struct Pair {
    int32_t Id;
    int32_t Destination;
  };
  static constexpr Pair kPairs[] = {
      {1, 2},     {3, 4},     {4, 5},     {6, 7},     {7, 8},     {8, 9},     {9, 10},    {10, 11},   {11, 12},
      {12, 18},   {13, 20},   {14, 21},   {15, 17},   {16, 13},   {17, 14},   {18, 16},   {19, 15},   {20, 22},
      {21, 23},   {22, 31},   {23, 34},   {24, 37},   {25, 32},   {26, 35},   {27, 38},   {28, 33},   {29, 36},
      {30, 39},   {31, 40},   {32, 41},   {33, 42},   {34, 44},   {35, 43},   {58, 84},   {59, 85},   {60, 83},
      {61, 82},   {62, 77},   {63, 57},   {64, 56},   {148, 0},   {149, 0},   {153, 0},   {154, 0},   {161, 3},
      {162, 3},   {170, 6},   {171, 6},   {179, 86},  {181, 19},  {186, 58},  {187, 59},  {188, 26},  {189, 60},
      {193, 61},  {194, 62},  {195, 28},  {196, 63},  {200, 65},  {201, 66},  {202, 67},  {203, 68},  {207, 70},
      {208, 71},  {209, 72},  {210, 73},  {214, 78},  {215, 29},  {218, 79},  {219, 30},  {223, 74},  {227, 75},
      {324, 55},  {338, 24},  {361, 87},  {362, 88},  {363, 89},
  };
  for (const Pair& p : kPairs)
    if (p.Id == id) return p.Destination;
  return -1;
}

int32_t CPIBase::FindModSlotFrom(int32_t id, int32_t first) {
  const int32_t d = ModDestinationOfParameter(id);
  if (d < 0 || Program == nullptr || first < 0) return -1;
  const int32_t part = Program->GetCurrentPart();
  float* program = Program->GetPartProgram(part)->Values;
  for (int32_t k = first; k < kModSlots; ++k) {
    if (ClampSource(program[65 + k]) != 0 && ClampDestination(program[85 + k]) == d) return LastFoundModSlot = k;
  }
  for (int32_t k = first; k < kModSlots; ++k) {
    if (ClampSource(program[65 + k]) != 0) continue;
    // A free slot takes the destination, so the editor's next source choice
    // for it modulates this parameter.
    const float range = Registry[85 + k].Range;
    SetPartParameter(program, range != 0.0f ? static_cast<float>(d) / range : 0.0f, part, 85 + k, 0, 0);
    return LastFoundModSlot = k;
  }
  return -1;
}

int32_t CPIBase::FindFirstModSlot(int32_t id) { return FindModSlotFrom(id, 0); }

int32_t CPIBase::FindNextModSlot(int32_t id) { return FindModSlotFrom(id, LastFoundModSlot + 1); }

bool CPIBase::IsModulated(bool skip, int32_t id) const {
  const int32_t d = ModDestinationOfParameter(id);
  if (skip || d < 0 || Program == nullptr) return false;
  const ProgramRecord& program = *static_cast<const CProgram*>(Program)->GetPartProgram(Program->GetCurrentPart());
  for (int32_t k = 0; k < kModSlots; ++k)
    if (ClampSource(program[65 + k]) != 0 && ClampDestination(program[85 + k]) == d) return true;
  return false;
}

void CPIBase::ApplyModAmount(int32_t part, int32_t id, float x) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts || id < 36 || id > 55) return;
  const int32_t k = id - 36;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  const Route r = Lookup(ClampSource(program[65 + k]), ClampDestination(program[85 + k]));
  bool setsStart = false;
  float start = 0.0f;
  Engine->Data.PartTargetRecord[part][id] = ScaleAmount(r.Scale, x, &setsStart, &start);
  if (setsStart) Engine->Data.PartRecord[part][PartId::kModOffsetFirst + k].f = start;
}

void CPIBase::SetModSource(int32_t part, int32_t id, int32_t source) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts || id < 65 || id > 84) return;
  const int32_t k = id - 65;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  WriteRoute(Engine->Data.PartRecord[part], k, source, ClampDestination(program[85 + k]));
  ApplyModAmount(part, 36 + k, program[36 + k]);
}

void CPIBase::SetModDestination(int32_t part, int32_t id, int32_t destination) {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts || id < 85 || id > 104) return;
  const int32_t k = id - 85;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  WriteRoute(Engine->Data.PartRecord[part], k, ClampSource(program[65 + k]), destination);
  ApplyModAmount(part, 36 + k, program[36 + k]);
}

// ---- Parameter display texts: modulation amount texts ----
namespace {

void FormatPitchParts(const PitchParts& p, bool negative, bool perOctave, char* text, size_t size) {
  const char sign = negative ? '-' : '+';
  if (p.HalfCent) {
    std::snprintf(text, size, "%c00:00:005/Oct", sign);
    return;
  }
  std::snprintf(text, size, perOctave ? "%c%01d:%02d:%02d/Oct" : "%c%01d:%02d:%02d", sign, p.Octaves, p.Semitones,
                p.Cents);
}

// Octaves:semitones:cents of a number of octaves (the sign is given apart).
PitchParts SplitOctaves(double octaves) {
  PitchParts p;
  const double o = std::fabs(octaves);
  p.Octaves = TruncToInt(o);
  const double semis = (o - p.Octaves) * 12.0;
  p.Semitones = TruncToInt(semis);
  p.Cents = TruncToInt((semis - p.Semitones) * 100.0);
  return p;
}

}  // namespace

void CPIBase::FormatModAmount(int32_t part, int32_t id, float x, char* text, size_t textSize) const {
  if (text == nullptr || textSize == 0) return;
  text[0] = 0;
  if (Program == nullptr || part < 0 || part >= kEngineParts || id < 36 || id > 55) return;
  const int32_t k = id - 36;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  const int32_t s = ClampSource(program[65 + k]);
  if (s == 0) return;
  const Route r = Lookup(s, ClampDestination(program[85 + k]));
  // The texts are computed in double from x, as the amounts are.
  const double a = (x - 64.0) / 64.0 + kModulationOffset;
  const bool negative = TruncToInt(x) < 64;
  switch (r.Scale) {
    case kB: std::snprintf(text, textSize, "%+05.4f", x < 64.0f ? -a * a : a * a); break;
    case kC: std::snprintf(text, textSize, "%+03.2f/Oct", ((x - 64.0) / 16.0 + kModulationOffset) * 0.0625); break;
    case kD: std::snprintf(text, textSize, "%+3.1f dB", 60.0 * a); break;
    case kE: std::snprintf(text, textSize, "%+3.1f dB/Oct", 15.0 * a); break;
    case kF: {
      const double f = std::exp2(17.0 * a);
      std::snprintf(text, textSize, f < 0.01 ? "%8.6f x" : "%8.2f x", f);
      break;
    }
    case kG: std::snprintf(text, textSize, "%5.2f x/Oct", std::exp2(4.25 * a)); break;
    case kH: std::snprintf(text, textSize, "%+03.2f", 16.0 * a); break;
    case kI: std::snprintf(text, textSize, "%+03.2f/Oct", (x - 64.0) / 16.0 + kModulationOffset); break;
    case kJ: FormatPitchParts(StepParts(TruncToInt(x), false), negative, false, text, textSize); break;
    case kK: FormatPitchParts(StepParts(TruncToInt(x), true), negative, true, text, textSize); break;
    case kL: FormatPitchParts(SplitOctaves(8.0 * a * std::fabs(a)), negative, false, text, textSize); break;
    case kM: FormatPitchParts(SplitOctaves(8.0 * a * std::fabs(a) / 4.0), negative, true, text, textSize); break;
    default: std::snprintf(text, textSize, "%+03.2f", a); break;
  }
}
// ---- end of parameter display texts ----
