// The part effects (distortion, delay, modulation effect) in the voice
// modules' shape: Load takes the part's settings and state words into locals
// for the block, Sample runs one stereo frame through the effect, Store writes
// the state words back. The output stage runs them frame by frame, in that
// order, on the parts whose switch is on; their per-block set-up (LFOs, delay
// lengths, coefficient ramps) is CEngine::UpdateModFxLFOs.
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
// ramping by their steps; Dual gives each side its own position.
struct ModulationModule {
  float (*Lines)[kPartModLineLength];
  int Type, Write;
  bool Dual;
  float Level, Feedback, FeedbackStep;
  float Positions[4], Steps[4];
  float PhaserOut[2];
  float PhaserStates[2 * PE::kPhaserStages];

  void Load(const EngineWord* part, const float* e, float (*lines)[kPartModLineLength]) {
    Lines = lines;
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
  void Sample(float& left, float& right) {
    Feedback += FeedbackStep;
    const float fb = Feedback;
    const float inL = left, inR = right;
    float* pos = Positions;
    if (Type == 0) {  // phaser
      pos[0] += Steps[0];
      float* sL = PhaserStates;
      float* sR = sL + PE::kPhaserStages;
      if (Dual) {
        pos[1] += Steps[1];
        const float oL = PhaserChain(sL, pos[0] * kPhaserScale, inL + fb * PhaserOut[0]);
        const float oR = PhaserChain(sR, pos[1] * kPhaserScale, inR + fb * PhaserOut[1]);
        PhaserOut[0] = oL;
        PhaserOut[1] = oR;
        left += oL * Level;
        right += oR * Level;
      } else {
        const float o = PhaserChain(sL, pos[0] * kPhaserScale, inL + inR + fb * PhaserOut[0]);
        PhaserOut[0] = o;
        left += o * Level;
        right += o * Level;
      }
      return;
    }
    const int w = Write;
    if (Type == 2) {  // chorus: four taps, two per side
      for (int k = 0; k < 4; ++k) pos[k] += Steps[k];
      const float vA = EffectTap(Lines[0], kModMask, w, pos[0]);
      const float vB = EffectTap(Lines[1], kModMask, w, pos[1]);
      const float vC = EffectTap(Lines[2], kModMask, w, pos[2]);
      const float vD = EffectTap(Lines[3], kModMask, w, pos[3]);
      Lines[0][w] = inL + vA * fb * -1.0f;
      Lines[1][w] = inL + vB * fb;
      Lines[2][w] = inR + vC * fb;
      Lines[3][w] = inR + vD * fb;
      left += (vA + vB) * Level;
      right += (vC + vD) * Level;
    } else {  // flanger; without Dual both sides read at position A
      pos[0] += Steps[0];
      if (Dual) pos[1] += Steps[1];
      const float vA = EffectTap(Lines[0], kModMask, w, pos[0]);
      Lines[0][w] = inL + vA * fb * -1.0f;
      const float vB = EffectTap(Lines[2], kModMask, w, Dual ? pos[1] : pos[0]);
      Lines[2][w] = inR + vB * fb;
      left += vA * Level;
      right += vB * Level;
    }
    Write = (w + 1) & kModMask;
  }
};

}  // namespace PartEffects
