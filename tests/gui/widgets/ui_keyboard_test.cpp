// The on-screen keyboard on the mixer page of a whole instrument: where each key is,
// playing through the mouse (the keys held after the next tick and the pitch
// heard), the keys held by MIDI drawn at the next idle tick.
#include "gui/widgets/pad_keyboard_fixture.h"

namespace padtest {
namespace {

class OnScreenKeyboardTest : public PadKeyboardTest {
 protected:
  void SetUp() override {
    PadKeyboardTest::SetUp();
    if (!HasFatalFailure()) ShowPage(0);
  }
};

TEST_F(OnScreenKeyboardTest, SitsAlongTheBottomOfTheMixerPage) {
  EXPECT_EQ(Keyboard->PageMask, 1);
  EXPECT_GE(Keyboard->Y + CUIKeyboard::kWhiteHeight, 630);
  EXPECT_LE(Keyboard->Y + CUIKeyboard::kWhiteHeight, 650);
  EXPECT_GE(Keyboard->Width, 540);
}

TEST_F(OnScreenKeyboardTest, NoteUnderThePointer) {
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  const struct {
    int32_t dx, dy, note;
  } cases[] = {
      {2, 50, 12},     // C0, white part
      {13, 50, 14},    // D
      {8, 10, 13},     // C sharp
      {8, 36, 12},     // below the black key: C
      {8, 35, 13},     // the black key's last row
      {21, 20, 15},    // D sharp
      {76, 50, 23},    // B, the octave's last pixel
      {77, 50, 24},    // next octave's C
      {6 * 77 + 70, 10, 94},  // A sharp of the seventh octave
      {539, 50, 96},   // the eighth, partial octave: beyond the 84 keys
      {615, 50, 107},
      {616, 50, -1},
      {-1, 50, -1},
      {10, -1, -1},
      {10, 60, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Keyboard->NoteAt(X + c.dx, Y + c.dy), c.note) << "at (" << c.dx << ", " << c.dy << ")";
}

TEST_F(OnScreenKeyboardTest, PressDragAndReleaseOutsidePlayEachKeyOnce) {
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  Press(X + 2, Y + 50);
  Render(32);
  EXPECT_EQ(Editor->GetValue(kEditorValueKeyState, 12), 128.0f);
  EXPECT_EQ(Keyboard->GetSounding(), 12);
  DragTo(X + 13, Y + 50);
  Render(32);
  EXPECT_EQ(Editor->GetValue(kEditorValueKeyState, 12), 0.0f);
  EXPECT_EQ(Editor->GetValue(kEditorValueKeyState, 14), 128.0f);
  // A drag within the same key sends nothing new.
  DragTo(X + 15, Y + 40);
  Render(32);
  EXPECT_EQ(Editor->GetValue(kEditorValueKeyState, 14), 128.0f);
  // Dragged into the eighth, partial octave: the key sounding stays.
  DragTo(X + 600, Y + 50);
  Render(32);
  EXPECT_EQ(Keyboard->GetSounding(), 14);
  Release(X + 800, Y - 100);
  Render(32);
  for (int32_t note = 0; note < 128; ++note) EXPECT_FALSE(KeyHeld(note)) << note;
  EXPECT_EQ(Keyboard->GetSounding(), -1);
}

TEST_F(OnScreenKeyboardTest, DraggingOffTheKeysReleasesTheNote) {
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  Press(X + 100, Y + 50);
  const int32_t note = Keyboard->GetSounding();
  Render(32);
  EXPECT_TRUE(KeyHeld(note));
  DragTo(X + 100, Y - 5);
  Render(32);
  EXPECT_FALSE(KeyHeld(note));
  EXPECT_EQ(Keyboard->GetSounding(), -1);
  Release(X + 100, Y - 5);
}

TEST_F(OnScreenKeyboardTest, AClickedKeySoundsAtItsPitchFromTheNextTick) {
  // The part's program made plain (one saw, a low filter that velocity does
  // not open, no chorus), so that its waveform crosses zero once a period.
  Set(8, 0.0f);
  Set(16, 0.3f);
  Set(40, 0.5f);
  Set(317, 0.0f);
  // A3 (note 57): octave 3, key A at 55 pixels.
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  Render(64);
  Press(X + 3 * 77 + 58, Y + 50);
  ASSERT_EQ(Keyboard->GetSounding(), 57);
  const std::vector<float> tick = Render(32);
  EXPECT_TRUE(KeyHeld(57)) << "the key is held after the next 32-frame tick";
  const std::vector<float> sound = Render(44100 / 2);
  const double hz = Frequency(sound, 4410, sound.size(), 2000.0);
  EXPECT_NEAR(hz, 220.0, 220.0 * 0.01) << "A3";
  EXPECT_GT(Rms(sound, 4410, sound.size()), 1e-3);
  Release(X + 3 * 77 + 58, Y + 50);
}

TEST_F(OnScreenKeyboardTest, KeysHeldByMidiAreDrawnAtTheNextIdleTick) {
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  // C4 (60): octave 4, white key C at 0; E4 (64) at 22.
  const int32_t c4 = X + 4 * 77 + 4, e4 = X + 4 * 77 + 26, y = Y + 45;
  const int32_t upC = Pixel(c4, y), upE = Pixel(e4, y);
  SendMidi(0x90, 60, 100);
  SendMidi(0x90, 64, 100);
  Render(64);
  EXPECT_TRUE(KeyHeld(60));
  EXPECT_FALSE(Keyboard->IsShownHeld(60));
  HeadlessDriver::AdvanceTime(50);
  EXPECT_TRUE(Keyboard->IsShownHeld(60));
  EXPECT_TRUE(Keyboard->IsShownHeld(64));
  EXPECT_NE(Pixel(c4, y), upC);
  EXPECT_NE(Pixel(e4, y), upE);
  SendMidi(0x80, 60, 0);
  SendMidi(0x80, 64, 0);
  Render(64);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_FALSE(Keyboard->IsShownHeld(60));
  EXPECT_EQ(Pixel(c4, y), upC);
  EXPECT_EQ(Pixel(e4, y), upE);
}

TEST_F(OnScreenKeyboardTest, AHeldWhiteKeyNextToAHeldOneShowsTheJoinedState) {
  // C4 and D4 held: D4's left white neighbour is held, so D4 takes state 2;
  // C4 alone takes state 1.
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  SendMidi(0x90, 60, 100);
  Render(64);
  HeadlessDriver::AdvanceTime(50);
  const int32_t dAlone = Pixel(X + 4 * 77 + 15, Y + 45);
  SendMidi(0x90, 62, 100);
  Render(64);
  HeadlessDriver::AdvanceTime(50);
  const int32_t cHeld = Pixel(X + 4 * 77 + 4, Y + 45), dJoined = Pixel(X + 4 * 77 + 15, Y + 45);
  EXPECT_NE(dJoined, dAlone);
  EXPECT_NE(dJoined, cHeld) << "state 2 differs from state 1";
}

TEST_F(OnScreenKeyboardTest, BlackKeysAreDrawnWholeWithinTheirThirtySixRows) {
  // Row 35 of a black key is its lit front; row 36 is the white key below.
  const int32_t X = Keyboard->X, Y = Keyboard->Y;
  const int32_t cs = X + 4 * 77 + 8;
  EXPECT_NE(Pixel(cs, Y + 35), Pixel(cs, Y + 20)) << "the front lip lies within the drawn rows";
  EXPECT_EQ(Pixel(cs, Y + 36), Pixel(X + 4 * 77 + 4, Y + 36)) << "below the black key: the C key";
}

// The synthesis pages (2 and 5-10) share one keyboard: in the same place on
// each, inside the window and clear of every other widget the page shows (the
// envelope editor, or the spectrum editor at its own size on page 6).
TEST_F(OnScreenKeyboardTest, SitsInOnePlaceOnEverySynthesisPageClearOfTheOtherWidgets) {
  const Rect keys = SynthKeyboard->GetRect();
  EXPECT_GE(keys.left, 0);
  EXPECT_LE(keys.right, 960);
  EXPECT_GE(keys.bottom, 630) << "along the bottom";
  EXPECT_LE(keys.bottom, 650);
  for (int32_t page : {2, 5, 6, 7, 8, 9, 10}) {
    ShowPage(page);
    EXPECT_TRUE(SynthKeyboard->IsVisible()) << "page " << page;
    EXPECT_FALSE(Keyboard->IsVisible()) << "page " << page;
    bool editorShown = false;
    for (GUIObject* o : Head->GetObjects()) {
      if (!o->IsVisible() || o == SynthKeyboard || o->IsChunk("BKGD") || o->DialogId != 0) continue;
      const Rect r = o->GetRect();
      EXPECT_TRUE(r.right <= keys.left || r.left >= keys.right || r.bottom <= keys.top || r.top >= keys.bottom)
          << o->ChunkId << " at (" << r.left << ", " << r.top << ") covers the keyboard on page " << page;
      if (o->IsChunk("MENV") || o->IsChunk("WEDT")) {
        editorShown = true;
        EXPECT_LE(r.bottom, 650) << o->ChunkId << " on page " << page;
        EXPECT_LE(r.right, 960) << o->ChunkId << " on page " << page;
      }
    }
    EXPECT_TRUE(editorShown) << "the envelope or spectrum editor on page " << page;
  }
}

TEST_F(OnScreenKeyboardTest, AKeyClickedOnASynthesisPagePlaysTheCurrentPart) {
  ShowPage(7);
  const int32_t X = SynthKeyboard->X, Y = SynthKeyboard->Y;
  Press(X + 4 * 77 + 4, Y + 50);  // C4
  Render(32);
  EXPECT_TRUE(KeyHeld(60));
  HeadlessDriver::AdvanceTime(50);
  EXPECT_TRUE(SynthKeyboard->IsShownHeld(60));
  Release(X + 4 * 77 + 4, Y + 50);
  Render(32);
  EXPECT_FALSE(KeyHeld(60));
}

TEST_F(OnScreenKeyboardTest, MixerPageRenderMatchesGolden) {
  SendMidi(0x90, 48, 100);
  SendMidi(0x90, 52, 100);
  SendMidi(0x90, 55, 100);
  SendMidi(0x90, 61, 100);
  Render(64);
  const CRgbImage frame = Frame();
  EXPECT_TRUE(pixels::MatchesGolden(KeyboardArea(frame, *Keyboard), "keyboard_held"));
}

// Page 2 with four keys held by MIDI: the keyboard with its wheels (the
// render the X11 test compares with).
TEST_F(OnScreenKeyboardTest, SynthesisPageRenderMatchesGolden) {
  ShowPage(2);
  for (uint8_t note : {36, 40, 43, 72}) SendMidi(0x90, note, 100);
  Render(64);
  const CRgbImage frame = Frame();
  EXPECT_TRUE(pixels::MatchesGolden(KeyboardArea(frame, *SynthKeyboard), "keyboard_held_synth"));
}

}  // namespace
}  // namespace padtest
