#include "params/menus/menu_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each test walks a table of its own, as an instance does.
class MenuResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Table = std::make_unique<CMenuTable>();
    Resource = std::make_unique<CUIMenuResource>(*Table);
  }

  const MenuItemRecord& At(int32_t menu, int32_t position) {
    const int32_t i = Resource->FindRecord(menu, position);
    EXPECT_GE(i, 1) << menu << "/" << position;
    return (*Table)[i < 1 ? 0 : i];
  }

  std::unique_ptr<CMenuTable> Table;
  std::unique_ptr<CUIMenuResource> Resource;
};

}  // namespace

TEST_F(MenuResourceTest, ShortTextOfAValue) {
  const struct {
    int32_t Menu;
    int32_t Value;
    const char* Text;
  } cases[] = {
      {110, 0, ""},            // "OFF" has an empty short text
      {110, 1, "Key"},         // differs from the item text
      {110, 2, "Pitch"},       // same as the item text
      {110, 16, "lfo1*EG2"},   // found in a submenu
      {110, 34, "MEG 4V"},     // in the last submenu
      {120, 89, "TMorph"},     // submenu listed out of id order
      {120, 73, "EG4 R"},      // two levels down
      {1221, 27, "EG1time"},   // stored text kept as it is
      {270, 1, "Osc 1"},       // the menu's own item comes before the submenu's value 1
      {307, 0, "0"},           // own item before the "+0" of a transpose submenu
      {307, -36, "-12"},       // last submenu
      {100, 66, ""},           // no such value
      {9999, 0, ""},           // no such menu
      {0, 0, ""},              // unused records never match
  };
  for (const auto& c : cases)
    EXPECT_STREQ(Resource->GetShortText(c.Menu, c.Value), c.Text) << c.Menu << "/" << c.Value;
}

TEST_F(MenuResourceTest, MaxValueIsTheHighestItemOfTheTree) {
  const struct {
    int32_t Menu;
    int32_t Max;
  } cases[] = {
      {272, 32}, {100, 65}, {110, 36}, {120, 89}, {273, 107}, {317, 127}, {230, 15},  {140, 7},
      {305, 25}, {10040, 127}, {10050, 127}, {10060, 127}, {10000, 0}, {10020, 31}, {3, 16}, {10090, 16},
      {1083, 0}, {1084, -12},  // highest of negative values
      {280, 46},               // command menus too
      {9999, 0}, {0, 0},       // no items
  };
  for (const auto& c : cases) EXPECT_EQ(Resource->GetMaxValue(c.Menu), c.Max) << c.Menu;
}

TEST_F(MenuResourceTest, StepValueWalksTheTreeInOrder) {
  const struct {
    int32_t Menu;
    int32_t Value;
    int32_t Key;
    int32_t Result;
  } cases[] = {
      {100, 65, kVirtualKeyHome, 0},   // first of the whole tree
      {100, 0, kVirtualKeyEnd, 65},
      {100, 65, kVirtualKeyDown, 65},  // last value stays
      {100, 0, kVirtualKeyUp, 0},      // first value stays
      {100, 4, kVirtualKeyDown, 5},    // into the first submenu
      {100, 5, kVirtualKeyUp, 4},      // back out of it
      {100, 16, kVirtualKeyNext, 17},  // from one submenu into the next
      {100, 63, kVirtualKeyDown, 64},  // out of the last submenu, over the separator
      {100, 64, kVirtualKeyPrior, 63},
      {140, 7, kVirtualKeyDown, 4},    // menu order, not value order
      {140, 1, kVirtualKeyUp, 4},
      {307, 36, kVirtualKeyDown, 12},  // "+12" of 1080, then 1081
      {307, 24, kVirtualKeyHome, 24},
      {307, 0, kVirtualKeyEnd, -36},
      {100, 99, kVirtualKeyDown, 99},  // value not in the list stays
      {100, 99, kVirtualKeyUp, 99},
      {100, 3, 37, 3},                 // other keys change nothing
      {100, 3, 13, 3},
      {9999, 5, kVirtualKeyHome, 5},   // no such menu
      {9999, 5, kVirtualKeyEnd, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Resource->StepValue(c.Menu, c.Value, c.Key), c.Result) << c.Menu << "/" << c.Value << "/" << c.Key;
}

TEST_F(MenuResourceTest, StepValueUsesTheFirstItemOfARepeatedValue) {
  // Menu 10000 lists 33 items that all carry 0: 0 has no item after the first.
  EXPECT_EQ(Resource->StepValue(10000, 0, kVirtualKeyDown), 0);
  // Value 1 appears in menu 270 and in its submenu 1230; the first is "Oscillator 1".
  EXPECT_EQ(Resource->StepValue(270, 1, kVirtualKeyDown), 2);
}

TEST_F(MenuResourceTest, CommandOfARecord) {
  EXPECT_EQ(Resource->GetCommand(0), -1);
  EXPECT_EQ(Resource->GetCommand(-5), -1);
  EXPECT_EQ(Resource->GetCommand(kMenuTableSize), -1);
  // "+12" in menu 1080 gives 36, one more than "+11".
  EXPECT_EQ(Resource->GetCommand(Resource->FindRecord(1080, 13)), 36);
  EXPECT_EQ(Resource->GetCommand(Resource->FindRecord(1080, 12)), 35);
  EXPECT_EQ(Resource->GetRecord(0), nullptr);
  EXPECT_EQ(Resource->GetRecord(kMenuTableSize), nullptr);
  EXPECT_EQ(Resource->FindRecord(1080, 14), -1);
  EXPECT_EQ(Resource->FindRecord(1080, 0), -1);
}

TEST_F(MenuResourceTest, SetItemTextCopiesTheText) {
  {
    auto supplier = std::make_unique<std::string>("007 Deep Bass");
    ASSERT_TRUE(Resource->SetItemText(10041, 7, 1, supplier->c_str()));
    // The supplier goes away, and its memory is reused.
    std::memset(supplier->data(), 'x', supplier->size());
  }
  const MenuItemRecord& r = At(10041, 7);
  EXPECT_STREQ(r.Text, "007 Deep Bass");
  EXPECT_STREQ(r.ShortText, "007 Deep Bass");
  EXPECT_EQ(r.Checked, 1);
  EXPECT_EQ(r.CommandValue, 6);
  EXPECT_STREQ(Resource->GetShortText(10040, 6), "007 Deep Bass");

  // Seen through any other walker of the same table, and in no other table.
  CUIMenuResource other(*Table);
  EXPECT_STREQ(other.GetShortText(10041, 6), "007 Deep Bass");
  auto elsewhere = std::make_unique<CMenuTable>();
  EXPECT_STREQ(CUIMenuResource(*elsewhere).GetShortText(10041, 6), "");
}

TEST_F(MenuResourceTest, SetItemTextEdgeCases) {
  const std::string longName(200, 'n');
  ASSERT_TRUE(Resource->SetItemText(10040, 1, 0, longName.c_str()));
  EXPECT_EQ(std::strlen(At(10040, 1).Text), static_cast<size_t>(kMenuTextSize - 1));
  EXPECT_EQ(At(10040, 1).Kind, kMenuKindSubmenu);  // an entry keeps its submenu
  EXPECT_EQ(At(10040, 1).SubmenuId, 10041);

  ASSERT_TRUE(Resource->SetItemText(10040, 2, 0, nullptr));
  EXPECT_STREQ(At(10040, 2).Text, "");

  // A record's own text given back to it.
  ASSERT_TRUE(Resource->SetItemText(312, 3, 0, At(312, 3).Text));
  EXPECT_STREQ(At(312, 3).Text, "8D 1-X");

  EXPECT_FALSE(Resource->SetItemText(10041, 17, 0, "x"));
  EXPECT_FALSE(Resource->SetItemText(9999, 1, 0, "x"));
}

TEST_F(MenuResourceTest, SetItemCheckMovesTheMark) {
  EXPECT_EQ(At(312, 1).Checked, 1);  // "none" starts checked
  ASSERT_TRUE(Resource->SetItemCheck(312, 5, 1, true));
  for (int32_t pos = 1; pos <= 10; ++pos) EXPECT_EQ(At(312, pos).Checked, pos == 5 ? 1 : 0) << pos;

  // Without clearing, other marks stay.
  ASSERT_TRUE(Resource->SetItemCheck(312, 6, 1, false));
  EXPECT_EQ(At(312, 5).Checked, 1);
  EXPECT_EQ(At(312, 6).Checked, 1);

  ASSERT_TRUE(Resource->SetItemCheck(312, 1, 1, true));
  for (int32_t pos = 1; pos <= 10; ++pos) EXPECT_EQ(At(312, pos).Checked, pos == 1 ? 1 : 0) << pos;

  // A missing record changes nothing, not even with clearing.
  EXPECT_FALSE(Resource->SetItemCheck(312, 11, 1, true));
  EXPECT_EQ(At(312, 1).Checked, 1);
}

TEST_F(MenuResourceTest, WalkOfASelectedMenu) {
  EXPECT_FALSE(Resource->SelectMenu(9999));
  ASSERT_TRUE(Resource->SelectMenu(3));
  EXPECT_EQ(Resource->GetSelectedMenu(), 3);
  const int32_t first = Resource->FirstRecord();
  EXPECT_EQ(first, Resource->GetSelectedFirstRecord());
  EXPECT_STREQ((*Table)[first].Text, "Colors (normal)");
  const int32_t second = Resource->NextRecord();
  EXPECT_STREQ((*Table)[second].Text, "Colors (invers)");
  const int32_t third = Resource->NextRecord();
  EXPECT_EQ((*Table)[third].Kind, kMenuKindSeparator);
  EXPECT_EQ(Resource->NextRecord(), -1);
  EXPECT_EQ(Resource->NextRecord(), -1);
  EXPECT_EQ(Resource->FirstRecord(), first);  // the walk restarts
}

TEST_F(MenuResourceTest, EveryRecordOfANewTableHoldsItsOwnIndex) {
  (*Table)[100].RecordIndex = -7;  // what an earlier table held never reaches a new one
  auto again = std::make_unique<CMenuTable>();
  for (int32_t i = 0; i < kMenuTableSize; ++i) ASSERT_EQ((*again)[i].RecordIndex, i);
}
