// Key states of the 16 parts: which keys are held, which were released but
// still count for the arpeggiator's hold mode ("latched"), their velocities,
// the sustain pedals, a search cursor per part and the last key played (for
// step recording). Also the note-name and chord tables of the instrument.
//
// Written by the MIDI pump on the audio side (and, through the pump, by the
// on-screen keyboard); read by voice allocation, the arpeggiator, the sequencer
// and the editor's key lamps. Every field is a single 32-bit or 8-bit value.
#pragma once

#include <cstdint>

#include "engine/engine_defs.h"

class CEngine;

enum KeyState : int32_t {
  kKeyUp = 0,
  kKeyHeld = 1,
  kKeyLatched = 2,
};

constexpr int kPlayableKeys = 128;  // keys 0-127
constexpr int kKeyStates = 256;     // 128-255: the on-screen keyboard's own lamps (key + 128)
constexpr int kChordTypes = 66;
constexpr int kMaxChordNotes = 4;

struct ChordIntervals {
  int32_t NoteCount;
  int32_t Interval[kMaxChordNotes];  // semitones relative to the played note
};

// "C-2" .. "G8": the octave number is key / 12 - 2, key 60 is "C3".
extern const char* const gNoteNames[kPlayableKeys];
// Inversion mark (none, "'", "''", "'''"), CR LF, then the chord word; type 0 is "".
extern const char* const gChordNames[kChordTypes];
extern const ChordIntervals gChordIntervals[kChordTypes];

class CKeyboard {
 public:
  explicit CKeyboard(CEngine* engine);
  virtual ~CKeyboard() = default;
  // Member-wise copies: the sequencer editors keep their own.
  CKeyboard(const CKeyboard&) = default;
  CKeyboard& operator=(const CKeyboard&) = default;

  // Every state, velocity, cursor, sustain flag and captured key back to 0.
  void Reset();

  // A key went down / up on a MIDI channel: every part on that channel whose
  // split holds the key takes it. Keys 0-255 (128-255 are lamp-only).
  void KeyDown(int channel, int key, int velocity);
  void KeyUp(int channel, int key);

  bool IsKeyHeld(int part, int key) const;
  int GetKeyVelocity(int part, int key) const;
  // Held as a played key or as an on-screen key (key + 128).
  bool IsKeyDown(int part, int key) const;

  void ClearLatchedKeys(int part);
  // Every key of the part (0-255), held or latched, goes up: what All Sound
  // Off and Panic leave. Velocities, the cursor and the sustain pedal stay.
  void ReleaseAllKeys(int part);
  int CountHeldKeys(int part) const;  // held keys 0-127
  int CountKeys(int part) const;      // held or latched keys 0-127

  // The n-th (from 1) held key, or held-or-latched key, in ascending order;
  // on success the part's cursor moves to it.
  bool GetNthHeldKey(int part, int n, int& key, int& velocity);
  bool GetNthKey(int part, int n, int& key, int& velocity);
  // The next held (or held-or-latched) key after the cursor, wrapping from
  // 127 to 0; on success the cursor moves to it.
  bool GetNextHeldKey(int part, int& key, int& velocity);
  bool GetNextKey(int part, int& key, int& velocity);

  // True when the part's key low is not below its key high (no split), or
  // when key low < key <= key high: the key-low key itself lies outside.
  bool IsInSplitRange(int part, int key) const;

  void SetSustain(int part, bool down);
  bool GetSustain(int part) const;

  // The last key that went down on the part (step recording): false when no
  // new key came since the last call.
  bool TakeRecordedKey(int part, int& key, int& velocity);

  static const char* GetNoteName(int key);
  static const char* GetChordName(int type);
  // The k-th interval of a chord type; false when the type is not 0-65 or k
  // is not below the chord's note count.
  static bool GetChordInterval(int type, int k, int& interval);

 private:
  static bool IsPart(int part) { return part >= 0 && part < kEngineParts; }
  bool PartTakesKey(int part, int channel, int key) const;
  bool FindNth(int part, int n, bool withLatched, int& key, int& velocity);
  bool FindNext(int part, bool withLatched, int& key, int& velocity);
  int Count(int part, bool withLatched) const;

  CEngine* Engine;  // not owned: its part mixer records give channel and split
  int32_t State[kEngineParts][kKeyStates];
  int32_t Velocity[kEngineParts][kKeyStates];
  int32_t Cursor[kEngineParts];
  uint8_t Sustain[kEngineParts];
  uint8_t NewKey[kEngineParts];
  int32_t LastKey[kEngineParts];
  int32_t LastVelocity[kEngineParts];
};
