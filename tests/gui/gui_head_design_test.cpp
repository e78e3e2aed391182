// Design mode on a whole instrument's editor: the design menu's insert,
// delete (every reference cleared, image slots freed when unused), paste
// (a pad pasted makes its own surface), moving and band-selecting with the
// mouse, and the property editor's OK and Cancel; then random operations
// mixed with keys, tooltips and audio-side notifications.
#include <random>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/widgets/pad_keyboard_fixture.h"

namespace padtest {
namespace {

class DesignModeTest : public PadKeyboardTest {
 protected:
  // Design-menu command at a menu point, as a choice in menu 1 arrives.
  void Design(int32_t command, int32_t x = 101, int32_t y = 57, GUIObject* target = nullptr) {
    Head->OnContextMenu(x, y);
    if (Head->IsMenuOpen()) Head->GetMenu().Close();
    if (target != nullptr) Head->OpenMenu(0, x, y, target);
    Head->DispatchMenuCommand(1, command);
  }
  GUIObject* Find(const char* chunk, int32_t x, int32_t y) {
    for (GUIObject* o : Head->GetObjects())
      if (o->IsChunk(chunk) && o->X == x && o->Y == y) return o;
    return nullptr;
  }
  size_t Count() { return Head->GetObjects().size(); }
};

TEST_F(DesignModeTest, ChunkIdsOfTheMenuNumbers) {
  const struct {
    int32_t number;
    const char* chunk;
  } cases[] = {{1, "KNOB"}, {33, "KEYB"}, {53, "UI8D"}, {57, "ABOX"}, {18, "DLOG"}, {2, "----"}, {0, "----"},
               {-5, "----"}, {58, "----"}};
  for (const auto& c : cases) EXPECT_STREQ(ChunkIdOfMenuNumber(c.number), c.chunk) << c.number;
}

TEST_F(DesignModeTest, Command49TogglesDesignMode) {
  EXPECT_FALSE(Head->IsDesignMode());
  Design(49);
  EXPECT_TRUE(Head->IsDesignMode());
  Design(49);
  EXPECT_FALSE(Head->IsDesignMode());
}

TEST_F(DesignModeTest, InsertPutsADefaultKnobAtTheEvenMenuPointOnEveryPage) {
  Design(49);
  const size_t before = Count();
  Design(1, 101, 57);
  ASSERT_EQ(Count(), before + 1);
  GUIObject* knob = Find("KNOB", 100, 56);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->Layer, 2);
  EXPECT_EQ(knob->DialogId, 0);
  EXPECT_EQ(knob->PageMask, kAllPages);
  // The default descriptor targets nothing, so the new knob writes no value.
  EXPECT_EQ(knob->Descriptor.Class, -1);
  EXPECT_EQ(knob->Descriptor.Target, -1);
  // A number without a widget kind inserts nothing.
  Design(2);
  EXPECT_EQ(Count(), before + 1);
  // The list stays sorted by layer.
  for (size_t i = 1; i < Head->GetObjects().size(); ++i)
    EXPECT_LE(Head->GetObjects()[i - 1]->Layer, Head->GetObjects()[i]->Layer);
}

TEST_F(DesignModeTest, InsertWhileADialogIsOpenJoinsItOnLayer11) {
  Head->CreateObject("DLOG", -1, -1, 0, 10, 1, 0, 0, 400, 200);
  Design(49);
  Design(50, 300, 200);
  ASSERT_EQ(Head->GetDialog(), 1);
  Design(5, 121, 77);
  GUIObject* text = Find("TEXT", 120, 76);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->DialogId, 1);
  EXPECT_EQ(text->Layer, 11);
}

TEST_F(DesignModeTest, ADragMovesTheSelectionAndStopsAtTheWindowEdge) {
  Design(49);
  Design(1, 100, 56);
  GUIObject* knob = Find("KNOB", 100, 56);
  ASSERT_NE(knob, nullptr);
  Press(110, 60);
  EXPECT_TRUE(knob->HasFocus());
  DragTo(310, 160);
  Release(310, 160);
  EXPECT_EQ(knob->X, 300);
  EXPECT_EQ(knob->Y, 156);
  Press(310, 160);
  DragTo(2000, 160);
  Release(2000, 160);
  EXPECT_EQ(knob->X + knob->Width, 960) << "stops at the right edge";
}

TEST_F(DesignModeTest, ABandSelectsPartlyCoveredWidgetsButNoDialogPanel) {
  ShowPage(12);  // panels only below the header
  Design(49);
  Design(1, 400, 300);
  GUIObject* knob = Find("KNOB", 400, 300);
  ASSERT_NE(knob, nullptr);
  // From empty background over the knob's top left corner only.
  Press(390, 290);
  DragTo(405, 305);
  Release(405, 305);
  EXPECT_TRUE(knob->HasFocus());
  for (GUIObject* o : Head->GetObjects())
    if (o->IsDialog() || o->Layer <= 0) {
      EXPECT_FALSE(o->HasFocus()) << o->ChunkId;
    }
  // A band that misses it clears the selection.
  Press(390, 290);
  Release(392, 292);
  EXPECT_FALSE(knob->HasFocus());
}

TEST_F(DesignModeTest, PropertyEditorOkMovesTheWidgetCancelDoesNot) {
  Head->CreateObject("DLOG", -1, -1, 0, 10, 1, 0, 0, 400, 200);
  Design(49);
  Design(1, 100, 56);
  GUIObject* knob = Find("KNOB", 100, 56);
  ASSERT_NE(knob, nullptr);
  const CIParameter* x = FindParameter(kParamClassDlg, 1, 1);
  const CIParameter* ok = FindParameter(kParamClassDlg, 0, 1);
  const CIParameter* cancel = FindParameter(kParamClassDlg, 0, 2);
  ASSERT_TRUE(x && ok && cancel);
  for (const CIParameter* button : {cancel, ok}) {
    Design(50, 110, 60, knob);
    ASSERT_EQ(Head->GetDialog(), 1);
    uint32_t word = 0;
    EXPECT_TRUE(Head->GetValue(*x, &word));
    EXPECT_EQ(word, static_cast<uint32_t>(knob->X));
    EXPECT_TRUE(Head->SetValueFromText(*x, "300"));
    const uint8_t on = 1;
    Head->SetValue(*button, &on, 1);
    EXPECT_EQ(Head->GetDialog(), 0);
    EXPECT_EQ(knob->X, button == ok ? 300 : 100);
  }
}

TEST_F(DesignModeTest, DeletingClearsEveryReferenceAndClosesItsPropertyEditor) {
  Head->CreateObject("DLOG", -1, -1, 0, 10, 1, 0, 0, 400, 200);
  Design(49);
  Design(1, 100, 56);
  GUIObject* knob = Find("KNOB", 100, 56);
  ASSERT_NE(knob, nullptr);
  Head->OpenMenu(0, 100, 56, knob);
  Head->DispatchMenuCommand(2, 55);  // copy
  ASSERT_EQ(Head->GetCopied(), knob);
  Design(50, 110, 60, knob);
  ASSERT_EQ(Head->GetDialog(), 1);
  Design(51, 110, 60, knob);
  EXPECT_EQ(Find("KNOB", 100, 56), nullptr);
  EXPECT_EQ(Head->GetDialog(), 0);
  EXPECT_EQ(Head->GetCopied(), nullptr);
  EXPECT_EQ(Head->GetMenuTarget(), nullptr);
  EXPECT_EQ(Head->GetActive(), nullptr);
  // Paste without a copy does nothing; keys go nowhere stale.
  const size_t n = Count();
  Design(56);
  EXPECT_EQ(Count(), n);
  Head->OnKey(kVkUp, 0, 0);
}

TEST_F(DesignModeTest, ASharedImageSlotIsFreedWithItsLastUser) {
  CGLBitmapCache cache;
  CGLBitmap* slot = cache.ClaimSlot(300, "shared");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(slot->Create(4, 4, 24));
  // Image 7 of the issue is a page background in the generated layout;
  // 300 is free.
  Design(49);
  Design(52, 100, 56);
  Design(52, 200, 56);
  GUIObject* a = Find("PICT", 100, 56);
  GUIObject* b = Find("PICT", 200, 56);
  ASSERT_TRUE(a && b);
  a->Images[0] = b->Images[0] = 300;
  Design(51, 100, 56, a);
  EXPECT_NE(cache.GetUserImage(300), nullptr) << "the other widget still shows it";
  Design(51, 200, 56, b);
  EXPECT_EQ(cache.GetUserImage(300), nullptr);
}

TEST_F(DesignModeTest, APastedPadMakesItsOwnSurfaceAndShowsOnTheCurrentPageOnly) {
  ShowPage(3);
  Design(49);
  Head->OpenMenu(0, 0, 0, Pads[0]);
  Head->DispatchMenuCommand(2, 55);
  Design(56, 41, 81);
  GUIObject* pasted = Find("UI8D", 40, 80);
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted, Pads[0]);
  EXPECT_EQ(pasted->X, 40);
  EXPECT_EQ(pasted->Y, 80);
  EXPECT_EQ(pasted->PageMask, 1 << 3);
  EXPECT_EQ(pasted->DialogId, 0);
  EXPECT_EQ(static_cast<CUI8D*>(pasted)->GetQuadrant(), 1);
  pasted->Redraw();
  // Deleting it frees only its own surface (no double free at close).
  Design(51, 41, 81, pasted);
}

TEST_F(DesignModeTest, RandomOperationsWithKeysTooltipsAndNotifications) {
  Head->CreateObject("DLOG", -1, -1, 0, 10, 1, 0, 0, 400, 200);
  std::mt19937 rng(25);
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  Design(49);
  const CIParameter* x = FindParameter(kParamClassDlg, 1, 1);
  const CIParameter* ok = FindParameter(kParamClassDlg, 0, 1);
  for (int step = 0; step < 1000; ++step) {
    const auto& objects = Head->GetObjects();
    GUIObject* some = objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))];
    const int32_t px = pick(960), py = pick(650);
    switch (pick(10)) {
      case 0: Design(1 + pick(57), px, py); break;
      case 1:
        if (!some->IsChunk("BKGD")) Design(51, px, py, some);
        break;
      case 2:
        Head->OpenMenu(0, px, py, some);
        Head->DispatchMenuCommand(2, 55);
        break;
      case 3: Design(56, px, py); break;
      case 4:
        Press(px, py, pick(2) ? kMouseShift : 0);
        DragTo(pick(960), pick(650));
        Release(pick(960), pick(650));
        break;
      case 5: {
        Design(50, px, py, some);
        const uint8_t on = 1;
        Head->SetValueFromText(*x, "120");
        Head->SetValue(*ok, &on, 1);
        break;
      }
      case 6: Head->OnKey(kVkUp, 0, 0); break;
      case 7:
        HeadlessDriver::MouseMove(Window, px, py, 0);
        Head->TooltipStep();
        Head->TooltipStep();
        break;
      case 8: Head->OnParameterChanged(0, 0, pick(400)); break;
      default: HeadlessDriver::AdvanceTime(10); break;
    }
  }
  Design(49);
  EXPECT_FALSE(Head->IsDesignMode());
}

}  // namespace
}  // namespace padtest
