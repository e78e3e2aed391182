// The host block that carries a program change on every one of the 16 MIDI
// channels (what every song start sends) against an ordinary block of the
// same instrument: 16 parts of the factory set with four notes each, blocks
// of 256 frames (5.8 ms at 44.1 kHz), one render thread. Only the audio
// thread's time counts; where a build prepares program changes on another
// thread, the time until every part plays its new program is the counter
// "switched_ms". The file builds against builds without that preparation too,
// so that both run side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "instrument/vst_synth_kivo.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr int kChords[4] = {48, 55, 60, 64};

// Loads the instrument has not finished; 0 for a build that finishes every
// load inside the block that asks for it.
template <class Synth>
auto PendingLoads(Synth& synth, int) -> decltype(synth.GetPendingLoads()) {
  return synth.GetPendingLoads();
}
template <class Synth>
int PendingLoads(Synth&, long) {
  return 0;
}

class CChangeHost {
 public:
  CChangeHost() : Synth(std::make_unique<CVSTSynthKIVO>(NullHostCallback)), Left(kBlock), Right(kBlock) {
    Synth->setSampleRate(static_cast<float>(kRate));
    Synth->SetRenderThreads(1);
    Synth->resume();
  }
  void Send(int status, int data1, int data2) {
    VstMidiEvent e{};
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    Pending.push_back(e);
  }
  void Chords() {
    for (int channel = 0; channel < 16; ++channel)
      for (int key : kChords) Send(0x90 | channel, key + channel % 5, 100);
  }
  void Process() {
    if (!Pending.empty()) {
      std::vector<VstEvent*> list;
      for (VstMidiEvent& e : Pending) list.push_back(reinterpret_cast<VstEvent*>(&e));
      VstEvents events{};
      events.numEvents = static_cast<VstInt32>(list.size());
      events.events = list.data();
      Synth->processEvents(&events);
      Pending.clear();
    }
    float* outputs[2] = {Left.data(), Right.data()};
    Synth->resume();
    Synth->process(nullptr, outputs, kBlock);
  }
  // Renders until every part plays its new program.
  void ProcessUntilSwitched() {
    while (PendingLoads(*Synth, 0) > 0) Process();
  }

  std::unique_ptr<CVSTSynthKIVO> Synth;
  std::vector<float> Left, Right;
  std::vector<VstMidiEvent> Pending;
};

// 16 parts holding four notes each, past their attacks.
void Warm(CChangeHost& host) {
  host.Chords();
  for (int i = 0; i < kRate / kBlock; ++i) host.Process();
}

void BM_OrdinaryBlock16Parts4Notes(benchmark::State& state) {
  CChangeHost host;
  Warm(host);
  for (auto _ : state) {
    host.Process();
    benchmark::DoNotOptimize(host.Left.data());
  }
}
BENCHMARK(BM_OrdinaryBlock16Parts4Notes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each round changes every part to another program of the factory bank (the
// programs of parts 1-16 and 17-32 in turn), then plays the chords again.
void BM_BlockWith16ProgramChanges(benchmark::State& state) {
  CChangeHost host;
  Warm(host);
  int round = 0;
  double switched = 0.0;
  for (auto _ : state) {
    ++round;
    for (int channel = 0; channel < 16; ++channel) host.Send(0xC0 | channel, channel + 16 * (round % 2), 0);
    const auto start = std::chrono::steady_clock::now();
    host.Process();
    state.PauseTiming();
    host.ProcessUntilSwitched();
    switched += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    host.Chords();
    for (int i = 0; i < 8; ++i) host.Process();
    state.ResumeTiming();
  }
  state.counters["switched_ms"] = switched / static_cast<double>(round);
}
BENCHMARK(BM_BlockWith16ProgramChanges)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(40);

}  // namespace
