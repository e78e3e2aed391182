// The arpeggiator of the 16 parts.
//
// A part whose "Arpeggio" type is on plays its held keys as a broken chord.
// One clock of 96 ticks to the quarter note serves every part; it runs free at
// the arpeggiator's tempo or follows the host's song position. Notes are
// played through CMIDI::Dispatch marked as generated, and routing keeps live
// notes away from an arpeggiated part (IsPartTaken).
//
// Threads: Tick runs on the audio side once per 32-frame block, after the MIDI
// pump. IsPartTaken is asked by routing. SetTempo may come from the editor;
// it stores one float.
#pragma once

#include <cstdint>

#include "engine/engine_defs.h"

class CEngine;
class CMIDI;
class IInstrumentHost;

// Part parameter ids the arpeggiator reads (engine values, whole numbers).
namespace ArpeggiatorId {
constexpr int kType = 334;   // 0 off, 1 on, 3 hold: bit 0 on, bit 1 hold
constexpr int kRange = 335;  // 1-8 octaves
constexpr int kClock = 336;  // 0-17 length codes, 18-25 rhythms R1-R8
constexpr int kMode = 337;   // 0 up, 1 down, 2 alt, 3 rand
}  // namespace ArpeggiatorId

enum ArpeggioMode : int32_t {
  kArpeggioUp = 0,
  kArpeggioDown = 1,
  kArpeggioAlternate = 2,
  kArpeggioRandom = 3,
};

constexpr int kArpeggioRhythms = 8;
constexpr int kArpeggioRhythmSteps = 16;
constexpr int kArpeggioFirstRhythmCode = 18;
// Rhythms R1-R8: step lengths in ticks, each filling one 4/4 bar; a 0 ends a
// rhythm.
extern const int32_t gArpRhythms[kArpeggioRhythms][kArpeggioRhythmSteps];

class CArpeggiator {
 public:
  // The instrument's arpeggiator: plays `engine` (the instrument's) through
  // the host's MIDI dispatcher.
  CArpeggiator(CEngine* engine, IInstrumentHost* host);
  // An arpeggiator on an engine and dispatcher without an instrument.
  CArpeggiator(CEngine* engine, CMIDI* midi);
  virtual ~CArpeggiator() = default;
  CArpeggiator(const CArpeggiator&) = delete;
  CArpeggiator& operator=(const CArpeggiator&) = delete;

  // One 32-frame block: advances the clock and, on a new tick, plays every
  // part.
  void Tick();
  // Beats per minute; values that are not positive are ignored.
  float GetTempo() const;
  void SetTempo(float bpm);
  // The host's position in quarter notes at the current sample count.
  void SetSongPosition(double quarterNotes);
  // Song sync on / off; both forget the latched keys of every part.
  void StartSongSync();
  void StopSongSync();
  bool IsSongSync() const { return SongSync; }

  // Whether the arpeggiator plays the part (routing then keeps live notes
  // away from it).
  bool IsPartTaken(int part);
  // "Arpeggio" is on; keeps the part's latched keys only in hold mode. A
  // part that has just been switched on forgets its latched keys and releases
  // the voices its live keys still hold.
  bool IsActive(int part);

  // Steps of Tick, one part at a time.
  int32_t GetStepTicks(int part, int code);
  bool GetNthKey(int part, int n, int& key, int& velocity);
  int GetKeyCount(int part);
  void Step(int part);
  void NoteOn(int part);
  void NoteOff(int part);
  // True when a new tick begins (at most one per block).
  bool AdvanceClock();

  int64_t GetTickCounter() const { return TickCounter; }
  float GetSamplesPerTick() const { return SamplesPerTick; }
  bool IsNotePlaying(int part) const { return Parts[part].Playing != 0; }
  int GetNoteKey(int part) const { return Parts[part].Key; }

 private:
  // The instance's sample rate (the default rate without an engine).
  double SampleRate() const;
  struct PartState {
    int32_t Key = 0;
    int32_t Velocity = 0;
    int32_t Index = 1;   // into the part's sorted key list, from 1
    int32_t Octave = 0;
    uint8_t Up = 1;      // direction
    int32_t RhythmPosition = 0;
    int64_t NextStepTick = 0;
    int64_t NoteOffTick = 0;
    int32_t KeysSeen = 0;  // key count at the previous tick
    uint8_t Playing = 0;
    uint8_t WasOn = 0;
    uint8_t Hold = 0;
  };

  CMIDI* GetMidi() const;
  void ReleaseLiveVoices(int part, CMIDI& midi);
  int PartSetting(int part, int id) const;

  IInstrumentHost* Host;  // not owned; null when built on an engine directly
  CEngine* Engine;       // not owned
  CMIDI* Midi;           // not owned; used when there is no instrument

  // The clock. The sample count and the tick schedule are 64-bit and double:
  // a 32-bit count would overflow after some hours and a float schedule
  // would lose the fraction of a tick's length within minutes, bending the
  // tempo of a long session.
  bool SongSync = false;
  float SamplesPerTick;
  int64_t SampleCount = 0;
  double NextTickSample = 0.0;
  int64_t TickCounter = 0;
  double AnchorQuarters = 0.0;
  int64_t AnchorSamples = 0;
  int64_t LastSongTick = -1;

  PartState Parts[kEngineParts];
};
