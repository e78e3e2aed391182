// The per-sample loop of a group of voices side by side, one voice per lane,
// over a lane type (voice_lanes.h). The modules are the one-voice loop's
// (voice_modules.h); this loop only feeds them.
//
// The words the modules write per sample and the selectors read live in a
// lane bank for the block (Bank[word], one lane per voice), so that a
// selector reads exactly what the one-voice loop would find in the record at
// that moment. Module states are loaded into lane locals at the start of the
// block and stored back into the records at its end.
#pragma once

#include <initializer_list>
#include <utility>

#include "engine/dsp_constants.h"
#include "engine/lane_group.h"
#include "engine/voice_lanes.h"
#include "engine/voice_modules.h"
#include "engine/voice_signal_record.h"

namespace VoiceLanes {
namespace {

namespace VS = VoiceSignal;

// The group's records, one per lane: a word of every lane as one lane value.
template <class V>
struct LaneRecords {
  using I = typename V::Int;
  static constexpr int N = V::kLanes;
  const LaneGroup& G;

  V Word(int word) const {
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = G.S[k][word].f;
    return V::Load(lane);
  }
  void SetWord(int word, V value) const {
    alignas(32) float lane[N];
    value.Store(lane);
    for (int k = 0; k < N; ++k) G.S[k][word].f = lane[k];
  }
  I IntWord(int word) const { return Bits(Word(word)); }
  void SetIntWord(int word, I value) const { SetWord(word, FromBits(value)); }
  EngineWord* Record(int k) const { return G.S[k]; }

  // A value of every lane from per-lane pointers, and back.
  V From(float* const* at) const {
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = *at[k];
    return V::Load(lane);
  }
  void To(float* const* at, V value) const {
    alignas(32) float lane[N];
    value.Store(lane);
    for (int k = 0; k < N; ++k) *at[k] = lane[k];
  }
  I From(uint32_t* const* at) const {
    alignas(32) EngineWord lane[N];
    for (int k = 0; k < N; ++k) lane[k].u = *at[k];
    return Bits(V::Load(&lane[0].f));
  }
  void To(uint32_t* const* at, I value) const {
    alignas(32) EngineWord lane[N];
    FromBits(value).Store(&lane[0].f);
    for (int k = 0; k < N; ++k) *at[k] = lane[k].u;
  }
};

// The lane bank: the port through which the modules read and write words.
// Selectors and targets are addresses in the bank (see LaneRoutes), so that a
// routed read is one load.
template <class V>
struct LaneBank {
  using Sel = const V*;
  using Target = V*;
  V Bank[kVoiceSignalWords];
  KIVO_LANE_INLINE V In(Sel at) const { return *at; }
  KIVO_LANE_INLINE V Get(int word) const { return Bank[word]; }
  KIVO_LANE_INLINE void Set(int word, V value) { Bank[word] = value; }
  KIVO_LANE_INLINE V At(Target at) const { return *at; }
  KIVO_LANE_INLINE void Put(Target at, V value) { *at = value; }
};

// The group's routes as addresses in its bank. (A phase modulation that is
// off, < 0, names word 0; it is not read.)
template <class V>
struct LaneRoutes {
  using Sel = const V*;
  V *Sync1, *Sync2, *AmpInA;
  Sel Osc2Fm, Osc3Fm, RingA, RingB, VcaIn, VcaMod, MixerIn[5], WaveguideInA, WaveguideInB, ShaperIn, TerrainIn,
      FormantIn, FilterIn[2], FilterStage2In[2], FilterStage2Add[2], AmpInB, DirectLeft, DirectRight;

  KIVO_LANE_INLINE LaneRoutes(LaneBank<V>& io, const LaneConfig& c) {
    // The compiler is not told that an address is the bank's start plus a
    // word number, or it keeps the number and scales it at every read.
    auto at = [&](int word) __attribute__((always_inline)) {
      V* address = &io.Bank[word < 0 ? 0 : word];
      asm("" : "+r"(address));
      return address;
    };
    Sync1 = at(c.Sync1);
    Sync2 = at(c.Sync2);
    AmpInA = at(c.AmpInA);
    Osc2Fm = at(c.Osc2Fm);
    Osc3Fm = at(c.Osc3Fm);
    RingA = at(c.RingA);
    RingB = at(c.RingB);
    VcaIn = at(c.VcaIn);
    VcaMod = at(c.VcaMod);
    for (int i = 0; i < 5; ++i) MixerIn[i] = at(c.MixerIn[i]);
    WaveguideInA = at(c.WaveguideInA);
    WaveguideInB = at(c.WaveguideInB);
    ShaperIn = at(c.ShaperIn);
    TerrainIn = at(c.TerrainIn);
    FormantIn = at(c.FormantIn);
    for (int f = 0; f < 2; ++f) {
      FilterIn[f] = at(c.FilterIn[f]);
      FilterStage2In[f] = at(c.FilterStage2In[f]);
      FilterStage2Add[f] = at(c.FilterStage2Add[f]);
    }
    AmpInB = at(c.AmpInB);
    DirectLeft = at(c.DirectLeft);
    DirectRight = at(c.DirectRight);
  }
};

// What a compiled variant of the loop knows of its group before the block:
// which modules run, the switches that shape their per-sample work and, where
// a route is given (>= 0), the word it names. Inside a variant these are
// constants, so the switches fold away and the modules' words stay in
// registers; a group that fits no variant runs the generic loop (Fixed =
// false), which reads every switch from the group.
struct LaneShape {
  bool Fixed = false;
  int Shift = 0;
  bool Terrain = false, Ramps = false, Crackle = false, Spectrum = false, Waveguide = false, Shaper = false,
       Formant = false;
  bool Osc1 = false, Unison = false, Osc1Pulse = false, Osc2 = false, Osc2Pulse = false, Osc3 = false;
  bool Ring = false, Pink = false;
  bool Mixer = false, MixerAux = false, MixerPlain = false;
  bool MixerUsed[5] = {};
  bool Filter1 = false, Filter2 = false, Feedback1 = false;
  bool Crossfading = false, Overdrive = false, Direct = false, BitReduction = false;
  // Filter 1 is of a two-pole type, its stage 2 reads the stage-1 output and
  // nothing is added after stage 2.
  bool Filter1Plain = false;
  // Routes (-1: the group's).
  int MixerIn1 = -1, Filter1In = -1, AmpInA = -1, VcaIn = -1, VcaMod = -1;
  // The plain chain runs module by module over the block (see RunShaped).
  bool Staged = false;
  // The sources and the mixer run over the block first, then the filter and
  // the amplifier (see RunShaped).
  bool SourcesFirst = false;
  // The oscillators run one after another over the block before the other
  // modules run sample by sample (see OscillatorsComeFirst).
  bool OscillatorsFirst = false;
};

// Whether the sources (oscillators, ring modulator, VCA, noise) and the mixer
// of a group in shape s may run over the whole block before its filter
// (Filter 1, the formant filter or the waveguide) and the amplifier. The
// second pass reads of the first only the dither word and the mixer's output,
// which it sets again for each sample; the first reads nothing the second
// writes, and no hard sync writes any of that.
inline bool SourcesComeFirst(const LaneShape& s, const LaneConfig& c) {
  const int stage1 = FilterModule<Lanes4>::Stage1Word(0);
  const int out = s.Filter1 ? VS::kFilter1Out : (s.Formant ? VS::kFormantOut : VS::kWaveguideOut);
  // Words the second pass writes, and those it may read.
  const auto late = [&](int word) {
    return word == out || (s.Filter1 && (word == VS::kFilterInputSaturated || word == stage1));
  };
  const auto readable = [&](int word) { return word == VS::kDither || word == VS::kMixerOut || late(word); };
  bool ok = c.AmpInA == out && readable(c.AmpInB);
  if (s.Filter1) {
    ok = ok && readable(c.FilterIn[0]);
    if (c.FilterType[0] < 6) ok = ok && readable(c.FilterStage2In[0]);
    if (c.FilterType[0] < 6 && c.FilterStage2AddOn[0]) ok = ok && readable(c.FilterStage2Add[0]);
  }
  if (s.Formant) ok = ok && readable(c.FormantIn);
  if (s.Waveguide) ok = ok && readable(c.WaveguideInA) && readable(c.WaveguideInB);
  for (int word : {c.Osc2Fm, c.Osc3Fm, c.RingA, c.RingB, c.VcaIn, c.VcaMod, c.Sync1, c.Sync2})
    ok = ok && !late(word);
  for (int word : c.MixerIn) ok = ok && !late(word);
  return ok;
}

// Whether the three oscillators of a group in shape s may each run over the
// whole block before the other modules (ring modulator, VCA, noise, mixer and,
// in one pass, the filter or the waveguide and the amplifier) run sample by
// sample. In a sample the oscillators come first, Osc1 before Osc2 before
// Osc3, so the others read their outputs of the same sample; an oscillator's
// phase modulation reads an oscillator that comes before it in the sample at
// the same sample, itself or one after it at the sample before. So each phase
// modulation must name an oscillator's output (or be off), the two must not
// read each other in a circle (Osc3 reading Osc2 of the same sample while Osc2
// reads Osc3 of the sample before), and nothing else may meet the
// oscillators' block: no selector reads Osc2's or Osc3's phase (each
// oscillator keeps its own through the block), the amplifier writes no
// oscillator's word through its input A, and Osc1's hard sync writes no word
// that a selector reads or a module writes in the sample.
inline bool OscillatorsComeFirst(const LaneShape& s, const LaneConfig& c) {
  if (!(s.Osc1 && s.Osc2 && s.Osc3)) return false;
  const auto output = [](int word) { return word == VS::kOsc1Out || word == VS::kOsc2Out || word == VS::kOsc3Out; };
  if ((c.Osc2Fm >= 0 && !output(c.Osc2Fm)) || (c.Osc3Fm >= 0 && !output(c.Osc3Fm))) return false;
  if (c.Osc2Fm == VS::kOsc3Out && c.Osc3Fm == VS::kOsc2Out) return false;
  const auto phase = [](int word) { return word == VS::kOsc2Phase || word == VS::kOsc3Phase; };
  if (output(c.AmpInA) || phase(c.AmpInA)) return false;
  const int read[] = {c.Osc2Fm, c.Osc3Fm, c.RingA, c.RingB, c.VcaIn, c.VcaMod, c.MixerIn[0], c.MixerIn[1],
                      c.MixerIn[2], c.MixerIn[3], c.MixerIn[4], c.WaveguideInA, c.WaveguideInB, c.ShaperIn,
                      c.TerrainIn, c.FormantIn, c.FilterIn[0], c.FilterIn[1], c.FilterStage2In[0],
                      c.FilterStage2In[1], c.FilterStage2Add[0], c.FilterStage2Add[1], c.AmpInA, c.AmpInB,
                      c.DirectLeft, c.DirectRight};
  bool ok = true;
  for (int word : read) ok = ok && !phase(word);
  for (int sync : {c.Sync1, c.Sync2}) {
    for (int word : read) ok = ok && sync != word;
    for (int word : {VS::kOsc1Out, VS::kOsc2Out, VS::kOsc3Out, VS::kOsc2Phase, VS::kOsc3Phase, VS::kRingOut,
                     VS::kVcaOut, VS::kWhiteNoiseOut, VS::kDither, VS::kPinkNoiseOut, VS::kMixerMainSum,
                     VS::kMixerAuxSum, VS::kMixerSmoothed, VS::kMixerOut, VS::kSpectrumSums, VS::kSpectrumSums + 1,
                     VS::kSpectrumOut, VS::kShaperOut, VS::kFilterInputSaturated, VS::kFilter1Out,
                     VS::kFilter2Out, VS::kFormantOut, VS::kWaveguideOut, FilterModule<Lanes4>::Stage1Word(0),
                     FilterModule<Lanes4>::Stage1Word(1)})
      ok = ok && sync != word;
  }
  return ok;
}

// Whether a group fits a shape.
inline bool Fits(const LaneShape& s, const LaneConfig& c) {
  if (!s.Fixed) return true;
  bool same = c.Shift == s.Shift && c.TerrainOn == s.Terrain && c.RampsRead == s.Ramps &&
              c.CrackleOn == s.Crackle && c.SpectrumOn == s.Spectrum && c.WaveguideOn == s.Waveguide &&
              c.ShaperOn == s.Shaper && c.FormantOn == s.Formant && c.Osc1On == s.Osc1 && c.Osc2On == s.Osc2 &&
              c.Osc3On == s.Osc3 && c.RingOn == s.Ring && c.PinkOn == s.Pink && c.MixerOn == s.Mixer &&
              c.Filter1On == s.Filter1 && c.Filter2On == s.Filter2 && c.Crossfading == s.Crossfading &&
              c.Overdrive == s.Overdrive && c.Direct == s.Direct && (c.BitMask != 0) == s.BitReduction;
  if (s.Osc1) same = same && c.Unison == s.Unison && c.Osc1Pulse == s.Osc1Pulse;
  if (s.Osc2) same = same && c.Osc2Pulse == s.Osc2Pulse;
  if (s.Mixer) {
    same = same && c.MixerAux == s.MixerAux && c.MixerPlain == s.MixerPlain;
    for (int i = 0; i < 5; ++i) same = same && c.MixerUsed[i] == s.MixerUsed[i];
  }
  if (s.Filter1) same = same && c.FeedbackOn[0] == s.Feedback1;
  if (s.Filter1Plain)
    same = same && c.FilterType[0] < 6 && c.FilterStage2In[0] == FilterModule<Lanes4>::Stage1Word(0) &&
           !c.FilterStage2AddOn[0];
  if (s.MixerIn1 >= 0) same = same && c.MixerIn[0] == s.MixerIn1;
  if (s.Filter1In >= 0) same = same && c.FilterIn[0] == s.Filter1In;
  if (s.AmpInA >= 0) same = same && c.AmpInA == s.AmpInA;
  if (s.VcaIn >= 0) same = same && c.VcaIn == s.VcaIn;
  if (s.VcaMod >= 0) same = same && c.VcaMod == s.VcaMod;
  // Staged, Osc1 runs over the block before the VCA: a hard sync must not
  // write what the VCA reads.
  if (s.Staged)
    same = same && c.Sync1 != s.VcaIn && c.Sync2 != s.VcaIn && c.Sync1 != s.VcaMod && c.Sync2 != s.VcaMod;
  if (s.SourcesFirst) same = same && SourcesComeFirst(s, c);
  if (s.OscillatorsFirst) same = same && OscillatorsComeFirst(s, c);
  return same;
}

// The group's switches as the variant sees them: its constants where it has
// them.
template <LaneShape S>
KIVO_LANE_INLINE LaneConfig Shaped(const LaneConfig& g) {
  LaneConfig c = g;
  if constexpr (S.Fixed) {
    c.Shift = S.Shift;
    c.TerrainOn = S.Terrain;
    c.RampsRead = S.Ramps;
    c.CrackleOn = S.Crackle;
    c.SpectrumOn = S.Spectrum;
    c.WaveguideOn = S.Waveguide;
    c.ShaperOn = S.Shaper;
    c.FormantOn = S.Formant;
    c.Osc1On = S.Osc1;
    c.Unison = S.Osc1 && S.Unison;
    c.Osc1Pulse = S.Osc1 && S.Osc1Pulse;
    c.Osc2On = S.Osc2;
    c.Osc2Pulse = S.Osc2 && S.Osc2Pulse;
    c.Osc3On = S.Osc3;
    c.RingOn = S.Ring;
    c.PinkOn = S.Pink;
    c.MixerOn = S.Mixer;
    c.MixerAux = S.MixerAux;
    c.MixerPlain = S.MixerPlain;
    for (int i = 0; i < 5; ++i) c.MixerUsed[i] = S.MixerUsed[i];
    c.Filter1On = S.Filter1;
    c.Filter2On = S.Filter2;
    c.FeedbackOn[0] = S.Feedback1;
    c.Crossfading = S.Crossfading;
    c.Overdrive = S.Overdrive;
    c.Direct = S.Direct;
    if (!S.BitReduction) c.BitMask = 0;
    if (S.Filter1Plain) {
      c.FilterStage2In[0] = FilterModule<Lanes4>::Stage1Word(0);
      c.FilterStage2AddOn[0] = false;
    }
    if (S.MixerIn1 >= 0) c.MixerIn[0] = S.MixerIn1;
    if (S.Filter1In >= 0) c.FilterIn[0] = S.Filter1In;
    if (S.AmpInA >= 0) c.AmpInA = S.AmpInA;
    if (S.VcaIn >= 0) c.VcaIn = S.VcaIn;
    if (S.VcaMod >= 0) c.VcaMod = S.VcaMod;
  }
  return c;
}

// The variants: Osc1 -> mixer -> Filter 1 -> amplifier alone (the plain
// chain), and the start-up programs' set: three oscillators, ring modulator,
// pink noise, the mixer with every input and aux, Filter 1 with feedback, the
// amplifier crossfading.
constexpr LaneShape kPlainChain = [] {
  LaneShape s;
  s.Fixed = true;
  s.Osc1 = s.Mixer = s.MixerPlain = s.Filter1 = s.Filter1Plain = true;
  s.MixerUsed[0] = true;
  s.MixerIn1 = VS::kOsc1Out;
  s.Filter1In = VS::kMixerOut;
  s.AmpInA = VS::kFilter1Out;
  s.VcaIn = s.VcaMod = VS::kDither;
  s.Staged = true;
  return s;
}();
constexpr LaneShape kThreeOscillators = [] {
  LaneShape s;
  s.Fixed = true;
  s.Osc1 = s.Osc2 = s.Osc3 = s.Ring = s.Pink = s.Mixer = s.MixerAux = s.Filter1 = s.Feedback1 = true;
  for (bool& used : s.MixerUsed) used = true;
  s.Crossfading = true;
  return s;
}();
// The start-up programs that add the spectrum oscillator, or that put the
// formant filter or the waveguide in Filter 1's place.
constexpr LaneShape kThreeOscillatorsSpectrum = [] {
  LaneShape s = kThreeOscillators;
  s.Spectrum = true;
  return s;
}();
constexpr LaneShape kThreeOscillatorsFormant = [] {
  LaneShape s = kThreeOscillators;
  s.Filter1 = s.Feedback1 = false;
  s.Formant = true;
  return s;
}();
constexpr LaneShape kThreeOscillatorsWaveguide = [] {
  LaneShape s = kThreeOscillators;
  s.Filter1 = s.Feedback1 = false;
  s.Waveguide = true;
  return s;
}();

// The same shape with its sources and mixer run over the block first, for the
// groups whose routing allows it (see SourcesComeFirst). The waveguide's
// shape keeps to one pass: it measured no faster in two.
constexpr LaneShape SourcesFirst(LaneShape s) {
  s.SourcesFirst = true;
  return s;
}
// The same with the oscillators over the block before the other modules.
constexpr LaneShape OscillatorsFirst(LaneShape s) {
  s.OscillatorsFirst = true;
  return s;
}

// The port of Osc2 or Osc3 running alone over the block: its phase and output
// as locals, its phase modulation read from another oscillator's row.
template <class V>
struct OscillatorPort {
  using Sel = const V*;
  using Target = V*;
  V Phase, Out;
  int PhaseWord;
  KIVO_LANE_INLINE V In(Sel at) const { return *at; }
  KIVO_LANE_INLINE V Get(int) const { return Phase; }
  KIVO_LANE_INLINE void Set(int word, V value) {
    if (word == PhaseWord)
      Phase = value;
    else
      Out = value;
  }
};

// A word and its neighbours of every lane at once: N consecutive words of N
// lanes' records turned into N lane values (word i of lane k becomes lane k
// of value i), and back; the turn is its own inverse.
KIVO_LANE_INLINE void Transpose(Lanes4 (&x)[4]) { _MM_TRANSPOSE4_PS(x[0].v, x[1].v, x[2].v, x[3].v); }
#ifdef KIVO_LANES_AVX2
KIVO_LANE_INLINE void Transpose(Lanes8 (&x)[8]) {
  __m256 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(x[i].v, x[i + 1].v);
    t[i + 1] = _mm256_unpackhi_ps(x[i].v, x[i + 1].v);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    x[i].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    x[i + 4].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}
#endif

// Record words a compiled variant moves between the records and its bank in
// chunks of N consecutive words (one N x N turn each) instead of word by
// word: the modules' ramps and states of its set. A chunk is only made where
// it holds at least half a chunk of the wanted words; the rest go word by
// word. Every word of a chunk is loaded at the start of the block and stored
// back at its end, so while the block runs the bank is the chunk's only
// copy: what the modules load and store of it goes through the bank.
struct StagePlan {
  static constexpr int kMaxChunks = 40;
  int Count = 0;
  int First[kMaxChunks] = {};
  uint64_t Covered[(kVoiceSignalWords + 63) / 64] = {};
  constexpr bool Has(int w) const { return (Covered[w >> 6] >> (w & 63)) & 1u; }
};

// The words the shape's modules load and store (ramps, states, outputs).
constexpr void StagedRanges(const LaneShape& s, bool (&want)[kVoiceSignalWords]) {
  auto range = [&](int first, int end) {
    for (int w = first; w < end; ++w) want[w] = true;
  };
  if (!s.Fixed) return;  // the generic loop moves its words one by one
  if (s.Osc1) range(VS::kOsc1Increment, VS::kOsc1PulseOffset + 2);
  if (s.Osc2) range(VS::kOsc2Increment, VS::kOsc2FmDepth + 2);
  if (s.Osc3) range(VS::kOsc3Increment, VS::kOsc3FmDepth + 2);
  if (s.Mixer) range(VS::kMixerGain1, VS::kMixerGain1 + (s.MixerPlain ? 2 : 10));
  if (s.Filter1) range(VS::kFilter1Feedback, VS::kFilter1Level + 2);
  if (s.Filter2) range(VS::kFilter2Feedback, VS::kFilter2Level + 2);
  if (s.Formant) {
    range(VS::kFormantGainA, VS::kFormantMix + 2);
    range(VS::kFormantState, VS::kFormantState + 13);
  }
  range(VS::kAmpDrive, VS::kAmpPan + 2);
  if (s.Osc1) range(VS::kOsc1Phase, VS::kOsc1Phase + 1);
  if (s.Osc2) range(VS::kOsc2Phase, VS::kOsc2Phase + 1);
  if (s.Osc3) range(VS::kOsc3Phase, VS::kOsc3Phase + 1);
  if (s.Filter1) range(VS::kFilter1State, VS::kFilter1State + 6);
  if (s.Filter2) range(VS::kFilter2State, VS::kFilter2State + 6);
  range(VS::kAmpDcState, VS::kAmpDcStateB + 1);
  // Module outputs (the bank's words) of the modules that run.
  range(VS::kOsc1Out, VS::kMixerAuxSum + 1);
  if (s.Filter1 || s.Filter2) range(VS::kFilterInputSaturated, VS::kFilterInputSaturated + 1);
  if (s.Filter1) range(VS::kFilter1Out, VS::kFilter1Out + 1);
  if (s.Filter2) range(VS::kFilter2Out, VS::kFilter2Out + 1);
  if (s.Formant) range(VS::kFormantOut, VS::kFormantOut + 1);
  if (s.Waveguide) range(VS::kWaveguideOut, VS::kWaveguideOut + 1);
  if (s.Spectrum)
    for (int l = 0; l < 6; ++l) {
      const int layer = VS::kSpectrumLayer + l * VS::kSpectrumLayerWords;
      range(layer + VS::kLayerIncrement, layer + VS::kLayerPhase + 1);
    }
  // The waveguide writes its line position into the records itself.
  if (s.Waveguide) want[VS::kWaveguideWriteIndex] = false;
}

constexpr StagePlan MakeStagePlan(const LaneShape& s, int lanes) {
  bool want[kVoiceSignalWords] = {};
  StagedRanges(s, want);
  StagePlan plan;
  for (int w = 0; w + lanes <= kVoiceSignalWords && plan.Count < StagePlan::kMaxChunks;) {
    int wanted = 0;
    bool forbidden = false;
    for (int i = 0; i < lanes; ++i) {
      wanted += want[w + i];
      forbidden = forbidden || (s.Waveguide && w + i == VS::kWaveguideWriteIndex);
    }
    if (!want[w] || 2 * wanted < lanes || forbidden) {
      ++w;
      continue;
    }
    plan.First[plan.Count++] = w;
    for (int i = 0; i < lanes; ++i) plan.Covered[(w + i) >> 6] |= uint64_t{1} << ((w + i) & 63);
    w += lanes;
  }
  return plan;
}

// The records as the modules load and store them in a variant: the chunks'
// words in the bank, the others in the records.
template <class V, StagePlan P>
struct StagedRecords : LaneRecords<V> {
  using I = typename V::Int;
  using Base = LaneRecords<V>;
  V* Bank;

  KIVO_LANE_INLINE V Word(int word) const { return P.Has(word) ? Bank[word] : Base::Word(word); }
  KIVO_LANE_INLINE void SetWord(int word, V value) const {
    if (P.Has(word))
      Bank[word] = value;
    else
      Base::SetWord(word, value);
  }
  KIVO_LANE_INLINE I IntWord(int word) const { return Bits(Word(word)); }
  KIVO_LANE_INLINE void SetIntWord(int word, I value) const { SetWord(word, FromBits(value)); }

  // The chunks from the records into the bank, and back.
  KIVO_LANE_INLINE void LoadChunks() const {
    constexpr int N = V::kLanes;
    for (int c = 0; c < P.Count; ++c) {
      const int first = P.First[c];
      V x[N];
      for (int k = 0; k < N; ++k) x[k] = V::Load(&this->G.S[k][first].f);
      Transpose(x);
      for (int i = 0; i < N; ++i) Bank[first + i] = x[i];
    }
  }
  KIVO_LANE_INLINE void StoreChunks() const {
    constexpr int N = V::kLanes;
    for (int c = 0; c < P.Count; ++c) {
      const int first = P.First[c];
      V x[N];
      for (int i = 0; i < N; ++i) x[i] = Bank[first + i];
      Transpose(x);
      for (int k = 0; k < N; ++k) x[k].Store(&this->G.S[k][first].f);
    }
  }
};

// One block of the group in the variant S. Everything the loop touches per
// sample is local (the bank, the modules, the group's address), so that the
// stores of the result rows cannot stand for a write to any of it.
template <class V, LaneShape S>
void RunShaped(LaneGroup& G) {
  using Tables = TablesOf<V>;
  constexpr int N = V::kLanes;
  const LaneRecords<V> R{G};
  LaneBank<V> Io;
  // The loop's own copy of the switches, with the variant's constants: the
  // compiler keeps it apart from the bank's stores.
  const LaneConfig C = Shaped<S>(G);
  const LaneRoutes<V> To(Io, C);
  const int step = 1 << C.Shift;
  const Tables table1 = MakeTables(G.OscTable[0], static_cast<V*>(nullptr));
  const Tables table2 = MakeTables(G.OscTable[1], static_cast<V*>(nullptr));
  const Tables table3 = MakeTables(G.OscTable[2], static_cast<V*>(nullptr));

  // The chunks first, then the bank's other words one by one.
  constexpr StagePlan kPlan = MakeStagePlan(S, N);
  // (The generic loop has none: it keeps the plain records.)
  const auto St = [&] {
    if constexpr (kPlan.Count > 0)
      return StagedRecords<V, kPlan>{R, Io.Bank};
    else
      return R;
  }();
  if constexpr (kPlan.Count > 0) St.LoadChunks();
  for (int w = 0; w < G.WordCount; ++w)
    if (!kPlan.Has(G.Words[w])) Io.Bank[G.Words[w]] = R.Word(G.Words[w]);

  // The large modules (terrain, spectrum) and those of every chain (noise,
  // filters, amplifier) are not zeroed first: clearing them all cost as much
  // as a good part of a block's samples. Each is loaded before it runs, and
  // what the end of the block reads of a filter that does not run (its
  // peak) is set below.
  TerrainModule<V> terrain;
  Osc1Module<V> osc1{};
  FmOscModule<V> osc2{}, osc3{};
  CrackleModule<V> crackle{};
  NoiseModule<V> noise;
  MixerModule<V> mixer{};
  FilterModule<V> filter1, filter2;
  // The generic loop's loads and uses of a filter share a run-time switch,
  // which the compiler does not follow: they start zeroed there.
  if constexpr (!S.Fixed) filter1 = filter2 = FilterModule<V>{};
  WaveguideModule<V> waveguide{};
  ShaperModule<V> shaper{};
  FormantModule<V> formant{};
  SpectrumModule<V> spectrum;
  AmpModule<V> amp;
  // The 12 ramps and their steps, when a selector reads them.
  constexpr int kRampCount = VS::kRampSteps - VS::kRamps;
  V rampValue[kRampCount], rampStep[kRampCount];
  if (C.RampsRead)
    for (int r = 0; r < kRampCount; ++r) {
      rampValue[r] = St.Word(VS::kRamps + r);
      rampStep[r] = St.Word(VS::kRampSteps + r);
    }
  if (C.TerrainOn) terrain.Load(G.Terrain);
  if (C.Osc1On) osc1.Load(St, C.Unison);
  if (C.Osc2On) osc2.Load(St, 1);
  if (C.Osc3On) osc3.Load(St, 2);
  if (C.CrackleOn) crackle.Load(St);
  noise.Seed = R.From(G.NoiseSeed);
  for (int i = 0; i < 6; ++i) noise.Pink[i] = R.From(G.Pink[i]);
  if (C.MixerOn) {
    mixer.Load(St);
    mixer.Aux = C.MixerAux;
    for (int i = 0; i < 5; ++i) mixer.Used[i] = C.MixerUsed[i];
    // The compiler does not follow the variant's constants through the
    // arrays of the copy C: they are set here from the shape itself, so that
    // the inputs' switches fold away.
    if constexpr (S.Fixed && S.Mixer)
      for (int i = 0; i < 5; ++i) mixer.Used[i] = S.MixerUsed[i];
  }
  if (C.SpectrumOn) {
    spectrum.Load(St);
    spectrum.Mask = C.SpectrumMask;
    for (int t = 0; t < 4; ++t)
      for (int l = 0; l < 6; ++l) spectrum.Table[t][l] = MakeTables(G.SpectrumTable[t][l], static_cast<V*>(nullptr));
    spectrum.UseInterleaved(G.SpectrumQuad, N);
    spectrum.PairTables(G.SpectrumTable, N);
  }
  if (C.WaveguideOn) {
    for (int k = 0; k < N; ++k) waveguide.Line[k] = G.WaveguideLine[k];
    waveguide.Load(St);
  }
  if (C.ShaperOn) shaper.Load(St);
  // Each filter by name (no pointer to it is taken), so that its words stay
  // in registers rather than in its object in memory.
  auto loadFilter = [&](FilterModule<V>& filter, int f, bool on) __attribute__((always_inline)) {
    filter.Peak = V::Set(0.0f);
    if (!on) return;
    filter.Load(St, f,
                {C.FilterType[f], C.FilterN1[f], C.FilterN2[f], C.FeedbackOn[f],
                 C.FilterStage2In[f] == FilterModule<V>::Stage1Word(f), C.FilterStage2AddOn[f]});
  };
  loadFilter(filter1, 0, C.Filter1On);
  loadFilter(filter2, 1, C.Filter2On);
  if constexpr (S.Fixed && S.Filter1) filter1.C.FeedbackOn = S.Feedback1;
  if (C.FormantOn) {
    formant.Load(St);
    formant.Serial = C.SerialFormant;
    formant.CheckSteady();
  }
  amp.Load(St);
  amp.Crossfading = C.Crossfading;
  amp.Overdrive = C.Overdrive;
  amp.Direct = C.Direct;
  amp.BitMask = C.BitMask;
  V nonFinite = V::Set(0.0f);

  const V zero = V::Set(0.0f);
  // The amplifier of rendered sample j and the result rows.
  auto amplify = [&](int j, V in, V dither) __attribute__((always_inline)) {
    V left, right;
    const V level = amp.template Sample<true>(Io, in, dither, C.DcInput, C.DcKeep, C.SoftClip, To.AmpInA, To.AmpInB,
                                              To.DirectLeft, To.DirectRight, left, right);
    // The one-voice loop adds into a cleared block: 0 + value.
    left = zero + left;
    right = zero + right;
    nonFinite = Or(nonFinite, Or(NonFinite(left), NonFinite(right)));
    left.Store(G.Rows[0][j]);
    right.Store(G.Rows[1][j]);
    level.Store(G.Rows[2][j]);
    dither.Store(G.Rows[3][j]);
  };
  if constexpr (S.Staged) {
    // Module by module over the whole block: each module's sample depends
    // only on its own state and on what the modules before it gave in the
    // same sample, so every lane computes the same values as sample by
    // sample, while the short loops keep many samples in flight. (The VCA
    // reads the dither word, which the noise writes after it in each sample;
    // no sync target is that word: see Fits.)
    static_assert(S.Shift == 0);
    V signal[kFramesPerBlock], dither[kFramesPerBlock];
    for (int j = 0; j < kFramesPerBlock; ++j) {
      osc1.template Sample<true>(Io, table1, true, false, false, To.Sync1, To.Sync2);
      signal[j] = osc1.Out;
    }
    for (int j = 0; j < kFramesPerBlock; ++j) {
      VcaSample(Io, To.VcaIn, To.VcaMod);
      dither[j] = noise.Sample(Io, false);
    }
    for (int j = 0; j < kFramesPerBlock; ++j) {
      mixer.template Sample<false>(Io, To.MixerIn, signal[j]);
      signal[j] = mixer.Out;
    }
    for (int j = 0; j < kFramesPerBlock; ++j)
      signal[j] = filter1.template Sample<false>(Io, signal[j], C.Saturation, C.SaturationRun,
                                                 To.FilterStage2In[0], To.FilterStage2Add[0]);
    for (int j = 0; j < kFramesPerBlock; ++j) amplify(j, signal[j], dither[j]);
  } else {
    // The spectrum oscillator's samples first, layer by layer; each sample's
    // sums go into the bank where the oscillator runs in the sample.
    V spectrumSums[kFramesPerBlock][2];
    if (C.SpectrumOn) spectrum.RunBlock(kFramesPerBlock >> C.Shift, spectrumSums);
    // Rendered sample j of the sources after the oscillators and of the
    // mixer; gives the dither value.
    const auto others = [&](int j) __attribute__((always_inline)) {
      if (C.SpectrumOn) spectrum.Put(Io, spectrumSums[j][0], spectrumSums[j][1]);
      if (C.RingOn) RingSample(Io, To.RingA, To.RingB);
      VcaSample(Io, To.VcaIn, To.VcaMod);
      const V dither = noise.Sample(Io, C.PinkOn);
      if (C.MixerOn) {
        if (C.MixerPlain)
          mixer.template Sample<false>(Io, To.MixerIn, *To.MixerIn[0]);
        else
          mixer.template Sample<true>(Io, To.MixerIn, zero);
      }
      return dither;
    };
    // Rendered sample j of the sources and the mixer.
    const auto sources = [&](int j) __attribute__((always_inline)) {
      if (C.TerrainOn) Io.Set(VS::kTerrainOut, terrain.Sample(Io.In(To.TerrainIn)));
      if (C.RampsRead)
        for (int r = 0; r < kRampCount; ++r) Io.Set(VS::kRamps + r, rampValue[r] = rampValue[r] + rampStep[r]);
      if (C.Osc1On) osc1.template Sample<true>(Io, table1, true, C.Unison, C.Osc1Pulse, To.Sync1, To.Sync2);
      if (C.Osc2On) osc2.Sample(Io, table2, true, C.Osc2Fm >= 0, To.Osc2Fm, C.Osc2Pulse);
      if (C.Osc3On) osc3.Sample(Io, table3, true, C.Osc3Fm >= 0, To.Osc3Fm, false);
      if (C.CrackleOn) crackle.Sample(Io);
      return others(j);
    };
    // Each oscillator over the block, then sample(j) for each sample after
    // the oscillators' outputs of sample j went into the bank (see
    // OscillatorsComeFirst): in one sample the three table reads wait for one
    // another through the phase modulation, over the block an oscillator's
    // samples do not. out[o][1 + j] holds oscillator o's output of sample j,
    // out[o][0] the word's value before the block.
    const auto oscillatorsFirst = [&](auto sample) __attribute__((always_inline)) {
      V out[3][1 + kFramesPerBlock];
      for (int o = 0; o < 3; ++o) out[o][0] = Io.Get(VS::kOsc1Out + o);
      for (int j = 0; j < kFramesPerBlock; ++j) {
        osc1.template Sample<true>(Io, table1, true, C.Unison, C.Osc1Pulse, To.Sync1, To.Sync2);
        out[0][1 + j] = osc1.Out;
      }
      // Osc2 (o = 1) or Osc3 (o = 2), its phase modulation from the row of
      // the oscillator it names, of this sample or of the one before.
      const auto oscillator = [&](FmOscModule<V>& osc, const Tables& table, int o, int fm)
                                  __attribute__((always_inline)) {
        const V* row = out[0];
        int lag = 0;
        if (fm >= 0) {
          row = out[fm - VS::kOsc1Out];
          lag = fm - VS::kOsc1Out >= o ? 1 : 0;
        }
        OscillatorPort<V> port{Io.Get(osc.PhaseWord), out[o][0], osc.PhaseWord};
        for (int j = 0; j < kFramesPerBlock; ++j) {
          osc.Sample(port, table, true, fm >= 0, row + 1 + j - lag, o == 1 && C.Osc2Pulse);
          out[o][1 + j] = port.Out;
        }
        Io.Set(osc.PhaseWord, port.Phase);
      };
      // Osc2 reads Osc3 of the sample before: Osc3 runs first.
      if (C.Osc2Fm == VS::kOsc3Out) {
        oscillator(osc3, table3, 2, C.Osc3Fm);
        oscillator(osc2, table2, 1, C.Osc2Fm);
      } else {
        oscillator(osc2, table2, 1, C.Osc2Fm);
        oscillator(osc3, table3, 2, C.Osc3Fm);
      }
      for (int j = 0; j < kFramesPerBlock; ++j) {
        for (int o = 0; o < 3; ++o) Io.Set(VS::kOsc1Out + o, out[o][1 + j]);
        sample(j);
      }
    };
    // One sample of the modules between the mixer and the amplifier.
    const auto shaping = [&]() __attribute__((always_inline)) {
      if (C.WaveguideOn) waveguide.Sample(Io, To.WaveguideInA, To.WaveguideInB);
      if (C.ShaperOn) shaper.Sample(Io, To.ShaperIn, C.ShaperCurve, C.DcInput, C.DcKeep);
      if (C.Filter1On)
        filter1.template Sample<!S.Filter1Plain>(Io, *To.FilterIn[0], C.Saturation, C.SaturationRun,
                                                 To.FilterStage2In[0], To.FilterStage2Add[0]);
      if (C.Filter2On)
        filter2.template Sample<true>(Io, *To.FilterIn[1], C.Saturation, C.SaturationRun,
                                      To.FilterStage2In[1], To.FilterStage2Add[1]);
      if (C.FormantOn) {
        if (formant.Steady)
          formant.template Sample<true>(Io, To.FormantIn);
        else
          formant.Sample(Io, To.FormantIn);
      }
    };
    if constexpr (S.SourcesFirst) {
      // The sources and the mixer over the block, then the filter and the
      // amplifier: each pass keeps fewer values alive than the whole chain,
      // so fewer of them go through the stack. The second pass sets the
      // words it reads of the first again for each sample (see
      // SourcesComeFirst).
      static_assert(S.Shift == 0 && !S.Ramps && !S.Shaper && !S.Filter2 && !S.Direct);
      static_assert(!S.OscillatorsFirst || (!S.Terrain && !S.Crackle && S.Osc1 && S.Osc2 && S.Osc3));
      V mixed[kFramesPerBlock], dither[kFramesPerBlock];
      if constexpr (S.OscillatorsFirst) {
        oscillatorsFirst([&](int j) __attribute__((always_inline)) {
          dither[j] = others(j);
          mixed[j] = Io.Get(VS::kMixerOut);
        });
      } else {
        for (int j = 0; j < kFramesPerBlock; ++j) {
          dither[j] = sources(j);
          mixed[j] = Io.Get(VS::kMixerOut);
        }
      }
      for (int j = 0; j < kFramesPerBlock; ++j) {
        Io.Set(VS::kDither, dither[j]);
        Io.Set(VS::kMixerOut, mixed[j]);
        shaping();
        amplify(j, *To.AmpInA, dither[j]);
      }
    } else if constexpr (S.OscillatorsFirst) {
      static_assert(S.Shift == 0 && !S.Ramps && !S.Terrain && !S.Crackle && S.Osc1 && S.Osc2 && S.Osc3);
      oscillatorsFirst([&](int j) __attribute__((always_inline)) {
        const V dither = others(j);
        shaping();
        amplify(j, *To.AmpInA, dither);
      });
    } else {
      for (int i = 0, j = 0; i < kFramesPerBlock; i += step, ++j) {
        const V dither = sources(j);
        shaping();
        amplify(j, *To.AmpInA, dither);
      }
    }
  }

  // The bank's written words first, then the modules' own words, as the
  // one-voice loop writes them (a module's word that is also a written word
  // of the bank ends with the module's value), then the chunks.
  for (int w = 0; w < G.WrittenCount; ++w)
    if (!kPlan.Has(G.Written[w])) R.SetWord(G.Written[w], Io.Bank[G.Written[w]]);
  if (C.TerrainOn) terrain.Store(G.Terrain);
  if (C.Osc1On) osc1.Store(St, C.Unison);
  if (C.Osc2On) osc2.Store(St);
  if (C.Osc3On) osc3.Store(St);
  if (C.CrackleOn) crackle.Store(St);
  R.To(G.NoiseSeed, noise.Seed);
  for (int i = 0; i < 6; ++i) R.To(G.Pink[i], noise.Pink[i]);
  if (C.MixerOn) mixer.Store(St);
  if (C.SpectrumOn) spectrum.Store(St);
  if (C.WaveguideOn) waveguide.Store(St);
  if (C.ShaperOn) shaper.Store(St);
  if (C.Filter1On) filter1.Store(St);
  if (C.Filter2On) filter2.Store(St);
  if (C.FormantOn) formant.Store(St);
  amp.Store(St);
  if constexpr (kPlan.Count > 0) St.StoreChunks();

  alignas(32) float lane[N];
  filter1.Peak.Store(lane);
  for (int k = 0; k < N; ++k) G.Filter1Peak[k] = lane[k];
  filter2.Peak.Store(lane);
  for (int k = 0; k < N; ++k) G.Filter2Peak[k] = lane[k];
  amp.Guard.Store(lane);
  for (int k = 0; k < N; ++k) G.Guard[k] = lane[k];
  alignas(32) uint32_t bits[N];
  Bits(nonFinite).Store(bits);
  for (int k = 0; k < N; ++k) G.NonFinite[k] = bits[k];
}

// The compiled variants, in the order they are tried: the first that fits
// a group runs it (the last, the generic loop, fits every group).
constexpr LaneShape kVariants[] = {kPlainChain,
                                   OscillatorsFirst(SourcesFirst(kThreeOscillators)),
                                   SourcesFirst(kThreeOscillators),
                                   kThreeOscillators,
                                   OscillatorsFirst(SourcesFirst(kThreeOscillatorsSpectrum)),
                                   SourcesFirst(kThreeOscillatorsSpectrum),
                                   kThreeOscillatorsSpectrum,
                                   OscillatorsFirst(SourcesFirst(kThreeOscillatorsFormant)),
                                   SourcesFirst(kThreeOscillatorsFormant),
                                   kThreeOscillatorsFormant,
                                   OscillatorsFirst(kThreeOscillatorsWaveguide),
                                   kThreeOscillatorsWaveguide,
                                   LaneShape{}};
constexpr int kVariantCount = sizeof kVariants / sizeof kVariants[0];

inline int ChooseVariant(const LaneConfig& c) {
  int v = 0;
  while (!Fits(kVariants[v], c)) ++v;
  return v;
}

template <class V, size_t... I>
void RunVariant(LaneGroup& group, std::index_sequence<I...>) {
  static constexpr void (*kRun[])(LaneGroup&) = {&RunShaped<V, kVariants[I]>...};
  kRun[group.Variant](group);
}

// The group's variant is chosen when its switches or routing changed (see
// LaneGroup::Variant), not every block.
template <class V>
void RunLaneLoop(LaneGroup& group) {
  if (group.Variant < 0) group.Variant = ChooseVariant(group);
  RunVariant<V>(group, std::make_index_sequence<kVariantCount>());
}

}  // namespace
}  // namespace VoiceLanes
