// The records shared by the engine, the parameter interface and the MIDI
// dispatcher. Every record is a flat array of 32-bit words whose positions are
// fixed (see part_record.h, voice_signal_record.h, voice_control_record.h,
// master_record.h).
//
// Threads: the user-interface side writes targets, selectors, the module mask,
// mixer values and voice allocation while the audio side ticks and renders.
// Every such writer stores whole, aligned 32-bit words, and the render
// tolerates a value changing between blocks.
#pragma once

#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"

class CTLShapes;

// Words in a row of the voice records: the record padded to whole 64-byte
// cache lines.
constexpr int kVoiceControlRow = (kVoiceControlWords + 15) / 16 * 16;
constexpr int kVoiceSignalRow = (kVoiceSignalWords + 15) / 16 * 16;

class CEngineData {
 public:
  CEngineData();
  virtual ~CEngineData();

  // Start-up values of every record (see the definition for the list).
  void Initialize();

  // The PartRecord word of a part parameter id, as a float.
  float GetPartValue(int part, int id) const { return PartRecord[part][id].f; }

  int VoiceCount;        // voices visited by render and tick, 0..128
  uint32_t TickCounter;  // 32-frame blocks rendered
  int VoicePart[kEngineVoices];  // owning part, negative = unassigned
  int VoiceIdle[kEngineVoices];  // silent blocks; kVoiceIdleLimit = skipped, kVoiceFree = free
  int PartMap[kEngineParts];     // PartMap[p] == p marks an active part
  // A voice its part no longer owns after a new division of the voices: it
  // fades out (VoiceFade, 1 down to 0 over a few ticks) and then belongs to no
  // part. Note allocation never takes it and no note-off finds it.
  uint8_t VoiceRetiring[kEngineVoices];
  float VoiceFade[kEngineVoices];
  // When each voice last started a note (a count of voice starts), so that a
  // part losing voices ends its oldest notes first.
  uint32_t VoiceStartOrder[kEngineVoices];
  uint32_t VoiceStarts;

  float MasterTargets[kMasterWords];
  float MasterRecord[kMasterWords];
  float MasterEffectState[kMasterEffectStateWords];
  float PartMixerTargets[kEngineParts][kPartMixerTargetWords];
  EngineWord PartMixerRecord[kEngineParts][kPartMixerWords];
  float PartTargetRecord[kEngineParts][kPartTargetWords];
  EngineWord PartRecord[kEngineParts][kPartRecordWords];
  float PartEffectState[kEngineParts][kPartEffectStateWords];
  // Each voice's records start on a cache line of their own (the rows are
  // padded to whole lines): voices of different parts are ticked and
  // rendered on different threads, and a line shared by two voices' records
  // would travel between their cores every block.
  alignas(64) EngineWord VoiceControlRecord[kEngineVoices][kVoiceControlRow];
  alignas(64) EngineWord VoiceSignalRecord[kEngineVoices][kVoiceSignalRow];

 private:
  void ClearAll();
};
