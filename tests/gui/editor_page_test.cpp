// The generated layout in the editor: opening on a headless parent shows
// page 2 as its golden image after one timer tick; the page buttons switch
// pages; the audio side's page requests wait for the next tick.
#include <gtest/gtest.h>

#include "gui/draw/pixel_kit.h"
#include <thread>

#include "gui/editor_fixture.h"
#include "platform/global_data.h"

using namespace editortest;

namespace {

class EditorPages : public ::testing::Test {
 protected:
  CBuildDataFolder data;
  CHostWindow host;
  CFakeInstrument instrument;
  CVSTEditorKIVO editor{nullptr, &instrument};
};

TEST_F(EditorPages, OpenShowsTheGeneratedPageTwoGolden) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  // The generated layout was found (not the fallback's two widgets).
  ASSERT_GT(editor.GetHead()->GetObjects().size(), 100u) << "data folder " << gGlobalData.InstallPath;
  EXPECT_EQ(editor.GetHead()->GetPage(), 2);
  HeadlessDriver::AdvanceTime(50);
  const WindowHandle w = editor.GetWindow().GetHandle();
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(w), "editor_page2"));
}

TEST_F(EditorPages, MixerGolden) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  HeadlessDriver::AdvanceTime(50);
  const WindowHandle w = editor.GetWindow().GetHandle();
  // The "Mixer" page button: (12, 5) cells, 9 x 2.
  HeadlessDriver::MouseDown(w, 12 * 8 + 10, 5 * 8 + 8);
  HeadlessDriver::MouseUp(w, 12 * 8 + 10, 5 * 8 + 8);
  ASSERT_EQ(editor.GetHead()->GetPage(), 0);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(w), "editor_page0"));
}

TEST_F(EditorPages, PageButtonsSwitchPagesAndRequestsFromOtherThreadsWaitForTheTick) {
  ASSERT_TRUE(editor.OpenAt(host.Handle, 0, 0));
  GUIHead* head = editor.GetHead();
  HeadlessDriver::AdvanceTime(50);
  const WindowHandle w = editor.GetWindow().GetHandle();
  const CRgbImage page2 = *HeadlessDriver::Framebuffer(w);
  // The "Mixer" page button: (12, 5) cells, 9 x 2.
  HeadlessDriver::MouseDown(w, 12 * 8 + 10, 5 * 8 + 8);
  HeadlessDriver::MouseUp(w, 12 * 8 + 10, 5 * 8 + 8);
  EXPECT_EQ(head->GetPage(), 0);
  EXPECT_NE(HeadlessDriver::Framebuffer(w)->Pixels, page2.Pixels);

  std::thread audio([&] { head->SetPage(2); });
  audio.join();
  EXPECT_EQ(head->GetPage(), 0);  // recorded only
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(head->GetPage(), 2);
  EXPECT_EQ(HeadlessDriver::Framebuffer(w)->Pixels, page2.Pixels);
}

}  // namespace
