// A heap engine with part 0 active and one sounding voice, for the control
// tick's tests. Records are set directly, as the parameter interface and the
// voice start would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "platform/global_data.h"

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

// Coarse-tune value at which key 69 sounds at 440 Hz.
constexpr float kTuneAt440 = 0.6470572352409363f;

// Gives each test a fresh engine whose four voices all belong to part 0, though SetUp starts only
// voice 0. Tests may rewrite part words after SetUp, but anything StartVoice reads, such as the
// envelope delay, needs another StartVoice to reach the voice.
class ControlTickFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();
    CEngineData& d = engine->Data;
    d.VoiceCount = 4;
    for (int v = 0; v < 4; ++v) d.VoicePart[v] = 0;
    engine->PartHasSound[0] = 1;
    Part(PartId::kRampStepFactor).f = 1.0f / 32.0f;
    Part(PartId::kCoarseTune).f = kTuneAt440;
    Part(PartId::kModuleMask).u = 0;
    for (int k = 0; k < 4; ++k) Part(PartId::kLfo1Level + PartId::kLfoStride * k).f = 1.0f;
    // This comes last because StartVoice reads the envelope words of the part.
    StartVoice(0, 69, 1.0f);
  }

  // Returns a word that can be read as float, signed or unsigned. The caller must pick the member
  // the engine expects, since nothing converts between them.
  EngineWord& Part(int id) { return engine->Data.PartRecord[0][id]; }
  float& Target(int id) { return engine->Data.PartTargetRecord[0][id]; }
  EngineWord& Control(int word, int voice = 0) { return engine->Data.VoiceControlRecord[voice][word]; }
  EngineWord& Signal(int word, int voice = 0) { return engine->Data.VoiceSignalRecord[voice][word]; }

  // What the voice start writes for a plain, non-legato note.
  void StartVoice(int voice, int key, float velocity) {
    CEngineData& d = engine->Data;
    d.VoiceIdle[voice] = 0;
    Control(VC::kKey, voice).i = key;
    Control(VC::kKeyHeld, voice).i = 1;
    Control(VC::kLegato, voice).i = 0;
    // Pitch is counted from key 69 in units of 192 semitones, so key 81 gives 12 / 192 = 0.0625.
    // The glided pitch is left alone, which lets a second StartVoice glide from the former note.
    Control(VC::kKeyPitch, voice).f = static_cast<float>(key - 69) / 192.0f;
    Control(VC::kVelocity, voice).f = velocity;
    for (int k = 0; k < 4; ++k) {
      Control(VC::kEgStage + 4 * k, voice).i = -1;
      Control(VC::kEgTarget + 4 * k, voice).f = 1.2f;
      Control(VC::kEgDelayCounter + 4 * k, voice).i =
          static_cast<int>(Part(PartId::kEgFirst + PartId::kEgStride * k).f);
      Control(VC::kEgHoldCounter + k, voice).i = 30;
    }
    for (int w : {243, 244, 245, 272, 273, 274, 275, 276, 277}) Control(w, voice).u = 0;
  }

  // Moves all four envelopes to stage 3 with a tiny non-zero target. The voice is not marked idle
  // here.
  void ReleaseVoice(int voice) {
    Control(VC::kKeyHeld, voice).i = 0;
    for (int k = 0; k < 4; ++k) {
      Control(VC::kEgStage + 4 * k, voice).i = 3;
      Control(VC::kEgTarget + 4 * k, voice).f = 1e-11f;
    }
  }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) engine->ControlTick();
  }

  float TickMs() const { return engine->GetTickMilliseconds(); }

  std::unique_ptr<CEngine> engine;
};
