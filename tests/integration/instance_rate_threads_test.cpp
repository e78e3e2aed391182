// Two instances in one process at different sample rates: each keeps its own
// rate and everything derived from it, whatever order they are created in,
// while the other renders. Suites named Threads* also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "integration/instrument_host.h"
#include "programs/program.h"
#include "sequencer/sequencer.h"

namespace {

double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// An instance at its own rate that plays key 69 for one second.
class CRatedInstance {
 public:
  explicit CRatedInstance(int rate) : Rate(rate) {
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->setSampleRate(static_cast<float>(rate));
    Synth->setBlockSize(512);
    Synth->resume();
  }
  // Loads program `n` into every part, as a host's program change does.
  void LoadPrograms(int n) {
    for (int part = 0; part < kEngineParts; ++part) Synth->ProgramChange(part, n);
    Synth->setProgram(n);
  }
  double PlayKey69() {
    std::vector<float> left(static_cast<size_t>(Rate)), right(left.size());
    VstMidiEvent on;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 69;
    on.midiData[2] = 100;
    VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&on)};
    VstEvents events;
    events.numEvents = 1;
    events.events = list;
    Synth->processEvents(&events);
    for (size_t done = 0; done < left.size(); done += 512) {
      const int n = static_cast<int>(std::min<size_t>(512, left.size() - done));
      float* out[2] = {left.data() + done, right.data() + done};
      Synth->process(nullptr, out, n);
    }
    VstMidiEvent off = on;
    off.midiData[0] = static_cast<char>(0x80);
    list[0] = reinterpret_cast<VstEvent*>(&off);
    Synth->processEvents(&events);
    float* out[2] = {left.data(), right.data()};
    Synth->process(nullptr, out, 512);
    return Frequency(left, left.size() / 2, left.size(), 4000.0, Rate);
  }
  CVSTSynthKIVO& Instrument() { return *Synth; }

 private:
  int Rate;
  std::unique_ptr<CVSTSynthKIVO> Synth;
};

class CDataFolder {
 public:
  CDataFolder() {
    std::memcpy(Saved, gGlobalData.InstallPath, sizeof(Saved));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Folder.Path().c_str());
  }
  ~CDataFolder() { std::memcpy(gGlobalData.InstallPath, Saved, sizeof(Saved)); }

 private:
  CTempFolder Folder;
  char Saved[sizeof(gGlobalData.InstallPath)];
};

TEST(ThreadsInstanceRate, EachInstancePlaysInTuneAtItsOwnRate) {
  CDataFolder data;
  for (bool lowFirst : {true, false}) {
    const int firstRate = lowFirst ? 44100 : 96000;
    const int secondRate = lowFirst ? 96000 : 44100;
    auto first = std::make_unique<CRatedInstance>(firstRate);
    double firstHz = 0.0;
    // The first instance renders while the second is created and loads
    // programs, as when a host adds an instrument track during playback.
    std::thread render([&] { firstHz = first->PlayKey69(); });
    auto second = std::make_unique<CRatedInstance>(secondRate);
    second->LoadPrograms(0);
    render.join();
    first->LoadPrograms(0);
    EXPECT_NEAR(Cents(firstHz, 440.0), 0.0, 1.0) << firstRate << " Hz created first";
    EXPECT_NEAR(Cents(first->PlayKey69(), 440.0), 0.0, 1.0) << firstRate << " Hz after its program load";
    EXPECT_NEAR(Cents(second->PlayKey69(), 440.0), 0.0, 1.0) << secondRate << " Hz created second";
    EXPECT_EQ(first->Instrument().getSampleRate(), static_cast<float>(firstRate));
    EXPECT_EQ(second->Instrument().getSampleRate(), static_cast<float>(secondRate));
  }
}

// A project keeps the rate it was saved at, but loading it changes nothing
// of the instance's rate: the host's rate rules.
TEST(InstanceRate, AProjectsStoredRateIsNotApplied) {
  CDataFolder data;
  CRatedInstance instance(44100);
  CSequencer* sequencer = instance.Instrument().GetSequencer();
  ASSERT_NE(sequencer, nullptr);
  const float samplesPerTick = sequencer->GetSamplesPerTick();
  CTempFolder folder;
  const std::string path = folder.Path() + "/seq.bin";
  {
    CRatedInstance other(48000);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(other.Instrument().GetSequencer()->WriteProjectSection(file));
    std::fclose(file);
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(sequencer->ReadProjectSection(file));
  std::fclose(file);
  EXPECT_EQ(instance.Instrument().getSampleRate(), 44100.0f);
  sequencer->UpdateTempo();
  EXPECT_FLOAT_EQ(sequencer->GetSamplesPerTick(), samplesPerTick);
  EXPECT_NEAR(Cents(instance.PlayKey69(), 440.0), 0.0, 1.0);
}

}  // namespace
