#include "engine/engine.h"

#include <algorithm>
#include <cstring>

#include "engine/effects_state.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/tables/tl_lfo_waves.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"

namespace {
constexpr uint32_t kNoiseSeedBase = 486723u;
constexpr uint32_t kNoiseSeedStride = 1793354217u;
constexpr int kLfoPhaseWord = 111;         // 111-114: LFO 1-4 phases (2^24 = one cycle)
constexpr int32_t kLfoCycle = 1 << 24;
constexpr int kLfoSyncIds[4] = {PartId::kLfo1Sync, PartId::kLfo2Sync, PartId::kLfo3Sync, PartId::kLfo4Sync};
// The voice's glided pitch words (poly and mono); resetting them to a tiny
// value restarts glide from the next key instead of from the last note played.
constexpr int kSmoothPairWords[2] = {75, 174};
}  // namespace

CEngine::CEngine()
    : SamplesPerSeqTick(0.0f), LfoSeqTickStep(0), TempoRatio(1.0f), DcKeep(0.9995f), DcInput(0.0005f) {
  // The process-wide lookup tables; instances already running keep reading them.
  gLFOWaves.Build();
  gParameterCurves.Build();
  gShapes.Build();
  // The sampler's windowed-sinc kernels, before any voice can start.
  CResample::BuildKernels();
  for (CMultiSample& sample : MultiSamples) sample.SetPassGate(&SampleGate);
  SetSampleRate(kDefaultSampleRate);

  SetLaneWidth(8);
  std::memset(PartMuted, 0, sizeof(PartMuted));
  std::memset(PartHasSound, 0, sizeof(PartHasSound));
  std::memset(PartMix, 0, sizeof(PartMix));
  // A silent part's strip is never rendered: it holds silence from the start,
  // not whatever the memory held before.
  std::memset(PartStrips, 0, sizeof(PartStrips));
  std::memset(PendingFrames, 0, sizeof(PendingFrames));
  std::memset(PendingGains, 0, sizeof(PendingGains));
  std::memset(Noise, 0, sizeof(Noise));
  BusActive[0] = 0;
  std::memset(PartMeters, 0, sizeof(PartMeters));
  std::memset(MasterMeters, 0, sizeof(MasterMeters));
  InitReverb();  // reverb matrix and cleared reverb states

  for (int v = 0; v < kEngineVoices; ++v) {
    for (int l = 0; l < kWaveguideLines; ++l) WaveguideLines[l][v] = WaveguideStorage[v][l];
    ClearWaveguide(v);
  }
  std::memset(ReverbDelayLines, 0, sizeof(ReverbDelayLines));
  std::memset(ChorusDelayLines, 0, sizeof(ChorusDelayLines));
  std::memset(PartModLines, 0, sizeof(PartModLines));
  std::memset(PartDelayLines, 0, sizeof(PartDelayLines));
  for (bool& clean : PartLinesClean) clean = true;
  std::memset(SampleWork, 0, sizeof(SampleWork));

  for (int v = 0; v < kEngineVoices; ++v) TerrainFilters[v] = new CTerrainFilter();
}

CEngine::~CEngine() {
  Pool.Stop();
  for (int v = 0; v < kEngineVoices; ++v) {
    delete TerrainFilters[v];
    TerrainFilters[v] = nullptr;
  }
}

void CEngine::SetSampleRate(uint32_t rate) {
  if (rate == 0) return;
  SampleRate = rate;
  TickMilliseconds = static_cast<float>(kFramesPerBlock * 1000.0 / rate);
  CTLParameter::BuildFadeCoefficientCurve(FadeCurve, TickMilliseconds);
  for (CMultiSample& sample : MultiSamples) sample.SetOutputRate(rate);
}

void CEngine::Initialize() {
  Data.Initialize();
  uint32_t firstShape = gShapes.GetFixedCurveHandle(0);
  for (int p = 0; p < kEngineParts; ++p) Data.PartRecord[p][PartId::kShaperCurve].u = firstShape;

  for (int v = 0; v < kEngineVoices; ++v) Noise[v].Seed = kNoiseSeedBase + static_cast<uint32_t>(v) * kNoiseSeedStride;
  // The LFOs run on through resets: they start where the voice's own phase
  // would be, once (a voice in "Part" sync takes a sounding voice's phase).
  for (int v = 0; v < kEngineVoices; ++v)
    for (int k = 0; k < 4; ++k) Data.VoiceControlRecord[v][kLfoPhaseWord + k].i = VoiceStartPhase24(v, kStartPhaseLfo + k);

  for (int v = 0; v < kEngineVoices; ++v) {
    for (int l = 0; l < kWaveguideLines; ++l) WaveguideLines[l][v] = WaveguideStorage[v][l];
    ClearWaveguide(v);
  }
}

void CEngine::ApplyDefaultWaves(const CTLWaves& waves) {
  static constexpr int kOscTableIds[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};
  for (int p = 0; p < kEngineParts; ++p) {
    if (Data.PartMap[p] != p) continue;
    EngineWord* part = Data.PartRecord[p];
    for (int id : kOscTableIds)
      if (part[id].u == 0) part[id].u = waves.GetDefaultTableHandle();
    if (part[PartId::kSpectrumTablesA].u == 0) part[PartId::kSpectrumTablesA].u = waves.GetSpectrumSetHandle(p, 0);
    if (part[PartId::kSpectrumTablesB].u == 0) part[PartId::kSpectrumTablesB].u = waves.GetSpectrumSetHandle(p, 1);
  }
}

void CEngine::ClearPartBuffers(int part) {
  ClearPartLines(part);
  for (int id = 0; id < 64; ++id) Data.PartRecord[part][id].f = Data.PartTargetRecord[part][id];
}

void CEngine::ClearPartLines(int part) {
  if (part < 0 || part >= kEngineParts) return;
  if (!PartLinesClean[part]) {
    std::memset(PartModLines[part], 0, sizeof(PartModLines[part]));
    std::memset(PartDelayLines[part], 0, sizeof(PartDelayLines[part]));
    PartLinesClean[part] = true;
  }
  std::memset(PartMix[part], 0, sizeof(PartMix[part]));
}

void CEngine::ResetPartVoices(int part) {
  if (part < 0 || part >= kEngineParts) return;
  for (int v = 0; v < Data.VoiceCount && v < kEngineVoices; ++v)
    if (Data.VoicePart[v] == part) ResetVoice(v);
}

void CEngine::ResetVoice(int v) {
  namespace VS = VoiceSignal;
  EngineWord* s = Data.VoiceSignalRecord[v];
  EngineWord* c = Data.VoiceControlRecord[v];
  Data.VoiceIdle[v] = kVoiceFree;
  // A reset voice holds no key: a later note-off must not find it.
  c[VoiceControl::kKeyHeld].i = 0;

  // Audio-rate values (not their steps).
  for (int w = 1; w <= 113; w += 2) s[w].u = 0;
  for (int k = 0; k < 3; ++k) s[VS::kOsc1Phase + k].i = VoiceStartPhase25(v, kStartPhaseOsc + k);
  for (int w = VS::kFilter1State; w <= VS::kAmpDcStateB; ++w) s[w].u = 0;
  for (int w = VS::kOsc1Out; w <= VS::kOsc3Out; ++w) s[w].u = 0;
  for (int w = VS::kSampleOut; w < VS::kSampleOut + 6; ++w) s[w].u = 0;
  for (int w = VS::kPinkNoiseOut; w <= VS::kCrackleOut; ++w) s[w].u = 0;
  for (int w = 197; w <= 199; ++w) s[w].u = 0;
  s[VS::kSpectrumOut].u = 0;
  for (int w = VS::kTerrainOut; w <= 330; ++w) s[w].u = 0;
  for (int layer = 0; layer < 6; ++layer) {
    EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
    l[VS::kLayerIncrement].u = 0;
    l[VS::kLayerPosition].u = 0;
    l[VS::kLayerSpeed].u = 0;
    l[VS::kLayerPhase].i = VoiceStartPhase24(v, kStartPhaseLayer + layer);
  }
  s[VS::kSpectrumMorph].u = 0;
  s[VS::kAmpCrossfade].u = 0;
  for (int k = 0; k < 6; ++k) s[VS::kUnisonPhases + k].i = VoiceStartPhase25(v, kStartPhaseUnison + k);
  s[VS::kMixerSmoothCoef].u = 0;
  s[VS::kMixerSmoothState].u = 0;

  for (int w = VoiceControl::kLfoOut; w < VoiceControl::kLfoOut + 4; ++w) c[w].u = 0;
  for (int w = VoiceControl::kEnvRampSources; w <= VoiceControl::kEnvRampSourcesEnd; ++w) c[w].u = 0;
  ClearWaveguide(v);
}

void CEngine::ResetPart(int part) {
  bool all = part < 0 || part >= kEngineParts;
  if (all)
    std::memset(Data.PartEffectState, 0, sizeof(Data.PartEffectState));
  else
    std::memset(Data.PartEffectState[part], 0, sizeof(Data.PartEffectState[part]));

  for (int p = 0; p < kEngineParts; ++p)
    if (all || p == part) ClearPartBuffers(p);

  // Resetting every part frees every voice, also those beyond VoiceCount,
  // so that no stale voice survives a later change of the voice count.
  int voices = all ? kEngineVoices : Data.VoiceCount;
  for (int v = 0; v < voices && v < kEngineVoices; ++v)
    if (all || Data.VoicePart[v] == part) ResetVoice(v);

  Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
}

void CEngine::DivideVoices() {
  CEngineData& d = Data;
  // The division in part order: part p's block starts at start[p] and holds
  // target[p] voices.
  int start[kEngineParts], target[kEngineParts];
  int given = 0;
  for (int p = 0; p < kEngineParts; ++p) {
    const int want = std::clamp(d.PartMixerRecord[p][PartMixer::kVoices].i, 0, kEngineVoices);
    d.PartMap[p] = want >= 1 ? p : -1;
    start[p] = given;
    target[p] = std::min(want, kEngineVoices - given);
    given += target[p];
  }

  // Sounding voices stay where they are, in their part, the newest first up
  // to the part's new count; the older ones retire. Voices already retiring
  // keep their slots until their fade is over.
  constexpr int kFree = -1;
  int owner[kEngineVoices];
  bool keep[kEngineVoices];
  const int oldCount = std::clamp(d.VoiceCount, 0, kEngineVoices);
  int have[kEngineParts] = {};
  for (int v = 0; v < kEngineVoices; ++v) {
    owner[v] = kFree;
    keep[v] = false;
    if (d.VoiceRetiring[v] != 0) {
      owner[v] = d.VoicePart[v];
      keep[v] = true;
    }
  }
  for (int p = 0; p < kEngineParts; ++p) {
    int sounding[kEngineVoices];
    int count = 0;
    for (int v = 0; v < oldCount; ++v)
      if (d.VoicePart[v] == p && d.VoiceRetiring[v] == 0 && d.VoiceIdle[v] < kVoiceIdleLimit) sounding[count++] = v;
    // Newest first (a later start has a larger count, modulo 2^32); an
    // insertion sort, which allocates nothing on the audio thread.
    for (int i = 1; i < count; ++i) {
      const int v = sounding[i];
      int j = i;
      for (; j > 0 && static_cast<int32_t>(d.VoiceStartOrder[v] - d.VoiceStartOrder[sounding[j - 1]]) > 0; --j)
        sounding[j] = sounding[j - 1];
      sounding[j] = v;
    }
    for (int i = 0; i < count; ++i) {
      const int v = sounding[i];
      owner[v] = p;
      keep[v] = true;
      if (i < target[p]) {
        ++have[p];
        continue;
      }
      // Surplus: the note ends now, as its key going up would, and fades out.
      d.VoiceRetiring[v] = 1;
      d.VoiceFade[v] = 1.0f;
      d.VoiceControlRecord[v][VoiceControl::kKeyHeld].i = 0;
    }
  }

  // The free slots: first those inside a part's own block, then any.
  DivisionShort = false;
  for (int p = 0; p < kEngineParts; ++p)
    for (int v = start[p]; v < start[p] + target[p] && have[p] < target[p]; ++v)
      if (owner[v] == kFree) {
        owner[v] = p;
        ++have[p];
      }
  for (int p = 0; p < kEngineParts; ++p) {
    for (int v = 0; v < kEngineVoices && have[p] < target[p]; ++v)
      if (owner[v] == kFree) {
        owner[v] = p;
        ++have[p];
      }
    if (have[p] < target[p]) DivisionShort = true;
  }

  // Every voice that does not sound on starts afresh; the count comes last,
  // so that the render never visits a voice before its part is set.
  int count = 0;
  for (int v = 0; v < kEngineVoices; ++v) {
    if (!keep[v]) {
      ResetVoice(v);
      d.VoicePart[v] = owner[v];
    }
    if (owner[v] != kFree) count = v + 1;
  }
  d.VoiceCount = count;
}

void CEngine::EndRetiredVoices() {
  bool ended = false;
  for (int v = 0; v < kEngineVoices; ++v) {
    if (Data.VoiceRetiring[v] == 0) continue;
    // Over once its level has ramped to 0 (a whole block at 0 has passed) or
    // the voice fell idle or was reset meanwhile.
    if (Data.VoiceFade[v] > 0.0f && Data.VoiceIdle[v] < kVoiceIdleLimit) continue;
    ResetVoice(v);
    Data.VoiceRetiring[v] = 0;
    Data.VoiceFade[v] = 1.0f;
    Data.VoicePart[v] = -1;
    ended = true;
  }
  if (!ended) return;
  if (DivisionShort) {
    DivideVoices();
    return;
  }
  int count = 0;
  for (int v = 0; v < kEngineVoices; ++v)
    if (Data.VoicePart[v] >= 0) count = v + 1;
  Data.VoiceCount = count;
}

void CEngine::SoundOff(int part) {
  if (part < 0 || part >= kEngineParts) return;
  namespace PE = PartEffect;
  // Every voice of the part, also one beyond VoiceCount: none may sound again
  // without a new note.
  for (int v = 0; v < kEngineVoices; ++v)
    if (Data.VoicePart[v] == part) ResetVoice(v);
  // The mix, with the previous block's last frame that the decimation fill
  // reads, and the effect lines.
  std::memset(PartMix[part], 0, sizeof(PartMix[part]));
  if (!PartLinesClean[part]) {
    std::memset(PartModLines[part], 0, sizeof(PartModLines[part]));
    std::memset(PartDelayLines[part], 0, sizeof(PartDelayLines[part]));
    PartLinesClean[part] = true;
  }
  // The effects' signal states; their coefficients, ramps, lengths, indexes
  // and LFO phases stay, so that the next note meets the effects as set.
  float* e = Data.PartEffectState[part];
  for (int w : {PE::kDistLow, PE::kDistHighInput, PE::kDistHigh, PE::kDistDc, PE::kDelayStateL, PE::kDelayStateR})
    e[w] = 0.0f;
  std::memset(e + PE::kPhaserOut, 0, sizeof(float) * 2);
  std::memset(e + PE::kPhaserStates, 0, sizeof(float) * 2 * PE::kPhaserStages);
}

void CEngine::ClearMasterEffects() {
  std::memset(ReverbDelayLines, 0, sizeof(ReverbDelayLines));
  std::memset(ChorusDelayLines, 0, sizeof(ChorusDelayLines));
  std::memset(ReverbDampStates, 0, sizeof(ReverbDampStates));
}

void CEngine::ClearWaveguide(int v) {
  namespace VS = VoiceSignal;
  if (!WaveguideClean[v]) {
    std::memset(WaveguideStorage[v], 0, sizeof(WaveguideStorage[v]));
    WaveguideClean[v] = true;
  }
  EngineWord* s = Data.VoiceSignalRecord[v];
  for (int w = VS::kWaveguideState; w <= VS::kWaveguideWriteIndex; ++w) s[w].u = 0;
  s[VS::kAmpDcState].u = 0;
  s[VS::kAmpDcStateB].u = 0;
  s[VS::kOsc1Out].u = 0;
  s[VS::kWaveguideOut].u = 0;
  s[VS::kWaveguideOut2].u = 0;
}

void CEngine::ResetNoise(int v) {
  Noise[v].Seed = kNoiseSeedBase;
  Data.VoiceSignalRecord[v][VoiceSignal::kPinkNoiseOut].u = 0;
}

void CEngine::ResetLFOPhases(int part) {
  for (int v = 0; v < Data.VoiceCount && v < kEngineVoices; ++v) {
    if (Data.VoicePart[v] != part) continue;
    for (int k = 0; k < 4; ++k)
      if (Data.PartRecord[part][kLfoSyncIds[k]].i == 1) Data.VoiceControlRecord[v][kLfoPhaseWord + k].i = kLfoCycle;
  }
}

void CEngine::ResetVoiceSmoothPair(int v) {
  for (int w : kSmoothPairWords) Data.VoiceControlRecord[v][w].f = 1e-8f;
}

void CEngine::SetVoiceKillLevel(int v) { Data.VoiceSignalRecord[v][VoiceSignal::kKillLevel].f = 0.95f; }

void CEngine::ServiceSampleLoads() {
  for (CMultiSample& sample : MultiSamples) sample.ServiceLoadRequest();
}

bool CEngine::SampleLoadsPending() const {
  for (const CMultiSample& sample : MultiSamples)
    if (sample.IsLoadPending()) return true;
  return false;
}

void CEngine::SaveMultiSamples(int part) {
  if (part < 0 || part >= kEngineParts) return;
  for (int k = 0; k < 3; ++k) MultiSamples[part * 3 + k].Save();
}
