// LFO wave shapes.
#pragma once

class CTLLFOWaves {
 public:
  void Build() {}
};

extern CTLLFOWaves gLFOWaves;
