// MIDI from the host to sound: pitch, sample-exact timing, routing to parts
// and the order of events within one tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "integration/instrument_host.h"

namespace {

TEST(MidiToSound, KeysPlayEqualTemperedPitches) {
  const struct {
    int Key;
    double Hz;
  } cases[] = {{69, 440.0}, {81, 880.0}, {57, 220.0}, {60, KeyFrequency(60)}, {93, 1760.0}};
  for (const auto& c : cases) {
    CInstrumentHost host;
    host.NoteOn(0, c.Key);
    const CStereo out = host.RenderSeconds(1.0);
    // Past the attack, over half a second.
    EXPECT_NEAR(Frequency(out.Left, kHostRate / 2, kHostRate), c.Hz, c.Hz * 0.001) << "key " << c.Key;
    EXPECT_NEAR(Frequency(out.Right, kHostRate / 2, kHostRate), c.Hz, c.Hz * 0.001) << "key " << c.Key;
  }
}

// A note is dispatched at the start of the tick after the one that holds its
// frame offset (the event latency). Its voice comes up in the tick after
// that: the voice's envelopes first run after the tick's ramps are set up,
// and a starting voice is held silent for that tick. So the first sound lies
// exactly two ticks after the start of the note's tick, whatever the host's
// block length. A frame offset past the end of the block it comes with is a
// host fault: the note plays at that block's last frame.
TEST(MidiToSound, NoteStartsTwoTicksAfterTheStartOfItsTick) {
  const struct {
    int Delta, Block;
  } cases[] = {{0, 256}, {100, 256}, {100, 7}, {31, 512}, {32, 512}, {255, 256}, {255, 1}, {300, 100}, {300, 301}};
  for (const auto& c : cases) {
    CInstrumentHost host;
    host.Render(64 * 32);  // a running instrument, nothing playing
    host.NoteOn(0, 69, 100, c.Delta);
    const CStereo out = host.Render(1024, c.Block);
    const long tickStart = std::min(c.Delta, c.Block - 1) / 32 * 32;
    const long first = FirstSound(out.Left);
    EXPECT_EQ(first, tickStart + kEventLatencyFrames + 32) << "delta " << c.Delta << " block " << c.Block;
    EXPECT_LT(Peak(out.Left, 0, static_cast<size_t>(first)), 1e-9) << "silent before";
  }
}

// The instrument renders whole ticks and keeps what goes beyond a host block
// for the next one; a note's frame offset counts from the block's start, so
// the tick it falls in follows the song position, not the block boundaries,
// even when that tick was already rendered into the carry.
TEST(MidiToSound, NoteTimingFollowsTheSongPositionAcrossTheCarry) {
  const struct {
    int Before;  // frames rendered before the note's block
    int Delta;
  } cases[] = {{100, 40}, {100, 4}, {70, 90}, {33, 0}, {31, 1}, {100, -5}, {64, INT32_MIN}};
  for (const auto& c : cases) {
    CInstrumentHost host;
    const CStereo before = host.Render(c.Before, c.Before);
    host.NoteOn(0, 69, 100, c.Delta);
    CStereo all = before;
    all.Append(host.Render(1024, 100));
    const long frame = c.Before + std::max(c.Delta, 0);
    const long tick = frame / 32 * 32;
    EXPECT_EQ(FirstSound(all.Left), tick + kEventLatencyFrames + 32) << "note at frame " << frame;
  }
}

TEST(MidiToSound, SplitPartsOnOneChannelTakeTheirKeys) {
  const struct {
    int Channel, Key;
    bool Part0, Part1, Part2;
  } cases[] = {
      {0, 59, true, false, false}, {0, 60, false, true, false}, {0, 30, false, false, false},
      {0, 31, true, false, false}, {0, 90, false, true, false}, {0, 91, false, false, false},
      {1, 60, false, false, true}, {1, 10, false, false, true},
  };
  for (const auto& c : cases) {
    CInstrumentHost host;
    host.SetPartChannel(0, 0, 30, 59);
    host.SetPartChannel(1, 0, 59, 90);
    host.SetPartChannel(2, 1);  // channel 2: every key
    host.NoteOn(c.Channel, c.Key);
    const CStereo out = host.Render(2048);
    SCOPED_TRACE(testing::Message() << "channel " << c.Channel + 1 << " key " << c.Key);
    EXPECT_EQ(!host.HeldKeys(0).empty(), c.Part0);
    EXPECT_EQ(!host.HeldKeys(1).empty(), c.Part1);
    EXPECT_EQ(!host.HeldKeys(2).empty(), c.Part2);
    for (int part = 3; part < 16; ++part) EXPECT_TRUE(host.HeldKeys(part).empty()) << "part " << part;
    const bool heard = c.Part0 || c.Part1 || c.Part2;
    EXPECT_EQ(Rms(out.Left, 1024, 2048) > 0.01, heard);
  }
}

TEST(MidiToSound, NoteOffThenNoteOnInOneTickKeepsTheKeySounding) {
  CInstrumentHost host;
  host.NoteOn(0, 64);
  host.Render(4096);
  host.NoteOff(0, 64, 10);
  host.NoteOn(0, 64, 100, 10);
  const CStereo out = host.RenderSeconds(1.0);
  EXPECT_EQ(host.HeldKeys(0), std::vector<int>{64});
  EXPECT_GT(Rms(out.Left, kHostRate - 4410, kHostRate), 0.05);
}

TEST(MidiToSound, NoteOnThenNoteOffInOneTickLeavesOnlyTheRelease) {
  CInstrumentHost host;
  host.NoteOn(0, 64, 100, 10);
  host.NoteOff(0, 64, 10);
  host.Render(32 + kEventLatencyFrames);
  // The note took a voice, which is already in its release: its envelope
  // never rose, so nothing but a fade from silence is heard.
  const CEngineData& d = host.Engine().Data;
  int started = -1;
  for (int v = 0; v < d.VoiceCount; ++v)
    if (d.VoicePart[v] == 0 && d.VoiceControlRecord[v][VoiceControl::kKey].i == 64 &&
        d.VoiceIdle[v] < kVoiceIdleLimit)
      started = v;
  ASSERT_GE(started, 0);
  EXPECT_EQ(d.VoiceControlRecord[started][VoiceControl::kKeyHeld].i, 0);
  EXPECT_EQ(d.VoiceControlRecord[started][VoiceControl::kEnvStage].i, 3);
  EXPECT_TRUE(host.HeldKeys(0).empty());
  const CStereo out = host.RenderSeconds(1.5);
  EXPECT_LT(Peak(out.Left), 1e-3);
  EXPECT_EQ(host.RunningVoices(), 0);
}

TEST(MidiToSound, HostBlocksOfAnyLengthGiveTheSameSound) {
  CStereo reference;
  for (int block : {4096, 1, 7, 33, 256}) {
    CInstrumentHost host;
    host.NoteOn(0, 60, 100, 0);
    host.NoteOn(1, 64, 90, 0);
    CStereo out = host.Render(3000, block);
    host.NoteOff(0, 60, 0);
    out.Append(host.Render(3000, block));
    if (reference.Size() == 0) {
      reference = out;
      ASSERT_GT(Peak(reference.Left), 0.01);
      continue;
    }
    ASSERT_EQ(out.Left, reference.Left) << "block " << block;
    ASSERT_EQ(out.Right, reference.Right) << "block " << block;
  }
}

}  // namespace
