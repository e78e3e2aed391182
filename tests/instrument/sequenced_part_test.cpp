#include <gtest/gtest.h>

#include <memory>

#include "engine/master_record.h"
#include "engine/voice_control_record.h"
#include "instrument/vst_synth_kivo.h"
#include "sequencer/sequencer.h"

// A part whose sequencer track plays it takes no live notes from routing;
// a part on the same channel without a track still does.
TEST(SequencedPart, TakesNoLiveNotes) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->resume();
  CEngineData& data = synth->GetEngine().Data;
  for (int part = 0; part < 2; ++part) {
    data.PartMixerRecord[part][PartMixer::kMidiChannel].i = 0;
    data.PartMixerRecord[part][PartMixer::kKeyLow].i = 0;
    data.PartMixerRecord[part][PartMixer::kKeyHigh].i = 0;
  }
  synth->GetSequencer()->SetField(0, kFieldTrackMode, 0, 1);
  ASSERT_TRUE(synth->IsPartDrivenBySequencer(0));
  ASSERT_FALSE(synth->IsPartDrivenBySequencer(1));

  synth->SendMidiInput(0x90 | 60 << 8 | 100 << 16, 0);
  float left[64], right[64];
  float* out[2] = {left, right};
  synth->process(nullptr, out, 64);

  bool part0 = false, part1 = false;
  for (int v = 0; v < data.VoiceCount; ++v) {
    if (data.VoiceControlRecord[v][VoiceControl::kKeyHeld].i == 0) continue;
    if (data.VoicePart[v] == 0) part0 = true;
    if (data.VoicePart[v] == 1) part1 = true;
  }
  EXPECT_FALSE(part0);
  EXPECT_TRUE(part1);
}
