// The spectrum editor on page 6 of a whole instrument: the filter tab's
// golden with a preset from menu 278, Shift and Ctrl drawing on the filter,
// oscillator bands drawn with the mouse and presets that rebuild the spectrum
// wave, the copy buffer, and the tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/table_registry.h"
#include "engine/tables/tl_waves.h"
#include "gui/widgets/envelope_editor_fixture.h"
#include "gui/widgets/ui_wave_editor.h"
#include "platform/random.h"

using namespace envtest;

namespace {

class WaveEditor : public EnvelopeEditorTest {
 protected:
  void SetUp() override {
    EnvelopeEditorTest::SetUp();
    inst->Head->SetPage(6);
    HeadlessDriver::AdvanceTime(50);
    for (GUIObject* o : inst->Head->GetObjects())
      if (o->IsChunk("WEDT")) w = static_cast<CUIWaveEditor*>(o);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsVisible());
    w->ComputeLayout();
  }
  void WaveMenu(int32_t command) {
    ChooseFromContextMenu(inst->Head, inst->Window, w->X + 260, w->Y + 70,
                          w->GetType() <= kWaveFilterB ? kFilterMenu : kPartialMenu, command);
  }
  void Tab(int32_t type) {
    const Rect t = w->GetTabRect(type);
    Press(t.left + 2, t.top + 2);
    Release(t.left + 2, t.top + 2);
    ASSERT_EQ(w->GetType(), type);
  }
  // Plot y of a filter level 0..128 and of an oscillator level 0..110.
  int32_t FilterY(int32_t level) { return w->GetPlotRect().top + static_cast<int32_t>((128 - level) / 1.16f); }
  int32_t OscY(int32_t level) { return w->GetPlotRect().top + 110 - level; }
  // The first table of the part's spectrum wave A, as the voices read it.
  std::vector<uint8_t> SpectrumTable(int which) {
    const uint32_t handle = inst->Synth->GetParameterInterface().GetWaves().GetSpectrumSetHandle(0, which);
    const auto* table = gTableRegistry.Get<SegmentEntry>(handle + 20);
    std::vector<uint8_t> bytes(sizeof(SegmentEntry) * kSpectrumSegments);
    if (table != nullptr) std::memcpy(bytes.data(), table, bytes.size());
    return bytes;
  }
  // Both filter spectra fully open, so the partials are heard.
  void OpenFilters() {
    for (int id = 768; id < 1024; ++id) Set(id, 1.0f);
  }
  CUIWaveEditor* w = nullptr;
};

TEST_F(WaveEditor, FilterAWithHighLowDrawsItsGolden) {
  EXPECT_EQ(w->Width, kWaveEditorWidth);
  EXPECT_EQ(w->Height, kWaveEditorHeight);
  WaveMenu(5);  // "HighLow"
  EXPECT_EQ(Get(768), 0.0f);
  EXPECT_NEAR(Get(769), 1.0f, 1e-6);
  // The preset's 126 and 123 of 127, in the 128ths the program files keep.
  EXPECT_EQ(Get(771), 127.0f / 128.0f);
  EXPECT_EQ(Get(773), 124.0f / 128.0f);
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage* frame = HeadlessDriver::Framebuffer(inst->Window);
  // On page 6 the widget's lowest pixels lie past the window's edge.
  const int32_t bottom = std::min(w->Y + w->Height, frame->Height);
  EXPECT_GE(bottom, w->GetPlotRect().bottom - 2);
  EXPECT_TRUE(pixels::MatchesGolden(pixels::Crop(*frame, w->X, w->Y, w->X + w->Width, bottom),
                                    "wave_editor_filter_a_highlow"));
}

TEST_F(WaveEditor, ShiftDrawsPeaksAndCtrlNotchesOnTheEvenBands) {
  WaveMenu(7);  // "Dark side", so every band has something to overwrite
  const int32_t y0 = FilterY(40), y1 = FilterY(80);
  Press(w->FilterBandX(10) + 1, y0, kMouseShift);
  DragTo(w->FilterBandX(20) + 1, y1, kMouseShift);
  Release(w->FilterBandX(20) + 1, y1);
  for (int i = 10; i <= 20; ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(Get(768 + i), 1.0f) << i;
    } else {
      const double level = 40.0 + 40.0 * (i - 10) / 10.0;
      EXPECT_NEAR(Get(768 + i), level / 128.0, 2.0 / 128.0) << i;
    }
  }
  Press(w->FilterBandX(10) + 1, y0, kMouseControl);
  DragTo(w->FilterBandX(20) + 1, y1, kMouseControl);
  Release(w->FilterBandX(20) + 1, y1);
  for (int i = 10; i <= 20; i += 2) EXPECT_EQ(Get(768 + i), 0.0f) << i;
  EXPECT_GT(Get(768 + 11), 0.0f);
  // Filter B untouched.
  EXPECT_EQ(Get(896 + 10), 0.0f);
}

TEST_F(WaveEditor, OscASineRebuildsTheWaveAndLeavesIdOAlone) {
  OpenFilters();
  Tab(kWaveOscA);
  Set(1840, 0.25f);
  WaveMenu(2);  // sawtooth first, so that the sine changes something
  const std::vector<uint8_t> saw = SpectrumTable(0);
  const int32_t touches = w->GetTouches();
  WaveMenu(5);
  EXPECT_EQ(Get(1841), 127.0f);
  for (int id = 1842; id <= 1919; ++id) ASSERT_EQ(Get(id), 0.0f) << id;
  EXPECT_EQ(Get(1840), 0.25f);
  EXPECT_EQ(w->GetTouches(), touches + 1);
  EXPECT_NE(SpectrumTable(0), saw);
}

TEST_F(WaveEditor, CopyDoesNotRebuildAndTabsOnlySwitch) {
  WaveMenu(7);
  const int32_t touches = w->GetTouches();
  const std::vector<uint8_t> before = SpectrumTable(0);
  WaveMenu(kFilterCopy);
  EXPECT_EQ(w->GetTouches(), touches);
  // A tab press, then a drag over the plot without a new press: nothing.
  const float band = Get(768 + 40);
  const Rect t = w->GetTabRect(kWaveFilterB);
  Press(t.left + 2, t.top + 2);
  DragTo(w->FilterBandX(40), FilterY(120));
  DragTo(w->FilterBandX(60), FilterY(120));
  Release(w->FilterBandX(60), FilterY(120));
  EXPECT_EQ(w->GetType(), kWaveFilterB);
  EXPECT_EQ(Get(768 + 40), band);
  EXPECT_EQ(Get(896 + 40), 0.0f);
  EXPECT_EQ(w->GetTouches(), touches);
  EXPECT_EQ(SpectrumTable(0), before);
  // The copy of Filter A pastes into Filter B.
  WaveMenu(kFilterPaste);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(Get(896 + i), Get(768 + i)) << i;
}

TEST_F(WaveEditor, PastesNeedACopy) {
  const float band = Get(768 + 3);
  WaveMenu(kFilterPaste);
  EXPECT_EQ(Get(768 + 3), band);
  Tab(kWaveOscA);
  WaveMenu(2);
  const float h2 = Get(1842);
  const int32_t touches = w->GetTouches();
  WaveMenu(kPartialPaste);
  WaveMenu(kPartialPasteMirrored);
  EXPECT_EQ(Get(1842), h2);
  EXPECT_EQ(w->GetTouches(), touches);
}

TEST_F(WaveEditor, OscBRandomizeChangesOnlyItsBlockAndRepeats) {
  Tab(kWaveOscB);
  std::vector<float> others;
  for (int id = 768; id < 1920; ++id) others.push_back(Get(id));
  const float next = Get(2000);
  inst->Synth->GetEngine().Random.Reset(11);
  WaveMenu(kPartialRandomize);
  std::vector<float> first;
  for (int id = 1921; id <= 1999; ++id) first.push_back(Get(id));
  bool changed = false;
  for (float v : first) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 127.0f);
    changed = changed || v != 0.0f;
  }
  EXPECT_TRUE(changed);
  for (int id = 768; id < 1920; ++id) ASSERT_EQ(Get(id), others[static_cast<size_t>(id - 768)]) << id;
  EXPECT_EQ(Get(2000), next);
  WaveMenu(5);
  inst->Synth->GetEngine().Random.Reset(11);
  WaveMenu(kPartialRandomize);
  for (int id = 1921; id <= 1999; ++id) EXPECT_EQ(Get(id), first[static_cast<size_t>(id - 1921)]) << id;
}

TEST_F(WaveEditor, OscBandsDrawnEitherWayFillTheSameBandsAndRebuild) {
  OpenFilters();
  Tab(kWaveOscA);
  auto draw = [&](int32_t from, int32_t to) {
    WaveMenu(5);
    Press(w->HarmonicX(from), OscY(55));
    DragTo(w->HarmonicX(to), OscY(55));
    Release(w->HarmonicX(to), OscY(55));
    std::vector<float> v;
    for (int id = 1841; id <= 1919; ++id) v.push_back(Get(id));
    return v;
  };
  const std::vector<uint8_t> sine = SpectrumTable(0);
  const std::vector<float> right = draw(3, 40);
  EXPECT_NE(SpectrumTable(0), sine);
  const std::vector<float> left = draw(40, 3);
  EXPECT_EQ(left, right);
  for (int band = 3; band <= HarmonicToBand(40); ++band)
    EXPECT_EQ(right[static_cast<size_t>(band - 1)], std::nearbyint(55.0f * 127.0f / 110.0f)) << band;
  EXPECT_EQ(right[1], 0.0f);
  EXPECT_EQ(w->GetSelectedBand(), 3);
}

// Filter A drawn with Shift and Osc A drawn with the mouse, saved as a preset
// and loaded into a new instance: the same values and the same spectrum
// waves the voices read.
TEST_F(WaveEditor, DrawnSpectraSurviveAPresetFileIntoANewInstance) {
  const Rect p = w->GetPlotRect();
  Drag(p.left + 40, FilterY(30), p.left + 300, FilterY(100), 4);
  Tab(kWaveOscA);
  Drag(p.left + 10, OscY(20), p.left + 250, OscY(90));
  ASSERT_GT(Get(1845), 0.0f);
  ASSERT_NE(Get(800), Get(801));
  std::unique_ptr<CVSTSynthKIVO> fresh = ThroughPresetFile(*inst);
  for (int id = 768; id < 2000; ++id)
    ASSERT_EQ(fresh->GetEditorObject()->GetValue(kEditorValuePart, id), Get(id)) << id;
  for (int which = 0; which < 2; ++which) {
    const uint32_t drawn = inst->Synth->GetParameterInterface().GetWaves().GetSpectrumSetHandle(0, which);
    const uint32_t loaded = fresh->GetParameterInterface().GetWaves().GetSpectrumSetHandle(0, which);
    for (int band = 0; band < kSpectrumBands; ++band)
      ASSERT_EQ(std::memcmp(gTableRegistry.Get<SegmentEntry>(drawn + band), gTableRegistry.Get<SegmentEntry>(loaded + band),
                            sizeof(SegmentEntry) * kSpectrumSegments),
                0)
          << which << " " << band;
  }
}

}  // namespace
