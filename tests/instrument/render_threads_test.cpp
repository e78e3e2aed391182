// The instrument with its render pool: the same sound for any number of
// threads and lanes, instances that start and stop their workers with resume,
// suspend and close, and two instances rendering at once (the test that the
// thread sanitizer build runs for races).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// The engine's block as two steps, each with its own run of the render
// threads: the control tick of every part, then the render of every part.
class CSplitBlockSynth : public CVSTSynthKIVO {
 public:
  CSplitBlockSynth() : CVSTSynthKIVO(NullHostCallback) {}

 protected:
  void RenderTick(float* out) override {
    GetEngine().ControlTick();
    GetEngine().RenderBlock(out);
  }
};

std::unique_ptr<CInstrumentHost> MakeHost(int threads, int lanes, bool split = false) {
  auto host = split ? std::make_unique<CInstrumentHost>([] { return std::make_unique<CSplitBlockSynth>(); })
                    : std::make_unique<CInstrumentHost>();
  host->Instrument().SetRenderThreads(threads);
  host->Engine().SetLaneWidth(lanes);
  // Every run goes to the workers, light or not: the identity must hold
  // whichever thread renders a part.
  host->Engine().GetRenderPool().ShareEveryRun(true);
  host->Instrument().resume();
  return host;
}

// The reference: every voice alone, one thread, the control tick and the
// render as separate steps. The song runs past several meter updates (every
// 100 ticks), which decide which parts stay in the mix.
TEST(InstrumentRenderThreads, ADenseSongSoundsTheSameForAnyThreadsAndLanes) {
  constexpr int kBlocks = 24;
  auto reference = MakeHost(1, 0, true);
  const std::vector<float> expected = RenderSong(*reference, kBlocks);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.01f);
  struct Variant {
    int Threads, Lanes;
    bool Split;
  };
  for (auto [threads, lanes, split] : {Variant{1, 0, false}, Variant{1, 8, false}, Variant{2, 8, false},
                                       Variant{8, 4, false}, Variant{8, 8, true}}) {
    auto host = MakeHost(threads, lanes, split);
    const std::vector<float> got = RenderSong(*host, kBlocks);
    ASSERT_EQ(got.size(), expected.size());
    size_t first = got.size();
    for (size_t i = 0; i < got.size() && first == got.size(); ++i)
      if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0) first = i;
    EXPECT_EQ(first, got.size()) << threads << " threads, " << lanes << " lanes" << (split ? ", split" : "")
                                 << ": frame " << first / 2;
    for (int p = 0; p < 16; ++p) {
      EXPECT_EQ(host->Engine().GetPartMeter2(p), reference->Engine().GetPartMeter2(p)) << "part " << p;
      EXPECT_EQ(host->Engine().GetPartMeter3(p), reference->Engine().GetPartMeter3(p)) << "part " << p;
    }
  }
}

// Parts that fall silent: their meters decay below the level that keeps a
// part in the mix, one part mixer is muted half way, and the part effects and
// master effects keep running. Whether a part stays in the mix follows its
// meters, which update every 100 ticks between the tick and the render: the
// one-run block must meet every such edge where the two-step block does.
TEST(InstrumentRenderThreads, PartsFallingSilentLeaveTheMixAsInTheTwoStepBlock) {
  constexpr int kBlocks = 64;  // 1024 ticks
  auto render = [&](int threads, int lanes, bool split) {
    auto host = MakeHost(threads, lanes, split);
    std::vector<float> all;
    std::vector<float> meters;
    for (int block = 0; block < kBlocks; ++block) {
      for (int channel = 0; channel < 16; ++channel) {
        const int root = 40 + channel;
        if (block == channel % 4) host->NoteOn(channel, root, 100);
        if (block == channel % 4 + 1 + channel / 2) host->NoteOff(channel, root);
      }
      if (block == 20) host->Controller(5, 7, 0);  // a part's volume down to nothing
      if (block == 30) host->Instrument().GetEngine().PartMuted[6] = 1;
      const CStereo out = host->Render(kBlock, kBlock);
      for (size_t i = 0; i < out.Size(); ++i) all.push_back(out.Left[i] + out.Right[i]);
      for (int p = 0; p < 16; ++p) meters.push_back(host->Engine().GetPartMeter3(p));
    }
    return std::pair{all, meters};
  };
  const auto [expected, expectedMeters] = render(1, 0, true);
  for (auto [threads, lanes] : {std::pair{1, 0}, std::pair{8, 8}}) {
    const auto [got, gotMeters] = render(threads, lanes, false);
    ASSERT_EQ(got.size(), expected.size());
    size_t first = got.size();
    for (size_t i = 0; i < got.size() && first == got.size(); ++i)
      if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0) first = i;
    EXPECT_EQ(first, got.size()) << threads << " threads, " << lanes << " lanes: frame " << first;
    EXPECT_TRUE(gotMeters == expectedMeters) << threads << " threads, " << lanes << " lanes";
  }
  // The song ends in silence, with the meters at rest: the edges were met.
  EXPECT_EQ(expectedMeters[expectedMeters.size() - 1], 0.0f);
}

// Waits until every render worker of the instance is parked; false if that
// never happens within a generous while (nothing here is timed).
bool AllWorkersPark(CInstrumentHost& host) {
  const CRenderPool& pool = host.Engine().GetRenderPool();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pool.ParkedWorkers() < pool.Threads() - 1) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// An instance with its pool on that plays nothing never wakes a worker, even
// with every run offered to the workers, and after its notes and their
// effect tails have died away it stops waking them again; its workers sleep.
TEST(InstrumentRenderThreads, AnIdleInstanceWakesNoWorker) {
  auto host = MakeHost(4, 8);
  const CRenderPool& pool = host->Engine().GetRenderPool();
  ASSERT_EQ(pool.Threads(), 4);
  const CStereo silence = host->Render(kHostRate, 256);
  EXPECT_EQ(Peak(silence.Left), 0.0);
  EXPECT_EQ(pool.GetSharedRunCount(), 0u);
  EXPECT_EQ(pool.GetWakeCount(), 0u);
  ASSERT_TRUE(AllWorkersPark(*host));

  // A chord on four parts is shared out.
  for (int channel = 0; channel < 4; ++channel) host->NoteOn(channel, 60 + channel, 100);
  const CStereo chord = host->Render(kHostRate / 2, 256);
  EXPECT_GT(Peak(chord.Left), 0.01);
  EXPECT_GT(pool.GetSharedRunCount(), 0u);
  for (int channel = 0; channel < 4; ++channel) host->NoteOff(channel, 60 + channel);
  // Until the releases, delays and meters have come to rest; then nothing
  // is shared any more.
  uint64_t shared = pool.GetSharedRunCount();
  int quietSeconds = 0;
  for (int second = 0; second < 60 && quietSeconds < 2; ++second) {
    host->Render(kHostRate, 256);
    quietSeconds = pool.GetSharedRunCount() == shared ? quietSeconds + 1 : 0;
    shared = pool.GetSharedRunCount();
  }
  EXPECT_EQ(quietSeconds, 2) << "the parts kept waking the workers";
  EXPECT_TRUE(AllWorkersPark(*host));
  const uint64_t wakes = pool.GetWakeCount();
  host->Render(kHostRate, 256);
  EXPECT_EQ(pool.GetWakeCount(), wakes);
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
