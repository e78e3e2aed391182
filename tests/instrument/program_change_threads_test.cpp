// Program changes prepared on the loader thread while the audio thread plays
// and the editor's thread changes the instance: the three threads share the
// parts' rows, tables and messages only through the hand-over of the
// preparation. Suites named Threads* also run under ThreadSanitizer, which
// must find nothing; the output stays finite and every change switches.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "integration/instrument_host.h"

namespace {

constexpr int kBlock = 256;

TEST(ThreadsProgramChange, TheLoaderPreparesWhileTheAudioAndEditorThreadsRun) {
  CInstrumentHost host;
  host.Live();
  CVSTSynthKIVO& synth = host.Instrument();
  // Programs of their own voice counts, so that switches divide the voices.
  CProgram& programs = synth.GetProgramStore();
  for (int n = 0; n < 32; ++n) programs.GetBank(0)->Programs[n].Record[344] = static_cast<float>(2 + n % 7);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  bool finite = true;
  std::thread audio([&] {
    for (int b = 0; !stop.load(std::memory_order_acquire) || b < 40; ++b) {
      for (int channel = 0; channel < 4; ++channel) {
        if ((b + channel) % 5 == 0) host.Send(0xC0 | channel, (b * 7 + channel) % 32, 0, 3 * channel);
        if ((b + channel) % 3 == 0) host.NoteOn(channel, 48 + (b + 5 * channel) % 24, 90, 11);
        if ((b + channel) % 3 == 2) host.NoteOff(channel, 48 + (b - 2 + 5 * channel) % 24, 7);
        if (b % 4 == channel) host.Controller(channel, 1, (b * 13) % 128, 20);
      }
      const CStereo out = host.Render(kBlock, kBlock);
      for (size_t i = 0; i < out.Size(); ++i) finite = finite && std::isfinite(out.Left[i]) && std::isfinite(out.Right[i]);
      blocks.store(b + 1, std::memory_order_release);
    }
  });
  while (blocks.load(std::memory_order_acquire) == 0) std::this_thread::yield();

  // The editor: voice counts of parts that play nothing, programs of the
  // current part, the loads in flight.
  for (int round = 0; round < 12; ++round) {
    synth.SetMixerValue((8 + round % 4) * 1024 + PartMixer::kVoices, static_cast<float>(1 + round % 5) / 128.0f);
    if (round % 3 == 0) synth.setProgram(round % 8);
    int pending = synth.GetPendingLoads();
    EXPECT_GE(pending, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_TRUE(finite);

  // Every change switches once the loader is done.
  for (int i = 0; i < 20000 && synth.GetPendingLoads() > 0; ++i) {
    host.Render(kBlock, kBlock);
    std::this_thread::yield();
  }
  EXPECT_EQ(synth.GetPendingLoads(), 0);
  for (int part = 0; part < 4; ++part) EXPECT_FALSE(synth.IsPartProgramPending(part));
}

}  // namespace
