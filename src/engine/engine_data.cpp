/*
 * Puts the engine's shared records into a known state in two stages. Construction zeroes every
 * record and leaves no part active and no voice counted; Initialize then writes the start-up
 * values, giving part 0 four voices. Initialize is not a full reset: idle counts, note start order
 * and both effect states keep what they hold.
 */
#include "engine/engine_data.h"

#include <cstring>

#include "engine/master_record.h"
#include "engine/part_record.h"

CEngineData::CEngineData() {
  ClearAll();
  // Must follow ClearAll, which leaves 0 here: a count of 0 silent blocks means a sounding voice,
  // not a free one.
  for (int v = 0; v < kEngineVoices; ++v) VoiceIdle[v] = kVoiceFree;
}

CEngineData::~CEngineData() = default;

void CEngineData::ClearAll() {
  VoiceCount = 0;
  TickCounter = 0;
  std::memset(VoicePart, 0, sizeof(VoicePart));
  std::memset(VoiceIdle, 0, sizeof(VoiceIdle));
  // Zero would not do: PartMap[0] == 0 marks part 0 as active.
  for (int p = 0; p < kEngineParts; ++p) PartMap[p] = -1;
  std::memset(VoiceRetiring, 0, sizeof(VoiceRetiring));
  for (float& fade : VoiceFade) fade = 1.0f;
  std::memset(VoiceStartOrder, 0, sizeof(VoiceStartOrder));
  VoiceStarts = 0;
  std::memset(MasterTargets, 0, sizeof(MasterTargets));
  std::memset(MasterRecord, 0, sizeof(MasterRecord));
  std::memset(MasterEffectState, 0, sizeof(MasterEffectState));
  std::memset(PartMixerTargets, 0, sizeof(PartMixerTargets));
  std::memset(PartMixerRecord, 0, sizeof(PartMixerRecord));
  std::memset(PartTargetRecord, 0, sizeof(PartTargetRecord));
  std::memset(PartRecord, 0, sizeof(PartRecord));
  std::memset(PartEffectState, 0, sizeof(PartEffectState));
  std::memset(VoiceControlRecord, 0, sizeof(VoiceControlRecord));
  std::memset(VoiceSignalRecord, 0, sizeof(VoiceSignalRecord));
}

void CEngineData::Initialize() {
  TickCounter = 0;

  std::memset(MasterTargets, 0, sizeof(MasterTargets));
  std::memset(MasterRecord, 0, sizeof(MasterRecord));
  MasterTargets[Master::kVolume] = 1.0f;
  MasterTargets[Master::kBalance] = 0.5f;
  MasterRecord[Master::kSmoothCoef] = 1.0f;

  std::memset(PartMixerTargets, 0, sizeof(PartMixerTargets));
  std::memset(PartMixerRecord, 0, sizeof(PartMixerRecord));
  std::memset(PartTargetRecord, 0, sizeof(PartTargetRecord));
  for (int p = 0; p < kEngineParts; ++p) {
    PartMixerTargets[p][PartMixer::kVolume] = 1.0f;
    PartMixerTargets[p][PartMixer::kPan] = 0.5f;
    PartMixerRecord[p][PartMixer::kMidiChannel].i = p;

    // Ids 0-511 start cleared; the rest of the record keeps what it holds.
    std::memset(PartRecord[p], 0, sizeof(EngineWord) * kPartTargetWords);
    PartRecord[p][269].i = 0;
    // Id 708 lies past the 512 words cleared above, so without this line it would keep its old
    // value.
    PartRecord[p][708].f = 1.0f;
    PartRecord[p][190].f = 0.222353f;
    PartRecord[p][197].f = 0.222353f;
    PartRecord[p][204].f = 0.222353f;
    PartRecord[p][211].f = 0.222353f;
  }

  // Same number as part 0's voice word below; change both together.
  VoiceCount = 4;
  PartMixerRecord[0][PartMixer::kVoices].i = 4;
  // All 128 voices go to part 0, though loops bounded by VoiceCount reach only voices 0 to 3.
  for (int v = 0; v < kEngineVoices; ++v) VoicePart[v] = 0;
  for (int p = 0; p < kEngineParts; ++p) PartMap[p] = -1;
  PartMap[0] = 0;
  std::memset(VoiceRetiring, 0, sizeof(VoiceRetiring));
  for (float& fade : VoiceFade) fade = 1.0f;

  std::memset(VoiceControlRecord, 0, sizeof(VoiceControlRecord));
  std::memset(VoiceSignalRecord, 0, sizeof(VoiceSignalRecord));
}
