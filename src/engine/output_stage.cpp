// The output stage of a block: the part mixes through their effects, volume,
// pan and sends onto the main bus, the master reverb and chorus, master volume
// and balance, the peak meters and the soft clip, frame by frame into the
// interleaved output.
#include <cmath>
#include <cstring>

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

inline float SoftClip(float x) { return EffectShape(gShapes.SoftClip, x * 2048.0f); }
}  // namespace

void CEngine::InitReverb() {
  std::memcpy(ReverbMatrix, kReverbMatrix, sizeof(ReverbMatrix));
  std::memset(ReverbConstants, 0, sizeof(ReverbConstants));
  std::memset(ReverbDampStates, 0, sizeof(ReverbDampStates));
}

void CEngine::ProcessChorus() {
  const float* master = Data.MasterRecord;
  if (master[MasterFx::kChorusOn] == 0.0f) return;
  float* m = Data.MasterEffectState;
  float* pos = m + ME::kChorusPositions;
  for (int k = 0; k < 4; ++k) pos[k] += m[ME::kChorusSteps + k];
  float* lines[4];
  for (int k = 0; k < 4; ++k) lines[k] = ChorusDelayLines[kFirstChorusLine + k];
  const int w = Index(m[ME::kChorusWrite], kChorusMask);
  const float fb = master[MasterFx::kChorusFeedback];
  const float ret = master[Master::kChorusReturn];
  float c1 = EffectTap(lines[0], kChorusMask, w, pos[0]);
  float c2 = EffectTap(lines[1], kChorusMask, w, pos[1]);
  float c3 = EffectTap(lines[2], kChorusMask, w, pos[2]);
  float c4 = EffectTap(lines[3], kChorusMask, w, pos[3]);
  lines[0][w] = ChorusSend[0] + c1 * fb * -1.0f;
  lines[1][w] = ChorusSend[0] + c2 * fb;
  lines[2][w] = ChorusSend[1] + c3 * fb;
  lines[3][w] = ChorusSend[1] + c4 * fb;
  MainBus[0] += (c1 + c2) * ret;
  MainBus[1] += (c3 + c4) * ret;
  m[ME::kChorusWrite] = static_cast<float>((w + 1) & kChorusMask);
}

void CEngine::ProcessReverb() {
  const float* master = Data.MasterRecord;
  if (master[MasterFx::kReverbOn] == 0.0f) return;
  const float* wd = Data.MasterEffectState;
  const int n = Index(wd[ME::kReverbIndex], kReverbMask);
  const int m = Index(wd[ME::kDiffuserIndex], kDiffuserMask);
  const float inputGain = wd[ME::kInputGain];

  // 1. Predelay.
  float* predelay = ReverbDelayLines[kPredelayLine];
  float d = predelay[n];
  predelay[(n + Index(wd[ME::kPredelay], kReverbMask)) & kReverbMask] =
      (ReverbSend[0] + ReverbSend[1] + kAntiDenormal) * inputGain;

  // 2. Each line's output through four damping sections.
  const float dampNow = wd[ME::kDampCurrent], dampPrevious = wd[ME::kDampPrevious];
  float y[6];
  float sum = 0.0f;
  for (int k = 0; k < 6; ++k) {
    float x = ReverbDelayLines[k][n];
    float* state = ReverbDampStates[k];
    for (int sct = 0; sct < 4; ++sct) {
      float out = dampNow * x + dampPrevious * state[sct];
      state[sct] = x;
      x = out;
    }
    y[k] = x * wd[ME::kLineGains + k];
    sum += y[k];
  }

  // 3. Feedback through the matrix.
  for (int k = 0; k < 6; ++k) {
    float v = d * wd[ME::kLineGains + k];
    for (int j = 0; j < 6; ++j) v += ReverbMatrix[k][j] * y[j];
    ReverbDelayLines[k][(n + Index(wd[ME::kLineLengths + k], kReverbMask)) & kReverbMask] = v;
  }

  // 4-5. The sum through six allpass diffusers per side.
  const float s = d + inputGain * sum;
  const float ret = master[Master::kReverbReturn];
  for (int side = 0; side < 2; ++side) {
    float x = s;
    for (int k = 0; k < 6; ++k) {
      int line = side * 6 + k;
      float* diffuser = ChorusDelayLines[line];
      float g = wd[ME::kDiffuserGains + line];
      float a = diffuser[m];
      float u = x + g * a;
      diffuser[(m + Index(wd[ME::kDiffuserLengths + line], kDiffuserMask)) & kDiffuserMask] = u;
      x = g * u - a;
    }
    MainBus[side] += x * ret;
  }

  // 6.
  float* state = Data.MasterEffectState;
  state[ME::kReverbIndex] = static_cast<float>((n + 1) & kReverbMask);
  state[ME::kDiffuserIndex] = static_cast<float>((m + 1) & kDiffuserMask);
}

// Every output bus lands on the one stereo main bus: the host sees a single
// stereo output, so a part assigned to "Out 2".."Out 8" is heard there rather
// than lost.
void CEngine::RenderOutputStage(float* out) {
  float* master = Data.MasterRecord;
  const float masterVolume = master[Master::kVolume];
  const float balance = master[Master::kBalance];
  // The parts to mix, their effect switches and mixer gains, read once per
  // block (the tick and the parameter side change them between blocks).
  // The part effects of a strip are loaded here and stored after the block.
  struct Strip {
    int Part;
    bool Distortion, Delay, Modulation;
    float GainL, GainR, Reverb, Chorus, Peak;
    PartEffects::DistortionModule DistortionFx;
    PartEffects::DelayModule DelayFx;
    PartEffects::ModulationModule ModulationFx;
  };
  Strip strips[kEngineParts];
  int count = 0;
  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p] || PartMuted[p]) continue;
    const EngineWord* part = Data.PartRecord[p];
    const EngineWord* mixer = Data.PartMixerRecord[p];
    const float volume = mixer[PartMixer::kVolume].f;
    const float pan = mixer[PartMixer::kPan].f;
    Strip& strip = strips[count++];
    strip.Part = p;
    strip.Distortion = SwitchOn(part[EffectId::kDistOn]);
    strip.Delay = SwitchOn(part[EffectId::kDelayOn]);
    strip.Modulation = SwitchOn(part[EffectId::kModOn]);
    strip.GainL = volume * pan;
    strip.GainR = volume * (1.0f - pan);
    strip.Reverb = mixer[PartMixer::kReverbSend].f;
    strip.Chorus = mixer[PartMixer::kChorusSend].f;
    strip.Peak = part[PartId::kPeakPartOutput].f;
    const float* e = Data.PartEffectState[p];
    if (strip.Distortion) strip.DistortionFx.Load(part, e, DcInput, DcKeep);
    if (strip.Delay) strip.DelayFx.Load(part, e, PartDelayLines[p][0], PartDelayLines[p][1]);
    if (strip.Modulation) strip.ModulationFx.Load(part, e, PartModLines[p]);
  }
  for (int s = 0; s < kFramesPerBlock; ++s) {
    float main[2] = {0.0f, 0.0f}, reverb[2] = {0.0f, 0.0f}, chorus[2] = {0.0f, 0.0f};
    for (int k = 0; k < count; ++k) {
      Strip& strip = strips[k];
      float* mix = PartMix[strip.Part];
      if (s == kFramesPerBlock - 1) {
        mix[2 * kFramesPerBlock] = mix[2 * s];
        mix[2 * kFramesPerBlock + 1] = mix[2 * s + 1];
      }
      float frameL = mix[2 * s] + kAntiDenormal;
      float frameR = mix[2 * s + 1] + kAntiDenormal;
      if (strip.Distortion) strip.DistortionFx.Sample(frameL, frameR);
      if (strip.Delay) strip.DelayFx.Sample(frameL, frameR);
      if (strip.Modulation) strip.ModulationFx.Sample(frameL, frameR);
      const float left = frameL * strip.GainL;
      const float right = frameR * strip.GainR;
      strip.Peak = std::fmax(strip.Peak, left * left);
      strip.Peak = std::fmax(strip.Peak, right * right);
      main[0] += left;
      main[1] += right;
      reverb[0] += left * strip.Reverb;
      reverb[1] += right * strip.Reverb;
      chorus[0] += left * strip.Chorus;
      chorus[1] += right * strip.Chorus;
    }
    BusActive[0] = count > 0 ? 1 : 0;
    MainBus[0] = main[0];
    MainBus[1] = main[1];
    ReverbSend[0] = reverb[0];
    ReverbSend[1] = reverb[1];
    ChorusSend[0] = chorus[0];
    ChorusSend[1] = chorus[1];

    ProcessReverb();
    ProcessChorus();

    float left = MainBus[0] * masterVolume * balance;
    float right = MainBus[1] * masterVolume * (1.0f - balance);
    if (left * left > master[Master::kPeakLeft]) master[Master::kPeakLeft] = left * left;
    if (right * right > master[Master::kPeakRight]) master[Master::kPeakRight] = right * right;
    if (BusActive[0]) {
      left = SoftClip(left);
      right = SoftClip(right);
    }
    out[2 * s] = left;
    out[2 * s + 1] = right;
  }
  for (int k = 0; k < count; ++k) {
    const Strip& strip = strips[k];
    Data.PartRecord[strip.Part][PartId::kPeakPartOutput].f = strip.Peak;
    float* e = Data.PartEffectState[strip.Part];
    if (strip.Distortion) strip.DistortionFx.Store(e);
    if (strip.Delay) strip.DelayFx.Store(e);
    if (strip.Modulation) strip.ModulationFx.Store(e);
  }
}
