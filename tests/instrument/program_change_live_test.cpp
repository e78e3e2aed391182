// Program changes while the instrument renders. Live, the loader thread
// prepares them: the audio thread never waits, the part stays silent until
// its new program is in place, and what was sent to it meanwhile plays the
// new program from its start. Offline, every load is done before the tick
// that needs it: a render is the same to the bit however slow the loader is,
// multisamples of the set-up and of a change in the song included.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/sampler/sampler_fixture.h"
#include "integration/instrument_host.h"
#include "params/part_parameters.h"

namespace {

constexpr int kCoarseTune = PartParam::kCoarseTune;  // 48 = no transposition
constexpr int kOsc1Wave = PartParam::kOsc1Wave;
constexpr int kSineWave = 4;
constexpr int kSampleWave = 65;

ProgramEntry& BankEntry(CInstrumentHost& host, int part, int n) {
  CProgram& programs = host.Instrument().GetProgramStore();
  return programs.GetBank(programs.GetPartBankSlot(part))->Programs[n];
}

// Per block of one tick: each part's own block (its voices' mix).
struct CPartBlocks {
  std::vector<std::array<double, kEngineParts>> Rms;
  CStereo Out;
  void Render(CInstrumentHost& host, int blocks) {
    for (int b = 0; b < blocks; ++b) {
      Out.Append(host.Render(kFramesPerBlock, kFramesPerBlock));
      std::array<double, kEngineParts> rms{};
      for (int p = 0; p < kEngineParts; ++p) {
        if (host.Engine().Data.PartMap[p] != p) continue;
        double sum = 0.0;
        for (int i = 0; i < 2 * kFramesPerBlock; ++i) sum += host.Engine().PartMix[p][i] * host.Engine().PartMix[p][i];
        rms[p] = std::sqrt(sum / (2 * kFramesPerBlock));
      }
      Rms.push_back(rms);
    }
  }
  // First block in which the part sounds; Rms.size() when it never does.
  size_t Onset(int part) const {
    for (size_t b = 0; b < Rms.size(); ++b)
      if (Rms[b][part] > 0.0) return b;
    return Rms.size();
  }
  double Level(int part, size_t first, size_t end) const {
    double sum = 0.0;
    for (size_t b = first; b < end && b < Rms.size(); ++b) sum += Rms[b][part] * Rms[b][part];
    return std::sqrt(sum / static_cast<double>(end - first));
  }
};

double Db(double level) { return 20.0 * std::log10(std::max(level, 1e-30)); }

// Renders until no program change is pending (at most `limit` blocks), then
// `more` blocks. The first two blocks always render: the queued messages
// reach the instrument with them, and only then is a change pending.
void RenderUntilSwitched(CInstrumentHost& host, CPartBlocks& take, int limit, int more) {
  for (int b = 0; b < limit && (b < 2 || host.Instrument().GetPendingLoads() > 0); ++b) {
    take.Render(host, 1);
    std::this_thread::yield();
  }
  ASSERT_EQ(host.Instrument().GetPendingLoads(), 0) << "the loader never finished";
  take.Render(host, more);
}

// The loader is held: the block that carries the change returns, the part
// stays silent with its note waiting, and the note plays the new program
// (an octave up) once the loader has prepared it.
TEST(LiveProgramChange, TheAudioThreadNeverWaitsAndTheWaitingNotePlaysTheNewProgram) {
  CInstrumentHost host;
  host.Live();
  BankEntry(host, 0, 7).Record[kOsc1Wave] = kSineWave;
  BankEntry(host, 0, 7).Record[kCoarseTune] = 60;  // an octave up
  host.Instrument().HoldLoader(true);
  host.Send(0xC0, 7, 0);
  host.NoteOn(0, 57);
  CPartBlocks take;
  take.Render(host, 200);
  EXPECT_TRUE(host.Instrument().IsPartProgramPending(0));
  EXPECT_EQ(take.Onset(0), take.Rms.size()) << "the part sounded before its program was in place";
  EXPECT_TRUE(host.HeldKeys(0).empty());

  host.Instrument().HoldLoader(false);
  RenderUntilSwitched(host, take, 4000, 600);
  EXPECT_EQ(host.Instrument().GetProgramStore().GetPartProgramNumber(0), 7);
  EXPECT_EQ(host.HeldKeys(0), std::vector<int>{57});
  const size_t onset = take.Onset(0);
  ASSERT_LT(onset, take.Rms.size());
  const size_t from = (onset + 100) * kFramesPerBlock;
  EXPECT_NEAR(Frequency(take.Out.Left, from, from + 11025), 2 * KeyFrequency(57), 1.0);
}

// A song start in real time: every channel changes its program (each with a
// voice count of its own) and plays a note at tick 0. Every note sounds once
// its part switches, from its start (its first 20 ms as loud as in an
// offline render), and in every block after where the offline render sounds.
TEST(LiveProgramChange, SixteenChannelsChangeAndPlayTheirNotesFromTheStart) {
  const int counts[kEngineParts] = {1, 6, 11, 16, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12};
  CPartBlocks takes[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "offline" : "live");
    CInstrumentHost host;
    if (run == 1) host.Live();
    for (int k = 0; k < kEngineParts; ++k) BankEntry(host, k, 20 + k).Record[PartParam::kVoices] = static_cast<float>(counts[k]);
    for (int k = 0; k < kEngineParts; ++k) {
      host.Send(0xC0 | k, 20 + k, 0);
      host.NoteOn(k, 48 + 2 * k);
    }
    RenderUntilSwitched(host, takes[run], 4000, 200);
    for (int k = 0; k < kEngineParts; ++k) {
      EXPECT_EQ(host.Instrument().GetProgramStore().GetPartProgramNumber(k), 20 + k) << k;
      EXPECT_EQ(host.HeldKeys(k), std::vector<int>{48 + 2 * k}) << k;
    }
  }
  const CPartBlocks& offline = takes[0];
  const CPartBlocks& live = takes[1];
  for (int k = 0; k < kEngineParts; ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    const size_t a = offline.Onset(k), b = live.Onset(k);
    ASSERT_LT(b, live.Rms.size()) << "the note never sounded";
    EXPECT_NEAR(Db(live.Level(k, b, b + 28)), Db(offline.Level(k, a, a + 28)), 1.0);
    // No block falls silent where the offline render sounds (a short sound
    // ends in both).
    for (size_t i = 1; i < 150 && a + i < offline.Rms.size() && b + i < live.Rms.size(); ++i) {
      if (offline.Rms[a + i][k] > 1e-5) {
        ASSERT_GT(live.Rms[b + i][k], 1e-5) << "silent block " << b + i;
      }
    }
  }
}

// ---- Offline renders with a slow loader ----

class OfflineRender : public ::testing::Test {
 protected:
  void SetUp() override {
    Reference = WriteSineMultiSample(Files);
    ASSERT_FALSE(Reference.empty());
  }

  // Programs 9 (part 0's set-up) and 10 (a change of part 1 in the song)
  // play the multisample.
  void SampleProgram(CInstrumentHost& host, int part, int n) {
    ProgramEntry& entry = BankEntry(host, part, n);
    entry.Record[kOsc1Wave] = kSampleWave;
    std::snprintf(entry.Paths.Path[0], sizeof(entry.Paths.Path[0]), "%s", Reference.c_str());
  }

  // The set-up loads program 9 on part 0 before the song, as a host's state
  // restore does; the song plays it at once, changes part 1 to program 10
  // half-way and plays that at once too.
  CStereo RenderSong(bool slowLoader) {
    CInstrumentHost host;
    if (slowLoader) host.Instrument().SetLoaderDelay(std::chrono::milliseconds(40));
    SampleProgram(host, 0, 9);
    SampleProgram(host, 1, 10);
    host.Instrument().ProgramChange(0, 9);
    host.NoteOn(0, 72);
    CStereo out = host.Render(4096, 256);
    host.Send(0xC1, 10, 0, 100);
    host.NoteOn(1, 60, 100, 100);
    out.Append(host.Render(8192, 256));
    return out;
  }

  CTempFolder Files;
  std::string Reference;
};

TEST_F(OfflineRender, TenRendersWithASlowLoaderAreTheSameToTheBit) {
  const CStereo first = RenderSong(true);
  // The set-up's multisample sounds from the song's first note, the song's
  // change from its first note after it.
  const size_t latency = kFramesPerBlock;
  EXPECT_GT(Rms(first.Left, latency + 32, latency + 32 + 441), 0.01) << "the first note started silent";
  const size_t change = 4096 + 100 + 2 * kFramesPerBlock;
  EXPECT_GT(Rms(first.Left, change, change + 441), Rms(first.Left, 4096 - 441, 4096) * 1.2)
      << "the note after the change started silent";
  for (int run = 1; run < 10; ++run) {
    const CStereo again = RenderSong(run % 2 == 1);
    ASSERT_EQ(again.Left, first.Left) << "run " << run;
    ASSERT_EQ(again.Right, first.Right) << "run " << run;
  }
}

}  // namespace
