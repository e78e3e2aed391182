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
constexpr int kPriorityLowKey = 1;
constexpr int kPriorityHighKey = 2;

int EnvelopeTrigger(const EngineWord* part, int k) {
  return ReadPartSetting(part[PartId::kEnv1Trigger + k * PartId::kEnvStride]);
}
}  // namespace

void CMIDI::Dispatch(int part, int status, int data1, int data2, int32_t ms, int32_t value, uint8_t b1, uint8_t b2) {
  if (part < 0 || part >= kEngineParts) return;
  // A held part's channel messages (the arpeggiator's and sequencer's notes
  // too) wait for its new program; clock and transport never wait.
  if (PartHeld[part] != 0 && status < 0xF0) {
    Hold(part, {status, data1, data2, ms, value, b1, b2, 0});
    return;
  }
  int kind = status & 0xF0;
  if (kind == kMidiNoteOn || kind == kMidiNoteOff) {
    // Keys index the voice records and the tuning tables: only 0-127 play.
    if (data1 < 0 || data1 >= kPlayableKeys) return;
    int velocity = Clamp(data2, 0, 127);
    if (kind == kMidiNoteOn && velocity > 0)
      NoteOn(part, data1, velocity, value, b1 != 0, b2 != 0);
    else
      NoteRelease(part, data1, kind == kMidiNoteOn, value, b2 != 0);
    return;
  }
  DispatchOther(part, status, data1, data2, ms);
}

void CMIDI::NoteOn(int part, int key, int velocity, int32_t value, bool legato, bool generated) {
  int count = ActiveVoiceCount();
  if (count == 0) return;
  int unison = Clamp(PartUnison(part), 0, 8);
  int start = unison == 1 ? 0 : LastVoice[part] + 1;

  // Free pass: voices of the part whose key is up (also those still releasing).
  int started = 0;
  for (int i = 0; i < count; ++i) {
    int v = WrapVoice(start + i, count);
    if (!VoiceBelongsTo(v, part) || IsVoiceKeyHeld(v)) continue;
    StartVoice(v, key, velocity, legato, value, generated);
    LastVoice[part] = v;
    ++started;
    if (unison == 0 || (unison >= 2 && started >= unison)) break;
  }
  if (started > 0) return;

  // Steal pass: every voice of the part is held.
  bool monoPriority = PartVoices(part) == 1 || unison == 1;
  int priority = ReadPartSetting(Engine->Data.PartRecord[part][PartId::kPriority]);
  for (int i = 0; i < count; ++i) {
    int v = WrapVoice(start + i, count);
    if (!VoiceBelongsTo(v, part)) continue;
    if (!monoPriority) {
      StartVoice(v, key, velocity, true, value, generated);
      LastVoice[part] = v;
      return;
    }
    bool restart = priority == kPriorityLowKey    ? key < VoiceKey(v)
                   : priority == kPriorityHighKey ? key > VoiceKey(v)
                                                  : true;
    if (restart) {
      StartVoice(v, key, velocity, true, value, generated);
      LastVoice[part] = v;
    }
    if (unison == 0) return;
  }
  // A key that a mono part ignores stays held in the keyboard state and
  // sounds later through the legato path of a key release.
}

void CMIDI::NoteRelease(int part, int key, bool zeroVelocityNoteOn, int32_t value, bool generated) {
  int count = ActiveVoiceCount();
  bool mono = PartVoices(part) == 1 || PartUnison(part) != 0;
  for (int v = 0; v < count; ++v) {
    if (!VoiceBelongsTo(v, part) || VoiceKey(v) != key || !IsVoiceKeyHeld(v)) continue;
    if (!mono) {
      ReleaseVoice(v);
      // A velocity-0 note-on releases one voice per message.
      if (zeroVelocityNoteOn) return;
      continue;
    }
    int legatoKey = 0, legatoVelocity = 0;
    if (!generated && FindLegatoKey(part, legatoKey, legatoVelocity)) {
      StartVoice(v, legatoKey, legatoVelocity, true, zeroVelocityNoteOn ? value : -1, false);
      LastVoice[part] = v;
    } else {
      ReleaseVoice(v);
    }
  }
}

bool CMIDI::FindLegatoKey(int part, int& key, int& velocity) const {
  if (part < 0 || part >= kEngineParts) return false;
  const EngineWord* record = Engine->Data.PartRecord[part];
  bool mono = PartVoices(part) == 1 ||
              (PartUnison(part) == 1 && ReadPartSetting(record[PartId::kArpeggioType]) == 0);
  if (!mono) return false;
  bool lowest = ReadPartSetting(record[PartId::kPriority]) == kPriorityLowKey;
  for (int i = 0; i < kPlayableKeys; ++i) {
    int k = lowest ? i : kPlayableKeys - 1 - i;
    if (!Keyboard->IsKeyHeld(part, k)) continue;
    key = k;
    velocity = Keyboard->GetKeyVelocity(part, k);
    return true;
  }
  return false;
}

void CMIDI::ReleaseVoice(int voice) {
  if (voice < 0 || voice >= kEngineVoices) return;
  int part = Engine->Data.VoicePart[voice];
  if (part < 0 || part >= kEngineParts) return;
  EngineWord* control = Engine->Data.VoiceControlRecord[voice];
  control[VC::kKeyHeld].i = 0;
  if (Keyboard->GetSustain(part)) return;  // sounds on, but free for allocation
  if (control[VC::kEnvStage + 2 * VC::kEnvWords].i == kStageKill) return;  // EG3 fading out from a kill
  const EngineWord* partRecord = Engine->Data.PartRecord[part];
  ReleaseEnvelopes(voice, partRecord);
}

void CMIDI::ReleaseEnvelopes(int voice, const EngineWord* partRecord) {
  EngineWord* control = Engine->Data.VoiceControlRecord[voice];
  for (int k = 0; k < kEnvelopes; ++k) {
    if (EnvelopeTrigger(partRecord, k) >= kFirstLfoTrigger) continue;
    control[VC::kEnvStage + k * VC::kEnvWords].i = kStageRelease;
    control[VC::kEnvTarget + k * VC::kEnvWords].f = kReleaseTarget;
  }
}

void CMIDI::ReleaseSustainedVoices(int part) {
  if (part < 0 || part >= kEngineParts) return;
  const EngineWord* partRecord = Engine->Data.PartRecord[part];
  for (int v = 0; v < kEngineVoices; ++v) {
    if (!VoiceBelongsTo(v, part) || IsVoiceKeyHeld(v)) continue;
    if (Engine->Data.VoiceControlRecord[v][VC::kEnvStage + 2 * VC::kEnvWords].i == kStageKill) continue;
    ReleaseEnvelopes(v, partRecord);
  }
}

void CMIDI::KillVoices(int part) {
  bool all = part < 0;
  for (int v = 0; v < kEngineVoices; ++v) {
    if (!all && !VoiceBelongsTo(v, part)) continue;
    ReleaseVoice(v);
    EngineWord* control = Engine->Data.VoiceControlRecord[v];
    for (int k = 0; k < kEnvelopes; ++k) {
      control[VC::kEnvStage + k * VC::kEnvWords].i = kStageKill;
      control[VC::kEnvTarget + k * VC::kEnvWords].f = kReleaseTarget;
      control[VC::kEnvOutput + 2 * k].f = kReleaseTarget;
    }
    Engine->SetVoiceKillLevel(v);
    Engine->Data.VoiceIdle[v] = kVoiceIdleLimit;
  }
}

void CMIDI::AllNotesOff() {
  for (int v = 0; v < kEngineVoices; ++v) ReleaseVoice(v);
}

void CMIDI::AllSoundOff(int part) {
  if (part < 0 || part >= kEngineParts) return;
  Keyboard->ReleaseAllKeys(part);
  Engine->SoundOff(part);
}

void CMIDI::Panic() {
  for (int p = 0; p < kEngineParts; ++p) AllSoundOff(p);
}
