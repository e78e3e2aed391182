// Cost of the control tick with every voice sounding: 128 voices over 16
// parts, all modules on, every modulation slot routed, LFOs, envelopes and
// multi-segment lanes running. Reported per voice and tick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"

namespace {

// The settings object writes its file at exit: keep it away from the home folder.
class CBenchSettingsHome {
 public:
  CBenchSettingsHome() { setenv("XDG_CONFIG_HOME", "/proc/kivo-bench-no-settings", 1); }
};
__attribute__((init_priority(101))) CBenchSettingsHome gBenchSettingsHome;

namespace VC = VoiceControl;

void SetUpPart(CEngine& engine, int p) {
  CEngineData& d = engine.Data;
  EngineWord* part = d.PartRecord[p];
  float* targets = d.PartTargetRecord[p];
  d.PartMap[p] = p;
  engine.PartHasSound[p] = 1;
  part[PartId::kModuleMask].u = 0;
  part[PartId::kRampStepFactor].f = 1.0f / 32.0f;
  part[PartId::kCoarseTune].f = 0.6470572f;
  part[PartId::kGlideCoef].f = 0.2f;
  part[PartId::kOsc1Table].u = 1000;
  part[PartId::kOsc2Table].u = 2000;
  part[PartId::kOsc3Table].u = 3000;
  part[PartId::kSpectrumTablesA].u = 5000;
  part[PartId::kSpectrumTablesB].u = 6000;
  part[PartId::kSpectrumMode].i = 3;
  part[PartId::kFilter1Type].i = p % 8;
  part[PartId::kFilter2Type].i = (p + 3) % 8;
  for (int id = 1; id <= 64; ++id) targets[id] = 0.3f + 0.005f * id;
  for (int k = 0; k < 4; ++k) {
    part[PartId::kLfo1Wave + PartId::kLfoStride * k].i = k;
    part[PartId::kLfo1Rate + PartId::kLfoStride * k].f = 0.4f + 0.1f * k;
    part[PartId::kLfo1Level + PartId::kLfoStride * k].f = 0.8f;
    const int eg = PartId::kEgFirst + PartId::kEgStride * k;
    part[eg + 1].f = 0.3f;
    part[eg + 2].f = 0.4f;
    part[eg + 3].f = 0.5f;
    part[eg + 4].f = 0.4f;
    part[PartId::kEgPunchFirst + k].i = 1;
  }
  part[PartId::kMegCount].f = 4.0f;
  part[PartId::kMegLoopStart].f = 0.0f;
  part[PartId::kMegLoopEnd].f = 2.0f;
  const float times[4] = {0.0f, 0.1f, 0.2f, 0.5f}, levels[4] = {0.0f, 1.0f, 0.3f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    part[PartId::kMegTimes + i].f = times[i];
    for (int lane = 0; lane < 4; ++lane) {
      part[PartId::kMegLevels + PartId::kMegStride * lane + i].f = levels[i];
      part[PartId::kMegSlopes + PartId::kMegStride * lane + i].f = 0.3f;
    }
  }
  // Twenty routes from the usual sources to level, cutoff and pitch destinations.
  const int sources[5] = {VC::kLfoScaled, VC::kEgOut, VC::kVelocity, VC::kLaneOut, VC::kLfoScaled + 1};
  const int adds[4] = {VC::kFilter1Cutoff, VC::kPitchModCell, VC::kFilter2Cutoff, VC::kSink};
  const int muls[4] = {VC::kSink, VC::kSink, VC::kSink, 208};
  for (int k = 0; k < PartId::kModSlots; ++k) {
    part[PartId::kModSourceFirst + k].i = sources[k % 5];
    part[PartId::kModAddDestFirst + k].i = adds[k % 4];
    part[PartId::kModMulDestFirst + k].i = muls[k % 4];
    part[PartId::kModOffsetFirst + k].f = k % 4 == 3 ? 1.0f : 0.0f;
    targets[VC::kModAmountFirst + k] = 0.01f;
  }
}

void StartVoice(CEngine& engine, int v, int key) {
  CEngineData& d = engine.Data;
  EngineWord* w = d.VoiceControlRecord[v];
  d.VoiceIdle[v] = 0;
  w[VC::kKey].i = key;
  w[VC::kKeyHeld].i = 1;
  w[VC::kKeyPitch].f = (key - 69) / 192.0f;
  w[VC::kVelocity].f = 0.8f;
  for (int k = 0; k < 4; ++k) {
    w[VC::kEgStage + 4 * k].i = -1;
    w[VC::kEgTarget + 4 * k].f = 1.2f;
    w[VC::kEgHoldCounter + k].i = 30;
  }
}

// 16 parts of 8 held voices each, ticked past their attacks.
std::unique_ptr<CEngine> MakeTickedEngine() {
  auto engine = std::make_unique<CEngine>();
  engine->Initialize();
  CEngineData& d = engine->Data;
  d.VoiceCount = kEngineVoices;
  for (int p = 0; p < kEngineParts; ++p) SetUpPart(*engine, p);
  for (int v = 0; v < kEngineVoices; ++v) {
    d.VoicePart[v] = v / 8;
    StartVoice(*engine, v, 36 + v % 48);
  }
  for (int i = 0; i < 200; ++i) engine->ControlTick();  // past the attacks
  return engine;
}

void BM_ControlTick128Voices(benchmark::State& state) {
  auto engine = MakeTickedEngine();
  CEngineData& d = engine->Data;
  for (auto _ : state) {
    engine->ControlTick();
    // Keep every voice ticked, as the render would while they sound.
    for (int v = 0; v < kEngineVoices; ++v) d.VoiceIdle[v] = 0;
    benchmark::DoNotOptimize(d.VoiceSignalRecord[0][VoiceSignal::kAmpLevel + 1].f);
  }
  state.counters["per_voice_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEngineVoices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControlTick128Voices)->Unit(benchmark::kMicrosecond);

// One of the voices' control steps alone over the same 128 voices, run again
// and again on the state the whole ticks left (arg: 0 the sources (LFOs,
// envelopes, lanes), 1 pitch and filter 1, 2 filter 2 and formants, 3 the
// multi-segment timing and the rest of the envelope step). Per voice and step.
void BM_ControlTickStep128Voices(benchmark::State& state) {
  auto engine = MakeTickedEngine();
  CEngineData& d = engine->Data;
  for (auto _ : state) {
    engine->RunVoiceSourceStep(static_cast<int>(state.range(0)));
    for (int v = 0; v < kEngineVoices; ++v) d.VoiceIdle[v] = 0;
    benchmark::DoNotOptimize(d.VoiceControlRecord[0][VC::kLfoScaled].f);
  }
  state.counters["per_voice_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kEngineVoices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControlTickStep128Voices)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
}  // namespace
