// The block render: every sounding voice through its sources and processing
// into its part's mix, the decimation fill, then the parts into the output.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_shapes.h"
#include "engine/terrain_filter.h"
#include "engine/voice_block.h"
#include "engine/voice_processing.h"
#include "engine/voice_signal_record.h"
#include "engine/voice_sources.h"
#include "platform/fpu.h"
#include "platform/numeric.h"

using namespace VoiceRender;

namespace {

constexpr float kSilentEnergy = 1e-12f;  // (1e-6)^2
constexpr float kPartSoundThreshold = 1e-6f;
constexpr int kOscTableIds[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};
constexpr int kOscIncrementWords[3] = {VS::kOsc1Increment, VS::kOsc2Increment, VS::kOsc3Increment};
constexpr unsigned kOscBits[3] = {kModuleOsc1, kModuleOsc2, kModuleOsc3};

// What a selector that names no word of the record reads.
const float kZeroWord = 0.0f;
// What a missing spectrum layer table reads: 256 segments of silence.
const float kSilentSpectrumTable[2 * 256] = {};

// Integer switches of the part record, also when a writer stored them as a
// float (small integers and whole floats give the same number).
int ReadSwitch(EngineWord w) {
  if (w.u < 65536u) return static_cast<int>(w.u);
  return TruncToInt(w.f);
}

const float* DecodeTable(uint32_t handle) { return gTableRegistry.Get<float>(handle); }

}  // namespace

// Selectors hold SignalSlots (4 x word index). Every writer validates them;
// the render asserts that and, in a release build, points a malformed one at a
// word of silence instead of reading outside the record.
static const float* SelectWord(const VoiceBlock& b, int id) {
  int slot = b.Part[id].i;
  assert(IsValidSignalSlot(slot) && "signal selector outside the voice record");
  if (!IsValidSignalSlot(slot)) return &kZeroWord;
  return &b.S[slot >> 2].f;
}

static FilterRoute MakeFilterRoute(const VoiceBlock& b, bool second) {
  FilterRoute f{};
  if (!second) {
    f = {VS::kFilter1Drive, VS::kFilter1Feedback, VS::kFilter1Coef, VS::kFilter1Level, VS::kFilter1State,
         VS::kFilter1Out, ReadSwitch(b.Part[PartId::kFilter1Type]), b.Part[PartId::kFilter1MidCoef1].f,
         b.Part[PartId::kFilter1MidCoef2].f, SelectWord(b, PartId::kFilter1Input),
         SelectWord(b, PartId::kFilter1Stage2Input), SelectWord(b, PartId::kFilter1Stage2Add), 0.0f};
  } else {
    f = {VS::kFilter2Drive, VS::kFilter2Feedback, VS::kFilter2Coef, VS::kFilter2Level, VS::kFilter2State,
         VS::kFilter2Out, ReadSwitch(b.Part[PartId::kFilter2Type]), b.Part[PartId::kFilter2MidCoef1].f,
         b.Part[PartId::kFilter2MidCoef2].f, SelectWord(b, PartId::kFilter2Input),
         SelectWord(b, PartId::kFilter2Stage2Input), SelectWord(b, PartId::kFilter2Stage2Add), 0.0f};
  }
  return f;
}

void CEngine::BeginVoiceBlock(int v, int p, VoiceBlock& b) {
  EngineWord* s = Data.VoiceSignalRecord[v];
  EngineWord* part = Data.PartRecord[p];
  b.S = s;
  b.Part = part;
  b.Mask = part[PartId::kModuleMask].u;

  // The decimation step is 1, 2 or 4; anything else (a record not yet
  // derived, a stray value) falls back to the clamped shift, so the loop
  // always advances.
  int step = ReadSwitch(part[PartId::kDecimationStep]);
  if (step == 1 || step == 2 || step == 4) {
    b.Shift = step == 1 ? 0 : (step == 2 ? 1 : 2);
  } else {
    b.Shift = Clamp(ReadSwitch(part[PartId::kDecimationShift]), 0, 2);
  }
  b.Step = 1 << b.Shift;

  for (int k = 0; k < 3; ++k) {
    b.OscSampleMode[k] = part[kOscTableIds[k]].u == static_cast<uint32_t>(kSampleModeTable);
    b.OscHighQuality[k] = b.OscSampleMode[k] && MultiSamples[p * 3 + k].HasHighQuality();
    b.OscTable[k] = DecodeTable(s[VS::kOsc1Table + k].u);
  }
  b.Unison = part[PartId::kOsc1Unison].u != 0;
  b.Osc1Pulse = part[PartId::kOsc1PulseSelector].i == SignalSlot(VS::kOsc1Out);
  b.Osc2Pulse = part[PartId::kOsc2PulseSelector].i == SignalSlot(VS::kOsc2Out);
  for (int t = 0; t < 2; ++t) {
    int slot = part[t == 0 ? PartId::kSyncTarget1 : PartId::kSyncTarget2].i;
    assert(IsValidSignalSlot(slot) && "sync target outside the voice record");
    uint32_t* target = IsValidSignalSlot(slot) ? &s[slot >> 2].u : &b.SyncScratch;
    (t == 0 ? b.Sync1 : b.Sync2) = target;
  }
  b.Osc2Fm = part[PartId::kOsc2FmInput].i != 0 ? SelectWord(b, PartId::kOsc2FmInput) : nullptr;
  b.Osc3Fm = part[PartId::kOsc3FmInput].i != 0 ? SelectWord(b, PartId::kOsc3FmInput) : nullptr;

  // Spectrum layers: the oscillator is silent without layer 1's A-low table;
  // any other missing table reads as silence.
  b.SpectrumSilent = true;
  if (!(b.Mask & kModuleSpectrum)) {
    for (int layer = 0; layer < 6; ++layer) {
      const EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      for (int t = 0; t < 4; ++t) {
        const float* table = DecodeTable(l[VS::kLayerTableAHigh + t].u);
        if (layer == 0 && t == 1) b.SpectrumSilent = table == nullptr;
        b.LayerTables[layer][t] = table ? table : kSilentSpectrumTable;
      }
    }
  }

  b.TerrainIn = SelectWord(b, PartId::kTerrainInput);
  b.RingA = SelectWord(b, PartId::kRingInputA);
  b.RingB = SelectWord(b, PartId::kRingInputB);
  b.VcaIn = SelectWord(b, PartId::kVcaInput);
  b.VcaMod = SelectWord(b, PartId::kVcaModulation);
  for (int i = 0; i < 5; ++i) b.MixerIn[i] = SelectWord(b, PartId::kMixerInput1 + i);
  b.WaveguideInA = SelectWord(b, PartId::kWaveguideInputA);
  b.WaveguideInB = SelectWord(b, PartId::kWaveguideInputB);
  b.ShaperIn = SelectWord(b, PartId::kShaperInput);
  b.FormantIn = SelectWord(b, PartId::kFormantInput);
  {
    int slot = part[PartId::kAmpInputA].i;
    assert(IsValidSignalSlot(slot) && "amplifier selector outside the voice record");
    b.AmpInA = IsValidSignalSlot(slot) ? &s[slot >> 2].f : &b.Scratch;
  }
  b.AmpInB = SelectWord(b, PartId::kAmpInputB);
  b.DirectLeft = SelectWord(b, PartId::kDirectLeft);
  b.DirectRight = SelectWord(b, PartId::kDirectRight);
  b.Filter1 = MakeFilterRoute(b, false);
  b.Filter2 = MakeFilterRoute(b, true);

  b.ShaperCurve = DecodeTable(part[PartId::kShaperCurve].u);
  b.Saturation = reinterpret_cast<const float*>(gShapes.Saturation);
  b.SoftClip = reinterpret_cast<const float*>(gShapes.SoftClip);
  b.WaveguideLine = WaveguideLines[0][v];
  b.Terrain = TerrainFilters[v];
  b.NoiseSeed = &NoiseSeeds[v];
  for (int i = 0; i < 6; ++i) b.Pink[i] = &PinkNoiseStates[i][v];
  b.SerialFormant = ReadSwitch(part[PartId::kFormantStructure]) == 1;
  b.BitMask = part[PartId::kBitReduction].u;
  b.DcKeep = DcKeep;
  b.DcInput = DcInput;
  b.PartMix = PartMix[p];
}

void CEngine::PreRenderSamples(int v, int p, VoiceBlock& b) {
  int frames = kFramesPerBlock >> b.Shift;
  for (int k = 0; k < 3; ++k) {
    if ((b.Mask & kOscBits[k]) || !b.OscSampleMode[k] || b.OscHighQuality[k]) continue;
    std::fill(SampleWork[k], SampleWork[k] + 2 * kFramesPerBlock, 0.0f);
    EngineWord* s = b.S;
    int mix = VS::kSampleLayerMix + 2 * k;
    int inc = kOscIncrementWords[k];
    (void)p;
    FastResamplers[v * 3 + k].RenderBlock(SampleWork[k], frames, s[mix].f, s[mix + 1].f, s[inc].i, s[inc + 1].i);
  }
}

void CEngine::RenderSampleOscs(int v, int p, VoiceBlock& b, int frame) {
  EngineWord* s = b.S;
  for (int k = 0; k < 3; ++k) {
    if ((b.Mask & kOscBits[k]) || !b.OscSampleMode[k]) continue;
    if (b.OscHighQuality[k]) {
      int inc = kOscIncrementWords[k];
      int mix = VS::kSampleLayerMix + 2 * k;
      AddStepInt(s, inc);
      AddStep(s, mix);
      CMultiSample& sample = MultiSamples[p * 3 + k];
      float ratio = static_cast<float>(s[inc].i) * sample.GetRateFactor(v);
      sample.SetLayerMix(v, s[mix].f);
      s[VS::kOsc1Out + k].f = Resamplers[v * 3 + k].Process(ratio);
    } else {
      float left = SampleWork[k][2 * frame];
      float right = SampleWork[k][2 * frame + 1];
      s[VS::kSampleOut + 2 * k].f = left;
      s[VS::kSampleOut + 2 * k + 1].f = right;
      s[VS::kOsc1Out + k].f = (left + right) * 0.5f;
    }
  }
}

// Six layers, each a crossfade between two neighbouring band tables of the
// part's spectrum sets A and B (morph) and between a lower and an upper band
// (position); layers 1-3 and 4-6 form two weighted groups.
void CEngine::RenderSpectrumOsc(VoiceBlock& b) {
  static constexpr float kGroupWeight[6] = {1.0f, 0.91f, 0.87f, 1.05f, 0.95f, 0.97f};
  EngineWord* s = b.S;
  AddStep(s, VS::kSpectrumMorph);
  float m = s[VS::kSpectrumMorph].f;
  uint32_t layers = s[VS::kSpectrumLayerMask].u | 1u;
  float groupA = 0.0f;
  float groupB = kAntiDenormal;
  for (int layer = 0; layer < 6; ++layer) {
    EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
    l[VS::kLayerSpeed].f += l[VS::kLayerAcceleration].f;
    l[VS::kLayerPosition].f += l[VS::kLayerSpeed].f;
    l[VS::kLayerIncrement].u += l[VS::kLayerIncrementStep].u;
    l[VS::kLayerPhase].u += l[VS::kLayerIncrement].u;
    if (layer == 0 && b.SpectrumSilent) return;
    if (!((layers >> layer) & 1u)) continue;
    uint32_t p = l[VS::kLayerPhase].u & kPhaseMask24;
    float x = l[VS::kLayerPosition].f;
    const float* const* t = b.LayerTables[layer];
    float low = ReadPhase(t[1], p) * (1.0f - m) + ReadPhase(t[3], p) * m;
    float high = ReadPhase(t[0], p) * (1.0f - m) + ReadPhase(t[2], p) * m;
    float value = low * (1.0f - x) + high * x;
    if (layer == 0)
      groupA = value;
    else if (layer < 3)
      groupA = (groupA + value) * kGroupWeight[layer];
    else
      groupB = (groupB + value) * kGroupWeight[layer];
  }
  s[VS::kSpectrumOut].f = (groupA + groupB) * 0.333f;
}

void CEngine::RenderVoice(int v, int p) {
  VoiceBlock b;
  BeginVoiceBlock(v, p, b);
  EngineWord* s = b.S;
  const uint32_t mask = b.Mask;
  const int step = b.Step;
  const bool anySample = (b.OscSampleMode[0] && !(mask & kModuleOsc1)) ||
                         (b.OscSampleMode[1] && !(mask & kModuleOsc2)) ||
                         (b.OscSampleMode[2] && !(mask & kModuleOsc3));
  const bool osc1 = !(mask & kModuleOsc1) && !b.OscSampleMode[0];
  const bool osc2 = !(mask & kModuleOsc2) && !b.OscSampleMode[1];
  const bool osc3 = !(mask & kModuleOsc3) && !b.OscSampleMode[2];
  const bool spectrum = !(mask & kModuleSpectrum);
  const bool shaper = !(mask & kModuleShaper) && b.ShaperCurve;
  if (anySample) PreRenderSamples(v, p, b);

  for (int i = 0; i < kFramesPerBlock; i += step) {
    if (!(mask & kModuleTerrain)) s[VS::kTerrainOut].f = b.Terrain->Process(*b.TerrainIn);
    if (anySample) RenderSampleOscs(v, p, b, i >> b.Shift);
    for (int r = 0; r < 12; ++r) s[VS::kRamps + r].f += s[VS::kRampSteps + r].f;
    if (osc1) RenderOsc1(b);
    if (osc2) RenderOsc2(b);
    if (osc3) RenderOsc3(b);
    if (!(mask & kModuleCrackle)) RenderCrackle(b);
    if (spectrum) RenderSpectrumOsc(b);
    if (!(mask & kModuleRing)) RenderRing(b);
    RenderVca(b);
    RenderNoise(b);
    if (!(mask & kModuleMixer)) RenderMixer(b);
    if (!(mask & kModuleWaveguide)) RenderWaveguide(b);
    if (shaper) RenderShaper(b);
    if (!(mask & kModuleFilter1)) RenderFilter(b, b.Filter1);
    if (!(mask & kModuleFilter2)) RenderFilter(b, b.Filter2);
    if (!(mask & kModuleFormant)) RenderFormant(b);
    RenderAmp(b, i + step - 1);
  }

  // A voice whose signal stopped being finite (an unstable state) would keep
  // it forever and never retire: reset it and drop its block instead.
  float sum = b.Guard;
  for (float x : b.Out) sum += x;
  if (!std::isfinite(sum)) {
    ResetVoice(v);
    TerrainFilters[v]->ClearState();
    return;
  }

  float* mix = PartMix[p];
  for (int w = 0; w < 2 * kFramesPerBlock; ++w) mix[w] += b.Out[w];
  EngineWord* part = b.Part;
  if (!(mask & kModuleFilter1) && b.Filter1.Peak > part[PartId::kPeakFilter1Input].f)
    part[PartId::kPeakFilter1Input].f = b.Filter1.Peak;
  if (!(mask & kModuleFilter2) && b.Filter2.Peak > part[PartId::kPeakFilter2Input].f)
    part[PartId::kPeakFilter2Input].f = b.Filter2.Peak;
  if (b.AmpPeak > part[PartId::kPeakAmpOutput].f) part[PartId::kPeakAmpOutput].f = b.AmpPeak;

  if (s[VS::kAmpEnergy].f < kSilentEnergy)
    ++Data.VoiceIdle[v];
  else
    Data.VoiceIdle[v] = 0;
}

void CEngine::RenderBlock(float* out) {
  uint32_t fpu = FpuEnterRenderMode();

  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p) continue;
    PartHasSound[p] = PartMeters[p][3] > kPartSoundThreshold;
    std::memset(PartMix[p], 0, sizeof(float) * 2 * kFramesPerBlock);
  }

  int voices = Clamp(Data.VoiceCount, 0, kEngineVoices);
  for (int v = 0; v < voices; ++v) {
    int p = Data.VoicePart[v];
    if (Data.VoiceIdle[v] >= kVoiceIdleLimit || p < 0) continue;
    // Only active parts have their mixes cleared and output.
    if (p >= kEngineParts || Data.PartMap[p] != p) continue;
    Context.Signal = Data.VoiceSignalRecord[v];
    Context.Control = Data.VoiceControlRecord[v];
    Context.Part = Data.PartRecord[p];
    Context.PartEffect = Data.PartEffectState[p];
    if (PartMuted[p]) continue;
    PartHasSound[p] = 1;
    RenderVoice(v, p);
  }

  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p]) continue;
    int step = ReadSwitch(Data.PartRecord[p][PartId::kDecimationStep]);
    if (step == 2 || step == 4) FillDecimation(p, step);
  }

  MixPartsToOutput(out);
  FpuRestore(fpu);
}

// Until the part effects and the master section exist, the part mixes reach
// the output unchanged: summed per frame, with the part output peaks kept for
// the meters and frame 31 kept as frame 32 for the next decimation fill.
void CEngine::MixPartsToOutput(float* out) {
  std::memset(out, 0, sizeof(float) * 2 * kFramesPerBlock);
  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p] || PartMuted[p]) continue;
    float* mix = PartMix[p];
    float peak = Data.PartRecord[p][PartId::kPeakPartOutput].f;
    for (int w = 0; w < 2 * kFramesPerBlock; ++w) {
      out[w] += mix[w];
      float e = mix[w] * mix[w];
      if (e > peak) peak = e;
    }
    Data.PartRecord[p][PartId::kPeakPartOutput].f = peak;
    mix[2 * kFramesPerBlock] = mix[2 * kFramesPerBlock - 2];
    mix[2 * kFramesPerBlock + 1] = mix[2 * kFramesPerBlock - 1];
  }
}
