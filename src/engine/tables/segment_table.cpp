#include "engine/tables/segment_table.h"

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
