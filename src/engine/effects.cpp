// The per-block set-up of the effects from the control tick: the modulation
// and chorus LFOs, the delay lengths and the distortion's coefficient ramps.
// The part effects themselves are the modules of part_effects.h.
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
constexpr int kDelayMask = kPartDelayLineLength - 1;
constexpr uint32_t kLfoPhaseMask = (1u << 24) - 1;
constexpr float kFrameStep = 1.0f / kFramesPerBlock;
constexpr float kTapScale = 2047.0f;
// The cutoff formulas of the effect filters are fixed at this rate.
constexpr double kEffectFilterRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

int Switch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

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

void CEngine::UpdateModFxLFOs() { UpdateModFxLFOs(0, kEngineParts); }

void CEngine::UpdateModFxLFOs(int first, int end) {
  for (int p = first; p < end; ++p) {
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
