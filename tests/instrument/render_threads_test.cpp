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
#include "integration/instrument_host.h"

namespace {

constexpr int kBlock = 512;

// Renders `blocks` host blocks of a dense song: four-note chords every few
// blocks on all 16 channels, the sustain pedal going down and up, a pitch
// bend and the modulation wheel. Interleaved frames.
std::vector<float> RenderSong(CInstrumentHost& host, int blocks) {
  std::vector<float> all;
  for (int block = 0; block < blocks; ++block) {
    for (int channel = 0; channel < 16; ++channel) {
      if ((block + channel) % 3 == 0) {
        const int root = 36 + (block * 5 + channel * 7) % 36;
        for (int k = 0; k < 4; ++k) host.NoteOn(channel, root + 3 * k + (k > 1), 60 + 15 * k, 37 * k);
      }
      if ((block + channel) % 3 == 2) {
        const int root = 36 + ((block - 2) * 5 + channel * 7) % 36;
        for (int k = 0; k < 4; ++k) host.NoteOff(channel, root + 3 * k + (k > 1), 300 + k);
      }
      if (block % 8 == channel % 8) host.Controller(channel, 64, block % 16 < 8 ? 127 : 0, 100);
      if (block % 5 == 1) host.Controller(channel, 1, (block * 13) % 128, 200);
      if (block % 7 == 3) host.Send(0xE0 | channel, 0, (block * 11) % 128, 50);
    }
    const CStereo out = host.Render(kBlock, kBlock);
    for (size_t i = 0; i < out.Size(); ++i) {
      all.push_back(out.Left[i]);
      all.push_back(out.Right[i]);
    }
  }
  return all;
}

std::unique_ptr<CInstrumentHost> MakeHost(int threads, int lanes) {
  auto host = std::make_unique<CInstrumentHost>();
  host->Instrument().SetRenderThreads(threads);
  host->Engine().SetLaneWidth(lanes);
  host->Instrument().resume();
  return host;
}

TEST(InstrumentRenderThreads, ADenseSongSoundsTheSameForAnyThreadsAndLanes) {
  constexpr int kBlocks = 24;
  auto reference = MakeHost(1, 0);
  const std::vector<float> expected = RenderSong(*reference, kBlocks);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.01f);
  for (auto [threads, lanes] : {std::pair{1, 8}, std::pair{8, 4}}) {
    auto host = MakeHost(threads, lanes);
    const std::vector<float> got = RenderSong(*host, kBlocks);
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
    auto host = MakeHost(4, 8);
    RenderSong(*host, 1);
  }
}

TEST(InstrumentRenderThreads, TwoInstancesRenderAtOnce) {
  auto a = MakeHost(3, 8);
  auto b = MakeHost(3, 4);
  std::vector<float> outA, outB;
  std::thread other([&] { outB = RenderSong(*b, 12); });
  outA = RenderSong(*a, 12);
  other.join();
  EXPECT_TRUE(outA == outB);  // the same song on the same program
}

}  // namespace
