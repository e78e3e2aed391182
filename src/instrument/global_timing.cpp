#include "instrument/global_timing.h"

#include "engine/engine_defs.h"

// The process-wide settings object does not keep a sample rate of its own in
// this build yet; the instrument runs at the default rate.
uint32_t GlobalSampleRate() { return 44100; }

int32_t GlobalFramesPerTick() { return kFramesPerBlock; }
