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
template <class V>
struct LaneBank {
  using Sel = int;
  using Target = int;
  V Bank[kVoiceSignalWords];
  KIVO_LANE_INLINE V In(int word) const { return Bank[word]; }
  KIVO_LANE_INLINE V Get(int word) const { return Bank[word]; }
  KIVO_LANE_INLINE void Set(int word, V value) { Bank[word] = value; }
  KIVO_LANE_INLINE V At(int word) const { return Bank[word]; }
  KIVO_LANE_INLINE void Put(int word, V value) { Bank[word] = value; }
};

template <class V>
struct LaneLoop {
  using I = typename V::Int;
  static constexpr int N = V::kLanes;
  using Tables = TablesOf<V>;

  LaneGroup& G;
  LaneRecords<V> R;
  LaneBank<V> Io;

  explicit LaneLoop(LaneGroup& g) : G(g), R{g} {}

  void Run() {
    const int step = 1 << G.Shift;
    const Tables table1 = MakeTables(G.OscTable[0], static_cast<V*>(nullptr));
    const Tables table2 = MakeTables(G.OscTable[1], static_cast<V*>(nullptr));
    const Tables table3 = MakeTables(G.OscTable[2], static_cast<V*>(nullptr));

    for (int w = 0; w < G.WordCount; ++w) Io.Bank[G.Words[w]] = R.Word(G.Words[w]);

    TerrainModule<V> terrain{};
    Osc1Module<V> osc1{};
    FmOscModule<V> osc2{}, osc3{};
    CrackleModule<V> crackle{};
    NoiseModule<V> noise{};
    MixerModule<V> mixer{};
    FilterModule<V> filter1{}, filter2{};
    WaveguideModule<V> waveguide{};
    ShaperModule<V> shaper{};
    FormantModule<V> formant{};
    SpectrumModule<V> spectrum{};
    AmpModule<V> amp{};
    // The 12 ramps and their steps, when a selector reads them.
    constexpr int kRampCount = VS::kRampSteps - VS::kRamps;
    V rampValue[kRampCount], rampStep[kRampCount];
    if (G.RampsRead)
      for (int r = 0; r < kRampCount; ++r) {
        rampValue[r] = R.Word(VS::kRamps + r);
        rampStep[r] = R.Word(VS::kRampSteps + r);
      }
    if (G.TerrainOn) terrain.Load(G.Terrain);
    if (G.Osc1On) osc1.Load(R, G.Unison);
    if (G.Osc2On) osc2.Load(R, 1);
    if (G.Osc3On) osc3.Load(R, 2);
    if (G.CrackleOn) crackle.Load(R);
    noise.Seed = R.From(G.NoiseSeed);
    for (int i = 0; i < 6; ++i) noise.Pink[i] = R.From(G.Pink[i]);
    if (G.MixerOn) {
      mixer.Load(R);
      mixer.Aux = G.MixerAux;
      for (int i = 0; i < 5; ++i) mixer.Used[i] = G.MixerUsed[i];
    }
    if (G.SpectrumOn) {
      spectrum.Load(R);
      spectrum.Mask = G.SpectrumMask;
      for (int t = 0; t < 4; ++t)
        for (int l = 0; l < 6; ++l) spectrum.Table[t][l] = MakeTables(G.SpectrumTable[t][l], static_cast<V*>(nullptr));
    }
    if (G.WaveguideOn) {
      for (int k = 0; k < N; ++k) waveguide.Line[k] = G.WaveguideLine[k];
      waveguide.Load(R);
    }
    if (G.ShaperOn) shaper.Load(R);
    FilterModule<V>* const filters[2] = {&filter1, &filter2};
    const bool filterOn[2] = {G.Filter1On, G.Filter2On};
    for (int f = 0; f < 2; ++f) {
      if (!filterOn[f]) continue;
      filters[f]->Load(R, f,
                       {G.FilterType[f], G.FilterN1[f], G.FilterN2[f], G.FeedbackOn[f],
                        G.FilterStage2In[f] == FilterModule<V>::Stage1Word(f), G.FilterStage2AddOn[f]});
    }
    if (G.FormantOn) {
      formant.Load(R);
      formant.Serial = G.SerialFormant;
    }
    amp.Load(R);
    amp.Crossfading = G.Crossfading;
    amp.Overdrive = G.Overdrive;
    amp.Direct = G.Direct;
    amp.BitMask = G.BitMask;
    V nonFinite = V::Set(0.0f);

    // The loop's own copy of the switches: the compiler keeps it apart from
    // the bank's stores.
    const LaneConfig C = G;
    const V zero = V::Set(0.0f);
    for (int i = 0, j = 0; i < kFramesPerBlock; i += step, ++j) {
      if (C.TerrainOn) Io.Set(VS::kTerrainOut, terrain.Sample(Io.In(C.TerrainIn)));
      if (C.RampsRead)
        for (int r = 0; r < kRampCount; ++r) Io.Set(VS::kRamps + r, rampValue[r] = rampValue[r] + rampStep[r]);
      if (C.Osc1On) osc1.template Sample<true>(Io, table1, true, C.Unison, C.Osc1Pulse, C.Sync1, C.Sync2);
      if (C.Osc2On) osc2.Sample(Io, table2, true, C.Osc2Fm >= 0, C.Osc2Fm, C.Osc2Pulse);
      if (C.Osc3On) osc3.Sample(Io, table3, true, C.Osc3Fm >= 0, C.Osc3Fm, false);
      if (C.CrackleOn) crackle.Sample(Io);
      if (C.SpectrumOn) spectrum.Sample(Io, false);
      if (C.RingOn) RingSample(Io, C.RingA, C.RingB);
      VcaSample(Io, C.VcaIn, C.VcaMod);
      const V dither = noise.Sample(Io, C.PinkOn);
      if (C.MixerOn) {
        if (C.MixerPlain)
          mixer.template Sample<false>(Io, C.MixerIn, Io.Bank[C.MixerIn[0]]);
        else
          mixer.template Sample<true>(Io, C.MixerIn, zero);
      }
      if (C.WaveguideOn) waveguide.Sample(Io, C.WaveguideInA, C.WaveguideInB);
      if (C.ShaperOn) shaper.Sample(Io, C.ShaperIn, C.ShaperCurve, C.DcInput, C.DcKeep);
      if (C.Filter1On)
        filter1.template Sample<true>(Io, Io.Bank[C.FilterIn[0]], C.Saturation, C.FilterStage2In[0],
                                      C.FilterStage2Add[0]);
      if (C.Filter2On)
        filter2.template Sample<true>(Io, Io.Bank[C.FilterIn[1]], C.Saturation, C.FilterStage2In[1],
                                      C.FilterStage2Add[1]);
      if (C.FormantOn) formant.Sample(Io, C.FormantIn);

      V left, right;
      const V level = amp.template Sample<true>(Io, Io.Bank[C.AmpInA], dither, C.DcInput, C.DcKeep, C.SoftClip,
                                                C.AmpInA, C.AmpInB, C.DirectLeft, C.DirectRight, left, right);
      // The one-voice loop adds into a cleared block: 0 + value.
      left = zero + left;
      right = zero + right;
      nonFinite = Or(nonFinite, Or(NonFinite(left), NonFinite(right)));
      left.Store(G.Rows[0][j]);
      right.Store(G.Rows[1][j]);
      level.Store(G.Rows[2][j]);
      dither.Store(G.Rows[3][j]);
    }

    // One row per lane for the part mix (see CEngine::FinishLaneVoice).
    const int rows = kFramesPerBlock >> G.Shift;
    TransposeLanes(G.Rows[0], G.Left, N, rows);
    TransposeLanes(G.Rows[1], G.Right, N, rows);
    TransposeLanes(G.Rows[2], G.Level, N, rows);
    TransposeLanes(G.Rows[3], G.Dither, N, rows);

    // The bank's written words first, then the modules' own words, as the
    // one-voice loop writes them.
    for (int w = 0; w < G.WrittenCount; ++w) R.SetWord(G.Written[w], Io.Bank[G.Written[w]]);
    if (G.TerrainOn) terrain.Store(G.Terrain);
    if (G.Osc1On) osc1.Store(R, G.Unison);
    if (G.Osc2On) osc2.Store(R);
    if (G.Osc3On) osc3.Store(R);
    if (G.CrackleOn) crackle.Store(R);
    R.To(G.NoiseSeed, noise.Seed);
    for (int i = 0; i < 6; ++i) R.To(G.Pink[i], noise.Pink[i]);
    if (G.MixerOn) mixer.Store(R);
    if (G.SpectrumOn) spectrum.Store(R);
    if (G.WaveguideOn) waveguide.Store(R);
    if (G.ShaperOn) shaper.Store(R);
    if (G.Filter1On) filter1.Store(R);
    if (G.Filter2On) filter2.Store(R);
    if (G.FormantOn) formant.Store(R);
    amp.Store(R);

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
};

template <class V>
void RunLaneLoop(LaneGroup& group) {
  LaneLoop<V> loop(group);
  loop.Run();
}

}  // namespace
}  // namespace VoiceLanes
