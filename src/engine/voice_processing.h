// The terrain filter of one voice, one rendered sample each (the one-voice
// loop runs it; every other module is in voice_modules.h).
#pragma once

#include <xmmintrin.h>

#include "engine/terrain_filter.h"
#include "engine/voice_block.h"

namespace VoiceRender {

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

}  // namespace VoiceRender
