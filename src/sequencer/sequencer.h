// The 16-track step sequencer: track t plays part t.
//
// Pattern store: 512 patterns (number = bank x 128 + group x 16 + index) of 64
// steps, the fields kept as parallel arrays. The editor edits the pattern of
// the edit selection through SetField / GetField and EditPattern (user-
// interface side) while Clock plays the same arrays on the audio side, once
// per 32-frame block, at 96 ticks to the quarter note. Notes go out through
// CMIDI::Dispatch marked as generated, or to the host's MIDI output when the
// part has a MIDI output channel. No locks: every field is one aligned word.
//
// The object holds about 1.2 MB of steps: create it with new.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/random.h"
#include "programs/project_sections.h"
#include "sequencer/song_list.h"
#include "sequencer/step_code.h"

class CArpeggiator;
class IInstrumentHost;

constexpr int kSequencerTracks = 16;
constexpr int kSequencerPatterns = 512;
constexpr int kPatternSteps = 64;
constexpr int kSequencerTextSize = 64;
// Positions of the host are counted in 1/160 tick (15360 to the quarter).
constexpr int kHostUnitsPerTick = 160;
constexpr int kHostUnitsPerBar = kHostUnitsPerTick * kTicksPerBar;  // 61440

// Project-file section (big-endian; the song-list section follows it).
constexpr int kSequencerHeaderSize = 2048;
constexpr int kSequencerTrackRecord = 16;
constexpr int kSequencerStepRecord = 12;
constexpr int kSequencerPatternRecord = 4 + kPatternSteps * kSequencerStepRecord;  // 772
constexpr int kSequencerSectionSize =
    kSequencerHeaderSize + kSequencerTracks * kSequencerTrackRecord + kSequencerPatterns * kSequencerPatternRecord;
static_assert(kSequencerSectionSize == 397568);
static_assert(kSequencerSectionSize == kProjectSequencerSectionBytes && kSongSectionSize == kProjectSongListSectionBytes);

// Track modes.
enum TrackMode : int32_t {
  kTrackNone = 0,
  kTrackArpeggio = 1,
  kTrackArpeggioHold = 2,
  kTrackPatternSelect = 3,
  kTrackPatternSelect2 = 4,
  kTrackMutePart = 5,
  kTrackRecord = 6,
};
constexpr int kTrackModes = 7;

// Field codes of SetField / GetField.
enum SequencerField : int32_t {
  kFieldNote = 10,
  kFieldVelocity = 11,
  kFieldControl = 12,
  kFieldArpeggioKey = 14,
  kFieldTrackMode = 15,
  kFieldLength = 16,
  kFieldChord = 17,
  kFieldGate = 18,
  kFieldRest = 19,
  kFieldSkip = 20,
  kFieldTrackFlags = 27,
  kFieldStoredSetting = 28,
};

// Commands of EditPattern.
enum SequencerEditCommand : int32_t {
  kEditCopy = 1,
  kEditPaste = 2,
  kEditClear = 3,
  kEditShiftLeft = 4,
  kEditShiftRight = 5,
  kEditRandomSteps = 6,
  kEditRandomStepsControls = 7,
  kEditRandomRhythm = 8,
  kEditRandomMute = 9,
  kEditRandomGate = 10,
  kEditRandomArpeggioKeys = 11,
  kEditRandomAll = 12,
};

// Masks of RandomizePattern.
constexpr int kRandomNote = 1;
constexpr int kRandomVelocity = 2;
constexpr int kRandomControl = 4;
constexpr int kRandomLength = 8;
constexpr int kRandomGate = 16;
constexpr int kRandomSkip = 32;
constexpr int kRandomRest = 64;
constexpr int kRandomArpeggioKey = 128;

// One step's fields (a copy; the store keeps them in parallel arrays).
struct SequencerStep {
  int32_t Note;         // 0-127, 48 the reference key
  int32_t Chord;        // chord type 0-65, 0 a single note
  int32_t Velocity;     // 0-127, scales the played velocity (x / 128)
  int32_t Control;      // 0-127, the voices' step-control value
  int32_t Length;       // length code 0-17
  int32_t Gate;         // percent of the length that the note sounds, 0-255
  uint8_t Skip;         // takes no time, plays nothing
  uint8_t Rest;         // takes its time, plays nothing
  int32_t ArpeggioKey;  // 0 next key, 1-8 n-th key, 9 all keys

  bool operator==(const SequencerStep&) const = default;
};

// A pattern's own header; its 64 steps live in the step arrays.
struct SequencerPattern {
  int32_t StartStep;  // start after end plays the steps backwards
  int32_t EndStep;
  int32_t Spare;
};

// Everything of the sequencer and its song list that a saved document keeps
// (the instrument's state chunk): settings, track setup, every pattern and the
// song list. Large (about 1 MB): create it on the heap.
struct SequencerState {
  float Tempo;
  float Shuffle;
  uint8_t Loop;
  int32_t StoredSetting;
  int32_t EditBank, EditGroup, EditIndex, EditTranspose;
  uint8_t TrackOn[kSequencerTracks];
  uint8_t TrackShown[kSequencerTracks];
  int32_t TrackModes[kSequencerTracks];
  SequencerPattern Patterns[kSequencerPatterns];
  SequencerStep Steps[kSequencerPatterns * kPatternSteps];
  uint8_t Song[kSongSectionSize];
};

class CSequencer : public IProjectSections {
 public:
  // `host` (may be null: editing only) gives the engine, the MIDI dispatcher
  // and the MIDI output that playing needs.
  explicit CSequencer(IInstrumentHost* host);
  ~CSequencer() override = default;
  CSequencer(const CSequencer&) = delete;
  CSequencer& operator=(const CSequencer&) = delete;
  void SetSongList(CSongList* songList) { SongList = songList; }

  // ---- Patterns and editing (user-interface side) ----
  static int PatternNumber(int bank, int group, int index) { return bank * 128 + group * 16 + index; }
  void SetEditSelection(int bank, int group, int index);
  int GetEditBank() const { return EditBank; }
  int GetEditGroup() const { return EditGroup; }
  int GetEditIndex() const { return EditIndex; }
  int GetEditedPattern() const { return PatternNumber(EditBank, EditGroup, EditIndex); }
  void SetEditTranspose(int semitones);
  int GetEditTranspose() const { return EditTranspose; }

  // Fields of the edited pattern's step (track for the track fields). Values
  // are whole numbers as the editor sends them; each is limited to its range.
  void SetField(int track, int field, int step, int value);
  int GetField(int track, int field, int step) const;
  int GetStartStep() const;
  int GetEndStep() const;
  void SetStartStep(int value);
  void SetEndStep(int value);

  void EditPattern(int command);
  void CopyPattern();
  void PastePattern();
  void ClearPattern();
  void ShiftPatternLeft();
  void ShiftPatternRight();
  void RandomizePattern(int mask);

  // Any pattern 0-511, step 0-63 (false / defaults outside).
  bool GetStep(int pattern, int step, SequencerStep& out) const;
  void SetStep(int pattern, int step, const SequencerStep& in);
  SequencerPattern GetPattern(int pattern) const;
  void SetPatternRange(int pattern, int startStep, int endStep);

  int GetTrackMode(int track) const;
  bool IsTrackOn(int track) const;
  // Whether the track keeps live notes away from its part (mode not "none").
  bool IsPartTaken(int part) const { return GetTrackMode(part) != kTrackNone; }

  // Texts: into `buffer` of at least kSequencerTextSize characters.
  void FormatStepNote(char* buffer, int track, int note, int chord) const;
  static const char* GetTrackModeName(int mode);
  // Into the sequencer's text buffer (valid until the next text call).
  const char* FormatShuffle(float value);
  const char* FormatPosition();
  const char* GetText() const { return Text; }

  // ---- Transport and playback ----
  // One 32-frame block of the sequencer clock (audio side).
  void Clock(CArpeggiator* arpeggiator);
  bool IsPlaying() const { return Playing; }
  bool IsRunning() const { return Running; }
  // Beats per minute; values that are not positive and finite are ignored.
  void SetTempo(float bpm);
  float GetTempo() const { return Tempo; }
  void SetShuffle(float percent);
  float GetShuffle() const { return Shuffle; }
  void UpdateTempo();
  float GetTicksPerBlock() const { return TicksPerBlock; }
  float GetSamplesPerTick() const { return SamplesPerTick; }
  void SetLoop(bool on) { Loop = on; }
  bool GetLoop() const { return Loop; }
  // Positions in 1/160 sequencer tick.
  void SetPosition(int position);
  void SetCycle(int start, int end);
  void StartAt(int position);
  void StopAll();
  // Transport of the play and stop buttons and of MIDI start, continue and
  // stop.
  void Start();
  void Continue();
  void Stop();
  // The next Start plays from the loop start.
  void ClearPaused() { Paused = false; }
  bool IsPaused() const { return Paused; }
  float GetPosition() const { return Position; }

  // ---- Song list glue (cell = track x 256 + bar) ----
  int GetTick() const { return LastTick < 0 ? 0 : LastTick; }
  int GetCurrentBar() const;
  int GetLoopStartBar() const;
  int GetLoopEndBar() const;
  void SetLoopStartBar(int bar);
  void SetLoopEndBar(int bar);
  int GetSongPattern(int cell) const;
  void PlaceCurrentPattern(int cell);
  void PickPattern(int cell);
  void SelectSongCell(int cell);
  void SetCellTranspose(int semitones);
  int GetCellTranspose() const;
  int GetPlayingStep() const;

  // ---- Project file ----
  // Reads the sequencer section and the song-list section after it. The
  // whole of both is read and checked before anything changes: false (and
  // nothing changed) on a short read or a damaged section.
  bool ReadProjectSection(FILE* file) override;
  // Writes both sections; false when a write fails.
  bool WriteProjectSection(FILE* file) const override;

  // ---- Instance state ----
  // Appends the state (little-endian; only the patterns that differ from a
  // fresh pattern are written) to `out`.
  void EncodeState(std::vector<uint8_t>& out) const;
  // Reads and checks a whole state of exactly `size` bytes into `state`;
  // false on any damage.
  static bool ParseState(const uint8_t* data, size_t size, SequencerState& state);
  // Stops the transport and takes over a parsed state (user-interface side;
  // the sample rate is the host's and is not touched).
  void ApplyState(const SequencerState& state);

 private:
  // The instance's sample rate (the default rate without an instrument).
  uint32_t SampleRate();
  static int StepIndex(int pattern, int step) { return pattern * kPatternSteps + step; }
  static bool IsTrack(int track) { return track >= 0 && track < kSequencerTracks; }
  void FillDefaults();
  // The factory set of the 512 patterns (factory_patterns.cpp).
  void BuildFactoryPatterns();
  void WriteStep(int index, const SequencerStep& step);
  SequencerStep ReadStep(int index) const;
  void ClearPatternAt(int pattern);

  // Playback.
  void TickTrack(int track, int songTick);
  bool FindDueStep(int track, int pattern, int runTick);
  void PlayStep(int track, int bar);
  void ReleaseTrackNotes(int track);
  void NoteOn(int track, int key, int velocity, int value);
  void NoteOff(int track, int key);
  bool IsPartMonophonic(int part) const;
  bool IsArpeggiatorOn(int part) const;
  int PartVoiceCount(int part) const;
  int MidiOutputChannel(int part) const;  // 0-15, -1 when the part plays inside
  void ResetTracks();
  void UpdateTicksPerBlock();

  IInstrumentHost* Host;  // not owned; may be null (editing only)
  // Pattern randomisation draws from the instance's generator; a sequencer
  // without an instrument (editing only) has one of its own.
  CRandom OwnRandom;
  CSongList* SongList = nullptr;

  // Step fields over all 512 x 64 steps.
  int32_t StepNote[kSequencerPatterns * kPatternSteps];
  int32_t StepChord[kSequencerPatterns * kPatternSteps];
  int32_t StepVelocity[kSequencerPatterns * kPatternSteps];
  int32_t StepControl[kSequencerPatterns * kPatternSteps];
  int32_t StepLength[kSequencerPatterns * kPatternSteps];
  int32_t StepGate[kSequencerPatterns * kPatternSteps];
  uint8_t StepSkip[kSequencerPatterns * kPatternSteps];
  uint8_t StepRest[kSequencerPatterns * kPatternSteps];
  int32_t StepArpeggioKey[kSequencerPatterns * kPatternSteps];
  SequencerPattern Patterns[kSequencerPatterns];

  int32_t EditBank = 0;
  int32_t EditGroup = 0;
  int32_t EditIndex = 0;
  int32_t EditTranspose = 0;
  int32_t TrackModes[kSequencerTracks];
  uint8_t TrackOn[kSequencerTracks];
  uint8_t TrackShown[kSequencerTracks];
  int32_t StoredSetting = -1;
  SequencerStep ClipSteps[kPatternSteps];
  int32_t ClipStart = 0;
  int32_t ClipEnd = 15;
  char Text[kSequencerTextSize] = {};

  // Transport.
  bool Playing = false;
  bool Paused = false;
  bool Running = false;
  bool Relocated = false;
  bool Loop = true;
  float Position = 0.0f;  // ticks
  float TicksPerBlock = 0.0f;
  float SamplesPerTick = 0.0f;
  int32_t LastTick = 0;
  int32_t CycleStart = 0;  // 1/160 tick
  int32_t CycleEnd = 0;
  float Tempo = 120.0f;
  float Shuffle = 0.0f;

  // Per track playback.
  int32_t CurrentPattern[kSequencerTracks];
  int32_t CurrentStep[kSequencerTracks];
  int32_t StepStartTick[kSequencerTracks];  // run tick of the current step, -1 before the first
  int32_t NoteOffTick[kSequencerTracks];    // -1 none pending
  int32_t LastRunTick[kSequencerTracks];    // -1 before the first tick of a run
  // Keys this track started and has not released: bit k of word k / 32.
  uint32_t SoundingKeys[kSequencerTracks][4];
};
