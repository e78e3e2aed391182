// One key zone of a multisample (CSample) and the wave data of one of its
// velocity layers (CWave).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

constexpr int kSampleLayers = 2;
constexpr int kLayerNameSize = 64;
// Silent frames before and after every wave, so that the interpolators read
// their neighbours without bounds tests.
constexpr int kWaveLeadFrames = 16;
constexpr int kWaveTailFrames = 512;
// The largest wave a layer takes, in samples (frames x channels): 512 MB of
// floats.
constexpr int64_t kMaxWaveSamples = int64_t(1) << 27;
constexpr int kMaxWaveChannels = 8;

// A wave as read from its file: immutable once built, so that the audio side
// reads its size and its samples consistently. Freed only through the
// multisample's hand-over (CAudioPassGate).
class CWave {
 public:
  // Reads a wave file with libsndfile; null when it cannot be opened, holds no
  // channels or frames, has an unusable rate or exceeds kMaxWaveSamples.
  static CWave* Read(const char* path);
  // A wave of `frames` x `channels` samples (interleaved), for tests and
  // generators; null on a size outside the limits.
  static CWave* FromSamples(const float* samples, int32_t frames, int32_t channels, float rate);

  int32_t Frames = 0;
  int32_t Channels = 1;
  float Rate = 44100.0f;
  // The first real frame (kWaveLeadFrames silent frames precede it,
  // kWaveTailFrames follow the last one).
  const float* First() const { return Buffer.get() + kWaveLeadFrames * Channels; }

 private:
  static CWave* Allocate(int32_t frames, int32_t channels, float rate);
  std::unique_ptr<float[]> Buffer;
};

class CSample {
 public:
  CSample();
  virtual ~CSample();
  CSample(const CSample&) = delete;
  CSample& operator=(const CSample&) = delete;

  // Back to the defaults of a new zone; the waves are handed back to the
  // caller through `retired` (two entries) instead of being freed.
  void Reset(CWave* retired[kSampleLayers]);
  // Reads folder + name + "_s/" + the layer's name into the layer. False when
  // the layer is outside 0-1, the path does not fit, or the wave cannot be
  // read; the layer then keeps what it had. The previous wave is handed back
  // through `retired`.
  bool LoadLayer(const char* folder, const char* name, int layer, CWave** retired);
  // Puts `wave` (owned from now on) into the layer; returns the previous one.
  CWave* SetLayerWave(int layer, CWave* wave);
  // Empties the layer and its name; the zone falls silent (Loaded false).
  // Returns the wave the layer held.
  CWave* DeleteLayer(int layer);
  // The layer's wave as the audio side reads it (null when none).
  const CWave* GetWave(int layer) const { return Waves[layer].load(std::memory_order_seq_cst); }

  char LayerNames[kSampleLayers][kLayerNameSize];
  int32_t RootKey;
  int32_t TopKey;
  int32_t Carried1;  // carried through the file unchanged
  int32_t Carried2;
  float LoopStart;
  float LoopEnd;
  int32_t Carried3[3];
  std::atomic<bool> Loaded;
  int32_t LayerFrames[kSampleLayers];
  int32_t LayerChannels[kSampleLayers];
  float LayerRates[kSampleLayers];

 private:
  std::atomic<CWave*> Waves[kSampleLayers];
};
