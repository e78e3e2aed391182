// The wheel and the arrow keys over the laid-out controls: a knob steps by
// its page step and by one step, a value list steps through its items, a
// button and empty space are left alone.
#include <gtest/gtest.h>

#include "gui/editor_fixture.h"

using namespace editortest;

namespace {

class PlaceholderValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
    window = editor.GetWindow().GetHandle();
  }
  // The centre of a widget at grid cell (x, y) of w x h cells.
  void HoverCell(int x, int y, int w, int h) { HeadlessDriver::MouseMove(window, x * 8 + w * 4, y * 8 + h * 4); }

  CBuildDataFolder data;
  CHostWindow host;
  CFakeInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
  WindowHandle window = 0;
};

TEST_F(PlaceholderValues, WheelAndArrowsStepTheHoveredKnob) {
  // "Volume" (part parameter 20) of page 2; the stand-in reads it as 0.020,
  // 3 of the knob's 128 steps.
  HoverCell(97, 12, 5, 6);
  HeadlessDriver::Wheel(window, kWheelDelta);
  ASSERT_EQ(instrument.Automated.size(), 1u);
  EXPECT_EQ(instrument.Automated[0].first, 20);
  EXPECT_FLOAT_EQ(instrument.Automated[0].second, 15.0f / 128.0f) << "a page step of 12";
  HeadlessDriver::Wheel(window, -kWheelDelta);
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 3.0f / 128.0f) << "no step below the range";
  // Keys while the editor has the focus: Up and Down step by 1/128.
  SetFocus(window);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkUp));
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 4.0f / 128.0f);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 2.0f / 128.0f);
  EXPECT_EQ(instrument.Automated.size(), 4u);
}

TEST_F(PlaceholderValues, ListsStepTheirItemsButtonsAndEmptySpaceAreLeftAlone) {
  HoverCell(44, 23, 6, 2);  // "Sync" button (a switch)
  HeadlessDriver::Wheel(window, kWheelDelta);
  HoverCell(51, 35, 1, 1);  // between the panels: no widget
  HeadlessDriver::Wheel(window, kWheelDelta);
  EXPECT_TRUE(instrument.Automated.empty());
  HoverCell(2, 14, 10, 2);  // "Osc 1" wave selection (a value list)
  HeadlessDriver::Wheel(window, kWheelDelta);
  ASSERT_EQ(instrument.Automated.size(), 1u);
  EXPECT_EQ(instrument.Automated[0].first, 155);
}

}  // namespace
