// Loading the 16 start-up programs into the engine: 16 x 2272 conversions,
// as a new instance does (each part plays the program of its own number).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "instrument/program_change.h"
#include "params/pi_base.h"
#include "programs/program.h"

namespace {

class CQuietLoadHost : public IProgramLoadHost {
 public:
  void LoadCombination(int, int) override {}
  void KillVoices(int) override {}
  void UpdateEditor() override {}
};

struct Instance {
  Instance() : Engine(new CEngine()), Parameters(new CPIBase()), Programs(new CProgram()) {
    Parameters->AttachEngine(Engine.get());
    Engine->Initialize();
    Parameters->SetProgramStore(Programs.get());
  }
  std::unique_ptr<CEngine> Engine;
  std::unique_ptr<CPIBase> Parameters;
  std::unique_ptr<CProgram> Programs;
};

void BM_LoadStartUpPrograms(benchmark::State& state) {
  Instance instance;
  CQuietLoadHost host;
  for (auto _ : state) {
    for (int part = 0; part < kEngineParts; ++part)
      ChangePartProgram(*instance.Engine, *instance.Parameters, *instance.Programs, host, part, part);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEngineParts * kProgramParameters);
}
BENCHMARK(BM_LoadStartUpPrograms)->Unit(benchmark::kMillisecond);

// One conversion of a plain smoothed value, as a MIDI controller sends it.
void BM_ConvertControllerValue(benchmark::State& state) {
  Instance instance;
  float* program = instance.Programs->GetPartProgram(0)->Values;
  float v = 0.0f;
  for (auto _ : state) {
    instance.Parameters->SetPartParameter(program, v, 0, 16, 0, 0);
    v = v < 1.0f ? v + 0.01f : 0.0f;
  }
}
BENCHMARK(BM_ConvertControllerValue);

}  // namespace
