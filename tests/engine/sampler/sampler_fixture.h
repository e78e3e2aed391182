// Test helpers of the sampler: wave files of known pitch written with
// libsndfile into a temporary folder, multisamples made from them through the
// multisample's own operations, renders through either resampler, and pitch
// measurement.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sampler/fast_resample.h"
#include "engine/sampler/multi_sample.h"
#include "engine/sampler/resample.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"

constexpr double kMiddleC = 261.6255653005986;  // key 60

// Writes a float wave file; `value`(frame, channel) gives the samples.
inline bool WriteWave(const std::string& path, int frames, int channels, int rate,
                      const std::function<float(int, int)>& value, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> samples(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(f) * channels + c] = value(f, c);
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return written == frames;
}

inline std::function<float(int, int)> Sine(double frequency, int rate, float level = 0.5f) {
  return [=](int f, int) { return level * static_cast<float>(std::sin(2.0 * M_PI * frequency * f / rate)); };
}

// A multisample "sine" in `folder`: one second of a looped mono sine at middle
// C, root key 60, playing every key from 0 up. Returns the path a program
// names it by (without ".kdi"), or an empty path when a step failed.
inline std::string WriteSineMultiSample(const CTempFolder& folder) {
  const std::string wave = folder.Path("c.wav");
  auto m = std::make_unique<CMultiSample>();
  if (!WriteWave(wave, 44100, 1, 44100, Sine(kMiddleC, 44100)) || !m->Create(folder.Path("sine.kdi").c_str()) ||
      !m->ImportWave(wave.c_str(), 0, 0))
    return std::string();
  m->SetRootKey(0, 60);
  m->SetTopKey(0, 127);
  m->SetPlayMode(kPlayModeLoop);
  return m->Save() ? folder.Path("sine") : std::string();
}

// Frequency from the rising zero crossings (linearly interpolated) of s.
inline double MeasureFrequency(const std::vector<float>& s, double rate, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) / (last - first) * rate;
}

inline double Cents(double frequency, double expected) { return 1200.0 * std::log2(frequency / expected); }

inline float PitchOfKey(int key) { return static_cast<float>(key - 69) / 192.0f; }

enum class Resampler { kFast, kHighQuality };
inline const char* ResamplerName(Resampler r) { return r == Resampler::kFast ? "block" : "sinc"; }

class SamplerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Temp.Path().empty());
  }

  std::string File(const std::string& name) const { return Temp.Path(name); }

  // A new multisample "name.kdi" in the temporary folder whose zone 0 (keys
  // up to 127, root key 60) plays `layer0` (and `layer1` when given), both
  // paths of wave files elsewhere.
  void MakeMultiSample(CMultiSample& m, const std::string& name, const std::string& layer0,
                       const std::string& layer1 = "") {
    ASSERT_TRUE(m.Create(File(name + ".kdi").c_str()));
    ASSERT_TRUE(m.ImportWave(layer0.c_str(), 0, 0));
    if (!layer1.empty()) {
      ASSERT_TRUE(m.ImportWave(layer1.c_str(), 0, 1));
    }
    m.SetRootKey(0, 60);
    m.SetTopKey(0, 127);
    ASSERT_TRUE(m.Save());
  }

  // Renders `frames` samples of the voice started at key / velocity, through
  // the chosen resampler, at the pitch the key asks for. Stereo output of the
  // block resampler goes to `right` when given.
  std::vector<float> Render(CMultiSample& m, Resampler kind, int key, int velocity, int frames, int voice = 0,
                            std::vector<float>* right = nullptr, float layerMix = -1.0f) {
    std::vector<float> out;
    const float ratio = m.StartVoice(voice, PitchOfKey(key), velocity, false);
    if (ratio <= 0.0f) return std::vector<float>(frames, 0.0f);
    if (kind == Resampler::kHighQuality) {
      auto r = std::make_unique<CResample>();
      EXPECT_TRUE(r->Start(&m, ratio, 10, voice));
      for (int i = 0; i < frames; ++i) {
        if (layerMix >= 0.0f) m.SetLayerMix(voice, layerMix);
        out.push_back(r->Process(ratio));
      }
      return out;
    }
    auto fast = std::make_unique<CFastResample>();
    EXPECT_TRUE(fast->StartVoice(&m, voice, 0.0));
    // The oscillator's phase increment for this pitch: 2^25 per cycle.
    int32_t increment = static_cast<int32_t>(std::lround(ratio / m.GetRateFactor(voice)));
    int32_t incrementStep = 0;
    float mix = layerMix >= 0.0f ? layerMix : 0.0f, mixStep = 0.0f;
    for (int done = 0; done < frames; done += 32) {
      float block[64] = {};
      fast->RenderBlock(block, 32, mix, mixStep, increment, incrementStep);
      for (int i = 0; i < 32 && done + i < frames; ++i) {
        out.push_back(block[2 * i]);
        if (right) right->push_back(block[2 * i + 1]);
      }
    }
    return out;
  }

  CTempFolder Temp;

 private:
};

inline bool AllFinite(const std::vector<float>& s) {
  for (float v : s)
    if (!std::isfinite(v)) return false;
  return true;
}

inline float LargestStep(const std::vector<float>& s, size_t from = 1, size_t to = SIZE_MAX) {
  float step = 0.0f;
  to = std::min(to, s.size());
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
  return step;
}

inline double SampleRms(const std::vector<float>& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double SamplePeak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double p = 0.0;
  for (size_t i = from; i < to; ++i) p = std::max(p, static_cast<double>(std::fabs(s[i])));
  return p;
}
