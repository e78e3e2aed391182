// The output stage of a block: the part mixes through their effects, volume,
// pan and sends onto the main bus, the master reverb and chorus, master volume
// and balance, the peak meters and the soft clip, frame by frame into the
// interleaved output. The effects are modules (Load for the block, Sample per
// frame, Store after): the part effects in part_effects.h, the master reverb
// and chorus here.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dsp_constants.h"
#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_effects.h"
#include "engine/part_record.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_shapes.h"
#include "engine/voice_control_record.h"
#include "platform/numeric.h"

namespace ME = MasterEffect;

namespace {
constexpr int kReverbMask = kReverbLineLength - 1;
constexpr int kDiffuserMask = kChorusLineLength - 1;
constexpr int kChorusMask = kChorusLineLength - 1;

// Feedback matrix of the six reverb lines: each line feeds three others.
constexpr float kReverbMatrix[6][6] = {
    {0.0f, 0.666f, 0.0f, -0.333f, 0.0f, 0.666f},  {0.666f, 0.0f, -0.333f, 0.0f, 0.666f, 0.0f},
    {0.0f, 0.666f, 0.0f, 0.666f, 0.0f, -0.333f},  {0.0f, -0.333f, 0.0f, 0.666f, 0.0f, 0.666f},
    {0.666f, 0.0f, 0.666f, 0.0f, -0.333f, 0.0f},  {-0.333f, 0.0f, 0.666f, 0.0f, 0.666f, 0.0f},
};

// A length or index word (a whole-number float) wrapped into 0..mask.
inline int Index(float v, int mask) { return TruncToInt(v) & mask; }

inline bool SwitchOn(EngineWord w) { return VoiceControl::ReadStateWord(w) != 0; }


// std::fmax(peak, square) without the library call: a NaN on either side
// gives the other, and of two equal values the second.
inline float PeakWith(float peak, float square) { return square >= peak || peak != peak ? square : peak; }
}  // namespace

void CEngine::InitReverb() {
  std::memcpy(ReverbMatrix, kReverbMatrix, sizeof(ReverbMatrix));
  std::memset(ReverbConstants, 0, sizeof(ReverbConstants));
  std::memset(ReverbDampStates, 0, sizeof(ReverbDampStates));
}

namespace {

// The master chorus in the modules' shape: four taps over its lines, two per
// side, their positions ramping by their steps; the chorus send in, onto the
// main bus.
struct MasterChorusModule {
  float* Lines[4];
  int Write;
  float Feedback, Return;
  __m128 Positions, Steps;

  void Load(const float* master, const float* m, float (*chorusLines)[kChorusLineLength]) {
    for (int k = 0; k < 4; ++k) Lines[k] = chorusLines[kFirstChorusLine + k];
    Positions = _mm_loadu_ps(m + ME::kChorusPositions);
    Steps = _mm_loadu_ps(m + ME::kChorusSteps);
    Write = Index(m[ME::kChorusWrite], kChorusMask);
    Feedback = master[MasterFx::kChorusFeedback];
    Return = master[Master::kChorusReturn];
  }
  void Store(float* m) const {
    _mm_storeu_ps(m + ME::kChorusPositions, Positions);
    m[ME::kChorusWrite] = static_cast<float>(Write);
  }
  void Sample(const float send[2], float bus[2]) {
    Positions = _mm_add_ps(Positions, Steps);
    alignas(16) float c[4];
    _mm_store_ps(c, ChorusFrame(Lines, kChorusMask, Write, Positions, send[0], send[1], Feedback));
    bus[0] += (c[0] + c[1]) * Return;
    bus[1] += (c[2] + c[3]) * Return;
    Write = (Write + 1) & kChorusMask;
  }
};

// The master reverb in the modules' shape: a predelay, six lines through
// four damping sections each and fed back through the matrix, then six
// allpass diffusers per side; the reverb send in, onto the main bus. The
// structure words (lengths, gains, damping) come from the parameter side.
struct MasterReverbModule {
  float (*Lines)[kReverbLineLength];
  float (*Diffusers)[kChorusLineLength];
  float (*DampStates)[4];
  int Read, DiffuserRead;
  float InputGain, Return;
  // The structure words of the block: lengths as indexes, and gains.
  int Predelay;
  int LineLengths[6], DiffuserLengths[12];
  __m128 DiffuserPairGains[6];  // left and right diffuser k in lanes 0 and 1
  // The six lines side by side, lines 0-3 in the first vector and 4-5 in
  // the second (its last two lanes unused): each section's damping state, the
  // line gains and the matrix columns.
  __m128 States[2][4];
  __m128 LineGains[2];
  __m128 Columns[6][2];
  __m128 DampNow, DampPrevious;

  void Load(const float* master, const float* wd, float (*lines)[kReverbLineLength],
            float (*diffusers)[kChorusLineLength], const float (*matrix)[6], float (*dampStates)[4]) {
    Lines = lines;
    Diffusers = diffusers;
    DampStates = dampStates;
    Read = Index(wd[ME::kReverbIndex], kReverbMask);
    DiffuserRead = Index(wd[ME::kDiffuserIndex], kDiffuserMask);
    InputGain = wd[ME::kInputGain];
    DampNow = _mm_set1_ps(wd[ME::kDampCurrent]);
    DampPrevious = _mm_set1_ps(wd[ME::kDampPrevious]);
    Return = master[Master::kReverbReturn];
    Predelay = Index(wd[ME::kPredelay], kReverbMask);
    for (int k = 0; k < 6; ++k) LineLengths[k] = Index(wd[ME::kLineLengths + k], kReverbMask);
    for (int k = 0; k < 12; ++k) DiffuserLengths[k] = Index(wd[ME::kDiffuserLengths + k], kDiffuserMask);
    for (int k = 0; k < 6; ++k)
      DiffuserPairGains[k] = _mm_setr_ps(wd[ME::kDiffuserGains + k], wd[ME::kDiffuserGains + 6 + k], 0.0f, 0.0f);
    const float* g = wd + ME::kLineGains;
    LineGains[0] = _mm_loadu_ps(g);
    LineGains[1] = _mm_setr_ps(g[4], g[5], 0.0f, 0.0f);
    for (int j = 0; j < 6; ++j) {
      Columns[j][0] = _mm_setr_ps(matrix[0][j], matrix[1][j], matrix[2][j], matrix[3][j]);
      Columns[j][1] = _mm_setr_ps(matrix[4][j], matrix[5][j], 0.0f, 0.0f);
    }
    const float (*st)[4] = dampStates;
    for (int sct = 0; sct < 4; ++sct) {
      States[0][sct] = _mm_setr_ps(st[0][sct], st[1][sct], st[2][sct], st[3][sct]);
      States[1][sct] = _mm_setr_ps(st[4][sct], st[5][sct], 0.0f, 0.0f);
    }
  }
  void Store(float* wd) const {
    wd[ME::kReverbIndex] = static_cast<float>(Read);
    wd[ME::kDiffuserIndex] = static_cast<float>(DiffuserRead);
    for (int sct = 0; sct < 4; ++sct) {
      alignas(16) float a[4], b[4];
      _mm_store_ps(a, States[0][sct]);
      _mm_store_ps(b, States[1][sct]);
      for (int k = 0; k < 4; ++k) DampStates[k][sct] = a[k];
      DampStates[4][sct] = b[0];
      DampStates[5][sct] = b[1];
    }
  }
  void Sample(const float send[2], float bus[2]) {
    const int n = Read;
    const int m = DiffuserRead;

    // 1. Predelay.
    float* predelay = Lines[kPredelayLine];
    const float d = predelay[n];
    predelay[(n + Predelay) & kReverbMask] = (send[0] + send[1] + kAntiDenormal) * InputGain;

    // 2. Each line's output through four damping sections, the lines side
    // by side.
    __m128 x[2] = {_mm_setr_ps(Lines[0][n], Lines[1][n], Lines[2][n], Lines[3][n]),
                   _mm_setr_ps(Lines[4][n], Lines[5][n], 0.0f, 0.0f)};
    alignas(16) float y[8];
    for (int h = 0; h < 2; ++h) {
      for (int sct = 0; sct < 4; ++sct) {
        const __m128 out = _mm_add_ps(_mm_mul_ps(DampNow, x[h]), _mm_mul_ps(DampPrevious, States[h][sct]));
        States[h][sct] = x[h];
        x[h] = out;
      }
      x[h] = _mm_mul_ps(x[h], LineGains[h]);
      _mm_store_ps(y + 4 * h, x[h]);
    }
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k) sum += y[k];

    // 3. Feedback through the matrix: v[k] = d g[k] + M[k][0] y[0] + ... + M[k][5] y[5].
    __m128 v[2];
    for (int h = 0; h < 2; ++h) {
      v[h] = _mm_mul_ps(_mm_set1_ps(d), LineGains[h]);
      for (int j = 0; j < 6; ++j) v[h] = _mm_add_ps(v[h], _mm_mul_ps(Columns[j][h], _mm_set1_ps(y[j])));
    }
    alignas(16) float fed[8];
    _mm_store_ps(fed, v[0]);
    _mm_store_ps(fed + 4, v[1]);
    for (int k = 0; k < 6; ++k) Lines[k][(n + LineLengths[k]) & kReverbMask] = fed[k];

    // 4-5. The sum through six allpass diffusers per side, the sides side by
    // side (lanes 0 and 1).
    __m128 xs = _mm_set1_ps(d + InputGain * sum);
    for (int k = 0; k < 6; ++k) {
      float* left = Diffusers[k];
      float* right = Diffusers[6 + k];
      const __m128 g = DiffuserPairGains[k];
      const __m128 a = _mm_setr_ps(left[m], right[m], 0.0f, 0.0f);
      const __m128 u = _mm_add_ps(xs, _mm_mul_ps(g, a));
      left[(m + DiffuserLengths[k]) & kDiffuserMask] = _mm_cvtss_f32(u);
      right[(m + DiffuserLengths[6 + k]) & kDiffuserMask] = _mm_cvtss_f32(_mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 1, 1, 1)));
      xs = _mm_sub_ps(_mm_mul_ps(g, u), a);
    }
    bus[0] += _mm_cvtss_f32(xs) * Return;
    bus[1] += _mm_cvtss_f32(_mm_shuffle_ps(xs, xs, _MM_SHUFFLE(1, 1, 1, 1))) * Return;

    // 6.
    Read = (n + 1) & kReverbMask;
    DiffuserRead = (m + 1) & kDiffuserMask;
  }
};

}  // namespace

// Every output bus lands on the one stereo main bus: the host sees a single
// stereo output, so a part assigned to "Out 2".."Out 8" is heard there rather
// than lost.
bool CEngine::HasPartStrip(int p) const { return Data.PartMap[p] == p && PartHasSound[p] && !PartMuted[p]; }

void CEngine::RenderOutputStage(float* out) {
  for (int p = 0; p < kEngineParts; ++p)
    if (HasPartStrip(p)) RenderPartStrip(p);
  MixOutputStage(out);
}

namespace {

// The largest of the four lanes' values and the other three.
inline float LargestLane(__m128 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

}  // namespace

void CEngine::MixOutputStage(float* out) {
  // The next block's strips leave their choruses here while this block had
  // phasers to run them between, and as many delays as its phaser groups
  // run between their frames.
  ChorusSlots = PhaserPartCount > 0 ? kEngineParts : 0;
  DelaySlots = kDelaysPerPhaserGroup * ((PhaserPartCount + 3) / 4);
  if (PhaserPartCount + ChorusPartCount + DelayPartCount > 0) RunPendingModulation();
  float* master = Data.MasterRecord;
  const float masterVolume = master[Master::kVolume];
  const float balance = master[Master::kBalance];
  const bool reverbOn = master[MasterFx::kReverbOn] != 0.0f;
  const bool chorusOn = master[MasterFx::kChorusOn] != 0.0f;
  // The main bus and the two send buses of the block: the parts' strips
  // added in part order, so every bus frame is the same sum, in the same
  // order, as frame by frame. A send bus whose effect is off is read by
  // nothing and left out.
  alignas(16) float main[kFramesPerBlock][2] = {};
  alignas(16) float reverb[kFramesPerBlock][2];
  alignas(16) float chorus[kFramesPerBlock][2];
  if (reverbOn) std::memset(reverb, 0, sizeof(reverb));
  if (chorusOn) std::memset(chorus, 0, sizeof(chorus));
  int count = 0;
  for (int p = 0; p < kEngineParts; ++p) {
    if (!HasPartStrip(p)) continue;
    ++count;
    const EngineWord* mixer = Data.PartMixerRecord[p];
    const float* strip = PartStrips[p];
    for (int s = 0; s < kFramesPerBlock; s += 2)
      _mm_store_ps(main[s], _mm_add_ps(_mm_load_ps(main[s]), _mm_load_ps(strip + 2 * s)));
    if (reverbOn) {
      const __m128 gain = _mm_set1_ps(mixer[PartMixer::kReverbSend].f);
      for (int s = 0; s < kFramesPerBlock; s += 2)
        _mm_store_ps(reverb[s], _mm_add_ps(_mm_load_ps(reverb[s]), _mm_mul_ps(_mm_load_ps(strip + 2 * s), gain)));
    }
    if (chorusOn) {
      const __m128 gain = _mm_set1_ps(mixer[PartMixer::kChorusSend].f);
      for (int s = 0; s < kFramesPerBlock; s += 2)
        _mm_store_ps(chorus[s], _mm_add_ps(_mm_load_ps(chorus[s]), _mm_mul_ps(_mm_load_ps(strip + 2 * s), gain)));
    }
  }
  BusActive[0] = count > 0 ? 1 : 0;
  // The master reverb and chorus onto the main bus, frame by frame.
  if (reverbOn || chorusOn) {
    MasterReverbModule reverbFx{};  // loaded only while the effect is on
    MasterChorusModule chorusFx{};
    if (reverbOn)
      reverbFx.Load(master, Data.MasterEffectState, ReverbDelayLines, ChorusDelayLines, ReverbMatrix,
                    ReverbDampStates);
    if (chorusOn) chorusFx.Load(master, Data.MasterEffectState, ChorusDelayLines);
    for (int s = 0; s < kFramesPerBlock; ++s) {
      if (reverbOn) reverbFx.Sample(reverb[s], main[s]);
      if (chorusOn) chorusFx.Sample(chorus[s], main[s]);
    }
    if (reverbOn) reverbFx.Store(Data.MasterEffectState);
    if (chorusOn) chorusFx.Store(Data.MasterEffectState);
  }
  // Master volume and balance, the peaks (the largest square that is a
  // number, as frame by frame: a NaN square never wins), the soft clip; two
  // frames at a time.
  const __m128 volume = _mm_set1_ps(masterVolume);
  const __m128 sides = _mm_setr_ps(balance, 1.0f - balance, balance, 1.0f - balance);
  __m128 squares = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  const bool clip = BusActive[0] != 0;
  for (int s = 0; s < kFramesPerBlock; s += 2) {
    __m128 frames = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(main[s]), volume), sides);
    squares = _mm_max_ps(_mm_mul_ps(frames, frames), squares);
    if (clip) frames = EffectShape4(gShapes.SoftClip, _mm_mul_ps(frames, _mm_set1_ps(2048.0f)));
    _mm_storeu_ps(out + 2 * s, frames);
  }
  // Lanes 0 and 2 hold the left squares, 1 and 3 the right ones.
  const float left = LargestLane(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 0, 2, 0)));
  const float right = LargestLane(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 1, 3, 1)));
  if (left > master[Master::kPeakLeft]) master[Master::kPeakLeft] = left;
  if (right > master[Master::kPeakRight]) master[Master::kPeakRight] = right;
}

namespace {

// Whether the part's modulation effect is the single phaser.
bool IsSinglePhaser(const EngineWord* part) {
  return SwitchOn(part[EffectId::kModOn]) && VoiceControl::ReadStateWord(part[EffectId::kModType]) == 0 &&
         !SwitchOn(part[EffectId::kModDual]);
}

// Whether the part's modulation effect is the chorus.
bool IsChorus(const EngineWord* part) {
  return SwitchOn(part[EffectId::kModOn]) && VoiceControl::ReadStateWord(part[EffectId::kModType]) == 2;
}

// Whether the part's last effect is the delay.
bool IsLastDelay(const EngineWord* part) {
  return SwitchOn(part[EffectId::kDelayOn]) && !SwitchOn(part[EffectId::kModOn]);
}

// The part's mix through the effects that are switched on into `frames`
// (left and right interleaved), effect by effect over the block; without
// kDelay the delay and the modulation effect, without kModulation the
// modulation effect are left for the caller. The effects are loaded for the
// block and stored after it.
template <bool kDelay, bool kModulation>
void RunPartEffects(EngineWord* part, float* e, const float* mix, float* frames, float dcInput, float dcKeep,
                    float (*delayLines)[kPartDelayLineLength], float (*modLines)[kPartModLineLength]) {
  for (int i = 0; i < 2 * kFramesPerBlock; ++i) frames[i] = mix[i] + kAntiDenormal;
  if (SwitchOn(part[EffectId::kDistOn])) {
    PartEffects::DistortionModule fx;
    fx.Load(part, e, dcInput, dcKeep);
    fx.Run(frames);
    fx.Store(e);
  }
  if (!kDelay) return;
  if (SwitchOn(part[EffectId::kDelayOn])) {
    PartEffects::DelayModule fx;
    fx.Load(part, e, delayLines[0], delayLines[1]);
    fx.Run(frames);
    fx.Store(e);
  }
  if (kModulation && SwitchOn(part[EffectId::kModOn])) {
    PartEffects::ModulationModule fx;
    fx.Load(part, e, modLines);
    fx.Run(frames);
    fx.Store(e);
  }
}

// Volume and pan of the frames into the strip, two frames at a time, with
// the anti-denormal offset added first where the frames are the dry mix.
// Returns the squares' running maximum per lane: the largest square that is a
// number (a NaN square never becomes it, as with fmax); -infinity while there
// is none.
template <bool kDry>
__m128 GainStrip(const float* frames, float* strip, __m128 gains) {
  const __m128 offset = _mm_set1_ps(kAntiDenormal);
  __m128 squares = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  for (int s = 0; s < kFramesPerBlock; s += 2) {
    __m128 in = _mm_loadu_ps(frames + 2 * s);
    if constexpr (kDry) in = _mm_add_ps(in, offset);
    const __m128 out = _mm_mul_ps(in, gains);
    squares = _mm_max_ps(_mm_mul_ps(out, out), squares);
    _mm_store_ps(strip + 2 * s, out);
  }
  return squares;
}

// The part's output peak from its strip's running maximum of squares.
void StorePartPeak(EngineWord* part, __m128 squares) {
  const float largest = LargestLane(squares);
  if (largest != -std::numeric_limits<float>::infinity())
    part[PartId::kPeakPartOutput].f = PeakWith(part[PartId::kPeakPartOutput].f, largest);
}

// Asks for the cache lines of `count` words of `line` from word `first` on
// (wrapping at mask + 1).
void PrefetchWords(const float* line, uint32_t mask, uint32_t first, uint32_t count) {
  for (uint32_t o = 0; o < count; o += 16)
    _mm_prefetch(reinterpret_cast<const char*>(line + ((first + o) & mask)), _MM_HINT_T1);
  _mm_prefetch(reinterpret_cast<const char*>(line + ((first + count - 1) & mask)), _MM_HINT_T1);
}

}  // namespace

// The delay reads and writes words it last touched hundreds of blocks ago,
// the chorus and flanger words of four lines of 16 KB: asked for before the
// part's voices render, they are on their way while the voices run. (Only a
// hint: the effects read their indexes from the state as they run.)
void CEngine::PrefetchPartStrip(int p) const {
  const EngineWord* part = Data.PartRecord[p];
  const float* e = Data.PartEffectState[p];
  if (SwitchOn(part[EffectId::kDelayOn])) {
    const int read = PartEffects::Index(e[PartEffect::kDelayRead], PartEffects::kDelayMask);
    const int length[2] = {PartEffects::Index(e[PartEffect::kDelayLengthL], PartEffects::kDelayMask),
                           PartEffects::Index(e[PartEffect::kDelayLengthR], PartEffects::kDelayMask)};
    for (int k = 0; k < 2; ++k) {
      PrefetchWords(PartDelayLines[p][k], PartEffects::kDelayMask, read, kFramesPerBlock);
      PrefetchWords(PartDelayLines[p][k], PartEffects::kDelayMask, static_cast<uint32_t>(read + length[k]),
                    kFramesPerBlock);
    }
  }
  if (SwitchOn(part[EffectId::kModOn]) && VoiceControl::ReadStateWord(part[EffectId::kModType]) != 0) {
    const int write = PartEffects::Index(e[PartEffect::kModWrite], PartEffects::kModMask);
    for (int k = 0; k < 4; ++k) {
      PrefetchWords(PartModLines[p][k], PartEffects::kModMask, write, kFramesPerBlock);
      // The tap's two words from the delay at the block's start on.
      const uint32_t delay = static_cast<uint32_t>(TruncToInt(e[PartEffect::kModPositions + k]));
      PrefetchWords(PartModLines[p][k], PartEffects::kModMask, static_cast<uint32_t>(write) - delay - 1u,
                    kFramesPerBlock + 2);
    }
  }
}

// One part's mix through its distortion, delay and modulation effect, volume
// and pan into its strip. The switches and mixer gains are read once per
// block (the tick and the parameter side change them between blocks).
void CEngine::RenderPartStrip(int p) {
  if (PartLinesClean[p]) PartLinesClean[p] = false;  // written once: the flags share a line across threads
  EngineWord* part = Data.PartRecord[p];
  const EngineWord* mixer = Data.PartMixerRecord[p];
  const float volume = mixer[PartMixer::kVolume].f;
  const float pan = mixer[PartMixer::kPan].f;
  const float gainL = volume * pan;
  const float gainR = volume * (1.0f - pan);
  float* mix = PartMix[p];
  // The word after the block keeps its last frame.
  mix[2 * kFramesPerBlock] = mix[2 * kFramesPerBlock - 2];
  mix[2 * kFramesPerBlock + 1] = mix[2 * kFramesPerBlock - 1];

  const __m128 gains = _mm_setr_ps(gainL, gainR, gainL, gainR);
  float* strip = PartStrips[p];
  __m128 squares;
  // On one thread a single phaser waits for MixOutputStage, which runs up to
  // four of them side by side and up to two choruses' and two delays' frames
  // between theirs (RunPendingModulation); so do the choruses while the last
  // block had phasers, and the delays (of parts whose last effect is the
  // delay) that the last block's phaser groups had room for. (Measured: in a
  // song, the choruses that do not fit between the phasers' frames still run
  // faster there, together after the voices; with no phasers at all a chorus
  // runs faster here, in its strip. A delay waits on its lines' words, which
  // the phaser chains' wait covers.) With the pool on, the strips run side by
  // side on the threads instead.
  if (Pool.Threads() == 1) {
    const bool phaser = IsSinglePhaser(part);
    const bool chorus = !phaser && IsChorus(part) && ChorusPartCount < ChorusSlots;
    const bool delay = IsLastDelay(part) && DelayPartCount < DelaySlots;
    if (phaser || chorus || delay) {
      if (delay)
        RunPartEffects<false, false>(part, Data.PartEffectState[p], mix, PendingFrames[p], DcInput, DcKeep,
                                     PartDelayLines[p], PartModLines[p]);
      else
        RunPartEffects<true, false>(part, Data.PartEffectState[p], mix, PendingFrames[p], DcInput, DcKeep,
                                    PartDelayLines[p], PartModLines[p]);
      PendingGains[p][0] = gainL;
      PendingGains[p][1] = gainR;
      if (phaser)
        PhaserParts[PhaserPartCount++] = p;
      else if (chorus)
        ChorusParts[ChorusPartCount++] = p;
      else
        DelayParts[DelayPartCount++] = p;
      return;
    }
  }
  if (SwitchOn(part[EffectId::kDistOn]) || SwitchOn(part[EffectId::kDelayOn]) || SwitchOn(part[EffectId::kModOn])) {
    alignas(16) float frames[2 * kFramesPerBlock];
    RunPartEffects<true, true>(part, Data.PartEffectState[p], mix, frames, DcInput, DcKeep, PartDelayLines[p],
                               PartModLines[p]);
    squares = GainStrip<false>(frames, strip, gains);
  } else {
    squares = GainStrip<true>(mix, strip, gains);
  }
  StorePartPeak(part, squares);
}

namespace {

// The phasers, choruses and delays RenderPartStrip left: the phasers four
// parts at a time, each group with up to kChorusesPerPhaserGroup choruses'
// and kDelaysPerPhaserGroup delays' frames between its frames, the others
// alone; then those parts' volume, pan and peaks as RenderPartStrip does them.
// Built twice below: as the rest of this file,
// and for AVX-512VL (the same operations, no contraction into fused
// multiply-adds: see CMakeLists.txt, in three-operand forms with 32
// registers).
[[gnu::always_inline]] inline void RunPendingModulationOf(CEngine& e) {
  PartEffects::ModulationModule choruses[kEngineParts];
  PartEffects::ChorusRun runs[kEngineParts];
  for (int j = 0; j < e.ChorusPartCount; ++j) {
    const int p = e.ChorusParts[j];
    choruses[j].Load(e.Data.PartRecord[p], e.Data.PartEffectState[p], e.PartModLines[p]);
    runs[j].Begin(choruses[j], e.PendingFrames[p]);
  }
  PartEffects::DelayModule delays[kEngineParts];
  PartEffects::DelayRun delayRuns[kEngineParts];
  for (int j = 0; j < e.DelayPartCount; ++j) {
    const int p = e.DelayParts[j];
    delays[j].Load(e.Data.PartRecord[p], e.Data.PartEffectState[p], e.PartDelayLines[p][0], e.PartDelayLines[p][1]);
    delayRuns[j].Begin(delays[j], e.PendingFrames[p]);
  }
  int chorus = 0;  // the next chorus not yet run
  int delay = 0;   // and delay
  for (int first = 0; first < e.PhaserPartCount; first += 4) {
    const int n = std::min(4, e.PhaserPartCount - first);
    PartEffects::ModulationModule modules[4];
    PartEffects::ModulationModule* fx[4];
    float* frames[4];
    for (int k = 0; k < n; ++k) {
      const int p = e.PhaserParts[first + k];
      modules[k].Load(e.Data.PartRecord[p], e.Data.PartEffectState[p], e.PartModLines[p]);
      fx[k] = &modules[k];
      frames[k] = e.PendingFrames[p];
    }
    const int m = std::min(CEngine::kChorusesPerPhaserGroup, e.ChorusPartCount - chorus);
    const int d = std::min(CEngine::kDelaysPerPhaserGroup, e.DelayPartCount - delay);
    PartEffects::RunPhasers(fx, frames, n, runs + chorus, m, delayRuns + delay, d);
    chorus += m;
    for (const int end = delay + d; delay < end; ++delay) delayRuns[delay].End(delays[delay]);
    for (int k = 0; k < n; ++k) modules[k].Store(e.Data.PartEffectState[e.PhaserParts[first + k]]);
  }
  for (; chorus < e.ChorusPartCount; ++chorus) {
    PartEffects::ChorusRun run = runs[chorus];  // a local: its state stays in registers
    for (int s = 0; s < kFramesPerBlock; ++s) run.Frame(s);
    runs[chorus] = run;
  }
  for (int j = 0; j < e.ChorusPartCount; ++j) {
    runs[j].End(choruses[j]);
    choruses[j].Store(e.Data.PartEffectState[e.ChorusParts[j]]);
  }
  for (; delay < e.DelayPartCount; ++delay) delays[delay].Run(e.PendingFrames[e.DelayParts[delay]]);
  for (int j = 0; j < e.DelayPartCount; ++j) delays[j].Store(e.Data.PartEffectState[e.DelayParts[j]]);
  const auto strip = [&](int p) {
    const float* gain = e.PendingGains[p];
    const __m128 gains = _mm_setr_ps(gain[0], gain[1], gain[0], gain[1]);
    StorePartPeak(e.Data.PartRecord[p], GainStrip<false>(e.PendingFrames[p], e.PartStrips[p], gains));
  };
  for (int k = 0; k < e.PhaserPartCount; ++k) strip(e.PhaserParts[k]);
  for (int k = 0; k < e.ChorusPartCount; ++k) strip(e.ChorusParts[k]);
  for (int k = 0; k < e.DelayPartCount; ++k) strip(e.DelayParts[k]);
  e.PhaserPartCount = 0;
  e.ChorusPartCount = 0;
  e.DelayPartCount = 0;
}

__attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw"))) void RunPendingModulationWide(CEngine& e) {
  RunPendingModulationOf(e);
}

}  // namespace

// The wide build runs wherever the voice loops' AVX-512VL builds do
// (RunsLanes8Registers32, which tests turn off to reach this build's twin).
void CEngine::RunPendingModulation() {
  if (VoiceLanes::RunsLanes8Registers32())
    RunPendingModulationWide(*this);
  else
    RunPendingModulationOf(*this);
}
