#include <gtest/gtest.h>

#include <cmath>

#include "midi/midi_fixture.h"
#include "platform/global_data.h"

namespace VC = VoiceControl;

namespace {

PackedMidiMessage Msg(int status, int d1, int d2) {
  return static_cast<PackedMidiMessage>(status | d1 << 8 | d2 << 16);
}

class MidiRoutingTest : public MidiFixture {
 protected:
  void HoldVoice(int voice, int key) {
    control(voice)[VC::kKey].i = key;
    control(voice)[VC::kKeyHeld].i = 1;
  }
};

TEST_F(MidiRoutingTest, NotesGoToThePartsWhoseSplitHoldsTheKey) {
  SetChannel(0, 0, 30, 59);
  SetChannel(1, 0, 59, 90);
  for (int p = 2; p < kEngineParts; ++p) SetChannel(p, 5);
  struct Case {
    int key;
    bool part0, part1;
  } cases[] = {{59, true, false}, {60, false, true}, {30, false, false}, {31, true, false}, {90, false, true}, {91, false, false}};
  for (const Case& c : cases) {
    for (int status : {0x90, 0x80}) {
      EXPECT_EQ(midi->RoutesToPart(0, Msg(status, c.key, 100)), c.part0) << c.key;
      EXPECT_EQ(midi->RoutesToPart(1, Msg(status, c.key, 100)), c.part1) << c.key;
    }
  }
}

TEST_F(MidiRoutingTest, MessagesReachOnlyPartsOnTheirChannel) {
  for (int p = 0; p < kEngineParts; ++p) SetChannel(p, p % 4);  // channels 0-3, four parts each
  for (int p = 0; p < kEngineParts; ++p) {
    EXPECT_EQ(midi->RoutesToPart(p, Msg(0x92, 60, 100)), p % 4 == 2) << p;
    EXPECT_EQ(midi->RoutesToPart(p, Msg(0xB3, 7, 100)), p % 4 == 3) << p;
  }
}

TEST_F(MidiRoutingTest, ControllersIgnoreSplitsAndSequencerUse) {
  SetChannel(0, 3, 100, 110);
  midi->SetPartDrivenQuery([](IInstrumentHost*, int part) { return part == 0; });
  EXPECT_TRUE(midi->RoutesToPart(0, Msg(0xB3, 1, 64)));     // controller
  EXPECT_TRUE(midi->RoutesToPart(0, Msg(0xE3, 0, 64)));     // pitch bend
  EXPECT_TRUE(midi->RoutesToPart(0, Msg(0xD3, 20, 0)));     // channel pressure
  EXPECT_FALSE(midi->RoutesToPart(0, Msg(0x93, 105, 64)));  // a note inside the split, but driven
  midi->SetPartDrivenQuery(nullptr);
  EXPECT_TRUE(midi->RoutesToPart(0, Msg(0x93, 105, 64)));
  EXPECT_FALSE(midi->RoutesToPart(0, Msg(0x93, 100, 64)));
  EXPECT_FALSE(midi->RoutesToPart(0, Msg(0xF3, 105, 64)));  // system messages go to part 0 by Route itself
  EXPECT_FALSE(midi->RoutesToPart(0, Msg(0x33, 105, 64)));  // no status byte
}

TEST_F(MidiRoutingTest, NotesOutsideTheSplitStealNothing) {
  SetChannel(0, 0, 30, 59);
  GiveVoices(0, 0, 2);
  HoldVoice(0, 40);
  HoldVoice(1, 41);
  midi->Queue.Push(0, Msg(0x90, 80, 100), 0, -1, 0, 0);
  midi->Pump();
  EXPECT_EQ(control(0)[VC::kKeyHeld].i, 1);
  EXPECT_EQ(control(0)[VC::kKey].i, 40);
  EXPECT_EQ(control(1)[VC::kKeyHeld].i, 1);
  EXPECT_EQ(control(1)[VC::kKey].i, 41);
}

TEST_F(MidiRoutingTest, PumpUpdatesKeyStatesInPushOrder) {
  midi->Queue.Push(0, Msg(0x90, 60, 100), 0, -1, 0, 0);
  midi->Queue.Push(0, Msg(0x90, 62, 90), 0, -1, 0, 0);
  midi->Queue.Push(0, Msg(0x90, 62, 0), 0, -1, 0, 0);  // velocity 0: key up
  midi->Queue.Push(0, Msg(0x80, 64, 0), 0, -1, 0, 0);
  midi->Queue.Push(0, Msg(0x90, 64, 70), 0, -1, 0, 0);  // off then on: held
  midi->Pump();
  CKeyboard& keys = midi->GetKeyboard();
  EXPECT_TRUE(keys.IsKeyHeld(0, 60));
  EXPECT_EQ(keys.GetKeyVelocity(0, 60), 100);
  EXPECT_FALSE(keys.IsKeyHeld(0, 62));
  EXPECT_EQ(keys.CountKeys(0), 3);
  EXPECT_TRUE(keys.IsKeyHeld(0, 64));
  EXPECT_FALSE(midi->Queue.HasPending());
}

TEST_F(MidiRoutingTest, PumpDispatchesOnlyDueEvents) {
  data().TickCounter = 50;
  midi->Queue.Push(50, Msg(0x90, 60, 100), 100, -1, 0, 0);  // due at tick 53
  for (uint32_t tick = 50; tick < 53; ++tick) {
    data().TickCounter = tick;
    midi->Pump();
    EXPECT_FALSE(midi->GetKeyboard().IsKeyHeld(0, 60)) << tick;
  }
  data().TickCounter = 53;
  midi->Pump();
  EXPECT_TRUE(midi->GetKeyboard().IsKeyHeld(0, 60));
}

TEST_F(MidiRoutingTest, EditorNotesArePlayedByTheNextPump) {
  SetChannel(0, 6);
  PackedMidiMessage on = midi->MakeNoteOn(0, 60, 80);
  EXPECT_EQ(on, Msg(0x96, 60, 80));
  ASSERT_TRUE(midi->RouteFromEditor(on));
  EXPECT_FALSE(midi->GetKeyboard().IsKeyHeld(0, 60));  // nothing changes on the editor's side
  midi->Pump();
  EXPECT_TRUE(midi->GetKeyboard().IsKeyHeld(0, 60));
  ASSERT_TRUE(midi->RouteFromEditor(midi->MakeNoteOff(0, 60, 80)));
  midi->Pump();
  EXPECT_FALSE(midi->GetKeyboard().IsKeyHeld(0, 60));
}

TEST_F(MidiRoutingTest, MadeNotesStayNotesWhateverThePartChannel) {
  struct Case {
    int channel, key, velocity;
    PackedMidiMessage on, off;
  } cases[] = {
      {0, 60, 80, Msg(0x90, 60, 80), Msg(0x80, 60, 80)},
      {15, 127, 127, Msg(0x9F, 127, 127), Msg(0x8F, 127, 127)},
      {16, 60, 80, Msg(0x90, 60, 80), Msg(0x80, 60, 80)},  // not 0xA0: a pressure message
      {35, 60, 200, Msg(0x93, 60, 200 & 0x7F), Msg(0x83, 60, 200 & 0x7F)},
  };
  for (const Case& c : cases) {
    SetChannel(2, c.channel);
    EXPECT_EQ(midi->MakeNoteOn(2, c.key, c.velocity), c.on) << c.channel;
    EXPECT_EQ(midi->MakeNoteOff(2, c.key, c.velocity), c.off) << c.channel;
  }
}

TEST_F(MidiRoutingTest, ActivityLampHoldsFor31CallsAfterANote) {
  SetChannel(4, 9);
  midi->Queue.Push(0, Msg(0x99, 60, 100), 0, -1, 0, 0);
  midi->Pump();
  for (int i = 0; i < 31; ++i) EXPECT_TRUE(midi->GetPartActivity(4)) << i;
  EXPECT_FALSE(midi->GetPartActivity(4));
  EXPECT_FALSE(midi->GetPartActivity(4));
  EXPECT_FALSE(midi->GetPartActivity(16));
  EXPECT_FALSE(midi->GetPartActivity(-1));
}

TEST_F(MidiRoutingTest, ActivityLampIgnoresControllersAndOtherChannels) {
  SetChannel(4, 9);
  midi->Queue.Push(0, Msg(0xB9, 7, 100), 0, -1, 0, 0);
  midi->Queue.Push(0, Msg(0x98, 60, 100), 0, -1, 0, 0);
  midi->Pump();
  EXPECT_FALSE(midi->GetPartActivity(4));
  SetChannel(5, -1);
  EXPECT_FALSE(midi->GetPartActivity(5));
}

// The monitor pass frees the part's next voice when every voice of the part
// is held, so that a note of this tick finds it free.
TEST_F(MidiRoutingTest, MonitorReleasesTheVoiceANewNoteWillTake) {
  GiveVoices(0, 0, 2);
  HoldVoice(0, 60);
  HoldVoice(1, 62);
  midi->Queue.Push(0, Msg(0x90, 64, 100), 0, -1, 0, 0);
  midi->Pump();
  // No voice was started yet (last voice -1): the scan starts at voice 0,
  // which the new key then takes as a normal, not a legato, start.
  EXPECT_EQ(control(0)[VC::kKey].i, 64);
  EXPECT_EQ(control(0)[VC::kKeyHeld].i, 1);
  EXPECT_EQ(control(0)[VC::kLegato].i, 0);
  EXPECT_EQ(control(1)[VC::kKey].i, 62);
  EXPECT_EQ(control(1)[VC::kKeyHeld].i, 1);
}

// Without a steal to prepare, voice 0 is never released by the monitor pass:
// it either keeps its key or is restarted by the dispatch's steal pass as a
// legato start (a voice the monitor had freed would start without legato).
TEST_F(MidiRoutingTest, MonitorLeavesVoicesAloneWhenNoStealIsNeeded) {
  struct Case {
    const char* what;
    int voices, unison, heldKeyOfVoice1, newKey;
    int keyOfVoice0, legatoOfVoice0;
  } cases[] = {
      {"a free voice", 2, 0, -1, 64, 60, 0},
      {"key already sounding", 2, 0, 62, 62, 62, 1},
      {"one voice", 1, 0, 62, 64, 64, 1},
      {"mono unison", 2, 1, 62, 64, 64, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    GiveVoices(0, 0, c.voices);
    SetVoiceMode(0, c.unison, 0);
    HoldVoice(0, 60);
    if (c.voices > 1 && c.heldKeyOfVoice1 >= 0) HoldVoice(1, c.heldKeyOfVoice1);
    midi->Queue.Push(0, Msg(0x90, c.newKey, 100), 0, -1, 0, 0);
    midi->Pump();
    EXPECT_EQ(control(0)[VC::kKeyHeld].i, 1) << c.what;
    EXPECT_EQ(control(0)[VC::kKey].i, c.keyOfVoice0) << c.what;
    EXPECT_EQ(control(0)[VC::kLegato].i, c.legatoOfVoice0) << c.what;
  }
}

TEST_F(MidiRoutingTest, ReleaseKeepsLfoTriggeredEnvelopesAndSustainedVoices) {
  GiveVoices(0, 0, 4);
  data().PartRecord[0][PartId::kEnv1Trigger + 2 * PartId::kEnvStride].f = 4.0f;  // EG3 follows LFO 2
  HoldVoice(0, 60);
  midi->ReleaseVoice(0);
  const EngineWord* c = data().VoiceControlRecord[0];
  EXPECT_EQ(c[VC::kKeyHeld].i, 0);
  EXPECT_EQ(c[VC::kEnvStage].i, 3);
  EXPECT_FLOAT_EQ(c[VC::kEnvTarget].f, 1e-9f);
  EXPECT_EQ(c[VC::kEnvStage + 4].i, 3);
  EXPECT_EQ(c[VC::kEnvStage + 8].i, 0);  // LFO-triggered: keeps running
  EXPECT_EQ(c[VC::kEnvStage + 12].i, 3);

  midi->GetKeyboard().SetSustain(0, true);
  HoldVoice(1, 62);
  midi->ReleaseVoice(1);
  EXPECT_EQ(data().VoiceControlRecord[1][VC::kKeyHeld].i, 0);  // free for allocation
  EXPECT_EQ(data().VoiceControlRecord[1][VC::kEnvStage].i, 0);  // but still sounding

  data().VoicePart[2] = -1;  // a voice given to no part is never touched
  HoldVoice(2, 64);
  midi->ReleaseVoice(2);
  EXPECT_EQ(data().VoiceControlRecord[2][VC::kKeyHeld].i, 1);
}

TEST_F(MidiRoutingTest, TempoSetsTheEnginesClockValues) {
  midi->SetTempo(441.0f);  // 62.5 bpm at 44100 Hz
  EXPECT_FLOAT_EQ(engine->SamplesPerSeqTick, 441.0f);
  EXPECT_EQ(engine->LfoSeqTickStep, static_cast<int32_t>(16777216.0 * 32 / 441.0));
  EXPECT_FLOAT_EQ(engine->TempoRatio, 120.0f / 62.5f);
  for (float ignored : {10.0f, 1000.0f, -5.0f, 0.0f, std::nanf("")}) {
    midi->SetTempo(ignored);
    EXPECT_FLOAT_EQ(engine->SamplesPerSeqTick, 441.0f) << ignored;
  }
}

}  // namespace
