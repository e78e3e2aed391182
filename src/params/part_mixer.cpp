// The part mixer (32 values per part: sends, volume, pan, MIDI channel, key
// range, MIDI output, mute, voices, solo, output bus) and the master section
// (master volume and balance, reverb and chorus): their stored settings, the
// engine values they give, the reverb's delay structure, the reverb and chorus
// presets and the change of sample rate.
//
// User-interface side. The engine words written here are read by the control
// tick and the render while they run; every write is one aligned 32-bit store.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/dsp_constants.h"
#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/tables/tl_waves.h"
#include "engine/master_record.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "platform/shared_word.h"
#include "programs/program.h"

namespace {

constexpr int32_t kCombinationParts = 4;

// Master numbers written directly into MasterRecord.
constexpr int32_t kReverbPreset = 10;
constexpr int32_t kPredelay = 11;
constexpr int32_t kReverbTime = 12;
constexpr int32_t kReverbSize = 13;
constexpr int32_t kReverbStructure = 14;
constexpr int32_t kReverbFusion = 15;
constexpr int32_t kReverbDamping = 16;
constexpr int32_t kChorusPreset = 17;
constexpr int32_t kChorusRate = 18;
constexpr int32_t kChorusSpread = 19;
constexpr int32_t kChorusFeedback = 22;
constexpr int32_t kReverbOn = 23;
constexpr int32_t kChorusOn = 24;
constexpr float kEndlessTime = 999999.0f;  // reverb time at the top of its scale

constexpr int32_t kReverbChains = 6;

// The delay lengths are primes so that the lines' echoes do not line up. The
// reverb lines hold 16384 samples: 16381 is the largest usable prime, and a
// length beyond it (a large room at a high sample rate) is held there.
constexpr int32_t kLargestPrime = 16381;
constexpr int32_t kPrimeCount = 1900;

constexpr std::array<int32_t, kPrimeCount> BuildPrimes() {
  std::array<int32_t, kPrimeCount> primes{};
  int32_t count = 0;
  for (int32_t n = 2; n <= kLargestPrime && count < kPrimeCount; ++n) {
    bool prime = true;
    for (int32_t k = 0; k < count && primes[k] * primes[k] <= n; ++k)
      if (n % primes[k] == 0) {
        prime = false;
        break;
      }
    if (prime) primes[count++] = n;
  }
  return primes;
}

constexpr std::array<int32_t, kPrimeCount> kPrimes = BuildPrimes();
static_assert(kPrimes[0] == 2 && kPrimes[kPrimeCount - 1] == kLargestPrime, "prime table 2..16381");

// The smallest prime of the table not below int(t).
float NextPrime(double t) {
  const int32_t n = TruncToInt(t);
  const auto it = std::lower_bound(kPrimes.begin(), kPrimes.end(), n);
  return static_cast<float>(it == kPrimes.end() ? kLargestPrime : *it);
}

struct EffectPreset {
  char Name[32];
  int32_t Values[5];
};

// Reverb: predelay and time (both from the first value), size, structure,
// fusion, damping.
const EffectPreset gReverbPresets[24] = {
    {"Mid-size", {57, 36, 104, 43, 91}},    {"Dark", {69, 64, 86, 28, 127}},
    {"Large", {66, 43, 67, 39, 95}},        {"Taj Mahal 1", {81, 70, 106, 88, 57}},
    {"Taj Mahal 2", {92, 70, 84, 30, 103}}, {"Concert", {65, 51, 97, 44, 57}},
    {"Small", {55, 35, 79, 39, 46}},        {"Bathroom", {39, 2, 86, 25, 126}},
    {"ShoeBox", {17, 0, 99, 6, 101}},       {"Forever", {86, 101, 91, 84, 35}},
    {"Room 1", {33, 10, 91, 25, 53}},       {"Room 2", {39, 27, 89, 9, 127}},
    {"Phased", {71, 54, 127, 63, 101}},     {"Hall 1", {65, 57, 84, 83, 73}},
    {"Hall 2", {52, 42, 84, 73, 127}},      {"Lex 1", {68, 47, 86, 33, 64}},
    {"Lex 2", {68, 56, 84, 76, 127}},       {"Bright", {64, 52, 83, 68, 0}},
    {"Small room", {23, 27, 89, 9, 127}},   {"Warehouse", {47, 27, 89, 13, 40}},
    {"QRS", {65, 57, 84, 83, 127}},         {"Empty", {55, 43, 55, 22, 25}},
    {"Great gate", {68, 43, 86, 52, 77}},   {"Shakey", {58, 12, 127, 39, 13}},
};

// Chorus: rate, spread, delay, depth, feedback.
const EffectPreset gChorusPresets[24] = {
    {"Light", {58, 44, 71, 55, 27}},         {"Detuned", {52, 102, 43, 89, 0}},
    {"Deep 1", {40, 13, 71, 127, 81}},       {"Deep 2", {31, 21, 48, 97, 99}},
    {"Box 1", {33, 28, 31, 20, 93}},         {"Box 2", {43, 127, 13, 6, 86}},
    {"Leslie", {70, 108, 29, 45, 103}},      {"Slow", {19, 106, 72, 71, 58}},
    {"Fast&Light", {83, 19, 60, 40, 0}},     {"Feedback 1", {83, 0, 25, 45, 124}},
    {"Feedback 2", {55, 0, 52, 60, 120}},    {"Dry 1", {49, 19, 112, 68, 0}},
    {"Dry 2", {54, 0, 55, 103, 0}},          {"Dry&Deep", {37, 104, 12, 110, 80}},
    {"Warm", {37, 0, 89, 110, 33}},          {"Strange 1", {102, 90, 13, 81, 102}},
    {"Strange 2", {102, 30, 11, 97, 0}},     {"Destruct 1", {127, 94, 46, 97, 51}},
    {"Destruct 2", {127, 42, 127, 30, 115}}, {"Echo 1", {45, 72, 127, 30, 115}},
    {"Echo 2", {72, 106, 127, 31, 117}},     {"Room 1", {81, 106, 91, 18, 117}},
    {"Room 2", {81, 106, 66, 40, 117}},      {"Cute", {76, 24, 7, 127, 111}},
};
constexpr int32_t kPresetCount = 24;

bool IsPart(int32_t part) { return part >= 0 && part < kEngineParts; }

// A normalised value from outside: not finite or negative counts as 0.
float SafeValue(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// A stored mixer or master value as the section keeps it: not finite or
// negative is 0, and none is above its range (normalised 1) or, for a
// record whose value is a number from a longer value list, that list's last
// item.
double LimitSetting(const ParameterInfo& info, double stored) {
  if (!std::isfinite(stored) || !(stored > 0.0)) return 0.0;
  return std::min(stored, static_cast<double>(std::max(info.Range, info.Maximum)));
}

}  // namespace

void CPIBase::NotifyMixer(int32_t part, int32_t number) {
  if (auto gui = GuiHead.Acquire()) gui->OnParameterChanged(part, kParamClassMix, number);
}

void CPIBase::NotifyMaster(int32_t number) {
  if (auto gui = GuiHead.Acquire()) gui->OnParameterChanged(-1, kParamClassGlob, number);
}

// One end of the key range. 0 at either end clears both ends, the stored
// settings included, so that a reload gives the same range as before.
void CPIBase::SetKeyRangeEnd(int32_t part, int32_t n, int32_t key) {
  EngineWord* mixer = Engine->Data.PartMixerRecord[part];
  float* program = Program != nullptr ? Program->GetPartProgram(part)->Values : nullptr;
  if (key != 0) {
    mixer[n].i = key;
    if (program != nullptr)
      StoreShared(program[n == PartMixer::kKeyLow ? PartParam::kKeyLow : PartParam::kKeyHigh], static_cast<float>(key));
  } else {
    mixer[PartMixer::kKeyLow].i = 0;
    mixer[PartMixer::kKeyHigh].i = 0;
    if (program != nullptr) {
      StoreShared(program[PartParam::kKeyLow], 0.0f);
      StoreShared(program[PartParam::kKeyHigh], 0.0f);
    }
    if (Program != nullptr) {
      Program->SetPartSetting(part, PartMixer::kKeyLow, 0.0f);
      Program->SetPartSetting(part, PartMixer::kKeyHigh, 0.0f);
    }
  }
  NotifyMixer(part, part * 1024 + PartMixer::kKeyHigh);
  NotifyMixer(part, part * 1024 + PartMixer::kKeyLow);
}

bool CPIBase::SetPartMixerParameter(int32_t n, int32_t part, float v) {
  if (Engine == nullptr || !IsPart(part) || n < 0 || n >= kMixerRecords) return false;
  CEngineData& data = Engine->Data;
  const ParameterInfo& info = Registry[kMixerRecordFirst + n];
  const double e = LimitSetting(info, static_cast<double>(info.Range) * SafeValue(v));
  if (Program != nullptr) Program->SetPartSetting(part, n, static_cast<float>(e));
  const int32_t i = TruncToInt(e + 0.1);
  const double u = e / 127.0;
  float* targets = data.PartMixerTargets[part];
  EngineWord* mixer = data.PartMixerRecord[part];

  switch (n) {
    case PartMixer::kReverbSend:
      targets[n] = i == 0 ? kConversionOffsetF : DecibelCurve(-40.0f, 0.0f, static_cast<float>(e)) + kConversionOffsetF;
      return false;
    case PartMixer::kChorusSend:
      targets[n] = static_cast<float>(u + kConversionOffsetF);
      return false;
    case PartMixer::kVolume:
      targets[n] =
          i == 0 ? kConversionOffsetF : DecibelCurve(-64.0f, 12.0f, static_cast<float>(std::sqrt(u) * 127.0)) + kConversionOffsetF;
      return false;
    case PartMixer::kPan:
      // 0-128 with the centre at 64, as the master balance: equal channels
      // in the middle.
      targets[n] = static_cast<float>(1.0 - e / 128.0 + kConversionOffsetF);
      return false;
    case PartMixer::kMidiChannel:
      if (Program != nullptr && Program->GetBankType(Program->GetPartBankSlot(part)) == kBankTypeCombination) {
        // A combination plays on the four parts of the group: they listen on
        // one channel.
        const int32_t first = part / kCombinationParts * kCombinationParts;
        for (int32_t q = first; q < first + kCombinationParts; ++q) {
          data.PartMixerRecord[q][n].i = i;
          Program->SetPartSetting(q, n, static_cast<float>(i));
          NotifyMixer(-1, q * 1024 + n);
        }
      } else {
        mixer[n].i = i;
      }
      return true;
    case PartMixer::kKeyLow:
    case PartMixer::kKeyHigh:
      SetKeyRangeEnd(part, n, i);
      return true;
    case PartMixer::kMidiOutput:
    case PartMixer::kOutputBus:
      mixer[n].i = i;
      return true;
    case PartMixer::kMute:
      mixer[n].i = i;
      return false;
    case PartMixer::kVoices: {
      // One part cannot hold more than all voices; the sum over the parts is
      // limited by the allocation, which gives the later parts fewer.
      const int32_t voices = Clamp(i, 0, kEngineVoices);
      mixer[n].i = voices;
      AllocateVoices();
      if (Program != nullptr) StoreShared(Program->GetPartProgram(part)->Values[PartParam::kVoices], static_cast<float>(voices));
      return true;
    }
    case PartMixer::kSolo:
      for (int32_t p = 0; p < kEngineParts; ++p) {
        data.PartMixerRecord[p][n].i = 0;
        if (Program != nullptr) Program->SetPartSetting(p, n, 0.0f);
      }
      mixer[n].i = i;
      if (Program != nullptr) Program->SetPartSetting(part, n, static_cast<float>(i));
      for (int32_t p = 0; p < kEngineParts; ++p) data.PartMixerRecord[p][PartMixer::kAnySolo].i = i;
      for (int32_t p = 0; p < kEngineParts; ++p) NotifyMixer(-1, p * 1024 + n);
      return false;
    default:
      return false;
  }
}

float CPIBase::LimitPartSetting(int32_t n, float stored) const {
  return n >= 0 && n < kMixerRecords ? static_cast<float>(LimitSetting(Registry[kMixerRecordFirst + n], stored)) : 0.0f;
}

float CPIBase::LimitMasterSetting(int32_t n, float stored) const {
  return n >= 0 && n < kMasterRecords ? static_cast<float>(LimitSetting(Registry[kMasterRecordFirst + n], stored))
                                       : 0.0f;
}

float CPIBase::GetPartMixerParameter(int32_t n, int32_t part) const {
  if (Program == nullptr || !IsPart(part) || n < 0 || n >= kMixerRecords) return 0.0f;
  const float range = Registry[kMixerRecordFirst + n].Range;
  return range != 0.0f ? Program->GetPartSetting(part, n) / range : 0.0f;
}

void CPIBase::SetMasterParameter(int32_t n, float v) {
  if (Engine == nullptr || n < 0 || n >= kMasterRecords) return;
  CEngineData& data = Engine->Data;
  const ParameterInfo& info = Registry[kMasterRecordFirst + n];
  const double b = LimitSetting(info, static_cast<double>(info.Range) * SafeValue(v));
  if (Program != nullptr) Program->SetMasterSetting(n, static_cast<float>(b));
  const int32_t i = TruncToInt(b + 0.1);
  const double c = b / 128.0;
  const double d = c + kConversionOffsetF;
  float* targets = data.MasterTargets;
  float* record = data.MasterRecord;

  switch (n) {
    case Master::kVolume:
      targets[n] =
          i == 0 ? kConversionOffsetF : DecibelCurve(-64.0f, 12.0f, static_cast<float>(std::sqrt(c) * 128.0)) + kConversionOffsetF;
      break;
    case Master::kBalance:
      targets[n] = static_cast<float>(1.0 - c + kConversionOffsetF);
      break;
    case Master::kReverbReturn:
    case Master::kChorusReturn:
      targets[n] = static_cast<float>(d);
      break;
    case kReverbPreset:
    case kChorusPreset:
    case kReverbOn:
    case kChorusOn:
      record[n] = static_cast<float>(i);
      break;
    case kPredelay:
      record[n] = static_cast<float>(TruncToInt(c * 4410.0 + 1.0));
      std::snprintf(DisplayText, sizeof(DisplayText), " %4.3f s", c * 0.1);
      UpdateReverbDelays();
      break;
    case kReverbTime:
      record[n] = i < 127 ? static_cast<float>(std::exp2(b * 0.1) * 0.05) : kEndlessTime;
      UpdateReverbDelays();
      break;
    case kReverbSize:
      record[n] = static_cast<float>(d * 99.0 + 1.0);
      UpdateReverbDelays();
      break;
    case kReverbStructure:
    case kReverbFusion:
    case kReverbDamping:
      record[n] = static_cast<float>(d);
      UpdateReverbDelays();
      break;
    case kChorusRate:
      record[n] = static_cast<float>(d * 0.8);
      break;
    case kChorusSpread:
      record[n] = static_cast<float>(d * 0.1);
      break;
    case Master::kChorusDelay:
      targets[n] = static_cast<float>(d * d);
      break;
    case Master::kChorusDepth:
      targets[n] = static_cast<float>(d * d * d);
      break;
    case kChorusFeedback:
      record[n] = static_cast<float>(b * 0.99 / 128.0 + kConversionOffsetF);
      break;
    default:
      break;
  }
}

float CPIBase::GetMasterParameter(int32_t n) const {
  if (Program == nullptr || n < 0 || n >= kMasterRecords) return 0.0f;
  const float range = Registry[kMasterRecordFirst + n].Range;
  return range != 0.0f ? Program->GetMasterSetting(n) / range : 0.0f;
}

void CPIBase::ReapplyMasterParameters() {
  if (Program == nullptr) return;
  for (int32_t n = 0; n < kMasterRecords; ++n) SetMasterParameter(n, GetMasterParameter(n));
}

// Applies the values as stored before the first of them is set: setting one
// value may rewrite others (a key range end of 0 clears both ends, a solo
// clears every part's solo). The solo, exclusive between parts, is applied
// once at the end, for the part that holds it.
void CPIBase::ReapplyPartMixerParameters() {
  if (Program == nullptr) return;
  float stored[kEngineParts][kMixerRecords];
  for (int32_t p = 0; p < kEngineParts; ++p)
    for (int32_t n = 0; n < kMixerRecords; ++n) stored[p][n] = GetPartMixerParameter(n, p);
  int32_t soloPart = 0;
  for (int32_t p = 0; p < kEngineParts; ++p)
    for (int32_t n = 0; n < kMixerRecords; ++n) {
      if (n == PartMixer::kSolo) {
        if (stored[p][n] > stored[soloPart][n]) soloPart = p;
        continue;
      }
      SetPartMixerParameter(n, p, stored[p][n]);
    }
  SetPartMixerParameter(PartMixer::kSolo, soloPart, stored[soloPart][PartMixer::kSolo]);
}

void CPIBase::UpdateReverbDelays() {
  if (Engine == nullptr) return;
  CEngineData& data = Engine->Data;
  float* w = data.MasterEffectState;
  const float* master = data.MasterRecord;
  const double rate = SampleRate;
  const double time = master[kReverbTime];
  const double size = master[kReverbSize];
  const double structure = master[kReverbStructure];
  const double fusion = master[kReverbFusion];
  const double damping = master[kReverbDamping];

  w[MasterEffect::kPredelay] = master[kPredelay];

  const double a = rate * size / 340.0;
  float* lines = w + MasterEffect::kLineLengths;
  lines[0] = NextPrime(a);
  lines[1] = NextPrime(a * 0.894);
  for (int32_t k = 2; k < kReverbChains; ++k) lines[k] = NextPrime(lines[k - 2] * structure);

  float* left = w + MasterEffect::kDiffuserLengths;
  float* right = w + (MasterEffect::kDiffuserLengths + kReverbChains);
  left[0] = NextPrime(fusion * 2048.0);
  right[0] = NextPrime(fusion * 1911.0);
  for (int32_t k = 1; k < kReverbChains; ++k) {
    left[k] = NextPrime(left[k - 1] * 0.79);
    right[k] = NextPrime(right[k - 1] * 0.8);
  }

  if (time > 0.0 && rate > 0.0) {
    const float g = static_cast<float>(std::pow(0.001, lines[0] / (time * rate)));
    for (int32_t k = 0; k < kReverbChains; ++k) w[MasterEffect::kLineGains + k] = k % 2 == 0 ? -g : g;
  }

  w[MasterEffect::kInputGain] = 1.0f;
  for (int32_t k = 0; k < kReverbChains; ++k) {
    const float g = static_cast<float>(0.7 * std::pow(0.96, k));
    w[MasterEffect::kDiffuserGains + k] = g;
    w[(MasterEffect::kDiffuserGains + kReverbChains) + k] = g;
  }
  w[MasterEffect::kDampCurrent] = static_cast<float>(1.0 - damping / 2.0);
  w[MasterEffect::kDampPrevious] = static_cast<float>(damping / 2.0);
}

void CPIBase::LoadReverbPreset(int preset) {
  if (preset < 0 || preset >= kPresetCount) return;
  const int32_t* p = gReverbPresets[preset].Values;
  // The first value gives both the predelay and the time.
  const int32_t source[6] = {p[0], p[0], p[1], p[2], p[3], p[4]};
  for (int32_t k = 0; k < 6; ++k) SetMasterParameter(kPredelay + k, static_cast<float>(source[k]) / 127.0f);
  // The preset's number is kept as the reverb preset setting, which the
  // editor's preset list shows (it moves no sound of its own).
  SetMasterParameter(kReverbPreset, static_cast<float>(preset) / 128.0f);
  for (int32_t n = kReverbPreset; n <= kReverbDamping; ++n) NotifyMaster(n);
}

int32_t CPIBase::GetReverbPreset() const { return PresetOf(kReverbPreset); }
int32_t CPIBase::GetChorusPreset() const { return PresetOf(kChorusPreset); }

int32_t CPIBase::PresetOf(int32_t n) const {
  if (Program == nullptr) return -1;
  const int32_t preset = TruncToInt(Program->GetMasterSetting(n) + 0.1f);
  return preset >= 0 && preset < kPresetCount ? preset : -1;
}

void CPIBase::LoadChorusPreset(int preset) {
  if (preset < 0 || preset >= kPresetCount) return;
  const int32_t* p = gChorusPresets[preset].Values;
  for (int32_t k = 0; k < 5; ++k) SetMasterParameter(kChorusRate + k, static_cast<float>(p[k]) / 127.0f);
  SetMasterParameter(kChorusPreset, static_cast<float>(preset) / 128.0f);
  UpdateReverbDelays();
  for (int32_t n = kChorusPreset; n <= kChorusFeedback; ++n) NotifyMaster(n);
}

void CPIBase::SetSampleRate(int rate) {
  if (rate <= 0) return;
  SampleRate = rate;
  // The rate is this instance's own: the engine's tick length and fade curve
  // and the spectrum tables follow it, other instances keep theirs.
  if (Engine != nullptr) Engine->SetSampleRate(static_cast<uint32_t>(rate));
  if (Waves != nullptr) Waves->SetSampleRate(static_cast<uint32_t>(rate));
  for (int32_t p = 0; p < kEngineParts; ++p) {
    UpdateDecimation(p);
    if (Program == nullptr) continue;
    float* program = Program->GetPartProgram(p)->Values;
    ReapplyPartParameter(program, p, PartParam::kDelayTime1, 1);
    ReapplyPartParameter(program, p, PartParam::kDelayTime2, 1);
  }
  UpdateReverbDelays();
}
