// The sequencer's transport and playback: the clock of 96 ticks to the
// quarter note advanced once per 32-frame block, the song list's patterns
// per track and bar, and the steps played on the parts or sent to the host.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/instrument_host.h"
#include "midi/keyboard.h"
#include "midi/midi.h"
#include "midi/part_setting.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "sequencer/sequencer.h"

namespace {
// The step note that leaves a source key as it is: PlayStep plays source key + step note - 48, so
// a step note of 50 over a held key 60 gives 62. Without held keys the source is 48 itself and the
// step note is the key.
constexpr int kReferenceKey = 48;
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
}  // namespace

// Here -1 stands for no pattern, no step started, no note-off pending and no tick run. The
// sounding keys are only forgotten; ReleaseTrackNotes is what sends their note-offs.
void CSequencer::ResetTracks() {
  for (int t = 0; t < kSequencerTracks; ++t) {
    CurrentPattern[t] = -1;
    CurrentStep[t] = 0;
    StepStartTick[t] = -1;
    NoteOffTick[t] = -1;
    LastRunTick[t] = -1;
    for (auto& word : SoundingKeys[t]) word = 0;
  }
}

void CSequencer::SetTempo(float bpm) {
  // UpdateTempo divides by Tempo, so zero, negative and non-finite values leave the old tempo in
  // place. The clock rate follows at the next UpdateTicksPerBlock or UpdateTempo.
  if (std::isfinite(bpm) && bpm > 0.0f) Tempo = bpm;
}

void CSequencer::SetShuffle(float percent) {
  if (std::isfinite(percent)) Shuffle = Clamp(percent, 0.0f, 100.0f);
}

uint32_t CSequencer::SampleRate() { return Host ? Host->ReadEngine().GetSampleRate() : kDefaultSampleRate; }

void CSequencer::UpdateTicksPerBlock() {
  const double rate = SampleRate();
  // At 120 BPM and 44100 Hz this is 120 * 32 * 96 / (44100 * 60), about 0.139, so one tick spans
  // about seven Clock calls.
  TicksPerBlock = static_cast<float>(Tempo * kFramesPerBlock * kTicksPerQuarter / (rate * 60.0));
}

void CSequencer::UpdateTempo() {
  const double rate = SampleRate();
  SamplesPerTick = static_cast<float>(rate * 60.0 / (Tempo * kTicksPerQuarter));
  UpdateTicksPerBlock();
  // The MIDI side is given frames per tick, not BPM: about 229.7 at 120 BPM and 44100 Hz.
  if (Host && Host->GetMidi()) Host->GetMidi()->SetTempo(SamplesPerTick);
}

// ---- Transport ----

void CSequencer::Start() {
  // Resuming keeps Position, LastTick and the tracks' step state, so a step begun before the pause
  // is not struck again.
  if (Paused) {
    Paused = false;
    Playing = Running = true;
    return;
  }
  ResetTracks();
  if (SongList) {
    SongList->Rewind();
    Position = static_cast<float>(SongList->GetLoopStart() * kTicksPerBar);
    for (int t = 0; t < kSequencerTracks; ++t) CurrentPattern[t] = SongList->GetCurrentPattern(t);
  } else {
    Position = 0.0f;
  }
  // One before the start tick, so that the first Clock plays the tick the
  // song starts on.
  LastTick = TruncToInt(Position) - 1;
  Relocated = false;
  Playing = Running = true;
}

void CSequencer::Continue() {
  if (Paused) {
    Paused = false;
    Playing = Running = true;
    return;
  }
  Start();
}

void CSequencer::Stop() {
  // The first Stop while playing is a pause that keeps the place. A Stop when already stopped
  // returns to 0 and clears Paused, so the next Start begins afresh at the loop start.
  if (Playing) {
    StopAll();
    Paused = true;
    return;
  }
  StopAll();
  LastTick = 0;
  Position = 0.0f;
  Paused = false;
}

void CSequencer::StopAll() {
  for (int t = 0; t < kSequencerTracks; ++t) {
    ReleaseTrackNotes(t);
    NoteOffTick[t] = -1;
  }
  if (Host) {
    Host->ResetVoiceSmoothing();
  }
  Playing = Running = false;
}

void CSequencer::SetPosition(int position) {
  // Refreshed first because the tolerance below depends on the current tempo and sample rate.
  UpdateTicksPerBlock();
  const float value = std::max(0.0f, static_cast<float>(position) / kHostUnitsPerTick);
  // The host reports its position every block while it plays. A report
  // within a block's advance of our own clock is the same place in time:
  // take it without replaying the current tick.
  if (Playing && std::fabs(value - Position) <= TicksPerBlock + 1.0f) {
    Position = value;
    return;
  }
  Position = value;
  // One before the new tick, so that the next Clock plays it.
  LastTick = TruncToInt(Position) - 1;
  Relocated = true;
}

void CSequencer::StartAt(int position) {
  // Cleared first so that SetPosition relocates. A start close to the old position would otherwise
  // pass as a routine host report, keep LastTick and leave its first tick unplayed.
  Playing = false;
  SetPosition(position);
  ResetTracks();
  Paused = false;
  Playing = Running = true;
}

void CSequencer::SetCycle(int start, int end) {
  // An empty range keeps the previous cycle. A reversed one is stored, and Clock then loops over
  // the song list's bars instead.
  if (start == end) return;
  CycleStart = start;
  CycleEnd = end;
  if (!SongList) return;
  SongList->SetLoopStart(std::max(0, start / kHostUnitsPerBar));
  // The cycle's end is exclusive but the loop end bar is inclusive: a cycle from the start of bar
  // 2 to the start of bar 6 loops bars 2 to 5.
  SongList->SetLoopEnd(std::max(0, end / kHostUnitsPerBar - 1));
}

// ---- Clock ----

void CSequencer::Clock(CArpeggiator* arpeggiator) {
  (void)arpeggiator;
  if (!Playing) return;
  const int p = TruncToInt(Position);
  // Several blocks can fall in one tick, so the tracks run when the tick number changes. A lower
  // number counts only after a relocation or a loop wrap.
  if (p > LastTick || (Relocated && p < LastTick)) {
    Relocated = false;
    LastTick = p;
    for (int t = 0; t < kSequencerTracks; ++t) {
      if (TrackOn[t] && !IsArpeggiatorOn(t)) TickTrack(t, p);
    }
  }
  Position += TicksPerBlock;
  if (Loop) {
    if (CycleStart >= CycleEnd) {
      const int loopStart = SongList ? SongList->GetLoopStart() : 0;
      const int loopEnd = SongList ? SongList->GetLoopEnd() : 0;
      if (Position >= static_cast<float>((loopEnd + 1) * kTicksPerBar)) {
        // Subtracting the loop's length, rather than jumping to its start, keeps the overshoot so
        // that the loop does not drift: with bars 0 to 3, 1536.1 becomes 0.1. Relocated lets the
        // next Clock accept the lower tick.
        Position -= static_cast<float>((loopEnd - loopStart + 1) * kTicksPerBar);
        Relocated = true;
      }
    } else if (static_cast<double>(Position) * kHostUnitsPerTick >= CycleEnd) {
      // The cycle is folded in exact host units here, so it may end inside a bar.
      Position -= static_cast<float>(static_cast<double>(CycleEnd - CycleStart) / kHostUnitsPerTick);
      Relocated = true;
    }
  }
  if (SongList) SongList->SetCurrentBar(TruncToInt(Position / kTicksPerBar));
}

void CSequencer::TickTrack(int t, int s) {
  if (!SongList) return;
  const int b = s / kTicksPerBar;
  const int c = SongList->GetPattern(t, b);
  if (c < 0) return;
  // Neighbouring bars with the same pattern form one run, so a pattern longer than a bar plays on
  // across the bar line. With the pattern in bars 2 to 4, tick 1200 is tick 48 of bar 3 and r is
  // 384 + 48 = 432.
  int e = b;
  while (e > 0 && SongList->GetPattern(t, e - 1) == c) --e;
  const int r = (b - e) * kTicksPerBar + s % kTicksPerBar;
  // Time that went back (a loop, a relocation, a new run of bars) restarts
  // the run at its first step, also when the step that played last started
  // on the run's first tick.
  if (r < LastRunTick[t]) StepStartTick[t] = -1;
  LastRunTick[t] = r;
  const int barTick = s % kTicksPerBar;
  if (FindDueStep(t, c, r)) {
    // FindDueStep has already put the new step's end in NoteOffTick, so this tests the new gate,
    // not the previous note's. A gate of 0 at bar tick 24 ends at 24 and qualifies. A mono part
    // keeps its old note here, which lets PlayStep join the two.
    if (barTick >= NoteOffTick[t] % kTicksPerBar) {
      if (!IsPartMonophonic(t)) ReleaseTrackNotes(t);
      NoteOffTick[t] = -1;
    }
    PlayStep(t, b);
    // A step with a gate of 0 is thus struck and released within the same tick.
    if (NoteOffTick[t] < 0 || barTick >= NoteOffTick[t] % kTicksPerBar) {
      ReleaseTrackNotes(t);
      NoteOffTick[t] = -1;
    }
    return;
  }
  if (NoteOffTick[t] >= 0 && barTick >= NoteOffTick[t] % kTicksPerBar) {
    ReleaseTrackNotes(t);
    NoteOffTick[t] = -1;
  }
}

// Takes at most one step per call: when the step after the current one has been reached at run
// tick r, it becomes the track's current step, its note-off tick is set and the result is true.
bool CSequencer::FindDueStep(int t, int pattern, int r) {
  if (r < StepStartTick[t]) StepStartTick[t] = -1;
  const int first = Patterns[pattern].StartStep;
  const int last = Patterns[pattern].EndStep;
  // An end step below the start step plays backwards: 7 to 4 gives 7, 6, 5, 4, a count of 4, then
  // 7 again.
  const int dir = first <= last ? 1 : -1;
  const int count = std::abs(last - first) + 1;
  auto next = [&](int step) { return step == last ? first : step + dir; };
  auto ticks = [&](int step) {
    const int i = StepIndex(pattern, step);
    return StepSkip[i] ? 0 : StepCodeToTicks(StepLength[i]);
  };
  int cycle = 0;
  for (int k = 0, step = first; k < count; ++k, step = next(step)) cycle += ticks(step);
  // This also keeps the division by cycle below from dividing by zero.
  if (cycle <= 0) return false;  // every step skipped: nothing ever plays

  // Walk from the start step (whole cycles before the current step jumped
  // over) to the first step that takes time and starts after the current
  // one. A skipped step takes no time and is never the candidate.
  const int start = StepStartTick[t];
  int sum = start < 0 ? 0 : (start / cycle) * cycle;
  int step = first;
  // Four steps of 24 ticks make a cycle of 96. With start at 120, sum begins at 96, passes 120 and
  // stops at 144 on the third step. A start of -1 stops at 0 on the first step that takes time.
  // The bound leaves room to cross the cycle's end and any skipped steps after it.
  for (int k = 0; k < 2 * count + 1; ++k, step = next(step)) {
    const int len = ticks(step);
    if (len > 0 && sum > start) break;
    sum += len;
  }
  if (r < sum || start >= sum) return false;
  const int i = StepIndex(pattern, step);
  // The gate is a percentage of the step's length, rounded down: a 24-tick step at 144 with a gate
  // of 50 ends at 156.
  NoteOffTick[t] = sum + StepCodeToTicks(StepLength[i]) * StepGate[i] / 100;
  CurrentStep[t] = step;
  // The exact start is stored, not r, so a step picked up late does not delay the ones after it.
  StepStartTick[t] = sum;
  CurrentPattern[t] = pattern;
  return true;
}

// ---- Notes ----

bool CSequencer::IsPartMonophonic(int part) const {
  if (!Host) return false;
  const CEngineData& data = Host->ReadEngine().Data;
  return ReadPartSetting(data.PartRecord[part][PartId::kUnison]) == 1 ||
         data.PartMixerRecord[part][PartMixer::kVoices].i == 1;
}

bool CSequencer::IsArpeggiatorOn(int part) const {
  if (!Host) return false;
  const CEngineData& data = Host->ReadEngine().Data;
  return ReadPartSetting(data.PartRecord[part][PartId::kArpeggioType]) != 0;
}

int CSequencer::PartVoiceCount(int part) const {
  if (!Host) return 0;
  const CEngineData& data = Host->ReadEngine().Data;
  int n = 0;
  const int voices = Clamp(data.VoiceCount, 0, kEngineVoices);
  for (int v = 0; v < voices; ++v) n += data.VoicePart[v] == part ? 1 : 0;
  return n;
}

int CSequencer::MidiOutputChannel(int part) const {
  if (!Host) return -1;
  const int out = Host->ReadEngine().Data.PartMixerRecord[part][PartMixer::kMidiOutput].i;
  // Settings 1 to 16 become channels 0 to 15, so 10 gives the note-on status 0x99. Any other value
  // gives -1, and the notes go to the program's own MIDI dispatch.
  return out >= 1 && out <= 16 ? out - 1 : -1;
}

void CSequencer::NoteOn(int t, int key, int velocity, int value) {
  if (!Host || key < 0 || key > 127) return;
  // A velocity of 0 would be a note-off: a step always sounds.
  velocity = Clamp(velocity, 1, 127);
  // One bit per key, 32 to a word: key 60 is bit 28 of word 1. It is set before the output is
  // chosen, so ReleaseTrackNotes finds the key either way.
  SoundingKeys[t][key >> 5] |= 1u << (key & 31);
  const int channel = MidiOutputChannel(t);
  if (channel >= 0) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(kNoteOn | channel), static_cast<uint8_t>(key),
                              static_cast<uint8_t>(velocity)};
    Host->SendMidiToHost(bytes);
    return;
  }
  if (CMIDI* midi = Host->GetMidi()) midi->Dispatch(t, kNoteOn, key, velocity, 0, value, 0, 0);
}

void CSequencer::NoteOff(int t, int key) {
  if (!Host || key < 0 || key > 127) return;
  SoundingKeys[t][key >> 5] &= ~(1u << (key & 31));
  const int channel = MidiOutputChannel(t);
  if (channel >= 0) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(kNoteOff | channel), static_cast<uint8_t>(key), 0};
    Host->SendMidiToHost(bytes);
    return;
  }
  // A note-on with velocity 0 is MIDI's other form of note-off; the host is sent an explicit 0x80
  // instead.
  if (CMIDI* midi = Host->GetMidi()) midi->Dispatch(t, kNoteOn, key, 0, 0, -1, 0, 1);
}

void CSequencer::ReleaseTrackNotes(int t) {
  if (!Host) return;
  // The keys this track started, wherever they went (a track turned off or a
  // part whose output changed would otherwise leave them hanging).
  for (int key = 0; key < 128; ++key) {
    if (SoundingKeys[t][key >> 5] & (1u << (key & 31))) NoteOff(t, key);
  }
  // What follows releases keys the part's voices still hold though SoundingKeys does not list
  // them. It is skipped for a track that is off or a part that plays on the host.
  if (!TrackOn[t] || MidiOutputChannel(t) >= 0) return;
  const CEngineData& data = Host->ReadEngine().Data;
  const int voices = Clamp(data.VoiceCount, 0, kEngineVoices);
  for (int v = 0; v < voices; ++v) {
    if (data.VoicePart[v] != t || data.VoiceControlRecord[v][VoiceControl::kKeyHeld].i == 0) continue;
    NoteOff(t, data.VoiceControlRecord[v][VoiceControl::kKey].i);
  }
}

void CSequencer::PlayStep(int t, int bar) {
  const int pattern = CurrentPattern[t];
  if (pattern < 0 || pattern >= kSequencerPatterns || !TrackOn[t] || !Host) return;
  const int i = StepIndex(pattern, CurrentStep[t]);
  // A rest starts and releases nothing here; FindDueStep has already moved NoteOffTick to the
  // rest's own end.
  if (StepRest[i] || StepSkip[i]) return;
  CMIDI* midi = Host->GetMidi();
  if (!midi) return;
  CKeyboard& keyboard = midi->GetKeyboard();
  const int n = StepNote[i] + (SongList ? SongList->GetTranspose(t, bar) : 0);
  const int mode = TrackModes[t];

  // The key sources of this step: (key, velocity) pairs.
  int sourceKey[kPlayableKeys];
  int sourceVelocity[kPlayableKeys];
  int sources = 0;
  // At least 1, so a part without engine voices, such as one played on the host, still gets a
  // note.
  const int voices = std::max(1, PartVoiceCount(t));
  if (mode == kTrackArpeggio || mode == kTrackArpeggioHold) {
    const bool latched = mode == kTrackArpeggioHold;
    const int arpKey = StepArpeggioKey[i];
    int key = 0, velocity = 0;
    if (arpKey == 0) {
      // The hold mode asks the keyboard for its next key, the plain arpeggio mode for the next
      // held key. With none to give, sources stays 0 and the step ends below.
      if (latched ? keyboard.GetNextKey(t, key, velocity) : keyboard.GetNextHeldKey(t, key, velocity)) {
        sourceKey[sources] = key;
        sourceVelocity[sources++] = velocity;
      }
    } else if (arpKey <= 8) {
      if (latched ? keyboard.GetNthKey(t, arpKey, key, velocity) : keyboard.GetNthHeldKey(t, arpKey, key, velocity)) {
        sourceKey[sources] = key;
        sourceVelocity[sources++] = velocity;
      }
    } else {
      // One note per held key, as far as the part has voices.
      for (int k = 1; sources < voices; ++k) {
        if (!(latched ? keyboard.GetNthKey(t, k, key, velocity) : keyboard.GetNthHeldKey(t, k, key, velocity))) break;
        sourceKey[sources] = key;
        sourceVelocity[sources++] = velocity;
      }
    }
  } else {
    if (mode == kTrackRecord) {
      int key = 0, velocity = 0;
      // The recorded key is written into the pattern itself. With none waiting, the step keeps its
      // note.
      if (keyboard.TakeRecordedKey(t, key, velocity)) StepNote[i] = Clamp(key, 0, 127);
    }
    sourceKey[sources] = kReferenceKey;
    // 128 cancels the division by 128 below, so the step's own velocity is used unchanged.
    sourceVelocity[sources++] = 128;
  }
  if (sources == 0) return;
  // n was worked out before recording could change StepNote, so record mode reads the note again
  // and the new key sounds on this very step.
  const int note = mode == kTrackRecord ? StepNote[i] + (SongList ? SongList->GetTranspose(t, bar) : 0) : n;

  // Keys the part's voices hold before this step.
  const CEngineData& data = Host->ReadEngine().Data;
  const int voiceCount = Clamp(data.VoiceCount, 0, kEngineVoices);
  // A snapshot taken before any note starts; otherwise this step's own notes would count as held.
  uint32_t heldBefore[4] = {};
  for (int v = 0; v < voiceCount; ++v) {
    if (data.VoicePart[v] != t || data.VoiceControlRecord[v][VoiceControl::kKeyHeld].i == 0) continue;
    const int key = data.VoiceControlRecord[v][VoiceControl::kKey].i;
    if (key >= 0 && key < 128) heldBefore[key >> 5] |= 1u << (key & 31);
  }
  const bool heldOnHost = MidiOutputChannel(t) >= 0;
  if (heldOnHost) {
    // Notes sent to the host are tracked in SoundingKeys, not by voices. It is copied because
    // NoteOn and NoteOff change it below.
    for (int w = 0; w < 4; ++w) heldBefore[w] = SoundingKeys[t][w];
  }
  auto isHeld = [&](int key) { return (heldBefore[key >> 5] & (1u << (key & 31))) != 0; };
  const int value = StepControl[i];
  const int chord = StepChord[i];

  if (chord > 0 && !IsPartMonophonic(t)) {
    // A chord replaces every note of the part.
    for (int key = 0; key < 128; ++key) {
      if (isHeld(key)) NoteOff(t, key);
    }
    for (int s = 0; s < sources; ++s) {
      // A step velocity of 100 with a key struck at 64 gives 50.
      const int velocity = StepVelocity[i] * sourceVelocity[s] / 128;
      int interval = 0;
      // Each source key gets at most as many chord notes as the part has voices.
      for (int k = 0; k < voices && CKeyboard::GetChordInterval(chord, k, interval); ++k) {
        NoteOn(t, sourceKey[s] + interval + note - kReferenceKey, velocity, value);
      }
    }
    return;
  }
  // Single notes: a key already sounding keeps its voice; the others the
  // part held are released after the new notes start (legato on a mono part).
  uint32_t played[4] = {};
  for (int s = 0; s < sources; ++s) {
    const int key = sourceKey[s] + note - kReferenceKey;
    if (key < 0 || key > 127) continue;
    // Marked even when the key is already held, so the release loop below spares it.
    played[key >> 5] |= 1u << (key & 31);
    if (isHeld(key)) continue;
    NoteOn(t, key, StepVelocity[i] * sourceVelocity[s] / 128, value);
  }
  for (int key = 0; key < 128; ++key) {
    if (isHeld(key) && !(played[key >> 5] & (1u << (key & 31)))) NoteOff(t, key);
  }
}

// ---- Song list glue ----

int CSequencer::GetCurrentBar() const { return SongList ? SongList->GetCurrentBar() : 0; }
int CSequencer::GetLoopStartBar() const { return SongList ? SongList->GetLoopStart() : 0; }
int CSequencer::GetLoopEndBar() const { return SongList ? SongList->GetLoopEnd() : 0; }
void CSequencer::SetLoopStartBar(int bar) {
  if (SongList) SongList->SetLoopStart(bar);
}
void CSequencer::SetLoopEndBar(int bar) {
  if (SongList) SongList->SetLoopEnd(bar);
}

int CSequencer::GetSongPattern(int cell) const {
  if (!SongList || cell < 0 || cell >= kSongCells) return kSongEmpty;
  // Cell 515 is track 2, bar 3.
  return SongList->GetPattern(cell / kSongBars, cell % kSongBars);
}

void CSequencer::PlaceCurrentPattern(int cell) {
  if (!SongList || cell < 0 || cell >= kSongCells) return;
  SongList->SetEntry(cell / kSongBars, cell % kSongBars, GetEditedPattern(), EditTranspose);
}

void CSequencer::PickPattern(int cell) {
  if (!SongList || cell < 0 || cell >= kSongCells) return;
  const int track = cell / kSongBars, bar = cell % kSongBars;
  const int pattern = SongList->GetPattern(track, bar);
  if (pattern < 0) return;
  // Splits the pattern number into groups of 128, 16 and 1: 300 gives 2, 2 and 12.
  SetEditSelection(pattern / 128, (pattern / 16) % 8, pattern % 16);
  // Read before ClearEntry, which zeroes the cell's transpose.
  EditTranspose = SongList->GetTranspose(track, bar);
  SongList->ClearEntry(track, bar);
}

void CSequencer::SelectSongCell(int cell) {
  if (SongList && cell >= 0 && cell < kSongCells) SongList->SelectCell(cell / kSongBars, cell % kSongBars);
}

void CSequencer::SetCellTranspose(int semitones) {
  if (!SongList) return;
  const int track = SongList->GetSelectedTrack(), bar = SongList->GetSelectedBar();
  const int pattern = SongList->GetPattern(track, bar);
  // An empty cell is left alone, since it has no pattern to transpose.
  if (pattern >= 0) SongList->SetEntry(track, bar, pattern, semitones);
}

int CSequencer::GetCellTranspose() const {
  return SongList ? SongList->GetTranspose(SongList->GetSelectedTrack(), SongList->GetSelectedBar()) : 0;
}

int CSequencer::GetPlayingStep() const {
  if (LastTick <= 0) return 0;
  const int edited = GetEditedPattern();
  for (int t = 0; t < kSequencerTracks; ++t) {
    // When several tracks play the edited pattern, the lowest-numbered one supplies the step.
    if (CurrentPattern[t] == edited) return CurrentStep[t];
  }
  return -1;
}
