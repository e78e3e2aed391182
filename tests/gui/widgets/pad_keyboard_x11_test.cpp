// The 8D pad, the on-screen keyboards and the about panel of a whole
// instrument in a real X window under Xvfb (skipped when Xvfb is not
// installed): page 3 with the ball where the engine's axes put it, the
// keyboards of the mixer and the synthesis pages with keys held by MIDI, and
// the about panel over page 2 each show what the headless render shows (the
// goldens of the headless tests, made by the same steps).
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <memory>

#include "gui/widgets/pad_keyboard_fixture.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"

#include <X11/extensions/XTest.h>

namespace padtest {
namespace {

class PadKeyboardOnX11 : public CXvfbSuite {
 protected:
  void SetUp() override {
    CXvfbSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ResetWindowSystem();
    ASSERT_TRUE(UseX11Backend(Server->Name.c_str()));
    const WindowHandle host = X11CreateHostWindow(960, 650, "KIVO pad test");
    ASSERT_NE(host, 0u);
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->setSampleRate(static_cast<float>(kHostRate));
    Synth->resume();
    Editor = Synth->GetEditorObject();
    ASSERT_TRUE(Editor->OpenAt(host, 0, 0));
    Head = Editor->GetHead();
    Widgets = std::make_unique<SpecialWidgets>(Head);
    ASSERT_TRUE(Widgets->Complete()) << "a pad quadrant, a keyboard or the about panel is missing";
  }
  void TearDown() override {
    if (Editor != nullptr) Editor->close();
    Synth.reset();
    ResetWindowSystem();
  }
  // Pumps the X events and the editor's timer ticks, then reads the window.
  CRgbImage Shown() {
    const uint64_t start = GetTimeMilliseconds();
    while (GetTimeMilliseconds() - start < 250) X11PumpEvents(20);
    X11Sync();
    CRgbImage window;
    EXPECT_TRUE(X11ReadWindow(Editor->GetWindow().GetHandle(), &window));
    return window;
  }
  void ShowPage(int32_t page) {
    Head->SetPage(page);
    Shown();
  }

  editortest::CBuildDataFolder data;
  std::unique_ptr<CVSTSynthKIVO> Synth;
  CVSTEditorKIVO* Editor = nullptr;
  GUIHead* Head = nullptr;
  std::unique_ptr<SpecialWidgets> Widgets;
};

// The state of EightDPadTest.TheBallFollowsTheSmoothedAxesAndIsDrawnOverTheDiamond.
TEST_F(PadKeyboardOnX11, PageThreeShowsTheBallWhereTheAxesPutIt) {
  ShowPage(3);
  for (int id = 299; id <= 306; ++id) Editor->SetValue(kEditorValuePart, id, 0.25f);
  Editor->SetValue(kEditorValuePart, 299, 0.9f);
  Editor->SetValue(kEditorValuePart, 300, 0.2f);
  RenderLeft(*Synth, 44100);
  const CRgbImage window = Shown();
  EXPECT_TRUE(pixels::MatchesGolden(PadArea(window, *Widgets->Pads[0]), "pad_page3"));
}

TEST_F(PadKeyboardOnX11, TheKeyboardsShowTheKeysHeldByMidi) {
  ShowPage(0);
  for (uint8_t note : {48, 52, 55, 61}) SendShortMidi(*Synth, 0x90, note, 100);
  RenderLeft(*Synth, 64);
  EXPECT_TRUE(pixels::MatchesGolden(KeyboardArea(Shown(), *Widgets->Keyboard), "keyboard_held"));
  for (uint8_t note : {48, 52, 55, 61}) SendShortMidi(*Synth, 0x80, note, 0);
  ShowPage(2);
  for (uint8_t note : {36, 40, 43, 72}) SendShortMidi(*Synth, 0x90, note, 100);
  RenderLeft(*Synth, 64);
  EXPECT_TRUE(pixels::MatchesGolden(KeyboardArea(Shown(), *Widgets->SynthKeyboard), "keyboard_held_synth"));
}

TEST_F(PadKeyboardOnX11, TheAboutPanelShowsOverPageTwo) {
  Shown();
  Head->ToggleAboutBox();
  ASSERT_EQ(Head->GetDialog(), kAboutDialog);
  EXPECT_TRUE(pixels::MatchesGolden(Shown(), "about_page2"));
}

// A press of the real pointer (XTest) on A3 of the synthesis pages' keyboard:
// the key sounds and shows held at the next ticks; the release lets it go.
TEST_F(PadKeyboardOnX11, AKeyPressedWithThePointerShowsHeldUntilReleased) {
  ShowPage(2);
  CUIKeyboard* keys = Widgets->SynthKeyboard;
  Display* display = XOpenDisplay(Server->Name.c_str());
  ASSERT_NE(display, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "no XTest";
  }
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, static_cast<Window>(Editor->GetWindow().GetHandle()), DefaultRootWindow(display),
                        keys->X + 3 * 77 + 58, keys->Y + 50, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, Button1, True, CurrentTime);
  XFlush(display);
  Shown();
  EXPECT_EQ(keys->GetSounding(), 57);
  RenderLeft(*Synth, 64);
  Shown();
  EXPECT_GE(Editor->GetValue(kEditorValueKeyState, 57), 1.0f);
  EXPECT_TRUE(keys->IsShownHeld(57));
  XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  XFlush(display);
  Shown();
  RenderLeft(*Synth, 64);
  Shown();
  EXPECT_EQ(keys->GetSounding(), -1);
  EXPECT_FALSE(keys->IsShownHeld(57));
  XCloseDisplay(display);
}

}  // namespace
}  // namespace padtest
