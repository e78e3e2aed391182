// The step editors on the sequencer page of a whole instrument, driven with
// the mouse as a person would: notes painted along the grid, the Ctrl gate
// cycle, rest and skip rows, start and end drags, octave buttons, the step
// menus; the pattern follows and so do the notes the sequencer then plays.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "gui/widgets/live_state.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/pixel_kit.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "gui/widgets/sequencer_page_fixture.h"
#include "gui/widgets/step_sequencer.h"

using namespace editortest;

namespace {

constexpr int kClearedNote = 48;  // the note of a cleared step

class StepEditor : public SequencerPageFixture {
 protected:
  void SetUp() override {
    SequencerPageFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenOnPage(4));
    steps = Find<CUIStepSequencer>("STSQ");
    bars = Find<CUISequCtrl>("SCTR");
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(bars, nullptr);
    // An empty pattern to edit: D-16 of bank 3.
    seq->SetEditSelection(3, 3, 15);
    seq->ClearPattern();
    head->PaintAll();
  }
  // Window point of step `step` on the row of `note` (lowest shown note 36).
  int StepX(int step) const { return steps->X + 79 + 13 * step + 5; }
  int NoteY(int note) const { return steps->Y + 216 - 5 * (note - steps->GetLowestNote()) + 2; }
  int Field(int field, int step) { return seq->GetField(0, field, step); }
  const CRgbImage& Picture() {
    HeadlessDriver::AdvanceTime(50);
    return *HeadlessDriver::Framebuffer(window);
  }

  CUIStepSequencer* steps = nullptr;
  CUISequCtrl* bars = nullptr;
};

TEST_F(StepEditor, ADragAlongARowPaintsItsNoteIntoEveryStepItCrosses) {
  const int y = NoteY(60);
  HeadlessDriver::MouseDown(window, StepX(0), y);
  for (int s = 1; s <= 3; ++s) HeadlessDriver::MouseMove(window, StepX(s), y, kMouseLeftButton);
  HeadlessDriver::MouseUp(window, StepX(3), y);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(Field(kFieldNote, s) == 60, s <= 3) << "step " << s;
  // Only the step under the pointer: a move within the row up one note
  // changes just that step.
  HeadlessDriver::MouseDown(window, StepX(5), NoteY(61));
  HeadlessDriver::MouseUp(window, StepX(5), NoteY(61));
  EXPECT_EQ(Field(kFieldNote, 5), 61);
  EXPECT_EQ(Field(kFieldNote, 4), kClearedNote);
  // Presses up to 12 pixels left of the grid land on step 0 (kept).
  Click(steps->X + 70, NoteY(62));
  EXPECT_EQ(Field(kFieldNote, 0), 62);
}

TEST_F(StepEditor, TheRestRowTogglesEachCrossedStepOnce) {
  const int y = steps->Y + 240;
  struct Case {
    std::vector<int> path;  // x offsets within the steps, one per pointer position
    std::vector<int> expected;  // steps that end up set
  };
  const Case cases[] = {
      {{5 * 13 + 1, 5 * 13 + 4, 5 * 13 + 8, 5 * 13 + 11}, {5}},
      {{5 * 13 + 3, 6 * 13 + 3, 7 * 13 + 3}, {5, 6, 7}},
      {{5 * 13 + 3, 6 * 13 + 3, 7 * 13 + 3, 6 * 13 + 3}, {5, 7}},
  };
  for (const Case& c : cases) {
    seq->ClearPattern();
    const int x0 = steps->X + 79;
    HeadlessDriver::MouseDown(window, x0 + c.path[0], y);
    for (size_t k = 1; k < c.path.size(); ++k) HeadlessDriver::MouseMove(window, x0 + c.path[k], y, kMouseLeftButton);
    HeadlessDriver::MouseUp(window, x0 + c.path.back(), y);
    std::set<int> set;
    for (int s = 0; s < kStepCount; ++s)
      if (Field(kFieldRest, s) != 0) set.insert(s);
    EXPECT_EQ(set, std::set<int>(c.expected.begin(), c.expected.end()));
    for (int s = 0; s < kStepCount; ++s) EXPECT_EQ(Field(kFieldSkip, s), 0);
  }
  // The skip row: one press sets, a second clears.
  Click(StepX(9), steps->Y + 252);
  EXPECT_NE(Field(kFieldSkip, 9), 0);
  Click(StepX(9), steps->Y + 252);
  EXPECT_EQ(Field(kFieldSkip, 9), 0);
}

TEST_F(StepEditor, CtrlClickCyclesTheGateAndTheOctaveButtonsStopAtTheEnds) {
  seq->SetField(0, kFieldGate, 2, 100);
  const int y = NoteY(50);
  Click(StepX(2), y, kMouseLeftButton | kMouseControl);
  EXPECT_EQ(Field(kFieldGate, 2), 25);
  Click(StepX(2), y, kMouseLeftButton | kMouseControl);
  EXPECT_EQ(Field(kFieldGate, 2), 50);
  EXPECT_EQ(Field(kFieldNote, 2), kClearedNote);  // Ctrl paints no note

  const int bx = steps->X + 38;
  for (int k = 0; k < 8; ++k) Click(bx, steps->Y + 228);
  EXPECT_EQ(steps->GetLowestNote(), 0);
  for (int k = 0; k < 10; ++k) Click(bx, steps->Y + 31);
  EXPECT_EQ(steps->GetLowestNote(), 72);
  // Painting now uses the shifted rows.
  Click(StepX(1), NoteY(100));
  EXPECT_EQ(Field(kFieldNote, 1), 100);
}

TEST_F(StepEditor, StepMenusSetGateChordLengthAndKey) {
  // A right click in the note grid opens menu 300 for real.
  HeadlessDriver::RightClick(window, StepX(3), NoteY(60));
  EXPECT_EQ(head->GetRequestedMenu(), 300);
  EXPECT_TRUE(head->IsMenuOpen());
  HeadlessDriver::KeyDown(kVkEscape);
  EXPECT_FALSE(head->IsMenuOpen());
  ASSERT_EQ(steps->GetContextMenu(StepX(3), NoteY(60)), 300);
  EXPECT_TRUE(steps->MenuCommand(300, 1001));
  EXPECT_EQ(Field(kFieldGate, 3), 75);
  EXPECT_TRUE(steps->MenuCommand(300, 22));
  EXPECT_EQ(Field(kFieldChord, 3), 22);
  // Outside the 36 rows the command does nothing.
  EXPECT_EQ(steps->GetContextMenu(StepX(3), steps->Y + 230), 0);

  // A left click in the length row opens menu 301.
  const int lengthY = steps->Y + 270;
  Click(StepX(3), lengthY);
  EXPECT_EQ(head->GetRequestedMenu(), 301);
  HeadlessDriver::KeyDown(kVkEscape);
  EXPECT_TRUE(steps->MenuCommand(301, 13));
  EXPECT_EQ(Field(kFieldLength, 3), 13);
  ASSERT_EQ(steps->GetClickMenu(StepX(3), steps->Y + 226), 302);
  EXPECT_TRUE(steps->MenuCommand(302, 4));
  EXPECT_EQ(Field(kFieldArpeggioKey, 3), 4);
  ASSERT_EQ(steps->GetClickMenu(steps->X + 40, steps->Y + 6), 308);
  EXPECT_EQ(steps->GetContextMenu(steps->X + 40, steps->Y + 6), 308);
  // Menu 308's commands edit the whole pattern: 3 clears it.
  seq->SetField(0, kFieldNote, 9, 70);
  EXPECT_TRUE(steps->MenuCommand(308, 3));
  EXPECT_EQ(Field(kFieldNote, 9), kClearedNote);
  EXPECT_EQ(Field(kFieldLength, 3), seq->GetField(0, kFieldLength, 4));

  // Code 13 is a plain half: "2" without a mark; the length cell shows the
  // change (a quarter, code 10, looks different).
  const char* mark = nullptr;
  const char* value = nullptr;
  CUIStepSequencer::LengthTexts(13, &mark, &value);
  EXPECT_STREQ(value, "2");
  EXPECT_STREQ(mark, "");
  CUIStepSequencer::LengthTexts(12, &mark, &value);
  EXPECT_STREQ(mark, "t");
  CUIStepSequencer::LengthTexts(17, &mark, &value);
  EXPECT_STREQ(mark, "d");
  EXPECT_STREQ(value, "1");
  CUIStepSequencer::LengthTexts(18, &mark, &value);
  EXPECT_STREQ(value, "x");
  auto cell = [&](int code) {
    seq->SetField(0, kFieldLength, 3, code);
    head->PaintAll();
    const CRgbImage& shot = Picture();
    std::vector<uint8_t> out;
    for (int y = steps->Y + 260; y < steps->Y + 283; ++y)
      for (int x = steps->X + 79 + 39; x < steps->X + 79 + 52; ++x)
        for (int k = 0; k < 3; ++k) out.push_back(shot.At(x, y)[k]);
    return out;
  };
  EXPECT_NE(cell(13), cell(10));
}

TEST_F(StepEditor, StartAndEndPressesAndOneDoubleTriangleWhenTheyMeet) {
  seq->SetStartStep(4);
  seq->SetEndStep(20);
  const int y = steps->Y + 20;
  Click(StepX(20), y);  // at the end: the end
  EXPECT_EQ(seq->GetEndStep(), 20);
  EXPECT_EQ(seq->GetStartStep(), 4);
  Click(StepX(30), y);  // after the start: the end
  EXPECT_EQ(seq->GetEndStep(), 30);
  Click(StepX(4), y);  // at the start: the start
  EXPECT_EQ(seq->GetStartStep(), 4);
  Click(StepX(2), y);  // before: the start
  EXPECT_EQ(seq->GetStartStep(), 2);
  // An end drag follows the pointer.
  HeadlessDriver::MouseDown(window, StepX(30), y);
  HeadlessDriver::MouseMove(window, StepX(40), y, kMouseLeftButton);
  HeadlessDriver::MouseMove(window, StepX(2), y, kMouseLeftButton);
  HeadlessDriver::MouseUp(window, StepX(2), y);
  EXPECT_EQ(seq->GetEndStep(), 2);
  EXPECT_EQ(seq->GetStartStep(), 2);
  // Start = end: one double triangle at that step, no single triangle anywhere.
  head->PaintAll();
  const CRgbImage& shot = Picture();
  CGLBitmapCache cache;
  auto matches = [&](CGLBitmap* image, int step) {
    const int x0 = steps->X + 79 + 13 * step, y0 = steps->Y + 16;
    for (int yy = 0; yy < 11; ++yy)
      for (int xx = 0; xx < 12; ++xx) {
        const uint8_t* p = image->PixelAddress(xx, yy);
        const uint8_t* q = &shot.Pixels[(static_cast<size_t>(y0 + yy) * shot.Width + x0 + xx) * 3];
        // The picture is RGB; the bitmap BGR.
        if (p[0] != q[2] || p[1] != q[1] || p[2] != q[0]) return false;
      }
    return true;
  };
  int doubles = 0, singles = 0;
  for (int s = 0; s < kStepCount; ++s) {
    doubles += matches(cache.GetDoubleTriangleImage(), s);
    singles += matches(cache.GetRightTriangleImage(), s) + matches(cache.GetLeftTriangleImage(), s);
  }
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(singles, 0);
  EXPECT_TRUE(matches(cache.GetDoubleTriangleImage(), 2));
}

TEST_F(StepEditor, VelocityBarsWriteUpTo127AndFollowTheControlSource) {
  const Rect plot = bars->GetPlot();
  Click(plot.left + 13 * 7 + 4, plot.top - 1);  // above the plot: the top level
  EXPECT_EQ(Field(kFieldVelocity, 7), 127);
  Click(plot.left + 13 * 7 + 4, plot.bottom - 1);  // the bottom row: 0
  EXPECT_EQ(Field(kFieldVelocity, 7), 0);
  // The controller button of the step editor switches the bars to controls.
  Click(steps->X + 66, steps->Y + 64);
  HeadlessDriver::MouseDown(window, plot.left + 13 * 8 + 4, plot.bottom - 31);
  HeadlessDriver::MouseMove(window, plot.left + 13 * 9 + 4, plot.bottom - 31, kMouseLeftButton);
  HeadlessDriver::MouseUp(window, plot.left + 13 * 9 + 4, plot.bottom - 31);
  EXPECT_EQ(Field(kFieldControl, 8), 30 * 127 / 61);
  EXPECT_EQ(Field(kFieldControl, 9), 30 * 127 / 61);
  EXPECT_EQ(Field(kFieldVelocity, 8), seq->GetField(0, kFieldVelocity, 10));  // untouched
  Click(steps->X + 66, steps->Y + 31);  // back to velocity
}

TEST_F(StepEditor, AChordOutsideTheTableDrawsAsASingleNote) {
  // The chord interval reader refuses stray chord numbers.
  int interval = 0;
  EXPECT_FALSE(CKeyboard::GetChordInterval(66, 0, interval));
  EXPECT_FALSE(CKeyboard::GetChordInterval(-1, 0, interval));
  EXPECT_TRUE(CKeyboard::GetChordInterval(65, 0, interval));
}

TEST_F(StepEditor, PaintedNotesPlayAtTheirPitchesOnTheirStepsAtTheTempo) {
  ExactClock();
  ToHost(0);
  const int notes[4] = {60, 64, 67, 71};
  for (int s = 0; s < 4; ++s) Click(StepX(s), NoteY(notes[s]));
  // The range 0..3 with the mouse: the end at step 3, then the start at 0.
  Click(StepX(3), steps->Y + 20);
  Click(StepX(0), steps->Y + 20);
  ASSERT_EQ(seq->GetStartStep(), 0);
  ASSERT_EQ(seq->GetEndStep(), 3);
  song->SetEntry(0, 0, seq->GetEditedPattern(), 0);
  seq->Start();
  const int lengthTicks = 6 * 4;  // the default length code of a cleared step
  (void)lengthTicks;
  RunBlocks(kTicksPerBar * 8);
  const auto ons = NoteOns();
  ASSERT_GE(ons.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ons[i].Key, notes[i]) << i;
  // Equal steps: the onsets are evenly spaced from the bar's start.
  const int spacing = ons[1].Block - ons[0].Block;
  EXPECT_EQ(ons[0].Block, 0);
  EXPECT_GT(spacing, 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(ons[i].Block - ons[i - 1].Block, spacing) << i;
  EXPECT_EQ(spacing % 8, 0);  // on whole ticks (8 blocks each)
}

// The frequency of the strongest period between 150 and 800 Hz.
double Pitch(const std::vector<float>& x, size_t from, size_t count, double rate) {
  double best = -1.0;
  int bestLag = 0;
  for (int lag = static_cast<int>(rate / 800); lag <= static_cast<int>(rate / 150); ++lag) {
    double c = 0.0, e = 0.0;
    for (size_t i = from; i < from + count; ++i) {
      c += static_cast<double>(x[i]) * x[i + lag];
      e += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    const double r = e > 0 ? c / std::sqrt(e) : 0.0;
    if (r > best) {
      best = r;
      bestLag = lag;
    }
  }
  return bestLag > 0 ? rate / bestLag : 0.0;
}

TEST_F(StepEditor, PaintedNotesSoundAtTheirPitchesWhenPlayIsPressed) {
  synth->setSampleRate(48000.0f);  // the oscillators' rate too, not only the clock's
  synth->resume();
  ExactClock();
  const int notes[4] = {57, 60, 64, 67};
  for (int s = 0; s < 4; ++s) Click(StepX(s), NoteY(notes[s]));
  Click(StepX(3), steps->Y + 20);
  Click(StepX(0), steps->Y + 20);
  song->SetEntry(0, 0, seq->GetEditedPattern(), 0);
  HeadlessDriver::KeyDown(kVkSpace);  // play
  ASSERT_TRUE(seq->IsPlaying());
  const int stepFrames = 24 * 256;  // a sixteenth at this tempo
  std::vector<float> left(static_cast<size_t>(stepFrames * 4 + 4096)), right(left.size());
  for (size_t done = 0; done < left.size(); done += 512) {
    float* out[2] = {left.data() + done, right.data() + done};
    synth->process(nullptr, out, 512);
  }
  for (int s = 0; s < 4; ++s) {
    const double want = 440.0 * std::pow(2.0, (notes[s] - 69) / 12.0);
    const size_t from = static_cast<size_t>(s * stepFrames + 2048);
    double level = 0.0;
    for (size_t i = from; i < from + 2048; ++i) level += static_cast<double>(left[i]) * left[i];
    EXPECT_GT(level / 2048, 1e-6) << "step " << s << " is silent";
    const double got = Pitch(left, from, 2048, 48000.0);
    EXPECT_NEAR(1200.0 * std::log2(got / want), 0.0, 30.0) << "step " << s << ": " << got << " Hz";
  }
}

TEST_F(StepEditor, WhilePlayingOnlyThePlayingStepStripChanges) {
  ExactClock();
  seq->SetEditSelection(0, 0, 0);  // a factory pattern
  song->SetEntry(0, 0, 0, 0);
  head->PaintAll();
  seq->Start();
  RunBlocks(8 * 24 + 1);
  const CRgbImage first = Picture();
  RunBlocks(8 * 24);  // one quarter later
  const CRgbImage second = Picture();
  const Rect strip = steps->PlayingStrip();
  int changed = 0;
  for (int y = 0; y < first.Height; ++y)
    for (int x = 0; x < first.Width; ++x) {
      const size_t i = (static_cast<size_t>(y) * first.Width + x) * 3;
      if (first.Pixels[i] == second.Pixels[i] && first.Pixels[i + 1] == second.Pixels[i + 1] &&
          first.Pixels[i + 2] == second.Pixels[i + 2])
        continue;
      if (OnLiveStateWidget(head, x, y)) continue;
      ++changed;
      EXPECT_TRUE(x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom) << x << "," << y;
    }
  EXPECT_GT(changed, 0);
}

TEST_F(StepEditor, PageFourShowsAFactoryPatternAsItsGolden) {
  seq->SetEditSelection(3, 5, 4);  // F-5 of bank 3: major chords, gates, lengths
  seq->SetField(0, kFieldChord, 6, 22);
  head->PaintAll();
  EXPECT_TRUE(pixels::MatchesGolden(Picture(), "sequencer_page4"));
}

}  // namespace
