/*
 * Turns wave files into padded, immutable float buffers and keeps the two layer slots of a key
 * zone that point to them. A load reads and checks the whole file first, copies it into a fresh
 * wave, and only then exchanges the atomic layer pointer, so a failed load leaves the layer
 * playing what it had. The operations that replace or empty a slot free nothing themselves: they
 * hand the old wave to the caller, since a voice may still be reading it. Only the destructor
 * deletes directly.
 */
#include "engine/sampler/sample.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/path_join.h"

namespace {
// Frames read from a file per call; the wave grows by what arrives, so a
// header that promises more than the file holds costs no memory.
constexpr sf_count_t kReadChunkFrames = 65536;
constexpr float kMinWaveRate = 1.0f;
constexpr float kMaxWaveRate = 1.0e6f;
// Float files may hold any value: samples are kept finite and within +48 dB,
// so that nothing downstream overflows.
constexpr float kMaxSampleValue = 256.0f;
}  // namespace

CWave* CWave::Allocate(int32_t frames, int32_t channels, float rate) {
  if (frames <= 0 || channels <= 0 || channels > kMaxWaveChannels) return nullptr;
  // The product is taken in 64 bits, as 2^30 frames of 8 channels would overflow 32.
  if (static_cast<int64_t>(frames) * channels > kMaxWaveSamples) return nullptr;
  // Written as a negated range so that a NaN rate is refused too.
  if (!(rate >= kMinWaveRate && rate <= kMaxWaveRate)) return nullptr;
  // A stereo wave of 1000 frames takes 2 x (1000 + 16 + 512) = 3056 floats, its first real sample
  // at index 32.
  const size_t count = static_cast<size_t>(channels) * (static_cast<size_t>(frames) + kWaveLeadFrames + kWaveTailFrames);
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[count]);
  if (!buffer) return nullptr;
  std::memset(buffer.get(), 0, count * sizeof(float));
  CWave* wave = new (std::nothrow) CWave;
  if (!wave) return nullptr;
  wave->Frames = frames;
  wave->Channels = channels;
  wave->Rate = rate;
  wave->Buffer = std::move(buffer);
  return wave;
}

CWave* CWave::FromSamples(const float* samples, int32_t frames, int32_t channels, float rate) {
  CWave* wave = Allocate(frames, channels, rate);
  if (!wave) return nullptr;
  float* first = wave->Buffer.get() + kWaveLeadFrames * channels;
  for (int64_t i = 0; i < static_cast<int64_t>(frames) * channels; ++i)
    first[i] = std::isfinite(samples[i]) ? std::fmax(-kMaxSampleValue, std::fmin(samples[i], kMaxSampleValue)) : 0.0f;
  return wave;
}

CWave* CWave::Read(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  SF_INFO info;
  // libsndfile wants the format field zero when it opens a file for reading.
  std::memset(&info, 0, sizeof(info));
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) return nullptr;
  const int channels = info.channels;
  const float rate = static_cast<float>(info.samplerate);
  // Sizes are checked in 64 bits before anything is allocated.
  if (channels <= 0 || channels > kMaxWaveChannels || info.frames <= 0 ||
      info.frames > kMaxWaveSamples / channels || !(rate >= kMinWaveRate && rate <= kMaxWaveRate)) {
    sf_close(file);
    return nullptr;
  }
  const sf_count_t promised = info.frames;
  std::vector<float> samples;
  sf_count_t frames = 0;
  bool failed = false;
  try {
    while (frames < promised) {
      const sf_count_t want = std::min(kReadChunkFrames, promised - frames);
      // With 150000 frames promised the reads ask for 65536, 65536 and 18928. If the file ends at
      // 100000, the second read returns 34464 and the loop stops; `frames` then counts the real
      // ones, and the unused tail is not copied.
      samples.resize(static_cast<size_t>((frames + want) * channels));
      const sf_count_t got = sf_readf_float(file, samples.data() + frames * channels, want);
      if (got <= 0) break;
      frames += got;
      if (got < want) break;
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  sf_close(file);
  if (failed || frames <= 0) return nullptr;
  return FromSamples(samples.data(), static_cast<int32_t>(frames), channels, rate);
}

CSample::CSample() {
  // Reset hands back whatever the slots hold, so they must be null before it runs.
  for (auto& w : Waves) w.store(nullptr);
  CWave* retired[kSampleLayers] = {};
  Reset(retired);
}

CSample::~CSample() {
  for (auto& w : Waves) delete w.exchange(nullptr);
}

void CSample::Reset(CWave* retired[kSampleLayers]) {
  std::memset(LayerNames, 0, sizeof(LayerNames));
  RootKey = 60;
  TopKey = 67;
  Carried1 = 0;
  Carried2 = 64;
  LoopStart = 0.0f;
  LoopEnd = 1.0f;
  for (int32_t& c : Carried3) c = 0;
  Loaded.store(false);
  for (int l = 0; l < kSampleLayers; ++l) {
    LayerFrames[l] = 0;
    LayerChannels[l] = 1;
    LayerRates[l] = 44100.0f;
    retired[l] = Waves[l].exchange(nullptr);
  }
}

bool CSample::LoadLayer(const char* folder, const char* name, int layer, CWave** retired) {
  if (retired) *retired = nullptr;
  if (layer < 0 || layer >= kSampleLayers || folder == nullptr || name == nullptr || LayerNames[layer][0] == 0)
    return false;
  char waveFolder[kPathMax];
  char path[kPathMax];
  // The format adds no separator, so `folder` must end with its own; a result that would be cut
  // short is refused.
  if (std::snprintf(waveFolder, sizeof(waveFolder), "%s%s_s", folder, name) >= static_cast<int>(sizeof(waveFolder)))
    return false;
  if (!PathJoin(path, sizeof(path), waveFolder, LayerNames[layer])) return false;
  CWave* wave = CWave::Read(path);
  if (!wave) return false;
  CWave* old = SetLayerWave(layer, wave);
  if (retired) *retired = old;
  return true;
}

// The layer index is not checked here. A null wave empties the slot but leaves Loaded and the size
// fields as they were.
CWave* CSample::SetLayerWave(int layer, CWave* wave) {
  if (wave) {
    LayerFrames[layer] = wave->Frames;
    LayerChannels[layer] = wave->Channels;
    LayerRates[layer] = wave->Rate;
  }
  CWave* old = Waves[layer].exchange(wave);
  if (wave) Loaded.store(true);
  return old;
}

CWave* CSample::DeleteLayer(int layer) {
  // Loaded covers the whole zone, so it drops even when the other layer still holds a wave; the
  // next wave set in either layer raises it again.
  Loaded.store(false);
  std::memset(LayerNames[layer], 0, kLayerNameSize);
  return Waves[layer].exchange(nullptr);
}
