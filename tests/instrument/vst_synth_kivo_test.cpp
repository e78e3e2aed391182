/*
 * Drives the instrument through the calls a plug-in host makes and checks what comes back: audio,
 * events, transport state, identity and saved state. The sample-exact tests use CSignalSynth,
 * whose ticks write a running frame number, so RunBlock can collect host blocks and
 * ExpectContinuous can find a lost or repeated frame by value. The fake hosts are static callbacks
 * with static state, because the callback signature has no user pointer. That state outlives a
 * test, so it has to be set before the synth that reads it is built or run. Ticks render only
 * after resume; before it, process gives silence while time runs on.
 */
#include "instrument/vst_synth_kivo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gui/vst_editor_kivo.h"
#include "platform/global_data.h"
#include "instrument/signal_synth.h"
#include "midi/midi.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"

namespace {

// Host blocks with a sentinel value, so untouched samples show.
struct HostBlock {
  // Both channels get the same positive sentinel, so a frame the synth skips also fails RunBlock's
  // check that right is the negative of left: 12345 is not -12345.
  explicit HostBlock(int frames) : Left(frames, 12345.0f), Right(frames, 12345.0f) {
    Channels[0] = Left.data();
    Channels[1] = Right.data();
  }
  std::vector<float> Left;
  std::vector<float> Right;
  // These point into this object's own vectors. A copied HostBlock would still point at the
  // buffers of the original, so it is built and used in place.
  float* Channels[2];
};

// Runs one host block and appends its left channel to `stream`.
void RunBlock(CVSTSynthKIVO& synth, int frames, std::vector<float>* stream = nullptr) {
  // A fresh block for each call keeps output of an earlier call from passing as new. A failed
  // ASSERT leaves only this helper: the rest of the block is not appended and the calling test
  // goes on.
  HostBlock block(frames);
  synth.process(nullptr, block.Channels, frames);
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(block.Right[i], -block.Left[i]) << "frame " << i;
    if (stream) stream->push_back(block.Left[i]);
  }
}

// `first` is the frame number the stream begins with, which is above zero when silenced blocks ran
// before it. Exact float comparison works because a float holds whole numbers exactly up to
// 16777216, well above the longest stream here (at most 300 x 4096 = 1228800 frames).
void ExpectContinuous(const std::vector<float>& stream, size_t first = 0) {
  for (size_t i = 0; i < stream.size(); ++i) {
    ASSERT_EQ(stream[i], static_cast<float>(first + i)) << "frame " << i;
  }
}

// A tick is 32 frames, and what a block does not use is carried to the next. 100 frames need 4
// ticks (128) and leave 28. The next 20 come out of those 28 and leave 8. Then 50 - 8 = 42 frames
// need 2 ticks (64) and leave 22. The previous carry count is the carry that the block started
// with.
TEST(InstrumentBlockFitting, FollowsTheWorkedExample) {
  auto synth = MakeResumedSignalSynth();
  std::vector<float> stream;

  RunBlock(*synth, 100, &stream);
  EXPECT_EQ(synth->RenderedTicks, 4);  // 128 frames rendered
  EXPECT_EQ(synth->GetPreviousCarryCount(), 0);
  EXPECT_EQ(synth->GetCarryCount(), 28);

  RunBlock(*synth, 20, &stream);
  EXPECT_EQ(synth->RenderedTicks, 4);  // nothing rendered
  EXPECT_EQ(synth->GetPreviousCarryCount(), 28);
  EXPECT_EQ(synth->GetCarryCount(), 8);

  RunBlock(*synth, 50, &stream);
  EXPECT_EQ(synth->RenderedTicks, 6);  // 64 frames rendered
  EXPECT_EQ(synth->GetPreviousCarryCount(), 8);
  EXPECT_EQ(synth->GetCarryCount(), 22);

  // The books balance: 170 frames served plus 22 carried are 192, which is 6 ticks of 32.
  ASSERT_EQ(stream.size(), 170u);
  ExpectContinuous(stream);
  EXPECT_EQ(synth->GetTickCounter(), 6u);
}

// The steps build on each other: each block starts from the carry the one before left, so
// reordering them changes the expected counts.
TEST(InstrumentBlockFitting, EdgeBlocks) {
  auto synth = MakeResumedSignalSynth();
  std::vector<float> stream;
  // Zero frames with an empty carry renders nothing.
  RunBlock(*synth, 0, &stream);
  EXPECT_EQ(synth->RenderedTicks, 0);
  EXPECT_EQ(synth->GetCarryCount(), 0);
  // A whole number of ticks leaves no carry.
  RunBlock(*synth, 64, &stream);
  EXPECT_EQ(synth->RenderedTicks, 2);
  EXPECT_EQ(synth->GetCarryCount(), 0);
  // One frame renders a tick and carries 31.
  RunBlock(*synth, 1, &stream);
  EXPECT_EQ(synth->RenderedTicks, 3);
  EXPECT_EQ(synth->GetCarryCount(), 31);
  // A block equal to the carry serves it and renders nothing.
  RunBlock(*synth, 31, &stream);
  EXPECT_EQ(synth->RenderedTicks, 3);
  EXPECT_EQ(synth->GetCarryCount(), 0);
  // Zero frames with a carry keeps it.
  RunBlock(*synth, 5, &stream);
  RunBlock(*synth, 0, &stream);
  // The 5 frames rendered one tick and left 32 - 5 = 27; the empty block must neither use nor drop
  // them.
  EXPECT_EQ(synth->GetCarryCount(), 27);
  ExpectContinuous(stream);
}

TEST(InstrumentBlockFitting, RandomHostBlocksGiveOneContinuousSignal) {
  for (unsigned seed : {1u, 2u, 3u}) {
    auto synth = MakeResumedSignalSynth();
    // Fixed seeds repeat the same block lengths from run to run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, 4096);
    std::vector<float> stream;
    for (int block = 0; block < 300; ++block) {
      // Now and then a block shorter than the carry.
      const int n = (block % 7 == 3) ? (block % 31) : length(random);
      RunBlock(*synth, n, &stream);
      ASSERT_GE(synth->GetCarryCount(), 0);
      // A carry of 32 would mean that a whole tick was rendered too early.
      ASSERT_LT(synth->GetCarryCount(), 32);
    }
    ExpectContinuous(stream);
    // Everything rendered was either served or is waiting in the carry.
    EXPECT_EQ(stream.size() + static_cast<size_t>(synth->GetCarryCount()),
              static_cast<size_t>(synth->GetTickCounter()) * kFramesPerBlock);
  }
}

// The lengths lie at, just above and well above 32768 frames. Beginning with a carry of 25 keeps
// the block edges off the tick edges. The carry then goes 25, 25, 24, 20 and 17. In total 171183
// frames are served, and with the last 17 that makes 171200, or 5350 ticks.
TEST(InstrumentBlockFitting, BlocksLongerThanTheOutputBufferAreServedInPieces) {
  auto synth = MakeResumedSignalSynth();
  std::vector<float> stream;
  RunBlock(*synth, 7, &stream);  // start with a carry of 25
  for (int n : {40000, 32768, 32769, 65536 + 100, 3}) {
    RunBlock(*synth, n, &stream);
    ASSERT_LT(synth->GetCarryCount(), 32);
  }
  ExpectContinuous(stream);
  EXPECT_EQ(stream.size() + static_cast<size_t>(synth->GetCarryCount()),
            static_cast<size_t>(synth->GetTickCounter()) * kFramesPerBlock);
}

// A host that calls process again while the instrument asks it for the time.
struct NestingHost {
  // Set by the test before the outer block and cleared after it, so the callback re-enters only
  // while that synth is alive and under test.
  static inline CVSTSynthKIVO* Synth = nullptr;
  static inline bool Nested = false;
  static inline std::vector<float> NestedOutput;
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == kHostRequestGetTime && Synth && !Nested) {
      // Set before the inner call, so a time request made from within that call could not nest
      // again without end.
      Nested = true;
      NestedOutput.assign(64, 777.0f);
      // One vector serves both channels: values 0-31 are the left, 32-63 the right.
      float* channels[2] = {NestedOutput.data(), NestedOutput.data() + 32};
      Synth->process(nullptr, channels, 32);
    }
    return 0;
  }
};

// The inner process call arrives while the outer one is still running. It must return without
// writing output, rendering a tick or using up carry, or the outer stream would lose frames.
TEST(InstrumentProcess, NestedCallReturnsAtOnce) {
  auto synth = std::make_unique<CSignalSynth>(&NestingHost::Callback);
  synth->resume();
  NestingHost::Synth = synth.get();
  NestingHost::Nested = false;
  std::vector<float> stream;
  RunBlock(*synth, 64, &stream);
  // Turns nesting off for the later block and leaves no pointer to a synth that is destroyed at
  // the end of the test.
  NestingHost::Synth = nullptr;
  ASSERT_TRUE(NestingHost::Nested);
  for (float v : NestingHost::NestedOutput) EXPECT_EQ(v, 777.0f);
  // 64 frames make exactly 2 ticks, so the inner request for 32 frames rendered none.
  EXPECT_EQ(synth->RenderedTicks, 2);
  ExpectContinuous(stream);
  // The guard is released after the call.
  RunBlock(*synth, 32, &stream);
  EXPECT_EQ(synth->RenderedTicks, 3);
}

TEST(InstrumentProcess, SilencedUntilResumeAndAfterSuspend) {
  auto synth = std::make_unique<CSignalSynth>();
  EXPECT_TRUE(synth->IsSilenced());
  HostBlock block(96);
  synth->process(nullptr, block.Channels, 96);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(block.Left[i], 0.0f);
  EXPECT_EQ(synth->RenderedTicks, 0);
  // 96 frames are 3 ticks. They are counted though RenderTick did not run, which is why the first
  // audible frame below is 96 and not 0.
  EXPECT_EQ(synth->GetTickCounter(), 3u);  // time runs on while silenced

  synth->resume();
  EXPECT_FALSE(synth->IsSilenced());
  std::vector<float> stream;
  RunBlock(*synth, 32, &stream);
  ExpectContinuous(stream, 96);

  synth->suspend();
  HostBlock quiet(32);
  synth->process(nullptr, quiet.Channels, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(quiet.Left[i], 0.0f);
  synth->resume();
  // ExpectContinuous counts from the first element, so the earlier frames have to go.
  stream.clear();
  RunBlock(*synth, 32, &stream);
  // Frames 96-127 were heard and 128-159 passed in silence, so sound returns at 160.
  ExpectContinuous(stream, 160);
}

// The floating-point control register belongs to the calling thread. The test gives it an unusual
// host mode, lets CSignalSynth record the mode inside a tick, and reads the register again after
// process.
TEST(InstrumentProcess, RendersInFlushToZeroModeAndRestoresTheHostMode) {
  auto synth = MakeResumedSignalSynth();
  const uint32_t saved = _mm_getcsr();
  const uint32_t host = 0x1F80 | 0x2000;  // exceptions masked, rounding down, no FTZ/DAZ
  _mm_setcsr(host);
  HostBlock block(64);
  synth->process(nullptr, block.Channels, 64);
  const uint32_t after = _mm_getcsr();
  // The usual mode comes back before the first expectation, so a failing check cannot leave the
  // rest of the test program rounding down.
  _mm_setcsr(saved);
  // Equality of the whole word also covers the sticky exception flags in its low six bits: flags
  // raised by the rendering must not show in the host's register.
  EXPECT_EQ(after, host);
  // Masking is needed here because arithmetic in the tick may have set exception flags. 0x8000 is
  // flush-to-zero and 0x0040 denormals-are-zero.
  EXPECT_EQ(synth->ModeInTick & 0x8040u, 0x8040u);  // flush-to-zero and denormals-are-zero
  EXPECT_EQ(synth->ModeInTick & 0x6000u, 0u);       // round to nearest
}

TEST(InstrumentProcess, ProcessReplacingIsTheSameOperation) {
  auto a = MakeResumedSignalSynth();
  HostBlock block(50);
  a->processReplacing(nullptr, block.Channels, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(block.Left[i], static_cast<float>(i));
  // 50 frames take 2 ticks, 64 frames, and leave 14, the same fitting as process.
  EXPECT_EQ(a->GetCarryCount(), 14);
}

// After close the getters return null, so a caller must ask again and check instead of keeping an
// earlier pointer. Both the second close and the later process call have to work with these
// objects gone.
TEST(InstrumentProcess, CloseReleasesTheCollaborators) {
  auto synth = MakeResumedSignalSynth();
  EXPECT_NE(synth->GetMidi(), nullptr);
  EXPECT_NE(synth->GetSequencer(), nullptr);
  EXPECT_NE(synth->GetArpeggiator(), nullptr);
  EXPECT_NE(synth->GetSongList(), nullptr);
  synth->close();
  EXPECT_TRUE(synth->IsSilenced());
  EXPECT_EQ(synth->GetMidi(), nullptr);
  EXPECT_EQ(synth->GetSequencer(), nullptr);
  EXPECT_EQ(synth->GetArpeggiator(), nullptr);
  EXPECT_EQ(synth->GetSongList(), nullptr);
  synth->close();  // a second close is harmless
  // Rendering after close still fits blocks (silence) without touching them.
  HostBlock block(40);
  synth->process(nullptr, block.Channels, 40);
  // The sentinel in the block proves that the zeros were written and not left over.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(block.Left[i], 0.0f);
}

TEST(InstrumentConstruction, SetsUpTheInstance) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  const AEffect* effect = synth->getAeffect();
  EXPECT_EQ(effect->numInputs, 0);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->numPrograms, 128);
  EXPECT_EQ(effect->numParams, 1024);
  // Hosts use this id to find the plug-in again when they open a saved song, so a changed value
  // would cut existing songs off from the instrument.
  EXPECT_EQ(effect->uniqueID, MakeFourCharId('K', 'K', 'V', 'O'));
  EXPECT_TRUE(effect->flags & effFlagsCanReplacing);
  EXPECT_TRUE(effect->flags & effFlagsIsSynth);
  EXPECT_TRUE(effect->flags & effFlagsProgramChunks);
  EXPECT_TRUE(effect->flags & effFlagsHasEditor);
  EXPECT_FALSE(effect->flags & effFlagsHasVu);
  EXPECT_FALSE(effect->flags & effFlagsHasClip);
  EXPECT_NE(synth->GetEditorObject(), nullptr);
  EXPECT_EQ(synth->getEditor(), synth->GetEditorObject());
  EXPECT_TRUE(synth->IsSilenced());
  EXPECT_EQ(synth->GetHostKind(), kHostUnknown);
  // Every part loaded its start-up program, whose voice count gives it 8 voices.
  EXPECT_EQ(synth->GetEngine().Data.VoiceCount, 128);
  for (int p = 0; p < kEngineParts; ++p) EXPECT_EQ(synth->GetEngine().PartMuted[p], 0);
}

// With a null callback the editor, Midi and sequencer are absent. Code on the render path
// therefore has to check for them, which the 100-frame block exercises.
TEST(InstrumentConstruction, WithoutAHostCallbackBuildsOnlyTheCore) {
  auto synth = std::make_unique<CSignalSynth>(nullptr);
  EXPECT_EQ(synth->GetEditorObject(), nullptr);
  EXPECT_EQ(synth->GetMidi(), nullptr);
  EXPECT_EQ(synth->GetSequencer(), nullptr);
  EXPECT_TRUE(synth->IsSilenced());
  // It still renders, and answers its identity.
  synth->resume();
  std::vector<float> stream;
  RunBlock(*synth, 100, &stream);
  ExpectContinuous(stream);
  EXPECT_EQ(synth->canDo("receiveVstEvents"), 1);
}

// A host that answers only the vendor request. The synth's host kind is read right after
// construction, so Vendor must be set before the synth is built.
struct VendorHost {
  static inline const char* Vendor = "";
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr size, void* ptr,
                            float) {
    // An empty Vendor stands for a host that does not answer: it returns 0 and leaves the buffer
    // untouched.
    if (opcode != kHostRequestGetVendorString || !Vendor[0]) return 0;
    // The value argument carries the size of the caller's buffer. strncpy stops at that size and
    // fills the rest with zeros, so these short names end up terminated.
    std::strncpy(static_cast<char*>(ptr), Vendor, static_cast<size_t>(size));
    return 1;
  }
};

// The match covers the whole string and its case: "Ableton" is recognised, while "ableton" and
// "Ableton AG" give the unknown kind.
TEST(InstrumentConstruction, RecognisesTheHostByItsVendorString) {
  const struct {
    const char* Vendor;
    int32_t Kind;
  } cases[] = {{"Emagic", kHostEmagic},     {"Steinberg", kHostSteinberg},
               {"Ableton", kHostAbleton},   {"ableton", kHostUnknown},
               {"Ableton AG", kHostUnknown}, {"", kHostUnknown}};
  for (const auto& c : cases) {
    VendorHost::Vendor = c.Vendor;
    auto synth = std::make_unique<CVSTSynthKIVO>(&VendorHost::Callback);
    EXPECT_EQ(synth->GetHostKind(), c.Kind) << c.Vendor;
  }
}

// canDo answers 1 for yes and -1 for no. The match is exact, so a changed capital, a trailing
// space or a longer name that begins with a known one is refused, as are an empty and a null text.
TEST(InstrumentIdentity, AnswersAsGiven) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  char text[64];
  EXPECT_TRUE(synth->getEffectName(text));
  EXPECT_STREQ(text, "KIVO");
  EXPECT_TRUE(synth->getProductString(text));
  EXPECT_STREQ(text, "KIVO");
  EXPECT_TRUE(synth->getVendorString(text));
  EXPECT_STREQ(text, "Kadero");
  EXPECT_EQ(synth->getVendorVersion(), 1);
  EXPECT_TRUE(synth->keysRequired());

  const struct {
    const char* Text;
    VstInt32 Answer;
  } cases[] = {{"receiveVstEvents", 1},      {"receiveVstMidiEvent", 1},
               {"sendVstEvents", 1},         {"sendVstMidiEvent", 1},
               {"ReceiveVstEvents", -1},     {"receivevstmidievent", -1},
               {"receiveVstEvents ", -1},    {"sendVstMidiEventFlagIsRealtime", -1},
               {"receiveVstTimeInfo", -1},   {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(synth->canDo(c.Text), c.Answer) << c.Text;
  EXPECT_EQ(synth->canDo(nullptr), -1);
}

// Both outputs carry the same label because they are the two sides of one stereo pair.
TEST(InstrumentIdentity, OutputPins) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  for (int index : {0, 1}) {
    VstPinProperties pin;
    EXPECT_TRUE(synth->getOutputProperties(index, &pin));
    EXPECT_STREQ(pin.label, "KIVO 1");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    // Pins the number the host receives, apart from the constants' names: active 1 plus stereo 2.
    EXPECT_EQ(pin.flags, 3);
  }
  for (int index : {2, 3, -1}) {
    VstPinProperties pin;
    // Recognisable contents show that a refused index leaves the host's structure as it was.
    std::strcpy(pin.label, "untouched");
    pin.flags = 99;
    EXPECT_FALSE(synth->getOutputProperties(index, &pin));
    EXPECT_STREQ(pin.label, "untouched");
    EXPECT_EQ(pin.flags, 99);
  }
}

// A list may hold an event with a negative frame offset, a type other than MIDI and a null entry.
// processEvents still answers 1, as it does for a null or an empty list.
TEST(InstrumentMidi, ProcessEventsAcceptsEveryList) {
  auto synth = MakeResumedSignalSynth();
  VstMidiEvent note;
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  note.deltaFrames = -5;
  VstEvent other;
  other.type = kVstSysExType;
  VstEvent* list[3] = {reinterpret_cast<VstEvent*>(&note), &other, nullptr};
  VstEvents events;
  events.numEvents = 3;
  events.events = list;
  EXPECT_EQ(synth->processEvents(&events), 1);
  EXPECT_EQ(synth->processEvents(nullptr), 1);
  VstEvents empty;
  EXPECT_EQ(synth->processEvents(&empty), 1);
}

// One MIDI event list of a single three-byte message.
struct OneEvent {
  // Events points to List and List points to Midi, all within this object. It has to stay where it
  // was built, since a copy would still refer to the original's members.
  OneEvent(uint8_t status, uint8_t data1, uint8_t data2, VstInt32 delta) {
    Midi.midiData[0] = static_cast<char>(status);
    Midi.midiData[1] = static_cast<char>(data1);
    Midi.midiData[2] = static_cast<char>(data2);
    Midi.deltaFrames = delta;
    List[0] = reinterpret_cast<VstEvent*>(&Midi);
    Events.numEvents = 1;
    Events.events = List;
  }
  VstMidiEvent Midi;
  VstEvent* List[1];
  VstEvents Events;
};

// An event sounds one tick after the tick its frame falls in, which gives all events the same
// delay. Frame 100 lies in tick 3 (frames 96-127), so the key goes down in tick 4, after the first
// 128 frames.
TEST(InstrumentMidi, HostEventsAreDispatchedInTheTickTheyFallIn) {
  auto synth = MakeResumedSignalSynth();
  const CKeyboard& keyboard = synth->GetMidi()->GetKeyboard();
  OneEvent note(0x90, 60, 100, 100);  // frame 100: tick 3, plays in tick 4
  EXPECT_EQ(synth->processEvents(&note.Events), 1);
  RunBlock(*synth, 128);  // ticks 0-3
  EXPECT_FALSE(keyboard.IsKeyHeld(0, 60));
  RunBlock(*synth, 32);  // tick 4
  EXPECT_TRUE(keyboard.IsKeyHeld(0, 60));
  EXPECT_EQ(keyboard.GetKeyVelocity(0, 60), 100);

  // SendMidiInput at frame 0 plays one tick after the coming one.
  synth->SendMidiInput(0x80 | 60 << 8, 0);
  RunBlock(*synth, 32);
  EXPECT_TRUE(keyboard.IsKeyHeld(0, 60));
  RunBlock(*synth, 32);
  EXPECT_FALSE(keyboard.IsKeyHeld(0, 60));
}

// Events are handed out only by ticks that render. A note has to wait in the queue through a block
// served from the carry and through silence, and must not be lost in either.
TEST(InstrumentMidi, NothingIsDispatchedWhileSilencedOrFromTheCarry) {
  auto synth = MakeResumedSignalSynth();
  const CKeyboard& keyboard = synth->GetMidi()->GetKeyboard();
  RunBlock(*synth, 10);  // carry 22
  OneEvent note(0x90, 64, 90, 0);
  synth->processEvents(&note.Events);
  RunBlock(*synth, 20);  // served from the carry: no tick runs
  EXPECT_FALSE(keyboard.IsKeyHeld(0, 64));
  synth->suspend();
  // The note's own tick passes during this silence. It is overdue afterwards, and the first
  // rendered tick after resume plays it.
  RunBlock(*synth, 64);  // silenced: time runs, nothing is dispatched
  EXPECT_FALSE(keyboard.IsKeyHeld(0, 64));
  synth->resume();
  RunBlock(*synth, 32);
  EXPECT_TRUE(keyboard.IsKeyHeld(0, 64));
}

// A host that records what the instrument sends it.
struct RecordingHost {
  static inline VstMidiEvent Sent;
  // Static, so the count lasts beyond a test and has to be set to zero before use.
  static inline int SentCount = 0;
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    if (opcode != kHostRequestProcessEvents) return 0;
    const VstEvents* events = static_cast<const VstEvents*>(ptr);
    if (events->numEvents != 1) return 0;
    // The event is copied because the list belongs to the sender and need not outlive the call.
    std::memcpy(static_cast<void*>(&Sent), events->events[0], sizeof(Sent));
    ++SentCount;
    return 1;
  }
};

TEST(InstrumentMidi, SendMidiToHostBuildsOneMidiEvent) {
  RecordingHost::SentCount = 0;
  auto synth = std::make_unique<CVSTSynthKIVO>(&RecordingHost::Callback);
  const uint8_t bytes[3] = {0x91, 64, 90};
  EXPECT_TRUE(synth->SendMidiToHost(bytes));
  ASSERT_EQ(RecordingHost::SentCount, 1);
  EXPECT_EQ(RecordingHost::Sent.type, kVstMidiType);
  // By the VST convention byteSize leaves out the type and byteSize fields themselves: 32 - 8 =
  // 24.
  EXPECT_EQ(RecordingHost::Sent.byteSize, 24);
  EXPECT_EQ(RecordingHost::Sent.deltaFrames, 0);
  // midiData holds plain char, so 0x91 would compare as a negative number where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(RecordingHost::Sent.midiData[0]), 0x91);
  EXPECT_EQ(RecordingHost::Sent.midiData[1], 64);
  EXPECT_EQ(RecordingHost::Sent.midiData[2], 90);
  EXPECT_EQ(RecordingHost::Sent.midiData[3], 0);
  EXPECT_EQ(RecordingHost::Sent.noteLength, 0);
  EXPECT_EQ(RecordingHost::Sent.flags, 0);

  auto quiet = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  // The result reports whether the host took the event; a host that answers nothing gives false.
  EXPECT_FALSE(quiet->SendMidiToHost(bytes));
}

// A host without a tempo whose play flag the test sets.
struct TransportHost {
  // The callback returns the address of this object, so a test can change the transport between
  // blocks without rebuilding the synth.
  static inline VstTimeInfo Info;
  static inline bool Answer = true;
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == kHostRequestGetTime && Answer) return reinterpret_cast<VstIntPtr>(&Info);
    return 0;
  }
};

// The play state follows the flag at each block the host answers. When it gives no answer, the
// last time info becomes null but the play state stays, so a missed answer does not look like a
// stop.
TEST(InstrumentHostTime, FollowsThePlayFlagEdgesWithoutATempo) {
  TransportHost::Info = VstTimeInfo();
  TransportHost::Answer = true;
  auto synth = std::make_unique<CVSTSynthKIVO>(&TransportHost::Callback);
  synth->resume();
  RunBlock(*synth, 64);
  EXPECT_FALSE(synth->IsHostPlaying());
  EXPECT_EQ(synth->GetLastTimeInfo(), &TransportHost::Info);

  TransportHost::Info.flags = kVstTransportPlaying;
  RunBlock(*synth, 64);
  EXPECT_TRUE(synth->IsHostPlaying());
  // Without an answer nothing changes.
  TransportHost::Answer = false;
  RunBlock(*synth, 64);
  EXPECT_TRUE(synth->IsHostPlaying());
  EXPECT_EQ(synth->GetLastTimeInfo(), nullptr);
  TransportHost::Answer = true;
  TransportHost::Info.flags = 0;
  RunBlock(*synth, 64);
  EXPECT_FALSE(synth->IsHostPlaying());
}

// A host with a tempo (or a tempoAt answer) whose transport the test sets.
struct TempoHost {
  static inline VstTimeInfo Info;
  // The answer to the tempo request in units of 1/10000 BPM; 0 means no answer.
  static inline VstIntPtr TempoAt = 0;
  static inline const char* Vendor = "";
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr size, void* ptr,
                            float) {
    if (opcode == kHostRequestGetTime) return reinterpret_cast<VstIntPtr>(&Info);
    if (opcode == kHostRequestTempoAt) return TempoAt;
    if (opcode == kHostRequestGetVendorString) {
      std::strncpy(static_cast<char*>(ptr), Vendor, static_cast<size_t>(size));
      return 1;
    }
    return 0;
  }
  // Resets the shared state left by an earlier test, then sets the vendor before construction,
  // because the host kind is decided there. The synth comes back resumed and ready for blocks.
  static std::unique_ptr<CVSTSynthKIVO> Make(const char* vendor) {
    Info = VstTimeInfo();
    TempoAt = 0;
    Vendor = vendor;
    auto synth = std::make_unique<CVSTSynthKIVO>(&Callback);
    synth->resume();
    return synth;
  }
};

// For this host kind a start needs the playing flag together with the changed flag, while a stop
// needs only the playing flag to be gone. The tempo is taken over in either case.
TEST(InstrumentHostTime, HostTempoDrivesTempoAndTransport) {
  auto synth = TempoHost::Make("Steinberg");
  CSequencer& sequencer = *synth->GetSequencer();
  TempoHost::Info.tempo = 97.0;
  TempoHost::Info.ppqPos = 8.0;
  TempoHost::Info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
  RunBlock(*synth, 64);
  // The tempo follows the host; without a transport change nothing starts.
  EXPECT_FLOAT_EQ(sequencer.GetTempo(), 97.0f);
  EXPECT_FLOAT_EQ(synth->GetArpeggiator()->GetTempo(), 97.0f);
  EXPECT_FALSE(sequencer.IsPlaying());
  // The host gives a tempo, so MIDI transport is off; the zero-tempo case below turns it on.
  EXPECT_FALSE(synth->GetMidi()->TransportByMidi);
  // A block that reports the change starts the sequencer.
  TempoHost::Info.flags |= kVstTransportChanged;
  RunBlock(*synth, 64);
  EXPECT_TRUE(sequencer.IsPlaying());
  // Any block without the play flag stops it.
  TempoHost::Info.flags = kVstPpqPosValid | kVstTempoValid;
  RunBlock(*synth, 64);
  EXPECT_FALSE(sequencer.IsPlaying());
}

// Unlike the case above, the changed flag is absent and the sequencer still starts. The host kind
// is asserted first because this behaviour depends on it.
TEST(InstrumentHostTime, AbletonStartsOnThePlayFlagAlone) {
  auto synth = TempoHost::Make("Ableton");
  ASSERT_EQ(synth->GetHostKind(), kHostAbleton);
  TempoHost::Info.tempo = 120.0;
  TempoHost::Info.flags = kVstTransportPlaying;
  RunBlock(*synth, 64);
  EXPECT_TRUE(synth->GetSequencer()->IsPlaying());
  TempoHost::Info.flags = 0;
  RunBlock(*synth, 64);
  EXPECT_FALSE(synth->GetSequencer()->IsPlaying());
}

// A time info with tempo 0 makes the synth ask for the tempo separately: 1400000 / 10000 = 140
// BPM, given to both sequencer and arpeggiator.
TEST(InstrumentHostTime, ZeroTempoTakesTheTempoAtAnswer) {
  auto synth = TempoHost::Make("");
  TempoHost::Info.tempo = 0.0;
  TempoHost::TempoAt = 1400000;  // 140 BPM x 10000
  RunBlock(*synth, 64);
  EXPECT_FLOAT_EQ(synth->GetSequencer()->GetTempo(), 140.0f);
  EXPECT_FLOAT_EQ(synth->GetArpeggiator()->GetTempo(), 140.0f);
  EXPECT_TRUE(synth->GetMidi()->TransportByMidi);
  // No tempoAt answer leaves every tempo alone.
  TempoHost::TempoAt = 0;
  // Both sources now give 0. The 140 must stay, since a 0 taken as a tempo would replace it.
  RunBlock(*synth, 64);
  EXPECT_FLOAT_EQ(synth->GetSequencer()->GetTempo(), 140.0f);
}

// A new rate changes the length of a tick, but the tempo in BPM must read the same before and
// after.
TEST(InstrumentSampleRate, KeepsTheArpeggiatorTempo) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->GetArpeggiator()->SetTempo(133.0f);
  synth->setSampleRate(48000.0f);
  EXPECT_FLOAT_EQ(synth->GetArpeggiator()->GetTempo(), 133.0f);
}

TEST(InstrumentSampleRate, ReadsItsOwnRate) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  EXPECT_FLOAT_EQ(synth->getSampleRate(), 44100.0f);
  synth->setSampleRate(22050.0f);
  EXPECT_FLOAT_EQ(synth->getSampleRate(), 22050.0f);
  // A tick is 32 frames, so it lasts 32 x 1000 / 22050, about 1.451 ms.
  EXPECT_NEAR(synth->GetEngine().GetTickMilliseconds(), 32000.0 / 22050.0, 1e-4);
}

// A rate the engine does not play correctly (outside 22050-192000 Hz, or not
// a number) is refused: the rate set before stays, and so does the tick.
TEST(InstrumentSampleRate, RefusesRatesItDoesNotPlay) {
  // A valid rate other than the initial 44100 is set first, so that keeping the old rate can be
  // told from falling back to the default.
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(48000.0f);
  // 22049 and 192001 lie just outside the two limits. NaN compares false with any number, so a
  // check of the form "below the low limit or above the high one" would let it through.
  for (float rate : {100.0f, 0.0f, -48000.0f, 22049.0f, 192001.0f, 1e9f, std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN()}) {
    synth->setSampleRate(rate);
    EXPECT_FLOAT_EQ(synth->getSampleRate(), 48000.0f) << rate;
    EXPECT_NEAR(synth->GetEngine().GetTickMilliseconds(), 32000.0 / 48000.0, 1e-4) << rate;
  }
  // Both limits are themselves accepted.
  for (float rate : {22050.0f, 192000.0f}) {
    synth->setSampleRate(rate);
    EXPECT_FLOAT_EQ(synth->getSampleRate(), rate);
  }
}

class InstrumentChunk : public ::testing::Test {
 protected:
  // Copies the state into a vector of its own, so a test can insert and change bytes without
  // touching the memory that getChunk points to. The false asks for the whole bank and not a
  // single program.
  std::vector<uint8_t> SavedChunk(CVSTSynthKIVO& synth) {
    void* data = nullptr;
    const VstInt32 size = synth.getChunk(&data, false);
    EXPECT_GT(size, 0);
    EXPECT_NE(data, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }
};

// Round trips and damaged chunks: tests/integration/state_chunk_test.cpp.

TEST_F(InstrumentChunk, SkipsSectionsItDoesNotKnow) {
  auto source = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  source->setProgram(99);
  std::vector<uint8_t> chunk = SavedChunk(*source);
  // One section in the chunk's layout: a four-byte tag, a little-endian length of 3, then 3 bytes
  // of data, 11 bytes in all.
  const uint8_t extra[] = {'F', 'U', 'T', 'R', 3, 0, 0, 0, 1, 2, 3};
  // Offset 12 is the end of the header, so the unknown section comes first and the reader must
  // step over it by its length to reach the ones it knows.
  chunk.insert(chunk.begin() + 12, std::begin(extra), std::end(extra));
  const uint32_t size = static_cast<uint32_t>(chunk.size());
  // Bytes 8-11 of the header hold the total size, lowest byte first. It has to include the 11
  // added bytes to agree with the size passed to RestoreStateChunk.
  for (int i = 0; i < 4; ++i) chunk[8 + i] = static_cast<uint8_t>(size >> (8 * i));
  auto target = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  EXPECT_TRUE(target->RestoreStateChunk(chunk.data(), static_cast<int64_t>(chunk.size())));
  // Program 99 is stored in the sections behind the unknown one, so reading it back shows that the
  // reader resumed at the right byte.
  EXPECT_EQ(target->getProgram(), 99);
}

}  // namespace
