// Programs whose oscillator plays a multisample, through the whole
// instrument: chosen by host automation, loaded from a bank file and a MIDI
// program change (the load runs on the instrument's loader thread), and
// silent, cleanly, when the multisample's file is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/sampler/sampler_fixture.h"
#include "integration/instrument_host.h"

namespace {

constexpr int kOsc1Wave = 155;
constexpr int kSampleWave = 65;

class SampleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reference = WriteSineMultiSample(Files);
    ASSERT_FALSE(Reference.empty());
  }

  // Waits for the loader thread, as a host's next blocks would.
  static void WaitForLoads(CInstrumentHost& host) {
    for (int i = 0; i < 400 && host.Engine().SampleLoadsPending(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(host.Engine().SampleLoadsPending());
  }

  // Key 72 for half a second: the left channel.
  static std::vector<float> PlayKey(CInstrumentHost& host, int key) {
    host.NoteOn(0, key, 100);
    CStereo out = host.RenderSeconds(0.5);
    host.NoteOff(0, key);
    host.RenderSeconds(0.3);
    return out.Left;
  }

  CTempFolder Files;
  std::string Reference;
};

TEST_F(SampleProgramTest, AProgramChosenByHostAutomationPlaysItsMultisample) {
  CInstrumentHost host;
  host.Instrument().GetProgramStore().SetSamplePath(0, Reference.c_str());
  host.SetStored(kOsc1Wave, kSampleWave);
  WaitForLoads(host);
  ASSERT_TRUE(host.Engine().MultiSamples[0].Valid);
  std::vector<float> out = PlayKey(host, 72);
  EXPECT_TRUE(AllFinite(out));
  EXPECT_GT(SampleRms(out, 4410, out.size()), 0.01);
  EXPECT_NEAR(Cents(MeasureFrequency(out, kHostRate, 4410), 2 * kMiddleC), 0.0, 3.0);
  out = PlayKey(host, 48);
  EXPECT_NEAR(Cents(MeasureFrequency(out, kHostRate, 4410), kMiddleC / 2), 0.0, 3.0);

  // The high-quality path sounds at the same pitch.
  host.Engine().MultiSamples[0].SetHighQuality(1.0f);
  out = PlayKey(host, 72);
  EXPECT_GT(SampleRms(out, 4410, out.size()), 0.01);
  EXPECT_NEAR(Cents(MeasureFrequency(out, kHostRate, 4410), 2 * kMiddleC), 0.0, 3.0);
}

TEST_F(SampleProgramTest, AProgramLoadedFromABankFileSoundsAndFallsSilentWhenItsFileIsGone) {
  const std::string bank = Files.Path("samples.kdb");
  {
    CInstrumentHost host;
    CProgram& programs = host.Instrument().GetProgramStore();
    const int slot = programs.GetCurrentBankSlot();
    ProgramEntry& entry = programs.GetBank(slot)->Programs[9];
    entry = programs.GetBank(slot)->Programs[programs.GetPartProgramNumber(0)];
    entry.Record[kOsc1Wave] = kSampleWave;
    std::snprintf(entry.Paths.Path[0], sizeof(entry.Paths.Path[0]), "%s", Reference.c_str());
    ASSERT_TRUE(programs.SaveBankFile(slot, bank.c_str()));
  }
  auto silentAfterProgramChange = [&](bool expectSound) {
    CInstrumentHost host;
    ASSERT_TRUE(host.Instrument().GetProgramStore().LoadBankFile(bank.c_str(), "samples"));
    host.Send(0xC0, 9, 0);  // program change on the audio thread
    host.Render(512);
    WaitForLoads(host);
    std::vector<float> out = PlayKey(host, 72);
    EXPECT_TRUE(AllFinite(out));
    if (expectSound) {
      EXPECT_GT(SampleRms(out, 4410, out.size()), 0.01);
      EXPECT_NEAR(Cents(MeasureFrequency(out, kHostRate, 4410), 2 * kMiddleC), 0.0, 3.0);
    } else {
      EXPECT_FALSE(host.Engine().MultiSamples[0].Valid);
      EXPECT_LT(SampleRms(out, 0, out.size()), 1e-4) << "the sample oscillator is silent";
    }
  };
  silentAfterProgramChange(true);
  std::filesystem::remove(Files.Path("sine.kdi"));
  silentAfterProgramChange(false);
}

// The editor reloads, empties and refills the multisample while the host
// renders notes on it: no voice reads a freed wave (the sanitizer build checks
// every read), the output stays finite.
TEST_F(SampleProgramTest, EditsWhileTheHostRendersNeverReadFreedWaves) {
  CInstrumentHost host;
  host.Instrument().GetProgramStore().SetSamplePath(0, Reference.c_str());
  host.SetStored(kOsc1Wave, kSampleWave);
  WaitForLoads(host);
  CMultiSample& sample = host.Engine().MultiSamples[0];
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    for (int key = 48; !stop.load(); key = 48 + (key + 7) % 36) {
      host.NoteOn(0, key, 100);
      CStereo out = host.Render(256, 128);
      if (!AllFinite(out.Left) || !AllFinite(out.Right)) finite = false;
      blocks.fetch_add(1);
    }
  });
  for (int round = 0; round < 16; ++round) {
    while (blocks.load() < round * 3) std::this_thread::yield();
    switch (round % 4) {
      case 0: EXPECT_TRUE(sample.Load(Reference.c_str())); break;
      case 1: sample.DeleteWave(0, 0); break;
      case 2: EXPECT_TRUE(sample.ImportWave(Files.Path("c.wav").c_str(), 0, 0)); break;
      case 3: sample.SetHighQuality(round % 8 == 3 ? 1.0f : 0.0f); break;
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
}

}  // namespace
