// The processing half of a voice, one rendered sample each: waveguide,
// waveshaper, the two multimode filters, the formant filter and the amplifier,
// which adds the voice into its block output. Coefficients, drives and levels
// come with their per-sample steps from the control tick; like the sources,
// each module keeps its own words in locals for the block.
#pragma once

#include <xmmintrin.h>

#include <cmath>

#include "engine/terrain_filter.h"
#include "engine/voice_block.h"
#include "engine/voice_signal_record.h"

namespace VoiceRender {

namespace VP = VoiceSignal;

// The voice's terrain filter for one block: the same arithmetic as
// CTerrainFilter::Process, with the four parallel resonators run side by side
// in one SSE register set. Load takes the sections' coefficients, ramps and
// states; Store puts them back, so between blocks the filter object holds
// everything (the control tick sets new targets there).
struct TerrainModule {
  // Resonators 0-3, one lane each.
  __m128 A1 = _mm_setzero_ps(), A2 = _mm_setzero_ps(), B0 = _mm_setzero_ps(), B1 = _mm_setzero_ps(),
         B2 = _mm_setzero_ps(), Gain = _mm_setzero_ps();
  __m128 StepA1 = _mm_setzero_ps(), StepA2 = _mm_setzero_ps(), StepB0 = _mm_setzero_ps(),
         StepB1 = _mm_setzero_ps(), StepB2 = _mm_setzero_ps(), StepGain = _mm_setzero_ps();
  __m128 S1 = _mm_setzero_ps(), S2 = _mm_setzero_ps();
  // Notches 4-7: A1, A2, B0, B1, B2, gain, one notch per lane, so that the
  // ramps of all four advance together.
  alignas(16) float N[6][4] = {};
  alignas(16) float NStep[6][4] = {};
  float NS1[4] = {}, NS2[4] = {};
  float Dc = 0.0f;
  int RampLeft = 0;

  void Load(const CTerrainFilter& f) {
    const CIIR2Order* r = f.Sections;
    A1 = _mm_setr_ps(r[0].A1, r[1].A1, r[2].A1, r[3].A1);
    A2 = _mm_setr_ps(r[0].A2, r[1].A2, r[2].A2, r[3].A2);
    B0 = _mm_setr_ps(r[0].B0, r[1].B0, r[2].B0, r[3].B0);
    B1 = _mm_setr_ps(r[0].B1, r[1].B1, r[2].B1, r[3].B1);
    B2 = _mm_setr_ps(r[0].B2, r[1].B2, r[2].B2, r[3].B2);
    Gain = _mm_setr_ps(r[0].Gain, r[1].Gain, r[2].Gain, r[3].Gain);
    StepA1 = _mm_setr_ps(r[0].StepA1, r[1].StepA1, r[2].StepA1, r[3].StepA1);
    StepA2 = _mm_setr_ps(r[0].StepA2, r[1].StepA2, r[2].StepA2, r[3].StepA2);
    StepB0 = _mm_setr_ps(r[0].StepB0, r[1].StepB0, r[2].StepB0, r[3].StepB0);
    StepB1 = _mm_setr_ps(r[0].StepB1, r[1].StepB1, r[2].StepB1, r[3].StepB1);
    StepB2 = _mm_setr_ps(r[0].StepB2, r[1].StepB2, r[2].StepB2, r[3].StepB2);
    StepGain = _mm_setr_ps(r[0].StepGain, r[1].StepGain, r[2].StepGain, r[3].StepGain);
    S1 = _mm_setr_ps(r[0].S1, r[1].S1, r[2].S1, r[3].S1);
    S2 = _mm_setr_ps(r[0].S2, r[1].S2, r[2].S2, r[3].S2);
    for (int k = 0; k < 4; ++k) {
      const CIIR2Order& n = r[4 + k];
      const float c[6] = {n.A1, n.A2, n.B0, n.B1, n.B2, n.Gain};
      const float st[6] = {n.StepA1, n.StepA2, n.StepB0, n.StepB1, n.StepB2, n.StepGain};
      for (int j = 0; j < 6; ++j) {
        N[j][k] = c[j];
        NStep[j][k] = st[j];
      }
      NS1[k] = n.S1;
      NS2[k] = n.S2;
    }
    Dc = f.Dc;
    RampLeft = f.RampLeft;
  }

  void Store(CTerrainFilter& f) const {
    alignas(16) float v[14][4];
    const __m128 lanes[14] = {A1, A2, B0, B1, B2, Gain, StepA1, StepA2, StepB0, StepB1, StepB2, StepGain, S1, S2};
    for (int j = 0; j < 14; ++j) _mm_store_ps(v[j], lanes[j]);
    for (int k = 0; k < 4; ++k) {
      CIIR2Order& r = f.Sections[k];
      r.A1 = v[0][k];
      r.A2 = v[1][k];
      r.B0 = v[2][k];
      r.B1 = v[3][k];
      r.B2 = v[4][k];
      r.Gain = v[5][k];
      r.S1 = v[12][k];
      r.S2 = v[13][k];
      CIIR2Order& n = f.Sections[4 + k];
      n.A1 = N[0][k];
      n.A2 = N[1][k];
      n.B0 = N[2][k];
      n.B1 = N[3][k];
      n.B2 = N[4][k];
      n.Gain = N[5][k];
      n.S1 = NS1[k];
      n.S2 = NS2[k];
    }
    f.Dc = Dc;
    f.RampLeft = RampLeft;
  }

  KIVO_VOICE_INLINE float Sample(float x) {
    const bool ramp = RampLeft > 0;
    if (ramp) {
      --RampLeft;
      A1 = _mm_add_ps(A1, StepA1);
      A2 = _mm_add_ps(A2, StepA2);
      B0 = _mm_add_ps(B0, StepB0);
      B1 = _mm_add_ps(B1, StepB1);
      B2 = _mm_add_ps(B2, StepB2);
      Gain = _mm_add_ps(Gain, StepGain);
    }
    const __m128 tiny = _mm_set1_ps(1e-7f);
    const __m128 low = _mm_set1_ps(-40.0f), high = _mm_set1_ps(40.0f);
    __m128 u = _mm_mul_ps(_mm_set1_ps(x), Gain);
    __m128 y = _mm_add_ps(_mm_mul_ps(B0, u), S1);
    __m128 s1 = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(B1, u), _mm_mul_ps(A1, y)), S2), tiny);
    __m128 s2 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(B2, u), _mm_mul_ps(A2, y)), tiny);
    // max(s, -40) gives -40 for NaN, as the scalar clamp does.
    S1 = _mm_min_ps(_mm_max_ps(s1, low), high);
    S2 = _mm_min_ps(_mm_max_ps(s2, low), high);
    alignas(16) float lane[4];
    _mm_store_ps(lane, y);
    float v = lane[0] + lane[1] + lane[2] + lane[3];
    if (ramp)
      for (int j = 0; j < 6; ++j) _mm_store_ps(N[j], _mm_add_ps(_mm_load_ps(N[j]), _mm_load_ps(NStep[j])));
    for (int k = 0; k < 4; ++k) {
      float un = v * N[5][k];
      float yn = N[2][k] * un + NS1[k];
      float t1 = N[3][k] * un - N[0][k] * yn + NS2[k] + 1e-7f;
      float t2 = N[4][k] * un - N[1][k] * yn + 1e-7f;
      t1 = t1 > -40.0f ? t1 : -40.0f;
      t2 = t2 > -40.0f ? t2 : -40.0f;
      NS1[k] = t1 < 40.0f ? t1 : 40.0f;
      NS2[k] = t2 < 40.0f ? t2 : 40.0f;
      v = yn;
    }
    float yo = v + 1e-7f;
    Dc = Dc * 0.9995f + yo * 0.0005f;
    return (Dc - yo) * 0.25f;
  }
};

// Plucked-string style loop: a 2048-sample line read `WaveguideDelay` samples
// back through a fractional-delay allpass and a one-zero loop filter; what the
// two input selectors name is written back into the line.
struct WaveguideModule {
  Ramp GainA, GainB, Damping;
  float LastRead = 0.0f, AllpassOut = 0.0f, LoopState = 0.0f, Allpass = 0.0f;
  uint32_t Write = 0, Delay = 0;

  void Load(const EngineWord* s) {
    GainA.Load(s, VP::kWaveguideGainA);
    GainB.Load(s, VP::kWaveguideGainB);
    Damping.Load(s, VP::kWaveguideDamping);
    LastRead = s[VP::kWaveguideState].f;
    AllpassOut = s[VP::kWaveguideState + 1].f;
    LoopState = s[VP::kWaveguideState + 2].f;
    Write = s[VP::kWaveguideWriteIndex].u & 2047u;
    Delay = s[VP::kWaveguideDelay].u;
    Allpass = s[VP::kWaveguideAllpass].f;
  }
  void Store(EngineWord* s) const {
    GainA.Store(s, VP::kWaveguideGainA);
    GainB.Store(s, VP::kWaveguideGainB);
    Damping.Store(s, VP::kWaveguideDamping);
    s[VP::kWaveguideState].f = LastRead;
    s[VP::kWaveguideState + 1].f = AllpassOut;
    s[VP::kWaveguideState + 2].f = LoopState;
    s[VP::kWaveguideWriteIndex].u = Write;
  }

  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s) {
    float gainA = GainA.Next();
    float d = Damping.Next();
    float gainB = GainB.Next();
    float* line = b.WaveguideLine;
    float r = line[(Write - Delay) & 2047u];
    float a = LastRead;
    LastRead = r;
    float y = a + (r - AllpassOut) * Allpass;
    AllpassOut = y;
    float out = y * (1.0f - d) + LoopState * d;
    LoopState = y;
    s[VP::kWaveguideOut].f = out;
    line[Write] = *b.WaveguideInA * gainA + *b.WaveguideInB * gainB;
    Write = (Write + 1) & 2047u;
  }
};

struct ShaperModule {
  Ramp Drive;
  float Dc = 0.0f;

  void Load(const EngineWord* s) {
    Drive.Load(s, VP::kShaperDrive);
    Dc = s[VP::kShaperDcState].f;
  }
  void Store(EngineWord* s) const {
    Drive.Store(s, VP::kShaperDrive);
    s[VP::kShaperDcState].f = Dc;
  }

  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s) {
    float y = LookupShape(b.ShaperCurve, *b.ShaperIn * Drive.Next() * 2048.0f);
    Dc = b.DcInput * y + b.DcKeep * Dc;
    s[VP::kShaperOut].f = y - Dc;
  }
};

// Saturated input, then two 2-pole stages (types below 6) or four 1-pole
// stages (types 6 and above), feedback into the next input and output level.
// The ramped values advance four at a time: drive, feedback and level in one
// register, B0, A1, A2 of each stage in one register each (lane 3 unused).
struct FilterModule {
  __m128 Ctl = _mm_setzero_ps(), CtlStep = _mm_setzero_ps();
  __m128 Stage1 = _mm_setzero_ps(), Stage1Step = _mm_setzero_ps();
  __m128 Stage2 = _mm_setzero_ps(), Stage2Step = _mm_setzero_ps();
  float HeldA2[2] = {};  // the one-pole types leave A2 of both stages as they are
  float Z[4] = {};
  float FeedbackState = 0.0f;
  float Peak = 0.0f;  // largest squared input of this block
  bool FeedbackOn = true;
  // The input names a module output computed earlier in this sample, which
  // the caller passes from the register instead of the record.
  bool Forwarded = false;
  float Out = 0.0f;
  int Base = 0;   // 0 for Filter 1, the Filter 2 offset for Filter 2
  int Index = 0;
  int Stage1Word = 0, OutWord = 0;

  static constexpr int kFilter2Offset = VP::kFilter2Feedback - VP::kFilter1Feedback;

  KIVO_VOICE_INLINE static float Lane(__m128 v, int lane) {
    switch (lane) {
      case 0: return _mm_cvtss_f32(v);
      case 1: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
      default: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
    }
  }
  static __m128 Words(const EngineWord* s, int a, int b, int c) { return _mm_setr_ps(s[a].f, s[b].f, s[c].f, 0.0f); }
  static void StoreWords(EngineWord* s, __m128 v, int a, int b, int c) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    s[a].f = lanes[0];
    s[b].f = lanes[1];
    s[c].f = lanes[2];
  }

  void Load(const EngineWord* s, int index) {
    Index = index;
    Base = index == 0 ? 0 : kFilter2Offset;
    Stage1Word = (index == 0 ? VP::kFilter1State : VP::kFilter2State) + 4;
    OutWord = index == 0 ? VP::kFilter1Out : VP::kFilter2Out;
    const int drive = VP::kFilter1Drive + Base, feedback = VP::kFilter1Feedback + Base;
    const int level = VP::kFilter1Level + Base, coef = VP::kFilter1Coef + Base;
    Ctl = Words(s, drive, feedback, level);
    CtlStep = Words(s, drive + 1, feedback + 1, level + 1);
    Stage1 = Words(s, coef, coef + 2, coef + 4);
    Stage1Step = Words(s, coef + 1, coef + 3, coef + 5);
    Stage2 = Words(s, coef + 6, coef + 8, coef + 10);
    Stage2Step = Words(s, coef + 7, coef + 9, coef + 11);
    HeldA2[0] = s[coef + 4].f;
    HeldA2[1] = s[coef + 10].f;
    const EngineWord* st = s + (index == 0 ? VP::kFilter1State : VP::kFilter2State);
    for (int z = 0; z < 4; ++z) Z[z] = st[z].f;
    FeedbackState = st[5].f;
    Peak = 0.0f;
    // Without resonance the coefficient stage still leaves a feedback of
    // about 1e-13 x 1024. Below 1e-9 over the whole block it changes nothing
    // audible, and leaving it out frees the next input from waiting for this
    // output.
    float value = s[feedback].f, end = value + s[feedback + 1].f * 32.0f;
    FeedbackOn = !(std::fabs(value) < 1e-9f && std::fabs(end) < 1e-9f);
  }
  void Store(EngineWord* s, const VoiceBlock& b) const {
    const int drive = VP::kFilter1Drive + Base, feedback = VP::kFilter1Feedback + Base;
    const int level = VP::kFilter1Level + Base, coef = VP::kFilter1Coef + Base;
    StoreWords(s, Ctl, drive, feedback, level);
    StoreWords(s, Stage1, coef, coef + 2, coef + 4);
    StoreWords(s, Stage2, coef + 6, coef + 8, coef + 10);
    if (b.FilterType[Index] >= 6) {
      s[coef + 4].f = HeldA2[0];
      s[coef + 10].f = HeldA2[1];
    }
    EngineWord* st = s + (Index == 0 ? VP::kFilter1State : VP::kFilter2State);
    for (int z = 0; z < 4; ++z) st[z].f = Z[z];
    st[5].f = FeedbackState;
  }

  // kFull = false: the caller knows that the type is below 6, stage 2 reads
  // the stage-1 output and no signal is added after stage 2.
  template <bool kFull>
  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s, float forwarded) {
    const int i = Index;
    float x = (Forwarded ? forwarded : *b.FilterIn[i]) * Lane(Ctl, 0);
    if (FeedbackOn) x += FeedbackState;
    float xx = x * x;
    if (xx > Peak) Peak = xx;
    uint32_t entry = ShapeIndex(x);
    Ctl = _mm_add_ps(Ctl, CtlStep);
    Stage1 = _mm_add_ps(Stage1, Stage1Step);
    Stage2 = _mm_add_ps(Stage2, Stage2Step);
    float b0 = Lane(Stage1, 0), a1 = Lane(Stage1, 1), b0b = Lane(Stage2, 0), a1b = Lane(Stage2, 1);
    float sat = SegmentAt(b.Saturation, entry, x);
    float y;
    if (!kFull || b.FilterType[i] < 6) {
      s[VP::kFilterInputSaturated].f = sat;
      float a2 = Lane(Stage1, 2), a2b = Lane(Stage2, 2);
      // The sums are grouped so that the terms of the previous states are
      // ready before the new input arrives (the input is on the feedback path).
      float z1 = Z[0], z2 = Z[1];
      float w = sat * b0 + (z2 * a2 + z1 * a1);
      float out1 = w + (kAntiDenormal + z2 + b.FilterN1[i] * z1);
      s[Stage1Word].f = out1;
      Z[1] = z1;
      Z[0] = w;
      // Stage 2 usually reads the stage-1 output: take it from the register.
      float in2 = !kFull || b.FilterStage2In[i] == &s[Stage1Word].f ? out1 : *b.FilterStage2In[i];
      float z3 = Z[2], z4 = Z[3];
      float w2 = in2 * b0b + (z4 * a2b + z3 * a1b);
      float out2 = w2 + (kAntiDenormal + z4 + b.FilterN2[i] * z3);
      Z[3] = z3;
      Z[2] = w2;
      y = kFull && b.FilterStage2AddOn[i] ? out2 + *b.FilterStage2Add[i] : out2;
    } else {
      float y1 = sat * b0 + Z[0] * a1;
      float y2 = y1 + Z[1] * a1;
      float y3 = y2 + Z[2] * a1b;
      float y4 = y3 + Z[3] * b0b;
      Z[0] = y1;
      Z[1] = y2;
      Z[2] = y3;
      Z[3] = y4;
      y = y4;
    }
    FeedbackState = y * Lane(Ctl, 1);
    Out = y * Lane(Ctl, 2);
    s[OutWord].f = Out;
  }
};

// Three two-pole resonators, in parallel or in series, mixed with the dry
// input by `FormantMix`. The three resonators' gains, coefficients and
// histories sit in lanes 0-2 of SSE registers; in parallel they also run
// side by side.
struct FormantModule {
  __m128 G = _mm_setzero_ps(), C1 = _mm_setzero_ps(), C2 = _mm_setzero_ps();
  __m128 StepG = _mm_setzero_ps(), StepC1 = _mm_setzero_ps(), StepC2 = _mm_setzero_ps();
  alignas(16) float Y1[4] = {}, Y2[4] = {}, X1[4] = {}, X2[4] = {};
  Ramp Mix;

  // Record positions of the histories: Y1/Y2 of A, B, C at 133-138; X1/X2 of
  // A at 139/140, B at 141/142, C at 143/145 (word 144 is not used).
  static constexpr int kY1[3] = {0, 2, 4};
  static constexpr int kX1[3] = {6, 8, 10};
  static constexpr int kX2[3] = {7, 9, 12};

  // Words of resonators A, B, C for coefficient c (0 gain, 1 c1, 2 c2),
  // value (step 0) or step (step 1).
  static __m128 Words(const EngineWord* s, int c, int step) {
    const int w = VP::kFormantGainA + 2 * c + step;
    return _mm_setr_ps(s[w].f, s[w + 6].f, s[w + 12].f, 0.0f);
  }
  static void StoreWords(EngineWord* s, int c, __m128 v) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    const int w = VP::kFormantGainA + 2 * c;
    s[w].f = lanes[0];
    s[w + 6].f = lanes[1];
    s[w + 12].f = lanes[2];
  }

  void Load(const EngineWord* s) {
    G = Words(s, 0, 0);
    C1 = Words(s, 1, 0);
    C2 = Words(s, 2, 0);
    StepG = Words(s, 0, 1);
    StepC1 = Words(s, 1, 1);
    StepC2 = Words(s, 2, 1);
    Mix.Load(s, VP::kFormantMix);
    const EngineWord* st = s + VP::kFormantState;
    for (int r = 0; r < 3; ++r) {
      Y1[r] = st[kY1[r]].f;
      Y2[r] = st[kY1[r] + 1].f;
      X1[r] = st[kX1[r]].f;
      X2[r] = st[kX2[r]].f;
    }
  }
  void Store(EngineWord* s) const {
    StoreWords(s, 0, G);
    StoreWords(s, 1, C1);
    StoreWords(s, 2, C2);
    Mix.Store(s, VP::kFormantMix);
    EngineWord* st = s + VP::kFormantState;
    for (int r = 0; r < 3; ++r) {
      st[kY1[r]].f = Y1[r];
      st[kY1[r] + 1].f = Y2[r];
      st[kX1[r]].f = X1[r];
      st[kX2[r]].f = X2[r];
    }
  }

  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, EngineWord* s) {
    G = _mm_add_ps(G, StepG);
    C1 = _mm_add_ps(C1, StepC1);
    C2 = _mm_add_ps(C2, StepC2);
    float x = *b.FormantIn;
    float mix = Mix.Next();
    if (!b.SerialFormant) {
      const __m128 y1 = _mm_load_ps(Y1), y2 = _mm_load_ps(Y2), x1 = _mm_load_ps(X1), x2 = _mm_load_ps(X2);
      const __m128 gx = _mm_mul_ps(G, _mm_set1_ps(x));
      // gx - X2 + c1 x Y1 - c2 x Y2, left to right.
      const __m128 out =
          _mm_sub_ps(_mm_add_ps(_mm_sub_ps(gx, x2), _mm_mul_ps(C1, y1)), _mm_mul_ps(C2, y2));
      _mm_store_ps(Y2, y1);
      _mm_store_ps(Y1, out);
      _mm_store_ps(X2, x1);
      _mm_store_ps(X1, gx);
      float sum = 0.0f;
      for (int r = 0; r < 3; ++r) sum += Y1[r];
      s[VP::kFormantOut].f = sum * mix + x * (1.0f - mix);
      return;
    }
    alignas(16) float g[4], c1[4], c2[4];
    _mm_store_ps(g, G);
    _mm_store_ps(c1, C1);
    _mm_store_ps(c2, C2);
    float u = x;
    for (int r = 0; r < 3; ++r) {
      float out = g[r] * u + X2[r] - c2[r] * X1[r] + g[r] * c2[r] * Y1[r] - c1[r] * Y2[r];
      Y2[r] = Y1[r];
      Y1[r] = out;
      X2[r] = X1[r];
      X1[r] = g[r] * u;
      u = out;
    }
    s[VP::kFormantOut].f = u * mix + x * (1.0f - mix);
  }
};

// Amplifier: DC-free input (written back into the selected word), crossfade
// of its two DC-free inputs, overdrive, bit reduction, level and pan into the voice's
// block output, and the energy by which the voice is judged silent.
struct AmpModule {
  Ramp Crossfade, Drive, Level, Pan;
  float Dc = 0.0f;
  float DcB = 0.0f;
  float Energy = 0.0f;
  float Peak = 0.0f;
  // Stays 0 while the input of bit reduction is finite. Otherwise a
  // non-finite input reaches the output frames, which the caller checks once
  // per block.
  float Guard = 0.0f;
  bool Overdrive = false;
  bool Crossfading = false;  // the crossfade is or becomes non-zero in this block
  bool Forwarded = false;    // input A comes from the register (see FilterModule)

  void Load(const VoiceBlock& b, const EngineWord* s) {
    Crossfade.Load(s, VP::kAmpCrossfade);
    Crossfading = Crossfade.Value != 0.0f || Crossfade.Step != 0.0f;
    Drive.Load(s, VP::kAmpDrive);
    Level.Load(s, VP::kAmpLevel);
    Pan.Load(s, VP::kAmpPan);
    Dc = s[VP::kAmpDcState].f;
    DcB = s[VP::kAmpDcStateB].f;
    Energy = s[VP::kAmpEnergy].f;
    Peak = 0.0f;
    Guard = 0.0f;
    Overdrive = !(b.Mask & kModuleOverdrive);
  }
  void Store(EngineWord* s) const {
    Crossfade.Store(s, VP::kAmpCrossfade);
    Drive.Store(s, VP::kAmpDrive);
    Level.Store(s, VP::kAmpLevel);
    Pan.Store(s, VP::kAmpPan);
    s[VP::kAmpDcState].f = Dc;
    s[VP::kAmpDcStateB].f = DcB;
    s[VP::kAmpEnergy].f = Energy;
  }

  // kExtras = false: the caller knows that crossfade, overdrive, bit
  // reduction and the direct outputs are all off.
  template <bool kExtras>
  KIVO_VOICE_INLINE void Sample(const VoiceBlock& b, float dither, float* out, int frame, float forwarded) {
    float a = (Forwarded ? forwarded : *b.AmpInA) + dither;
    Dc = b.DcInput * a + b.DcKeep * Dc;
    float clean = a - Dc;
    *b.AmpInA = clean;
    float x = clean;
    if (kExtras && Crossfading) {
      // Input B loses its DC too (its word stays as it is): a crossfade
      // must not carry a filter's DC to the output, where the level would
      // hold it at full scale.
      float cf = Crossfade.Next();
      float inB = *b.AmpInB;
      DcB = b.DcInput * inB + b.DcKeep * DcB;
      x = cf * (inB - DcB) + (1.0f - cf) * clean;
    }
    float y = x;
    if (kExtras && Overdrive) {
      float t = x * Drive.Next();
      float tc = t < -8192.0f ? -8192.0f : (t > 8192.0f ? 8192.0f : t);
      int32_t i = RoundFast(tc) + 2048;  // NaN gives a negative index
      if (i >= 4096)
        y = t * kAntiDenormal + 1.0f;
      else if (i < 0)
        y = t * kAntiDenormal - 1.0f;
      else
        y = SegmentAt(b.SoftClip, static_cast<uint32_t>(i), t);
    }
    if (kExtras && b.BitMask) {
      // Bit reduction turns a NaN into a number: watch its input here.
      Guard += x * 0.0f;
      // y x 65536 + 1 is clamped into the int32 range before it is converted.
      float v = y * 65536.0f + 1.0f;
      v = v < -2147483520.0f ? -2147483520.0f : (v > 2147483520.0f ? 2147483520.0f : v);
      uint32_t q = static_cast<uint32_t>(RoundFast(v)) & b.BitMask;
      y = (static_cast<float>(static_cast<int32_t>(q)) + kAntiDenormal) * 1.52587890625e-05f;
    }
    float level = Level.Next();
    float pan = Pan.Next();
    float z = y * level;
    float* o = out + 2 * frame;
    float left = z * pan;
    float right = z * (1.0f - pan);
    if (kExtras && b.Direct) {
      left += *b.DirectLeft * level;
      right += *b.DirectRight * level;
    }
    o[0] += left;
    o[1] += right;
    const float* part = b.PartMix + 2 * frame;
    float e = (part[0] + o[0] + part[1] + o[1]) * level + dither;
    Energy = e * e;
    if (Energy > Peak) Peak = Energy;
  }
};

}  // namespace VoiceRender
