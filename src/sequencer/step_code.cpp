#include "sequencer/step_code.h"

namespace {

// Triplet, plain and dotted value of each note from 1/32 to 1/1.
constexpr int32_t kStepTicks[kStepCodes] = {
    8,   12,  18,   // 1/32t 1/32 1/32-
    16,  24,  36,   // 1/16t 1/16 1/16-
    32,  48,  72,   // 1/8t  1/8  1/8-
    64,  96,  144,  // 1/4t  1/4  1/4-
    128, 192, 288,  // 1/2t  1/2  1/2-
    256, 384, 576,  // 1/1t  1/1  1/1-
};

}  // namespace

int32_t StepCodeToTicks(int code) {
  if (code < 0 || code >= kStepCodes) return 24;
  return kStepTicks[code];
}
