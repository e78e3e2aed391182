// The value controls on a whole instrument: drags, Shift drags, keys and
// assignment drags change the part parameter by the amounts a player
// expects; the spin field, tempo field and wheels; and a drag on the
// layout's own cutoff knob brightens a held chord and turns the knob.
#include "gui/continous.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gui/draw/unified_dc.h"
#include "gui/control_fixture.h"
#include "gui/spectrum_kit.h"
#include "params/pi_base.h"
#include "platform/global_data.h"

using namespace editortest;

namespace {

using ValueControls = CInstrumentEditor;

// Drags start from 0.5, which is 64 of 128 steps, so 10 px up gives 74. Shift slows the drag to an
// eighth: 80 px also give 10 steps. Movement beyond the top is not remembered, so one pixel back
// from 200 px gives 127 at once.
TEST_F(ValueControls, KnobDragsMoveOneHundredTwentyEighthPerPixel) {
  GUIObject* knob = Add("KNOB", kParamClassPart, 16);
  struct Case {
    const char* what;
    // Distances from the press point, upward positive, not steps from one move to the next.
    std::vector<int32_t> offsets;
    uint32_t flags;
    float expected;
  } cases[] = {
      {"10 px up", {10}, 0, 74.0f / 128},
      {"80 px up with Shift", {40, 80}, kMouseShift, 74.0f / 128},
      {"200 px up stops at the top", {100, 200}, 0, 1.0f},
      {"then 1 px down moves at once", {100, 200, 199}, 0, 127.0f / 128},
      {"30 px down", {-10, -30}, 0, 34.0f / 128},
  };
  for (const Case& c : cases) {
    SetPart(16, 0.5f);
    const int32_t x = knob->X + 20, y = knob->Y + 24;
    head->OnMouseDown(kMouseLeftButton | c.flags, x, y);
    // Screen y grows downward, so an upward drag subtracts.
    for (int32_t o : c.offsets) head->OnMouseMove(kMouseLeftButton | c.flags, x, y - o);
    head->OnMouseUp(c.flags, x, y - c.offsets.back());
    EXPECT_NEAR(Part(16), c.expected, 1e-4) << c.what;
  }
}

TEST_F(ValueControls, KnobKeys) {
  GUIObject* knob = Add("KNOB", kParamClassPart, 16);
  struct Case {
    float start;
    uint32_t key;
    float expected;
  } cases[] = {
      {0.5f, kVkEnd, 1.0f},
      {0.5f, kVkHome, 0.0f},
      {0.9f, kVkDelete, 0.5f},                 // the default
      {3.0f / 128, kVkNext, 3.0f / 128},       // 3 - 12 is below 0: no change
      {1.0f, kVkUp, 1.0f},                     // 129 is above the range: no change
      {0.5f, kVkUp, 65.0f / 128},
      {0.5f, kVkDown, 63.0f / 128},
      {0.5f, kVkPrior, 76.0f / 128},           // page step 0.1 of 128 steps
  };
  for (const Case& c : cases) {
    SetPart(16, c.start);
    // The key counts as handled even where the value stays the same, as in the two cases at the
    // ends of the range. Page up moves by 0.1 x 128 = 12.8 cut to 12 steps, so 64 becomes 76.
    EXPECT_TRUE(Key(knob, c.key)) << c.key;
    EXPECT_NEAR(Part(16), c.expected, 1e-4) << "key " << c.key << " from " << c.start;
  }
  EXPECT_TRUE(knob->HasFocus());
  // Keys the knob does not use go on (the space bar then toggles play).
  EXPECT_FALSE(knob->KeyDown('A', 'a', 0));
}

TEST_F(ValueControls, APressLightsTheKnobForEightRedraws) {
  auto* knob = static_cast<GUIKnob*>(Add("KNOB", kParamClassPart, 16));
  const bool animation = gGlobalData.KnobAnimation;
  // A setting shared by the whole process, so the old value is put back at the end.
  gGlobalData.KnobAnimation = true;
  head->OnMouseDown(kMouseLeftButton, knob->X + 20, knob->Y + 20);
  head->OnMouseUp(0, knob->X + 20, knob->Y + 20);
  EXPECT_EQ(knob->GetHighlight(), 7);  // one redraw at the press
  // Each 50 ms brings one idle tick and one redraw; seven of them count from 7 down to 0, and the
  // next one ends the highlight at -1.
  for (int tick = 0; tick < 7; ++tick) HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(knob->GetHighlight(), 0);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(knob->GetHighlight(), -1);  // then the idle tick leaves it alone
  gGlobalData.KnobAnimation = animation;
}

TEST_F(ValueControls, WithControllersShownTheFocusedKnobTakesAControllerNumber) {
  GUIObject* knob = Add("KNOB", kParamClassPart, 16);
  GUIObject* other = Add("KNOB", kParamClassPart, 17);
  // Moved aside so that the pointer can be over one knob without being over the other.
  other->X = 460;
  editor->SetShowMidiControllers(true);
  head->OnMouseMove(0, knob->X + 5, knob->Y + 5);
  ASSERT_TRUE(knob->HasFocus());
  // The digits go to the head, which passes them to the focused knob; they collect in its box
  // until the focus leaves.
  EXPECT_TRUE(head->OnKey('7', '7', 0));
  EXPECT_TRUE(head->OnKey('4', '4', 0));
  EXPECT_STREQ(knob->GetMidiBoxText(), "74");
  head->OnMouseMove(0, other->X + 5, other->Y + 5);  // the focus moves on: the number is taken
  EXPECT_EQ(editor->GetController(kParamClassPart, 16), 74);
  // Only widgets whose parameter can be learnt show the box.
  const CIParameter* page = FindParameter(kParamClassPage, 140, 0);
  // Makes sure the parameter exists, so the missing box below is not merely the result of an
  // unknown parameter.
  ASSERT_NE(page, nullptr);
  GUIObject* button = head->CreateObject("BTTN", kParamClassPage, 140, 0, 5, 0, 520, 500, 40, 16);
  EXPECT_TRUE(knob->ShowsMidiBox());
  EXPECT_FALSE(button->ShowsMidiBox());
  editor->SetShowMidiControllers(false);
  EXPECT_FALSE(knob->ShowsMidiBox());
}

TEST_F(ValueControls, SpinFieldMovesOneStepPerPixelFromThePressValue) {
  GUIObject* spin = Add("SPIN", kParamClassPart, 16, 40, 16);
  spin->Descriptor.Range = 16.0f;
  SetPart(16, 10.0f / 16);
  const int32_t x = spin->X + 5, y = spin->Y + 8;
  head->OnMouseDown(kMouseLeftButton, x, y);
  // 10 + 20 would be 30 and is held at 16. Unlike the knob, the field keeps counting from the
  // press point, so the way back has to use up the overshoot: 6 px above the press is still 10 + 6
  // = 16, and 5 px gives 15.
  head->OnMouseMove(kMouseLeftButton, x, y - 20);
  EXPECT_NEAR(Part(16), 1.0f, 1e-5);
  head->OnMouseMove(kMouseLeftButton, x, y - 6);  // 14 px down from the top: still 16
  EXPECT_NEAR(Part(16), 1.0f, 1e-5);
  head->OnMouseMove(kMouseLeftButton, x, y - 5);  // 15 px down
  EXPECT_NEAR(Part(16), 15.0f / 16, 1e-5);
  head->OnMouseUp(0, x, y - 5);
}

TEST_F(ValueControls, SpinFieldRangeBelowOneHasOneStep) {
  auto* spin = static_cast<GUISpinField*>(Add("SPIN", kParamClassPart, 16, 40, 16));
  spin->Descriptor.Range = 0.0f;
  spin->Descriptor.Min = 0.0f;
  SetPart(16, 0.0f);
  Drag(spin, {3});
  // A range of zero still counts as one step. With zero steps the division into 0..1 would give an
  // infinity or NaN, which the last check would catch.
  EXPECT_EQ(spin->GetSteps(), 1);
  EXPECT_NEAR(Part(16), 1.0f, 1e-6);
  EXPECT_TRUE(std::isfinite(Part(16)));
}

TEST_F(ValueControls, TempoFieldHasAFractionZoneAndAWholeZone) {
  GUIObject* tempo = head->CreateObject("SBPM", -1, -1, 0, 5, 0, 400, 500, 64, 16);
  ASSERT_NE(tempo, nullptr);
  editor->SetValue(kEditorValueTempo, 0, 120.5f);
  Drag(tempo, {4, 10}, 0, 20);  // right half
  // In this half a pixel is worth 0.004, so 10 px add 0.04.
  EXPECT_NEAR(editor->GetValue(kEditorValueTempo, 0), 120.54f, 1e-3);
  editor->SetValue(kEditorValueTempo, 0, 120.5f);
  Drag(tempo, {-50, -100}, 0, -20);  // left half
  // The whole part moves while the fraction of 0.5 survives the drag.
  EXPECT_NEAR(editor->GetValue(kEditorValueTempo, 0), 40.5f, 1e-3);
  // A press alone quantises the fraction to 0.004.
  editor->SetValue(kEditorValueTempo, 0, 99.1234f);
  // No offsets means a press and release without a move. The fraction is cut, not rounded: 0.1234
  // / 0.004 is 30.85, and 30 steps give 0.12, whereas 31 would give 0.124 and miss the tolerance.
  Drag(tempo, {}, 0, 20);
  EXPECT_NEAR(editor->GetValue(kEditorValueTempo, 0), 99.12f, 1e-3);
}

// Counts the green pixels of the assignment arc in the knob's area.
int GreenPixels(const CRgbImage& image, const GUIObject& w) {
  int n = 0;
  // Looks at the top 32 rows of the widget only.
  for (int32_t y = w.Y; y < w.Y + 32; ++y)
    for (int32_t x = w.X; x < w.X + w.Width; ++x) {
      const uint8_t* p = image.At(x, y);
      // Asking for a lead of 40 over both other channels leaves out greys and white, however
      // bright they are.
      if (p[1] > 120 && p[1] > p[0] + 40 && p[1] > p[2] + 40) ++n;
    }
  return n;
}

TEST_F(ValueControls, AssignmentModeDragsTheAmountAndCtrlClickRemovesIt) {
  GUIObject* knob = Add("KNOB", kParamClassPart, 16);
  CPIBase& parameters = synth->GetParameterInterface();
  // While this axis is in assign mode, a drag edits the amount assigned to the parameter instead
  // of the parameter value.
  parameters.SetAssignAxis(0, true);
  SetPart(16, 0.5f);
  Drag(knob, {50, 100});
  int32_t amount = 0;
  EXPECT_TRUE(parameters.GetAssignment(0, 16, amount));
  // The drag covers 100 px, but the amount stops at 63. The next drag starts from that amount.
  EXPECT_EQ(amount, 63);
  // Brings the new amount into the framebuffer before its pixels are counted.
  knob->Redraw();
  const WindowHandle w = editor->GetWindow().GetHandle();
  EXPECT_GT(GreenPixels(*HeadlessDriver::Framebuffer(w), *knob), 20);
  Drag(knob, {-30});  // from 63 down by 30
  EXPECT_TRUE(parameters.GetAssignment(0, 16, amount));
  EXPECT_EQ(amount, 33);

  head->OnMouseDown(kMouseLeftButton | kMouseControl, knob->X + 20, knob->Y + 20);
  head->OnMouseUp(kMouseControl, knob->X + 20, knob->Y + 20);
  // Cleared first because the result of the next call is not looked at: a removed assignment and
  // one with amount 0 both pass.
  amount = 0;
  parameters.GetAssignment(0, 16, amount);
  EXPECT_EQ(amount, 0);
  knob->Redraw();
  EXPECT_EQ(GreenPixels(*HeadlessDriver::Framebuffer(w), *knob), 0);
  parameters.SetAssignAxis(0, false);
}

// Both wheels are the same widget type; the parameter index decides whether the release returns
// the value to the centre. Parameter 57 goes back to 0.5, while 56 keeps the 20 px as 20 / 128.
TEST_F(ValueControls, PitchWheelSpringsBackModWheelStays) {
  auto* pitch = static_cast<CUIMWheel*>(Add("MWHL", kParamClassPart, 57));
  SetPart(57, 0.5f);
  Drag(pitch, {10, 20});
  EXPECT_NEAR(Part(57), 0.5f, 1e-6);
  EXPECT_EQ(pitch->Width, 12);
  EXPECT_EQ(pitch->Height, 50);
  GUIObject* mod = Add("MWHL", kParamClassPart, 56);
  SetPart(56, 0.0f);
  mod->X = 440;
  Drag(mod, {10, 20});
  EXPECT_NEAR(Part(56), 20.0f / 128, 1e-4);
}

TEST_F(ValueControls, WheelFollowsTheEngineOnTheIdleTick) {
  auto* wheel = static_cast<CUIMWheel*>(Add("MWHL", kParamClassPart, 56));
  SetPart(56, 0.0f);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(wheel->GetLastDrawn(), 0);
  SetPart(56, 1.0f);  // as MIDI would
  HeadlessDriver::AdvanceTime(50);
  // The top value 1.0 is drawn as position 127, the last of 128. No mouse event is involved: the
  // tick alone notices the change.
  EXPECT_EQ(wheel->GetLastDrawn(), 127);
}

TEST_F(ValueControls, SliderDragsByPixelsAndJumpsByPageSteps) {
  auto* slider = static_cast<CUISlider*>(head->CreateObject("SLDR", kParamClassPart, 16, 0, 5, 0, 400, 440, 24, 152));
  ASSERT_NE(slider, nullptr);
  SetPart(16, 0.5f);
  slider->Draw();
  // Asked for after the value is set and drawn, so the press below lands on the handle and starts
  // a drag. A press away from it would move a page step instead.
  const int32_t centre = slider->HandleCentre();
  const int32_t x = slider->X + 10;
  head->OnMouseDown(kMouseLeftButton, x, centre);
  head->OnMouseMove(kMouseLeftButton, x, centre - 10);
  head->OnMouseUp(0, x, centre - 10);
  EXPECT_NEAR(Part(16), 74.0f / 128, 1e-4);
  // A press well below the handle moves it one page step (12) toward the pointer.
  head->OnMouseDown(kMouseLeftButton, x, slider->Y + 150);
  head->OnMouseUp(0, x, slider->Y + 150);
  // The drag left the value at 74 steps, and 74 - 12 = 62.
  EXPECT_NEAR(Part(16), 62.0f / 128, 1e-4);
}

TEST_F(ValueControls, DraggingTheCutoffKnobBrightensAHeldChordAndTurnsTheKnob) {
  // The layout's own filter 1 cutoff knob on page 2.
  GUIObject* knob = nullptr;
  // Walks the real layout instead of adding a knob. The visibility check leaves out matching knobs
  // that are not on show, and the last match wins.
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk("KNOB") && o->Descriptor.Class == kParamClassPart && o->Descriptor.Index == 16 && o->IsVisible())
      knob = o;
  ASSERT_NE(knob, nullptr);
  // Low enough to leave room for the drag: 40 px add 40 / 128 = 0.3125 and end near 0.61, short of
  // the top.
  SetPart(16, 0.3f);
  // The notes are never released in this test, so both measurements hear the same held chord.
  for (int note : {48, 52, 55}) editor->SetValue(kEditorValueKeyboard, 1, note / 128.0f);
  auto render = [&](int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    synth->process(nullptr, out, frames);
    return left;
  };
  // Thrown away, so the start of the notes does not enter the first measurement. The render after
  // the drag is dropped likewise, to let the sound settle on the new cutoff.
  render(8192);
  const double before = spectrum::Centroid(render(8192), 44100.0);
  HeadlessDriver::AdvanceTime(50);
  const WindowHandle w = editor->GetWindow().GetHandle();
  // A copy, not a reference, since later drawing changes the framebuffer and there would be
  // nothing to compare with.
  const CRgbImage picture = *HeadlessDriver::Framebuffer(w);

  // Read back rather than taken as 0.3, so the expected value builds on what the parameter really
  // holds.
  const float start = Part(16);
  const int32_t x = knob->X + knob->Width / 2, y = knob->Y + 16;
  // Sent through the window driver instead of straight to the head, so the drag takes the window's
  // own event path.
  HeadlessDriver::MouseDown(w, x, y);
  for (int step = 1; step <= 4; ++step) HeadlessDriver::MouseMove(w, x, y - 10 * step, kMouseLeftButton);
  HeadlessDriver::MouseUp(w, x, y - 40);
  EXPECT_NEAR(Part(16), start + 40.0f / 128, 1e-3);
  render(8192);
  const double after = spectrum::Centroid(render(8192), 44100.0);
  // The spectral centroid has to rise by at least 30 percent, which ties the knob to the sound and
  // not only to the stored value.
  EXPECT_GT(after, before * 1.3) << before << " -> " << after;

  // The tick gives the editor its chance to redraw the knob before the two pictures are compared.
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage& now = *HeadlessDriver::Framebuffer(w);
  int changed = 0;
  for (int32_t py = knob->Y; py < knob->Y + 32; ++py)
    for (int32_t px = knob->X; px < knob->X + knob->Width; ++px)
      if (std::memcmp(now.At(px, py), picture.At(px, py), 3) != 0) ++changed;
  EXPECT_GT(changed, 20);
}

}  // namespace
