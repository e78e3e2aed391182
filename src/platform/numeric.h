// Float-to-integer conversions that are defined for every input.
//
// "Round to nearest" follows the current rounding mode (round to nearest, set
// by COSystem::SetFpuControl); "truncate" drops the fraction. Values that are
// NaN give 0 and values beyond the target range saturate, so no conversion is
// undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t RoundToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

inline int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Rounds to the nearest integer and wraps it to 32 bits (two's complement),
// as phase arithmetic needs; NaN and infinities give 0.
inline uint32_t WrapToUint32(double v) {
  if (!std::isfinite(v)) return 0;
  double r = std::nearbyint(v);
  double m = std::fmod(r, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

template <class T>
inline T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
