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

#include "engine/dsp_constants.h"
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
#include "platform/shared_word.h"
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

double RatioTune(int32_t r, double tune) { return std::log2((r + 1.0) / r) / 16.0 * tune / 100.0 + kConversionOffset; }

int32_t OscillatorOfWaveId(int32_t id) { return id == P::kOsc1Wave ? 0 : (id == P::kOsc2Wave ? 1 : 2); }

}  // namespace

float CPIBase::DecibelCurve(float lo, float hi, float x) {
  return static_cast<float>(std::pow(10.0, (lo + (hi - lo) * static_cast<double>(x) / 127.0) * 0.05));
}

float CPIBase::FineTuneCurve(float x) {
  const double d = static_cast<double>(x) - 50.0;
  const double c = d * d * 0.02 / 9600.0;
  return static_cast<float>(x < 50.0f ? kConversionOffset - c : c + kConversionOffset);
}

float CPIBase::GlideCoefficient(float seconds) const {
  return static_cast<float>(1.0 - std::pow(0.2, TickMilliseconds() / (seconds * 1000.0)));
}

float CPIBase::SpeedCoefficient(float seconds) {
  return static_cast<float>(1.0 - std::pow(0.2, 1.0 / (seconds * 20.0)));
}

void CPIBase::NotifyPartParameter(int32_t part, int32_t id) {
  // A prepared load tells the editor once, when the part switches.
  if (IsPreparedLoad(part)) return;
  if (auto gui = GuiHead.Acquire()) gui->OnParameterChanged(part, kParamClassPart, id);
}

void CPIBase::ReapplyPartParameter(float* program, int32_t part, int32_t id, uint8_t immediate) {
  const float range = Registry[id].Range;
  SetPartParameter(program, range != 0.0f ? program[id] / range : 0.0f, part, id, immediate, 0);
}

int32_t CPIBase::RouteHostWrite(const float* program, int32_t id, float* normalised) const {
  if (program == nullptr || normalised == nullptr) return id;
  for (int32_t osc = 0; osc < 3; ++osc) {
    const int32_t ratioId = P::OscRatio(osc);
    if (id != ratioId && id != ratioId + 1) continue;
    const int32_t semitoneId = P::kOscSemitone[osc], tuneId = P::kOscTune[osc];
    // The switch lies just below the semitone id (the ratio mode of Osc1,
    // the FM switches of Osc2 and Osc3). Off: the values are kept as stored.
    // The host calls this on its own thread while MIDI may store the values.
    if (!StoredSwitchOn(LoadShared(program[semitoneId - 1]))) return id;
    const double stored = static_cast<double>(*normalised) * Registry[id].Range;
    if (id == ratioId + 1) {
      // The ratio tune is the tune's value, rounded.
      *normalised = static_cast<float>(stored / Registry[tuneId].Range);
      return tuneId;
    }
    // Ratio r comes from semitone l as l / 6 + 1: the semitone stored stays
    // when it already gives r, else the lowest semitone that gives it.
    const int32_t r = LimitRatio(std::nearbyint(stored));
    int32_t l = RoundStored(LoadShared(program[semitoneId]));
    if (LimitRatio(l / 6 + 1) != r) l = (r - 1) * 6;
    *normalised = static_cast<float>(l / static_cast<double>(Registry[semitoneId].Range));
    return semitoneId;
  }
  return id;
}

void CPIBase::SetPartParameter(float* program, float v, int32_t part, int32_t id, uint8_t immediate,
                               uint8_t keep) {
  if (program == nullptr || Engine == nullptr) return;
  if (id < 0 || id >= kPartParameterIds || part < 0 || part >= kEngineParts) return;
  CFpuScope fpu;
  const ParameterInfo& info = Registry[id];
  EngineWord* record = PartData(part).PartRecord[part];

  if (id >= P::kSoundParameters) {
    // Stored first, so that a rebuild reads the new value. A value that is not
    // finite is stored as 0 (nothing valid is changed by that).
    double value = static_cast<double>(v) * info.Range;
    // An 8D amount lies in -63..63 whichever road sets it.
    if (id >= P::kAssignmentFirst && id < P::kAssignmentEnd &&
        (id - P::kAssignmentFirst) % P::kAssignmentStride == P::kAssignmentAmount)
      value = Clamp(value, -kMaxAssignmentAmount, kMaxAssignmentAmount);
    // A curve or table point holds only what its curve takes, whoever sets
    // it (a host, the editor, a program load).
    if (std::isfinite(value)) value = LimitTableValue(id, static_cast<float>(value));
    const float x = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    const bool changed = program[id] != x;
    // The program's values are read on other threads (host, editor) while
    // the audio thread stores them for MIDI.
    StoreShared(program[id], x);
    record[id].f = x;
    // A spectrum's last id written again, changed or not, rebuilds its wave:
    // the spectrum editor does so after editing the bands before it.
    const bool touch = id == P::kPartialsALast || id == P::kPartialsBLast;
    if (changed || touch || immediate != 0) RebuildAfterStore(program, part, id, immediate);
    return;
  }

  float x = LimitStoredValue(static_cast<double>(v) * info.Range, info.Maximum);
  StoreShared(program[id], x);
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
  const EngineWord* record = PartData(part).PartRecord[part];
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
  const EngineWord* record = PartData(part).PartRecord[part];
  if (id == P::kPartialsALast)
    Waves->BuildSpectrumA(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveA].i,
                          record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
  else if (id == P::kPartialsBLast)
    Waves->BuildSpectrumB(program, part, record[P::kSpectrumPartial].i, record[P::kSpectrumWaveB].i,
                          record[P::kSpectrumRaster].i, record[P::kSpectrumFix].i, record[P::kSpectrumPhase].i);
}

void CPIBase::SetOscillatorWave(const float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate) {
  EngineWord* record = PartData(part).PartRecord[part];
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
    CMultiSample& sample = Engine->MultiSamples[part * 3 + osc];
    sample.LoadIfChanged(path);
    // A prepared load runs off the render: the part switches with its waves read.
    if (IsPreparedLoad(part)) sample.ServiceLoadRequest();
  }
}

void CPIBase::SetRouting(float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate) {
  EngineWord* record = PartData(part).PartRecord[part];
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
  if (LoadingParts[part] != 0) return;
  const int32_t fmSwitch = id == P::kOsc2FmInput ? P::kOsc2FmSwitch : P::kOsc3FmSwitch;
  if (previous == 0 && slot != 0)
    SetPartParameter(program, 1.0f, part, fmSwitch, immediate, 0);
  else if (previous != 0 && slot == 0)
    SetPartParameter(program, 0.0f, part, fmSwitch, immediate, 0);
}

void CPIBase::SetEnvelopeValue(float* program, int32_t part, int32_t id, float x, int32_t l) {
  EngineWord* record = PartData(part).PartRecord[part];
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
      record[id].f = static_cast<float>(x / 127.0 + kConversionOffset);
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

// One conversion: the stored value x (xf as stored, l rounded), u = x / 127
// and b = (x - 64) / 64 (each + epsilon), and where the engine value goes.
// T: a smoothed target (taken at once when immediate); D: a direct value;
// S: the rounded value replaces the stored one (not while keep is set, so
// 8D-controlled integer values keep what the user stored).
struct CConversionStep {
  CConversionStep(CEngineData& data, float* program, int32_t part, int32_t id, float xf, int32_t l, uint8_t immediate,
                  uint8_t keep)
      : Data(data),
        Record(data.PartRecord[part]),
        Targets(data.PartTargetRecord[part]),
        Program(program),
        Part(part),
        Id(id),
        Kind(GetPartConversion(id)),
        Xf(xf),
        X(xf),
        U(X / 127.0 + kConversionOffset),
        B((X - 64.0) / 64.0 + kConversionOffset),
        L(l),
        StoredL(RoundStored(program[id])),
        Immediate(immediate),
        Keep(keep) {}

  void Target(double value) {
    Targets[Id] = static_cast<float>(value);
    if (Immediate != 0) Record[Id].f = static_cast<float>(value);
  }
  void Direct(double value) { Record[Id].f = static_cast<float>(value); }
  void DirectInt(int32_t value) { Record[Id].i = value; }
  void StoreRounded() {
    if (Keep == 0) Program[Id] = static_cast<float>(StoredL);
  }
  double Db(float lo, float hi) const { return static_cast<double>(CPIBase::DecibelCurve(lo, hi, Xf)); }

  CEngineData& Data;
  EngineWord* Record;
  float* Targets;
  float* Program;
  int32_t Part;
  int32_t Id;
  PartConversion Kind;
  float Xf;
  double X;
  double U;
  double B;
  int32_t L;
  // The rounded value of what the person stored: l itself unless the 8D pads
  // moved the engine value (the program always holds the unmoved value here).
  int32_t StoredL;
  uint8_t Immediate;
  uint8_t Keep;
};

void CPIBase::ConvertSoundParameter(float* program, int32_t part, int32_t id, float xf, int32_t l,
                                    uint8_t immediate, uint8_t keep) {
  CConversionStep c(PartData(part), program, part, id, xf, l, immediate, keep);
  if (ConvertLevelParameter(c) || ConvertModulationParameter(c) || ConvertPitchParameter(c) ||
      ConvertModulatorParameter(c) || ConvertEffectParameter(c))
    return;
  ConvertSettingParameter(c);
}

// Levels, filters, the amplifier, the formant filter, the spectrum levels and the user shape: mostly smoothed targets.
bool CPIBase::ConvertLevelParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kWaveModulation:
      c.Target((c.X - 64.0) * 0.015590551181102362 + kConversionOffset);
      break;
    case C::kTargetUnit:
      c.Target(c.U);
      break;
    case C::kTargetBipolar:
      c.Target(c.B);
      break;
    case C::kFilterDrive:
      c.Target(c.Db(-10.0f, 30.0f) + kConversionOffset);
      break;
    case C::kAmpVolume:
      c.Target(c.L == 0 ? kConversionOffset : c.Db(-40.0f, 40.0f) * PartVolumeFactor[c.Part] + kConversionOffset);
      break;
    case C::kAmpPan:
      // x runs 0-128 with the centre at 64: a centred pan gives both
      // channels the same gain.
      c.Target(1.0 - c.X / 128.0 + kConversionOffset);
      break;
    case C::kFormantResonance:
      c.Target((c.X * c.X / 127.0 - 12.7) / 127.0 + kConversionOffset);
      break;
    case C::kFormantLevel:
      c.Target(c.Db(-50.0f, 20.0f) + kConversionOffset);
      break;
    case C::kPitchBendPosition:
      c.Target(2.0 * Clamp((c.X - 64.0) * 0.007936508 + kConversionOffset, -0.5, 0.5));
      break;
    case C::kSpectrumPair: {
      c.Target(c.U);
      if (c.Program[P::kSpectrumModAll] == 0.0f) break;
      // ModAll: both spectra follow one control.
      const int32_t other = c.Id == P::kSpectrum2 ? P::kSpectrum1 : P::kSpectrum2;
      if (c.Keep == 0) StoreShared(c.Program[other], static_cast<float>(c.StoredL));
      c.Targets[other] = static_cast<float>(c.U);
      if (c.Immediate != 0) c.Record[other].f = static_cast<float>(c.U);
      NotifyPartParameter(c.Part, other);
      break;
    }
    case C::kWaveguideDetune:
      c.Target(c.U * c.U * 0.0625);
      break;
    case C::kAmpOverdrive:
      c.Target(c.L == 0 ? 0.7 : c.Db(0.0f, 64.0f) * 0.7 + kConversionOffset);
      UpdateModuleMask(c.Part);
      break;
    case C::kSpectrumDetune:
      c.Target(c.U * c.U);
      break;
    case C::kCrackle:
      c.Direct(c.X * c.X * c.X * std::ldexp(1.0, -21));
      break;
    case C::kShaperCurve: {
      const uint32_t curve = c.L == 0 ? Waves->UserShapes.GetCurveHandle(c.Part) : gShapes.GetFixedCurveHandle(c.L);
      if (curve != 0) c.Record[c.Id].u = curve;
      break;
    }
    case C::kDirectUnit:
      c.Direct(c.U);
      break;
    case C::kDirectValue:
      c.Direct(c.X);
      break;
    case C::kTerrain:
      c.Target(std::min(c.X / 128.0 + kConversionOffset, 1.0));
      break;
    default:
      return false;
  }
  return true;
}

// The modulation matrix, the sample morph curves and the 8D pads.
bool CPIBase::ConvertModulationParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kModAmount:
      ApplyModAmount(c.Part, c.Id, c.Xf);
      break;
    case C::kModSource:
      SetModSource(c.Part, c.Id, c.L);
      break;
    case C::kModDestination:
      SetModDestination(c.Part, c.Id, c.L);
      break;
    case C::k8DSpeed:
      c.Direct(SpeedCoefficient(static_cast<float>(std::pow(10.0, (c.X - 64.0) * 0.03125))));
      break;
    case C::k8DPad: {
      const int32_t k = c.Id - P::k8DTargetFirst;
      c.Direct(c.X / 127.0);
      if (c.Immediate != 0) c.Record[P::k8DSmoothedFirst + k].f = static_cast<float>(c.X / 127.0);
      break;
    }
    case C::kModCurve:
      c.Direct(std::exp2((c.X / 128.0 - 0.5) * 8.0));
      break;

    default:
      return false;
  }
  return true;
}

// Glide, bend range, tuning and the oscillators' pitch, wave and switches.
bool CPIBase::ConvertPitchParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kGlide:
      c.Direct(GlideCoefficient(static_cast<float>(ExponentialSeconds(c.Xf, c.L))));
      break;
    case C::kBendRange:
      c.Direct(c.L / 192.0);
      break;
    case C::kCoarseTune:
      c.StoreRounded();
      c.Direct((c.L - 48) * kSemitone + kCoarseTuneBase);
      break;
    case C::kFineTune:
      c.Direct(FineTuneCurve(c.Xf));
      break;
    case C::kRatioSwitch:
      ReapplyPartParameter(c.Program, c.Part, P::kOsc1Semitone, c.Immediate);
      ReapplyPartParameter(c.Program, c.Part, P::kOsc1Tune, c.Immediate);
      NotifyPartParameter(c.Part, P::kOsc1Semitone);
      NotifyPartParameter(c.Part, P::kOsc1Tune);
      break;
    case C::kFmSwitch: {
      c.DirectInt(c.L != 0 ? 1 : 0);
      const int32_t semitone = c.Id + 1;
      ReapplyPartParameter(c.Program, c.Part, semitone, c.Immediate);
      ReapplyPartParameter(c.Program, c.Part, semitone + 1, c.Immediate);
      NotifyPartParameter(c.Part, semitone);
      NotifyPartParameter(c.Part, semitone + 1);
      break;
    }
    case C::kOscSemitone: {
      c.StoreRounded();
      // The oscillator's ratio switch lies just below its semitone id.
      const int32_t osc = c.Id == P::kOsc1Semitone ? 0 : (c.Id == P::kOsc2Semitone ? 1 : 2);
      const int32_t switchId = c.Id - 1;
      const int32_t ratioId = P::OscRatio(osc);
      if (!StoredSwitchOn(c.Program[switchId])) {
        c.Direct((c.L - 48) * kSemitone + kConversionOffset);
        break;
      }
      const int32_t r = LimitRatio(c.L / 6 + 1);
      c.Record[ratioId].f = static_cast<float>(r);
      if (c.Keep == 0) c.Program[ratioId] = static_cast<float>(LimitRatio(c.StoredL / 6 + 1));
      c.Direct(std::log2(static_cast<double>(r)) / 16.0 + kConversionOffset);
      c.Record[c.Id + 1].f = static_cast<float>(RatioTune(r, c.Program[ratioId + 1]));
      break;
    }
    case C::kOscTune: {
      const int32_t osc = c.Id == P::kOsc1Tune ? 0 : (c.Id == P::kOsc2Tune ? 1 : 2);
      const int32_t switchId = c.Id - 2;
      const int32_t ratioId = P::OscRatio(osc);
      if (!StoredSwitchOn(c.Program[switchId])) {
        c.Direct(FineTuneCurve(c.Xf));
        break;
      }
      const int32_t r = LimitRatio(c.Program[ratioId] == 0.0f ? 1.0 : c.Program[ratioId]);
      StoreShared(c.Program[ratioId], static_cast<float>(r));
      c.Record[ratioId].f = static_cast<float>(r);
      c.Record[ratioId + 1].f = static_cast<float>(c.L);
      if (c.Keep == 0) c.Program[ratioId + 1] = static_cast<float>(c.StoredL);
      c.Direct(RatioTune(r, c.X));
      break;
    }
    case C::kWaveSelector:
      SetOscillatorWave(c.Program, c.Part, c.Id, c.L, c.Immediate);
      break;
    case C::kPulseSwitch:
      c.DirectInt(c.L != 0 ? SignalSlot(c.Id == P::kOsc1Pulse ? VoiceSignal::kOsc1Out : VoiceSignal::kOsc2Out)
                         : kUnusedSignalSlot);
      c.StoreRounded();
      break;
    case C::kSyncSwitch:
      c.DirectInt(c.L != 0 ? SignalSlot(c.Id == P::kOsc2Sync ? VoiceSignal::kOsc2Phase : VoiceSignal::kOsc3Phase)
                         : kUnusedSignalSlot);
      c.StoreRounded();
      break;
    case C::kPlainSemitone:
      c.StoreRounded();
      c.Direct((c.L - 48) * kSemitone + kConversionOffset);
      break;
    case C::kUnisonSpread:
      c.Direct(c.U * c.U * 0.0625);
      break;
    default:
      return false;
  }
  return true;
}

// Envelopes and LFOs.
bool CPIBase::ConvertModulatorParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kEnvelopeDelay:
    case C::kEnvelopeAttack:
    case C::kEnvelopeDecay:
    case C::kEnvelopeSustain:
    case C::kEnvelopeRelease:
      SetEnvelopeValue(c.Program, c.Part, c.Id, c.Xf, c.L);
      break;
    case C::kEnvelopeTrigger:
      if (c.L != c.Record[c.Id].i) {
        c.DirectInt(c.L);
        ReleasePartEnvelope(c.Part, c.Id);
      }
      break;
    case C::kLfoWave:
      if (c.L >= 0 && c.L <= 6) {
        c.DirectInt(c.L);
        UpdateModuleMask(c.Part);
      }
      c.StoreRounded();
      break;
    case C::kLfoRate: {
      // Tempo modes "MIDI" and "MIDI R" run the LFO once per note length.
      const float sync = c.Program[c.Id + 1];
      if (sync == 1.0f || sync == 4.0f)
        c.Direct(1.0 / FormatSyncNote(static_cast<float>(c.X * 23.0 / 127.0), nullptr));
      else
        c.Direct(c.U);
      break;
    }
    case C::kLfoSync:
      if (c.L != c.Record[c.Id].i) {
        c.DirectInt(c.L);
        ResetPartLFO(c.Part, c.Id, c.L);
      }
      c.StoreRounded();
      break;
    case C::kPunchSwitch:
      c.DirectInt(c.L != 0 ? 5 : 1);
      c.StoreRounded();
      break;
    case C::kEnvelopeTimes:
      c.Direct(c.B * 0.25);
      break;
    default:
      return false;
  }
  return true;
}

// Bit reduction, sample-rate subdivision and the three part effects.
bool CPIBase::ConvertEffectParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kBitReduction:
      // l is at most 15 (the registry's maximum).
      c.DirectInt(c.L > 0 && c.L < 32 ? static_cast<int32_t>(0xFFFFFFFFu << c.L) : 0);
      c.StoreRounded();
      break;
    case C::kDecimation:
      c.DirectInt(c.L);
      UpdateDecimation(c.Part);
      c.StoreRounded();
      break;
    case C::kModFxRate:
      c.Direct(c.U * 0.8);
      break;
    case C::kModFxSpread:
      c.Direct(c.U * 0.1);
      break;
    case C::kModFxDelay:
      c.Target(c.U * c.U + 2e-5);
      break;
    case C::kModFxDepth:
      c.Target(std::min(c.U * c.U * c.U, 0.97));
      break;
    case C::kModFxFeedback:
      c.Target((c.X - 64.0) * 0.01546875 + kConversionOffset);
      break;
    case C::kDelayTime:
      if (c.Program[P::kDelaySync] != 0.0f) {
        c.Direct(FormatSyncNote(static_cast<float>(c.U * 10.0), nullptr));
      } else {
        const double a = c.X / 127.0 * 0.99 + kConversionOffset;
        c.Direct(std::min(a * a * SampleRate / 44100.0, 0.99));
      }
      break;
    case C::kDelayFeedback:
      c.Target(c.X / 127.0 * 0.99 + kConversionOffset);
      break;
    case C::kDelayCutoff:
      c.Direct(std::exp2(c.X * 0.046875) * 345.0);
      UpdateDelayCutoff(c.Part);
      break;
    case C::kDelaySync:
      c.DirectInt(c.L);
      c.StoreRounded();
      ReapplyPartParameter(c.Program, c.Part, P::kDelayTime1, c.Immediate);
      ReapplyPartParameter(c.Program, c.Part, P::kDelayTime2, c.Immediate);
      NotifyPartParameter(c.Part, P::kDelayTime1);
      NotifyPartParameter(c.Part, P::kDelayTime2);
      break;
    case C::kDistortionCutoff:
      c.Direct(std::exp2(c.X * 8.0 / 127.0) * 40.0);
      UpdateOverdriveCutoff(c.Part);
      break;
    case C::kDistortionLevel:
      c.Target(c.Db(-20.0f, 0.0f) + kConversionOffset);
      break;
    case C::kDistortionDrive:
      c.Target(c.Db(-12.0f, 60.0f) * 0.03125 + kConversionOffset);
      break;
    case C::kEffectSwitch:
      c.DirectInt(c.L);
      c.StoreRounded();
      UpdateModuleMask(c.Part);
      break;
    default:
      return false;
  }
  return true;
}

// Switches, selectors, routing, voices and the stored-only ids.
bool CPIBase::ConvertSettingParameter(CConversionStep& c) {
  switch (c.Kind) {
    case C::kStoreOnly:
      break;
    case C::kFloatSwitch:
      c.Direct(c.L != 0 ? 1.0 : 0.0);
      c.StoreRounded();
      break;
    case C::kFilterType:
      if (c.L != c.Record[c.Id].i) {
        c.DirectInt(c.L);
        if (c.Id == P::kFilter1Type)
          ResetPartFilter1(c.Part);
        else
          ResetPartFilter2(c.Part);
      }
      c.StoreRounded();
      break;
    case C::kRouting:
      SetRouting(c.Program, c.Part, c.Id, c.L, c.Immediate);
      break;
    case C::kIntegerStored:
      c.DirectInt(c.L);
      c.StoreRounded();
      break;
    case C::kIntegerDirect:
      c.DirectInt(c.L);
      break;
    case C::kAlwaysZero:
      StoreShared(c.Program[c.Id], 0.0f);
      break;
    case C::kSpectrumTables: {
      const uint32_t set = Waves->GetSpectrumSetHandle(c.Part, c.Id == P::kSpectrumTablesA ? 0 : 1);
      if (set != 0) c.Record[c.Id].u = set;
      break;
    }
    case C::kIntegerSwitch:
      c.DirectInt(c.L != 0 ? 1 : 0);
      c.StoreRounded();
      break;
    case C::kFormantType:
      if (c.L != c.Record[c.Id].i) {
        c.DirectInt(c.L);
        ResetPartFormant(c.Part);
      }
      break;
    case C::kModAll:
      c.Direct(c.L != 0 ? 1.0 : 0.0);
      if (c.Program[P::kSpectrumModAll] != 0.0f) {
        StoreShared(c.Program[P::kSpectrum2], c.Program[P::kSpectrum1]);
        ReapplyPartParameter(c.Program, c.Part, P::kSpectrum2, c.Immediate);
        NotifyPartParameter(c.Part, P::kSpectrum2);
      }
      c.StoreRounded();
      break;
    case C::kVoices: {
      const int32_t voices = (c.L < 1 || c.L > 32) ? 8 : c.L;
      EngineWord& mixerVoices = c.Data.PartMixerRecord[c.Part][PartMixer::kVoices];
      // A prepared load leaves the voices alone: its part divides them when
      // it switches (AlignPartVoices).
      if (voices != mixerVoices.i && !IsPreparedLoad(c.Part)) {
        if (Program != nullptr) Program->SetPartSetting(c.Part, PartMixer::kVoices, static_cast<float>(voices));
        mixerVoices.i = voices;
        AllocateVoices();
      }
      if (c.Keep == 0) c.Program[c.Id] = static_cast<float>((c.StoredL < 1 || c.StoredL > 32) ? 8 : c.StoredL);
      break;
    }
    case C::kTerrainChoice:
      if (c.L >= 0 && c.L <= 15) {
        c.DirectInt(c.L);
        c.StoreRounded();
      }
      break;
    default:
      return false;
  }
  return true;
}
