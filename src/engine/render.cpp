// The block render: every sounding voice through its sources and processing
// into its part's mix, the decimation fill, then the parts into the output.
#include <algorithm>
#include <array>
#include <utility>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_block.h"
#include "engine/voice_control_record.h"
#include "engine/voice_modules.h"
#include "engine/voice_signal_record.h"
#include "engine/lane_group.h"
#include "platform/fpu.h"
#include "platform/numeric.h"

using namespace VoiceRender;
using namespace VoiceLanes;
namespace VS = VoiceSignal;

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
// float holding a whole number.
int ReadSwitch(EngineWord w) { return VoiceControl::ReadStateWord(w); }

const float* DecodeTable(uint32_t handle) { return gTableRegistry.Get<float>(handle); }

// The part's decimation shift 0..2 from its step (id 275: 1, 2 or 4). Any
// other step (a record not yet derived, a stray value) falls back to the
// clamped shift (id 272), so the sample loop always advances and the fill
// always matches it.
int DecimationShift(const EngineWord* part) {
  int step = ReadSwitch(part[PartId::kDecimationStep]);
  if (step == 1) return 0;
  if (step == 2) return 1;
  if (step == 4) return 2;
  return Clamp(ReadSwitch(part[PartId::kDecimationShift]), 0, 2);
}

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

void CEngine::BeginVoiceBlock(int v, int p, VoiceBlock& b) {
  EngineWord* s = Data.VoiceSignalRecord[v];
  EngineWord* part = Data.PartRecord[p];
  b.S = s;
  b.Part = part;
  b.Mask = part[PartId::kModuleMask].u;

  b.Shift = DecimationShift(part);
  b.Step = 1 << b.Shift;

  for (int k = 0; k < 3; ++k) {
    b.OscSampleMode[k] = part[kOscTableIds[k]].u == static_cast<uint32_t>(kSampleModeTable);
    // A voice whose high-quality resampler could not start (a ratio beyond
    // the kernels) plays through the block resampler.
    b.OscHighQuality[k] = b.OscSampleMode[k] && MultiSamples[p * 3 + k].HasHighQuality() &&
                          Resamplers[v * 3 + k].IsActive();
    b.OscTable[k] = DecodeTable(s[VS::kOsc1Table + k].u);
  }
  b.Unison = part[PartId::kOsc1Unison].u != 0;
  b.Osc1Pulse = part[PartId::kOsc1PulseSelector].i == SignalSlot(VS::kOsc1Out);
  b.Osc2Pulse = part[PartId::kOsc2PulseSelector].i == SignalSlot(VS::kOsc2Out);
  for (int t = 0; t < 2; ++t) {
    int slot = part[t == 0 ? PartId::kSyncTarget1 : PartId::kSyncTarget2].i;
    assert(IsValidSignalSlot(slot) && "sync target outside the voice record");
    float* target = IsValidSignalSlot(slot) ? &s[slot >> 2].f : &b.SyncScratch;
    (t == 0 ? b.Sync1 : b.Sync2) = target;
  }
  b.Osc2Fm = part[PartId::kOsc2FmInput].i != 0 ? SelectWord(b, PartId::kOsc2FmInput) : nullptr;
  b.Osc3Fm = part[PartId::kOsc3FmInput].i != 0 ? SelectWord(b, PartId::kOsc3FmInput) : nullptr;

  // Spectrum layers: the oscillator is silent without layer 1's A-low table;
  // any other missing table reads as silence.
  b.SpectrumSilent = true;
  if (!(b.Mask & kModuleSpectrum)) {
    for (int layer = 0; layer < VoiceBlock::kSpectrumLanes; ++layer) {
      const EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      for (int t = 0; t < 4; ++t) {
        const float* table = layer < 6 ? DecodeTable(l[VS::kLayerTableAHigh + t].u) : nullptr;
        if (layer == 0 && t == 1) b.SpectrumSilent = table == nullptr;
        b.LayerTablesByKind[t][layer] = table ? table : kSilentSpectrumTable;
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
  // Slot 0 is the "(open)" choice: it names the dither word, whose level
  // (below 2^-31) adds nothing audible, so an open direct output is skipped.
  b.Direct = part[PartId::kDirectLeft].i != 0 || part[PartId::kDirectRight].i != 0;
  static constexpr int kFilterIds[2][6] = {
      {PartId::kFilter1Input, PartId::kFilter1Stage2Input, PartId::kFilter1Stage2Add, PartId::kFilter1Type,
       PartId::kFilter1MidCoef1, PartId::kFilter1MidCoef2},
      {PartId::kFilter2Input, PartId::kFilter2Stage2Input, PartId::kFilter2Stage2Add, PartId::kFilter2Type,
       PartId::kFilter2MidCoef1, PartId::kFilter2MidCoef2}};
  for (int f = 0; f < 2; ++f) {
    b.FilterIn[f] = SelectWord(b, kFilterIds[f][0]);
    b.FilterStage2In[f] = SelectWord(b, kFilterIds[f][1]);
    b.FilterStage2Add[f] = SelectWord(b, kFilterIds[f][2]);
    b.FilterStage2AddOn[f] = part[kFilterIds[f][2]].i != 0;
    b.FilterType[f] = ReadSwitch(part[kFilterIds[f][3]]);
    b.FilterN1[f] = part[kFilterIds[f][4]].f;
    b.FilterN2[f] = part[kFilterIds[f][5]].f;
  }

  b.ShaperCurve = DecodeTable(part[PartId::kShaperCurve].u);
  b.Saturation = reinterpret_cast<const float*>(gShapes.Saturation);
  b.SaturationRun = gShapes.SaturationRun;
  b.SoftClip = reinterpret_cast<const float*>(gShapes.SoftClip);
  b.WaveguideLine = WaveguideLines[0][v];
  b.Terrain = TerrainFilters[v];
  b.NoiseSeed = &Noise[v].Seed;
  for (int i = 0; i < 6; ++i) b.Pink[i] = &Noise[v].Pink[i];
  b.SerialFormant = ReadSwitch(part[PartId::kFormantStructure]) == 1;
  b.BitMask = part[PartId::kBitReduction].u;
  b.DcKeep = DcKeep;
  b.DcInput = DcInput;
  b.PartMix = PartMix[p];

  // Whether a selector names a ramp word (a malformed one reads the word of
  // silence instead, and an FM selector of 0 names none).
  uint32_t rampsRead = 0;
  for (int id : PartId::kSignalSelectorIds) {
    uint32_t slot = part[id].u;
    rampsRead |= static_cast<uint32_t>((slot & 3u) == 0) &
                 static_cast<uint32_t>(slot - 4u * VS::kRamps < 4u * (VS::kRampSteps - VS::kRamps));
  }
  b.RampsRead = rampsRead != 0;
}

void CEngine::PreRenderSamples(int v, int p, VoiceBlock& b) {
  int frames = kFramesPerBlock >> b.Shift;
  for (int k = 0; k < 3; ++k) {
    if ((b.Mask & kOscBits[k]) || !b.OscSampleMode[k] || b.OscHighQuality[k]) continue;
    float* work = SampleWork[p][k];
    std::fill(work, work + 2 * kFramesPerBlock, 0.0f);
    EngineWord* s = b.S;
    int mix = VS::kSampleLayerMix + 2 * k;
    int inc = kOscIncrementWords[k];
    FastResamplers[v * 3 + k].RenderBlock(work, frames, s[mix].f, s[mix + 1].f, s[inc].i, s[inc + 1].i);
  }
}

void CEngine::RenderSampleOscs(int v, int p, VoiceBlock& b, int frame) {
  EngineWord* s = b.S;
  for (int k = 0; k < 3; ++k) {
    if ((b.Mask & kOscBits[k]) || !b.OscSampleMode[k]) continue;
    if (b.OscHighQuality[k]) {
      int inc = kOscIncrementWords[k];
      int mix = VS::kSampleLayerMix + 2 * k;
      s[inc].u += s[inc + 1].u;
      s[mix].f += s[mix + 1].f;
      CMultiSample& sample = MultiSamples[p * 3 + k];
      float ratio = static_cast<float>(s[inc].i) * sample.GetRateFactor(v);
      sample.SetLayerMix(v, s[mix].f);
      // The sinc path plays the first channel: both stereo words carry it.
      const float out = Resamplers[v * 3 + k].Process(ratio);
      s[VS::kOsc1Out + k].f = out;
      s[VS::kSampleOut + 2 * k].f = out;
      s[VS::kSampleOut + 2 * k + 1].f = out;
    } else {
      float left = SampleWork[p][k][2 * frame];
      float right = SampleWork[p][k][2 * frame + 1];
      s[VS::kSampleOut + 2 * k].f = left;
      s[VS::kSampleOut + 2 * k + 1].f = right;
      s[VS::kOsc1Out + k].f = (left + right) * 0.5f;
    }
  }
}

namespace {

// Which parts of the per-sample loop a variant contains. A clear bit compiles
// that part out: the variant serves only voices for which it would do
// nothing. A set bit keeps the part with its run-time tests.
enum : unsigned {
  kLoopStart = 1u << 0,       // terrain filter, sample oscillators, ramps written per sample
  kLoopSources = 1u << 1,     // Osc2, Osc3, crackle, spectrum, ring modulator, pink noise
  kLoopMiddle = 1u << 2,      // waveguide, shaper
  kLoopLate = 1u << 3,        // Filter 2, formant filter
  kLoopAmpExtras = 1u << 4,   // crossfade, overdrive, bit reduction, direct outputs
  kLoopOsc1Full = 1u << 5,    // Osc1 unison or pulse mode
  kLoopFilterFull = 1u << 6,  // Filter 1 one-pole type, other stage-2 input, stage-2 added signal
  kLoopRouting = 1u << 7,     // anything but Osc1 -> mixer -> Filter 1 -> amplifier
  kLoopMixerFull = 1u << 8,   // a mixer that is not Plain
  kLoopAll = (1u << 9) - 1,
};

enum Source { kNone, kMixer, kFilter1, kFilter2 };

// The run-time switches of one voice for one block, and what the loop hands
// back.
struct VoiceLoop {
  VoiceBlock* B = nullptr;
  bool Osc1On = false, Osc2On = false, Osc3On = false, TerrainOn = false, CrackleOn = false, SpectrumOn = false,
       RingOn = false, MixerOn = false, WaveguideOn = false, ShaperOn = false, Filter1On = false,
       Filter2On = false, FormantOn = false, AnySample = false;
  float* Out = nullptr;  // the voice's block output, 32 frames
  // Results.
  float Guard = 0.0f, Energy = 0.0f, AmpPeak = 0.0f, Filter1Peak = 0.0f, Filter2Peak = 0.0f;
};

// One voice's record as the modules see it: the records they load from and
// store into, and the port through which they read and write words per
// sample (selectors are word pointers here).
struct VoiceWords {
  using Sel = const float*;
  using Target = float*;
  EngineWord* S;
  Lanes1 Word(int w) const { return {S[w].f}; }
  Int1 IntWord(int w) const { return {S[w].u}; }
  void SetWord(int w, Lanes1 x) const { S[w].f = x.v; }
  void SetIntWord(int w, Int1 x) const { S[w].u = x.v; }
  EngineWord* Record(int) const { return S; }
  KIVO_LANE_INLINE Lanes1 In(const float* p) const { return {*p}; }
  KIVO_LANE_INLINE Lanes1 Get(int w) const { return {S[w].f}; }
  KIVO_LANE_INLINE void Set(int w, Lanes1 x) const { S[w].f = x.v; }
  KIVO_LANE_INLINE Lanes1 At(float* p) const { return {*p}; }
  KIVO_LANE_INLINE void Put(float* p, Lanes1 x) const { *p = x.v; }
};

// The mixer's switches for one voice: which inputs sound, which take Osc1's
// output from the register (when Osc1 runs with a table).
void SetupMixer(MixerModule<Lanes1>& m, const VoiceBlock& b, bool osc1Forwards) {
  for (int i = 0; i < 5; ++i) {
    m.Used[i] = m.Gain[i].Value.v != 0.0f || m.Gain[i].Step.v != 0.0f;
    m.FromOsc1[i] = osc1Forwards && b.MixerIn[i] == &b.S[VS::kOsc1Out].f;
  }
  m.Aux = !(b.Mask & kModuleMixerAux);
}

// Whether only input 1 sounds, it takes Osc1's output, and the aux sum needs
// no writing (masked, or unused and already 0).
bool MixerPlain(const MixerModule<Lanes1>& m, const EngineWord* s) {
  return m.Used[0] && m.FromOsc1[0] && !m.Used[1] && !m.Used[2] &&
         (!m.Aux || (!m.Used[3] && !m.Used[4] && s[VS::kMixerAuxSum].u == 0));
}

// The voice's modules for one block: loaded from the records, run for every
// rendered sample, stored back. The modules live in this function's locals,
// so that the compiler keeps their state in registers. (Built twice, see
// RunVoiceLoop and RunVoiceLoopWide below.)
template <unsigned F, class SampleOscs>
[[gnu::always_inline]] inline void VoiceLoopBody(VoiceLoop& L, SampleOscs& sampleOscs) {
  using V = Lanes1;
  VoiceBlock& b = *L.B;
  EngineWord* const s = b.S;
  VoiceWords io{s};
  const int step = b.Step;
  const int shift = b.Shift;
  const bool osc1On = L.Osc1On, osc2On = (F & kLoopSources) && L.Osc2On, osc3On = (F & kLoopSources) && L.Osc3On;
  const bool terrainOn = (F & kLoopStart) && L.TerrainOn, anySample = (F & kLoopStart) && L.AnySample;
  const bool crackleOn = (F & kLoopSources) && L.CrackleOn, spectrumOn = (F & kLoopSources) && L.SpectrumOn;
  const bool ringOn = (F & kLoopSources) && L.RingOn, mixerOn = L.MixerOn;
  const bool waveguideOn = (F & kLoopMiddle) && L.WaveguideOn, shaperOn = (F & kLoopMiddle) && L.ShaperOn;
  const bool filter1On = L.Filter1On;
  const bool filter2On = (F & kLoopLate) && L.Filter2On, formantOn = (F & kLoopLate) && L.FormantOn;
  const bool pinkOn = (F & kLoopSources) && !(b.Mask & kModuleNoise);
  constexpr bool kOsc1Full = (F & kLoopOsc1Full) != 0;
  constexpr bool kFilterFull = (F & kLoopFilterFull) != 0;
  constexpr bool kAmpExtras = (F & kLoopAmpExtras) != 0;
  constexpr bool kMixerFull = (F & kLoopMixerFull) != 0;

  Osc1Module<V> osc1{};
  FmOscModule<V> osc2{}, osc3{};
  CrackleModule<V> crackle{};
  SpectrumModule<V> spectrum{};
  NoiseModule<V> noise{};
  MixerModule<V> mixer{};
  WaveguideModule<V> waveguide{};
  ShaperModule<V> shaper{};
  FilterModule<V> filter1{}, filter2{};
  FormantModule<V> formant{};
  AmpModule<V> amp{};
  TerrainModule<V> terrain{};
  // The 12 ramps, four to a register.
  __m128 rampValue[3], rampStep[3];
  if (terrainOn) terrain.Load(&b.Terrain);
  if (osc1On) osc1.Load(io, b.Unison);
  if (osc2On) osc2.Load(io, 1);
  if (osc3On) osc3.Load(io, 2);
  if (crackleOn) crackle.Load(io);
  if (spectrumOn) {
    spectrum.Load(io);
    spectrum.Mask = s[VS::kSpectrumLayerMask].u | 1u;  // layer 1 always sounds
    for (int t = 0; t < 4; ++t)
      for (int l = 0; l < 6; ++l) spectrum.Table[t][l] = b.LayerTablesByKind[t][l];
  }
  noise.Seed = {*b.NoiseSeed};
  for (int i = 0; i < 6; ++i) noise.Pink[i] = {*b.Pink[i]};
  if (mixerOn) {
    mixer.Load(io);
    SetupMixer(mixer, b, osc1On && b.OscTable[0]);
  }
  if (!kMixerFull) assert(MixerPlain(mixer, s));
  if (waveguideOn) {
    waveguide.Line[0] = b.WaveguideLine;
    waveguide.Load(io);
  }
  if (shaperOn) shaper.Load(io);
  FilterModule<V>* const filters[2] = {&filter1, &filter2};
  const bool filterOn[2] = {filter1On, filter2On};
  for (int f = 0; f < 2; ++f) {
    if (!filterOn[f]) continue;
    const int feedback = f == 0 ? VS::kFilter1Feedback : VS::kFilter2Feedback;
    filters[f]->Load(io, f,
                     {b.FilterType[f], b.FilterN1[f], b.FilterN2[f],
                      FilterModule<V>::FeedbackAudible(s[feedback].f, s[feedback + 1].f),
                      b.FilterStage2In[f] == &s[FilterModule<V>::Stage1Word(f)].f, b.FilterStage2AddOn[f]});
  }
  if (formantOn) {
    formant.Load(io);
    formant.Serial = b.SerialFormant;
  }
  amp.Load(io);
  amp.Crossfading = AmpModule<V>::CrossfadeAudible(amp.Crossfade.Value.v, amp.Crossfade.Step.v);
  amp.Overdrive = !(b.Mask & kModuleOverdrive);
  amp.Direct = b.Direct;
  amp.BitMask = b.BitMask;
  float energy = s[VS::kAmpEnergy].f, peak = 0.0f;
  for (int r = 0; r < 3; ++r) {
    rampValue[r] = _mm_loadu_ps(&s[VS::kRamps + 4 * r].f);
    rampStep[r] = _mm_loadu_ps(&s[VS::kRampSteps + 4 * r].f);
  }
  float* const out = L.Out;

  // Forwarding: the common routes (Osc1 into the mixer, the mixer into
  // Filter 1, one filter into the other, a filter or the mixer into the
  // amplifier) hand the value over in a register; the output words are
  // written as well, for every other reader.
  const float* mixerWord = &s[VS::kMixerOut].f;
  const float* filter1Word = &s[VS::kFilter1Out].f;
  const float* filter2Word = &s[VS::kFilter2Out].f;
  auto sourceOf = [&](const float* word, bool filter1Runs, bool filter2Runs) {
    if (word == mixerWord && mixerOn) return kMixer;
    if (word == filter1Word && filter1Runs) return kFilter1;
    if (word == filter2Word && filter2Runs) return kFilter2;
    return kNone;
  };
  Source filter1From = filter1On ? sourceOf(b.FilterIn[0], false, false) : kNone;
  Source filter2From = filter2On ? sourceOf(b.FilterIn[1], filter1On, false) : kNone;
  Source ampFrom = sourceOf(b.AmpInA, filter1On, filter2On);
  if (!(F & kLoopRouting)) {
    // The variant serves only the plain chain.
    filter1From = kMixer;
    filter2From = kNone;
    ampFrom = kFilter1;
  }
  // The value a forwarded input takes, else what its selector names.
  auto input = [&](Source from, const float* word) __attribute__((always_inline)) {
    return from == kNone ? V{*word}
                         : (from == kMixer ? mixer.Out : (from == kFilter1 ? filter1.Out : filter2.Out));
  };

  // Modules are tested in groups first, so that a plain voice skips the
  // rest with a few branches; the order of the modules stays as listed.
  const bool rampsRead = (F & kLoopStart) && b.RampsRead;
  const bool groupStart = terrainOn || anySample || rampsRead;
  const bool groupSources = osc2On || osc3On || crackleOn || spectrumOn || ringOn;
  const bool groupMiddle = waveguideOn || shaperOn;
  const bool groupLate = filter2On || formantOn;
  for (int i = 0; i < kFramesPerBlock; i += step) {
    if (groupStart) {
      if (terrainOn) io.Set(VS::kTerrainOut, terrain.Sample(io.In(b.TerrainIn)));
      if (anySample) sampleOscs(i >> shift);
      if (rampsRead)
        for (int r = 0; r < 3; ++r) {
          rampValue[r] = _mm_add_ps(rampValue[r], rampStep[r]);
          _mm_storeu_ps(&s[VS::kRamps + 4 * r].f, rampValue[r]);
        }
    }
    if (osc1On)
      osc1.Sample<kOsc1Full>(io, b.OscTable[0], b.OscTable[0] != nullptr, b.Unison, b.Osc1Pulse, b.Sync1, b.Sync2);
    if (groupSources) {
      if (osc2On) osc2.Sample(io, b.OscTable[1], b.OscTable[1] != nullptr, b.Osc2Fm != nullptr, b.Osc2Fm, b.Osc2Pulse);
      if (osc3On) osc3.Sample(io, b.OscTable[2], b.OscTable[2] != nullptr, b.Osc3Fm != nullptr, b.Osc3Fm, false);
      if (crackleOn) crackle.Sample(io);
      if (spectrumOn) spectrum.Sample(io, b.SpectrumSilent);
      if (ringOn) RingSample(io, b.RingA, b.RingB);
    }
    VcaSample(io, b.VcaIn, b.VcaMod);
    const V dither = noise.Sample(io, pinkOn);
    if (mixerOn) mixer.Sample<kMixerFull>(io, b.MixerIn, osc1.Out);
    if (groupMiddle) {
      if (waveguideOn) waveguide.Sample(io, b.WaveguideInA, b.WaveguideInB);
      if (shaperOn) shaper.Sample(io, b.ShaperIn, b.ShaperCurve, b.DcInput, b.DcKeep);
    }
    if (filter1On)
      filter1.Sample<kFilterFull>(io, input(filter1From, b.FilterIn[0]), b.Saturation, b.SaturationRun,
                                  b.FilterStage2In[0], b.FilterStage2Add[0]);
    if (groupLate) {
      if (filter2On)
        filter2.Sample<true>(io, input(filter2From, b.FilterIn[1]), b.Saturation, b.SaturationRun,
                             b.FilterStage2In[1], b.FilterStage2Add[1]);
      if (formantOn) formant.Sample(io, b.FormantIn);
    }
    V left, right;
    const V level = amp.Sample<kAmpExtras>(io, input(ampFrom, b.AmpInA), dither, b.DcInput, b.DcKeep, b.SoftClip,
                                           b.AmpInA, b.AmpInB, b.DirectLeft, b.DirectRight, left, right);
    // Into the block output, and the energy by which the voice is judged
    // silent: the part's running sum with this voice added.
    const int frame = i + step - 1;
    float* o = out + 2 * frame;
    o[0] += left.v;
    o[1] += right.v;
    const float* part = b.PartMix + 2 * frame;
    const float e = (part[0] + o[0] + part[1] + o[1]) * level.v + dither.v;
    energy = e * e;
    if (energy > peak) peak = energy;
  }

  if (!rampsRead) {
    // Nothing read them during the block: one multiply-add stands for the
    // per-sample additions.
    const float samples = static_cast<float>(kFramesPerBlock >> shift);
    const __m128 n = _mm_set1_ps(samples);
    for (int r = 0; r < 3; ++r)
      _mm_storeu_ps(&s[VS::kRamps + 4 * r].f, _mm_add_ps(rampValue[r], _mm_mul_ps(rampStep[r], n)));
  }
  if (terrainOn) terrain.Store(&b.Terrain);
  if (osc1On) osc1.Store(io, b.Unison);
  if (osc2On) osc2.Store(io);
  if (osc3On) osc3.Store(io);
  if (crackleOn) crackle.Store(io);
  if (spectrumOn) spectrum.Store(io);
  *b.NoiseSeed = noise.Seed.v;
  for (int i = 0; i < 6; ++i) *b.Pink[i] = noise.Pink[i].v;
  if (mixerOn) mixer.Store(io);
  if (waveguideOn) waveguide.Store(io);
  if (shaperOn) shaper.Store(io);
  if (filter1On) filter1.Store(io);
  if (filter2On) filter2.Store(io);
  if (formantOn) formant.Store(io);
  amp.Store(io);
  s[VS::kAmpEnergy].f = energy;
  // 0 while every output frame is finite (no frame has the exponent of an
  // infinity or NaN).
  uint32_t nonFinite = 0;
  for (int w = 0; w < 2 * kFramesPerBlock; ++w) {
    uint32_t bits;
    std::memcpy(&bits, &out[w], sizeof bits);
    nonFinite |= (bits & 0x7F800000u) == 0x7F800000u ? 1u : 0u;
  }
  L.Guard = nonFinite ? std::numeric_limits<float>::quiet_NaN() : amp.Guard.v;
  L.Energy = energy;
  L.AmpPeak = peak;
  L.Filter1Peak = filter1.Peak.v;
  L.Filter2Peak = filter2.Peak.v;
}

template <unsigned F, class SampleOscs>
void RunVoiceLoop(VoiceLoop& L, SampleOscs& sampleOscs) {
  VoiceLoopBody<F>(L, sampleOscs);
}

// The same loop built for AVX-512VL: the same scalar operations (no fused
// multiply-add, as everywhere in this file) in three-operand forms with 32
// registers, so that fewer of the voice's values go through the stack. It
// runs wherever the lane loops' AVX-512VL builds run (RunsLanes8Registers32,
// which tests turn off to reach this build's twin).
template <unsigned F, class SampleOscs>
__attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw"))) void RunVoiceLoopWide(VoiceLoop& L,
                                                                                       SampleOscs& sampleOscs) {
  VoiceLoopBody<F>(L, sampleOscs);
}

// The pre-built variants for voices that run the plain chain (no module
// group beyond Osc1, mixer, Filter 1 and the amplifier): every combination of
// these switches.
constexpr unsigned kLeanFlags[] = {kLoopAmpExtras, kLoopOsc1Full, kLoopFilterFull, kLoopMixerFull};
constexpr unsigned kLeanBits = sizeof(kLeanFlags) / sizeof(kLeanFlags[0]);
constexpr unsigned kLeanMask = kLoopAmpExtras | kLoopOsc1Full | kLoopFilterFull | kLoopMixerFull;

constexpr unsigned LeanVariant(unsigned index) {
  unsigned flags = 0;
  for (unsigned bit = 0; bit < kLeanBits; ++bit)
    if (index & (1u << bit)) flags |= kLeanFlags[bit];
  return flags;
}

// Index 0..15 in the variant tables of the lean switches `need` holds.
unsigned LeanIndex(unsigned need) {
  unsigned index = 0;
  for (unsigned bit = 0; bit < kLeanBits; ++bit)
    if (need & kLeanFlags[bit]) index |= 1u << bit;
  return index;
}

// With kExtra, the same variants with more groups: kLoopSources (Osc2, Osc3,
// ring modulator, pink noise: the start-up programs' voices).
template <class Fn, unsigned kExtra, bool kWide, size_t... I>
constexpr std::array<void (*)(VoiceLoop&, Fn&), sizeof...(I)> MakeLeanLoops(std::index_sequence<I...>) {
  if constexpr (kWide)
    return {&RunVoiceLoopWide<kExtra | LeanVariant(I), Fn>...};
  else
    return {&RunVoiceLoop<kExtra | LeanVariant(I), Fn>...};
}

}  // namespace

void CEngine::RenderVoice(int v, int p) {
  VoiceBlock b;
  BeginVoiceBlock(v, p, b);
  EngineWord* const s = b.S;
  const uint32_t mask = b.Mask;
  VoiceLoop L;
  L.B = &b;
  L.AnySample = (b.OscSampleMode[0] && !(mask & kModuleOsc1)) || (b.OscSampleMode[1] && !(mask & kModuleOsc2)) ||
                (b.OscSampleMode[2] && !(mask & kModuleOsc3));
  L.Osc1On = !(mask & kModuleOsc1) && !b.OscSampleMode[0];
  L.Osc2On = !(mask & kModuleOsc2) && !b.OscSampleMode[1];
  L.Osc3On = !(mask & kModuleOsc3) && !b.OscSampleMode[2];
  L.TerrainOn = !(mask & kModuleTerrain);
  L.CrackleOn = !(mask & kModuleCrackle);
  L.SpectrumOn = !(mask & kModuleSpectrum);
  L.RingOn = !(mask & kModuleRing);
  L.MixerOn = !(mask & kModuleMixer);
  L.WaveguideOn = !(mask & kModuleWaveguide);
  L.ShaperOn = !(mask & kModuleShaper) && b.ShaperCurve;
  L.Filter1On = !(mask & kModuleFilter1);
  L.Filter2On = !(mask & kModuleFilter2);
  L.FormantOn = !(mask & kModuleFormant);
  if (L.AnySample) PreRenderSamples(v, p, b);
  float out[2 * kFramesPerBlock] = {};
  L.Out = out;

  // The smallest loop variant that does everything this voice needs.
  unsigned need = 0;
  if (L.TerrainOn || L.AnySample || b.RampsRead) need |= kLoopStart;
  if (L.Osc2On || L.Osc3On || L.CrackleOn || L.SpectrumOn || L.RingOn || !(mask & kModuleNoise))
    need |= kLoopSources;
  if (L.WaveguideOn || L.ShaperOn) need |= kLoopMiddle;
  if (L.Filter2On || L.FormantOn) need |= kLoopLate;
  {
    const EngineWord* s0 = s;
    bool crossfading = AmpModule<Lanes1>::CrossfadeAudible(s0[VS::kAmpCrossfade].f, s0[VS::kAmpCrossfade + 1].f);
    if (crossfading || !(mask & kModuleOverdrive) || b.BitMask || b.Direct) need |= kLoopAmpExtras;
  }
  if (L.Osc1On && (b.Unison || b.Osc1Pulse)) need |= kLoopOsc1Full;
  if (L.Filter1On && (b.FilterType[0] >= 6 || b.FilterStage2In[0] != &s[VS::kFilter1State + 4].f ||
                      b.FilterStage2AddOn[0]))
    need |= kLoopFilterFull;
  if (L.MixerOn) {
    MixerModule<Lanes1> mixer{};
    mixer.Load(VoiceWords{s});
    SetupMixer(mixer, b, L.Osc1On && b.OscTable[0]);
    if (!MixerPlain(mixer, s)) need |= kLoopMixerFull;
  }
  // The plain chain: Osc1 -> mixer -> Filter 1 -> amplifier, each running.
  if (!(L.Osc1On && L.MixerOn && L.Filter1On && b.FilterIn[0] == &s[VS::kMixerOut].f &&
        b.AmpInA == &s[VS::kFilter1Out].f))
    need |= kLoopRouting;

  auto sampleOscs = [&](int frame) { RenderSampleOscs(v, p, b, frame); };
  using Fn = decltype(sampleOscs);
  constexpr auto kVariants = std::make_index_sequence<1u << kLeanBits>();
  using Loops = decltype(MakeLeanLoops<Fn, 0, false>(kVariants));
  static constexpr Loops kLeanLoops[2] = {MakeLeanLoops<Fn, 0, false>(kVariants),
                                          MakeLeanLoops<Fn, 0, true>(kVariants)};
  static constexpr Loops kSourceLoops[2] = {MakeLeanLoops<Fn, kLoopSources, false>(kVariants),
                                            MakeLeanLoops<Fn, kLoopSources, true>(kVariants)};
  const bool wide = VoiceLanes::RunsLanes8Registers32();
  if ((need & ~kLeanMask) == 0) {
    kLeanLoops[wide][LeanIndex(need)](L, sampleOscs);
  } else if ((need & ~kLeanMask) == kLoopSources) {
    kSourceLoops[wide][LeanIndex(need)](L, sampleOscs);
  } else if (wide) {
    RunVoiceLoopWide<kLoopAll>(L, sampleOscs);
  } else {
    RunVoiceLoop<kLoopAll>(L, sampleOscs);
  }

  // A voice whose signal stopped being finite (an unstable state) would keep
  // it forever and never retire: reset it and drop its block instead.
  if (!std::isfinite(L.Guard)) {
    ResetVoice(v);
    TerrainFilters[v]->ClearState();
    return;
  }

  float* mix = PartMix[p];
  for (int w = 0; w < 2 * kFramesPerBlock; ++w) mix[w] += out[w];
  EngineWord* part = b.Part;
  if (L.Filter1On && L.Filter1Peak > part[PartId::kPeakFilter1Input].f)
    part[PartId::kPeakFilter1Input].f = L.Filter1Peak;
  if (L.Filter2On && L.Filter2Peak > part[PartId::kPeakFilter2Input].f)
    part[PartId::kPeakFilter2Input].f = L.Filter2Peak;
  if (L.AmpPeak > part[PartId::kPeakAmpOutput].f) part[PartId::kPeakAmpOutput].f = L.AmpPeak;

  if (L.Energy < kSilentEnergy)
    ++Data.VoiceIdle[v];
  else if (Data.VoiceIdle[v] != 0)  // unwritten, the line stays shared with other parts' voices
    Data.VoiceIdle[v] = 0;
}

// ---- Voices in lanes ----
// A part's voices that run the same modules with the same routing render
// side by side (voice_lane_loop.h). The part decides which modules run and
// how they are connected; a voice's own words decide a few switches (which
// mixer inputs sound, filter feedback, crossfade), and only voices that agree
// on them share a group. Everything else renders alone, in the one-voice loop.

namespace {

// The word of the voice record a selector pointer of `b` names, or -1 for
// the word of silence that stands for a malformed selector.
int WordOf(const VoiceBlock& b, const float* p) {
  const float* base = &b.S[0].f;
  if (p < base || p >= base + kVoiceSignalWords) return -1;
  return static_cast<int>(p - base);
}

// Every part word PrepareLaneGroup reads (through BeginVoiceBlock): the
// selectors, then the modules and switches. A part whose words all kept their
// bits keeps its group (see PartGroupCurrent).
constexpr auto kLanePartIds = [] {
  constexpr int kSwitchIds[] = {PartId::kModuleMask,       PartId::kDecimationStep,     PartId::kDecimationShift,
                                PartId::kOsc1Table,        PartId::kOsc2Table,          PartId::kOsc3Table,
                                PartId::kOsc1Unison,       PartId::kOsc1PulseSelector,  PartId::kOsc2PulseSelector,
                                PartId::kFilter1Type,      PartId::kFilter1MidCoef1,    PartId::kFilter1MidCoef2,
                                PartId::kFilter2Type,      PartId::kFilter2MidCoef1,    PartId::kFilter2MidCoef2,
                                PartId::kShaperCurve,      PartId::kFormantStructure,   PartId::kBitReduction};
  constexpr int kSelectors = sizeof(PartId::kSignalSelectorIds) / sizeof(int);
  static_assert(kSelectors + sizeof(kSwitchIds) / sizeof(int) == VoiceLanes::LaneScratch::kPartWords);
  std::array<int, VoiceLanes::LaneScratch::kPartWords> ids{};
  for (int i = 0; i < kSelectors; ++i) ids[i] = PartId::kSignalSelectorIds[i];
  for (size_t i = 0; i < sizeof(kSwitchIds) / sizeof(int); ++i) ids[kSelectors + i] = kSwitchIds[i];
  return ids;
}();

// Most of those words lie in one run: the filter types and coefficients, then
// every selector from the terrain filter's input to Filter 2's added signal.
// The run is compared four words at a time, under a mask of the words read;
// the others one by one.
constexpr int kPartBlockFirst = PartId::kFilter1Type;
struct LanePartLayout {
  std::array<uint32_t, VoiceLanes::LaneScratch::kPartBlockWords> Mask{};
  std::array<int, VoiceLanes::LaneScratch::kPartWords> Rest{};
  int RestCount = 0;
};
constexpr LanePartLayout kLanePartLayout = [] {
  LanePartLayout layout;
  for (int id : kLanePartIds) {
    if (id >= kPartBlockFirst && id < kPartBlockFirst + VoiceLanes::LaneScratch::kPartBlockWords)
      layout.Mask[id - kPartBlockFirst] = ~0u;
    else
      layout.Rest[layout.RestCount++] = id;
  }
  return layout;
}();
static_assert(kLanePartLayout.RestCount <= 20, "the run no longer holds most of the words");

}  // namespace

bool CEngine::PartGroupCurrent(int p, VoiceLanes::LaneScratch& work) const {
  const EngineWord* part = Data.PartRecord[p];
  const float* curve = DecodeTable(part[PartId::kShaperCurve].u);
  const EngineWord* block = part + kPartBlockFirst;
  __m128i diff = _mm_setzero_si128();
  for (int i = 0; i < VoiceLanes::LaneScratch::kPartBlockWords; i += 4) {
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    const __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(work.PartBlock + i));
    const __m128i read = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanePartLayout.Mask.data() + i));
    diff = _mm_or_si128(diff, _mm_and_si128(_mm_xor_si128(now, kept), read));
  }
  uint32_t changed = _mm_movemask_epi8(_mm_cmpeq_epi32(diff, _mm_setzero_si128())) ^ 0xFFFF;
  for (int i = 0; i < kLanePartLayout.RestCount; ++i) changed |= work.PartWords[i] ^ part[kLanePartLayout.Rest[i]].u;
  if (work.PartValid && changed == 0 && work.DcKeep == DcKeep && work.DcInput == DcInput && work.ShaperCurve == curve)
    return true;
  // Kept only when something changed: most blocks write nothing here.
  for (int i = 0; i < VoiceLanes::LaneScratch::kPartBlockWords; ++i) work.PartBlock[i] = block[i].u;
  for (int i = 0; i < kLanePartLayout.RestCount; ++i) work.PartWords[i] = part[kLanePartLayout.Rest[i]].u;
  work.DcKeep = DcKeep;
  work.DcInput = DcInput;
  work.ShaperCurve = curve;
  return false;
}

bool CEngine::PrepareLaneGroup(int v, int p, VoiceLanes::LaneGroup& g) {
  VoiceBlock b;
  BeginVoiceBlock(v, p, b);
  const uint32_t mask = b.Mask;
  const bool anySample = (b.OscSampleMode[0] && !(mask & kModuleOsc1)) ||
                         (b.OscSampleMode[1] && !(mask & kModuleOsc2)) ||
                         (b.OscSampleMode[2] && !(mask & kModuleOsc3));
  // Sample oscillators play through per-voice resamplers: such a voice
  // renders alone.
  if (anySample) return false;
  g.Osc1On = !(mask & kModuleOsc1) && !b.OscSampleMode[0];
  g.Osc2On = !(mask & kModuleOsc2) && !b.OscSampleMode[1];
  g.Osc3On = !(mask & kModuleOsc3) && !b.OscSampleMode[2];
  g.Unison = b.Unison;
  g.TerrainOn = !(mask & kModuleTerrain);
  g.CrackleOn = !(mask & kModuleCrackle);
  g.ShaperOn = !(mask & kModuleShaper) && b.ShaperCurve;
  g.ShaperCurve = b.ShaperCurve;
  g.RampsRead = b.RampsRead;
  g.RingOn = !(mask & kModuleRing);
  g.PinkOn = !(mask & kModuleNoise);
  g.MixerOn = !(mask & kModuleMixer);
  g.MixerAux = !(mask & kModuleMixerAux);
  g.SpectrumOn = !(mask & kModuleSpectrum);
  g.WaveguideOn = !(mask & kModuleWaveguide);
  g.FormantOn = !(mask & kModuleFormant);
  g.SerialFormant = b.SerialFormant;
  g.Filter1On = !(mask & kModuleFilter1);
  g.Filter2On = !(mask & kModuleFilter2);
  g.Osc1Pulse = b.Osc1Pulse;
  g.Osc2Pulse = b.Osc2Pulse;
  g.Overdrive = !(mask & kModuleOverdrive);
  g.Direct = b.Direct;
  g.BitMask = b.BitMask;
  g.Shift = b.Shift;
  g.DcKeep = b.DcKeep;
  g.DcInput = b.DcInput;
  g.Saturation = b.Saturation;
  g.SaturationRun = b.SaturationRun;
  g.SoftClip = b.SoftClip;
  for (int f = 0; f < 2; ++f) {
    g.FilterType[f] = b.FilterType[f];
    g.FilterN1[f] = b.FilterN1[f];
    g.FilterN2[f] = b.FilterN2[f];
    g.FilterStage2AddOn[f] = b.FilterStage2AddOn[f];
  }

  // The routing as words; a malformed selector keeps the voice alone.
  bool valid = true;
  auto word = [&](const float* p) {
    int w = WordOf(b, p);
    valid = valid && w >= 0;
    return w < 0 ? 0 : w;
  };
  g.Osc2Fm = b.Osc2Fm ? word(b.Osc2Fm) : -1;
  g.Osc3Fm = b.Osc3Fm ? word(b.Osc3Fm) : -1;
  g.Sync1 = word(b.Sync1);
  g.Sync2 = word(b.Sync2);
  g.RingA = word(b.RingA);
  g.RingB = word(b.RingB);
  g.VcaIn = word(b.VcaIn);
  g.VcaMod = word(b.VcaMod);
  for (int i = 0; i < 5; ++i) g.MixerIn[i] = word(b.MixerIn[i]);
  g.WaveguideInA = word(b.WaveguideInA);
  g.WaveguideInB = word(b.WaveguideInB);
  g.FormantIn = word(b.FormantIn);
  g.ShaperIn = word(b.ShaperIn);
  g.TerrainIn = word(b.TerrainIn);
  for (int f = 0; f < 2; ++f) {
    g.FilterIn[f] = word(b.FilterIn[f]);
    g.FilterStage2In[f] = word(b.FilterStage2In[f]);
    g.FilterStage2Add[f] = word(b.FilterStage2Add[f]);
  }
  g.AmpInA = word(b.AmpInA);
  g.AmpInB = word(b.AmpInB);
  g.DirectLeft = word(b.DirectLeft);
  g.DirectRight = word(b.DirectRight);
  g.PlainChain = g.Osc1On && g.MixerOn && g.Filter1On && !g.Osc2On && !g.Osc3On && !g.RingOn && !g.PinkOn &&
                 !g.Filter2On && g.FilterIn[0] == VS::kMixerOut && g.AmpInA == VS::kFilter1Out;
  return valid;
}

uint32_t CEngine::LaneKey(int v, const VoiceLanes::LaneGroup& g, const float** tables) const {
  const EngineWord* s = Data.VoiceSignalRecord[v];
  // A running oscillator without a table stays silent: only the one-voice loop
  // knows that case.
  const float* osc1 = DecodeTable(s[VS::kOsc1Table].u);
  const float* osc2 = DecodeTable(s[VS::kOsc1Table + 1].u);
  const float* osc3 = DecodeTable(s[VS::kOsc1Table + 2].u);
  tables[0] = osc1;
  tables[1] = osc2;
  tables[2] = osc3;
  if ((g.Osc1On && !osc1) || (g.Osc2On && !osc2) || (g.Osc3On && !osc3)) return 0;
  // Nor does it a spectrum oscillator without layer 1's A-low table.
  const EngineWord* layer1 = s + VS::kSpectrumLayer;
  if (g.SpectrumOn && !DecodeTable(layer1[VS::kLayerTableALow].u)) return 0;
  uint32_t key = 1u << 31;
  // Spectrum layers 2-6 that sound.
  if (g.SpectrumOn) key |= ((s[VS::kSpectrumLayerMask].u >> 1) & 31u) << 9;
  // Mixer input i sounds where its gain or the gain's step is not 0 (the
  // pair of words 2i, 2i + 1 from the first gain); the amplifier crossfades
  // where its crossfade or that one's step is not 0. Each word is compared
  // as `!= 0.0f` compares it.
  const __m128 zero = _mm_setzero_ps();
  const float* gain = &s[VS::kMixerGain1].f;
  const __m128 gains01 = _mm_loadu_ps(gain), gains23 = _mm_loadu_ps(gain + 4);
  const __m128 values = _mm_shuffle_ps(gains01, gains23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 steps = _mm_shuffle_ps(gains01, gains23, _MM_SHUFFLE(3, 1, 3, 1));
  const uint32_t used03 = static_cast<uint32_t>(
      _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(values, zero), _mm_cmpneq_ps(steps, zero))));
  const auto pair = [](const EngineWord* w) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
  };
  const uint32_t rest = static_cast<uint32_t>(
      _mm_movemask_ps(_mm_cmpneq_ps(_mm_movelh_ps(pair(s + VS::kMixerGain1 + 8), pair(s + VS::kAmpCrossfade)), zero)));
  const uint32_t used = used03 | ((rest & 3u) != 0) << 4;
  key |= used;
  // The one-voice loop's plain mixer: only input 1 sounds, it takes Osc1's
  // output, the aux sum needs no writing, and no other module group runs.
  const bool plain = g.PlainChain && (used & 7u) == 1u && g.MixerIn[0] == VS::kOsc1Out &&
                     (!g.MixerAux || ((used & 24u) == 0 && s[VS::kMixerAuxSum].u == 0));
  key |= static_cast<uint32_t>(plain) << 5;
  // Filter feedback, both filters side by side in lanes 0 and 1 (value,
  // step): FilterModule::FeedbackAudible's operations in each lane.
  const __m128 feedback = _mm_unpacklo_ps(pair(s + VS::kFilter1Feedback), pair(s + VS::kFilter2Feedback));
  const __m128 end = _mm_add_ps(feedback, _mm_mul_ps(_mm_movehl_ps(feedback, feedback), _mm_set1_ps(32.0f)));
  const __m128 magnitude = _mm_set1_ps(-0.0f), floor = _mm_set1_ps(1e-9f);
  const __m128 quiet = _mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(magnitude, feedback), floor),
                                  _mm_cmplt_ps(_mm_andnot_ps(magnitude, end), floor));
  key |= (~static_cast<uint32_t>(_mm_movemask_ps(quiet)) & 3u) << 6;
  key |= static_cast<uint32_t>((rest & 12u) != 0) << 8;
#ifndef NDEBUG
  // The same tests word by word, as the modules spell them.
  for (int i = 0; i < 5; ++i) assert(((used >> i) & 1u) == (gain[2 * i] != 0.0f || gain[2 * i + 1] != 0.0f));
  for (int f = 0; f < 2; ++f) {
    const int fb = f == 0 ? VS::kFilter1Feedback : VS::kFilter2Feedback;
    assert(((key >> (6 + f)) & 1u) == FilterModule<Lanes1>::FeedbackAudible(s[fb].f, s[fb + 1].f));
  }
  assert(((key >> 8) & 1u) ==
         AmpModule<Lanes1>::CrossfadeAudible(s[VS::kAmpCrossfade].f, s[VS::kAmpCrossfade + 1].f));
#endif
  return key;
}

void CEngine::SetLaneSwitches(uint32_t key, VoiceLanes::LaneGroup& g) {
  for (int i = 0; i < 5; ++i) g.MixerUsed[i] = (key >> i) & 1u;
  g.MixerPlain = (key >> 5) & 1u;
  g.FeedbackOn[0] = (key >> 6) & 1u;
  g.FeedbackOn[1] = (key >> 7) & 1u;
  g.Crossfading = (key >> 8) & 1u;
  g.SpectrumMask = ((key >> 9) & 31u) << 1 | 1u;

  // The words held in lanes: what the loop reads, then what it writes.
  g.WordCount = 0;
  g.WrittenCount = 0;
  uint64_t listed[(kVoiceSignalWords + 63) / 64] = {}, written[(kVoiceSignalWords + 63) / 64] = {};
  auto add = [&](int w, bool writes) {
    const uint64_t bit = uint64_t{1} << (w & 63);
    if (!(listed[w >> 6] & bit)) {
      listed[w >> 6] |= bit;
      g.Words[g.WordCount++] = w;
    }
    if (writes && !(written[w >> 6] & bit)) {
      written[w >> 6] |= bit;
      g.Written[g.WrittenCount++] = w;
    }
  };
  if (g.TerrainOn) {
    add(g.TerrainIn, false);
    add(VS::kTerrainOut, true);
  }
  if (g.RampsRead)
    for (int r = 0; r < VS::kRampSteps - VS::kRamps; ++r) add(VS::kRamps + r, true);
  if (g.Osc1On) {
    add(g.Sync1, true);
    add(g.Sync2, true);
    add(VS::kOsc1Out, true);
  }
  if (g.Osc2On) {
    add(VS::kOsc2Phase, true);
    add(VS::kOsc2Out, true);
    if (g.Osc2Fm >= 0) add(g.Osc2Fm, false);
  }
  if (g.Osc3On) {
    add(VS::kOsc3Phase, true);
    add(VS::kOsc3Out, true);
    if (g.Osc3Fm >= 0) add(g.Osc3Fm, false);
  }
  if (g.CrackleOn) add(VS::kCrackleOut, true);
  if (g.SpectrumOn) {
    add(VS::kSpectrumSums, true);
    add(VS::kSpectrumSums + 1, true);
    add(VS::kSpectrumOut, true);
  }
  if (g.RingOn) {
    add(g.RingA, false);
    add(g.RingB, false);
    add(VS::kRingOut, true);
  }
  add(g.VcaIn, false);
  add(g.VcaMod, false);
  add(VS::kVcaOut, true);
  add(VS::kWhiteNoiseOut, true);
  add(VS::kDither, true);
  if (g.PinkOn) add(VS::kPinkNoiseOut, true);
  if (g.MixerOn) {
    for (int i = 0; i < 5; ++i)
      if (g.MixerUsed[i]) add(g.MixerIn[i], false);
    add(VS::kMixerMainSum, true);
    if (!g.MixerPlain && g.MixerAux) add(VS::kMixerAuxSum, true);
    add(VS::kMixerSmoothed, true);
    add(VS::kMixerOut, true);
  }
  if (g.WaveguideOn) {
    add(VS::kWaveguideOut, true);
    add(g.WaveguideInA, false);
    add(g.WaveguideInB, false);
  }
  if (g.ShaperOn) {
    add(g.ShaperIn, false);
    add(VS::kShaperOut, true);
  }
  const bool filterOn[2] = {g.Filter1On, g.Filter2On};
  for (int f = 0; f < 2; ++f) {
    if (!filterOn[f]) continue;
    add(g.FilterIn[f], false);
    if (g.FilterType[f] < 6) {
      add(VS::kFilterInputSaturated, true);
      add((f == 0 ? VS::kFilter1State : VS::kFilter2State) + 4, true);
      add(g.FilterStage2In[f], false);
      if (g.FilterStage2AddOn[f]) add(g.FilterStage2Add[f], false);
    }
    add(f == 0 ? VS::kFilter1Out : VS::kFilter2Out, true);
  }
  if (g.FormantOn) {
    add(g.FormantIn, false);
    add(VS::kFormantOut, true);
  }
  add(g.AmpInA, true);
  if (g.Crossfading) add(g.AmpInB, false);
  if (g.Direct) {
    add(g.DirectLeft, false);
    add(g.DirectRight, false);
  }
}

// A layer reads its part's interleaved sets where every lane's four tables
// are there, and its tables one by one where not. (An unused lane holds
// lane 0's voice, so it reads what lane 0 reads.)
void CEngine::SpectrumLaneTables(VoiceLanes::LaneGroup& g) const {
  for (int l = 0; l < 6; ++l) {
    const auto layer = [&](int k) { return g.S[k] + VS::kSpectrumLayer + l * VS::kSpectrumLayerWords; };
    bool interleaved = SpectrumWaves != nullptr;
    for (int k = 0; k < g.Lanes && interleaved; ++k) {
      const EngineWord* w = layer(k);
      const SegmentEntry* band = SpectrumWaves->SpectrumQuadBand(w[VS::kLayerTableAHigh].u, w[VS::kLayerTableALow].u,
                                                                 w[VS::kLayerTableBHigh].u, w[VS::kLayerTableBLow].u);
      g.SpectrumQuad[l][k] = reinterpret_cast<const float*>(band);
      interleaved = band != nullptr;
    }
    if (interleaved) continue;
    for (int k = 0; k < g.Lanes; ++k) {
      g.SpectrumQuad[l][k] = nullptr;
      for (int t = 0; t < 4; ++t) {
        const float* table = DecodeTable(layer(k)[VS::kLayerTableAHigh + t].u);
        g.SpectrumTable[t][l][k] = table ? table : kSilentSpectrumTable;
      }
    }
  }
}

void CEngine::RunLaneChunk(int p, int first, int count, VoiceLanes::LaneScratch& work) {
  VoiceLanes::LaneGroup& g = work.Group;
  const int* voices = work.Voices + first;
  const int width = count <= 4 ? 4 : 8;
  g.Lanes = width;
  for (int k = 0; k < width; ++k) {
    // An unused lane runs the first voice again, on the first voice's own
    // words: it reads what lane 0 reads and computes what lane 0 computes,
    // so whatever it writes back (record words, noise states, its line) is
    // what lane 0 writes.
    const int v = voices[k < count ? k : 0];
    if (work.LaneVoice[k] != v) {
      // The voice's record and states stay where they are for as long as it
      // sounds: set when another voice takes the lane.
      work.LaneVoice[k] = v;
      g.S[k] = Data.VoiceSignalRecord[v];
      g.NoiseSeed[k] = &Noise[v].Seed;
      for (int i = 0; i < 6; ++i) g.Pink[i][k] = &Noise[v].Pink[i];
      g.WaveguideLine[k] = WaveguideLines[0][v];
      g.Terrain[k] = TerrainFilters[v];
    }
    // As LaneKey decoded them this block.
    for (int o = 0; o < 3; ++o) g.OscTable[o][k] = work.Tables[first + (k < count ? k : 0)][o];
    if (k >= count) continue;
    EngineWord* s = g.S[k];
    // No selector reads the ramps: one multiply-add stands for the
    // per-sample additions, as in the one-voice loop.
    if (g.RampsRead) continue;
    const __m128 n = _mm_set1_ps(static_cast<float>(kFramesPerBlock >> g.Shift));
    for (int r = 0; r < 3; ++r) {
      __m128 value = _mm_loadu_ps(&s[VS::kRamps + 4 * r].f), step = _mm_loadu_ps(&s[VS::kRampSteps + 4 * r].f);
      _mm_storeu_ps(&s[VS::kRamps + 4 * r].f, _mm_add_ps(value, _mm_mul_ps(step, n)));
    }
  }
  if (g.SpectrumOn) SpectrumLaneTables(g);
  (void)p;
  if (width == 8)
    VoiceLanes::RunLanes8(g);
  else
    VoiceLanes::RunLanes4(g);
}

void CEngine::FinishLaneVoice(int v, int p, const VoiceLanes::LaneGroup& g, int k) {
  EngineWord* s = Data.VoiceSignalRecord[v];
  float* mix = PartMix[p];
  const int step = 1 << g.Shift, samples = kFramesPerBlock >> g.Shift;
  const float* left = g.Left[k];
  const float* right = g.Right[k];
  const float* level = g.Level[k];
  const float* dither = g.Dither[k];
  // The silence measure: the part's running sum with this voice added, from
  // the part mix as the voices before this one left it; the same operations
  // per frame as the one-voice loop, four frames at a time where every frame is
  // rendered.
  float energy = s[VS::kAmpEnergy].f, peak = 0.0f;
  const float guard = g.NonFinite[k] ? std::numeric_limits<float>::quiet_NaN() : g.Guard[k];
  const bool finite = std::isfinite(guard);
  bool added = false;
  if (g.Shift == 0 && g.Lanes == 8) {
    // Measured and added in one pass, eight frames at a time.
    VoiceLanes::FinishLane8(g, k, mix, finite, energy, peak);
    added = finite;
  } else if (g.Shift == 0) {
    __m128 peaks = _mm_setzero_ps(), last = _mm_setzero_ps();
    for (int f = 0; f < kFramesPerBlock; f += 4) {
      const __m128 m0 = _mm_loadu_ps(mix + 2 * f), m1 = _mm_loadu_ps(mix + 2 * f + 4);
      const __m128 mixLeft = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 mixRight = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1));
      __m128 e = _mm_add_ps(_mm_add_ps(_mm_add_ps(mixLeft, _mm_loadu_ps(left + f)), mixRight),
                            _mm_loadu_ps(right + f));
      e = _mm_add_ps(_mm_mul_ps(e, _mm_loadu_ps(level + f)), _mm_loadu_ps(dither + f));
      last = _mm_mul_ps(e, e);
      peaks = _mm_max_ps(last, peaks);  // a NaN energy never becomes the peak
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    for (float x : lanes) peak = x > peak ? x : peak;
    _mm_store_ps(lanes, last);
    energy = lanes[3];
  } else {
    for (int j = 0; j < samples; ++j) {
      const int f = (j << g.Shift) + step - 1;
      float e = (mix[2 * f] + left[j] + mix[2 * f + 1] + right[j]) * level[j] + dither[j];
      energy = e * e;
      if (energy > peak) peak = energy;
    }
  }
  if (!SettleLaneVoice(v, p, g, k, energy, peak, finite)) return;
  if (added) {
    // The measuring pass added the frames.
  } else if (g.Shift == 0) {
    for (int f = 0; f < kFramesPerBlock; f += 4) {
      const __m128 l = _mm_loadu_ps(left + f), r = _mm_loadu_ps(right + f);
      _mm_storeu_ps(mix + 2 * f, _mm_add_ps(_mm_loadu_ps(mix + 2 * f), _mm_unpacklo_ps(l, r)));
      _mm_storeu_ps(mix + 2 * f + 4, _mm_add_ps(_mm_loadu_ps(mix + 2 * f + 4), _mm_unpackhi_ps(l, r)));
    }
  } else {
    for (int j = 0; j < samples; ++j) {
      const int f = (j << g.Shift) + step - 1;
      mix[2 * f] += left[j];
      mix[2 * f + 1] += right[j];
    }
  }
}

[[gnu::always_inline]] inline bool CEngine::SettleLaneVoice(int v, int p, const VoiceLanes::LaneGroup& g, int k,
                                                            float energy, float peak, bool finite) {
  Data.VoiceSignalRecord[v][VS::kAmpEnergy].f = energy;
  if (!finite) {
    ResetVoice(v);
    TerrainFilters[v]->ClearState();
    return false;
  }
  EngineWord* part = Data.PartRecord[p];
  if (g.Filter1On && g.Filter1Peak[k] > part[PartId::kPeakFilter1Input].f)
    part[PartId::kPeakFilter1Input].f = g.Filter1Peak[k];
  if (g.Filter2On && g.Filter2Peak[k] > part[PartId::kPeakFilter2Input].f)
    part[PartId::kPeakFilter2Input].f = g.Filter2Peak[k];
  if (peak > part[PartId::kPeakAmpOutput].f) part[PartId::kPeakAmpOutput].f = peak;
  if (energy < kSilentEnergy)
    ++Data.VoiceIdle[v];
  else if (Data.VoiceIdle[v] != 0)  // unwritten, the line stays shared with other parts' voices
    Data.VoiceIdle[v] = 0;
  return true;
}

void CEngine::FinishLaneChunk(int p, const int* voices, int count, const VoiceLanes::LaneGroup& g) {
  float energy[VoiceLanes::kMaxLanes], peak[VoiceLanes::kMaxLanes];
  bool finite[VoiceLanes::kMaxLanes];
  assert(count >= 2 && count <= g.Lanes && (g.Lanes == 4 || count > 4));
  // A lane stayed finite where the loop saw no non-finite frame and its
  // guard is finite (x - x is 0 exactly for every finite x), eight lanes at
  // once.
  uint32_t lanes = 0;
  for (int h = 0; h < 2; ++h) {
    const __m128 guard = _mm_loadu_ps(g.Guard + 4 * h);
    const __m128i seen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.NonFinite + 4 * h));
    const __m128 ok = _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(guard, guard), _mm_setzero_ps()),
                                 _mm_castsi128_ps(_mm_cmpeq_epi32(seen, _mm_setzero_si128())));
    lanes |= static_cast<uint32_t>(_mm_movemask_ps(ok)) << 4 * h;
  }
  for (int k = 0; k < count; ++k) {
    finite[k] = (lanes >> k) & 1u;
    assert(finite[k] == (!g.NonFinite[k] && std::isfinite(g.Guard[k])));
  }
  if (g.Lanes == 8)
    VoiceLanes::FinishRows8(g, count, PartMix[p], finite, energy, peak);
  else
    VoiceLanes::FinishRows4(g, count, PartMix[p], finite, energy, peak);
  for (int k = 0; k < count; ++k) SettleLaneVoice(voices[k], p, g, k, energy[k], peak[k], finite[k]);
}

void CEngine::RenderPart(int p) {
  const int* list = PartVoices[p];
  const int n = PartVoiceCount[p];
  VoiceLanes::LaneScratch& work = LaneWork[p];
  VoiceLanes::LaneGroup& g = work.Group;
  if (LaneWidth == 0 || n < 2) {
    for (int i = 0; i < n; ++i) RenderVoice(list[i], p);
    return;
  }
  // The part's switches and routing, made again only when a word they come
  // from changed since the last block.
  if (!PartGroupCurrent(p, work)) {
    work.PartLanes = PrepareLaneGroup(list[0], p, g);
    work.PartValid = true;
    work.SwitchKey = 0;
  }
  if (!work.PartLanes) {
    for (int i = 0; i < n; ++i) RenderVoice(list[i], p);
    return;
  }
  // The group: the voices that agree with the first one that can go in lanes.
  uint32_t* keys = work.Keys;
  uint32_t chosen = 0;
  int laneVoices = 0;
  for (int i = 0; i < n; ++i) {
    const float** tables = work.Tables[laneVoices];
    keys[i] = LaneKey(list[i], g, tables);
    if (chosen == 0) chosen = keys[i];
    if (keys[i] != 0 && keys[i] == chosen) work.Voices[laneVoices++] = list[i];
  }
  if (laneVoices < 2) {
    for (int i = 0; i < n; ++i) RenderVoice(list[i], p);
    return;
  }
  if (chosen != work.SwitchKey) {
    SetLaneSwitches(chosen, g);
    g.Variant = -1;
    work.SwitchKey = chosen;
  }
#ifndef NDEBUG
  // The kept group must be what this block would make afresh: a part word
  // it reads that PartGroupCurrent does not compare would show here first.
  {
    VoiceLanes::LaneGroup fresh;
    std::memcpy(static_cast<VoiceLanes::LaneConfig*>(&fresh), static_cast<const VoiceLanes::LaneConfig*>(&g),
                sizeof(VoiceLanes::LaneConfig));
    const bool lanes = PrepareLaneGroup(list[0], p, fresh);
    SetLaneSwitches(chosen, fresh);
    assert(lanes && "a part kept its lane group after it changed");
    assert(std::memcmp(static_cast<VoiceLanes::LaneConfig*>(&fresh), static_cast<VoiceLanes::LaneConfig*>(&g),
                       sizeof(VoiceLanes::LaneConfig)) == 0 &&
           fresh.WordCount == g.WordCount && fresh.WrittenCount == g.WrittenCount &&
           std::equal(g.Words, g.Words + g.WordCount, fresh.Words) &&
           std::equal(g.Written, g.Written + g.WrittenCount, fresh.Written) &&
           "a part kept its lane group after it changed");
    (void)lanes;
  }
#endif
  // In voice order: the silence measure of each voice reads the part mix as
  // the voices before it left it. A group's loop runs when its first voice is
  // reached; a lone voice left over renders alone.
  const int width = LaneWidth;
  int next = 0, chunkStart = 0, chunkEnd = 0;
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    if (keys[i] != chosen) {
      RenderVoice(v, p);
      continue;
    }
    if (next >= chunkEnd) {
      const int size = std::min(laneVoices - next, width);
      if (size < 2) {
        RenderVoice(v, p);
        ++next;
        continue;
      }
      RunLaneChunk(p, next, size, work);
      chunkStart = next;
      chunkEnd = next + size;
      // The chunk's voices follow one another in the part's list (no voice
      // rendered alone between them): they are measured and added together,
      // straight from the loop's rows.
      bool together = g.Shift == 0 && i + size <= n;
      for (int j = 1; together && j < size; ++j) together = keys[i + j] == chosen;
      if (together) {
        FinishLaneChunk(p, work.Voices + next, size, g);
        next = chunkEnd;
        i += size - 1;
        continue;
      }
      const int rows = kFramesPerBlock >> g.Shift;
      TransposeLanes(g.Rows[0], g.Left, g.Lanes, rows);
      TransposeLanes(g.Rows[1], g.Right, g.Lanes, rows);
      TransposeLanes(g.Rows[2], g.Level, g.Lanes, rows);
      TransposeLanes(g.Rows[3], g.Dither, g.Lanes, rows);
    }
    FinishLaneVoice(v, p, g, next - chunkStart);
    ++next;
  }
}

void CEngine::SetLaneWidth(int lanes) {
  if (lanes >= 8 && VoiceLanes::HasLanes8())
    LaneWidth = 8;
  else if (lanes >= 4)
    LaneWidth = 4;
  else
    LaneWidth = 0;
}

void CEngine::SetRenderThreads(int threads) {
  if (threads <= 0) threads = CRenderPool::AllowedCores();
  threads = Clamp(threads, 1, kEngineParts);
  if (threads == Pool.Threads()) return;
  Pool.Start(threads);
}

void CEngine::RenderPartTask(void* engine, int task) {
  CEngine& e = *static_cast<CEngine*>(engine);
  e.RenderPart(e.RenderOrder[task]);
}

void CEngine::BeginPartRender(int p) {
  std::memset(PartMix[p], 0, sizeof(float) * 2 * kFramesPerBlock);
  // The part's sounding voices, in voice order. The count and the flag are
  // written once: the parts' words share cache lines, and the parts run on
  // different threads.
  int count = 0;
  if (!PartMuted[p])
    for (int i = 0; i < OwnedVoiceCount[p]; ++i) {
      const int v = OwnedVoices[p][i];
      if (Data.VoiceIdle[v] >= kVoiceIdleLimit) continue;
      PartVoices[p][count++] = v;
      if (WaveguideClean[v]) WaveguideClean[v] = false;
    }
  PartVoiceCount[p] = count;
  PartHasSound[p] = count > 0 || PartMeters[p][3] > kPartSoundThreshold;
  if (PartHasSound[p] && !PartMuted[p]) PrefetchPartStrip(p);
}

void CEngine::EndPartRender(int p) {
  if (!PartHasSound[p]) return;
  const int shift = DecimationShift(Data.PartRecord[p]);
  if (shift > 0) FillDecimation(p, 1 << shift);
}

void CEngine::RenderBlock(float* out) {
  uint32_t fpu = FpuEnterRenderMode();

  // Only active parts have their mixes cleared and output.
  CollectOwnedVoices();
  for (int p = 0; p < kEngineParts; ++p) {
    PartVoiceCount[p] = 0;
    if (Data.PartMap[p] == p) BeginPartRender(p);
  }

  // The parts render side by side: each writes only its own mix, peaks and
  // voices, so the result is the same for any number of threads.
  int count = 0;
  for (int p = 0; p < kEngineParts; ++p)
    if (PartVoiceCount[p] > 0) RenderOrder[count++] = p;
  Pool.Run(&CEngine::RenderPartTask, this, count);

  for (int p = 0; p < kEngineParts; ++p)
    if (Data.PartMap[p] == p) EndPartRender(p);

  RenderOutputStage(out);
  FpuRestore(fpu);
}
