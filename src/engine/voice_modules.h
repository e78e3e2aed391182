// The modules of a voice, one rendered sample each, written once over a lane
// type (voice_lanes.h): `Lanes1` for the one-voice loop (render.cpp),
// `Lanes4` and `Lanes8` for the lane loop (voice_lane_loop.h), which runs one
// voice per lane. Every operation is the same IEEE single operation per lane,
// so a voice gives the same bits alone and in any lane.
//
// A module keeps its own record words in locals for the block: Load takes
// them from the records, Sample runs per rendered sample, Store puts them
// back. The records come through an accessor `R` (one voice's record, or one
// record per lane): R.Word(w), R.IntWord(w), R.SetWord(w, v), R.SetIntWord(w, i).
//
// The words modules write per sample and selectors read come through a port
// `Port` (the record itself for one voice, a lane bank for the block in the
// lane loop): io.In(sel) reads what a selector names, io.Get(w) / io.Set(w, v)
// a word of the record, io.At(t) / io.Put(t, v) a selected word that a module
// writes (the amplifier's input, the sync targets). `Port::Sel` and
// `Port::Target` are the loop's selector types.
#pragma once

#include "engine/dsp_constants.h"
#include "engine/engine_defs.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_lanes.h"
#include "engine/voice_signal_record.h"

namespace VoiceLanes {
namespace {

namespace VM = VoiceSignal;

constexpr uint32_t kPhaseMask25 = (1u << 25) - 1;  // oscillator phases
constexpr uint32_t kPhaseMask24 = (1u << 24) - 1;  // spectrum layer phases

// The per-lane table set of a lane type: one table pointer for one voice.
template <class V>
using TablesOf = decltype(MakeTables(static_cast<const float* const*>(nullptr), static_cast<V*>(nullptr)));

// A record value and its per-sample step.
template <class V>
struct Ramp {
  V Value, Step;
  template <class R>
  void Load(const R& r, int word) {
    Value = r.Word(word);
    Step = r.Word(word + 1);
  }
  template <class R>
  void Store(const R& r, int word) const {
    r.SetWord(word, Value);
  }
  KIVO_LANE_INLINE V Next() { return Value = Value + Step; }
  // Whether Next() gives Value back to the bit in every lane (a step of 0,
  // and no -0 that a +0 step would turn into +0): then it does so all block.
  bool Steady() const {
    alignas(64) float now[V::kLanes], next[V::kLanes];
    Value.Store(now);
    (Value + Step).Store(next);
    return __builtin_memcmp(now, next, sizeof now) == 0;
  }
};

// An integer record value (phase increment, pulse offset) and its step; the
// sum wraps at 32 bits.
template <class V>
struct IntRamp {
  using I = typename V::Int;
  I Value, Step;
  template <class R>
  void Load(const R& r, int word) {
    Value = r.IntWord(word);
    Step = r.IntWord(word + 1);
  }
  template <class R>
  void Store(const R& r, int word) const {
    r.SetIntWord(word, Value);
  }
  KIVO_LANE_INLINE I Next() { return Value = Value + Step; }
};

// Oscillator level table (512 segments over a 25-bit phase) or spectrum table
// (256 segments over a 24-bit phase): entry phase >> 16, x the phase itself.
template <class T, class I>
KIVO_LANE_INLINE auto ReadPhase(const T& table, I phase) {
  return ReadSegments(table, phase >> 16, ToFloat(phase));
}

// A shape table read at `entry` (see ShapeIndex) that skips the table where
// it can: when every lane's entry lies in `run`, whose entries all read as
// one line (see FindShapeRun), that line is applied to every lane with the
// same multiply and add as a read, so the value keeps its bits. The
// saturation curve is straight between its knees, where a filter's input
// nearly always is, so its reads leave the filter's feedback path (an index
// extracted, an address and a load per lane).
template <class V>
KIVO_LANE_INLINE V ReadShape(const float* table, const SegmentRun& run, typename V::Int entry, V x) {
  using I = typename V::Int;
  const I offset = entry + I::Set(static_cast<uint32_t>(-run.Low));
  const I span = I::Set(static_cast<uint32_t>(run.High - run.Low + 1));
  if (All(LessUnsigned(offset, span))) return x * V::Set(run.Line.Slope) + V::Set(run.Line.Intercept);
  return ReadSegments(table, entry, x);
}

// Osc1: without unison one phase, with unison six detuned phases summed and
// halved; its cycle end resets the two sync targets.
template <class V>
struct Osc1Module {
  using I = typename V::Int;
  IntRamp<V> Inc, Pulse;
  I Phase;
  I Unison[6], Detune[6];
  V Out;  // the output of this sample (when the table exists)

  template <class R>
  void Load(const R& r, bool unison) {
    Inc.Load(r, VM::kOsc1Increment);
    Pulse.Load(r, VM::kOsc1PulseOffset);
    Phase = r.IntWord(VM::kOsc1Phase);
    if (unison)
      for (int u = 0; u < 6; ++u) {
        Unison[u] = r.IntWord(VM::kUnisonPhases + u);
        Detune[u] = r.IntWord(VM::kUnisonDetunes + u);
      }
  }
  template <class R>
  void Store(const R& r, bool unison) const {
    Inc.Store(r, VM::kOsc1Increment);
    Pulse.Store(r, VM::kOsc1PulseOffset);
    r.SetIntWord(VM::kOsc1Phase, Phase);
    if (unison)
      for (int u = 0; u < 6; ++u) r.SetIntWord(VM::kUnisonPhases + u, Unison[u]);
  }

  template <class Port, class M>
  KIVO_LANE_INLINE static void Sync(Port& io, M wrapped, I now, typename Port::Target sync1,
                                    typename Port::Target sync2) {
    if (Any(wrapped)) {  // a cycle ended: hard sync
      io.Put(sync1, Select(wrapped, FromBits(now), io.At(sync1)));
      io.Put(sync2, Select(wrapped, FromBits(now), io.At(sync2)));
    }
  }

  // kFull = false: the caller knows that neither unison nor pulse mode is on.
  // Without a table the phases advance and the output word stays.
  template <bool kFull, class Port>
  KIVO_LANE_INLINE void Sample(Port& io, const TablesOf<V>& table, bool hasTable, bool unison, bool pulse,
                               typename Port::Target sync1, typename Port::Target sync2) {
    const I mask = I::Set(kPhaseMask25);
    const I inc = Inc.Next();
    if (!kFull || !unison) {
      const I now = (Phase + inc) & mask;
      Sync(io, LessUnsigned(now, Phase), now, sync1, sync2);
      Phase = now;
      if (!hasTable) return;
      V y = ReadPhase(table, now);
      if (kFull && pulse) {
        y = ReadPhase(table, (now + Pulse.Value) & mask) - y;
        Pulse.Next();
      }
      io.Set(VM::kOsc1Out, y);
      Out = y;
      return;
    }
    const I p0 = (Unison[0] + inc + Detune[0]) & mask;
    Sync(io, LessUnsigned(p0, Unison[0]), p0, sync1, sync2);
    if (!hasTable) {
      Unison[0] = p0;
      return;
    }
    // All six phases advance and are read; the reads are summed in order.
    V value[6], pulseValue[6];
    for (int u = 0; u < 6; ++u) {
      Unison[u] = (Unison[u] + inc + Detune[u]) & mask;
      value[u] = ReadPhase(table, Unison[u]);
      if (pulse) pulseValue[u] = ReadPhase(table, (Unison[u] + Pulse.Value) & mask);
    }
    V y = value[0];
    for (int u = 1; u < 6; ++u) y = y + value[u];
    if (pulse) {
      for (int u = 0; u < 6; ++u) y = y - pulseValue[u];
      Pulse.Next();
    }
    Out = y * V::Set(0.5f);
    io.Set(VM::kOsc1Out, Out);
  }
};

// Osc2 (with pulse mode) and Osc3: phase modulation offsets only the read,
// never the stored phase. The phase stays in the port, where Osc1's hard
// sync may write it.
template <class V>
struct FmOscModule {
  using I = typename V::Int;
  IntRamp<V> Inc, Pulse;
  Ramp<V> Depth;
  int IncWord = 0, PhaseWord = 0, DepthWord = 0, PulseWord = 0, OutWord = 0;

  // osc = 1 for Osc2, 2 for Osc3.
  template <class R>
  void Load(const R& r, int osc) {
    IncWord = osc == 1 ? VM::kOsc2Increment : VM::kOsc3Increment;
    PhaseWord = osc == 1 ? VM::kOsc2Phase : VM::kOsc3Phase;
    DepthWord = osc == 1 ? VM::kOsc2FmDepth : VM::kOsc3FmDepth;
    PulseWord = osc == 1 ? VM::kOsc2PulseOffset : -1;
    OutWord = osc == 1 ? VM::kOsc2Out : VM::kOsc3Out;
    Inc.Load(r, IncWord);
    Depth.Load(r, DepthWord);
    if (PulseWord >= 0) Pulse.Load(r, PulseWord);
  }
  template <class R>
  void Store(const R& r) const {
    Inc.Store(r, IncWord);
    Depth.Store(r, DepthWord);
    if (PulseWord >= 0) Pulse.Store(r, PulseWord);
  }

  template <class Port>
  KIVO_LANE_INLINE void Sample(Port& io, const TablesOf<V>& table, bool hasTable, bool fmOn,
                               typename Port::Sel fm, bool pulse) {
    const I mask = I::Set(kPhaseMask25);
    const I phase = Bits(io.Get(PhaseWord)) + Inc.Next();
    io.Set(PhaseWord, FromBits(phase));
    I pm = I::Set(0);
    if (fmOn) {
      pm = RoundToInt(io.In(fm) * Depth.Value);
      Depth.Next();
    }
    if (!hasTable) return;
    V y = ReadPhase(table, (phase + pm) & mask);
    if (pulse) y = ReadPhase(table, (phase + Pulse.Next()) & mask) - y;
    io.Set(OutWord, y);
  }
};

// Six pulse counters; each adds a third while it is past its threshold and
// restarts after its period.
template <class V>
struct CrackleModule {
  using I = typename V::Int;
  I Counter[6], Period[6], Width[6];
  V Offset;

  template <class R>
  void Load(const R& r) {
    for (int k = 0; k < 6; ++k) {
      Counter[k] = r.IntWord(VM::kCrackleCounters + k);
      Period[k] = r.IntWord(VM::kCracklePeriods + k);
      Width[k] = r.IntWord(VM::kCrackleWidths + k);
    }
    Offset = r.Word(VM::kCrackleOffset);
  }
  template <class R>
  void Store(const R& r) const {
    for (int k = 0; k < 6; ++k) r.SetIntWord(VM::kCrackleCounters + k, Counter[k]);
  }

  template <class Port>
  KIVO_LANE_INLINE void Sample(Port& io) {
    V acc = V::Set(kAntiDenormal);
    for (int k = 0; k < 6; ++k) {
      const I c = Counter[k] + I::Set(1);
      const auto past = LessUnsigned(Width[k], c);
      acc = Select(past, acc + V::Set(0.333f), acc);
      const auto restart = And(past, LessUnsigned(Period[k], c));
      Counter[k] = Bits(Select(restart, V::Set(0.0f), FromBits(c)));
    }
    io.Set(VM::kCrackleOut, acc + Offset - V::Set(1.0f));
  }
};

// Six layers, each a crossfade between a lower and an upper band table
// (position) of the part's spectrum sets A and B (morph); layers 1-3 and 4-6
// form two weighted groups.
template <class V>
struct SpectrumModule {
  using I = typename V::Int;
  // One layer's state.
  struct Layer {
    IntRamp<V> Inc;
    I Phase;
    V Position, Speed, Acceleration;
    // One sample on: the phase within the table (24 bits).
    KIVO_LANE_INLINE I Next() {
      Move();
      return NextPhase();
    }
    // The crossfade position's and the phase's steps of Next apart.
    KIVO_LANE_INLINE void Move() {
      Speed = Speed + Acceleration;
      Position = Position + Speed;
    }
    KIVO_LANE_INLINE I NextPhase() {
      Phase = Phase + Inc.Next();
      return Phase & I::Set(kPhaseMask24);
    }
  };
  Ramp<V> Morph;
  Layer Layers[6];
  uint32_t Mask = 1;  // the layers that sound (layer 1 always)
  // Tables by kind (A-high, A-low, B-high, B-low) and layer.
  TablesOf<V> Table[4][6];
  // Per layer, where every lane's four tables lie at the same distances from
  // its A-low table (see PairTables): those distances in floats, or
  // Paired false.
  bool Paired[6] = {};
  ptrdiff_t Offset[6][4];
  // Per layer, where every lane's four tables are in its part's interleaved
  // sets (see UseInterleaved): the lowest lane band there, and each lane's
  // band as bytes from it.
  bool Interleaved[6] = {};
  const float* QuadOrigin[6];
  I QuadOffset[6];
  // How a layer reads its four tables: one by one, through one address per
  // lane (Paired), or at one entry of the interleaved sets.
  enum class Read { kTables, kPaired, kInterleaved };

  static int LayerWord(int layer, int word) { return VM::kSpectrumLayer + layer * VM::kSpectrumLayerWords + word; }
  template <class R>
  void Load(const R& r) {
    Morph.Load(r, VM::kSpectrumMorph);
    for (int l = 0; l < 6; ++l) {
      Layer& y = Layers[l];
      y.Inc.Load(r, LayerWord(l, VM::kLayerIncrement));
      y.Phase = r.IntWord(LayerWord(l, VM::kLayerPhase));
      y.Position = r.Word(LayerWord(l, VM::kLayerPosition));
      y.Speed = r.Word(LayerWord(l, VM::kLayerSpeed));
      y.Acceleration = r.Word(LayerWord(l, VM::kLayerAcceleration));
    }
  }
  template <class R>
  void Store(const R& r) const {
    Morph.Store(r, VM::kSpectrumMorph);
    for (int l = 0; l < 6; ++l) {
      const Layer& y = Layers[l];
      y.Inc.Store(r, LayerWord(l, VM::kLayerIncrement));
      r.SetIntWord(LayerWord(l, VM::kLayerPhase), y.Phase);
      r.SetWord(LayerWord(l, VM::kLayerPosition), y.Position);
      r.SetWord(LayerWord(l, VM::kLayerSpeed), y.Speed);
    }
  }

  // Pairs the layers whose tables allow it, from table[kind][layer][lane]
  // (the pointers Table holds, for `lanes` lanes): a layer's four tables in
  // every lane at the same distances from that lane's A-low table. A part's
  // sets keep their tables side by side, so this holds for most groups; the
  // paired read finds one address per lane and reads the same pairs.
  template <class T>
  void PairTables(const T& table, int lanes) {
    for (int l = 0; l < 6; ++l) {
      if (Interleaved[l]) continue;  // read there
      bool paired = true;
      for (int t = 0; t < 4; ++t) {
        const auto at = [&](int k) {
          return static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(table[t][l][k]) -
                                        reinterpret_cast<uintptr_t>(table[1][l][k]));
        };
        const ptrdiff_t bytes = at(0);
        paired = paired && bytes % static_cast<ptrdiff_t>(sizeof(float)) == 0;
        for (int k = 1; k < lanes; ++k) paired = paired && at(k) == bytes;
        Offset[l][t] = bytes / static_cast<ptrdiff_t>(sizeof(float));
      }
      Paired[l] = paired;
    }
  }

  // The layers whose tables every lane has in the interleaved sets, from
  // quad[layer][lane] (a band there, or null; for `lanes` lanes). A part's
  // layers take their tables so unless a voice's words name others, so this
  // holds for nearly every group. Call it before PairTables.
  template <class T>
  void UseInterleaved(const T& quad, int lanes) {
    for (int l = 0; l < 6; ++l) {
      Interleaved[l] = false;
      uintptr_t low = UINTPTR_MAX, high = 0;
      for (int k = 0; k < lanes; ++k) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(quad[l][k]);
        low = at < low ? at : low;
        high = at > high ? at : high;
      }
      // Every lane in a band, each band's entries within 32 bits of the lowest.
      if (low == 0 || high - low > UINT32_MAX - kBandBytes) continue;
      alignas(64) uint32_t offset[V::kLanes];
      for (int k = 0; k < V::kLanes; ++k)
        offset[k] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(quad[l][k < lanes ? k : 0]) - low);
      Interleaved[l] = true;
      QuadOrigin[l] = reinterpret_cast<const float*>(low);
      QuadOffset[l] = I::Load(offset);
    }
  }
  static constexpr uintptr_t kBandBytes = sizeof(SpectrumQuadSet::Bands[0]);  // an interleaved band

  // Layer l's value at table phase p (from its Next) and position, the sets
  // weighted by morph and rest = 1 - morph.
  template <Read kRead>
  KIVO_LANE_INLINE V Value(int l, I p, V position, V morph, V rest) const {
    const I entry = p >> 16;
    const V x = ToFloat(p);
    V read[4];
    if constexpr (kRead == Read::kPaired) {
      ReadSegmentQuad(Table[1][l], entry, x, Offset[l], read);
    } else {
      for (int t = 0; t < 4; ++t) read[t] = ReadSegments(Table[t][l], entry, x);
    }
    return Crossfade(read, position, morph, rest);
  }
  // The four reads (A-high, A-low, B-high, B-low) weighted.
  KIVO_LANE_INLINE static V Crossfade(const V (&read)[4], V position, V morph, V rest) {
    const V aHigh = read[0], aLow = read[1], bHigh = read[2], bLow = read[3];
    const V low = aLow * rest + bLow * morph;
    const V high = aHigh * rest + bHigh * morph;
    return low * (V::Set(1.0f) - position) + high * position;
  }

  static constexpr float kWeight[6] = {1.0f, 0.91f, 0.87f, 1.05f, 0.95f, 0.97f};
  // The two group sums are routable on their own (spectrum A and B).
  template <class Port>
  KIVO_LANE_INLINE static void Put(Port& io, V groupA, V groupB) {
    io.Set(VM::kSpectrumSums, groupA);
    io.Set(VM::kSpectrumSums + 1, groupB);
    io.Set(VM::kSpectrumOut, (groupA + groupB) * V::Set(0.333f));
  }

  // silent: no table for layer 1; it advances, the oscillator stops and its
  // output stays.
  template <class Port>
  KIVO_LANE_INLINE void Sample(Port& io, bool silent) {
    const V morph = Morph.Next();
    if (silent) {
      Layers[0].Next();
      return;
    }
    const V rest = V::Set(1.0f) - morph;
    V value[6];
    for (int l = 0; l < 6; ++l) {
      const I p = Layers[l].Next();
      value[l] = Paired[l] ? Value<Read::kPaired>(l, p, Layers[l].Position, morph, rest)
                           : Value<Read::kTables>(l, p, Layers[l].Position, morph, rest);
    }
    V groupA = value[0];
    V groupB = V::Set(kAntiDenormal);
    for (int l = 1; l < 6; ++l) {
      if (!((Mask >> l) & 1u)) continue;
      if (l < 3)
        groupA = (groupA + value[l]) * V::Set(kWeight[l]);
      else
        groupB = (groupB + value[l]) * V::Set(kWeight[l]);
    }
    Put(io, groupA, groupB);
  }

  // `count` samples at once, layer by layer: group[j] gets the two group sums
  // of sample j (for Put), the same operations per lane as Sample, in the
  // same order. A layer's state stays in registers through its samples
  // instead of going to memory for the other layers' at every sample, and a
  // layer that does not sound reads no table. (The oscillator reads nothing
  // the voice's other modules write, so its samples can run ahead of theirs.)
  template <int kMaxCount>
  void RunBlock(int count, V (&group)[kMaxCount][2]) {
    const auto layer = [&](int l, auto sum) __attribute__((always_inline)) {
      if (Interleaved[l]) return RunLayer<Read::kInterleaved>(l, count, sum);
      return Paired[l] ? RunLayer<Read::kPaired>(l, count, sum) : RunLayer<Read::kTables>(l, count, sum);
    };
    const V morph = layer(0, [&](int j, V value) __attribute__((always_inline)) {
      group[j][0] = value;
      group[j][1] = V::Set(kAntiDenormal);
    });
    for (int l = 1; l < 6; ++l) {
      const int g = l < 3 ? 0 : 1;
      const V weight = V::Set(kWeight[l]);
      if ((Mask >> l) & 1u)
        layer(l, [&](int j, V value) __attribute__((always_inline)) { group[j][g] = (group[j][g] + value) * weight; });
      else  // a layer that does not sound only moves on
        layer(l, [](int, V) {});
    }
    Morph.Value = morph;
  }
  // Layer l's `count` samples, each value handed to sum(j, value); gives the
  // morph of the last.
  template <Read kRead, class Sum>
  KIVO_LANE_INLINE V RunLayer(int l, int count, Sum sum) {
    Layer y = Layers[l];
    const V step = Morph.Step;
    V morph = Morph.Value;
    if constexpr (kRead == Read::kInterleaved) {
      // The phases first: each sample's entry in every lane's band as bytes
      // from the origin, which the reads take back one by one from memory
      // (cheaper than taking them out of a vector next to the reads).
      alignas(64) uint32_t at[kFramesPerBlock][V::kLanes];
      V x[kFramesPerBlock];
      for (int j = 0; j < count; ++j) {
        const I p = y.NextPhase();
        x[j] = ToFloat(p);
        (((p >> 16) << 5) + QuadOffset[l]).Store(at[j]);
      }
      for (int j = 0; j < count; ++j) {
        morph = morph + step;
        const V rest = V::Set(1.0f) - morph;
        y.Move();
        V read[4];
        ReadInterleavedQuad(QuadOrigin[l], at[j], x[j], read);
        sum(j, Crossfade(read, y.Position, morph, rest));
      }
      Layers[l] = y;
      return morph;
    }
    for (int j = 0; j < count; ++j) {
      morph = morph + step;
      const V rest = V::Set(1.0f) - morph;
      const I p = y.Next();
      sum(j, Value<kRead>(l, p, y.Position, morph, rest));
    }
    Layers[l] = y;
    return morph;
  }
};

// The ring modulator and the VCA.
template <class Port>
KIVO_LANE_INLINE void RingSample(Port& io, typename Port::Sel a, typename Port::Sel b) {
  io.Set(VM::kRingOut, io.In(a) * io.In(b));
}
template <class Port>
KIVO_LANE_INLINE void VcaSample(Port& io, typename Port::Sel in, typename Port::Sel mod) {
  io.Set(VM::kVcaOut, (io.In(mod) + decltype(io.In(mod))::Set(1.0f)) * io.In(in));
}

// White noise from the voice's linear congruential seed (always), pink noise
// from six one-pole filters of the white noise (unless masked).
template <class V>
struct NoiseModule {
  using I = typename V::Int;
  I Seed;
  V Pink[6];

  // Returns the dither value of this sample.
  template <class Port>
  KIVO_LANE_INLINE V Sample(Port& io, bool pinkOn) {
    static constexpr float kPole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
    static constexpr float kGain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
    Seed = Seed * I::Set(69069u);
    const V white = ToFloat(Seed) * V::Set(4.656612873e-10f);
    const V dither = white * V::Set(4.656612873e-10f);
    io.Set(VM::kWhiteNoiseOut, white);
    io.Set(VM::kDither, dither);
    if (pinkOn) {
      V pink = V::Set(0.0f);
      for (int i = 0; i < 6; ++i) {
        Pink[i] = Pink[i] * V::Set(kPole[i]) + white * V::Set(kGain[i]);
        pink = pink + Pink[i];
      }
      io.Set(VM::kPinkNoiseOut, pink);
    }
    return dither;
  }
};

template <class V>
struct MixerModule {
  Ramp<V> Gain[5];
  V Coef, State;
  V Out;
  bool Aux = false;
  // An input whose gain is 0 and stays 0 for the block adds exactly nothing
  // (its selector names a finite module output), so it is not read.
  bool Used[5] = {};
  // Inputs that name Osc1's output take it from the register.
  bool FromOsc1[5] = {};

  template <class R>
  void Load(const R& r) {
    for (int i = 0; i < 5; ++i) Gain[i].Load(r, VM::kMixerGain1 + 2 * i);
    Coef = r.Word(VM::kMixerSmoothCoef);
    State = r.Word(VM::kMixerSmoothState);
  }
  template <class R>
  void Store(const R& r) const {
    for (int i = 0; i < 5; ++i) Gain[i].Store(r, VM::kMixerGain1 + 2 * i);
    r.SetWord(VM::kMixerSmoothState, State);
  }

  // osc1 = Osc1's output of this sample, for the inputs that name it.
  // kFull = false: the caller knows that only input 1 sounds, it takes
  // Osc1's output and the aux sum needs no writing.
  template <bool kFull, class Port>
  KIVO_LANE_INLINE void Sample(Port& io, const typename Port::Sel (&in)[5], V osc1) {
    auto input = [&](int k) __attribute__((always_inline)) { return FromOsc1[k] ? osc1 : io.In(in[k]); };
    const V zero = V::Set(0.0f), one = V::Set(1.0f);
    V main;
    if (!kFull) {
      main = Gain[0].Next() * osc1;
    } else {
      main = Used[0] ? Gain[0].Next() * input(0) : zero;
      if (Used[1]) main = main + Gain[1].Next() * input(1);
      if (Used[2]) main = main + Gain[2].Next() * input(2);
    }
    io.Set(VM::kMixerMainSum, main);
    V total = main;
    if (kFull && Aux) {
      V aux = Used[3] ? Gain[3].Next() * input(3) : zero;
      if (Used[4]) aux = aux + Gain[4].Next() * input(4);
      io.Set(VM::kMixerAuxSum, aux);
      total = total + aux;
    }
    // Overload guard: a smoothed copy of the output at magnitude 32 or more
    // silences the mixer until it falls back.
    State = total * (one - Coef) + State * Coef;
    io.Set(VM::kMixerSmoothed, State);
    Out = Select(GreaterEqual(State * State, V::Set(1024.0f)), zero, total);
    io.Set(VM::kMixerOut, Out);
  }
};

// Plucked-string style loop: a line per voice read `WaveguideDelay` samples
// back through a fractional-delay allpass and a one-zero loop filter; what the
// two input selectors name is written back into the line. The line positions
// stay per lane: each voice has its own line.
template <class V>
struct WaveguideModule {
  static constexpr int N = V::kLanes;
  static constexpr uint32_t kLineMask = kWaveguideLineLength - 1;
  Ramp<V> GainA, GainB, Damping;
  V LastRead, AllpassOut, LoopState, Allpass;
  float* Line[N] = {};
  uint32_t Write[N] = {}, Delay[N] = {};

  // `r.Record(k)` is lane k's record.
  template <class R>
  void Load(const R& r) {
    GainA.Load(r, VM::kWaveguideGainA);
    GainB.Load(r, VM::kWaveguideGainB);
    Damping.Load(r, VM::kWaveguideDamping);
    LastRead = r.Word(VM::kWaveguideState);
    AllpassOut = r.Word(VM::kWaveguideState + 1);
    LoopState = r.Word(VM::kWaveguideState + 2);
    Allpass = r.Word(VM::kWaveguideAllpass);
    for (int k = 0; k < N; ++k) {
      Write[k] = r.Record(k)[VM::kWaveguideWriteIndex].u & kLineMask;
      Delay[k] = r.Record(k)[VM::kWaveguideDelay].u;
    }
  }
  template <class R>
  void Store(const R& r) const {
    GainA.Store(r, VM::kWaveguideGainA);
    GainB.Store(r, VM::kWaveguideGainB);
    Damping.Store(r, VM::kWaveguideDamping);
    r.SetWord(VM::kWaveguideState, LastRead);
    r.SetWord(VM::kWaveguideState + 1, AllpassOut);
    r.SetWord(VM::kWaveguideState + 2, LoopState);
    for (int k = 0; k < N; ++k) r.Record(k)[VM::kWaveguideWriteIndex].u = Write[k];
  }

  template <class Port>
  KIVO_LANE_INLINE void Sample(Port& io, typename Port::Sel inA, typename Port::Sel inB) {
    const V gainA = GainA.Next();
    const V d = Damping.Next();
    const V gainB = GainB.Next();
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = Line[k][(Write[k] - Delay[k]) & kLineMask];
    const V r = V::Load(lane);
    const V a = LastRead;
    LastRead = r;
    const V y = a + (r - AllpassOut) * Allpass;
    AllpassOut = y;
    io.Set(VM::kWaveguideOut, y * (V::Set(1.0f) - d) + LoopState * d);
    LoopState = y;
    (io.In(inA) * gainA + io.In(inB) * gainB).Store(lane);
    for (int k = 0; k < N; ++k) {
      Line[k][Write[k]] = lane[k];
      Write[k] = (Write[k] + 1) & kLineMask;
    }
  }
};

// The waveshaper: the part's curve at the driven input, DC removed.
template <class V>
struct ShaperModule {
  Ramp<V> Drive;
  V Dc;

  template <class R>
  void Load(const R& r) {
    Drive.Load(r, VM::kShaperDrive);
    Dc = r.Word(VM::kShaperDcState);
  }
  template <class R>
  void Store(const R& r) const {
    Drive.Store(r, VM::kShaperDrive);
    r.SetWord(VM::kShaperDcState, Dc);
  }

  template <class Port>
  KIVO_LANE_INLINE void Sample(Port& io, typename Port::Sel in, const float* curve, float dcInput, float dcKeep) {
    const V x = io.In(in) * Drive.Next() * V::Set(2048.0f);
    const V y = ReadSegments(curve, ShapeIndex(x), x);
    Dc = V::Set(dcInput) * y + V::Set(dcKeep) * Dc;
    io.Set(VM::kShaperOut, y - Dc);
  }
};

// The voice's terrain filter (CTerrainFilter::Process): four resonators in
// parallel, summed in order, then four notches in series, DC removed. Load
// takes the sections' coefficients, ramps and states from the voices' filter
// objects; Store puts them back, so between blocks the objects hold
// everything (the control tick sets new targets there).
template <class V>
struct TerrainModule {
  static constexpr int N = V::kLanes;
  static constexpr int kSections = 8;
  struct Section {
    V A1, A2, B0, B1, B2, Gain;
    V StepA1, StepA2, StepB0, StepB1, StepB2, StepGain;
    V S1, S2;
  };
  Section Sections[kSections];
  V Dc;
  V RampLeft;  // samples left of the coefficient glide (a whole number)

  static V Gather(CTerrainFilter* const* filter, float CIIR2Order::*field, int section) {
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = filter[k]->Sections[section].*field;
    return V::Load(lane);
  }
  static void Scatter(CTerrainFilter* const* filter, float CIIR2Order::*field, int section, V value) {
    alignas(32) float lane[N];
    value.Store(lane);
    for (int k = 0; k < N; ++k) filter[k]->Sections[section].*field = lane[k];
  }
  // The filter objects' section fields and where a Section holds them; the
  // steps (6-11) are only read.
  static constexpr float CIIR2Order::*kFields[14] = {
      &CIIR2Order::A1,     &CIIR2Order::A2,     &CIIR2Order::B0,     &CIIR2Order::B1,     &CIIR2Order::B2,
      &CIIR2Order::Gain,   &CIIR2Order::StepA1, &CIIR2Order::StepA2, &CIIR2Order::StepB0, &CIIR2Order::StepB1,
      &CIIR2Order::StepB2, &CIIR2Order::StepGain, &CIIR2Order::S1,   &CIIR2Order::S2};
  static constexpr V Section::*kMembers[14] = {
      &Section::A1,     &Section::A2,     &Section::B0,     &Section::B1,     &Section::B2,
      &Section::Gain,   &Section::StepA1, &Section::StepA2, &Section::StepB0, &Section::StepB1,
      &Section::StepB2, &Section::StepGain, &Section::S1,   &Section::S2};

  void Load(CTerrainFilter* const* filter) {
    alignas(32) float dc[N], left[N];
    for (int j = 0; j < kSections; ++j)
      for (int f = 0; f < 14; ++f) Sections[j].*kMembers[f] = Gather(filter, kFields[f], j);
    for (int k = 0; k < N; ++k) {
      dc[k] = filter[k]->Dc;
      left[k] = static_cast<float>(filter[k]->RampLeft);
    }
    Dc = V::Load(dc);
    RampLeft = V::Load(left);
  }
  void Store(CTerrainFilter* const* filter) {
    alignas(32) float dc[N], left[N];
    for (int j = 0; j < kSections; ++j)
      for (int f = 0; f < 14; ++f)
        if (f < 6 || f >= 12) Scatter(filter, kFields[f], j, Sections[j].*kMembers[f]);
    Dc.Store(dc);
    RampLeft.Store(left);
    for (int k = 0; k < N; ++k) {
      filter[k]->Dc = dc[k];
      filter[k]->RampLeft = static_cast<int>(left[k]);
    }
  }

  // One sample through a section; states stay within +-40 (a NaN state
  // becomes -40).
  KIVO_LANE_INLINE static V Process(Section& s, V x) {
    const V tiny = V::Set(1e-7f), low = V::Set(-40.0f), high = V::Set(40.0f);
    const V u = x * s.Gain;
    const V y = s.B0 * u + s.S1;
    const V s1 = ((s.B1 * u - s.A1 * y) + s.S2) + tiny;
    const V s2 = (s.B2 * u - s.A2 * y) + tiny;
    s.S1 = MinOf(MaxOf(s1, low), high);
    s.S2 = MinOf(MaxOf(s2, low), high);
    return y;
  }

  KIVO_LANE_INLINE V Sample(V x) {
    const auto ramp = Less(V::Set(0.0f), RampLeft);
    if (Any(ramp)) {
      RampLeft = Select(ramp, RampLeft - V::Set(1.0f), RampLeft);
      for (Section& s : Sections) {
        s.A1 = Select(ramp, s.A1 + s.StepA1, s.A1);
        s.A2 = Select(ramp, s.A2 + s.StepA2, s.A2);
        s.B0 = Select(ramp, s.B0 + s.StepB0, s.B0);
        s.B1 = Select(ramp, s.B1 + s.StepB1, s.B1);
        s.B2 = Select(ramp, s.B2 + s.StepB2, s.B2);
        s.Gain = Select(ramp, s.Gain + s.StepGain, s.Gain);
      }
    }
    V y = Process(Sections[0], x);
    for (int j = 1; j < 4; ++j) y = y + Process(Sections[j], x);
    for (int j = 4; j < kSections; ++j) y = Process(Sections[j], y);
    const V yo = y + V::Set(1e-7f);
    Dc = Dc * V::Set(0.9995f) + yo * V::Set(0.0005f);
    return (Dc - yo) * V::Set(0.25f);
  }
};

// Saturated input, then two 2-pole stages (types below 6) or four 1-pole
// stages (types 6 and above), feedback into the next input and output level.
template <class V>
struct FilterModule {
  Ramp<V> Drive, Feedback, Level, Coef[6];  // B0 A1 A2 of stage 1, then stage 2
  V Z[4], FeedbackState;
  V Peak;  // largest squared input of this block
  V Out;
  int Index = 0;  // 0 for Filter 1, 1 for Filter 2
  struct Switches {
    int Type = 0;
    float N1 = 0.0f, N2 = 0.0f;  // the part's mid coefficients of the stages
    // Without resonance the coefficient stage still leaves a feedback of
    // about 1e-13 x 1024; below 1e-9 over the whole block it changes nothing
    // audible and is left out (see FeedbackAudible).
    bool FeedbackOn = true;
    // Stage 2 reads the stage-1 output: it takes it from the register.
    bool Stage2FromStage1 = true;
    bool Stage2AddOn = false;  // a signal is added after stage 2
  } C;

  static constexpr int kFilter2Offset = VM::kFilter2Feedback - VM::kFilter1Feedback;
  int Base() const { return Index == 0 ? 0 : kFilter2Offset; }
  int StateWord() const { return Index == 0 ? VM::kFilter1State : VM::kFilter2State; }
  static int Stage1Word(int index) { return (index == 0 ? VM::kFilter1State : VM::kFilter2State) + 4; }
  int Stage1Word() const { return Stage1Word(Index); }
  int OutWord() const { return Index == 0 ? VM::kFilter1Out : VM::kFilter2Out; }

  // Whether the feedback value and its step leave more than 1e-9 anywhere in
  // the block.
  static bool FeedbackAudible(float value, float step) {
    const float end = value + step * 32.0f;
    return !(__builtin_fabsf(value) < 1e-9f && __builtin_fabsf(end) < 1e-9f);
  }

  template <class R>
  void Load(const R& r, int index, const Switches& switches) {
    Index = index;
    C = switches;
    const int base = Base();
    Drive.Load(r, VM::kFilter1Drive + base);
    Feedback.Load(r, VM::kFilter1Feedback + base);
    Level.Load(r, VM::kFilter1Level + base);
    for (int c = 0; c < 6; ++c) Coef[c].Load(r, VM::kFilter1Coef + base + 2 * c);
    for (int z = 0; z < 4; ++z) Z[z] = r.Word(StateWord() + z);
    FeedbackState = r.Word(StateWord() + 5);
    Peak = V::Set(0.0f);
  }
  template <class R>
  void Store(const R& r) const {
    const int base = Base();
    Drive.Store(r, VM::kFilter1Drive + base);
    Feedback.Store(r, VM::kFilter1Feedback + base);
    Level.Store(r, VM::kFilter1Level + base);
    // The one-pole types leave A2 of both stages as it was.
    for (int c = 0; c < 6; ++c)
      if (!(C.Type >= 6 && (c == 2 || c == 5))) Coef[c].Store(r, VM::kFilter1Coef + base + 2 * c);
    for (int z = 0; z < 4; ++z) r.SetWord(StateWord() + z, Z[z]);
    r.SetWord(StateWord() + 5, FeedbackState);
  }

  // kFull = false: the caller knows that the type is below 6, stage 2 reads
  // the stage-1 output and no signal is added after stage 2.
  template <bool kFull, class Port>
  KIVO_LANE_INLINE V Sample(Port& io, V in, const float* saturation, const SegmentRun& straight,
                            typename Port::Sel stage2In, typename Port::Sel stage2Add) {
    V x = in * Drive.Value;
    if (C.FeedbackOn) x = x + FeedbackState;
    Peak = MaxOf(x * x, Peak);
    const auto entry = ShapeIndex(x);
    Drive.Next();
    Feedback.Next();
    Level.Next();
    const V b0 = Coef[0].Next(), a1 = Coef[1].Next(), a2 = Coef[2].Next();
    const V b0b = Coef[3].Next(), a1b = Coef[4].Next(), a2b = Coef[5].Next();
    const V sat = ReadShape(saturation, straight, entry, x);
    V y;
    if (!kFull || C.Type < 6) {
      io.Set(VM::kFilterInputSaturated, sat);
      // The sums are grouped so that the terms of the previous states are
      // ready before the new input arrives (the input is on the feedback path).
      const V z1 = Z[0], z2 = Z[1];
      const V w = sat * b0 + (z2 * a2 + z1 * a1);
      const V out1 = w + ((V::Set(kAntiDenormal) + z2) + V::Set(C.N1) * z1);
      io.Set(Stage1Word(), out1);
      Z[1] = z1;
      Z[0] = w;
      const V in2 = !kFull || C.Stage2FromStage1 ? out1 : io.In(stage2In);
      const V z3 = Z[2], z4 = Z[3];
      const V w2 = in2 * b0b + (z4 * a2b + z3 * a1b);
      const V out2 = w2 + ((V::Set(kAntiDenormal) + z4) + V::Set(C.N2) * z3);
      Z[3] = z3;
      Z[2] = w2;
      y = kFull && C.Stage2AddOn ? out2 + io.In(stage2Add) : out2;
    } else {
      const V y1 = sat * b0 + Z[0] * a1;
      const V y2 = y1 + Z[1] * a1;
      const V y3 = y2 + Z[2] * a1b;
      const V y4 = y3 + Z[3] * b0b;
      Z[0] = y1;
      Z[1] = y2;
      Z[2] = y3;
      Z[3] = y4;
      y = y4;
    }
    FeedbackState = y * Feedback.Value;
    Out = y * Level.Value;
    io.Set(OutWord(), Out);
    return Out;
  }
};

// Three two-pole resonators, in parallel (summed) or in series, mixed with
// the dry input by `FormantMix`.
template <class V>
struct FormantModule {
  Ramp<V> Gain[3], C1[3], C2[3], Mix;
  V Y1[3], Y2[3], X1[3], X2[3];
  bool Serial = false;

  // Record positions of the histories: Y1/Y2 of A, B, C at 133-138; X1/X2 of
  // A at 139/140, B at 141/142, C at 143/145 (word 144 is not used).
  static constexpr int kY1[3] = {0, 2, 4};
  static constexpr int kX1[3] = {6, 8, 10};
  static constexpr int kX2[3] = {7, 9, 12};

  template <class R>
  void Load(const R& r) {
    for (int k = 0; k < 3; ++k) {
      Gain[k].Load(r, VM::kFormantGainA + 6 * k);
      C1[k].Load(r, VM::kFormantGainA + 6 * k + 2);
      C2[k].Load(r, VM::kFormantGainA + 6 * k + 4);
      Y1[k] = r.Word(VM::kFormantState + kY1[k]);
      Y2[k] = r.Word(VM::kFormantState + kY1[k] + 1);
      X1[k] = r.Word(VM::kFormantState + kX1[k]);
      X2[k] = r.Word(VM::kFormantState + kX2[k]);
    }
    Mix.Load(r, VM::kFormantMix);
  }
  template <class R>
  void Store(const R& r) const {
    for (int k = 0; k < 3; ++k) {
      Gain[k].Store(r, VM::kFormantGainA + 6 * k);
      C1[k].Store(r, VM::kFormantGainA + 6 * k + 2);
      C2[k].Store(r, VM::kFormantGainA + 6 * k + 4);
      r.SetWord(VM::kFormantState + kY1[k], Y1[k]);
      r.SetWord(VM::kFormantState + kY1[k] + 1, Y2[k]);
      r.SetWord(VM::kFormantState + kX1[k], X1[k]);
      r.SetWord(VM::kFormantState + kX2[k], X2[k]);
    }
    Mix.Store(r, VM::kFormantMix);
  }

  // For the lane loop: whether all ten ramps hold still in this block (the
  // song's formant voices nearly always do). Then Sample<true> reads their
  // values without the adds, and the products of ramps alone once.
  bool Steady = false;
  V Dry, GainC2[3];  // 1 - mix, and g * c2 of the serial form, when steady
  void CheckSteady() {
    Steady = Mix.Steady();
    for (int k = 0; k < 3; ++k) Steady = Steady && Gain[k].Steady() && C1[k].Steady() && C2[k].Steady();
    if (!Steady) return;
    Dry = V::Set(1.0f) - Mix.Value;
    for (int k = 0; k < 3; ++k) GainC2[k] = Gain[k].Value * C2[k].Value;
  }

  template <bool kSteady = false, class Port>
  KIVO_LANE_INLINE void Sample(Port& io, typename Port::Sel in) {
    V g[3], c1[3], c2[3];
    for (int k = 0; k < 3; ++k) {
      g[k] = kSteady ? Gain[k].Value : Gain[k].Next();
      c1[k] = kSteady ? C1[k].Value : C1[k].Next();
      c2[k] = kSteady ? C2[k].Value : C2[k].Next();
    }
    const V x = io.In(in);
    const V mix = kSteady ? Mix.Value : Mix.Next();
    V u;
    if (!Serial) {
      u = V::Set(0.0f);
      for (int k = 0; k < 3; ++k) {
        const V gx = g[k] * x;
        const V out = ((gx - X2[k]) + c1[k] * Y1[k]) - c2[k] * Y2[k];
        Y2[k] = Y1[k];
        Y1[k] = out;
        X2[k] = X1[k];
        X1[k] = gx;
        u = u + out;
      }
    } else {
      u = x;
      for (int k = 0; k < 3; ++k) {
        const V gc2 = kSteady ? GainC2[k] : g[k] * c2[k];
        const V out = (((g[k] * u + X2[k]) - c2[k] * X1[k]) + gc2 * Y1[k]) - c1[k] * Y2[k];
        Y2[k] = Y1[k];
        Y1[k] = out;
        X2[k] = X1[k];
        X1[k] = g[k] * u;
        u = out;
      }
    }
    io.Set(VM::kFormantOut, u * mix + x * (kSteady ? Dry : V::Set(1.0f) - mix));
  }
};

// Amplifier: DC-free input (written back into the selected word), crossfade
// of its two DC-free inputs, overdrive, bit reduction, level and pan.
template <class V>
struct AmpModule {
  Ramp<V> Crossfade, Drive, Level, Pan;
  V Dc, DcB;  // DC estimates of inputs A and B
  // Stays 0 while the input of bit reduction is finite. Otherwise a
  // non-finite input reaches the output frames, which the caller checks once
  // per block.
  V Guard;
  bool Crossfading = false;  // the crossfade is or becomes non-zero in this block
  bool Overdrive = false, Direct = false;
  uint32_t BitMask = 0;

  // Whether a crossfade value and its step make the crossfade sound.
  static bool CrossfadeAudible(float value, float step) { return value != 0.0f || step != 0.0f; }

  template <class R>
  void Load(const R& r) {
    Crossfade.Load(r, VM::kAmpCrossfade);
    Drive.Load(r, VM::kAmpDrive);
    Level.Load(r, VM::kAmpLevel);
    Pan.Load(r, VM::kAmpPan);
    Dc = r.Word(VM::kAmpDcState);
    DcB = r.Word(VM::kAmpDcStateB);
    Guard = V::Set(0.0f);
  }
  template <class R>
  void Store(const R& r) const {
    Crossfade.Store(r, VM::kAmpCrossfade);
    Drive.Store(r, VM::kAmpDrive);
    Level.Store(r, VM::kAmpLevel);
    Pan.Store(r, VM::kAmpPan);
    r.SetWord(VM::kAmpDcState, Dc);
    r.SetWord(VM::kAmpDcStateB, DcB);
  }

  // in = what input A names; returns the level of this sample.
  // kExtras = false: the caller knows that crossfade, overdrive, bit
  // reduction and the direct outputs are all off.
  template <bool kExtras, class Port>
  KIVO_LANE_INLINE V Sample(Port& io, V in, V dither, float dcInput, float dcKeep, const float* softClip,
                            typename Port::Target inA, typename Port::Sel inB, typename Port::Sel directLeft,
                            typename Port::Sel directRight, V& left, V& right) {
    const V one = V::Set(1.0f), zero = V::Set(0.0f);
    const V a = in + dither;
    Dc = V::Set(dcInput) * a + V::Set(dcKeep) * Dc;
    const V clean = a - Dc;
    io.Put(inA, clean);
    V x = clean;
    if (kExtras && Crossfading) {
      // Input B loses its DC too (its word stays as it is): a crossfade
      // must not carry a filter's DC to the output, where the level would
      // hold it at full scale.
      const V cf = Crossfade.Next();
      const V b = io.In(inB);
      DcB = V::Set(dcInput) * b + V::Set(dcKeep) * DcB;
      x = cf * (b - DcB) + (one - cf) * clean;
    }
    V y = x;
    if (kExtras && Overdrive) {
      const V t = x * Drive.Next();
      const V tc = Select(Less(t, V::Set(-8192.0f)), V::Set(-8192.0f),
                          Select(Greater(t, V::Set(8192.0f)), V::Set(8192.0f), t));
      // NaN converts to INT32_MIN: a negative entry.
      const auto entry = RoundToInt(tc) + V::Int::Set(2048);
      const V e = ToFloat(entry);
      const auto high = GreaterEqual(e, V::Set(4096.0f)), low = Less(e, V::Set(0.0f));
      const auto safe = RoundToInt(MinOf(MaxOf(e, zero), V::Set(4095.0f)));
      const V shaped = ReadSegments(softClip, safe, t);
      const V clip = t * V::Set(kAntiDenormal);
      y = Select(high, clip + one, Select(low, clip - one, shaped));
    }
    if (kExtras && BitMask) {
      // Bit reduction turns a NaN into a number: watch its input here.
      Guard = Guard + x * zero;
      // The mask quantises the magnitude and the sign is put back, so that
      // the steps lie symmetrically around zero: a value within one step of
      // zero gives 0. (Masking the signed value would truncate towards minus
      // infinity: a decayed signal a hair below zero would hold a whole
      // negative step, a DC of up to full scale after the level.) A value of
      // zero or above takes the same steps either way.
      const auto negative = Less(y, zero);
      const V magnitude = Select(negative, zero - y, y);
      // |y| x 65536 + 1 is clamped into the int32 range before it is converted.
      V v = magnitude * V::Set(65536.0f) + one;
      v = Select(Less(v, V::Set(-2147483520.0f)), V::Set(-2147483520.0f),
                 Select(Greater(v, V::Set(2147483520.0f)), V::Set(2147483520.0f), v));
      const V q = ToFloat(RoundToInt(v) & V::Int::Set(BitMask));
      y = (Select(negative, zero - q, q) + V::Set(kAntiDenormal)) * V::Set(1.52587890625e-05f);
    }
    const V level = Level.Next();
    const V pan = Pan.Next();
    const V z = y * level;
    left = z * pan;
    right = z * (one - pan);
    if (kExtras && Direct) {
      left = left + io.In(directLeft) * level;
      right = right + io.In(directRight) * level;
    }
    return level;
  }
};

}  // namespace
}  // namespace VoiceLanes
