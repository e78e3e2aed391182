// The part effects (distortion, delay, modulation effect) in the voice
// modules' shape: Load takes the part's settings and state words for the
// block, Run takes the block's frames through the effect, Store writes the
// state words back. The output stage runs them in that order on the parts
// whose switch is on, each over the whole block (an effect reads and writes
// only its own state and lines, so this is the same as frame by frame); their
// per-block set-up (LFOs, delay lengths, coefficient ramps) is
// CEngine::UpdateModFxLFOs.
#pragma once

#include "engine/dsp_constants.h"
#include "engine/effects_state.h"
#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/tables/tl_shapes.h"
#include "engine/voice_control_record.h"
#include "platform/numeric.h"

namespace PartEffects {

namespace PE = PartEffect;

constexpr int kDelayMask = kPartDelayLineLength - 1;
constexpr int kModMask = kPartModLineLength - 1;
constexpr float kPhaserScale = 1.0f / 4096.0f;

inline int Switch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

// An index kept as a whole-number float, wrapped into 0..mask.
inline int Index(float v, int mask) { return TruncToInt(v) & mask; }

// Overdrive through one of four shape curves, a low band and a high band
// mixed by Tone, and a DC blocker; the output is mono on both sides. The six
// coefficients (c, d, e, f, drive g, post gain h) ramp by their steps.
struct DistortionModule {
  float Values[6], Steps[6];
  float Low, HighInput, High, Dc;
  const SegmentEntry* Shape;
  bool Wide;  // types 2 and 3: a wider input range and the post gain
  float Tone, DcInput, DcKeep;

  void Load(const EngineWord* part, const float* e, float dcInput, float dcKeep) {
    for (int k = 0; k < 6; ++k) {
      Values[k] = e[PE::kDistValues + k];
      Steps[k] = e[PE::kDistSteps + k];
    }
    Low = e[PE::kDistLow];
    HighInput = e[PE::kDistHighInput];
    High = e[PE::kDistHigh];
    Dc = e[PE::kDistDc];
    const int type = Clamp(Switch(part[EffectId::kDistType]), 0, 3);
    Shape = gShapes.OverdriveShapes[type];
    Wide = type >= 2;
    Tone = part[EffectId::kDistTone].f;
    DcInput = dcInput;
    DcKeep = dcKeep;
  }
  void Store(float* e) const {
    for (int k = 0; k < 6; ++k) e[PE::kDistValues + k] = Values[k];
    e[PE::kDistLow] = Low;
    e[PE::kDistHighInput] = HighInput;
    e[PE::kDistHigh] = High;
    e[PE::kDistDc] = Dc;
  }
  // The block's frames (left and right interleaved) through the effect.
  void Run(float* frames) {
    if (Wide)
      RunShape<true>(frames);
    else
      RunShape<false>(frames);
  }
  template <bool kWide>
  void RunShape(float* frames) {
    float c = Values[0], d = Values[1], ef = Values[2], f = Values[3], g = Values[4], h = Values[5];
    float low = Low, highInput = HighInput, high = High, dcState = Dc;
    // Locals, so that the stores into the frames make nothing read again.
    const float sc = Steps[0], sd = Steps[1], se = Steps[2], sf = Steps[3], sg = Steps[4], sh = Steps[5];
    const float tone = Tone, dcInput = DcInput, dcKeep = DcKeep;
    const SegmentEntry* shape = Shape;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      c += sc;
      d += sd;
      ef += se;
      f += sf;
      g += sg;
      h += sh;
      const float x = (frames[2 * s] + frames[2 * s + 1]) * g;
      const float y = kWide ? h * EffectShape(shape, x * 2048.0f) : EffectShape(shape, x * 16384.0f);
      const float l = y * c - low * d;
      low = l;
      const float ye = y * ef;
      const float t = ye - highInput + high * f;
      highInput = ye;
      high = t;
      const float out = t * 2.0f * tone + l * (1.0f - tone) + kAntiDenormal;
      const float dc = out * dcInput + dcState * dcKeep;
      dcState = dc;
      frames[2 * s] = frames[2 * s + 1] = out - dc;
    }
    const float values[6] = {c, d, ef, f, g, h};
    for (int k = 0; k < 6; ++k) Values[k] = values[k];
    Low = low;
    HighInput = highInput;
    High = high;
    Dc = dcState;
  }
};

// A stereo, mono or ping-pong echo over the part's two delay lines, with a
// one-pole filter (a, b) in the loop.
struct DelayModule {
  float* LineL;
  float* LineR;
  int Read, LengthL, LengthR, Type;
  float A, B, Feedback, Level, StateL, StateR;

  void Load(const EngineWord* part, const float* e, float* lineL, float* lineR) {
    LineL = lineL;
    LineR = lineR;
    Read = Index(e[PE::kDelayRead], kDelayMask);
    LengthL = Index(e[PE::kDelayLengthL], kDelayMask);
    LengthR = Index(e[PE::kDelayLengthR], kDelayMask);
    A = e[PE::kDelayFilter];
    B = e[PE::kDelayFilter + 1];
    StateL = e[PE::kDelayStateL];
    StateR = e[PE::kDelayStateR];
    Feedback = part[EffectId::kDelayFeedback].f;
    Level = part[EffectId::kDelayLevel].f;
    Type = Switch(part[EffectId::kDelayType]);
  }
  void Store(float* e) const {
    e[PE::kDelayRead] = static_cast<float>(Read);
    e[PE::kDelayStateL] = StateL;
    e[PE::kDelayStateR] = StateR;
  }
  // The block's frames (left and right interleaved) through the echo.
  void Run(float* frames);
  // 0 stereo, 1 mono, 2 ping-pong.
  template <int kType>
  void RunType(float* frames);
};

// A delay (DelayModule) over one part's block, one frame at a time, its
// running state in the members: DelayModule::Run runs the frames in a row,
// RunPhasers between its phaser frames.
struct DelayRun {
  float* LineL;
  float* LineR;
  float* Frames;
  float StateL, StateR;
  float A, B, Feedback, Level;
  int LengthL, LengthR, Read, Type;

  void Begin(const DelayModule& m, float* frames) {
    LineL = m.LineL;
    LineR = m.LineR;
    Frames = frames;
    StateL = m.StateL;
    StateR = m.StateR;
    A = m.A;
    B = m.B;
    Feedback = m.Feedback;
    Level = m.Level;
    LengthL = m.LengthL;
    LengthR = m.LengthR;
    Read = m.Read;
    Type = m.Type;
  }
  void End(DelayModule& m) const {
    m.StateL = StateL;
    m.StateR = StateR;
    m.Read = Read;
  }
  // Frame s of the echo of type kType (0 stereo, 1 mono, 2 ping-pong).
  template <int kType>
  void FrameOf(int s) {
    const int r = Read;
    float left = Frames[2 * s], right = Frames[2 * s + 1];
    const float mL = LineL[r] * A - StateL * B;
    const float mR = LineR[r] * A - StateR * B;
    StateL = mL;
    StateR = mR;
    const int wL = (r + LengthL) & kDelayMask;
    const int wR = (r + LengthR) & kDelayMask;
    if constexpr (kType == 1) {  // mono
      const float in = left + right;
      LineL[wL] = mL * Feedback + in;
      LineR[wR] = in + mR * Feedback;
      left += (mL + mR) * Level;
      right += (mL + mR) * Level;
    } else if constexpr (kType == 2) {  // ping-pong: the left echo feeds the right line, the right one the left
      LineR[wR] = mL;
      LineL[wL] = (left + right) + Feedback * mR;
      left += mL * Level;
      right += mR * Level;
    } else {  // stereo
      LineL[wL] = mL * Feedback + left;
      LineR[wR] = mR * Feedback + right;
      left += mL * Level;
      right += mR * Level;
    }
    Frames[2 * s] = left;
    Frames[2 * s + 1] = right;
    Read = (r + 1) & kDelayMask;
  }
  void Frame(int s) {
    switch (Type) {
      case 1:
        FrameOf<1>(s);
        break;
      case 2:
        FrameOf<2>(s);
        break;
      default:
        FrameOf<0>(s);
        break;
    }
  }
};

inline void DelayModule::Run(float* frames) {
  switch (Type) {
    case 1:
      RunType<1>(frames);
      break;
    case 2:
      RunType<2>(frames);
      break;
    default:
      RunType<0>(frames);
      break;
  }
}

template <int kType>
inline void DelayModule::RunType(float* frames) {
  DelayRun run;  // a local: its state stays in registers
  run.Begin(*this, frames);
  for (int s = 0; s < kFramesPerBlock; ++s) run.FrameOf<kType>(s);
  run.End(*this);
}

// One allpass chain of the phaser; returns the eighth stage's output.
inline float PhaserChain(float* states, float c, float x) {
  for (int k = 0; k < PE::kPhaserStages; ++k) {
    float s = states[k];
    float u = x + c * s;
    x = s - c * u;
    states[k] = u;
  }
  return x;
}

// The modulation effect: an eight-stage phaser, a flanger or a four-tap
// chorus over the part's modulation lines, its tap positions and feedback
// ramping by their steps; Dual gives each side its own position.
struct ModulationModule {
  float* Lines[4];
  int Type, Write;
  bool Dual;
  float Level, Feedback, FeedbackStep;
  float Positions[4], Steps[4];
  float PhaserOut[2];
  float PhaserStates[2 * PE::kPhaserStages];

  void Load(const EngineWord* part, const float* e, float (*lines)[kPartModLineLength]) {
    for (int k = 0; k < 4; ++k) Lines[k] = lines[k];
    Type = Switch(part[EffectId::kModType]);
    Write = Index(e[PE::kModWrite], kModMask);
    Dual = Switch(part[EffectId::kModDual]) != 0;
    Level = part[EffectId::kModLevel].f;
    Feedback = e[PE::kModFeedback];
    FeedbackStep = e[PE::kModFeedbackStep];
    for (int k = 0; k < 4; ++k) {
      Positions[k] = e[PE::kModPositions + k];
      Steps[k] = e[PE::kModSteps + k];
    }
    PhaserOut[0] = e[PE::kPhaserOut];
    PhaserOut[1] = e[PE::kPhaserOut + 1];
    for (int k = 0; k < 2 * PE::kPhaserStages; ++k) PhaserStates[k] = e[PE::kPhaserStates + k];
  }
  void Store(float* e) const {
    e[PE::kModWrite] = static_cast<float>(Write);
    e[PE::kModFeedback] = Feedback;
    for (int k = 0; k < 4; ++k) e[PE::kModPositions + k] = Positions[k];
    e[PE::kPhaserOut] = PhaserOut[0];
    e[PE::kPhaserOut + 1] = PhaserOut[1];
    for (int k = 0; k < 2 * PE::kPhaserStages; ++k) e[PE::kPhaserStates + k] = PhaserStates[k];
  }
  // The block's frames (left and right interleaved) through the effect.
  void Run(float* frames) {
    if (Type == 0) {
      if (Dual)
        RunDualPhaser(frames);
      else
        RunPhaser(frames);
    } else if (Type == 2) {
      RunChorus(frames);
    } else if (Dual) {
      RunFlanger<true>(frames);
    } else {
      RunFlanger<false>(frames);
    }
  }

  // One chain over the sum of the sides, heard on both.
  void RunPhaser(float* frames) {
    float fb = Feedback, pos = Positions[0], out = PhaserOut[0];
    const float fbStep = FeedbackStep, step = Steps[0], level = Level;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += fbStep;
      pos += step;
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      out = PhaserChain(PhaserStates, pos * kPhaserScale, inL + inR + fb * out);
      frames[2 * s] = inL + out * level;
      frames[2 * s + 1] = inR + out * level;
    }
    Feedback = fb;
    Positions[0] = pos;
    PhaserOut[0] = out;
  }
  // A chain per side, each at its own position.
  void RunDualPhaser(float* frames) {
    float fb = Feedback, posL = Positions[0], posR = Positions[1], outL = PhaserOut[0], outR = PhaserOut[1];
    float* statesL = PhaserStates;
    float* statesR = PhaserStates + PE::kPhaserStages;
    const float fbStep = FeedbackStep, stepL = Steps[0], stepR = Steps[1], level = Level;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += fbStep;
      posL += stepL;
      posR += stepR;
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      outL = PhaserChain(statesL, posL * kPhaserScale, inL + fb * outL);
      outR = PhaserChain(statesR, posR * kPhaserScale, inR + fb * outR);
      frames[2 * s] = inL + outL * level;
      frames[2 * s + 1] = inR + outR * level;
    }
    Feedback = fb;
    Positions[0] = posL;
    Positions[1] = posR;
    PhaserOut[0] = outL;
    PhaserOut[1] = outR;
  }
  // One tap per side over lines 0 (left) and 2 (right); without Dual both
  // sides read at position A.
  template <bool kDual>
  void RunFlanger(float* frames) {
    float* lineL = Lines[0];
    float* lineR = Lines[2];
    float fb = Feedback, posA = Positions[0], posB = Positions[1];
    const float fbStep = FeedbackStep, stepA = Steps[0], stepB = Steps[1], level = Level;
    int w = Write;
    for (int s = 0; s < kFramesPerBlock; ++s) {
      fb += fbStep;
      posA += stepA;
      if constexpr (kDual) posB += stepB;
      const float inL = frames[2 * s], inR = frames[2 * s + 1];
      const float vA = EffectTap(lineL, kModMask, w, posA);
      lineL[w] = inL + vA * fb * -1.0f;
      const float vB = EffectTap(lineR, kModMask, w, kDual ? posB : posA);
      lineR[w] = inR + vB * fb;
      frames[2 * s] = inL + vA * level;
      frames[2 * s + 1] = inR + vB * level;
      w = (w + 1) & kModMask;
    }
    Feedback = fb;
    Positions[0] = posA;
    if constexpr (kDual) Positions[1] = posB;
    Write = w;
  }
  // Four taps, two per side, side by side.
  void RunChorus(float* frames);
};

// A chorus (ModulationModule's type 2) over one part's block, one frame at a
// time, its running state in the members: RunChorus runs the frames in a
// row, RunPhasers between its phaser frames.
struct ChorusRun {
  float* Lines[4];
  float* Frames;
  __m128 Positions, Steps, Level;
  float Feedback, FeedbackStep;
  int Write;

  void Begin(const ModulationModule& m, float* frames) {
    for (int k = 0; k < 4; ++k) Lines[k] = m.Lines[k];
    Frames = frames;
    Positions = _mm_loadu_ps(m.Positions);
    Steps = _mm_loadu_ps(m.Steps);
    Level = _mm_set1_ps(m.Level);
    Feedback = m.Feedback;
    FeedbackStep = m.FeedbackStep;
    Write = m.Write;
  }
  void End(ModulationModule& m) const {
    m.Feedback = Feedback;
    _mm_storeu_ps(m.Positions, Positions);
    m.Write = Write;
  }
  // Frame s: four taps, two per side, side by side.
  void Frame(int s) {
    Feedback += FeedbackStep;
    Positions = _mm_add_ps(Positions, Steps);
    float* frame = Frames + 2 * s;
    const float inL = frame[0], inR = frame[1];
    const __m128 v = ChorusFrame(Lines, kModMask, Write, Positions, inL, inR, Feedback);
    // Lanes 0 and 2: v0 + v1 and v2 + v3 (in that operand order), times
    // the level, onto the left and right input.
    const __m128 sums = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)));
    const __m128 out = _mm_add_ps(_mm_setr_ps(inL, 0.0f, inR, 0.0f), _mm_mul_ps(sums, Level));
    _mm_storel_pi(reinterpret_cast<__m64*>(frame), _mm_shuffle_ps(out, out, _MM_SHUFFLE(2, 0, 2, 0)));
    Write = (Write + 1) & kModMask;
  }
};

inline void ModulationModule::RunChorus(float* frames) {
  ChorusRun run;
  run.Begin(*this, frames);
  for (int s = 0; s < kFramesPerBlock; ++s) run.Frame(s);
  run.End(*this);
}

// The single phasers (ModulationModule::RunPhaser) of n parts, n = 1..4,
// side by side: part k's state and frames in lane k, each lane with
// RunPhaser's operations in its order. The eight stages wait on each other
// and on the last frame's output, so four chains take the time of one, and
// the core has room to spare while they wait: the m choruses in `choruses`
// and the d delays in `delays` run their frames between the phaser frames
// (each its own operations in its order; the parts' effects share no state).
// (Inlined into each build of its caller, CEngine::RunPendingModulation.)
[[gnu::always_inline]] inline void RunPhasers(ModulationModule* const fx[], float* const frames[], int n,
                                              ChorusRun* choruses = nullptr, int m = 0, DelayRun* delays = nullptr,
                                              int d = 0) {
  alignas(16) float spare[2 * kFramesPerBlock] = {};
  float* f[4];
  alignas(16) float fb[4] = {}, fbStep[4] = {}, pos[4] = {}, step[4] = {}, out[4] = {}, level[4] = {};
  alignas(16) float states[PE::kPhaserStages][4] = {};
  for (int k = 0; k < 4; ++k) {
    f[k] = k < n ? frames[k] : spare;
    if (k >= n) continue;
    const ModulationModule& m = *fx[k];
    fb[k] = m.Feedback;
    fbStep[k] = m.FeedbackStep;
    pos[k] = m.Positions[0];
    step[k] = m.Steps[0];
    out[k] = m.PhaserOut[0];
    level[k] = m.Level;
    for (int i = 0; i < PE::kPhaserStages; ++i) states[i][k] = m.PhaserStates[i];
  }
  __m128 vfb = _mm_load_ps(fb), vpos = _mm_load_ps(pos), vout = _mm_load_ps(out);
  const __m128 vfbStep = _mm_load_ps(fbStep), vstep = _mm_load_ps(step), vlevel = _mm_load_ps(level);
  const __m128 scale = _mm_set1_ps(kPhaserScale);
  __m128 st[PE::kPhaserStages];
  for (int i = 0; i < PE::kPhaserStages; ++i) st[i] = _mm_load_ps(states[i]);
  for (int s = 0; s < kFramesPerBlock; ++s) {
    vfb = _mm_add_ps(vfb, vfbStep);
    vpos = _mm_add_ps(vpos, vstep);
    // Each part's frame (left, right) into a left and a right vector.
    const __m128 f01 = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f[0] + 2 * s))),
                                       _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f[1] + 2 * s))));
    const __m128 f23 = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f[2] + 2 * s))),
                                       _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f[3] + 2 * s))));
    const __m128 inL = _mm_movelh_ps(f01, f23);
    const __m128 inR = _mm_movehl_ps(f23, f01);
    const __m128 c = _mm_mul_ps(vpos, scale);
    __m128 x = _mm_add_ps(_mm_add_ps(inL, inR), _mm_mul_ps(vfb, vout));
    for (int i = 0; i < PE::kPhaserStages; ++i) {
      const __m128 u = _mm_add_ps(x, _mm_mul_ps(c, st[i]));
      x = _mm_sub_ps(st[i], _mm_mul_ps(c, u));
      st[i] = u;
    }
    vout = x;
    const __m128 outL = _mm_add_ps(inL, _mm_mul_ps(x, vlevel));
    const __m128 outR = _mm_add_ps(inR, _mm_mul_ps(x, vlevel));
    const __m128 lo = _mm_unpacklo_ps(outL, outR);  // part 0 left, right, part 1 left, right
    const __m128 hi = _mm_unpackhi_ps(outL, outR);
    _mm_storel_pi(reinterpret_cast<__m64*>(f[0] + 2 * s), lo);
    _mm_storeh_pi(reinterpret_cast<__m64*>(f[1] + 2 * s), lo);
    _mm_storel_pi(reinterpret_cast<__m64*>(f[2] + 2 * s), hi);
    _mm_storeh_pi(reinterpret_cast<__m64*>(f[3] + 2 * s), hi);
    for (int j = 0; j < m; ++j) choruses[j].Frame(s);
    for (int j = 0; j < d; ++j) delays[j].Frame(s);
  }
  _mm_store_ps(fb, vfb);
  _mm_store_ps(pos, vpos);
  _mm_store_ps(out, vout);
  for (int i = 0; i < PE::kPhaserStages; ++i) _mm_store_ps(states[i], st[i]);
  for (int k = 0; k < n; ++k) {
    ModulationModule& m = *fx[k];
    m.Feedback = fb[k];
    m.Positions[0] = pos[k];
    m.PhaserOut[0] = out[k];
    for (int i = 0; i < PE::kPhaserStages; ++i) m.PhaserStates[i] = states[i][k];
  }
}

}  // namespace PartEffects
