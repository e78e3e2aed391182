/*
 * Moves queued MIDI messages to the parts once per tick. Pump drains two rings with the same tick
 * count; for each, MonitorEvent first lights lamps and lets PrepareSteal release voices, then the
 * key states change and Route passes each message to Dispatch. A part marked in PartHeld gets its
 * messages stored by Hold instead, and ReleaseHeld later replays them through the same checks.
 * Voice searches start from LastVoice, and the editor's lamp queries share the channel flags with
 * the pump.
 */
#include "midi/midi.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/part_setting.h"

CMIDI::CMIDI(CEngine* engine, IInstrumentHost* host)
    : Engine(engine), Host(host), Keyboard(new CKeyboard(engine)) {
  // With -1 the first search in PrepareSteal starts at voice 0.
  for (int p = 0; p < kEngineParts; ++p) LastVoice[p] = -1;
  std::memset(MonoUnison, 0, sizeof(MonoUnison));
  std::memset(KeyAlternate, 0, sizeof(KeyAlternate));
  for (auto& lamp : ChannelActivity) lamp.store(0, std::memory_order_relaxed);
  std::memset(TuningOn, 0, sizeof(TuningOn));
  std::memset(TuningTable, 0, sizeof(TuningTable));
  // Must come after the tuning arrays are zeroed: LoadTuning reads TuningOn and fills both arrays,
  // so clearing them later would lose the loaded tunings.
  LoadSettings();
}

CMIDI::~CMIDI() { delete Keyboard; }

// The clamp keeps loops over the count inside the voice arrays.
int CMIDI::ActiveVoiceCount() const { return Clamp(Engine->Data.VoiceCount, 0, kEngineVoices); }

// A retiring voice (fading out after its part gave it up) is no longer the
// part's to start or release.
bool CMIDI::VoiceBelongsTo(int voice, int part) const {
  return Engine->Data.VoicePart[voice] == part && Engine->Data.VoiceRetiring[voice] == 0;
}

bool CMIDI::IsVoiceKeyHeld(int voice) const {
  return Engine->Data.VoiceControlRecord[voice][VoiceControl::kKeyHeld].i != 0;
}

int CMIDI::VoiceKey(int voice) const { return Engine->Data.VoiceControlRecord[voice][VoiceControl::kKey].i; }

int CMIDI::PartVoices(int part) const { return Engine->Data.PartMixerRecord[part][PartMixer::kVoices].i; }

int CMIDI::PartUnison(int part) const { return ReadPartSetting(Engine->Data.PartRecord[part][PartId::kUnison]); }

void CMIDI::Pump() {
  uint32_t now = Engine->Data.TickCounter;
  PumpQueue(Queue, now);
  PumpQueue(EditorQueue, now);
}

void CMIDI::PumpQueue(CMIDIQueue& queue, uint32_t now) {
  if (!queue.HasPending()) return;
  PackedMidiMessage message;
  while (queue.PopForMonitor(now, message)) MonitorEvent(message);

  // At most one ring's worth per tick, so that a producer that never stops
  // cannot keep the audio side in this loop; the rest waits for the next tick.
  MidiQueueEvent event;
  for (uint32_t n = 0; n < CMIDIQueue::kSlots && queue.PopDue(now, event); ++n) {
    int kind = MidiKind(event.Message);
    int channel = MidiChannel(event.Message);
    int key = MidiData1(event.Message);
    int velocity = MidiData2(event.Message);
    // A note-on with velocity 0 is a key up. Key states change before routing and for driven parts
    // too, although RoutesToPart refuses those parts the note itself.
    if (kind == kMidiNoteOff || (kind == kMidiNoteOn && velocity == 0))
      Keyboard->KeyUp(channel, key);
    else if (kind == kMidiNoteOn)
      Keyboard->KeyDown(channel, key, velocity);
    Route(event.Message, event.Value, event.TimeMs, event.Legato, event.Generated);
  }
}

void CMIDI::MonitorEvent(PackedMidiMessage message) {
  int kind = MidiKind(message);
  if (kind != kMidiNoteOn && kind != kMidiNoteOff) return;
  int status = MidiStatus(message);
  int channel = MidiChannel(message);
  // On-screen keys can arrive as key + 128; the mask turns 188 back into 60, the number compared
  // with the voices' keys.
  int key = MidiData1(message) & 0x7F;
  int velocity = MidiData2(message);
  ChannelActivity[channel].store(1, std::memory_order_relaxed);
  ActivityHold.store(kActivityHoldCalls, std::memory_order_relaxed);
  // A held part is skipped because its note waits; ReleaseHeld calls PrepareSteal when the note is
  // carried out.
  for (int p = 0; p < kEngineParts; ++p)
    if (PartHeld[p] == 0 && RoutesToPart(p, message)) PrepareSteal(p, status, key, velocity);
}

// Releases at most one voice, and only when every voice of the part has its key held and none
// already holds this key.
void CMIDI::PrepareSteal(int part, int status, int key, int velocity) {
  if ((status & 0xF0) != kMidiNoteOn || velocity == 0) return;
  int count = ActiveVoiceCount();
  if (count == 0) return;
  for (int v = 0; v < count; ++v)
    if (VoiceBelongsTo(v, part) && VoiceKey(v) == key && IsVoiceKeyHeld(v)) return;

  int first = -1;
  // Goes round the ring from the voice after the last started one. With 8 voices and the last
  // start on 5, the order is 6, 7, 0 and on to 5, so the last started voice is the final choice.
  for (int i = 0; i < count; ++i) {
    int v = WrapVoice(LastVoice[part] + 1 + i, count);
    if (!VoiceBelongsTo(v, part)) continue;
    if (!IsVoiceKeyHeld(v)) return;  // a free voice: the dispatch takes it
    if (first < 0) first = v;
  }
  if (first < 0) return;
  // With one voice or mono unison, the sounding voice is left to the dispatch.
  if (PartVoices(part) == 1 || PartUnison(part) == 1) return;
  ReleaseVoice(first);
}

bool CMIDI::RoutesToPart(int part, PackedMidiMessage message) const {
  if (part < 0 || part >= kEngineParts) return false;
  int kind = MidiKind(message);
  // System messages carry no channel, so the channel comparison below would be meaningless for
  // them.
  if (kind < 0x80 || kind == 0xF0) return false;  // not a channel message
  if (kind == kMidiNoteOn || kind == kMidiNoteOff) {
    if (PartDriven && PartDriven(Host, part)) return false;
    if (!Keyboard->IsInSplitRange(part, MidiData1(message) & 0x7F)) return false;
  }
  return Engine->Data.PartMixerRecord[part][PartMixer::kMidiChannel].i == MidiChannel(message);
}

void CMIDI::Route(PackedMidiMessage message, int32_t value, int32_t ms, uint8_t b1, uint8_t b2) {
  message = MaskMidiDataBytes(message);
  int status = MidiStatus(message);
  if (status < 0x80) return;  // not a status byte: nothing to carry out
  int data1 = MidiData1(message);
  int data2 = MidiData2(message);
  // The low four bits of a system status are not a channel. The message goes out once, as part 0,
  // and does not wait even when that part is held.
  if (status >= 0xF0) {
    Dispatch(0, status, data1, data2, ms, 0, 0, 0);
    return;
  }
  const int channel = MidiChannel(message);
  for (int p = 0; p < kEngineParts; ++p) {
    if (PartHeld[p] != 0) {
      // Whether the part takes it is settled when the part switches.
      if (Engine->Data.PartMixerRecord[p][PartMixer::kMidiChannel].i == channel)
        Hold(p, {status, data1, data2, ms, value, b1, b2, 1});
      continue;
    }
    if (RoutesToPart(p, message)) Dispatch(p, status, data1, data2, ms, value, b1, b2);
  }
}

void CMIDI::HoldPart(int part) {
  if (part >= 0 && part < kEngineParts) PartHeld[part] = 1;
}

void CMIDI::Hold(int part, const HeldMessage& message) {
  // When the store is full the newest message is dropped, and those already waiting keep their
  // order.
  if (HeldCount[part] >= kHeldMessages) {
    ++HeldDropped;
    return;
  }
  Held[part][HeldCount[part]++] = message;
}

void CMIDI::ReleaseHeld(int part) {
  if (part < 0 || part >= kEngineParts) return;
  // Cleared first, since the loop runs only while the part is not held. The loop also reads the
  // count anew each turn, so a message added meanwhile is carried out too.
  PartHeld[part] = 0;
  int done = 0;
  while (done < HeldCount[part] && PartHeld[part] == 0) {
    const HeldMessage m = Held[part][done++];
    if (m.Routed != 0) {
      const PackedMidiMessage message = MakeMidiMessage(m.Status, m.Data1, m.Data2);
      // The channel, split or driving of the part may have changed while the message waited; one
      // that no longer fits is discarded.
      if (!RoutesToPart(part, message)) continue;
      PrepareSteal(part, m.Status, m.Data1, m.Data2);
    }
    Dispatch(part, m.Status, m.Data1, m.Data2, m.Ms, m.Value, m.B1, m.B2);
  }
  // A program change among them held the part again: the rest waits on.
  const int left = HeldCount[part] - done;
  // If the fourth of ten messages holds the part again, entries 4 to 9 move to 0 to 5. Copying
  // upwards works because each target lies before its source.
  for (int i = 0; i < left; ++i) Held[part][i] = Held[part][done + i];
  HeldCount[part] = left;
}

bool CMIDI::RouteFromEditor(PackedMidiMessage message) {
  return EditorQueue.Push(Engine->Data.TickCounter, message, 0, -1, 0, 0);
}

bool CMIDI::GetPartActivity(int part) {
  if (part < 0 || part >= kEngineParts) return false;
  int channel = Engine->Data.PartMixerRecord[part][PartMixer::kMidiChannel].i;
  if (channel < 0 || channel >= kMidiChannels) return false;
  bool lit = ChannelActivity[channel].load(std::memory_order_relaxed) != 0;
  // One counter for all parts: every call after a note counts it down; once
  // it is 0, each part's next call still returns its lamp and clears it.
  int32_t hold = ActivityHold.load(std::memory_order_relaxed);
  // The counter is shared, so with 16 parts asked in turn, 30 calls run out during the second
  // round.
  if (hold <= 0)
    ChannelActivity[channel].store(0, std::memory_order_relaxed);
  else
    ActivityHold.store(hold - 1, std::memory_order_relaxed);
  return lit;
}

namespace {
// Packs the status into the low byte, then key and velocity: channel 2, key 60, velocity 100 as a
// note-on is 0x643C92. An invalid part gives 0, which has no status byte, so Route ignores it.
PackedMidiMessage MakeNote(const CEngine* engine, int part, int key, int velocity, int kind) {
  if (part < 0 || part >= kEngineParts) return 0;
  // A channel of 16 or more must not spill into the message kind.
  uint32_t channel = static_cast<uint32_t>(engine->Data.PartMixerRecord[part][PartMixer::kMidiChannel].i) & 0x0F;
  return channel | static_cast<uint32_t>(kind) | (static_cast<uint32_t>(key) & 0x7F) << 8 |
         (static_cast<uint32_t>(velocity) & 0x7F) << 16;
}
}  // namespace

PackedMidiMessage CMIDI::MakeNoteOn(int part, int key, int velocity) const {
  return MakeNote(Engine, part, key, velocity, kMidiNoteOn);
}

PackedMidiMessage CMIDI::MakeNoteOff(int part, int key, int velocity) const {
  return MakeNote(Engine, part, key, velocity, kMidiNoteOff);
}

void CMIDI::SetTempo(float samplesPerTick) {
  // Written as a negated range so that NaN is refused too; both limits are excluded.
  if (!(samplesPerTick > 10.0f && samplesPerTick < 1000.0f)) return;
  Engine->SamplesPerSeqTick = samplesPerTick;
  // LFO phase advance (2^24 = one cycle) per block for one cycle per sequencer tick.
  Engine->LfoSeqTickStep = TruncToInt(16777216.0 * kFramesPerBlock / samplesPerTick);
  // At 44100 Hz, 229.6875 samples per tick give 120 bpm and a ratio of 1; half as many samples
  // give 240 bpm and 0.5.
  double bpm = static_cast<double>(Engine->GetSampleRate()) * 60.0 / (static_cast<double>(samplesPerTick) * 96.0);
  Engine->TempoRatio = static_cast<float>(120.0 / bpm);
}
