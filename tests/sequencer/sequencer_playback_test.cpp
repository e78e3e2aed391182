// Playback through a whole instrument: timing to the block, step fields,
// transport, loops, the song list and releasing every note.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/global_data.h"
#include "sequencer/arpeggiator.h"
#include "sequencer_fixture.h"

namespace {

constexpr int kBlocksPerTick = 8;  // ExactClock
constexpr int kBlocksPerBar = kTicksPerBar * kBlocksPerTick;

using SequencerPlaybackTest = SequencerFixture;

TEST_F(SequencerPlaybackTest, TempoGivesTicksPerBlockAndSamplesPerTick) {
  synth->GetEngine().SetSampleRate(44100);
  seq->SetTempo(120.0f);
  seq->UpdateTempo();
  EXPECT_NEAR(seq->GetTicksPerBlock(), 32.0 * 96 * 120 / (44100.0 * 60), 1e-6);
  EXPECT_NEAR(seq->GetTicksPerBlock(), 0.1393, 1e-4);
  EXPECT_NEAR(seq->GetSamplesPerTick(), 229.6875, 1e-3);
  seq->SetTempo(0.0f);
  seq->SetTempo(NAN);
  EXPECT_FLOAT_EQ(seq->GetTempo(), 120.0f);
}

TEST_F(SequencerPlaybackTest, SixteenthsWithHalfGatePlayToTheSample) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {48, 50, 52, 53});
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(kBlocksPerBar);
  const auto ons = NoteOns();
  const auto offs = NoteOffs();
  ASSERT_EQ(ons.size(), 16u);  // four steps, four times in the bar
  ASSERT_EQ(offs.size(), 16u);
  const int keys[] = {48, 50, 52, 53};
  for (int i = 0; i < 16; ++i) {
    // Step i starts at tick 24 i and ends 12 ticks later; a tick is 256 samples.
    EXPECT_EQ(ons[i].Block * 32, 24 * i * 256) << i;
    EXPECT_EQ(offs[i].Block * 32, (24 * i + 12) * 256) << i;
    EXPECT_EQ(ons[i].Key, keys[i % 4]);
    EXPECT_EQ(offs[i].Key, keys[i % 4]);
    EXPECT_EQ(ons[i].Status, 0x90);  // output channel 1
    EXPECT_EQ(offs[i].Status, 0x80);
    EXPECT_EQ(ons[i].Velocity, 100);  // step velocity x 128 / 128
  }
}

TEST_F(SequencerPlaybackTest, SkipTakesNoTimeRestTakesItsTime) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60, 61, 62, 63});
  seq->SetField(0, kFieldSkip, 1, 127);
  seq->SetField(0, kFieldRest, 2, 127);
  seq->SetField(0, kFieldLength, 3, 7);  // 1/8
  seq->SetField(0, kFieldGate, 3, 100);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(100 * kBlocksPerTick);
  const auto ons = NoteOns();
  ASSERT_EQ(ons.size(), 3u);
  // 60 at 0, the skipped 61 takes no time, the rest 62 holds ticks 0-23 of
  // its place (24-47), 63 plays at 48 for 48 ticks, then 60 again at 96.
  EXPECT_EQ(ons[0].Key, 60);
  EXPECT_EQ(ons[0].Block, 0);
  EXPECT_EQ(ons[1].Key, 63);
  EXPECT_EQ(ons[1].Block, 48 * kBlocksPerTick);
  EXPECT_EQ(ons[2].Key, 60);
  EXPECT_EQ(ons[2].Block, 96 * kBlocksPerTick);
}

TEST_F(SequencerPlaybackTest, EveryStepSkippedPlaysNothing) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60, 61});
  seq->SetField(0, kFieldSkip, 0, 127);
  seq->SetField(0, kFieldSkip, 1, 127);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(50 * kBlocksPerTick);
  EXPECT_TRUE(SequencerHost::Sent.empty());
}

TEST_F(SequencerPlaybackTest, StartAfterEndPlaysBackwards) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {40, 41, 42, 43, 44});
  seq->SetStartStep(4);
  seq->SetEndStep(2);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(24 * 7 * kBlocksPerTick - 1);
  EXPECT_EQ(OnKeys(), (std::vector<int>{44, 43, 42, 44, 43, 42, 44}));
}

TEST_F(SequencerPlaybackTest, WholeNoteReleasedByBarPosition) {
  ExactClock();
  ToHost(0);
  // Step 0 a half note (0-191), step 1 a whole note starting at bar tick 192.
  MakePattern(0, {50, 51}, 16);
  seq->SetField(0, kFieldLength, 0, 13);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(kBlocksPerBar);
  const auto ons = NoteOns();
  const auto offs = NoteOffs();
  ASSERT_EQ(ons.size(), 2u);
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_EQ(ons[0].Block, 0);
  EXPECT_EQ(offs[0].Block, 96 * kBlocksPerTick);  // half note, gate 50
  // The whole note's end lies in the next bar: it ends in the tick it starts.
  EXPECT_EQ(ons[1].Block, 192 * kBlocksPerTick);
  EXPECT_EQ(offs[1].Block, 192 * kBlocksPerTick);
  EXPECT_EQ(offs[1].Key, 51);
}

TEST_F(SequencerPlaybackTest, LoopJumpsBackAfterTheLoopEnd) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60}, 16);  // one whole note per bar
  song->SetEntry(0, 0, 0, 0);
  song->SetEntry(0, 1, 0, 0);
  song->SetEntry(0, 2, 0, 7);  // beyond the loop: never heard
  seq->SetLoopStartBar(0);
  seq->SetLoopEndBar(1);
  seq->Start();
  RunBlocks(4 * kBlocksPerBar + 8);
  const auto ons = NoteOns();
  ASSERT_EQ(ons.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ons[i].Key, 60);
    // Each bar at its first tick (the jump back lands within a block).
    EXPECT_NEAR(ons[i].Block, i * kBlocksPerBar, 1) << i;
  }
  EXPECT_LE(seq->GetPosition(), 768.0f);
}

TEST_F(SequencerPlaybackTest, OneBarLoopOfAWholeNoteRepeats) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {62}, 16);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();  // loop 0-0
  RunBlocks(3 * kBlocksPerBar + 8);
  EXPECT_EQ(NoteOns().size(), 4u);
}

TEST_F(SequencerPlaybackTest, HostCycleLoopsInHostUnits) {
  ExactClock();
  seq->SetCycle(2 * kHostUnitsPerBar, 4 * kHostUnitsPerBar);
  EXPECT_EQ(seq->GetLoopStartBar(), 2);
  EXPECT_EQ(seq->GetLoopEndBar(), 3);
  seq->SetCycle(5, 5);  // equal: ignored
  EXPECT_EQ(seq->GetLoopStartBar(), 2);
  seq->StartAt(3 * kHostUnitsPerBar + 383 * kHostUnitsPerTick);
  RunBlocks(16);
  EXPECT_GE(seq->GetPosition(), 2 * 384.0f);
  EXPECT_LT(seq->GetPosition(), 2 * 384.0f + 2.0f);
  EXPECT_EQ(seq->GetCurrentBar(), 2);
}

TEST_F(SequencerPlaybackTest, SongListGivesPatternAndTransposePerBar) {
  ExactClock();
  ToHost(0);
  ToHost(1);
  MakePattern(5, {60}, 16);
  MakePattern(6, {48}, 16);
  song->SetEntry(0, 0, 5, 0);
  song->SetEntry(0, 1, 6, 7);
  song->SetEntry(1, 1, 5, -12);
  seq->SetLoopEndBar(1);
  seq->Start();
  RunBlocks(2 * kBlocksPerBar);
  EXPECT_EQ(OnKeys(), (std::vector<int>{60, 55, 48}));
  const auto ons = NoteOns();
  EXPECT_EQ(ons[1].Block, kBlocksPerBar);
}

TEST_F(SequencerPlaybackTest, PatternRunsAcrossBarsAndRestartsAfterAGap) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60, 62, 64}, 10);  // three quarters: 288 ticks, not a bar
  for (int bar : {0, 1, 3}) song->SetEntry(0, bar, 0, 0);
  seq->SetLoopEndBar(3);
  seq->Start();
  RunBlocks(4 * kBlocksPerBar);
  // Bars 0-1 (768 ticks): 60 62 64 60 62 64 60 62; bar 3 starts again.
  EXPECT_EQ(OnKeys(), (std::vector<int>{60, 62, 64, 60, 62, 64, 60, 62, 60, 62, 64, 60}));
  const auto ons = NoteOns();
  EXPECT_EQ(ons[3].Block, 288 * kBlocksPerTick);
  EXPECT_EQ(ons[8].Block, 3 * kBlocksPerBar);
}

TEST_F(SequencerPlaybackTest, StopPausesStopAgainRewinds) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60, 62, 64, 65});
  song->SetEntry(0, 2, 0, 0);
  song->SetEntry(0, 3, 0, 0);
  seq->SetLoopStartBar(2);
  seq->SetLoopEndBar(3);
  seq->Start();
  EXPECT_TRUE(seq->IsPlaying());
  RunBlocks(30 * kBlocksPerTick);
  const float at = seq->GetPosition();
  seq->Stop();
  EXPECT_FALSE(seq->IsPlaying());
  EXPECT_TRUE(seq->IsPaused());
  EXPECT_FLOAT_EQ(seq->GetPosition(), at);
  // Continue goes on where it stopped.
  seq->Continue();
  EXPECT_TRUE(seq->IsPlaying());
  EXPECT_FLOAT_EQ(seq->GetPosition(), at);
  seq->Stop();
  seq->Stop();  // stopped again: back to 0, no longer paused
  EXPECT_FALSE(seq->IsPaused());
  EXPECT_EQ(seq->GetTick(), 0);
  SequencerHost::Sent.clear();
  seq->Start();
  EXPECT_FLOAT_EQ(seq->GetPosition(), 2 * 384.0f);
  RunBlocks(1);
  ASSERT_EQ(NoteOns().size(), 1u);
  EXPECT_EQ(NoteOns()[0].Key, 60);
  EXPECT_EQ(seq->GetTick(), 768);
  EXPECT_STREQ(seq->FormatPosition(), "0003:01:00");
}

TEST_F(SequencerPlaybackTest, HostStartAtZeroPlaysTheFirstStep) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {57, 59});
  song->SetEntry(0, 0, 0, 0);
  seq->StartAt(0);
  RunBlocks(1);
  EXPECT_EQ(OnKeys(), (std::vector<int>{57}));
  // The host reporting the position every block does not replay a step.
  for (int i = 0; i < 30 * kBlocksPerTick; ++i) {
    seq->SetPosition(static_cast<int>(std::lround(seq->GetPosition() * kHostUnitsPerTick)));
    RunBlocks(1);
  }
  EXPECT_EQ(OnKeys(), (std::vector<int>{57, 59}));
}

TEST_F(SequencerPlaybackTest, StopAllLeavesNoHangingNotes) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60}, 16);  // part 0 to the host
  MakePattern(1, {64}, 16);  // part 1 inside the instrument
  seq->SetField(1, kFieldChord, 0, 1);
  song->SetEntry(0, 0, 0, 0);
  song->SetEntry(1, 0, 1, 0);
  seq->Start();
  RunBlocks(10);
  EXPECT_EQ(NoteOns().size(), 1u);
  EXPECT_EQ(HeldKeys(1).size(), 3u);  // a major chord
  seq->SetField(0, kFieldTrackFlags, 0, 0);  // turned off while its note sounds
  seq->StopAll();
  EXPECT_FALSE(seq->IsPlaying());
  EXPECT_EQ(NoteOffs().size(), 1u);
  EXPECT_EQ(NoteOffs()[0].Key, 60);
  EXPECT_TRUE(HeldKeys(1).empty());
}

TEST_F(SequencerPlaybackTest, InsidePlaysVoicesAndReleasesThem) {
  ExactClock();
  MakePattern(0, {60, 67});
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(1);
  EXPECT_EQ(HeldKeys(0), (std::vector<int>{60}));
  RunBlocks(12 * kBlocksPerTick);
  EXPECT_TRUE(HeldKeys(0).empty());
  RunBlocks(12 * kBlocksPerTick);
  EXPECT_EQ(HeldKeys(0), (std::vector<int>{67}));
  EXPECT_TRUE(SequencerHost::Sent.empty());
  EXPECT_EQ(seq->GetPlayingStep(), 1);  // edited pattern 0, track 0 at step 1
}

TEST_F(SequencerPlaybackTest, ArpeggioKeyNinePlaysEveryHeldKey) {
  ExactClock();
  ToHost(0);
  CKeyboard& keyboard = synth->GetMidi()->GetKeyboard();
  for (int key : {60, 64, 67}) keyboard.KeyDown(0, key, 127);
  MakePattern(0, {48, 50});
  seq->SetField(0, kFieldTrackMode, 0, kTrackArpeggio);
  seq->SetField(0, kFieldArpeggioKey, 0, 9);
  seq->SetField(0, kFieldArpeggioKey, 1, 2);
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(1);
  EXPECT_EQ(OnKeys(), (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(NoteOns()[0].Velocity, 99);  // 100 x 127 / 128
  RunBlocks(24 * kBlocksPerTick);
  // Second step: the 2nd held key, 2 semitones up.
  EXPECT_EQ(OnKeys().back(), 66);
}

TEST_F(SequencerPlaybackTest, RecordModeTakesTheLastKeyIntoTheStep) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {48, 48});
  seq->SetField(0, kFieldTrackMode, 0, kTrackRecord);
  song->SetEntry(0, 0, 0, 0);
  synth->GetMidi()->GetKeyboard().KeyDown(0, 71, 100);
  seq->Start();
  RunBlocks(1);
  EXPECT_EQ(OnKeys(), (std::vector<int>{71}));
  EXPECT_EQ(seq->GetField(0, kFieldNote, 0), 71);
  EXPECT_EQ(seq->GetField(0, kFieldNote, 1), 48);
}

TEST_F(SequencerPlaybackTest, ArpeggiatorOnPartSilencesTheTrack) {
  ExactClock();
  ToHost(0);
  MakePattern(0, {60});
  song->SetEntry(0, 0, 0, 0);
  data().PartRecord[0][PartId::kArpeggioType].i = 1;
  seq->Start();
  RunBlocks(40 * kBlocksPerTick);
  EXPECT_TRUE(SequencerHost::Sent.empty());
}

TEST_F(SequencerPlaybackTest, NoteOutsideTheTrackGapKeepsSounding) {
  ExactClock();
  // A live note on a part whose track plays in mode "none" is not released
  // between the end of a step and the next step.
  MakePattern(0, {60, 62});
  song->SetEntry(0, 0, 0, 0);
  seq->Start();
  RunBlocks(13 * kBlocksPerTick);  // step 0 played and ended
  synth->GetMidi()->Dispatch(0, 0x90, 72, 100, 0, -1, 0, 0);
  RunBlocks(10 * kBlocksPerTick);
  EXPECT_EQ(HeldKeys(0), (std::vector<int>{72}));
}

}  // namespace
