// A host's two threads on one instance: the audio thread renders a song
// while the user-interface thread moves parameters, loads programs and
// restores preset and state chunks, as a host's editor and project loader
// do. Suites named Threads* also run under ThreadSanitizer, which must find
// nothing; the output stays finite throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "integration/instrument_host.h"

namespace {

constexpr int kBlock = 256;

// The audio thread: chords on four channels with the sustain pedal, in host
// blocks, until `stop`. Returns whether every sample was finite.
bool PlayUntil(CInstrumentHost& host, const std::atomic<bool>& stop, std::atomic<int>& blocks) {
  bool finite = true;
  for (; !stop.load(std::memory_order_acquire) || blocks < 8; ++blocks) {
    for (int channel = 0; channel < 4; ++channel) {
      const int root = 40 + (blocks * 7 + channel * 5) % 30;
      if ((blocks + channel) % 4 == 0)
        for (int k = 0; k < 3; ++k) host.NoteOn(channel, root + 4 * k, 90, 17 * k);
      if ((blocks + channel) % 4 == 3)
        for (int k = 0; k < 3; ++k) host.NoteOff(channel, 40 + ((blocks - 3) * 7 + channel * 5) % 30 + 4 * k, 5);
      if (blocks % 6 == channel) host.Controller(channel, 64, blocks % 12 < 6 ? 127 : 0, 9);
    }
    const CStereo out = host.Render(kBlock, kBlock);
    for (size_t i = 0; i < out.Size(); ++i) finite = finite && std::isfinite(out.Left[i]) && std::isfinite(out.Right[i]);
  }
  return finite;
}

TEST(ThreadsHostCalls, EditorThreadChangesWhileTheAudioThreadRenders) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  // Chunks to restore, taken before the threads start.
  void* data = nullptr;
  const VstInt32 presetSize = synth.getChunk(&data, true);
  ASSERT_GT(presetSize, 0);
  const std::vector<uint8_t> preset(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + presetSize);
  const VstInt32 stateSize = synth.getChunk(&data, false);
  ASSERT_GT(stateSize, 0);
  const std::vector<uint8_t> state(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + stateSize);

  // A parameter that reads back exactly what is set.
  VstInt32 last = 0;
  while (last < kInstrumentParameters) {
    const float before = synth.getParameter(last);
    synth.setParameter(last, 0.25f);
    const bool exact = synth.getParameter(last) == 0.25f;
    synth.setParameter(last, before);
    if (exact) break;
    ++last;
  }
  ASSERT_LT(last, kInstrumentParameters);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  bool finite = false;
  std::thread audio([&] { finite = PlayUntil(host, stop, blocks); });
  // The editor thread starts once the instance renders on the audio thread.
  while (blocks == 0) std::this_thread::yield();
  const int blocksAtStart = blocks;

  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 200; ++i) {
      const VstInt32 index = static_cast<VstInt32>(next() % kInstrumentParameters);
      synth.setParameter(index, static_cast<float>(next() % 1001) / 1000.0f);
      (void)synth.getParameter(index);
    }
    synth.setParameter(synth.GetParameterInterface().GetAutomationIndex(344), 0.125f * (1 + round % 3));
    synth.setProgram(round * 3);
    std::vector<uint8_t> copy = preset;
    synth.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), true);
    if (round % 3 == 2) {
      copy = state;
      synth.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
    }
  }
  // The host reads back what it set at once, while the audio thread may
  // not have applied it yet; once applied the instance holds it too.
  synth.setParameter(last, 0.25f);
  EXPECT_FLOAT_EQ(synth.getParameter(last), 0.25f);
  const int blocksBefore = blocks;
  EXPECT_GT(blocksBefore, blocksAtStart);  // the audio thread rendered on meanwhile
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_TRUE(finite);
  EXPECT_GE(blocks, blocksBefore);
  synth.suspend();
  EXPECT_NEAR(synth.getParameter(last), 0.25f, 0.01f);
}

}  // namespace
