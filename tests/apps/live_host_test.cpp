// kivo-play's audio side on the plug-in module: a song played block by block
// sounds sample for sample as kivo-render's loop renders it, a live message
// plays at the start of the next block, malformed input is refused, a
// capture that is not drained drops whole blocks and counts them instead of
// waiting, and the capture's own writer thread keeps every frame while the
// main thread is held.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "../../apps/kivo-play/capture_writer.h"
#include "../../apps/kivo-play/live_host.h"
#include "../../apps/kivo-render/render_loop.h"
#include "platform/temp_folder.h"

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

// The capture goes to its file on a thread of its own: while the main thread
// is held for twenty times the ring's length (as an open dialog or a slow
// redraw would hold it), the audio thread renders in real time and not one
// frame is lost: the file holds every frame rendered, sample for sample as
// kivo-render's loop renders the song.
TEST_F(LiveHost, TheCaptureKeepsEveryFrameWhileTheMainThreadIsHeld) {
  const std::vector<MidiFileEvent> song = {{1000, Message(0x90, 69, 100)}, {20000, Message(0x80, 69, 0)}};
  const std::vector<float> reference = Reference(song);
  CTempFolder folder;
  const std::string path = folder.Path("capture.wav");
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  {
    CPlugInInstance instance(module, kRate, kBlock);
    CLiveHost host(instance, kRate, 0.05);  // a ring of 4096 frames, about 93 ms
    host.SetSong(song);
    CCaptureWriter writer;
    writer.Start(&host, file);
    // The audio thread: blocks in real time until the reference is covered.
    std::thread audio([&] {
      std::vector<float> left(kBlock), right(kBlock);
      auto next = std::chrono::steady_clock::now();
      for (int b = 0; b < kBlocks; ++b) {
        host.RenderBlock(left.data(), right.data(), kBlock);
        next += std::chrono::microseconds(1000000LL * kBlock / kRate);
        std::this_thread::sleep_until(next);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1900));  // the main thread, held
    audio.join();
    EXPECT_TRUE(writer.Stop());
    EXPECT_EQ(host.GetCaptureOverruns(), 0u);
    EXPECT_EQ(writer.GetFramesWritten(), static_cast<uint64_t>(kBlock) * kBlocks);
  }
  ASSERT_EQ(sf_close(file), 0);
  SF_INFO read{};
  SNDFILE* in = sf_open(path.c_str(), SFM_READ, &read);
  ASSERT_NE(in, nullptr);
  std::vector<float> captured(static_cast<size_t>(read.frames) * 2);
  EXPECT_EQ(sf_readf_float(in, captured.data(), read.frames), read.frames);
  sf_close(in);
  EXPECT_EQ(captured, reference);
}

}  // namespace
