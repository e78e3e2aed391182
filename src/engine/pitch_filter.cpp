// Pitch and filter coefficients of every ticked voice: oscillator phase
// increments, crackle timing, wave modulation and FM index in phase units, the
// two multimode filters' coefficient targets and the formant filter. Every
// coefficient comes from a parameter curve; nothing transcendental runs here.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/control_curves.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_parameter.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/numeric.h"

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

namespace {
constexpr float kTiny = 1e-13f;
constexpr float kPhaseHalfCycle = 16777216.0f;  // 2^24
constexpr float kMaxShiftedCutoff = 0.99f;

// Stage-1 output slots of the two filters (Filter1State / Filter2State word 4).
constexpr int32_t kFilter1Stage1Slot = SignalSlot(VS::kFilter1State + 4);
constexpr int32_t kFilter2Stage1Slot = SignalSlot(VS::kFilter2State + 4);
constexpr int32_t kSaturatedInputSlot = SignalSlot(VS::kFilterInputSaturated);
constexpr int32_t kDitherSlot = SignalSlot(VS::kDither);

inline float L4096(const SegmentEntry* table, float u) { return Curve4096(table, u); }
inline float L1024(const SegmentEntry* table, float u) { return Curve1024(table, u); }

inline int32_t PitchToIncrement(float pitch) {
  // The curve ends at 2^24, so the rounding never leaves the integer range.
  return RoundCurveIndex(L4096(gParameterCurves.PitchIncrementCurve, pitch));
}

// The words one multimode filter works on.
struct FilterWords {
  int Cutoff, Resonance, Shift, Smoothed, Targets;  // control words
  int TypeId, NumeratorId, SelectorId;              // part ids (numerators and selectors in pairs)
  int32_t Stage1Slot;
  int Feedback;  // signal word (+step)
};

constexpr FilterWords kFilter1Words = {VC::kFilter1Cutoff,  VC::kFilter1Resonance,     VC::kFilter1Shift,
                                       VC::kFilter1Smoothed, VC::kFilter1Targets,      PartId::kFilter1Type,
                                       PartId::kFilter1MidCoef1, PartId::kFilter1Stage2Input, kFilter1Stage1Slot,
                                       VS::kFilter1Feedback};
constexpr FilterWords kFilter2Words = {VC::kFilter2Cutoff,  VC::kFilter2Resonance,     VC::kFilter2Shift,
                                       VC::kFilter2Smoothed, VC::kFilter2Targets,      PartId::kFilter2Type,
                                       PartId::kFilter2MidCoef1, PartId::kFilter2Stage2Input, kFilter2Stage1Slot,
                                       VS::kFilter2Feedback};

// How each two-pole filter type sets its two stages. A section reads its
// gain and pole curves at the cutoff or at the shifted cutoff; the 12 dB types
// leave stage 2 idle. The numerators are the stages' middle coefficients;
// Input and Add say what stage 2 reads and what is added to its output.
using LongCurve = SegmentEntry (CTLParameter::*)[kCurveEntries];
using ShortCurve = SegmentEntry (CTLParameter::*)[kShortCurveEntries];
enum class Signal { kStage1, kSaturatedInput, kDither };
struct FilterSection {
  LongCurve Gain, Pole1, Pole2;
  bool Shifted;  // at the shifted cutoff
};
struct TwoPoleFilterType {
  FilterSection Stage1, Stage2;  // Stage2.Gain null: stage 2 idle
  float Numerator1, Numerator2;
  Signal Input, Add;
  ShortCurve Resonance;    // feedback = curve(cutoff) x resonance; null: the resonance itself
  bool LevelCompensation;  // level 1 - feedback
};
using P = CTLParameter;
constexpr TwoPoleFilterType kTwoPoleFilterTypes[6] = {
    // 0: 24 dB lowpass, Butterworth pair at the cutoff and the shifted cutoff
    {{&P::Lp4GainA, &P::Lp4PoleA1, &P::Lp4PoleA2, false}, {&P::Lp4GainB, &P::Lp4PoleB1, &P::Lp4PoleB2, true},
     2.0f, 2.0f, Signal::kStage1, Signal::kDither, &P::ResonanceLp24, false},
    // 1: 24 dB highpass
    {{&P::Hp4GainA, &P::Hp4PoleA1, &P::Hp4PoleA2, false}, {&P::Hp4GainB, &P::Hp4PoleB1, &P::Hp4PoleB2, true},
     -2.0f, -2.0f, Signal::kStage1, Signal::kDither, nullptr, false},
    // 2: band, lowpass at the shifted cutoff into highpass at the cutoff
    {{&P::Lp2Gain, &P::Lp2Pole1, &P::Lp2Pole2, true}, {&P::Hp2Gain, &P::Hp2Pole1, &P::Hp2Pole2, false}, 2.0f,
     -2.0f, Signal::kStage1, Signal::kDither, nullptr, false},
    // 3: notch, lowpass at the cutoff plus highpass at the shifted cutoff
    {{&P::Lp2Gain, &P::Lp2Pole1, &P::Lp2Pole2, false}, {&P::Hp2Gain, &P::Hp2Pole1, &P::Hp2Pole2, true}, 2.0f,
     -2.0f, Signal::kSaturatedInput, Signal::kStage1, nullptr, false},
    // 4: 12 dB lowpass, resonance compensated by the level
    {{&P::Lp2Gain, &P::Lp2Pole1, &P::Lp2Pole2, false}, {nullptr, nullptr, nullptr, false}, 2.0f, kTiny,
     Signal::kDither, Signal::kStage1, &P::ResonanceLp12, true},
    // 5: 12 dB highpass
    {{&P::Hp2Gain, &P::Hp2Pole1, &P::Hp2Pole2, false}, {nullptr, nullptr, nullptr, false}, -2.0f, kTiny,
     Signal::kDither, Signal::kStage1, nullptr, false},
};

int32_t SignalSlotOf(Signal signal, const FilterWords& fw) {
  switch (signal) {
    case Signal::kStage1:
      return fw.Stage1Slot;
    case Signal::kSaturatedInput:
      return kSaturatedInputSlot;
    case Signal::kDither:
      break;
  }
  return kDitherSlot;
}

// Two-pole types 0-5: the part's numerators and stage-2 routing.
void SetTwoPoleRouting(const TwoPoleFilterType& type, EngineWord* part, const FilterWords& fw) {
  part[fw.NumeratorId].f = type.Numerator1;
  part[fw.NumeratorId + 1].f = type.Numerator2;
  part[fw.SelectorId].i = SignalSlotOf(type.Input, fw);
  part[fw.SelectorId + 1].i = SignalSlotOf(type.Add, fw);
}

// The three inputs a filter's curves are read at: the cutoff and the shifted
// cutoff on the 4096-entry curves, the cutoff on the 1024-entry resonance
// curves.
enum FilterCurveInput { kAtCutoff, kAtShiftedCutoff, kResonanceAtCutoff };

// The curve reads of one filter computation. Each read (`slot`, the reads of a
// type numbered in their order) gives what Curve4096 / Curve1024 give; its
// entry comes from the kept entries when its input is read at the same entry
// index as last time for the same type, and is kept otherwise.
class FilterCurveReads {
 public:
  FilterCurveReads(FilterCurveEntries& kept, bool reuse, float c, float xs) : Kept(kept.Entries) {
    SetPoint(kAtCutoff, kCurveEntries, c * 4096.0f);
    SetPoint(kAtShiftedCutoff, kCurveEntries, xs * 4096.0f);
    SetPoint(kResonanceAtCutoff, kShortCurveEntries, c * 1024.0f);
    for (int k = 0; k < 3; ++k) {
      Reuse[k] = reuse && kept.EntryIndex[k] == Index[k];
      kept.EntryIndex[k] = static_cast<int16_t>(Index[k]);
    }
  }
  float Read(int slot, FilterCurveInput input, const SegmentEntry* table) {
    SegmentEntry& e = Kept[slot];
    if (!Reuse[input]) e = table[Index[input]];
    return X[input] * e.Slope + e.Intercept;
  }

 private:
  // CurveAt's hold and rounding.
  void SetPoint(int k, int n, float x) {
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > static_cast<float>(n)) x = static_cast<float>(n);
    int32_t i = RoundCurveIndex(x);
    if (i > n - 1) i = n - 1;
    X[k] = x;
    Index[k] = i;
  }
  SegmentEntry* Kept;
  float X[3];
  int32_t Index[3];
  bool Reuse[3];
};

void SetSection(EngineWord* t, FilterCurveReads& reads, int slot, FilterCurveInput input, const SegmentEntry* gain,
                const SegmentEntry* pole1, const SegmentEntry* pole2) {
  t[0].f = reads.Read(slot, input, gain);
  t[1].f = reads.Read(slot + 1, input, pole1);
  t[2].f = reads.Read(slot + 2, input, pole2);
}

// Two-pole types 0-5: the stages' coefficient targets (B0, A1, A2 each);
// returns the feedback. Curve reads 0-2 stage 1, 3-5 stage 2, 6 resonance.
float SetTwoPoleFilter(const TwoPoleFilterType& type, EngineWord* t, FilterCurveReads& reads, float r) {
  const auto& curves = gParameterCurves;
  const FilterSection& a = type.Stage1;
  SetSection(t, reads, 0, a.Shifted ? kAtShiftedCutoff : kAtCutoff, curves.*a.Gain, curves.*a.Pole1, curves.*a.Pole2);
  const FilterSection& b = type.Stage2;
  if (b.Gain)
    SetSection(t + 3, reads, 3, b.Shifted ? kAtShiftedCutoff : kAtCutoff, curves.*b.Gain, curves.*b.Pole1,
               curves.*b.Pole2);
  else
    t[3].f = t[4].f = t[5].f = kTiny;
  if (!type.Resonance) return r;
  const float k = reads.Read(6, kResonanceAtCutoff, curves.*type.Resonance) * -r;
  if (type.LevelCompensation) t[6].f = 1.0f - k;
  return k;
}

// Type 6: four one-pole lowpass stages at the cutoff.
float SetFourPoleLadder(EngineWord* t, FilterCurveReads& reads, float r) {
  const auto& curves = gParameterCurves;
  float g = reads.Read(0, kAtCutoff, curves.OnePoleGain);
  float p = reads.Read(1, kAtCutoff, curves.OnePolePole);
  float g2 = g * g;
  t[0].f = g2 * g2;
  t[1].f = p;
  t[3].f = p;
  t[4].f = p;
  return reads.Read(6, kResonanceAtCutoff, curves.ResonanceLp24Ladder) * -r;
}

// Type 7: three one-pole stages, two at the cutoff and one at the shifted
// cutoff.
float SetThreePoleLadder(EngineWord* t, FilterCurveReads& reads, float r) {
  const auto& curves = gParameterCurves;
  float g = reads.Read(0, kAtCutoff, curves.OnePoleGain);
  float gs = reads.Read(1, kAtShiftedCutoff, curves.OnePoleGain);
  t[0].f = g * g * gs;
  t[1].f = reads.Read(2, kAtCutoff, curves.OnePolePole);
  t[4].f = reads.Read(3, kAtShiftedCutoff, curves.OnePolePole);
  t[3].f = kTiny;
  float k = reads.Read(6, kResonanceAtCutoff, curves.ResonanceLp18) * -r;
  t[6].f = (1.0f - k) * 0.5f;
  return k;
}

// The filter's cutoff smoother and resonance clamp; returns the clamped
// resonance and sets the cutoff `c` and shifted cutoff `xs`. Inline in
// UpdateFilter, so that the filter's words are constants and `c` and `xs`
// stay in registers on their way to the key.
[[gnu::always_inline]] inline float SmoothCutoff(EngineWord* w, const EngineWord* part, const FilterWords& fw, float& c,
                                                 float& xs) {
  float d = w[fw.Cutoff].f - w[fw.Smoothed].f;
  if (d < kTiny) d *= 0.1f;  // a falling cutoff follows by a tenth of the gap per tick
  w[fw.Smoothed].f += d;
  // A non-finite cutoff must not stick in the smoother once it is gone.
  if (!(std::fabs(w[fw.Smoothed].f) < 1e6f)) w[fw.Smoothed].f = 0.0f;

  float r = w[fw.Resonance].f;
  r = r >= kTiny ? (r <= 1.0f ? r : 1.0f) : kTiny;  // NaN also becomes the floor
  w[fw.Resonance].f = -r;

  c = w[fw.Smoothed].f + part[PartId::kCutoffOffset].f;
  if (c > 1.0f) c = 1.0f;
  w[fw.Cutoff].f = c;
  xs = c + w[fw.Shift].f;
  if (xs > kMaxShiftedCutoff) xs = kMaxShiftedCutoff;
  return r;
}

// Coefficient targets (t: B0, A1, A2, B0', A1', A2', level) and feedback of
// a filter of type 0-7 at the cutoff and shifted cutoff `reads` reads its
// curves at and resonance r. The ladder types leave t[2] and t[5] as they were.
float SetFilterCoefficients(int type, EngineWord* t, FilterCurveReads& reads, float r) {
  t[6].f = 1.0f;
  if (type < 6) return SetTwoPoleFilter(kTwoPoleFilterTypes[type], t, reads, r);
  if (type == 6) return SetFourPoleLadder(t, reads, r);
  return SetThreePoleLadder(t, reads, r);
}

// Computes a filter's targets and feedback for its key (type, cutoff, shifted
// cutoff, resonance: the bits the filter's inputs now have) and keeps them
// with it. The curve entries come from the kept ones where an input still falls
// on the same entry for the same type. Out of line: most ticks keep their key.
[[gnu::noinline]] void ComputeFilterTargets(EngineWord* t, const uint32_t (&key)[4], float c, float xs, float r,
                                            FilterCoefficientCache& cache, FilterCurveEntries& entries,
                                            bool sameType) {
  FilterCurveReads reads(entries, sameType, c, xs);
  cache.Feedback = SetFilterCoefficients(static_cast<int>(key[0]), t, reads, r);
  for (int j = 0; j < 7; ++j) cache.Targets[j] = t[j].f;
  std::memcpy(cache.Key, key, sizeof key);
  cache.Valid = true;
}

// Coefficient targets of one filter for its type, and its feedback ramp. The
// targets and feedback depend only on the type, the smoothed cutoff, shifted
// cutoff and resonance: while those keep their bits they come from the cache.
// Inline in both callers, so that the filter's words are constants.
[[gnu::always_inline]] inline void UpdateFilter(EngineWord* w, EngineWord* s, EngineWord* part, const FilterWords& fw,
                                                float rampFactor, FilterCoefficientCache& cache,
                                                FilterCurveEntries& entries, bool useCache) {
  EngineWord* t = w + fw.Targets;  // B0, A1, A2, B0', A1', A2', level
  float c = 0.0f, xs = 0.0f;
  const float r = SmoothCutoff(w, part, fw, c, xs);
  const int type = VC::ReadStateWord(part[fw.TypeId]);
  if (type < 0 || type > 7) {
    t[6].f = 1.0f;  // unknown types set only the level
    return;
  }
  if (type < 6) SetTwoPoleRouting(kTwoPoleFilterTypes[type], part, fw);
  const uint32_t key[4] = {static_cast<uint32_t>(type), KeyBits(c), KeyBits(xs), KeyBits(r)};
  const bool sameType = useCache && cache.Valid && cache.Key[0] == key[0];
  if (sameType && ((cache.Key[1] ^ key[1]) | (cache.Key[2] ^ key[2]) | (cache.Key[3] ^ key[3])) == 0) {
    if (type < 6) {
      std::memcpy(t, cache.Targets, sizeof cache.Targets);
    } else {  // the ladder types leave t[2] and t[5] as they were
      t[0].f = cache.Targets[0];
      t[1].f = cache.Targets[1];
      t[3].f = cache.Targets[3];
      t[4].f = cache.Targets[4];
      t[6].f = cache.Targets[6];
    }
  } else {
    ComputeFilterTargets(t, key, c, xs, r, cache, entries, sameType);
  }
#ifndef NDEBUG
  // Kept targets and kept curve entries give the bits of a fresh computation.
  FilterCurveEntries scratch;
  FilterCurveReads fresh(scratch, false, c, xs);
  EngineWord freshTargets[7];
  std::memcpy(freshTargets, t, sizeof freshTargets);
  const float feedback = SetFilterCoefficients(type, freshTargets, fresh, r);
  assert(std::memcmp(freshTargets, t, sizeof freshTargets) == 0 && KeyBits(feedback) == KeyBits(cache.Feedback));
#endif
  s[fw.Feedback + 1].f = (cache.Feedback * 1024.0f - s[fw.Feedback].f) * rampFactor;
}
}  // namespace

void CEngine::UpdatePitch() { UpdatePitch(0, Data.VoiceCount); }

void CEngine::UpdatePitch(int first, int end) { RunVoiceStep(first, end, &CEngine::UpdateVoicePitch); }

void CEngine::UpdateVoicePitch(int v, const PartTick& tick) {
  EngineWord* part = Data.PartRecord[Data.VoicePart[v]];
  EngineWord* w = Data.VoiceControlRecord[v];
  EngineWord* s = Data.VoiceSignalRecord[v];
  const uint32_t mask = tick.Mask;
  const float pitchMod = w[VC::kPitchModCell].f;

  KeptValue<int32_t>* kept = TickCaches[v].OscIncrements;
  const bool useKept = TickCacheOn;

  // 1. Osc1 increment (2^25 = one cycle per sample).
  w[VC::kOsc1Pitch].i = KeptResult(kept[0], w[VC::kOsc1Pitch].f + pitchMod, useKept, PitchToIncrement);

  // 2. Crackle: six pulse counters at multiples of half an Osc1 period.
  const uint32_t increment = w[VC::kOsc1Pitch].u;
  if ((mask & kModuleCrackle) == 0 && w[VC::kOsc1Pitch].i > 0) {
    const uint32_t period = KeptResult(TickCaches[v].CracklePeriod, increment, useKept,
                                       [](uint32_t i) { return (1u << 24) / i; });
    s[VS::kCrackleOffset].f = w[VC::kOsc1WaveMod].f;
    const uint32_t duty = KeptResult(TickCaches[v].CrackleDuty, w[VC::kOsc1WaveMod].f, useKept, [](float m) {
      return static_cast<uint32_t>(RoundToInt((m + 1.0f) * 256.0f));
    });
    uint32_t threshold = (period * duty) >> 9;
    for (uint32_t k = 0; k < 6; ++k) {
      s[VS::kCracklePeriods + k].u = (k + 1) * period;
      s[VS::kCrackleThresholds + k].u = (k + 1) * threshold;
    }
  }

  // 3. Wave modulation and FM index in phase units.
  w[VC::kOsc1WaveMod].f = w[VC::kOsc1WaveMod].f * kPhaseHalfCycle + kPhaseHalfCycle;
  if ((mask & kModuleOsc2) == 0) {
    w[VC::kOsc2Pitch].i = KeptResult(kept[1], w[VC::kOsc2Pitch].f + pitchMod, useKept, PitchToIncrement);
    w[VC::kOsc2WaveMod].f = w[VC::kOsc2WaveMod].f * kPhaseHalfCycle + kPhaseHalfCycle;
    w[VC::kOsc2FmIndex].f *= kPhaseHalfCycle;
  }
  if ((mask & kModuleOsc3) == 0) {
    w[VC::kOsc3Pitch].i = KeptResult(kept[2], w[VC::kOsc3Pitch].f + pitchMod, useKept, PitchToIncrement);
    w[VC::kOsc3FmIndex].f *= kPhaseHalfCycle;
  }

  // 4. Filter 1.
  if ((mask & kModuleFilter1) == 0)
    UpdateFilter(w, s, part, kFilter1Words, tick.RampStepFactor, TickCaches[v].Filters[0], FilterEntries[v][0],
                 TickCacheOn);
}

void CEngine::UpdateFilterCoefficients() { UpdateFilterCoefficients(0, Data.VoiceCount); }

void CEngine::UpdateFilterCoefficients(int first, int end) { RunVoiceStep(first, end, &CEngine::UpdateVoiceFilters); }

namespace {
// The formant bands' targets (G, c1, c2 of bands A, B, C) for the band words
// and structure.
void SetFormantTargets(const EngineWord* bands, bool serial, EngineWord* targets) {
  const auto& curves = gParameterCurves;
  for (int k = 0; k < 3; ++k) {
    const float freq = bands[3 * k].f;
    const float width = bands[3 * k + 1].f;
    const float level = bands[3 * k + 2].f;
    float g, c1, c2;
    if (serial) {
      c2 = L4096(curves.FormantTwoCosine, freq);
      g = L4096(curves.FormantAllpassGain, freq - width);
      c1 = L4096(curves.FormantAllpassCoeff, freq - width);
    } else {
      float cosine = L4096(curves.FormantCosine, freq);
      float radius = L4096(curves.FormantRadius, freq - width);
      float norm = L4096(curves.FormantGain, freq);
      c1 = 2.0f * cosine * radius;
      c2 = radius * radius;
      g = (1.0f - c1 + c2) * level * norm;
    }
    EngineWord* target = targets + 3 * k;
    target[0].f = g;
    target[1].f = c1;
    target[2].f = c2;
  }
}

// Filter 2 and the formant filter of one voice (either may be off). The
// formant targets depend only on the structure and the nine band words:
// while those keep their bits, the part's kept targets are taken.
[[gnu::noinline]] void UpdateFilter2AndFormant(EngineWord* w, EngineWord* s, EngineWord* part, const PartTick& tick,
                                               FilterCoefficientCache& cache, FilterCurveEntries& entries,
                                               FormantTargetCache& formant, bool useCache) {
  const uint32_t mask = tick.Mask;
  const float f = tick.RampStepFactor;

  if ((mask & kModuleFilter2) == 0) UpdateFilter(w, s, part, kFilter2Words, f, cache, entries, useCache);
  if ((mask & kModuleFormant) != 0) return;

  const bool serial = VC::ReadStateWord(part[PartId::kFormantStructure]) == 1;
  const EngineWord* bands = w + VC::kFormantBands;
  EngineWord* targets = w + VC::kFormantTargets;
  uint32_t key[10] = {serial ? 1u : 0u};
  for (int k = 0; k < 9; ++k) key[k + 1] = bands[k].u;
  if (useCache && formant.Valid && std::memcmp(formant.Key, key, sizeof key) == 0) {
    std::memcpy(targets, formant.Targets, sizeof formant.Targets);
  } else {
    SetFormantTargets(bands, serial, targets);
    std::memcpy(formant.Targets, targets, sizeof formant.Targets);
    std::memcpy(formant.Key, key, sizeof key);
    formant.Valid = true;
  }
#ifndef NDEBUG
  EngineWord fresh[9];
  SetFormantTargets(bands, serial, fresh);
  assert(std::memcmp(fresh, targets, sizeof fresh) == 0);
#endif
  for (int k = 0; k < 3; ++k) {
    EngineWord* word = s + VS::kFormantGainA + 6 * k;  // gain, c1, c2, each with its step
    for (int j = 0; j < 3; ++j) word[2 * j + 1].f = (targets[3 * k + j].f - word[2 * j].f) * f;
  }
  s[VS::kFormantMix + 1].f = (w[VC::kFormantDepth].f - s[VS::kFormantMix].f) * f;

  if (VC::ReadStateWord(w[VC::kFormantJump]) != 0) {
    w[VC::kFormantJump].i = 0;
    for (int k = 0; k < 9; ++k) {
      s[VS::kFormantGainA + 2 * k].f = w[VC::kFormantTargets + k].f;
      s[VS::kFormantGainA + 2 * k + 1].f = kTiny;
    }
  }
}
}  // namespace

// Most programs run neither filter 2 nor the formant filter: such a voice
// returns before its records are read.
void CEngine::UpdateVoiceFilters(int v, const PartTick& tick) {
  if ((tick.Mask & (kModuleFilter2 | kModuleFormant)) == (kModuleFilter2 | kModuleFormant)) return;
  const int p = Data.VoicePart[v];
  UpdateFilter2AndFormant(Data.VoiceControlRecord[v], Data.VoiceSignalRecord[v], Data.PartRecord[p], tick,
                          TickCaches[v].Filters[1], FilterEntries[v][1], FormantTargets[p], TickCacheOn);
}
