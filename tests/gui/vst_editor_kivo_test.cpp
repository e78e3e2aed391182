// The editor window's lifecycle on the headless window layer, its input
// routing (mouse, wheel, keys through the hook) and the editor's menu
// commands, with a stand-in instrument.
#include <gtest/gtest.h>

#include "gui/base_wnd.h"
#include "gui/editor_fixture.h"

using namespace editortest;

namespace {

class EditorWindow : public ::testing::Test {
 protected:
  CHostWindow host;
  CFakeInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
};

TEST_F(EditorWindow, OpenMakesOneChildOfTheEditorSizeWithATimer) {
  ERect* rect = nullptr;
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right, 960);
  EXPECT_EQ(rect->bottom, 650);

  ASSERT_TRUE(editor.OpenAt(host.Handle, 10, 20));
  const WindowHandle child = editor.GetWindow().GetHandle();
  ASSERT_TRUE(IsOurWindow(child));
  EXPECT_EQ(GetParent(child), host.Handle);
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 1);
  Rect client;
  ASSERT_TRUE(GetClientRect(child, &client));
  EXPECT_EQ(client.right, 960);
  EXPECT_EQ(client.bottom, 650);
  EXPECT_TRUE(editor.IsWindowOpen());

  // The 50 ms timer runs the idle work: a widget marked dirty is drawn by it.
  auto* probe = new CProbeWidget();
  probe->Descriptor.Target = kTargetInstrument;
  probe->Descriptor.Class = 0;
  probe->Descriptor.Index = 16;
  editor.GetHead()->AppendObject(probe);
  HeadlessDriver::AdvanceTime(50);  // the open's full repaint
  const int before = probe->Draws;
  editor.NotifyParameterChanged(0, 0, 16);
  HeadlessDriver::AdvanceTime(49);
  EXPECT_EQ(probe->Draws, before);
  HeadlessDriver::AdvanceTime(1);
  EXPECT_EQ(probe->Draws, before + 1);
}

TEST_F(EditorWindow, CloseDestroysTheWindowAndStopsItsTimer) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  const WindowHandle child = editor.GetWindow().GetHandle();
  editor.close();
  EXPECT_FALSE(IsOurWindow(child));
  EXPECT_EQ(editor.GetHead(), nullptr);
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 0);
  EXPECT_FALSE(editor.IsWindowOpen());
  HeadlessDriver::AdvanceTime(500);  // no stray idle reaches the closed editor
  // A notification after close reaches nothing.
  editor.NotifyParameterChanged(-1, 0, 16);
}

TEST_F(EditorWindow, OpenCloseOpenGivesOneWindowAndTheSamePicture) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage first = *HeadlessDriver::Framebuffer(editor.GetWindow().GetHandle());
  editor.close();
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 1);
  EXPECT_EQ(HeadlessDriver::Framebuffer(editor.GetWindow().GetHandle())->Pixels, first.Pixels);
}

TEST_F(EditorWindow, ASecondOpenReplacesTheFirstWindow) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  const WindowHandle first = editor.GetWindow().GetHandle();
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  EXPECT_FALSE(IsOurWindow(first));
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 1);
}

TEST_F(EditorWindow, AFailingHookLeavesNoWindow) {
  HeadlessDriver::FailNextHookInstall();
  EXPECT_FALSE(editor.OpenAt(host.Handle, 0, 0));
  EXPECT_EQ(editor.GetHead(), nullptr);
  EXPECT_EQ(editor.GetWindow().GetHandle(), 0u);
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 0);
  EXPECT_FALSE(editor.IsWindowOpen());
  // And the next open works.
  EXPECT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 1);
}

TEST_F(EditorWindow, TwoEditorsKeepTheirOwnWindowsAndInput) {
  CFakeInstrument otherInstrument;
  CVSTEditorKIVO other(nullptr, &otherInstrument);
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  ASSERT_TRUE(other.OpenAt(host.Handle, 0, 0));
  EXPECT_NE(editor.GetWindow().GetHandle(), other.GetWindow().GetHandle());
  auto* a = new CProbeWidget();
  auto* b = new CProbeWidget();
  editor.GetHead()->AppendObject(a);
  other.GetHead()->AppendObject(b);
  HeadlessDriver::MouseDown(editor.GetWindow().GetHandle(), 5, 6);
  HeadlessDriver::MouseUp(editor.GetWindow().GetHandle(), 5, 6);
  HeadlessDriver::MouseDown(other.GetWindow().GetHandle(), 7, 8);
  HeadlessDriver::MouseUp(other.GetWindow().GetHandle(), 7, 8);
  ASSERT_EQ(a->Downs.size(), 1u);
  ASSERT_EQ(b->Downs.size(), 1u);
  EXPECT_EQ(a->Downs[0], std::make_pair(5, 6));
  EXPECT_EQ(b->Downs[0], std::make_pair(7, 8));

  // Keys go to the editor whose window holds the focus.
  SetFocus(other.GetWindow().GetHandle());
  HeadlessDriver::MouseMove(other.GetWindow().GetHandle(), 7, 8);
  HeadlessDriver::KeyDown('A');
  EXPECT_TRUE(a->Keys.empty());
  EXPECT_EQ(b->Keys.size(), 1u);
  other.close();
  // Closing one leaves the other working.
  EXPECT_EQ(CBaseWnd::GetWindowCount(), 1);
  HeadlessDriver::MouseDown(editor.GetWindow().GetHandle(), 1, 1);
  EXPECT_EQ(a->Downs.size(), 2u);
}

TEST_F(EditorWindow, KeyReleasesStayInsideAndUnhandledKeysReachTheHost) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  auto* probe = new CProbeWidget();
  probe->HandleKeys = false;
  editor.GetHead()->AppendObject(probe);
  SetFocus(editor.GetWindow().GetHandle());
  HeadlessDriver::MouseMove(editor.GetWindow().GetHandle(), 3, 3);
  const int32_t before = HeadlessDriver::KeysPassedToHost();
  EXPECT_TRUE(HeadlessDriver::KeyUp('B'));  // swallowed
  EXPECT_FALSE(HeadlessDriver::KeyDown('B'));  // unhandled: on to the host
  EXPECT_EQ(HeadlessDriver::KeysPassedToHost(), before + 1);
  probe->HandleKeys = true;
  EXPECT_TRUE(HeadlessDriver::KeyDown('C'));
  // The space bar is the editor's play toggle even when no widget takes it.
  probe->HandleKeys = false;
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkSpace));
  // With the focus in another window of the host nothing is swallowed.
  SetFocus(HeadlessDriver::CreateHostWindow(0, 0, 0, 100, 100));
  EXPECT_FALSE(HeadlessDriver::KeyUp('B'));
}

TEST_F(EditorWindow, WheelReachesTheFocusedWidgetAsPageKeys) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  auto* probe = new CProbeWidget();
  probe->X = 100;
  probe->Y = 100;
  editor.GetHead()->AppendObject(probe);
  const WindowHandle w = editor.GetWindow().GetHandle();
  HeadlessDriver::MouseMove(w, 105, 105);  // focus follows the pointer
  EXPECT_TRUE(probe->HasFocus());
  struct Case {
    int32_t delta;
    uint32_t flags;
    uint32_t key;
  } cases[] = {{120, 0, kVkPrior}, {-120, 0, kVkNext}, {0, 0, kVkNext}, {120, kMouseMiddleButton, kVkUp},
               {-120, kMouseMiddleButton, kVkDown}};
  for (const Case& c : cases) {
    probe->Keys.clear();
    HeadlessDriver::Wheel(w, c.delta, c.flags, 105, 105);
    ASSERT_EQ(probe->Keys.size(), 1u) << c.delta;
    EXPECT_EQ(probe->Keys[0], c.key) << c.delta << " " << c.flags;
  }
}

TEST_F(EditorWindow, MenuCommandsOfTheBankAndAssignmentMenus) {
  struct Case {
    int32_t menu, command;
    bool handled;
    int32_t sys;  // -1: nothing sent
    float value;
  } cases[] = {{312, 3, true, 141, 3.0f}, {280, 44, true, 127, 4.0f}, {280, 7, true, -1, 0.0f},
               {280, 1, true, 132, 0.0f}, {280, 10, true, 103, 0.0f}, {280, 20, true, 133, 0.0f},
               {280, 26, true, 133, 6.0f}, {280, 14, true, 165, 0.0f}, {281, 1, false, -1, 0.0f}};
  for (const Case& c : cases) {
    instrument.Sys.clear();
    EXPECT_EQ(editor.HandleMenu(c.menu, c.command), c.handled) << c.menu << "," << c.command;
    if (c.sys < 0) {
      EXPECT_TRUE(instrument.Sys.empty()) << c.menu << "," << c.command;
    } else {
      ASSERT_EQ(instrument.Sys.size(), 1u) << c.menu << "," << c.command;
      EXPECT_EQ(instrument.Sys[0].first, c.sys);
      EXPECT_EQ(instrument.Sys[0].second, c.value);
    }
  }
}

TEST_F(EditorWindow, TextsAreSizedAndNeverStale) {
  char text[8];
  editor.GetText(kEditorValueMixer, 3, text, sizeof(text));
  EXPECT_STREQ(text, "mix");
  editor.GetText(77, 0, text, sizeof(text));  // unlisted type
  EXPECT_STREQ(text, "");
  editor.GetText(kEditorValuePart, 600, text, sizeof(text));
  EXPECT_STREQ(text, "P600");
  editor.GetText(kEditorValuePart, 3000, text, sizeof(text));  // outside 0..2271
  EXPECT_STREQ(text, "");
  char tiny[3];
  editor.GetText(kEditorValueMaster, 0, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "ma");
}

TEST_F(EditorWindow, PartParametersTravelByHostIndexAndGesturesFollow) {
  // Without a parameter interface ids map to themselves.
  EXPECT_TRUE(editor.SetValue(kEditorValuePart, 700, 0.25f));
  EXPECT_FALSE(editor.SetValue(kEditorValuePart, 2272, 0.25f));
  EXPECT_FALSE(editor.SetValue(kEditorValuePart, -1, 0.25f));
  ASSERT_EQ(instrument.Automated.size(), 1u);
  EXPECT_EQ(instrument.Automated[0].first, 700);
  EXPECT_FLOAT_EQ(editor.GetValue(kEditorValuePart, 700), 0.7f);
  EXPECT_EQ(editor.GetValue(5, 0), 0.0f);  // an unlisted type reads 0
  editor.SetValue(kEditorValuePartOutput, 99, 0.5f);  // part numbers clamp to 0..15
  ASSERT_EQ(instrument.Mixer.size(), 1u);
  EXPECT_EQ(instrument.Mixer[0].first, 15 * 1024 + 7);
}

}  // namespace

namespace {

TEST_F(EditorWindow, TooltipShowsAfterARestAndGoesWithThePointer) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  GUIHead* head = editor.GetHead();
  auto* probe = new CProbeWidget();
  probe->Descriptor.LongName = "Filter 1 cutoff";
  probe->X = 940;  // near the right edge: the box moves left to fit
  probe->Y = 100;
  auto* single = new CProbeWidget();
  single->Descriptor.LongName = "x";  // one character: never shown
  single->X = 100;
  single->Y = 300;
  head->AppendObject(probe);
  head->AppendObject(single);
  const WindowHandle w = editor.GetWindow().GetHandle();
  HeadlessDriver::AdvanceTime(50);
  const CRgbImage before = *HeadlessDriver::Framebuffer(w);
  HeadlessDriver::MouseMove(w, 945, 105);
  HeadlessDriver::AdvanceTime(50);  // the pointer moved since the last tick
  EXPECT_FALSE(head->IsTooltipShown());
  HeadlessDriver::AdvanceTime(50);  // it rested
  ASSERT_TRUE(head->IsTooltipShown());
  const Rect box = head->GetTooltipRect();
  EXPECT_EQ(box.right, 960);
  // Below the widget and the line under it (where a control shows its
  // value), close to them.
  EXPECT_GE(box.top, probe->Y + probe->Height + 12);
  EXPECT_LT(box.top, probe->Y + probe->Height + 40);
  const uint8_t* p = HeadlessDriver::Framebuffer(w)->At(box.left + 2, box.top + 2);
  // 0xC8FFFF: red and green full, blue 0xC8 (a fill at opacity 1 reaches 254 of 255).
  EXPECT_GE(p[0], 0xFE);
  EXPECT_GE(p[1], 0xFE);
  EXPECT_NEAR(p[2], 0xC8, 1);
  HeadlessDriver::MouseMove(w, 500, 500);  // away: hidden, the pixels restored
  HeadlessDriver::AdvanceTime(50);
  EXPECT_FALSE(head->IsTooltipShown());
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(HeadlessDriver::Framebuffer(w)->Pixels, before.Pixels);
  HeadlessDriver::MouseMove(w, 105, 305);
  HeadlessDriver::AdvanceTime(50);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_FALSE(head->IsTooltipShown());
}

}  // namespace

namespace {

TEST_F(EditorWindow, RightClicksAskForTheMenuOfWhatLiesThere) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));  // the fallback: a background and a knob at (100, 100)
  GUIHead* head = editor.GetHead();
  struct Case {
    int32_t x, y, menu;
  } cases[] = {{10, 10, 3}, {79, 39, 3}, {80, 10, 399}, {500, 500, 399}, {105, 105, 0}};
  for (const Case& c : cases) {
    head->OnContextMenu(c.x, c.y);
    EXPECT_EQ(head->GetRequestedMenu(), c.menu) << c.x << "," << c.y;
  }
  // The colour menu's commands select a scheme; others only repaint.
  head->DispatchMenuCommand(3, 10);
  EXPECT_EQ(editor.GetSurface().GetColorScheme(), 100);
  head->DispatchMenuCommand(3, 0);
  EXPECT_EQ(editor.GetSurface().GetColorScheme(), 0);
  // The bank menu goes to the editor.
  head->DispatchMenuCommand(280, 44);
  ASSERT_EQ(instrument.Sys.size(), 1u);
  EXPECT_EQ(instrument.Sys[0].first, 127);
}

}  // namespace
