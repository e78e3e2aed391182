// The sources of one voice, one rendered sample each: the wavetable
// oscillators Osc1-3 (unison, pulse width, hard sync, phase modulation),
// crackle, ring modulator, VCA, white and pink noise and the five-input mixer.
// Every module reads its inputs through the block's selector pointers and
// writes its own output word; a value followed by "+step" in the record adds
// its step once per rendered sample.
#pragma once

#include "engine/voice_block.h"
#include "engine/voice_signal_record.h"

namespace VoiceRender {

namespace VS = VoiceSignal;

inline void AddStep(EngineWord* s, int word) { s[word].f += s[word + 1].f; }
inline void AddStepInt(EngineWord* s, int word) { s[word].u += s[word + 1].u; }

inline void RenderOsc1(VoiceBlock& b) {
  EngineWord* s = b.S;
  const float* table = b.OscTable[0];
  AddStepInt(s, VS::kOsc1Increment);
  uint32_t inc = s[VS::kOsc1Increment].u;
  if (!b.Unison) {
    uint32_t old = s[VS::kOsc1Phase].u;
    uint32_t now = (old + inc) & kPhaseMask25;
    if (now < old) {  // a cycle ended: hard sync
      *b.Sync1 = now;
      *b.Sync2 = now;
    }
    s[VS::kOsc1Phase].u = now;
    if (!table) return;
    float y = ReadPhase(table, now);
    if (b.Osc1Pulse) {
      y = ReadPhase(table, (s[VS::kOsc1Phase].u + s[VS::kOsc1PulseOffset].u) & kPhaseMask25) - y;
      AddStepInt(s, VS::kOsc1PulseOffset);
    }
    s[VS::kOsc1Out].f = y;
    return;
  }
  uint32_t* phases = &s[VS::kUnisonPhases].u;
  const uint32_t* detunes = &s[VS::kUnisonDetunes].u;
  uint32_t p0 = (phases[0] + inc + detunes[0]) & kPhaseMask25;
  if (p0 < phases[0]) {
    *b.Sync1 = p0;
    *b.Sync2 = p0;
  }
  phases[0] = p0;
  if (!table) return;
  float y = ReadPhase(table, p0);
  for (int u = 1; u < 6; ++u) {
    phases[u] = (phases[u] + inc + detunes[u]) & kPhaseMask25;
    y += ReadPhase(table, phases[u]);
  }
  if (b.Osc1Pulse) {
    uint32_t offset = s[VS::kOsc1PulseOffset].u;
    for (int u = 0; u < 6; ++u) y -= ReadPhase(table, (phases[u] + offset) & kPhaseMask25);
    AddStepInt(s, VS::kOsc1PulseOffset);
  }
  s[VS::kOsc1Out].f = y * 0.5f;
}

// Osc2 (pulse capable, word offsets of Osc2) and Osc3 (no pulse) share this:
// phase modulation offsets only the read, never the stored phase.
inline void RenderFmOsc(VoiceBlock& b, int osc, int incWord, int phaseWord, int fmDepthWord, int pulseWord,
                        bool pulse, const float* fmIn, int outWord) {
  EngineWord* s = b.S;
  AddStepInt(s, incWord);
  s[phaseWord].u += s[incWord].u;
  uint32_t pm = 0;
  if (fmIn) {
    pm = static_cast<uint32_t>(RoundFast(*fmIn * s[fmDepthWord].f));
    AddStep(s, fmDepthWord);
  }
  const float* table = b.OscTable[osc];
  if (!table) return;
  float y = ReadPhase(table, (s[phaseWord].u + pm) & kPhaseMask25);
  if (pulse) {
    AddStepInt(s, pulseWord);
    y = ReadPhase(table, (s[phaseWord].u + s[pulseWord].u) & kPhaseMask25) - y;
  }
  s[outWord].f = y;
}

inline void RenderOsc2(VoiceBlock& b) {
  RenderFmOsc(b, 1, VS::kOsc2Increment, VS::kOsc2Phase, VS::kOsc2FmDepth, VS::kOsc2PulseOffset, b.Osc2Pulse,
              b.Osc2Fm, VS::kOsc2Out);
}

inline void RenderOsc3(VoiceBlock& b) {
  RenderFmOsc(b, 2, VS::kOsc3Increment, VS::kOsc3Phase, VS::kOsc3FmDepth, 0, false, b.Osc3Fm, VS::kOsc3Out);
}

// Six pulse counters; each adds a third while it is past its threshold and
// restarts after its period.
inline void RenderCrackle(VoiceBlock& b) {
  EngineWord* s = b.S;
  float acc = kAntiDenormal;
  for (int k = 0; k < 6; ++k) {
    uint32_t c = s[VS::kCrackleCounters + k].u + 1;
    if (c > s[VS::kCrackleWidths + k].u) {
      acc += 0.333f;
      if (c > s[VS::kCracklePeriods + k].u) c = 0;
    }
    s[VS::kCrackleCounters + k].u = c;
  }
  s[VS::kCrackleOut].f = acc + s[VS::kCrackleOffset].f - 1.0f;
}

inline void RenderRing(VoiceBlock& b) { b.S[VS::kRingOut].f = *b.RingA * *b.RingB; }

inline void RenderVca(VoiceBlock& b) { b.S[VS::kVcaOut].f = (*b.VcaMod + 1.0f) * *b.VcaIn; }

// White noise from the voice's linear congruential seed (always), pink noise
// from six one-pole filters of the white noise (unless masked).
inline void RenderNoise(VoiceBlock& b) {
  static constexpr float kPole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
  static constexpr float kGain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
  EngineWord* s = b.S;
  uint32_t seed = *b.NoiseSeed * 69069u;
  *b.NoiseSeed = seed;
  float white = static_cast<float>(static_cast<int32_t>(seed)) * 4.656612873e-10f;
  s[VS::kWhiteNoiseOut].f = white;
  s[VS::kDither].f = white * 4.656612873e-10f;
  if (b.Mask & kModuleNoise) return;
  float pink = 0.0f;
  for (int i = 0; i < 6; ++i) {
    float state = *b.Pink[i] * kPole[i] + white * kGain[i];
    *b.Pink[i] = state;
    pink += state;
  }
  s[VS::kPinkNoiseOut].f = pink;
}

inline void RenderMixer(VoiceBlock& b) {
  EngineWord* s = b.S;
  AddStep(s, VS::kMixerGain1);
  AddStep(s, VS::kMixerGain1 + 2);
  AddStep(s, VS::kMixerGain1 + 4);
  float main = s[VS::kMixerGain1].f * *b.MixerIn[0] + s[VS::kMixerGain1 + 2].f * *b.MixerIn[1] +
               s[VS::kMixerGain1 + 4].f * *b.MixerIn[2];
  s[VS::kMixerMainSum].f = main;
  float total = main;
  if (!(b.Mask & kModuleMixerAux)) {
    AddStep(s, VS::kMixerGain1 + 6);
    AddStep(s, VS::kMixerGain1 + 8);
    float aux = s[VS::kMixerGain1 + 6].f * *b.MixerIn[3] + s[VS::kMixerGain1 + 8].f * *b.MixerIn[4];
    s[VS::kMixerAuxSum].f = aux;
    total += aux;
  }
  // Overload guard: a smoothed copy of the output at magnitude 32 or more
  // silences the mixer until it falls back.
  float c = s[VS::kMixerSmoothCoef].f;
  float smoothed = total * (1.0f - c) + s[VS::kMixerSmoothState].f * c;
  s[VS::kMixerSmoothState].f = smoothed;
  s[VS::kMixerSmoothed].f = smoothed;
  s[VS::kMixerOut].f = smoothed * smoothed >= 1024.0f ? 0.0f : total;
}

}  // namespace VoiceRender
