// The per-sample loop of a group of voices side by side, written once over a
// lane type (voice_lanes.h). The arithmetic is the scalar loop's
// (voice_sources.h, voice_processing.h), step for step and in the same
// order, one voice per lane: the scalar loop stays the reference, and a test
// compares the two bit for bit.
//
// The words the modules write per sample and the selectors read live in a
// lane bank for the block (Bank[word], one lane per voice), so that a
// selector reads exactly what the scalar loop would find in the record at
// that moment. Module states are loaded into lane locals at the start of the
// block and stored back into the records at its end.
#pragma once

#include "engine/dsp_constants.h"
#include "engine/lane_group.h"
#include "engine/voice_lanes.h"
#include "engine/voice_signal_record.h"

namespace VoiceLanes {
namespace {

namespace VS = VoiceSignal;

constexpr uint32_t kPhaseMask25 = (1u << 25) - 1;

template <class V>
struct LaneLoop {
  using I = typename V::Int;
  static constexpr int N = V::kLanes;

  LaneGroup& G;
  // The lane bank: only the group's listed words are used.
  V Bank[kVoiceSignalWords];

  explicit LaneLoop(LaneGroup& g) : G(g) {}

  // A word of every lane's record, and back.
  V Gather(int word) const {
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = G.S[k][word].f;
    return V::Load(lane);
  }
  void Scatter(int word, V value) const {
    alignas(32) float lane[N];
    value.Store(lane);
    for (int k = 0; k < N; ++k) G.S[k][word].f = lane[k];
  }
  I GatherInt(int word) const { return Bits(Gather(word)); }
  void ScatterInt(int word, I value) const { Scatter(word, FromBits(value)); }

  // A value and its per-sample step (the scalar Ramp / IntRamp).
  struct Ramp {
    V Value, Step;
    KIVO_LANE_INLINE V Next() { return Value = Value + Step; }
  };
  struct IntRamp {
    I Value, Step;
    KIVO_LANE_INLINE I Next() { return Value = Value + Step; }
  };
  Ramp LoadRamp(int word) const { return {Gather(word), Gather(word + 1)}; }
  IntRamp LoadIntRamp(int word) const { return {GatherInt(word), GatherInt(word + 1)}; }

  // Oscillator table read at a 25-bit phase: entry phase >> 16, x the phase.
  using Tables = decltype(MakeTables(nullptr, static_cast<V*>(nullptr)));
  KIVO_LANE_INLINE static V ReadPhase(const Tables& table, I phase) {
    return ReadSegments(table, phase >> 16, ToFloat(phase));
  }
  // Entry of a 4096-segment shape table: round(x) + 2048 clamped to
  // 0..4095. Clamping x to -2048..2047 first gives the same entry for every
  // input (NaN reads -2048, entry 0) and keeps the conversion in range.
  KIVO_LANE_INLINE static I ShapeIndex(V x) {
    V clamped = MinOf(MaxOf(x, V::Set(-2048.0f)), V::Set(2047.0f));
    return RoundToInt(clamped) + I::Set(2048);
  }

  // ---- Osc1 (no unison), with pulse mode; its cycle end resets the sync
  // targets ----
  struct Osc1 {
    IntRamp Inc, Pulse;
    I Phase;
  };
  // ---- Osc2 (with pulse mode) and Osc3: phase modulation offsets the read;
  // the phase stays in the bank, where Osc1's hard sync writes it ----
  struct FmOsc {
    IntRamp Inc, Pulse;
    Ramp Depth;
  };
  struct Mixer {
    Ramp Gain[5];
    V Coef, State;
  };
  struct Filter {
    Ramp Drive, Feedback, Level, Coef[6];  // B0 A1 A2 of stage 1, then stage 2
    V Z[4], FeedbackState, Peak;
  };
  struct Amp {
    Ramp Crossfade, Drive, Level, Pan;
    V Dc, DcB, Guard;
  };
  // The waveguide's line positions stay per lane: each voice has its own line.
  struct Waveguide {
    Ramp GainA, GainB, Damping;
    V LastRead, AllpassOut, LoopState, Allpass;
    alignas(32) uint32_t Write[N], Delay[N];
  };
  // The spectrum oscillator's six layers, each across the lanes.
  struct Spectrum {
    Ramp Morph;
    IntRamp Inc[6];
    I Phase[6];
    V Position[6], Speed[6], Acceleration[6];
  };
  // Three resonators, each across the lanes.
  struct Formant {
    Ramp Gain[3], C1[3], C2[3], Mix;
    V Y1[3], Y2[3], X1[3], X2[3];
  };
  // Record positions of the formant histories (see FormantModule).
  static constexpr int kFormantY1[3] = {0, 2, 4};
  static constexpr int kFormantX1[3] = {6, 8, 10};
  static constexpr int kFormantX2[3] = {7, 9, 12};

  void LoadWaveguide(Waveguide& m) const {
    m.GainA = LoadRamp(VS::kWaveguideGainA);
    m.GainB = LoadRamp(VS::kWaveguideGainB);
    m.Damping = LoadRamp(VS::kWaveguideDamping);
    m.LastRead = Gather(VS::kWaveguideState);
    m.AllpassOut = Gather(VS::kWaveguideState + 1);
    m.LoopState = Gather(VS::kWaveguideState + 2);
    m.Allpass = Gather(VS::kWaveguideAllpass);
    for (int k = 0; k < N; ++k) {
      m.Write[k] = G.S[k][VS::kWaveguideWriteIndex].u & (kWaveguideLineLength - 1);
      m.Delay[k] = G.S[k][VS::kWaveguideDelay].u;
    }
  }
  void StoreWaveguide(const Waveguide& m) const {
    Scatter(VS::kWaveguideGainA, m.GainA.Value);
    Scatter(VS::kWaveguideGainB, m.GainB.Value);
    Scatter(VS::kWaveguideDamping, m.Damping.Value);
    Scatter(VS::kWaveguideState, m.LastRead);
    Scatter(VS::kWaveguideState + 1, m.AllpassOut);
    Scatter(VS::kWaveguideState + 2, m.LoopState);
    for (int k = 0; k < N; ++k) G.S[k][VS::kWaveguideWriteIndex].u = m.Write[k];
  }
  static int LayerWord(int layer, int word) { return VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords + word; }
  void LoadSpectrum(Spectrum& m) const {
    m.Morph = LoadRamp(VS::kSpectrumMorph);
    for (int l = 0; l < 6; ++l) {
      m.Inc[l] = LoadIntRamp(LayerWord(l, VS::kLayerIncrement));
      m.Phase[l] = GatherInt(LayerWord(l, VS::kLayerPhase));
      m.Position[l] = Gather(LayerWord(l, VS::kLayerPosition));
      m.Speed[l] = Gather(LayerWord(l, VS::kLayerSpeed));
      m.Acceleration[l] = Gather(LayerWord(l, VS::kLayerAcceleration));
    }
  }
  void StoreSpectrum(const Spectrum& m) const {
    Scatter(VS::kSpectrumMorph, m.Morph.Value);
    for (int l = 0; l < 6; ++l) {
      ScatterInt(LayerWord(l, VS::kLayerIncrement), m.Inc[l].Value);
      ScatterInt(LayerWord(l, VS::kLayerPhase), m.Phase[l]);
      Scatter(LayerWord(l, VS::kLayerPosition), m.Position[l]);
      Scatter(LayerWord(l, VS::kLayerSpeed), m.Speed[l]);
    }
  }
  // One sample of the spectrum oscillator: each layer crossfades its lower
  // and upper table (by its position) of the two sets (by the morph); layers
  // 1-3 and 4-6 sum into the two groups.
  KIVO_LANE_INLINE void SpectrumSample(const LaneConfig& C, Spectrum& m, const Tables (&tables)[4][6]) {
    static constexpr float kWeight[6] = {1.0f, 0.91f, 0.87f, 1.05f, 0.95f, 0.97f};
    const V morph = m.Morph.Next();
    const V rest = V::Set(1.0f) - morph;
    const I mask24 = I::Set((1u << 24) - 1);
    V value[6];
    for (int l = 0; l < 6; ++l) {
      m.Speed[l] = m.Speed[l] + m.Acceleration[l];
      m.Position[l] = m.Position[l] + m.Speed[l];
      m.Phase[l] = m.Phase[l] + m.Inc[l].Next();
      const I p = m.Phase[l] & mask24;
      const I entry = p >> 16;
      const V x = ToFloat(p);
      const V aHigh = ReadSegments(tables[0][l], entry, x), aLow = ReadSegments(tables[1][l], entry, x);
      const V bHigh = ReadSegments(tables[2][l], entry, x), bLow = ReadSegments(tables[3][l], entry, x);
      const V low = aLow * rest + bLow * morph;
      const V high = aHigh * rest + bHigh * morph;
      value[l] = low * (V::Set(1.0f) - m.Position[l]) + high * m.Position[l];
    }
    V groupA = value[0];
    V groupB = V::Set(kAntiDenormal);
    for (int l = 1; l < 6; ++l) {
      if (!((C.SpectrumMask >> l) & 1u)) continue;
      if (l < 3)
        groupA = (groupA + value[l]) * V::Set(kWeight[l]);
      else
        groupB = (groupB + value[l]) * V::Set(kWeight[l]);
    }
    Bank[VS::kSpectrumSums] = groupA;
    Bank[VS::kSpectrumSums + 1] = groupB;
    Bank[VS::kSpectrumOut] = (groupA + groupB) * V::Set(0.333f);
  }

  void LoadFormant(Formant& m) const {
    for (int r = 0; r < 3; ++r) {
      m.Gain[r] = LoadRamp(VS::kFormantGainA + 6 * r);
      m.C1[r] = LoadRamp(VS::kFormantGainA + 6 * r + 2);
      m.C2[r] = LoadRamp(VS::kFormantGainA + 6 * r + 4);
      m.Y1[r] = Gather(VS::kFormantState + kFormantY1[r]);
      m.Y2[r] = Gather(VS::kFormantState + kFormantY1[r] + 1);
      m.X1[r] = Gather(VS::kFormantState + kFormantX1[r]);
      m.X2[r] = Gather(VS::kFormantState + kFormantX2[r]);
    }
    m.Mix = LoadRamp(VS::kFormantMix);
  }
  void StoreFormant(const Formant& m) const {
    for (int r = 0; r < 3; ++r) {
      Scatter(VS::kFormantGainA + 6 * r, m.Gain[r].Value);
      Scatter(VS::kFormantGainA + 6 * r + 2, m.C1[r].Value);
      Scatter(VS::kFormantGainA + 6 * r + 4, m.C2[r].Value);
      Scatter(VS::kFormantState + kFormantY1[r], m.Y1[r]);
      Scatter(VS::kFormantState + kFormantY1[r] + 1, m.Y2[r]);
      Scatter(VS::kFormantState + kFormantX1[r], m.X1[r]);
      Scatter(VS::kFormantState + kFormantX2[r], m.X2[r]);
    }
    Scatter(VS::kFormantMix, m.Mix.Value);
  }

  // One sample of the waveguide: the line read D samples back through the
  // allpass and the loop filter; the inputs go into the line.
  KIVO_LANE_INLINE void WaveguideSample(const LaneConfig& C, Waveguide& m) {
    constexpr uint32_t kLineMask = kWaveguideLineLength - 1;
    V gainA = m.GainA.Next();
    V d = m.Damping.Next();
    V gainB = m.GainB.Next();
    alignas(32) float lane[N];
    for (int k = 0; k < N; ++k) lane[k] = G.WaveguideLine[k][(m.Write[k] - m.Delay[k]) & kLineMask];
    V r = V::Load(lane);
    V a = m.LastRead;
    m.LastRead = r;
    V y = a + (r - m.AllpassOut) * m.Allpass;
    m.AllpassOut = y;
    Bank[VS::kWaveguideOut] = y * (V::Set(1.0f) - d) + m.LoopState * d;
    m.LoopState = y;
    (Bank[C.WaveguideInA] * gainA + Bank[C.WaveguideInB] * gainB).Store(lane);
    for (int k = 0; k < N; ++k) {
      G.WaveguideLine[k][m.Write[k]] = lane[k];
      m.Write[k] = (m.Write[k] + 1) & kLineMask;
    }
  }

  // One sample of the formant filter: the resonators in parallel (summed) or
  // in series, mixed with the dry input.
  KIVO_LANE_INLINE void FormantSample(const LaneConfig& C, Formant& m) {
    V g[3], c1[3], c2[3];
    for (int r = 0; r < 3; ++r) {
      g[r] = m.Gain[r].Next();
      c1[r] = m.C1[r].Next();
      c2[r] = m.C2[r].Next();
    }
    const V x = Bank[C.FormantIn];
    const V mix = m.Mix.Next();
    V u;
    if (!C.SerialFormant) {
      u = V::Set(0.0f);
      for (int r = 0; r < 3; ++r) {
        const V gx = g[r] * x;
        const V out = ((gx - m.X2[r]) + c1[r] * m.Y1[r]) - c2[r] * m.Y2[r];
        m.Y2[r] = m.Y1[r];
        m.Y1[r] = out;
        m.X2[r] = m.X1[r];
        m.X1[r] = gx;
        u = u + out;
      }
    } else {
      u = x;
      for (int r = 0; r < 3; ++r) {
        const V out = (((g[r] * u + m.X2[r]) - c2[r] * m.X1[r]) + g[r] * c2[r] * m.Y1[r]) - c1[r] * m.Y2[r];
        m.Y2[r] = m.Y1[r];
        m.Y1[r] = out;
        m.X2[r] = m.X1[r];
        m.X1[r] = g[r] * u;
        u = out;
      }
    }
    Bank[VS::kFormantOut] = u * mix + x * (V::Set(1.0f) - mix);
  }

  static int FilterBase(int f) { return f == 0 ? 0 : VS::kFilter2Feedback - VS::kFilter1Feedback; }
  static int FilterState(int f) { return f == 0 ? VS::kFilter1State : VS::kFilter2State; }

  void LoadFilter(Filter& m, int f) const {
    const int base = FilterBase(f);
    m.Drive = LoadRamp(VS::kFilter1Drive + base);
    m.Feedback = LoadRamp(VS::kFilter1Feedback + base);
    m.Level = LoadRamp(VS::kFilter1Level + base);
    for (int c = 0; c < 6; ++c) m.Coef[c] = LoadRamp(VS::kFilter1Coef + base + 2 * c);
    for (int z = 0; z < 4; ++z) m.Z[z] = Gather(FilterState(f) + z);
    m.FeedbackState = Gather(FilterState(f) + 5);
    m.Peak = V::Set(0.0f);
  }
  void StoreFilter(const Filter& m, int f) const {
    const int base = FilterBase(f);
    Scatter(VS::kFilter1Drive + base, m.Drive.Value);
    Scatter(VS::kFilter1Feedback + base, m.Feedback.Value);
    Scatter(VS::kFilter1Level + base, m.Level.Value);
    // The one-pole types leave A2 of both stages as it was.
    const bool onePole = G.FilterType[f] >= 6;
    for (int c = 0; c < 6; ++c)
      if (!(onePole && (c == 2 || c == 5))) Scatter(VS::kFilter1Coef + base + 2 * c, m.Coef[c].Value);
    for (int z = 0; z < 4; ++z) Scatter(FilterState(f) + z, m.Z[z]);
    Scatter(FilterState(f) + 5, m.FeedbackState);
  }

  // One sample of a filter; returns its output.
  KIVO_LANE_INLINE V FilterSample(const LaneConfig& C, Filter& m, int f) {
    const int stage1Word = FilterState(f) + 4;
    V x = Bank[C.FilterIn[f]] * m.Drive.Value;
    if (C.FeedbackOn[f]) x = x + m.FeedbackState;
    m.Peak = MaxOf(x * x, m.Peak);
    I entry = ShapeIndex(x);
    m.Drive.Next();
    m.Feedback.Next();
    m.Level.Next();
    V b0 = m.Coef[0].Next(), a1 = m.Coef[1].Next(), a2 = m.Coef[2].Next();
    V b0b = m.Coef[3].Next(), a1b = m.Coef[4].Next(), a2b = m.Coef[5].Next();
    V sat = ReadSegments(C.Saturation, entry, x);
    V y;
    if (C.FilterType[f] < 6) {
      Bank[VS::kFilterInputSaturated] = sat;
      V z1 = m.Z[0], z2 = m.Z[1];
      V w = sat * b0 + (z2 * a2 + z1 * a1);
      V out1 = w + ((V::Set(kAntiDenormal) + z2) + V::Set(C.FilterN1[f]) * z1);
      Bank[stage1Word] = out1;
      m.Z[1] = z1;
      m.Z[0] = w;
      V in2 = Bank[C.FilterStage2In[f]];
      V z3 = m.Z[2], z4 = m.Z[3];
      V w2 = in2 * b0b + (z4 * a2b + z3 * a1b);
      V out2 = w2 + ((V::Set(kAntiDenormal) + z4) + V::Set(C.FilterN2[f]) * z3);
      m.Z[3] = z3;
      m.Z[2] = w2;
      y = C.FilterStage2AddOn[f] ? out2 + Bank[C.FilterStage2Add[f]] : out2;
    } else {
      V y1 = sat * b0 + m.Z[0] * a1;
      V y2 = y1 + m.Z[1] * a1;
      V y3 = y2 + m.Z[2] * a1b;
      V y4 = y3 + m.Z[3] * b0b;
      m.Z[0] = y1;
      m.Z[1] = y2;
      m.Z[2] = y3;
      m.Z[3] = y4;
      y = y4;
    }
    m.FeedbackState = y * m.Feedback.Value;
    V out = y * m.Level.Value;
    Bank[f == 0 ? VS::kFilter1Out : VS::kFilter2Out] = out;
    return out;
  }

  void Run() {
    const int step = 1 << G.Shift;
    const I mask25 = I::Set(kPhaseMask25);
    const Tables table1 = MakeTables(G.OscTable[0], static_cast<V*>(nullptr));
    const Tables table2 = MakeTables(G.OscTable[1], static_cast<V*>(nullptr));
    const Tables table3 = MakeTables(G.OscTable[2], static_cast<V*>(nullptr));

    for (int w = 0; w < G.WordCount; ++w) Bank[G.Words[w]] = Gather(G.Words[w]);

    Osc1 osc1{};
    FmOsc osc2{}, osc3{};
    Mixer mixer{};
    Filter filter1{}, filter2{};
    Waveguide waveguide{};
    Formant formant{};
    Spectrum spectrum{};
    Tables spectrumTables[4][6];
    Amp amp{};
    I seed = I::Set(0);
    V pink[6];
    if (G.Osc1On) {
      osc1.Inc = LoadIntRamp(VS::kOsc1Increment);
      osc1.Pulse = LoadIntRamp(VS::kOsc1PulseOffset);
      osc1.Phase = GatherInt(VS::kOsc1Phase);
    }
    if (G.Osc2On) {
      osc2.Inc = LoadIntRamp(VS::kOsc2Increment);
      osc2.Depth = LoadRamp(VS::kOsc2FmDepth);
      osc2.Pulse = LoadIntRamp(VS::kOsc2PulseOffset);
    }
    if (G.Osc3On) {
      osc3.Inc = LoadIntRamp(VS::kOsc3Increment);
      osc3.Depth = LoadRamp(VS::kOsc3FmDepth);
    }
    {
      alignas(32) uint32_t s[N];
      alignas(32) float p[N];
      for (int k = 0; k < N; ++k) s[k] = *G.NoiseSeed[k];
      seed = Bits(V::Load(reinterpret_cast<const float*>(s)));
      for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < N; ++k) p[k] = *G.Pink[i][k];
        pink[i] = V::Load(p);
      }
    }
    if (G.MixerOn) {
      for (int i = 0; i < 5; ++i) mixer.Gain[i] = LoadRamp(VS::kMixerGain1 + 2 * i);
      mixer.Coef = Gather(VS::kMixerSmoothCoef);
      mixer.State = Gather(VS::kMixerSmoothState);
    }
    if (G.SpectrumOn) {
      LoadSpectrum(spectrum);
      for (int t = 0; t < 4; ++t)
        for (int l = 0; l < 6; ++l) spectrumTables[t][l] = MakeTables(G.SpectrumTable[t][l], static_cast<V*>(nullptr));
    }
    if (G.WaveguideOn) LoadWaveguide(waveguide);
    if (G.Filter1On) LoadFilter(filter1, 0);
    if (G.Filter2On) LoadFilter(filter2, 1);
    if (G.FormantOn) LoadFormant(formant);
    amp.Crossfade = LoadRamp(VS::kAmpCrossfade);
    amp.Drive = LoadRamp(VS::kAmpDrive);
    amp.Level = LoadRamp(VS::kAmpLevel);
    amp.Pan = LoadRamp(VS::kAmpPan);
    amp.Dc = Gather(VS::kAmpDcState);
    amp.DcB = Gather(VS::kAmpDcStateB);
    amp.Guard = V::Set(0.0f);
    V nonFinite = V::Set(0.0f);

    // The loop's own copy of the switches: the compiler keeps it apart from
    // the bank's stores.
    const LaneConfig C = G;
    const V one = V::Set(1.0f), zero = V::Set(0.0f);
    for (int i = 0, j = 0; i < kFramesPerBlock; i += step, ++j) {
      if (C.Osc1On) {
        I inc = osc1.Inc.Next();
        I now = (osc1.Phase + inc) & mask25;
        V wrapped = LessUnsigned(now, osc1.Phase);
        if (Any(wrapped)) {  // a cycle ended: hard sync
          Bank[C.Sync1] = Select(wrapped, FromBits(now), Bank[C.Sync1]);
          Bank[C.Sync2] = Select(wrapped, FromBits(now), Bank[C.Sync2]);
        }
        osc1.Phase = now;
        V y = ReadPhase(table1, now);
        if (C.Osc1Pulse) {
          y = ReadPhase(table1, (now + osc1.Pulse.Value) & mask25) - y;
          osc1.Pulse.Next();
        }
        Bank[VS::kOsc1Out] = y;
      }
      if (C.Osc2On) FmOscSample(osc2, VS::kOsc2Phase, VS::kOsc2Out, table2, C.Osc2Fm, C.Osc2Pulse, mask25);
      if (C.Osc3On) FmOscSample(osc3, VS::kOsc3Phase, VS::kOsc3Out, table3, C.Osc3Fm, false, mask25);
      if (C.SpectrumOn) SpectrumSample(C, spectrum, spectrumTables);
      if (C.RingOn) Bank[VS::kRingOut] = Bank[C.RingA] * Bank[C.RingB];
      Bank[VS::kVcaOut] = (Bank[C.VcaMod] + one) * Bank[C.VcaIn];

      // Noise: the white noise always, its dither and pink noise.
      seed = seed * I::Set(69069u);
      V white = ToFloat(seed) * V::Set(4.656612873e-10f);
      V dither = white * V::Set(4.656612873e-10f);
      Bank[VS::kWhiteNoiseOut] = white;
      Bank[VS::kDither] = dither;
      if (C.PinkOn) {
        static constexpr float kPole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
        static constexpr float kGain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
        V sum = zero;
        for (int k = 0; k < 6; ++k) {
          pink[k] = pink[k] * V::Set(kPole[k]) + white * V::Set(kGain[k]);
          sum = sum + pink[k];
        }
        Bank[VS::kPinkNoiseOut] = sum;
      }

      if (C.MixerOn) {
        V main, total;
        if (C.MixerPlain) {
          main = mixer.Gain[0].Next() * Bank[C.MixerIn[0]];
          Bank[VS::kMixerMainSum] = main;
          total = main;
        } else {
          main = C.MixerUsed[0] ? mixer.Gain[0].Next() * Bank[C.MixerIn[0]] : zero;
          if (C.MixerUsed[1]) main = main + mixer.Gain[1].Next() * Bank[C.MixerIn[1]];
          if (C.MixerUsed[2]) main = main + mixer.Gain[2].Next() * Bank[C.MixerIn[2]];
          Bank[VS::kMixerMainSum] = main;
          total = main;
          if (C.MixerAux) {
            V aux = C.MixerUsed[3] ? mixer.Gain[3].Next() * Bank[C.MixerIn[3]] : zero;
            if (C.MixerUsed[4]) aux = aux + mixer.Gain[4].Next() * Bank[C.MixerIn[4]];
            Bank[VS::kMixerAuxSum] = aux;
            total = total + aux;
          }
        }
        // Overload guard: a smoothed copy at magnitude 32 or more silences
        // the mixer until it falls back.
        mixer.State = total * (one - mixer.Coef) + mixer.State * mixer.Coef;
        Bank[VS::kMixerSmoothed] = mixer.State;
        Bank[VS::kMixerOut] = Select(GreaterEqual(mixer.State * mixer.State, V::Set(1024.0f)), zero, total);
      }
      if (C.WaveguideOn) WaveguideSample(C, waveguide);
      if (C.Filter1On) FilterSample(C, filter1, 0);
      if (C.Filter2On) FilterSample(C, filter2, 1);
      if (C.FormantOn) FormantSample(C, formant);

      // Amplifier.
      V a = Bank[C.AmpInA] + dither;
      amp.Dc = V::Set(C.DcInput) * a + V::Set(C.DcKeep) * amp.Dc;
      V clean = a - amp.Dc;
      Bank[C.AmpInA] = clean;
      V x = clean;
      if (C.Crossfading) {
        V cf = amp.Crossfade.Next();
        V inB = Bank[C.AmpInB];
        amp.DcB = V::Set(C.DcInput) * inB + V::Set(C.DcKeep) * amp.DcB;
        x = cf * (inB - amp.DcB) + (one - cf) * clean;
      }
      V y = x;
      if (C.Overdrive) {
        V t = x * amp.Drive.Next();
        V tc = Select(Less(t, V::Set(-8192.0f)), V::Set(-8192.0f),
                      Select(Greater(t, V::Set(8192.0f)), V::Set(8192.0f), t));
        // NaN converts to INT32_MIN: a negative entry.
        I entry = RoundToInt(tc) + I::Set(2048);
        V e = ToFloat(entry);
        V high = GreaterEqual(e, V::Set(4096.0f)), low = Less(e, V::Set(0.0f));
        I safe = RoundToInt(MinOf(MaxOf(e, V::Set(0.0f)), V::Set(4095.0f)));
        V shaped = ReadSegments(C.SoftClip, safe, t);
        V clip = t * V::Set(kAntiDenormal);
        y = Select(high, clip + one, Select(low, clip - one, shaped));
      }
      if (C.BitMask) {
        amp.Guard = amp.Guard + x * zero;
        V v = y * V::Set(65536.0f) + one;
        v = Select(Less(v, V::Set(-2147483520.0f)), V::Set(-2147483520.0f),
                   Select(Greater(v, V::Set(2147483520.0f)), V::Set(2147483520.0f), v));
        I q = RoundToInt(v) & I::Set(C.BitMask);
        y = (ToFloat(q) + V::Set(kAntiDenormal)) * V::Set(1.52587890625e-05f);
      }
      V level = amp.Level.Next();
      V pan = amp.Pan.Next();
      V z = y * level;
      V left = z * pan;
      V right = z * (one - pan);
      if (C.Direct) {
        left = left + Bank[C.DirectLeft] * level;
        right = right + Bank[C.DirectRight] * level;
      }
      // The scalar loop adds into a cleared block: 0 + value.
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
    // scalar loop writes them.
    for (int w = 0; w < G.WrittenCount; ++w) Scatter(G.Written[w], Bank[G.Written[w]]);
    if (G.Osc1On) {
      ScatterInt(VS::kOsc1Increment, osc1.Inc.Value);
      ScatterInt(VS::kOsc1PulseOffset, osc1.Pulse.Value);
      ScatterInt(VS::kOsc1Phase, osc1.Phase);
    }
    if (G.Osc2On) {
      ScatterInt(VS::kOsc2Increment, osc2.Inc.Value);
      Scatter(VS::kOsc2FmDepth, osc2.Depth.Value);
      ScatterInt(VS::kOsc2PulseOffset, osc2.Pulse.Value);
    }
    if (G.Osc3On) {
      ScatterInt(VS::kOsc3Increment, osc3.Inc.Value);
      Scatter(VS::kOsc3FmDepth, osc3.Depth.Value);
    }
    {
      alignas(32) uint32_t s[N];
      alignas(32) float p[N];
      FromBits(seed).Store(reinterpret_cast<float*>(s));
      for (int k = 0; k < N; ++k) *G.NoiseSeed[k] = s[k];
      for (int i = 0; i < 6; ++i) {
        pink[i].Store(p);
        for (int k = 0; k < N; ++k) *G.Pink[i][k] = p[k];
      }
    }
    if (G.MixerOn) {
      for (int i = 0; i < 5; ++i) Scatter(VS::kMixerGain1 + 2 * i, mixer.Gain[i].Value);
      Scatter(VS::kMixerSmoothState, mixer.State);
    }
    if (G.SpectrumOn) StoreSpectrum(spectrum);
    if (G.WaveguideOn) StoreWaveguide(waveguide);
    if (G.Filter1On) StoreFilter(filter1, 0);
    if (G.Filter2On) StoreFilter(filter2, 1);
    if (G.FormantOn) StoreFormant(formant);
    Scatter(VS::kAmpCrossfade, amp.Crossfade.Value);
    Scatter(VS::kAmpDrive, amp.Drive.Value);
    Scatter(VS::kAmpLevel, amp.Level.Value);
    Scatter(VS::kAmpPan, amp.Pan.Value);
    Scatter(VS::kAmpDcState, amp.Dc);
    Scatter(VS::kAmpDcStateB, amp.DcB);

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

  KIVO_LANE_INLINE void FmOscSample(FmOsc& m, int phaseWord, int outWord, const Tables& table, int fm,
                                    bool pulse, I mask25) {
    I phase = Bits(Bank[phaseWord]) + m.Inc.Next();
    Bank[phaseWord] = FromBits(phase);
    I pm = I::Set(0);
    if (fm >= 0) {
      pm = RoundToInt(Bank[fm] * m.Depth.Value);
      m.Depth.Next();
    }
    V y = ReadPhase(table, (phase + pm) & mask25);
    if (pulse) y = ReadPhase(table, (phase + m.Pulse.Next()) & mask25) - y;
    Bank[outWord] = y;
  }
};

template <class V>
void RunLaneLoop(LaneGroup& group) {
  LaneLoop<V> loop(group);
  loop.Run();
}

}  // namespace
}  // namespace VoiceLanes
