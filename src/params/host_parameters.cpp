// The host's view of the part parameters: 0..1 over each id's host range,
// whatever scale the program stores, and a name for every id.
//
// The stored values and file formats stay as they are: only the mapping at
// the host boundary differs from stored value / registry range. A value list
// spans its items (Osc Wave 1.0 is the last wave, not 65/128), switches and
// whole-number parameters move in whole steps, and ids the registry gives a
// range that does not hold them (MEG settings, 8D assignments) take the
// catalogue's range.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "params/pi_base.h"

namespace {

// The normalised value v whose conversion (float(v x range)) gives back
// exactly `stored`, so that whole-number steps arrive as whole numbers.
float NormalisedFor(double stored, float range) {
  if (range == 0.0f) return 0.0f;
  const float target = static_cast<float>(stored);
  float v = static_cast<float>(stored / range);
  for (int i = 0; i < 4 && static_cast<float>(static_cast<double>(v) * range) != target; ++i)
    v = std::nextafter(v, static_cast<float>(static_cast<double>(v) * range) < target ? 2.0f : -2.0f);
  return v;
}

}  // namespace

HostValueRange CPIBase::GetHostRange(int32_t id) const {
  HostValueRange range{0.0f, 0.0f, false};
  if (id < 0 || id >= kPartParameterIds) return range;
  if (FindHostRangeOverride(id, range)) return range;
  const ParameterInfo& info = Registry[id];
  range.High = info.Range;
  if (id >= PartParam::kSoundParameters) return range;  // stored as set, no limit
  // Sound parameters are limited to 0..maximum when the registry gives one.
  if (info.Maximum > 0.0f) range.High = std::min(info.Range, info.Maximum);
  range.Stepped = info.ValueList > 0 || StoresWholeNumbers(GetPartConversion(id));
  return range;
}

float CPIBase::GetHostValue(const float* program, int32_t id) const {
  if (program == nullptr || id < 0 || id >= kPartParameterIds) return 0.0f;
  return StoredToHostValue(id, program[id]);
}

float CPIBase::StoredToHostValue(int32_t id, double stored) const {
  if (id < 0 || id >= kPartParameterIds) return 0.0f;
  const HostValueRange range = GetHostRange(id);
  const double span = static_cast<double>(range.High) - range.Low;
  if (!(span > 0.0) || !std::isfinite(stored)) return 0.0f;
  const double h = (stored - static_cast<double>(range.Low)) / span;
  return static_cast<float>(std::clamp(h, 0.0, 1.0));
}

float CPIBase::HostValueToNormalised(int32_t id, float hostValue) const {
  if (id < 0 || id >= kPartParameterIds) return 0.0f;
  const float range = Registry[id].Range;
  const HostValueRange host = GetHostRange(id);
  const double h = std::isnan(hostValue) ? 0.0 : std::clamp(static_cast<double>(hostValue), 0.0, 1.0);
  // A continuous range that is the registry's own passes the value unchanged.
  if (!host.Stepped && host.Low == 0.0f && host.High == range) return static_cast<float>(h);
  double stored = host.Low + h * (static_cast<double>(host.High) - host.Low);
  if (host.Stepped) stored = std::nearbyint(stored);
  return NormalisedFor(stored, range);
}

void CPIBase::GetHostParameterName(int32_t id, char* text, size_t textSize) const {
  if (text == nullptr || textSize == 0) return;
  text[0] = 0;
  if (id < 0 || id >= kPartParameterIds) return;
  if (Registry[id].LongName[0] != '\0')
    std::snprintf(text, textSize, "%s", Registry[id].LongName);
  else
    FormatPartParameterName(id, text, textSize);
}
