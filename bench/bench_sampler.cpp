// Sample playback: cost per voice-sample of the block resampler and the
// windowed-sinc resampler at playback ratios 0.5, 1, 2 and 8 (a looped mono
// wave with a crossfade, as a sustained note plays it), and 128 sample voices
// through the whole instrument beside 128 wave-table voices of the same
// program in the same run.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/sampler/fast_resample.h"
#include "engine/sampler/multi_sample.h"
#include "engine/sampler/resample.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/global_data.h"

namespace {

// Measures sample playback at two levels. The resampler benchmarks share one wave built in memory
// and call a single resampler directly, 32 samples per round. The instrument benchmarks share
// Run128Voices, which starts 128 notes on a CSampleBenchHost, lets them run for about a second and
// then times blocks of 512 frames. That host differs between the two runs only in whether a
// multisample is written to a temporary folder, assigned to part 0 and loaded before the first
// block.
constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kWaveFrames = 2 * kRate;

// A looped sine of two seconds in zone 0 (all keys, root key 60), built in
// memory.
std::unique_ptr<CMultiSample> MakeLoopedSine() {
  auto m = std::make_unique<CMultiSample>();
  std::vector<float> samples(kWaveFrames);
  for (int i = 0; i < kWaveFrames; ++i) samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 261.63 * i / kRate));
  m->Zones[0]->SetLayerWave(0, CWave::FromSamples(samples.data(), kWaveFrames, 1, kRate));
  m->Zones[0]->TopKey = 127;
  m->Zones[0]->RootKey = 60;
  m->Zones[0]->LoopStart = 0.25f;
  m->PlayMode = kPlayModeLoop;
  m->KeyCrossfade = 0.2f;
  m->Valid = true;
  return m;
}

// Pitch counts semitones from key 69 in units of 192, and the wave's root key is 60. Ratio 1 gives
// -9 / 192 = -0.046875; ratio 2 adds an octave, (-9 + 12) / 192 = 0.015625.
float PitchOfRatio(double ratio) { return static_cast<float>((60 - 69 + 12.0 * std::log2(ratio)) / 192.0); }

void BM_BlockResampler(benchmark::State& state) {
  // Benchmark arguments are integers, so ratios are passed in hundredths: 50 stands for 0.5.
  const double ratio = state.range(0) / 100.0;
  auto m = MakeLoopedSine();
  const float r = m->StartVoice(0, PitchOfRatio(ratio), 100, false);
  auto fast = std::make_unique<CFastResample>();
  fast->StartVoice(m.get(), 0, 0.0);
  // The block resampler steps by an integer, so the rate from StartVoice is divided by the wave's
  // rate factor and rounded once, before the loop.
  int32_t increment = static_cast<int32_t>(std::lround(r / m->GetRateFactor(0))), step = 0;
  float mix = 0.0f, mixStep = 0.0f;
  alignas(16) float block[64];
  for (auto _ : state) {
    // Clearing the buffer is part of the timed round, so its cost is included in the figure.
    std::fill(std::begin(block), std::end(block), 0.0f);
    fast->RenderBlock(block, 32, mix, mixStep, increment, step);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations() * 32);
  // An inverted rate is seconds per sample: a round of 160 ns for 32 samples gives 5e-9, which the
  // console prints with the suffix n.
  state.counters["ns/voice-sample"] =
      benchmark::Counter(state.iterations() * 32.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockResampler)->Arg(50)->Arg(100)->Arg(200)->Arg(800);

void BM_SincResampler(benchmark::State& state) {
  const double ratio = state.range(0) / 100.0;
  auto m = MakeLoopedSine();
  const float r = m->StartVoice(0, PitchOfRatio(ratio), 100, false);
  auto sinc = std::make_unique<CResample>();
  // Start and every Process call get the rate as StartVoice returned it, without the integer
  // rounding of the block resampler. The sum below keeps the results in use.
  sinc->Start(m.get(), r, 10, 0);
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < 32; ++i) sum += sinc->Process(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 32);
  state.counters["ns/voice-sample"] =
      benchmark::Counter(state.iterations() * 32.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SincResampler)->Arg(50)->Arg(100)->Arg(200)->Arg(800);

// The instrument with part 0 holding all 128 voices of its current program,
// Osc1 playing a looped multisample or its wave table.
class CSampleBenchHost {
 public:
  explicit CSampleBenchHost(bool samples) : Left(kBlock), Right(kBlock) {
    char pattern[] = "/tmp/kivo-bench-XXXXXX";
    // mkdtemp fills in the pattern in place. If it fails, Folder stays empty, and both the sample
    // set-up and the removal in the destructor are skipped.
    if (mkdtemp(pattern) != nullptr) Folder = pattern;
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->setSampleRate(static_cast<float>(kRate));
    CEngine& engine = Synth->GetEngine();
    for (int p = 0; p < 16; ++p) {
      const int voices = p == 0 ? 128 : 0;
      // Part 0 gets all 128 voices and the other parts none. The engine's record and the program
      // store are given the same count before AllocateVoices runs.
      engine.Data.PartMixerRecord[p][PartMixer::kVoices].i = voices;
      Synth->GetProgramStore().SetPartSetting(p, PartMixer::kVoices, static_cast<float>(voices));
    }
    Synth->GetParameterInterface().AllocateVoices();
    // The order matters: the wave file is closed before ImportWave reads it, and the multisample
    // is saved before its path is set and LoadPendingSamples is called. The path is given without
    // the .kdi extension.
    if (samples && !Folder.empty()) {
      const std::string wave = Folder + "/sine.wav";
      SF_INFO info{};
      info.samplerate = kRate;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      SNDFILE* file = sf_open(wave.c_str(), SFM_WRITE, &info);
      std::vector<float> s(kWaveFrames);
      for (int i = 0; i < kWaveFrames; ++i) s[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 261.63 * i / kRate));
      if (file) sf_writef_float(file, s.data(), kWaveFrames);
      if (file) sf_close(file);
      auto m = std::make_unique<CMultiSample>();
      m->Create((Folder + "/bench.kdi").c_str());
      m->ImportWave(wave.c_str(), 0, 0);
      m->SetTopKey(0, 127);
      m->SetPlayMode(kPlayModeLoop);
      m->SetKeyCrossfade(0.2f);
      m->Save();
      Synth->GetProgramStore().SetSamplePath(0, (Folder + "/bench").c_str());
      CPIBase& parameters = Synth->GetParameterInterface();
      // setParameter takes a normalized value, so 65 is divided by the parameter's range.
      Synth->setParameter(parameters.GetAutomationIndex(155), 65.0f / parameters.GetParameterInfo(155)->Range);
      Synth->LoadPendingSamples();
    }
    Synth->resume();
  }
  ~CSampleBenchHost() {
    // The instrument goes first, so it no longer exists when its sample files are deleted. The
    // error_code overload reports a failed removal there instead of throwing from a destructor.
    Synth.reset();
    std::error_code ignored;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
  }
  void Process(VstEvents* events = nullptr) {
    if (events) Synth->processEvents(events);
    float* outputs[2] = {Left.data(), Right.data()};
    Synth->process(nullptr, outputs, kBlock);
  }
  int RunningVoices() const {
    const CEngineData& d = Synth->GetEngine().Data;
    int n = 0;
    for (int v = 0; v < d.VoiceCount; ++v) n += d.VoiceIdle[v] < kVoiceIdleLimit ? 1 : 0;
    return n;
  }

  std::string Folder;
  std::unique_ptr<CVSTSynthKIVO> Synth;
  std::vector<float> Left, Right;
};

void Run128Voices(benchmark::State& state, bool samples) {
  CSampleBenchHost host(samples);
  std::vector<VstMidiEvent> notes(128);
  std::vector<VstEvent*> list;
  for (int i = 0; i < 128; ++i) {
    notes[i].midiData[0] = static_cast<char>(0x90);
    // Keys run from 36 to 95 and then repeat: i = 60 is key 36 again, so keys 36 to 43 are sent
    // three times and the others twice. The list holds pointers into notes, which therefore must
    // not be resized.
    notes[i].midiData[1] = static_cast<char>(36 + i % 60);
    notes[i].midiData[2] = 100;
    list.push_back(reinterpret_cast<VstEvent*>(&notes[i]));
  }
  VstEvents events;
  events.numEvents = 128;
  events.events = list.data();
  host.Process(&events);
  // 44100 / 512 = 86 blocks, just under a second, so the note starts stay outside the timing.
  for (int i = 0; i < kRate / kBlock; ++i) host.Process();
  // Counted before the timed loop; a figure below 128 means that the run measures fewer voices
  // than its name says.
  state.counters["voices"] = host.RunningVoices();
  for (auto _ : state) {
    host.Process();
    benchmark::DoNotOptimize(host.Left.data());
  }
  // One block lasts 512 / 44100 s = 11.6 ms, so rendering it in 1.16 ms reads as 10.
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Instrument128SampleVoices(benchmark::State& state) { Run128Voices(state, true); }
BENCHMARK(BM_Instrument128SampleVoices)->Unit(benchmark::kMicrosecond);

void BM_Instrument128WaveTableVoices(benchmark::State& state) { Run128Voices(state, false); }
BENCHMARK(BM_Instrument128WaveTableVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
