// The instrument with its render pool: the same sound for any number of
// threads and lanes, instances that start and stop their workers with resume,
// suspend and close, and two instances rendering at once (the test that the
// thread sanitizer build runs for races).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "instrument/vst_synth_kivo.h"

namespace {

constexpr int kBlock = 512;

// Renders `blocks` host blocks of a dense song: four-note chords every few
// blocks on all 16 channels, the sustain pedal going down and up, a pitch
// bend and the modulation wheel.
std::vector<float> RenderSong(CVSTSynthKIVO& synth, int blocks) {
  std::vector<float> left(kBlock), right(kBlock), all;
  float* channels[2] = {left.data(), right.data()};
  std::vector<VstMidiEvent> pending;
  auto send = [&](int status, int a, int b, int delta) {
    VstMidiEvent e;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(a);
    e.midiData[2] = static_cast<char>(b);
    pending.push_back(e);
  };
  for (int block = 0; block < blocks; ++block) {
    pending.clear();
    for (int channel = 0; channel < 16; ++channel) {
      if ((block + channel) % 3 == 0) {
        const int root = 36 + (block * 5 + channel * 7) % 36;
        for (int k = 0; k < 4; ++k) send(0x90 | channel, root + 3 * k + (k > 1), 60 + 15 * k, 37 * k);
      }
      if ((block + channel) % 3 == 2) {
        const int root = 36 + ((block - 2) * 5 + channel * 7) % 36;
        for (int k = 0; k < 4; ++k) send(0x80 | channel, root + 3 * k + (k > 1), 0, 300 + k);
      }
      if (block % 8 == channel % 8) send(0xB0 | channel, 64, block % 16 < 8 ? 127 : 0, 100);
      if (block % 5 == 1) send(0xB0 | channel, 1, (block * 13) % 128, 200);
      if (block % 7 == 3) send(0xE0 | channel, 0, (block * 11) % 128, 50);
    }
    std::vector<VstEvent*> list;
    for (VstMidiEvent& e : pending) list.push_back(reinterpret_cast<VstEvent*>(&e));
    VstEvents events;
    events.numEvents = static_cast<VstInt32>(list.size());
    events.events = list.data();
    synth.processEvents(&events);
    synth.process(nullptr, channels, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      all.push_back(left[i]);
      all.push_back(right[i]);
    }
  }
  return all;
}

std::unique_ptr<CVSTSynthKIVO> MakeSynth(int threads, int lanes) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(44100.0f);
  synth->SetRenderThreads(threads);
  synth->GetEngine().SetLaneWidth(lanes);
  synth->resume();
  return synth;
}

TEST(InstrumentRenderThreads, ADenseSongSoundsTheSameForAnyThreadsAndLanes) {
  constexpr int kBlocks = 24;
  auto reference = MakeSynth(1, 0);
  const std::vector<float> expected = RenderSong(*reference, kBlocks);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.01f);
  for (auto [threads, lanes] : {std::pair{1, 8}, std::pair{8, 4}}) {
    auto synth = MakeSynth(threads, lanes);
    const std::vector<float> got = RenderSong(*synth, kBlocks);
    ASSERT_EQ(got.size(), expected.size());
    size_t first = got.size();
    for (size_t i = 0; i < got.size() && first == got.size(); ++i)
      if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0) first = i;
    EXPECT_EQ(first, got.size()) << threads << " threads, " << lanes << " lanes: frame " << first / 2;
  }
}

TEST(InstrumentRenderThreads, ResumeStartsTheWorkersAndSuspendStopsThem) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->SetRenderThreads(3);
  EXPECT_EQ(synth->GetEngine().GetRenderThreads(), 1);
  synth->resume();
  EXPECT_EQ(synth->GetEngine().GetRenderThreads(), 3);
  synth->suspend();
  EXPECT_EQ(synth->GetEngine().GetRenderThreads(), 1);
  synth->resume();
  EXPECT_EQ(synth->GetEngine().GetRenderThreads(), 3);
  synth->close();
  EXPECT_EQ(synth->GetEngine().GetRenderThreads(), 1);
}

// The sanitizer build reports any leak at exit. Engines stand for the
// instruments here (an instrument is slow to build in that build); the
// instrument's own start and stop are tested above.
TEST(InstrumentRenderThreads, FiftyEnginesComeAndGoWithTheirWorkers) {
  float out[2 * kFramesPerBlock];
  for (int i = 0; i < 50; ++i) {
    auto engine = std::make_unique<CEngine>();
    engine->Initialize();
    engine->SetRenderThreads(4);
    engine->RenderBlock(out);
    if (i % 2) engine->SetRenderThreads(1);  // the others go with their workers running
  }
  for (int i = 0; i < 3; ++i) {
    auto synth = MakeSynth(4, 8);
    RenderSong(*synth, 1);
  }
}

TEST(InstrumentRenderThreads, TwoInstancesRenderAtOnce) {
  auto a = MakeSynth(3, 8);
  auto b = MakeSynth(3, 4);
  std::vector<float> outA, outB;
  std::thread other([&] { outB = RenderSong(*b, 12); });
  outA = RenderSong(*a, 12);
  other.join();
  EXPECT_TRUE(outA == outB);  // the same song on the same program
}

}  // namespace
