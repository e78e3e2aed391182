// The plain widgets as a person uses them: buttons (momentary and plain),
// selections, part buttons, level meters, dialog close boxes and the
// background's help menu reaching the shell.
#include "gui/button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/control_fixture.h"
#include "gui/edit_field.h"
#include "platform/global_data.h"
#include "platform/shell.h"
#include "platform/temp_folder.h"

using namespace editortest;

namespace {

using PlainWidgets = CPlainHead;

TEST_F(PlainWidgets, MomentaryButtonSendsTrueAtEveryPressPlainButtonSendsTheOpposite) {
  GUIObject* momentary = Add("BTTN", kParamClassPart, 166, 100, 100, 40, 16);
  momentary->Descriptor.Flags |= kParameterFlagMomentary;
  MakeImage(500, 40, 16, 0x202020);
  MakeImage(501, 40, 16, 0x00C0FF);
  momentary->Images[0] = 500;
  momentary->Images[1] = 501;
  for (int press = 0; press < 3; ++press) {
    // Reset before each press, so that a button which merely toggled would also send 1 the first
    // time but the test still sees every press start from 0.
    Instrument.Parts[166] = 0.0f;
    Head->OnMouseDown(kMouseLeftButton, 110, 105);
    // Byte 0 of a pixel is the low byte of the colour: 0xFF in the on image and 0x20 in the off
    // image.
    EXPECT_EQ(Instrument.Parts[166], 1.0f) << press;
    // The on image shows only while the button is held.
    EXPECT_EQ(Screen().At(101, 114)[0], 0xFF);
    Head->OnMouseUp(0, 110, 105);
    EXPECT_EQ(Screen().At(101, 114)[0], 0x20);
  }
  GUIObject* plain = Add("BTTN", kParamClassPart, 175, 200, 100, 40, 16);
  const int32_t host = 175;  // without a parameter interface the host index is the id
  Instrument.Parts[host] = 1.0f;
  plain->Draw();
  Click(210, 105);
  // The plain button works from the current value, so two clicks lead from 1 to 0 and back.
  EXPECT_EQ(Instrument.Parts[host], 0.0f);
  Click(210, 105);
  EXPECT_EQ(Instrument.Parts[host], 1.0f);
}

TEST_F(PlainWidgets, SelectionSendsTheChosenItemOverItsRange) {
  GUIObject* list = Add("SLCT", kParamClassPart, 155, 100, 100, 80, 16);
  list->Descriptor.Range = 4.0f;
  // A click asks for the value list under the box.
  Head->OnMouseDown(kMouseLeftButton, 120, 105);
  EXPECT_EQ(Head->GetRequestedMenu(), list->Descriptor.ValueList);
  EXPECT_EQ(Head->GetRequestedMenuPosition().x, 100);
  // Directly under the box: its top at 100 plus its height of 16. The widget only asks for the
  // menu here; the choice arrives later through MenuCommand.
  EXPECT_EQ(Head->GetRequestedMenuPosition().y, 116);
  Head->OnMouseUp(0, 120, 105);
  EXPECT_TRUE(list->MenuCommand(list->Descriptor.ValueList, 3));
  // Item 3 of a range of 4 is sent as 3 / 4.
  EXPECT_FLOAT_EQ(Head->GetFloat(list->Descriptor), 0.75f);
  // Keys step through the list's items; other keys are left alone.
  EXPECT_FALSE(list->KeyDown('A', 'a', 0));
}

TEST_F(PlainWidgets, PartButtonTogglesBitZeroAndKeepsBitOne) {
  auto* part = static_cast<CUIPartButton*>(Add("PBTN", kParamClassSys, 12, 100, 100, 24, 16));
  Instrument.SysValues[12] = 2.0f / 128;
  Click(105, 105);
  // The state is stored in 128ths. State 2 has only bit 1 set; a click flips bit 0 and gives 3,
  // and the next click returns to 2.
  EXPECT_FLOAT_EQ(Instrument.SysValues[12], 3.0f / 128);
  Click(105, 105);
  EXPECT_FLOAT_EQ(Instrument.SysValues[12], 2.0f / 128);
  // States beyond the sixteen images are held to the last.
  Instrument.SysValues[12] = 100.0f / 128;
  EXPECT_EQ(part->GetState(), 15);
  // Drawing must also work from the held state, since 100 itself would lie beyond the images.
  part->Draw();
}

TEST_F(PlainWidgets, LevelMeterLightsFromTheBottom) {
  GUIObject* meter = Add("LMTR", kParamClassSys, 30, 100, 100, 8, 100);
  MakeImage(502, 8, 100, 0x101010);
  MakeImage(503, 8, 100, 0x00FF00);
  meter->Images[0] = 502;
  meter->Images[1] = 503;
  Instrument.SysValues[30] = 0.5f;
  meter->Redraw();
  int dark = 0, lit = 0;
  for (int32_t y = 100; y < 200; ++y) {
    // One column is enough, as both images are of a single colour. The middle byte tells them
    // apart.
    const uint8_t* p = Screen().At(103, y);
    if (p[1] == 0xFF) {
      ++lit;
      EXPECT_GE(y, 150);
    } else if (p[1] == 0x10) {
      ++dark;
    }
  }
  // The two counts make up the full height of 100, so no row was left undrawn.
  EXPECT_EQ(dark, 50);
  EXPECT_EQ(lit, 50);
}

TEST_F(PlainWidgets, DialogClosesOnlyInsideItsCloseBox) {
  Add("DLOG", -1, -1, 200, 100, 320, 200, 7);
  Head->OpenDialog(200, 100, 7, 0);
  ASSERT_EQ(Head->GetDialog(), 7);
  // The right edge is the dialog's x of 200 plus its width of 320.
  const int32_t right = 520, top = 100;
  // Near the corner but too far right: the close box does not reach the edge. The second click has
  // the right column but is 19 px down, below the box.
  Click(right - 2, top + 2);
  EXPECT_EQ(Head->GetDialog(), 7);
  Click(right - 18, top + 19);
  EXPECT_EQ(Head->GetDialog(), 7);
  Click(right - 18, top + 2);
  EXPECT_EQ(Head->GetDialog(), 0);
}

TEST_F(PlainWidgets, TextFieldSendsItsTriggerAsOne) {
  Add("TEXT", kParamClassSys, 36, 100, 100, 80, 16);
  Click(110, 105);
  // Stops here on an empty log, because back() on an empty vector is undefined.
  ASSERT_FALSE(Instrument.Sys.empty());
  EXPECT_EQ(Instrument.Sys.back().first, 36);
  EXPECT_EQ(Instrument.Sys.back().second, 1.0f);
}

TEST_F(PlainWidgets, EveryDragOfAValueControlEndsTheGestureItBegan) {
  struct Case {
    const char* chunk;
    int32_t height;
  } cases[] = {{"KNOB", 48}, {"SPIN", 16}, {"SLDR", 152}, {"MWHL", 50}};
  int32_t x = 100;
  for (const Case& c : cases) {
    GUIObject* control = Add(c.chunk, kParamClassPart, 16, x, 100, c.chunk[0] == 'M' ? 12 : 32, c.height);
    Instrument.Gestures.clear();
    // Six pixels in is inside even the 12 px wide wheel, and the height is read from the widget
    // itself.
    const int32_t cx = control->X + 6, cy = control->Y + control->Height / 2;
    Head->OnMouseDown(kMouseLeftButton, cx, cy);
    Head->OnMouseMove(kMouseLeftButton, cx, cy - 5);
    Head->OnMouseUp(0, cx, cy - 5);
    // The log holds the index at the begin and minus the index minus one at the end, so 16 must be
    // followed by -17. A missing, doubled or reversed call changes the list.
    EXPECT_EQ(Instrument.Gestures, (std::vector<int32_t>{16, -17})) << c.chunk;
    x += 50;
  }
}

// A stand-in desktop handler that records what it is asked to open.
class HelpMenu : public CPlainHead {
 protected:
  // Builds a folder whose bin directory is the whole PATH, so the xdg-open found there is the
  // script written below. The global install path and web address are saved first, because the
  // test overwrites them for the whole process.
  HelpMenu()
      : Path("PATH", Temp.Path("bin")),
        Display("DISPLAY", std::nullopt),
        Wayland("WAYLAND_DISPLAY", std::nullopt),
        Args("KIVO_TEST_ARGS", Temp.Path("args")) {
    std::filesystem::create_directory(Temp.Path("bin"));
    std::filesystem::create_directory(Temp.Path("data"));
    // Writes each argument on a line of its own and replaces the file at each run, so the file
    // shows the last call only.
    WriteTextFile(Temp.Path("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KIVO_TEST_ARGS\"\n");
    std::filesystem::permissions(Temp.Path("bin/xdg-open"), std::filesystem::perms::owner_all);
    WriteTextFile(Temp.Path("data/Manual.pdf"), "%PDF");
    std::memcpy(SavedInstall, gGlobalData.InstallPath, sizeof(SavedInstall));
    std::memcpy(SavedWeb, gGlobalData.WebAddress, sizeof(SavedWeb));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Temp.Path("data").c_str());
  }
  // Runs even when an ASSERT leaves the test early, so later tests find the old settings.
  ~HelpMenu() override {
    std::memcpy(gGlobalData.InstallPath, SavedInstall, sizeof(SavedInstall));
    std::memcpy(gGlobalData.WebAddress, SavedWeb, sizeof(SavedWeb));
  }
  // Must stay declared before the environment members: members are initialised in declaration
  // order, and Path and Args take their values from this folder.
  CTempFolder Temp;
  CScopedEnv Path, Display, Wayland, Args;
  char SavedInstall[sizeof(gGlobalData.InstallPath)];
  char SavedWeb[sizeof(gGlobalData.WebAddress)];
};

TEST_F(HelpMenu, HelpOpensTheManualOfTheDataFolderAndTheWebEntriesTheSetting) {
  GUIObject* background = Add("BKGD", -1, -1, 0, 0, 960, 650);
  Head->OnContextMenu(300, 300);
  EXPECT_EQ(Head->GetRequestedMenu(), 399);
  EXPECT_EQ(Head->GetRequestedMenuPosition().x, 300);
  // The handler is not waited for: its end is collected as the editor's
  // idle collects it.
  auto handled = [] {
    // Polls every 5 ms for at most 20 seconds; a handler that never ends makes this return false
    // rather than hang the test.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         CountShellPrograms() > 0 && std::chrono::steady_clock::now() < end;) {
      ServeShellPrograms();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return CountShellPrograms() == 0;
  };
  EXPECT_TRUE(background->MenuCommand(399, 0));
  // The argument file is complete only after the script has ended, so reading it must wait for
  // this.
  ASSERT_TRUE(handled());
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), Temp.Path("data") + "/Manual.pdf\n");
  std::snprintf(gGlobalData.WebAddress, sizeof(gGlobalData.WebAddress), "https://kivo.example/help");
  EXPECT_TRUE(background->MenuCommand(399, 2));
  // Needed a second time, or the file could still hold the manual's path.
  ASSERT_TRUE(handled());
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), "https://kivo.example/help\n");
  // The logo area opens the colour menu instead.
  Head->OnContextMenu(20, 20);
  // The same background widget answers with another menu, chosen by the position of the click.
  EXPECT_EQ(Head->GetRequestedMenu(), 3);
}

}  // namespace
