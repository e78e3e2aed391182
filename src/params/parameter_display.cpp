// Display texts of part parameters, part mixer values and master values, as
// the host and the editor show them, and the formatters they share.
//
// Every text is written into the one DisplayText buffer of the parameter
// interface (128 characters, always NUL-terminated by snprintf); the next call
// overwrites it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "engine/dsp_constants.h"
#include "engine/engine.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

constexpr int32_t kModSourceIdFirst = 65;
constexpr int32_t kVoicesId = 344;
constexpr int32_t kVoicesList = 272;
constexpr int32_t kDefaultVoices = 8;
constexpr int32_t kSplitList = 273;

bool IsAnyOf(int32_t id, std::initializer_list<int32_t> ids) {
  for (int32_t v : ids)
    if (v == id) return true;
  return false;
}

}  // namespace

float CPIBase::CutoffToHz(float y) { return static_cast<float>(std::exp2(10.0 * y) * 20.0); }

float CPIBase::PitchToFrequency(float p) { return static_cast<float>(0.3364563 * std::exp2(16.0 * p)); }

void CPIBase::FormatValue(float value, int32_t unit, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  const double v = value;
  const double m = std::fabs(v);
  if (unit == kUnitHz) {
    if (m >= 20000.0) std::snprintf(text, textSize, "%5.2f kHz", 20.0);
    else if (m >= 1000.0) std::snprintf(text, textSize, "%5.2f kHz", v / 1000.0);
    else if (m >= 100.0) std::snprintf(text, textSize, "%5.1f Hz", v);
    else if (m >= 10.0) std::snprintf(text, textSize, "%5.2f Hz", v);
    else std::snprintf(text, textSize, "%5.3f Hz", v);
  } else if (unit == kUnitSeconds) {
    if (v >= 100.0) std::snprintf(text, textSize, "%3.0f s", v);
    else if (v >= 10.0) std::snprintf(text, textSize, "%4.1f s", v);
    else if (v >= 1.0) std::snprintf(text, textSize, "%4.2f s", v);
    else if (v < 0.1) std::snprintf(text, textSize, "%4.1f ms", v * 1000.0);
    else std::snprintf(text, textSize, "%4.3f s", v);
  } else {
    std::snprintf(text, textSize, "%g", v);
  }
}

void CPIBase::FormatCents(float x, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  const double d = x - 50.0;
  const double b = d * d * 0.02;
  const double value = x < 50.0f ? -2.0 * b : 2.0 * b;
  std::snprintf(text, textSize, b >= 10.0 ? "%+5.1f ct" : "%+5.2f ct", value);
}

const char* CPIBase::GetParameterDisplay(const float* program, int32_t part, int32_t id) {
  DisplayText[0] = 0;
  if (program == nullptr || id < 0 || id >= kPartParameterIds) return DisplayText;
  FormatPartValue(program, part, id, DisplayText, sizeof(DisplayText));
  return DisplayText;
}

void CPIBase::FormatPartValue(const float* program, int32_t part, int32_t id, char* text, size_t size) {
  const float x = program[id];
  const int32_t l = TruncToInt(x);
  const long long L = l;  // integer arithmetic that cannot overflow
  const bool hasEngine = Engine != nullptr && part >= 0 && part < kEngineParts;
  // T and R: the id's smoothed and immediate engine values (0 without an engine).
  const double T = hasEngine && id < kPartTargetWords ? Engine->Data.PartTargetRecord[part][id] : 0.0;
  const double R = hasEngine ? Engine->Data.PartRecord[part][id].f : 0.0;
  auto R_of = [&](int32_t other) -> double { return hasEngine ? Engine->Data.PartRecord[part][other].f : 0.0; };
  auto flag = [&](int32_t other) { return TruncToInt(program[other]) != 0; };
  const double n = x / 127.0 + kConversionOffset;  // normalised value used by several rows

  if (id == 1 || id == 3) {
    std::snprintf(text, size, "%6.2f", (x - 63.0) * 100.0 / 127.0);
  } else if (id == 58 || id == 61 || id == 63) {
    std::snprintf(text, size, "%6.2f", x * 100.0 / 127.0);
  } else if (id == 4 || id == 6) {
    std::snprintf(text, size, "%5.2f", x / 8.0);
  } else if ((id >= 7 && id <= 12) || id == 15) {
    std::snprintf(text, size, "%03.2f", T);
  } else if (id == 13 || id == 17 || id == 33) {
    std::snprintf(text, size, "%+5.3f", T);
  } else if (id == 14) {
    const double f = std::exp2(12.0 * std::fabs(T)) * 0.05;
    std::snprintf(text, size, "%+5.3f", T < 0.0 ? -f : f);
  } else if (IsAnyOf(id, {16, 22, 25, 28, 32})) {
    FormatValue(CutoffToHz(x / 127.0f), kUnitHz, text, size);
  } else if (id == 18 || id == 34) {
    std::snprintf(text, size, "%+3.0f dB", static_cast<double>(L * 40 / 127 - 10));
  } else if (id == 19 || id == 35) {
    std::snprintf(text, size, "%5.3f", n);
  } else if (id == 20) {
    if (l == 0) std::snprintf(text, size, "-100 dB");
    else std::snprintf(text, size, "%+3lld dB", L * 80 / 127 - 40);
  } else if (id == 21) {
    std::snprintf(text, size, "%+2.0f", std::floor((n - 0.5) * 127.0));
  } else if (id == 23 || id == 26 || id == 29) {
    std::snprintf(text, size, "%5.0f", std::exp2(10.0 * T));
  } else if (id == 24 || id == 27 || id == 30) {
    std::snprintf(text, size, "%+3.0f dB", l * 70.0 / 127.0 - 50.0);
  } else if (id == 31) {
    std::snprintf(text, size, "%3.2f", T);
  } else if (id >= 36 && id <= 55) {
    FormatModAmount(part, id, x, text, size);
  } else if (id == 59 || id == 64) {
    std::snprintf(text, size, "%6.5f", T);
  } else if (id == 60) {
    std::snprintf(text, size, "%+5.2f", 2.0 * T - 1.0);
  } else if (id == 62) {
    if (l == 0) std::snprintf(text, size, "Off");
    else std::snprintf(text, size, "%+3d dB", TruncToInt(x * 64.0 / 127.0));
  } else if (id >= 85 && id <= 104) {
    if (TruncToInt(program[id - 20]) == 0) text[0] = 0;
    else std::snprintf(text, size, "%s", MenuWalker.GetShortText(kModDestinationList, l));
  } else if (IsAnyOf(id, {145, 185, 186, 187, 189, 192, 193, 194, 196, 199, 200, 201, 203, 206, 207, 208, 210})) {
    const double seconds = l == 0 ? 1e-7 : std::pow(10.0, x * 0.04) * 0.0007575757;
    FormatValue(static_cast<float>(seconds), kUnitSeconds, text, size);
  } else if (id == 148 || id == 180) {
    std::snprintf(text, size, "%+3lld", L - 48);
  } else if (id == 153 || id == 161 || id == 170) {
    if (flag(id - 1)) std::snprintf(text, size, "1:%d", l / 6 + 1);
    else if (!flag(id - 2)) FormatValue(PitchToFrequency(static_cast<float>(R + R_of(148))), kUnitHz, text, size);
    else std::snprintf(text, size, "%+3lld", L - 48);
  } else if (id == 324) {
    if (!flag(323)) FormatValue(PitchToFrequency(static_cast<float>(R + R_of(148))), kUnitHz, text, size);
    else std::snprintf(text, size, "%+3lld", L - 48);
  } else if (id == 154 || id == 162 || id == 171) {
    if (!flag(id - 2)) FormatCents(x, text, size);
    else std::snprintf(text, size, "%5.4f", std::exp2(16.0 * R));
  } else if (id == 149 || id == 181) {
    FormatCents(x, text, size);
  } else if (IsAnyOf(id, {188, 195, 202, 209})) {
    std::snprintf(text, size, "%5.3f", R);
  } else if (id == 214 || id == 218) {
    std::snprintf(text, size, "%4.3f", n);
  } else if (id == 282) {
    std::snprintf(text, size, "%5.3f", n);
  } else if (IsAnyOf(id, {215, 219, 223, 227})) {
    const int32_t mode = TruncToInt(program[id + 1]);
    if (mode == 1 || mode == 4) FormatSyncNote(x / 127.0f * 23.0f, text);
    else std::snprintf(text, size, "%5.2f", PitchToFrequency(static_cast<float>(n)) / 32.0);
  } else if (id == 230 || id == 234) {
    std::snprintf(text, size, "%4.2f", 2.0 * R);
  } else if (id == 279) {
    std::snprintf(text, size, "%5.3f", PitchToFrequency(static_cast<float>(R)) / 32.0);
  } else if (id == 280) {
    std::snprintf(text, size, " %3.2f", n * 0.1);
  } else if (id == 281) {
    const double d = T * 4095000.0 / (SampleRate > 0 ? SampleRate : 44100);
    std::snprintf(text, size, d <= 9.9 ? "%3.1f ms" : "%3.0f ms", d);
  } else if (IsAnyOf(id, {283, 284, 288, 289})) {
    std::snprintf(text, size, "%3.2f", T);
  } else if (id == 286 || id == 287) {
    if (flag(291)) {
      FormatSyncNote(x / 127.0f * 10.0f, text);
    } else {
      const double t = x * 0.99 / 127.0;
      std::snprintf(text, size, "%4.0f ms", t * t * 32767000.0 / 44100.0);
    }
  } else if (id == 290 || id == 293) {
    if (R < 1000.0) std::snprintf(text, size, "%3.0f Hz", R);
    else std::snprintf(text, size, "%4.1f k", R / 1000.0);
  } else if (id == 294) {
    std::snprintf(text, size, "%5.3f", T);
  } else if (id == 295) {
    std::snprintf(text, size, "%+3.0f dB", static_cast<double>(L * 20 / 127 - 20));
  } else if (id == 296) {
    std::snprintf(text, size, "%+3.0f dB", static_cast<double>(L * 60 / 127 - 12));
  } else if (id == 298) {
    std::snprintf(text, size, "%4.2f", std::pow(10.0, (x - 64.0) / 32.0));
  } else if (id == 338) {
    std::snprintf(text, size, "%+5.2f", 2.0 * R);
  } else if (id == 341) {
    std::snprintf(text, size, "%5.3f", R * 192.0);
  } else if (id >= 390 && id <= 392) {
    std::snprintf(text, size, "%5.2f", x / 64.0 - 1.0);
  } else {
    const ParameterInfo* info = GetParameterInfo(id);
    const int32_t list = info != nullptr ? info->ValueList : 0;
    int32_t value = l;
    // A voice count outside 1-32 is played as 8 voices (the conversion stores
    // 8 for it), so it is shown as 8 too.
    if (id == kVoicesId && (value < 1 || value > 32)) value = kDefaultVoices;
    if (list != 0) std::snprintf(text, size, "%s", MenuWalker.GetShortText(list, value));
    else std::snprintf(text, size, "%d", value);
  }
}

const char* CPIBase::GetPartMixerText(int32_t number, int32_t part) {
  if (number == 9 || number == 11) return DisplayText;  // mute and solo keep the previous text
  DisplayText[0] = 0;
  if (Program == nullptr || number < 0 || number >= kMixerRecords || part < 0 || part >= kEngineParts)
    return DisplayText;
  char* text = DisplayText;
  const size_t size = sizeof(DisplayText);
  const double s = Program->GetPartSetting(part, number);
  const int32_t i = TruncToInt(s);
  switch (number) {
    case 0: std::snprintf(text, size, "   %5.3f", s); break;
    case 1: std::snprintf(text, size, "   %5.3f", s / 127.0 + kConversionOffset); break;
    case 2:
      if (i == 0) std::snprintf(text, size, " off");
      else std::snprintf(text, size, " %+3.0f dB", std::sqrt(std::fabs(s) / 127.0) * 127.0 * 0.59375 - 64.0);
      break;
    case 3: std::snprintf(text, size, "%+2.0f", std::floor((s / 127.0 + kConversionOffset - 0.5) * 127.0)); break;
    case 5:
    case 6:
      if (Program->GetPartSetting(part, 5) < Program->GetPartSetting(part, 6))
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(kSplitList, i));
      else std::snprintf(text, size, "-");
      break;
    default: {
      const ParameterInfo* info = GetParameterInfo(kMixerRecordFirst + number);
      if (info != nullptr && info->ValueList != 0)
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(info->ValueList, i));
      else std::snprintf(text, size, "%d", i);
    }
  }
  return DisplayText;
}

const char* CPIBase::GetMasterText(int32_t number) {
  DisplayText[0] = 0;
  if (Program == nullptr || number < 0 || number >= kMasterRecords) return DisplayText;
  char* text = DisplayText;
  const size_t size = sizeof(DisplayText);
  const double s = Program->GetMasterSetting(number);
  const int32_t i = TruncToInt(s);
  const double n = s / 128.0 + kConversionOffset;
  const double rate = SampleRate > 0 ? SampleRate : 44100;
  switch (number) {
    case 6:
      if (i == 0) std::snprintf(text, size, " off");
      else std::snprintf(text, size, " %+3.0f dB", std::sqrt(std::fabs(s) / 128.0) * 128.0 * 0.59375 - 64.0);
      break;
    case 7: std::snprintf(text, size, "%+3lld", static_cast<long long>(i) - 64); break;
    case 8:
    case 9: std::snprintf(text, size, "   %5.3f", n); break;
    case 11: std::snprintf(text, size, " %4.3f s", (s / 128.0 * 4410.0 + 1.0) / rate); break;
    case 12:
      if (i >= 127) {
        std::snprintf(text, size, "endless");
      } else {
        const double t = std::exp2(s * 0.1) * 0.05;
        std::snprintf(text, size, t < 100.0 ? " %4.2f s" : " %5.1f s", t);
      }
      break;
    case 13: std::snprintf(text, size, " %4.1f m", n * 99.0 + 1.0); break;
    case 14:
    case 15:
    case 16:
    case 21: std::snprintf(text, size, " %3.2f", n); break;
    case 18: std::snprintf(text, size, " %5.3f", PitchToFrequency(static_cast<float>(n * 0.8)) / 32.0); break;
    case 19: std::snprintf(text, size, " %3.2f", n * 0.1); break;
    case 20: {
      const double d = n * n * 4095000.0 / rate;
      std::snprintf(text, size, d <= 9.9 ? " %3.1f ms" : " %3.0f ms", d);
      break;
    }
    case 22: std::snprintf(text, size, " %3.2f", s * 0.99 / 128.0 + kConversionOffset); break;
    default: {
      const ParameterInfo* info = GetParameterInfo(kMasterRecordFirst + number);
      if (info != nullptr && info->ValueList != 0)
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(info->ValueList, i));
      else std::snprintf(text, size, "%d", i);
    }
  }
  return DisplayText;
}
