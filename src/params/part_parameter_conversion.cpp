// CPIBase::SetPartParameter: a part parameter's normalised value becomes its
// stored value in the part's program and its engine value in the part's
// PartTargetRecord (smoothed by the control tick) or PartRecord (used at once).
//
// Threads: called from the user-interface side (editor, program loads) and the
// audio side (MIDI controllers, the refresh of 8D-controlled values) without
// locks. Every engine write is one aligned 32-bit store; the render tolerates
// a value changing between blocks. Only wave, spectrum, shape and multisample
// changes are expensive, and values re-sent from the audio side with an
// unchanged value never rebuild them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_signal_record.h"
#include "params/parameter_catalogue.h"
#include "params/pi_base.h"
#include "platform/fpu.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

namespace P = PartParam;
using C = PartConversion;

constexpr double kMaxAssignmentAmount = 63.0;
constexpr int32_t kCustomWaveKind = 64;
constexpr int32_t kSampleWaveKind = 65;

// Pitch unit: 1.0 = 16 octaves, so one semitone is 1/192.
constexpr double kSemitone = 0.00520833;
constexpr double kCoarseTuneBase = 0.6470572352409363;
constexpr double kEngineEpsilon = 1e-7;

// A word that nothing reads: the "off" target of the pulse and sync switches.
constexpr int32_t kUnusedSignalSlot = SignalSlot(357);


// SignalSlot of each routing value 0-47; -1 = the value leaves the selector
// unchanged (22-29).
constexpr int32_t kRoutingSlots[48] = {
    0,    612,  616,  620,  628,  624,  632,  636,  648,  660,  672,  704,  668,  664,  640,  644,
    804,  796,  1268, 1272, 1372, 1376, -1,   -1,   -1,   -1,   -1,   -1,   -1,   -1,   1276, 1280,
    1284, 1288, 1292, 1296, 1300, 1304, 1308, 1312, 1316, 1320, 1404, 1408, 1412, 1416, 1420, 1424,
};

// Sets the floating-point mode of the conversion for the call and puts the
// caller's mode back, so results never depend on who calls.
class CFpuScope {
 public:
  CFpuScope() : Previous(FpuEnterRenderMode()) {}
  ~CFpuScope() { FpuRestore(Previous); }
  CFpuScope(const CFpuScope&) = delete;
  CFpuScope& operator=(const CFpuScope&) = delete;

 private:
  uint32_t Previous;
};

// A stored value of a sound parameter: limited to [0, maximum] (the upper
// limit only when the registry gives a maximum above 0); values that are not
// finite become 0, so nothing from a damaged file reaches a table lookup
// with a negative or huge index.
float LimitStoredValue(double x, float maximum) {
  if (!std::isfinite(x) || x < 0.0) return 0.0f;
  if (maximum > 0.0f && x > maximum) return maximum;
  return static_cast<float>(x);
}

// x rounded, halves down.
int32_t RoundStored(float x) { return TruncToInt(static_cast<double>(x) + 0.4999); }

// On when the stored switch value rounds to a value other than 0.
bool StoredSwitchOn(float stored) { return RoundStored(stored) != 0; }

// 10^(x * 0.04) ms: about 1 ms near x = 0, about 132 s at x = 128; 1e-7 s at
// l = 0.
double ExponentialSeconds(float x, int32_t l) { return l == 0 ? 1e-7 : std::pow(10.0, x * 0.04) * 0.001; }

// Ratio of an oscillator in frequency-ratio mode, 1-17 whatever was stored.
int32_t LimitRatio(double r) { return Clamp(TruncToInt(r), 1, 17); }

double RatioTune(int32_t r, double tune) { return std::log2((r + 1.0) / r) / 16.0 * tune / 100.0 + kEngineEpsilon; }

int32_t OscillatorOfWaveId(int32_t id) { return id == P::kOsc1Wave ? 0 : (id == P::kOsc2Wave ? 1 : 2); }

}  // namespace

float CPIBase::DecibelCurve(float lo, float hi, float x) {
  return static_cast<float>(std::pow(10.0, (lo + (hi - lo) * static_cast<double>(x) / 127.0) * 0.05));
}

float CPIBase::FineTuneCurve(float x) {
  const double d = static_cast<double>(x) - 50.0;
  const double c = d * d * 0.02 / 9600.0;
  return static_cast<float>(x < 50.0f ? kEngineEpsilon - c : c + kEngineEpsilon);
}

float CPIBase::GlideCoefficient(float seconds) const {
  return static_cast<float>(1.0 - std::pow(0.2, TickMilliseconds() / (seconds * 1000.0)));
}

float CPIBase::SpeedCoefficient(float seconds) {
  return static_cast<float>(1.0 - std::pow(0.2, 1.0 / (seconds * 20.0)));
}

void CPIBase::NotifyPartParameter(int32_t part, int32_t id) {
  if (auto gui = GuiHead.Acquire()) gui->OnParameterChanged(part, kParamClassPart, id);
}

void CPIBase::ReapplyPartParameter(float* program, int32_t part, int32_t id, uint8_t immediate) {
  const float range = Registry[id].Range;
  SetPartParameter(program, range != 0.0f ? program[id] / range : 0.0f, part, id, immediate, 0);
}

void CPIBase::SetPartParameter(float* program, float v, int32_t part, int32_t id, uint8_t immediate,
                               uint8_t keep) {
  if (program == nullptr || Engine == nullptr) return;
  if (id < 0 || id >= kPartParameterIds || part < 0 || part >= kEngineParts) return;
  CFpuScope fpu;
  const ParameterInfo& info = Registry[id];
  EngineWord* record = Engine->Data.PartRecord[part];

  if (id >= P::kSoundParameters) {
    // Stored first, so that a rebuild reads the new value. A value that is not
    // finite is stored as 0 (nothing valid is changed by that).
    double value = static_cast<double>(v) * info.Range;
    // An 8D amount lies in -63..63 whichever road sets it.
    if (id >= P::kAssignmentFirst && id < P::kAssignmentEnd &&
        (id - P::kAssignmentFirst) % P::kAssignmentStride == P::kAssignmentAmount)
      value = Clamp(value, -kMaxAssignmentAmount, kMaxAssignmentAmount);
    const float x = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    const bool changed = program[id] != x;
    program[id] = x;
    record[id].f = x;
    if (changed || immediate != 0) RebuildAfterStore(program, part, id, immediate);
    return;
  }

  float x = LimitStoredValue(static_cast<double>(v) * info.Range, info.Maximum);
  program[id] = x;
  if (id < kAutomationSize && ControlledFlags[part][id] != 0)
    x = LimitStoredValue(static_cast<double>(ApplyAssignments(part, id, v)) * info.Range, info.Maximum);
  const int32_t before = record[id].i;
  ConvertSoundParameter(program, part, id, x, RoundStored(x), immediate, keep);
  // A setting of the spectrum builds (fix, partial, raster, partial waves A
  // and B, phase) changed by the host, a controller or the editor: both
  // spectrum sets are built again, so that the change is heard. A program
  // load (immediate) builds them at the last partial point instead, once.
  if (immediate == 0 && IsSpectrumBuildSetting(id) && record[id].i != before) RebuildSpectra(program, part);
}

bool CPIBase::IsSpectrumBuildSetting(int32_t id) {
  return id == P::kSpectrumFix || id == P::kSpectrumPartial || id == P::kSpectrumRaster || id == P::kSpectrumWaveA ||
         id == P::kSpectrumPhase || id == P::kSpectrumWaveB;
}

void CPIBase::RebuildSpectra(const float* program, int32_t part) {
  const EngineWord* record = Engine->Data.PartRecord[part];
  Waves->BuildSpectrumA(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveA].i,
                        record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
  Waves->BuildSpectrumB(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveB].i,
                        record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
}

void CPIBase::RebuildAfterStore(float* program, int32_t part, int32_t id, uint8_t immediate) {
  if (id == P::kAssignmentsEndMarker) {
    // The end of a program's assignments: the flags follow the new records,
    // and every controlled parameter takes its pad position at once (the
    // values sent before this id went out with the previous flags).
    RebuildControlledFlags(part);
    RefreshPartAssignments(part, immediate);
    Waves->UserShapes.BuildUserShape(program + P::kUserShape, part, TruncToInt(program[P::kUserShapeMode]));
    return;
  }
  for (int32_t osc = 0; osc < 3; ++osc) {
    if (id != P::CustomWaveLast(osc)) continue;
    const int32_t waveId = P::kOscWave[osc];
    if (program[waveId] == static_cast<float>(kCustomWaveKind))
      Waves->BuildCustomWave(program + P::CustomWave(osc), part, waveId);
    return;
  }
  const EngineWord* record = Engine->Data.PartRecord[part];
  if (id == P::kPartialsALast)
    Waves->BuildSpectrumA(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveA].i,
                          record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
  else if (id == P::kPartialsBLast)
    Waves->BuildSpectrumB(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveB].i,
                          record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
}

void CPIBase::SetOscillatorWave(const float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate) {
  EngineWord* record = Engine->Data.PartRecord[part];
  const int32_t osc = OscillatorOfWaveId(id);
  // Values re-sent unchanged from the audio side (a learned controller, the
  // 8D refresh) select what is already built: no rebuild, no sample lookup.
  const bool changed = SelectedWaveKind[part][osc] != l + 1;
  SelectedWaveKind[part][osc] = l + 1;
  if (l < kSampleWaveKind) {
    const uint32_t set = Waves->GetTableSet(part, id, l);
    if (set != 0) record[id].u = set;
    if (changed || immediate != 0) {
      // The custom wave is built from the program's own wave values, so it
      // sounds whichever road selected it (a program load builds it once
      // more when its last value arrives).
      if (l == kCustomWaveKind)
        Waves->BuildCustomWave(program + P::CustomWave(osc), part, id);
      else
        Waves->BuildWave(part, l, id);
    }
    return;
  }
  record[id].i = kSampleModeTable;
  if (changed || immediate != 0) {
    const char* path = Program != nullptr ? Program->GetPartSamplePath(part, osc) : "";
    Engine->MultiSamples[part * 3 + osc].LoadIfChanged(path);
  }
}

void CPIBase::SetRouting(float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate) {
  EngineWord* record = Engine->Data.PartRecord[part];
  if (l < 0 || l > 47 || kRoutingSlots[l] < 0) return;  // the selector keeps its source
  const int32_t previous = record[id].i;
  const int32_t slot = kRoutingSlots[l];
  if (!IsValidSignalSlot(slot)) return;
  record[id].i = slot;
  UpdateModuleMask(part);
  if (id != P::kOsc2FmInput && id != P::kOsc3FmInput) return;
  // An FM input follows its FM switch: a source turns FM on, none turns it off.
  // Not while a program loads: the program holds its own switch (set before
  // this id), and the change from whatever the part played before must not
  // turn it over (a semitone value would become a frequency ratio).
  if (part == LoadingPart) return;
  const int32_t fmSwitch = id == P::kOsc2FmInput ? P::kOsc2FmSwitch : P::kOsc3FmSwitch;
  if (previous == 0 && slot != 0)
    SetPartParameter(program, 1.0f, part, fmSwitch, immediate, 0);
  else if (previous != 0 && slot == 0)
    SetPartParameter(program, 0.0f, part, fmSwitch, immediate, 0);
}

void CPIBase::SetEnvelopeValue(float* program, int32_t part, int32_t id, float x, int32_t l) {
  EngineWord* record = Engine->Data.PartRecord[part];
  const int32_t first = P::Eg((id - P::kEgFirst) / P::kEgStride, 0);
  const int32_t attack = first + P::kEgAttack;
  const int32_t decay = first + P::kEgDecay;
  const int32_t release = first + P::kEgRelease;
  const float unit = x / 127.0f;
  switch (id - first) {
    case P::kEgDelay: {
      const double ticks = ExponentialSeconds(x, l) * 1000.0 / TickMilliseconds();
      // Whole ticks, kept as a float: the envelope counts them down from it.
      record[id].f = static_cast<float>(TruncToInt(ticks));
      break;
    }
    case P::kEgAttack:
      record[id].f = unit;
      NotifyPartParameter(part, attack);
      break;
    case P::kEgDecay:
      record[id].f = unit;
      if (program[release] == 0.0f) record[release].f = unit;
      NotifyPartParameter(part, decay);
      NotifyPartParameter(part, attack);
      break;
    case P::kEgSustain:
      record[id].f = static_cast<float>(x / 127.0 + kEngineEpsilon);
      NotifyPartParameter(part, id);
      NotifyPartParameter(part, attack);
      break;
    case P::kEgRelease:
      record[id].f = l == 0 ? record[decay].f : unit;
      NotifyPartParameter(part, release);
      NotifyPartParameter(part, attack);
      break;
    default:
      break;
  }
}

void CPIBase::ConvertSoundParameter(float* program, int32_t part, int32_t id, float xf, int32_t l,
                                    uint8_t immediate, uint8_t keep) {
  CEngineData& data = Engine->Data;
  EngineWord* record = data.PartRecord[part];
  float* targets = data.PartTargetRecord[part];
  const double x = xf;
  const double u = x / 127.0 + kEngineEpsilon;
  const double b = (x - 64.0) / 64.0 + kEngineEpsilon;

  // T: a smoothed target (taken at once when immediate); D: a direct value;
  // S: the rounded value replaces the stored one (not while keep is set, so
  // 8D-controlled integer values keep what the user stored).
  auto target = [&](double value) {
    targets[id] = static_cast<float>(value);
    if (immediate != 0) record[id].f = static_cast<float>(value);
  };
  auto direct = [&](double value) { record[id].f = static_cast<float>(value); };
  auto directInt = [&](int32_t value) { record[id].i = value; };
  // The rounded value of what the person stored: l itself unless the 8D pads
  // moved the engine value (program[id] always holds the unmoved value here).
  const int32_t storedL = RoundStored(program[id]);
  auto storeRounded = [&]() {
    if (keep == 0) program[id] = static_cast<float>(storedL);
  };
  auto dB = [&](float lo, float hi) { return static_cast<double>(DecibelCurve(lo, hi, xf)); };

  switch (GetPartConversion(id)) {
    case C::kStoreOnly:
      break;
    case C::kWaveModulation:
      target((x - 64.0) * 0.015590551181102362 + kEngineEpsilon);
      break;
    case C::kTargetUnit:
      target(u);
      break;
    case C::kTargetBipolar:
      target(b);
      break;
    case C::kFilterDrive:
      target(dB(-10.0f, 30.0f) + kEngineEpsilon);
      break;
    case C::kAmpVolume:
      target(l == 0 ? kEngineEpsilon : dB(-40.0f, 40.0f) * PartVolumeFactor[part] + kEngineEpsilon);
      break;
    case C::kAmpPan:
      target(1.0 - x / 127.0 + kEngineEpsilon);
      break;
    case C::kFormantResonance:
      target((x * x / 127.0 - 12.7) / 127.0 + kEngineEpsilon);
      break;
    case C::kFormantLevel:
      target(dB(-50.0f, 20.0f) + kEngineEpsilon);
      break;
    case C::kModAmount:
      ApplyModAmount(part, id, xf);
      break;
    case C::kPitchBendPosition:
      target(2.0 * Clamp((x - 64.0) * 0.007936508 + kEngineEpsilon, -0.5, 0.5));
      break;
    case C::kSpectrumPair: {
      target(u);
      if (program[P::kSpectrumModAll] == 0.0f) break;
      // ModAll: both spectra follow one control.
      const int32_t other = id == P::kSpectrum2 ? P::kSpectrum1 : P::kSpectrum2;
      if (keep == 0) program[other] = static_cast<float>(storedL);
      targets[other] = static_cast<float>(u);
      if (immediate != 0) record[other].f = static_cast<float>(u);
      NotifyPartParameter(part, other);
      break;
    }
    case C::kWaveguideDetune:
      target(u * u * 0.0625);
      break;
    case C::kAmpOverdrive:
      target(l == 0 ? 0.7 : dB(0.0f, 64.0f) * 0.7 + kEngineEpsilon);
      UpdateModuleMask(part);
      break;
    case C::kSpectrumDetune:
      target(u * u);
      break;
    case C::kModSource:
      SetModSource(part, id, l);
      break;
    case C::kModDestination:
      SetModDestination(part, id, l);
      break;
    case C::kGlide:
      direct(GlideCoefficient(static_cast<float>(ExponentialSeconds(xf, l))));
      break;
    case C::kBendRange:
      direct(l / 192.0);
      break;
    case C::kCoarseTune:
      storeRounded();
      direct((l - 48) * kSemitone + kCoarseTuneBase);
      break;
    case C::kFineTune:
      direct(FineTuneCurve(xf));
      break;
    case C::kFloatSwitch:
      direct(l != 0 ? 1.0 : 0.0);
      storeRounded();
      break;
    case C::kRatioSwitch:
      ReapplyPartParameter(program, part, P::kOsc1Semitone, immediate);
      ReapplyPartParameter(program, part, P::kOsc1Tune, immediate);
      NotifyPartParameter(part, P::kOsc1Semitone);
      NotifyPartParameter(part, P::kOsc1Tune);
      break;
    case C::kFmSwitch: {
      directInt(l != 0 ? 1 : 0);
      const int32_t semitone = id + 1;
      ReapplyPartParameter(program, part, semitone, immediate);
      ReapplyPartParameter(program, part, semitone + 1, immediate);
      NotifyPartParameter(part, semitone);
      NotifyPartParameter(part, semitone + 1);
      break;
    }
    case C::kOscSemitone: {
      storeRounded();
      // The oscillator's ratio switch lies just below its semitone id.
      const int32_t osc = id == P::kOsc1Semitone ? 0 : (id == P::kOsc2Semitone ? 1 : 2);
      const int32_t switchId = id - 1;
      const int32_t ratioId = P::OscRatio(osc);
      if (!StoredSwitchOn(program[switchId])) {
        direct((l - 48) * kSemitone + kEngineEpsilon);
        break;
      }
      const int32_t r = LimitRatio(l / 6 + 1);
      record[ratioId].f = static_cast<float>(r);
      if (keep == 0) program[ratioId] = static_cast<float>(LimitRatio(storedL / 6 + 1));
      direct(std::log2(static_cast<double>(r)) / 16.0 + kEngineEpsilon);
      record[id + 1].f = static_cast<float>(RatioTune(r, program[ratioId + 1]));
      break;
    }
    case C::kOscTune: {
      const int32_t osc = id == P::kOsc1Tune ? 0 : (id == P::kOsc2Tune ? 1 : 2);
      const int32_t switchId = id - 2;
      const int32_t ratioId = P::OscRatio(osc);
      if (!StoredSwitchOn(program[switchId])) {
        direct(FineTuneCurve(xf));
        break;
      }
      const int32_t r = LimitRatio(program[ratioId] == 0.0f ? 1.0 : program[ratioId]);
      program[ratioId] = static_cast<float>(r);
      record[ratioId].f = static_cast<float>(r);
      record[ratioId + 1].f = static_cast<float>(l);
      if (keep == 0) program[ratioId + 1] = static_cast<float>(storedL);
      direct(RatioTune(r, x));
      break;
    }
    case C::kWaveSelector:
      SetOscillatorWave(program, part, id, l, immediate);
      break;
    case C::kPulseSwitch:
      directInt(l != 0 ? SignalSlot(id == P::kOsc1Pulse ? VoiceSignal::kOsc1Out : VoiceSignal::kOsc2Out)
                       : kUnusedSignalSlot);
      storeRounded();
      break;
    case C::kSyncSwitch:
      directInt(l != 0 ? SignalSlot(id == P::kOsc2Sync ? VoiceSignal::kOsc2Phase : VoiceSignal::kOsc3Phase)
                       : kUnusedSignalSlot);
      storeRounded();
      break;
    case C::kCrackle:
      direct(x * x * x * std::ldexp(1.0, -21));
      break;
    case C::kPlainSemitone:
      storeRounded();
      direct((l - 48) * kSemitone + kEngineEpsilon);
      break;
    case C::kShaperCurve: {
      const uint32_t curve = l == 0 ? Waves->UserShapes.GetCurveHandle(part) : gShapes.GetFixedCurveHandle(l);
      if (curve != 0) record[id].u = curve;
      break;
    }
    case C::kEnvelopeDelay:
    case C::kEnvelopeAttack:
    case C::kEnvelopeDecay:
    case C::kEnvelopeSustain:
    case C::kEnvelopeRelease:
      SetEnvelopeValue(program, part, id, xf, l);
      break;
    case C::kEnvelopeTrigger:
      if (l != record[id].i) {
        directInt(l);
        ReleasePartEnvelope(part, id);
      }
      break;
    case C::kLfoWave:
      if (l >= 0 && l <= 6) {
        directInt(l);
        UpdateModuleMask(part);
      }
      storeRounded();
      break;
    case C::kDirectUnit:
      direct(u);
      break;
    case C::kLfoRate: {
      // Tempo modes "MIDI" and "MIDI R" run the LFO once per note length.
      const float sync = program[id + 1];
      if (sync == 1.0f || sync == 4.0f)
        direct(1.0 / FormatSyncNote(static_cast<float>(x * 23.0 / 127.0), nullptr));
      else
        direct(u);
      break;
    }
    case C::kLfoSync:
      if (l != record[id].i) {
        directInt(l);
        ResetPartLFO(part, id, l);
      }
      storeRounded();
      break;
    case C::kFilterType:
      if (l != record[id].i) {
        directInt(l);
        if (id == P::kFilter1Type)
          ResetPartFilter1(part);
        else
          ResetPartFilter2(part);
      }
      storeRounded();
      break;
    case C::kRouting:
      SetRouting(program, part, id, l, immediate);
      break;
    case C::kIntegerStored:
      directInt(l);
      storeRounded();
      break;
    case C::kIntegerDirect:
      directInt(l);
      break;
    case C::kBitReduction:
      // l is at most 15 (the registry's maximum).
      directInt(l > 0 && l < 32 ? static_cast<int32_t>(0xFFFFFFFFu << l) : 0);
      storeRounded();
      break;
    case C::kDecimation:
      directInt(l);
      UpdateDecimation(part);
      storeRounded();
      break;
    case C::kModFxRate:
      direct(u * 0.8);
      break;
    case C::kModFxSpread:
      direct(u * 0.1);
      break;
    case C::kModFxDelay:
      target(u * u + 2e-5);
      break;
    case C::kModFxDepth:
      target(std::min(u * u * u, 0.97));
      break;
    case C::kModFxFeedback:
      target((x - 64.0) * 0.01546875 + kEngineEpsilon);
      break;
    case C::kDelayTime:
      if (program[P::kDelaySync] != 0.0f) {
        direct(FormatSyncNote(static_cast<float>(u * 10.0), nullptr));
      } else {
        const double a = x / 127.0 * 0.99 + kEngineEpsilon;
        direct(std::min(a * a * SampleRate / 44100.0, 0.99));
      }
      break;
    case C::kDelayFeedback:
      target(x / 127.0 * 0.99 + kEngineEpsilon);
      break;
    case C::kDelayCutoff:
      direct(std::exp2(x * 0.046875) * 345.0);
      UpdateDelayCutoff(part);
      break;
    case C::kDelaySync:
      directInt(l);
      storeRounded();
      ReapplyPartParameter(program, part, P::kDelayTime1, immediate);
      ReapplyPartParameter(program, part, P::kDelayTime2, immediate);
      NotifyPartParameter(part, P::kDelayTime1);
      NotifyPartParameter(part, P::kDelayTime2);
      break;
    case C::kDistortionCutoff:
      direct(std::exp2(x * 8.0 / 127.0) * 40.0);
      UpdateOverdriveCutoff(part);
      break;
    case C::kDistortionLevel:
      target(dB(-20.0f, 0.0f) + kEngineEpsilon);
      break;
    case C::kDistortionDrive:
      target(dB(-12.0f, 60.0f) * 0.03125 + kEngineEpsilon);
      break;
    case C::kAlwaysZero:
      program[id] = 0.0f;
      break;
    case C::k8DSpeed:
      direct(SpeedCoefficient(static_cast<float>(std::pow(10.0, (x - 64.0) * 0.03125))));
      break;
    case C::k8DPad: {
      const int32_t k = id - P::k8DTargetFirst;
      direct(x / 127.0);
      if (immediate != 0) record[P::k8DSmoothedFirst + k].f = static_cast<float>(x / 127.0);
      break;
    }
    case C::kEffectSwitch:
      directInt(l);
      storeRounded();
      UpdateModuleMask(part);
      break;
    case C::kPunchSwitch:
      directInt(l != 0 ? 5 : 1);
      storeRounded();
      break;
    case C::kSpectrumTables: {
      const uint32_t set = Waves->GetSpectrumSetHandle(part, id == P::kSpectrumTablesA ? 0 : 1);
      if (set != 0) record[id].u = set;
      break;
    }
    case C::kIntegerSwitch:
      directInt(l != 0 ? 1 : 0);
      storeRounded();
      break;
    case C::kFormantType:
      if (l != record[id].i) {
        directInt(l);
        ResetPartFormant(part);
      }
      break;
    case C::kEnvelopeTimes:
      direct(b * 0.25);
      break;
    case C::kUnisonSpread:
      direct(u * u * 0.0625);
      break;
    case C::kModAll:
      direct(l != 0 ? 1.0 : 0.0);
      if (program[P::kSpectrumModAll] != 0.0f) {
        program[P::kSpectrum2] = program[P::kSpectrum1];
        ReapplyPartParameter(program, part, P::kSpectrum2, immediate);
        NotifyPartParameter(part, P::kSpectrum2);
      }
      storeRounded();
      break;
    case C::kVoices: {
      const int32_t voices = (l < 1 || l > 32) ? 8 : l;
      EngineWord& mixerVoices = data.PartMixerRecord[part][PartMixer::kVoices];
      if (voices != mixerVoices.i) {
        if (Program != nullptr) Program->SetPartSetting(part, PartMixer::kVoices, static_cast<float>(voices));
        // The voice blocks of the parts move: every voice is reset first, so
        // none keeps sounding (or keeps its key held) in a part it no longer
        // belongs to.
        Engine->ResetPart(-1);
        mixerVoices.i = voices;
        AllocateVoices();
      }
      if (keep == 0) program[id] = static_cast<float>((storedL < 1 || storedL > 32) ? 8 : storedL);
      break;
    }
    case C::kDirectValue:
      direct(x);
      break;
    case C::kTerrain:
      target(std::min(x / 128.0 + kEngineEpsilon, 1.0));
      break;
    case C::kTerrainChoice:
      if (l >= 0 && l <= 15) {
        directInt(l);
        storeRounded();
      }
      break;
    case C::kModCurve:
      direct(std::exp2((x / 128.0 - 0.5) * 8.0));
      break;
  }
}
