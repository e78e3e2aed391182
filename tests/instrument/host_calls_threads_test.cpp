// A host's two threads on one instance: the audio thread renders a song
// while the user-interface thread moves parameters, loads programs and
// restores preset and state chunks, as a host's editor and project loader
// do. Suites named Threads* also run under ThreadSanitizer, which must find
// nothing; the output stays finite throughout.
#include <gtest/gtest.h>

#include <algorithm>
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

// A host index whose parameter reads back exactly 0.25 when set to it.
VstInt32 ExactIndex(CVSTSynthKIVO& synth) {
  VstInt32 index = 0;
  for (; index < kInstrumentParameters; ++index) {
    const float before = synth.getParameter(index);
    synth.setParameter(index, 0.25f);
    const bool exact = synth.getParameter(index) == 0.25f;
    synth.setParameter(index, before);
    if (exact) break;
  }
  return index;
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

  const VstInt32 last = ExactIndex(synth);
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
    // The editor's part setup and program commands.
    synth.SetMixerValue(1 * 1024 + PartMixer::kVoices, static_cast<float>(4 + round) / 128.0f);
    synth.SetSysValue(40 + round % 4, static_cast<float>(round) / 128.0f);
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

// While another thread loads (holds an exclusive section), the audio thread
// neither waits nor touches the instance: host automation on it is kept for
// the next block, and its blocks sound silent until the load is done.
TEST(ThreadsHostCalls, TheAudioThreadNeverWaitsForALoad) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  const VstInt32 index = ExactIndex(synth);
  ASSERT_LT(index, kInstrumentParameters);
  host.NoteOn(0, 60);
  ASSERT_GT(Peak(host.Render(2048).Left), 1e-3);

  std::atomic<bool> loading{false}, done{false};
  std::thread editor([&] {
    CExclusiveHostCall section(synth.GetHostCallGate());
    loading = true;
    while (!done) std::this_thread::yield();
  });
  while (!loading) std::this_thread::yield();
  synth.setParameter(index, 0.25f);  // on the audio thread: returns at once
  EXPECT_EQ(Peak(host.Render(1024).Left), 0.0);
  done = true;
  editor.join();
  EXPECT_GT(Peak(host.Render(1024).Left), 1e-3);  // the note plays on
  EXPECT_FLOAT_EQ(synth.getParameter(index), 0.25f);
}

}  // namespace

namespace {

// The editor's Panic on its own thread while the audio thread renders a held
// note through a delay at its top feedback: the Panic runs between two
// blocks, and every block the audio thread starts after it is silent.
TEST(ThreadsHostCalls, PanicFromTheEditorThreadSilencesTheBlocksAfterIt) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  host.SetStored(316, 1.0f);    // delay on
  host.SetStored(288, 127.0f);  // feedback at its top
  host.SetStored(289, 100.0f);  // delay level
  host.NoteOn(0, 60, 127);
  host.Render(kBlock, kBlock);
  // The audio thread renders on until 100 blocks after the Panic.
  constexpr int kBlocks = 100000;
  std::vector<double> peaks(kBlocks, 0.0);
  std::atomic<int> blocks{0};
  std::atomic<int> until{kBlocks};
  std::thread audio([&] {
    for (int b = 0; b < until.load(std::memory_order_acquire); ++b) {
      const CStereo out = host.Render(kBlock, kBlock);
      peaks[static_cast<size_t>(b)] = std::max(Peak(out.Left), Peak(out.Right));
      blocks.store(b + 1, std::memory_order_release);
    }
  });
  while (blocks.load(std::memory_order_acquire) < 100) std::this_thread::yield();
  synth.SetSysValue(135, 1.0f);
  // The block in flight may have started before the Panic; the next one
  // cannot have.
  const int after = blocks.load(std::memory_order_acquire) + 1;
  until.store(std::min(after + 100, kBlocks), std::memory_order_release);
  audio.join();
  ASSERT_LT(after + 50, blocks.load());
  EXPECT_GT(peaks[50], 1e-3);  // it sounded before
  for (int b = after; b < blocks.load(); ++b) ASSERT_LT(peaks[static_cast<size_t>(b)], 3.1622776e-5) << "block " << b;
}

}  // namespace
