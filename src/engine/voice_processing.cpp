// Decimation fill: a part that renders only every second or fourth frame gets
// the frames in between by straight lines from the previous rendered frame
// (frame 32 = the previous block's last frame) to the current one.
#include "engine/engine.h"

void CEngine::FillDecimation(int part, int step) {
  float* mix = PartMix[part];
  for (int ch = 0; ch < 2; ++ch) {
    for (int k = step; k <= kFramesPerBlock; k += step) {
      float c = mix[2 * (k - 1) + ch];
      int previous = k == step ? kFramesPerBlock : k - 1 - step;
      float p = mix[2 * previous + ch];
      if (step == 2) {
        mix[2 * (k - 2) + ch] = c - (c - p) * 0.5f;
      } else {
        float d = (c - p) * 0.25f;
        mix[2 * (k - 2) + ch] = c - d;
        mix[2 * (k - 3) + ch] = c - 2.0f * d;
        mix[2 * (k - 4) + ch] = c - 3.0f * d;
      }
    }
  }
}
