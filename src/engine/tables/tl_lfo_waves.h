// The five LFO waves: 256-entry segment tables over a 24-bit phase, entry
// phase >> 16, 65536 phase units per entry. Process-wide, built once by the
// first engine.
#pragma once

#include <mutex>

#include "engine/tables/segment_table.h"
#include "engine/tables/tl_base.h"

enum LfoWave {
  kLfoWaveSine = 0,
  kLfoWaveTriangle = 1,
  kLfoWaveSquare = 2,
  kLfoWaveSawUp = 3,
  kLfoWaveSawDown = 4,
};

constexpr int kLfoWaveCount = 5;
constexpr int kLfoWaveEntries = 256;

class CTLLFOWaves : public CTLBase {
 public:
  CTLLFOWaves() = default;

  // Fills the tables on the first call; later calls leave them alone, so an
  // engine constructed while others render never rewrites what they read.
  void Build();

  const SegmentEntry* Waves[kLfoWaveCount] = {};

 private:
  void BuildTables();

  SegmentEntry Storage[kLfoWaveCount][kLfoWaveEntries] = {};
  std::once_flag BuildOnce;
};

extern CTLLFOWaves gLFOWaves;
