/*
 * Exercises CMIDIQueue, which stores packed messages with a due tick and gives them out in push
 * order once that tick is reached. Push derives the due tick from the current tick plus the delta
 * in frames, 32 frames to a tick, after clamping the delta to the host block. PopDue removes
 * events for the dispatch, while PopForMonitor reads the same events through a position of its own
 * and leaves them in place. The last test runs one pushing and one popping thread against each
 * other.
 */
#include "midi/midi_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/global_data.h"

namespace {

PackedMidiMessage NoteOn(int key, int velocity, int channel = 0) {
  return static_cast<PackedMidiMessage>(0x90 | channel | key << 8 | velocity << 16);
}

class MidiQueueTest : public ::testing::Test {
 protected:
  std::unique_ptr<CMIDIQueue> queue = std::make_unique<CMIDIQueue>();
  MidiQueueEvent event{};
};

TEST_F(MidiQueueTest, DeltaFramesGiveTheDueTick) {
  // Part of a tick is dropped: 100 / 32 gives 3, so an event pushed at tick 10 is due at 13. Each
  // case empties the queue again, so the next one starts clean.
  struct Case {
    int32_t delta;
    uint32_t due;
  } cases[] = {{0, 10}, {31, 10}, {32, 11}, {100, 13}, {127, 13}};
  for (const Case& c : cases) {
    ASSERT_TRUE(queue->Push(10, NoteOn(60, 100), c.delta, -1, 0, 0));
    EXPECT_FALSE(queue->PopDue(c.due - 1, event)) << c.delta;
    EXPECT_TRUE(queue->PopDue(c.due, event)) << c.delta;
    EXPECT_FALSE(queue->HasPending());
  }
}

TEST_F(MidiQueueTest, DeltasAreClampedIntoTheHostBlock) {
  queue->SetHostBlockFrames(128);
  ASSERT_TRUE(queue->Push(10, NoteOn(60, 100), 1 << 30, -1, 0, 0));  // held to frame 127: tick 13
  EXPECT_FALSE(queue->PopDue(12, event));
  EXPECT_TRUE(queue->PopDue(13, event));

  ASSERT_TRUE(queue->Push(10, NoteOn(60, 100), -5000, -1, 0, 0));  // before the block: now
  EXPECT_TRUE(queue->PopDue(10, event));

  // Without a known host block the longest block the instrument renders bounds it.
  queue->SetHostBlockFrames(0);
  // Due tick 1023 means the delta was held to somewhere from 32736 to 32767 frames.
  ASSERT_TRUE(queue->Push(0, NoteOn(60, 100), 0x7FFFFFFF, -1, 0, 0));
  EXPECT_FALSE(queue->PopDue(1022, event));
  EXPECT_TRUE(queue->PopDue(1023, event));
}

TEST_F(MidiQueueTest, OneLateEventDoesNotHoldBackTheRestForLong) {
  queue->SetHostBlockFrames(512);
  // The delta is held to frame 511, which is tick 15. The second event is due at once but waits
  // behind it, so both come out at tick 15 and the loop ends with tick at 16.
  ASSERT_TRUE(queue->Push(0, NoteOn(60, 100), 2000000000, -1, 0, 0));
  ASSERT_TRUE(queue->Push(0, NoteOn(61, 100), 0, -1, 0, 0));
  uint32_t tick = 0;
  int taken = 0;
  for (; tick < 100 && taken < 2; ++tick)
    while (queue->PopDue(tick, event)) ++taken;
  EXPECT_EQ(taken, 2);
  EXPECT_LE(tick, 16u);
}

TEST_F(MidiQueueTest, FieldsTravelWithTheEventAndDataBytesAreMasked) {
  queue->SetTickMilliseconds(2.0f);
  // 64 frames are two ticks, so an event pushed at tick 7 is due at 9.
  ASSERT_TRUE(queue->Push(7, 0xAAFF9091u, 64, 42, 1, 1));
  ASSERT_TRUE(queue->PopDue(9, event));
  EXPECT_EQ(event.Message, 0x007F1091u);  // 0xFF -> 0x7F, 0x90 -> 0x10, top byte cleared
  EXPECT_EQ(event.Value, 42);
  EXPECT_EQ(event.TimeMs, 18);  // due tick 9 x 2 ms
  EXPECT_EQ(event.Legato, 1);
  EXPECT_EQ(event.Generated, 1);
}

TEST_F(MidiQueueTest, WhenFullTheNewestIsDroppedAndCounted) {
  constexpr int kSlots = static_cast<int>(CMIDIQueue::kSlots);
  // The value i numbers the events, so the loop below can prove both their order and that nothing
  // was overwritten.
  for (int i = 0; i < kSlots; ++i) ASSERT_TRUE(queue->Push(0, NoteOn(i & 0x7F, 1 + (i / 128) % 127), 0, i, 0, 0)) << i;
  for (int i = 0; i < 44; ++i) EXPECT_FALSE(queue->Push(0, NoteOn(1, 1), 0, 1000 + i, 0, 0));
  EXPECT_EQ(queue->GetDroppedCount(), 44u);
  EXPECT_TRUE(queue->HasPending());

  // Every kept event comes out, oldest first; none of the dropped ones.
  for (int i = 0; i < kSlots; ++i) {
    ASSERT_TRUE(queue->PopDue(0, event)) << i;
    EXPECT_EQ(event.Value, i);
  }
  EXPECT_FALSE(queue->PopDue(0, event));
  EXPECT_FALSE(queue->HasPending());

  // Room again after the dispatch.
  EXPECT_TRUE(queue->Push(0, NoteOn(5, 5), 0, 7, 0, 0));
  // The count is a running total; taking events out does not reset it.
  EXPECT_EQ(queue->GetDroppedCount(), 44u);
}

TEST_F(MidiQueueTest, NotYetDueEventsWaitInOrder) {
  ASSERT_TRUE(queue->Push(0, NoteOn(60, 1), 64, 1, 0, 0));  // tick 2
  ASSERT_TRUE(queue->Push(0, NoteOn(61, 1), 0, 2, 0, 0));   // tick 0, behind it
  // Only the oldest event is examined, so one that is already due cannot overtake it.
  EXPECT_FALSE(queue->PopDue(1, event));  // push order is kept
  ASSERT_TRUE(queue->PopDue(2, event));
  EXPECT_EQ(event.Value, 1);
  ASSERT_TRUE(queue->PopDue(2, event));
  EXPECT_EQ(event.Value, 2);
}

TEST_F(MidiQueueTest, MonitorSeesEachEventOnceAndDispatchStillGetsIt) {
  ASSERT_TRUE(queue->Push(5, NoteOn(60, 1), 0, 1, 0, 0));
  ASSERT_TRUE(queue->Push(5, NoteOn(61, 1), 40, 2, 0, 0));  // tick 6
  PackedMidiMessage m = 0;
  ASSERT_TRUE(queue->PopForMonitor(5, m));
  EXPECT_EQ(MidiData1(m), 60);
  EXPECT_FALSE(queue->PopForMonitor(5, m));  // the second is not due yet
  ASSERT_TRUE(queue->PopDue(5, event));
  EXPECT_EQ(event.Value, 1);
  ASSERT_TRUE(queue->PopForMonitor(8, m));
  EXPECT_EQ(MidiData1(m), 61);
  // The monitor has passed this event, yet it stays queued until PopDue takes it below.
  EXPECT_FALSE(queue->PopForMonitor(8, m));
  ASSERT_TRUE(queue->PopDue(8, event));
  EXPECT_EQ(event.Value, 2);
}

TEST_F(MidiQueueTest, MonitorSkipsEventsAlreadyDispatched) {
  ASSERT_TRUE(queue->Push(0, NoteOn(60, 1), 0, 1, 0, 0));
  ASSERT_TRUE(queue->PopDue(0, event));  // dispatched without a monitor pass
  // The monitor's position still lay on the first event when the dispatch removed it. It has to
  // move past removed events, or it would report key 60 here instead of 62.
  ASSERT_TRUE(queue->Push(0, NoteOn(62, 1), 0, 2, 0, 0));
  PackedMidiMessage m = 0;
  ASSERT_TRUE(queue->PopForMonitor(0, m));
  EXPECT_EQ(MidiData1(m), 62);
  EXPECT_FALSE(queue->PopForMonitor(0, m));
}

TEST_F(MidiQueueTest, DueTicksSurviveTheTickCounterWrapping) {
  // 0xFFFFFFFE + 3 wraps to 1. A plain unsigned "due <= now" would release the event at
  // 0xFFFFFFFF, so the comparison has to survive the wrap.
  ASSERT_TRUE(queue->Push(0xFFFFFFFEu, NoteOn(60, 1), 100, 1, 0, 0));  // due tick 1 after the wrap
  EXPECT_FALSE(queue->PopDue(0xFFFFFFFFu, event));
  EXPECT_FALSE(queue->PopDue(0u, event));
  EXPECT_TRUE(queue->PopDue(1u, event));
}

TEST_F(MidiQueueTest, IndexesWrapRoundTheRingManyTimes) {
  int next = 0;
  // 8000 events pass through with at most 200 waiting at once, so slots are reused while `next`
  // checks an unbroken sequence.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(queue->Push(0, NoteOn(1, 1), 0, round * 200 + i, 0, 0));
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(queue->PopDue(0, event));
      ASSERT_EQ(event.Value, next++);
    }
  }
  EXPECT_EQ(queue->GetDroppedCount(), 0u);
}

// One producer thread and one consumer thread: every event arrives once, in
// order and intact, and every failed push is counted as a drop.
TEST_F(MidiQueueTest, SingleProducerSingleConsumerKeepsOrderAndContent) {
  constexpr int kEvents = 200000;
  std::atomic<bool> done{false};
  // Not atomic: only the producer writes it, and the main thread reads it after join().
  uint32_t failures = 0;
  std::thread producer([&] {
    for (int i = 0; i < kEvents; ++i) {
      // Every field is derived from i, so the consumer can rebuild the expected message from the
      // value alone and notice a half-written slot.
      PackedMidiMessage m = NoteOn(i & 0x7F, (i >> 7) & 0x7F, i & 0x0F);
      // The same event is offered again until it fits, so a full queue delays it but loses
      // nothing. Each refusal still counts as a drop, which the final comparison relies on.
      while (!queue->Push(0, m, 0, i, static_cast<uint8_t>(i & 1), 0)) {
        ++failures;
        std::this_thread::yield();
      }
    }
    done.store(true);
  });
  int expected = 0;
  while (expected < kEvents) {
    // All events are due at tick 0, so false here just means the producer has not delivered the
    // next one yet.
    if (!queue->PopDue(0, event)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(event.Value, expected);
    ASSERT_EQ(event.Message, NoteOn(expected & 0x7F, (expected >> 7) & 0x7F, expected & 0x0F));
    ASSERT_EQ(event.Legato, expected & 1);
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(queue->HasPending());
  EXPECT_EQ(queue->GetDroppedCount(), failures);
}

}  // namespace
