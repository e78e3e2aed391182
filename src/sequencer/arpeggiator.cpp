/*
 * Turns the held or latched keys of each part into a timed stream of generated notes. Tick drives
 * it: AdvanceClock decides whether the block begins a new tick, and then each part that is on ends
 * a note whose gate has run out and, when a step is due, lets Step choose a key and NoteOn send
 * it. Steps and gates are scheduled in TickCounter units, so they follow a tempo change by
 * themselves. Tick checks the engine and the dispatcher first; the step methods rely on that.
 */
#include "sequencer/arpeggiator.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/voice_control_record.h"
#include "midi/instrument_host.h"
#include "midi/keyboard.h"
#include "midi/midi.h"
#include "midi/part_setting.h"
#include "platform/random.h"
#include "sequencer/step_code.h"

const int32_t gArpRhythms[kArpeggioRhythms][kArpeggioRhythmSteps] = {
    {48, 24, 24, 48, 24, 24, 48, 24, 24, 48, 24, 24},
    {24, 24, 48, 24, 24, 48, 24, 24, 48, 24, 24, 48},
    {48, 48, 24, 48, 24, 48, 48, 24, 48, 24},
    {24, 48, 24, 48, 48, 24, 48, 24, 48, 48},
    {24, 24, 48, 48, 24, 24, 24, 48, 72, 48},
    {48, 24, 48, 24, 48, 24, 48, 48, 24, 48},
    {48, 48, 24, 48, 24, 48, 48, 24, 72},
    {32, 16, 32, 16, 32, 16, 32, 16, 32, 16, 32, 16, 32, 16, 32, 16},
};

namespace {

constexpr int kMaxRange = 8;
constexpr int kNoteOnStatus = 0x90;
// The note sounds for this share of its step.
constexpr double kGate = 0.75;
// Under song sync a tick may come this share of a tick early, so the clock
// can catch up with the host.
constexpr double kSongSyncEarly = 0.8;

// Samples per tick at 120 bpm.
float DefaultSamplesPerTick(const CEngine* engine) {
  const double rate = engine ? engine->GetSampleRate() : kDefaultSampleRate;
  return static_cast<float>(rate * 60.0 / (120.0 * kTicksPerQuarter));
}

// floor(v) as a tick number; NaN gives 0 and huge values saturate.
int64_t FloorToTick(double v) {
  // Converting a double outside the int64_t range is undefined, so the limit stays well below its
  // maximum of about 9.2e18.
  constexpr double kLimit = 4.0e18;
  if (!(v == v)) return 0;
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::floor(v));
}

}  // namespace

// Engine is declared before SamplesPerTick and so is already set when the default tempo is
// computed from it.
CArpeggiator::CArpeggiator(CEngine* engine, IInstrumentHost* host)
    : Host(host), Engine(engine), Midi(nullptr),
      SamplesPerTick(DefaultSamplesPerTick(Engine)) {}

CArpeggiator::CArpeggiator(CEngine* engine, CMIDI* midi)
    : Host(nullptr), Engine(engine), Midi(midi), SamplesPerTick(DefaultSamplesPerTick(engine)) {}

double CArpeggiator::SampleRate() const { return Engine ? Engine->GetSampleRate() : kDefaultSampleRate; }

CMIDI* CArpeggiator::GetMidi() const { return Host ? Host->GetMidi() : Midi; }

int CArpeggiator::PartSetting(int part, int id) const {
  return ReadPartSetting(Engine->Data.PartRecord[part][id]);
}

float CArpeggiator::GetTempo() const {
  if (!(SamplesPerTick > 0.0f)) return 0.0f;
  return static_cast<float>(SampleRate() * 60.0 / (static_cast<double>(SamplesPerTick) * kTicksPerQuarter));
}

// At 48000 Hz, 120 bpm gives 48000 * 60 / (120 * 96) = 250 samples per tick. The negated
// comparisons also turn away NaN.
void CArpeggiator::SetTempo(float bpm) {
  if (!(bpm > 0.0f)) return;
  const double samples = SampleRate() * 60.0 / (static_cast<double>(bpm) * kTicksPerQuarter);
  // An infinite tempo would make a tick take no time at all.
  if (!(samples > 0.0) || !std::isfinite(samples)) return;
  SamplesPerTick = static_cast<float>(samples);
}

void CArpeggiator::SetSongPosition(double quarterNotes) {
  // The host may pass a position it did not mark valid; keep the old anchor
  // for one that is not a number.
  if (!std::isfinite(quarterNotes)) return;
  // The two anchors belong together: AdvanceClock works out the song position from the samples
  // counted since this pair was stored.
  AnchorQuarters = quarterNotes;
  AnchorSamples = SampleCount;
}

void CArpeggiator::StartSongSync() {
  SongSync = true;
  if (CMIDI* midi = GetMidi())
    for (int p = 0; p < kEngineParts; ++p) midi->GetKeyboard().ClearLatchedKeys(p);
}

void CArpeggiator::StopSongSync() {
  SongSync = false;
  if (CMIDI* midi = GetMidi())
    for (int p = 0; p < kEngineParts; ++p) midi->GetKeyboard().ClearLatchedKeys(p);
}

// NextTickSample holds the scheduled time of the last tick and moves by exact tick lengths, so
// rounding to blocks does not add up. With 250 samples per tick, running free, the first tick
// comes at sample 256 and the second at 512, the first block ends at or after 250 and 500.
bool CArpeggiator::AdvanceClock() {
  const double samplesPerTick = SamplesPerTick;
  if (!SongSync) {
    SampleCount += kFramesPerBlock;
    if (NextTickSample + samplesPerTick > static_cast<double>(SampleCount)) return false;
    NextTickSample += samplesPerTick;
    ++TickCounter;
    return true;
  }
  const double quarters =
      static_cast<double>(SampleCount - AnchorSamples) / (samplesPerTick * kTicksPerQuarter) + AnchorQuarters;
  const int64_t songTick = FloorToTick(quarters * kTicksPerQuarter);
  SampleCount += kFramesPerBlock;
  // Any change counts as a new song tick, also a jump backwards, while TickCounter only goes up
  // and keeps the part schedules valid.
  if (songTick == LastSongTick) return false;
  LastSongTick = songTick;
  if (static_cast<double>(SampleCount) < NextTickSample + kSongSyncEarly * samplesPerTick) return false;
  NextTickSample += samplesPerTick;
  ++TickCounter;
  return true;
}

bool CArpeggiator::IsPartTaken(int part) {
  if (part < 0 || part >= kEngineParts || !Engine) return false;
  return IsActive(part);
}

// Has side effects and keeps WasOn, so whichever of routing and Tick asks first after a switch-on
// does the clean-up. Hold is the value last stored by GetKeyCount or GetNthKey; after hold is
// switched off, the latched keys go at the first call that follows such an update.
bool CArpeggiator::IsActive(int part) {
  const int type = PartSetting(part, ArpeggiatorId::kType);
  const bool on = type > 0 && (type & 1) != 0;
  PartState& s = Parts[part];
  CMIDI* midi = GetMidi();
  if (on && !s.WasOn && midi) {
    midi->GetKeyboard().ClearLatchedKeys(part);
    ReleaseLiveVoices(part, *midi);
  }
  s.WasOn = on ? 1 : 0;
  if (on && !s.Hold && midi) midi->GetKeyboard().ClearLatchedKeys(part);
  return on;
}

void CArpeggiator::ReleaseLiveVoices(int part, CMIDI& midi) {
  // From now on routing keeps the part's note-offs away, so a voice that a
  // live key holds would never be released: it goes into release now.
  const CEngineData& data = Engine->Data;
  for (int v = 0; v < data.VoiceCount && v < kEngineVoices; ++v)
    if (data.VoicePart[v] == part && data.VoiceControlRecord[v][VoiceControl::kKeyHeld].i != 0) midi.ReleaseVoice(v);
}

bool CArpeggiator::GetNthKey(int part, int n, int& key, int& velocity) {
  const int type = PartSetting(part, ArpeggiatorId::kType);
  Parts[part].Hold = (type > 0 && (type & 2) != 0) ? 1 : 0;
  CKeyboard& keyboard = GetMidi()->GetKeyboard();
  return Parts[part].Hold ? keyboard.GetNthKey(part, n, key, velocity) : keyboard.GetNthHeldKey(part, n, key, velocity);
}

int CArpeggiator::GetKeyCount(int part) {
  const int type = PartSetting(part, ArpeggiatorId::kType);
  Parts[part].Hold = (type > 0 && (type & 2) != 0) ? 1 : 0;
  const CKeyboard& keyboard = GetMidi()->GetKeyboard();
  return Parts[part].Hold ? keyboard.CountKeys(part) : keyboard.CountHeldKeys(part);
}

// Rhythm codes also move the part's position on. For code 18 the first 12 calls return the listed
// lengths; the 13th finds a 0 at position 12, returns the first length, 48, and leaves position 1.
// The last rhythm fills all 16 places and wraps by the remainder instead.
int32_t CArpeggiator::GetStepTicks(int part, int code) {
  if (code >= 0 && code < kStepCodes) return StepCodeToTicks(code);
  const int rhythm = code - kArpeggioFirstRhythmCode;
  if (rhythm < 0 || rhythm >= kArpeggioRhythms) return 24;
  const int32_t* lengths = gArpRhythms[rhythm];
  int32_t& position = Parts[part].RhythmPosition;
  if (position < 0 || position >= kArpeggioRhythmSteps) position = 0;
  if (lengths[position] > 0) {
    const int32_t ticks = lengths[position];
    position = (position + 1) % kArpeggioRhythmSteps;
    return ticks;
  }
  position = 1;
  return lengths[0];
}

void CArpeggiator::Step(int part) {
  PartState& s = Parts[part];
  int key = 0;
  int velocity = 0;
  // When the index points past the keys still down, the part repeats its previous key and
  // velocity.
  if (GetNthKey(part, s.Index, key, velocity)) {
    // Keys above the MIDI range fold down by octaves: key 120 two octaves up is 144, which becomes
    // 120 again.
    key += 12 * s.Octave;
    while (key > 127) key -= 12;
    s.Key = key;
    s.Velocity = velocity;
  }
  // A "Range" below 1 (a part record never set) counts as one octave.
  const int range = Clamp(PartSetting(part, ArpeggiatorId::kRange), 1, kMaxRange);
  const int mode = PartSetting(part, ArpeggiatorId::kMode);
  const int count = GetKeyCount(part);
  if (mode == kArpeggioUp) s.Up = 1;
  if (mode == kArpeggioDown) s.Up = 0;
  // The note to play is already chosen; this moves the position for the next step. With 3 keys and
  // 2 octaves, up mode plays keys 1 2 3, then 1 2 3 an octave higher, and starts over. Alternate
  // mode turns around at the ends and plays the end note twice.
  if (s.Up) {
    if (++s.Index > count) {
      s.Index = 1;
      if (++s.Octave >= range) {
        if (mode == kArpeggioAlternate) {
          s.Up = 0;
          s.Index = count;
          s.Octave = range - 1;
        } else {
          s.Octave = 0;
        }
      }
    }
  } else {
    if (--s.Index < 1) {
      s.Index = count;
      if (--s.Octave < 0) {
        if (mode == kArpeggioAlternate) {
          s.Up = 1;
          s.Index = 1;
          s.Octave = 0;
        } else {
          s.Octave = range - 1;
        }
      }
    }
  }
  // Drawn after the move, so it sets the direction of the following one: random mode wanders to a
  // neighbouring key and does not jump freely.
  if (mode == kArpeggioRandom) s.Up = Engine->Random.Next() < 16383 ? 1 : 0;
  const int32_t length = GetStepTicks(part, PartSetting(part, ArpeggiatorId::kClock));
  s.NextStepTick = TickCounter + length;
  s.NoteOffTick = TickCounter + static_cast<int64_t>(kGate * length);
}

void CArpeggiator::NoteOn(int part) {
  PartState& s = Parts[part];
  // A note still sounding (the part was switched off and on again within its
  // gate) ends first, so that no generated note is left without its note-off.
  if (s.Playing) NoteOff(part);
  GetMidi()->Dispatch(part, kNoteOnStatus, s.Key & 0x7F, s.Velocity, 0, -1, 0, 1);
  s.Playing = 1;
}

// A note-on with velocity 0 is MIDI's other form of a note-off.
void CArpeggiator::NoteOff(int part) {
  PartState& s = Parts[part];
  GetMidi()->Dispatch(part, kNoteOnStatus, s.Key & 0x7F, 0, 0, -1, 0, 1);
  s.Playing = 0;
}

void CArpeggiator::Tick() {
  if (!Engine || !GetMidi()) return;
  if (!AdvanceClock()) return;
  const int64_t t = TickCounter;
  for (int part = 0; part < kEngineParts; ++part) {
    PartState& s = Parts[part];
    if (!IsActive(part)) {
      // A part switched off lets its last note finish its gate.
      if (s.Playing && s.NoteOffTick <= t) NoteOff(part);
      s.KeysSeen = 0;
      continue;
    }
    const int count = GetKeyCount(part);
    if (count == 0) {
      if (s.Playing) NoteOff(part);
      s.KeysSeen = 0;
      continue;
    }
    if (s.KeysSeen == 0) {
      // A run starts.
      s.Index = 1;
      s.Octave = 0;
      s.RhythmPosition = 0;
      s.NextStepTick = t;
      Engine->ResetLFOPhases(part);
    }
    // The old note ends before the next step starts, since Step overwrites the key that the
    // note-off needs.
    if (s.Playing && s.NoteOffTick <= t) NoteOff(part);
    if (s.NextStepTick <= t) {
      Step(part);
      NoteOn(part);
    }
    // A count above 0 marks the run as started, so keys added later join it without a restart.
    s.KeysSeen = count;
  }
}
