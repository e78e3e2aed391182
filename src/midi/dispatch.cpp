// Note dispatch and voice allocation: which voice of a part's block a note
// takes, how a key release frees or re-pitches voices, and the operations that
// release or silence voices.
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/midi.h"
#include "midi/part_setting.h"

namespace VC = VoiceControl;

namespace {
constexpr int kEnvelopes = 4;
constexpr int kStageRelease = 3;
constexpr int kStageKill = 4;
constexpr int kFirstLfoTrigger = 3;  // triggers 3-6: the envelope follows an LFO, not the key
constexpr float kReleaseTarget = 1e-9f;

int EnvelopeTrigger(const EngineWord* part, int k) {
  return ReadPartSetting(part[PartId::kEnv1Trigger + k * PartId::kEnvStride]);
}
}  // namespace

void CMIDI::Dispatch(int part, int status, int data1, int data2, int32_t ms, int32_t value, uint8_t b1, uint8_t b2) {
  (void)part;
  (void)status;
  (void)data1;
  (void)data2;
  (void)ms;
  (void)value;
  (void)b1;
  (void)b2;
}

void CMIDI::ReleaseVoice(int voice) {
  if (voice < 0 || voice >= kEngineVoices) return;
  int part = Engine->Data.VoicePart[voice];
  if (part < 0 || part >= kEngineParts) return;
  EngineWord* control = Engine->Data.VoiceControlRecord[voice];
  control[VC::kKeyHeld].i = 0;
  if (Keyboard->GetSustain(part)) return;  // sounds on, but free for allocation
  if (control[VC::kEnvStage + 2 * VC::kEnvWords].i == kStageKill) return;
  const EngineWord* partRecord = Engine->Data.PartRecord[part];
  for (int k = 0; k < kEnvelopes; ++k) {
    if (EnvelopeTrigger(partRecord, k) >= kFirstLfoTrigger) continue;
    control[VC::kEnvStage + k * VC::kEnvWords].i = kStageRelease;
    control[VC::kEnvTarget + k * VC::kEnvWords].f = kReleaseTarget;
  }
}
