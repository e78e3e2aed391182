// Note timing under every way a host may cut its blocks: each block's events
// arrive with that block, and the output must not depend on the cutting.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "integration/instrument_host.h"
#include "midi/keyboard.h"
#include "midi/midi.h"

namespace {

struct CTimedEvent {
  long Frame;
  uint32_t Message;
};

// Host block lengths: a fixed length, or a seeded random one (1 to 3000).
using BlockSchedule = std::function<int()>;

struct CBlockCase {
  const char* Name;
  BlockSchedule Next;
};

std::vector<CBlockCase> BlockCases() {
  std::vector<CBlockCase> cases;
  for (int n : {1, 7, 32, 64, 100, 256, 1000, 4096}) {
    cases.push_back({"fixed", [n] { return n; }});
  }
  auto random = std::make_shared<std::mt19937>(11);
  cases.push_back({"random", [random] { return 1 + static_cast<int>((*random)() % 3000); }});
  // Mostly tiny blocks with an occasional long one.
  auto mixed = std::make_shared<std::mt19937>(5);
  cases.push_back({"mixed", [mixed] { return (*mixed)() % 5 == 0 ? 1000 : 1 + static_cast<int>((*mixed)() % 40); }});
  return cases;
}

// Renders `frames` frames as a host does: each block's events (by song frame)
// go to processEvents with that block, at their offset from its first frame.
CStereo RenderAsHost(CVSTSynthKIVO& synth, const std::vector<CTimedEvent>& events, long frames,
                     const BlockSchedule& next) {
  CStereo out;
  out.Left.resize(static_cast<size_t>(frames));
  out.Right.resize(static_cast<size_t>(frames));
  size_t e = 0;
  for (long done = 0; done < frames;) {
    const long n = std::min<long>(next(), frames - done);
    std::vector<VstMidiEvent> midi;
    for (; e < events.size() && events[e].Frame < done + n; ++e) {
      VstMidiEvent m;
      m.deltaFrames = static_cast<VstInt32>(events[e].Frame - done);
      for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>(events[e].Message >> (8 * b));
      midi.push_back(m);
    }
    std::vector<VstEvent*> list;
    for (VstMidiEvent& m : midi) list.push_back(reinterpret_cast<VstEvent*>(&m));
    VstEvents delivery;
    delivery.numEvents = static_cast<VstInt32>(list.size());
    delivery.events = list.data();
    if (!list.empty()) synth.processEvents(&delivery);
    float* channels[2] = {out.Left.data() + done, out.Right.data() + done};
    synth.process(nullptr, channels, static_cast<VstInt32>(n));
    done += n;
  }
  return out;
}

uint32_t NoteOn(int key) { return 0x90u | static_cast<uint32_t>(key) << 8 | 100u << 16; }
uint32_t NoteOff(int key) { return 0x80u | static_cast<uint32_t>(key) << 8; }

// Frames inside ticks, on tick starts and ends, and across them.
const std::vector<CTimedEvent> kSong = {
    {0, NoteOn(48)},     {1000, NoteOn(60)},  {1007, NoteOn(64)}, {1023, NoteOn(67)},
    {1031, NoteOn(72)},  {1040, NoteOff(48)}, {2047, NoteOff(60)}, {2048, NoteOn(76)},
    {3000, NoteOff(64)}, {3001, NoteOff(67)}, {5003, NoteOn(69)}, {5003, NoteOff(72)},
    {6100, NoteOff(76)}, {7777, NoteOff(69)},
};
constexpr long kSongFrames = 9000;

TEST(HostBlockTiming, OutputIsTheSameForEveryBlockLength) {
  CStereo reference;
  for (const CBlockCase& c : BlockCases()) {
    CInstrumentHost host;
    host.Instrument().setBlockSize(4096);
    const CStereo out = RenderAsHost(host.Instrument(), kSong, kSongFrames, c.Next);
    ASSERT_GT(Peak(out.Left), 0.01) << c.Name;
    ExpectCleanSignal(out.Left);
    if (reference.Size() == 0) {
      reference = out;
      continue;
    }
    EXPECT_EQ(std::memcmp(out.Left.data(), reference.Left.data(), sizeof(float) * out.Size()), 0) << c.Name;
    EXPECT_EQ(std::memcmp(out.Right.data(), reference.Right.data(), sizeof(float) * out.Size()), 0) << c.Name;
  }
}

// A single note's first sound lies the same number of frames after the start
// of its event's tick, for every frame: the event latency (one tick, reported
// as the initial delay) plus the tick in which a starting voice is held
// silent. (The output test above shows that the cutting changes nothing.)
TEST(HostBlockTiming, EachOnsetLiesAFixedOffsetFromItsTick) {
  for (long frame : {0L, 1L, 31L, 32L, 1007L, 1040L}) {
    CInstrumentHost host;
    host.Instrument().setBlockSize(4096);
    EXPECT_EQ(host.Instrument().getInitialDelay(), kEventLatencyFrames);
    const CStereo out = RenderAsHost(host.Instrument(), {{frame, NoteOn(69)}}, frame + 200, BlockCases()[8].Next);
    EXPECT_EQ(FirstSound(out.Left), frame / 32 * 32 + kEventLatencyFrames + 32) << "event at frame " << frame;
  }
}

// The key goes down at the start of the tick after the event's tick, never
// earlier or later, across a carry of any size.
TEST(HostBlockTiming, KeysGoDownOneTickAfterTheirTick) {
  for (const CBlockCase& c : BlockCases()) {
    CInstrumentHost host;
    host.Instrument().setBlockSize(4096);
    const CKeyboard& keyboard = host.Instrument().GetMidi()->GetKeyboard();
    long position = 0;
    int key = 40;
    for (long frame : {5L, 40L, 63L, 64L, 100L, 333L, 1000L, 1007L, 1031L}) {
      const long at = position + frame;
      const long due = at / 32 * 32 + kEventLatencyFrames;
      // Up to the due tick's start, cut as the case cuts it: the key is down
      // only when the cutting made the instrument render that tick already.
      const CStereo part = RenderAsHost(host.Instrument(), {{frame, NoteOn(key)}}, due - position, c.Next);
      position += static_cast<long>(part.Size());
      const long rendered = static_cast<long>(host.Instrument().GetTickCounter()) * 32;
      EXPECT_EQ(keyboard.IsKeyHeld(0, key), rendered > due) << c.Name << " frame " << frame;
      position += static_cast<long>(RenderAsHost(host.Instrument(), {}, 32, c.Next).Size());
      EXPECT_TRUE(keyboard.IsKeyHeld(0, key)) << c.Name << " frame " << frame;
      ++key;
    }
  }
}

// A time stamp beyond the host's block plays at the block's last frame and
// holds back nothing that follows, whatever the longest block the host
// declared: the block being delivered is the limit.
TEST(HostBlockTiming, ATimeStampPastTheBlockIsClampedToIt) {
  for (int longest : {256, 4096, 32768}) {
    CInstrumentHost host;
    host.Instrument().setBlockSize(longest);
    host.NoteOn(0, 60, 100, 1 << 30);
    CStereo out = host.Render(256, 256);
    host.NoteOn(1, 64, 100, 0);
    out.Append(host.Render(256, 256));
    // The late note starts in the block's last tick, after the event latency
    // and the tick a starting voice is held silent.
    EXPECT_EQ(FirstSound(out.Left), 255 / 32 * 32 + kEventLatencyFrames + 32) << "longest " << longest;
    const CKeyboard& keyboard = host.Instrument().GetMidi()->GetKeyboard();
    EXPECT_TRUE(keyboard.IsKeyHeld(0, 60)) << "longest " << longest;
    EXPECT_TRUE(keyboard.IsKeyHeld(1, 64)) << "longest " << longest;
  }
}

// A host may hand over a set-up burst with the block's first note: 16
// channels x 16 controllers, or CMIDIQueue::kMaxHostBlockEvents events in one
// block, lose nothing. Past the ring's size the loss is counted.
TEST(HostBlockEvents, ABurstInOneBlockLosesNothing) {
  struct CCase {
    int Controllers;
    bool Lossless;
  } cases[] = {{256, true}, {static_cast<int>(CMIDIQueue::kMaxHostBlockEvents) - 1, true},
               {static_cast<int>(CMIDIQueue::kSlots) + 100, false}};
  for (const CCase& c : cases) {
    CInstrumentHost host;
    host.Instrument().setBlockSize(512);
    for (int i = 0; i < c.Controllers; ++i) host.Controller(i % 16, 20 + (i / 16) % 16, i % 128);
    host.NoteOn(0, 60, 100, 0);
    const CStereo out = host.Render(4096, 512);
    const CKeyboard& keyboard = host.Instrument().GetMidi()->GetKeyboard();
    if (c.Lossless) {
      EXPECT_EQ(host.Instrument().GetDroppedMidiEvents(), 0u) << c.Controllers;
      EXPECT_TRUE(keyboard.IsKeyHeld(0, 60)) << c.Controllers;
      EXPECT_GT(Peak(out.Left), 0.01) << c.Controllers;
    } else {
      // The ring takes kSlots events; the rest, the note among them, is counted.
      EXPECT_EQ(host.Instrument().GetDroppedMidiEvents(), c.Controllers + 1 - CMIDIQueue::kSlots);
    }
  }
}

}  // namespace
