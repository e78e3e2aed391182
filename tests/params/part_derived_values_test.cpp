/*
 * Checks what follows in the engine and the editor when a part parameter changes: sample rate
 * offsets, filter coefficients, voice states, the page shown, dialogs and wave tables. Most cases
 * set a value through the fixture's SetStored, which divides it by the parameter's range and runs
 * the conversion, and then read the result directly from the engine's records. Cases about voices
 * call GiveVoice first, because the conversion finds the voices to change by their part. Cases
 * about waves plant a marker in a table or watch the random generator to tell a rebuild from a
 * skipped one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/part_record.h"
#include "engine/table_registry.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"
#include "params/part_conversion_fixture.h"
#include "platform/global_data.h"
#include "platform/random.h"

namespace {

namespace VC = VoiceControl;
namespace VS = VoiceSignal;

// Sets the instance's sample rate for one test.
class CSampleRateScope {
 public:
  CSampleRateScope(CPIBase& parameters, int rate) : Parameters(parameters) { Parameters.SetSampleRate(rate); }
  // The rate returns to 44100 Hz and not to the one found at the start, so an inner scope would
  // not bring back the rate of an outer one.
  ~CSampleRateScope() { Parameters.SetSampleRate(44100); }

 private:
  CPIBase& Parameters;
};

struct DecimationRow {
  uint32_t Rate;
  int Mode;
  // The expected value is (log2(44100 / Rate) + Mode) / 16. For 22050 Hz in mode 2 that is (1 + 2)
  // / 16 = 0.1875.
  float Tune;    // id 273
  // In mode 0 this equals Tune; in modes 1 and 2 it is 1.6 times Tune, so 0.1875 becomes 0.3.
  float Cutoff;  // id 274
};

// Doubling the rate and raising the mode by one cancel out in Tune: 48000 Hz in mode 0 and 96000
// Hz in mode 1 both give -0.00764. The cutoff still differs, because the factor 1.6 depends on the
// mode alone.
const DecimationRow kDecimationRows[] = {
    {44100, 0, 0.0f, 0.0f},
    {44100, 1, 0.0625f, 0.1f},
    {44100, 2, 0.125f, 0.2f},
    {48000, 0, -0.0076409844f, -0.0076409844f},
    {48000, 1, 0.054859016f, 0.087774426f},
    {48000, 2, 0.11735901f, 0.18777442f},
    {22050, 2, 0.1875f, 0.3f},
    {32000, 1, 0.091419175f, 0.14627068f},
    {96000, 1, -0.0076409844f, -0.012225575f},
    // Rates outside the usual six follow the same rule.
    {50000, 0, -0.0113218f, -0.0113218f},
    {50000, 1, 0.0511782f, 0.0818851f},
    {192000, 2, -0.0076410f, -0.0122256f},
};

TEST_F(PartConversionTest, DecimationOffsetsFollowTheSampleRate) {
  for (const DecimationRow& row : kDecimationRows) {
    SCOPED_TRACE(::testing::Message() << row.Rate << " Hz, mode " << row.Mode);
    // The rate has to be set before the mode is stored, because the conversion works out the
    // offsets from the rate in force at that moment.
    CSampleRateScope rate(*Parameters, row.Rate);
    SetStored(PartId::kDecimationShift, static_cast<float>(row.Mode));
    EXPECT_NEAR(Record()[273].f, row.Tune, 2e-6);
    EXPECT_NEAR(Record()[274].f, row.Cutoff, 2e-6);
    // The factor doubles with each mode: 1/32, 2/32 and 4/32.
    EXPECT_FLOAT_EQ(Record()[PartId::kRampStepFactor].f, static_cast<float>(1 << row.Mode) / 32.0f);
  }
}

TEST_F(PartConversionTest, ChangingTheRateNeverKeepsTheOldOffset) {
  {
    // The inner block leaves mode 1 stored and offsets worked out for 48000 Hz. Its end sets 44100
    // Hz again before the next rate is chosen.
    CSampleRateScope rate(*Parameters, 48000);
    SetStored(PartId::kDecimationShift, 1);
  }
  CSampleRateScope rate(*Parameters, 37800);  // a rate no table lists
  // The mode is not stored again, so the offsets have to be recomputed by this call. The expected
  // tune is (0.2224 + 1) / 16, about 0.0764; a value kept from 48000 Hz would be 0.0549.
  Parameters->UpdateDecimation(0);
  EXPECT_NEAR(Record()[273].f, (std::log2(44100.0 / 37800.0) + 1) / 16, 1e-6);
}

TEST_F(PartConversionTest, EffectFilterCoefficients) {
  SetStored(290, 64);  // 2760 Hz
  const float* state = Engine->Data.PartEffectState[0];
  // This repeats the one-pole low-pass formula independently of the engine. At 2760 Hz k is about
  // 1.0763 and c about -0.678, so the input gain c + 1 is about 0.322. The gain and the feedback
  // share add up to one, which leaves a constant signal unchanged.
  const double k = 2 - std::cos(2760.0 * 2 * M_PI / 44100);
  const double c = std::sqrt(k * k - 1) - k;
  EXPECT_NEAR(state[35], c + 1, 1e-6);
  EXPECT_NEAR(state[36], c, 1e-6);
  // 22080 Hz lies just above 22050 Hz, half the rate the filter assumes, so the expected pair
  // passes the input through instead of following the formula.
  SetStored(290, 128);  // 22080 Hz: the filter is open
  EXPECT_FLOAT_EQ(state[35], 1.0f);
  EXPECT_FLOAT_EQ(state[36], 0.0f);

  // Two relations hold between these numbers: words 40 and 41 differ by exactly one, and words 42
  // and 43 add up to two. A change to one of a pair needs the matching change in the other.
  SetStored(293, 0);  // 40 Hz
  EXPECT_NEAR(state[40], 0.0056828, 1e-6);
  EXPECT_NEAR(state[41], -0.9943172, 1e-6);
  EXPECT_NEAR(state[42], 1.0018141, 1e-6);
  EXPECT_NEAR(state[43], 0.9981859, 1e-6);
  // Intended: the filters use 44100 Hz at every rate.
  CSampleRateScope rate(*Parameters, 96000);
  // Storing the value again makes the conversion run at the new rate; without that the old
  // coefficients would pass unexamined.
  SetStored(293, 0);
  EXPECT_NEAR(state[40], 0.0056828, 1e-6);
}

TEST_F(PartConversionTest, TriggerChangeReleasesTheEnvelopesOfThePartsVoices) {
  GiveVoice(0, 2);
  GiveVoice(1, 3);
  for (int v : {0, 1}) {
    // Each envelope has its own group of words, kEgWordsStride apart, and group 1 is EG2. The
    // first word is the stage and the second the level.
    EngineWord* eg = Engine->Data.VoiceControlRecord[v] + VC::kEgStage + VC::kEgWordsStride * 1;
    eg[0].i = 2;
    eg[1].f = 0.8f;
  }
  SetStored(198, 1, 1, 2);  // EG2 trigger of part 2
  const EngineWord* released = Engine->Data.VoiceControlRecord[0] + VC::kEgStage + VC::kEgWordsStride;
  EXPECT_EQ(released[0].i, 3);
  // The level becomes a tiny positive number and not zero, so a comparison with 0 would fail.
  EXPECT_FLOAT_EQ(released[1].f, 1e-11f);
  const EngineWord* other = Engine->Data.VoiceControlRecord[1] + VC::kEgStage + VC::kEgWordsStride;
  EXPECT_EQ(other[0].i, 2);
  // The same trigger again changes nothing.
  Engine->Data.VoiceControlRecord[0][VC::kEgStage + VC::kEgWordsStride].i = 2;
  // The stage was put back to 2 just above. It stays there because the stored trigger already
  // equals the new one, so repeating a value does not cut off sounding notes.
  SetStored(198, 1, 1, 2);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[0][VC::kEgStage + VC::kEgWordsStride].i, 2);
}

TEST_F(PartConversionTest, LfoModePartRestartsThePartsVoicesInPhase) {
  GiveVoice(5, 1);
  GiveVoice(6, 1);
  GiveVoice(7, 0);
  // Another mode is stored first so that the later step to mode 0 is a real change. The phases are
  // then marked with 1234 to make a restart visible.
  SetStored(224, 2, 1, 1);  // LFO 3 mode 2
  for (int v : {5, 6, 7}) Engine->Data.VoiceControlRecord[v][VC::kLfoPhase + 2].i = 1234;
  SetStored(224, 0, 1, 1);  // mode "Part"
  // Both voices of part 1 must land on the same phase, 1 << 24, while voice 7 of part 0 keeps its
  // mark.
  EXPECT_EQ(Engine->Data.VoiceControlRecord[5][VC::kLfoPhase + 2].i, 1 << 24);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[6][VC::kLfoPhase + 2].i, 1 << 24);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[7][VC::kLfoPhase + 2].i, 1234);
  SetStored(224, 1, 1, 1);  // other modes leave the phases
  EXPECT_EQ(Engine->Data.VoiceControlRecord[7][VC::kLfoPhase + 2].i, 1234);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[5][VC::kLfoPhase + 2].i, 1 << 24);
}

TEST_F(PartConversionTest, FilterTypeChangeClearsTheFilterState) {
  GiveVoice(3, 4);
  EngineWord* signal = Engine->Data.VoiceSignalRecord[3];
  // The marks run past the end of filter 1 into filter 2, so clearing too many words would be
  // noticed as well as clearing too few.
  for (int w = VS::kFilter1State; w <= 132; ++w) signal[w].f = 0.9f;
  signal[VS::kFilter1Out].f = 0.9f;
  SetStored(229, 2, 1, 4);
  for (int w = VS::kFilter1State; w < VS::kFilter2State; ++w) EXPECT_FLOAT_EQ(signal[w].f, 1e-7f) << w;
  EXPECT_FLOAT_EQ(signal[VS::kFilter1Out].f, 1e-7f);
  // This is the first word after the cleared block. It has to survive until the type of filter 2
  // itself changes below.
  EXPECT_FLOAT_EQ(signal[VS::kFilter2State].f, 0.9f);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[3][VC::kFilter1Jump].i, 1);
  SetStored(233, 3, 1, 4);
  EXPECT_FLOAT_EQ(signal[VS::kFilter2State].f, 1e-7f);
  EXPECT_EQ(Engine->Data.VoiceControlRecord[3][VC::kFilter2Jump].i, 1);
}

TEST_F(PartConversionTest, SilencePartStopsOnlyThatPartsVoices) {
  GiveVoice(10, 6);
  GiveVoice(11, 7);
  for (int v : {10, 11}) {
    for (int w = 121; w <= 166; ++w) Engine->Data.VoiceSignalRecord[v][w].f = 0.5f;
    for (int w = 81; w <= 108; ++w) Engine->Data.VoiceControlRecord[v][w].f = 0.5f;
  }
  // Voices 10 and 11 carry the same marks but belong to different parts, so the call must choose
  // by part and not by voice state.
  Parameters->SilencePart(6);
  const EngineWord* signal = Engine->Data.VoiceSignalRecord[10];
  const EngineWord* control = Engine->Data.VoiceControlRecord[10];
  for (int w : {121, 130, 143, 145, 151, 165, 166}) EXPECT_FLOAT_EQ(signal[w].f, 1e-7f) << w;
  // The four envelopes lie four words apart, stage first and level next. The last pair is words
  // 107 and 108, which is where the marked range ends.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(control[95 + 4 * k].i, 3);
    EXPECT_FLOAT_EQ(control[96 + 4 * k].f, 1e-11f);
  }
  for (int w = 81; w <= 88; ++w) EXPECT_FLOAT_EQ(control[w].f, 1e-11f);
  // These three words lie outside the marked range, so the call has to set them itself.
  EXPECT_EQ(control[126].i, 2);
  EXPECT_EQ(control[134].i, 2);
  EXPECT_EQ(control[230].i, 1);
  EXPECT_FLOAT_EQ(Engine->Data.VoiceSignalRecord[11][121].f, 0.5f);
}

TEST_F(PartConversionTest, SynthPageFollowsTheSynthType) {
  CRecordingListener listener;
  Parameters->SetGuiHead(&listener);
  // The page must be one of the synth pages for the type to move it. Type 0 leads to page 2, while
  // types 3 and 6 lead to 7 and 10, which is the type plus 4.
  listener.Page = 9;
  Parameters->SetPartSynthType(0, 3);
  EXPECT_EQ(listener.Page, 7);
  Parameters->SetPartSynthType(0, 0);
  EXPECT_EQ(listener.Page, 2);
  Parameters->SetPartSynthType(0, 42);  // unknown types count as 0
  EXPECT_EQ(Parameters->GetPartSynthType(0), 0);
  listener.Page = 20;  // a page outside the synth pages stays
  Parameters->SetPartSynthType(0, 5);
  EXPECT_EQ(listener.Page, 20);

  Parameters->SetPartSynthType(1, 6);
  // The refresh follows the current part, so part 1 is selected and its type 6 gives page 10.
  Programs->SetCurrentPart(1);
  listener.Page = 5;
  Parameters->RefreshSynthPage();
  EXPECT_EQ(listener.Page, 10);
  // The counter has been running since the start, so a value of 1 also shows that the type changes
  // above did not repaint.
  EXPECT_EQ(listener.Paints, 1);
  // The modulation, sequencer, song and settings pages stay.
  for (int page : {3, 4, 11, 12}) {
    listener.Page = page;
    Parameters->RefreshSynthPage();
    EXPECT_EQ(listener.Page, page);
    Parameters->SetPartSynthType(1, 5);
    EXPECT_EQ(listener.Page, page);
  }
  // The loop has refreshed several times, so the counter is set to a known value. The next refresh
  // must repaint even though page 30 stays.
  listener.Paints = 1;
  listener.Page = 30;
  Parameters->RefreshSynthPage();
  EXPECT_EQ(listener.Page, 30);
  EXPECT_EQ(listener.Paints, 2);
  // The listener is local to this test while the interface lives on in the fixture, so the pointer
  // is taken back before the listener goes away.
  Parameters->SetGuiHead(nullptr);
  Parameters->RefreshSynthPage();  // no editor: nothing to do
}

TEST_F(PartConversionTest, EditorChangesOpenTheWaveAndShapeDialogs) {
  CRecordingListener listener;
  Parameters->SetGuiHead(&listener);
  // With the first argument true no dialog opens, although the value 65 / 128 does open one in the
  // next call, where the flag is false.
  Parameters->OnEditorValueChanged(true, 155, 65.0f / 128);
  EXPECT_TRUE(listener.Dialogs.empty());
  Parameters->OnEditorValueChanged(false, 163, 65.0f / 128);
  ASSERT_EQ(listener.Dialogs.size(), 1u);
  EXPECT_EQ(listener.Dialogs[0].Id, 9);
  EXPECT_EQ(listener.Dialogs[0].Variant, 1);
  Parameters->OnEditorValueChanged(false, 172, 64.0f / 128);
  ASSERT_EQ(listener.Dialogs.size(), 2u);
  EXPECT_EQ(listener.Dialogs[1].Y, 280);
  EXPECT_EQ(listener.Dialogs[1].Id, 4);
  Parameters->OnEditorValueChanged(false, 182, 0.0f);
  ASSERT_EQ(listener.Dialogs.size(), 3u);
  EXPECT_EQ(listener.Dialogs[2].Id, 5);
  // Value 10 is an ordinary wave with nothing to edit, so the count stays at three even with the
  // flag false.
  Parameters->OnEditorValueChanged(false, 155, 10.0f / 128);
  EXPECT_EQ(listener.Dialogs.size(), 3u);
  Parameters->SetGuiHead(nullptr);
}

// Level 0 of the set a wave word names.
const SegmentEntry* WaveLevel0(uint32_t handle) { return gTableRegistry.Get<SegmentEntry>(handle); }

TEST_F(PartConversionTest, UnchangedWaveFromTheAudioSideIsNotRebuilt) {
  SetStored(155, 10);  // program load: built
  const SegmentEntry* level0 = WaveLevel0(Record()[155].u);
  ASSERT_NE(level0, nullptr);
  // The entry is copied by value, because the marker below overwrites the table it comes from.
  const SegmentEntry built = level0[100];
  // Mark the table so a rebuild would show.
  SegmentEntry* writable = const_cast<SegmentEntry*>(level0);
  writable[100].Slope = 12345.0f;
  // The fourth argument, immediate, is 0 here. On that path an equal value is skipped, so the
  // marker stays.
  SetStored(155, 10, 0);  // the same value again from a controller
  EXPECT_FLOAT_EQ(level0[100].Slope, 12345.0f);
  SetStored(155, 11, 0);
  SetStored(155, 10, 0);  // changed: rebuilt
  // The old pointer is read again without a new lookup, so this also relies on the rebuilt set of
  // wave 10 staying at the same address.
  EXPECT_FLOAT_EQ(level0[100].Slope, built.Slope);
  writable[100].Slope = 12345.0f;
  SetStored(155, 10, 1);  // program loads always build
  EXPECT_FLOAT_EQ(level0[100].Slope, built.Slope);
}

TEST_F(PartConversionTest, UnchangedCustomWavePointDoesNotRebuild) {
  // The wave is written straight into the program, so choosing the custom wave runs no conversion
  // here.
  Program()[155] = 64;
  SetStored(1679, 30.0f / 128 * 128);
  CRandom& random = Engine->Random;  // the instance's generator
  random.Reset(7);
  // This draw is the reference. After a reset with the same seed the generator gives the same
  // number again, unless the call in between has drawn from it.
  const int first = random.Next();
  random.Reset(7);
  Parameters->SetPartParameter(Program(), Program()[1679], 0, 1679, 0, 0);
  EXPECT_EQ(random.Next(), first) << "no rebuild: no random phases drawn";
  random.Reset(7);
  Parameters->SetPartParameter(Program(), 0.5f, 0, 1679, 0, 0);
  EXPECT_NE(random.Next(), first) << "a new value rebuilds";
}

TEST_F(PartConversionTest, CustomWaveIsBuiltFromTheNewLastPoint) {
  float* program = Program();
  program[155] = 64;
  for (int i = 0; i < 80; ++i) program[1600 + i] = static_cast<float>(i % 7) * 10.0f;
  // The old last point is 0 and the new one 0.9, so a table built before the new value was stored
  // would differ from the reference.
  program[1679] = 0.0f;
  Engine->Random.Reset(3);
  Parameters->SetPartParameter(program, 0.9f, 0, 1679, 1, 0);  // the last point's value 0.9 (range 1)
  const uint32_t handle = Parameters->GetWaves().GetTableSet(0, 155, 64);

  auto reference = std::make_unique<CTLWaves>();
  CRandom random;
  // Building draws random phases, so both generators start from seed 3. UseRandom has to come
  // before the build, or the reference would not draw from this generator.
  random.Reset(3);
  reference->UseRandom(&random);
  reference->BuildCustomWave(program + 1600, 0, 155);  // program[1679] is already 0.9
  const uint32_t refHandle = reference->GetTableSet(0, 155, 64);
  ASSERT_NE(WaveLevel0(handle), nullptr);
  ASSERT_NE(WaveLevel0(refHandle), nullptr);
  // The comparison is byte for byte over the whole first level, which holds only if both builds
  // used the same points and drew the same phases in the same order.
  EXPECT_EQ(std::memcmp(WaveLevel0(handle), WaveLevel0(refHandle), sizeof(SegmentEntry) * kWaveSegments), 0);
  EXPECT_FLOAT_EQ(program[1679], 0.9f);
}

}  // namespace
