// The module libkivo.so driven through the host API as a host and a plug-in
// validator drive it: identity, document chunks, rates and block lengths,
// bypass, damaged chunks, many instances in a row and at once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "hostlib/module_host.h"
#include "midi/midi_queue.h"

namespace {

// Drives the loaded module through host calls and judges it by what comes back: declared IDs,
// result codes, chunk bytes and rendered samples. Word and SetWord read and patch 32-bit header
// words in the machine's byte order, and the damaged-chunk test uses them to derive its cases from
// one good document. Tests that play send MIDI first, then render and measure peak, pitch or first
// sound. Where two instances must agree, their samples are compared bit for bit.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Overwrites four bytes in place and does not grow the vector, so at + 4 must lie within it.
void SetWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Frequency at any sample rate (Frequency counts in kHostRate frames).
double FrequencyAt(const std::vector<float>& s, size_t from, size_t to, double rate) {
  // At twice kHostRate a 440 Hz tone has twice as many frames per period, so Frequency reports 220
  // and the factor 2 brings it back to 440.
  return Frequency(s, from, to) * rate / kHostRate;
}

// Compares bit patterns, which is stricter than float equality: 0.0 and -0.0 count as different.
// The length test comes first so that memcmp stays within both left channels; each right channel
// is taken to be as long as its left one.
bool SameSamples(const CStereo& a, const CStereo& b) {
  return a.Left.size() == b.Left.size() &&
         std::memcmp(a.Left.data(), b.Left.data(), a.Left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.Right.data(), b.Right.data(), a.Right.size() * sizeof(float)) == 0;
}

using PlugInModule = CModuleTest;

TEST_F(PlugInModule, ExportsTheEntryPointsAndNothingElse) {
  // RTLD_NOLOAD gives a handle only if the module is already in memory, so this inspects the copy
  // the suite fixture loaded. It also adds a reference, which the dlclose at the end gives back.
  void* handle = dlopen(KIVO_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  for (const char* name : {kEntryWinPlugInOpen, kEntryWinPlugInClose, kEntryNewPlugIn, kEntryGetRoutineDescriptor}) {
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  }
  // A lookup through this handle searches the module and its dependencies, not the test program,
  // so globals of the same name here do not count. The last entry is the mangled form of
  // CreatePlugInGroup().
  for (const char* name : {"gModuleHandle", "gGlobalData", "gRandom", "_Z17CreatePlugInGroupv"}) {
    EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  }
  dlclose(handle);
}

TEST_F(PlugInModule, DeclaresTheGroupAndTheStereoInstrumentType) {
  const GroupInfoArgs& group = Module->GetGroupInfo();
  EXPECT_STREQ(group.ManufacturerNames, "Kadero Software Synthesizer\nkadero\n");
  EXPECT_EQ(group.ManufacturerId, MakeOSType("Kdro"));
  EXPECT_STREQ(group.PlugInNames, "Kadero KIVO\nKadero KIVO\nKIVO\nKKVO");
  EXPECT_EQ(group.Version, 3);
  ASSERT_EQ(group.EffectTypeCount, 1);
  EffectTypeInfoArgs type;
  ASSERT_TRUE(Module->GetEffectTypeInfo(0, &type));
  EXPECT_EQ(type.TypeId, MakeOSType("kkss"));
  EXPECT_EQ(type.ProductId, MakeOSType("KKvo"));
  EXPECT_EQ(type.Category, 0x800u);
  EXPECT_STREQ(type.Names, "Kadero KIVO\nKIVO\nKVO");
  EXPECT_EQ(type.InputChannels, 2);
  EXPECT_EQ(type.OutputChannels, 2);
  // With one type declared, index 0 is the only valid one and 1 is the first that must fail.
  EXPECT_FALSE(Module->GetEffectTypeInfo(1, &type));
  CPlugInInstance none(*Module, kHostRate, kDefaultMaxBlockFrames, -1, true, 1);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetCreateResult(), kPIBadTarget);
}

TEST(PlugInModuleLoad, FilesThatAreNoModuleAreRefused) {
  CTempFolder folder;
  // The temporary stream closes at the end of this statement, so the text is on disk before Load
  // reads the file.
  std::ofstream(folder.Path("text.so")) << "not a module";
  const struct {
    std::string Path;
    const char* Says;
  } cases[] = {
      {folder.Path("missing.so"), "cannot load"},
      {folder.Path("text.so"), "cannot load"},
      {"libm.so.6", "is not a plug-in module"},
  };
  // The first two paths fail in the loader itself. libm.so.6 is a genuine shared library, so it
  // gets past that step and must be refused for not being a plug-in, which is why its message
  // differs.
  for (const auto& c : cases) {
    CPlugInModule module;
    EXPECT_FALSE(module.Load(c.Path)) << c.Path;
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_NE(module.GetError().find(c.Says), std::string::npos) << module.GetError();
  }
}

TEST_F(PlugInModule, DocumentChunkHasTheHeaderAndTheInstrumentsState) {
  auto instance = NewInstance();
  EXPECT_EQ(instance->GetChunkIds(), std::vector<OSType>{MakeOSType("kkvo")});
  std::vector<uint8_t> chunk;
  ASSERT_EQ(instance->GetChunk(MakeOSType("kkvo"), &chunk), kPINoErr);
  ASSERT_GT(chunk.size(), kChunkHeaderSize);
  // The size word counts the header as well as the state behind it.
  EXPECT_EQ(Word(chunk, 0), chunk.size());
  EXPECT_EQ(Word(chunk, 20), MakeOSType("kkvo"));
  ChunkHeader header;
  std::memcpy(&header, chunk.data(), sizeof(header));
  EXPECT_STREQ(header.Name, "KIVO Settings");
  EXPECT_EQ(header.ManufacturerId, MakeOSType("Kdro"));
  EXPECT_EQ(header.ProductId, MakeOSType("KKvo"));
  EXPECT_EQ(std::memcmp(chunk.data() + kChunkHeaderSize, "KIVS", 4), 0);
  // Two saves in a row give the same bytes.
  std::vector<uint8_t> again;
  // The restore and damage tests below compare whole documents byte for byte, which only works if
  // saving is repeatable.
  ASSERT_EQ(instance->GetChunk(MakeOSType("kkvo"), &again), kPINoErr);
  EXPECT_EQ(again, chunk);
  // An ID the instance does not keep.
  EXPECT_EQ(instance->GetChunk(MakeOSType("elck"), &again), kPIChunkRangeErr);
}

// Edits that a host can make without an editor: program changes and
// controllers on several channels.
void EditThroughMidi(CPlugInInstance& instance) {
  // The low half of a status byte is the channel, counted from 0: 0xC1 with 7 selects program 7 on
  // the second channel, and 0xB3 with 1 and 40 sets the modulation wheel to 40 on the fourth.
  instance.SendMidi({0xC1, 7});
  instance.SendMidi({0xC2, 33});
  instance.SendMidi({0xB0, 1, 90});
  instance.SendMidi({0xB3, 1, 40});
  instance.SendMidi({0xC5, 120});
}

CStereo PlayPhrase(CPlugInInstance& instance) {
  // One message carries three notes on the first three channels. EditThroughMidi changes the
  // programs of the second and third, so a document that lost those edits can be heard here. The
  // notes are held for half a second and their release is rendered for a quarter.
  instance.SendMidi({0x90, 60, 100, 0x91, 67, 90, 0x92, 72, 80});
  CStereo out = CModuleTest::Render(instance, kHostRate / 2, 256);
  instance.SendMidi({0x80, 60, 0, 0x81, 67, 0, 0x82, 72, 0});
  out.Append(CModuleTest::Render(instance, kHostRate / 4, 256));
  return out;
}

TEST_F(PlugInModule, DocumentRestoresIntoANewInstanceThatSoundsTheSame) {
  auto saved = NewInstance();
  EditThroughMidi(*saved);
  // Rendering lets the instance play the queued events before its document is taken.
  Render(*saved, 1024);
  std::vector<uint8_t> document;
  ASSERT_EQ(saved->GetChunk(MakeOSType("kkvo"), &document), kPINoErr);

  auto restored = NewInstance();
  // The same 1024 frames as the saved instance, so a difference between the two documents comes
  // from the edits and not from having run.
  Render(*restored, 1024);
  std::vector<uint8_t> fresh;
  ASSERT_EQ(restored->GetChunk(MakeOSType("kkvo"), &fresh), kPINoErr);
  ASSERT_NE(fresh, document) << "the edits must show in the document";
  ASSERT_EQ(restored->SetChunk(MakeOSType("kkvo"), document), kPINoErr);
  std::vector<uint8_t> back;
  ASSERT_EQ(restored->GetChunk(MakeOSType("kkvo"), &back), kPINoErr);
  EXPECT_EQ(back, document);

  // The saved instance reopened in place and the new one play the same notes
  // sample for sample.
  ASSERT_EQ(saved->SetChunk(MakeOSType("kkvo"), document), kPINoErr);
  const CStereo a = PlayPhrase(*saved);
  const CStereo b = PlayPhrase(*restored);
  // Two silent renders would also be equal, so the phrase must be audible for the comparison to
  // mean anything.
  EXPECT_GT(Peak(a.Left), 0.01);
  EXPECT_TRUE(SameSamples(a, b));
}

TEST_F(PlugInModule, DamagedOrForeignChunksAreRefusedAndChangeNothing) {
  auto instance = NewInstance();
  EditThroughMidi(*instance);
  Render(*instance, 256);
  std::vector<uint8_t> good;
  ASSERT_EQ(instance->GetChunk(MakeOSType("kkvo"), &good), kPINoErr);

  // The fixed seed makes the noise the same on each run, so a failure can be repeated.
  std::mt19937 random(16);
  std::vector<uint8_t> noise(good.size());
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> noiseBody = good;
  for (size_t i = kChunkHeaderSize; i < noiseBody.size(); ++i) noiseBody[i] = static_cast<uint8_t>(random());
  std::vector<uint8_t> sizeBelowHeader = good;
  // One below the smallest valid size; the next case is one above the largest, so both limits are
  // tested at their edge.
  SetWord(sizeBelowHeader, 0, kChunkHeaderSize - 1);
  std::vector<uint8_t> sizeBeyondBuffer = good;
  SetWord(sizeBeyondBuffer, 0, static_cast<uint32_t>(good.size()) + 1);
  std::vector<uint8_t> hugeSize = good;
  // Adding a header length to this in 32 bits wraps round: 0xFFFFFFF0 + 24 gives 8. A bounds check
  // that adds before comparing would take the chunk for a small one.
  SetWord(hugeSize, 0, 0xFFFFFFF0u);
  std::vector<uint8_t> otherProduct = good;
  SetWord(otherProduct, 12, MakeOSType("Othr"));
  std::vector<uint8_t> otherManufacturer = good;
  SetWord(otherManufacturer, 8, MakeOSType("Acme"));
  std::vector<uint8_t> otherVersion = good;
  SetWord(otherVersion, 4, kChunkHeaderVersion + 1);
  std::vector<uint8_t> otherId = good;
  SetWord(otherId, 20, MakeOSType("elck"));
  std::vector<uint8_t> shortBuffer(good.begin(), good.begin() + kChunkHeaderSize - 1);
  std::vector<uint8_t> cutState(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // The size word is corrected to the shorter length, so the header is consistent and only the
  // state is incomplete. headerOnly is treated the same way.
  SetWord(cutState, 0, static_cast<uint32_t>(cutState.size()));
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + kChunkHeaderSize);
  SetWord(headerOnly, 0, kChunkHeaderSize);

  // Header faults have their own result codes, while a bad state behind a good header still
  // returns kPINoErr; in both groups the document must stay as it was. Random bytes would almost
  // certainly fail the other header checks too, so expecting kPIChunkRangeErr for them ties the
  // result to the chunk ID being judged first.
  const struct {
    const char* Name;
    const std::vector<uint8_t>& Bytes;
    int32_t Result;
  } cases[] = {
      {"size word below the header", sizeBelowHeader, kPIChunkSizeErr},
      {"size word beyond the buffer", sizeBeyondBuffer, kPIChunkSizeErr},
      {"size word near 4 GB", hugeSize, kPIChunkSizeErr},
      {"buffer shorter than the header", shortBuffer, kPIChunkSizeErr},
      {"another product", otherProduct, kPIChunkProductErr},
      {"another manufacturer", otherManufacturer, kPIChunkProductErr},
      {"another chunk ID in the header", otherId, kPIChunkRangeErr},
      {"another header version", otherVersion, kPIChunkVersionErr},
      {"random bytes", noise, kPIChunkRangeErr},
      {"random state after a good header", noiseBody, kPINoErr},
      {"state cut in half", cutState, kPINoErr},
      {"header without state", headerOnly, kPINoErr},
  };
  for (const auto& c : cases) {
    // Bytes is a reference to one of the vectors above, so comparing addresses picks out the noise
    // case. The size test keeps Word within the buffer, as the ID occupies bytes 20 to 23.
    if (c.Bytes.size() >= 24 && &c.Bytes == &noise) {
      // Random bytes carry a random chunk ID; make sure it is not ours.
      ASSERT_NE(Word(c.Bytes, 20), MakeOSType("kkvo"));
    }
    EXPECT_EQ(instance->SetChunk(MakeOSType("kkvo"), c.Bytes), c.Result) << c.Name;
    std::vector<uint8_t> after;
    ASSERT_EQ(instance->GetChunk(MakeOSType("kkvo"), &after), kPINoErr);
    EXPECT_EQ(after, good) << c.Name;
  }
  // The instance still plays.
  instance->SendMidi({0x90, 69, 100});
  EXPECT_GT(Peak(Render(*instance, 4096).Left), 0.01);
}

TEST_F(PlugInModule, EveryRateAndBlockLengthGivesCleanSoundAtTheRightPitch) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    auto instance = NewInstance(rate);
    const int frames = static_cast<int>(rate * 0.4);
    // The note lasts 17640 to 38400 frames depending on the rate, so a block of 40000 is longer
    // than the whole note, while 1 renders it frame by frame.
    for (int block : {1, 32, 64, 100, 512, 1024, 4096, 40000}) {
      instance->SendMidi({0x90, 69, 100});
      const CStereo out = Render(*instance, frames, block);
      ExpectCleanSignal(out.Left);
      ExpectCleanSignal(out.Right);
      // Key 69 is A at 440 Hz. Only the second half of the note is measured, away from its attack:
      // at 48000 Hz that is frames 9600 to 19200, or 88 periods.
      EXPECT_NEAR(FrequencyAt(out.Left, static_cast<size_t>(frames / 2), static_cast<size_t>(frames), rate), 440.0,
                  0.5)
          << rate << " Hz, block " << block;
      // The same instance plays on with the next block length, so the note is released and a tenth
      // of a second rendered before the next one starts.
      instance->SendMidi({0x80, 69, 0});
      const CStereo release = Render(*instance, static_cast<int>(rate * 0.1), block);
      ExpectCleanSignal(release.Left);
    }
  }
}

// The instrument plays from 22050 to 192000 Hz: at both ends a note sounds
// clean at its pitch. An instance at any other rate is refused with
// kPIBadSampleRate, and a stream format at one is refused and leaves the
// rate as it was.
TEST_F(PlugInModule, RatesOutsideWhatTheInstrumentPlaysAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  // 22049 and 192001 lie just outside the two ends, and infinity must fail as a rate that is too
  // high.
  for (double rate : {100.0, 8000.0, 22049.0, 192001.0, 384000.0, 1e9, inf}) {
    // Built directly because NewInstance expects a valid instance.
    CPlugInInstance instance(*Module, rate);
    EXPECT_EQ(instance.GetCreateResult(), kPIBadSampleRate) << rate;
    EXPECT_FALSE(instance.IsValid()) << rate;
  }
  // NaN compares false with every number, so a test for too low or too high would let it pass. It
  // is expected as a bad argument, not as a bad rate.
  CPlugInInstance notANumber(*Module, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(notANumber.GetCreateResult(), kPIBadArguments);

  for (double rate : {22050.0, 192000.0}) {
    auto instance = NewInstance(rate);
    const int frames = static_cast<int>(rate * 0.4);
    instance->SendMidi({0x90, 69, 100});
    const CStereo out = Render(*instance, frames, 512);
    ExpectCleanSignal(out.Left);
    EXPECT_NEAR(FrequencyAt(out.Left, static_cast<size_t>(frames / 2), static_cast<size_t>(frames), rate), 440.0, 0.5)
        << rate;
  }

  auto instance = NewInstance(48000.0);
  for (double rate : {100.0, 1e9, inf}) EXPECT_EQ(instance->SetStreamFormat(rate), kPIBadSampleRate) << rate;
  // This is 0.4 s in whole numbers, 19200 frames. The pitch is computed for 48000 Hz, so an
  // instance that had switched to another rate would miss 440.
  const int frames = 48000 * 4 / 10;
  instance->SendMidi({0x90, 69, 100});
  const CStereo out = Render(*instance, frames, 512);
  EXPECT_NEAR(FrequencyAt(out.Left, frames / 2, frames, 48000.0), 440.0, 0.5) << "still at 48000 Hz";
}

// The instance knows the host's longest render call, so a packet stamped
// late in a long block plays where it belongs.
TEST_F(PlugInModule, TimestampsHoldAcrossTheHostsLongestBlock) {
  long first[2] = {};
  const uint32_t stamps[2] = {0, 3000};
  for (int i = 0; i < 2; ++i) {
    // The longest block is declared as 4096, the same length as the single render call below, so a
    // stamp of 3000 falls inside one block.
    CPlugInInstance instance(*Module, kHostRate, 4096);
    ASSERT_TRUE(instance.IsValid());
    instance.SendMidi({0x90, 69, 100}, stamps[i]);
    first[i] = FirstSound(Render(instance, 4096, 4096).Left);
  }
  // Subtracting the two onsets cancels the latency and attack they share. Events start on a grid
  // of 32 frames, so 3000 rounds down to 93 * 32 = 2976.
  EXPECT_EQ(first[1] - first[0], 3000 / 32 * 32);
}

// The host learns the instrument's event latency (one tick), and a note sent
// at frame 0 sounds no earlier than that.
TEST_F(PlugInModule, ReportsTheEventLatencyItPlaysWith) {
  CPlugInInstance instance(*Module, kHostRate, 1024);
  ASSERT_TRUE(instance.IsValid());
  // The latency equals one step of the 32-frame grid that the timestamp test relies on.
  EXPECT_EQ(instance.GetLatency(), 32);
  instance.SendMidi({0x90, 69, 100}, 0);
  EXPECT_GE(FirstSound(Render(instance, 1024, 1024).Left), instance.GetLatency());
}

// The host learns how many events the instance lost: none for a block's
// worth, and exactly those beyond what the input holds when one render call
// is crowded past it.
TEST_F(PlugInModule, ReportsTheMidiEventsItLost) {
  CPlugInInstance instance(*Module, kHostRate, 1024);
  ASSERT_TRUE(instance.IsValid());
  // Four events share each frame number, so the stamps rise slowly and never go back.
  for (uint32_t i = 0; i < CMIDIQueue::kMaxHostBlockEvents; ++i) instance.SendMidi({0xB0, 7, 100}, i / 4);  // in time order, as hosts deliver
  Render(instance, 2048, 1024);  // every one of them played
  EXPECT_EQ(instance.GetDroppedMidiEvents(), 0u);
  // All of these arrive before the next render call, so nothing is taken out in between. The queue
  // is empty after the render above, so kSlots events fit and exactly 25 are lost.
  for (uint32_t i = 0; i < CMIDIQueue::kSlots + 25; ++i) instance.SendMidi({0xB0, 7, 100}, 0);
  Render(instance, 1024, 1024);
  EXPECT_EQ(instance.GetDroppedMidiEvents(), 25u);
}

TEST_F(PlugInModule, BypassPassesTheInputThrough) {
  auto instance = NewInstance();
  // A note is sounding when bypass begins, so any instrument signal leaking into the output would
  // break the exact comparison with the input.
  instance->SendMidi({0x90, 69, 100});
  Render(*instance, 2048);
  std::vector<float> input(1000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.7f;
  // Filled with 9 so that a channel the call leaves unwritten cannot pass for silence or for the
  // input.
  std::vector<float> left(1000, 9.0f), right(1000, 9.0f);
  float* outputs[2] = {left.data(), right.data()};
  const float* inputs[2] = {input.data(), nullptr};  // the right channel has no input block
  ASSERT_EQ(instance->Render(outputs, 2, 1000, inputs, true), 1000);
  EXPECT_EQ(left, input);
  EXPECT_EQ(right, std::vector<float>(1000, 0.0f));
  // Out of bypass the instrument plays on.
  ASSERT_EQ(instance->Render(outputs, 2, 1000), 1000);
  EXPECT_GT(Peak(left), 0.01);
}

TEST_F(PlugInModule, WithoutViewsTheInstanceIsSilentAndItsChunkEmpty) {
  auto instance = NewInstance(kHostRate, false);
  instance->SendMidi({0x90, 69, 100});
  // The buffers start non-zero, so a peak of 0 proves that the instance wrote silence and did not
  // just return.
  std::vector<float> left(512, 0.25f), right(512, 0.25f);
  float* outputs[2] = {left.data(), right.data()};
  ASSERT_EQ(instance->Render(outputs, 2, 512), 512);
  EXPECT_EQ(Peak(left), 0.0);
  EXPECT_EQ(Peak(right), 0.0);
  std::vector<uint8_t> chunk;
  ASSERT_EQ(instance->GetChunk(MakeOSType("kkvo"), &chunk), kPINoErr);
  // Saving still succeeds without an instrument but yields the bare header, and the same chunk is
  // accepted back.
  EXPECT_EQ(chunk.size(), kChunkHeaderSize);
  EXPECT_EQ(instance->SetChunk(MakeOSType("kkvo"), chunk), kPINoErr);
  EXPECT_EQ(instance->OpenView(HostWindow{nullptr, 0, 0, 960, 650}), kPINoView);
}

TEST_F(PlugInModule, ViewOpensInTheHostWindowAndIdles) {
  auto instance = NewInstance();
  ViewRectArgs rect = {};
  ASSERT_EQ(instance->GetViewRect(&rect), kPINoErr);
  EXPECT_EQ(rect.Top, 0);
  EXPECT_EQ(rect.Left, 0);
  EXPECT_EQ(rect.Bottom, 650);
  EXPECT_EQ(rect.Right, 960);
  // The host window is larger than the 960 by 650 view, which must open in it all the same.
  EXPECT_EQ(instance->OpenView(HostWindow{nullptr, 0, 0, 1000, 700}), kPINoErr);
  EXPECT_EQ(instance->Idle(), kPINoErr);
  EXPECT_EQ(instance->CloseView(), kPINoErr);
  // Hosts may go on calling idle with no view open, so this must succeed after the close as well.
  EXPECT_EQ(instance->Idle(), kPINoErr);
}

TEST_F(PlugInModule, BadCallsAreRefused) {
  auto instance = NewInstance();
  float buffer[64];
  // One missing channel is enough to refuse the call, even though the other is valid.
  float* outputs[2] = {buffer, nullptr};
  EXPECT_EQ(instance->Render(outputs, 2, 64), kPIBadArguments);
  outputs[1] = buffer;
  EXPECT_EQ(instance->Render(outputs, 2, -1), kPIBadArguments);
  EXPECT_EQ(instance->Render(outputs, 0, 64), kPIBadArguments);
  EXPECT_EQ(Module->Call(kSelIdle, nullptr, nullptr), kPIBadTarget);
  // Zeroed memory the module did not create: the pointer is not null, so a null test alone would
  // accept it.
  int notAnInstance[8] = {};
  EXPECT_EQ(Module->Call(kSelIdle, notAnInstance, nullptr), kPIBadTarget);
  // The arguments are null here too, yet the answer must be about the target, so the target has to
  // be judged before the arguments are used.
  EXPECT_EQ(Module->Call(kSelRender, notAnInstance, nullptr), kPIBadTarget);
  EXPECT_EQ(Module->Call(999, Module->GetGroup(), nullptr), kPIBadTarget);
  // Zero counts as a bad argument, whereas the positive rates outside the playable range give
  // kPIBadSampleRate in the rates test.
  EXPECT_EQ(instance->SetStreamFormat(0.0), kPIBadArguments);
  EXPECT_EQ(instance->SetStreamFormat(kHostRate, -1), kPIBadArguments);
  CPlugInInstance badBlock(*Module, kHostRate, -5);
  EXPECT_EQ(badBlock.GetCreateResult(), kPIBadArguments);
}

TEST_F(PlugInModule, HundredInstancesInARow) {
  for (int i = 0; i < 100; ++i) {
    // Destroyed at the end of each pass, so this repeats creation and teardown and does not pile
    // up live instances.
    CPlugInInstance instance(*Module, kHostRate);
    ASSERT_TRUE(instance.IsValid()) << i;
    // Keys run from 40 to 79 and start over: pass 99 plays 40 + 19 = 59.
    instance.SendMidi({0x90, static_cast<uint8_t>(40 + i % 40), 100});
    const CStereo out = Render(instance, 128, 128);
    ExpectCleanSignal(out.Left);
  }
}

TEST_F(PlugInModule, FourInstancesOnFourThreadsSoundAsEachAlone) {
  auto play = [](CPlugInInstance& instance, int key) {
    instance.SendMidi({0x90, static_cast<uint8_t>(key), 100});
    CStereo out = Render(instance, kHostRate / 4, 256);
    instance.SendMidi({0x80, static_cast<uint8_t>(key), 0});
    out.Append(Render(instance, kHostRate / 8, 256));
    return out;
  };
  const int keys[4] = {57, 64, 69, 76};
  CStereo alone[4];
  // The references are made one at a time, with each instance gone before the next is created.
  for (int t = 0; t < 4; ++t) {
    CPlugInInstance instance(*Module, kHostRate);
    alone[t] = play(instance, keys[t]);
  }
  CStereo together[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes only its own element of together and creates its instance itself, so
    // construction and teardown can overlap as well as rendering.
    threads.emplace_back([&, t] {
      CPlugInInstance instance(*Module, kHostRate);
      together[t] = play(instance, keys[t]);
    });
  }
  // Every thread must finish before the results are read and before the locals captured by
  // reference go out of scope.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_GT(Peak(alone[t].Left), 0.01);
    // Bit-exact equality means that state shared between instances, such as a common random
    // generator, would show up here if it affected the sound.
    EXPECT_TRUE(SameSamples(alone[t], together[t])) << "key " << keys[t];
  }
}

}  // namespace
