// The view controller's value glue on a recording instrument: the modulation
// dialog's widgets rebound by key, value lists stepped by keys, gestures only
// for part parameters, and the bank menu's submenu choices routed with the
// id of the menu that was opened.
#include <gtest/gtest.h>

#include "gui/editor_fixture.h"

using namespace editortest;

namespace {

class ViewGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
    head = editor.GetHead();
    HeadlessDriver::AdvanceTime(50);
  }
  void TearDown() override { editor.close(); }
  CProbeWidget* Add(int32_t parameterClass, int32_t index, int32_t subindex) {
    auto* probe = new CProbeWidget();
    EXPECT_TRUE(probe->Bind(parameterClass, index, subindex));
    head->AppendObject(probe);
    return probe;
  }

  CHostWindow host;
  CFakeInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
  GUIHead* head = nullptr;
};

TEST_F(ViewGlue, RebindByKeyMovesOnlyTheWidgetsOfThatKeyAndStopsWithoutADescriptor) {
  CProbeWidget* source = Add(kParamClassPart, 65, 1000);
  CProbeWidget* amount = Add(kParamClassPart, 36, 1010);
  head->RebindByKey(1000, kParamClassPart, 70);
  EXPECT_EQ(source->Descriptor.Index, 70);
  EXPECT_EQ(source->Descriptor.Subindex, 1000);
  EXPECT_EQ(amount->Descriptor.Index, 36);
  // The dirty index follows the new binding.
  source->ClearDirty();
  head->OnParameterChanged(0, kParamClassPart, 70);
  EXPECT_TRUE(source->IsDirty());
  // No descriptor (class 0, 200, 1000): nothing changes.
  head->RebindByKey(1000, kParamClassPart, 200);
  EXPECT_EQ(source->Descriptor.Index, 70);
}

TEST_F(ViewGlue, ValueListsStepThroughTheMenuTreeAndOtherValuesStay) {
  CIParameter wave;
  wave.ValueList = 100;
  struct Case {
    float value;
    uint32_t key;
    float expected;
  };
  const Case cases[] = {
      {4, kVkDown, 5},  // "Sine" to "Formant 1", the first item of the submenu
      {5, kVkUp, 4},    {0, kVkUp, 0},   {65, kVkDown, 65}, {7, kVkHome, 0},
      {7, kVkEnd, 65},  {7, kVkNext, 8}, {7, 'A', 7},
  };
  for (const Case& c : cases) EXPECT_EQ(head->StepListValue(wave, c.value, c.key), c.expected) << c.value;
  CIParameter plain;
  EXPECT_EQ(head->StepListValue(plain, 0.25f, kVkDown), 0.25f);
}

TEST_F(ViewGlue, GesturesReachTheHostOnlyForPartParameters) {
  const CIParameter part = *FindParameter(kParamClassPart, 16, 0);
  head->BeginGesture(part);
  head->EndGesture(part);
  ASSERT_EQ(instrument.Gestures.size(), 2u);
  EXPECT_EQ(instrument.Gestures[1], -instrument.Gestures[0] - 1);
  CIParameter mixer = part;
  mixer.Class = kParamClassMix;
  head->BeginGesture(mixer);
  head->EndGesture(mixer);
  EXPECT_EQ(instrument.Gestures.size(), 2u);
  head->BeginEditById(301);
  head->EndEditById(301);
  EXPECT_EQ(instrument.Gestures.size(), 4u);
}

TEST_F(ViewGlue, AChoiceInTheBankMenusSubmenuReachesTheEditorWithTheRootMenu) {
  ASSERT_TRUE(head->OpenMenu(280, 700, 40, nullptr));
  // "Load bank...", "Save bank...", "New bank..." > 510: into it, down to "fmKIVO".
  CUIMenu& menu = head->GetMenu();
  menu.OnKey(kVkDown, 0, 0);
  menu.OnKey(kVkDown, 0, 0);
  menu.OnKey(kVkRight, 0, 0);
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  for (int k = 0; k < 3; ++k) menu.OnKey(kVkDown, 0, 0);
  head->DispatchMenuResult(menu.OnKey(kVkReturn, 0, 0));
  ASSERT_EQ(instrument.Sys.size(), 1u);
  EXPECT_EQ(instrument.Sys[0].first, 133);
  EXPECT_EQ(instrument.Sys[0].second, 3.0f);
  // Nothing chosen: nothing sent.
  ASSERT_TRUE(head->OpenMenu(280, 700, 40, nullptr));
  head->DispatchMenuResult(menu.OnKey(kVkEscape, 0, 0));
  EXPECT_EQ(instrument.Sys.size(), 1u);
}

TEST_F(ViewGlue, CheckedItemsShowTheirMarkInTheTextColour) {
  // Menu 312: "none" is checked, the axes below it are not.
  ASSERT_TRUE(head->OpenMenu(312, 300, 200, nullptr));
  CUIMenu& menu = head->GetMenu();
  CGLBitmap& back = editor.GetSurface().GetBackBuffer();
  auto ink = [&](int32_t position, bool lightOnDark) {
    const Rect r = menu.GetItemRect(position);
    int32_t n = 0;
    for (int32_t y = r.top + 2; y < r.top + 12; ++y)
      for (int32_t x = r.left; x < r.left + 10; ++x) {
        const uint8_t* p = back.PixelAddress(x, y);
        n += lightOnDark ? p[1] > 200 : p[1] < 120;
      }
    return n;
  };
  EXPECT_GT(ink(1, true), 3);    // white on the highlight
  EXPECT_EQ(ink(3, false), 0);   // "8D 1-X" has no mark
  menu.OnKey(kVkDown, 0, 0);     // the highlight moves away: the mark turns black
  EXPECT_GT(ink(1, false), 3);
  menu.Close();
}

}  // namespace
