// The sequencer's pattern store, its editing operations, texts and project
// section. Playback is in sequencer_playback.cpp.
#include "sequencer/sequencer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "midi/instrument_host.h"
#include "midi/keyboard.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "platform/random.h"

namespace {

// Field order is note, chord, velocity, control, length code, gate, skip, rest, arpeggio key. A
// cleared step differs from a fresh one (FreshStep) in its control value and arpeggio key, so
// EncodeState stores a cleared pattern in full.
constexpr SequencerStep kClearedStep = {48, 0, 100, 100, 4, 50, 0, 0, 0};
constexpr int kDefaultEndStep = 15;
constexpr int kMaxChord = kChordTypes - 1;
constexpr int kMaxArpeggioKey = 9;
constexpr int kMaxGate = 255;  // stored as one byte

// Sample rates and tempos a project may hold: anything else is damage.
constexpr uint32_t kMinProjectRate = 8000;
constexpr uint32_t kMaxProjectRate = 768000;
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 999.0;
constexpr double kMaxShuffle = 100.0;

// Switch fields travel as values of 0-127 and the upper half means on. GetField answers with 127
// or 0, which reads back as the same state.
bool IsOn(int value) { return value >= 64; }

// A number stored as NUL-padded text of 8 bytes; false when the text is not
// a finite number within [lo, hi].
bool ParseNumberText(const uint8_t* bytes, double lo, double hi, double& out) {
  // The stored text may fill all 8 bytes without a NUL, so a ninth byte ends it for strtod.
  char text[9];
  std::memcpy(text, bytes, 8);
  text[8] = '\0';
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The finite check is needed besides the range check, because NaN passes both comparisons.
  if (end == text || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The buffer starts as zeros, which gives the NUL padding. 120 is stored as "120.000" and one NUL;
// the largest tempo a reader accepts, "999.000", fits as well.
void WriteNumberText(uint8_t* bytes, double value) {
  char text[9] = {};
  std::snprintf(text, sizeof(text), "%.3f", value);
  std::memcpy(bytes, text, 8);
}

// Numbers in the project section have their high byte first: 44100 is 00 00 AC 44. The instance
// state further down stores its numbers low byte first, so the two sets of helpers must not be
// mixed.
uint32_t ReadU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// (value - d) remainder m with the dividend's sign, made positive.
int Wrap(int value, int m) {
  // The remainder takes the sign of the dividend: -3 % 96 is -3, which becomes 93.
  int r = value % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// The factory set overwrites the steps and ranges of all patterns, so it has to come after the
// defaults.
CSequencer::CSequencer(IInstrumentHost* host) : Host(host) {
  FillDefaults();
  BuildFactoryPatterns();
  UpdateTicksPerBlock();
  SamplesPerTick = static_cast<float>(SampleRate()) * 60.0f / (Tempo * kTicksPerQuarter);
}

void CSequencer::FillDefaults() {
  for (int p = 0; p < kSequencerPatterns; ++p) {
    Patterns[p] = {0, kDefaultEndStep, 0};
    for (int s = 0; s < kPatternSteps; ++s) {
      // The same values as FreshStep, with arpeggio keys running 0, 1, 2, 0 and so on.
      SequencerStep step = {48, 0, 100, 0, 4, 50, 0, 0, s % 3};
      WriteStep(StepIndex(p, s), step);
    }
  }
  for (int t = 0; t < kSequencerTracks; ++t) {
    TrackModes[t] = kTrackNone;
    TrackOn[t] = 1;
    TrackShown[t] = 1;
  }
  // The clipboard starts out cleared, so a paste before any copy clears the pattern.
  for (auto& step : ClipSteps) step = kClearedStep;
  ClipStart = 0;
  ClipEnd = kDefaultEndStep;
  ResetTracks();
}

// Steps are kept as one array per field, all with the same index. Nothing is checked here: callers
// pass an index from StepIndex and values already in range.
void CSequencer::WriteStep(int index, const SequencerStep& step) {
  StepNote[index] = step.Note;
  StepChord[index] = step.Chord;
  StepVelocity[index] = step.Velocity;
  StepControl[index] = step.Control;
  StepLength[index] = step.Length;
  StepGate[index] = step.Gate;
  StepSkip[index] = step.Skip;
  StepRest[index] = step.Rest;
  StepArpeggioKey[index] = step.ArpeggioKey;
}

SequencerStep CSequencer::ReadStep(int index) const {
  return {StepNote[index],   StepChord[index], StepVelocity[index], StepControl[index],    StepLength[index],
          StepGate[index],   StepSkip[index],  StepRest[index],     StepArpeggioKey[index]};
}

// Leaves `out` as it was when the pattern or step does not exist.
bool CSequencer::GetStep(int pattern, int step, SequencerStep& out) const {
  if (pattern < 0 || pattern >= kSequencerPatterns || step < 0 || step >= kPatternSteps) return false;
  out = ReadStep(StepIndex(pattern, step));
  return true;
}

// Clamps to the limits that ReadProjectSection and ParseState test. A value outside them would be
// saved and then make the whole project or state unreadable. The gate may use the full byte, up to
// 255.
void CSequencer::SetStep(int pattern, int step, const SequencerStep& in) {
  if (pattern < 0 || pattern >= kSequencerPatterns || step < 0 || step >= kPatternSteps) return;
  SequencerStep s = in;
  s.Note = Clamp(s.Note, 0, 127);
  s.Chord = Clamp(s.Chord, 0, kMaxChord);
  s.Velocity = Clamp(s.Velocity, 0, 127);
  s.Control = Clamp(s.Control, 0, 127);
  s.Length = Clamp(s.Length, 0, kStepCodes - 1);
  s.Gate = Clamp(s.Gate, 0, kMaxGate);
  s.Skip = s.Skip ? 1 : 0;
  s.Rest = s.Rest ? 1 : 0;
  s.ArpeggioKey = Clamp(s.ArpeggioKey, 0, kMaxArpeggioKey);
  WriteStep(StepIndex(pattern, step), s);
}

SequencerPattern CSequencer::GetPattern(int pattern) const {
  if (pattern < 0 || pattern >= kSequencerPatterns) return {0, kDefaultEndStep, 0};
  return Patterns[pattern];
}

// Both ends are clamped separately and not sorted, so the start may lie behind the end. The shift
// methods sort the two for themselves.
void CSequencer::SetPatternRange(int pattern, int startStep, int endStep) {
  if (pattern < 0 || pattern >= kSequencerPatterns) return;
  Patterns[pattern].StartStep = Clamp(startStep, 0, kPatternSteps - 1);
  Patterns[pattern].EndStep = Clamp(endStep, 0, kPatternSteps - 1);
}

// Four banks of 8 groups of 16 patterns make up the 512. ParseState refuses a selection outside
// these same limits.
void CSequencer::SetEditSelection(int bank, int group, int index) {
  EditBank = Clamp(bank, 0, 3);
  EditGroup = Clamp(group, 0, 7);
  EditIndex = Clamp(index, 0, 15);
}

void CSequencer::SetEditTranspose(int semitones) { EditTranspose = Clamp(semitones, -128, 127); }

int CSequencer::GetTrackMode(int track) const { return IsTrack(track) ? TrackModes[track] : kTrackNone; }

bool CSequencer::IsTrackOn(int track) const { return IsTrack(track) && TrackOn[track] != 0; }

// Track fields and the stored setting need no step and return from the first switch, whatever
// `step` holds. The other fields go to the edited pattern, and a step outside it changes nothing.
void CSequencer::SetField(int track, int field, int step, int value) {
  switch (field) {
    case kFieldTrackMode:
      if (IsTrack(track)) TrackModes[track] = Clamp(value, 0, kTrackModes - 1);
      return;
    case kFieldTrackFlags:
      // One value sets both flags. They can still differ after a project or state is loaded, as
      // both formats store them separately.
      if (IsTrack(track)) TrackOn[track] = TrackShown[track] = IsOn(value) ? 1 : 0;
      return;
    case kFieldStoredSetting:
      StoredSetting = Clamp(value, -1, 127);  // stored as one signed byte
      return;
    default:
      break;
  }
  if (step < 0 || step >= kPatternSteps) return;
  const int i = StepIndex(GetEditedPattern(), step);
  switch (field) {
    case kFieldNote:
      StepNote[i] = Clamp(value, 0, 127);
      // Leaves the new note's name in Text, the buffer that FormatShuffle and FormatPosition also
      // write.
      FormatStepNote(Text, track, StepNote[i], StepChord[i]);
      break;
    case kFieldVelocity:
      StepVelocity[i] = Clamp(value, 0, 127);
      break;
    case kFieldControl:
      StepControl[i] = Clamp(value, 0, 127);
      break;
    case kFieldArpeggioKey:
      StepArpeggioKey[i] = Clamp(value, 0, kMaxArpeggioKey);
      break;
    case kFieldLength:
      StepLength[i] = Clamp(value, 0, kStepCodes - 1);
      break;
    case kFieldChord:
      StepChord[i] = Clamp(value, 0, kMaxChord);
      break;
    case kFieldGate:
      StepGate[i] = Clamp(value, 0, kMaxGate);
      break;
    case kFieldRest:
      StepRest[i] = IsOn(value) ? 1 : 0;
      break;
    case kFieldSkip:
      StepSkip[i] = IsOn(value) ? 1 : 0;
      break;
    default:
      break;
  }
}

// The counterpart of SetField with the same split in two switches. A step out of range reads as 0,
// as does an unknown field.
int CSequencer::GetField(int track, int field, int step) const {
  switch (field) {
    case kFieldTrackMode:
      return GetTrackMode(track);
    case kFieldTrackFlags:
      // Answers from the shown flag, not from the on flag.
      return IsTrack(track) && TrackShown[track] ? 127 : 0;
    case kFieldStoredSetting:
      return StoredSetting;
    default:
      break;
  }
  if (step < 0 || step >= kPatternSteps) return 0;
  const int i = StepIndex(GetEditedPattern(), step);
  switch (field) {
    case kFieldNote:
      return StepNote[i];
    case kFieldVelocity:
      return StepVelocity[i];
    case kFieldControl:
      return StepControl[i];
    case kFieldArpeggioKey:
      return StepArpeggioKey[i];
    case kFieldLength:
      return StepLength[i];
    case kFieldChord:
      return StepChord[i];
    case kFieldGate:
      return StepGate[i];
    case kFieldRest:
      return StepRest[i] ? 127 : 0;
    case kFieldSkip:
      return StepSkip[i] ? 127 : 0;
    default:
      return 0;
  }
}

int CSequencer::GetStartStep() const { return Patterns[GetEditedPattern()].StartStep; }
int CSequencer::GetEndStep() const { return Patterns[GetEditedPattern()].EndStep; }
void CSequencer::SetStartStep(int value) {
  Patterns[GetEditedPattern()].StartStep = Clamp(value, 0, kPatternSteps - 1);
}
void CSequencer::SetEndStep(int value) { Patterns[GetEditedPattern()].EndStep = Clamp(value, 0, kPatternSteps - 1); }

// Every command works on the edited pattern. The random ones differ just in the mask of fields
// they pass on.
void CSequencer::EditPattern(int command) {
  switch (command) {
    case kEditCopy: CopyPattern(); break;
    case kEditPaste: PastePattern(); break;
    case kEditClear: ClearPattern(); break;
    case kEditShiftLeft: ShiftPatternLeft(); break;
    case kEditShiftRight: ShiftPatternRight(); break;
    case kEditRandomSteps: RandomizePattern(kRandomNote); break;
    case kEditRandomStepsControls: RandomizePattern(kRandomNote | kRandomVelocity | kRandomControl); break;
    case kEditRandomRhythm: RandomizePattern(kRandomLength); break;
    case kEditRandomMute: RandomizePattern(kRandomRest); break;
    case kEditRandomGate: RandomizePattern(kRandomGate); break;
    case kEditRandomArpeggioKeys: RandomizePattern(kRandomArpeggioKey); break;
    // 255 sets the low eight bits, and RandomizePattern tests eight flags. No command here
    // randomizes the skips alone.
    case kEditRandomAll: RandomizePattern(255); break;
    default: return;
  }
  // The step editors read every value again when they draw; the editor
  // object's redraw request is made by the caller on the user-interface side.
}

// Takes all steps, also those outside the start and end step, together with the range. The
// clipboard is not part of the project section or the instance state.
void CSequencer::CopyPattern() {
  const int p = GetEditedPattern();
  for (int s = 0; s < kPatternSteps; ++s) ClipSteps[s] = ReadStep(StepIndex(p, s));
  ClipStart = Patterns[p].StartStep;
  ClipEnd = Patterns[p].EndStep;
}

void CSequencer::PastePattern() {
  const int p = GetEditedPattern();
  for (int s = 0; s < kPatternSteps; ++s) WriteStep(StepIndex(p, s), ClipSteps[s]);
  Patterns[p].StartStep = ClipStart;
  Patterns[p].EndStep = ClipEnd;
}

// Does not check the pattern number; the caller must pass one from 0 to 511.
void CSequencer::ClearPatternAt(int p) {
  for (int s = 0; s < kPatternSteps; ++s) WriteStep(StepIndex(p, s), kClearedStep);
  Patterns[p].StartStep = 0;
  Patterns[p].EndStep = kDefaultEndStep;
}

void CSequencer::ClearPattern() { ClearPatternAt(GetEditedPattern()); }

// Rotates the steps between start and end; those outside stay put. Steps A B C D become B C D A.
// The first step is saved beforehand because the loop overwrites it, and a range of one step stays
// as it is.
void CSequencer::ShiftPatternLeft() {
  const int p = GetEditedPattern();
  const int lo = std::min(Patterns[p].StartStep, Patterns[p].EndStep);
  const int hi = std::max(Patterns[p].StartStep, Patterns[p].EndStep);
  const SequencerStep first = ReadStep(StepIndex(p, lo));
  for (int s = lo; s < hi; ++s) WriteStep(StepIndex(p, s), ReadStep(StepIndex(p, s + 1)));
  WriteStep(StepIndex(p, hi), first);
}

void CSequencer::ShiftPatternRight() {
  const int p = GetEditedPattern();
  const int lo = std::min(Patterns[p].StartStep, Patterns[p].EndStep);
  const int hi = std::max(Patterns[p].StartStep, Patterns[p].EndStep);
  const SequencerStep last = ReadStep(StepIndex(p, hi));
  // Runs downwards so that each step is read before it is overwritten; upwards, the lowest step
  // would be copied over the whole range. A B C D become D A B C.
  for (int s = hi; s > lo; --s) WriteStep(StepIndex(p, s), ReadStep(StepIndex(p, s - 1)));
  WriteStep(StepIndex(p, lo), last);
}

void CSequencer::RandomizePattern(int mask) {
  const int p = GetEditedPattern();
  // Draws from the host's generator when there is a host, else from the sequencer's own.
  CRandom& random = Host != nullptr ? Host->GetRandom() : OwnRandom;
  auto r = [&random] { return random.Next(); };
  for (int s = Patterns[p].StartStep; s <= Patterns[p].EndStep; ++s) {
    const int i = StepIndex(p, s);
    // Moves the note by up to 6 semitones either way: for note 48 a draw of 0 gives 42 and a draw
    // of 32767 gives 54. The result wraps into 0-95, so note 3 moved down by 6 becomes 93.
    if (mask & kRandomNote) StepNote[i] = Wrap(StepNote[i] - TruncToInt(6.0 - 12.0 * r() / 32767.0), 96);
    if (mask & kRandomVelocity)
      StepVelocity[i] = Wrap(StepVelocity[i] - TruncToInt(32.0 - 64.0 * r() / 32767.0), 128);
    if (mask & kRandomControl) StepControl[i] = Wrap(StepControl[i] - TruncToInt(32.0 - 64.0 * r() / 32767.0), 128);
    // Moves the length code by up to 3 and wraps it into 0-14.
    if (mask & kRandomLength) StepLength[i] = Wrap(StepLength[i] - TruncToInt(3.0 - 6.0 * r() / 32767.0), 15);
    // Gives 25, 50, 75 or 100: a remainder of 2 makes 2 * 25 + 25 = 75.
    if (mask & kRandomGate) StepGate[i] = (r() % 4) * 25 + 25;
    if (mask & kRandomSkip) StepSkip[i] = r() > 16383 ? 1 : 0;
    if (mask & kRandomRest) StepRest[i] = r() > 16383 ? 1 : 0;
    if (mask & kRandomArpeggioKey) StepArpeggioKey[i] = r() % 7 + 1;
  }
}

// `buffer` must hold kSequencerTextSize characters. On an arpeggio track the note is shown as a
// signed distance from 48, so 55 reads "k+7" and 48 reads "k+0"; on other tracks it has its note
// name. The chord name follows in both cases.
void CSequencer::FormatStepNote(char* buffer, int track, int note, int chord) const {
  if (!buffer) return;
  const int mode = GetTrackMode(track);
  const char* chordName = CKeyboard::GetChordName(Clamp(chord, 0, kMaxChord));
  if (mode == kTrackArpeggio || mode == kTrackArpeggioHold) {
    std::snprintf(buffer, kSequencerTextSize, "k%+d%s", note - 48, chordName);
  } else {
    std::snprintf(buffer, kSequencerTextSize, "%s%s", CKeyboard::GetNoteName(Clamp(note, 0, 127)), chordName);
  }
}

const char* CSequencer::GetTrackModeName(int mode) {
  switch (mode) {
    case kTrackNone: return "none";
    case kTrackArpeggio: return "arpeggio";
    case kTrackArpeggioHold: return "arpeggio/hold";
    case kTrackPatternSelect:
    case kTrackPatternSelect2: return "pattern sel";
    case kTrackMutePart: return "mute part";
    case kTrackRecord: return "record";
    default: return "undef";
  }
}

// The result points into Text and holds until the next call that writes there, such as
// FormatPosition.
const char* CSequencer::FormatShuffle(float value) {
  std::snprintf(Text, sizeof(Text), "%3.0f %%", static_cast<double>(value));
  return Text;
}

// Bars and quarters count from 1, ticks from 0. With 96 ticks to the quarter and 384 to the bar,
// tick 500 is "0002:02:20".
const char* CSequencer::FormatPosition() {
  const int tick = GetTick();
  std::snprintf(Text, sizeof(Text), "%04d:%02d:%02d", tick / kTicksPerBar + 1,
                (tick % kTicksPerBar) / kTicksPerQuarter + 1, tick % kTicksPerQuarter);
  return Text;
}

bool CSequencer::WriteProjectSection(FILE* file) const {
  if (!file || !SongList) return false;
  auto bytes = std::make_unique<uint8_t[]>(kSequencerSectionSize + kSongSectionSize);
  uint8_t* b = bytes.get();
  std::memset(b, 0, kSequencerSectionSize);
  WriteU32(b, const_cast<CSequencer*>(this)->SampleRate());
  WriteNumberText(b + 4, Tempo);
  WriteNumberText(b + 12, Shuffle);
  b[20] = Loop ? 1 : 0;
  // -1 is stored as the byte 255; the reader's cast through int8_t makes it -1 again.
  b[21] = static_cast<uint8_t>(static_cast<int8_t>(StoredSetting));
  uint8_t* track = b + kSequencerHeaderSize;
  for (int t = 0; t < kSequencerTracks; ++t, track += kSequencerTrackRecord) {
    track[0] = TrackOn[t];
    track[1] = TrackShown[t];
    track[2] = static_cast<uint8_t>(TrackModes[t]);
  }
  uint8_t* pattern = b + kSequencerHeaderSize + kSequencerTracks * kSequencerTrackRecord;
  for (int p = 0; p < kSequencerPatterns; ++p, pattern += kSequencerPatternRecord) {
    // The end step comes before the start step here, while the instance state has them the other
    // way round.
    pattern[0] = static_cast<uint8_t>(Patterns[p].EndStep);
    pattern[1] = static_cast<uint8_t>(Patterns[p].StartStep);
    uint8_t* step = pattern + 4;
    for (int s = 0; s < kPatternSteps; ++s, step += kSequencerStepRecord) {
      const SequencerStep v = ReadStep(StepIndex(p, s));
      const int fields[9] = {v.Note, v.Chord, v.Velocity, v.Control, v.Length, v.Gate, v.Skip, v.Rest, v.ArpeggioKey};
      // The nine values take the first bytes of the step's record. Any bytes left in it stay 0
      // from the memset, as do the unused header and track bytes.
      for (int f = 0; f < 9; ++f) step[f] = static_cast<uint8_t>(fields[f]);
    }
  }
  SongList->EncodeSection(b + kSequencerSectionSize);
  const size_t size = kSequencerSectionSize + kSongSectionSize;
  return std::fwrite(b, 1, size, file) == size;
}

// Reads everything into memory, checks it in a first pass and applies it in a second, so a refusal
// leaves the sequencer as it was. The file position has moved on even then.
bool CSequencer::ReadProjectSection(FILE* file) {
  if (!file || !SongList) return false;
  const size_t size = kSequencerSectionSize + kSongSectionSize;
  auto bytes = std::make_unique<uint8_t[]>(size);
  const uint8_t* b = bytes.get();
  if (std::fread(bytes.get(), 1, size, file) != size) return false;

  // Check everything before anything changes.
  const uint32_t rate = ReadU32(b);
  double tempo = 0.0, shuffle = 0.0;
  if (rate < kMinProjectRate || rate > kMaxProjectRate) return false;
  if (!ParseNumberText(b + 4, kMinTempo, kMaxTempo, tempo)) return false;
  if (!ParseNumberText(b + 12, 0.0, kMaxShuffle, shuffle)) return false;
  const uint8_t* track = b + kSequencerHeaderSize;
  for (int t = 0; t < kSequencerTracks; ++t, track += kSequencerTrackRecord) {
    if (track[2] >= kTrackModes) return false;
  }
  const uint8_t* patterns = b + kSequencerHeaderSize + kSequencerTracks * kSequencerTrackRecord;
  const uint8_t* pattern = patterns;
  for (int p = 0; p < kSequencerPatterns; ++p, pattern += kSequencerPatternRecord) {
    if (pattern[0] >= kPatternSteps || pattern[1] >= kPatternSteps) return false;
    const uint8_t* step = pattern + 4;
    for (int s = 0; s < kPatternSteps; ++s, step += kSequencerStepRecord) {
      // The gate, byte 5, needs no check because every byte value is allowed. Bytes 6 and 7 are
      // switches: whatever is not 0 counts as on and is stored as 1 below.
      if (step[0] > 127 || step[1] > kMaxChord || step[2] > 127 || step[3] > 127 || step[4] >= kStepCodes ||
          step[8] > kMaxArpeggioKey)
        return false;
    }
  }
  // The last check. The song list has to pass before the first field is changed, as nothing below
  // can be undone.
  if (!CSongList::IsValidSection(b + kSequencerSectionSize)) return false;

  // The stored rate is the one the project was saved at; the host's rate
  // rules, so it is checked but not applied (tempos are in beats).
  Tempo = static_cast<float>(tempo);
  Shuffle = static_cast<float>(shuffle);
  Loop = b[20] != 0;
  StoredSetting = static_cast<int8_t>(b[21]);
  track = b + kSequencerHeaderSize;
  for (int t = 0; t < kSequencerTracks; ++t, track += kSequencerTrackRecord) {
    TrackOn[t] = track[0] != 0 ? 1 : 0;
    TrackShown[t] = track[1] != 0 ? 1 : 0;
    TrackModes[t] = track[2];
  }
  pattern = patterns;
  for (int p = 0; p < kSequencerPatterns; ++p, pattern += kSequencerPatternRecord) {
    Patterns[p].EndStep = pattern[0];
    Patterns[p].StartStep = pattern[1];
    const uint8_t* step = pattern + 4;
    for (int s = 0; s < kPatternSteps; ++s, step += kSequencerStepRecord) {
      WriteStep(StepIndex(p, s), {step[0], step[1], step[2], step[3], step[4], step[5], static_cast<uint8_t>(step[6] != 0),
                                  static_cast<uint8_t>(step[7] != 0), step[8]});
    }
  }
  SongList->ApplySection(b + kSequencerSectionSize);
  // Comes after the new Tempo is in place, since the values derived from it are still those of the
  // old one.
  UpdateTempo();
  return true;
}

// ---- Instance state ----
namespace {

// Tempo, shuffle, loop, stored setting and four edit values make 29 bytes, then come 3 bytes per
// track and the pattern count. ParseState steps over the same 29, so a new field must be added to
// both and to EncodeState.
constexpr size_t kStateHeaderBytes = 4 + 4 + 1 + 4 + 4 * 4 + kSequencerTracks * 3 + 4;
// The pattern number in two bytes, start step, end step, then nine bytes for each step.
constexpr size_t kStatePatternBytes = 2 + 1 + 1 + kPatternSteps * 9;

// The step that a pattern left out of the state is made of. EncodeState compares with it and
// ParseState fills in from it, so changing a value here changes what existing states decode to.
SequencerStep FreshStep(int s) { return {48, 0, 100, 0, 4, 50, 0, 0, s % 3}; }

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutFloatLE(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  // Copies the bits with memcpy, because reading a float through an integer pointer is undefined
  // in C++.
  std::memcpy(&bits, &v, 4);
  PutLE32(out, bits);
}

float GetFloatLE(const uint8_t* p) {
  const uint32_t bits = GetLE32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

// Appends to `out` and leaves what it already holds. Patterns equal to the fresh default are left
// out, which keeps the state small when few are in use. The factory patterns are not fresh, as
// their control values are never 0, so they are stored in full.
void CSequencer::EncodeState(std::vector<uint8_t>& out) const {
  // Within what a reader accepts, so that every state reads back.
  PutFloatLE(out, static_cast<float>(Clamp(static_cast<double>(Tempo), kMinTempo, kMaxTempo)));
  PutFloatLE(out, static_cast<float>(Clamp(static_cast<double>(Shuffle), 0.0, kMaxShuffle)));
  out.push_back(Loop ? 1 : 0);
  PutLE32(out, static_cast<uint32_t>(StoredSetting));
  for (int32_t v : {EditBank, EditGroup, EditIndex, EditTranspose}) PutLE32(out, static_cast<uint32_t>(v));
  for (int t = 0; t < kSequencerTracks; ++t) {
    out.push_back(TrackOn[t]);
    out.push_back(TrackShown[t]);
    out.push_back(static_cast<uint8_t>(TrackModes[t]));
  }
  // Remembers an index and not a pointer, as the vector may move its bytes while it grows. The
  // real count replaces these four zeros after the loop.
  const size_t countAt = out.size();
  PutLE32(out, 0);
  uint32_t count = 0;
  for (int p = 0; p < kSequencerPatterns; ++p) {
    bool fresh = Patterns[p].StartStep == 0 && Patterns[p].EndStep == kDefaultEndStep;
    for (int s = 0; s < kPatternSteps && fresh; ++s) fresh = ReadStep(StepIndex(p, s)) == FreshStep(s);
    if (fresh) continue;
    ++count;
    // Low byte first: pattern 300 is stored as 44 and 1, since 1 * 256 + 44 = 300.
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 8));
    out.push_back(static_cast<uint8_t>(Patterns[p].StartStep));
    out.push_back(static_cast<uint8_t>(Patterns[p].EndStep));
    for (int s = 0; s < kPatternSteps; ++s) {
      const SequencerStep v = ReadStep(StepIndex(p, s));
      for (int f : {v.Note, v.Chord, v.Velocity, v.Control, v.Length, v.Gate, int{v.Skip}, int{v.Rest}, v.ArpeggioKey})
        out.push_back(static_cast<uint8_t>(f));
    }
  }
  for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
  const size_t songAt = out.size();
  out.resize(songAt + kSongSectionSize);
  if (SongList) {
    SongList->EncodeSection(out.data() + songAt);
  } else {
    // Without a song list an empty one is encoded, so the section is present and has its full size
    // in every state.
    CSongList empty;
    empty.EncodeSection(out.data() + songAt);
  }
}

// Decodes into `state` and does not touch the sequencer. After a false result `state` may be
// partly filled and must not be passed to ApplyState.
bool CSequencer::ParseState(const uint8_t* data, size_t size, SequencerState& state) {
  // The smallest possible state has no patterns. Checking this first keeps all header reads inside
  // the data.
  if (data == nullptr || size < kStateHeaderBytes + kSongSectionSize) return false;
  const uint8_t* p = data;
  state.Tempo = GetFloatLE(p);
  state.Shuffle = GetFloatLE(p + 4);
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(state.Tempo >= kMinTempo && state.Tempo <= kMaxTempo)) return false;
  if (!(state.Shuffle >= 0.0f && state.Shuffle <= kMaxShuffle)) return false;
  if (p[8] > 1) return false;
  state.Loop = p[8];
  state.StoredSetting = static_cast<int32_t>(GetLE32(p + 9));
  if (state.StoredSetting < -1 || state.StoredSetting > 127) return false;
  state.EditBank = static_cast<int32_t>(GetLE32(p + 13));
  state.EditGroup = static_cast<int32_t>(GetLE32(p + 17));
  state.EditIndex = static_cast<int32_t>(GetLE32(p + 21));
  state.EditTranspose = static_cast<int32_t>(GetLE32(p + 25));
  if (state.EditBank < 0 || state.EditBank > 3 || state.EditGroup < 0 || state.EditGroup > 7 || state.EditIndex < 0 ||
      state.EditIndex > 15 || state.EditTranspose < -128 || state.EditTranspose > 127)
    return false;
  p += 29;
  for (int t = 0; t < kSequencerTracks; ++t, p += 3) {
    // Stricter than the project reader: a flag has to be exactly 0 or 1.
    if (p[0] > 1 || p[1] > 1 || p[2] >= kTrackModes) return false;
    state.TrackOn[t] = p[0];
    state.TrackShown[t] = p[1];
    state.TrackModes[t] = p[2];
  }
  const uint32_t count = GetLE32(p);
  p += 4;
  // The count is limited before it is multiplied, and the size must then match exactly. That keeps
  // the pattern loop inside the data and leaves no bytes over at the end.
  if (count > kSequencerPatterns || size != kStateHeaderBytes + count * kStatePatternBytes + kSongSectionSize)
    return false;
  // Sets every pattern to the fresh default first; the stored ones then replace theirs.
  for (int n = 0; n < kSequencerPatterns; ++n) {
    state.Patterns[n] = {0, kDefaultEndStep, 0};
    for (int s = 0; s < kPatternSteps; ++s) state.Steps[StepIndex(n, s)] = FreshStep(s);
  }
  int previous = -1;
  for (uint32_t i = 0; i < count; ++i, p += kStatePatternBytes) {
    const int n = p[0] | p[1] << 8;
    // Ascending numbers: each pattern once.
    if (n >= kSequencerPatterns || n <= previous) return false;
    previous = n;
    if (p[2] >= kPatternSteps || p[3] >= kPatternSteps) return false;
    state.Patterns[n] = {p[2], p[3], 0};
    const uint8_t* step = p + 4;
    for (int s = 0; s < kPatternSteps; ++s, step += 9) {
      if (step[0] > 127 || step[1] > kMaxChord || step[2] > 127 || step[3] > 127 || step[4] >= kStepCodes ||
          step[6] > 1 || step[7] > 1 || step[8] > kMaxArpeggioKey)
        return false;
      state.Steps[StepIndex(n, s)] = {step[0], step[1], step[2], step[3], step[4], step[5], step[6], step[7], step[8]};
    }
  }
  // After the last pattern `p` stands at the song section, and the exact size check has made sure
  // that all of it is there.
  if (!CSongList::IsValidSection(p)) return false;
  std::memcpy(state.Song, p, kSongSectionSize);
  return true;
}

// Takes the values without checking them, so `state` must come from a ParseState call that
// returned true. StopAll runs before any data is replaced; the track and tempo updates come last
// because they need the new values. The clipboard keeps its contents.
void CSequencer::ApplyState(const SequencerState& state) {
  StopAll();
  Tempo = state.Tempo;
  Shuffle = state.Shuffle;
  Loop = state.Loop != 0;
  StoredSetting = state.StoredSetting;
  EditBank = state.EditBank;
  EditGroup = state.EditGroup;
  EditIndex = state.EditIndex;
  EditTranspose = state.EditTranspose;
  for (int t = 0; t < kSequencerTracks; ++t) {
    TrackOn[t] = state.TrackOn[t];
    TrackShown[t] = state.TrackShown[t];
    TrackModes[t] = state.TrackModes[t];
  }
  for (int n = 0; n < kSequencerPatterns; ++n) {
    Patterns[n] = state.Patterns[n];
    for (int s = 0; s < kPatternSteps; ++s) WriteStep(StepIndex(n, s), state.Steps[StepIndex(n, s)]);
  }
  // Without a song list the decoded songs are dropped.
  if (SongList) SongList->ApplySection(state.Song);
  ResetTracks();
  UpdateTempo();
}
