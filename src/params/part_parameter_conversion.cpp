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
#include "params/pi_base.h"
#include "platform/fpu.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

// Ids 0-415 are sound parameters with a conversion each; ids above hold
// assignments, envelopes, waves, spectra and the user shape.
constexpr int32_t kSoundParameterIds = 416;

// The 64 assignment records (axis, id high, id low, amount).
constexpr int32_t kAssignmentFirstId = 416;
constexpr int32_t kAssignmentEndId = 672;
constexpr double kMaxAssignmentAmount = 63.0;

// Ids whose change (after storing) rebuilds a table.
constexpr int32_t kControllerAssignmentsEnd = 512;
constexpr int32_t kUserShapeValues = 2000;
constexpr int32_t kUserShapeMode = 355;
constexpr int32_t kCustomWaveLastPoint[3] = {1679, 1759, 1839};
constexpr int32_t kCustomWaveValues[3] = {1600, 1680, 1760};
constexpr int32_t kSpectrumALastPoint = 1919;
constexpr int32_t kSpectrumBLastPoint = 1999;
constexpr int32_t kCustomWaveKind = 64;
constexpr int32_t kSampleWaveKind = 65;

// Spectrum build settings (PartRecord words).
constexpr int32_t kSpectrumFix = 326;
constexpr int32_t kSpectrumPartial = 328;
constexpr int32_t kSpectrumRaster = 329;
constexpr int32_t kSpectrumWaveA = 330;
constexpr int32_t kSpectrumPhase = 332;
constexpr int32_t kSpectrumWaveB = 342;

// Pitch unit: 1.0 = 16 octaves, so one semitone is 1/192.
constexpr double kSemitone = 0.00520833;
constexpr double kCoarseTuneBase = 0.6470572352409363;

// A word that nothing reads: the "off" target of the pulse and sync switches.
constexpr int32_t kUnusedSignalSlot = SignalSlot(357);

enum ConversionKind : uint8_t {
  kStoreOnly,
  kWaveModulation,  // 1, 3
  kTargetUnit,      // T(u)
  kTargetBipolar,   // 14
  kFilterDrive,     // 18, 34
  kAmpVolume,       // 20
  kAmpPan,          // 21
  kFormantResonance,
  kFormantLevel,
  kModAmount,
  kPitchBendPosition,
  kSpectrumPair,  // 58, 63
  kWaveguideDetune,
  kAmpOverdrive,
  kSpectrumDetune,
  kModSource,
  kModDestination,
  kGlide,
  kBendRange,
  kCoarseTune,
  kFineTune,     // 149, 181
  kFloatSwitch,  // D(1.0 / 0.0); S
  kRatioSwitch,  // 152
  kFmSwitch,     // 160, 169
  kOscSemitone,  // 153, 161, 170
  kOscTune,      // 154, 162, 171
  kWaveSelector,
  kPulseSwitch,
  kSyncSwitch,
  kCrackle,
  kPlainSemitone,  // 180, 324
  kShaperCurve,
  kEnvelopeDelay,
  kEnvelopeAttack,
  kEnvelopeDecay,
  kEnvelopeSustain,
  kEnvelopeRelease,
  kEnvelopeTrigger,
  kLfoWave,
  kDirectUnit,  // D(u)
  kLfoRate,
  kLfoSync,
  kFilterType,
  kRouting,
  kIntegerStored,  // D(l) as an integer; S
  kIntegerDirect,  // D(l) as an integer
  kBitReduction,
  kDecimation,
  kModFxRate,
  kModFxSpread,
  kModFxDelay,
  kModFxDepth,
  kModFxFeedback,
  kDelayTime,
  kDelayFeedback,
  kDelayCutoff,
  kDelaySync,
  kDistortionCutoff,
  kDistortionLevel,
  kDistortionDrive,
  kAlwaysZero,  // 297
  k8DSpeed,
  k8DPad,
  kEffectSwitch,
  kPunchSwitch,
  kSpectrumTables,
  kIntegerSwitch,  // D(1 / 0 integer); S
  kFormantType,
  kEnvelopeTimes,
  kUnisonSpread,
  kModAll,
  kVoices,
  kDirectValue,  // D(x)
  kTerrain,
  kTerrainChoice,
  kModCurve,
};

struct KindRange {
  int32_t First;
  int32_t Last;
  ConversionKind Kind;
};

constexpr KindRange kKindRanges[] = {
    {1, 1, kWaveModulation},     {3, 3, kWaveModulation},     {4, 4, kTargetUnit},
    {6, 13, kTargetUnit},        {14, 14, kTargetBipolar},    {15, 17, kTargetUnit},
    {18, 18, kFilterDrive},      {19, 19, kTargetUnit},       {20, 20, kAmpVolume},
    {21, 21, kAmpPan},           {22, 22, kTargetUnit},       {23, 23, kFormantResonance},
    {24, 24, kFormantLevel},     {25, 25, kTargetUnit},       {26, 26, kFormantResonance},
    {27, 27, kFormantLevel},     {28, 28, kTargetUnit},       {29, 29, kFormantResonance},
    {30, 30, kFormantLevel},     {31, 33, kTargetUnit},       {34, 34, kFilterDrive},
    {35, 35, kTargetUnit},       {36, 55, kModAmount},        {56, 56, kTargetUnit},
    {57, 57, kPitchBendPosition}, {58, 58, kSpectrumPair},    {59, 59, kWaveguideDetune},
    {60, 61, kTargetUnit},       {62, 62, kAmpOverdrive},     {63, 63, kSpectrumPair},
    {64, 64, kSpectrumDetune},   {65, 84, kModSource},        {85, 104, kModDestination},
    {145, 145, kGlide},          {146, 146, kBendRange},      {148, 148, kCoarseTune},
    {149, 149, kFineTune},       {151, 151, kFloatSwitch},    {152, 152, kRatioSwitch},
    {153, 153, kOscSemitone},    {154, 154, kOscTune},        {155, 155, kWaveSelector},
    {156, 156, kPulseSwitch},    {159, 159, kFloatSwitch},    {160, 160, kFmSwitch},
    {161, 161, kOscSemitone},    {162, 162, kOscTune},        {163, 163, kWaveSelector},
    {164, 164, kPulseSwitch},    {166, 166, kSyncSwitch},     {168, 168, kFloatSwitch},
    {169, 169, kFmSwitch},       {170, 170, kOscSemitone},    {171, 171, kOscTune},
    {172, 172, kWaveSelector},   {175, 175, kSyncSwitch},     {177, 177, kFloatSwitch},
    {179, 179, kCrackle},        {180, 180, kPlainSemitone},  {181, 181, kFineTune},
    {182, 182, kShaperCurve},
    {185, 185, kEnvelopeDelay},  {186, 186, kEnvelopeAttack}, {187, 187, kEnvelopeDecay},
    {188, 188, kEnvelopeSustain}, {189, 189, kEnvelopeRelease}, {191, 191, kEnvelopeTrigger},
    {192, 192, kEnvelopeDelay},  {193, 193, kEnvelopeAttack}, {194, 194, kEnvelopeDecay},
    {195, 195, kEnvelopeSustain}, {196, 196, kEnvelopeRelease}, {198, 198, kEnvelopeTrigger},
    {199, 199, kEnvelopeDelay},  {200, 200, kEnvelopeAttack}, {201, 201, kEnvelopeDecay},
    {202, 202, kEnvelopeSustain}, {203, 203, kEnvelopeRelease}, {205, 205, kEnvelopeTrigger},
    {206, 206, kEnvelopeDelay},  {207, 207, kEnvelopeAttack}, {208, 208, kEnvelopeDecay},
    {209, 209, kEnvelopeSustain}, {210, 210, kEnvelopeRelease}, {212, 212, kEnvelopeTrigger},
    {213, 213, kLfoWave},        {214, 214, kDirectUnit},     {215, 215, kLfoRate},
    {216, 216, kLfoSync},        {217, 217, kLfoWave},        {218, 218, kDirectUnit},
    {219, 219, kLfoRate},        {220, 220, kLfoSync},        {221, 221, kLfoWave},
    {223, 223, kLfoRate},        {224, 224, kLfoSync},        {225, 225, kLfoWave},
    {227, 227, kLfoRate},        {228, 228, kLfoSync},        {229, 229, kFilterType},
    {230, 230, kDirectUnit},     {233, 233, kFilterType},     {234, 234, kDirectUnit},
    {237, 250, kRouting},        {253, 257, kRouting},        {260, 260, kFloatSwitch},
    {267, 268, kIntegerStored},  {269, 269, kIntegerStored},  {271, 271, kBitReduction},
    {272, 272, kDecimation},     {278, 278, kIntegerStored},  {279, 279, kModFxRate},
    {280, 280, kModFxSpread},    {281, 281, kModFxDelay},     {282, 282, kModFxDepth},
    {283, 283, kModFxFeedback},  {284, 284, kTargetUnit},     {285, 285, kIntegerStored},
    {286, 287, kDelayTime},      {288, 288, kDelayFeedback},  {289, 289, kTargetUnit},
    {290, 290, kDelayCutoff},    {291, 291, kDelaySync},      {292, 292, kIntegerStored},
    {293, 293, kDistortionCutoff}, {294, 294, kTargetUnit},   {295, 295, kDistortionLevel},
    {296, 296, kDistortionDrive}, {297, 297, kAlwaysZero},    {298, 298, k8DSpeed},
    {299, 306, k8DPad},          {315, 317, kEffectSwitch},   {318, 321, kPunchSwitch},
    {323, 323, kFloatSwitch},    {324, 324, kPlainSemitone},  {325, 325, kSpectrumTables},
    {326, 326, kIntegerSwitch},  {327, 327, kFormantType},    {328, 331, kIntegerStored},
    {332, 332, kIntegerSwitch},  {333, 333, kSpectrumTables}, {334, 337, kIntegerStored},
    {338, 338, kEnvelopeTimes},  {339, 339, kRouting},        {340, 340, kIntegerDirect},
    {341, 341, kUnisonSpread},   {342, 342, kIntegerStored},  {343, 343, kModAll},
    {344, 344, kVoices},         {346, 354, kDirectValue},    {356, 356, kIntegerSwitch},
    {357, 357, kDirectUnit},     {358, 358, kIntegerSwitch},  {361, 363, kTerrain},
    {364, 365, kTerrainChoice},  {366, 383, kDirectValue},    {384, 385, kRouting},
    {387, 389, kIntegerStored},  {390, 392, kModCurve},       {393, 393, kIntegerStored},
};

constexpr std::array<ConversionKind, kSoundParameterIds> BuildKindTable() {
  std::array<ConversionKind, kSoundParameterIds> table{};
  for (ConversionKind& k : table) k = kStoreOnly;
  for (const KindRange& r : kKindRanges)
    for (int32_t id = r.First; id <= r.Last; ++id) table[id] = r.Kind;
  return table;
}

constexpr std::array<ConversionKind, kSoundParameterIds> kConversionKind = BuildKindTable();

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

int32_t OscillatorOfWaveId(int32_t id) { return id == 155 ? 0 : (id == 163 ? 1 : 2); }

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

  if (id >= kSoundParameterIds) {
    // Stored first, so that a rebuild reads the new value. A value that is not
    // finite is stored as 0 (nothing valid is changed by that).
    double value = static_cast<double>(v) * info.Range;
    // An 8D amount lies in -63..63 whichever road sets it.
    if (id >= kAssignmentFirstId && id < kAssignmentEndId && (id - kAssignmentFirstId) % 4 == 3)
      value = Clamp(value, -kMaxAssignmentAmount, kMaxAssignmentAmount);
    const float x = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    const bool changed = program[id] != x;
    program[id] = x;
    record[id].f = x;
    // A spectrum's last id written again, changed or not, rebuilds its wave:
    // the spectrum editor does so after editing the bands before it.
    const bool touch = id == kSpectrumALastPoint || id == kSpectrumBLastPoint;
    if (changed || touch || immediate != 0) RebuildAfterStore(program, part, id, immediate);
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
  return id == kSpectrumFix || id == kSpectrumPartial || id == kSpectrumRaster || id == kSpectrumWaveA ||
         id == kSpectrumPhase || id == kSpectrumWaveB;
}

void CPIBase::RebuildSpectra(const float* program, int32_t part) {
  const EngineWord* record = Engine->Data.PartRecord[part];
  Waves->BuildSpectrumA(program, part, record[kSpectrumPartial].i, record[kSpectrumWaveA].i,
                        record[kSpectrumRaster].i, record[kSpectrumFix].i, record[kSpectrumPhase].i);
  Waves->BuildSpectrumB(program, part, record[kSpectrumPartial].i, record[kSpectrumWaveB].i,
                        record[kSpectrumRaster].i, record[kSpectrumFix].i, record[kSpectrumPhase].i);
}

void CPIBase::RebuildAfterStore(float* program, int32_t part, int32_t id, uint8_t immediate) {
  if (id == kControllerAssignmentsEnd) {
    // The end of a program's assignments: the flags follow the new records,
    // and every controlled parameter takes its pad position at once (the
    // values sent before this id went out with the previous flags).
    RebuildControlledFlags(part);
    RefreshPartAssignments(part, immediate);
    Waves->UserShapes.BuildUserShape(program + kUserShapeValues, part, TruncToInt(program[kUserShapeMode]));
    return;
  }
  for (int32_t osc = 0; osc < 3; ++osc) {
    if (id != kCustomWaveLastPoint[osc]) continue;
    const int32_t waveId = kOscWaveParameterIds[osc];
    if (program[waveId] == static_cast<float>(kCustomWaveKind))
      Waves->BuildCustomWave(program + kCustomWaveValues[osc], part, waveId);
    return;
  }
  const EngineWord* record = Engine->Data.PartRecord[part];
  if (id == kSpectrumALastPoint)
    Waves->BuildSpectrumA(program, part, record[kSpectrumPartial].i, record[kSpectrumWaveA].i,
                          record[kSpectrumRaster].i, record[kSpectrumFix].i, record[kSpectrumPhase].i);
  else if (id == kSpectrumBLastPoint)
    Waves->BuildSpectrumB(program, part, record[kSpectrumPartial].i, record[kSpectrumWaveB].i,
                          record[kSpectrumRaster].i, record[kSpectrumFix].i, record[kSpectrumPhase].i);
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
        Waves->BuildCustomWave(program + kCustomWaveValues[osc], part, id);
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
  if (id != PartId::kOsc2FmInput && id != PartId::kOsc3FmInput) return;
  // An FM input follows its FM switch: a source turns FM on, none turns it off.
  // Not while a program loads: the program holds its own switch (set before
  // this id), and the change from whatever the part played before must not
  // turn it over (a semitone value would become a frequency ratio).
  if (part == LoadingPart) return;
  const int32_t fmSwitch = id == PartId::kOsc2FmInput ? 160 : 169;
  if (previous == 0 && slot != 0)
    SetPartParameter(program, 1.0f, part, fmSwitch, immediate, 0);
  else if (previous != 0 && slot == 0)
    SetPartParameter(program, 0.0f, part, fmSwitch, immediate, 0);
}

void CPIBase::SetEnvelopeValue(float* program, int32_t part, int32_t id, float x, int32_t l) {
  EngineWord* record = Engine->Data.PartRecord[part];
  // Envelope k's ids: delay 185 + 7k, attack +1, decay +2, sustain +3,
  // release +4, trigger +6.
  const int32_t first = 185 + (id - 185) / 7 * 7;
  const int32_t attack = first + 1;
  const int32_t decay = first + 2;
  const int32_t release = first + 4;
  const float unit = x / 127.0f;
  switch (id - first) {
    case 0: {
      const double ticks = ExponentialSeconds(x, l) * 1000.0 / TickMilliseconds();
      // Whole ticks, kept as a float: the envelope counts them down from it.
      record[id].f = static_cast<float>(TruncToInt(ticks));
      break;
    }
    case 1:
      record[id].f = unit;
      NotifyPartParameter(part, attack);
      break;
    case 2:
      record[id].f = unit;
      if (program[release] == 0.0f) record[release].f = unit;
      NotifyPartParameter(part, decay);
      NotifyPartParameter(part, attack);
      break;
    case 3:
      record[id].f = static_cast<float>(x / 127.0 + kConversionOffset);
      NotifyPartParameter(part, id);
      NotifyPartParameter(part, attack);
      break;
    case 4:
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
  const double u = x / 127.0 + kConversionOffset;
  const double b = (x - 64.0) / 64.0 + kConversionOffset;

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

  switch (kConversionKind[id]) {
    case kStoreOnly:
      break;
    case kWaveModulation:
      target((x - 64.0) * 0.015590551181102362 + kConversionOffset);
      break;
    case kTargetUnit:
      target(u);
      break;
    case kTargetBipolar:
      target(b);
      break;
    case kFilterDrive:
      target(dB(-10.0f, 30.0f) + kConversionOffset);
      break;
    case kAmpVolume:
      target(l == 0 ? kConversionOffset : dB(-40.0f, 40.0f) * PartVolumeFactor[part] + kConversionOffset);
      break;
    case kAmpPan:
      target(1.0 - x / 127.0 + kConversionOffset);
      break;
    case kFormantResonance:
      target((x * x / 127.0 - 12.7) / 127.0 + kConversionOffset);
      break;
    case kFormantLevel:
      target(dB(-50.0f, 20.0f) + kConversionOffset);
      break;
    case kModAmount:
      ApplyModAmount(part, id, xf);
      break;
    case kPitchBendPosition:
      target(2.0 * Clamp((x - 64.0) * 0.007936508 + kConversionOffset, -0.5, 0.5));
      break;
    case kSpectrumPair: {
      target(u);
      if (program[343] == 0.0f) break;
      // ModAll: both spectra follow one control.
      const int32_t other = id == 58 ? 63 : 58;
      if (keep == 0) program[other] = static_cast<float>(storedL);
      targets[other] = static_cast<float>(u);
      if (immediate != 0) record[other].f = static_cast<float>(u);
      NotifyPartParameter(part, other);
      break;
    }
    case kWaveguideDetune:
      target(u * u * 0.0625);
      break;
    case kAmpOverdrive:
      target(l == 0 ? 0.7 : dB(0.0f, 64.0f) * 0.7 + kConversionOffset);
      UpdateModuleMask(part);
      break;
    case kSpectrumDetune:
      target(u * u);
      break;
    case kModSource:
      SetModSource(part, id, l);
      break;
    case kModDestination:
      SetModDestination(part, id, l);
      break;
    case kGlide:
      direct(GlideCoefficient(static_cast<float>(ExponentialSeconds(xf, l))));
      break;
    case kBendRange:
      direct(l / 192.0);
      break;
    case kCoarseTune:
      storeRounded();
      direct((l - 48) * kSemitone + kCoarseTuneBase);
      break;
    case kFineTune:
      direct(FineTuneCurve(xf));
      break;
    case kFloatSwitch:
      direct(l != 0 ? 1.0 : 0.0);
      storeRounded();
      break;
    case kRatioSwitch:
      ReapplyPartParameter(program, part, 153, immediate);
      ReapplyPartParameter(program, part, 154, immediate);
      NotifyPartParameter(part, 153);
      NotifyPartParameter(part, 154);
      break;
    case kFmSwitch: {
      directInt(l != 0 ? 1 : 0);
      const int32_t semitone = id + 1;
      ReapplyPartParameter(program, part, semitone, immediate);
      ReapplyPartParameter(program, part, semitone + 1, immediate);
      NotifyPartParameter(part, semitone);
      NotifyPartParameter(part, semitone + 1);
      break;
    }
    case kOscSemitone: {
      storeRounded();
      // Switch, ratio and ratio-tune ids of the oscillator: 152/261/262,
      // 160/263/264, 169/265/266.
      const int32_t osc = id == 153 ? 0 : (id == 161 ? 1 : 2);
      const int32_t switchId = id - 1;
      const int32_t ratioId = 261 + 2 * osc;
      if (!StoredSwitchOn(program[switchId])) {
        direct((l - 48) * kSemitone + kConversionOffset);
        break;
      }
      const int32_t r = LimitRatio(l / 6 + 1);
      record[ratioId].f = static_cast<float>(r);
      if (keep == 0) program[ratioId] = static_cast<float>(LimitRatio(storedL / 6 + 1));
      direct(std::log2(static_cast<double>(r)) / 16.0 + kConversionOffset);
      record[id + 1].f = static_cast<float>(RatioTune(r, program[ratioId + 1]));
      break;
    }
    case kOscTune: {
      const int32_t osc = id == 154 ? 0 : (id == 162 ? 1 : 2);
      const int32_t switchId = id - 2;
      const int32_t ratioId = 261 + 2 * osc;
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
    case kWaveSelector:
      SetOscillatorWave(program, part, id, l, immediate);
      break;
    case kPulseSwitch:
      directInt(l != 0 ? SignalSlot(id == 156 ? VoiceSignal::kOsc1Out : VoiceSignal::kOsc2Out) : kUnusedSignalSlot);
      storeRounded();
      break;
    case kSyncSwitch:
      directInt(l != 0 ? SignalSlot(id == 166 ? VoiceSignal::kOsc2Phase : VoiceSignal::kOsc3Phase)
                       : kUnusedSignalSlot);
      storeRounded();
      break;
    case kCrackle:
      direct(x * x * x * std::ldexp(1.0, -21));
      break;
    case kPlainSemitone:
      storeRounded();
      direct((l - 48) * kSemitone + kConversionOffset);
      break;
    case kShaperCurve: {
      const uint32_t curve = l == 0 ? Waves->UserShapes.GetCurveHandle(part) : gShapes.GetFixedCurveHandle(l);
      if (curve != 0) record[id].u = curve;
      break;
    }
    case kEnvelopeDelay:
    case kEnvelopeAttack:
    case kEnvelopeDecay:
    case kEnvelopeSustain:
    case kEnvelopeRelease:
      SetEnvelopeValue(program, part, id, xf, l);
      break;
    case kEnvelopeTrigger:
      if (l != record[id].i) {
        directInt(l);
        ReleasePartEnvelope(part, id);
      }
      break;
    case kLfoWave:
      if (l >= 0 && l <= 6) {
        directInt(l);
        UpdateModuleMask(part);
      }
      storeRounded();
      break;
    case kDirectUnit:
      direct(u);
      break;
    case kLfoRate: {
      // Tempo modes "MIDI" and "MIDI R" run the LFO once per note length.
      const float sync = program[id + 1];
      if (sync == 1.0f || sync == 4.0f)
        direct(1.0 / FormatSyncNote(static_cast<float>(x * 23.0 / 127.0), nullptr));
      else
        direct(u);
      break;
    }
    case kLfoSync:
      if (l != record[id].i) {
        directInt(l);
        ResetPartLFO(part, id, l);
      }
      storeRounded();
      break;
    case kFilterType:
      if (l != record[id].i) {
        directInt(l);
        if (id == PartId::kFilter1Type)
          ResetPartFilter1(part);
        else
          ResetPartFilter2(part);
      }
      storeRounded();
      break;
    case kRouting:
      SetRouting(program, part, id, l, immediate);
      break;
    case kIntegerStored:
      directInt(l);
      storeRounded();
      break;
    case kIntegerDirect:
      directInt(l);
      break;
    case kBitReduction:
      // l is at most 15 (the registry's maximum).
      directInt(l > 0 && l < 32 ? static_cast<int32_t>(0xFFFFFFFFu << l) : 0);
      storeRounded();
      break;
    case kDecimation:
      directInt(l);
      UpdateDecimation(part);
      storeRounded();
      break;
    case kModFxRate:
      direct(u * 0.8);
      break;
    case kModFxSpread:
      direct(u * 0.1);
      break;
    case kModFxDelay:
      target(u * u + 2e-5);
      break;
    case kModFxDepth:
      target(std::min(u * u * u, 0.97));
      break;
    case kModFxFeedback:
      target((x - 64.0) * 0.01546875 + kConversionOffset);
      break;
    case kDelayTime:
      if (program[291] != 0.0f) {
        direct(FormatSyncNote(static_cast<float>(u * 10.0), nullptr));
      } else {
        const double a = x / 127.0 * 0.99 + kConversionOffset;
        direct(std::min(a * a * SampleRate / 44100.0, 0.99));
      }
      break;
    case kDelayFeedback:
      target(x / 127.0 * 0.99 + kConversionOffset);
      break;
    case kDelayCutoff:
      direct(std::exp2(x * 0.046875) * 345.0);
      UpdateDelayCutoff(part);
      break;
    case kDelaySync:
      directInt(l);
      storeRounded();
      ReapplyPartParameter(program, part, 286, immediate);
      ReapplyPartParameter(program, part, 287, immediate);
      NotifyPartParameter(part, 286);
      NotifyPartParameter(part, 287);
      break;
    case kDistortionCutoff:
      direct(std::exp2(x * 8.0 / 127.0) * 40.0);
      UpdateOverdriveCutoff(part);
      break;
    case kDistortionLevel:
      target(dB(-20.0f, 0.0f) + kConversionOffset);
      break;
    case kDistortionDrive:
      target(dB(-12.0f, 60.0f) * 0.03125 + kConversionOffset);
      break;
    case kAlwaysZero:
      program[id] = 0.0f;
      break;
    case k8DSpeed:
      direct(SpeedCoefficient(static_cast<float>(std::pow(10.0, (x - 64.0) * 0.03125))));
      break;
    case k8DPad: {
      const int32_t k = id - PartId::k8DTargetFirst;
      direct(x / 127.0);
      if (immediate != 0) record[PartId::k8DSmoothedFirst + k].f = static_cast<float>(x / 127.0);
      break;
    }
    case kEffectSwitch:
      directInt(l);
      storeRounded();
      UpdateModuleMask(part);
      break;
    case kPunchSwitch:
      directInt(l != 0 ? 5 : 1);
      storeRounded();
      break;
    case kSpectrumTables: {
      const uint32_t set = Waves->GetSpectrumSetHandle(part, id == PartId::kSpectrumTablesA ? 0 : 1);
      if (set != 0) record[id].u = set;
      break;
    }
    case kIntegerSwitch:
      directInt(l != 0 ? 1 : 0);
      storeRounded();
      break;
    case kFormantType:
      if (l != record[id].i) {
        directInt(l);
        ResetPartFormant(part);
      }
      break;
    case kEnvelopeTimes:
      direct(b * 0.25);
      break;
    case kUnisonSpread:
      direct(u * u * 0.0625);
      break;
    case kModAll:
      direct(l != 0 ? 1.0 : 0.0);
      if (program[343] != 0.0f) {
        program[58] = program[63];
        ReapplyPartParameter(program, part, 58, immediate);
        NotifyPartParameter(part, 58);
      }
      storeRounded();
      break;
    case kVoices: {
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
    case kDirectValue:
      direct(x);
      break;
    case kTerrain:
      target(std::min(x / 128.0 + kConversionOffset, 1.0));
      break;
    case kTerrainChoice:
      if (l >= 0 && l <= 15) {
        directInt(l);
        storeRounded();
      }
      break;
    case kModCurve:
      direct(std::exp2((x / 128.0 - 0.5) * 8.0));
      break;
  }
}
