/*
 * Switches the SSE control register to the render mode and back, with the caller holding the old
 * value in between.
 */
#include "platform/fpu.h"

#include <cfenv>
#include <xmmintrin.h>

namespace {
constexpr uint32_t kMaskAllExceptions = 0x1F80;  // IM DM ZM OM UM PM
constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kRoundingBits = 0x6000;  // 00 = round to nearest
}  // namespace

uint32_t FpuEnterRenderMode() {
  uint32_t previous = _mm_getcsr();
  // Nearest is 00, so the rounding bits must be cleared, not set.
  uint32_t mode = (previous & ~kRoundingBits) | kMaskAllExceptions | kFlushToZero | kDenormalsAreZero;
  _mm_setcsr(mode);
  std::fesetround(FE_TONEAREST);
  return previous;
}

void FpuRestore(uint32_t previous) { _mm_setcsr(previous); }
