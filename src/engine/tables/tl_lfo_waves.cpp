#include "engine/tables/tl_lfo_waves.h"

CTLLFOWaves gLFOWaves;
