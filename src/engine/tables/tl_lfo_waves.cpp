#include "engine/tables/tl_lfo_waves.h"

#include <cmath>

CTLLFOWaves gLFOWaves;

namespace {
constexpr long double kLfoSineStep = 0.0245436926171875L;  // about 2 pi / 256
constexpr long double kPhasePerEntry = 65536.0L;

long double LfoSine(int i) { return std::sin(i * kLfoSineStep); }

long double LfoTriangle(int i) {
  long double v = i / 64.0L;
  if (v > 1.0L) v = 2.0L - v;
  if (v < -1.0L) v = -2.0L - v;
  return v;
}

// -1 for the first half, +1 for the second: entry 127 ramps up, and the wave
// stays at +1 to the end of the cycle.
long double LfoSquare(int i) { return i < 128 ? -1.0L : 1.0L; }
long double LfoSawUp(int i) { return i / 128.0L - 1.0L; }
long double LfoSawDown(int i) { return 1.0L - i / 128.0L; }
}  // namespace

void CTLLFOWaves::Build() {
  std::call_once(BuildOnce, [this] { BuildTables(); });
}

void CTLLFOWaves::BuildTables() {
  using WaveFunction = long double (*)(int);
  static constexpr WaveFunction kFunctions[kLfoWaveCount] = {LfoSine, LfoTriangle, LfoSquare, LfoSawUp, LfoSawDown};
  for (int w = 0; w < kLfoWaveCount; ++w) {
    BuildLfoSegmentTable(kFunctions[w], Storage[w], kLfoWaveEntries, 0.0L, kPhasePerEntry);
    Waves[w] = Storage[w];
  }
}
