// A whole instrument whose sequencer the tests clock block by block, with a
// host that records every MIDI message the instrument sends it, stamped with
// the block it came in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "platform/global_data.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

struct HostNote {
  int Block;
  int Status;
  int Key;
  int Velocity;
  bool operator==(const HostNote&) const = default;
};

struct SequencerHost {
  static inline std::vector<HostNote> Sent;
  static inline int Block = 0;
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    if (opcode != kHostRequestProcessEvents) return 0;
    const VstEvents* events = static_cast<const VstEvents*>(ptr);
    for (int i = 0; i < events->numEvents; ++i) {
      const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
      Sent.push_back({Block, static_cast<uint8_t>(e->midiData[0]), e->midiData[1], e->midiData[2]});
    }
    return 1;
  }
};

class SequencerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SequencerHost::Sent.clear();
    SequencerHost::Block = 0;
    synth = std::make_unique<CVSTSynthKIVO>(&SequencerHost::Callback);
    seq = synth->GetSequencer();
    song = synth->GetSongList();
    ASSERT_NE(seq, nullptr);
    ASSERT_NE(song, nullptr);
    CEngineData& d = synth->GetEngine().Data;
    // Eight voices for each of parts 0 and 1, no arpeggio, no unison.
    for (int v = 0; v < kEngineVoices; ++v) d.VoicePart[v] = -1;
    d.VoiceCount = 16;
    for (int p = 0; p < kEngineParts; ++p) {
      d.PartMixerRecord[p][PartMixer::kVoices].i = 0;
      d.PartMixerRecord[p][PartMixer::kMidiOutput].i = 0;
      d.PartRecord[p][PartId::kArpeggioType].i = 0;
      d.PartRecord[p][PartId::kUnison].i = 0;
    }
    for (int p = 0; p < 2; ++p) {
      for (int v = 0; v < 8; ++v) d.VoicePart[p * 8 + v] = p;
      d.PartMixerRecord[p][PartMixer::kVoices].i = 8;
    }
    song->Clear();
  }

  CEngineData& data() { return synth->GetEngine().Data; }
  // Track `part`'s notes go to the host on MIDI channel 1.
  void ToHost(int part) { data().PartMixerRecord[part][PartMixer::kMidiOutput].i = 1; }
  // 48000 Hz at 117.1875 bpm: exactly one tick every 8 blocks (256 samples).
  void ExactClock() {
    synth->GetEngine().SetSampleRate(48000);
    seq->SetTempo(117.1875f);
    seq->UpdateTempo();
    ASSERT_FLOAT_EQ(seq->GetTicksPerBlock(), 0.125f);
  }
  // Edited pattern = `pattern`; its steps 0..n-1 get the given length codes
  // and notes, range 0..n-1.
  void MakePattern(int pattern, const std::vector<int>& notes, int length = 4, int gate = 50) {
    seq->SetEditSelection(pattern / 128, (pattern / 16) % 8, pattern % 16);
    seq->ClearPattern();
    for (size_t s = 0; s < notes.size(); ++s) {
      seq->SetField(0, kFieldNote, static_cast<int>(s), notes[s]);
      seq->SetField(0, kFieldLength, static_cast<int>(s), length);
      seq->SetField(0, kFieldGate, static_cast<int>(s), gate);
    }
    seq->SetStartStep(0);
    seq->SetEndStep(static_cast<int>(notes.size()) - 1);
  }
  void RunBlocks(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      seq->Clock(synth->GetArpeggiator());
      ++SequencerHost::Block;
    }
  }
  std::vector<HostNote> NoteOns() const {
    std::vector<HostNote> out;
    for (const auto& n : SequencerHost::Sent)
      if ((n.Status & 0xF0) == 0x90 && n.Velocity > 0) out.push_back(n);
    return out;
  }
  std::vector<HostNote> NoteOffs() const {
    std::vector<HostNote> out;
    for (const auto& n : SequencerHost::Sent)
      if ((n.Status & 0xF0) == 0x80 || ((n.Status & 0xF0) == 0x90 && n.Velocity == 0)) out.push_back(n);
    return out;
  }
  std::vector<int> OnKeys() const {
    std::vector<int> keys;
    for (const auto& n : NoteOns()) keys.push_back(n.Key);
    return keys;
  }
  // Voices of a part whose key is down.
  std::vector<int> HeldKeys(int part) {
    std::vector<int> keys;
    for (int v = 0; v < data().VoiceCount; ++v) {
      if (data().VoicePart[v] == part && data().VoiceControlRecord[v][VoiceControl::kKeyHeld].i != 0)
        keys.push_back(data().VoiceControlRecord[v][VoiceControl::kKey].i);
    }
    return keys;
  }

  std::unique_ptr<CVSTSynthKIVO> synth;
  CSequencer* seq = nullptr;
  CSongList* song = nullptr;
};
