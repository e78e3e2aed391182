// Display texts of part parameters, part mixer values and master values, as
// the host and the editor show them, and the formatters they share.
//
// Every text is written into the one DisplayText buffer of the parameter
// interface (128 characters, always NUL-terminated by snprintf); the next call
// overwrites it.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/dsp_constants.h"
#include "engine/engine.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "platform/shared_word.h"
#include "programs/program.h"

namespace {

constexpr int32_t kDefaultVoices = 8;
// Menu id whose short texts name the two split settings in GetPartMixerText.
constexpr int32_t kSplitList = 273;

}  // namespace

// An input of 0..1 spans ten octaves: 0 gives 20 Hz, 0.5 gives 640 Hz and 1 gives 20480 Hz.
float CPIBase::CutoffToHz(float y) { return static_cast<float>(std::exp2(10.0 * y) * 20.0); }

// An input of 0..1 spans 16 octaves, so one semitone is 1/192 and two pitches on this scale can be
// added before the conversion. 0 gives about 0.336 Hz, 0.5 about 86.1 Hz and 1 about 22050 Hz. The
// rate displays divide the result by 32.
float CPIBase::PitchToFrequency(float p) { return static_cast<float>(0.3364563 * std::exp2(16.0 * p)); }

// Picks the decimals from the size of the value, so that small values keep their detail. A null or
// empty buffer is left alone.
void CPIBase::FormatValue(float value, int32_t unit, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  const double v = value;
  const double m = std::fabs(v);
  if (unit == kUnitHz) {
    // The display stops at 20 kHz: a cutoff at full scale computes to 20480 Hz but reads 20.00
    // kHz.
    if (m >= 20000.0) std::snprintf(text, textSize, "%5.2f kHz", 20.0);
    else if (m >= 1000.0) std::snprintf(text, textSize, "%5.2f kHz", v / 1000.0);
    else if (m >= 100.0) std::snprintf(text, textSize, "%5.1f Hz", v);
    else if (m >= 10.0) std::snprintf(text, textSize, "%5.2f Hz", v);
    else std::snprintf(text, textSize, "%5.3f Hz", v);
  } else if (unit == kUnitSeconds) {
    // The tests run from large to small, with milliseconds taken out before the last branch, which
    // leaves that branch the values from 0.1 up to 1 s. 0.05 reads 50.0 ms and 0.5 reads 0.500 s.
    if (v >= 100.0) std::snprintf(text, textSize, "%3.0f s", v);
    else if (v >= 10.0) std::snprintf(text, textSize, "%4.1f s", v);
    else if (v >= 1.0) std::snprintf(text, textSize, "%4.2f s", v);
    else if (v < 0.1) std::snprintf(text, textSize, "%4.1f ms", v * 1000.0);
    else std::snprintf(text, textSize, "%4.3f s", v);
  } else {
    std::snprintf(text, textSize, "%g", v);
  }
}

// The curve is quadratic around the centre 50, so steps are finest near zero detune: 50 gives
// +0.00 ct, 60 gives +4.00 ct, 75 gives +25.0 ct and 0 gives -100.0 ct. Squaring loses the sign,
// which the comparison with 50 puts back.
void CPIBase::FormatCents(float x, char* text, size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  const double d = x - 50.0;
  const double b = d * d * 0.02;
  const double value = x < 50.0f ? -2.0 * b : 2.0 * b;
  // b is half the size of the shown value, so the second decimal is dropped from 20 cents on.
  std::snprintf(text, textSize, b >= 10.0 ? "%+5.1f ct" : "%+5.2f ct", value);
}

// Uses the live engine values of the part. Without an engine, or with a part out of range, it
// passes null records, and texts built from engine values are then computed from 0.
const char* CPIBase::GetParameterDisplay(const float* program, int32_t part, int32_t id) {
  const bool hasEngine = Engine != nullptr && part >= 0 && part < kEngineParts;
  return GetParameterDisplay(program, part, id, hasEngine ? Engine->Data.PartRecord[part] : nullptr,
                             hasEngine ? Engine->Data.PartTargetRecord[part] : nullptr);
}

// Takes the engine records from the caller, and either may be null. The buffer is emptied first,
// so a null program or an id out of range yields an empty text. FormatPartValue indexes the
// program without a check of its own and relies on this one.
const char* CPIBase::GetParameterDisplay(const float* program, int32_t part, int32_t id, const EngineWord* record,
                                         const float* targets) {
  DisplayText[0] = 0;
  if (program == nullptr || id < 0 || id >= kPartParameterIds) return DisplayText;
  FormatPartValue(program, part, id, record, targets, DisplayText, sizeof(DisplayText));
  return DisplayText;
}

namespace {

namespace P = PartParam;

// What the display of one part parameter reads: the stored value x (l its
// integer part), the id's smoothed and immediate engine values T and R (0
// without an engine) and the normalised value n used by several rows.
struct CPartValue {
  const float* Program;
  const EngineWord* Record;  // the part's PartRecord, null without an engine
  double X;
  int32_t L;
  long long LL;  // l for integer arithmetic that cannot overflow
  double T;
  double R;
  double N;

  // The program's values may be stored by the audio thread meanwhile: each
  // is read whole.
  double RecordOf(int32_t other) const { return Record != nullptr ? Record[other].f : 0.0; }
  // The index is not checked: callers pass ids next to the one being shown, or fixed switch ids.
  float Value(int32_t other) const { return LoadShared(Program[other]); }
  // A switch counts as on when its integer part is not 0, so 0.9 is still off.
  bool Flag(int32_t other) const { return TruncToInt(Value(other)) != 0; }
};

// Oscillator modulation, mixer, waveguide, shaper, filters, amplifier,
// formant filter and spectrum levels (ids 1-64 but the modulation amounts).
bool FormatSourceValue(const CPartValue& v, int32_t id, char* text, size_t size) {
  const double x = v.X;
  const double T = v.T;
  switch (id) {
    case P::kOsc1WaveMod: case P::kOsc2WaveMod:
      std::snprintf(text, size, "%6.2f", (x - 63.0) * 100.0 / 127.0);
      return true;
    case P::kSpectrum2: case P::kSpectrumMorph: case P::kSpectrum1:
      std::snprintf(text, size, "%6.2f", x * 100.0 / 127.0);
      return true;
    case P::kOsc2FmIndex: case P::kOsc3FmIndex:
      std::snprintf(text, size, "%5.2f", x / 8.0);
      return true;
    // These levels show the engine's smoothed target rather than the stored value, so they read
    // 0.00 without an engine.
    case P::kMixerInput1: case P::kMixerInput1 + 1: case P::kMixerInput1 + 2: case P::kMixerInput1 + 3:
    case P::kMixerInput1 + 4: case P::kWaveguideLevel: case P::kShaperLevel:
      std::snprintf(text, size, "%03.2f", T);
      return true;
    case P::kWaveguideCutoff: case P::kFilter1Resonance: case P::kFilter2Resonance:
      std::snprintf(text, size, "%+5.3f", T);
      return true;
    case P::kWaveguideFeedback: {
      // The exponential works on the magnitude and the sign is put back afterwards. The text
      // therefore does not pass through zero: T = 0 reads +0.050, and T = 1 and -1 read +204.800
      // and -204.800.
      const double f = std::exp2(12.0 * std::fabs(T)) * 0.05;
      std::snprintf(text, size, "%+5.3f", T < 0.0 ? -f : f);
      return true;
    }
    case P::kFilter1Cutoff: case P::kFormantFrequency1: case P::kFormantFrequency2: case P::kFormantFrequency3:
    case P::kFilter2Cutoff:
      // Computed from the stored value, so the text is right without an engine as well.
      CPIBase::FormatValue(CPIBase::CutoffToHz(static_cast<float>(x) / 127.0f), CPIBase::kUnitHz, text, size);
      return true;
    case P::kFilter1Drive: case P::kFilter2Drive:
      // Integer division keeps whole decibels: 0 gives -10, 64 gives 2560 / 127 = 20 and so +10,
      // 127 gives +30.
      std::snprintf(text, size, "%+3.0f dB", static_cast<double>(v.LL * 40 / 127 - 10));
      return true;
    case P::kFilter1Shift: case P::kFilter2Shift:
      std::snprintf(text, size, "%5.3f", v.N);
      return true;
    case P::kAmpVolume:
      // Zero needs its own text, since the formula would show it as -40 dB, the same as a stored
      // 1. 64 gives 5120 / 127 = 40 and so +0 dB, 127 gives +40 dB.
      if (v.L == 0) std::snprintf(text, size, "-100 dB");
      else std::snprintf(text, size, "%+3lld dB", v.LL * 80 / 127 - 40);
      return true;
    case P::kAmpPan:
      // Leaving kConversionOffset aside, 64 gives floor(0.5) = 0, the centre, while 0 gives
      // floor(-63.5) = -64 and 127 gives +63.
      std::snprintf(text, size, "%+2.0f", std::floor((v.N - 0.5) * 127.0));
      return true;
    case P::kFormantResonance1: case P::kFormantResonance2: case P::kFormantResonance3:
      std::snprintf(text, size, "%5.0f", std::exp2(10.0 * T));
      return true;
    case P::kFormantLevel1: case P::kFormantLevel2: case P::kFormantLevel3:
      // Divides in floating point and lets the format round: 0 gives -50 dB and 127 gives +20 dB.
      std::snprintf(text, size, "%+3.0f dB", v.L * 70.0 / 127.0 - 50.0);
      return true;
    case P::kFormantDepth:
      std::snprintf(text, size, "%3.2f", T);
      return true;
    case P::kWaveguideDetune: case P::kSpectrumDetune:
      std::snprintf(text, size, "%6.5f", T);
      return true;
    case P::kAmpCrossfade:
      // Maps a target of 0..1 to -1..+1, so an even crossfade reads +0.00.
      std::snprintf(text, size, "%+5.2f", 2.0 * T - 1.0);
      return true;
    case P::kAmpOverdrive:
      if (v.L == 0) std::snprintf(text, size, "Off");
      else std::snprintf(text, size, "%+3d dB", TruncToInt(x * 64.0 / 127.0));
      return true;
    default:
      // False means that the id is not handled here and the text is untouched, so FormatPartValue
      // goes on to the next formatter. The other three follow the same rule.
      return false;
  }
}

// Tuning: coarse and fine, the oscillators' semitones (or ratios) and tunes.
bool FormatPitchValue(const CPartValue& v, int32_t id, char* text, size_t size) {
  const float x = static_cast<float>(v.X);
  switch (id) {
    case P::kCoarseTune: case P::kWaveguideSemitone:
      // 48 is the untransposed value: 60 reads +12 and 36 reads -12.
      std::snprintf(text, size, "%+3lld", v.LL - 48);
      return true;
    // Three readings, tested in this order. With the ratio switch on, every six steps raise the
    // ratio by one: 0-5 read 1:1 and 12 reads 1:3. Without key tracking the pitch is fixed, so its
    // frequency is shown with the part's coarse tune added. Otherwise the text is a semitone
    // offset from 48.
    case P::kOsc1Semitone: case P::kOsc2Semitone: case P::kOsc3Semitone:
      // The ratio switch lies just below the semitone id, key tracking below it.
      if (v.Flag(id - 1)) std::snprintf(text, size, "1:%d", v.L / 6 + 1);
      else if (!v.Flag(id - 2))
        CPIBase::FormatValue(CPIBase::PitchToFrequency(static_cast<float>(v.R + v.RecordOf(P::kCoarseTune))),
                             CPIBase::kUnitHz, text, size);
      else std::snprintf(text, size, "%+3lld", v.LL - 48);
      return true;
    case P::kSpectrumSemitone:
      // Works like the oscillator semitones but has no ratio mode, and its key tracking switch is
      // named by its own id.
      if (!v.Flag(P::kSpectrumKeyTrack))
        CPIBase::FormatValue(CPIBase::PitchToFrequency(static_cast<float>(v.R + v.RecordOf(P::kCoarseTune))),
                             CPIBase::kUnitHz, text, size);
      else std::snprintf(text, size, "%+3lld", v.LL - 48);
      return true;
    case P::kOsc1Tune: case P::kOsc2Tune: case P::kOsc3Tune:
      // The switch two ids below the tune selects the reading. Off shows cents from the stored
      // value. On shows the frequency factor 2^(16 R): R = 0 reads 1.0000 and R = 1/192, one
      // semitone, reads 1.0595.
      if (!v.Flag(id - 2)) CPIBase::FormatCents(x, text, size);
      else std::snprintf(text, size, "%5.4f", std::exp2(16.0 * v.R));
      return true;
    case P::kFineTune: case P::kWaveguideTune:
      CPIBase::FormatCents(x, text, size);
      return true;
    default:
      return false;
  }
}

// Glide and envelope times, sustain levels, LFO levels and rates, filter key
// tracking, the envelope time scale and the unison spread.
bool FormatModulatorValue(const CPIBase& pi, const CPartValue& v, int32_t id, char* text, size_t size) {
  const double x = v.X;
  // The envelopes lie kEgStride ids apart, so the remainder tells which setting of an envelope the
  // id is. Settings up to the release are times, except the sustain, which is a level and is
  // handled below.
  const bool envelopeTime = id >= P::kEgFirst && id < P::Eg(P::kEgs, 0) &&
                            (id - P::kEgFirst) % P::kEgStride <= P::kEgRelease &&
                            (id - P::kEgFirst) % P::kEgStride != P::kEgSustain;
  if (id == P::kGlide || envelopeTime) {
    // Every 25 steps multiply the time by ten: 25 gives about 7.6 ms and 127 about 91 s. Stored
    // values below 1 count as no time and read 0.0 ms.
    const double seconds = v.L == 0 ? 1e-7 : std::pow(10.0, x * 0.04) * 0.0007575757;
    CPIBase::FormatValue(static_cast<float>(seconds), CPIBase::kUnitSeconds, text, size);
    return true;
  }
  if (id >= P::kEgFirst && id < P::Eg(P::kEgs, 0) && (id - P::kEgFirst) % P::kEgStride == P::kEgSustain) {
    std::snprintf(text, size, "%5.3f", v.R);
    return true;
  }
  switch (id) {
    case P::Lfo(0, P::kLfoLevel): case P::Lfo(1, P::kLfoLevel):
      std::snprintf(text, size, "%4.3f", v.N);
      return true;
    case P::Lfo(0, P::kLfoRate): case P::Lfo(1, P::kLfoRate): case P::Lfo(2, P::kLfoRate):
    case P::Lfo(3, P::kLfoRate): {
      // The sync mode follows the rate.
      const int32_t mode = TruncToInt(v.Value(id + 1));
      // Modes 1 and 4 show a note value, with the stored 0..127 spread over the positions 0..23.
      // FormatSyncNote is given no buffer size, so the buffer passed in must hold its longest
      // text.
      if (mode == 1 || mode == 4) pi.FormatSyncNote(static_cast<float>(x) / 127.0f * 23.0f, text);
      else std::snprintf(text, size, "%5.2f", CPIBase::PitchToFrequency(static_cast<float>(v.N)) / 32.0);
      return true;
    }
    case P::kFilter1KeyTrack: case P::kFilter2KeyTrack:
      std::snprintf(text, size, "%4.2f", 2.0 * v.R);
      return true;
    case P::kEnvelopeTimes:
      std::snprintf(text, size, "%+5.2f", 2.0 * v.R);
      return true;
    case P::kUnisonSpread:
      // 192 is 16 octaves of 12 semitones, the span of PitchToFrequency, so a value of 1/192 reads
      // 1.000.
      std::snprintf(text, size, "%5.3f", v.R * 192.0);
      return true;
    default:
      return false;
  }
}

// The three part effects, the 8D speed and the sample morph curves.
bool FormatEffectValue(const CPIBase& pi, int sampleRate, const CPartValue& v, int32_t id, char* text, size_t size) {
  const double x = v.X;
  const double T = v.T;
  const double R = v.R;
  switch (id) {
    case P::kModFxDepth:
      std::snprintf(text, size, "%5.3f", v.N);
      return true;
    case P::kModFxRate:
      std::snprintf(text, size, "%5.3f", CPIBase::PitchToFrequency(static_cast<float>(R)) / 32.0);
      return true;
    case P::kModFxSpread:
      std::snprintf(text, size, " %3.2f", v.N * 0.1);
      return true;
    case P::kModFxDelay: {
      // Full scale is 4095 samples, converted to milliseconds: T = 1 at 44100 Hz gives about 93
      // ms. The fallback rate avoids a division by zero before a sample rate is set.
      const double d = T * 4095000.0 / (sampleRate > 0 ? sampleRate : 44100);
      std::snprintf(text, size, d <= 9.9 ? "%3.1f ms" : "%3.0f ms", d);
      return true;
    }
    case P::kModFxFeedback: case P::kModFxLevel: case P::kDelayFeedback: case P::kDelayLevel:
      std::snprintf(text, size, "%3.2f", T);
      return true;
    case P::kDelayTime1: case P::kDelayTime2:
      // Synced times are note values, with 0..127 spread over the positions 0..10. Free times grow
      // with the square of the stored value, which gives short delays finer steps: 64 reads 185 ms
      // and 127 reads 728 ms.
      if (v.Flag(P::kDelaySync)) {
        pi.FormatSyncNote(static_cast<float>(x) / 127.0f * 10.0f, text);
      } else {
        const double t = x * 0.99 / 127.0;
        std::snprintf(text, size, "%4.0f ms", t * t * 32767000.0 / 44100.0);
      }
      return true;
    case P::kDelayCutoff: case P::kDistortionCutoff:
      // The engine value is already a frequency in Hz and needs no conversion.
      if (R < 1000.0) std::snprintf(text, size, "%3.0f Hz", R);
      else std::snprintf(text, size, "%4.1f k", R / 1000.0);
      return true;
    case P::kDistortionTone:
      std::snprintf(text, size, "%5.3f", T);
      return true;
    case P::kDistortionLevel:
      // Whole decibels by integer division: 0 gives -20, 64 gives -10 and 127 gives 0.
      std::snprintf(text, size, "%+3.0f dB", static_cast<double>(v.LL * 20 / 127 - 20));
      return true;
    case P::kDistortionDrive:
      // The same scheme over a wider span: 0 gives -12 dB, 64 gives +18 dB and 127 gives +48 dB.
      std::snprintf(text, size, "%+3.0f dB", static_cast<double>(v.LL * 60 / 127 - 12));
      return true;
    case P::k8DSpeed:
      // 64 is the normal speed of 1.00, and each 32 steps change it tenfold: 32 reads 0.10 and 96
      // reads 10.00.
      std::snprintf(text, size, "%4.2f", std::pow(10.0, (x - 64.0) / 32.0));
      return true;
    case P::kSampleMorphCurve: case P::kSampleMorphCurve + 1: case P::kSampleMorphCurve + 2:
      std::snprintf(text, size, "%5.2f", x / 64.0 - 1.0);
      return true;
    default:
      return false;
  }
}

}  // namespace

void CPIBase::FormatPartValue(const float* program, int32_t part, int32_t id, const EngineWord* record,
                              const float* targets, char* text, size_t size) {
  // Read once, so that the integer part and the normalised value below come from the same stored
  // value even if another thread changes it meanwhile.
  const float x = LoadShared(program[id]);
  CPartValue v{};
  v.Program = program;
  v.Record = record;
  v.X = x;
  v.L = TruncToInt(x);
  v.LL = v.L;
  // The target record can be shorter than the id range, so higher ids get 0 instead of a read past
  // its end.
  v.T = targets != nullptr && id < kPartTargetWords ? targets[id] : 0.0;
  v.R = v.RecordOf(id);
  v.N = x / 127.0 + kConversionOffset;

  if (id >= P::kModAmountFirst && id < P::kModAmountFirst + P::kModSlots) {
    FormatModAmount(part, id, x, text, size);
    return;
  }
  if (id >= P::kModDestinationFirst && id < P::kModDestinationFirst + P::kModSlots) {
    // Empty while the slot has no source.
    const int32_t slot = id - P::kModDestinationFirst;
    if (TruncToInt(LoadShared(program[P::ModSource(slot)])) == 0) text[0] = 0;
    else std::snprintf(text, size, "%s", MenuWalker.GetShortText(kModDestinationList, v.L));
    return;
  }
  // The chain stops at the first formatter that knows the id. When none does, the registry decides
  // below.
  if (FormatSourceValue(v, id, text, size) || FormatPitchValue(v, id, text, size) ||
      FormatModulatorValue(*this, v, id, text, size) || FormatEffectValue(*this, SampleRate, v, id, text, size))
    return;

  const ParameterInfo* info = GetParameterInfo(id);
  const int32_t list = info != nullptr ? info->ValueList : 0;
  int32_t value = v.L;
  // A voice count outside 1-32 is played as 8 voices (the conversion stores
  // 8 for it), so it is shown as 8 too.
  if (id == P::kVoices && (value < 1 || value > 32)) value = kDefaultVoices;
  // A value list of 0 means that the values have no names, so the plain integer is shown.
  if (list != 0) std::snprintf(text, size, "%s", MenuWalker.GetShortText(list, value));
  else std::snprintf(text, size, "%d", value);
}

const char* CPIBase::GetPartMixerText(int32_t number, int32_t part) {
  // This test has to stay ahead of the line that empties the buffer, or the previous text would be
  // lost.
  if (number == 9 || number == 11) return DisplayText;  // mute and solo keep the previous text
  DisplayText[0] = 0;
  if (Program == nullptr || number < 0 || number >= kMixerRecords || part < 0 || part >= kEngineParts)
    return DisplayText;
  char* text = DisplayText;
  const size_t size = sizeof(DisplayText);
  const double s = Program->GetPartSetting(part, number);
  const int32_t i = TruncToInt(s);
  switch (number) {
    case 0: std::snprintf(text, size, "   %5.3f", s); break;
    case 1: std::snprintf(text, size, "   %5.3f", s / 127.0 + kConversionOffset); break;
    case 2:
      // The square root makes decibels rise quickly at low settings: 32 gives -26 dB, 100 gives +3
      // dB and 127 gives +11 dB. Settings below 1 read off.
      if (i == 0) std::snprintf(text, size, " off");
      else std::snprintf(text, size, " %+3.0f dB", std::sqrt(std::fabs(s) / 127.0) * 127.0 * 0.59375 - 64.0);
      break;
    case 3: std::snprintf(text, size, "%+2.0f", std::floor((s / 127.0 + kConversionOffset - 0.5) * 127.0)); break;
    case 5:
    case 6:
      // Settings 5 and 6 are the two ends of one range. When the first is not below the second,
      // both read as a dash, so changing one end can change the text of the other as well.
      if (Program->GetPartSetting(part, 5) < Program->GetPartSetting(part, 6))
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(kSplitList, i));
      else std::snprintf(text, size, "-");
      break;
    default: {
      // Mixer numbers without a case of their own use their registry record, found by adding the
      // number to kMixerRecordFirst.
      const ParameterInfo* info = GetParameterInfo(kMixerRecordFirst + number);
      if (info != nullptr && info->ValueList != 0)
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(info->ValueList, i));
      else std::snprintf(text, size, "%d", i);
    }
  }
  return DisplayText;
}

const char* CPIBase::GetMasterText(int32_t number) {
  DisplayText[0] = 0;
  if (Program == nullptr || number < 0 || number >= kMasterRecords) return DisplayText;
  char* text = DisplayText;
  const size_t size = sizeof(DisplayText);
  const double s = Program->GetMasterSetting(number);
  const int32_t i = TruncToInt(s);
  // Master values are scaled by 128, unlike the 127 of part values, so 64 is exactly one half
  // before the offset.
  const double n = s / 128.0 + kConversionOffset;
  const double rate = SampleRate > 0 ? SampleRate : 44100;
  switch (number) {
    case 6:
      // The same curve as the part level but on the 128 scale: 32 gives 0.5 x 76 - 64 = -26 dB.
      if (i == 0) std::snprintf(text, size, " off");
      else std::snprintf(text, size, " %+3.0f dB", std::sqrt(std::fabs(s) / 128.0) * 128.0 * 0.59375 - 64.0);
      break;
    case 7: std::snprintf(text, size, "%+3lld", static_cast<long long>(i) - 64); break;
    case 8:
    case 9: std::snprintf(text, size, "   %5.3f", n); break;
    // Counts samples, from 1 at setting 0 up by 4410 over the full scale, and divides by the rate:
    // 64 at 44100 Hz gives 2206 samples, or 0.050 s.
    case 11: std::snprintf(text, size, " %4.3f s", (s / 128.0 * 4410.0 + 1.0) / rate); break;
    case 12:
      // The top setting has no finite time. Below it the time doubles every 10 steps: 0 gives 0.05
      // s, 100 gives 51.2 s and 126 about 310 s.
      if (i >= 127) {
        std::snprintf(text, size, "endless");
      } else {
        const double t = std::exp2(s * 0.1) * 0.05;
        std::snprintf(text, size, t < 100.0 ? " %4.2f s" : " %5.1f s", t);
      }
      break;
    // Spans 1 to 100 on a linear scale: 64 reads 50.5 m.
    case 13: std::snprintf(text, size, " %4.1f m", n * 99.0 + 1.0); break;
    case 14:
    case 15:
    case 16:
    case 21: std::snprintf(text, size, " %3.2f", n); break;
    // The factor 0.8 narrows the pitch range to 12.8 octaves before the division by 32: 64 reads
    // about 0.888.
    case 18: std::snprintf(text, size, " %5.3f", PitchToFrequency(static_cast<float>(n * 0.8)) / 32.0); break;
    case 19: std::snprintf(text, size, " %3.2f", n * 0.1); break;
    case 20: {
      // Squared for finer steps at short delays, with a full scale of 4095 samples: 64 at 44100 Hz
      // gives a quarter of 92.9 ms and reads 23 ms.
      const double d = n * n * 4095000.0 / rate;
      std::snprintf(text, size, d <= 9.9 ? " %3.1f ms" : " %3.0f ms", d);
      break;
    }
    case 22: std::snprintf(text, size, " %3.2f", s * 0.99 / 128.0 + kConversionOffset); break;
    default: {
      // Other master numbers take their value names from the registry, or show the plain integer
      // when they have none.
      const ParameterInfo* info = GetParameterInfo(kMasterRecordFirst + number);
      if (info != nullptr && info->ValueList != 0)
        std::snprintf(text, size, "%s", MenuWalker.GetShortText(info->ValueList, i));
      else std::snprintf(text, size, "%d", i);
    }
  }
  return DisplayText;
}
