// The envelope editor's MEG pages on a whole instrument, driven with the
// mouse through the editor window: the factory "ADSR" drawn as its golden,
// Shift insert and delete, Fix and Slide drags, Ctrl for the level only,
// knees, header drags, ruler zoom and scroll, shared timing, the clipboard
// between pages and instances, and the faults the editor guards against.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gui/widgets/envelope_editor_fixture.h"

using namespace envtest;

namespace {

constexpr float kAdsrTimes[4] = {0.0f, 0.152851f, 1.26102f, 3.20986f};

class MegPage : public EnvelopeEditorTest {
 protected:
  void LoadAdsr() {
    Menu(kEnvelopeMenu, 2);
    ASSERT_EQ(Get(kCount1), 4.0f);
  }
};

TEST_F(MegPage, AdsrFromTheMenuSetsItsIdsAndDrawsItsGolden) {
  LoadAdsr();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Get(kTimes1 + i), kAdsrTimes[i], 1e-6) << i;
  EXPECT_NEAR(Get(kLevels1 + 1), 1.0f, 1e-6);
  EXPECT_NEAR(Get(kLevels1 + 2), 0.0958904f, 1e-6);
  EXPECT_NEAR(Get(kSlopes1 + 1), -0.643836f, 1e-6);
  EXPECT_EQ(Get(kLoopStart1), 1.0f);
  EXPECT_EQ(Get(kLoopEnd1), 2.0f);
  EXPECT_EQ(Get(kMode1), 0.0f);
  EXPECT_EQ(Get(kSync1), 0.0f);
  EXPECT_TRUE(pixels::MatchesGolden(WidgetImage(), "envelope_meg1_adsr"));
}

TEST_F(MegPage, TheEgTabShowsTheEgPageGolden) {
  Press(env->X + 154, env->Y + 8);
  Release(env->X + 154, env->Y + 8);
  EXPECT_EQ(gEnvelopeEditorState.Page, kEnvelopeEgPage);
  EXPECT_TRUE(pixels::MatchesGolden(WidgetImage(), "envelope_eg_page"));
  // The other tabs select their MEG.
  for (int k = 0; k < 4; ++k) {
    Press(env->X + 18 + 34 * k, env->Y + 8);
    EXPECT_EQ(gEnvelopeEditorState.Page, k);
  }
}

TEST_F(MegPage, ShiftPressInsertsAPointAndOnAPointDeletesIt) {
  LoadAdsr();
  Press(Plot().left + 357, MidY(), kMouseShift);
  ASSERT_EQ(Get(kCount1), 5.0f);
  EXPECT_NEAR(Get(kTimes1 + 3), 2.0f, 1e-4);
  EXPECT_EQ(Get(kSlopes1 + 3), 0.0f);
  EXPECT_NEAR(Get(kTimes1 + 4), kAdsrTimes[3], 1e-6);
  EXPECT_NEAR(Get(kSlopes1 + 4), -0.72973f, 1e-6);
  EXPECT_EQ(Get(kLoopStart1), 1.0f);
  EXPECT_EQ(Get(kLoopEnd1), 2.0f);
  EXPECT_EQ(gEnvelopeEditorState.SelectedPoint, 3);
  // Shift on the new point deletes it again.
  Press(PointXOf(kTimes1, 3), PointYOf(kLevels1, 3), kMouseShift);
  EXPECT_EQ(Get(kCount1), 4.0f);
  EXPECT_NEAR(Get(kTimes1 + 3), kAdsrTimes[3], 1e-6);
}

TEST_F(MegPage, ShiftPressesThatChangeNothing) {
  LoadAdsr();
  struct Case {
    const char* What;
    int32_t X, Y;
  };
  const Case cases[] = {
      {"on the last point", PointXOf(kTimes1, 3), PointYOf(kLevels1, 3)},
      {"beyond the last point", PointXOf(kTimes1, 3) + 40, MidY()},
      {"on point 0 of MEG 1", PointXOf(kTimes1, 0) + 2, PointYOf(kLevels1, 0) - 2},
  };
  for (const Case& c : cases) {
    Press(c.X, c.Y, kMouseShift);
    EXPECT_EQ(Get(kCount1), 4.0f) << c.What;
    EXPECT_NEAR(Get(kTimes1 + 1), kAdsrTimes[1], 1e-6) << c.What;
  }
  // With 64 points nothing is inserted.
  Set(kCount1, 64.0f);
  for (int i = 4; i < 64; ++i) Set(kTimes1 + i, 3.3f + 0.01f * i);
  Press(Plot().left + 100, MidY(), kMouseShift);
  EXPECT_EQ(Get(kCount1), 64.0f);
  // In a 3-point MEG no point is deleted; inserting sets the loop to 1..2.
  Menu(kEnvelopeMenu, 0);  // "AD"
  ASSERT_EQ(Get(kCount1), 3.0f);
  Press(PointXOf(kTimes1, 1), PointYOf(kLevels1, 1), kMouseShift);
  EXPECT_EQ(Get(kCount1), 3.0f);
  Press(Plot().left + 200, MidY(), kMouseShift);
  EXPECT_EQ(Get(kCount1), 4.0f);
  EXPECT_EQ(Get(kLoopStart1), 1.0f);
  EXPECT_EQ(Get(kLoopEnd1), 2.0f);
}

TEST_F(MegPage, ASnappedInsertKeepsThePointsInOrder) {
  LoadAdsr();
  Set(kSync1, 1.0f);
  Set(kTimes1 + 1, 0.12f);
  env->Redraw();  // the beat ruler sets the snap step: a 16th (0.125) at this zoom
  ASSERT_NEAR(gEnvelopeEditorState.SnapStep, 0.125f, 1e-6);
  // 0.112 s snaps to 0.125, past point 1 at 0.12.
  Press(Plot().left + 20, MidY(), kMouseShift);
  ASSERT_EQ(Get(kCount1), 5.0f);
  for (int i = 1; i < 5; ++i) EXPECT_LE(Get(kTimes1 + i - 1), Get(kTimes1 + i)) << i;
  EXPECT_NEAR(Get(kTimes1 + 1), 0.12f, 1e-6);
}

TEST_F(MegPage, ShiftPressLeftOfPointZeroOfMeg2InsertsNothing) {
  LoadAdsr();
  Press(env->X + 18 + 34, env->Y + 8);  // MEG 2
  ASSERT_EQ(gEnvelopeEditorState.Page, 1);
  Set(366, 1.0f);  // own timing
  Menu(kEnvelopeMenu, 2);
  ASSERT_EQ(Get(368), 4.0f);
  Press(Plot().left - 3, MidY(), kMouseShift);
  EXPECT_EQ(Get(368), 4.0f);
  EXPECT_EQ(Get(2080), 0.0f);
}

TEST_F(MegPage, FixStopsAtTheNextPointAndSlideMovesTheRest) {
  LoadAdsr();
  Set(kMode1, 1.0f);  // Fix
  const int32_t x = PointXOf(kTimes1, 1), y = PointYOf(kLevels1, 1);
  Drag(x, y, x + 500, y);
  EXPECT_NEAR(Get(kTimes1 + 1), kAdsrTimes[2], 1e-6);
  EXPECT_NEAR(Get(kTimes1 + 2), kAdsrTimes[2], 1e-6);
  EXPECT_NEAR(Get(kTimes1 + 3), kAdsrTimes[3], 1e-6);

  LoadAdsr();  // Slide again
  Drag(x, y, x + 100, y);
  const float moved = Get(kTimes1 + 1) - kAdsrTimes[1];
  EXPECT_NEAR(moved, 100 * kEnvelopeDefaultScale, 2 * kEnvelopeDefaultScale);
  EXPECT_NEAR(Get(kTimes1 + 2) - kAdsrTimes[2], moved, 1e-5);
  EXPECT_NEAR(Get(kTimes1 + 3) - kAdsrTimes[3], moved, 1e-5);
}

TEST_F(MegPage, CtrlDragChangesOnlyTheLevelAndMeg1EndsStayAtZero) {
  LoadAdsr();
  // Point 1, Slide mode, dragged right and down with Ctrl: only L[1] moves.
  const int32_t x1 = PointXOf(kTimes1, 1), y1 = PointYOf(kLevels1, 1);
  Drag(x1, y1, x1 + 120, MidY(), kMouseControl);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Get(kTimes1 + i), kAdsrTimes[i], 1e-6) << i;
  EXPECT_NEAR(Get(kLevels1 + 1), 1.0f - static_cast<float>(MidY() - Plot().top) / (Plot().bottom - Plot().top), 1e-4);
  EXPECT_NEAR(Get(kLevels1 + 2), 0.0958904f, 1e-6);
  EXPECT_NEAR(Get(kSlopes1 + 1), -0.643836f, 1e-6);
  const int32_t x = PointXOf(kTimes1, 2), y = PointYOf(kLevels1, 2);
  Drag(x, y, x + 80, Plot().top + 10, kMouseControl);
  EXPECT_NEAR(Get(kTimes1 + 2), kAdsrTimes[2], 1e-6);
  EXPECT_NEAR(Get(kTimes1 + 3), kAdsrTimes[3], 1e-6);
  EXPECT_NEAR(Get(kLevels1 + 2), 1.0f - 10.0f / (Plot().bottom - Plot().top), 1e-4);
  // The last point of MEG 1 keeps level 0 when dragged up.
  const int32_t lx = PointXOf(kTimes1, 3), ly = PointYOf(kLevels1, 3);
  Drag(lx, ly, lx, Plot().top);
  EXPECT_EQ(Get(kLevels1 + 3), 0.0f);
}

TEST_F(MegPage, KneeDragShapesTheSegmentAndAFlatSegmentStaysAsItIs) {
  LoadAdsr();
  // Segment 2 (point 1 to point 2): slope -0.727273; its knee dragged to
  // half height makes it straight.
  const float x0 = env->PointX(Get(kTimes1 + 1)), x1 = env->PointX(Get(kTimes1 + 2));
  const float y0 = env->PointY(Get(kLevels1 + 1)), y1 = env->PointY(Get(kLevels1 + 2));
  const float s = Get(kSlopes1 + 2);
  const int32_t kx = static_cast<int32_t>(((1 - s) * x0 + (1 + s) * x1) / 2);
  const int32_t ky = static_cast<int32_t>(((1 + s) * y0 + (1 - s) * y1) / 2);
  Drag(kx, ky, kx, static_cast<int32_t>((y0 + y1) / 2));
  EXPECT_NEAR(Get(kSlopes1 + 2), 0.0f, 0.05f);
  // A flat segment (levels 2 and 3 equal): its knee drag changes nothing.
  Set(kLevels1 + 2, 0.0f);
  const float before = Get(kSlopes1 + 3);
  const float x2 = env->PointX(Get(kTimes1 + 2)), x3 = env->PointX(Get(kTimes1 + 3));
  const int32_t fx = static_cast<int32_t>(((1 - before) * x2 + (1 + before) * x3) / 2);
  const int32_t fy = static_cast<int32_t>(env->PointY(0.0f));
  Drag(fx, fy, fx, Plot().top);
  EXPECT_EQ(Get(kSlopes1 + 3), before);
  EXPECT_EQ(Get(kLevels1 + 3), 0.0f);
}

TEST_F(MegPage, RulerZoomKeepsTheTimeUnderThePointerAndTheViewInBounds) {
  LoadAdsr();
  const int32_t px = Plot().left + 300, py = env->Y + 110;
  const float t0 = (px - Plot().left) * gEnvelopeEditorState.ViewScale + gEnvelopeEditorState.ViewStart;
  Drag(px, py, px, py - 50 - 16);  // above plotBottom - 4: zoom in
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  EXPECT_LT(s.ViewScale, kEnvelopeDefaultScale);
  const float x = Plot().left + (t0 - s.ViewStart) / s.ViewScale;
  EXPECT_NEAR(x, px, 1.0f);
  // Zoomed right out and scrolled far: the view stays within 0..2500.
  for (int k = 0; k < 20; ++k) Drag(px, py, px - 300, env->Y + env->Height + 200);
  EXPECT_GE(s.ViewStart, 0.0f);
  EXPECT_LE(s.ViewStart + kEnvelopePlotWidth * s.ViewScale, kEnvelopeViewEnd * 1.0001f);
  EXPECT_LE(s.ViewScale, kEnvelopeMaxScale);
  for (int k = 0; k < 20; ++k) Drag(px, py, px + 300, py);
  EXPECT_GE(s.ViewStart, 0.0f);
}

TEST_F(MegPage, Meg2WithoutOwnTimingEditsMeg1Times) {
  LoadAdsr();
  Press(env->X + 18 + 34, env->Y + 8);
  Set(366, 0.0f);
  for (int i = 0; i < 64; ++i) Set(2080 + i, 0.5f);
  Set(1216 + 1, 0.8f);  // MEG 2's own level of point 1
  const int32_t x = PointXOf(kTimes1, 1), y = PointYOf(1216, 1);
  Drag(x, y, x + 60, y);
  EXPECT_GT(Get(kTimes1 + 1), kAdsrTimes[1] + 0.1f);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Get(2080 + i), 0.5f) << i;
  // The info line names the shared timing.
  EXPECT_EQ(env->GetTimeBase(), kTimes1);
  EXPECT_EQ(env->GetCountId(), kCount1);
  EXPECT_EQ(env->GetLevelBase(), 1216);
}

TEST_F(MegPage, InsertingShiftsOnlyTheMegsOfTheEditedTiming) {
  LoadAdsr();
  // MEG 3 on its own timing with its own points; MEG 2 follows MEG 1.
  Set(366, 0.0f);
  Set(372, 1.0f);
  for (int i = 0; i < 6; ++i) {
    Set(1344 + i, 0.1f * i);  // MEG 3 levels
    Set(1216 + i, 0.05f * i);  // MEG 2 levels
  }
  Press(Plot().left + 357, MidY(), kMouseShift);
  ASSERT_EQ(Get(kCount1), 5.0f);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Get(1344 + i), 0.1f * i, 1e-6) << "MEG 3 level " << i;
  // MEG 2 shares the timing: its point 3 moved to 4.
  EXPECT_NEAR(Get(1216 + 4), 0.15f, 1e-6);
}

TEST_F(MegPage, HeaderTogglesAndDrags) {
  LoadAdsr();
  const int32_t hy = env->Y + 6;
  Press(env->X + 200, hy);
  EXPECT_EQ(Get(kMode1), 1.0f);
  Press(env->X + 270, hy);
  EXPECT_EQ(Get(kSync1), 1.0f);
  Press(env->X + 270, hy);
  EXPECT_EQ(Get(kSync1), 0.0f);
  // Select point 2, then drag its level 10 px up and its slope 10 px down.
  Press(PointXOf(kTimes1, 2), PointYOf(kLevels1, 2));
  ASSERT_EQ(gEnvelopeEditorState.SelectedPoint, 2);
  const float level = Get(kLevels1 + 2), slope = Get(kSlopes1 + 2);
  Drag(env->X + 630, hy + 10, env->X + 630, hy);
  EXPECT_NEAR(Get(kLevels1 + 2), level + 0.1f, 1e-5);
  Drag(env->X + 690, hy, env->X + 690, hy + 10, kMouseShift);
  EXPECT_NEAR(Get(kSlopes1 + 2), slope - 0.01f, 1e-5);
  // Delta: Fix mode, 10 px up moves T[2] by 10 x span x 0.003.
  const float t2 = Get(kTimes1 + 2), span = Get(kTimes1 + 3) - Get(kTimes1 + 1);
  Drag(env->X + 570, hy + 10, env->X + 570, hy);
  EXPECT_NEAR(Get(kTimes1 + 2), t2 + 10 * span * 0.003f, 1e-4);
  EXPECT_NEAR(Get(kTimes1 + 3), kAdsrTimes[3], 1e-6);
}

TEST_F(MegPage, SelectedHandleIsRedAndSyncDrawsTheBeatGrid) {
  LoadAdsr();
  Press(PointXOf(kTimes1, 2), PointYOf(kLevels1, 2));
  ASSERT_EQ(gEnvelopeEditorState.SelectedPoint, 2);
  HeadlessDriver::AdvanceTime(50);
  const int32_t hx = static_cast<int32_t>(std::trunc(env->PointX(Get(kTimes1 + 2))));
  const int32_t hy = static_cast<int32_t>(std::trunc(env->PointY(Get(kLevels1 + 2))));
  const int32_t handle = Pixel(hx, hy);
  EXPECT_GT(handle & 0xFF, 0x80) << std::hex << handle;           // red
  EXPECT_LT((handle >> 8) & 0xFF, 0x40) << std::hex << handle;    // no green
  const int32_t other = Pixel(static_cast<int32_t>(env->PointX(Get(kTimes1 + 1))),
                              static_cast<int32_t>(env->PointY(Get(kLevels1 + 1))));
  EXPECT_GT((other >> 8) & 0xFF, 0x80) << std::hex << other;  // the others are yellow

  Set(kSync1, 1.0f);
  env->Redraw();
  // 4 beat units across 714 px: ticks every 1/8 bar (q = 0.125), grid lines
  // down the plot at each tick.
  const float step = gEnvelopeEditorState.SnapStep;
  ASSERT_GT(step, 0.0f);
  int grid = 0;
  for (int k = 1; k < 8; ++k) {
    const int32_t x = Plot().left + static_cast<int32_t>(k * step / gEnvelopeEditorState.ViewScale);
    if (Pixel(x, Plot().top + 5) == 0x787878) ++grid;
  }
  EXPECT_EQ(grid, 7);
}

TEST_F(MegPage, StoredCountsAndSelectionsOutOfRangeAreClamped) {
  LoadAdsr();
  struct Case {
    float Count, LoopStart, LoopEnd;
    int32_t Selected;
    int32_t ExpectCount;
  };
  const Case cases[] = {{1000.0f, 900.0f, -5.0f, 70, 64}, {0.0f, 2.0f, 2.0f, 5, 3}, {NAN, NAN, 1e9f, 63, 3}};
  for (const Case& c : cases) {
    Set(kCount1, c.Count);
    Set(kLoopStart1, c.LoopStart);
    Set(kLoopEnd1, c.LoopEnd);
    gEnvelopeEditorState.SelectedPoint = c.Selected;
    EXPECT_EQ(env->GetCount(), c.ExpectCount);
    EXPECT_LE(env->GetSelectedPoint(), c.ExpectCount - 1);
    env->Redraw();
    Press(Plot().left + 50, MidY());
    DragTo(Plot().left + 60, MidY() - 5);
    Press(env->X + 630, env->Y + 6);
    DragTo(env->X + 630, env->Y + 2);
    Release(env->X + 630, env->Y + 2);
    Menu(kEnvelopeMenu, kEnvelopeCopy);
    EXPECT_TRUE(IsValidEnvelopeShape(gEnvelopeEditorState.Clipboard));
  }
}

TEST_F(MegPage, PasteIntoMeg3TakesItsOwnTimingFirst) {
  LoadAdsr();
  Menu(kEnvelopeMenu, kEnvelopeCopy);
  ASSERT_TRUE(gEnvelopeEditorState.ClipboardValid);
  Press(env->X + 18 + 68, env->Y + 8);  // MEG 3
  ASSERT_EQ(gEnvelopeEditorState.Page, 2);
  Set(372, 0.0f);
  Menu(kEnvelopeMenu, kEnvelopePaste);
  EXPECT_EQ(Get(372), 1.0f);
  EXPECT_EQ(Get(374), 4.0f);
  EXPECT_EQ(Get(376), 1.0f);
  EXPECT_EQ(Get(377), 2.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Get(2144 + i), kAdsrTimes[i], 1e-6);
  EXPECT_NEAR(Get(1344 + 1), 1.0f, 1e-6);
  // MEG 1's timing was not touched.
  EXPECT_EQ(Get(kCount1), 4.0f);

  // A factory shape replaces what was copied.
  Menu(kEnvelopeMenu, 1);  // "ADR" into MEG 3
  EXPECT_EQ(gEnvelopeEditorState.Clipboard.Count, 4);
  EXPECT_EQ(gEnvelopeEditorState.Clipboard.LoopStart, 2);
  // Commands that name no shape change nothing.
  const float before = Get(2145);
  for (int command : {6, 50, 61, 100, -1}) {
    Menu(kEnvelopeMenu, command);
    EXPECT_EQ(Get(2145), before) << command;
  }
}

TEST_F(MegPage, PasteWithoutAClipboardOnlyRedraws) {
  LoadAdsr();
  gEnvelopeEditorState.ClipboardValid = false;
  Press(env->X + 18 + 68, env->Y + 8);
  Set(372, 0.0f);
  Menu(kEnvelopeMenu, kEnvelopePaste);
  EXPECT_EQ(Get(372), 0.0f);
}

TEST_F(MegPage, ACopyInOneInstancePastesInAnother) {
  LoadAdsr();
  Menu(kEnvelopeMenu, 4);  // "16th" into MEG 1
  Menu(kEnvelopeMenu, kEnvelopeCopy);
  // A second instance: its layout load resets the shared state and so drops
  // the clipboard; copying again in the first survives into the second.
  CEnvelopeInstance second(host.Handle);
  ASSERT_NE(second.Widget, nullptr);
  EXPECT_FALSE(gEnvelopeEditorState.ClipboardValid);
  env->CopyShape();
  ChooseFromContextMenu(second.Head, second.Window, second.Widget->X + 300, second.Widget->Y + 60, kEnvelopeMenu,
                        kEnvelopePaste);
  EXPECT_EQ(second.Get(kCount1), 35.0f);
  EXPECT_EQ(second.Get(kSync1), 1.0f);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(second.Get(kTimes1 + i), Get(kTimes1 + i)) << i;
}

}  // namespace

namespace {

// A value changed elsewhere (a knob, automation) is drawn by the next idle tick.
// Levels, times and slopes that no curve holds (a file's values taken as
// they stand: huge, infinite, not a number) reach the drawing finite and
// clamped: the page draws without any pixel arithmetic overflowing (the
// sanitizer build stops at one), a huge value draws as any value far beyond
// the plot, one that is not a number or infinite as 0 (as the engine plays
// it), and nothing is drawn outside the editor.
TEST_F(MegPage, ValuesNoCurveHoldsDrawFiniteAndClamped) {
  LoadAdsr();
  gEnvelopeEditorState.SelectedPoint = -1;  // the info line shows no value
  ProgramRecord& program = *inst->Synth->GetProgramStore().GetCurrentProgram();
  struct Values {
    float Level, Time, Slope;
  };
  auto draw = [&](Values v) {
    program.Values[kLevels1 + 2] = v.Level;
    program.Values[kTimes1 + 3] = v.Time;
    program.Values[kSlopes1 + 2] = v.Slope;
    env->Redraw();
    HeadlessDriver::AdvanceTime(50);
    return *HeadlessDriver::Framebuffer(inst->Window);
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const CRgbImage plain = draw({0.5f, 3.0f, 0.0f});
  const struct {
    Values Hostile, Same;
  } cases[] = {
      {{3e38f, 3.0f, 0.0f}, {1e9f, 3.0f, 0.0f}},     // far above the plot
      {{-3e38f, 3.0f, 0.0f}, {-1e9f, 3.0f, 0.0f}},   // far below it
      {{inf, 3.0f, 0.0f}, {0.0f, 3.0f, 0.0f}},
      {{-inf, 3.0f, 0.0f}, {0.0f, 3.0f, 0.0f}},
      {{nan, 3.0f, 0.0f}, {0.0f, 3.0f, 0.0f}},
      {{0.5f, 3e38f, 0.0f}, {0.5f, 1e9f, 0.0f}},     // a time far right of the plot
      {{0.5f, nan, 0.0f}, {0.5f, 0.0f, 0.0f}},
      {{0.5f, 3.0f, 3e38f}, {0.5f, 3.0f, 1e7f}},     // a slope far beyond its end
      {{0.5f, 3.0f, nan}, {0.5f, 3.0f, 0.0f}},
  };
  const Rect r = env->GetRect();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.Hostile.Level << ", time " << c.Hostile.Time << ", slope "
                                    << c.Hostile.Slope);
    const CRgbImage hostile = draw(c.Hostile);
    const CRgbImage same = draw(c.Same);
    ASSERT_EQ(hostile.Width, same.Width);
    EXPECT_EQ(hostile.Pixels, same.Pixels);
    size_t outside = 0;
    for (int32_t y = 0; y < hostile.Height; ++y)
      for (int32_t x = 0; x < hostile.Width; ++x)
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
          outside += std::memcmp(hostile.At(x, y), plain.At(x, y), 3) != 0;
    EXPECT_EQ(outside, 0u) << "pixels changed outside the editor";
  }
}

TEST_F(MegPage, AValueChangedElsewhereIsDrawnAtTheNextTick) {
  LoadAdsr();
  HeadlessDriver::AdvanceTime(50);
  const int32_t x = static_cast<int32_t>(env->PointX(2.0f));
  auto column = [&]() {
    int lit = 0;
    for (int32_t y = Plot().top - 2; y < Plot().top + 10; ++y) lit += (Pixel(x, y) & 0xFF) > 0x60;
    return lit;
  };
  EXPECT_EQ(column(), 0);
  // The host moves the last point to 2 s at full level: its handle.
  inst->Synth->setParameter(1024 + 3, 2.0f);
  inst->Synth->setParameter(1088 + 3, 1.0f);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_GT(column(), 0);
}

}  // namespace
