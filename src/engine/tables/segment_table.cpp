#include "engine/tables/segment_table.h"

#include <bit>
#include <cmath>
#include <cstdlib>

SegmentRun FindShapeRun(const SegmentEntry* table) {
  constexpr int kEntries = 4096, kCentre = 2048;
  SegmentRun run;
  if (!table) return run;
  const SegmentEntry line = table[kCentre];
  const uint32_t slope = std::bit_cast<uint32_t>(line.Slope);
  const bool zeroIntercept = std::bit_cast<uint32_t>(line.Intercept) == 0;
  auto gives = [&](int i) {
    const SegmentEntry e = table[i];
    if (std::bit_cast<uint64_t>(e) == std::bit_cast<uint64_t>(line)) return true;
    if (!zeroIntercept || std::bit_cast<uint32_t>(e.Slope) != slope || !std::isfinite(line.Slope)) return false;
    // |x * slope| is at least `least` for every input of the entry; an
    // intercept below 2^-26 of it is less than half a unit in the last place
    // of the product, so the sum rounds back to the product.
    const double least = (std::abs(i - kCentre) - 0.5) * std::fabs(static_cast<double>(line.Slope));
    return least * 0x1p-26 >= 0x1p-126 && std::fabs(static_cast<double>(e.Intercept)) <= least * 0x1p-26;
  };
  run.Low = run.High = kCentre;
  while (run.Low > 0 && gives(run.Low - 1)) --run.Low;
  while (run.High < kEntries - 1 && gives(run.High + 1)) ++run.High;
  run.Line = line;
  return run;
}

void BuildWaveSegments(SegmentEntry* table, const float* samples, int count, bool flatten) {
  constexpr double kStep = 65536.0;
  for (int i = 0; i < count; ++i) {
    double current = samples[i];
    double next = samples[i + 1 < count ? i + 1 : 0];
    double rise = next - current;
    if (flatten && rise >= 0.1) {
      table[i] = {0.0f, static_cast<float>(current)};
      continue;
    }
    double slope = rise / kStep;
    table[i] = {static_cast<float>(slope), static_cast<float>(current - i * kStep * slope)};
  }
}
