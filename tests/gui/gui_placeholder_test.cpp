// A placeholder widget bound to a continuous part value steps it with the
// wheel and the arrow keys; switches, value lists and unbound widgets are
// left alone.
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
  // "Amp Volume" (part parameter 20) of page 2; the stand-in reads it as 0.020.
  HoverCell(82, 14, 6, 4);
  HeadlessDriver::Wheel(window, kWheelDelta);
  ASSERT_EQ(instrument.Automated.size(), 1u);
  EXPECT_EQ(instrument.Automated[0].first, 20);
  EXPECT_FLOAT_EQ(instrument.Automated[0].second, 0.020f + 1.0f / 8.0f);
  HeadlessDriver::Wheel(window, -kWheelDelta);
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 0.0f) << "clamped at the bottom";
  // Keys while the editor has the focus: Up and Down step by 1/128.
  SetFocus(window);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkUp));
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 0.020f + 1.0f / 128.0f);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  EXPECT_FLOAT_EQ(instrument.Automated.back().second, 0.020f - 1.0f / 128.0f);
  EXPECT_EQ(instrument.Automated.size(), 4u);
  // A gesture around each step, as a host records automation.
  EXPECT_EQ(instrument.Gestures.size(), 8u);
}

TEST_F(PlaceholderValues, SwitchesAndListsAreLeftToTheirOwnClasses) {
  HoverCell(38, 22, 5, 2);  // "Sync" button (a switch)
  HeadlessDriver::Wheel(window, kWheelDelta);
  HoverCell(2, 14, 11, 2);  // "Osc 1" wave selection (a value list)
  HeadlessDriver::Wheel(window, kWheelDelta);
  HoverCell(60, 60, 1, 1);  // the keyboard panel: no widget
  HeadlessDriver::Wheel(window, kWheelDelta);
  EXPECT_TRUE(instrument.Automated.empty());
}

}  // namespace
