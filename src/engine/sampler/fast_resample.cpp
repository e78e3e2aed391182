/*
 * Adds a sampler voice's two wave layers to an interleaved stereo buffer, reading each at a
 * variable rate through a cubic B-spline, with optional looping and a crossfade at the loop end.
 * StartVoice copies the voice's layer state out of the multisample and works out each loop's jump
 * and fade once; RenderBlock then runs block after block on those copies. Between blocks a
 * position is a double in frames; inside a block it is a fixed-point integer. Stereo layers go
 * through scalar code, mono ones through SSE, and both must follow the same loop, fade and gain
 * rules.
 */
#include "engine/sampler/fast_resample.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "platform/numeric.h"

namespace {

// Crossfades shorter than this many frames are dropped: the loop then jumps
// back by its length.
constexpr double kMinFastFade = 4.0;
// Start offsets count frames at this rate, whatever the wave's.
constexpr double kOffsetRate = 44100.0;

struct Frame4 {
  float Ym1, Y0, Y1, Y2;
};

// The curve smooths rather than passing through the frames: at t = 0 it gives (Ym1 + 4 Y0 + Y1) /
// 6, not Y0. SplineDot holds the same polynomial as a weight per neighbour, so a change here must
// be made there too.
inline float BSpline(const Frame4& y, float t) {
  return (y.Ym1 + 4.0f * y.Y0 + y.Y1) * (1.0f / 6.0f) +
         t * ((y.Y1 - y.Ym1) * 0.5f +
              t * ((y.Ym1 + y.Y1) * 0.5f - y.Y0 + t * ((y.Y2 - y.Ym1) * (1.0f / 6.0f) + (y.Y0 - y.Y1) * 0.5f)));
}

// Reads one frame before d and two after it, so the wave needs readable memory around its ends:
// position 0 reads frame -1, and the last frame of a one-shot reads two frames past it.
inline Frame4 Gather(const float* d, int stride) { return {d[-stride], d[0], d[stride], d[2 * stride]}; }

// With LoopEnd 100 and Jump 40, j = 98 reads frames 97, 98, 99 and then 60 in place of 100.
inline Frame4 GatherWrapped(const float* data, int j, int stride, const CFastResample::Layer& a) {
  auto at = [&](int i) { return data[static_cast<int64_t>(i >= a.LoopEnd ? i - a.Jump : i) * stride]; };
  return {at(j - 1), at(j), at(j + 1), at(j + 2)};
}

// u is the weight of a, and 1 - u that of b. Mixing the neighbours before the spline costs one
// spline evaluation instead of two and gives the same sum, as the spline is linear in them.
inline Frame4 Blend(const Frame4& a, const Frame4& b, float u) {
  const float v = 1.0f - u;
  return {u * a.Ym1 + v * b.Ym1, u * a.Y0 + v * b.Y0, u * a.Y1 + v * b.Y1, u * a.Y2 + v * b.Y2};
}

// Positions inside the block run in 32.32 fixed point: whole frames above,
// the fraction below, so that every step is an exact integer add and the
// fraction keeps its precision however long the wave.
constexpr double kFixedOne = 4294967296.0;
// Needs a position from 0 to below 2^32 frames; RenderBlock's range test sees to that. 1.5 frames
// becomes 2^32 + 2^31.
inline uint64_t ToFixed(double frames) { return static_cast<uint64_t>(frames * kFixedOne); }
inline double FromFixed(uint64_t p) { return static_cast<double>(p) / kFixedOne; }
// A negative, zero or NaN step fails the comparison and gives 0, so the position stands still. The
// cap makes a step at most 2^62, and a position below 2^31 frames plus such a step still fits in
// 64 bits.
inline uint64_t StepToFixed(float frames) {
  // Frames per output sample; a step beyond 2^30 frames is the same as the end.
  return frames > 0.0f ? static_cast<uint64_t>(std::fmin(frames, 1073741824.0f) * static_cast<float>(kFixedOne)) : 0;
}

// Where a loop sends a position at or past its end: back by the jump, in one
// step however far past it lies.
inline double WrapFast(double p, const CFastResample::Layer& a) {
  // With LoopEnd 100 and Jump 40, position 190 is 90 over, which leaves 10 after the remainder and
  // lands on 70. Jump must be at least 1, which Looping guarantees.
  if (p < a.LoopEnd) return p;
  double over = p - a.LoopEnd;
  if (over >= a.Jump) over = std::fmod(over, static_cast<double>(a.Jump));
  return a.LoopEnd - a.Jump + over;
}

// One layer over the block. The gain of a frame is gainBase + gainMix x mix.
// Returns the layer's position after the block; a one-shot layer that reaches
// its end stops there. kRamp: the increment changes from frame to frame.
template <bool kStereo, bool kLoop, bool kRamp>
double RenderLayer(const CFastResample::Layer& a, double start, float* out, int frames, float mix, float mixStep,
                   uint32_t increment, uint32_t incrementStep, float gainBase, float gainMix) {
  const int stride = kStereo ? a.Step : 1;
  const float* const data = a.Data;
  const float rate = a.RateFactor;
  const uint64_t end = static_cast<uint64_t>(a.Frames) << 32;
  const uint64_t loopEnd = static_cast<uint64_t>(a.LoopEnd) << 32;
  const uint64_t jump = static_cast<uint64_t>(a.Jump) << 32;
  // From this frame on, the last neighbour (j + 2) reaches LoopEnd.
  const int wrapFrom = a.LoopEnd - 2;
  uint64_t p = ToFixed(start);
  uint64_t g = StepToFixed(static_cast<float>(increment) * rate);
  for (int i = 0; i < frames; ++i) {
    if (!kLoop && p >= end) return a.Frames;
    const int j = static_cast<int>(p >> 32);
    // The largest fractions round up to exactly 1.0 as a float. The spline is continuous, so t = 1
    // here gives the value of t = 0 at the next frame.
    const float t = static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f);
    const float* d = data + static_cast<int64_t>(j) * stride;
    Frame4 left, right{};
    if (kLoop && j >= wrapFrom) {
      // The neighbours past the loop end are the ones the jump leads to.
      left = GatherWrapped(data, j, stride, a);
      if (kStereo) right = GatherWrapped(data + 1, j, stride, a);
    } else {
      left = Gather(d, stride);
      if (kStereo) right = Gather(d + 1, stride);
    }
    // The fade weight follows whole frames. With a loop from 100 to 200 and a fade of 25,
    // FadeStart is 175 and Jump 75: frame 175 has u = 1, frame 199 has u = 0.04 and is mostly its
    // partner 124, and the jump then carries on at 125. Without a fade, FadeStart equals LoopEnd
    // and this branch is not reached.
    if (kLoop && j >= a.FadeStart) {
      const float u = static_cast<float>(a.LoopEnd - j) * a.FadeInverse;
      const float* e = d - static_cast<int64_t>(a.Jump) * stride;
      left = Blend(left, Gather(e, stride), u);
      if (kStereo) right = Blend(right, Gather(e + 1, stride), u);
    }
    const float gain = gainBase + gainMix * mix;
    const float l = BSpline(left, t) * gain;
    out[2 * i] += l;
    out[2 * i + 1] += kStereo ? BSpline(right, t) * gain : l;
    p += g;
    mix += mixStep;
    // Unsigned addition wraps modulo 2^32, so a falling increment works with its negative step
    // cast to unsigned.
    if (kRamp) {
      increment += incrementStep;
      g = StepToFixed(static_cast<float>(increment) * rate);
    }
    // The remainder is needed only when one step overshoots by a whole jump or more, at high pitch
    // on a short loop.
    if (kLoop && p >= loopEnd) {
      uint64_t over = p - loopEnd;
      if (over >= jump) over %= jump;
      p = loopEnd - jump + over;
    }
  }
  return FromFixed(p);
}

// The same for one channel, four neighbours to a register: the B-spline is
// then a dot product with weights that are cubic polynomials of t.
inline float SplineDot(__m128 y, float t) {
  const __m128 tv = _mm_set1_ps(t);
  // Horner's scheme on four polynomials at once, from the cubic coefficients down to the
  // constants. At t = 0 the weights are 1/6, 2/3, 1/6 and 0, and for every t they add up to 1.
  __m128 w = _mm_setr_ps(-1.0f / 6.0f, 0.5f, -0.5f, 1.0f / 6.0f);
  w = _mm_add_ps(_mm_mul_ps(w, tv), _mm_setr_ps(0.5f, -1.0f, 0.5f, 0.0f));
  w = _mm_add_ps(_mm_mul_ps(w, tv), _mm_setr_ps(-0.5f, 0.0f, 0.5f, 0.0f));
  w = _mm_add_ps(_mm_mul_ps(w, tv), _mm_setr_ps(1.0f / 6.0f, 2.0f / 3.0f, 1.0f / 6.0f, 0.0f));
  __m128 p = _mm_mul_ps(y, w);
  // Adds lanes 2 and 3 onto 0 and 1, then lane 1 onto 0, which leaves the sum of all four in the
  // lowest lane.
  p = _mm_add_ps(p, _mm_movehl_ps(p, p));
  p = _mm_add_ss(p, _mm_shuffle_ps(p, p, 1));
  return _mm_cvtss_f32(p);
}

template <bool kLoop, bool kRamp>
double RenderMono(const CFastResample::Layer& a, double start, float* out, int frames, float mix, float mixStep,
                  uint32_t increment, uint32_t incrementStep, float gainBase, float gainMix) {
  const float* const data = a.Data;
  const float rate = a.RateFactor;
  const uint64_t end = static_cast<uint64_t>(a.Frames) << 32;
  const uint64_t loopEnd = static_cast<uint64_t>(a.LoopEnd) << 32;
  const uint64_t jump = static_cast<uint64_t>(a.Jump) << 32;
  const int wrapFrom = a.LoopEnd - 2;
  // The first frame that needs wrapping or fading, so that frames before it pay for a single
  // comparison.
  const int special = std::min(wrapFrom, a.FadeStart);
  uint64_t p = ToFixed(start);
  uint64_t g = StepToFixed(static_cast<float>(increment) * rate);
  for (int i = 0; i < frames; ++i) {
    if (!kLoop && p >= end) return a.Frames;
    const int j = static_cast<int>(p >> 32);
    const float t = static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f);
    const float* d = data + j;
    __m128 y;
    if (kLoop && j >= special) {
      if (j >= wrapFrom) {
        const Frame4 f = GatherWrapped(data, j, 1, a);
        y = _mm_setr_ps(f.Ym1, f.Y0, f.Y1, f.Y2);
      } else {
        // In the fade but still short of wrapFrom: all four neighbours lie before LoopEnd and can
        // be loaded directly.
        y = _mm_loadu_ps(d - 1);
      }
      if (j >= a.FadeStart) {
        const float u = static_cast<float>(a.LoopEnd - j) * a.FadeInverse;
        const __m128 partner = _mm_loadu_ps(d - a.Jump - 1);
        y = _mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(u)), _mm_mul_ps(partner, _mm_set1_ps(1.0f - u)));
      }
    } else {
      y = _mm_loadu_ps(d - 1);
    }
    const float v = SplineDot(y, t) * (gainBase + gainMix * mix);
    out[2 * i] += v;
    out[2 * i + 1] += v;
    p += g;
    mix += mixStep;
    if (kRamp) {
      increment += incrementStep;
      g = StepToFixed(static_cast<float>(increment) * rate);
    }
    if (kLoop && p >= loopEnd) {
      uint64_t over = p - loopEnd;
      if (over >= jump) over %= jump;
      p = loopEnd - jump + over;
    }
  }
  return FromFixed(p);
}

// Turns the run-time ramp flag into a template argument, so that the frame loop recomputes its
// step only when the increment really changes.
template <bool kStereo, bool kLoop>
double RenderLayerRamp(bool ramp, const CFastResample::Layer& a, double start, float* out, int frames, float mix,
                       float mixStep, uint32_t increment, uint32_t incrementStep, float gainBase, float gainMix) {
  if (!kStereo)
    return ramp ? RenderMono<kLoop, true>(a, start, out, frames, mix, mixStep, increment, incrementStep, gainBase,
                                          gainMix)
                : RenderMono<kLoop, false>(a, start, out, frames, mix, mixStep, increment, incrementStep, gainBase,
                                           gainMix);
  return ramp ? RenderLayer<kStereo, kLoop, true>(a, start, out, frames, mix, mixStep, increment, incrementStep,
                                                  gainBase, gainMix)
              : RenderLayer<kStereo, kLoop, false>(a, start, out, frames, mix, mixStep, increment, incrementStep,
                                                   gainBase, gainMix);
}

}  // namespace

bool CFastResample::StartVoice(CMultiSample* multisample, int voice, double offsetSeconds) {
  // Cleared first and set last: after a failed start RenderBlock finds no sample and returns
  // without output.
  Sample = nullptr;
  if (multisample == nullptr || voice < 0 || voice >= kSampleVoices) return false;
  Voice = voice;
  PlayMode = multisample->PlayMode;
  Zone = multisample->GetVoiceZone(voice);
  RateFactor = multisample->GetRateFactor(voice);
  const float crossfade = std::isfinite(multisample->KeyCrossfade) ? multisample->KeyCrossfade : 0.0f;
  const double offset = std::isfinite(offsetSeconds) && offsetSeconds > 0.0
                            ? static_cast<double>(TruncToInt(offsetSeconds * kOffsetRate))
                            : 0.0;
  for (int l = 0; l < kSampleLayers; ++l) {
    const VoicePlayState& s = multisample->Voices[voice][l];
    Layer& a = Layers[l];
    a = Layer{};
    a.Serial = s.Serial;
    if (s.Data == nullptr || s.Frames <= 0) continue;
    a.Data = s.Data;
    a.Frames = s.Frames;
    a.Step = s.Step;
    a.RateFactor = s.RateFactor;
    a.LoopStart = s.LoopStart;
    a.LoopEnd = s.LoopEnd;
    // A crossfade of 1 fades over half the loop: 100 frames give a fade of 50 and a jump of 50. A
    // larger value shortens the jump further, and at 2 nothing is left of it.
    const double fade = (a.LoopEnd - a.LoopStart) * static_cast<double>(crossfade) * 0.5;
    if (fade > kMinFastFade) {
      a.FadeStart = TruncToInt(a.LoopEnd - fade);
      a.Jump = a.FadeStart - a.LoopStart;
      a.FadeInverse = static_cast<float>(1.0 / fade);
    } else {
      a.FadeStart = a.LoopEnd;
      a.Jump = a.LoopEnd - a.LoopStart;
      a.FadeInverse = 0.0f;
    }
    // A jump below one frame would make the wrapping code take a remainder by zero, so such a
    // layer plays as a one-shot.
    a.Looping = s.Looping && a.Jump >= 1;
    // The sum may lie past the end of the wave or loop; RenderBlock folds a looping layer back and
    // skips a one-shot.
    Position[l] = offset + s.Position;
  }
  Sample = multisample;
  return true;
}

void CFastResample::RenderBlock(float* output, int frames, float& layerMix, float& layerMixStep, int32_t& increment,
                                int32_t& incrementStep) {
  if (Sample == nullptr || !Sample->Valid.load(std::memory_order_relaxed) || frames <= 0 || Zone < 0) return;
  // A wave that has left its layer is not read again (the multisample frees
  // it once the audio side has passed).
  for (int l = 0; l < kSampleLayers; ++l)
    if (Layers[l].Data != nullptr && !Sample->IsSerialCurrent(Zone, l, Layers[l].Serial)) Layers[l].Data = nullptr;
  // Settled for both layers before either is rendered, as each layer's gain depends on whether the
  // other is there.
  const bool present[kSampleLayers] = {Layers[0].Data != nullptr, Layers[1].Data != nullptr};
  const float mix0 = layerMix;
  const uint32_t increment0 = static_cast<uint32_t>(increment);
  const uint32_t step = static_cast<uint32_t>(incrementStep);
  bool played = false;
  for (int l = 0; l < kSampleLayers; ++l) {
    const Layer& a = Layers[l];
    if (!present[l] || a.Step <= 0) continue;
    double p = Position[l];
    // Must come before the range test, which would otherwise silence a looping layer whose start
    // offset lies past the wave.
    if (a.Looping) p = WrapFast(p, a);
    if (!(p >= 0.0 && p < a.Frames)) continue;  // also a position that is not a number
    // Layer 0 is the soft layer (1 - mix), layer 1 the loud one (mix).
    const bool other = present[1 - l];
    // A layer alone gets gain 1 whatever the mix; with both present, a mix of 0.25 gives 0.75 and
    // 0.25. A one-shot that has played out still counts as present, so the other layer keeps its
    // share and does not jump in level.
    const float gainBase = other && l == 1 ? 0.0f : 1.0f;
    const float gainMix = other ? (l == 0 ? -1.0f : 1.0f) : 0.0f;
    const bool stereo = a.Step >= 2;
    const bool ramp = step != 0;
    if (stereo)
      p = a.Looping ? RenderLayerRamp<true, true>(ramp, a, p, output, frames, mix0, layerMixStep, increment0, step,
                                                  gainBase, gainMix)
                    : RenderLayerRamp<true, false>(ramp, a, p, output, frames, mix0, layerMixStep, increment0, step,
                                                   gainBase, gainMix);
    else
      p = a.Looping ? RenderLayerRamp<false, true>(ramp, a, p, output, frames, mix0, layerMixStep, increment0, step,
                                                   gainBase, gainMix)
                    : RenderLayerRamp<false, false>(ramp, a, p, output, frames, mix0, layerMixStep, increment0, step,
                                                    gainBase, gainMix);
    // A one-shot that ended comes back at or past Frames, so the range test skips it in later
    // blocks.
    Position[l] = p;
    Sample->Voices[Voice][l].Position = p;
    played = true;
  }
  if (!played) return;
  // Repeats the frame loop's additions instead of multiplying, so that float rounding matches and
  // the next block starts at exactly the mix where this one stopped. When no layer played, mix and
  // increment stay as they were.
  float mix = mix0;
  for (int i = 0; i < frames; ++i) mix += layerMixStep;
  layerMix = mix;
  // Modulo 2^32 this equals adding the step once per frame, as the ramp loops do.
  increment = static_cast<int32_t>(increment0 + step * static_cast<uint32_t>(frames));
}
