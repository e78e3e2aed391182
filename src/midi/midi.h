// MIDI input of one instance: the queue, routing to the parts and dispatch.
//
// Host messages are pushed into `Queue` whenever they arrive; the on-screen
// keyboard's notes go into a ring of their own. At the start of every 32-frame
// tick the audio side calls Pump: for each ring a monitor pass lights the part
// activity lamps and frees the voices that the coming note-ons will take over,
// then a dispatch pass updates the key states and routes every due message to
// the parts that listen to it (Route -> Dispatch).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "midi/controller_map.h"
#include "midi/keyboard.h"
#include "midi/midi_queue.h"

class CEngine;
class CProgram;
class IInstrumentHost;

constexpr int kMidiChannels = 16;
// Lamp queries (GetPartActivity) that still find a channel lit after a note.
constexpr int kActivityHoldCalls = 30;

class CMIDI {
 public:
  // `host` (may be null) takes program changes, transport and the
  // parameters that controllers move.
  CMIDI(CEngine* engine, IInstrumentHost* host);
  virtual ~CMIDI();
  CMIDI(const CMIDI&) = delete;
  CMIDI& operator=(const CMIDI&) = delete;

  // Whether the arpeggiator or a sequencer track plays a part; such a part
  // takes no live notes from routing. The instrument installs it; without one
  // no part counts as driven.
  using PartDrivenQuery = bool (*)(IInstrumentHost* host, int part);
  void SetPartDrivenQuery(PartDrivenQuery query) { PartDriven = query; }
  // The program store whose stored values give the sample oscillators'
  // semitone offsets at a voice start; without one they are 0.
  void SetProgramStore(const CProgram* programs) { ProgramStore = programs; }

  // First work of every tick (audio side): dispatches every due event of the
  // host ring, then of the on-screen keyboard's ring.
  void Pump();
  // Sends one message to every part that listens to it.
  void Route(PackedMidiMessage message, int32_t value, int32_t ms, uint8_t b1, uint8_t b2);
  // True when `message` (a channel message) reaches `part` through routing:
  // the part's channel matches and, for notes, the part is not driven by the
  // arpeggiator or sequencer and its split holds the key.
  bool RoutesToPart(int part, PackedMidiMessage message) const;

  // The on-screen keyboard (user-interface side): the message is queued and
  // the next pump updates the key states and routes it like host input.
  // False when the keyboard's ring is full (the note is dropped).
  bool RouteFromEditor(PackedMidiMessage message);

  // Lamp of a part button: lit after a note on the part's channel (see the
  // definition for the shared hold counter).
  bool GetPartActivity(int part);

  // Note messages on a part's MIDI channel (masked to 0-15).
  PackedMidiMessage MakeNoteOn(int part, int key, int velocity) const;
  PackedMidiMessage MakeNoteOff(int part, int key, int velocity) const;

  // Carries out one message for one part (notes: voice allocation; other
  // kinds: controllers, pressure, program change, bend, clock).
  void Dispatch(int part, int status, int data1, int data2, int32_t ms, int32_t value, uint8_t b1, uint8_t b2);

  // A part whose program is being prepared away from the audio thread takes
  // no channel message until its new program is in place: what routing, the
  // arpeggiator or the sequencer send it waits, in order, and is carried out
  // by ReleaseHeld, so that its notes play the new program from their start.
  // Audio side.
  void HoldPart(int part);
  // Carries out what waited for the part, in order, with the routing of now;
  // stops where the part is held again (a program change among them).
  void ReleaseHeld(int part);
  bool IsPartHeld(int part) const { return part >= 0 && part < kEngineParts && PartHeld[part] != 0; }
  // Messages for held parts that did not fit the part's hold (dropped), since
  // construction.
  uint32_t GetHeldDropped() const { return HeldDropped; }
  static constexpr int kHeldMessages = 256;

  // Key up for one voice (it keeps sounding while the part's sustain is down).
  void ReleaseVoice(int voice);
  // The sustain pedal went up: key-triggered envelopes of the part's released
  // voices go into release.
  void ReleaseSustainedVoices(int part);
  // Silences the voices of a part (every voice for -1) at once.
  void KillVoices(int part);
  // Key up for all 128 voices.
  void AllNotesOff();
  // All Sound Off (controller 120) for one part: its keys go up (held and
  // latched: an arpeggio in hold stops), its voices end at once and its
  // effect lines and signal states clear (CEngine::SoundOff). The part is
  // silent until its next note.
  void AllSoundOff(int part);
  // Panic: All Sound Off for every part, so that no key state of any part
  // stays down (the on-screen keyboard shows no key lit).
  void Panic();
  // The held key a mono part glides back to when its sounding key goes up:
  // the lowest with "Low key" priority, else the highest.
  bool FindLegatoKey(int part, int& key, int& velocity) const;

  // Samples per sequencer tick (96 to the quarter note) of the sequencer's
  // or the host's tempo; values outside 10-1000 are ignored.
  void SetTempo(float samplesPerTick);

  // Controllers (audio side): completes a MIDI learn and moves the
  // controller's mapped parameter on the part.
  void ApplyController(int part, int status, int controller, int value);
  // MIDI learn (user-interface side): the next controller that arrives is
  // mapped to the target, which loses its other mappings. Targets the map
  // cannot hold are refused.
  void LearnController(int32_t parameterClass, int32_t index);
  bool IsLearning() const { return LearnArmed.load(std::memory_order_acquire) != 0; }
  // Removes every mapping of the target.
  void ForgetController(int32_t parameterClass, int32_t index);
  // Controller 0-127: the target's only mapping; -1: the target loses its
  // mappings. False (nothing changed) for other numbers and for targets the
  // map cannot hold.
  bool AssignController(int32_t parameterClass, int32_t index, int controller);
  // The lowest controller mapped to the target, -1 when none.
  int FindController(int32_t parameterClass, int32_t index) const;
  // The names of the 8D pad axes (Sys 143-150) stand for their part
  // parameters 299-306; other targets are left as they are.
  static void TranslateLearnTarget(int32_t& parameterClass, int32_t& index);

  // MIDI clock (audio side; every operation does nothing while clock sync is
  // off): clocks set the tempo, start, continue and stop drive the sequencer.
  void ClockTick(int32_t ms);
  void ClockStart(int32_t ms);
  void ClockContinue();
  void ClockStop();
  void SetClockSync(bool on) { ClockSync.store(on ? 1 : 0, std::memory_order_release); }
  bool GetClockSync() const { return ClockSync.load(std::memory_order_acquire) != 0; }

  // Data files (user-interface side, see controller_map.h and tuning.h):
  // the controller map, then for every part "part%d.scl" and "part%d.tun".
  // Run by the constructor.
  void LoadSettings();
  // Applies the tuning file `name` of the data folder's "Tuning" folder to a
  // part 0-15; true when it changed the part's tuning.
  bool LoadTuning(int part, const char* name);
  // Writes this instance's controller map to the data folder's
  // "KDMIDI.kdm", keeping the old file when it fails.
  bool SaveControllerMap() const;
  // The controllers this instance has learnt (the state chunk keeps them).
  CControllerMap& GetControllerMap() { return ControllerMap; }
  const CControllerMap& GetControllerMap() const { return ControllerMap; }
  bool IsTuningOn(int part) const { return part >= 0 && part < kEngineParts && TuningOn[part] != 0; }
  // The key pitch a voice of the part starts with.
  float GetKeyPitch(int part, int key) const;

  CKeyboard& GetKeyboard() { return *Keyboard; }
  const CKeyboard& GetKeyboard() const { return *Keyboard; }
  int GetLastVoice(int part) const { return LastVoice[part]; }

  // Host MIDI input (producer: the host's MIDI delivery; consumer: Pump).
  CMIDIQueue Queue;
  // Time stamps of both input rings follow the instance's tick length.
  void SetTickMilliseconds(float milliseconds) {
    Queue.SetTickMilliseconds(milliseconds);
    EditorQueue.SetTickMilliseconds(milliseconds);
  }
  // MIDI Start, Stop and Continue drive the sequencer while set; the
  // instrument clears it when the host gives a tempo.
  bool TransportByMidi = true;

 private:
  void PumpQueue(CMIDIQueue& queue, uint32_t now);
  void MonitorEvent(PackedMidiMessage message);
  void PrepareSteal(int part, int status, int key, int velocity);
  void NoteOn(int part, int key, int velocity, int32_t value, bool legato, bool generated);
  void NoteRelease(int part, int key, bool zeroVelocityNoteOn, int32_t value, bool generated);
  void ReleaseEnvelopes(int voice, const EngineWord* partRecord);
  // Turns voice `voice` of a part's block into a sounding note.
  void StartVoice(int voice, int key, int velocity, bool legato, int32_t value, bool generated);
  void SyncLfoPhases(int voice, int part);
  void StartSampleOscillators(int voice, int part, float pitch, int velocity, bool legato, double offsetSeconds);
  // Pressure, controllers, program change, pitch bend and the real-time
  // messages.
  void DispatchOther(int part, int status, int data1, int data2, int32_t ms);
  void ControlChange(int part, int status, int controller, int value);
  void SetPressure(int part, int key, int pressure);
  // The instrument's parameter road for values that come from MIDI.
  void SetPartParameterFromMidi(int part, int32_t parameterClass, int32_t index, float value);
  void SetPartVolumeController(int part, float factor);
  void SetEngineSustain(int part, bool down);

  static int WrapVoice(int index, int count) {
    int v = index % count;
    return v < 0 ? v + count : v;
  }

  int ActiveVoiceCount() const;
  bool VoiceBelongsTo(int voice, int part) const;
  bool IsVoiceKeyHeld(int voice) const;
  int VoiceKey(int voice) const;
  int PartVoices(int part) const;  // part mixer "voices"
  int PartUnison(int part) const;  // "Unison": 0 off, 1 mono unison, 2-8 voices per key

  CEngine* Engine;       // not owned
  IInstrumentHost* Host;  // not owned; may be null
  CKeyboard* Keyboard;   // owned
  PartDrivenQuery PartDriven = nullptr;
  const CProgram* ProgramStore = nullptr;  // not owned

  // The on-screen keyboard's notes (producer: the user-interface side).
  CMIDIQueue EditorQueue;

  int32_t LastVoice[kEngineParts];  // last started voice per part, -1 at start
  uint8_t MonoUnison[kEngineParts];
  uint8_t KeyAlternate[kEngineParts];
  // Lamps: written by the pump, read and counted down by the editor.
  std::atomic<uint8_t> ChannelActivity[kMidiChannels];
  std::atomic<int32_t> ActivityHold{0};

  // Per-part key pitches from tuning files (pitch unit: 1/192 = a semitone).
  uint8_t TuningOn[kEngineParts];
  float TuningTable[kEngineParts][128];

  // The instance's controller map: read from "KDMIDI.kdm" when the
  // dispatcher is built, changed by MIDI learn and by a restored state.
  CControllerMap ControllerMap;

  // MIDI learn: armed by the editor, completed by the next controller.
  std::atomic<uint8_t> LearnArmed{0};
  std::atomic<uint32_t> LearnTarget{0};  // CControllerMap::Pack of the target

  // Messages waiting for held parts (see HoldPart). Routed: the message came
  // through routing, which is checked again when it is carried out.
  struct HeldMessage {
    int32_t Status, Data1, Data2, Ms, Value;
    uint8_t B1, B2, Routed;
  };
  void Hold(int part, const HeldMessage& message);
  uint8_t PartHeld[kEngineParts] = {};
  int HeldCount[kEngineParts] = {};
  HeldMessage Held[kEngineParts][kHeldMessages];
  uint32_t HeldDropped = 0;

  // MIDI clock sync.
  std::atomic<uint8_t> ClockSync{0};
  int32_t ClockCount = 0;
  int32_t LastClockMs = 0;
  float ClockSamples = 0.0f;  // samples per sequencer tick, summed over the window
};
