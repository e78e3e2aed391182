// Note-length codes of sequencer steps and of the arpeggiator's "Clock":
// 0 "1/32t" .. 17 "1/1-", in ticks of 96 to the quarter note.
#pragma once

#include <cstdint>

constexpr int32_t kTicksPerQuarter = 96;
constexpr int32_t kTicksPerBar = 4 * kTicksPerQuarter;  // 4/4 only
constexpr int kStepCodes = 18;

// Ticks of a length code; any code outside 0-17 gives 24 (a sixteenth).
int32_t StepCodeToTicks(int code);
