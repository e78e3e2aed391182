// Block render cost per voice-sample: 1, 16 and 128 voices of the default
// sawtooth voice (Osc1 -> mixer -> Filter 1 lowpass -> amplifier), of a
// voice with every module running, and of the chain with the spectrum
// oscillator or with the waveguide and formant filter (see Extra). The records are set as voice start and the
// control tick would leave them; the terrain filter gets new targets every
// block, as the tick gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_signal_record.h"

namespace {

namespace VS = VoiceSignal;

constexpr double kRate = 44100.0;

struct RenderSetup {
  std::unique_ptr<CEngine> engine = std::make_unique<CEngine>();
  std::unique_ptr<CTLWaves> waves = std::make_unique<CTLWaves>();
  bool terrain = false;
};

void SetLowpass(EngineWord* s, int coef, double hz) {
  double k = std::tan(3.14159265358979 * hz / kRate);
  const double damping[2] = {0.765366864, 1.847759066};
  for (int stage = 0; stage < 2; ++stage) {
    double d = k * k + damping[stage] * k + 1.0;
    s[coef + 6 * stage].f = static_cast<float>(k * k / d);
    s[coef + 6 * stage + 2].f = static_cast<float>(2.0 * (1.0 - k * k) / d);
    s[coef + 6 * stage + 4].f = static_cast<float>(-(k * k - damping[stage] * k + 1.0) / d);
  }
}

void SetPart(EngineWord* p, const CTLWaves& waves, bool everything) {
  p[PartId::kDecimationStep].i = 1;
  p[PartId::kOsc1Table].u = waves.GetDefaultTableHandle();
  p[PartId::kOsc2Table].u = waves.GetDefaultTableHandle();
  p[PartId::kOsc3Table].u = waves.GetDefaultTableHandle();
  p[PartId::kSyncTarget1].i = SignalSlot(VS::kTableIndex);
  p[PartId::kSyncTarget2].i = SignalSlot(VS::kTableIndex);
  p[PartId::kMixerInput1].i = SignalSlot(VS::kOsc1Out);
  p[PartId::kFilter1Type].i = 0;
  p[PartId::kFilter1MidCoef1].f = 2.0f;
  p[PartId::kFilter1MidCoef2].f = 2.0f;
  p[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
  p[PartId::kFilter1Stage2Input].i = SignalSlot(VS::kFilter1State + 4);
  p[PartId::kFilter1Stage2Add].i = 0;
  p[PartId::kAmpInputA].i = SignalSlot(VS::kFilter1Out);
  p[PartId::kModuleMask].u = 0xFFFFu & ~(kModuleOsc1 | kModuleMixer | kModuleFilter1);
  if (!everything) return;
  p[PartId::kModuleMask].u = 0;
  p[PartId::kOsc1Unison].u = 1;
  p[PartId::kOsc1PulseSelector].i = SignalSlot(VS::kOsc1Out);
  p[PartId::kOsc2PulseSelector].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc3Phase);
  p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc1Out);
  p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kRingInputA].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kRingInputB].i = SignalSlot(VS::kOsc3Out);
  p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kMixerInput1 + 2].i = SignalSlot(VS::kRingOut);
  p[PartId::kMixerInput1 + 3].i = SignalSlot(VS::kSpectrumOut);
  p[PartId::kMixerInput1 + 4].i = SignalSlot(VS::kPinkNoiseOut);
  p[PartId::kVcaInput].i = SignalSlot(VS::kCrackleOut);
  p[PartId::kVcaModulation].i = SignalSlot(VS::kRamps);
  p[PartId::kWaveguideInputA].i = SignalSlot(VS::kMixerOut);
  p[PartId::kWaveguideInputB].i = SignalSlot(VS::kWaveguideOut);
  p[PartId::kShaperInput].i = SignalSlot(VS::kWaveguideOut);
  p[PartId::kFilter1Input].i = SignalSlot(VS::kShaperOut);
  p[PartId::kFilter2Type].i = 6;
  p[PartId::kFilter2Input].i = SignalSlot(VS::kFilter1Out);
  p[PartId::kFilter2Stage2Input].i = 0;
  p[PartId::kFilter2Stage2Add].i = 0;
  p[PartId::kFormantInput].i = SignalSlot(VS::kFilter2Out);
  p[PartId::kTerrainInput].i = SignalSlot(VS::kFormantOut);
  p[PartId::kAmpInputA].i = SignalSlot(VS::kTerrainOut);
  p[PartId::kAmpInputB].i = SignalSlot(VS::kFilter2Out);
  p[PartId::kDirectLeft].i = SignalSlot(VS::kVcaOut);
  p[PartId::kDirectRight].i = SignalSlot(VS::kVcaOut);
  p[PartId::kBitReduction].i = -1 << 4;
}

// The waveguide's and the formant filter's words of a voice.
void SetWaveguideAndFormant(EngineWord* s, int v) {
  s[VS::kWaveguideGainA].f = 0.5f;
  s[VS::kWaveguideGainB].f = 0.4f;
  s[VS::kWaveguideDelay].i = 150 + v;
  s[VS::kWaveguideAllpass].f = 0.3f;
  s[VS::kWaveguideDamping].f = 0.4f;
  for (int r = 0; r < 3; ++r) {
    double radius = 0.97, w = 2.0 * 3.14159265358979 * (500.0 + 900.0 * r) / kRate;
    s[VS::kFormantGainA + 6 * r].f = 0.05f;
    s[VS::kFormantGainA + 6 * r + 2].f = static_cast<float>(2.0 * radius * std::cos(w));
    s[VS::kFormantGainA + 6 * r + 4].f = static_cast<float>(radius * radius);
  }
  s[VS::kFormantMix].f = 0.7f;
}

void SetVoice(EngineWord* s, const CTLWaves& waves, int v, bool everything) {
  double hz = 110.0 * std::pow(2.0, (v % 36) / 12.0);
  int32_t inc = static_cast<int32_t>(hz / kRate * 33554432.0);
  uint32_t level = CTLWaves::LevelForIncrement(static_cast<uint32_t>(inc));
  for (int k = 0; k < 3; ++k) {
    s[VS::kOsc1Increment + 6 * k].i = inc + k * 1000;
    s[VS::kOsc1Table + k].u = waves.GetDefaultTableHandle() + level;
  }
  s[VS::kMixerGain1].f = 0.5f;
  s[VS::kFilter1Drive].f = 1024.0f;
  s[VS::kFilter1Level].f = 1.0f;
  SetLowpass(s, VS::kFilter1Coef, 2000.0);
  s[VS::kAmpLevel].f = 0.1f;
  s[VS::kAmpPan].f = 0.5f;
  if (!everything) return;
  for (int g = 1; g < 5; ++g) s[VS::kMixerGain1 + 2 * g].f = 0.2f;
  s[VS::kMixerSmoothCoef].f = 0.99f;
  s[VS::kOsc1PulseOffset].i = 1 << 23;
  s[VS::kOsc2PulseOffset].i = 1 << 22;
  s[VS::kOsc2FmDepth].f = 1e5f;
  s[VS::kOsc3FmDepth].f = 1e5f;
  for (int u = 0; u < 6; ++u) s[VS::kUnisonDetunes + u].i = (u - 3) * 2000;
  uint32_t spectrumA = waves.GetSpectrumSetHandle(0, 0), spectrumB = waves.GetSpectrumSetHandle(0, 1);
  s[VS::kSpectrumLayerMask].u = 63;
  s[VS::kSpectrumMorph].f = 0.3f;
  for (int layer = 0; layer < 6; ++layer) {
    EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
    l[VS::kLayerIncrement].i = inc / 2 + layer * 300;
    l[VS::kLayerPosition].f = 0.4f;
    l[VS::kLayerTableAHigh].u = spectrumA + 11;
    l[VS::kLayerTableALow].u = spectrumA + 10;
    l[VS::kLayerTableBHigh].u = spectrumB + 11;
    l[VS::kLayerTableBLow].u = spectrumB + 10;
  }
  for (int k = 0; k < 6; ++k) {
    s[VS::kCracklePeriods + k].u = 200u * (k + 1);
    s[VS::kCrackleWidths + k].u = 100u * (k + 1);
  }
  s[VS::kRamps].f = 0.5f;
  SetWaveguideAndFormant(s, v);
  s[VS::kShaperDrive].f = 0.7f;
  s[VS::kFilter2Drive].f = 1024.0f;
  s[VS::kFilter2Level].f = 1.0f;
  s[VS::kFilter2Coef].f = 0.01f;
  s[VS::kFilter2Coef + 2].f = 0.7f;
  s[VS::kFilter2Coef + 6].f = 0.7f;
  s[VS::kFilter2Coef + 8].f = 0.7f;
  s[VS::kAmpDrive].f = 2048.0f;
  s[VS::kAmpCrossfade].f = 0.3f;
}

// The sawtooth chain; or the spectrum oscillator into the mixer instead of
// Osc1; or the waveguide between the mixer and Filter 1 and the formant filter
// after it.
enum class Extra { kNone, kSpectrum, kWaveguideFormant };

void AddExtra(EngineWord* p, Extra extra) {
  if (extra == Extra::kWaveguideFormant) {
    p[PartId::kModuleMask].u &= ~(kModuleWaveguide | kModuleFormant);
    p[PartId::kWaveguideInputA].i = SignalSlot(VS::kMixerOut);
    p[PartId::kWaveguideInputB].i = SignalSlot(VS::kWaveguideOut);
    p[PartId::kFilter1Input].i = SignalSlot(VS::kWaveguideOut);
    p[PartId::kFormantInput].i = SignalSlot(VS::kFilter1Out);
    p[PartId::kAmpInputA].i = SignalSlot(VS::kFormantOut);
  }
  if (extra == Extra::kSpectrum) {
    p[PartId::kModuleMask].u &= ~kModuleSpectrum;
    p[PartId::kMixerInput1].i = SignalSlot(VS::kSpectrumOut);
  }
}

void AddExtraVoice(EngineWord* s, const CTLWaves& waves, int v, Extra extra) {
  if (extra == Extra::kWaveguideFormant) SetWaveguideAndFormant(s, v);
  if (extra == Extra::kSpectrum) {
    const uint32_t setA = waves.GetSpectrumSetHandle(0, 0), setB = waves.GetSpectrumSetHandle(0, 1);
    s[VS::kSpectrumLayerMask].u = 63;
    s[VS::kSpectrumMorph].f = 0.3f;
    for (int layer = 0; layer < 6; ++layer) {
      EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      l[VS::kLayerIncrement].i = 30000 + 500 * v + 300 * layer;
      l[VS::kLayerPosition].f = 0.4f;
      l[VS::kLayerTableAHigh].u = setA + 11;
      l[VS::kLayerTableALow].u = setA + 10;
      l[VS::kLayerTableBHigh].u = setB + 11;
      l[VS::kLayerTableBLow].u = setB + 10;
    }
  }
}

// Part 0's spectrum sets with a few partials, so that the layers sound.
void BuildSpectra(CTLWaves& waves) {
  std::vector<float> values(kPartRecordWords, 0.0f);
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) values[kSpectrumEnvelopeA + k] = values[kSpectrumEnvelopeB + k] = 127.0f;
  for (int i = 1; i < 8; ++i) values[kSpectrumPartialLevelsA + i] = values[kSpectrumPartialLevelsB + 2 * i] = 100.0f;
  waves.BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
  waves.BuildSpectrumB(values.data(), 0, 0, 0, 0, 0, 0);
}

// interleaved = false: the engine reads the spectrum tables one by one, as
// without its instance's wave tables (the comparison for the interleaved sets).
std::unique_ptr<RenderSetup> MakeSetup(int voices, bool everything, int lanes, Extra extra = Extra::kNone,
                                       bool interleaved = true) {
  auto r = std::make_unique<RenderSetup>();
  CEngine& e = *r->engine;
  e.Initialize();
  e.SetLaneWidth(lanes);
  if (interleaved) e.UseSpectrumWaves(r->waves.get());  // as the instrument's parameters attach theirs
  CEngineData& d = e.Data;
  d.VoiceCount = voices;
  if (extra == Extra::kSpectrum) BuildSpectra(*r->waves);
  for (int p = 0; p < kEngineParts; ++p) {
    d.PartMap[p] = p;
    SetPart(d.PartRecord[p], *r->waves, everything);
    AddExtra(d.PartRecord[p], extra);
  }
  for (int v = 0; v < voices; ++v) {
    d.VoicePart[v] = 0;  // one part's voices, which share their lanes
    d.VoiceIdle[v] = 0;
    SetVoice(d.VoiceSignalRecord[v], *r->waves, v, everything);
    AddExtraVoice(d.VoiceSignalRecord[v], *r->waves, v, extra);
  }
  r->terrain = everything;
  return r;
}

// range(0) voices; range(1) lane width (0 = every voice alone, 8 = the widest
// this processor runs).
void RenderVoices(benchmark::State& state, bool everything, Extra extra = Extra::kNone, bool interleaved = true) {
  int voices = static_cast<int>(state.range(0));
  auto setup = MakeSetup(voices, everything, static_cast<int>(state.range(1)), extra, interleaved);
  CEngine& e = *setup->engine;
  float out[2 * kFramesPerBlock];
  // A few blocks first: a waveguide sounds only once its line has filled.
  for (int block = 0; block < 16; ++block) e.RenderBlock(out);
  for (auto _ : state) {
    if (setup->terrain)
      for (int v = 0; v < voices; ++v) e.TerrainFilters[v]->SetTerrain(1.0f / 44100.0f, 3, 7, 0.8f, 0.95f, 0.4f);
    e.RenderBlock(out);
    benchmark::DoNotOptimize(out);
  }
  // A voice that grows quiet still renders (and costs) until it has been
  // silent for the idle limit; only a skipped voice would make the figure lie.
  for (int v = 0; v < voices; ++v)
    if (e.Data.VoiceIdle[v] >= kVoiceIdleLimit) state.SkipWithError("a voice was skipped as silent");
  double voiceSamples = static_cast<double>(voices) * kFramesPerBlock;
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(voiceSamples * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] =
      benchmark::Counter(kFramesPerBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderSawtoothVoices(benchmark::State& state) { RenderVoices(state, false); }
void BM_RenderEveryModuleVoices(benchmark::State& state) { RenderVoices(state, true); }
void BM_RenderSpectrumVoices(benchmark::State& state) { RenderVoices(state, false, Extra::kSpectrum); }
// The same with the layers' tables read one by one: run both with
// --benchmark_enable_random_interleaving and repetitions to compare them.
void BM_RenderSpectrumVoicesTableByTable(benchmark::State& state) {
  RenderVoices(state, false, Extra::kSpectrum, false);
}
void BM_RenderWaveguideFormantVoices(benchmark::State& state) {
  RenderVoices(state, false, Extra::kWaveguideFormant);
}

BENCHMARK(BM_RenderSawtoothVoices)->ArgsProduct({{1, 16, 128}, {0, 8}});
BENCHMARK(BM_RenderEveryModuleVoices)->ArgsProduct({{1, 16, 128}, {0, 8}});
BENCHMARK(BM_RenderSpectrumVoices)->ArgsProduct({{16, 128}, {0, 8}});
BENCHMARK(BM_RenderSpectrumVoicesTableByTable)->ArgsProduct({{16, 128}, {8}});
BENCHMARK(BM_RenderWaveguideFormantVoices)->ArgsProduct({{16, 128}, {0, 8}});

}  // namespace
