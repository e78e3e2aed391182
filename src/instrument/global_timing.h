// The audio timing every instance runs on: the process-wide sample rate and
// the frames of one internal tick. The instrument reads them only through
// these two calls, so that they follow the settings object wherever it keeps
// them.
#pragma once

#include <cstdint>

// Sample rate in Hz of the process-wide settings.
uint32_t GlobalSampleRate();
// Frames of one internal tick (32; never changed).
int32_t GlobalFramesPerTick();
