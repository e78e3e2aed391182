// The sample step of a voice start: the oscillator's transposition from the
// stored program, the high-quality resampler kept running across notes, the
// block resampler started otherwise.
#include <gtest/gtest.h>

#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/sampler/sampler_fixture.h"
#include "midi/midi_fixture.h"
#include "programs/program.h"

namespace {

// Gives part 0 a single voice and a one-zone sample with root key 60, so each note lands on voice
// 0 and key 60 plays at ratio 1 until a test changes the transposition.
class StartSampleOscillatorsTest : public MidiFixture {
 protected:
  void SetUp() override {
    // Comes first because it creates the engine and the MIDI front end that the rest of the setup
    // writes to.
    MidiFixture::SetUp();
    GiveVoices(0, 0, 1);
    SetChannel(0, 0);
    ASSERT_TRUE(WriteWave(Temp.Path("c.wav"), 44100, 1, 44100, Sine(kMiddleC, 44100)));
    CMultiSample& m = Sample();
    ASSERT_TRUE(m.Create(Temp.Path("osc1.kdi").c_str()));
    ASSERT_TRUE(m.ImportWave(Temp.Path("c.wav").c_str(), 0, 0));
    m.SetRootKey(0, 60);
    m.SetTopKey(0, 127);
    data().PartRecord[0][PartId::kOsc1Table].i = kSampleModeTable;
    data().PartRecord[0][PartId::kModuleMask].u = 0;
    Programs = std::make_unique<CProgram>();
    Programs->SetPartProgram(0, 0);
    // 48 is the neutral value of both bytes: 60 means 12 semitones up and 50 means 2 up.
    Record()[148] = 48;  // no coarse tuning
    Record()[153] = 48;  // no semitone offset
    midi->SetProgramStore(Programs.get());
  }
  // A note on part 0's one voice (released first, so the start is not legato).
  void Play(int key) {
    midi->Dispatch(0, 0x80, Held, 0, 0, -1, 0, 0);
    midi->Dispatch(0, 0x90, key, 100, 0, -1, 0, 0);
    Held = key;
    ASSERT_EQ(data().VoiceControlRecord[0][VoiceControl::kKey].i, key);
  }
  // The key of the last note played, which the next Play releases; 0 before the first.
  int Held = 0;
  CMultiSample& Sample() { return engine->MultiSamples[0]; }
  ProgramRecord& Record() { return *Programs->GetPartProgram(0); }

  CTempFolder Temp;
  std::unique_ptr<CProgram> Programs;
};

TEST_F(StartSampleOscillatorsTest, TheProgramsTranspositionSetsTheRatio) {
  Sample().SetHighQuality(1.0f);
  Play(60);
  EXPECT_NEAR(engine->Resamplers[0].Ratio, 1.0f, 1e-4f);
  Record()[148] = 60;  // +12
  Record()[153] = 50;  // +2
  // A running resampler keeps its old ratio, so it must be released for the next note to start it
  // with the new transposition. 12 + 2 semitones give 2^(14/12), about 2.245.
  engine->Resamplers[0].Release();
  Play(60);
  EXPECT_NEAR(engine->Resamplers[0].Ratio, std::exp2(14.0 / 12.0), 1e-3);
}

TEST_F(StartSampleOscillatorsTest, AHighQualityResamplerKeepsRunningAcrossTheVoicesNotes) {
  Sample().SetHighQuality(1.0f);
  Play(60);
  ASSERT_TRUE(engine->Resamplers[0].IsActive());
  for (int i = 0; i < 500; ++i) engine->Resamplers[0].Process(1.0f);
  EXPECT_GT(Sample().Voices[0][0].Position, 400.0);
  Play(72);
  EXPECT_TRUE(engine->Resamplers[0].IsActive());
  // Key 72 lies an octave above the root and would give a ratio of 2 in a fresh start; the
  // unchanged 1 shows that only the sample position was reset.
  EXPECT_NEAR(engine->Resamplers[0].Ratio, 1.0f, 1e-4f) << "not started again";
  EXPECT_EQ(Sample().Voices[0][0].Position, 0.0) << "the new note plays from its start";
  EXPECT_EQ(engine->FastResamplers[0].Sample, nullptr);
}

TEST_F(StartSampleOscillatorsTest, TheBlockResamplerStartsWhenTheOscillatorRuns) {
  // High quality is not switched on here, so the note goes to the block resampler.
  Play(64);
  EXPECT_EQ(engine->FastResamplers[0].Sample, &Sample());
  EXPECT_FALSE(engine->Resamplers[0].IsActive());
  // A switched-off oscillator starts nothing.
  engine->FastResamplers[0].Stop();
  // A set bit in the mask switches the module off; the setup's 0 leaves the oscillator on.
  data().PartRecord[0][PartId::kModuleMask].u = kModuleOsc1;
  Play(65);
  EXPECT_EQ(engine->FastResamplers[0].Sample, nullptr);
}

TEST_F(StartSampleOscillatorsTest, ARatioBeyondTheSincKernelsPlaysThroughTheBlockResampler) {
  Sample().SetHighQuality(1.0f);
  Play(127);  // 67 semitones up: ratio 48
  EXPECT_FALSE(engine->Resamplers[0].IsActive());
  EXPECT_EQ(engine->FastResamplers[0].Sample, &Sample());
}

TEST_F(StartSampleOscillatorsTest, AKeyOutsideEveryZoneSilencesTheVoicesPreviousNote) {
  // Lowers the only zone's top key from 127 to 80, leaving key 90 without a sample.
  Sample().SetTopKey(0, 80);
  Play(64);
  ASSERT_EQ(engine->FastResamplers[0].Sample, &Sample());
  Play(90);
  // The voice did take key 90, as Play asserts, so without this stop it would go on sounding the
  // sample of key 64.
  EXPECT_EQ(engine->FastResamplers[0].Sample, nullptr);
  // The same check for the high-quality resampler, which otherwise keeps running from note to note
  // and needs an explicit stop here.
  Sample().SetHighQuality(1.0f);
  Play(64);
  ASSERT_TRUE(engine->Resamplers[0].IsActive());
  Play(90);
  EXPECT_FALSE(engine->Resamplers[0].IsActive());
}

}  // namespace
