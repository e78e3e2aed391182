/*
 * Plays notes into the MIDI dispatcher and checks which voices of a part take each key, and how
 * voices are released, sustained and silenced. Packed messages go through the host ring and are
 * pumped once per tick; direct Dispatch calls cover arguments such as step values, legato requests
 * and keys outside 0 to 127. SetPart first gives a part its voices, channel and voice mode,
 * because a part without voices stays silent. Results are read back from the voice control
 * records, either as one text field per voice or as envelope stages.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/voice_signal_record.h"
#include "midi/midi_fixture.h"
#include "midi/part_setting.h"

namespace VC = VoiceControl;

namespace {

// Packs the status in the low byte, the key in the second and the velocity in the third: On(60) is
// 0x90 | 60 << 8 | 100 << 16 = 0x643C90. A velocity of 0 turns the note-on into a release.
PackedMidiMessage On(int key, int velocity = 100, int channel = 0) {
  return static_cast<PackedMidiMessage>(0x90 | channel | key << 8 | velocity << 16);
}
PackedMidiMessage Off(int key, int channel = 0) { return static_cast<PackedMidiMessage>(0x80 | channel | key << 8); }

class DispatchTest : public MidiFixture {
 protected:
  // Gives `part` the voices [first, first + count), a channel and its mode.
  void SetPart(int part, int first, int count, int channel, int unison = 0, int priority = 0) {
    GiveVoices(part, first, count);
    data().PartMixerRecord[part][PartMixer::kMidiChannel].i = channel;
    SetVoiceMode(part, unison, priority);
  }
  // The low key itself is outside the split and the high key inside, so 30 to 59 plays keys 31 to
  // 59.
  void SetSplit(int part, int low, int high) {
    data().PartMixerRecord[part][PartMixer::kKeyLow].i = low;
    data().PartMixerRecord[part][PartMixer::kKeyHigh].i = high;
  }

  // One tick: the messages arrive through the host ring and are pumped.
  void Tick(const std::vector<PackedMidiMessage>& messages) {
    // All messages of one call carry the same tick and are handled by a single Pump, which is how
    // the tests tell "in one tick" from "in a later tick". A failed push leaves only this helper,
    // and the calling test runs on.
    for (PackedMidiMessage m : messages) ASSERT_TRUE(midi->Queue.Push(data().TickCounter, m, 0, -1, 0, 0));
    midi->Pump();
    ++data().TickCounter;
  }

  // The voices [first, first + count) as text: the held key, "L" after a
  // legato start, "-" for a voice whose key is up.
  std::string Voices(int first, int count) {
    std::ostringstream out;
    for (int v = first; v < first + count; ++v) {
      if (v > first) out << ' ';
      // The key-held word decides before the key word is read, so a sustained or releasing voice
      // prints "-" even while it still sounds.
      if (control(v)[VC::kKeyHeld].i == 0) {
        out << '-';
        continue;
      }
      out << control(v)[VC::kKey].i;
      if (control(v)[VC::kLegato].i != 0) out << 'L';
    }
    return out.str();
  }
  // Each voice has four envelopes whose stage words lie four words apart. The tests meet stage -1
  // (delay), 3 (release) and 4 (killed).
  int Stage(int v, int eg) { return control(v)[VC::kEnvStage + 4 * eg].i; }
};

struct Step {
  std::vector<PackedMidiMessage> messages;
  const char* voices;  // expected after the tick
};

// A unison of 0 gives each key one voice, 1 gives one key the whole block, and 3 gives each key
// three voices. Priority 0 lets the last key win, 1 the lowest and 2 the highest; it shows where
// keys compete for the same voices.
struct AllocationCase {
  const char* name;
  int voices, unison, priority;
  std::vector<Step> steps;
};

// Each case is a script of ticks with the expected voices after each one. With unison 3 on 8
// voices, the third key finds only two voices left and starts just those. Allocation moves on from
// the last voice used, so a key released and struck again in one tick lands on the second voice. A
// velocity-0 note-on ends one voice of its key, while a real note-off ends both.
TEST_F(DispatchTest, AllocationFollowsUnisonAndPriority) {
  const AllocationCase cases[] = {
      {"poly: a fifth key in a later tick takes the voice the monitor freed", 4, 0, 0,
       {{{On(60)}, "60 - - -"}, {{On(62)}, "60 62 - -"}, {{On(64)}, "60 62 64 -"}, {{On(65)}, "60 62 64 65"},
        {{On(67)}, "67 62 64 65"}, {{On(69)}, "67 69 64 65"}}},
      {"poly: five keys in one tick, the fifth restarts the first voice legato", 4, 0, 0,
       {{{On(60), On(62), On(64), On(65), On(67)}, "67L 62 64 65"}}},
      {"poly: successive notes rotate through the block", 4, 0, 0,
       {{{On(60)}, "60 - - -"}, {{Off(60)}, "- - - -"}, {{On(62)}, "- 62 - -"}, {{Off(62), On(64)}, "- - 64 -"}}},
      {"mono, low key: a higher key waits, then takes over legato", 1, 0, 1,
       {{{On(60)}, "60"}, {{On(64)}, "60"}, {{Off(60)}, "64L"}, {{Off(64)}, "-"}}},
      {"mono, low key: a lower key takes the voice", 1, 0, 1, {{{On(64)}, "64"}, {{On(60)}, "60L"}, {{Off(60)}, "64L"}}},
      {"mono, high key: glides up and back on release", 1, 0, 2,
       {{{On(60)}, "60"}, {{On(64)}, "64L"}, {{On(62)}, "64L"}, {{Off(64)}, "62L"}, {{Off(62)}, "60L"}, {{Off(60)}, "-"}}},
      {"mono, last key: every new key takes over, release goes to the highest held", 1, 0, 0,
       {{{On(60)}, "60"}, {{On(64)}, "64L"}, {{On(62)}, "62L"}, {{Off(62)}, "64L"}}},
      {"unison 3 on 8 voices", 8, 3, 0,
       {{{On(60)}, "60 60 60 - - - - -"}, {{On(62)}, "60 60 60 62 62 62 - -"}, {{On(64)}, "60 60 60 62 62 62 64 64"}}},
      {"mono unison starts every voice and restarts them all legato", 4, 1, 0,
       {{{On(60)}, "60 60 60 60"}, {{On(64)}, "64L 64L 64L 64L"}, {{Off(64)}, "60L 60L 60L 60L"}, {{Off(60)}, "- - - -"}}},
      {"velocity-0 note-on releases one of two voices on a key", 4, 0, 0,
       {{{On(60)}, "60 - - -"}, {{On(60)}, "60 60 - -"}, {{On(60, 0)}, "- 60 - -"}, {{On(60)}, "- 60 60 -"},
        {{Off(60)}, "- - - -"}}},
      {"note-off then note-on of a key in one tick leaves it sounding", 4, 0, 0,
       {{{On(60)}, "60 - - -"}, {{Off(60), On(60)}, "- 60 - -"}}},
      {"note-on then note-off in one tick leaves nothing held", 4, 0, 0, {{{On(60), Off(60)}, "- - - -"}}},
      {"data bytes of a message are 7-bit", 2, 0, 0, {{{0x90 | 0xC8 << 8 | 100 << 16}, "72 -"}}},
  };
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the fixture's setup again for each case, on top of the run the framework already made,
    // so that no voice or held key of one case leaks into the next.
    SetUp();
    SetPart(0, 0, c.voices, 0, c.unison, c.priority);
    int step = 0;
    for (const Step& s : c.steps) {
      Tick(s.messages);
      EXPECT_EQ(Voices(0, c.voices), s.voices) << "after step " << step;
      ++step;
    }
  }
}

TEST_F(DispatchTest, AReleasedVoiceFadesInReleaseWithItsKeyTriggeredEnvelopes) {
  SetPart(0, 0, 2, 0);
  Tick({On(60)});
  EXPECT_EQ(Stage(0, 0), -1);  // started in its delay stage
  Tick({Off(60)});
  for (int eg = 0; eg < 4; ++eg) {
    EXPECT_EQ(Stage(0, eg), 3) << eg;
    // The release target is 1e-9 and not zero; the float comparison is relative, so a plain 0
    // would fail here.
    EXPECT_FLOAT_EQ(control(0)[VC::kEnvTarget + 4 * eg].f, 1e-9f);
  }
}

TEST_F(DispatchTest, SustainedVoicesAreFreeButKeepSoundingUntilThePedalGoesUp) {
  SetPart(0, 0, 2, 0);
  // The flag is set directly on the keyboard and no pedal message is sent, so the test must also
  // ask for the release of the sustained voices itself once the flag is cleared.
  midi->GetKeyboard().SetSustain(0, true);
  Tick({On(60)});
  Tick({Off(60)});
  EXPECT_EQ(Voices(0, 2), "- -");
  EXPECT_NE(Stage(0, 0), 3);
  Tick({On(62)});  // takes the next voice; the sustained one rings on
  Tick({On(64)});  // the sustained voice counts as free
  EXPECT_EQ(Voices(0, 2), "64 62");

  Tick({Off(62)});
  midi->GetKeyboard().SetSustain(0, false);
  midi->ReleaseSustainedVoices(0);
  EXPECT_EQ(Stage(1, 0), 3);  // released key: into release
  EXPECT_NE(Stage(0, 0), 3);  // 64 still held
}

TEST_F(DispatchTest, GeneratedKeyReleaseOnAMonoPartDoesNotGlide) {
  SetPart(0, 0, 1, 0);
  // Both keys are entered in the keyboard state first. With 60 still held, a live release of 64
  // would glide back to 60; the generated one must end the voice instead.
  midi->GetKeyboard().KeyDown(0, 60, 90);
  midi->GetKeyboard().KeyDown(0, 64, 90);
  midi->Dispatch(0, 0x90, 64, 100, 0, -1, 0, 1);
  EXPECT_EQ(Voices(0, 1), "64");
  midi->GetKeyboard().KeyUp(0, 64);
  midi->Dispatch(0, 0x90, 64, 0, 0, -1, 0, 1);
  EXPECT_EQ(Voices(0, 1), "-");
}

// The sixth argument is the step value, scaled by 127, and the seventh the legato request. A step
// value of -1 leaves the step control at 1.0.
TEST_F(DispatchTest, LegatoRequestAndStepValueReachTheVoice) {
  SetPart(0, 0, 2, 0);
  midi->Dispatch(0, 0x90, 60, 127, 0, 64, 1, 1);
  EXPECT_EQ(Voices(0, 2), "60L -");
  EXPECT_FLOAT_EQ(control(0)[VC::kStepControl].f, 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(control(0)[VC::kVelocity].f, 1.0f);
  midi->Dispatch(0, 0x90, 62, 300, 0, -1, 0, 0);  // an internal velocity above 127 plays at 127
  EXPECT_FLOAT_EQ(control(1)[VC::kVelocity].f, 1.0f);
  EXPECT_FLOAT_EQ(control(1)[VC::kStepControl].f, 1.0f);
  // Keys -1 and 128 and a first argument of 16 are dropped without taking a voice.
  midi->Dispatch(0, 0x90, -1, 100, 0, -1, 0, 0);
  midi->Dispatch(0, 0x90, 128, 100, 0, -1, 0, 0);
  midi->Dispatch(16, 0x90, 60, 100, 0, -1, 0, 0);
  EXPECT_EQ(Voices(0, 2), "60L 62");
}

// Parts 0 and 1 share channel 0 and their splits meet at 59. Key 59 sounds on part 0 alone, 60 on
// part 1 alone, and 30 on neither, as it is part 0's exclusive lower bound. On channel 2 the same
// key 30 reaches part 2.
TEST_F(DispatchTest, NotesFollowChannelsAndSplits) {
  SetPart(0, 0, 2, 0);
  SetSplit(0, 30, 59);
  SetPart(1, 2, 2, 0);
  SetSplit(1, 59, 90);
  SetPart(2, 4, 2, 2);
  SetPart(3, 6, 2, 1);
  Tick({On(59)});
  EXPECT_EQ(Voices(0, 8), "59 - - - - - - -");
  Tick({On(60)});
  EXPECT_EQ(Voices(0, 8), "59 - 60 - - - - -");
  Tick({On(30)});
  EXPECT_EQ(Voices(0, 8), "59 - 60 - - - - -");
  Tick({On(30, 100, 2)});
  EXPECT_EQ(Voices(0, 8), "59 - 60 - 30 - - -");
  Tick({Off(59), Off(60), Off(30, 2)});
  EXPECT_EQ(Voices(0, 8), "- - - - - - - -");
}

TEST_F(DispatchTest, PartsDrivenBySequencerGetNoLiveNotesAndLoseNoVoices) {
  SetPart(0, 0, 1, 0);
  // While the query reports part 0 as driven, both the live note-on and the live note-off are
  // ignored, so the sequencer's key 50 stays held.
  midi->SetPartDrivenQuery([](IInstrumentHost*, int part) { return part == 0; });
  midi->Dispatch(0, 0x90, 50, 100, 0, -1, 0, 1);  // the sequencer's own note
  Tick({On(60)});
  EXPECT_EQ(Voices(0, 1), "50");
  Tick({Off(50)});
  EXPECT_EQ(Voices(0, 1), "50");
}

TEST_F(DispatchTest, KillSilencesOnlyThePartsVoices) {
  SetPart(0, 0, 2, 0);
  SetPart(1, 2, 2, 1);
  Tick({On(60), On(62, 100, 1)});
  midi->KillVoices(0);
  for (int eg = 0; eg < 4; ++eg) {
    EXPECT_EQ(Stage(0, eg), 4);
    // Envelope outputs are two words apart, unlike the stages, which are four apart.
    EXPECT_FLOAT_EQ(control(0)[VC::kEnvOutput + 2 * eg].f, 1e-9f);
  }
  EXPECT_EQ(data().VoiceIdle[0], kVoiceIdleLimit);
  EXPECT_FLOAT_EQ(data().VoiceSignalRecord[0][VoiceSignal::kKillLevel].f, 0.95f);
  EXPECT_EQ(Voices(0, 4), "- - 62 -");
  EXPECT_EQ(data().VoiceIdle[2], 0);

  // A voice being killed is not put back into release.
  midi->ReleaseSustainedVoices(0);
  EXPECT_EQ(Stage(0, 2), 4);

  // A part of -1 kills the voices of all parts.
  midi->KillVoices(-1);
  EXPECT_EQ(Voices(0, 4), "- - - -");
  EXPECT_EQ(Stage(2, 0), 4);
}

TEST_F(DispatchTest, AllNotesOffReleasesEveryVoice) {
  SetPart(0, 0, 2, 0);
  SetPart(5, 2, 2, 5);
  Tick({On(60), On(61), On(62, 100, 5)});
  midi->AllNotesOff();
  EXPECT_EQ(Voices(0, 4), "- - - -");
  EXPECT_EQ(Stage(0, 0), 3);
  EXPECT_EQ(Stage(2, 0), 3);
}

TEST_F(DispatchTest, APartWithoutVoicesPlaysNothing) {
  SetPart(0, 0, 2, 0);
  Tick({On(60, 100, 3)});  // part 3 listens on channel 3 but has no voices
  EXPECT_EQ(Voices(0, 2), "- -");
  // Part 0 still has its voices assigned here; a voice count of zero alone must keep it silent.
  data().VoiceCount = 0;
  Tick({On(60)});
  EXPECT_EQ(Voices(0, 2), "- -");
}

// A setting word may hold an integer or a float, and both must read as the same number: integer 1
// has the bits 0x00000001, 1.0f has 0x3F800000. Integer -1 would be a NaN if taken as a float, yet
// must read as -1.
TEST(PartSettingTest, ReadsIntegerAndFloatWords) {
  struct Case {
    EngineWord word;
    int expected;
  } cases[] = {
      {{.i = 0}, 0}, {{.i = 1}, 1}, {{.i = 8}, 8}, {{.i = -1}, -1},
      {{.f = 0.0f}, 0}, {{.f = 1.0f}, 1}, {{.f = 2.0f}, 2}, {{.f = 8.0f}, 8}, {{.f = 127.0f}, 127},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPartSetting(c.word), c.expected) << c.word.u;
}

}  // namespace
