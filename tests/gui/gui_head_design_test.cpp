// Design mode on a whole instrument's editor: the design menu's insert,
// delete (every reference cleared, image slots freed when unused), paste
// (a pad pasted makes its own surface), moving and band-selecting with the
// mouse, and the property editor's OK and Cancel; then random operations
// mixed with keys, tooltips and audio-side notifications.
#include <cstring>
#include <random>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/layout_writer.h"
#include "gui/widgets/song_sequencer.h"
#include "gui/widgets/step_sequencer.h"
#include "params/menus/menu_table.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"
#include "gui/widgets/pad_keyboard_fixture.h"

namespace padtest {
namespace {

// Runs design mode on a complete editor through menu commands, mouse and keys, and checks the
// widget list, the stored values and the painted pixels. Design sets the menu point and the target
// before it dispatches a command, and Find then looks the result up by kind and exact position.
// Command 49 is a toggle, so a test has to know whether the mode is on before it sends it. Widgets
// are held as plain pointers into the head's list; once a widget is deleted, its pointer may only
// be compared, not followed. The last test mixes the same operations at random.
class DesignModeTest : public PadKeyboardTest {
 protected:
  // Design-menu command at a menu point, as a choice in menu 1 arrives.
  void Design(int32_t command, int32_t x = 101, int32_t y = 57, GUIObject* target = nullptr) {
    // The context menu call records the point that insert and paste use later. It may also open a
    // menu, which is closed here so that the command arrives as if its item had just been chosen.
    Head->OnContextMenu(x, y);
    if (Head->IsMenuOpen()) Head->GetMenu().Close();
    // A given target replaces whatever the context menu call found under the point. Without one,
    // the command works on the target that call left behind.
    if (target != nullptr) Head->OpenMenu(0, x, y, target);
    Head->DispatchMenuCommand(1, command);
  }
  // Compares exact coordinates, so callers pass the even position a widget ends up at, not the odd
  // point that was clicked: an insert at (101, 57) is found at (100, 56). With several matches the
  // first in list order is returned.
  GUIObject* Find(const char* chunk, int32_t x, int32_t y) {
    for (GUIObject* o : Head->GetObjects())
      if (o->IsChunk(chunk) && o->X == x && o->Y == y) return o;
    return nullptr;
  }
  size_t Count() { return Head->GetObjects().size(); }
  // Clicks the item of the open menu whose text is `text`, through the window.
  bool Choose(const char* text) {
    // A closed menu or an unknown text gives false, which callers assert on, so a renamed menu
    // item fails the test at the choice itself.
    if (!Head->IsMenuOpen()) return false;
    CUIMenu& menu = Head->GetMenu();
    for (int32_t position = 1; position < 64; ++position) {
      const int32_t record = menu.GetItemRecord(position);
      // Positions count from 1, and a negative record marks the end of the menu; 64 only bounds
      // the loop.
      if (record < 0) break;
      const MenuItemRecord* item = menu.GetResource().GetRecord(record);
      if (item == nullptr || std::strcmp(item->Text, text) != 0) continue;
      const Rect r = menu.GetItemRect(position);
      // The pointer moves onto the item before the button goes down, as it would with a real
      // mouse.
      HeadlessDriver::MouseMove(Window, r.left + 4, (r.top + r.bottom) / 2, 0);
      Press(r.left + 4, (r.top + r.bottom) / 2);
      Release(r.left + 4, (r.top + r.bottom) / 2);
      return true;
    }
    return false;
  }
  // Copies a widget (object menu command 55) and pastes it at (x, y) in
  // design mode, which is left again; the pasted widget.
  GUIObject* CopyAndPaste(GUIObject* o, int32_t x, int32_t y) {
    // The copy command takes its source from the menu target, so a menu is opened on the widget
    // first.
    Head->OpenMenu(0, 0, 0, o);
    Head->DispatchMenuCommand(2, 55);
    if (!Head->IsDesignMode()) Design(49);
    Design(56, x, y);
    GUIObject* pasted = Find(o->ChunkId, x, y);
    // Leaves design mode even if the caller had it switched on before the call. The paste point
    // must be even, since the widget was looked up at exactly (x, y).
    Design(49);
    return pasted;
  }
  // The first visible widget of a kind on the current page (main view).
  GUIObject* Visible(const char* chunk) {
    for (GUIObject* o : Head->GetObjects())
      if (o->IsChunk(chunk) && o->IsVisible() && o->DialogId == 0) return o;
    return nullptr;
  }
  // The property editor's widget bound to (class 4, index, subindex).
  GUIObject* Field(int32_t index, int32_t subindex) {
    // Both parts of the test matter: the dialog number keeps out page widgets, and the class keeps
    // out dialog widgets that are not bound to an editor value.
    for (GUIObject* o : Head->GetObjects())
      if (o->DialogId == 1 && o->Descriptor.Class == kParamClassDlg && o->Descriptor.Index == index &&
          o->Descriptor.Subindex == subindex)
        return o;
    return nullptr;
  }
  void Click(const GUIObject* o) {
    Press(o->X + o->Width / 2, o->Y + o->Height / 2);
    Release(o->X + o->Width / 2, o->Y + o->Height / 2);
  }
  void Type(const char* text) {
    SetFocus(Window);  // the keyboard's focus is in the editor
    // Each character is sent as a key code. That works for digits and capital letters, whose key
    // codes equal their characters; lower-case letters would arrive as other keys. The closing
    // Return stores the entry.
    for (const char* c = text; *c != 0; ++c) HeadlessDriver::KeyDown(static_cast<uint32_t>(*c));
    HeadlessDriver::KeyDown(kVkReturn);
  }
  // A point of the page background with no widget on it.
  GUIPoint BackgroundPoint() {
    // Scans in steps of 6 pixels and accepts a point only if the hit test returns the background
    // itself, so no widget covers it. (-1, -1) means none was found, which callers detect by
    // testing x.
    for (int32_t y = 44; y < 650; y += 6)
      for (int32_t x = 84; x < 960; x += 6)
        if (GUIObject* o = Head->HitTest(x, y); o != nullptr && o->IsChunk("BKGD")) return {x, y};
    return {-1, -1};
  }
};

// Numbers below, inside and above the range of widget kinds are tried. Those without a kind give
// the text "----" rather than a null pointer, so the result can be compared as a string.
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

// The odd point (101, 57) must be rounded down to (100, 56). An inserted widget shows on every
// page, unlike a pasted one, which gets the current page only.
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

// With dialog 1 open, a new widget takes that dialog's number and layer 11, the layer the built-in
// property editor's own fields use, instead of layer 2 and dialog 0.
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
  // The drag is relative to the press: from (110, 60) to (310, 160) is +200 and +100, which takes
  // the knob from (100, 56) to (300, 156) wherever inside it the press landed.
  Press(110, 60);
  EXPECT_TRUE(knob->HasFocus());
  DragTo(310, 160);
  Release(310, 160);
  EXPECT_EQ(knob->X, 300);
  EXPECT_EQ(knob->Y, 156);
  Press(310, 160);
  // A move of +1690 would carry the knob far outside, so it is held where its right edge meets
  // 960; the expected X therefore depends on its width.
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
  // The band from (390, 290) to (405, 305) overlaps only the first 5 x 5 pixels of the knob at
  // (400, 300), so selection needs an overlap, not full cover.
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
  // Cancel has to come first: the knob must still be at 100 when the second pass opens the editor,
  // and OK then leaves it at 300.
  for (const CIParameter* button : {cancel, ok}) {
    Design(50, 110, 60, knob);
    ASSERT_EQ(Head->GetDialog(), 1);
    uint32_t word = 0;
    EXPECT_TRUE(Head->GetValue(*x, &word));
    EXPECT_EQ(word, static_cast<uint32_t>(knob->X));
    // Changes only the value the property editor holds. The widget keeps its position until a
    // button is set.
    EXPECT_TRUE(Head->SetValueFromText(*x, "300"));
    const uint8_t on = 1;
    // Setting the button's parameter to 1 stands for a click on it; either button closes the
    // dialog, but only OK writes the held values to the widget.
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
  // The copy is a pointer to the original widget, not a duplicate made at copy time. Deleting the
  // widget must therefore clear it, or a later paste would read freed memory.
  ASSERT_EQ(Head->GetCopied(), knob);
  Design(50, 110, 60, knob);
  ASSERT_EQ(Head->GetDialog(), 1);
  Design(51, 110, 60, knob);
  // From here on the knob is gone, so the checks go by position and by the head's own references,
  // without following the old pointer.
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
  // The slots are shared by the whole process, so this local cache object sees the same images as
  // the editor does.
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
  // The number is written straight into both widgets, so slot 300 now has two users. Deleting the
  // first must leave the bitmap alone, and deleting the second must free it.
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
  // One bit per page: page 3 gives 1 << 3 = 8, so the pasted pad shows on the page that was open
  // during the paste and on no other.
  EXPECT_EQ(pasted->PageMask, 1 << 3);
  EXPECT_EQ(pasted->DialogId, 0);
  EXPECT_EQ(static_cast<CUI8D*>(pasted)->GetQuadrant(), 1);
  pasted->Redraw();
  // Deleting it frees only its own surface (no double free at close).
  Design(51, 41, 81, pasted);
}

TEST_F(DesignModeTest, TheDesignMenuOpensOnTheBackgroundWithCtrlAndEverywhereInDesignMode) {
  const GUIPoint ground = BackgroundPoint();
  ASSERT_GE(ground.x, 0);
  GUIObject* knob = Visible("KNOB");
  ASSERT_NE(knob, nullptr);
  const GUIPoint onKnob{knob->X + knob->Width / 2, knob->Y + 8};
  struct Case {
    const char* what;
    bool design;
    GUIPoint at;
    uint32_t flags;
    bool designMenu;
    GUIObject* target;
  };
  GUIObject* background = Head->HitTest(ground.x, ground.y);
  // In design mode, or with Ctrl, a click on the background gives the design menu with a null
  // target, while the plain context menu keeps the background as its target. The null target is
  // what keeps "Delete" away from the background.
  const Case cases[] = {
      {"background", false, ground, 0, false, background},
      {"background, Ctrl", false, ground, kMouseControl, true, nullptr},
      {"knob, Ctrl", false, onKnob, kMouseControl, true, knob},
      {"knob", false, onKnob, 0, false, knob},
      {"background in design mode", true, ground, 0, true, nullptr},
      {"knob in design mode", true, onKnob, 0, true, knob},
  };
  for (const Case& c : cases) {
    // Toggles only where the row needs the other state, and dispatches directly because Design
    // would open a context menu of its own first.
    if (Head->IsDesignMode() != c.design) Head->DispatchMenuCommand(1, 49);
    HeadlessDriver::RightClick(Window, c.at.x, c.at.y, c.flags);
    EXPECT_EQ(Head->GetRequestedMenu() == 1, c.designMenu) << c.what;
    EXPECT_EQ(Head->GetMenuTarget(), c.target) << c.what;
    if (Head->IsMenuOpen()) Head->GetMenu().Close();
  }
  // The whole road with the mouse: design mode on, then "Delete" on the knob.
  if (Head->IsDesignMode()) Head->DispatchMenuCommand(1, 49);
  HeadlessDriver::RightClick(Window, ground.x, ground.y, kMouseControl);
  ASSERT_TRUE(Choose("Design mode"));
  EXPECT_TRUE(Head->IsDesignMode());
  HeadlessDriver::RightClick(Window, onKnob.x, onKnob.y);
  ASSERT_TRUE(Choose("Delete"));
  // Only addresses are compared; the knob has been deleted and must not be read.
  for (GUIObject* o : Head->GetObjects()) EXPECT_NE(o, knob);
  EXPECT_EQ(Head->HitTest(ground.x, ground.y), background) << "the background is never deleted by the menu";
}

TEST_F(DesignModeTest, ThePropertyEditorOfTheLayoutMovesAWidgetWithMouseAndKeys) {
  GUIObject* knob = Visible("KNOB");
  ASSERT_NE(knob, nullptr);
  // Saved because the first pass cancels: position, size and image must all come out unchanged
  // before the second pass confirms the same edits.
  const int32_t x0 = knob->X, y0 = knob->Y, w0 = knob->Width, h0 = knob->Height;
  ASSERT_EQ(knob->Images[0], 0);
  const std::string bitmap = std::string(::testing::TempDir()) + "/design_probe.bmp";
  {
    const std::vector<uint8_t> bytes = CLayoutWriter::MakeBmp24(24, 16, nullptr);
    FILE* f = std::fopen(bitmap.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  CScriptedFileDialog script;
  // The previous backend is kept because the scripted one is a local object and must not stay
  // installed after the test ends.
  IFileDialogBackend* previous = gFileDialog.SetBackend(&script);
  Design(49);
  // Every value of the provider has its widget in dialog 1.
  for (int32_t sub : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) EXPECT_NE(Field(1, sub), nullptr) << sub;
  for (int32_t sub = 100; sub <= 115; ++sub) EXPECT_NE(Field(1, sub), nullptr) << sub;
  ASSERT_TRUE(Field(0, 1) && Field(0, 2));
  // Both passes make identical edits and differ only in the final button: pass 0 cancels, pass 1
  // confirms.
  for (int pass = 0; pass < 2; ++pass) {
    const bool ok = pass == 1;
    HeadlessDriver::RightClick(Window, knob->X + 4, knob->Y + 4);
    ASSERT_TRUE(Choose("Property editor"));
    ASSERT_EQ(Head->GetDialog(), 1);
    GUIObject* x = Field(1, 1);
    GUIObject* panel = nullptr;
    for (GUIObject* o : Head->GetObjects())
      if (o->DialogId == 1 && o->IsDialog()) panel = o;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Head->HitTest(x->X + 2, x->Y + 2), x) << "the dialog lies above the page";
    // The field shows the widget's X; a click, "300" and Return store it.
    char text[32];
    Head->FormatValue(x->Descriptor, text, sizeof(text));
    // The original X is expected in the second pass too, which shows that the "300" typed in the
    // cancelled pass was dropped and the fields were loaded afresh.
    EXPECT_EQ(std::atoi(text), x0);
    Click(x);
    EXPECT_EQ(Head->GetActive(), x);
    Type("300");
    uint32_t held = 0;
    EXPECT_TRUE(Head->GetValue(x->Descriptor, &held));
    EXPECT_EQ(held, 300u);
    // A click on image 1 chooses a bitmap file: a cancelled dialog changes
    // nothing, a chosen 24 x 16 file becomes the image and the size.
    GUIObject* image = Field(1, 100);
    // Answers are used in the order they are pushed: the first click on the image field is
    // cancelled, the second gets the bitmap.
    script.Push(CScriptedFileDialog::kCancel);
    script.Push(bitmap);
    Click(image);
    Head->FormatValue(image->Descriptor, text, sizeof(text));
    EXPECT_STREQ(text, "<empty>");
    Click(image);
    Head->FormatValue(image->Descriptor, text, sizeof(text));
    EXPECT_STREQ(text, "design_probe");
    Click(Field(0, ok ? 1 : 2));
    EXPECT_EQ(Head->GetDialog(), 0);
    EXPECT_EQ(knob->X, ok ? 300 : x0);
    // Y was not edited, so it stays in both passes, while the size follows the 24 x 16 bitmap only
    // after OK.
    EXPECT_EQ(knob->Y, y0);
    EXPECT_EQ(knob->Width, ok ? 24 : w0);
    EXPECT_EQ(knob->Height, ok ? 16 : h0);
    EXPECT_EQ(knob->Images[0] > 0, ok);
    EXPECT_TRUE(Head->IsDesignMode());
  }
  gFileDialog.SetBackend(previous);
  std::remove(bitmap.c_str());
  // The slot is process-wide: later tests find it free again.
  CGLBitmapCache cache;
  // OK left the image in use by the knob, so its slot is released by hand here.
  cache.FreeSlot(knob->Images[0]);
}

TEST(DesignFallback, TheBuiltInListHoldsThePropertyEditor) {
  editortest::CHostWindow host;
  editortest::CFakeInstrument instrument;
  CVSTEditorKIVO editor(nullptr, &instrument);
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  GUIHead* head = editor.GetHead();
  struct Row {
    const char* chunk;
    int32_t index, subindex, layer, x, y, width, height;
  };
  // A sample of the fields rather than the full list. For the image fields it takes both ends of
  // each column: 100 and 107 lie at y 10 and 150, which fits eight rows 20 pixels apart, and 108
  // and 115 repeat this at x 260.
  const Row rows[] = {
      {"EDIT", 1, 1, 11, 10, 10, 40, 10},    {"EDIT", 1, 4, 11, 10, 70, 40, 10},
      {"EDIT", 1, 7, 11, 10, 90, 40, 10},    {"EDIT", 1, 10, 11, 10, 150, 40, 10},
      {"EDIT", 1, 11, 11, 70, 90, 40, 10},   {"EDIT", 1, 12, 11, 70, 110, 40, 10},
      {"TEXT", 1, 100, 11, 130, 10, 120, 10}, {"TEXT", 1, 107, 11, 130, 150, 120, 10},
      {"TEXT", 1, 108, 11, 260, 10, 120, 10}, {"TEXT", 1, 115, 11, 260, 150, 120, 10},
      {"BTTN", 0, 1, 11, 10, 175, 40, 15},   {"BTTN", 0, 2, 11, 60, 175, 40, 15},
  };
  for (const Row& r : rows) {
    GUIObject* found = nullptr;
    for (GUIObject* o : head->GetObjects())
      if (o->Descriptor.Class == kParamClassDlg && o->Descriptor.Index == r.index &&
          o->Descriptor.Subindex == r.subindex)
        found = o;
    ASSERT_NE(found, nullptr) << r.subindex;
    EXPECT_TRUE(found->IsChunk(r.chunk)) << r.subindex;
    EXPECT_EQ(found->DialogId, 1);
    EXPECT_EQ(found->Layer, r.layer);
    EXPECT_EQ(found->GetRect().left, r.x) << r.subindex;
    EXPECT_EQ(found->GetRect().top, r.y) << r.subindex;
    EXPECT_EQ(found->Width, r.width);
    EXPECT_EQ(found->Height, r.height);
  }
  // It edits the built-in knob (at 100, 100): Ctrl and a right click on it.
  HeadlessDriver::RightClick(editor.GetWindow().GetHandle(), 105, 105, kMouseControl);
  ASSERT_EQ(head->GetRequestedMenu(), 1);
  GUIObject* knob = head->GetMenuTarget();
  ASSERT_NE(knob, nullptr);
  EXPECT_TRUE(knob->IsChunk("KNOB"));
  // The menu is closed before the command goes out, as after a real choice; the target has to
  // outlast the closing, since command 50 still needs it.
  head->GetMenu().Close();
  head->DispatchMenuCommand(1, 50);
  ASSERT_EQ(head->GetDialog(), 1);
  const CIParameter* width = FindParameter(kParamClassDlg, 1, 3);
  ASSERT_NE(width, nullptr);
  EXPECT_TRUE(head->SetValueFromText(*width, "64"));
  const uint8_t on = 1;
  // The width of 64 reaches the knob only through this OK.
  head->SetValue(*FindParameter(kParamClassDlg, 0, 1), &on, 1);
  EXPECT_EQ(knob->Width, 64);
  editor.close();
}

TEST_F(DesignModeTest, EveryWidgetIsFramedTheSelectionInGreenAndTheBandWhileDragged) {
  constexpr int32_t kGreen = 0x00FF00, kGrey = 0xC4C4A0;
  GUIObject* knob = Visible("KNOB");
  GUIObject* other = nullptr;
  for (GUIObject* o : Head->GetObjects())
    if (o != knob && o->IsVisible() && o->DialogId == 0 && o->Layer > 0 && o->IsChunk("SLCT")) other = o;
  ASSERT_TRUE(knob && other);
  // Samples one pixel halfway down the left edge, where a one-pixel frame would already show.
  auto left = [&](const GUIObject* o) { return Pixel(o->X, o->Y + o->Height / 2); };
  const int32_t knobBefore = left(knob), otherBefore = left(other);
  // If a widget already had the frame's colour there, the later comparisons would prove nothing.
  ASSERT_NE(knobBefore, kGreen);
  ASSERT_NE(otherBefore, kGrey);
  Design(49);
  EXPECT_EQ(left(knob), kGrey);
  EXPECT_EQ(left(other), kGrey);
  // A press selects the knob: its frame turns green, and stays so through
  // a full repaint and the knob's own redraws.
  Press(knob->X + knob->Width / 2, knob->Y + 8);
  Release(knob->X + knob->Width / 2, knob->Y + 8);
  EXPECT_EQ(left(knob), kGreen);
  Head->PaintAll();
  EXPECT_EQ(left(knob), kGreen);
  EXPECT_EQ(left(other), kGrey);
  // A widget that redraws itself paints over its own edge, so the frame has to be drawn again
  // after it.
  knob->Redraw();
  EXPECT_EQ(left(knob), kGreen);
  // The band shows while the button is held, and goes with the release.
  const GUIPoint ground = BackgroundPoint();
  ASSERT_GE(ground.x, 0);
  const int32_t groundBefore = Pixel(ground.x, ground.y);
  Press(ground.x, ground.y);
  EXPECT_EQ(left(knob), kGrey) << "a press on the background clears the selection";
  DragTo(ground.x + 40, ground.y + 30);
  // The press point is the band's top left corner, and the point 20 pixels to the right lies on
  // its top edge, which runs 40 pixels.
  EXPECT_EQ(Pixel(ground.x, ground.y), kGreen);
  EXPECT_EQ(Pixel(ground.x + 20, ground.y), kGreen);
  Release(ground.x + 40, ground.y + 30);
  // The pixel must return to its earlier colour, so removing the band has to repaint what lay
  // beneath it.
  EXPECT_EQ(Pixel(ground.x, ground.y), groundBefore);
  // Design mode off: no frames.
  Design(49);
  EXPECT_EQ(left(knob), knobBefore);
  EXPECT_EQ(left(other), otherBefore);
}

TEST_F(DesignModeTest, PasteTakesOverEachClassOwnStateButNotAHeldKey) {
  // The step sequencer scrolled up an octave, the arranger eight bars on:
  // the pasted editors show the same.
  struct Case {
    int32_t page;
    const char* chunk;
    int32_t dx, dy;
    // Reads the state through the concrete class, which lets one loop serve both editors although
    // GUIObject has no common accessor for it here.
    int32_t (*view)(GUIObject*);
    int32_t expected;
  };
  const Case cases[] = {
      {4, "STSQ", 38, 30, [](GUIObject* o) { return static_cast<CUIStepSequencer*>(o)->GetLowestNote(); }, 48},
      {11, "SOSQ", 900, 8, [](GUIObject* o) { return static_cast<CUISongSequencer*>(o)->GetFirstBar(); }, 8},
  };
  for (const Case& c : cases) {
    ShowPage(c.page);
    GUIObject* editor = Visible(c.chunk);
    ASSERT_NE(editor, nullptr) << c.chunk;
    editor->MouseDown(kMouseLeftButton, editor->X + c.dx, editor->Y + c.dy);
    editor->MouseUp(0, editor->X + c.dx, editor->Y + c.dy);
    // Confirms that the click really scrolled the source. Otherwise a pasted widget in its default
    // state could pass unnoticed.
    ASSERT_EQ(c.view(editor), c.expected) << c.chunk;
    GUIObject* pasted = CopyAndPaste(editor, 0, 80);
    ASSERT_NE(pasted, nullptr) << c.chunk;
    EXPECT_EQ(c.view(pasted), c.expected) << c.chunk;
  }

  // A key held on the keyboard sounds through the copied keyboard only: the
  // pasted one releases nothing, the copied one releases it once.
  ShowPage(0);
  const int32_t kx = Keyboard->X + 2, ky = Keyboard->Y + 50;
  Keyboard->MouseDown(kMouseLeftButton, kx, ky);
  // The key press takes effect on the audio side, so a block is rendered before the held state is
  // read; the releases below need the same.
  Render(64);
  ASSERT_TRUE(KeyHeld(12));
  auto* pasted = static_cast<CUIKeyboard*>(CopyAndPaste(Keyboard, 100, 300));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->GetSounding(), -1);
  // A button release on the pasted keyboard must do nothing, because it holds no note. Had the
  // sounding key been copied along, this call would end a note that belongs to the original.
  pasted->MouseUp(0, 0, 0);
  Render(64);
  EXPECT_TRUE(KeyHeld(12)) << "the pasted keyboard released the copied one's note";
  Keyboard->MouseUp(0, 0, 0);
  Render(64);
  EXPECT_FALSE(KeyHeld(12));
}

TEST_F(DesignModeTest, CtrlCCopiesTheSelectedWidgetAndCtrlVPastesItAtThePointer) {
  GUIObject* knob = Visible("KNOB");
  ASSERT_NE(knob, nullptr);
  Design(49);
  Press(knob->X + 4, knob->Y + 4);
  Release(knob->X + 4, knob->Y + 4);
  ASSERT_TRUE(knob->HasFocus());
  SetFocus(Window);
  // Sent without Ctrl first, to show that the modifier and not the letter alone triggers the copy.
  HeadlessDriver::KeyDown('C');
  EXPECT_EQ(Head->GetCopied(), nullptr) << "C alone is no copy";
  HeadlessDriver::KeyDown(kVkControl);
  EXPECT_TRUE(HeadlessDriver::KeyDown('C'));
  EXPECT_EQ(Head->GetCopied(), knob);
  // Paste by key takes its point from the last pointer position, again rounded down to even: (401,
  // 301) gives (400, 300).
  HeadlessDriver::MouseMove(Window, 401, 301, 0);
  EXPECT_TRUE(HeadlessDriver::KeyDown('V'));
  HeadlessDriver::KeyUp(kVkControl);
  GUIObject* pasted = Find("KNOB", 400, 300);
  ASSERT_NE(pasted, nullptr);
  // Unlike an inserted knob, whose descriptor targets nothing, a pasted one keeps the parameter
  // binding of its source.
  EXPECT_EQ(pasted->Descriptor.Index, knob->Descriptor.Index);
  EXPECT_EQ(pasted->PageMask, 1 << Head->GetPage());
}

TEST_F(DesignModeTest, TheNextOpenReadsTheLayoutFileAgain) {
  GUIObject* knob = Visible("KNOB");
  ASSERT_NE(knob, nullptr);
  // Copied out now, because the knob is deleted below and cannot be asked afterwards.
  const int32_t kx = knob->X, ky = knob->Y, index = knob->Descriptor.Index;
  const size_t count = Count();
  Design(49);
  Design(51, kx + 4, ky + 4, knob);
  // One deletion and one insertion leave the count where it was, so the count alone could not
  // reveal a list that was kept; the searches for the text and the knob after reopening do.
  Design(5, 300, 300);
  ASSERT_EQ(Find("TEXT", 300, 300) != nullptr, true);
  Editor->close();
  ASSERT_TRUE(Editor->OpenAt(host.Handle, 0, 0));
  // Count and Find go through the fixture's Head, so it must be fetched again from the reopened
  // editor.
  Head = Editor->GetHead();
  EXPECT_FALSE(Head->IsDesignMode());
  EXPECT_EQ(Count(), count);
  EXPECT_EQ(Find("TEXT", 300, 300), nullptr);
  GUIObject* again = Find("KNOB", kx, ky);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Descriptor.Index, index);
}

TEST_F(DesignModeTest, ShiftAddsToTheSelectionAndADragMovesEverySelectedWidget) {
  Design(49);
  Design(1, 200, 200);
  Design(5, 400, 260);
  GUIObject* knob = Find("KNOB", 200, 200);
  GUIObject* text = Find("TEXT", 400, 260);
  ASSERT_TRUE(knob && text);
  Press(204, 204);
  Release(204, 204);
  // The press lands on the text with Shift held, so the knob stays selected. The drag of +50 and
  // +30 then moves both: the text from (400, 260) to (450, 290), the knob from (200, 200) to (250,
  // 230).
  Press(404, 264, kMouseShift);
  EXPECT_TRUE(knob->HasFocus());
  EXPECT_TRUE(text->HasFocus());
  DragTo(454, 294, kMouseShift);
  Release(454, 294);
  EXPECT_EQ(text->X, 450);
  EXPECT_EQ(text->Y, 290);
  EXPECT_EQ(knob->X, 250);
  EXPECT_EQ(knob->Y, 230);
  // Shift on the background starts no band and keeps the selection.
  const GUIPoint ground = BackgroundPoint();
  Press(ground.x, ground.y, kMouseShift);
  DragTo(ground.x + 30, ground.y + 30, kMouseShift);
  Release(ground.x + 30, ground.y + 30);
  EXPECT_TRUE(knob->HasFocus());
  EXPECT_TRUE(text->HasFocus());
  EXPECT_EQ(knob->X, 250);
}

TEST_F(DesignModeTest, EachDesignCommandRepaintsOnceAndOnlyWhenItChangedSomething) {
  Design(49);
  Design(1, 200, 200);
  GUIObject* knob = Find("KNOB", 200, 200);
  ASSERT_NE(knob, nullptr);
  // Static so that the hook can count without capturing anything.
  static int paints;
  Head->PaintHook = [](void*) { ++paints; };
  struct Case {
    const char* what;
    int32_t command;
    GUIObject* target;
    int expected;
  };
  // The rows depend on their order: the property editor opened on the knob is still open when the
  // knob is deleted, and closing it must share the single repaint of the deletion. After that row
  // the knob pointer is dead and is not used again.
  const Case cases[] = {
      {"a number without a widget kind", 2, nullptr, 0},
      {"paste without a copy", 56, nullptr, 0},
      {"insert", 5, nullptr, 1},
      {"property editor", 50, knob, 1},
      {"delete the edited widget (its editor closes)", 51, knob, 1},
      {"delete without a target", 51, nullptr, 1},
  };
  for (const Case& c : cases) {
    // The menu is opened before the counter is cleared, so a repaint caused by opening it is not
    // charged to the command.
    Head->OpenMenu(0, 300, 300, c.target);
    paints = 0;
    Head->DispatchMenuCommand(1, c.command);
    EXPECT_EQ(paints, c.expected) << c.what;
  }
  Head->PaintHook = nullptr;
}

TEST_F(DesignModeTest, RandomOperationsWithKeysTooltipsAndNotifications) {
  Head->CreateObject("DLOG", -1, -1, 0, 10, 1, 0, 0, 400, 200);
  // A fixed seed gives the same random numbers on every run, so a failure can be repeated.
  std::mt19937 rng(25);
  // Image fields of the property editor ask for files: none is chosen.
  CScriptedFileDialog script;
  IFileDialogBackend* previous = gFileDialog.SetBackend(&script);
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  Design(49);
  const CIParameter* x = FindParameter(kParamClassDlg, 1, 1);
  const CIParameter* ok = FindParameter(kParamClassDlg, 0, 1);
  for (int step = 0; step < 1000; ++step) {
    const auto& objects = Head->GetObjects();
    // Picked anew in each step, since any earlier step may have deleted the widget chosen before.
    GUIObject* some = objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))];
    const int32_t px = pick(960), py = pick(650);
    switch (pick(10)) {
      // The numbers 1 to 57 take in widget kinds, numbers without a kind such as 2, and commands
      // such as 49 and 56.
      case 0: Design(1 + pick(57), px, py); break;
      case 1:
        // Design sets this target by pointer, without the hit test that gives the background a
        // null target, so the background is filtered out here.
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
        // Left open at times, so that presses reach its fields and buttons.
        if (pick(2)) break;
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
      case 8:
        Head->OnParameterChanged(0, 0, pick(400));
        HeadlessDriver::RightClick(Window, px, py, pick(2) ? kMouseControl : 0);
        // Closed at once, so that the next step's mouse input goes to the widgets and not to a
        // menu left open.
        if (Head->IsMenuOpen()) Head->GetMenu().Close();
        break;
      default: HeadlessDriver::AdvanceTime(10); break;
    }
  }
  Design(49);
  EXPECT_FALSE(Head->IsDesignMode());
  gFileDialog.SetBackend(previous);
}

}  // namespace
}  // namespace padtest
