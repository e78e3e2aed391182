// Output stage cost per block: 16 sounding parts with distortion, delay and a
// modulation effect each (chorus, flanger or phaser), reverb and chorus sends
// on every part, master reverb and chorus on; and the same 16 parts dry. Each
// iteration is one block: the effect LFO update of the control tick, then the
// output stage. And the 16 parts with only their modulation effect on, of each
// type; the 16 parts dry with only the master reverb and chorus on; and a mix
// of part effects like the dense song's start-up programs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/effects_state.h"
#include "engine/engine.h"
#include "engine/master_record.h"
#include "platform/fpu.h"

namespace {

void SetModulation(EngineWord* part, int type, bool dual) {
  part[EffectId::kModOn].i = 1;
  part[EffectId::kModType].i = type;
  part[EffectId::kModDual].i = dual ? 1 : 0;
  part[EffectId::kModRate].f = 0.3f;
  part[EffectId::kModSpread].f = 0.05f;
  part[EffectId::kModDelay].f = 0.2f;
  part[EffectId::kModDepth].f = 0.5f;
  part[EffectId::kModFeedback].f = 0.3f;
  part[EffectId::kModLevel].f = 0.5f;
}

// The delay of `type` (0 stereo, 1 mono, 2 ping-pong) on.
void SetDelay(EngineWord* part, int type) {
  part[EffectId::kDelayOn].i = 1;
  part[EffectId::kDelayType].i = type;
  part[EffectId::kDelayTimeL].f = 0.3f;
  part[EffectId::kDelayTimeR].f = 0.2f;
  part[EffectId::kDelayFeedback].f = 0.5f;
  part[EffectId::kDelayLevel].f = 0.3f;
  part[EffectId::kDelayCutoff].f = 3000.0f;
}

// With `modType` 0 (phaser), 1 (flanger) or 2 (chorus): only the part
// modulation effect on every part, dual or not, no sends.
std::unique_ptr<CEngine> MakeEngine(bool effects, int modType = -1, bool dual = true, bool master = false) {
  master = master || effects;
  auto engine = std::make_unique<CEngine>();
  engine->Initialize();
  CEngineData& d = engine->Data;
  d.MasterRecord[Master::kVolume] = 1.0f;
  d.MasterRecord[Master::kBalance] = 0.5f;
  for (int p = 0; p < kEngineParts; ++p) {
    d.PartMap[p] = p;
    engine->PartHasSound[p] = 1;
    EngineWord* mixer = d.PartMixerRecord[p];
    mixer[PartMixer::kVolume].f = 0.1f;
    mixer[PartMixer::kPan].f = 0.5f;
    mixer[PartMixer::kReverbSend].f = master ? 0.3f : 0.0f;
    mixer[PartMixer::kChorusSend].f = master ? 0.3f : 0.0f;
    EngineWord* part = d.PartRecord[p];
    if (modType >= 0) SetModulation(part, modType, dual);
    if (!effects) continue;
    float* state = d.PartEffectState[p];
    part[EffectId::kDistOn].i = 1;
    part[EffectId::kDistType].i = p % 4;
    part[EffectId::kDistDrive].f = 0.5f;
    part[EffectId::kDistLevel].f = 0.5f;
    part[EffectId::kDistTone].f = 0.5f;
    part[EffectId::kDistCutoff].f = 5000.0f;
    SetDelay(part, p % 3);
    state[PartEffect::kDelayFilter] = 0.0f;  // taken from the cutoff
    SetModulation(part, p % 3, true);
  }
  if (master) {
    float* m = d.MasterRecord;
    float* w = d.MasterEffectState;
    m[MasterFx::kReverbOn] = 1;
    m[MasterFx::kChorusOn] = 1;
    m[Master::kReverbReturn] = 0.5f;
    m[Master::kChorusReturn] = 0.5f;
    m[MasterFx::kChorusRate] = 0.3f;
    m[MasterFx::kChorusSpread] = 0.05f;
    m[MasterFx::kChorusDelay] = 0.3f;
    m[MasterFx::kChorusDepth] = 0.3f;
    m[MasterFx::kChorusFeedback] = 0.3f;
    const float lines[6] = {1499, 1327, 1103, 991, 863, 743};
    w[MasterEffect::kPredelay] = 441;
    for (int k = 0; k < 6; ++k) {
      w[MasterEffect::kLineLengths + k] = lines[k];
      w[MasterEffect::kLineGains + k] = k % 2 ? 0.9f : -0.9f;
    }
    for (int k = 0; k < 12; ++k) {
      w[MasterEffect::kDiffuserLengths + k] = static_cast<float>(347 - 20 * k);
      w[MasterEffect::kDiffuserGains + k] = 0.6f;
    }
    w[MasterEffect::kDampCurrent] = 0.8f;
    w[MasterEffect::kDampPrevious] = 0.2f;
    w[MasterEffect::kInputGain] = 1.0f;
  }
  for (int p = 0; p < kEngineParts; ++p)
    for (int i = 0; i < 2 * kFramesPerBlock; ++i) engine->PartMix[p][i] = 0.3f * std::sin(0.1f * i + p);
  return engine;
}

// Two single phasers, five choruses and four stereo delays (one on a chorus
// part), the other parts dry.
void SetSongMix(CEngine& engine) {
  for (int p : {3, 10}) SetModulation(engine.Data.PartRecord[p], 0, false);
  for (int p : {0, 2, 5, 8, 13}) SetModulation(engine.Data.PartRecord[p], 2, false);
  for (int p : {1, 4, 8, 12}) SetDelay(engine.Data.PartRecord[p], 0);
}

void RunOutputStage(benchmark::State& state, bool effects, int modType = -1, bool dual = true, bool master = false,
                    bool songMix = false) {
  auto engine = MakeEngine(effects, modType, dual, master);
  if (songMix) SetSongMix(*engine);
  float out[2 * kFramesPerBlock];
  uint32_t fpu = FpuEnterRenderMode();
  for (auto _ : state) {
    engine->UpdateChorusLFOs();
    engine->UpdateModFxLFOs();
    engine->RenderOutputStage(out);
    benchmark::DoNotOptimize(out);
  }
  FpuRestore(fpu);
  state.SetItemsProcessed(state.iterations() * kFramesPerBlock);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFramesPerBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OutputStage16PartsAllEffects(benchmark::State& state) { RunOutputStage(state, true); }
void BM_OutputStage16PartsDry(benchmark::State& state) { RunOutputStage(state, false); }
void BM_OutputStage16PartsDryMasterEffects(benchmark::State& state) { RunOutputStage(state, false, -1, true, true); }
// Arguments: the modulation effect's type (0 phaser, 1 flanger, 2 chorus) and Dual.
void BM_OutputStage16PartsModulationEffect(benchmark::State& state) {
  RunOutputStage(state, false, static_cast<int>(state.range(0)), state.range(1) != 0);
}
void BM_OutputStage16PartsSongMix(benchmark::State& state) { RunOutputStage(state, false, -1, true, false, true); }

}  // namespace

BENCHMARK(BM_OutputStage16PartsAllEffects);
BENCHMARK(BM_OutputStage16PartsDry);
BENCHMARK(BM_OutputStage16PartsDryMasterEffects);
BENCHMARK(BM_OutputStage16PartsModulationEffect)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(BM_OutputStage16PartsSongMix);
