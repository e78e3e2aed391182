// The time-stamped MIDI input ring of one instance.
//
// One producer (the host's MIDI delivery, or the on-screen keyboard for its own
// ring) pushes events; one consumer (the audio side's pump, once per 32-frame
// tick) takes them when they fall due. The producer fills every field of a slot
// before it publishes the slot by advancing the write index (release); the
// consumer reads the write index (acquire) before the slot, and frees slots by
// advancing the dispatch index (release), which the producer reads (acquire)
// before it reuses one. When all kSlots slots are unread the newest event is
// dropped and counted: the ring never wraps round to look empty. The ring
// holds two host blocks of kMaxHostBlockEvents each (a block's events plus
// those of the previous block still waiting for their tick), so nothing a
// host delivers within that limit is lost.
#pragma once

#include <atomic>
#include <cstdint>

// A channel or system message in one word: status in bits 0-7, data 1 in bits
// 8-15, data 2 in bits 16-23, bits 24-31 zero.
using PackedMidiMessage = uint32_t;

constexpr int MidiStatus(PackedMidiMessage m) { return static_cast<int>(m & 0xFF); }
constexpr int MidiData1(PackedMidiMessage m) { return static_cast<int>((m >> 8) & 0xFF); }
constexpr int MidiData2(PackedMidiMessage m) { return static_cast<int>((m >> 16) & 0xFF); }
constexpr int MidiKind(PackedMidiMessage m) { return static_cast<int>(m & 0xF0); }
constexpr int MidiChannel(PackedMidiMessage m) { return static_cast<int>(m & 0x0F); }
constexpr PackedMidiMessage MakeMidiMessage(int status, int data1, int data2) {
  return static_cast<PackedMidiMessage>(status & 0xFF) | static_cast<PackedMidiMessage>(data1 & 0xFF) << 8 |
         static_cast<PackedMidiMessage>(data2 & 0xFF) << 16;
}
// Data bytes are 7-bit: a byte with its top bit set is not a data byte, and
// using it as given would hand out velocities and controller values above 127.
constexpr PackedMidiMessage MaskMidiDataBytes(PackedMidiMessage m) { return m & 0x007F7FFFu; }

constexpr int kMidiNoteOff = 0x80;
constexpr int kMidiNoteOn = 0x90;

// One due event as the dispatch pass takes it out.
struct MidiQueueEvent {
  PackedMidiMessage Message;
  int32_t Value;   // step-control value of a sequencer note, -1 = none
  int32_t TimeMs;  // due time in milliseconds
  uint8_t Legato;     // b1: legato start requested
  uint8_t Generated;  // b2: note made by the sequencer or arpeggiator
};

class CMIDIQueue {
 public:
  // The most events a host may deliver for one block without a loss.
  static constexpr uint32_t kMaxHostBlockEvents = 4096;
  static constexpr uint32_t kSlots = 2 * kMaxHostBlockEvents;
  // Longest host block the instrument renders in one call; also the delta
  // limit until the host's block length is known.
  static constexpr int32_t kMaxHostBlockFrames = 32768;

  CMIDIQueue();
  virtual ~CMIDIQueue() = default;
  CMIDIQueue(const CMIDIQueue&) = delete;
  CMIDIQueue& operator=(const CMIDIQueue&) = delete;

  // Appends one event (producer side). `now` is the current TickCounter,
  // `delta` the frame offset into the current host block. Due tick =
  // now + delta / 32, with delta first clamped into the current host block
  // (negative deltas count as 0), so that one bad time stamp cannot hold back
  // every later event. The time stamp in milliseconds is due tick x the tick
  // length of the owning instance (SetTickMilliseconds). Data bytes are masked to 7 bits. Returns false when the
  // ring is full: the event is dropped and counted.
  bool Push(uint32_t now, PackedMidiMessage message, int32_t delta, int32_t value, uint8_t b1, uint8_t b2);
  // Appends one event due at tick `due` (the caller has placed it in time).
  bool PushAt(uint32_t due, PackedMidiMessage message, int32_t value, uint8_t b1, uint8_t b2);
  // Appends one event stamped with a frame of the host block still to come;
  // it waits, undispatched, until PlaceFramedEvents gives it its tick at the
  // start of that block, when the block's length is known.
  bool PushFramed(uint32_t frame, PackedMidiMessage message, int32_t value, uint8_t b1, uint8_t b2);
  // Consumer side: gives every event pushed by PushFramed since the last call
  // its due tick, dueOfFrame(frame) (a uint32_t tick).
  template <class DueOfFrame>
  void PlaceFramedEvents(DueOfFrame&& dueOfFrame);

  // The tick length of the owning instance (milliseconds), for the time
  // stamps; the default rate's until set.
  void SetTickMilliseconds(float milliseconds);

  // The host block length that deltas are clamped to (frames; values of 0 or
  // less, or above kMaxHostBlockFrames, select kMaxHostBlockFrames).
  void SetHostBlockFrames(int32_t frames);

  // Consumer side.
  bool HasPending() const;
  // The next event not yet seen by the monitor pass, when it is due at `now`;
  // an overdue event is moved up to `now`.
  bool PopForMonitor(uint32_t now, PackedMidiMessage& message);
  // The next event for dispatch, when it is due at `now`.
  bool PopDue(uint32_t now, MidiQueueEvent& event);

  // Events dropped because the ring was full, since construction.
  uint32_t GetDroppedCount() const { return Dropped.load(std::memory_order_relaxed); }

 private:
  static uint32_t Slot(uint32_t index) { return index & (kSlots - 1); }
  // Wrap-safe "due tick is later than now" for the 32-bit tick counter.
  static bool IsLater(int32_t due, uint32_t now) { return static_cast<int32_t>(static_cast<uint32_t>(due) - now) > 0; }
  // Writes the slot's due tick and its time stamp in milliseconds.
  void SetDue(uint32_t s, uint32_t due);

  PackedMidiMessage Messages[kSlots];
  int32_t Values[kSlots];
  int32_t DueTicks[kSlots];
  int32_t TimesMs[kSlots];
  uint8_t LegatoFlags[kSlots];
  uint8_t GeneratedFlags[kSlots];
  // Frame stamps of events not placed in time yet (Framed set); such an event
  // and every event behind it wait.
  uint32_t Frames[kSlots];
  uint8_t Framed[kSlots];

  // Free-running counts; the slot is the count modulo kSlots, the number of
  // unread events is write - dispatch.
  std::atomic<uint32_t> WriteIndex{0};
  std::atomic<uint32_t> DispatchIndex{0};
  uint32_t MonitorIndex = 0;  // consumer only
  uint32_t PlacedIndex = 0;   // consumer only: every event before it is placed
  std::atomic<uint32_t> Dropped{0};
  std::atomic<int32_t> HostBlockFrames{kMaxHostBlockFrames};
  std::atomic<float> TickMilliseconds{32.0f * 1000.0f / 44100.0f};
};

template <class DueOfFrame>
void CMIDIQueue::PlaceFramedEvents(DueOfFrame&& dueOfFrame) {
  // The slots between the dispatch and the write index belong to the
  // consumer: it may rewrite their times.
  const uint32_t dispatch = DispatchIndex.load(std::memory_order_relaxed);
  if (static_cast<int32_t>(PlacedIndex - dispatch) < 0) PlacedIndex = dispatch;
  const uint32_t write = WriteIndex.load(std::memory_order_acquire);
  for (; PlacedIndex != write; ++PlacedIndex) {
    const uint32_t s = Slot(PlacedIndex);
    if (!Framed[s]) continue;
    SetDue(s, static_cast<uint32_t>(dueOfFrame(Frames[s])));
    Framed[s] = 0;
  }
}
