// The part effects (distortion, delay, modulation effect) frame by frame, and
// their per-block set-up from the control tick: the modulation and chorus LFOs,
// the delay lengths and the distortion's coefficient ramps.
#include <cmath>

#include "engine/control_curves.h"
#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tables/tl_shapes.h"
#include "engine/voice_control_record.h"
#include "platform/numeric.h"

namespace PE = PartEffect;
namespace ME = MasterEffect;

namespace {
constexpr float kAntiDenormal = 1e-13f;
constexpr int kDelayMask = kPartDelayLineLength - 1;
constexpr int kModMask = kPartModLineLength - 1;
constexpr uint32_t kLfoPhaseMask = (1u << 24) - 1;
constexpr float kFrameStep = 1.0f / kFramesPerBlock;
constexpr float kTapScale = 2047.0f;
constexpr float kPhaserScale = 1.0f / 4096.0f;
// The cutoff formulas of the effect filters are fixed at this rate.
constexpr double kEffectFilterRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

int Switch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

// An index kept as a whole-number float, wrapped into 0..mask.
inline int Index(float v, int mask) { return TruncToInt(v) & mask; }

// One-pole coefficient c of a cutoff in Hz: k = 2 - cos(w), c = sqrt(k^2 - 1) - k.
double OnePole(double f) {
  double k = 2.0 - std::cos(f * kTwoPi / kEffectFilterRate);
  return std::sqrt(k * k - 1.0) - k;
}

// Four sine LFOs that move four tap positions: the increments from the rate
// and spread, the phases advanced by one block, the positions' per-frame steps
// towards (sine x delay x depth + delay) x 2047.
void AdvanceTapLFOs(const int32_t increments[4], float* phases, const float* positions, float* steps, float delay,
                    float depth) {
  const SegmentEntry* sine = gLFOWaves.Waves[kLfoWaveSine];
  for (int k = 0; k < 4; ++k) {
    uint32_t phase = (static_cast<uint32_t>(TruncToInt(phases[k])) + static_cast<uint32_t>(increments[k])) &
                     kLfoPhaseMask;
    phases[k] = static_cast<float>(phase);
    float s = sine != nullptr ? LookupPhase(sine, phase) : 0.0f;
    float target = (s * delay * depth + delay) * kTapScale;
    steps[k] = (target - positions[k]) * kFrameStep;
  }
}

void RateIncrements(float rate, float spread, int32_t increments[4]) {
  const float x[4] = {rate, rate + spread, rate - spread, rate + 2.0f * spread};
  for (int k = 0; k < 4; ++k) increments[k] = RoundCurveIndex(Curve4096(gParameterCurves.RateCurve, x[k]));
}

}  // namespace

void CEngine::ProcessDistortion(int p) {
  const EngineWord* part = Data.PartRecord[p];
  if (Switch(part[EffectId::kDistOn]) == 0) return;
  float* e = Data.PartEffectState[p];
  for (int k = 0; k < 6; ++k) e[PE::kDistValues + k] += e[PE::kDistSteps + k];
  const float c = e[0], d = e[1], ef = e[2], f = e[3], g = e[4], h = e[5];

  float x = (PartFrame[0] + PartFrame[1]) * g;
  int type = Clamp(Switch(part[EffectId::kDistType]), 0, 3);
  float y;
  if (type < 2)
    y = EffectShape(gShapes.OverdriveShapes[type], x * 16384.0f);
  else
    y = h * EffectShape(gShapes.OverdriveShapes[type], x * 2048.0f);

  float l = y * c - e[PE::kDistLow] * d;
  e[PE::kDistLow] = l;
  float ye = y * ef;
  float t = ye - e[PE::kDistHighInput] + e[PE::kDistHigh] * f;
  e[PE::kDistHighInput] = ye;
  e[PE::kDistHigh] = t;

  float tone = part[EffectId::kDistTone].f;
  float out = t * 2.0f * tone + l * (1.0f - tone) + kAntiDenormal;
  float dc = out * DcInput + e[PE::kDistDc] * DcKeep;
  e[PE::kDistDc] = dc;
  PartFrame[0] = PartFrame[1] = out - dc;
}

void CEngine::ProcessDelay(int p) {
  const EngineWord* part = Data.PartRecord[p];
  if (Switch(part[EffectId::kDelayOn]) == 0) return;
  float* e = Data.PartEffectState[p];
  float* lineL = PartDelayLines[p][0];
  float* lineR = PartDelayLines[p][1];
  const int r = Index(e[PE::kDelayRead], kDelayMask);
  const int dL = Index(e[PE::kDelayLengthL], kDelayMask);
  const int dR = Index(e[PE::kDelayLengthR], kDelayMask);
  const float a = e[PE::kDelayFilter], b = e[PE::kDelayFilter + 1];
  const float fb = part[EffectId::kDelayFeedback].f;
  const float level = part[EffectId::kDelayLevel].f;

  float mL = lineL[r] * a - e[PE::kDelayStateL] * b;
  float mR = lineR[r] * a - e[PE::kDelayStateR] * b;
  e[PE::kDelayStateL] = mL;
  e[PE::kDelayStateR] = mR;
  float& left = PartFrame[0];
  float& right = PartFrame[1];
  const int wL = (r + dL) & kDelayMask;
  const int wR = (r + dR) & kDelayMask;
  switch (Switch(part[EffectId::kDelayType])) {
    case 1: {  // mono
      float in = left + right;
      lineL[wL] = mL * fb + in;
      lineR[wR] = in + mR * fb;
      left += (mL + mR) * level;
      right += (mL + mR) * level;
      break;
    }
    case 2:  // ping-pong: the left echo feeds the right line, the right one the left
      lineR[wR] = mL;
      lineL[wL] = (left + right) + fb * mR;
      left += mL * level;
      right += mR * level;
      break;
    default:  // stereo
      lineL[wL] = mL * fb + left;
      lineR[wR] = mR * fb + right;
      left += mL * level;
      right += mR * level;
      break;
  }
  e[PE::kDelayRead] = static_cast<float>((r + 1) & kDelayMask);
}

// One allpass chain of the phaser; returns the eighth stage's output.
static inline float PhaserChain(float* states, float c, float x) {
  for (int k = 0; k < PE::kPhaserStages; ++k) {
    float s = states[k];
    float u = x + c * s;
    x = s - c * u;
    states[k] = u;
  }
  return x;
}

void CEngine::ProcessModFx(int p) {
  const EngineWord* part = Data.PartRecord[p];
  if (Switch(part[EffectId::kModOn]) == 0) return;
  float* e = Data.PartEffectState[p];
  float* pos = e + PE::kModPositions;
  const float* step = e + PE::kModSteps;
  const float level = part[EffectId::kModLevel].f;
  const bool dual = Switch(part[EffectId::kModDual]) != 0;
  e[PE::kModFeedback] += e[PE::kModFeedbackStep];
  const float fb = e[PE::kModFeedback];
  float& left = PartFrame[0];
  float& right = PartFrame[1];
  const float inL = left, inR = right;

  int type = Switch(part[EffectId::kModType]);
  if (type == 0) {  // phaser
    pos[0] += step[0];
    float* sL = e + PE::kPhaserStates;
    float* sR = sL + PE::kPhaserStages;
    if (dual) {
      pos[1] += step[1];
      float oL = PhaserChain(sL, pos[0] * kPhaserScale, inL + fb * e[PE::kPhaserOut]);
      float oR = PhaserChain(sR, pos[1] * kPhaserScale, inR + fb * e[PE::kPhaserOut + 1]);
      e[PE::kPhaserOut] = oL;
      e[PE::kPhaserOut + 1] = oR;
      left += oL * level;
      right += oR * level;
    } else {
      float o = PhaserChain(sL, pos[0] * kPhaserScale, inL + inR + fb * e[PE::kPhaserOut]);
      e[PE::kPhaserOut] = o;
      left += o * level;
      right += o * level;
    }
    return;
  }

  float(*lines)[kPartModLineLength] = PartModLines[p];
  const int w = Index(e[PE::kModWrite], kModMask);
  if (type == 2) {  // chorus: four taps, two per side
    for (int k = 0; k < 4; ++k) pos[k] += step[k];
    float vA = EffectTap(lines[0], kModMask, w, pos[0]);
    float vB = EffectTap(lines[1], kModMask, w, pos[1]);
    float vC = EffectTap(lines[2], kModMask, w, pos[2]);
    float vD = EffectTap(lines[3], kModMask, w, pos[3]);
    lines[0][w] = inL + vA * fb * -1.0f;
    lines[1][w] = inL + vB * fb;
    lines[2][w] = inR + vC * fb;
    lines[3][w] = inR + vD * fb;
    left += (vA + vB) * level;
    right += (vC + vD) * level;
  } else {  // flanger; without Dual both sides read at position A
    pos[0] += step[0];
    if (dual) pos[1] += step[1];
    float vA = EffectTap(lines[0], kModMask, w, pos[0]);
    lines[0][w] = inL + vA * fb * -1.0f;
    float vB = EffectTap(lines[2], kModMask, w, dual ? pos[1] : pos[0]);
    lines[2][w] = inR + vB * fb;
    left += vA * level;
    right += vB * level;
  }
  e[PE::kModWrite] = static_cast<float>((w + 1) & kModMask);
}

void CEngine::UpdateModFxLFOs() {
  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p]) continue;
    const EngineWord* part = Data.PartRecord[p];
    float* e = Data.PartEffectState[p];
    const bool distortion = Switch(part[EffectId::kDistOn]) != 0;
    const bool delay = Switch(part[EffectId::kDelayOn]) != 0;

    if (Switch(part[EffectId::kModOn]) != 0) {
      int32_t increments[4];
      float rate = part[EffectId::kModRate].f;
      if (Switch(part[EffectId::kModTempoSync]) != 0) {
        for (int32_t& inc : increments) inc = RoundToInt(static_cast<double>(rate) * LfoSeqTickStep);
      } else {
        RateIncrements(rate, part[EffectId::kModSpread].f, increments);
      }
      AdvanceTapLFOs(increments, e + PE::kModPhases, e + PE::kModPositions, e + PE::kModSteps,
                     part[EffectId::kModDelay].f, part[EffectId::kModDepth].f);
      e[PE::kModFeedbackStep] = (part[EffectId::kModFeedback].f - e[PE::kModFeedback]) * kFrameStep;
    }

    if (delay) {
      const float times[2] = {part[EffectId::kDelayTimeL].f, part[EffectId::kDelayTimeR].f};
      const bool sync = Switch(part[EffectId::kDelaySync]) != 0;
      for (int k = 0; k < 2; ++k) {
        int32_t n = sync ? RoundToInt(static_cast<double>(times[k]) * SamplesPerSeqTick)
                         : TruncToInt(static_cast<double>(times[k]) * 32768.0 + 1.0);
        e[PE::kDelayLengthL + k] = static_cast<float>(n & kDelayMask);
      }
      // A reset part has its loop-filter pair cleared (a real pair always has
      // a > 0); take it again from the stored cutoff so that the echoes do not
      // fall silent until the cutoff is next changed.
      float* pair = e + PE::kDelayFilter;
      if (pair[0] == 0.0f && pair[1] == 0.0f) {
        double f = part[EffectId::kDelayCutoff].f;
        double c = (f > 0.0 && f <= 22000.0) ? OnePole(f) : 0.0;
        pair[0] = static_cast<float>(c + 1.0);
        pair[1] = static_cast<float>(c);
      }
    }

    if (distortion || delay) {
      // Cleared targets (a reset part) are taken again from the stored cutoff,
      // as for the delay's pair above; without one the filters stay open.
      float* target = e + PE::kDistTargets;
      if (target[0] == 0.0f && target[1] == 0.0f && target[2] == 0.0f && target[3] == 0.0f) {
        double f = part[EffectId::kDistCutoff].f;
        double c = f > 0.0 ? OnePole(f) : 0.0;
        double d = 1.0 - (f > 0.0 ? f : 0.0) * 2.0 / kEffectFilterRate;
        target[0] = static_cast<float>(c + 1.0);
        target[1] = static_cast<float>(c);
        target[2] = static_cast<float>(2.0 - d);
        target[3] = static_cast<float>(d);
      }
      float* value = e + PE::kDistValues;
      float* step = e + PE::kDistSteps;
      for (int k = 0; k < 4; ++k) step[k] = (target[k] - value[k]) * kFrameStep;
      step[4] = (part[EffectId::kDistDrive].f - value[4]) * kFrameStep;
      step[5] = (part[EffectId::kDistLevel].f - value[5]) * kFrameStep;
    }
  }
}

void CEngine::UpdateChorusLFOs() {
  const float* master = Data.MasterRecord;
  if (master[MasterFx::kChorusOn] == 0.0f) return;
  float* m = Data.MasterEffectState;
  int32_t increments[4];
  RateIncrements(master[MasterFx::kChorusRate], master[MasterFx::kChorusSpread], increments);
  AdvanceTapLFOs(increments, m + ME::kChorusPhases, m + ME::kChorusPositions, m + ME::kChorusSteps,
                 master[MasterFx::kChorusDelay], master[MasterFx::kChorusDepth]);
}
