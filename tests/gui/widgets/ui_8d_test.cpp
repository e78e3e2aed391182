// The 8D pad: its geometry as tables on a 200 x 200 diamond at (0, 0)
// (the four quadrant widgets of the layout moved there), the writes of ids
// 299-306, Shift and Ctrl, the learn menu; then on page 3 of a whole
// instrument: the ball following the engine's smoothed axes, a drag that
// moves the axes and the sound of an assigned filter cutoff, the render.
#include "gui/widgets/pad_keyboard_fixture.h"

namespace padtest {
namespace {

class EightDPadTest : public PadKeyboardTest {
 protected:
  void SetUp() override {
    PadKeyboardTest::SetUp();
    if (HasFatalFailure()) return;
    ShowPage(3);
    for (int id = 299; id <= 306; ++id) Set(id, 0.25f);
  }
  // The four pads on the 200 x 200 square at (0, 0) of the tables.
  void MoveToOrigin() {
    for (CUI8D* pad : Pads) {
      pad->X = 0;
      pad->Y = 0;
      pad->Width = 200;
      pad->Height = 200;
    }
  }
  std::vector<float> Axes() {
    std::vector<float> v;
    for (int id = 299; id <= 306; ++id) v.push_back(Get(id));
    return v;
  }
  // Lets the engine's smoothing reach the written axes.
  void Settle() { Render(44100); }
};

TEST_F(EightDPadTest, QuadrantOfAPoint) {
  MoveToOrigin();
  const struct {
    int32_t x, y, quadrant;
  } cases[] = {{100, 30, 1}, {170, 100, 2}, {100, 170, 3}, {30, 100, 4},
               {101, 99, 1}, {199, 0, 1},   {0, 0, 4},     {199, 199, 3}};
  for (const auto& c : cases)
    for (CUI8D* pad : Pads)
      EXPECT_EQ(pad->ContainsPoint(c.x, c.y), pad->GetQuadrant() == c.quadrant)
          << "(" << c.x << ", " << c.y << ") pad " << pad->GetQuadrant();
}

TEST_F(EightDPadTest, APressSetsTheQuadrantsAxes) {
  MoveToOrigin();
  Pads[0]->MouseDown(0, 100, 30);
  Pads[0]->MouseUp(0, 100, 30);
  EXPECT_NEAR(Get(299), 0.732f, 0.002f);
  EXPECT_NEAR(Get(300), 0.732f, 0.002f);
  for (int id = 301; id <= 306; ++id) EXPECT_FLOAT_EQ(Get(id), 0.25f) << id;
  // Right of the top tip's axis: X grows toward the upper left edge.
  Pads[0]->MouseDown(0, 80, 60);
  Pads[0]->MouseUp(0, 80, 60);
  EXPECT_GT(Get(299), Get(300));
}

TEST_F(EightDPadTest, ADragIntoTheNextQuadrantKeepsWritingThePressQuadrant) {
  MoveToOrigin();
  Pads[0]->MouseDown(0, 100, 60);
  const float y0 = Get(300);
  Pads[0]->MouseDrag(kMouseLeftButton, 190, 100);  // deep in quadrant 2
  EXPECT_FLOAT_EQ(Get(299), 0.0f) << "clamped";
  EXPECT_GE(Get(300), 0.0f);
  EXPECT_LE(Get(300), 1.0f);
  EXPECT_NE(Get(300), y0);
  Pads[0]->MouseDrag(kMouseLeftButton, 199, 199);
  EXPECT_GE(Get(299), 0.0f);
  EXPECT_LE(Get(300), 1.0f);
  Pads[0]->MouseUp(0, 199, 199);
  EXPECT_FLOAT_EQ(Get(301), 0.25f);
  EXPECT_FLOAT_EQ(Get(302), 0.25f);
}

TEST_F(EightDPadTest, APressBeyondTheTriangleIsRefusedForTheWholeDrag) {
  MoveToOrigin();
  const std::vector<float> before = Axes();
  Pads[0]->MouseDown(0, 199, 0);
  EXPECT_EQ(Pads[0]->GetPressQuadrant(), -1);
  EXPECT_FALSE(Pads[0]->IsDragging());
  Pads[0]->MouseDrag(kMouseLeftButton, 100, 40);
  Pads[0]->MouseUp(0, 100, 40);
  EXPECT_EQ(Axes(), before);
}

TEST_F(EightDPadTest, APressNearTheCentreWritesZeros) {
  MoveToOrigin();
  Pads[0]->MouseDown(0, 100, 95);
  Pads[0]->MouseUp(0, 100, 95);
  EXPECT_FLOAT_EQ(Get(299), 0.0f);
  EXPECT_FLOAT_EQ(Get(300), 0.0f);
}

TEST_F(EightDPadTest, ShiftDragSetsAllFourPads) {
  MoveToOrigin();
  Pads[2]->MouseDown(kMouseShift, 110, 160);
  Pads[2]->MouseDrag(kMouseLeftButton | kMouseShift, 120, 150);
  Pads[2]->MouseUp(kMouseShift, 120, 150);
  const float a = Get(303), b = Get(304);
  EXPECT_NE(a, 0.25f);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(Get(299 + 2 * k), a) << k;
    EXPECT_FLOAT_EQ(Get(300 + 2 * k), b) << k;
  }
}

TEST_F(EightDPadTest, CtrlClickCentresAllEightAxes) {
  MoveToOrigin();
  Pads[3]->MouseDown(kMouseControl, 30, 100);
  Pads[3]->MouseUp(kMouseControl, 30, 100);
  for (int id = 299; id <= 306; ++id) EXPECT_FLOAT_EQ(Get(id), 0.5f) << id;
}

TEST_F(EightDPadTest, RightClickNearATipOffersLearnForOneAxis) {
  MoveToOrigin();
  const struct {
    int quadrant, x, y, menu, learn;
  } cases[] = {{1, 120, 20, 4, 299}, {1, 80, 20, 4, 300}, {1, 100, 60, 0, 0},   {2, 180, 110, 4, 302},
               {2, 180, 90, 4, 301}, {3, 120, 180, 4, 304}, {3, 80, 180, 4, 303}, {4, 20, 110, 4, 305},
               {4, 20, 90, 4, 306},  {4, 60, 100, 0, 0}};
  for (const auto& c : cases) {
    CUI8D* pad = Pads[c.quadrant - 1];
    const int before = pad->GetLearnIndex();
    EXPECT_EQ(pad->GetParameterMenu(nullptr, c.x, c.y), c.menu) << c.quadrant << " " << c.x << "," << c.y;
    EXPECT_EQ(pad->GetLearnIndex(), c.menu != 0 ? c.learn : before);
    EXPECT_EQ(pad->GetLearnClass(), 0);
  }
}

TEST_F(EightDPadTest, TheBallSitsWhereTheAxesPutIt) {
  CUI8D* pad = Pads[0];
  const int32_t cx = pad->X + pad->Width / 2, cy = pad->Y + pad->Height / 2;
  pad->UpdatePosition(0.0f, 0.0f);
  EXPECT_NEAR(pad->GetBallX() / 4.0, cx, 1.0);
  EXPECT_NEAR(pad->GetBallY() / 4.0, cy - 0.06 * pad->Height, 1.0) << "just above the centre";
  pad->UpdatePosition(1.0f, 1.0f);
  EXPECT_NEAR(pad->GetBallY() / 4.0, cy - 0.456 * pad->Height, 1.0) << "near the top tip";
  pad->UpdatePosition(1.0f, 0.0f);
  EXPECT_LT(pad->GetBallX() / 4.0, cx - pad->Width / 6) << "X runs toward the left edge of the top triangle";
}

TEST_F(EightDPadTest, TheBallFollowsTheSmoothedAxesAndIsDrawnOverTheDiamond) {
  Set(299, 0.9f);
  Set(300, 0.2f);
  Settle();
  HeadlessDriver::AdvanceTime(50);
  float a = 0, b = 0;
  ASSERT_TRUE(Head->Get8DAxes(1, &a, &b));
  EXPECT_NEAR(a, 0.9f, 0.01f);
  EXPECT_NEAR(b, 0.2f, 0.01f);
  CUI8D probe;
  probe.X = Pads[0]->X;
  probe.Y = Pads[0]->Y;
  probe.Width = Pads[0]->Width;
  probe.Height = Pads[0]->Height;
  probe.Descriptor.Subindex = 1;
  probe.UpdatePosition(a, b);
  EXPECT_EQ(Pads[0]->GetBallX(), probe.GetBallX());
  EXPECT_EQ(Pads[0]->GetBallY(), probe.GetBallY());
  const CRgbImage frame = Frame();
  EXPECT_TRUE(pixels::MatchesGolden(PadArea(frame, *Pads[0]), "pad_page3"));
}

TEST_F(EightDPadTest, BallRedrawsLeaveTheBackgroundAsItWas) {
  // Moving the ball away and back gives the same pixels: the saved pixels
  // under it are restored before each move.
  Settle();
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage first = Frame();
  Set(299, 0.8f);
  Settle();
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage moved = Frame();
  Set(299, 0.25f);
  Settle();
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage back = Frame();
  EXPECT_NE(moved.Pixels, first.Pixels);
  EXPECT_EQ(back.Pixels, first.Pixels);
}

TEST_F(EightDPadTest, AMouseDragMovesTheAxesAndTheAssignedCutoff) {
  // Filter 1's cutoff low (and velocity not opening it), assigned to pad
  // 1's X axis at full amount.
  Set(16, 0.3f);
  Set(40, 0.5f);
  CPIBase* parameters = Head->GetParameterInterface();
  ASSERT_NE(parameters, nullptr);
  parameters->SetAssignAxis(0, true);
  parameters->SetAssignment(0, 16, 63);
  parameters->SetAssignAxis(0, false);
  // A press right of the top triangle's axis: X = 0.
  CUI8D* pad = Pads[0];
  const int32_t cx = pad->X + pad->Width / 2, cy = pad->Y + pad->Height / 2;
  Press(cx + 25, cy - 35);
  Release(cx + 25, cy - 35);
  const float lowX = Get(299);
  EXPECT_LT(lowX, 0.2f);
  SendMidi(0x90, 45, 110);
  Settle();
  const std::vector<float> dark = Render(22050);
  // A drag to the upper left edge: X to its top.
  Press(cx - 10, cy - 30);
  DragTo(cx - 70, cy - 60);
  DragTo(cx - 120, cy - 60);
  Release(cx - 120, cy - 60);
  EXPECT_GT(Get(299), 0.9f);
  Settle();
  const std::vector<float> bright = Render(22050);
  SendMidi(0x80, 45, 0);
  auto brightness = [](const std::vector<float>& s) {
    std::vector<float> d(s.size() - 1);
    for (size_t i = 1; i < s.size(); ++i) d[i - 1] = s[i] - s[i - 1];
    return Rms(d, 0, d.size()) / std::max(Rms(s, 0, s.size()), 1e-9);
  };
  // At X = 0 the assignment closes the filter almost to silence; at X = 1
  // it opens it: louder by far and brighter.
  EXPECT_GT(Rms(bright, 0, bright.size()), 1e-3);
  EXPECT_GT(Rms(bright, 0, bright.size()), 10.0 * Rms(dark, 0, dark.size()));
  EXPECT_GT(brightness(bright), brightness(dark) * 2.0) << "the cutoff opened with the axis";
}

TEST_F(EightDPadTest, AxesAndAmountsSetWithTheMouseComeBackThroughTheStateChunk) {
  CPIBase* parameters = Head->GetParameterInterface();
  ASSERT_NE(parameters, nullptr);
  parameters->SetAssignAxis(1, true);
  parameters->SetAssignment(0, 16, -40);
  parameters->SetAssignAxis(1, false);
  CUI8D* pad = Pads[2];
  const int32_t cx = pad->X + pad->Width / 2, cy = pad->Y + pad->Height / 2;
  Press(cx + 10, cy + 40, kMouseShift);
  DragTo(cx + 20, cy + 50, kMouseShift);
  Release(cx + 20, cy + 50);
  const std::vector<float> axes = Axes();
  EXPECT_NE(axes[4], 0.25f);
  void* data = nullptr;
  const VstInt32 size = Synth->getChunk(&data, false);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  auto owned = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CVSTSynthKIVO& other = *owned;
  ASSERT_TRUE(other.RestoreStateChunk(chunk.data(), static_cast<int64_t>(chunk.size())));
  CVSTEditorKIVO* otherEditor = other.GetEditorObject();
  ASSERT_NE(otherEditor, nullptr);
  for (int id = 299; id <= 306; ++id)
    EXPECT_FLOAT_EQ(otherEditor->GetValue(kEditorValuePart, id), axes[static_cast<size_t>(id - 299)]) << id;
  CPIBase& restored = other.GetParameterInterface();
  restored.SetAssignAxis(1, true);
  int32_t amount = 0;
  EXPECT_TRUE(restored.GetAssignment(0, 16, amount));
  EXPECT_EQ(amount, -40);
  restored.SetAssignAxis(1, false);
}

TEST_F(EightDPadTest, PadsAreFoundOnlyOnPageThree) {
  for (CUI8D* pad : Pads) EXPECT_EQ(pad->PageMask, 1 << 3);
  const int32_t cx = Pads[0]->X + Pads[0]->Width / 2, cy = Pads[0]->Y + Pads[0]->Height / 2;
  EXPECT_EQ(Head->HitTest(cx, cy - 60), Pads[0]);
  EXPECT_EQ(Head->HitTest(cx + 60, cy), Pads[1]);
  EXPECT_EQ(Head->HitTest(cx, cy + 60), Pads[2]);
  EXPECT_EQ(Head->HitTest(cx - 60, cy), Pads[3]);
}

}  // namespace
}  // namespace padtest
