// Values derived from a part's parameters (module mask, sample-rate
// subdivision, effect filters), the updates of a part's running voices after a
// change of mode, the synth page that follows the part's SynthType and the
// editor hook after a change of a part parameter.
//
// Threads: the voice updates and derived values are written while the audio
// side runs, one aligned 32-bit word at a time (see engine_data.h).
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "params/pi_base.h"
#include "params/part_parameters.h"
#include "platform/global_data.h"
#include "platform/shared_word.h"
#include "programs/program.h"

namespace {

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

namespace P = PartParam;

// The selectors whose source keeps a module running (the second stages of the
// filters route nothing).
constexpr int32_t kRoutingSelectors[] = {
    P::kTerrainInput,  P::kOsc2FmInput,         P::kOsc3FmInput,         P::kRingInputA,       P::kRingInputB,
    P::kMixerInputSource1, P::kMixerInputSource1 + 1, P::kMixerInputSource1 + 2, P::kMixerInputSource1 + 3,
    P::kMixerInputSource1 + 4, P::kVcaInput,    P::kShaperInput,         P::kVcaModulation,    P::kFilter1Input,
    P::kWaveguideInputA, P::kWaveguideInputB,   P::kAmpInputA,           P::kFormantInput,     P::kFilter2Input,
    P::kAmpInputB,     P::kDirectLeft,          P::kDirectRight};
constexpr int32_t kLfoRandomWave = 6;
constexpr float kOverdriveOff = 0.7f;  // amp overdrive target at 0 (no overdrive)
constexpr uint32_t kDistortionBit = 1u << 28;
constexpr uint32_t kDelayBit = 1u << 29;
constexpr uint32_t kModEffectBit = 1u << 30;

constexpr int32_t kDelayFilterWords = 35;       // PartEffectState 35, 36
constexpr int32_t kDistortionFilterWords = 40;  // PartEffectState 40-43
// The effect filters are laid out for 44100 Hz whatever the rate.
constexpr double kEffectFilterRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

constexpr float kSilentState = 1e-7f;
constexpr float kReleasedLevel = 1e-11f;
constexpr int32_t kEnvelopeRelease = 3;
constexpr int32_t kLfoCycleStart = 1 << 24;

// Editor pages of the synth types: type 0 page 2, type t (1-6) page t + 4.
// The pages between and after them (modulation 3, sequencer 4, song 11,
// settings 12) are no synth pages: the editor stays on them.
constexpr int32_t kFirstSynthPage = 2;
constexpr int32_t kFirstTypePage = 5;
constexpr int32_t kLastTypePage = 10;

bool IsSynthPage(int32_t page) {
  return page == kFirstSynthPage || (page >= kFirstTypePage && page <= kLastTypePage);
}

// Module bits cleared by a selector reading SignalSlot `slot`.
uint32_t ModulesReadBy(int32_t slot, bool mixerAuxUsed) {
  switch (slot) {
    case 612: case 1404: case 1408: return kModuleOsc1;
    case 616: case 1412: case 1416: return kModuleOsc2;
    case 620: case 1420: case 1424: return kModuleOsc3;
    case 624: case 628: return kModuleNoise;
    case 632: return kModuleRing;
    case 636: case 796: return kModuleMixer | (mixerAuxUsed ? kModuleMixerAux : 0u);
    case 640: return kModuleMixer;
    case 644: return kModuleMixer | kModuleMixerAux;
    case 648: return kModuleShaper;
    case 660: return kModuleFilter1;
    case 664: return kModuleFilter2;
    case 668: return kModuleFormant;
    case 672: case 676: return kModuleWaveguide;
    case 704: return kModuleCrackle;
    case 804: case 1372: case 1376: return kModuleSpectrum;
    case 1268: return kModuleTerrain;
    default: return 0u;
  }
}

// The pair (c + 1, c) of the one-pole low-pass at f Hz.
double OnePoleCoefficient(double f) {
  const double k = 2.0 - std::cos(f * kTwoPi / kEffectFilterRate);
  return std::sqrt(k * k - 1.0) - k;
}

}  // namespace

void CPIBase::UpdateModuleMask(int32_t part) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts) return;
  EngineWord* record = PartData(part).PartRecord[part];
  const bool mixerAuxUsed = record[P::kMixerInputSource1 + 3].i != 0 || record[P::kMixerInputSource1 + 4].i != 0;
  uint32_t mask = 0xFFFFFFFFu;
  for (int32_t id : kRoutingSelectors) mask &= ~ModulesReadBy(record[id].i, mixerAuxUsed);
  for (int32_t lfo = 0; lfo < P::kLfos; ++lfo)
    if (record[P::Lfo(lfo, P::kLfoWave)].i == kLfoRandomWave) mask &= ~static_cast<uint32_t>(kModuleNoise);
  if (PartData(part).PartTargetRecord[part][P::kAmpOverdrive] > kOverdriveOff)
    mask &= ~static_cast<uint32_t>(kModuleOverdrive);
  if (record[P::kDistortionOn].i != 0) mask &= ~kDistortionBit;
  if (record[P::kModFxOn].i != 0) mask &= ~kModEffectBit;
  if (record[P::kDelayOn].i != 0) mask &= ~kDelayBit;
  record[PartId::kModuleMask].u = mask;
}

// Tune offset (1/16 = one octave) and cutoff offset of the subdivision mode m
// (the part renders every 2^m-th sample) at the instance's sample rate:
//   273 = (log2(44100 / rate) + m) / 16, 274 = 273 for m = 0, 1.6 x 273 else.
// The rule gives every rate, not just 22050, 32000, 44100, 48000, 88200 and
// 96000, so a part never keeps another rate's offset. Modes other than 0-2 or a
// rate that is not positive write nothing.
void CPIBase::UpdateDecimation(int32_t part) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts) return;
  EngineWord* record = PartData(part).PartRecord[part];
  const int32_t m = record[PartId::kDecimationShift].i;
  const double rate = SampleRate;
  if (m < 0 || m > 2 || !(rate > 0.0)) return;
  const double tune = (std::log2(44100.0 / rate) + m) / 16.0;
  record[PartId::kTuneOffset].f = static_cast<float>(tune);
  record[PartId::kTuneOffset + 1].f = static_cast<float>(m == 0 ? tune : 1.6 * tune);
  const int32_t framesPerTick = kFramesPerBlock;
  record[PartId::kRampStepFactor].f = static_cast<float>((1 << m) / static_cast<double>(framesPerTick));
}

void CPIBase::UpdateDelayCutoff(int32_t part) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts) return;
  const double f = PartData(part).PartRecord[part][P::kDelayCutoff].f;
  float* state = PartData(part).PartEffectState[part] + kDelayFilterWords;
  if (f > 22000.0) {
    state[0] = 1.0f;
    state[1] = 0.0f;
    return;
  }
  const double c = OnePoleCoefficient(f);
  state[0] = static_cast<float>(c + 1.0);
  state[1] = static_cast<float>(c);
}

void CPIBase::UpdateOverdriveCutoff(int32_t part) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts) return;
  const double f = PartData(part).PartRecord[part][P::kDistortionCutoff].f;
  float* state = PartData(part).PartEffectState[part] + kDistortionFilterWords;
  const double c = OnePoleCoefficient(f);
  const double d = 1.0 - f * 2.0 / kEffectFilterRate;
  state[0] = static_cast<float>(c + 1.0);
  state[1] = static_cast<float>(c);
  state[2] = static_cast<float>(2.0 - d);
  state[3] = static_cast<float>(d);
}

namespace {

// Calls `reset` with the signal and control records of every voice the part
// owns.
template <class Reset>
void ForEachVoiceOfPart(CEngineData& data, int32_t part, Reset reset) {
  for (int32_t v = 0; v < kEngineVoices; ++v)
    if (data.VoicePart[v] == part) reset(data.VoiceSignalRecord[v], data.VoiceControlRecord[v]);
}

// Envelope k of a voice goes to its release from the released level.
void ReleaseEnvelope(EngineWord* control, int32_t k) {
  EngineWord* eg = control + VC::kEgStage + VC::kEgWordsStride * k;
  eg[0].i = kEnvelopeRelease;
  eg[1].f = kReleasedLevel;
}

// Signal words first to last (inclusive) back to silence.
void SilenceWords(EngineWord* signal, int32_t first, int32_t last) {
  for (int32_t w = first; w <= last; ++w) signal[w].f = kSilentState;
}

}  // namespace

void CPIBase::ResetPartLFO(int32_t part, int32_t id, int32_t mode) {
  if (Engine == nullptr || mode != 0) return;
  const int32_t k = (id - PartId::kLfo1Sync) / PartId::kLfoStride;
  if (k < 0 || k > 3) return;
  if (IsPreparedLoad(part)) {
    PendingVoiceUpdates[part] |= kPendingLfo << k;
    return;
  }
  // Every voice of the part restarts its cycle, so they all run in phase.
  ForEachVoiceOfPart(Engine->Data, part,
                     [&](EngineWord*, EngineWord* control) { control[VC::kLfoPhase + k].i = kLfoCycleStart; });
}

void CPIBase::ReleasePartEnvelope(int32_t part, int32_t id) {
  if (Engine == nullptr) return;
  const int32_t k = (id - PartId::kEnv1Trigger) / PartId::kEgStride;
  if (k < 0 || k > 3) return;
  if (IsPreparedLoad(part)) {
    PendingVoiceUpdates[part] |= kPendingEnvelope << k;
    return;
  }
  ForEachVoiceOfPart(Engine->Data, part, [&](EngineWord*, EngineWord* control) { ReleaseEnvelope(control, k); });
}

void CPIBase::ResetPartFilter1(int32_t part) {
  if (Engine == nullptr) return;
  if (IsPreparedLoad(part)) {
    PendingVoiceUpdates[part] |= kPendingFilter1;
    return;
  }
  ForEachVoiceOfPart(Engine->Data, part, [](EngineWord* signal, EngineWord* control) {
    SilenceWords(signal, VS::kFilter1State, VS::kFilter2State - 1);
    signal[VS::kShaperDcState].f = kSilentState;
    signal[VS::kFilter1Out].f = kSilentState;
    control[VC::kFilter1Jump].i = 1;
    control[VC::kFilter2Jump].i = 1;
  });
}

void CPIBase::ResetPartFilter2(int32_t part) {
  if (Engine == nullptr) return;
  if (IsPreparedLoad(part)) {
    PendingVoiceUpdates[part] |= kPendingFilter2;
    return;
  }
  ForEachVoiceOfPart(Engine->Data, part, [](EngineWord* signal, EngineWord* control) {
    SilenceWords(signal, VS::kFilter2State, VS::kFormantState - 1);
    signal[VS::kShaperDcState].f = kSilentState;
    signal[VS::kFilter2Out].f = kSilentState;
    control[VC::kFilter2Jump].i = 1;
  });
}

void CPIBase::ResetPartFormant(int32_t part) {
  if (Engine == nullptr) return;
  if (IsPreparedLoad(part)) {
    PendingVoiceUpdates[part] |= kPendingFormant;
    return;
  }
  ForEachVoiceOfPart(Engine->Data, part, [](EngineWord* signal, EngineWord* control) {
    SilenceWords(signal, VS::kFormantState, 143);
    signal[145].f = kSilentState;
    control[VC::kFormantJump].i = 1;
  });
}

void CPIBase::SilencePart(int32_t part) {
  if (Engine == nullptr || part < 0 || part >= kEngineParts) return;
  ForEachVoiceOfPart(Engine->Data, part, [](EngineWord* signal, EngineWord* control) {
    SilenceWords(signal, VS::kFilter1State, 143);
    signal[145].f = kSilentState;
    signal[VS::kShaperDcState].f = kSilentState;
    signal[VS::kFilter1Out].f = kSilentState;
    signal[VS::kFilter2Out].f = kSilentState;
    control[VC::kFilter1Jump].i = 2;
    control[VC::kFilter2Jump].i = 2;
    control[VC::kFormantJump].i = 1;
    for (int32_t k = 0; k < 4; ++k) ReleaseEnvelope(control, k);
    for (int32_t w = VC::kEgOut; w < VC::kEgOut + 8; ++w) control[w].f = kReleasedLevel;
    for (int32_t w = VC::kMulCellFirst; w <= 221; ++w) control[w].f = kSilentState;
  });
}

void CPIBase::SetPartSynthType(int32_t part, int32_t type) {
  if (part < 0 || part >= kEngineParts) return;
  if (type < 0 || type > 6) type = 0;
  StoreShared(SynthType[part], type);  // the editor reads it on its own thread
  auto gui = GuiHead.Acquire();
  if (!gui) return;
  const int32_t page = gui->GetPage();
  if (IsSynthPage(page)) gui->SetPage(type == 0 ? kFirstSynthPage : type + 4);
}

int32_t CPIBase::GetPartSynthType(int32_t part) const {
  return part >= 0 && part < kEngineParts ? LoadShared(SynthType[part]) : 0;
}

// On a synth page (2, 5-10) the editor shows the current part's synth type:
// the type pages fall back to page 2, and a part whose type is not 0 shows
// its type's page (type + 4). Other pages stay; every call repaints.
void CPIBase::RefreshSynthPage() {
  auto gui = GuiHead.Acquire();
  if (!gui) return;
  int32_t page = gui->GetPage();
  if (IsSynthPage(page)) {
    page = kFirstSynthPage;
    const int32_t part = Program != nullptr ? Program->GetCurrentPart() : 0;
    const int32_t type = GetPartSynthType(part);
    if (type != 0) page = type + 4;
  }
  gui->SetPage(page);
  gui->PaintAll();
}

void CPIBase::OnEditorValueChanged(bool skip, int32_t id, float v) {
  if (skip || Program == nullptr) return;
  const int32_t part = Program->GetCurrentPart();
  ProgramRecord* record = Program->GetCurrentProgram();
  if (record == nullptr || part < 0 || part >= kEngineParts) return;
  float* program = record->Values;

  // The spectrum settings, and the oscillator mode too, rebuild the spectra.
  switch (id) {
    case P::kSpectrumFix: case P::kSpectrumPartial: case P::kSpectrumRaster: case P::kSpectrumWaveA:
    case P::kSpectrumMode: case P::kSpectrumPhase: case P::kSpectrumWaveB:
      if (Engine != nullptr) RebuildSpectra(program, part);
      break;
    default:
      break;
  }

  const float w = v * 128.0f;
  if (id == P::kOsc1Wave || id == P::kOsc2Wave || id == P::kOsc3Wave) {
    const int32_t osc = id == P::kOsc1Wave ? 0 : (id == P::kOsc2Wave ? 1 : 2);
    if (w > 64.0f) {
      if (auto gui = GuiHead.Acquire()) gui->OpenDialog(100, 200, 9, osc);
    } else if (w > 63.0f) {
      // The custom wave: its editor opens and the wave is built from its points.
      static constexpr int32_t kDialogY[3] = {120, 200, 280};
      if (auto gui = GuiHead.Acquire()) gui->OpenDialog(100, kDialogY[osc], 2 + osc, 0);
      Waves->BuildCustomWave(program + P::CustomWave(osc), part, id);
      SelectedWaveKind[part][osc] = 64 + 1;
    }
  } else if (id == P::kShaperCurve && w < 0.5f) {
    if (auto gui = GuiHead.Acquire()) gui->OpenDialog(300, 200, 5, 0);
  }
}
