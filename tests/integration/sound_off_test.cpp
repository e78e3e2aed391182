// All Sound Off (controller 120), the editor's Panic and a host's suspend and
// resume silence what plays, at once and for good, where note-offs and All
// Notes Off (123) leave sounding what a setting keeps alive on purpose.
//
// The pegged programs below come from rounds of the parameter fuzz that
// still sounded seconds after their notes and after controller 123, each cut
// down to the host automation that keeps it sounding: host index and value on
// the host's scale (0..1 over the parameter's own range), as setParameter
// takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects_state.h"
#include "integration/instrument_host.h"
#include "midi/midi.h"
#include "platform/random.h"

namespace {

constexpr double kSilentPeak = 3.1622776e-5;  // -90 dBFS
constexpr int kSettle = kHostRate / 100;      // 10 ms
constexpr int kBlock = 256;
constexpr int kSysPanic = 135;
constexpr int kChord[] = {60, 64, 67};

struct CPeggedCase {
  const char* Name;
  std::vector<std::pair<int, float>> Settings;  // setParameter(index, value)
};

const CPeggedCase kPeggedCases[] = {
    // Fuzz round 4: "EG1 Trigger" on an LFO, which restarts the amplifier's
    // envelope after every release.
    {"envelope retriggered by an LFO", {{246, 0.981210f}}},
    // Fuzz round 68: "Arp Type" hold, which plays the released chord on.
    {"arpeggiator hold", {{340, 0.956050f}}},
    // Fuzz round 18: the modulation effect on ("ModFx On", "ModFx Type",
    // "ModFx Level") with "ModFx Feedback" at the end of its range.
    {"modulation effect feedback at its top", {{111, 0.753372f}, {310, 0.813217f}, {326, 0.643236f}, {110, 0.011017f}}},
    // Fuzz round 89: "EG1 Release" near its longest.
    {"long release", {{81, 0.941036f}}},
};

enum class Silencer { kAllSoundOff, kPanic };

std::string NameOf(Silencer s) { return s == Silencer::kAllSoundOff ? "controller 120" : "Panic"; }

void Silence(CInstrumentHost& host, Silencer s, int channel = 0) {
  if (s == Silencer::kAllSoundOff)
    host.Controller(channel, 120, 0);
  else
    host.Instrument().SetSysValue(kSysPanic, 1.0f);
}

// A host with the pegged program on part 0, the master reverb and chorus
// off (controller 120 leaves their tails; the Panic's own test covers them).
void SetUpPegged(CInstrumentHost& host, const CPeggedCase& c) {
  for (const auto& [index, value] : c.Settings) host.Instrument().setParameter(index, value);
  host.Instrument().SetMasterValue(MasterFx::kReverbOn, 0.0f);
  host.Instrument().SetMasterValue(MasterFx::kChorusOn, 0.0f);
}

TEST(SoundOff, PeggedPartsFallSilentWithin10MsAndStaySilentUntilTheirNextNote) {
  for (const CPeggedCase& c : kPeggedCases) {
    for (Silencer s : {Silencer::kAllSoundOff, Silencer::kPanic}) {
      const std::string what = std::string(c.Name) + ", " + NameOf(s);
      gRandom.Reset(1);
      CInstrumentHost host;
      SetUpPegged(host, c);
      for (int key : kChord) host.NoteOn(0, key, 110);
      host.Render(kHostRate * 3 / 10, kBlock);
      for (int key : kChord) host.NoteOff(0, key);
      host.Render(kHostRate, kBlock);
      // Note-offs, All Notes Off and Reset All Controllers leave it sounding:
      // the setting keeps it alive on purpose.
      host.Controller(0, 123, 0);
      host.Controller(0, 121, 0);
      const CStereo held = host.Render(kHostRate / 2, kBlock);
      ASSERT_GT(Rms(held.Left, kHostRate / 4, held.Size()), 1e-3) << what << ": not pegged";

      Silence(host, s);
      const CStereo after = host.Render(kHostRate, kBlock);
      ExpectCleanSignal(after.Left);
      EXPECT_LT(Peak(after.Left, kSettle), kSilentPeak) << what;
      EXPECT_LT(Peak(after.Right, kSettle), kSilentPeak) << what;
      EXPECT_EQ(host.RunningVoices(), 0) << what;

      // The next chord plays (an envelope that an LFO triggers waits for
      // the LFO, as the first chord's did).
      for (int key : kChord) host.NoteOn(0, key, 110);
      const CStereo next = host.Render(kHostRate * 13 / 10, kBlock);
      EXPECT_GT(Peak(next.Left), 1e-3) << what << ": the next chord is silent";
    }
  }
}

// An arpeggio in hold plays its latched keys after they are released, also
// after All Notes Off; controller 120 releases the latched keys: no step
// follows, and a new key starts the arpeggio again.
TEST(SoundOff, AllSoundOffReleasesALatchedArpeggio) {
  CInstrumentHost host;
  host.SetStored(334, 3.0f);  // arpeggio hold
  host.SetStored(336, 10.0f);  // 1/4: a step every 96 ticks
  for (int key : kChord) host.NoteOn(0, key, 110);
  host.Render(kHostRate / 2, kBlock);
  for (int key : kChord) host.NoteOff(0, key);
  host.Controller(0, 123, 0);
  host.Render(kHostRate / 2, kBlock);
  const CKeyboard& keys = host.Instrument().GetMidi()->GetKeyboard();
  EXPECT_EQ(keys.CountKeys(0), 3);
  EXPECT_EQ(keys.CountHeldKeys(0), 0);
  // Two seconds hold four steps at 120 beats per minute.
  const CStereo latched = host.Render(2 * kHostRate, kBlock);
  EXPECT_GT(Peak(latched.Left, kHostRate), 1e-3);

  host.Controller(0, 120, 0);
  const CStereo after = host.Render(2 * kHostRate, kBlock);
  EXPECT_EQ(keys.CountKeys(0), 0);
  EXPECT_LT(Peak(after.Left, kSettle), kSilentPeak);
  EXPECT_LT(Peak(after.Right, kSettle), kSilentPeak);

  host.NoteOn(0, 62, 110);
  const CStereo again = host.Render(kHostRate / 2, kBlock);
  EXPECT_GT(Peak(again.Left), 1e-3);
}

// Controller 120 on one channel ends that channel's part, its delay and its
// modulation effect included, and leaves the other parts and the master
// reverb as they are; the Panic ends everything, the reverb's tail too, and
// releases every key of every part.
TEST(SoundOff, AllSoundOffEndsItsOwnPartAndThePanicEveryPart) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  host.SetStored(316, 1.0f);    // part 0: delay on
  host.SetStored(288, 127.0f);  // its feedback at the top
  host.SetStored(289, 100.0f);  // and loud
  host.SetStored(317, 1.0f);    // and the modulation effect
  synth.SetMasterValue(MasterFx::kReverbOn, 1.0f);
  synth.SetMixerValue(0 * 1024 + PartMixer::kReverbSend, 1.0f);
  synth.SetMixerValue(1 * 1024 + PartMixer::kReverbSend, 0.0f);
  synth.SetMixerValue(1 * 1024 + PartMixer::kChorusSend, 0.0f);
  host.NoteOn(0, 60, 110);
  host.NoteOn(1, 69, 110);  // part 1 holds an A
  host.Render(kHostRate / 4, kBlock);
  host.NoteOff(0, 60);
  host.Render(kHostRate / 2, kBlock);
  CEngine& engine = host.Engine();
  EXPECT_FALSE(engine.PartLinesClean[0]);

  host.Controller(0, 120, 0);
  const CStereo after = host.Render(kHostRate / 2, kBlock);
  // The delay and modulation lines were cleared: nothing of before echoes.
  float echo = 0.0f;
  for (const auto& line : engine.PartDelayLines[0])
    for (float v : line) echo = std::max(echo, std::fabs(v));
  for (const auto& line : engine.PartModLines[0])
    for (float v : line) echo = std::max(echo, std::fabs(v));
  EXPECT_LT(echo, 1e-9f);
  // Part 1 plays on; part 0's reverb tail decays on its own.
  int running[2] = {0, 0};
  for (int v = 0; v < engine.Data.VoiceCount; ++v)
    if (engine.Data.VoiceIdle[v] < kVoiceIdleLimit && engine.Data.VoicePart[v] < 2) ++running[engine.Data.VoicePart[v]];
  EXPECT_EQ(running[0], 0);
  EXPECT_GT(running[1], 0);
  EXPECT_GT(Rms(after.Left, kHostRate / 4, after.Size()), 1e-3);
  bool reverbHolds = false;
  for (const auto& line : engine.ReverbDelayLines)
    for (float v : line) reverbHolds |= v != 0.0f;
  EXPECT_TRUE(reverbHolds);
  EXPECT_TRUE(synth.GetMidi()->GetKeyboard().IsKeyHeld(1, 69));

  synth.SetSysValue(kSysPanic, 1.0f);
  const CStereo panic = host.Render(kHostRate / 2, kBlock);
  EXPECT_LT(Peak(panic.Left, kSettle), kSilentPeak);
  EXPECT_LT(Peak(panic.Right, kSettle), kSilentPeak);
  for (int p = 0; p < kEngineParts; ++p)
    for (int key = 0; key < 128; ++key) ASSERT_FALSE(synth.GetMidi()->GetKeyboard().IsKeyDown(p, key)) << p;
}

// Suspend followed at once by resume: the frames carried from before the
// suspend, the voices and every effect's tail are gone, whatever the host's
// block length.
TEST(SoundOff, ResumeRightAfterSuspendPlaysNothingOfBefore) {
  for (int block : {100, 31, 256}) {
    CInstrumentHost host;
    CVSTSynthKIVO& synth = host.Instrument();
    host.SetStored(316, 1.0f);
    host.SetStored(288, 127.0f);
    host.SetStored(289, 100.0f);
    synth.SetMasterValue(MasterFx::kReverbOn, 1.0f);
    synth.SetMasterValue(MasterFx::kChorusOn, 1.0f);
    host.NoteOn(0, 60, 127);
    const CStereo before = host.Render(kHostRate / 4 + 3, block);
    ASSERT_GT(Peak(before.Left, kHostRate / 8), 0.01) << block;
    synth.suspend();
    synth.resume();
    const CStereo after = host.Render(4096, block);
    EXPECT_LT(Peak(after.Left), 1e-9) << block;
    EXPECT_LT(Peak(after.Right), 1e-9) << block;
  }
}

}  // namespace
