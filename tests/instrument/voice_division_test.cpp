// A change of a part's voice count divides the 128 voices again. Notes held
// on other parts at that moment must not hang: the voices that move are
// silenced and reset, and every key released afterwards leaves nothing
// sounding.
#include <gtest/gtest.h>

#include "integration/instrument_host.h"

namespace {

constexpr int kVoicesId = 344;

// Notes held on parts 3, 5 and 9; part 0's voice count changes by the way
// given; then every key goes up.
void ExpectNoHangingNote(const std::function<void(CInstrumentHost&)>& changeDivision) {
  CInstrumentHost host;
  const int parts[] = {3, 5, 9};
  for (int p : parts) host.NoteOn(p, 60 + p);
  host.Render(4096);
  for (int p : parts) ASSERT_EQ(host.HeldKeys(p), std::vector<int>{60 + p}) << "part " << p;

  changeDivision(host);
  host.Render(2048);
  for (int p : parts) host.NoteOff(p, 60 + p);
  host.RenderSeconds(2.0);
  for (int p = 0; p < kEngineParts; ++p) EXPECT_TRUE(host.HeldKeys(p).empty()) << "part " << p;
  EXPECT_EQ(host.RunningVoices(), 0);
  CStereo tail = host.RenderSeconds(0.2);
  EXPECT_LT(Peak(tail.Left), 1e-5);
  EXPECT_LT(Peak(tail.Right), 1e-5);
}

TEST(VoiceDivision, ProgramLoadWithOtherVoiceCountLeavesNoNoteHanging) {
  ExpectNoHangingNote([](CInstrumentHost& host) {
    CProgram& programs = host.Instrument().GetProgramStore();
    programs.GetBank(programs.GetPartBankSlot(0))->Programs[20].Record[kVoicesId] = 12;
    host.Instrument().ProgramChange(0, 20);
    EXPECT_EQ(host.Engine().Data.PartMixerRecord[0][PartMixer::kVoices].i, 12);
  });
}

TEST(VoiceDivision, AutomatedVoiceCountLeavesNoNoteHanging) {
  ExpectNoHangingNote([](CInstrumentHost& host) { host.SetStored(kVoicesId, 16); });
}

TEST(VoiceDivision, MixerVoiceCountLeavesNoNoteHanging) {
  ExpectNoHangingNote([](CInstrumentHost& host) {
    host.Instrument().SetMixerValue(0 * 1024 + PartMixer::kVoices, 2.0f / 128.0f);
    EXPECT_EQ(host.Engine().Data.PartMixerRecord[0][PartMixer::kVoices].i, 2);
  });
}

}  // namespace
