// A host's user-interface thread reading an instance while its audio thread
// plays: program changes (prepared on the loader thread), controllers, pitch
// bends and notes on several channels, against state chunks, parameter values
// and texts, program names and an open editor's idle work on the other
// thread, as a host polls them for its own display. Suites named Threads*
// also run under ThreadSanitizer, which must find nothing: whatever the
// reading thread sees was published by the audio thread, and a chunk taken
// meanwhile is whole (it restores into a new instance).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gui/editor_fixture.h"
#include "integration/instrument_host.h"

namespace {

constexpr int kBlock = 256;
constexpr int kChannels = 4;

// One block of the audio thread's MIDI: a program change on one of the
// channels every few blocks, controllers that move parameters (modulation,
// volume, pan, the sound controllers), pitch bends and chords.
void SendBlockMidi(CInstrumentHost& host, int b) {
  for (int channel = 0; channel < kChannels; ++channel) {
    if ((b + channel) % 7 == 0) host.Send(0xC0 | channel, (b * 5 + channel * 3) % 24, 0, 5 * channel);
    if ((b + channel) % 3 == 0) host.NoteOn(channel, 48 + (b + 5 * channel) % 24, 90, 11);
    if ((b + channel) % 3 == 2) host.NoteOff(channel, 48 + (b - 2 + 5 * channel) % 24, 7);
    for (int cc : {1, 7, 10, 71, 74}) host.Controller(channel, cc, (b * 13 + cc + channel * 29) % 128, 20 + cc);
    host.Send(0xE0 | channel, 0, (b * 9 + channel) % 128, 40);
  }
}

TEST(ThreadsHostReads, TheUserInterfaceThreadReadsWhileTheAudioThreadPlaysMidi) {
  CInstrumentHost host;
  host.Live();
  CVSTSynthKIVO& synth = host.Instrument();
  // Programs of their own voice counts and cut-offs, so that a change moves
  // what the reads see.
  CProgram& programs = synth.GetProgramStore();
  for (int n = 0; n < 24; ++n) {
    programs.GetBank(0)->Programs[n].Record[344] = static_cast<float>(2 + n % 7);
    programs.GetBank(0)->Programs[n].Record[40] += static_cast<float>(n);
  }

  // The editor open in a headless window over the build's layout.
  editortest::CHostWindow window;
  CVSTEditorKIVO* editor = nullptr;
  {
    editortest::CBuildDataFolder data;
    editor = synth.GetEditorObject();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->OpenAt(window.Handle, 0, 0));
  }
  HeadlessDriver::AdvanceTime(50);
  editor->idle();

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  bool finite = true;
  std::thread audio([&] {
    for (int b = 0; !stop.load(std::memory_order_acquire) || b < 60; ++b) {
      SendBlockMidi(host, b);
      const CStereo out = host.Render(kBlock, kBlock);
      for (size_t i = 0; i < out.Size(); ++i) finite = finite && std::isfinite(out.Left[i]) && std::isfinite(out.Right[i]);
      blocks.store(b + 1, std::memory_order_release);
    }
  });
  while (blocks.load(std::memory_order_acquire) == 0) std::this_thread::yield();

  // The user-interface thread: what a host polls for its display and saves
  // with its project, and the editor's idle work.
  std::vector<uint8_t> lastState;
  char text[256];
  int rounds = 0;
  for (; rounds < 13 || blocks.load(std::memory_order_acquire) < 60; ++rounds) {
    for (VstInt32 index = rounds % 8; index < kInstrumentParameters; index += 8) {
      const float value = synth.getParameter(index);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << index << " " << value;
      synth.getParameterDisplay(index, text);
      EXPECT_LT(std::strlen(text), static_cast<size_t>(kParameterNameSize));
    }
    synth.getProgramName(text);
    for (VstInt32 p = 0; p < 8; ++p) synth.getProgramNameIndexed(0, (rounds + p) % kInstrumentPrograms, text);
    for (VstInt32 channel = 0; channel < kChannels; ++channel) {
      MidiProgramName name{};
      EXPECT_GE(synth.getCurrentMidiProgram(channel, &name), 0);
      name.thisProgramIndex = rounds % kInstrumentPrograms;
      synth.getMidiProgramName(channel, &name);
      (void)synth.hasMidiProgramsChanged(channel);
    }
    void* data = nullptr;
    const VstInt32 presetSize = synth.getChunk(&data, true);
    EXPECT_GT(presetSize, 0);
    if (rounds % 3 == 0) {
      const VstInt32 stateSize = synth.getChunk(&data, false);
      ASSERT_GT(stateSize, 0);
      lastState.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + stateSize);
    }
    // Every page of the editor in turn: meters, keyboard, knobs and texts.
    editor->GetHead()->SetPage(rounds % 13);
    HeadlessDriver::AdvanceTime(20);
    editor->idle();
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_TRUE(finite);

  editor->close();
  // A state chunk taken while the audio thread played is whole: the
  // instance takes it back.
  EXPECT_TRUE(synth.RestoreStateChunk(lastState.data(), static_cast<int64_t>(lastState.size())));
}

// A chunk taken on another thread while the audio thread renders is the
// instance as of one block boundary: with no MIDI arriving meanwhile, the
// same bytes as the chunk taken once nothing renders, holding the program
// change and controller the audio thread played before.
TEST(ThreadsHostReads, AChunkTakenWhileTheAudioThreadRendersIsTheStateBetweenTwoBlocks) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  host.Send(0xC0, 5, 0, 0);
  host.Controller(0, 7, 37, 10);
  host.Controller(0, 1, 99, 12);
  host.NoteOn(0, 60, 100, 20);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_acquire)) {
      host.Render(kBlock, kBlock);
      blocks.fetch_add(1, std::memory_order_release);
    }
  });
  while (blocks.load(std::memory_order_acquire) < 4) std::this_thread::yield();
  void* data = nullptr;
  const VstInt32 stateSize = synth.getChunk(&data, false);
  const std::vector<uint8_t> state(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + stateSize);
  const VstInt32 presetSize = synth.getChunk(&data, true);
  const std::vector<uint8_t> preset(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + presetSize);
  stop.store(true, std::memory_order_release);
  audio.join();
  synth.suspend();

  EXPECT_EQ(synth.GetProgramStore().GetPartProgramNumber(0), 5);
  const VstInt32 stillSize = synth.getChunk(&data, false);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + stillSize), state);
  const VstInt32 stillPresetSize = synth.getChunk(&data, true);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + stillPresetSize), preset);
  // Taken back, it gives the part the program and values it played.
  CProgram& programs = synth.GetProgramStore();
  const ProgramRecord played = *programs.GetPartProgram(0);
  const std::string name = programs.GetProgramName(0, -1);
  ASSERT_TRUE(synth.RestoreStateChunk(state.data(), static_cast<int64_t>(state.size())));
  EXPECT_EQ(programs.GetPartProgramNumber(0), 5);
  EXPECT_EQ(std::memcmp(programs.GetPartProgram(0)->Values, played.Values, sizeof(played.Values)), 0);
  EXPECT_EQ(programs.GetProgramName(0, -1), name);
}

}  // namespace
