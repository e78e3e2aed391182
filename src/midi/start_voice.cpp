// Voice start: writes a new note into the engine's voice records.
#include <cmath>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "midi/midi.h"
#include "midi/part_setting.h"
#include "params/part_parameters.h"
#include "platform/numeric.h"
#include "platform/random.h"
#include "programs/program.h"

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

namespace {
constexpr int kEnvelopes = 4;
constexpr int kLfos = 4;
constexpr int32_t kLfoCycle = 1 << 24;
constexpr int kLfoSyncIds[kLfos] = {PartId::kLfo1Sync, PartId::kLfo2Sync, PartId::kLfo3Sync, PartId::kLfo4Sync};
constexpr int kOscTableIds[3] = {PartId::kOsc1Table, PartId::kOsc2Table, PartId::kOsc3Table};
// Stored program values of the sample oscillators' transposition.
constexpr int kCoarseTuneId = PartParam::kCoarseTune;  // "Frq Coarse"
// First levels of the multi-segment lanes 2-4 in the part record.
constexpr int kLaneFirstLevel[3] = {PartParam::MegLevels(1), PartParam::MegLevels(2), PartParam::MegLevels(3)};
// Osc1's six unison copies: detune factors of the per-copy phase increment.
constexpr int kUnisonDetune[6] = {2696, 1214, 913, -721, -1301, -2801};
constexpr float kFilterRest = 1e-9f;

enum LfoSync { kSyncPart = 0, kSyncMidi = 1, kSyncVoice = 2, kSyncKey = 3, kSyncMidiRestart = 4 };
enum EnvTrigger { kTriggerKey = 0, kTriggerKeyReset = 1, kTriggerKeySingle = 2, kTriggerFirstLfo = 3 };
constexpr int kStageDelay = -1;
constexpr float kAttackTarget = 1.2f;
constexpr int kHoldTicks = 30;
// Filter jump requests of the control tick: 1 take the targets at once,
// 2 capture the cutoff, then jump.
constexpr int kJumpNow = 1;
constexpr int kJumpCapture = 2;
}  // namespace

void CMIDI::StartVoice(int voice, int key, int velocity, bool legato, int32_t value, bool generated) {
  if (voice < 0 || voice >= kEngineVoices || key < 0 || key >= kPlayableKeys) return;
  CEngineData& data = Engine->Data;
  int part = data.VoicePart[voice];
  if (part < 0 || part >= kEngineParts) return;
  const EngineWord* partRecord = data.PartRecord[part];
  EngineWord* control = data.VoiceControlRecord[voice];
  EngineWord* signal = data.VoiceSignalRecord[voice];

  if (!legato) Engine->ClearWaveguide(voice);
  data.VoiceStartOrder[voice] = ++data.VoiceStarts;

  // The first note after "Unison" changes to or from mono unison silences the part.
  int unison = ReadPartSetting(partRecord[PartId::kUnison]);
  bool monoUnison = unison == 1;
  if ((MonoUnison[part] != 0) != monoUnison) {
    KillVoices(part);
    MonoUnison[part] = monoUnison ? 1 : 0;
    if (!monoUnison) control[VC::kFilter1Jump].i = kJumpNow;
  }

  control[VC::kKey].i = key;
  control[VC::kKeyHeld].i = 1;
  control[VC::kLegato].i = legato ? 1 : 0;
  float pitch = GetKeyPitch(part, key);

  double sampleOffsetSeconds = 0.0;
  if (unison != 0) {
    int r = Engine->Random.Next();
    pitch += static_cast<float>(r - 16383) / 32767.0f * partRecord[PartId::kUnisonSpread].f;
    sampleOffsetSeconds = Engine->Random.Next() * 0.03 / 32767.0;
  }
  control[VC::kKeyPitch].f = pitch;

  StartSampleOscillators(voice, part, pitch, velocity, legato, sampleOffsetSeconds);

  // Osc1's unison copies spread around the played key.
  double base = partRecord[PartId::kOsc1KeyTrack].f != 0.0f ? std::exp(0.05 * key) : std::exp(3.0);
  double spread = partRecord[PartId::kOsc1UnisonSpread].f;
  for (int c = 0; c < 6; ++c) signal[VS::kUnisonDetunes + c].i = TruncToInt(kUnisonDetune[c] * base * 0.25 * spread);

  float v = static_cast<float>(velocity) / 127.0f;
  control[VC::kVelocity].f = v;
  control[VC::kVelocityCurve1].f = 1.0f - std::pow(10.0f, 3.0f * v - 3.0f);
  control[VC::kVelocityCurve2].f = 1.0f - std::pow(10.0f, -3.0f * v);
  control[VC::kStepControl].f = value >= 0 ? static_cast<float>(value) / 127.0f : 1.0f;

  if (partRecord[PartId::kPhaseReset].f != 0.0f && !legato) {
    signal[VS::kOsc1Phase].i = 0;
    signal[VS::kOsc2Phase].i = 0;
    signal[VS::kOsc3Phase].i = 0;
    for (int l = 0; l < 6; ++l) signal[VS::kSpectrumLayer + l * VS::kSpectrumLayerWords + VS::kLayerPhase].i = 0;
    for (int c = 0; c < 6; ++c) signal[VS::kUnisonPhases + c].i = 0;
    Engine->ResetNoise(voice);
  }

  SyncLfoPhases(voice, part);

  if (data.PartMixerRecord[part][PartMixer::kVoices].i > 1)
    for (int lane = 0; lane < 3; ++lane)
      control[VoiceControl::kEnvRampSources + 4 * (lane + 1)].f = partRecord[kLaneFirstLevel[lane]].f;
  control[VC::kLaneSegment].i = 0;
  control[VC::kLaneClock].i = 0;
  control[VC::kLaneSegmentEnd].i = 0;
  for (int w = 0; w < 6; ++w) control[VC::kLaneTimings + w].i = 0;

  for (int k = 0; k < kEnvelopes; ++k) {
    int trigger = ReadPartSetting(partRecord[PartId::kEnv1Trigger + k * PartId::kEnvStride]);
    if (trigger == kTriggerKeyReset) control[VC::kEnvOutput + 2 * k].f = 0.0f;
    bool keep = (trigger == kTriggerKeySingle && legato) || trigger >= kTriggerFirstLfo ||
                (trigger == kTriggerKey && generated && legato);
    if (keep) continue;
    control[VC::kEnvStage + k * VC::kEnvWords].i = kStageDelay;
    control[VC::kEnvTarget + k * VC::kEnvWords].f = kAttackTarget;
    control[VC::kEnvDelay + k * VC::kEnvWords].i =
        ReadPartSetting(partRecord[PartId::kEnv1Delay + k * PartId::kEnvStride]);
    control[VC::kEnvHold + k].i = kHoldTicks;
  }

  if (signal[VS::kStartCountdown].i > 0) signal[VS::kStartCountdown].i = 2;

  if (!MonoUnison[part] && !legato) {
    for (int w = VS::kFilter1State; w < VS::kWaveguideState; ++w) signal[w].f = kFilterRest;
    signal[VS::kAmpDcState].f = kFilterRest;
    signal[VS::kShaperDcState].f = kFilterRest;
    signal[VS::kAmpDcStateB].f = 0.0f;
    signal[VS::kFilter1Out].f = kFilterRest;
    signal[VS::kFilter2Out].f = kFilterRest;
    control[VC::kFilter1Jump].i = kJumpCapture;
    control[VC::kFilter2Jump].i = kJumpCapture;
  }

  data.VoiceIdle[voice] = 0;
  Engine->PartHasSound[part] = 1;
  data.MasterRecord[Master::kSmoothCoef] = 1.0f;  // the next tick jumps every smoothed value

  control[VC::kKeyRandom].f = static_cast<float>(Engine->Random.Next() - 16383) / 16383.0f;
  control[VC::kKeyAlternate].f = KeyAlternate[part] ? 1.0f : -1.0f;
  KeyAlternate[part] = KeyAlternate[part] ? 0 : 1;
}

void CMIDI::SyncLfoPhases(int voice, int part) {
  CEngineData& data = Engine->Data;
  EngineWord* control = data.VoiceControlRecord[voice];
  // The donor for "Part" sync: the highest-numbered other voice of the part
  // that is still rendered.
  int donor = -1;
  for (int v = ActiveVoiceCount() - 1; v >= 0 && donor < 0; --v)
    if (v != voice && VoiceBelongsTo(v, part) && data.VoiceIdle[v] < kVoiceIdleLimit) donor = v;

  for (int n = 0; n < kLfos; ++n) {
    EngineWord& phase = control[VC::kLfoPhase + n];
    switch (ReadPartSetting(data.PartRecord[part][kLfoSyncIds[n]])) {
      case kSyncMidi:
      case kSyncKey:
        phase.i = kLfoCycle;
        break;
      case kSyncVoice:
        phase.i = Engine->Random.Next() * 256;  // the first half of the cycle only, as the instrument always did
        break;
      case kSyncPart:
      case kSyncMidiRestart:
        if (donor >= 0) phase.i = data.VoiceControlRecord[donor][VC::kLfoPhase + n].i;
        break;
      default:
        break;
    }
  }
}

void CMIDI::StartSampleOscillators(int voice, int part, float pitch, int velocity, bool legato, double offsetSeconds) {
  const EngineWord* partRecord = Engine->Data.PartRecord[part];
  const uint32_t moduleMask = partRecord[PartId::kModuleMask].u;
  const ProgramRecord* program = ProgramStore != nullptr ? ProgramStore->GetPartProgram(part) : nullptr;
  for (int k = 0; k < 3; ++k) {
    if (partRecord[kOscTableIds[k]].u != static_cast<uint32_t>(kSampleModeTable)) continue;
    if (moduleMask & (1u << k)) continue;
    int semitones = 0;
    if (program != nullptr)
      semitones =
          TruncToInt((*program)[kCoarseTuneId] - 48.0f) + TruncToInt((*program)[PartParam::kOscSemitone[k]] - 48.0f);
    CMultiSample& sample = Engine->MultiSamples[part * 3 + k];
    CResample& resampler = Engine->Resamplers[voice * 3 + k];
    CFastResample& fast = Engine->FastResamplers[voice * 3 + k];
    const float ratio = sample.StartVoice(voice, pitch + static_cast<float>(semitones) / 192.0f, velocity, legato);
    if (!(ratio > 0.0f)) {
      // Nothing to play (a key outside every zone, no multisample): the
      // voice's previous note must not go on sounding at the new pitch.
      fast.Stop();
      resampler.Release();
      continue;
    }
    if (sample.HasHighQuality()) {
      // A running resampler goes on reading the new note through the
      // multisample's voice state; only a stopped one starts again, or one
      // that read another part's multisample before the voice moved here.
      if (!resampler.IsActive() || resampler.Sample != &sample) {
        resampler.Release();
        resampler.Start(&sample, ratio, 10, voice);
      }
      fast.Stop();
      // A ratio beyond the sinc kernels plays through the block resampler.
      if (!resampler.IsActive()) fast.StartVoice(&sample, voice, offsetSeconds);
    } else {
      fast.StartVoice(&sample, voice, offsetSeconds);
    }
  }
}
