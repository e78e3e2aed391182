// The processing half of a voice, one rendered sample each: waveguide,
// waveshaper, the two multimode filters, the formant filter and the amplifier,
// which adds the voice into its block output. Coefficients, drives and levels
// come with their per-sample steps from the control tick.
#pragma once

#include "engine/voice_block.h"
#include "engine/voice_signal_record.h"

namespace VoiceRender {

namespace VP = VoiceSignal;

// Plucked-string style loop: a 2048-sample line read `WaveguideDelay` samples
// back through a fractional-delay allpass and a one-zero loop filter; what the
// two input selectors name is written back into the line.
inline void RenderWaveguide(VoiceBlock& b) {
  EngineWord* s = b.S;
  s[VP::kWaveguideGainA].f += s[VP::kWaveguideGainA + 1].f;
  s[VP::kWaveguideDamping].f += s[VP::kWaveguideDamping + 1].f;
  s[VP::kWaveguideGainB].f += s[VP::kWaveguideGainB + 1].f;
  EngineWord* st = s + VP::kWaveguideState;  // last read, allpass out, loop state, write index
  uint32_t w = st[3].u & 2047u;
  float r = b.WaveguideLine[(w - s[VP::kWaveguideDelay].u) & 2047u];
  float a = st[0].f;
  st[0].f = r;
  float y = a + (r - st[1].f) * s[VP::kWaveguideAllpass].f;
  st[1].f = y;
  float d = s[VP::kWaveguideDamping].f;
  float out = y * (1.0f - d) + st[2].f * d;
  st[2].f = y;
  s[VP::kWaveguideOut].f = out;
  b.WaveguideLine[w] = *b.WaveguideInA * s[VP::kWaveguideGainA].f + *b.WaveguideInB * s[VP::kWaveguideGainB].f;
  st[3].u = (w + 1) & 2047u;
}

inline void RenderShaper(VoiceBlock& b) {
  EngineWord* s = b.S;
  s[VP::kShaperDrive].f += s[VP::kShaperDrive + 1].f;
  float y = LookupShape(b.ShaperCurve, *b.ShaperIn * s[VP::kShaperDrive].f * 2048.0f);
  float dc = b.DcInput * y + b.DcKeep * s[VP::kShaperDcState].f;
  s[VP::kShaperDcState].f = dc;
  s[VP::kShaperOut].f = y - dc;
}

// Saturated input, then two 2-pole stages (types below 6) or four 1-pole
// stages (types 6 and above), feedback into the next input and output level.
inline void RenderFilter(VoiceBlock& b, FilterRoute& f) {
  EngineWord* s = b.S;
  EngineWord* st = s + f.State;  // z1, z2, z3, z4, stage-1 output, feedback state
  EngineWord* c = s + f.Coef;    // B0, A1, A2, B0', A1', A2' with their steps
  float x = *f.In * s[f.Drive].f + st[5].f;
  float xx = x * x;
  if (xx > f.Peak) f.Peak = xx;
  uint32_t i = ShapeIndex(x);
  s[f.Drive].f += s[f.Drive + 1].f;
  s[f.Feedback].f += s[f.Feedback + 1].f;
  s[f.Level].f += s[f.Level + 1].f;
  c[0].f += c[1].f;
  c[2].f += c[3].f;
  c[6].f += c[7].f;
  c[8].f += c[9].f;
  float sat = SegmentAt(b.Saturation, i, x);
  float y;
  if (f.Type < 6) {
    s[VP::kFilterInputSaturated].f = sat;
    c[4].f += c[5].f;
    c[10].f += c[11].f;
    float z1 = st[0].f, z2 = st[1].f;
    float w = sat * c[0].f + z2 * c[4].f + z1 * c[2].f;
    st[4].f = w + kAntiDenormal + z2 + f.N1 * z1;
    st[1].f = z1;
    st[0].f = w;
    float z3 = st[2].f, z4 = st[3].f;
    float w2 = *f.Stage2In * c[6].f + z4 * c[10].f + z3 * c[8].f;
    float out2 = w2 + kAntiDenormal + z4 + f.N2 * z3;
    st[3].f = z3;
    st[2].f = w2;
    y = out2 + *f.Stage2Add;
  } else {
    float y1 = sat * c[0].f + st[0].f * c[2].f;
    float y2 = y1 + st[1].f * c[2].f;
    float y3 = y2 + st[2].f * c[8].f;
    float y4 = y3 + st[3].f * c[6].f;
    st[0].f = y1;
    st[1].f = y2;
    st[2].f = y3;
    st[3].f = y4;
    y = y4;
  }
  st[5].f = y * s[f.Feedback].f;
  s[f.Out].f = y * s[f.Level].f;
}

// Three two-pole resonators, in parallel or in series, mixed with the dry
// input by `FormantMix`.
inline void RenderFormant(VoiceBlock& b) {
  EngineWord* s = b.S;
  EngineWord* k = s + VP::kFormantGainA;  // per resonator: G, c1, c2 (each with its step)
  for (int w = 0; w < 18; w += 2) k[w].f += k[w + 1].f;
  EngineWord* y = s + VP::kFormantState;  // Y1/Y2 of A, B, C at 0-5
  // Input histories X1/X2: A at 6/7, B at 8/9, C at 10/12 (word 144 is not used).
  static constexpr int kX1[3] = {6, 8, 10};
  static constexpr int kX2[3] = {7, 9, 12};
  float x = *b.FormantIn;
  s[VP::kFormantMix].f += s[VP::kFormantMix + 1].f;
  float mix = s[VP::kFormantMix].f;
  if (!b.SerialFormant) {
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r) {
      float g = k[6 * r].f, c1 = k[6 * r + 2].f, c2 = k[6 * r + 4].f;
      float gx = g * x;
      float out = gx - y[kX2[r]].f + c1 * y[2 * r].f - c2 * y[2 * r + 1].f;
      y[2 * r + 1].f = y[2 * r].f;
      y[2 * r].f = out;
      y[kX2[r]].f = y[kX1[r]].f;
      y[kX1[r]].f = gx;
      sum += out;
    }
    s[VP::kFormantOut].f = sum * mix + x * (1.0f - mix);
    return;
  }
  float u = x;
  for (int r = 0; r < 3; ++r) {
    float g = k[6 * r].f, c1 = k[6 * r + 2].f, c2 = k[6 * r + 4].f;
    float out = g * u + y[kX2[r]].f - c2 * y[kX1[r]].f + g * c2 * y[2 * r].f - c1 * y[2 * r + 1].f;
    y[2 * r + 1].f = y[2 * r].f;
    y[2 * r].f = out;
    y[kX2[r]].f = y[kX1[r]].f;
    y[kX1[r]].f = g * u;
    u = out;
  }
  s[VP::kFormantOut].f = u * mix + x * (1.0f - mix);
}

// Amplifier: DC-free input (written back into the selected word), crossfade
// of its two inputs, overdrive, bit reduction, level and pan into the voice's
// output frame `frame`, and the energy by which the voice is judged silent.
inline void RenderAmp(VoiceBlock& b, int frame) {
  EngineWord* s = b.S;
  float dither = s[VP::kDither].f;
  float a = *b.AmpInA + dither;
  float dc = b.DcInput * a + b.DcKeep * s[VP::kAmpDcState].f;
  s[VP::kAmpDcState].f = dc;
  *b.AmpInA = a - dc;
  s[VP::kAmpCrossfade].f += s[VP::kAmpCrossfade + 1].f;
  float cf = s[VP::kAmpCrossfade].f;
  float x = cf * *b.AmpInB + (1.0f - cf) * *b.AmpInA;
  b.Guard += x * 0.0f;  // stays 0 unless x is NaN or infinite
  float y = x;
  if (!(b.Mask & kModuleOverdrive)) {
    s[VP::kAmpDrive].f += s[VP::kAmpDrive + 1].f;
    float t = x * s[VP::kAmpDrive].f;
    float tc = t < -8192.0f ? -8192.0f : (t > 8192.0f ? 8192.0f : t);
    int32_t i = RoundFast(tc) + 2048;  // NaN gives a negative index
    if (i >= 4096)
      y = t * kAntiDenormal + 1.0f;
    else if (i < 0)
      y = t * kAntiDenormal - 1.0f;
    else
      y = SegmentAt(b.SoftClip, static_cast<uint32_t>(i), t);
  }
  if (b.BitMask) {
    // y x 65536 + 1 is clamped into the int32 range before it is converted.
    float v = y * 65536.0f + 1.0f;
    v = v < -2147483520.0f ? -2147483520.0f : (v > 2147483520.0f ? 2147483520.0f : v);
    uint32_t q = static_cast<uint32_t>(RoundFast(v)) & b.BitMask;
    y = (static_cast<float>(static_cast<int32_t>(q)) + kAntiDenormal) * 1.52587890625e-05f;
  }
  s[VP::kAmpLevel].f += s[VP::kAmpLevel + 1].f;
  s[VP::kAmpPan].f += s[VP::kAmpPan + 1].f;
  float level = s[VP::kAmpLevel].f;
  float pan = s[VP::kAmpPan].f;
  float z = y * level;
  float* out = b.Out + 2 * frame;
  out[0] += z * pan + *b.DirectLeft * level;
  out[1] += z * (1.0f - pan) + *b.DirectRight * level;
  const float* part = b.PartMix + 2 * frame;
  float e = (part[0] + out[0] + part[1] + out[1]) * level + dither;
  e *= e;
  s[VP::kAmpEnergy].f = e;
  if (e > b.AmpPeak) b.AmpPeak = e;
}

}  // namespace VoiceRender
