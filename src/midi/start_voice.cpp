// Voice start: writes a new note into the engine's voice records.
#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/midi.h"
#include "midi/part_setting.h"

namespace VC = VoiceControl;

namespace {
constexpr float kSemitone = 1.0f / 192.0f;  // pitch unit: 1.0 = 16 octaves
constexpr int kReferenceKey = 69;           // pitch 0
}  // namespace

void CMIDI::StartVoice(int voice, int key, int velocity, bool legato, int32_t value, bool generated) {
  (void)generated;
  if (voice < 0 || voice >= kEngineVoices) return;
  int part = Engine->Data.VoicePart[voice];
  if (part < 0 || part >= kEngineParts) return;
  EngineWord* control = Engine->Data.VoiceControlRecord[voice];

  control[VC::kKey].i = key;
  control[VC::kKeyHeld].i = 1;
  control[VC::kLegato].i = legato ? 1 : 0;
  control[VC::kKeyPitch].f = TuningOn[part] ? TuningTable[part][key] : static_cast<float>(key - kReferenceKey) * kSemitone;

  control[VC::kVelocity].f = static_cast<float>(velocity) / 127.0f;
  control[VC::kStepControl].f = value >= 0 ? static_cast<float>(value) / 127.0f : 1.0f;

  Engine->Data.VoiceIdle[voice] = 0;
  Engine->PartHasSound[part] = 1;
  Engine->Data.MasterRecord[Master::kSmoothCoef] = 1.0f;
}
