// The part effects (distortion, delay, modulation effect) in the voice
// modules' shape: Load takes the part's settings and state words into locals
// for the block, Sample runs one stereo frame through the effect (Run the
// whole block, for the modulation effect, which comes last), Store writes the
// state words back. The output stage runs them in that order on the parts
// whose switch is on; their per-block set-up (LFOs, delay lengths,
// coefficient ramps) is CEngine::UpdateModFxLFOs.
#pragma once

#include "engine/dsp_constants.h"
#include "engine/effects_state.h"
#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/tables/tl_shapes.h"
#include "engine/voice_control_record.h"
#include "platform/numeric.h"

namespace PartEffects {

namespace PE = PartEffect;

constexpr int kDelayMask = kPartDelayLineLength - 1;
constexpr int kModMask = kPartModLineLength - 1;
constexpr float kPhaserScale = 1.0f / 4096.0f;

inline int Switch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

// An index kept as a whole-number float, wrapped into 0..mask.
inline int Index(float v, int mask) { return TruncToInt(v) & mask; }

// Overdrive through one of four shape curves, a low band and a high band
// mixed by Tone, and a DC blocker; the output is mono on both sides. The six
// coefficients (c, d, e, f, drive g, post gain h) ramp by their steps.
struct DistortionModule {
  float Values[6], Steps[6];
  float Low, HighInput, High, Dc;
  const SegmentEntry* Shape;
  bool Wide;  // types 2 and 3: a wider input range and the post gain
  float Tone, DcInput, DcKeep;

  void Load(const EngineWord* part, const float* e, float dcInput, float dcKeep) {
    for (int k = 0; k < 6; ++k) {
      Values[k] = e[PE::kDistValues + k];
      Steps[k] = e[PE::kDistSteps + k];
    }
    Low = e[PE::kDistLow];
    HighInput = e[PE::kDistHighInput];
    High = e[PE::kDistHigh];
    Dc = e[PE::kDistDc];
    const int type = Clamp(Switch(part[EffectId::kDistType]), 0, 3);
    Shape = gShapes.OverdriveShapes[type];
    Wide = type >= 2;
    Tone = part[EffectId::kDistTone].f;
    DcInput = dcInput;
    DcKeep = dcKeep;
  }
  void Store(float* e) const {
    for (int k = 0; k < 6; ++k) e[PE::kDistValues + k] = Values[k];
    e[PE::kDistLow] = Low;
    e[PE::kDistHighInput] = HighInput;
    e[PE::kDistHigh] = High;
    e[PE::kDistDc] = Dc;
  }
  void Sample(float& left, float& right) {
    for (int k = 0; k < 6; ++k) Values[k] += Steps[k];
    const float c = Values[0], d = Values[1], ef = Values[2], f = Values[3], g = Values[4], h = Values[5];
    const float x = (left + right) * g;
    const float y = Wide ? h * EffectShape(Shape, x * 2048.0f) : EffectShape(Shape, x * 16384.0f);
    const float l = y * c - Low * d;
    Low = l;
    const float ye = y * ef;
    const float t = ye - HighInput + High * f;
    HighInput = ye;
    High = t;
    const float out = t * 2.0f * Tone + l * (1.0f - Tone) + kAntiDenormal;
    const float dc = out * DcInput + Dc * DcKeep;
    Dc = dc;
    left = right = out - dc;
  }
};

// A stereo, mono or ping-pong echo over the part's two delay lines, with a
// one-pole filter (a, b) in the loop.
struct DelayModule {
  float* LineL;
  float* LineR;
  int Read, LengthL, LengthR, Type;
  float A, B, Feedback, Level, StateL, StateR;

  void Load(const EngineWord* part, const float* e, float* lineL, float* lineR) {
    LineL = lineL;
    LineR = lineR;
    Read = Index(e[PE::kDelayRead], kDelayMask);
    LengthL = Index(e[PE::kDelayLengthL], kDelayMask);
    LengthR = Index(e[PE::kDelayLengthR], kDelayMask);
    A = e[PE::kDelayFilter];
    B = e[PE::kDelayFilter + 1];
    StateL = e[PE::kDelayStateL];
    StateR = e[PE::kDelayStateR];
    Feedback = part[EffectId::kDelayFeedback].f;
    Level = part[EffectId::kDelayLevel].f;
    Type = Switch(part[EffectId::kDelayType]);
  }
  void Store(float* e) const {
    e[PE::kDelayRead] = static_cast<float>(Read);
    e[PE::kDelayStateL] = StateL;
    e[PE::kDelayStateR] = StateR;
  }
  void Sample(float& left, float& right) {
    const int r = Read;
    const float mL = LineL[r] * A - StateL * B;
    const float mR = LineR[r] * A - StateR * B;
    StateL = mL;
    StateR = mR;
    const int wL = (r + LengthL) & kDelayMask;
    const int wR = (r + LengthR) & kDelayMask;
    switch (Type) {
      case 1: {  // mono
        const float in = left + right;
        LineL[wL] = mL * Feedback + in;
        LineR[wR] = in + mR * Feedback;
        left += (mL + mR) * Level;
        right += (mL + mR) * Level;
        break;
      }
      case 2:  // ping-pong: the left echo feeds the right line, the right one the left
        LineR[wR] = mL;
        LineL[wL] = (left + right) + Feedback * mR;
        left += mL * Level;
        right += mR * Level;
        break;
      default:  // stereo
        LineL[wL] = mL * Feedback + left;
        LineR[wR] = mR * Feedback + right;
        left += mL * Level;
        right += mR * Level;
        break;
    }
    Read = (r + 1) & kDelayMask;
  }
};

// One allpass chain of the phaser; returns the eighth stage's output.
inline float PhaserChain(float* states, float c, float x) {
  for (int k = 0; k < PE::kPhaserStages; ++k) {
    float s = states[k];
    float u = x + c * s;
    x = s - c * u;
    states[k] = u;
  }
  return x;
}

// The modulation effect: an eight-stage phaser, a flanger or a four-tap
// chorus over the part's modulation lines, its tap positions and feedback
// ramping by their steps; Dual gives each side its own position. It is the
// last effect of the strip, so it runs over the whole block at once (Run),
// each type in a loop of its own with its state in locals.
struct ModulationModule {
  float* Lines[4];
  int Type, Write;
  bool Dual;
  float Level, Feedback, FeedbackStep;
  float Positions[4], Steps[4];
  float PhaserOut[2];
  float PhaserStates[2 * PE::kPhaserStages];

  void Load(const EngineWord* part, const float* e, float (*lines)[kPartModLineLength]) {
    for (int k = 0; k < 4; ++k) Lines[k] = lines[k];
    Type = Switch(part[EffectId::kModType]);
    Write = Index(e[PE::kModWrite], kModMask);
    Dual = Switch(part[EffectId::kModDual]) != 0;
    Level = part[EffectId::kModLevel].f;
    Feedback = e[PE::kModFeedback];
    FeedbackStep = e[PE::kModFeedbackStep];
    for (int k = 0; k < 4; ++k) {
      Positions[k] = e[PE::kModPositions + k];
      Steps[k] = e[PE::kModSteps + k];
    }
    PhaserOut[0] = e[PE::kPhaserOut];
    PhaserOut[1] = e[PE::kPhaserOut + 1];
    for (int k = 0; k < 2 * PE::kPhaserStages; ++k) PhaserStates[k] = e[PE::kPhaserStates + k];
  }
  void Store(float* e) const {
    e[PE::kModWrite] = static_cast<float>(Write);
    e[PE::kModFeedback] = Feedback;
    for (int k = 0; k < 4; ++k) e[PE::kModPositions + k] = Positions[k];
    e[PE::kPhaserOut] = PhaserOut[0];
    e[PE::kPhaserOut + 1] = PhaserOut[1];
    for (int k = 0; k < 2 * PE::kPhaserStages; ++k) e[PE::kPhaserStates + k] = PhaserStates[k];
  }
  // The block's frames (left and right interleaved) through the effect.
  void Run(float* frames) {
    if (Type == 0) {
      if (Dual)
        RunDualPhaser(frames);
      else
        RunPhaser(frames);
    } else if (Type == 2) {
      RunChorus(frames);
    } else if (Dual) {
      RunFlanger<true>(frames);
    } else {
      RunFlanger<false>(frames);
    }
  }

  // One chain over the sum of the sides, heard on both.
  void RunPhaser(float* frames) {
    float fb = Feedback, pos = Positions[0], out = PhaserOut[0];
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += FeedbackStep;
      pos += Steps[0];
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      out = PhaserChain(PhaserStates, pos * kPhaserScale, inL + inR + fb * out);
      frames[2 * s] = inL + out * Level;
      frames[2 * s + 1] = inR + out * Level;
    }
    Feedback = fb;
    Positions[0] = pos;
    PhaserOut[0] = out;
  }
  // A chain per side, each at its own position.
  void RunDualPhaser(float* frames) {
    float fb = Feedback, posL = Positions[0], posR = Positions[1], outL = PhaserOut[0], outR = PhaserOut[1];
    float* statesL = PhaserStates;
    float* statesR = PhaserStates + PE::kPhaserStages;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += FeedbackStep;
      posL += Steps[0];
      posR += Steps[1];
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      outL = PhaserChain(statesL, posL * kPhaserScale, inL + fb * outL);
      outR = PhaserChain(statesR, posR * kPhaserScale, inR + fb * outR);
      frames[2 * s] = inL + outL * Level;
      frames[2 * s + 1] = inR + outR * Level;
    }
    Feedback = fb;
    Positions[0] = posL;
    Positions[1] = posR;
    PhaserOut[0] = outL;
    PhaserOut[1] = outR;
  }
  // One tap per side over lines 0 (left) and 2 (right); without Dual both
  // sides read at position A.
  template <bool kDual>
  void RunFlanger(float* frames) {
    float* lineL = Lines[0];
    float* lineR = Lines[2];
    float fb = Feedback, posA = Positions[0], posB = Positions[1];
    int w = Write;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += FeedbackStep;
      posA += Steps[0];
      if constexpr (kDual) posB += Steps[1];
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      const float vA = EffectTap(lineL, kModMask, w, posA);
      lineL[w] = inL + vA * fb * -1.0f;
      const float vB = EffectTap(lineR, kModMask, w, kDual ? posB : posA);
      lineR[w] = inR + vB * fb;
      frames[2 * s] = inL + vA * Level;
      frames[2 * s + 1] = inR + vB * Level;
      w = (w + 1) & kModMask;
    }
    Feedback = fb;
    Positions[0] = posA;
    if constexpr (kDual) Positions[1] = posB;
    Write = w;
  }
  // Four taps, two per side, side by side.
  void RunChorus(float* frames) {
    float fb = Feedback;
    __m128 pos = _mm_loadu_ps(Positions);
    const __m128 steps = _mm_loadu_ps(Steps);
    int w = Write;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += FeedbackStep;
      pos = _mm_add_ps(pos, steps);
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      alignas(16) float v[4];
      _mm_store_ps(v, ChorusFrame(Lines, kModMask, w, pos, inL, inR, fb));
      frames[2 * s] = inL + (v[0] + v[1]) * Level;
      frames[2 * s + 1] = inR + (v[2] + v[3]) * Level;
      w = (w + 1) & kModMask;
    }
    Feedback = fb;
    _mm_storeu_ps(Positions, pos);
    Write = w;
  }
};

}  // namespace PartEffects
