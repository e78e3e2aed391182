// The instance state chunk: saving (getChunk) and restoring (setChunk) an
// instance whose 16 parts play edited programs with 8D assignments, next to
// the 16 program loads that a restore contains (the peer: a restore costs
// little more than loading the programs it brings). Also the per-tick cost of
// the 8D refresh on the audio side with 64 assignments on a sounding part.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "instrument/vst_synth_kivo.h"

namespace {

std::unique_ptr<CVSTSynthKIVO> MakeEditedInstance() {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CPIBase& parameters = synth->GetParameterInterface();
  CProgram& programs = synth->GetProgramStore();
  for (int part = 0; part < kEngineParts; ++part) {
    float* program = programs.GetPartProgram(part)->Values;
    parameters.SetPartParameter(program, 0.3f + 0.01f * part, part, 16, 0, 0);
    parameters.SetAssignAxis(part % 8, true);
    parameters.SetAssignment(part, 16, 40);
  }
  parameters.SetAssignAxis(0, false);
  return synth;
}

void BM_StateChunkSave(benchmark::State& state) {
  auto synth = MakeEditedInstance();
  VstInt32 size = 0;
  for (auto _ : state) {
    void* data = nullptr;
    size = synth->getChunk(&data, false);
    benchmark::DoNotOptimize(data);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_StateChunkSave)->Unit(benchmark::kMillisecond);

void BM_StateChunkRestore(benchmark::State& state) {
  auto source = MakeEditedInstance();
  void* data = nullptr;
  const VstInt32 size = source->getChunk(&data, false);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  auto target = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  for (auto _ : state) {
    target->setChunk(chunk.data(), size, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StateChunkRestore)->Unit(benchmark::kMillisecond);

void BM_LoadSixteenPartPrograms(benchmark::State& state) {
  auto synth = MakeEditedInstance();
  for (auto _ : state) {
    for (int part = 0; part < kEngineParts; ++part) synth->LoadPartProgram(part);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadSixteenPartPrograms)->Unit(benchmark::kMillisecond);

// The audio side's refresh: 64 assignments on part 0, which is sounding.
void BM_RefreshControlledParameters(benchmark::State& state) {
  auto synth = MakeEditedInstance();
  CPIBase& parameters = synth->GetParameterInterface();
  parameters.SetAssignAxis(1, true);
  for (int id = 1; id <= 63; ++id) parameters.SetAssignment(0, id, 20);
  parameters.SetAssignAxis(0, false);
  synth->GetEngine().PartHasSound[0] = 1;
  uint32_t tick = 0;
  for (auto _ : state) {
    parameters.RefreshControlledParameters(tick);
    tick += 16;  // always part 0, each group in turn
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RefreshControlledParameters);

}  // namespace
