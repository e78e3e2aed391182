// The pop-up menu on an offscreen surface: sizes, placement at the edges,
// submenus that open to the left near the right edge, the pixels put back,
// mouse and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gui/draw/gl_font.h"
#include "gui/draw/unified_dc.h"
#include "gui/ui_menu.h"

namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(surface.CreateSurface(960, 650, 24));
    // A pattern, so that a pixel put back wrongly shows.
    CGLBitmap& back = surface.GetBackBuffer();
    for (int32_t y = 0; y < 650; ++y)
      for (int32_t x = 0; x < 960; ++x) {
        uint8_t* p = back.PixelAddress(x, y);
        p[0] = static_cast<uint8_t>(x * 7 + y);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = static_cast<uint8_t>(x ^ y);
      }
  }
  std::vector<uint8_t> Pixels() {
    CGLBitmap& back = surface.GetBackBuffer();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < 650; ++y) {
      const uint8_t* row = back.PixelAddress(0, y);
      out.insert(out.end(), row, row + 960 * 3);
    }
    return out;
  }
  // The centre of an item of a menu, in window coordinates.
  static std::pair<int32_t, int32_t> Centre(const CUIMenu& menu, int32_t position) {
    const Rect r = menu.GetItemRect(position);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  int32_t CommandOf(CUIMenu& menu, int32_t record) { return menu.GetResource().GetCommand(record); }

  CUnifiedDC surface;
  std::unique_ptr<CMenuTable> table = std::make_unique<CMenuTable>();
  CUIMenu menu{*table};
  const Rect root{0, 0, 0, 0};
};

TEST_F(MenuTest, OpenSizesTheMenuFromItsTextsAndRecords) {
  CGLFont font;
  font.SelectFont(0);
  font.SetSpacing(2);
  const int32_t line = font.GetLineHeight();
  ASSERT_GT(line, 0);
  CUIMenuResource& r = menu.GetResource();
  // Menu 2: "Modulation", separator, "MIDI learn", "MIDI forget".
  ASSERT_TRUE(r.Open(2));
  const int32_t widest = std::max({font.TextWidth("Modulation"), font.TextWidth("MIDI learn"),
                                   font.TextWidth("MIDI forget")}) / 4;
  EXPECT_EQ(r.GetWidth(), std::max(20, widest) + 32);
  EXPECT_EQ(r.GetHeight(), 6 + 3 * (line + 6) + 6);
  // A short menu keeps the minimum text width of 20 pixels.
  ASSERT_TRUE(r.Open(160));  // "1 / 1", "1 / 2", "1 / 4"
  EXPECT_EQ(r.GetWidth(), std::max(20, font.TextWidth("1 / 1") / 4) + 32);
  EXPECT_FALSE(r.Open(9999));
  EXPECT_FALSE(menu.Open(&surface, 10, 10, 9999, root, 0));
  EXPECT_FALSE(menu.IsOpen());
}

TEST_F(MenuTest, AMenuAtTheBottomRightCornerIsMovedOntoTheWindow) {
  ASSERT_TRUE(menu.Open(&surface, 950, 640, 2, root, 0));
  EXPECT_EQ(menu.GetFrame().right, 960);
  EXPECT_EQ(menu.GetFrame().bottom, 650);
  const CUIMenuResource& r = menu.GetResource();
  EXPECT_EQ(menu.GetFrame().right - menu.GetFrame().left, r.GetWidth() + 4);
  EXPECT_EQ(menu.GetItemArea().right, 956);
  // Away from the edges the corner stays where it was asked for.
  ASSERT_TRUE(menu.Open(&surface, 100, 120, 2, root, 0));
  EXPECT_EQ(menu.GetFrame().left, 100);
  EXPECT_EQ(menu.GetFrame().top, 120);
}

TEST_F(MenuTest, SubmenusOpenRightOfTheirEntryOrToTheLeftNearTheRightEdge) {
  // Menu 3's first entry "Colors (normal)" opens menu 500 at once.
  ASSERT_TRUE(menu.Open(&surface, 100, 100, 3, root, 0));
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  const CUIMenu& right = *menu.GetSubmenu();
  EXPECT_EQ(right.GetMenuId(), 500);
  EXPECT_EQ(right.GetFrame().left, menu.GetItemArea().right - 2 + 5);
  EXPECT_EQ(right.GetFrame().top, menu.GetItemRect(1).top);

  ASSERT_TRUE(menu.Open(&surface, 900, 100, 3, root, 0));
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  const CUIMenu& left = *menu.GetSubmenu();
  EXPECT_LT(left.GetFrame().right, menu.GetItemArea().left + 5);
  EXPECT_GE(left.GetFrame().left, 0);
  // x = 4 + the entry's left - frame width - 5.
  EXPECT_EQ(left.GetFrame().left,
            4 + menu.GetItemRect(1).left - (left.GetFrame().right - left.GetFrame().left) - 5);
}

TEST_F(MenuTest, EscapeAfterAWalkThroughSubmenusLeavesTheBackBufferAsItWas) {
  const std::vector<uint8_t> before = Pixels();
  ASSERT_TRUE(menu.Open(&surface, 600, 300, 120, root, 0));
  EXPECT_NE(Pixels(), before);
  // Down to "Oscillator 1", into its submenu, back, down to "EG" and two
  // levels deep, with the mouse over the items on the way.
  menu.OnKey(kVkDown, 0, 0);
  menu.OnKey(kVkRight, 0, 0);
  menu.OnKey(kVkLeft, 0, 0);
  for (int32_t position = 3; position <= 15; ++position) {
    const auto [x, y] = Centre(menu, position);
    menu.OnMouseMove(0, x, y);
  }
  const int32_t eg = 15;  // "Pitch", sep, 3 osc, "Spectrum Osc", sep, 5, sep, "Amplifier", "EG"
  EXPECT_EQ(menu.GetHighlight(), eg);
  ASSERT_EQ(menu.GetResource().GetRecord(menu.GetItemRecord(eg))->SubmenuId, 1219);
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  menu.OnKey(kVkDown, 0, 0);
  menu.OnKey(kVkDown, 0, 0);
  menu.OnKey(kVkRight, 0, 0);
  ASSERT_NE(menu.GetSubmenu()->GetSubmenu(), nullptr);
  EXPECT_EQ(menu.OnKey(kVkEscape, 0, 0), -1);
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(Pixels(), before);
}

TEST_F(MenuTest, UpAndDownSkipSeparatorsAndStopAtTheEnds) {
  // Menu 110: "OFF", separator, "Keytrack", ...
  ASSERT_TRUE(menu.Open(&surface, 10, 10, 110, root, 0));
  EXPECT_EQ(menu.GetHighlight(), 1);
  menu.OnKey(kVkUp, 0, 0);
  EXPECT_EQ(menu.GetHighlight(), 1);
  menu.OnKey(kVkDown, 0, 0);
  EXPECT_EQ(menu.GetHighlight(), 3);
  menu.OnKey(kVkUp, 0, 0);
  EXPECT_EQ(menu.GetHighlight(), 1);
  for (int k = 0; k < 40; ++k) menu.OnKey(kVkDown, 0, 0);
  const int32_t last = menu.GetHighlight();
  EXPECT_EQ(menu.GetResource().GetRecord(menu.GetItemRecord(last))->SubmenuId, 1204);  // "MEnv*Velocity"
  const int32_t record = menu.OnKey(kVkReturn, 0, 0);
  // Enter on a submenu entry opens it and chooses nothing.
  EXPECT_EQ(record, -1);
  ASSERT_TRUE(menu.IsOpen());
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  EXPECT_EQ(menu.GetSubmenu()->GetMenuId(), 1204);
  // Enter on an item of the submenu chooses it and closes everything.
  menu.OnKey(kVkDown, 0, 0);
  const int32_t chosen = menu.OnKey(kVkReturn, 0, 0);
  EXPECT_EQ(CommandOf(menu, chosen), 32);  // "MEG 2V"
  EXPECT_FALSE(menu.IsOpen());
}

TEST_F(MenuTest, LeftClosesOnlyTheDeepestSubmenu) {
  ASSERT_TRUE(menu.Open(&surface, 10, 10, 120, root, 0));
  // To "EG" (position 15), into 1219, to "EG 1" (position 3), into 1220.
  for (int k = 0; k < 11; ++k) menu.OnKey(kVkDown, 0, 0);
  ASSERT_EQ(menu.GetHighlight(), 15);
  menu.OnKey(kVkRight, 0, 0);
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  menu.OnKey(kVkDown, 0, 0);
  ASSERT_EQ(menu.GetSubmenu()->GetHighlight(), 3);
  menu.OnKey(kVkRight, 0, 0);
  ASSERT_NE(menu.GetSubmenu()->GetSubmenu(), nullptr);
  EXPECT_EQ(menu.GetSubmenu()->GetSubmenu()->GetMenuId(), 1220);
  EXPECT_EQ(menu.OnKey(kVkLeft, 0, 0), -1);
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  EXPECT_EQ(menu.GetSubmenu()->GetSubmenu(), nullptr);
  EXPECT_EQ(menu.GetSubmenu()->GetMenuId(), 1219);
  menu.OnKey(kVkLeft, 0, 0);
  EXPECT_EQ(menu.GetSubmenu(), nullptr);
  EXPECT_TRUE(menu.IsOpen());
  // Left on the root alone changes nothing.
  menu.OnKey(kVkLeft, 0, 0);
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_EQ(menu.GetHighlight(), 15);
}

TEST_F(MenuTest, TheMouseHighlightsOpensSubmenusAndChoosesOnlyPlainItems) {
  ASSERT_TRUE(menu.Open(&surface, 200, 100, 100, root, 0));  // oscillator waves
  // Over "Formant" (position 6): its submenu opens.
  auto [fx, fy] = Centre(menu, 6);
  EXPECT_TRUE(menu.OnMouseMove(0, fx, fy));
  EXPECT_EQ(menu.GetHighlight(), 6);
  ASSERT_NE(menu.GetSubmenu(), nullptr);
  EXPECT_EQ(menu.GetSubmenu()->GetMenuId(), 1000);
  // A release over the submenu entry or a separator chooses nothing.
  EXPECT_EQ(menu.OnClick(0, fx, fy), -1);
  const Rect separator = menu.GetItemRect(12);
  EXPECT_EQ(menu.OnClick(0, separator.left + 20, separator.top + 3), -1);
  EXPECT_TRUE(menu.IsOpen());
  // A press inside the chain keeps it; the item under the pointer in the
  // submenu is chosen on release.
  const CUIMenu& sub = *menu.GetSubmenu();
  const auto [sx, sy] = Centre(sub, 3);
  menu.OnClickOutside(0, sx, sy);
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_TRUE(menu.OnMouseMove(0, sx, sy));
  EXPECT_EQ(menu.GetSubmenu()->GetHighlight(), 3);
  const int32_t record = menu.OnClick(0, sx, sy);
  EXPECT_EQ(CommandOf(menu, record), 7);  // "Formant 3"
  EXPECT_FALSE(menu.IsOpen());
  // Off every item: no highlight change, and a press outside closes.
  ASSERT_TRUE(menu.Open(&surface, 200, 100, 100, root, 0));
  EXPECT_FALSE(menu.OnMouseMove(0, 150, 90));
  EXPECT_EQ(menu.GetHighlight(), 1);
  menu.OnClickOutside(0, 150, 90);
  EXPECT_FALSE(menu.IsOpen());
}

TEST_F(MenuTest, ReopeningClosesTheMenuBeforeAndPutsItsPixelsBack) {
  const std::vector<uint8_t> before = Pixels();
  ASSERT_TRUE(menu.Open(&surface, 50, 50, 3, root, 0));
  ASSERT_TRUE(menu.Open(&surface, 400, 300, 110, root, 0));
  menu.Close();
  EXPECT_EQ(Pixels(), before);
}

TEST_F(MenuTest, NothingBehindShowsThroughAMenu) {
  // The same menu over the patterned page and over a black one: every pixel
  // of its items is the same, the page does not show through its texts.
  ASSERT_TRUE(menu.Open(&surface, 100, 100, 280, root, 0));
  const Rect area = menu.GetItemArea();
  std::vector<uint8_t> over;
  CGLBitmap& back = surface.GetBackBuffer();
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) over.insert(over.end(), back.PixelAddress(x, y), back.PixelAddress(x, y) + 3);
  menu.Close();
  for (int32_t y = 0; y < 650; ++y) std::memset(back.PixelAddress(0, y), 0, 960 * 3);
  ASSERT_TRUE(menu.Open(&surface, 100, 100, 280, root, 0));
  std::vector<uint8_t> black;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) black.insert(black.end(), back.PixelAddress(x, y), back.PixelAddress(x, y) + 3);
  EXPECT_EQ(over, black);
  menu.Close();
}

}  // namespace
