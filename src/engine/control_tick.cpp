// The control tick: smoothing, per-voice modulation, envelopes and LFOs, and
// the per-sample ramps of the next block.
#include "engine/engine.h"

void CEngine::ControlTick() { ++Data.TickCounter; }
