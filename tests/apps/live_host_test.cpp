// kivo-play's audio side on the plug-in module: a song played block by block
// sounds sample for sample as kivo-render's loop renders it, a live message
// plays at the start of the next block, malformed input is refused, and a
// capture that is not drained drops whole blocks and counts them instead of
// waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../apps/kivo-play/live_host.h"
#include "../../apps/kivo-render/render_loop.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kBlock = 256;
constexpr int kBlocks = 120;

uint32_t Message(uint8_t status, uint8_t a, uint8_t b) { return status | a << 8 | b << 16; }

class LiveHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Load(KIVO_MODULE_PATH)) << module.GetError(); }

  // The reference: kivo-render's loop over the same events.
  std::vector<float> Reference(const std::vector<MidiFileEvent>& events) {
    CPlugInInstance instance(module, kRate, kBlock);
    std::vector<float> out;
    DriveModule(instance, events, static_cast<uint64_t>(kBlocks) * kBlock, kBlock,
                [&](const float* left, const float* right, int n) {
                  for (int i = 0; i < n; ++i) out.insert(out.end(), {left[i], right[i]});
                  return true;
                });
    return out;
  }
  // Renders kBlocks blocks through a live host; `before(block)` runs before each one.
  template <class Before>
  std::vector<float> Live(const std::vector<MidiFileEvent>& song, Before&& before) {
    CPlugInInstance instance(module, kRate, kBlock);
    CLiveHost host(instance, kRate, 1.0);
    host.SetSong(song);
    std::vector<float> left(kBlock), right(kBlock), out(2 * static_cast<size_t>(kBlock) * kBlocks);
    size_t taken = 0;
    for (int b = 0; b < kBlocks; ++b) {
      before(host, b);
      host.RenderBlock(left.data(), right.data(), kBlock);
      taken += host.TakeCaptured(out.data() + 2 * taken, kBlock);
    }
    EXPECT_EQ(taken, static_cast<size_t>(kBlock) * kBlocks);
    EXPECT_EQ(host.GetCaptureOverruns(), 0u);
    return out;
  }

  CPlugInModule module;
};

TEST_F(LiveHost, SongPlaysAsTheRenderLoopPlaysIt) {
  const std::vector<MidiFileEvent> song = {{1000, Message(0x90, 69, 100)},
                                           {5003, Message(0x91, 76, 90)},
                                           {5003, Message(0xB0, 7, 80)},
                                           {20000, Message(0x80, 69, 0)}};
  const std::vector<float> reference = Reference(song);
  const std::vector<float> live = Live(song, [](CLiveHost&, int) {});
  ASSERT_EQ(live.size(), reference.size());
  EXPECT_EQ(live, reference);
  float peak = 0.0f;
  for (float s : live) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.01f) << "the song sounds";
}

TEST_F(LiveHost, ALiveMessagePlaysAtTheStartOfTheNextBlock) {
  const std::vector<float> reference = Reference({{40 * kBlock, Message(0x90, 64, 110)}});
  const std::vector<float> live = Live({}, [](CLiveHost& host, int block) {
    if (block == 40) {
      const uint8_t note[3] = {0x90, 64, 110};
      EXPECT_TRUE(host.PostMidi(note, 3));
    }
  });
  EXPECT_EQ(live, reference);
}

TEST_F(LiveHost, RefusesMalformedMessages) {
  CPlugInInstance instance(module, kRate, kBlock);
  CLiveHost host(instance, kRate, 0.0);
  const struct {
    std::vector<uint8_t> Bytes;
    bool Taken;
  } cases[] = {
      {{0x90, 60, 100}, true}, {{0xC0, 5}, true},        {{0xF8}, true},       {{0x90, 60}, false},
      {{0x45, 60, 100}, false}, {{0xF0, 0x7E, 0xF7}, false}, {{0xC0, 5, 1}, false}, {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host.PostMidi(c.Bytes.data(), static_cast<uint32_t>(c.Bytes.size())), c.Taken) << int(c.Bytes.size());
}

TEST_F(LiveHost, AFullCaptureDropsWholeBlocksAndCountsThem) {
  CPlugInInstance instance(module, kRate, kBlock);
  CLiveHost host(instance, kRate, 600.0 / kRate);  // room for 1024 frames
  std::vector<float> left(kBlock), right(kBlock);
  for (int b = 0; b < 6; ++b) host.RenderBlock(left.data(), right.data(), kBlock);
  EXPECT_EQ(host.GetCaptureOverruns(), 2u);
  std::vector<float> out(2 * 2048);
  EXPECT_EQ(host.TakeCaptured(out.data(), 2048), 1024u);
  host.RenderBlock(left.data(), right.data(), kBlock);
  EXPECT_EQ(host.TakeCaptured(out.data(), 2048), static_cast<size_t>(kBlock));
  EXPECT_EQ(host.GetBlocks(), 7u);
}

}  // namespace
