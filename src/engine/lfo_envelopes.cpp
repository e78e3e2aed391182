// Modulation sources of a voice: four LFOs, four delay/attack/decay/sustain/
// release envelopes (EG1-4), the four multi-segment envelope lanes (MEG 1-4),
// the derived sources, the sample layer mix and the random-LFO bounce.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "engine/control_curves.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/part_tick.h"
#include "engine/source_steps.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/tl_parameter.h"
#include "engine/terrain_filter.h"
#include "engine/tick_cache.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/global_data.h"
#include "platform/numeric.h"

namespace VC = VoiceControl;

namespace {
constexpr float kInvLfoCycle = 1.0f / 16777216.0f;
constexpr int kLfoWaveSampleHold = 5;
constexpr int kLfoWaveRandom = 6;

// EG stages; 2 and 4 run on their own coefficient words.
constexpr int kEgDelay = -1;
constexpr int kEgAttack = 0;
constexpr int kEgDecay = 1;
constexpr int kEgRelease = 3;
constexpr int kEgHold = 5;
constexpr int kEgPunchOn = 5;  // stored punch switch: 5 = on, 1 = off
constexpr float kEgLfoRetriggerTarget = 1.6f;
constexpr float kEgReleaseTarget = 1e-13f;

constexpr int kOscTableIds[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};

constexpr uint32_t kMegStopped = 2000000000u;
// Segments whose curve base lies this close to 1 run on base 1 +- this value:
// linear to within 0.13 % of the segment's span, without dividing by (nearly) zero.
constexpr double kMegLinearBase = 0.01;

inline float FadeCoefficient(const SegmentEntry* curve, float time) {
  return CurveAt(curve, kTickCurveEntries, time * 128.0f);
}

// The clock a multi-segment envelope's segments are timed by: the tempo
// ratio of synced segments, the instance's tick length and sample rate.
struct MegClock {
  float TempoRatio;
  double TickMilliseconds;
  double SampleRate;
};

MegTiming ReadMegTiming(const EngineWord* part, int group) {
  int countId = group == 0 ? PartId::kMegCount : PartId::kMegOwnTiming + PartId::kMegOwnStride * (group - 1) + 2;
  MegTiming t;
  t.Count = Clamp(TruncToInt(part[countId].f), 3, PartId::kMegPoints);
  t.Sync = part[countId + 1].f > 0.0f;
  t.LoopStart = Clamp(TruncToInt(part[countId + 2].f), 0, t.Count - 1);
  t.LoopEnd = Clamp(TruncToInt(part[countId + 3].f), 0, t.Count - 1);
  t.Times = part + (group == 0 ? PartId::kMegTimes : PartId::kMegOwnTimes + (group - 1) * PartId::kMegPoints);
  return t;
}

// True when MEG lane k (1-3) runs on its own timing rather than MEG 1's.
inline bool LaneOwnTiming(const EngineWord* part, int lane) {
  return lane > 0 && part[PartId::kMegOwnTiming + PartId::kMegOwnStride * (lane - 1)].f >= 1.0f;
}

inline int LaneGroup(const EngineWord* part, int lane) { return LaneOwnTiming(part, lane) ? lane : 0; }

inline EngineWord& GroupIndex(EngineWord* w, int group) {
  return group == 0 ? w[VC::kMegIndex] : w[VC::kMegOwnIndex + 2 * (group - 1)];
}
inline EngineWord& GroupEnd(EngineWord* w, int group) {
  return group == 0 ? w[VC::kMegEnd] : w[VC::kMegOwnIndex + 2 * (group - 1) + 1];
}

inline float LaneLevel(const EngineWord* part, int lane, int point) {
  return part[PartId::kMegLevels + PartId::kMegStride * lane + point].f;
}

// Starts segment i of every lane of the group: the lanes move from their
// current output to their level at point i in n ticks along a curve of
// curvature c (the loop slope for a loop jump, else the point's slope).
void StartMegSegment(EngineWord* w, const EngineWord* part, int group, const MegTiming& t, int i, bool loopJump,
                     const MegClock& clock) {
  double d = static_cast<double>(t.Times[i].f) - static_cast<double>(t.Times[i - 1].f);
  if (t.Sync) d *= clock.TempoRatio;
  if (!std::isfinite(d) || d < 0.0) d = 0.0;
  const double tickMs = clock.TickMilliseconds > 0.0 ? clock.TickMilliseconds : 1.0;
  int n = TruncToInt(d * 1000.0 / tickMs);
  if (n < 1) n = 1;
  if (n > 1) {
    // The clock counts 16 x samples and wraps; ends are compared by difference.
    uint32_t length = static_cast<uint32_t>(TruncToInt(std::fmin(d * clock.SampleRate * 16.0, 1073741824.0)));
    GroupEnd(w, group).u += length;
  }
  for (int lane = 0; lane < 4; ++lane) {
    if (LaneGroup(part, lane) != group) continue;
    float c = loopJump ? part[PartId::kMegLoopSlope + lane].f
                       : part[PartId::kMegSlopes + PartId::kMegStride * lane + i].f;
    if (!std::isfinite(c)) c = 0.0f;
    c = Clamp(c, -1.0f, 1.0f);
    double base = std::pow(20.0, 10.0 * c * c * c + 0.01);
    if (std::fabs(base - 1.0) < kMegLinearBase) base = base < 1.0 ? 1.0 - kMegLinearBase : 1.0 + kMegLinearBase;
    double a = w[VC::kLaneOut + VC::kLaneStride * lane].f;
    double level = LaneLevel(part, lane, i);
    if (!std::isfinite(level)) level = 0.0;
    double term = (level - a) / (base - 1.0);
    w[VC::kLaneTerm + VC::kLaneStride * lane].f = static_cast<float>(term);
    w[VC::kLaneMultiplier + VC::kLaneStride * lane].f = static_cast<float>(std::pow(base, 1.0 / n));
    w[VC::kLaneOffset + VC::kLaneStride * lane].f = static_cast<float>(a - term);
  }
}

// Stops the group: its lanes hold the level of point `point`.
void StopMegGroup(EngineWord* w, const EngineWord* part, int group, int point) {
  GroupEnd(w, group).u = kMegStopped;
  for (int lane = 0; lane < 4; ++lane) {
    if (LaneGroup(part, lane) != group) continue;
    w[VC::kLaneOffset + VC::kLaneStride * lane].f = LaneLevel(part, lane, point);
    w[VC::kLaneTerm + VC::kLaneStride * lane].f = 0.0f;
    w[VC::kLaneMultiplier + VC::kLaneStride * lane].f = 0.0f;
  }
}

// Moves the group to segment i, or stops it when i is past the last point.
void EnterMegSegment(EngineWord* w, const EngineWord* part, int group, const MegTiming& t, int i, bool loopJump,
                     const MegClock& clock) {
  GroupIndex(w, group).i = i;
  if (i >= t.Count) {
    StopMegGroup(w, part, group, t.Count - 1);
    return;
  }
  StartMegSegment(w, part, group, t, i, loopJump, clock);
}

void UpdateMegGroup(EngineWord* w, const EngineWord* part, int group, const MegTiming& t, bool held,
                    const MegClock& clock) {
  int i = GroupIndex(w, group).i;
  if (i < 0) i = 0;
  if (i >= t.Count) return;  // stopped: the lanes hold their last level
  if (!held && i <= t.LoopEnd) {
    // Key released during the attack or loop part: the release segment begins at once.
    GroupEnd(w, group).u = w[VC::kMegClock].u;
    EnterMegSegment(w, part, group, t, t.LoopEnd + 1, false, clock);
    return;
  }
  int32_t untilEnd = static_cast<int32_t>(GroupEnd(w, group).u - w[VC::kMegClock].u);
  if (untilEnd > 0) return;
  if (held && i == t.LoopEnd && t.LoopEnd != 1)
    EnterMegSegment(w, part, group, t, t.LoopStart + 1, true, clock);
  else
    EnterMegSegment(w, part, group, t, i + 1, false, clock);
}
}  // namespace

void PartTick::ReadSettings(const EngineWord* part) {
  EndingRead = false;
  LastTableLfoVoice = -1;
  Mask = part[PartId::kModuleMask].u;
  RampStepFactor = part[PartId::kRampStepFactor].f;
  RampShift = 5 - Clamp(VC::ReadStateWord(part[PartId::kDecimationShift]), 0, 2);
  RampFactor = RampStepFactor > 0.0f && RampStepFactor <= 1.0f ? RampStepFactor
                                                                 : 1.0f / static_cast<float>(1 << RampShift);
  TriggeringLfos = 0;
  for (int k = 0; k < 4; ++k) {
    EgTrigger[k] = VC::ReadStateWord(part[PartId::kEgFirst + PartId::kEgStride * k + 6]);
    EgPunch[k] = VC::ReadStateWord(part[PartId::kEgPunchFirst + k]);
    if (EgTrigger[k] >= 3 && EgTrigger[k] <= 6) TriggeringLfos |= static_cast<uint8_t>(1u << (EgTrigger[k] - 3));
  }
  for (int group = 0; group < 4; ++group) {
    MegGroupRuns[group] = group == 0 || LaneOwnTiming(part, group);
    if (MegGroupRuns[group]) MegTimings[group] = ReadMegTiming(part, group);
  }
  SampleLayerOscs = 0;
  for (int k = 0; k < 3; ++k)
    if ((Mask & (1u << k)) == 0 && part[kOscTableIds[k]].i == kSampleModeTable) SampleLayerOscs |= 1u << k;
  // The waves are Update's, read before this.
  RandomLfos = 0;
  for (int k = 0; k < 4; ++k)
    if (LfoWave[k] == kLfoWaveRandom) RandomLfos |= 1u << k;
}

void CEngine::UpdateLFOs() { UpdateLFOs(0, Data.VoiceCount); }

void CEngine::UpdateLFOs(int first, int end) { RunVoiceStep(first, end, &CEngine::RunVoiceLFOs); }

void CEngine::RunVoiceSourceStep(int step) {
  for (PartTick& tick : PartTicks) tick.LastTableLfoVoice = -1;  // as each tick's ReadSettings does
  for (int v = 0; v < Data.VoiceCount && v < kEngineVoices; ++v) {
    if (!IsVoiceTicked(v)) continue;
    const PartTick& tick = PartTicks[Data.VoicePart[v]];
    switch (step) {
      case 0: RunVoiceLFOs(v, tick); break;
      case 1: UpdateVoicePitch(v, tick); break;
      case 2: UpdateVoiceFilters(v, tick); break;
      default: UpdateVoiceEnvelopes(v, tick); break;
    }
  }
}

// The four envelopes one at a time, each through whatever stage it is in.
void CEngine::StepEnvelopesOneByOne(int v, const PartTick& tick) {
  const EngineWord* part = tick.Part;
  EngineWord* w = Data.VoiceControlRecord[v];
  for (int k = 0; k < 4; ++k) {
    EngineWord* eg = w + VC::kEgStage + VC::kEgWordsStride * k;
    EngineWord* coef = w + VC::kEgCoefs + VC::kEgCoefStride * k;
    const int egId = PartId::kEgFirst + PartId::kEgStride * k;
    float& out = w[VC::kEgOut + 2 * k].f;
    int stage = VC::ReadStateWord(eg[0]);
    if (stage == kEgDelay) {
      Data.VoiceIdle[v] &= ~0xFF;  // a waiting envelope keeps the voice alive
      eg[2].i = eg[2].i > 0 ? eg[2].i - 1 : -1;
      if (eg[2].i >= 0) {
        w[VC::kEgOutMinusSustain + 2 * k].f = out - coef[2].f;
        continue;
      }
      // Common time cells: EG1 147, EG2 148, EG3 199, EG4 203; attack, decay
      // and release cells follow EG3's and EG4's common cell, and 193-198 for EG1-2.
      static constexpr int kCommonCell[4] = {147, 148, 199, 203};
      static constexpr int kTimeCells[4] = {193, 196, 200, 204};
      float common = w[VC::kEnvTimeAll].f + w[kCommonCell[k]].f;
      w[kCommonCell[k]].f = common;
      const int cells = kTimeCells[k];
      coef[0].f = FadeCoefficient(FadeCurve, common + w[cells].f + part[egId + 1].f);
      coef[1].f = FadeCoefficient(FadeCurve, common + w[cells + 1].f + part[egId + 2].f);
      coef[3].f = FadeCoefficient(FadeCurve, common + w[cells + 2].f + part[egId + 4].f);
      stage = eg[0].i = kEgAttack;
    }
    if (stage == kEgHold) {
      // Punch: the output holds at full level for the hold count, then decays.
      int& hold = w[VC::kEgHoldCounter + k].i;
      hold = hold > 0 ? hold - 1 : -1;
      if (hold >= 0) {
        w[VC::kEgOutMinusSustain + 2 * k].f = out - coef[2].f;
        continue;
      }
      stage = eg[0].i = kEgDecay;
    }
    // Stages 0-4 run on their own coefficient words (149 + 5k + stage). The
    // hold stage has none of its own and never gets here while it holds, so
    // no stage reads the next envelope's words; anything else counts as release.
    int c = (stage >= 0 && stage <= 4) ? stage : kEgRelease;
    out += (eg[1].f - out) * coef[c].f;
    if (out >= 1.0f) {
      out = 1.0f;
      const int punch = tick.EgPunch[k];
      eg[0].i = punch == kEgPunchOn ? kEgHold : (punch == 0 ? kEgAttack : kEgDecay);
      eg[1].f = coef[2].f;
    }
    w[VC::kEgOutMinusSustain + 2 * k].f = out - coef[2].f;
  }
}

// LFO steps 1 and 2 for any waves and rates: each LFO's increment from its
// rate word where a slot moves it, sample and hold, the random wave.
void CEngine::RunOtherLfos(int v, const PartTick& tick, int& wrappedBits) {
  EngineWord* w = Data.VoiceControlRecord[v];
  int32_t increment[4];
  for (int k = 0; k < 4; ++k)
    increment[k] = tick.LfoRateModulated[k] ? LfoIncrement(tick.LfoSync[k], w[VC::kLfoRate + k].f, LfoSeqTickStep)
                                            : tick.LfoIncrement[k];
  alignas(16) uint32_t phase[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(phase),
                  SourceSteps::AdvanceLfoPhases(
                      w, _mm_setr_epi32(increment[0], increment[1], increment[2], increment[3]), wrappedBits));
  for (int k = 0; k < 4; ++k) {
    const int wave = tick.LfoWave[k];
    const bool wrapped = ((wrappedBits >> k) & 1) != 0;
    float& out = w[VC::kLfoRaw + k].f;
    if (tick.LfoTable[k] != nullptr) {
      out = LookupPhase(tick.LfoTable[k], phase[k]);
    } else if (wave == kLfoWaveSampleHold) {
      if (wrapped) out = w[VC::kLfoRaw + (k + 3) % 4].f;
    } else if (wave == kLfoWaveRandom) {
      float& slope = w[VC::kLfoRandomSlope + k].f;
      if (wrapped) {
        const float pink = Data.VoiceSignalRecord[v][VoiceSignal::kPinkNoiseOut].f;
        slope = (pink - out) * static_cast<float>(increment[k]) * kInvLfoCycle;
      }
      out += slope;
    }
    // 2. Scaled output (the level word is the modulation step's: read one by
    // one, as it was written).
    w[VC::kLfoScaled + k].f = out * w[VC::kLfoLevel + k].f;
  }
}

void CEngine::RunVoiceLFOs(int v, const PartTick& tick) {
  const EngineWord* part = tick.Part;
  EngineWord* w = Data.VoiceControlRecord[v];

  // 1. LFOs: the phases move on together, then each LFO's output follows its
  // wave (sample and hold takes the LFO before it, already updated for LFOs 2-4).
  int wrappedBits = 0;
  if (tick.LfoTablesAtPartRates) {
    // Every LFO reads its table at the part's rate. Outputs are the tables'
    // values at the phases: a voice of the part that moved on to the same
    // phases (LFOs synced across the part) has read them already.
    const __m128i phases = SourceSteps::AdvanceLfoPhases(
        w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tick.LfoIncrement)), wrappedBits);
    const int last = tick.LastTableLfoVoice;
    if (TickCacheOn && last >= 0 && SourceSteps::SameLfoPhases(Data.VoiceControlRecord[last], phases)) {
      SourceSteps::CopyLfos(w, Data.VoiceControlRecord[last]);
#ifndef NDEBUG
      for (int k = 0; k < 4; ++k)
        assert(KeyBits(w[VC::kLfoRaw + k].f) == KeyBits(LookupPhase(tick.LfoTable[k], w[VC::kLfoPhase + k].u)));
#endif
    } else {
      SourceSteps::LookUpLfos(w, tick.LfoTable, phases);
      tick.LastTableLfoVoice = static_cast<int16_t>(v);
    }
  } else {
    RunOtherLfos(v, tick, wrappedBits);
  }

  // 3. LFO-triggered envelopes: triggers 3-6 follow LFO 1-4.
  for (int k = 0; (wrappedBits & tick.TriggeringLfos) != 0 && k < 4; ++k) {
    const int trigger = tick.EgTrigger[k];
    if (trigger < 3 || trigger > 6 || ((wrappedBits >> (trigger - 3)) & 1) == 0) continue;
    EngineWord* eg = w + VC::kEgStage + VC::kEgWordsStride * k;
    if (VC::ReadStateWord(eg[0]) == kEgRelease) {
      eg[0].i = kEgDelay;
      eg[1].f = kEgLfoRetriggerTarget;
      eg[2].i = VC::ReadStateWord(part[PartId::kEgFirst + PartId::kEgStride * k]);
    } else {
      eg[0].i = kEgRelease;
      eg[1].f = kEgReleaseTarget;
    }
  }

  // 4. Envelopes: four side by side while each only moves towards its target,
  // else one by one.
  if (SourceSteps::EnvelopesArePlain(w)) {
    SourceSteps::StepPlainEnvelopes(w, [&](int k) {
      EngineWord* eg = w + VC::kEgStage + VC::kEgWordsStride * k;
      const int punch = tick.EgPunch[k];
      eg[0].i = punch == kEgPunchOn ? kEgHold : (punch == 0 ? kEgAttack : kEgDecay);
      eg[1].f = w[VC::kEgCoefs + VC::kEgCoefStride * k + 2].f;
    });
  } else {
    StepEnvelopesOneByOne(v, tick);
  }

  // 5. Multi-segment lanes move along their curves; derived sources.
  SourceSteps::StepMegLanes(w);
  const float velocity = w[VC::kVelocity].f;
  w[VC::kEg1xVelocity].f = w[VC::kEgOut].f * velocity;
  for (int k = 1; k < 4; ++k) w[VC::kEg2xVelocity + k - 1].f = w[VC::kEgOut + 2 * k].f * velocity;
  w[VC::kLfo1xVelocity].f = w[VC::kLfoScaled].f * velocity;
  w[VC::kLfo2xVelocity].f = w[VC::kLfoScaled + 1].f * velocity;
  w[VC::kEg2xLfo1].f = w[VC::kEgOut + 2].f * w[VC::kLfoScaled].f;
  w[VC::kLfo2xModWheel].f = w[VC::kLfoScaled + 1].f * w[VC::kModWheel].f;
  w[VC::kLfo3xPressure].f = w[VC::kLfoScaled + 2].f * w[VC::kPressureSmoothed].f;
}

void CEngine::UpdateEnvelopes() { UpdateEnvelopes(0, Data.VoiceCount); }

void CEngine::UpdateEnvelopes(int first, int end) { RunVoiceStep(first, end, &CEngine::UpdateVoiceEnvelopes); }

void CEngine::UpdateVoiceEnvelopes(int v, const PartTick& tick) {
  const int p = Data.VoicePart[v];
  const EngineWord* part = tick.Part;
  EngineWord* w = Data.VoiceControlRecord[v];
  EngineWord* s = Data.VoiceSignalRecord[v];
  const uint32_t mask = tick.Mask;

  const MegClock clock = {TempoRatio, GetTickMilliseconds(), static_cast<double>(GetSampleRate())};
  // 1. Multi-segment lanes: MEG 1's timing group first, then MEG 2-4 on their own timing.
  w[VC::kMegClock].u += static_cast<uint32_t>(kFramesPerBlock * 16);
  const bool held = VC::ReadStateWord(w[VC::kKeyHeld]) != 0 || PartSustain[p] != 0;
  for (int group = 0; group < 4; ++group)
    if (tick.MegGroupRuns[group]) UpdateMegGroup(w, part, group, tick.MegTimings[group], held, clock);

  // 2. Terrain filter targets for the next block from the voice's terrain words.
  if ((mask & kModuleTerrain) == 0 && TerrainFilters[v] != nullptr) {
    const float rate = static_cast<float>(GetSampleRate());
    TerrainFilters[v]->SetTerrain(1.0f / rate, VC::ReadStateWord(part[PartId::kTerrainSetA]),
                                  VC::ReadStateWord(part[PartId::kTerrainSetB]),
                                  0.01f * std::exp2(9.5f * w[VC::kTerrainCutoff].f),
                                  1.0f - std::exp2(-12.0f * w[VC::kTerrainResonance].f), w[VC::kTerrainMorph].f);
  }

  // 3. Sample oscillators' layer mix.
  float f = tick.RampStepFactor;
  for (unsigned oscs = tick.SampleLayerOscs; oscs != 0; oscs &= oscs - 1) {
    const int k = __builtin_ctz(oscs);
    float source;
    switch (VC::ReadStateWord(part[PartId::kSampleMorphSource + k])) {
      case 0: source = w[VC::kVelocity].f; break;
      case 1: source = w[VC::kPressure].f; break;
      case 2: source = part[PartId::kModWheel].f; break;
      default: source = 0.0f; break;
    }
    float target = std::pow(std::fmax(source, 0.0f), part[PartId::kSampleMorphCurve + k].f);
    if (!std::isfinite(target)) target = 0.0f;
    EngineWord* mix = s + VoiceSignal::kSampleLayerMix + 2 * k;
    mix[1].f = (target - mix[0].f) * f;
  }

  // 4. Smooth random LFOs bounce back from the edges of -1..1.
  for (unsigned lfos = tick.RandomLfos; lfos != 0; lfos &= lfos - 1) {
    const int k = __builtin_ctz(lfos);
    float out = w[VC::kLfoRaw + k].f;
    float& slope = w[VC::kLfoRandomSlope + k].f;
    if ((out > 1.0f && slope > 0.0f) || (out < -1.0f && slope < 0.0f)) slope = -slope;
  }
}
