// The partial editor on a whole instrument: dialog 2 opened over page 2 by
// choosing the custom wave for oscillator 1, presets chosen through the
// pop-up menu, bands drawn with the mouse through the editor window, the
// clipboard between oscillators, the shaper's kinds and free curve, and the
// sound that follows (the harmonics of the rendered note).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/tables/tl_shapes.h"
#include "engine/tables/tl_waves.h"
#include "params/pi_base.h"
#include "params/part_parameters.h"
#include "platform/random.h"
#include "gui/spectrum_kit.h"
#include "gui/widgets/envelope_editor_fixture.h"
#include "gui/widgets/ui_partial_editor.h"

using namespace envtest;

namespace {

constexpr int32_t kOsc1Wave = 155, kOsc2Wave = 163;

class PartialEditor : public EnvelopeEditorTest {
 protected:
  void SetUp() override {
    EnvelopeEditorTest::SetUp();
    gPartialClipboard.Clear();
  }
  // Chooses "Custom wave" for the oscillator's wave: its dialog opens.
  CUIPartialEditor* OpenCustomWave(int32_t waveId, int32_t dialog) {
    inst->Head->SetEditorValue(kEditorValuePart, waveId, 64.0f / 128.0f);
    HeadlessDriver::AdvanceTime(50);
    EXPECT_EQ(inst->Head->GetDialog(), dialog);
    return Find(dialog);
  }
  CUIPartialEditor* Find(int32_t dialog) {
    for (GUIObject* o : inst->Head->GetObjects())
      if (o->IsChunk("PEDT") && o->DialogId == dialog) return static_cast<CUIPartialEditor*>(o);
    return nullptr;
  }
  void PartialMenu(CUIPartialEditor* w, int32_t command) {
    ChooseFromContextMenu(inst->Head, inst->Window, w->X + 200, w->Y + 60, kPartialMenu, command);
  }
  // Plot x of harmonic h (its column), and y of a level 0..127.
  static int32_t HarmonicX(CUIPartialEditor* w, int32_t h) {
    const Rect p = w->GetPlotRect();
    return p.left + static_cast<int32_t>(std::ceil(std::log2(h) / 8.0 * (p.right - p.left)));
  }
  CRgbImage Image(CUIPartialEditor* w) {
    HeadlessDriver::AdvanceTime(50);
    const CRgbImage* frame = HeadlessDriver::Framebuffer(inst->Window);
    return pixels::Crop(*frame, w->X, w->Y, w->X + w->Width, w->Y + w->Height);
  }
};

TEST(PartialBands, LabelsAndPositionsFollowTheBandGrouping) {
  struct Case {
    int32_t Band;
    const char* Label;
  } cases[] = {{1, "001"}, {32, "032"}, {33, "033-034"}, {48, "063-064"}, {49, "065-068"}, {64, "125-128"},
               {65, "129-136"}, {80, "249-256"}, {0, ""}, {81, ""}};
  for (const Case& c : cases) {
    char text[16];
    BandLabel(c.Band, text, sizeof text);
    EXPECT_STREQ(text, c.Label) << c.Band;
  }
  EXPECT_EQ(HarmonicToBand(1), 1);
  EXPECT_EQ(HarmonicToBand(256), 80);
  EXPECT_EQ(BandPosition(20), 0.0f);
  EXPECT_EQ(BandPosition(34), 0.5f);
  EXPECT_EQ(BandPosition(66), 0.75f);
  EXPECT_EQ(BandPosition(130), 0.375f);
  EXPECT_EQ(BandPosition(300), 0.0f);
}

TEST(PartialBands, PresetSpectraFollowTheirHarmonics) {
  const PartialSpectrum* presets = PartialPresets();
  // Sawtooth: 1/h is 20 dB (a third of the 60 dB span) down at h = 10.
  EXPECT_FLOAT_EQ(presets[1][0], 1.0f);
  EXPECT_NEAR(presets[1][9], 2.0 / 3.0, 1e-5);
  // Square: even bands silent; triangle falls twice as fast.
  EXPECT_EQ(presets[2][1], 0.0f);
  EXPECT_NEAR(presets[3][2], 1.0 - 2.0 * std::log10(3.0) / 3.0, 1e-5);
  for (int i = 0; i < kPartialBands; ++i) EXPECT_EQ(presets[4][i], i == 0 ? 1.0f : 0.0f);
  for (int i = 0; i < kPartialBands; ++i) EXPECT_FLOAT_EQ(presets[0][i], 0.88f);
  // The 79-band version counts band 80's harmonics in band 79.
  EXPECT_EQ(WavePresets()[1][79], 0.0f);
  EXPECT_GT(WavePresets()[1][78], 0.0f);
  PartialSpectrum built[kPartialPresetCount];
  BuildPartialPresets(built, 79);
  EXPECT_EQ(std::memcmp(built, WavePresets(), sizeof(built)), 0);
}

TEST_F(PartialEditor, SawtoothFromTheMenuOnDialog2DrawsItsGolden) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsVisible());
  ASSERT_EQ(w->GetBase(), 1600);
  PartialMenu(w, 2);
  EXPECT_EQ(w->GetRebuildRequests(), 1);
  // 1/h on the 60 dB scale, in the whole steps the program files keep.
  for (int h = 1; h <= 32; ++h) EXPECT_EQ(Get(1600 + h), std::nearbyint(127.0 * (1.0 - std::log10(h) / 3.0))) << h;
  // Band 5 drawn down to 40 pixels: selected, labelled, in the selected colour.
  Press(HarmonicX(w, 5), w->GetPlotRect().bottom - 40);
  Release(HarmonicX(w, 5), w->GetPlotRect().bottom - 40);
  EXPECT_EQ(w->GetSelectedBand(), 5);
  EXPECT_EQ(w->GetRebuildRequests(), 2);
  EXPECT_TRUE(pixels::MatchesGolden(Image(w), "partial_dialog2_sawtooth"));
  // The same preset again changes and sends nothing.
  PartialMenu(w, 2);
  EXPECT_EQ(w->GetRebuildRequests(), 3);
  PartialMenu(w, 2);
  EXPECT_EQ(w->GetRebuildRequests(), 3);
}

TEST_F(PartialEditor, SineWritesBandOneOnlyAndOnceOnly) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  const float next = Get(1680);
  PartialMenu(w, 2);
  ASSERT_EQ(w->GetRebuildRequests(), 1);
  PartialMenu(w, 5);
  EXPECT_EQ(Get(1601), 127.0f);
  for (int id = 1602; id <= 1679; ++id) ASSERT_EQ(Get(id), 0.0f) << id;
  EXPECT_EQ(Get(1680), next);
  EXPECT_EQ(w->GetRebuildRequests(), 2);
  PartialMenu(w, 5);
  EXPECT_EQ(w->GetRebuildRequests(), 2);
  // Commands outside 1-5 and 101-104 change nothing (0 read entry -1).
  for (int c : {0, 6, -3, 105}) w->MenuCommand(kPartialMenu, c);
  EXPECT_EQ(w->GetRebuildRequests(), 2);
}

TEST_F(PartialEditor, OneFastMoveFillsEveryBandOnTheLine) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  PartialMenu(w, 5);
  const Rect p = w->GetPlotRect();
  const int32_t height = p.bottom - p.top;
  Press(HarmonicX(w, 1), p.bottom - 10);
  DragTo(HarmonicX(w, 32), p.bottom - 90);
  Release(HarmonicX(w, 32), p.bottom - 90);
  for (int h = 1; h <= 32; ++h) {
    const double level = 10.0 + 80.0 * (h - 1) / 31.0;
    EXPECT_NEAR(Get(1600 + h), 127.0 / height * level, 127.0 / height + 0.5) << h;
  }
  EXPECT_EQ(Get(1633), 0.0f);
  EXPECT_EQ(w->GetSelectedBand(), 32);
  // Right to left fills the same bands.
  PartialMenu(w, 5);
  Press(HarmonicX(w, 32), p.bottom - 90);
  DragTo(HarmonicX(w, 1), p.bottom - 10);
  for (int h = 2; h <= 31; ++h) EXPECT_GT(Get(1600 + h), 0.0f) << h;
}

TEST_F(PartialEditor, DragsOutsideThePlotStayOnItsBands) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  const Rect p = w->GetPlotRect();
  Press(p.left + 40, p.bottom - 30);
  DragTo(p.left - 50, p.bottom - 30);
  EXPECT_EQ(w->GetSelectedBand(), 1);
  DragTo(p.right + 50, p.top - 40);
  EXPECT_EQ(w->GetSelectedBand(), 80);
  Release(p.right + 50, p.top - 40);
  // Band 80 has no id of its own: band 79's id is full, the next block untouched.
  EXPECT_EQ(Get(1679), 127.0f);
  EXPECT_EQ(Get(1680), 0.0f);
}

TEST_F(PartialEditor, PasteNeedsACopyAndCopiesReachAnotherOscillator) {
  CUIPartialEditor* w1 = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w1, nullptr);
  PartialMenu(w1, 3);  // square
  const int32_t before = w1->GetRebuildRequests();
  PartialMenu(w1, kPartialPaste);
  PartialMenu(w1, kPartialPasteMirrored);
  EXPECT_EQ(w1->GetRebuildRequests(), before);
  const Rect p = w1->GetPlotRect();
  Press(HarmonicX(w1, 2), p.bottom - 50);  // a drawn even band
  Release(HarmonicX(w1, 2), p.bottom - 50);
  PartialMenu(w1, kPartialCopy);
  EXPECT_EQ(w1->GetRebuildRequests(), before + 1);

  CUIPartialEditor* w2 = OpenCustomWave(kOsc2Wave, 3);
  ASSERT_NE(w2, nullptr);
  PartialMenu(w2, kPartialPaste);
  for (int i = 1; i <= 79; ++i) ASSERT_EQ(Get(1680 + i), Get(1600 + i)) << i;
  EXPECT_EQ(w2->GetRebuildRequests(), 1);
  // Mirrored: band 79 gets band 2's value, band 2 band 79's.
  PartialMenu(w2, kPartialPasteMirrored);
  EXPECT_EQ(Get(1680 + 79), Get(1600 + 2));
  EXPECT_EQ(Get(1680 + 2), Get(1600 + 79));
  EXPECT_EQ(Get(1760), 0.0f);
}

TEST_F(PartialEditor, ShaperKindsCycleAndTheFreeCurveEditsPoints) {
  inst->Head->OpenDialog(300, 200, 5, 0);
  HeadlessDriver::AdvanceTime(50);
  CUIPartialEditor* w = Find(5);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsVisible());
  const float meg2Time = Get(2080);
  Set(kUserShapeKindId, 0.0f);
  const Rect p = w->GetPlotRect();
  const float kinds[] = {1.0f / 128, 2.0f / 128, 0.0f};
  for (float kind : kinds) {
    Press(p.left + 30, p.top - 8);
    Release(p.left + 30, p.top - 8);
    EXPECT_FLOAT_EQ(Get(kUserShapeKindId), kind);
  }
  // The first 20 header pixels do not switch.
  Press(p.left + 10, p.top - 8);
  EXPECT_EQ(Get(kUserShapeKindId), 0.0f);
  PartialMenu(w, 1);  // Impulse
  EXPECT_EQ(Get(2079), std::nearbyint(0.88f * 127.0f));
  EXPECT_EQ(Get(2080), meg2Time);
  PartialMenu(w, kPartialRandomize);
  EXPECT_EQ(Get(2080), meg2Time);
  // Free: a press at plot x 0 selects point 1 and sets its value.
  Set(kUserShapeKindId, 2.0f / 128);
  Press(p.left, p.bottom - 62);
  Release(p.left, p.bottom - 62);
  EXPECT_EQ(w->GetSelectedPoint(), 1);
  EXPECT_EQ(Get(2001), std::nearbyint(127.0f * 62 / (p.bottom - p.top)));
  Press(p.right - 1, p.top);
  EXPECT_EQ(w->GetSelectedPoint(), 79);
  EXPECT_EQ(Get(2080), meg2Time);
}

TEST_F(PartialEditor, ResetKeepsTheClipboardAndRandomizeRepeats) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  PartialMenu(w, 2);
  PartialMenu(w, kPartialCopy);
  // A new editor (every layout load resets them) keeps the clipboard.
  std::unique_ptr<GUIObject> fresh(CreateGUIObject("PEDT"));
  PartialLevels copied;
  ASSERT_TRUE(gPartialClipboard.Get(&copied));
  EXPECT_NEAR(copied[0], 127.0f, 1e-4);
  inst->Synth->GetEngine().Random.Reset(7);
  PartialMenu(w, kPartialRandomize);
  std::vector<float> first;
  for (int i = 1; i <= 79; ++i) first.push_back(Get(1600 + i));
  for (float v : first) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 127.0f);
  }
  PartialMenu(w, 2);
  inst->Synth->GetEngine().Random.Reset(7);
  PartialMenu(w, kPartialRandomize);
  for (int i = 1; i <= 79; ++i) EXPECT_EQ(Get(1600 + i), first[i - 1]) << i;
}

TEST_F(PartialEditor, SineAndSawtoothAreHeardInTheRenderedNote) {
  // Oscillator 1 alone into open filters, and no modulation effect: the
  // default program's chorus mixes a delayed copy into the output, a comb
  // that lifts and sinks harmonics by up to 15 dB (a stored sawtooth measures
  // the same through it).
  for (int id : {8, 9, 10, 11, 12, 15}) Set(id, 0.0f);
  for (int id : {16, 32}) Set(id, 1.0f);
  for (int id : {17, 33, 18, 34}) Set(id, 0.0f);
  for (int id : {PartParam::kDistortionOn, PartParam::kDelayOn, PartParam::kModFxOn}) Set(id, 0.0f);
  const double rate = 44100.0, f0 = 261.6256;
  // Harmonics 1-8 of note 60, in dB against the first.
  auto harmonics = [&]() {
    inst->Editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
    const std::vector<float> s = Render(*inst->Synth, 22050);
    inst->Editor->SetValue(kEditorValueKeyboard, 0, 60.0f / 128.0f);
    Render(*inst->Synth, 44100);
    EXPECT_GT(Rms(s, 8000, 16192), 0.01) << "the note sounds";
    return spectrum::HarmonicLevels(s, 8000, 8192, f0, rate, 8);
  };
  auto expectSawtooth = [](const std::vector<double>& db, double within) {
    for (int h = 2; h <= 8; ++h) EXPECT_NEAR(db[h - 1] + 20.0 * std::log10(h), 0.0, within) << h;
  };
  // The measure itself: the stored sawtooth falls as 1/h.
  Set(kOsc1Wave, 0.0f);
  expectSawtooth(harmonics(), 0.5);

  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  PartialMenu(w, 5);
  const std::vector<double> sine = harmonics();
  for (int h = 2; h <= 8; ++h) EXPECT_LT(sine[h - 1], -40.0) << h;
  PartialMenu(w, 2);
  expectSawtooth(harmonics(), 0.5);
}

// After a press in the plot the selected band follows the hovering pointer
// and nothing is written; after a press outside the plot it stays.
TEST_F(PartialEditor, HoverAfterAPressInThePlotSelectsWithoutWriting) {
  CUIPartialEditor* w = OpenCustomWave(kOsc1Wave, 2);
  ASSERT_NE(w, nullptr);
  PartialMenu(w, 2);
  const int32_t requests = w->GetRebuildRequests();
  std::vector<float> before;
  for (int id = 1601; id <= 1679; ++id) before.push_back(Get(id));
  const Rect p = w->GetPlotRect();
  Press(HarmonicX(w, 5), p.bottom - 30);
  Release(HarmonicX(w, 5), p.bottom - 30);
  const float drawn = Get(1605);
  HeadlessDriver::MouseMove(inst->Window, HarmonicX(w, 9), p.bottom - 80, 0);
  EXPECT_EQ(w->GetSelectedBand(), 9);
  HeadlessDriver::MouseMove(inst->Window, HarmonicX(w, 3), p.top + 5, 0);
  EXPECT_EQ(w->GetSelectedBand(), 3);
  for (int id = 1601; id <= 1679; ++id)
    EXPECT_EQ(Get(id), id == 1605 ? drawn : before[static_cast<size_t>(id - 1601)]) << id;
  EXPECT_EQ(w->GetRebuildRequests(), requests + 1);  // the press's own write only
  // A press in the header ends the following.
  Press(HarmonicX(w, 20), p.top - 10);
  Release(HarmonicX(w, 20), p.top - 10);
  HeadlessDriver::MouseMove(inst->Window, HarmonicX(w, 12), p.bottom - 40, 0);
  EXPECT_EQ(w->GetSelectedBand(), 3);
}

// A custom wave drawn with the mouse on dialog 2 (opened by choosing "Custom
// wave" from oscillator 1's list), saved with "Save preset..." and loaded
// with "Load preset..." into a new instance: the same wave values, the same
// wave tables, and the same note, sample for sample.
TEST_F(PartialEditor, ADrawnCustomWaveSurvivesAPresetFileIntoANewInstance) {
  GUIObject* list = nullptr;
  for (GUIObject* o : inst->Head->GetObjects())
    if (o->IsChunk("SLCT") && o->IsVisible() && o->Descriptor.Class == kParamClassPart &&
        o->Descriptor.Index == kOsc1Wave)
      list = o;
  ASSERT_NE(list, nullptr);
  Press(list->X + 10, list->Y + 4);
  Release(list->X + 10, list->Y + 4);
  ChooseFromOpenMenu(inst->Head, inst->Window, 64);  // "Custom wave"
  HeadlessDriver::AdvanceTime(50);
  ASSERT_EQ(inst->Head->GetDialog(), 2);
  CUIPartialEditor* w = Find(2);
  ASSERT_NE(w, nullptr);
  const Rect p = w->GetPlotRect();
  Press(HarmonicX(w, 2), p.bottom - 90);
  DragTo(HarmonicX(w, 12), p.bottom - 20);
  DragTo(HarmonicX(w, 40), p.bottom - 70);
  Release(HarmonicX(w, 40), p.bottom - 70);
  ASSERT_GT(Get(1603), 0.0f);
  ASSERT_GT(Get(1630), 0.0f);
  for (int id : {8, 9, 10, 11, 12, 15}) Set(id, 0.0f);

  std::unique_ptr<CVSTSynthKIVO> fresh = ThroughPresetFile(*inst);
  CVSTEditorKIVO* freshEditor = fresh->GetEditorObject();
  for (int id = 0; id < 2272; ++id)
    ASSERT_EQ(freshEditor->GetValue(kEditorValuePart, id), Get(id)) << id;
  EXPECT_EQ(freshEditor->GetValue(kEditorValuePart, kOsc1Wave), 0.5f);
  const WaveTableSet* drawn = inst->Synth->GetParameterInterface().GetWaves().OscWaveSets[0][0];
  const WaveTableSet* loaded = fresh->GetParameterInterface().GetWaves().OscWaveSets[0][0];
  EXPECT_EQ(std::memcmp(drawn, loaded, sizeof(WaveTableSet)), 0);

  auto note = [&](CVSTSynthKIVO& synth, CVSTEditorKIVO& editor) {
    synth.GetEngine().Random.Reset(11);
    editor.SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
    std::vector<float> s = Render(synth, 8192);
    editor.SetValue(kEditorValueKeyboard, 0, 60.0f / 128.0f);
    return s;
  };
  const std::vector<float> a = note(*inst->Synth, *inst->Editor), b = note(*fresh, *freshEditor);
  EXPECT_GT(Rms(a, 4096, 8192), 0.01);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
}

}  // namespace
