/*
 * Carries MIDI messages from one producer to one consumer through parallel arrays that share a
 * slot number. Push turns a frame offset into a tick and hands over to PushAt; PushFramed stores a
 * bare frame, and that slot stops both pops until it is placed. PopForMonitor reads an event but
 * leaves its slot taken, while PopDue copies the event out and frees the slot.
 */
#include "midi/midi_queue.h"

#include <cmath>
#include <cstring>

#include "engine/engine_defs.h"
#include "platform/numeric.h"

CMIDIQueue::CMIDIQueue() {
  std::memset(Messages, 0, sizeof(Messages));
  std::memset(Values, 0, sizeof(Values));
  std::memset(DueTicks, 0, sizeof(DueTicks));
  std::memset(TimesMs, 0, sizeof(TimesMs));
  std::memset(LegatoFlags, 0, sizeof(LegatoFlags));
  std::memset(GeneratedFlags, 0, sizeof(GeneratedFlags));
  std::memset(Frames, 0, sizeof(Frames));
  std::memset(Framed, 0, sizeof(Framed));
}

void CMIDIQueue::SetTickMilliseconds(float milliseconds) {
  // A zero, negative, infinite or NaN length is ignored and the previous one stays.
  if (milliseconds > 0.0f && std::isfinite(milliseconds)) TickMilliseconds.store(milliseconds, std::memory_order_relaxed);
}

void CMIDIQueue::SetHostBlockFrames(int32_t frames) {
  // The stored length is thus at least 1, which keeps the upper clamp bound in Push from falling
  // below 0.
  if (frames <= 0 || frames > kMaxHostBlockFrames) frames = kMaxHostBlockFrames;
  HostBlockFrames.store(frames, std::memory_order_relaxed);
}

bool CMIDIQueue::Push(uint32_t now, PackedMidiMessage message, int32_t delta, int32_t value, uint8_t b1, uint8_t b2) {
  // With 32 frames per tick and a host block of 512, a delta of 600 becomes 511 and lands 15 ticks
  // after `now`.
  int32_t frames = Clamp<int32_t>(delta, 0, HostBlockFrames.load(std::memory_order_relaxed) - 1);
  return PushAt(now + static_cast<uint32_t>(frames) / kFramesPerBlock, message, value, b1, b2);
}

void CMIDIQueue::SetDue(uint32_t s, uint32_t due) {
  // Rounds down to whole milliseconds: at 0.7256 ms per tick, tick 100 gives 72.
  const double ms =
      std::trunc(static_cast<double>(due) * static_cast<double>(TickMilliseconds.load(std::memory_order_relaxed)));
  DueTicks[s] = static_cast<int32_t>(due);
  TimesMs[s] = static_cast<int32_t>(WrapToUint32(ms));
}

bool CMIDIQueue::PushAt(uint32_t due, PackedMidiMessage message, int32_t value, uint8_t b1, uint8_t b2) {
  uint32_t write = WriteIndex.load(std::memory_order_relaxed);
  // The unsigned difference still counts the unread events correctly after the write index has
  // wrapped past zero.
  if (write - DispatchIndex.load(std::memory_order_acquire) >= kSlots) {
    Dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  uint32_t s = Slot(write);
  Messages[s] = MaskMidiDataBytes(message);
  Values[s] = value;
  SetDue(s, due);
  LegatoFlags[s] = b1;
  GeneratedFlags[s] = b2;
  Framed[s] = 0;
  WriteIndex.store(write + 1, std::memory_order_release);
  return true;
}

bool CMIDIQueue::PushFramed(uint32_t frame, PackedMidiMessage message, int32_t value, uint8_t b1, uint8_t b2) {
  uint32_t write = WriteIndex.load(std::memory_order_relaxed);
  if (write - DispatchIndex.load(std::memory_order_acquire) >= kSlots) {
    Dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  uint32_t s = Slot(write);
  Messages[s] = MaskMidiDataBytes(message);
  Values[s] = value;
  Frames[s] = frame;
  // DueTicks and TimesMs are not written here; this flag keeps the pops from using the slot's old
  // values.
  Framed[s] = 1;
  LegatoFlags[s] = b1;
  GeneratedFlags[s] = b2;
  WriteIndex.store(write + 1, std::memory_order_release);
  return true;
}

bool CMIDIQueue::HasPending() const {
  return DispatchIndex.load(std::memory_order_relaxed) != WriteIndex.load(std::memory_order_acquire);
}

bool CMIDIQueue::PopForMonitor(uint32_t now, PackedMidiMessage& message) {
  // An event that arrived between a monitor pass and its dispatch pass was
  // dispatched unseen; the monitor never looks at slots already given back.
  uint32_t dispatch = DispatchIndex.load(std::memory_order_relaxed);
  if (static_cast<int32_t>(MonitorIndex - dispatch) < 0) MonitorIndex = dispatch;
  if (MonitorIndex == WriteIndex.load(std::memory_order_acquire)) return false;
  uint32_t s = Slot(MonitorIndex);
  if (Framed[s] || IsLater(DueTicks[s], now)) return false;
  // Only the due tick moves; TimesMs keeps the original stamp.
  if (IsLater(static_cast<int32_t>(now), static_cast<uint32_t>(DueTicks[s]))) DueTicks[s] = static_cast<int32_t>(now);
  message = Messages[s];
  ++MonitorIndex;
  return true;
}

bool CMIDIQueue::PopDue(uint32_t now, MidiQueueEvent& event) {
  uint32_t dispatch = DispatchIndex.load(std::memory_order_relaxed);
  if (dispatch == WriteIndex.load(std::memory_order_acquire)) return false;
  uint32_t s = Slot(dispatch);
  // Only the oldest event is tested, so one that must wait also holds back those behind it, even
  // if they are due.
  if (Framed[s] || IsLater(DueTicks[s], now)) return false;
  event.Message = Messages[s];
  event.Value = Values[s];
  event.TimeMs = TimesMs[s];
  event.Legato = LegatoFlags[s];
  event.Generated = GeneratedFlags[s];
  // The producer may refill the slot once it sees this store, so the fields are copied out first.
  DispatchIndex.store(dispatch + 1, std::memory_order_release);
  return true;
}
