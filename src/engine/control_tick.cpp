// The control tick: target smoothing, the per-voice control vector with glide,
// key tracking and the modulation matrix, and the every-100-ticks 8D smoothing
// and meters. The LFO and envelope stages live in lfo_envelopes.cpp, the pitch
// and filter coefficients in pitch_filter.cpp, the per-sample ramps in
// ramps.cpp.
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/control_curves.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "platform/shared_word.h"
#include "engine/part_record.h"
#include "engine/part_tick.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/tl_parameter.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/fpu.h"
#include "platform/numeric.h"

namespace VC = VoiceControl;

namespace {
constexpr float kTickSmoothing = 0.05f;  // the smoothing coefficient after the first tick
constexpr float kSoloMutedVolume = 1e-5f;
constexpr float kPressureSmoothing = 0.1f;
constexpr float kFilterTrackScale = 1.6f;
constexpr float kSemitonesPerUnit = 192.0f;
constexpr int kMeterInterval = 100;

inline void SmoothTowards(float& value, float target, float c) { value += (target - value) * c; }

// Part ids smoothed after ids 1-64, in this order.
constexpr int kExtraSmoothedIds[] = {284, 281, 282, 283, 289, 288, 296, 295, 294, 361, 362, 363};

// (multiplicative cell, level word) pairs scaled by the decade curve.
constexpr int kDecadePairs[18][2] = {{208, 7},   {209, 8},   {210, 9},   {211, 10},  {212, 11},  {213, 12},
                                     {214, 15},  {215, 20},  {216, 62},  {217, 24},  {218, 27},  {219, 30},
                                     {220, 18},  {221, 34},  {222, 226}, {223, 227}, {224, 228}, {225, 229}};

// The factor a multiplicative level cell applies through the decade curve.
inline float DecadeFactor(float cell) {
  return CurveAt(gParameterCurves.DecadeCurve, kShortCurveEntries, cell * 512.0f);
}

// A level cell's decade factor: the part's voices' last one while the cell
// keeps its bits, else the voice's own kept one (or computed afresh), which
// the part then keeps for its next voices.
inline float SharedDecadeFactor(KeptValue<float>& shared, KeptValue<float>& own, float cell, bool keep) {
  if (keep && shared.Valid && shared.Key == KeyBits(cell)) {
    assert(KeyBits(shared.Value) == KeyBits(DecadeFactor(cell)));
    return shared.Value;
  }
  shared.Value = KeptResult(own, cell, keep, DecadeFactor);
  shared.Key = KeyBits(cell);
  shared.Valid = true;
  return shared.Value;
}

// A route word names a control word; anything outside the record goes to the sink.
inline int RouteTarget(int32_t word) {
  return (word >= 0 && word < kVoiceControlWords) ? word : VC::kSink;
}

// Inline in the part loop, where it runs once per voice and tick.
inline bool VoiceTicked(const CEngineData& d, int v) {
  return v >= 0 && v < d.VoiceCount && v < kEngineVoices && d.VoicePart[v] >= 0 && d.VoicePart[v] < kEngineParts &&
         d.VoiceIdle[v] < kVoiceIdleLimit;
}
}  // namespace

bool CEngine::IsVoiceTicked(int v) const { return VoiceTicked(Data, v); }

void CEngine::CollectOwnedVoices() {
  // The lists follow from the voice count and the voices' parts alone, which
  // change only when voices are handed out again: most blocks find both as
  // they were and keep the lists.
  const int voices = Clamp(Data.VoiceCount, 0, kEngineVoices);
  if (voices == OwnedFromCount && std::memcmp(OwnedFromPart, Data.VoicePart, sizeof(int) * voices) == 0) return;
  OwnedFromCount = voices;
  std::memcpy(OwnedFromPart, Data.VoicePart, sizeof(int) * voices);
  // Counted here, stored only where they changed: the lists are read by the
  // parts' threads, and a line written here would travel to their cores
  // again every block.
  int counts[kEngineParts] = {};
  for (int v = 0; v < voices; ++v) {
    const int p = Data.VoicePart[v];
    if (p < 0 || p >= kEngineParts) continue;
    int& slot = OwnedVoices[p][counts[p]++];
    if (slot != v) slot = v;
  }
  for (int p = 0; p < kEngineParts; ++p)
    if (OwnedVoiceCount[p] != counts[p]) OwnedVoiceCount[p] = counts[p];
}

void CEngine::BeginControlTick(bool parts) {
  EndRetiredVoices();
  ++Data.TickCounter;
  TickSmoothing = Data.MasterRecord[Master::kSmoothCoef];
  SmoothMasterParameters(TickSmoothing);
  if (parts) SmoothPartParameters(0, kEngineParts, TickSmoothing);
  // Effects: the chorus and modulation-effect LFOs of the output stage. They
  // read master, part and effect words, which the voices' steps leave alone,
  // so they may run before them.
  UpdateChorusLFOs();
  if (parts) UpdateModFxLFOs();
  // End of effects.
  Data.MasterRecord[Master::kSmoothCoef] = kTickSmoothing;
  MeterTick = Data.TickCounter % kMeterInterval == 0;
  CollectOwnedVoices();
}

// A part's smoothing and effect LFOs read and write only its own words (and
// the coefficient read at the start of the tick), so each part may take them
// in its own task.
void CEngine::BeginPartTick(int p) {
  SmoothPartParameters(p, p + 1, TickSmoothing);
  UpdateModFxLFOs(p, p + 1);
}

// The voices' steps run part by part, side by side on the render threads. A
// voice's steps read its part and the engine's values and write only its own
// words (and its part's filter words, which every voice of the part sets
// alike), so running them voice by voice gives what running them step by step
// over all voices gives.
bool CEngine::AnyPartSounding() const {
  for (int p = 0; p < kEngineParts; ++p) {
    if (PartHasSound[p]) return true;
    for (int i = 0; i < OwnedVoiceCount[p]; ++i)
      if (Data.VoiceIdle[OwnedVoices[p][i]] < kVoiceIdleLimit) return true;
  }
  return false;
}

void CEngine::ControlTick() {
  BeginControlTick(true);
  int parts = 0;
  for (int p = 0; p < kEngineParts; ++p)
    if (OwnedVoiceCount[p] > 0) TickOrder[parts++] = p;
  Pool.Run(&CEngine::TickPartTask, this, parts, AnyPartSounding());
  if (MeterTick) {
    Smooth8D();
    UpdateMeters();
  }
}

void PartTick::Read(const EngineWord* part, int32_t lfoSeqTickStep) {
  Part = part;
  SlotCount = 0;
  // Route words come from the parameter side; a word outside the record is
  // never followed: a bad source skips the slot and a bad target writes the
  // sink. A slot that writes nothing costs nothing.
  for (int k = 0; k < PartId::kModSlots; ++k) {
    const int32_t source = part[PartId::kModSourceFirst + k].i;
    if (source <= 0 || source >= kVoiceControlWords) continue;
    const int add = RouteTarget(part[PartId::kModAddDestFirst + k].i);
    const int mul = RouteTarget(part[PartId::kModMulDestFirst + k].i);
    if (add == VC::kSink && mul == VC::kSink) continue;
    const PartTick::SlotOp op = mul == VC::kSink ? kSlotAdd : add == VC::kSink ? kSlotMul : kSlotBoth;
    Slots[SlotCount++] = {source, k, part[PartId::kModOffsetFirst + k].f, add, mul, VC::kModAmountFirst + k, op};
  }
  // The control words the slots write, one bit each.
  uint64_t targets[(kVoiceControlWords + 63) / 64] = {};
  for (int i = 0; i < SlotCount; ++i)
    for (int word : {Slots[i].Add, Slots[i].Mul}) targets[word >> 6] |= uint64_t{1} << (word & 63);
  auto written = [&](int word) { return (targets[word >> 6] >> (word & 63)) & 1u; };
  DecadeCount = 0;
  for (int d = 0; d < 18; ++d)
    if (written(kDecadePairs[d][0])) Decades[DecadeCount++] = d;
  LfoTablesAtPartRates = true;
  for (int k = 0; k < 4; ++k) {
    LfoWave[k] = VC::ReadStateWord(part[PartId::kLfo1Wave + PartId::kLfoStride * k]);
    LfoSync[k] = VC::ReadStateWord(part[PartId::kLfo1Sync + PartId::kLfoStride * k]);
    LfoRateModulated[k] = written(VC::kLfoRate + k);
    // Unmodulated, every voice's rate word is the part's.
    LfoIncrement[k] = LfoRateModulated[k]
                          ? 0
                          : ::LfoIncrement(LfoSync[k], part[PartId::kLfo1Rate + PartId::kLfoStride * k].f,
                                           lfoSeqTickStep);
    LfoTable[k] = LfoWave[k] >= kLfoWaveSine && LfoWave[k] <= kLfoWaveSawDown ? gLFOWaves.Waves[LfoWave[k]] : nullptr;
    LfoTablesAtPartRates = LfoTablesAtPartRates && LfoTable[k] != nullptr && !LfoRateModulated[k];
  }
}

static_assert(PartId::kModMulDestFirst == PartId::kModSourceFirst + PartId::kModSlots &&
              PartId::kModAddDestFirst == PartId::kModMulDestFirst + PartId::kModSlots &&
              PartId::kModOffsetFirst == PartId::kModAddDestFirst + PartId::kModSlots);

void PartTick::ReadLfoWords(const EngineWord* part, EngineWord* words) const {
  for (int k = 0; k < 4; ++k) {
    words[3 * k] = part[PartId::kLfo1Wave + PartId::kLfoStride * k];
    words[3 * k + 1] = part[PartId::kLfo1Sync + PartId::kLfoStride * k];
    words[3 * k + 2] = part[PartId::kLfo1Rate + PartId::kLfoStride * k];
  }
}

void PartTick::Update(const EngineWord* part, int32_t lfoSeqTickStep, bool keep) {
  EngineWord lfoWords[12];
  ReadLfoWords(part, lfoWords);
  if (keep && Kept && Part == part && KeptLfoSeqTickStep == lfoSeqTickStep &&
      std::memcmp(KeptSlotWords, part + PartId::kModSourceFirst, sizeof(KeptSlotWords)) == 0 &&
      std::memcmp(KeptLfoWords, lfoWords, sizeof(lfoWords)) == 0) {
#ifndef NDEBUG
    PartTick fresh;
    fresh.Read(part, lfoSeqTickStep);
    assert(SameValues(fresh));
#endif
    return;
  }
  Read(part, lfoSeqTickStep);
  std::memcpy(KeptSlotWords, part + PartId::kModSourceFirst, sizeof(KeptSlotWords));
  std::memcpy(KeptLfoWords, lfoWords, sizeof(lfoWords));
  KeptLfoSeqTickStep = lfoSeqTickStep;
  Kept = true;
}

bool PartTick::SameValues(const PartTick& other) const {
  if (Part != other.Part || SlotCount != other.SlotCount || DecadeCount != other.DecadeCount) return false;
  for (int i = 0; i < SlotCount; ++i) {
    const Slot& a = Slots[i];
    const Slot& b = other.Slots[i];
    if (a.Source != b.Source || a.Index != b.Index || KeyBits(a.Offset) != KeyBits(b.Offset) || a.Add != b.Add ||
        a.Mul != b.Mul || a.Amount != b.Amount || a.Op != b.Op)
      return false;
  }
  for (int d = 0; d < DecadeCount; ++d)
    if (Decades[d] != other.Decades[d]) return false;
  for (int k = 0; k < 4; ++k)
    if (LfoWave[k] != other.LfoWave[k] || LfoSync[k] != other.LfoSync[k] ||
        LfoRateModulated[k] != other.LfoRateModulated[k] || LfoIncrement[k] != other.LfoIncrement[k] ||
        LfoTable[k] != other.LfoTable[k])
      return false;
  return LfoTablesAtPartRates == other.LfoTablesAtPartRates;
}

// A voice's steps run one after the other; none of them makes a ticked voice
// idle or an idle one ticked, so one test serves all six.
void CEngine::TickPart(int p) {
  if (OwnedVoiceCount[p] == 0) return;
  PartTick& tick = PartTicks[p];
  tick.Update(Data.PartRecord[p], LfoSeqTickStep, TickCacheOn);
  tick.ReadSettings(Data.PartRecord[p]);
  for (int i = 0; i < OwnedVoiceCount[p]; ++i) {
    const int v = OwnedVoices[p][i];
    if (!VoiceTicked(Data, v)) continue;
    ModulateVoice(v, tick);
    RunVoiceLFOs(v, tick);
    UpdateVoicePitch(v, tick);
    UpdateVoiceFilters(v, tick);
    SetupVoiceRamps(v, tick);
    UpdateVoiceEnvelopes(v, tick);
  }
}

void CEngine::TickPartTask(void* engine, int task) {
  CEngine& e = *static_cast<CEngine*>(engine);
  e.TickPart(e.TickOrder[task]);
}

// One pool run per block: a part's smoothing, effect LFOs, tick, 8D
// smoothing, meters, render and output strip touch only that part's words,
// its voices, its mix and its effects (the meters and 8D smoothing read what
// the part's own voices and render left), so each part goes through them in
// one task, in ControlTick's and RenderBlock's order; the master meters read
// only the last output stage's peaks, and the strips meet on the buses in
// part order after the run. Written on the main thread, a part's words would
// travel to its render thread's core and back every block.
void CEngine::ProcessBlock(float* out) {
  const uint32_t fpu = FpuEnterRenderMode();
  BeginControlTick(false);
  if (MeterTick) UpdateMasterMeters();
  int parts = 0;
  for (int p = 0; p < kEngineParts; ++p) {
    // An active part's task sets its count (written here, the line would
    // travel to the main thread and back every block).
    if (Data.PartMap[p] != p) PartVoiceCount[p] = 0;
    if (OwnedVoiceCount[p] > 0 || Data.PartMap[p] == p) TickOrder[parts++] = p;
  }
  // Parts with nothing sounding and no effect tail cost next to nothing: the
  // workers are not woken for them.
  Pool.Run(&CEngine::ProcessPartTask, this, parts, AnyPartSounding());
  MixOutputStage(out);
  FpuRestore(fpu);
}

void CEngine::ProcessPart(int p) {
  BeginPartTick(p);
  TickPart(p);
  if (Data.PartMap[p] != p) return;
  if (MeterTick) {
    Smooth8D(p);
    UpdateMeters(p);
  }
  BeginPartRender(p);
  if (PartVoiceCount[p] > 0) RenderPart(p);
  EndPartRender(p);
  if (HasPartStrip(p)) RenderPartStrip(p);
}

void CEngine::ProcessPartTask(void* engine, int task) {
  CEngine& e = *static_cast<CEngine*>(engine);
  e.ProcessPart(e.TickOrder[task]);
}

void CEngine::SmoothParameters() {
  const float c = Data.MasterRecord[Master::kSmoothCoef];
  SmoothMasterParameters(c);
  SmoothPartParameters(0, kEngineParts, c);
}

void CEngine::SmoothMasterParameters(float c) {
  float* master = Data.MasterRecord;
  const float* masterTargets = Data.MasterTargets;
  for (int w : {Master::kVolume, Master::kReverbReturn, Master::kChorusReturn, Master::kBalance, Master::kChorusDelay,
                Master::kChorusDepth})
    SmoothTowards(master[w], masterTargets[w], c);
}

void CEngine::SmoothPartParameters(int first, int end, float c) {
  for (int p = first; p < end; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p]) continue;
    EngineWord* mixer = Data.PartMixerRecord[p];
    const float* mixerTargets = Data.PartMixerTargets[p];
    bool anySolo = mixer[PartMixer::kAnySolo].i != 0;
    bool silenced = anySolo ? mixer[PartMixer::kSolo].i == 0 : mixer[PartMixer::kMute].i != 0;
    float volume = silenced ? kSoloMutedVolume : mixerTargets[PartMixer::kVolume];
    SmoothTowards(mixer[PartMixer::kVolume].f, volume, c);
    SmoothTowards(mixer[PartMixer::kReverbSend].f, mixerTargets[PartMixer::kReverbSend], c);
    SmoothTowards(mixer[PartMixer::kChorusSend].f, mixerTargets[PartMixer::kChorusSend], c);
    SmoothTowards(mixer[PartMixer::kPan].f, mixerTargets[PartMixer::kPan], c);
  }

  for (int p = first; p < end; ++p) {
    if (Data.PartMap[p] != p || !PartHasSound[p]) continue;
    EngineWord* part = Data.PartRecord[p];
    const float* targets = Data.PartTargetRecord[p];
    int shift = Clamp(VC::ReadStateWord(part[PartId::kDecimationShift]), 0, 2);
    part[PartId::kDecimationStep].i = 1 << shift;
    part[PartId::kDecimationMask].i = static_cast<int32_t>(~0u << shift);
    float tune = part[PartId::kCoarseTune].f + part[PartId::kFineTune].f + part[PartId::kTuneOffset].f;
    part[PartId::kTuneSum].f = tune;
    part[PartId::kOsc1Pitch].f = part[PartId::kOsc1PitchA].f + part[PartId::kOsc1PitchB].f + tune;
    part[PartId::kOsc2Pitch].f = part[PartId::kOsc2PitchA].f + part[PartId::kOsc2PitchB].f + tune;
    part[PartId::kOsc3Pitch].f = part[PartId::kOsc3PitchA].f + part[PartId::kOsc3PitchB].f + tune;
    part[PartId::kWaveguidePitch].f = part[PartId::kWaveguidePitchA].f + part[PartId::kWaveguidePitchB].f + tune;
    part[PartId::kSpectrumPitch].f = part[PartId::kSpectrumPitchA].f + tune;
    for (int id = PartId::kFirstContinuous; id <= PartId::kLastContinuous; ++id)
      SmoothTowards(part[id].f, targets[id], c);
    for (int id : kExtraSmoothedIds) SmoothTowards(part[id].f, targets[id], c);
  }
}

void CEngine::SnapSmoothedValues() {
  float* master = Data.MasterRecord;
  const float* masterTargets = Data.MasterTargets;
  for (int w : {Master::kVolume, Master::kReverbReturn, Master::kChorusReturn, Master::kBalance, Master::kChorusDelay,
                Master::kChorusDepth})
    master[w] = masterTargets[w];
  for (int p = 0; p < kEngineParts; ++p) {
    EngineWord* mixer = Data.PartMixerRecord[p];
    const float* mixerTargets = Data.PartMixerTargets[p];
    bool anySolo = mixer[PartMixer::kAnySolo].i != 0;
    bool silenced = anySolo ? mixer[PartMixer::kSolo].i == 0 : mixer[PartMixer::kMute].i != 0;
    mixer[PartMixer::kVolume].f = silenced ? kSoloMutedVolume : mixerTargets[PartMixer::kVolume];
    mixer[PartMixer::kReverbSend].f = mixerTargets[PartMixer::kReverbSend];
    mixer[PartMixer::kChorusSend].f = mixerTargets[PartMixer::kChorusSend];
    mixer[PartMixer::kPan].f = mixerTargets[PartMixer::kPan];
    EngineWord* part = Data.PartRecord[p];
    const float* targets = Data.PartTargetRecord[p];
    for (int id = PartId::kFirstContinuous; id <= PartId::kLastContinuous; ++id) part[id].f = targets[id];
    for (int id : kExtraSmoothedIds) part[id].f = targets[id];
    for (int k = 0; k < 8; ++k) part[PartId::k8DSmoothedFirst + k].f = part[PartId::k8DTargetFirst + k].f;
  }
}

void CEngine::Smooth8D() {
  for (int p = 0; p < kEngineParts; ++p)
    if (Data.PartMap[p] == p) Smooth8D(p);
}

void CEngine::Smooth8D(int p) {
  EngineWord* part = Data.PartRecord[p];
  float c = part[PartId::k8DSmoothCoef].f;
  for (int k = 0; k < 8; ++k)
    SmoothTowards(part[PartId::k8DSmoothedFirst + k].f, part[PartId::k8DTargetFirst + k].f, c);
}

void CEngine::UpdateVoiceModulation() { UpdateVoiceModulation(0, Data.VoiceCount); }

void CEngine::RunVoiceStep(int first, int end, void (CEngine::*step)(int, const PartTick&)) {
  for (int v = first; v < end && v < kEngineVoices; ++v) {
    if (!IsVoiceTicked(v)) continue;
    PartTick tick;
    tick.Read(Data.PartRecord[Data.VoicePart[v]], LfoSeqTickStep);
    tick.ReadSettings(Data.PartRecord[Data.VoicePart[v]]);
    (this->*step)(v, tick);
  }
}

void CEngine::UpdateVoiceModulation(int first, int end) { RunVoiceStep(first, end, &CEngine::ModulateVoice); }

void CEngine::ModulateVoice(int v, const PartTick& tick) {
  const EngineWord* part = tick.Part;
  EngineWord* w = Data.VoiceControlRecord[v];

  // 1. The voice's own copy of the part values.
  // (Records never overlap: one block copy.)
  // (The part's pitches go in with their key tracking, step 5.)
  std::memcpy(w + VC::kFirstCopy, part + VC::kFirstCopy, sizeof(EngineWord) * (VC::kLastCopy - VC::kFirstCopy + 1));
  for (int k = 0; k < 4; ++k) {
    w[VC::kLfoRate + k].f = part[PartId::kLfo1Rate + PartId::kLfoStride * k].f;
    // Sustain level and fast coefficient of each EG: the matrix modulates the sustain.
    int eg = PartId::kEgFirst + PartId::kEgStride * k;
    w[VC::kEgCoefs + VC::kEgCoefStride * k + 2].f = part[eg + 3].f;
    w[VC::kEgCoefs + VC::kEgCoefStride * k + 4].f = part[eg + 5].f;
  }
  w[VC::kEnvTimeAll].f = part[PartId::kEnvTime].f;
  w[VC::kCrackleCell].f = part[PartId::kCrackle].f;

  // 2. Matrix cells.
  w[VC::kPitchModCell].f = 0.0f;
  w[147].f = 0.0f;
  w[148].f = 0.0f;
  for (int i = VC::kAddCellFirst; i <= VC::kAddCellLast; ++i) w[i].f = 0.0f;
  for (int i = VC::kMulCellFirst; i <= VC::kMulCellLast; ++i) w[i].f = 1.0f;
  // LFO 1 and 2 have a level setting; it starts their level factors, which
  // the matrix then modulates. LFO 3 and 4 run at full level.
  w[VC::kLfoLevel].f = part[PartId::kLfo1Level].f;
  w[VC::kLfoLevel + 1].f = part[PartId::kLfo1Level + PartId::kLfoStride].f;
  w[VC::kTerrainCutoff].f = part[PartId::kTerrainCutoff].f;
  w[VC::kTerrainResonance].f = part[PartId::kTerrainResonance].f;
  w[VC::kTerrainMorph].f = part[PartId::kTerrainMorph].f;

  // 3. Pressure sources follow the MIDI side smoothly.
  SmoothTowards(w[VC::kPressureSmoothed].f, w[VC::kPressure].f, kPressureSmoothing);
  SmoothTowards(w[VC::kPressureCurve1Smoothed].f, w[VC::kPressure + 1].f, kPressureSmoothing);
  SmoothTowards(w[VC::kPressureCurve2Smoothed].f, w[VC::kPressure + 2].f, kPressureSmoothing);

  // 4. Glide. A fingered-glide bit that this note lacks jumps to the pitch.
  const float keyPitch = w[VC::kKeyPitch].f;
  const float t = w[VC::kPitchBend].f * part[PartId::kBendRange].f + keyPitch;
  float glided = w[VC::kGlidedPitch].f;
  if ((part[PartId::kFingeredGlideMask].i & ~w[VC::kLegato].i) != 0) glided = t;
  SmoothTowards(glided, t, part[PartId::kGlideCoef].f);
  w[VC::kGlidedPitch].f = glided;
  float p = glided;
  if (VC::ReadStateWord(part[PartId::kGlideType]) != 0)
    p = static_cast<float>(RoundToInt(p * kSemitonesPerUnit)) / kSemitonesPerUnit;

  // 5. Key tracking: each pitch is the part's plus its tracking of the
  // glided pitch (the unglided waveguide pitch tracks the key itself).
  w[VC::kOsc1Pitch].f = part[PartId::kOsc1Pitch].f + part[PartId::kOsc1KeyTrack].f * p;
  w[VC::kOsc2Pitch].f = part[PartId::kOsc2Pitch].f + part[PartId::kOsc2KeyTrack].f * p;
  w[VC::kOsc3Pitch].f = part[PartId::kOsc3Pitch].f + part[PartId::kOsc3KeyTrack].f * p;
  w[VC::kSpectrumPitch].f = part[PartId::kSpectrumPitch].f + part[PartId::kSpectrumKeyTrack].f * p;
  const float waveguide = part[PartId::kWaveguidePitch].f;
  w[VC::kWaveguidePitchUnglided].f = part[PartId::kWaveguideKeyTrack].f * keyPitch + waveguide;
  w[VC::kWaveguidePitch].f = waveguide + part[PartId::kWaveguideKeyTrack].f * p;

  // 6. Filter tracking.
  w[VC::kFilterTrackPitch].f = p;
  w[VC::kFilter1Cutoff].f += part[PartId::kFilter1KeyTrack].f * p * kFilterTrackScale;
  w[VC::kFilter2Cutoff].f += part[PartId::kFilter2KeyTrack].f * p * kFilterTrackScale;

  // 7. Copies for mono parts and the sequencer sources.
  w[VC::kMonoKeyPitch] = w[VC::kKeyPitch];
  w[VC::kMonoGlidedPitch].f = glided;
  w[VC::kMonoVelocity] = w[VC::kVelocity];
  w[VC::kSource19Copy] = w[VC::kSource19];
  w[VC::kStepControlCopy] = w[VC::kStepControl];

  // 8. Modulation matrix: the part's slots that route somewhere, in order.
  // Nothing reads the sink, so an unused target costs no store.
  for (const PartTick::Slot *slot = tick.Slots, *end = tick.Slots + tick.SlotCount; slot < end; ++slot) {
    const float value = w[slot->Source].f * w[slot->Amount].f + slot->Offset;
    if (slot->Op == PartTick::kSlotAdd) {
      w[slot->Add].f += value;
    } else if (slot->Op == PartTick::kSlotMul) {
      w[slot->Mul].f *= value;
    } else {
      w[slot->Add].f += value;
      w[slot->Mul].f *= value;
    }
  }

  // 9. Multiplicative levels through the decade curve: cell 1 -> x1, 0 -> x0.001, 2 -> x1000.
  // An unmodulated cell (1.0) gives a factor of 1 and costs no lookup; a
  // cell that no slot writes is 1.0.
  static_assert(kDecadePairs[0][0] >= VC::kMulCellFirst && kDecadePairs[17][0] <= VC::kMulCellLast);
  for (int d = 0; d < tick.DecadeCount; ++d) {
    const int pair = tick.Decades[d];
    const float cell = w[kDecadePairs[pair][0]].f;
    if (cell != 1.0f)
      w[kDecadePairs[pair][1]].f *=
          SharedDecadeFactor(tick.SharedDecades[pair], TickCaches[v].Decades[pair], cell, TickCacheOn);
  }

  // 10. A filter jump request of 2 captures the cutoff; the ramps finish the jump.
  if (VC::ReadStateWord(w[VC::kFilter1Jump]) == 2) {
    w[VC::kFilter1Jump].i = 1;
    w[VC::kFilter1Smoothed].f = w[VC::kFilter1Cutoff].f;
  }
  if (VC::ReadStateWord(w[VC::kFilter2Jump]) == 2) {
    w[VC::kFilter2Jump].i = 1;
    w[VC::kFilter2Smoothed].f = w[VC::kFilter2Cutoff].f;
  }
}

float LevelToMeter(float x) {
  if (!(x > 0.001f)) return 0.0f;
  float y = (20.0f * std::log10(x) + 64.0f) / 64.0f;
  return Clamp(y * y, 0.0f, 1.0f);
}

void CEngine::UpdateMeters() {
  for (int p = 0; p < kEngineParts; ++p)
    if (Data.PartMap[p] == p) UpdateMeters(p);
  UpdateMasterMeters();
}

void CEngine::UpdateMeters(int p) {
  if (!PartHasSound[p] || Data.PartMixerRecord[p][PartMixer::kMute].i != 0) return;
  EngineWord* part = Data.PartRecord[p];
  float m[4] = {std::sqrt(std::fabs(part[PartId::kPeakFilter1Input].f)) / 4096.0f,
                std::sqrt(std::fabs(part[PartId::kPeakFilter2Input].f)) / 4096.0f,
                std::sqrt(std::fabs(part[PartId::kPeakAmpOutput].f)),
                std::sqrt(std::fabs(part[PartId::kPeakPartOutput].f))};
  for (int i = 0; i < 4; ++i) {
    // The editor reads the meters on its own thread: each stored whole.
    StoreShared(PartMeters[p][i], std::fmax(PartMeters[p][i] * 0.2f, m[i]));
    part[PartId::kPeakFilter1Input + i].f = 0.0f;
  }
}

void CEngine::UpdateMasterMeters() {
  for (int i = 0; i < 2; ++i) {
    float peak = std::sqrt(std::fabs(Data.MasterRecord[Master::kPeakLeft + i]));
    StoreShared(MasterMeters[i], std::fmax(MasterMeters[i] * 0.2f, 2.0f * peak));
    Data.MasterRecord[Master::kPeakLeft + i] = 0.0f;
  }
}

float CEngine::GetPartMeter0(int part) const {
  return part >= 0 && part < kEngineParts ? LevelToMeter(LoadShared(PartMeters[part][0])) : 0.0f;
}
float CEngine::GetPartMeter1(int part) const {
  return part >= 0 && part < kEngineParts ? LevelToMeter(LoadShared(PartMeters[part][1])) : 0.0f;
}
float CEngine::GetPartMeter2(int part) const {
  return part >= 0 && part < kEngineParts ? LevelToMeter(LoadShared(PartMeters[part][2])) : 0.0f;
}
float CEngine::GetPartMeter3(int part) const {
  return part >= 0 && part < kEngineParts ? LevelToMeter(LoadShared(PartMeters[part][3])) : 0.0f;
}
