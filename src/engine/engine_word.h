// One 32-bit word of an engine record. Records are flat arrays of these words:
// the engine, the parameter conversion and the MIDI dispatcher address them by
// number, and a word holds a float, a signed integer or an unsigned integer
// (phases, masks, table handles) depending on its role.
#pragma once

#include <cstdint>

union EngineWord {
  float f;
  int32_t i;
  uint32_t u;
};

static_assert(sizeof(EngineWord) == 4, "engine words are 32 bits");
