// A multisample of one part's oscillator: up to 16 key zones of two velocity
// layers each, stored in a ".kdi" file whose waves lie in the folder of the
// same name with "_s" appended; and, for each of the 128 voices, the playback
// state of the note the voice plays from it.
//
// Threads. Files are read and written only off the audio thread, under
// FileLock. The audio thread starts voices and reads samples; it never waits,
// allocates or frees. A program change on the audio thread asks for a load
// through LoadIfChanged, which only posts the path; the engine's owner serves
// the request on a loader thread (CEngine::ServiceSampleLoads), and the
// multisample starts no voice until it is served. A wave leaves a layer in two
// steps: its pointer is swapped out and the layer's serial bumped, so that
// voices playing it fall silent at their next block; then, once the audio side
// has passed the gate (CAudioPassGate), it is freed.
//
// Units: positions and loop points count frames, so a loop jump of a
// multi-channel wave always lands on the first channel of a frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/sampler/sample.h"

class CAudioPassGate;

constexpr int kSampleZones = 16;
constexpr int kSampleVoices = 128;
constexpr int kSampleTextSize = 512;
constexpr int kSampleNameSize = 128;
constexpr size_t kMultiSampleHeaderSize = 80;
constexpr size_t kMultiSampleBodySize = 3140;
constexpr size_t kMultiSampleFileSize = kMultiSampleHeaderSize + kMultiSampleBodySize;  // 3220
constexpr size_t kZoneRecordSize = 192;
constexpr size_t kZoneRecordsOffset = 68;  // in the body
static_assert(kZoneRecordsOffset + kSampleZones * kZoneRecordSize == kMultiSampleBodySize);
constexpr int kPlayModeOneShot = 0;
constexpr int kPlayModeLoop = 1;

// The state of one layer of the note a voice plays.
struct VoicePlayState {
  double Position = 0.0;  // frames; fractional only for a layer read at another rate
  int32_t Frames = 0;     // frames of the layer's wave
  int32_t Total = 0;      // channels x frames
  int32_t Step = 0;       // channels: the distance of two frames in Data
  int32_t LoopStart = 0;  // frames
  int32_t LoopEnd = 0;
  int32_t FadeStart = 0;
  float FadeInverse = 0.0f;
  float Weight = 0.0f;
  const float* Data = nullptr;  // the wave's first real frame, or null
  bool Looping = false;         // loop mode with a loop of at least one frame
  double Advance = 1.0;         // frames per read: this layer's rate / the voice's rate
  float RateFactor = 0.0f;      // this layer's rate / (root frequency x 2^25)
  uint32_t Serial = 0;          // the layer serial the state was made with
};

// A path posted from any thread and read by the loader: a sequence lock over
// atomic words, so neither side ever sees a torn text and the poster never
// waits for the reader.
class CPathMailbox {
 public:
  // False (nothing posted) when another poster is writing at this moment.
  bool Post(const char* text);
  // Copies the text into out (kSampleTextSize bytes); returns its sequence.
  uint32_t Read(char* out) const;
  // The same with a bounded number of attempts, for the audio thread: false
  // when a poster kept writing all the while.
  bool TryRead(char* out) const;
  uint32_t Sequence() const { return Seq.load(std::memory_order_seq_cst); }

 private:
  static constexpr int kWords = kSampleTextSize / 8;
  std::atomic<uint64_t> Words[kWords] = {};
  std::atomic<uint32_t> Seq{0};
};

class CMultiSample {
 public:
  CMultiSample();
  virtual ~CMultiSample();
  CMultiSample(const CMultiSample&) = delete;
  CMultiSample& operator=(const CMultiSample&) = delete;

  // The gate the audio side of this multisample's engine passes (a private
  // one until set).
  void SetPassGate(CAudioPassGate* gate);

  // ---- Files (never on the audio thread, except LoadIfChanged) ----
  // Reads the multisample at path (a plain path, with or without ".kdi", or a
  // "$SAMPLE$" reference) with the waves of all its zones. A path that is
  // refused or a file that is missing, short or malformed changes nothing and
  // returns false.
  bool Load(const char* path);
  // Asks for path to be loaded unless it is the path asked for last. Safe on
  // the audio thread: it only posts the path. Until the loader serves it the
  // multisample starts no voice; a request that fails leaves the multisample
  // empty, with Path set to it, so that the same path is not tried again.
  void LoadIfChanged(const char* path);
  // Serves a posted request; true when there was one. Called by the loader.
  bool ServiceLoadRequest();
  bool IsLoadPending() const;
  // A new, empty multisample at path with its wave folder; it keeps the
  // multisample-wide settings. Fails, changing nothing, when the path is
  // refused, the folder exists or cannot be made, or the file cannot be
  // written.
  bool Create(const char* path);
  // Writes the file when something changed; false when it cannot.
  bool Save();
  // Copies a wave file into the wave folder and puts it into the layer.
  bool ImportWave(const char* source, int zone, int layer);
  // Empties a layer (its file stays); the zone falls silent.
  void DeleteWave(int zone, int layer);
  // The reference a program keeps: the path without extension, "/" for "\",
  // "$SAMPLE$" for the sample folder. Empty while not valid or when it does
  // not fit.
  void MakeFileReference(char* out, size_t size);
  void GetName(char* out, size_t size);
  void GetLayerFileName(int zone, int layer, char* out, size_t size);

  // ---- Settings (0 while not valid; setters store only while valid) ----
  int GetRootKey(int zone) const;
  void SetRootKey(int zone, int key);
  int GetTopKey(int zone) const;
  void SetTopKey(int zone, int key);
  float GetLoopStart(int zone) const;
  void SetLoopStart(int zone, float value);
  float GetLoopEnd(int zone) const;
  void SetLoopEnd(int zone, float value);
  int GetPlayMode() const;
  void SetPlayMode(int mode);
  float GetKeyCrossfade() const;
  void SetKeyCrossfade(float value);
  float GetVelocityCrossfade() const;
  void SetVelocityCrossfade(float value);
  // The high-quality switch works whether or not a multisample is loaded and
  // does not mark it modified.
  float GetHighQuality() const { return HighQuality != 0 ? 1.0f : 0.0f; }
  void SetHighQuality(float value) { HighQuality = value > 0.0f ? 1 : 0; }

  // ---- Playback (audio side) ----
  // Sets voice up for the note at pitch (1/192 per semitone, 0 = key 69) and
  // velocity 0-127; returns input frames per output sample, 0 when the voice
  // has nothing to play (state left as it was).
  float StartVoice(int voice, float pitch, int velocity, bool legato);
  // One input sample of the voice's first channel, both layers weighted; the
  // voice moves one frame forward (direction > 0) or back.
  float ReadSample(int voice, int direction);
  void Skip(int voice, int direction, int count);
  void SetLayerMix(int voice, float mix);
  bool HasHighQuality() const { return HighQuality != 0; }
  float GetRateFactor(int voice) const;
  // Whether the layer state still names the wave it was made with.
  bool IsCurrent(int voice, int layer) const;
  // Whether a voice state made with `serial` for zone / layer still holds.
  bool IsSerialCurrent(int zone, int layer, uint32_t serial) const {
    return LayerSerials[zone][layer].load(std::memory_order_seq_cst) == serial;
  }
  int GetVoiceZone(int voice) const { return VoiceZone[voice]; }

  // ---- Data ----
  std::atomic<bool> Valid{false};
  bool Modified = false;
  char Path[kSampleTextSize] = {};
  char Folder[kSampleTextSize] = {};
  char Name[kSampleNameSize] = {};
  float VelocityCrossfade = 0.0f;
  float KeyCrossfade = 0.0f;
  int32_t PlayMode = 0;
  int32_t HighQuality = 0;
  CSample* Zones[kSampleZones] = {};
  VoicePlayState Voices[kSampleVoices][kSampleLayers];
  float RateFactor[kSampleVoices] = {};
  int32_t VoiceZone[kSampleVoices];

  // Serialises the file operations and the loader.
  std::mutex FileLock;

 private:
  struct ParsedFile;
  struct SplitName {
    char Folder[kSampleTextSize];
    char Name[kSampleNameSize];
  };
  static bool SplitSamplePath(const char* path, SplitName* out);
  bool ReadFile(const SplitName& where, ParsedFile* out) const;
  void WriteBody(uint8_t* file, bool emptyZones) const;
  bool WriteFile(const char* folder, const char* name, bool emptyZones) const;
  bool LoadLocked(const char* path);
  void ClearLocked(const char* path);
  // Bumps every layer serial (every voice falls silent), waits for the audio
  // side to pass and frees the waves.
  void RetireWaves(CWave** waves, int count);
  void BumpAllSerials();
  bool Edits() const { return Valid.load(); }

  CAudioPassGate* Gate;
  CAudioPassGate* OwnGate;
  std::atomic<uint32_t> LayerSerials[kSampleZones][kSampleLayers] = {};
  CPathMailbox Requested;
  std::atomic<uint32_t> Served{0};
};
