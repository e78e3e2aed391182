// The sequencer and song pages of a whole instrument in a real X window under
// Xvfb (skipped when Xvfb is not installed): a factory pattern on page 4 and a
// song of several patterns with a loop on page 11 show what the headless
// editor shows, byte for byte.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <memory>

#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/x11_backend.h"
#include "platform/xvfb.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

#include <X11/Xlib.h>

using namespace editortest;

namespace {

VstIntPtr NoHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

class SequencerPagesOnX11 : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    if (FindXvfb() == nullptr) return;
    Server = new CXvfb;
    if (!Server->Start()) {
      delete Server;
      Server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (FindXvfb() == nullptr) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(Server, nullptr) << "Xvfb did not start";
  }
  void TearDown() override { ResetWindowSystem(); }
  // An instrument with a song and a factory pattern in the step editor.
  static std::unique_ptr<CVSTSynthKIVO> MakeSynth() {
    auto synth = std::make_unique<CVSTSynthKIVO>(&NoHost);
    CSongList* song = synth->GetSongList();
    song->Clear();
    for (int bar = 0; bar < 4; ++bar) song->SetEntry(0, bar, 3, 0);
    for (int bar = 2; bar < 6; ++bar) song->SetEntry(1, bar, 130 + bar % 2, bar == 3 ? 7 : 0);
    song->SetEntry(3, 6, 450, -12);
    synth->GetSequencer()->SetLoopStartBar(1);
    synth->GetSequencer()->SetLoopEndBar(5);
    synth->GetSequencer()->SetEditSelection(3, 5, 4);
    return synth;
  }
  static CXvfb* Server;
  CBuildDataFolder data;
};
CXvfb* SequencerPagesOnX11::Server = nullptr;

TEST_P(SequencerPagesOnX11, ShowWhatTheHeadlessEditorShows) {
  const int page = GetParam();
  CRgbImage headless;
  {
    CHostWindow host;
    auto synth = MakeSynth();
    CVSTEditorKIVO* editor = synth->GetEditorObject();
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    editor->GetHead()->SetPage(page);
    HeadlessDriver::AdvanceTime(100);
    headless = *HeadlessDriver::Framebuffer(editor->GetWindow().GetHandle());
    editor->close();
  }
  ResetWindowSystem();
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO sequencer pages");
  ASSERT_NE(host, 0u);
  auto synth = MakeSynth();
  CVSTEditorKIVO* editor = synth->GetEditorObject();
  ASSERT_TRUE(editor->OpenAt(host, 0, 0));
  editor->GetHead()->SetPage(page);
  const uint64_t start = GetTimeMilliseconds();
  while (GetTimeMilliseconds() - start < 300) X11PumpEvents(20);
  X11Sync();
  CRgbImage shown;
  ASSERT_TRUE(X11ReadWindow(editor->GetWindow().GetHandle(), &shown));
  ASSERT_EQ(shown.Width, headless.Width);
  ASSERT_EQ(shown.Height, headless.Height);
  size_t differing = 0;
  for (size_t i = 0; i < shown.Pixels.size(); ++i) differing += shown.Pixels[i] != headless.Pixels[i];
  EXPECT_EQ(differing, 0u) << "page " << page;
  editor->close();
}

INSTANTIATE_TEST_SUITE_P(SequencerAndSong, SequencerPagesOnX11, ::testing::Values(4, 11));

}  // namespace
