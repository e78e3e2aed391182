// The adaptor instance seen from inside the module: what MIDI packets reach
// the instrument, the editor's placement in the host window, the view and
// control hooks, and the instance without views.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/part_record.h"
#include "hostlib/adaptor_fixture.h"
#include "hostlib/custom_view.h"
#include "hostlib/template_group.h"
#include "hostlib/template_no_ui_view.h"
#include "midi/midi.h"
#include "programs/program.h"
#include "sequencer/sequencer.h"
#include "vst/aeff_editor.h"

namespace {

// The MIDI queue is read at the start of every tick.
constexpr int kOneBlock = 64;

// Reads the engine's own target value, which follows a message only after a render call has read
// the MIDI queue.
float PartTarget(CAdaptorInstance& a, int part, int id) { return a.Engine().Data.PartTargetRecord[part][id]; }

TEST(TemplateProcessMidi, NotesReachTheInstrument) {
  CAdaptorInstance a;
  EXPECT_EQ(a.Send({0x90, 69, 100}), kPINoErr);
  a.Send({0x91, 50, 100});  // channel 2 plays part 2
  // Send only queues the packet. Without this render the held keys would not yet show it.
  a.Render(kOneBlock);
  EXPECT_EQ(a.HeldKeys(0), std::vector<int>{69});
  EXPECT_EQ(a.HeldKeys(1), std::vector<int>{50});
  a.Send({0x80, 69, 0});
  a.Render(kOneBlock);
  EXPECT_TRUE(a.HeldKeys(0).empty());
}

TEST(TemplateProcessMidi, ControllerReachesTheInstrument) {
  CAdaptorInstance a;
  a.Send({0xB0, 1, 0});  // modulation wheel
  a.Render(kOneBlock);
  // The value with the wheel down is measured rather than assumed to be zero. The test then asks
  // for a rise of more than 0.9 over the full travel from 0 to 127.
  const float down = PartTarget(a, 0, PartId::kModWheel);
  a.Send({0xB0, 1, 127});
  a.Render(kOneBlock);
  EXPECT_GT(PartTarget(a, 0, PartId::kModWheel), down + 0.9f);
}

TEST(TemplateProcessMidi, TwoByteProgramChangeReachesTheInstrument) {
  CAdaptorInstance a;
  // Part 3 must start on another program, or the check at the end would pass without any message.
  ASSERT_NE(a.Synth()->GetProgramStore().GetPartProgramNumber(3), 17);
  // The low four bits of 0xC3 select channel index 3, and the packet ends after one data byte.
  a.Send({0xC3, 17});
  a.Render(kOneBlock);
  EXPECT_EQ(a.Synth()->GetProgramStore().GetPartProgramNumber(3), 17);
}

TEST(TemplateProcessMidi, TwoByteChannelPressureReachesThePlayingVoice) {
  CAdaptorInstance a;
  // The note has to be sounding before the pressure arrives, since the test looks for the value in
  // a held voice.
  a.Send({0x90, 60, 100});
  a.Render(kOneBlock);
  a.Send({0xD0, 127});
  a.Render(kOneBlock);
  const CEngineData& d = a.Engine().Data;
  int voices = 0;
  for (int v = 0; v < d.VoiceCount; ++v) {
    // Voices of other parts and voices whose key is up are skipped. The record is read as an
    // integer for the key flag and as a float for the pressure, where 127 becomes exactly 1.
    if (d.VoicePart[v] != 0 || d.VoiceControlRecord[v][VoiceControl::kKeyHeld].i == 0) continue;
    EXPECT_FLOAT_EQ(d.VoiceControlRecord[v][VoiceControl::kPressure].f, 1.0f);
    ++voices;
  }
  // Counting the voices keeps the loop from passing when it finds none, and also shows that the
  // one note took a single voice.
  EXPECT_EQ(voices, 1);
}

TEST(TemplateProcessMidi, PitchBendReachesTheInstrumentAndBendsTheNote) {
  CAdaptorInstance a;
  a.Send({0x90, 69, 100});
  // The unbent note is recorded first as the reference. Both frequencies are later measured over
  // the second quarter of a second, away from the attack and from the change of pitch.
  const CStereo straight = a.Render(kHostRate / 2);
  const float centre = PartTarget(a, 0, PartId::kPitchBend);
  // The low seven bits come first: 0 and 127 give 127 * 128 = 16256, where the centre is 8192 and
  // the top is 16383. That is about 98 percent of the way up.
  a.Send({0xE0, 0, 127});  // nearly full bend up
  a.Render(kOneBlock);
  EXPECT_GT(PartTarget(a, 0, PartId::kPitchBend), centre + 0.4f);
  const CStereo bent = a.Render(kHostRate / 2);
  // A semitone is a factor of about 1.059, so the factor 1.05 asks for nearly a semitone at least,
  // without fixing the bend range.
  EXPECT_GT(Frequency(bent.Left, kHostRate / 4, kHostRate / 2),
            Frequency(straight.Left, kHostRate / 4, kHostRate / 2) * 1.05);
}

TEST(TemplateProcessMidi, OneByteRealTimeMessagesDriveTheSequencer) {
  CAdaptorInstance a;
  CMIDI* midi = a.Synth()->GetMidi();
  CSequencer* sequencer = a.Synth()->GetSequencer();
  // Clock sync is switched on before the first real-time byte, so that the sequencer is set to
  // follow the messages from outside.
  midi->SetClockSync(true);
  a.Send({0xFA});  // start
  a.Render(kOneBlock);
  EXPECT_TRUE(sequencer->IsPlaying());
  a.Send({0xFC});  // stop
  a.Render(kOneBlock);
  EXPECT_FALSE(sequencer->IsPlaying());
  // Continue is sent while the sequencer is stopped, so playing again can only come from this
  // message.
  a.Send({0xFB});  // continue
  a.Render(kOneBlock);
  EXPECT_TRUE(sequencer->IsPlaying());
}

TEST(TemplateProcessMidi, PacketsWithSeveralMessagesDeliverEachOne) {
  // Each row gives one packet and the exact keys part 0 must hold after a tick. With running
  // status, 0x90 60 100 64 100 67 90 is three notes under one status byte. A real-time byte such
  // as 0xF8 may stand between the data bytes of another message, so 0x90 60 0xF8 100 still
  // completes key 60, while 0x90 60 alone never becomes a note.
  const struct {
    std::vector<uint8_t> Bytes;
    std::vector<int> Keys;
  } cases[] = {
      {{0x90, 60, 100, 0x90, 64, 100}, {60, 64}},            // two notes
      {{0x90, 60, 100, 64, 100, 67, 90}, {60, 64, 67}},      // running status
      {{0xF0, 0x41, 0x10, 0xF7, 0x90, 62, 100}, {62}},       // after system exclusive
      {{0x90, 60, 0xF8, 100}, {60}},                         // a clock inside a message
      {{0x90, 60}, {}},                                      // cut off
      {{60, 100}, {}},                                       // data without a status
      {{0xF0, 0x01, 60, 100}, {}},                           // inside system exclusive
      {{0xF0, 0x01, 0x90, 60, 100}, {60}},                   // a status byte ends it
      {{0xF2, 10, 20, 0x90, 61, 100}, {61}},                 // after song position
  };
  for (const auto& c : cases) {
    // A new instance for each row keeps held keys and a half-read message from reaching the next
    // one.
    CAdaptorInstance a;
    // A packet that holds no complete message is still accepted without an error.
    EXPECT_EQ(a.Send(c.Bytes), kPINoErr);
    a.Render(kOneBlock);
    // Comparing whole lists catches extra keys as well as missing ones. The cast to int prints the
    // first byte as a number instead of a character.
    EXPECT_EQ(a.HeldKeys(0), c.Keys) << "first byte " << int(c.Bytes[0]) << ", " << c.Bytes.size() << " bytes";
  }
}

TEST(TemplateProcessMidi, FailingStatusIsReturnedAndDeliversNothing) {
  CAdaptorInstance a;
  // The packet itself is a valid note, so only the failing status can keep it from sounding.
  MidiPacket packet = {3, 0, {0x90, 60, 100}};
  EXPECT_EQ(CTemplateProcess::OnMidiPacket(-77, &packet, &a.Adaptor()), -77);
  // The library marks a packet longer than its buffer with a failing status.
  packet.Length = kMidiPacketCapacity + 1;
  // One byte over the capacity is enough for a refusal. The data still starts with a valid note,
  // so the check for held keys below shows that none of it was delivered.
  EXPECT_EQ(a.Adaptor().DeliverMidi(packet), kPIBadArguments);
  a.Render(kOneBlock);
  EXPECT_TRUE(a.HeldKeys(0).empty());
}

// A packet's timestamp is its frame in the next render call: the note starts
// a fixed time after the start of the tick that holds that frame.
TEST(TemplateProcessMidi, TimestampPlacesTheNoteInItsTick) {
  // A negative value means not measured yet. The first timestamp sets the latency and the later
  // ones must give the same.
  long latency = -1;
  for (uint32_t timestamp : {0u, 31u, 100u, 300u, 1000u}) {
    CAdaptorInstance a;
    // This earlier block makes the test tell frames of the next render call from frames counted
    // since the instance was made.
    a.Render(kOneBlock);
    a.Send({0x90, 69, 100}, timestamp);
    // One call of 2048 frames holds all the timestamps, the largest being 1000.
    const CStereo out = a.Render(2048, 2048);
    // Integer division finds the start of the 32-frame tick: 100 / 32 * 32 is 96, 31 gives 0 and
    // 1000 gives 992. What is left is the delay from that tick to the first sound.
    const long first = FirstSound(out.Left) - static_cast<long>(timestamp) / 32 * 32;
    if (latency < 0) latency = first;
    EXPECT_EQ(first, latency) << timestamp;
    // The sound starts at least one whole tick after the start of the note's tick, and before the
    // third tick has passed.
    EXPECT_GE(first, 32) << timestamp;
    EXPECT_LT(first, 96) << timestamp;
  }
}

TEST(TemplateProcessMidi, NodeTakesAllSixteenChannelsUnderTheTypeName) {
  CAdaptorInstance a;
  const CEffectMIDIDirectDeliveryNode* node = a.Adaptor().GetMidiNode();
  ASSERT_NE(node, nullptr);
  // One bit stands for each of the sixteen channels.
  EXPECT_EQ(node->GetChannelMask(), 0xFFFF);
  EXPECT_EQ(node->GetName(), "Kadero KIVO");
  EXPECT_TRUE(a.Adaptor().OwnsMidiNode(node));
}

TEST(TemplateProcessView, EditorSitsOnTheBottomEdgeCentred) {
  // The editor is 960 by 650. X is half the spare width and Y is all of the spare height: a window
  // of 1000 by 700 gives 20 and 50. A narrower window gives a negative X, as 900 gives -30, and
  // one spare pixel is rounded away, as 961 gives 0.
  const struct {
    int32_t Width, Height, X, Y;
  } cases[] = {{1000, 700, 20, 50}, {960, 650, 0, 0}, {960, 900, 0, 250}, {900, 650, -30, 0}, {961, 650, 0, 0}};
  for (const auto& c : cases) {
    CAdaptorInstance a;
    // The port is declared after the instance and so is destroyed before it. Setting the port to
    // null at the end of the loop detaches it while it still exists.
    ViewPort port(HostWindow{nullptr, 0, 0, c.Width, c.Height});
    // Setting the port opens the editor and makes the no-UI view visible. Setting null undoes
    // both, so no separate open or close call is made here.
    a.Adaptor().SetViewPort(&port);
    CTemplateCustomUI* ui = a.Adaptor().GetCustomUI();
    EXPECT_TRUE(ui->IsEditorOpen());
    EXPECT_EQ(ui->GetEditorX(), c.X) << c.Width << " x " << c.Height;
    EXPECT_EQ(ui->GetEditorY(), c.Y) << c.Width << " x " << c.Height;
    EXPECT_TRUE(a.Adaptor().GetNoUIView()->IsVisible());
    a.Adaptor().SetViewPort(nullptr);
    EXPECT_FALSE(ui->IsEditorOpen());
    EXPECT_FALSE(a.Adaptor().GetNoUIView()->IsVisible());
  }
}

TEST(TemplateProcessView, ViewIsTheEditorsAreaWithTheNoUIViewInside) {
  CAdaptorInstance a;
  Rect16 rect;
  a.Adaptor().GetViewRect(&rect);
  EXPECT_EQ(rect.Top, 0);
  EXPECT_EQ(rect.Left, 0);
  EXPECT_EQ(rect.Bottom, 650);
  EXPECT_EQ(rect.Right, 960);
  CCustomView* view = a.Adaptor().GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetRect().Right, 960);
  EXPECT_EQ(view->GetRect().Bottom, 650);
  // The count must be checked before the child is fetched by index.
  ASSERT_EQ(view->ChildCount(), 1);
  EXPECT_EQ(view->GetChild(0), a.Adaptor().GetNoUIView());
}

TEST(TemplateProcessView, OpenWithoutAWindowFails) {
  CAdaptorInstance a;
  EXPECT_FALSE(a.Adaptor().GetCustomUI()->OpenEditor(nullptr));
  EXPECT_FALSE(a.Adaptor().GetCustomUI()->IsEditorOpen());
}

TEST(TemplateProcessHooks, ControlHooksAndOfflineAnswers) {
  CAdaptorInstance a;
  CTemplateProcessAS& p = a.Adaptor();
  // The start value differs from -1, so the test sees that the call writes the control even though
  // it returns 0.
  int32_t control = 5;
  EXPECT_EQ(p.GetControlAtPoint(10, 10, &control), 0);
  EXPECT_EQ(control, -1);
  EXPECT_EQ(p.UpdateControlView(3), 0);
  // The two named highlights and two other values all get the same answer.
  for (int32_t type : {int32_t{kHighlightSelected}, int32_t{kHighlightAutomated}, 0, 7}) EXPECT_EQ(p.SetControlHighlight(1, 1, type), 0);
  EXPECT_EQ(p.ProcessOffline(), -6952);
  EXPECT_STREQ(p.GetAudioSuiteText(1), "Left");
  EXPECT_STREQ(p.GetAudioSuiteText(2), "Stereo");
  EXPECT_STREQ(p.GetAudioSuiteText(8), "Howdy");
  EXPECT_STREQ(p.GetAudioSuiteText(6), "Templating...");
}

TEST(TemplateProcessHooks, GroupAndTypeIdentity) {
  // The group belongs to the caller, as does the view made from a description further down, so
  // both are held by owning pointers.
  std::unique_ptr<CEffectGroup> group(CreatePlugInGroup());
  ASSERT_EQ(group->Initialize(), kPINoErr);
  EXPECT_EQ(group->GetManufacturerNames(), "Kadero Software Synthesizer\nkadero\n");
  EXPECT_EQ(group->GetManufacturerId(), 0x4B64726Fu);  // 'Kdro'
  EXPECT_EQ(group->GetPlugInNames(), "Kadero KIVO\nKadero KIVO\nKIVO\nKKVO");
  EXPECT_EQ(group->GetVersion(), 3);
  EXPECT_TRUE(group->HasProperty(14));
  EXPECT_TRUE(group->TakesMidi());
  // The count is asserted because the type at index 0 is used straight after.
  ASSERT_EQ(group->GetEffectTypeCount(), 1);
  const CEffectType* type = group->GetEffectType(0);
  EXPECT_EQ(type->GetTypeId(), 0x6B6B7373u);     // 'kkss'
  EXPECT_EQ(type->GetProductId(), 0x4B4B766Fu);  // 'KKvo'
  EXPECT_EQ(type->GetCategory(), 0x800u);
  EXPECT_EQ(type->GetNames(), "Kadero KIVO\nKIVO\nKVO");
  EXPECT_TRUE(type->HasProperty(8));
  EXPECT_EQ(type->GetLibraryValue(), 2);
  EXPECT_EQ(type->IsRealTime(), 1);
  EXPECT_EQ(type->GetInputChannels(), 2);
  EXPECT_EQ(type->GetOutputChannels(), 2);
  // The name in the description picks the view class. A name the group does not know gives null
  // instead of a default view, as the next check shows.
  std::unique_ptr<CCustomView> view(group->CreateViewFromDescription("!NoUIView[('NoID')]"));
  EXPECT_NE(dynamic_cast<CTemplateNoUIView*>(view.get()), nullptr);
  EXPECT_EQ(group->CreateViewFromDescription("!OtherView[('NoID')]"), nullptr);
}

// Without views the instrument is made all the same (and no view): notes
// play and the settings chunk carries its state.
TEST(TemplateProcessNoViews, WithoutViewsTheInstrumentPlaysAndTheChunkHoldsItsState) {
  // The argument false makes the instance without views.
  CAdaptorInstance a(false);
  EXPECT_EQ(a.SetUpResult, kPINoErr);
  // This is an assertion because Render and HeldKeys below need the instrument.
  ASSERT_NE(a.Synth(), nullptr);
  EXPECT_EQ(a.Adaptor().GetView(), nullptr);
  EXPECT_EQ(a.Adaptor().GetNoUIView(), nullptr);
  EXPECT_EQ(a.Send({0x90, 60, 100}), kPINoErr);
  const CStereo out = a.Render(4096);
  EXPECT_EQ(a.HeldKeys(0), std::vector<int>{60});
  EXPECT_GT(Peak(out.Left), 0.01);
  uint32_t size = 0;
  EXPECT_EQ(a.Adaptor().GetChunkSize(kSettingsChunkId, &size), kPINoErr);
  // A size above that of the header means the chunk carries state and is not just an empty frame.
  EXPECT_GT(size, kChunkHeaderSize);
}

}  // namespace

namespace {

// The state is taken once per save: what GetChunkSize reports is what
// GetChunk writes, even when the instrument changes in between.
TEST(TemplateProcessChunk, SizeAndChunkComeFromOneStateBlock) {
  CAdaptorInstance a;
  CTemplateProcessAS& p = a.Adaptor();
  uint32_t size = 0;
  ASSERT_EQ(p.GetChunkSize(kSettingsChunkId, &size), kPINoErr);
  // The instrument is asked directly for its state, to know what the chunk must contain. The bytes
  // are copied before the program change, so the comparison does not depend on what the pointer
  // shows later.
  void* state = nullptr;
  const int32_t stateSize = a.Synth()->getChunk(&state, false);
  EXPECT_EQ(size, kChunkHeaderSize + static_cast<uint32_t>(stateSize));
  const std::vector<uint8_t> before(static_cast<uint8_t*>(state), static_cast<uint8_t*>(state) + stateSize);

  a.Send({0xC0, 9});  // the instance changes between the two calls
  a.Render(kOneBlock);
  // The buffer has 16 spare words and is filled with a mark. After GetChunk, the word at index
  // size / 4 must still hold it, which shows that the write stopped at the reported size.
  std::vector<uint32_t> buffer(size / 4 + 16, 0xDEADBEEFu);
  auto* chunk = reinterpret_cast<ChunkHeader*>(buffer.data());
  ASSERT_EQ(p.GetChunk(kSettingsChunkId, chunk, size), kPINoErr);
  EXPECT_EQ(chunk->Size, size);
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data()) + kChunkHeaderSize;
  // The chunk must hold the state from before the program change, because GetChunkSize had already
  // taken it.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stateSize), before);
  EXPECT_EQ(buffer[size / 4], 0xDEADBEEFu);  // nothing beyond the reported size

  // A buffer smaller than the chunk is refused, not overrun.
  ASSERT_EQ(p.GetChunkSize(kSettingsChunkId, &size), kPINoErr);
  // The size is asked for anew so that GetChunk has a state to write, and a single missing byte
  // must then be enough for a refusal.
  EXPECT_EQ(p.GetChunk(kSettingsChunkId, chunk, size - 1), kPIChunkSizeErr);
}

TEST(TemplateProcessChunk, OtherChunkIdsGoToTheLibrary) {
  CAdaptorInstance a;
  uint32_t size = 123;
  EXPECT_EQ(a.Adaptor().GetChunkSize(MakeOSType("elck"), &size), kPIChunkRangeErr);
  // The header is well formed and describes a chunk with no data, so the error comes from the id
  // and not from a bad size.
  ChunkHeader header = {};
  header.Size = kChunkHeaderSize;
  EXPECT_EQ(a.Adaptor().SetChunk(MakeOSType("elck"), &header, kChunkHeaderSize), kPIChunkRangeErr);
}

TEST(TemplateProcessRender, RendersAtTheHostsRateAndInPiecesBeyondTheLargestBlock) {
  for (double rate : {48000.0, 96000.0}) {
    CAdaptorInstance a(true, rate);
    EXPECT_FLOAT_EQ(a.Synth()->getSampleRate(), static_cast<float>(rate));
  }
  CAdaptorInstance a;
  EXPECT_EQ(a.Synth()->getBlockSize(), kDefaultMaxBlockFrames);
  a.Adaptor().SetStreamFormat(48000.0, 256);
  EXPECT_FLOAT_EQ(a.Synth()->getSampleRate(), 48000.0f);
  EXPECT_EQ(a.Synth()->getBlockSize(), 256);
  // The rate goes back to the host's before the note, since Frequency is compared with 440 Hz
  // below.
  a.Adaptor().SetStreamFormat(kHostRate, 0);
  a.Send({0x90, 69, 100});
  // The second argument asks for all 40000 frames in one call. That is more than the largest
  // block, so they are rendered as 32768 and then 7232 frames.
  const CStereo out = a.Render(40000, 40000);
  ExpectCleanSignal(out.Left);
  EXPECT_NEAR(Frequency(out.Left, 20000, 40000), 440.0, 0.5);
  EXPECT_GT(Rms(out.Left, 32768 - 1000, 32768 + 1000), 0.01);  // no gap where the pieces meet
  // A note stamped in the second piece of such a block plays at its frame.
  CAdaptorInstance b;
  b.Send({0x90, 69, 100}, 35000);
  // Frame 35000 lies 2232 frames into the second piece. Its tick starts at 35000 / 32 * 32 =
  // 34976, and the sound follows 64 frames later, at 35040.
  EXPECT_EQ(FirstSound(b.Render(40000, 40000).Left), 35000 / 32 * 32 + 64);
}

TEST(TemplateProcessRender, MonoHostGetsTheLeftChannel) {
  CAdaptorInstance a;
  a.Send({0x90, 69, 100});
  std::vector<float> left(4096);
  // The arguments start out zeroed and just the first output is given, as a host with one channel
  // would do.
  RenderArgs args = {};
  args.Frames = 4096;
  args.Channels = 1;
  args.Outputs[0] = left.data();
  EXPECT_EQ(a.Adaptor().Render(args), 4096);
  EXPECT_GT(Peak(left), 0.01);
}

}  // namespace

namespace {

TEST(TemplateProcessModule, OpenStoresTheModuleHandle) {
  int module = 0;
  // The handle is global to the module, so the old value is put back for the tests that follow.
  // The address of a local serves as a handle because it is only stored and compared.
  void* const saved = gModuleHandle;
  EXPECT_EQ(WinPlugInOpen(&module), kPINoErr);
  EXPECT_EQ(gModuleHandle, &module);
  gModuleHandle = saved;
}

}  // namespace
