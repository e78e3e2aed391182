// The about panel over page 2: dialog 500, the shadow that does not darken
// with repeated draws, the click that closes it, the render.
#include "gui/widgets/pad_keyboard_fixture.h"

namespace padtest {
namespace {

using AboutPanelTest = PadKeyboardTest;

TEST_F(AboutPanelTest, ToggleShowsThePanelAsDialog500) {
  const CRgbImage before = Frame();
  Head->ToggleAboutBox();
  EXPECT_EQ(Head->GetDialog(), kAboutDialog);
  EXPECT_TRUE(About->IsSaved());
  const CRgbImage shown = Frame();
  EXPECT_NE(shown.Pixels, before.Pixels);
  EXPECT_TRUE(pixels::MatchesGolden(shown, "about_page2"));
  // Toggling again closes it and repaints the page as it was.
  Head->ToggleAboutBox();
  EXPECT_EQ(Head->GetDialog(), 0);
  EXPECT_FALSE(About->IsSaved());
  EXPECT_EQ(Frame().Pixels, before.Pixels);
}

TEST_F(AboutPanelTest, TwoDrawsLeaveIdenticalPixels) {
  Head->ToggleAboutBox();
  const Rect r = About->GetRect();
  const int32_t shadowX = r.right + 2, shadowY = (r.top + r.bottom) / 2;
  const int32_t once = Pixel(shadowX, shadowY), inside = Pixel(r.left + 50, r.top + 100);
  About->Redraw();
  About->Redraw();
  EXPECT_EQ(Pixel(shadowX, shadowY), once) << "the shadow does not darken";
  EXPECT_EQ(Pixel(r.left + 50, r.top + 100), inside);
}

TEST_F(AboutPanelTest, ThePageDoesNotShowThroughThePanel) {
  // Over page 2 and over the mixer the panel's own pixels are the same.
  Head->ToggleAboutBox();
  const Rect r = About->GetRect();
  std::vector<uint8_t> first;
  const CRgbImage a = Frame();
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) first.insert(first.end(), a.At(x, y), a.At(x, y) + 3);
  Head->ToggleAboutBox();
  Head->SetPage(0);
  Head->ToggleAboutBox();
  std::vector<uint8_t> second;
  const CRgbImage b = Frame();
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) second.insert(second.end(), b.At(x, y), b.At(x, y) + 3);
  EXPECT_EQ(first, second);
  Head->ToggleAboutBox();
}

TEST_F(AboutPanelTest, AClickClosesItAndRepaintsEverything) {
  const CRgbImage before = Frame();
  Head->ToggleAboutBox();
  const Rect r = About->GetRect();
  int paints = 0;
  Head->PaintHookContext = &paints;
  Head->PaintHook = [](void* context) { ++*static_cast<int*>(context); };
  Press(r.left + 40, r.top + 40);
  Release(r.left + 40, r.top + 40);
  Head->PaintHook = nullptr;
  EXPECT_EQ(Head->GetDialog(), -1);
  EXPECT_FALSE(About->IsSaved());
  EXPECT_GE(paints, 1);
  EXPECT_EQ(Frame().Pixels, before.Pixels);
}

TEST_F(AboutPanelTest, BuildTextIsTheOneGiven) {
  EXPECT_STREQ(kAboutBuildDate, "Feb 13 2006");
  EXPECT_EQ(About->DialogId, kAboutDialog);
  EXPECT_EQ(About->Images[0] != 0, true);
}

}  // namespace
}  // namespace padtest
