// The fast render paths give exactly the reference's output: a set of voice
// configurations (every module and its switches, sample oscillators through
// both resamplers (which keep a voice in the one-voice loop), decimation, 1 to 128 voices over one
// or several parts, voices that fall out of their group, a voice that turns
// non-finite) rendered with every voice alone on one thread, then with 4 and
// 8 lanes and 1, 2 and 8 threads. Every output sample, every voice record
// word and every silence count must carry the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/sampler/sampler_fixture.h"
#include "engine/tables/tl_waves.h"
#include "engine/terrain_filter.h"
#include "engine/voice_signal_record.h"

namespace {

namespace VS = VoiceSignal;

constexpr double kRate = 44100.0;
constexpr int kBlocks = 40;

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

// The plain chain: Osc1 -> mixer -> Filter 1 lowpass -> amplifier.
void PlainPart(EngineWord* p, const CTLWaves& waves) {
  p[PartId::kDecimationStep].i = 1;
  for (int id : {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table}) p[id].u = waves.GetDefaultTableHandle();
  p[PartId::kSyncTarget1].i = SignalSlot(VS::kTableIndex);
  p[PartId::kSyncTarget2].i = SignalSlot(VS::kTableIndex);
  p[PartId::kMixerInput1].i = SignalSlot(VS::kOsc1Out);
  p[PartId::kFilter1MidCoef1].f = 2.0f;
  p[PartId::kFilter1MidCoef2].f = 2.0f;
  p[PartId::kFilter2MidCoef1].f = 2.0f;
  p[PartId::kFilter2MidCoef2].f = 2.0f;
  p[PartId::kFilter1Input].i = SignalSlot(VS::kMixerOut);
  p[PartId::kFilter1Stage2Input].i = SignalSlot(VS::kFilter1State + 4);
  p[PartId::kFilter2Input].i = SignalSlot(VS::kFilter1Out);
  p[PartId::kFilter2Stage2Input].i = SignalSlot(VS::kFilter2State + 4);
  p[PartId::kAmpInputA].i = SignalSlot(VS::kFilter1Out);
  p[PartId::kModuleMask].u = 0xFFFFu & ~(kModuleOsc1 | kModuleMixer | kModuleFilter1);
}

void PlainVoice(EngineWord* s, const CTLWaves& waves, int v) {
  double hz = 55.0 * std::pow(2.0, (v % 48) / 12.0);
  int32_t inc = static_cast<int32_t>(hz / kRate * 33554432.0);
  uint32_t level = CTLWaves::LevelForIncrement(static_cast<uint32_t>(inc));
  for (int k = 0; k < 3; ++k) {
    s[VS::kOsc1Increment + 6 * k].i = inc + k * 1000 + v;
    s[VS::kOsc1Table + k].u = waves.GetDefaultTableHandle() + level;
  }
  s[VS::kMixerGain1].f = 0.5f;
  s[VS::kFilter1Drive].f = 1024.0f;
  s[VS::kFilter1Level].f = 1.0f;
  SetLowpass(s, VS::kFilter1Coef, 800.0 + 40.0 * v);
  s[VS::kFilter2Drive].f = 1024.0f;
  s[VS::kFilter2Level].f = 1.0f;
  SetLowpass(s, VS::kFilter2Coef, 3000.0);
  s[VS::kAmpLevel].f = 0.05f;
  s[VS::kAmpPan].f = 0.25f + 0.5f * static_cast<float>(v % 3) / 2.0f;
}

using PartEdit = std::function<void(EngineWord* part)>;
using VoiceEdit = std::function<void(EngineWord* s, int v)>;
// Runs after the records are set (multisamples, voices' resamplers).
using EngineEdit = std::function<void(CEngine& e, int voices)>;

struct Config {
  std::string Name;
  int Voices = 8;
  int Parts = 1;
  PartEdit Part;
  VoiceEdit Voice;
  EngineEdit Engine = nullptr;
  // Runs before each block: settings that change while the voices sound.
  std::function<void(CEngineData& d, int block)> Between = nullptr;
};

// A multisample (a two-second sine at key 60) for the sample oscillator
// configuration, written once for the test program.
const std::string& SineMultiSample() {
  static CTempFolder folder;
  static const std::string path = [] {
    const std::string wave = folder.Path("sine.wav");
    CMultiSample m;
    const bool made = WriteWave(wave, 44100 * 2, 2, 44100, Sine(kMiddleC, 44100)) &&
                      m.Create(folder.Path("sine.kdi").c_str()) && m.ImportWave(wave.c_str(), 0, 0);
    m.SetRootKey(0, 60);
    m.SetTopKey(0, 127);
    return made && m.Save() ? folder.Path("sine.kdi") : std::string();
  }();
  return path;
}

void On(EngineWord* p, uint32_t modules) { p[PartId::kModuleMask].u &= ~modules; }

// A source voice like the default program: three oscillators with phase
// modulation, ring modulator, pink noise, every mixer input, crossfade.
void RichPart(EngineWord* p) {
  On(p, kModuleOsc2 | kModuleOsc3 | kModuleRing | kModuleNoise | kModuleMixerAux);
  p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc1Out);
  p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kRingInputA].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kRingInputB].i = SignalSlot(VS::kOsc3Out);
  p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kOsc2Out);
  p[PartId::kMixerInput1 + 2].i = SignalSlot(VS::kOsc3Out);
  p[PartId::kMixerInput1 + 3].i = SignalSlot(VS::kRingOut);
  p[PartId::kMixerInput1 + 4].i = SignalSlot(VS::kPinkNoiseOut);
}
void RichVoice(EngineWord* s, int v) {
  for (int g = 1; g < 5; ++g) {
    s[VS::kMixerGain1 + 2 * g].f = 0.1f * static_cast<float>(g);
    s[VS::kMixerGain1 + 2 * g + 1].f = 3.125e-6f;
  }
  s[VS::kMixerSmoothCoef].f = 0.99f;
  s[VS::kOsc2FmDepth].f = 2e5f + 1000.0f * static_cast<float>(v);
  s[VS::kOsc2FmDepth + 1].f = 10.0f;
  s[VS::kOsc3FmDepth].f = 1e5f;
  s[VS::kAmpCrossfade + 1].f = 3.125e-9f;
}

// The spectrum oscillator into mixer input 2, its six layers moving through
// their tables; voice 4 lacks layer 1's table (silent), voice 5 sounds fewer
// layers than the rest.
void SpectrumPart(EngineWord* p) {
  On(p, kModuleSpectrum);
  p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kSpectrumOut);
}
// Part 0's spectrum sets: A a few partials, B a brighter row, so that the
// layers, the morph and the position crossfades all sound. Part 1's sets
// (read by a few layers below) hold other rows.
void BuildSpectra(CTLWaves& waves) {
  std::vector<float> values(kPartRecordWords, 0.0f);
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k) {
    values[kSpectrumEnvelopeA + k] = 127.0f;
    values[kSpectrumEnvelopeB + k] = 100.0f;
  }
  for (int i = 1; i < 8; ++i) values[kSpectrumPartialLevelsA + i] = 127.0f / static_cast<float>(i);
  for (int i = 1; i < 40; ++i) values[kSpectrumPartialLevelsB + i] = 90.0f;
  waves.BuildSpectrumA(values.data(), 0, 0, 0, 0, 0, 0);
  waves.BuildSpectrumB(values.data(), 0, 0, 0, 1, 0, 0);
  waves.BuildSpectrumA(values.data(), 1, 0, 2, 2, 0, 0);
  waves.BuildSpectrumB(values.data(), 1, 0, 3, 0, 0, 0);
}
// Other rows for part `part`'s set A (which 0) or B (1): odd partials only.
void BuildOtherSpectrum(CTLWaves& waves, int part, int which) {
  std::vector<float> values(kPartRecordWords, 0.0f);
  for (int k = 0; k < kSpectrumEnvelopePoints; ++k)
    values[kSpectrumEnvelopeA + k] = values[kSpectrumEnvelopeB + k] = 60.0f + 0.5f * static_cast<float>(k);
  for (int i = 1; i < 30; i += 2)
    values[kSpectrumPartialLevelsA + i] = values[kSpectrumPartialLevelsB + i] = 120.0f - 2.0f * static_cast<float>(i);
  if (which == 0)
    waves.BuildSpectrumA(values.data(), part, 0, 0, 0, 0, 0);
  else
    waves.BuildSpectrumB(values.data(), part, 0, 0, 0, 0, 0);
}
VoiceEdit SpectrumVoice(const CTLWaves& waves) {
  const uint32_t setA = waves.GetSpectrumSetHandle(0, 0), setB = waves.GetSpectrumSetHandle(0, 1);
  return [setA, setB](EngineWord* s, int v) {
    s[VS::kMixerGain1 + 2].f = 0.3f;
    s[VS::kSpectrumLayerMask].u = v == 5 ? 5u : 63u;
    s[VS::kSpectrumMorph].f = 0.3f;
    s[VS::kSpectrumMorph + 1].f = 2e-4f;
    for (int layer = 0; layer < 6; ++layer) {
      EngineWord* l = s + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      l[VS::kLayerIncrement].i = 20000 + 3000 * v + 700 * layer;
      l[VS::kLayerIncrementStep].i = layer - 2;
      l[VS::kLayerPosition].f = 0.1f * static_cast<float>(layer);
      l[VS::kLayerSpeed].f = 1e-5f;
      l[VS::kLayerAcceleration].f = 1e-7f * static_cast<float>(layer % 3);
      const uint32_t table = 8 + static_cast<uint32_t>((v + layer) % 20);
      l[VS::kLayerTableAHigh].u = setA + table + 1;
      l[VS::kLayerTableALow].u = v == 4 && layer == 0 ? 0 : setA + table;
      l[VS::kLayerTableBHigh].u = setB + table + 1;
      l[VS::kLayerTableBLow].u = layer == 5 ? 0 : setB + table;  // a missing table reads silence
    }
  };
}

// A waveguide with moving gain and damping; each voice at its own delay.
void WaveguideVoice(EngineWord* s, int v) {
  s[VS::kWaveguideGainA].f = 0.5f;
  s[VS::kWaveguideGainA + 1].f = 1e-4f;
  s[VS::kWaveguideGainB].f = 0.45f;
  s[VS::kWaveguideDamping].f = 0.3f;
  s[VS::kWaveguideDamping + 1].f = -2e-5f * static_cast<float>(v);
  // Delays of a whole line and beyond wrap; 0 reads before the write.
  s[VS::kWaveguideDelay].i = v == 1 ? 0 : (v == 2 ? 3000 : 40 + 7 * v);
  s[VS::kWaveguideWriteIndex].i = 100 * v;
  s[VS::kWaveguideAllpass].f = 0.1f * static_cast<float>(v % 4);
}
// Three formants near 400, 1100 and 1800 Hz with moving gains and mix.
void FormantVoice(EngineWord* s, int v) {
  s[VS::kFormantMix].f = 0.6f;
  s[VS::kFormantMix + 1].f = 1e-4f;
  for (int r = 0; r < 3; ++r) {
    double w = 2.0 * 3.14159265358979 * (400.0 + 700.0 * r + 10.0 * v) / kRate;
    s[VS::kFormantGainA + 6 * r].f = 0.05f;
    s[VS::kFormantGainA + 6 * r + 1].f = 1e-6f * static_cast<float>(r + 1);
    s[VS::kFormantGainA + 6 * r + 2].f = static_cast<float>(2.0 * 0.96 * std::cos(w));
    s[VS::kFormantGainA + 6 * r + 4].f = static_cast<float>(0.96 * 0.96);
    s[VS::kFormantGainA + 6 * r + 5].f = -1e-7f;
  }
}

// The sources into the formant filter in Filter 1's place.
void FormantPart(EngineWord* p, int serial) {
  RichPart(p);
  On(p, kModuleFormant);
  p[PartId::kModuleMask].u |= kModuleFilter1;
  p[PartId::kFormantInput].i = SignalSlot(VS::kMixerOut);
  p[PartId::kAmpInputA].i = SignalSlot(VS::kFormantOut);
  p[PartId::kFormantStructure].i = serial;
}

std::vector<Config> Configs(CTLWaves& waves) {
  std::vector<Config> c;
  auto none = [](EngineWord*) {};
  auto noVoice = [](EngineWord*, int) {};
  for (int voices : {1, 2, 3, 5, 8, 13, 128}) c.push_back({"plain chain", voices, 1, none, noVoice});
  c.push_back({"plain chain over 16 parts", 128, 16, none, noVoice});
  c.push_back({"plain chain over 3 parts", 20, 3, none, noVoice});
  // Osc1's hard sync writes the word the VCA reads: the plain chain must then
  // run sample by sample. (Cycles of about 8 samples, so that some end on the
  // last sample of a block, where the VCA's word keeps what it read.)
  c.push_back({"plain chain, hard sync into the dither word", 8, 1,
               [](EngineWord* p) { p[PartId::kSyncTarget1].i = SignalSlot(VS::kDither); },
               [](EngineWord* s, int v) { s[VS::kOsc1Increment].i = (1 << 22) + 9000 * v; }});
  c.push_back({"sources like the default program", 16, 2, RichPart, RichVoice});
  c.push_back({"sources, 128 voices", 128, 4, RichPart, RichVoice});
  // The sources into Filter 1 with feedback, as the start-up programs have
  // them (the lane loop's compiled variant for that set): two-pole, one-pole,
  // and two-pole with the stage-1 output added after stage 2.
  for (int type : {0, 6, 4})
    c.push_back({"sources into a filter with feedback, type " + std::to_string(type), 16, 2,
                 [type](EngineWord* p) {
                   RichPart(p);
                   p[PartId::kFilter1Type].i = type;
                   if (type == 4) p[PartId::kFilter1Stage2Add].i = SignalSlot(VS::kFilter1State + 4);
                 },
                 [](EngineWord* s, int v) {
                   RichVoice(s, v);
                   s[VS::kFilter1Feedback].f = 0.2f + 0.01f * static_cast<float>(v);
                   s[VS::kFilter1Feedback + 1].f = 1e-5f;
                 }});
  // Hard sync into Osc2's phase (a word of the lane bank) and into a word
  // that Filter 1 keeps itself: the filter's value is what the block leaves.
  c.push_back({"sources into a filter with feedback, hard sync into Osc2's phase and a filter state", 16, 2,
               [](EngineWord* p) {
                 RichPart(p);
                 p[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc2Phase);
                 p[PartId::kSyncTarget2].i = SignalSlot(VS::kFilter1State);
               },
               [](EngineWord* s, int v) {
                 RichVoice(s, v);
                 s[VS::kOsc1Increment].i = (1 << 22) + 9000 * v;
                 s[VS::kFilter1Feedback].f = 0.2f + 0.01f * static_cast<float>(v);
               }});
  // The lane loop runs the sources and the mixer over the block before the
  // filter and the amplifier where the routing allows it: the second pass
  // reads the mixer's output and the dither word of each sample (first two),
  // and a group whose sources read what the filter writes, or whose hard
  // sync writes it, keeps to one sample at a time (last two).
  struct Routing {
    std::string Name;
    std::function<void(EngineWord*)> Part;
  };
  const Routing routings[] = {
      {"stage 2 from the mixer, crossfade input B the dither word",
       [](EngineWord* p) {
         p[PartId::kFilter1Stage2Input].i = SignalSlot(VS::kMixerOut);
         p[PartId::kAmpInputB].i = SignalSlot(VS::kDither);
       }},
      {"type 4, stage 2 from the dither, adds the mixer, input B the mixer",
       [](EngineWord* p) {
         p[PartId::kFilter1Type].i = 4;
         p[PartId::kFilter1Stage2Input].i = SignalSlot(VS::kDither);
         p[PartId::kFilter1Stage2Add].i = SignalSlot(VS::kMixerOut);
         p[PartId::kAmpInputB].i = SignalSlot(VS::kMixerOut);
       }},
      {"the filter's output into the mixer",
       [](EngineWord* p) { p[PartId::kMixerInput1 + 4].i = SignalSlot(VS::kFilter1Out); }},
      {"hard sync into the filter's output, which stage 2 adds", [](EngineWord* p) {
         p[PartId::kSyncTarget1].i = SignalSlot(VS::kFilter1Out);
         p[PartId::kFilter1Type].i = 4;
         p[PartId::kFilter1Stage2Add].i = SignalSlot(VS::kFilter1Out);
       }},
      // The lane loop runs each oscillator over the block before the other
      // sources where their phase modulation allows it: an oscillator reads
      // one that comes before it in a sample at that sample, itself or one
      // after it at the sample before (first three; in the second Osc3 must
      // run first). Osc2 and Osc3 reading each other, a selector reading an
      // oscillator's phase, phase modulation from another source and a hard
      // sync into a word the sources write keep the oscillators sample by
      // sample (the rest). (A phase read as a float is below 1e-36, so no
      // output shows when it was read: that case only shows the fallback.)
      {"Osc2 and Osc3 modulated by Osc1",
       [](EngineWord* p) {
         p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc1Out);
         p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc1Out);
       }},
      {"Osc2 modulated by Osc3, Osc3 by Osc1",
       [](EngineWord* p) {
         p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc3Out);
         p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc1Out);
       }},
      {"Osc2 and Osc3 each modulated by itself",
       [](EngineWord* p) {
         p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc2Out);
         p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc3Out);
       }},
      {"Osc2 and Osc3 modulating each other",
       [](EngineWord* p) {
         p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc3Out);
         p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc2Out);
       }},
      {"the ring modulator reading Osc3's phase",
       [](EngineWord* p) { p[PartId::kRingInputB].i = SignalSlot(VS::kOsc3Phase); }},
      {"Osc3 modulated by the ring modulator",
       [](EngineWord* p) { p[PartId::kOsc3FmInput].i = SignalSlot(VS::kRingOut); }},
      {"hard sync into the ring modulator's output",
       [](EngineWord* p) { p[PartId::kSyncTarget1].i = SignalSlot(VS::kRingOut); }}};
  for (const Routing& routing : routings)
    c.push_back({"sources into a filter with feedback, " + routing.Name, 16, 2,
                 [part = routing.Part](EngineWord* p) {
                   RichPart(p);
                   part(p);
                 },
                 [](EngineWord* s, int v) {
                   RichVoice(s, v);
                   s[VS::kOsc1Increment].i = (1 << 22) + 9000 * v;
                   s[VS::kFilter1Feedback].f = 0.2f + 0.01f * static_cast<float>(v);
                 }});
  // The start-up programs that add the spectrum oscillator, or put the
  // formant filter or the waveguide in Filter 1's place (compiled variants
  // of the lane loop of their own).
  // (Its filter's output into the mixer: one sample at a time; Osc2 and Osc3
  // modulating each other: the oscillators sample by sample.)
  const auto eachOther = [](EngineWord* p) {
    p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc3Out);
    p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc2Out);
  };
  for (int mode : {0, 1, 2})
    c.push_back({std::string("sources and the spectrum oscillator into a filter with feedback") +
                     (mode == 1 ? ", the filter's output into the mixer"
                                : (mode == 2 ? ", Osc2 and Osc3 modulating each other" : "")),
                 16, 2,
                 [mode, eachOther](EngineWord* p) {
                   RichPart(p);
                   On(p, kModuleSpectrum);
                   p[PartId::kMixerInput1 + 2].i = SignalSlot(VS::kSpectrumOut);
                   if (mode == 1) p[PartId::kMixerInput1 + 4].i = SignalSlot(VS::kFilter1Out);
                   if (mode == 2) eachOther(p);
                 },
                 [spectrum = SpectrumVoice(waves)](EngineWord* s, int v) {
                   RichVoice(s, v);
                   spectrum(s, v);
                   s[VS::kFilter1Feedback].f = 0.2f + 0.01f * static_cast<float>(v);
                 }});
  // With still ramps the lane loop reads the ramps' values without the
  // adds; voice 5's gain of -0 would turn +0 in the first add, so its group
  // keeps the adds.
  for (int still : {0, 1})
  for (int serial : {0, 1})
    c.push_back({std::string(serial ? "sources into a serial formant filter, no Filter 1"
                                    : "sources into a parallel formant filter, no Filter 1") +
                     (still ? ", still ramps" : ""),
                 16, 2,
                 [serial](EngineWord* p) { FormantPart(p, serial); },
                 [still](EngineWord* s, int v) {
                   RichVoice(s, v);
                   FormantVoice(s, v);
                   if (!still) return;
                   for (int r = 0; r < 10; ++r) s[VS::kFormantGainA + 2 * r + 1].f = 0.0f;
                   if (v == 5) s[VS::kFormantGainA].f = -0.0f;
                 }});
  // The formant filter's output read by the mixer: one sample at a time;
  // Osc2 and Osc3 modulating each other: the oscillators sample by sample.
  const Routing formantRoutings[] = {
      {"its output into the mixer",
       [](EngineWord* p) { p[PartId::kMixerInput1 + 3].i = SignalSlot(VS::kFormantOut); }},
      {"Osc2 and Osc3 modulating each other", eachOther}};
  for (const Routing& routing : formantRoutings)
    c.push_back({"sources into a parallel formant filter, no Filter 1, " + routing.Name, 16, 2,
                 [part = routing.Part](EngineWord* p) {
                   FormantPart(p, 0);
                   part(p);
                 },
                 [](EngineWord* s, int v) {
                   RichVoice(s, v);
                   FormantVoice(s, v);
                 }});
  // The waveguide runs in one pass after the oscillators over the block,
  // unless Osc2 and Osc3 modulate each other or the amplifier writes the
  // output of Osc3, which Osc2 reads of the sample before, through its input
  // A (both sample by sample).
  const Routing waveguideRoutings[] = {
      {"", [](EngineWord*) {}},
      {", Osc2 and Osc3 modulating each other", eachOther},
      {", Osc2 modulated by Osc3, the amplifier's input A Osc3's output", [](EngineWord* p) {
         p[PartId::kOsc2FmInput].i = SignalSlot(VS::kOsc3Out);
         p[PartId::kOsc3FmInput].i = SignalSlot(VS::kOsc1Out);
         p[PartId::kAmpInputA].i = SignalSlot(VS::kOsc3Out);
       }}};
  for (const Routing& routing : waveguideRoutings)
    c.push_back({"sources into the waveguide, no Filter 1" + routing.Name, 16, 2,
                 [part = routing.Part](EngineWord* p) {
                   RichPart(p);
                   On(p, kModuleWaveguide);
                   p[PartId::kModuleMask].u |= kModuleFilter1;
                   p[PartId::kWaveguideInputA].i = SignalSlot(VS::kMixerOut);
                   p[PartId::kWaveguideInputB].i = SignalSlot(VS::kWaveguideOut);
                   p[PartId::kAmpInputA].i = SignalSlot(VS::kWaveguideOut);
                   part(p);
                 },
                 [](EngineWord* s, int v) {
                   RichVoice(s, v);
                   WaveguideVoice(s, v);
                 }});
  c.push_back({"pulse oscillators and hard sync",
               9, 1,
               [](EngineWord* p) {
                 On(p, kModuleOsc2);
                 p[PartId::kOsc1PulseSelector].i = SignalSlot(VS::kOsc1Out);
                 p[PartId::kOsc2PulseSelector].i = SignalSlot(VS::kOsc2Out);
                 p[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc2Phase);
                 p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kOsc2Out);
               },
               [](EngineWord* s, int v) {
                 s[VS::kOsc1PulseOffset].i = (1 << 23) + 1000 * v;
                 s[VS::kOsc1PulseOffset + 1].i = 77;
                 s[VS::kOsc2PulseOffset].i = 1 << 22;
                 s[VS::kOsc2PulseOffset + 1].i = -31;
                 s[VS::kMixerGain1 + 2].f = 0.3f;
               }});
  c.push_back({"one-pole filter with feedback",
               8, 1, [](EngineWord* p) { p[PartId::kFilter1Type].i = 6; },
               [](EngineWord* s, int v) {
                 s[VS::kFilter1Coef].f = 0.2f;
                 s[VS::kFilter1Coef + 2].f = 0.8f;
                 s[VS::kFilter1Coef + 6].f = 0.8f;
                 s[VS::kFilter1Coef + 8].f = 0.2f;
                 s[VS::kFilter1Feedback].f = 0.3f + 0.01f * static_cast<float>(v);
               }});
  c.push_back({"two filters, stage 2 input and added signal",
               12, 2,
               [](EngineWord* p) {
                 On(p, kModuleFilter2);
                 p[PartId::kFilter1Stage2Input].i = SignalSlot(VS::kOsc1Out);
                 p[PartId::kFilter1Stage2Add].i = SignalSlot(VS::kMixerOut);
                 p[PartId::kFilter2Type].i = 7;
                 p[PartId::kAmpInputA].i = SignalSlot(VS::kFilter2Out);
               },
               [](EngineWord* s, int) {
                 s[VS::kFilter2Coef].f = 0.3f;
                 s[VS::kFilter2Coef + 2].f = 0.7f;
                 s[VS::kFilter2Coef + 6].f = 0.7f;
                 s[VS::kFilter2Coef + 8].f = 0.3f;
                 s[VS::kFilter2Feedback].f = 0.1f;
                 s[VS::kFilter1Coef + 1].f = 1e-6f;
               }});
  c.push_back({"amplifier extras: overdrive, bit reduction, direct outputs, crossfade",
               10, 2,
               [](EngineWord* p) {
                 On(p, kModuleOverdrive | kModuleOsc2);
                 p[PartId::kBitReduction].i = -1 << 6;
                 p[PartId::kDirectLeft].i = SignalSlot(VS::kOsc2Out);
                 p[PartId::kDirectRight].i = SignalSlot(VS::kVcaOut);
                 p[PartId::kVcaInput].i = SignalSlot(VS::kOsc1Out);
                 p[PartId::kVcaModulation].i = SignalSlot(VS::kOsc2Out);
                 p[PartId::kAmpInputB].i = SignalSlot(VS::kOsc2Out);
               },
               [](EngineWord* s, int v) {
                 s[VS::kAmpDrive].f = 3000.0f + 100.0f * static_cast<float>(v);
                 s[VS::kAmpCrossfade].f = 0.25f;
                 s[VS::kAmpCrossfade + 1].f = 1e-4f;
               }});
  for (int step : {2, 4})
    c.push_back({"decimation step " + std::to_string(step), 11, 2,
                 [step](EngineWord* p) {
                   RichPart(p);
                   p[PartId::kDecimationStep].i = step;
                 },
                 RichVoice});
  c.push_back({"voices that differ from their group", 24, 2, RichPart, [](EngineWord* s, int v) {
                 RichVoice(s, v);
                 if (v % 3 == 0) s[VS::kAmpCrossfade + 1].f = 0.0f;          // no crossfade
                 if (v % 5 == 0) s[VS::kMixerGain1 + 4].f = 0.0f, s[VS::kMixerGain1 + 5].f = 0.0f;
                 if (v % 7 == 0) s[VS::kOsc1Table + 1].u = 0;                  // Osc2 without table
               }});
  // The waveguide (a line per voice, read at each voice's own delay) and the
  // formant filter, in parallel and in series, with moving ramps.
  for (int serial : {0, 1})
    c.push_back({serial ? "waveguide into a serial formant filter" : "waveguide into a parallel formant filter",
                 13, 2,
                 [serial](EngineWord* p) {
                   On(p, kModuleWaveguide | kModuleFormant);
                   p[PartId::kWaveguideInputA].i = SignalSlot(VS::kMixerOut);
                   p[PartId::kWaveguideInputB].i = SignalSlot(VS::kWaveguideOut);
                   p[PartId::kFilter1Input].i = SignalSlot(VS::kWaveguideOut);
                   p[PartId::kFormantInput].i = SignalSlot(VS::kFilter1Out);
                   p[PartId::kAmpInputA].i = SignalSlot(VS::kFormantOut);
                   p[PartId::kFormantStructure].i = serial;
                 },
                 [](EngineWord* s, int v) {
                   WaveguideVoice(s, v);
                   FormantVoice(s, v);
                 }});
  // Osc2 plays a multisample: through the block resampler in part 0, the
  // sinc resampler in part 1.
  c.push_back({"sample oscillators, block and sinc resamplers", 10, 2,
               [](EngineWord* p) {
                 RichPart(p);
                 p[PartId::kOsc2Table].u = kSampleModeTable;
               },
               RichVoice,
               [](CEngine& e, int voices) {
                 const std::string& path = SineMultiSample();
                 ASSERT_FALSE(path.empty());
                 for (int p = 0; p < 2; ++p) {
                   CMultiSample& m = e.MultiSamples[p * 3 + 1];
                   ASSERT_TRUE(m.Load(path.c_str()));
                   m.SetHighQuality(static_cast<float>(p));
                 }
                 for (int v = 0; v < voices; ++v) {
                   CMultiSample& m = e.MultiSamples[(v % 2) * 3 + 1];
                   const float ratio = m.StartVoice(v, static_cast<float>(48 + 2 * v - 69) / 192.0f, 100, false);
                   ASSERT_GT(ratio, 0.0f);
                   if (m.HasHighQuality())
                     ASSERT_TRUE(e.Resamplers[v * 3 + 1].Start(&m, ratio, 10, v));
                   else
                     ASSERT_TRUE(e.FastResamplers[v * 3 + 1].StartVoice(&m, v, 0.0));
                   EngineWord* s = e.Data.VoiceSignalRecord[v];
                   s[VS::kOsc2Increment].i = static_cast<int32_t>(std::lround(ratio / m.GetRateFactor(v)));
                   s[VS::kOsc2Increment + 1].i = 0;
                 }
               }});
  c.push_back({"spectrum oscillator", 14, 2, SpectrumPart, SpectrumVoice(waves)});
  // The lane loop reads a layer's four tables through one address per lane
  // where every lane has them at the same distances from its A-low table,
  // and table by table where not: here a layer differs in one lane, voice
  // 8's layer 2 at the top table (the high table the low one; voice 8 runs
  // in the last lane of its group at 4 and 8 lanes) and layer 3's B tables
  // from set A in voices 5 and 13.
  c.push_back({"spectrum layers whose tables lie apart in one lane", 16, 1, SpectrumPart,
               [spectrum = SpectrumVoice(waves), setA = waves.GetSpectrumSetHandle(0, 0),
                setB = waves.GetSpectrumSetHandle(0, 1)](EngineWord* s, int v) {
                 spectrum(s, v);
                 s[VS::kSpectrumLayerMask].u = 63u;  // one group per 4 or 8 voices, in order
                 EngineWord* top = s + VS::kSpectrumLayer + 2 * VS::kSpectrumLayerWords;
                 if (v == 8) {
                   top[VS::kLayerTableAHigh].u = top[VS::kLayerTableALow].u = setA + 63;
                   top[VS::kLayerTableBHigh].u = top[VS::kLayerTableBLow].u = setB + 63;
                 }
                 EngineWord* mixed = s + VS::kSpectrumLayer + 3 * VS::kSpectrumLayerWords;
                 if (v % 8 == 5) {
                   mixed[VS::kLayerTableBHigh].u = mixed[VS::kLayerTableAHigh].u;
                   mixed[VS::kLayerTableBLow].u = mixed[VS::kLayerTableALow].u;
                 }
               }});
  // The lane loop reads a layer from its part's interleaved copy of the sets
  // where every lane's four tables are a standard pair of bands of one part
  // of the engine's instance (the top band its own upper band), and as
  // above where not. One lane's layer differs in each group of 8 and of 4:
  // voice 1's layer 2 with A-high two bands above A-low and voice 4's with
  // B-high so (table by table, not the copy), voice 2's layer 3 wholly from
  // part 1's sets (the copy, another part's band in one lane), voice 3's
  // layer 5 A from part 1 and B from part 0, voice 6's layer 1 from another
  // instance's sets, voice 7's layer 4 at the top band (the copy) and its
  // layer 6 with the high table the low one below the top.
  c.push_back({"spectrum layers in the interleaved sets and beside them", 16, 1, SpectrumPart,
               [spectrum = SpectrumVoice(waves), &waves](EngineWord* s, int v) {
                 static const std::unique_ptr<CTLWaves> other = [] {
                   std::unique_ptr<CTLWaves> w(new CTLWaves());
                   BuildOtherSpectrum(*w, 0, 0);
                   BuildOtherSpectrum(*w, 0, 1);
                   return w;
                 }();
                 spectrum(s, v);
                 s[VS::kSpectrumLayerMask].u = 63u;
                 const auto layer = [s](int l) { return s + VS::kSpectrumLayer + l * VS::kSpectrumLayerWords; };
                 const auto bands = [](EngineWord* l, uint32_t setA, uint32_t setB, uint32_t band, uint32_t up) {
                   l[VS::kLayerTableALow].u = setA + band;
                   l[VS::kLayerTableAHigh].u = setA + band + up;
                   l[VS::kLayerTableBLow].u = setB + band;
                   l[VS::kLayerTableBHigh].u = setB + band + up;
                 };
                 const uint32_t a0 = waves.GetSpectrumSetHandle(0, 0), b0 = waves.GetSpectrumSetHandle(0, 1);
                 const uint32_t a1 = waves.GetSpectrumSetHandle(1, 0), b1 = waves.GetSpectrumSetHandle(1, 1);
                 bands(layer(5), a0, b0, 8 + static_cast<uint32_t>(v + 5) % 20, 1);  // no table missing here
                 switch (v % 8) {
                   // (Set A's bands 49, 50 and 51 differ, as do B's 35, 36 and 37:
                   // below band 47 the A bands, below band 29 the B bands are alike.)
                   case 1:
                     bands(layer(1), a0, b0, 49, 1);
                     layer(1)[VS::kLayerTableAHigh].u = a0 + 51;
                     break;
                   case 4:
                     bands(layer(1), a0, b0, 35, 1);
                     layer(1)[VS::kLayerTableBHigh].u = b0 + 37;
                     break;
                   case 2: bands(layer(2), a1, b1, 17, 1); break;
                   case 3: bands(layer(4), a1, b0, 9, 1); break;
                   case 6:
                     bands(layer(0), other->GetSpectrumSetHandle(0, 0), other->GetSpectrumSetHandle(0, 1), 14, 1);
                     break;
                   case 7:
                     bands(layer(3), a0, b0, 63, 0);
                     bands(layer(5), a0, b0, 30, 0);
                     break;
                   default: break;
                 }
               }});
  // Part 0's sets rebuilt while its voices sound (set A at block 20, set B
  // at block 30, both back before the last block): the interleaved copy
  // follows each build.
  c.push_back({"spectrum sets rebuilt while the voices sound", 14, 2, SpectrumPart, SpectrumVoice(waves), nullptr,
               [&waves](CEngineData&, int block) {
                 if (block == 0 || block == kBlocks - 1) BuildSpectra(waves);
                 if (block == kBlocks / 2) BuildOtherSpectrum(waves, 0, 0);
                 if (block == 3 * kBlocks / 4) BuildOtherSpectrum(waves, 0, 1);
               }});
  // The lane loop runs the spectrum oscillator's samples ahead of the other
  // modules and puts each sample's sums into the bank where the oscillator
  // runs in the sample: Osc2 (before it) reads its output a sample late, the
  // ring modulator (after it) reads the group sums of the same sample. Every
  // fourth frame, and layers 2 and 5 silent in every voice, so that groups
  // of several voices skip them.
  c.push_back({"spectrum oscillator with silent layers read before and after it, decimation step 4", 12, 2,
               [](EngineWord* p) {
                 SpectrumPart(p);
                 On(p, kModuleOsc2 | kModuleRing);
                 p[PartId::kDecimationStep].i = 4;
                 p[PartId::kOsc2FmInput].i = SignalSlot(VS::kSpectrumOut);
                 p[PartId::kRingInputA].i = SignalSlot(VS::kSpectrumSums);
                 p[PartId::kRingInputB].i = SignalSlot(VS::kSpectrumSums + 1);
                 p[PartId::kMixerInput1 + 2].i = SignalSlot(VS::kOsc2Out);
                 p[PartId::kMixerInput1 + 3].i = SignalSlot(VS::kRingOut);
               },
               [spectrum = SpectrumVoice(waves)](EngineWord* s, int v) {
                 spectrum(s, v);
                 s[VS::kSpectrumLayerMask].u = 0b101101u;
                 s[VS::kOsc2FmDepth].f = 3e6f;
                 s[VS::kMixerGain1 + 4].f = 0.2f;
                 s[VS::kMixerGain1 + 6].f = 40.0f;
               }});
  c.push_back({"a voice that turns non-finite", 8, 1, none, [](EngineWord* s, int v) {
                 if (v == 3) s[VS::kFilter1State].f = INFINITY;
               }});
  c.push_back({"unison", 6, 1, [](EngineWord* p) { p[PartId::kOsc1Unison].u = 1; },
               [](EngineWord* s, int) {
                 for (int u = 0; u < 6; ++u) s[VS::kUnisonDetunes + u].i = (u - 3) * 2000;
               }});
  c.push_back({"unison with pulse mode and hard sync", 11, 2,
               [](EngineWord* p) {
                 On(p, kModuleOsc2);
                 p[PartId::kOsc1Unison].u = 1;
                 p[PartId::kOsc1PulseSelector].i = SignalSlot(VS::kOsc1Out);
                 p[PartId::kSyncTarget1].i = SignalSlot(VS::kOsc2Phase);
                 p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kOsc2Out);
               },
               [](EngineWord* s, int v) {
                 for (int u = 0; u < 6; ++u) s[VS::kUnisonDetunes + u].i = (u - 3) * (1500 + 100 * v);
                 s[VS::kOsc1PulseOffset].i = (1 << 23) + 3000 * v;
                 s[VS::kOsc1PulseOffset + 1].i = -53;
                 s[VS::kMixerGain1 + 2].f = 0.3f;
               }});
  // Crackle into the mixer and the VCA, the waveshaper after the mixer, the
  // terrain filter at the end, and the VCA reading a ramp word that moves per
  // sample.
  c.push_back({"crackle, shaper, terrain, ramps read, decimation step 2", 14, 2,
               [](EngineWord* p) {
                 On(p, kModuleCrackle | kModuleShaper | kModuleTerrain);
                 // 16 samples a block: the terrain glides (32 samples) of the
                 // voices end in different blocks.
                 p[PartId::kDecimationStep].i = 2;
                 p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kCrackleOut);
                 p[PartId::kVcaInput].i = SignalSlot(VS::kCrackleOut);
                 p[PartId::kVcaModulation].i = SignalSlot(VS::kRamps + 2);
                 p[PartId::kMixerInput1 + 2].i = SignalSlot(VS::kVcaOut);
                 p[PartId::kShaperInput].i = SignalSlot(VS::kMixerOut);
                 p[PartId::kFilter1Input].i = SignalSlot(VS::kShaperOut);
                 p[PartId::kTerrainInput].i = SignalSlot(VS::kFilter1Out);
                 p[PartId::kAmpInputA].i = SignalSlot(VS::kTerrainOut);
               },
               [](EngineWord* s, int v) {
                 for (int k = 0; k < 6; ++k) {
                   s[VS::kCracklePeriods + k].u = 40u + 13u * static_cast<uint32_t>(k + v);
                   s[VS::kCrackleWidths + k].u = 20u + 3u * static_cast<uint32_t>(k * v % 7);
                   s[VS::kCrackleCounters + k].u = static_cast<uint32_t>(5 * v + k);
                 }
                 s[VS::kCrackleOffset].f = 0.5f;
                 s[VS::kMixerGain1 + 2].f = 0.05f;
                 s[VS::kMixerGain1 + 4].f = 0.2f;
                 s[VS::kShaperDrive].f = 0.4f + 0.05f * static_cast<float>(v);
                 s[VS::kShaperDrive + 1].f = 1e-5f;
                 s[VS::kRamps + 2].f = 0.25f;
                 s[VS::kRampSteps + 2].f = 1e-3f * static_cast<float>(v % 4);
               }});
  c.push_back({"terrain, shaper, waveguide, formant, crackle, spectrum", 6, 2,
               [](EngineWord* p) {
                 p[PartId::kModuleMask].u = 0;
                 p[PartId::kWaveguideInputA].i = SignalSlot(VS::kMixerOut);
                 p[PartId::kShaperInput].i = SignalSlot(VS::kWaveguideOut);
                 p[PartId::kFormantInput].i = SignalSlot(VS::kFilter1Out);
                 p[PartId::kTerrainInput].i = SignalSlot(VS::kFormantOut);
                 p[PartId::kAmpInputA].i = SignalSlot(VS::kTerrainOut);
                 p[PartId::kVcaModulation].i = SignalSlot(VS::kRamps);
               },
               [](EngineWord* s, int v) {
                 s[VS::kWaveguideGainA].f = 0.5f;
                 s[VS::kWaveguideDelay].i = 150 + v;
                 s[VS::kWaveguideAllpass].f = 0.3f;
                 s[VS::kWaveguideDamping].f = 0.4f;
                 s[VS::kShaperDrive].f = 0.7f;
                 s[VS::kAmpDrive].f = 2048.0f;
                 s[VS::kFormantMix].f = 0.5f;
                 for (int r = 0; r < 3; ++r) {
                   double w = 2.0 * 3.14159265358979 * (500.0 + 900.0 * r) / kRate;
                   s[VS::kFormantGainA + 6 * r].f = 0.05f;
                   s[VS::kFormantGainA + 6 * r + 2].f = static_cast<float>(2.0 * 0.97 * std::cos(w));
                   s[VS::kFormantGainA + 6 * r + 4].f = static_cast<float>(0.97 * 0.97);
                 }
                 s[VS::kRamps].f = 0.5f;
                 s[VS::kRampSteps].f = 1e-3f;
               }});
  return c;
}

struct Render {
  std::vector<float> Out;
  std::vector<float> Mix;  // the parts' mixes of the voices, block by block
  std::vector<EngineWord> Records;
  std::vector<int> Idle;
  // Each block's part peaks (filter inputs, amplifier output), from 0.
  std::vector<float> Peaks;
};

constexpr int kPeakIds[] = {PartId::kPeakFilter1Input, PartId::kPeakFilter2Input, PartId::kPeakAmpOutput};

Render RenderConfig(const Config& c, const CTLWaves& waves, int lanes, int threads) {
  auto engine = std::make_unique<CEngine>();
  CEngine& e = *engine;
  e.Initialize();
  e.SetLaneWidth(lanes);
  e.SetRenderThreads(threads);
  e.UseSpectrumWaves(&waves);
  CEngineData& d = e.Data;
  d.VoiceCount = c.Voices;
  for (int p = 0; p < kEngineParts; ++p) {
    d.PartMap[p] = p;
    PlainPart(d.PartRecord[p], waves);
    c.Part(d.PartRecord[p]);
  }
  for (int v = 0; v < c.Voices; ++v) {
    d.VoicePart[v] = v % c.Parts;
    d.VoiceIdle[v] = 0;
    PlainVoice(d.VoiceSignalRecord[v], waves, v);
    c.Voice(d.VoiceSignalRecord[v], v);
  }
  if (c.Engine) c.Engine(e, c.Voices);
  Render r;
  float out[2 * kFramesPerBlock];
  for (int block = 0; block < kBlocks; ++block) {
    if (c.Between) c.Between(d, block);
    // New steps now and then, as the control tick gives them.
    for (int v = 0; v < c.Voices; ++v) {
      EngineWord* s = d.VoiceSignalRecord[v];
      s[VS::kAmpLevel + 1].f = static_cast<float>((block + v) % 4 - 1) * 2e-5f;
      s[VS::kAmpPan + 1].f = static_cast<float>(block % 3 - 1) * 1e-4f;
      s[VS::kFilter1Coef + 1].f = static_cast<float>(block % 2) * 1e-7f;
      s[VS::kOsc1Increment + 1].i = (block % 5) - 2;
      // Every other voice glides to a new terrain every third block.
      if (v % 2 == 0 || block % 3 == 0) e.TerrainFilters[v]->SetTerrain(1.0f / 44100.0f, 3, 7, 0.8f, 0.95f, 0.4f);
    }
    for (int p = 0; p < c.Parts; ++p)
      for (int id : kPeakIds) d.PartRecord[p][id].f = 0.0f;
    e.RenderBlock(out);
    for (int p = 0; p < c.Parts; ++p)
      for (int id : kPeakIds) r.Peaks.push_back(d.PartRecord[p][id].f);
    r.Out.insert(r.Out.end(), out, out + 2 * kFramesPerBlock);
    for (int p = 0; p < c.Parts; ++p) r.Mix.insert(r.Mix.end(), e.PartMix[p], e.PartMix[p] + 2 * kFramesPerBlock);
  }
  for (int v = 0; v < c.Voices; ++v) {
    r.Records.insert(r.Records.end(), d.VoiceSignalRecord[v], d.VoiceSignalRecord[v] + kVoiceSignalWords);
    r.Idle.push_back(d.VoiceIdle[v]);
  }
  return r;
}

// A 64-bit FNV-1a digest of every bit of a render.
uint64_t Digest(const Render& r) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  add(r.Out.data(), r.Out.size() * sizeof(float));
  add(r.Mix.data(), r.Mix.size() * sizeof(float));
  // Table handles depend on what the process registered before: they are
  // left out.
  std::vector<EngineWord> records = r.Records;
  for (size_t v = 0; v < records.size(); v += kVoiceSignalWords) {
    for (int k = 0; k < 3; ++k) records[v + VS::kOsc1Table + k].u = 0;
    for (int layer = 0; layer < 6; ++layer)
      for (int t = 0; t < 4; ++t)
        records[v + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords + VS::kLayerTableAHigh + t].u = 0;
  }
  add(records.data(), records.size() * sizeof(EngineWord));
  add(r.Idle.data(), r.Idle.size() * sizeof(int));
  return h;
}

// The digests of the reference renders. The one-voice loop and the lane
// loop run the same module code, so comparing them alone would miss a fault
// in a module: these fixed digests (taken from the one-voice loop before the
// modules were shared) catch any change of the reference's bits.
// A change that is meant to alter the sound updates them (the failure message
// prints the new value).
const std::map<std::string, uint64_t> kReferenceDigests = {
    {"plain chain, 1/1", 0x6c8df5e55252dd9dull},
    {"plain chain, 2/1", 0x3b6e1aa21ec276deull},
    {"plain chain, 3/1", 0x370174a5e480ba46ull},
    {"plain chain, 5/1", 0x7466f7e1744cb06cull},
    {"plain chain, 8/1", 0x3a5a616d8e69b47ull},
    {"plain chain, 13/1", 0x93b8bfd6a8b31d98ull},
    {"plain chain, 128/1", 0x2183e191126c2827ull},
    {"plain chain over 16 parts, 128/16", 0x72535d3b60380095ull},
    {"plain chain over 3 parts, 20/3", 0xb185a0acd79729e8ull},
    {"plain chain, hard sync into the dither word, 8/1", 0x812dbf383e497363ull},
    {"sources like the default program, 16/2", 0x8e868fe296373e40ull},
    {"sources, 128 voices, 128/4", 0x1c2aa1d0360850fbull},
    {"sources into a filter with feedback, type 0, 16/2", 0xbea9e6b7706aaae8ull},
    {"sources into a filter with feedback, type 6, 16/2", 0xba388cd326b7bed2ull},
    {"sources into a filter with feedback, type 4, 16/2", 0x65f0257b1515a37ull},
    {"sources into a filter with feedback, hard sync into Osc2's phase and a filter state, 16/2",
     0x84e342bc72277b69ull},
    {"sources into a filter with feedback, stage 2 from the mixer, crossfade input B the dither word, 16/2",
     0x775e86b8364b7b49ull},
    {"sources into a filter with feedback, type 4, stage 2 from the dither, adds the mixer, input B the mixer, 16/2",
     0x95fd69676c468725ull},
    {"sources into a filter with feedback, the filter's output into the mixer, 16/2", 0x85735b444c875bc0ull},
    {"sources into a filter with feedback, hard sync into the filter's output, which stage 2 adds, 16/2",
     0x41fc99470675c2acull},
    {"sources into a filter with feedback, Osc2 and Osc3 modulated by Osc1, 16/2", 0x419aca9cdf237379ull},
    {"sources into a filter with feedback, Osc2 modulated by Osc3, Osc3 by Osc1, 16/2", 0xe243f0844c2f0d61ull},
    {"sources into a filter with feedback, Osc2 and Osc3 each modulated by itself, 16/2", 0xf7003245ddd7a30full},
    {"sources into a filter with feedback, Osc2 and Osc3 modulating each other, 16/2", 0x1eeaddb5a3872d07ull},
    {"sources into a filter with feedback, the ring modulator reading Osc3's phase, 16/2", 0xa50b29e0c27c8a8ull},
    {"sources into a filter with feedback, Osc3 modulated by the ring modulator, 16/2", 0x22b71eb8a324363aull},
    {"sources into a filter with feedback, hard sync into the ring modulator's output, 16/2", 0xa6cbbe919d20317bull},
    {"sources and the spectrum oscillator into a filter with feedback, 16/2", 0xc3ed57eff1f26a9dull},
    {"sources and the spectrum oscillator into a filter with feedback, the filter's output into the mixer, 16/2",
     0xd66a8bda2876977aull},
    {"sources and the spectrum oscillator into a filter with feedback, Osc2 and Osc3 modulating each other, 16/2",
     0xf22adbe923151b72ull},
    {"sources into a parallel formant filter, no Filter 1, 16/2", 0xebc7bc6ec63c594ull},
    {"sources into a parallel formant filter, no Filter 1, its output into the mixer, 16/2", 0x65043c6f608c8c15ull},
    {"sources into a parallel formant filter, no Filter 1, Osc2 and Osc3 modulating each other, 16/2",
     0x5af594eb3e72f364ull},
    {"sources into a serial formant filter, no Filter 1, 16/2", 0x25458b75ffcdf46full},
    {"sources into a parallel formant filter, no Filter 1, still ramps, 16/2", 0xec10da59db0ce0fbull},
    {"sources into a serial formant filter, no Filter 1, still ramps, 16/2", 0xb6bc5f37207c6c7ull},
    {"sources into the waveguide, no Filter 1, 16/2", 0xc5c42e567a6ccb6cull},
    {"sources into the waveguide, no Filter 1, Osc2 and Osc3 modulating each other, 16/2", 0x90fdd9c63c9e0bf6ull},
    {"sources into the waveguide, no Filter 1, Osc2 modulated by Osc3, the amplifier's input A Osc3's output, 16/2",
     0xc17b1df2bb3bcbf1ull},
    {"pulse oscillators and hard sync, 9/1", 0x744bf1b6525a0064ull},
    {"one-pole filter with feedback, 8/1", 0x2195557f25dde49cull},
    {"two filters, stage 2 input and added signal, 12/2", 0x8c08fc1682cd29e2ull},
    {"amplifier extras: overdrive, bit reduction, direct outputs, crossfade, 10/2", 0xbb5ff1750f5dc0afull},
    {"decimation step 2, 11/2", 0x759098a085fcab18ull},
    {"decimation step 4, 11/2", 0x5b2876a5062841f1ull},
    {"voices that differ from their group, 24/2", 0xc1cbee08a6d19053ull},
    {"waveguide into a parallel formant filter, 13/2", 0xb8151239724ceac3ull},
    {"waveguide into a serial formant filter, 13/2", 0x1da85e9f8ca38d93ull},
    {"sample oscillators, block and sinc resamplers, 10/2", 0x632d9261ed41b050ull},
    {"spectrum oscillator, 14/2", 0xfaeb6f6a8db48620ull},
    {"spectrum layers whose tables lie apart in one lane, 16/1", 0x73cfb0e34c50d14aull},
    {"spectrum layers in the interleaved sets and beside them, 16/1", 0xcb8b72036f00eefbull},
    {"spectrum sets rebuilt while the voices sound, 14/2", 0x4eefebdb8371981dull},
    {"spectrum oscillator with silent layers read before and after it, decimation step 4, 12/2",
     0x66662bafe6bed1cull},
    {"a voice that turns non-finite, 8/1", 0x1e79132ba1349b28ull},
    {"unison, 6/1", 0x39cb403898f78812ull},
    {"unison with pulse mode and hard sync, 11/2", 0x540a2ea0cb487dbaull},
    {"crackle, shaper, terrain, ramps read, decimation step 2, 14/2", 0x41b5312b8440779cull},
    {"terrain, shaper, waveguide, formant, crackle, spectrum, 6/2", 0xc30b047dbfb64093ull},
};

// Index of the first word whose bits differ, or -1.
template <class T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return static_cast<long>(i);
  return -1;
}

TEST(RenderIdentity, LanesAndThreadsGiveTheReferenceBits) {
  auto waves = std::make_unique<CTLWaves>();
  BuildSpectra(*waves);
  struct Variant {
    int Lanes, Threads;
    // false: the AVX2 build of the 8-lane loop, the SSE2 builds of the
    // 4-lane and the one-voice loop
    bool Registers32 = true;
  };
  // Where the processor runs the loops' AVX-512VL builds (the reference
  // render too), the AVX2 and SSE2 builds are checked against them.
  std::vector<Variant> variants = {{0, 8}, {4, 1}, {4, 2}, {8, 1}, {8, 8}};
  if (VoiceLanes::RunsLanes8Registers32()) {
    variants.push_back({8, 2, false});
    variants.push_back({4, 2, false});
    variants.push_back({0, 2, false});
  }
  for (const Config& c : Configs(*waves)) {
    SCOPED_TRACE(c.Name + ", " + std::to_string(c.Voices) + " voices over " + std::to_string(c.Parts) + " parts");
    const Render reference = RenderConfig(c, *waves, 0, 1);
    const std::string key = c.Name + ", " + std::to_string(c.Voices) + "/" + std::to_string(c.Parts);
    const auto digest = kReferenceDigests.find(key);
    EXPECT_TRUE(digest != kReferenceDigests.end() && digest->second == Digest(reference))
        << "reference digest: {\"" << key << "\", 0x" << std::hex << Digest(reference) << "ull},";
    // The configuration sounds: a silent render would prove nothing.
    float peak = 0.0f;
    for (float x : reference.Mix) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 1e-4f);
    for (const Variant& variant : variants) {
      SCOPED_TRACE("lanes " + std::to_string(variant.Lanes) + ", threads " + std::to_string(variant.Threads) +
                   (variant.Registers32 ? "" : ", AVX2 or SSE2 build"));
      VoiceLanes::UseLanes8Registers32(variant.Registers32);
      const Render r = RenderConfig(c, *waves, variant.Lanes, variant.Threads);
      VoiceLanes::UseLanes8Registers32(true);
      long out = FirstDifference(r.Out, reference.Out);
      EXPECT_EQ(out, -1) << "output frame " << out / 2 << ": " << (out >= 0 ? r.Out[out] : 0.0f) << " instead of "
                         << (out >= 0 ? reference.Out[out] : 0.0f);
      long mix = FirstDifference(r.Mix, reference.Mix);
      EXPECT_EQ(mix, -1) << "part mix word " << mix << ": " << (mix >= 0 ? r.Mix[mix] : 0.0f) << " instead of "
                         << (mix >= 0 ? reference.Mix[mix] : 0.0f);
      long word = FirstDifference(r.Records, reference.Records);
      EXPECT_EQ(word, -1) << "voice " << word / kVoiceSignalWords << " word " << word % kVoiceSignalWords;
      EXPECT_EQ(r.Idle, reference.Idle);
      long peak = FirstDifference(r.Peaks, reference.Peaks);
      EXPECT_EQ(peak, -1) << "block " << peak / 3 / c.Parts << " part peak " << peak % 3 << ": "
                          << (peak >= 0 ? r.Peaks[peak] : 0.0f) << " instead of "
                          << (peak >= 0 ? reference.Peaks[peak] : 0.0f);
    }
  }
}

// A part keeps its lane group's switches and routing from block to block
// while its settings stand still: every change below alters them between two
// blocks, and the lanes must follow at the very next block, as the one-voice
// loop (which keeps nothing) does.
TEST(RenderIdentity, LanesFollowSettingsChangedBetweenBlocks) {
  auto waves = std::make_unique<CTLWaves>();
  using Edit = std::function<void(EngineWord* part)>;
  struct Change {
    std::string Name;
    PartEdit Part;
    VoiceEdit Voice;
    Edit At;  // applied to every part before block kBlocks / 2
  };
  auto none = [](EngineWord*) {};
  auto noVoice = [](EngineWord*, int) {};
  const Change changes[] = {
      {"Filter 2 switched in after Filter 1", none, noVoice,
       [](EngineWord* p) {
         On(p, kModuleFilter2);
         p[PartId::kAmpInputA].i = SignalSlot(VS::kFilter2Out);
       }},
      {"Filter 1 turns one-pole", none, noVoice, [](EngineWord* p) { p[PartId::kFilter1Type].i = 6; }},
      {"mixer input 2 rerouted", RichPart, RichVoice,
       [](EngineWord* p) { p[PartId::kMixerInput1 + 1].i = SignalSlot(VS::kOsc3Out); }},
      {"the amplifier reads the mixer", none, noVoice,
       [](EngineWord* p) { p[PartId::kAmpInputA].i = SignalSlot(VS::kMixerOut); }},
      {"decimation step 1 to 2", none, noVoice, [](EngineWord* p) { p[PartId::kDecimationStep].i = 2; }},
      {"Osc 2 switched off", RichPart, RichVoice, [](EngineWord* p) { p[PartId::kModuleMask].u |= kModuleOsc2; }},
      {"the shaper's curve handle removed", 
       [](EngineWord* p) {
         On(p, kModuleShaper);
         p[PartId::kShaperInput].i = SignalSlot(VS::kMixerOut);
         p[PartId::kFilter1Input].i = SignalSlot(VS::kShaperOut);
       },
       [](EngineWord* s, int) { s[VS::kShaperDrive].f = 0.7f; },
       [](EngineWord* p) { p[PartId::kShaperCurve].u = 0; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.Name);
    Config c{change.Name, 16, 2, change.Part, change.Voice};
    c.Between = [&change](CEngineData& d, int block) {
      if (block == kBlocks / 2)
        for (int p = 0; p < kEngineParts; ++p) change.At(d.PartRecord[p]);
    };
    const Render reference = RenderConfig(c, *waves, 0, 1);
    for (int lanes : {4, 8}) {
      SCOPED_TRACE("lanes " + std::to_string(lanes));
      const Render r = RenderConfig(c, *waves, lanes, 1);
      long mix = FirstDifference(r.Mix, reference.Mix);
      EXPECT_EQ(mix, -1) << "part mix word " << mix << " (block " << mix / (4 * kFramesPerBlock) << ")";
      long word = FirstDifference(r.Records, reference.Records);
      EXPECT_EQ(word, -1) << "voice " << word / kVoiceSignalWords << " word " << word % kVoiceSignalWords;
    }
  }
  // The voices' own switches: mixer input 2 (or 5), silent so far, sounds
  // in every voice, by its gain or by a step that fades it in from 0 (a
  // group still mixing without it would miss it).
  for (int word : {VS::kMixerGain1 + 2, VS::kMixerGain1 + 3, VS::kMixerGain1 + 9}) {
    SCOPED_TRACE("mixer word " + std::to_string(word));
    Config c{"a silent mixer input sounds", 16, 2, RichPart, [word](EngineWord* s, int v) {
               RichVoice(s, v);
               const int input = (word - VS::kMixerGain1) / 2 * 2 + VS::kMixerGain1;
               s[input].f = 0.0f;
               s[input + 1].f = 0.0f;
             }};
    c.Between = [word](CEngineData& d, int block) {
      if (block == kBlocks / 2)
        for (int v = 0; v < 16; ++v) d.VoiceSignalRecord[v][word].f = word % 2 == 1 ? 0.2f : 1e-3f;
    };
    const Render reference = RenderConfig(c, *waves, 0, 1);
    for (int lanes : {4, 8}) {
      const Render r = RenderConfig(c, *waves, lanes, 1);
      EXPECT_EQ(FirstDifference(r.Mix, reference.Mix), -1) << "lanes " << lanes;
      EXPECT_EQ(FirstDifference(r.Records, reference.Records), -1) << "lanes " << lanes;
    }
  }
}

TEST(RenderIdentity, LaneWidthFallsBackToWhatTheProcessorRuns) {
  auto engine = std::make_unique<CEngine>();
  engine->SetLaneWidth(0);
  EXPECT_EQ(engine->GetLaneWidth(), 0);
  engine->SetLaneWidth(4);
  EXPECT_EQ(engine->GetLaneWidth(), 4);
  engine->SetLaneWidth(16);
  EXPECT_EQ(engine->GetLaneWidth(), __builtin_cpu_supports("avx2") ? 8 : 4);
}

}  // namespace
