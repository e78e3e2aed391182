// Which voices notes take, as a host plays the instrument: poly stealing,
// mono priorities with the return to held keys, unison, velocity-0 note-ons,
// and the whole instrument full.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "integration/instrument_host.h"

namespace {

constexpr int kPriorityLast = 0;
constexpr int kPriorityLow = 1;
constexpr int kPriorityHigh = 2;

TEST(VoiceAllocation, PolyPartStealsItsOldestVoice) {
  CInstrumentHost host;
  for (int key = 60; key < 68; ++key) {
    host.NoteOn(0, key);
    host.Render(512);
  }
  EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 67}));
  host.NoteOn(0, 68);
  host.Render(512);
  EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{61, 62, 63, 64, 65, 66, 67, 68}));
  host.NoteOn(0, 69);
  host.Render(512);
  EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{62, 63, 64, 65, 66, 67, 68, 69}));
  EXPECT_TRUE(host.HeldKeys(1).empty()) << "no voice of another part is taken";
}

// Mono part: 60 is held, then 64, then 55; then the sounding key goes up and
// the voice returns to a key still held.
TEST(VoiceAllocation, MonoPriorityAndReturnToHeldKeys) {
  const struct {
    int Priority;
    int After64, After55, AfterRelease;
  } cases[] = {
      {kPriorityLow, 60, 55, 60},
      {kPriorityHigh, 64, 64, 60},
      {kPriorityLast, 64, 55, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "priority " << c.Priority);
    CInstrumentHost host;
    host.SetStored(344, 1);  // one voice
    host.SetStored(269, static_cast<float>(c.Priority));
    ASSERT_EQ(host.Engine().Data.PartMixerRecord[0][PartMixer::kVoices].i, 1);
    host.NoteOn(0, 60);
    host.Render(4096);
    EXPECT_EQ(host.HeldKeys(0), std::vector<int>{60});
    host.NoteOn(0, 64);
    host.Render(4096);
    EXPECT_EQ(host.HeldKeys(0), std::vector<int>{c.After64});
    host.NoteOn(0, 55);
    CStereo out = host.RenderSeconds(0.5);
    EXPECT_EQ(host.HeldKeys(0), std::vector<int>{c.After55});
    EXPECT_NEAR(Frequency(out.Left, 8192, out.Size()), KeyFrequency(c.After55), KeyFrequency(c.After55) * 0.002);

    host.NoteOff(0, c.After55);
    out = host.RenderSeconds(0.5);
    EXPECT_EQ(host.HeldKeys(0), std::vector<int>{c.AfterRelease});
    EXPECT_NEAR(Frequency(out.Left, 8192, out.Size()), KeyFrequency(c.AfterRelease),
                KeyFrequency(c.AfterRelease) * 0.002);
    EXPECT_GT(Rms(out.Left, out.Size() - 4410, out.Size()), 0.05) << "the voice sounds on";

    // The last held keys go up: silence.
    for (int key : {60, 64, 55}) host.NoteOff(0, key);
    out = host.RenderSeconds(1.5);
    EXPECT_TRUE(host.HeldKeys(0).empty());
    EXPECT_LT(Peak(out.Left, out.Size() - 4410, out.Size()), 1e-5);
  }
}

TEST(VoiceAllocation, MonoGlidesBackToTheHeldKey) {
  CInstrumentHost host;
  host.SetStored(344, 1);
  host.SetStored(269, kPriorityHigh);
  host.SetStored(145, 40);  // keyboard glide
  host.NoteOn(0, 57);
  host.RenderSeconds(1.0);
  host.NoteOn(0, 69);
  CStereo out = host.RenderSeconds(1.5);
  EXPECT_NEAR(Frequency(out.Left, out.Size() - 8192, out.Size()), 440.0, 0.5);
  host.NoteOff(0, 69);
  out = host.RenderSeconds(1.5);
  EXPECT_EQ(host.HeldKeys(0), std::vector<int>{57});
  // On its way down the pitch passes between the two keys, then settles.
  const double early = Frequency(out.Left, 0, 2048);
  EXPECT_GT(early, 225.0);
  EXPECT_LT(early, 435.0);
  EXPECT_NEAR(Frequency(out.Left, out.Size() - 8192, out.Size()), 220.0, 0.3);
}

TEST(VoiceAllocation, UnisonSpreadsEachNoteOverSeveralVoices) {
  const struct {
    int Unison;
    std::vector<int> AfterOne, AfterTwo;
  } cases[] = {
      {0, {60}, {60, 64}},
      {4, {60, 60, 60, 60}, {60, 60, 60, 60, 64, 64, 64, 64}},
      {2, {60, 60}, {60, 60, 64, 64}},
      {1, {60, 60, 60, 60, 60, 60, 60, 60}, {64, 64, 64, 64, 64, 64, 64, 64}},  // mono unison: every voice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "unison " << c.Unison);
    CInstrumentHost host;
    host.SetStored(340, static_cast<float>(c.Unison));
    host.SetStored(341, 40);  // spread
    host.NoteOn(0, 60);
    host.Render(2048);
    EXPECT_EQ(host.HeldKeys(0), c.AfterOne);
    host.NoteOn(0, 64);
    const CStereo out = host.Render(8192);
    EXPECT_EQ(host.HeldKeys(0), c.AfterTwo);
    EXPECT_GT(Rms(out.Left, 4096, 8192), 0.05);
  }
  // The copies of one note are detuned against each other.
  CInstrumentHost host;
  host.SetStored(340, 4);
  host.SetStored(341, 40);
  host.NoteOn(0, 60);
  host.Render(512);
  std::vector<float> pitches;
  const CEngineData& d = host.Engine().Data;
  for (int v = 0; v < 8; ++v)
    if (d.VoiceControlRecord[v][VoiceControl::kKeyHeld].i) pitches.push_back(d.VoiceControlRecord[v][VoiceControl::kKeyPitch].f);
  ASSERT_EQ(pitches.size(), 4u);
  std::sort(pitches.begin(), pitches.end());
  EXPECT_LT(pitches.front(), pitches.back());
}

TEST(VoiceAllocation, VelocityZeroNoteOnReleasesOneOfTwoVoicesOnAKey) {
  CInstrumentHost host;
  host.NoteOn(0, 60);
  host.Render(512);
  host.NoteOn(0, 60);
  host.Render(512);
  EXPECT_EQ(host.HeldKeys(0), (std::vector<int>{60, 60}));
  host.NoteOn(0, 60, 0);
  host.Render(512);
  EXPECT_EQ(host.HeldKeys(0), std::vector<int>{60});
  const CStereo still = host.Render(4096);
  EXPECT_GT(Rms(still.Left, 0, 4096), 0.05);
  host.NoteOff(0, 60);
  const CStereo out = host.RenderSeconds(1.5);
  EXPECT_TRUE(host.HeldKeys(0).empty());
  EXPECT_LT(Peak(out.Left, out.Size() - 4410, out.Size()), 1e-5);
}

TEST(VoiceAllocation, SustainPedalHoldsReleasedNotesUntilItGoesUp) {
  CInstrumentHost host;
  host.NoteOn(0, 60);
  host.NoteOn(0, 64);
  host.Render(4096);
  host.Controller(0, 64, 127);
  host.NoteOff(0, 60, 100);
  host.NoteOff(0, 64, 100);
  CStereo out = host.RenderSeconds(1.0);
  // The keys are up (their voices free for new notes), the sound goes on.
  EXPECT_TRUE(host.HeldKeys(0).empty());
  EXPECT_GT(Rms(out.Left, out.Size() - 4410, out.Size()), 0.05);
  EXPECT_EQ(host.RunningVoices(), 2);
  // A key played and released under the pedal sustains too.
  host.NoteOn(0, 67);
  host.Render(2048);
  host.NoteOff(0, 67);
  out = host.RenderSeconds(0.5);
  EXPECT_EQ(host.RunningVoices(), 3);
  EXPECT_GT(Rms(out.Left, out.Size() - 4410, out.Size()), 0.05);
  // Pedal up: everything dies away, and the other channels were never held.
  host.Controller(0, 64, 0);
  out = host.RenderSeconds(1.5);
  EXPECT_LT(Peak(out.Left, out.Size() - 4410, out.Size()), 1e-5);
  EXPECT_EQ(host.RunningVoices(), 0);
  // A pedal on channel 2 does not hold channel 1's notes.
  host.Controller(1, 64, 127);
  host.NoteOn(0, 60);
  host.Render(2048);
  host.NoteOff(0, 60);
  out = host.RenderSeconds(1.5);
  EXPECT_LT(Peak(out.Left, out.Size() - 4410, out.Size()), 1e-5);
}

TEST(VoiceAllocation, AllNotesOffReleasesEverything) {
  CInstrumentHost host;
  for (int channel : {0, 3, 7})
    for (int key : {48, 55, 64}) host.NoteOn(channel, key);
  host.Render(4096);
  EXPECT_EQ(host.RunningVoices(), 9);
  host.Controller(3, 123, 0);
  const CStereo out = host.RenderSeconds(1.5);
  for (int part : {0, 3, 7}) EXPECT_TRUE(host.HeldKeys(part).empty()) << "part " << part;
  EXPECT_GT(Peak(out.Left, 0, 1024), 0.01) << "released, not cut";
  EXPECT_LT(Peak(out.Left, out.Size() - 4410, out.Size()), 1e-5);
  EXPECT_EQ(host.RunningVoices(), 0);
}

// Every part plays eight keys at once: all 128 voices.
TEST(VoiceAllocation, AllVoicesOfAllPartsRenderCleanlyAndRetire) {
  CInstrumentHost host;
  for (int channel = 0; channel < 16; ++channel)
    for (int k = 0; k < 8; ++k) host.NoteOn(channel, 36 + 4 * channel + k, 60 + 4 * k, channel);
  const CStereo on = host.RenderSeconds(2.0);
  int held = 0;
  for (int part = 0; part < 16; ++part) held += static_cast<int>(host.HeldKeys(part).size());
  EXPECT_EQ(held, 128);
  EXPECT_EQ(host.RunningVoices(), 128);
  ExpectCleanSignal(on.Left);
  ExpectCleanSignal(on.Right);
  // Loud, but steady: the level does not run away.
  const double early = Rms(on.Left, kHostRate / 4, kHostRate / 2);
  const double late = Rms(on.Left, on.Size() - kHostRate / 4, on.Size());
  EXPECT_GT(early, 0.1);
  EXPECT_LT(late, 2.0 * early);
  EXPECT_LT(Peak(on.Left), 64.0);

  for (int channel = 0; channel < 16; ++channel)
    for (int k = 0; k < 8; ++k) host.NoteOff(channel, 36 + 4 * channel + k, 3 * k);
  const CStereo off = host.RenderSeconds(2.5);
  ExpectCleanSignal(off.Left);
  ExpectCleanSignal(off.Right);
  EXPECT_EQ(host.RunningVoices(), 0) << "every voice retires after its release";
  EXPECT_LT(Peak(off.Left, off.Size() - kHostRate / 2, off.Size()), 1e-6);
  EXPECT_LT(Peak(off.Right, off.Size() - kHostRate / 2, off.Size()), 1e-6);
}

}  // namespace
