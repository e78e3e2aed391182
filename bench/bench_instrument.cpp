// The whole instrument as a host runs it (MIDI queue, control tick, voice
// render, mixing, block fitting) with sustained notes of the default program:
// 16 parts with 8 voices each, and one part with all 128 voices. The "x
// realtime" counter is seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "instrument/vst_synth_kivo.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

class CBenchHost {
 public:
  // threads: render threads (1 = the calling thread alone); lanes: the
  // voice lane width (0 = every voice alone, 8 = the widest this processor
  // runs).
  explicit CBenchHost(int threads = 1, int lanes = 8)
      : Synth(std::make_unique<CVSTSynthKIVO>(NullHostCallback)), Left(kBlock), Right(kBlock) {
    Synth->setSampleRate(static_cast<float>(kRate));
    Synth->SetRenderThreads(threads);
    Synth->GetEngine().SetLaneWidth(lanes);
    Synth->resume();
  }
  void NoteOn(int channel, int key, int velocity) {
    VstMidiEvent e;
    e.midiData[0] = static_cast<char>(0x90 | channel);
    e.midiData[1] = static_cast<char>(key);
    e.midiData[2] = static_cast<char>(velocity);
    Pending.push_back(e);
  }
  void Process() {
    if (!Pending.empty()) {
      std::vector<VstEvent*> list;
      for (VstMidiEvent& e : Pending) list.push_back(reinterpret_cast<VstEvent*>(&e));
      VstEvents events;
      events.numEvents = static_cast<VstInt32>(list.size());
      events.events = list.data();
      Synth->processEvents(&events);
      Pending.clear();
    }
    float* outputs[2] = {Left.data(), Right.data()};
    Synth->resume();
    Synth->process(nullptr, outputs, kBlock);
  }
  // Gives every voice to part 0.
  void AllVoicesToPartZero() {
    CEngine& engine = Synth->GetEngine();
    for (int p = 0; p < 16; ++p) {
      const int voices = p == 0 ? 128 : 0;
      engine.Data.PartMixerRecord[p][PartMixer::kVoices].i = voices;
      Synth->GetProgramStore().SetPartSetting(p, PartMixer::kVoices, static_cast<float>(voices));
    }
    Synth->GetParameterInterface().AllocateVoices();
  }
  int RunningVoices() const {
    const CEngineData& d = Synth->GetEngine().Data;
    int n = 0;
    for (int v = 0; v < d.VoiceCount; ++v) n += d.VoiceIdle[v] < kVoiceIdleLimit ? 1 : 0;
    return n;
  }

  std::unique_ptr<CVSTSynthKIVO> Synth;
  std::vector<float> Left, Right;
  std::vector<VstMidiEvent> Pending;
};

void RunSustained(benchmark::State& state, CBenchHost& host) {
  for (int i = 0; i < kRate / kBlock; ++i) host.Process();  // past the attacks
  state.counters["voices"] = host.RunningVoices();
  for (auto _ : state) {
    host.Process();
    benchmark::DoNotOptimize(host.Left.data());
    benchmark::ClobberMemory();
  }
  state.counters["x realtime"] = benchmark::Counter(static_cast<double>(kBlock) / kRate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  // Whole-instrument cost per voice-sample.
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(static_cast<double>(kBlock) * state.counters["voices"] * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sixteen parts, each on its start-up program, eight notes each.
void PlaySixteenPartsOfEight(CBenchHost& host) {
  for (int channel = 0; channel < 16; ++channel)
    for (int k = 0; k < 8; ++k) host.NoteOn(channel, 36 + 3 * channel + 2 * k, 100);
}

// Runs `work` on the engine again and again, after one second of blocks of
// the 16 x 8 default program set (past the attacks); `counter` is the time
// per sounding voice and call.
template <typename Work>
void RunOnDefaultSet(benchmark::State& state, const char* counter, Work work) {
  CBenchHost host;
  PlaySixteenPartsOfEight(host);
  for (int i = 0; i < kRate / kBlock; ++i) host.Process();
  CEngine& engine = host.Synth->GetEngine();
  const int voices = host.RunningVoices();
  for (auto _ : state) {
    work(engine);
    benchmark::ClobberMemory();
  }
  state.counters["voices"] = voices;
  state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * voices,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0) threads, range(1) lane width. With threads, "x realtime" counts
// wall time (the CPU time of the calling thread alone says little).
void BM_Instrument16PartsOf8Voices(benchmark::State& state) {
  CBenchHost host(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  PlaySixteenPartsOfEight(host);
  RunSustained(state, host);
}
BENCHMARK(BM_Instrument16PartsOf8Voices)
    ->ArgsProduct({{1}, {0, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Instrument16PartsOf8Voices)
    ->ArgsProduct({{2, 4, 8}, {8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One of the voices' control steps alone (as BM_ControlTickStep128Voices:
// 0 the sources, 1 pitch and filter 1, 3 the multi-segment timing and the
// rest of the envelope step) over the sounding voices of the 16 x 8 default
// program set, run again and again on what the whole blocks left. Hot
// caches: the steps' own arithmetic for the default program. Per voice.
void BM_InstrumentVoiceStep(benchmark::State& state) {
  RunOnDefaultSet(state, "per_voice_step",
                  [step = static_cast<int>(state.range(0))](CEngine& engine) { engine.RunVoiceSourceStep(step); });
}
BENCHMARK(BM_InstrumentVoiceStep)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// The whole control tick (part smoothing, then every part's voices through
// all their steps) over the sounding voices of the 16 x 8 default program
// set, after one second of blocks, without the render between ticks. The
// voices' records stay in the second-level cache rather than the first, as
// between the blocks of the whole instrument. Per voice and tick.
void BM_InstrumentControlTick(benchmark::State& state) {
  RunOnDefaultSet(state, "per_voice_tick", [](CEngine& engine) { engine.ControlTick(); });
}
BENCHMARK(BM_InstrumentControlTick)->Unit(benchmark::kMicrosecond);

void BM_Instrument128VoicesOfOnePart(benchmark::State& state) {
  CBenchHost host(1, static_cast<int>(state.range(0)));
  host.AllVoicesToPartZero();
  for (int i = 0; i < 128; ++i) host.NoteOn(0, 36 + i % 60, 100);
  RunSustained(state, host);
}
BENCHMARK(BM_Instrument128VoicesOfOnePart)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_InstrumentOneVoice(benchmark::State& state) {
  CBenchHost host;
  host.NoteOn(0, 60, 100);
  RunSustained(state, host);
}
BENCHMARK(BM_InstrumentOneVoice)->Unit(benchmark::kMicrosecond);

}  // namespace
