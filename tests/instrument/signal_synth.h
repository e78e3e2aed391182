// An instrument whose engine part of every tick writes a known signal: frame
// k since the start (tick x 32 + i) holds k on the left and -k on the right.
// Concatenated host blocks must give 0, 1, 2, ... without a gap or repeat.
#pragma once

#include <xmmintrin.h>

#include <memory>

#include "instrument/vst_synth_kivo.h"

class CSignalSynth : public CVSTSynthKIVO {
 public:
  explicit CSignalSynth(audioMasterCallback host = NullHostCallback) : CVSTSynthKIVO(host) {}
  int RenderedTicks = 0;
  uint32_t ModeInTick = 0;  // the floating-point control word the last tick ran with

 protected:
  void RenderTick(float* out) override {
    // The engine's control tick counts this tick; its render is replaced.
    GetEngine().ControlTick();
    const uint32_t first = (GetTickCounter() - 1) * kFramesPerBlock;
    for (int i = 0; i < kFramesPerBlock; ++i) {
      out[2 * i] = static_cast<float>(first + i);
      out[2 * i + 1] = -static_cast<float>(first + i);
    }
    ModeInTick = _mm_getcsr();
    ++RenderedTicks;
  }
};

inline std::unique_ptr<CSignalSynth> MakeResumedSignalSynth() {
  auto synth = std::make_unique<CSignalSynth>();
  synth->resume();
  return synth;
}
