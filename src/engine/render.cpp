// The block render: every sounding voice through its sources and processing
// into its part's mix, then the part and master output stage.
#include <cstring>

#include "engine/engine.h"

void CEngine::RenderBlock(float* out) {
  // Until the voice chain exists the engine renders silence.
  std::memset(out, 0, sizeof(float) * 2 * kFramesPerBlock);
}
