// The sequencer and song pages of a whole instrument in a real X window under
// Xvfb (skipped when Xvfb is not installed): a factory pattern on page 4 and a
// song of several patterns with a loop on page 11 show what the headless
// editor shows, byte for byte; drags sent through the X server paint notes
// and place a picker pattern into the song.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <memory>

#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"
#include "platform/x11_events.h"

#include <X11/Xlib.h>

using namespace editortest;

namespace {

VstIntPtr NoHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

class SequencerPagesOnX11 : public CXvfbSuite, public ::testing::WithParamInterface<int> {
 protected:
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
  CBuildDataFolder data;
};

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

// Pointer events as a second client of the X server sends them.
class CPointer {
 public:
  CPointer(const char* server, WindowHandle window) : Target(static_cast<Window>(window)) {
    Server = XOpenDisplay(server);
  }
  ~CPointer() {
    if (Server != nullptr) XCloseDisplay(Server);
  }
  bool Open() const { return Server != nullptr; }
  void Send(int type, int x, int y, unsigned state) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(Server, Target, DefaultRootWindow(Server), x, y, &rootX, &rootY, &child);
    if (type == MotionNotify)
      x11test::SendMotionEvent(Server, Target, x, y, rootX, rootY, state);
    else
      x11test::SendButtonEvent(Server, Target, type, Button1, x, y, rootX, rootY, state);
    XFlush(Server);
    const uint64_t start = GetTimeMilliseconds();
    while (GetTimeMilliseconds() - start < 30) X11PumpEvents(10);
  }

 private:
  Display* Server = nullptr;
  Window Target;
};

TEST_P(SequencerPagesOnX11, MouseDragsThroughTheServerEditThePatternAndTheSong) {
  const int page = GetParam();
  ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
  const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO sequencer drags");
  ASSERT_NE(host, 0u);
  auto synth = MakeSynth();
  CSequencer* seq = synth->GetSequencer();
  seq->SetEditSelection(3, 3, 15);
  seq->ClearPattern();
  CVSTEditorKIVO* editor = synth->GetEditorObject();
  ASSERT_TRUE(editor->OpenAt(host, 0, 0));
  editor->GetHead()->SetPage(page);
  const uint64_t start = GetTimeMilliseconds();
  while (GetTimeMilliseconds() - start < 250) X11PumpEvents(20);
  GUIObject* widget = nullptr;
  for (GUIObject* o : editor->GetHead()->GetObjects())
    if (o->IsChunk(page == 4 ? "STSQ" : "SOSQ")) widget = o;
  ASSERT_NE(widget, nullptr);
  CPointer pointer(Server->Name.c_str(), editor->GetWindow().GetHandle());
  ASSERT_TRUE(pointer.Open());
  if (page == 4) {
    // Along note 60's row over steps 0-3, then a Ctrl-click on a gate of 100.
    const int y = widget->Y + 216 - 5 * (60 - 36) + 2;
    auto stepX = [&](int s) { return widget->X + 79 + 13 * s + 5; };
    pointer.Send(ButtonPress, stepX(0), y, 0);
    for (int s = 1; s <= 3; ++s) pointer.Send(MotionNotify, stepX(s), y, Button1Mask);
    pointer.Send(ButtonRelease, stepX(3), y, Button1Mask);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(seq->GetField(0, kFieldNote, s) == 60, s <= 3) << s;
    seq->SetField(0, kFieldGate, 5, 100);
    pointer.Send(ButtonPress, stepX(5), y, ControlMask);
    pointer.Send(ButtonRelease, stepX(5), y, Button1Mask | ControlMask);
    EXPECT_EQ(seq->GetField(0, kFieldGate, 5), 25);
  } else {
    // The picker's third pattern button into track 5, bar 3.
    const int x0 = widget->X + 15 + 10, y0 = widget->Y + 118 + 5 + 13;
    const int x1 = widget->X + 399 + 31 * 3 + 12, y1 = widget->Y + 29 + 13 * 5 + 5;
    pointer.Send(ButtonPress, x0, y0, 0);
    pointer.Send(MotionNotify, (x0 + x1) / 2, (y0 + y1) / 2, Button1Mask);
    pointer.Send(MotionNotify, x1, y1, Button1Mask);
    pointer.Send(ButtonRelease, x1, y1, Button1Mask);
    EXPECT_EQ(seq->GetSongPattern(5 * 256 + 3), 3 * 128 + 3 * 16 + 2);
  }
  editor->close();
}

}  // namespace
