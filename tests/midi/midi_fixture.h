// A heap engine and a MIDI front end on it, with no voice given to any part
// until a test hands some out.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/midi.h"

class MidiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CEngine>();
    engine->Initialize();
    for (int v = 0; v < kEngineVoices; ++v) data().VoicePart[v] = -1;
    data().VoiceCount = 0;
    for (int p = 0; p < kEngineParts; ++p) data().PartMixerRecord[p][PartMixer::kVoices].i = 0;
    midi = std::make_unique<CMIDI>(engine.get(), nullptr);
  }
  CEngineData& data() { return engine->Data; }
  EngineWord* control(int v) { return data().VoiceControlRecord[v]; }

  void SetChannel(int part, int channel, int low = 0, int high = 0) {
    EngineWord* mixer = data().PartMixerRecord[part];
    mixer[PartMixer::kMidiChannel].i = channel;
    mixer[PartMixer::kKeyLow].i = low;
    mixer[PartMixer::kKeyHigh].i = high;
  }
  // Gives `part` the voices [first, first + count).
  void GiveVoices(int part, int first, int count) {
    for (int v = first; v < first + count; ++v) data().VoicePart[v] = part;
    data().PartMixerRecord[part][PartMixer::kVoices].i = count;
    if (data().VoiceCount < first + count) data().VoiceCount = first + count;
  }
  // "Unison" and "Priority" as the parameter conversion stores them.
  void SetVoiceMode(int part, int unison, int priority) {
    data().PartRecord[part][PartId::kUnison].f = static_cast<float>(unison);
    data().PartRecord[part][PartId::kPriority].f = static_cast<float>(priority);
  }

  std::unique_ptr<CEngine> engine;
  std::unique_ptr<CMIDI> midi;
};
