/*
 * Keeps a state for every key of every part and answers searches over those states. KeyDown and
 * KeyUp take a MIDI channel and walk all parts; PartTakesKey reads the channel and split from the
 * engine's mixer records at that moment, so one key can land in several parts. A press makes a key
 * held, a release makes it latched, and latched keys go up when a new chord starts or a caller
 * clears them. The counting and searching methods share two scans, FindNth and FindNext, which
 * also share one cursor per part. The chord and note lookups use constant tables and no key state.
 */
#include "midi/keyboard.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "platform/shared_word.h"

// Indexed by key, twelve names a row: key 60 opens the sixth row as C3. The last row ends after
// eight names because 127 is 10 * 12 + 7.
const char* const gNoteNames[kPlayableKeys] = {
    "C-2", "C#-2", "D-2", "D#-2", "E-2", "F-2", "F#-2", "G-2", "G#-2", "A-2", "A#-2", "B-2",
    "C-1", "C#-1", "D-1", "D#-1", "E-1", "F-1", "F#-1", "G-1", "G#-1", "A-1", "A#-1", "B-1",
    "C0", "C#0", "D0", "D#0", "E0", "F0", "F#0", "G0", "G#0", "A0", "A#0", "B0",
    "C1", "C#1", "D1", "D#1", "E1", "F1", "F#1", "G1", "G#1", "A1", "A#1", "B1",
    "C2", "C#2", "D2", "D#2", "E2", "F2", "F#2", "G2", "G#2", "A2", "A#2", "B2",
    "C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3", "G#3", "A3", "A#3", "B3",
    "C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4",
    "C5", "C#5", "D5", "D#5", "E5", "F5", "F#5", "G5", "G#5", "A5", "A#5", "B5",
    "C6", "C#6", "D6", "D#6", "E6", "F6", "F#6", "G6", "G#6", "A6", "A#6", "B6",
    "C7", "C#7", "D7", "D#7", "E7", "F7", "F#7", "G7", "G#7", "A7", "A#7", "B7",
    "C8", "C#8", "D8", "D#8", "E8", "F8", "F#8", "G8",
};

// Each line is one chord word: root position, then the 1st, 2nd (and 3rd)
// inversion.
const char* const gChordNames[kChordTypes] = {
    "",
    "\r\nMajor", "'\r\nMajor", "''\r\nMajor",
    "\r\nminor", "'\r\nminor", "''\r\nminor",
    "\r\nsus4", "'\r\nsus4", "''\r\nsus4",
    "\r\nb5", "'\r\nb5", "''\r\nb5",
    "\r\nminb5", "'\r\nminb5", "''\r\nminb5",
    "\r\n#5", "'\r\n#5", "''\r\n#5",
    "\r\nadd2", "'\r\nadd2", "''\r\nadd2",
    "\r\n6", "'\r\n6", "''\r\n6", "'''\r\n6",
    "\r\nmin6", "'\r\nmin6", "''\r\nmin6", "'''\r\nmin6",
    "\r\n07", "'\r\n07", "''\r\n07", "'''\r\n07",
    "\r\n7", "'\r\n7", "''\r\n7", "'''\r\n7",
    "\r\nmin7", "'\r\nmin7", "''\r\nmin7", "'''\r\nmin7",
    "\r\n7sus4", "'\r\n7sus4", "''\r\n7sus4", "'''\r\n7sus4",
    "\r\n7b5", "'\r\n7b5", "''\r\n7b5", "'''\r\n7b5",
    "\r\n7#5", "'\r\n7#5", "''\r\n7#5", "'''\r\n7#5",
    "\r\nm7b5", "'\r\nm7b5", "''\r\nm7b5", "'''\r\nm7b5",
    "\r\nMaj7", "'\r\nMaj7", "''\r\nMaj7", "'''\r\nMaj7",
    "\r\nmMaj7", "'\r\nmMaj7", "''\r\nmMaj7", "'''\r\nmMaj7",
};

// Runs in the same order as gChordNames, since one type number indexes both. Three-note chords
// invert upwards: 0 4 7 becomes 4 7 12, then 7 12 16. Four-note chords do so only for the first
// inversion; the second and third drop notes an octave, so 0 4 7 10 becomes -5 -2 0 4 and then -2
// 0 4 7. The fourth number of a three-note chord is only padding.
const ChordIntervals gChordIntervals[kChordTypes] = {
    {1, {0, 0, 0, 0}},
    {3, {0, 4, 7, 0}}, {3, {4, 7, 12, 0}}, {3, {7, 12, 16, 0}},  // Major
    {3, {0, 3, 7, 0}}, {3, {3, 7, 12, 0}}, {3, {7, 12, 15, 0}},  // minor
    {3, {0, 5, 7, 0}}, {3, {5, 7, 12, 0}}, {3, {7, 12, 17, 0}},  // sus4
    {3, {0, 4, 6, 0}}, {3, {4, 6, 12, 0}}, {3, {6, 12, 16, 0}},  // b5
    {3, {0, 3, 6, 0}}, {3, {3, 6, 12, 0}}, {3, {6, 12, 15, 0}},  // minb5
    {3, {0, 4, 8, 0}}, {3, {4, 8, 12, 0}}, {3, {8, 12, 16, 0}},  // #5
    {3, {0, 2, 7, 0}}, {3, {2, 7, 12, 0}}, {3, {7, 12, 14, 0}},  // add2
    {4, {0, 4, 7, 9}}, {4, {4, 7, 9, 12}}, {4, {-5, -3, 0, 4}}, {4, {-3, 0, 4, 7}},  // 6
    {4, {0, 3, 7, 9}}, {4, {3, 7, 9, 12}}, {4, {-5, -3, 0, 3}}, {4, {-3, 0, 3, 7}},  // min6
    {4, {0, 3, 6, 9}}, {4, {3, 6, 9, 12}}, {4, {-6, -3, 0, 3}}, {4, {-3, 0, 3, 6}},  // 07
    {4, {0, 4, 7, 10}}, {4, {4, 7, 10, 12}}, {4, {-5, -2, 0, 4}}, {4, {-2, 0, 4, 7}},  // 7
    {4, {0, 3, 7, 10}}, {4, {3, 7, 10, 12}}, {4, {-5, -2, 0, 3}}, {4, {-2, 0, 3, 7}},  // min7
    {4, {0, 5, 7, 10}}, {4, {5, 7, 10, 12}}, {4, {-5, -2, 0, 5}}, {4, {-2, 0, 5, 7}},  // 7sus4
    {4, {0, 4, 6, 10}}, {4, {4, 6, 10, 12}}, {4, {-6, -2, 0, 4}}, {4, {-2, 0, 4, 6}},  // 7b5
    {4, {0, 4, 8, 10}}, {4, {4, 8, 10, 12}}, {4, {-4, -2, 0, 4}}, {4, {-2, 0, 4, 8}},  // 7#5
    {4, {0, 3, 6, 10}}, {4, {3, 6, 10, 12}}, {4, {-6, -2, 0, 3}}, {4, {-2, 0, 3, 6}},  // m7b5
    {4, {0, 4, 7, 11}}, {4, {4, 7, 11, 12}}, {4, {-5, -1, 0, 4}}, {4, {-1, 0, 4, 7}},  // Maj7
    {4, {0, 3, 7, 11}}, {4, {3, 7, 11, 12}}, {4, {-5, -1, 0, 3}}, {4, {-1, 0, 3, 7}},  // mMaj7
};

CKeyboard::CKeyboard(CEngine* engine) : Engine(engine) { Reset(); }

// Zero bytes are enough because kKeyUp is 0. With the cursor at 0, the first FindNext begins at
// key 1 and looks at key 0 last.
void CKeyboard::Reset() {
  std::memset(State, 0, sizeof(State));
  std::memset(Velocity, 0, sizeof(Velocity));
  std::memset(Cursor, 0, sizeof(Cursor));
  std::memset(Sustain, 0, sizeof(Sustain));
  std::memset(NewKey, 0, sizeof(NewKey));
  std::memset(LastKey, 0, sizeof(LastKey));
  std::memset(LastVelocity, 0, sizeof(LastVelocity));
}

bool CKeyboard::IsInSplitRange(int part, int key) const {
  if (!IsPart(part)) return false;
  const EngineWord* mixer = Engine->Data.PartMixerRecord[part];
  int low = mixer[PartMixer::kKeyLow].i;
  int high = mixer[PartMixer::kKeyHigh].i;
  // Equal limits also mean no split, so 60 and 60 take every key. With low 48 and high 60 the part
  // takes 49 to 60.
  if (low >= high) return true;
  return low < key && key <= high;
}

// The part must be valid already: the record is indexed before IsInSplitRange makes its check.
bool CKeyboard::PartTakesKey(int part, int channel, int key) const {
  return Engine->Data.PartMixerRecord[part][PartMixer::kMidiChannel].i == channel && IsInSplitRange(part, key);
}

// A velocity of 0 is stored like any other, so the caller must send such note-ons to KeyUp.
void CKeyboard::KeyDown(int channel, int key, int velocity) {
  if (key < 0 || key >= kKeyStates) return;
  for (int p = 0; p < kEngineParts; ++p) {
    if (!PartTakesKey(p, channel, key)) continue;
    // A new key on a part with nothing held forgets what the last chord latched.
    if (CountHeldKeys(p) == 0) ClearLatchedKeys(p);
    // The held count above is taken before this store; afterwards the new key would count itself
    // and the old chord would never clear. With 60, 64 and 67 all latched, pressing 62 leaves only
    // 62. With 60 still held, 64 and 67 stay latched beside it.
    StoreShared(State[p][key], kKeyHeld);
    Velocity[p][key] = velocity;
    // Lamp keys from 128 up must not replace the key waiting for step recording.
    if (key < kPlayableKeys) {
      NewKey[p] = 1;
      LastKey[p] = key;
      LastVelocity[p] = velocity;
    }
  }
}

// A release always latches, whatever mode the part is in; readers choose by asking for held keys
// only or for held and latched ones. The velocity stays, so a latched key can still be returned
// with it.
void CKeyboard::KeyUp(int channel, int key) {
  if (key < 0 || key >= kKeyStates) return;
  for (int p = 0; p < kEngineParts; ++p)
    if (PartTakesKey(p, channel, key)) StoreShared(State[p][key], kKeyLatched);
}

bool CKeyboard::IsKeyHeld(int part, int key) const {
  return IsPart(part) && key >= 0 && key < kKeyStates && LoadShared(State[part][key]) == kKeyHeld;
}

// This is the velocity of the last press and outlives the release, so a value above 0 does not
// mean that the key is down.
int CKeyboard::GetKeyVelocity(int part, int key) const {
  if (!IsPart(part) || key < 0 || key >= kKeyStates) return 0;
  return Velocity[part][key];
}

bool CKeyboard::IsKeyDown(int part, int key) const {
  // The limit of 128 keeps key + 128 inside the 256 states.
  if (!IsPart(part) || key < 0 || key >= kPlayableKeys) return false;
  // The editor's keyboard picture reads the keys while MIDI moves them.
  return LoadShared(State[part][key]) == kKeyHeld || LoadShared(State[part][key + kPlayableKeys]) == kKeyHeld;
}

// Only keys 0-127 are cleared. A released lamp key stays latched, which IsKeyDown does not count
// as down.
void CKeyboard::ClearLatchedKeys(int part) {
  if (!IsPart(part)) return;
  for (int k = 0; k < kPlayableKeys; ++k)
    if (State[part][k] == kKeyLatched) StoreShared(State[part][k], kKeyUp);
}

void CKeyboard::ReleaseAllKeys(int part) {
  if (!IsPart(part)) return;
  for (int32_t& state : State[part]) StoreShared(state, kKeyUp);
}

int CKeyboard::Count(int part, bool withLatched) const {
  if (!IsPart(part)) return 0;
  int n = 0;
  for (int k = 0; k < kPlayableKeys; ++k) {
    int32_t s = State[part][k];
    if (s == kKeyHeld || (withLatched && s == kKeyLatched)) ++n;
  }
  return n;
}

int CKeyboard::CountHeldKeys(int part) const { return Count(part, false); }
int CKeyboard::CountKeys(int part) const { return Count(part, true); }

// Counts matches upwards from key 0. With 60 and 64 held and 67 latched, n = 3 gives 67 when
// latched keys count and false when they do not. On false, the outputs and the cursor are
// unchanged.
bool CKeyboard::FindNth(int part, int n, bool withLatched, int& key, int& velocity) {
  if (!IsPart(part) || n < 1) return false;
  int found = 0;
  for (int k = 0; k < kPlayableKeys; ++k) {
    int32_t s = State[part][k];
    if (s != kKeyHeld && !(withLatched && s == kKeyLatched)) continue;
    if (++found < n) continue;
    key = k;
    velocity = Velocity[part][k];
    Cursor[part] = k;
    return true;
  }
  return false;
}

// Starts one key above the cursor and makes 128 steps, so the cursor's own key comes last and a
// single held key is found again on each call. With 60, 64 and 67 held and the cursor on 64, the
// calls give 67, 60, 64.
bool CKeyboard::FindNext(int part, bool withLatched, int& key, int& velocity) {
  if (!IsPart(part)) return false;
  // The cursor is only ever set to a key 0-127 (or 0), so the scan stays in range.
  for (int i = 0; i < kPlayableKeys; ++i) {
    int k = (Cursor[part] + 1 + i) % kPlayableKeys;
    int32_t s = State[part][k];
    if (s != kKeyHeld && !(withLatched && s == kKeyLatched)) continue;
    key = k;
    velocity = Velocity[part][k];
    Cursor[part] = k;
    return true;
  }
  return false;
}

bool CKeyboard::GetNthHeldKey(int part, int n, int& key, int& velocity) { return FindNth(part, n, false, key, velocity); }
bool CKeyboard::GetNthKey(int part, int n, int& key, int& velocity) { return FindNth(part, n, true, key, velocity); }
bool CKeyboard::GetNextHeldKey(int part, int& key, int& velocity) { return FindNext(part, false, key, velocity); }
bool CKeyboard::GetNextKey(int part, int& key, int& velocity) { return FindNext(part, true, key, velocity); }

// Only the flag changes here; the pedal alters no key state.
void CKeyboard::SetSustain(int part, bool down) {
  if (IsPart(part)) Sustain[part] = down ? 1 : 0;
}

bool CKeyboard::GetSustain(int part) const { return IsPart(part) && Sustain[part] != 0; }

// There is one slot per part, not a queue: of two keys pressed between calls, only the later is
// returned. Clearing the flag makes each press count once.
bool CKeyboard::TakeRecordedKey(int part, int& key, int& velocity) {
  if (!IsPart(part) || NewKey[part] == 0) return false;
  NewKey[part] = 0;
  key = LastKey[part];
  velocity = LastVelocity[part];
  return true;
}

const char* CKeyboard::GetNoteName(int key) {
  if (key < 0 || key >= kPlayableKeys) return "error";
  return gNoteNames[key];
}

const char* CKeyboard::GetChordName(int type) {
  if (type < 0 || type >= kChordTypes) return "error";
  return gChordNames[type];
}

// A caller can raise k from 0 until this returns false: type 1 gives 0, 4 and 7, then false at k =
// 3. The output is written only on success.
bool CKeyboard::GetChordInterval(int type, int k, int& interval) {
  if (type < 0 || type >= kChordTypes) return false;
  const ChordIntervals& chord = gChordIntervals[type];
  if (k < 0 || k >= chord.NoteCount) return false;
  interval = chord.Interval[k];
  return true;
}
