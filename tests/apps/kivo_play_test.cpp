// kivo-play as a user runs it, under Xvfb (skipped when Xvfb is missing):
// the editor in its window shows what the headless editor shows (but for
// the widgets that show the playing state); the mouse
// wheel over a knob in that window changes the part's volume and the sound
// that follows; closing the window saves the state and exits 0; ALSA plays
// through its null device; errors are one line and status 1. With a JACK
// server on the dummy driver (skipped without jackd), a note sent to its MIDI
// port comes out of its audio port at its pitch while the editor is open.
// With real pointer and keys through XTest: the page buttons (and a part's
// synthesis type) show the pages the headless editor shows after the same
// clicks; the wave list changes the value and the sound; a saved state shows
// the same picture after a restart; notes painted into an empty pattern play
// at their pitches on their steps after the space bar; the custom wave's
// editor and the spectrum editor change what is heard.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise clash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/draw/pixel_kit.h"
#include "gui/editor_fixture.h"
#include "gui/spectrum_kit.h"
#include "instrument/vst_synth_kivo.h"
#include "midi/smf_builder.h"
#include "platform/temp_folder.h"
#include "platform/x11_backend.h"
#include "platform/xvfb_suite.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"
#include "gui/widgets/instrument_drive.h"
#include "gui/widgets/partial_bands.h"
#include "gui/widgets/step_sequencer.h"
#include "gui/widgets/ui_partial_editor.h"
#include "gui/widgets/ui_wave_editor.h"
#include "gui/widgets/uim_envelope.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>


using namespace editortest;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0.0;
  to = std::min(to, s.size());
  if (from >= to) return 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Pitch of s[from, to) from the median period between upward zero
// crossings: a block the audio server dropped under load breaks a period or
// two, not the measure.
double Pitch(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<double> up, periods;
  for (size_t i = from; i + 1 < std::min(to, s.size()); ++i)
    if (s[i] <= 0.0f && s[i + 1] > 0.0f) up.push_back(static_cast<double>(i) + s[i] / (s[i] - s[i + 1]));
  for (size_t i = 1; i < up.size(); ++i) periods.push_back(up[i] - up[i - 1]);
  if (periods.empty()) return 0.0;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return kRate / periods[periods.size() / 2];
}

std::vector<float> ReadLeft(const std::string& path) {
  SF_INFO info{};
  std::vector<float> left;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return left;
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  for (size_t i = 0; i < all.size(); i += static_cast<size_t>(info.channels)) left.push_back(all[i]);
  return left;
}

// Frames written so far into a float stereo wave file that is still growing
// (the header is a few dozen bytes).
size_t FramesInGrowingWave(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || st.st_size < 100) return 0;
  return static_cast<size_t>(st.st_size - 100) / 8;
}

// A top-level window with the name and its first child (the editor).
bool FindWindowAndChild(Display* display, const char* name, Window* top, Window* child) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title != nullptr) {
      if (std::strcmp(title, name) == 0) {
        Window r = 0, p = 0, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display, children[i], &r, &p, &kids, &n) && n > 0) {
          *top = children[i];
          *child = kids[0];
          found = true;
        }
        if (kids != nullptr) XFree(kids);
      }
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The widgets that show the playing state differ from a silent headless
// editor while kivo-play plays, and are left out of the comparison: the
// header's part buttons (their MIDI activity), the voice count, the
// current part's level meters of the synthesis pages and the keys the
// on-screen keyboards show held (grid cells of 8 pixels).
bool ShowsPlayingState(int32_t x, int32_t y) {
  auto in = [&](int32_t l, int32_t t, int32_t w, int32_t h) {
    return x >= l * 8 && x < (l + w) * 8 && y >= t * 8 && y < (t + h) * 8;
  };
  return in(12, 1, 48, 2) || in(83, 5, 36, 2) || in(115, 12, 3, 7) || in(8, 73, 68, 8) || in(15, 72, 68, 8);
}

size_t DifferingBytes(const CRgbImage& a, const CRgbImage& b) {
  if (a.Width != b.Width || a.Height != b.Height) return SIZE_MAX;
  size_t n = 0;
  for (int32_t y = 0; y < a.Height; ++y)
    for (int32_t x = 0; x < a.Width; ++x) {
      if (ShowsPlayingState(x, y)) continue;
      for (int c = 0; c < 3; ++c) n += a.At(x, y)[c] != b.At(x, y)[c];
    }
  return n;
}

// A single held note on channel 1.
void WriteHeldNote(const std::string& path, uint8_t key, uint32_t beats) {
  CTrackBuilder track;
  track.Event(0, {0x90, key, 100}).Event(480 * beats, {0x80, key, 0}).End(0);
  WriteFileBytes(path, Concat({SmfHeader(0, 1, 480), track.Chunk()}));
}

// A click of the left button, or of the right one (its context menu).
struct Press {
  Press(int x, int y, bool right = false) : X(x), Y(y), Right(right) {}
  Press(std::pair<int, int> at) : X(at.first), Y(at.second) {}  // NOLINT: a point clicks
  int X, Y;
  bool Right = false;
};

class KivoPlay : public CXvfbSuite {
 protected:
  void SetUp() override {
    CXvfbSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The generated layout and no sound bank: the instrument plays its
    // built-in default program, the editor shows the layout's pages.
    std::filesystem::create_directory(Dir.Path("data"));
    std::filesystem::create_directory(Dir.Path("config"));
    std::filesystem::copy_file(std::string(KIVO_FACTORY_DATA_DIR) + "KIVO.gui", Dir.Path("data/KIVO.gui"));
    display = XOpenDisplay(Server->Name.c_str());
    ASSERT_NE(display, nullptr);
    // A new window never opens under a pointer a test left behind.
    int event = 0, error = 0, major = 0, minor = 0;
    HasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (HasXTest) ParkPointer();
  }
  void TearDown() override {
    if (Child > 0) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    if (display != nullptr) XCloseDisplay(display);
    ResetWindowSystem();
  }

  // What the editor shows headless after its first tick, with the same data,
  // and after the clicks (x, y) that follow it, each with a tick after it.
  // `inspect` sees the editor's head at the end; `prepare` sets the
  // instrument up before the editor opens.
  CRgbImage HeadlessEditor(const std::vector<Press>& clicks = {},
                           const std::function<void(GUIHead*)>& inspect = {},
                           const std::function<void(CVSTSynthKIVO&)>& prepare = {}) {
    char saved[sizeof(gGlobalData.InstallPath)];
    std::memcpy(saved, gGlobalData.InstallPath, sizeof(saved));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Dir.Path("data").c_str());
    CRgbImage image;
    {
      CHostWindow host;
      auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
      if (prepare) prepare(*synth);
      CVSTEditorKIVO* editor = synth->GetEditorObject();
      EXPECT_TRUE(editor->OpenAt(host.Handle, 0, 0));
      HeadlessDriver::AdvanceTime(50);
      const WindowHandle w = editor->GetWindow().GetHandle();
      for (const Press& c : clicks) {
        HeadlessDriver::MouseMove(w, c.X, c.Y);
        if (c.Right) {
          HeadlessDriver::RightClick(w, c.X, c.Y);
        } else {
          HeadlessDriver::MouseDown(w, c.X, c.Y);
          HeadlessDriver::MouseUp(w, c.X, c.Y);
        }
        // Ticks enough for the tooltip of a still pointer to show, as it
        // does in the window.
        for (int tick = 0; tick < 4; ++tick) HeadlessDriver::AdvanceTime(50);
      }
      image = *HeadlessDriver::Framebuffer(w);
      if (inspect) inspect(editor->GetHead());
      editor->close();
    }
    ResetWindowSystem();
    std::memcpy(gGlobalData.InstallPath, saved, sizeof(saved));
    return image;
  }

  void Launch(const std::vector<std::string>& arguments, const std::string& jackServer = "") {
    Child = fork();
    if (Child == 0) {
      if (chdir(Dir.Path().c_str()) != 0) _exit(126);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = open("/dev/null", O_WRONLY);
      dup2(err, 2);
      dup2(out, 1);
      setenv("DISPLAY", Server->Name.c_str(), 1);
      setenv("KIVO_DATA_DIR", (Dir.Path("data") + "/").c_str(), 1);
      setenv("XDG_CONFIG_HOME", Dir.Path("config").c_str(), 1);
      if (!jackServer.empty()) setenv("JACK_DEFAULT_SERVER", jackServer.c_str(), 1);
      if (!ExtraPath.empty()) {
        const char* path = getenv("PATH");
        setenv("PATH", (ExtraPath + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(KIVO_PLAY_PATH)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KIVO_PLAY_PATH, argv.data());
      _exit(127);
    }
  }
  // Waits for kivo-play to end; its exit status, -1 after the timeout.
  int WaitForExit(int seconds) {
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      int status = 0;
      if (waitpid(Child, &status, WNOHANG) == Child) {
        Child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool Running() { return waitpid(Child, nullptr, WNOHANG) == 0; }
  std::string Errors() { return ReadTextFile(Dir.Path("stderr.txt")); }
  // Waits for the editor window and for it to show `expected`; the last
  // picture read goes to `shown`.
  bool WaitForEditor(const CRgbImage& expected, CRgbImage* shown, int seconds) {
    // Read back through this program's own window layer on the server.
    if (!IsX11BackendActive() && !UseX11Backend(Server->Name.c_str())) return false;
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end && Running();) {
      if (FindWindowAndChild(display, "KIVO", &top, &editor) && X11ReadWindow(editor, shown) &&
          DifferingBytes(*shown, expected) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void SendToEditor(XEvent& event, long mask) {
    event.xany.window = editor;
    event.xany.display = display;
    XSendEvent(display, editor, True, mask, &event);
    XFlush(display);
  }
  // A button press or release (type) at (x, y) with the buttons held (state).
  void SendButton(int type, unsigned int button, int x, int y, unsigned int state = 0) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    SendToEditor(e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
  void Wheel(int x, int y, unsigned int button) { SendButton(ButtonPress, button, x, y); }
  // Real input through the server (XTest), at positions in the editor window.
  void PointerTo(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XFlush(display);
  }
  void PressButton(unsigned int button, bool down) {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XFlush(display);
  }
  void Click(int x, int y) {
    PointerTo(x, y);
    PressButton(Button1, true);
    PressButton(Button1, false);
  }
  void RightClick(int x, int y) {
    PointerTo(x, y);
    PressButton(Button3, true);
    PressButton(Button3, false);
  }
  void WheelAt(int x, int y, unsigned int button, int notches) {
    PointerTo(x, y);
    for (int i = 0; i < notches; ++i) {
      PressButton(button, true);
      PressButton(button, false);
    }
  }
  // The pointer to the screen's corner, outside every window of kivo-play.
  void ParkPointer() {
    XTestFakeMotionEvent(display, DefaultScreen(display), DisplayWidth(display, DefaultScreen(display)) - 1,
                         DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
    XSync(display, False);
  }
  void MoveTo(int x, int y, unsigned int state = 0) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    SendToEditor(e, PointerMotionMask);
  }
  // A drag with the left button from (x, y) through the offsets above it (negative: below).
  void Drag(int x, int y, const std::vector<int>& offsets) {
    SendButton(ButtonPress, Button1, x, y);
    int last = y;
    for (int o : offsets) MoveTo(x, last = y - o, Button1Mask);
    SendButton(ButtonRelease, Button1, x, last, Button1Mask);
  }
  // Waits until the capture holds `frames` more frames than `from`.
  void WaitForAudio(const std::string& out, size_t from, size_t frames) {
    for (auto end = Clock::now() + std::chrono::seconds(30); FramesInGrowingWave(out) < from + frames && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void CloseWindow() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = top;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, top, False, NoEventMask, &e);
    XFlush(display);
  }

  CTempFolder Dir;
  // A folder searched first for the programs kivo-play starts (stand-ins).
  std::string ExtraPath;
  Display* display = nullptr;
  pid_t Child = -1;
  Window top = 0, editor = 0;
  bool HasXTest = false;
};

// The centre of the knob frame of "Volume" in the amplifier panel of page 2
// (grid cell 97, 12; 5 x 6 cells of 8 pixels).
constexpr int kVolumeX = 97 * 8 + 20, kVolumeY = 12 * 8 + 16;

TEST_F(KivoPlay, EditorWindowShowsThePageAndTheWheelTurnsTheVolumeDown) {
  const CRgbImage expected = HeadlessEditor();
  ASSERT_EQ(expected.Width, 960);
  WriteHeldNote(Dir.Path("held.mid"), 69, 200);
  Launch({"--audio", "none", "--no-midi", "--play", "held.mid", "--capture", "out.wav", "--save-state", "state.bin"});
  CRgbImage shown;
  const bool same = WaitForEditor(expected, &shown, 60);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("shown.png").c_str());
  ASSERT_TRUE(same) << "the editor window never showed the headless page; " << Errors();
  EXPECT_EQ(DifferingBytes(shown, expected), 0u);

  // A settled second of the note, then two wheel notches down over the knob.
  const std::string out = Dir.Path("out.wav");
  for (auto end = Clock::now() + std::chrono::seconds(30); FramesInGrowingWave(out) < 1.5 * kRate && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MoveTo(kVolumeX, kVolumeY);
  Wheel(kVolumeX, kVolumeY, Button5);
  Wheel(kVolumeX, kVolumeY, Button5);
  const size_t action = FramesInGrowingWave(out);
  for (auto end = Clock::now() + std::chrono::seconds(30);
       FramesInGrowingWave(out) < action + 1.5 * kRate && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();
  EXPECT_GT(std::filesystem::file_size(Dir.Path("state.bin")), 1000u);

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), action + kRate + kRate / 2);
  const double before = Rms(left, action - kRate / 2, action);
  const double after = Rms(left, action + kRate / 2, action + kRate);
  EXPECT_NEAR(Pitch(left, action - kRate / 2, action), 440.0, 1.0);
  EXPECT_GT(before, 0.01) << "the note sounds";
  EXPECT_GT(after, 0.0005) << "the note still sounds, more quietly";
  EXPECT_LT(20.0 * std::log10(after / before), -3.0) << "before " << before << ", after " << after;

  // The saved state holds the turned-down volume: played again from it, the
  // note sounds far more quietly than before the turn, at the same time into
  // the note.
  Launch({"--audio", "none", "--no-midi", "--no-editor", "--load-state", "state.bin", "--play", "held.mid",
          "--capture", "again.wav", "--seconds", "1.6"});
  ASSERT_EQ(WaitForExit(60), 0) << Errors();
  const std::vector<float> again = ReadLeft(Dir.Path("again.wav"));
  ASSERT_GE(again.size(), static_cast<size_t>(kRate) * 3 / 2);
  const double first = Rms(left, kRate, kRate * 3 / 2), replayed = Rms(again, kRate, kRate * 3 / 2);
  EXPECT_LT(20.0 * std::log10(replayed / first), -10.0) << "first " << first << ", replayed " << replayed;
  EXPECT_GT(replayed, 0.0005);
}

// The centre of the frame of the filter 1 cutoff knob of page 2 (grid cell 64, 22).
constexpr int kCutoffX = 64 * 8 + 20, kCutoffY = 22 * 8 + 16;

TEST_F(KivoPlay, DraggingTheCutoffKnobChangesTheBrightnessAndTheKnob) {
  const CRgbImage expected = HeadlessEditor();
  WriteHeldNote(Dir.Path("held.mid"), 45, 200);
  Launch({"--audio", "none", "--no-midi", "--play", "held.mid", "--capture", "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(expected, &shown, 60)) << Errors();
  const std::string out = Dir.Path("out.wav");
  WaitForAudio(out, 0, kRate);
  // 40 px down, then 40 px up again: darker, then brighter.
  const size_t down = FramesInGrowingWave(out);
  Drag(kCutoffX, kCutoffY, {-10, -20, -30, -40});
  WaitForAudio(out, down, kRate);
  CRgbImage darker;
  ASSERT_TRUE(X11ReadWindow(editor, &darker));
  const size_t up = FramesInGrowingWave(out);
  Drag(kCutoffX, kCutoffY, {10, 20, 30, 40});
  WaitForAudio(out, up, kRate);
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), up + kRate);
  auto centroid = [&](size_t end) {
    return spectrum::Centroid(std::vector<float>(left.begin() + static_cast<long>(end - 8192),
                                                 left.begin() + static_cast<long>(end)),
                              kRate);
  };
  const double first = centroid(down), dark = centroid(up), bright = centroid(up + kRate);
  EXPECT_LT(dark, 0.8 * first) << first << " -> " << dark;
  EXPECT_GT(bright, 1.25 * dark) << dark << " -> " << bright;
  // The knob turned: its frame differs from the first picture.
  size_t changed = 0;
  for (int y = 22 * 8; y < 22 * 8 + 32; ++y)
    for (int x = 64 * 8; x < 64 * 8 + 40; ++x) changed += std::memcmp(darker.At(x, y), shown.At(x, y), 3) != 0;
  EXPECT_GT(changed, 20u);
}

// The centre of a page button of the header (grid cells x, 5; 9 x 2 cells).
constexpr std::pair<int, int> PageButton(int cellX) { return {cellX * 8 + 36, 5 * 8 + 8}; }

// Each page button in kivo-play's window shows the page the headless editor
// shows after the same click (silent: nothing shows a playing state).
TEST_F(KivoPlay, PageButtonsShowTheHeadlessPages) {
  struct Case {
    const char* Page;
    int CellX;
  };
  const Case cases[] = {{"Mixer", 12}, {"Effects", 22}, {"Modulation", 42}, {"Settings", 72}, {"Synth", 32}};
  ASSERT_TRUE(HasXTest);
  Launch({"--audio", "none", "--no-midi"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor(), &shown, 60)) << Errors();
  for (const Case& c : cases) {
    const auto [x, y] = PageButton(c.CellX);
    const CRgbImage expected = HeadlessEditor({{x, y}});
    Click(x, y);
    const bool same = WaitForEditor(expected, &shown, 30);
    if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path(std::string(c.Page) + ".png").c_str());
    EXPECT_TRUE(same) << c.Page << " (window picture in " << Dir.Path() << ")";
  }
  CloseWindow();
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

// A song of several patterns with a loop, a factory pattern in the step
// editor.
void SongAndFactoryPattern(CVSTSynthKIVO& synth) {
  CSongList* song = synth.GetSongList();
  song->Clear();
  for (int bar = 0; bar < 4; ++bar) song->SetEntry(0, bar, 3, 0);
  for (int bar = 2; bar < 6; ++bar) song->SetEntry(1, bar, 130 + bar % 2, bar == 3 ? 7 : 0);
  song->SetEntry(3, 6, 450, -12);
  synth.GetSequencer()->SetLoopStartBar(1);
  synth.GetSequencer()->SetLoopEndBar(5);
  synth.GetSequencer()->SetEditSelection(3, 5, 4);
}

// The instrument's state after `prepare`, as kivo-play's --load-state reads it.
void WriteState(const std::string& path, const std::function<void(CVSTSynthKIVO&)>& prepare) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  prepare(*synth);
  void* data = nullptr;
  const VstInt32 size = synth->getChunk(&data, false);
  ASSERT_GT(size, 0);
  const auto* bytes = static_cast<const uint8_t*>(data);
  WriteFileBytes(path, std::vector<uint8_t>(bytes, bytes + size));
}

// The sequencer page with a factory pattern and the song page with a song
// and its loop, loaded from a state, show what the headless editor of that
// state shows after the same page button.
TEST_F(KivoPlay, SequencerAndSongPagesShowTheHeadlessPages) {
  ASSERT_TRUE(HasXTest);
  WriteState(Dir.Path("song.bin"), SongAndFactoryPattern);
  ResetWindowSystem();
  Launch({"--audio", "none", "--no-midi", "--load-state", "song.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, SongAndFactoryPattern), &shown, 60)) << Errors();
  for (const auto& [name, cellX] : {std::pair<const char*, int>{"Sequencer", 52}, {"Song", 62}}) {
    const auto [x, y] = PageButton(cellX);
    const CRgbImage expected = HeadlessEditor({{x, y}}, {}, SongAndFactoryPattern);
    Click(x, y);
    const bool same = WaitForEditor(expected, &shown, 30);
    if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path(std::string(name) + ".png").c_str());
    EXPECT_TRUE(same) << name << " (window picture in " << Dir.Path() << ")";
  }
  CloseWindow();
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

// Parts 1-6 on synthesis types 1-6 (each from its type's template), part 0
// current.
void PartsOnEachType(CVSTSynthKIVO& synth) {
  for (int type = 1; type <= 6; ++type) {
    synth.SelectPart(type, 1);
    synth.SetSysValue(127, static_cast<float>(type));
  }
  synth.SelectPart(0, 1);
}

// The centre of part p's button in the header (grid cells 12 + 3p, 1; 3 x 2 cells).
constexpr std::pair<int, int> PartButton(int part) { return {(12 + 3 * part) * 8 + 12, 1 * 8 + 8}; }

// From the mixer, a part's button and then "Synth" show the page of the
// part's synthesis type (type 3: page 7), as the headless editor shows it
// after the same clicks, for each of the types 1-6 (pages 5-10).
TEST_F(KivoPlay, SynthButtonShowsThePageOfEachTypeAsHeadless) {
  ASSERT_TRUE(HasXTest);
  WriteState(Dir.Path("types.bin"), PartsOnEachType);
  ResetWindowSystem();
  Launch({"--audio", "none", "--no-midi", "--load-state", "types.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, PartsOnEachType), &shown, 60)) << Errors();
  for (int type = 1; type <= 6; ++type) {
    const std::vector<Press> clicks{PageButton(12), PartButton(type), PageButton(32)};
    int32_t page = -1;
    const CRgbImage expected = HeadlessEditor(clicks, [&](GUIHead* head) { page = head->GetPage(); }, PartsOnEachType);
    EXPECT_EQ(page, type + 4);
    for (const Press& c : clicks) Click(c.X, c.Y);
    const bool same = WaitForEditor(expected, &shown, 30);
    if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("type" + std::to_string(type) + ".png").c_str());
    EXPECT_TRUE(same) << "type " << type << " (window picture in " << Dir.Path() << ")";
  }
  CloseWindow();
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

// An empty user pattern (D-16 of bank 3) in the step editor and in the
// song's first cell of track 0, at 120 BPM.
void EmptyPatternInTheSong(CVSTSynthKIVO& synth) {
  CSequencer* seq = synth.GetSequencer();
  seq->SetEditSelection(3, 3, 15);
  seq->ClearPattern();
  seq->SetTempo(120.0f);
  synth.GetSongList()->Clear();
  synth.GetSongList()->SetEntry(0, 0, seq->GetEditedPattern(), 0);
}

// The frequency of the strongest period between 150 and 800 Hz
// (autocorrelation; the notes' waves have strong overtones).
double StrongestPitch(const std::vector<float>& x, size_t from, size_t count) {
  const int minLag = kRate / 800, maxLag = kRate / 150;
  std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
  double best = 0.0;
  for (int lag = minLag; lag <= maxLag + 1; ++lag) {
    double c = 0.0, e = 0.0;
    for (size_t i = from; i < from + count && i + static_cast<size_t>(lag) < x.size(); ++i) {
      c += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
      e += static_cast<double>(x[i + static_cast<size_t>(lag)]) * x[i + static_cast<size_t>(lag)];
    }
    r[static_cast<size_t>(lag)] = e > 0 ? c / std::sqrt(e) : 0.0;
    best = std::max(best, r[static_cast<size_t>(lag)]);
  }
  // The shortest period that correlates nearly as well as the best: a
  // multiple of the period correlates as well and would read an octave low.
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    const double v = r[static_cast<size_t>(lag)];
    if (v >= 0.9 * best && v >= r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)])
      return static_cast<double>(kRate) / lag;
  }
  return 0.0;
}

// Four notes painted with the pointer into the empty pattern on track 0
// (steps 0-3, the range set to them), then the space bar: the capture holds
// the four notes at their pitches, a sixteenth apart at 120 BPM, twice over.
TEST_F(KivoPlay, PaintedNotesPlayAtTheirPitchesOnTheirSteps) {
  ASSERT_TRUE(HasXTest);
  WriteState(Dir.Path("empty.bin"), EmptyPatternInTheSong);
  ResetWindowSystem();
  int stepsX = 0, stepsY = 0, lowest = 0;
  const CRgbImage page4 = HeadlessEditor({PageButton(52)}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("STSQ")) {
        stepsX = o->X;
        stepsY = o->Y;
        lowest = static_cast<CUIStepSequencer*>(o)->GetLowestNote();
      }
  }, EmptyPatternInTheSong);
  ASSERT_GT(stepsY, 0);
  auto stepX = [&](int step) { return stepsX + 79 + 13 * step + 5; };
  auto noteY = [&](int note) { return stepsY + 216 - 5 * (note - lowest) + 2; };
  const int notes[4] = {57, 60, 64, 67};
  for (int note : notes) ASSERT_GE(note, lowest);

  Launch({"--audio", "none", "--no-midi", "--load-state", "empty.bin", "--capture", "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, EmptyPatternInTheSong), &shown, 60)) << Errors();
  Click(PageButton(52).first, PageButton(52).second);
  ASSERT_TRUE(WaitForEditor(page4, &shown, 30)) << "page 4 with the empty pattern; " << Errors();
  // Each note a short drag inside its step's cell on its row.
  for (int s = 0; s < 4; ++s) {
    PointerTo(stepX(s) - 2, noteY(notes[s]));
    PressButton(Button1, true);
    PointerTo(stepX(s) + 2, noteY(notes[s]));
    PressButton(Button1, false);
  }
  // The range 0..3: the end at step 3, then the start at 0.
  Click(stepX(3), stepsY + 20);
  Click(stepX(0), stepsY + 20);
  // The painted pattern shows as the headless editor shows the same strokes.
  std::vector<Press> strokes{PageButton(52)};
  for (int s = 0; s < 4; ++s) strokes.emplace_back(stepX(s), noteY(notes[s]));
  strokes.emplace_back(stepX(3), stepsY + 20);
  strokes.emplace_back(stepX(0), stepsY + 20);
  const CRgbImage painted = HeadlessEditor(strokes, {}, EmptyPatternInTheSong);
  const bool same = WaitForEditor(painted, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("painted.png").c_str());
  ASSERT_TRUE(same) << "the painted pattern (" << Dir.Path() << ")";

  const std::string out = Dir.Path("out.wav");
  const size_t pressed = FramesInGrowingWave(out);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_space), True, CurrentTime);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_space), False, CurrentTime);
  XFlush(display);
  const double step = kRate * 60.0 / 120.0 / 4.0;  // a sixteenth
  WaitForAudio(out, pressed, static_cast<size_t>(step * 10 + kRate));
  ParkPointer();
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), pressed + static_cast<size_t>(step * 8 + 4096));
  EXPECT_LT(Rms(left, 0, pressed), 1e-4) << "silent before play";
  size_t first = pressed;
  while (first < left.size() && std::fabs(left[first]) < 0.01f) ++first;
  ASSERT_LT(first, pressed + kRate) << "nothing played";
  for (int s = 0; s < 8; ++s) {
    const size_t from = first + static_cast<size_t>(s * step) + 512;
    const double want = 440.0 * std::pow(2.0, (notes[s % 4] - 69) / 12.0);
    const double got = StrongestPitch(left, from, 2048);
    EXPECT_NEAR(1200.0 * std::log2(got / want), 0.0, 30.0) << "step " << s << ": " << got << " Hz";
    EXPECT_GT(Rms(left, from, from + 2048), 0.005) << "step " << s << " is silent";
  }
}

// A note of a beat and a half every two beats (one second at 120 BPM).
void WriteRepeatedNote(const std::string& path, uint8_t key, int count) {
  CTrackBuilder track;
  for (int i = 0; i < count; ++i) track.Event(i == 0 ? 0 : 240, {0x90, key, 100}).Event(720, {0x80, key, 0});
  track.End(0);
  WriteFileBytes(path, Concat({SmfHeader(0, 1, 480), track.Chunk()}));
}

// MEG 1 set to "ADSR" through its context menu (310) and then the EG page
// show what the headless editor shows after the same clicks; EG 1's sustain
// handle dragged to the panel's bottom and then to its top stores 127/128
// (read back from the saved state), and the next note after the raise sounds
// louder than the one after the lowering (a held note keeps the sustain level
// it latched at the end of its attack, so whole notes are compared).
TEST_F(KivoPlay, EnvelopeMenuEgPageAndTheSustainDrag) {
  ASSERT_TRUE(HasXTest);
  int envX = 0, envY = 0;
  Rect eg1{};
  HeadlessEditor({}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("MENV") && o->IsVisible()) {
        envX = o->X;
        envY = o->Y;
      }
  });
  ASSERT_GT(envY, 0);
  const Press menu(envX + 300, envY + 60, true), tab(envX + 154, envY + 8);
  Rect adsr{};
  HeadlessEditor({menu}, [&](GUIHead* head) {
    ASSERT_TRUE(head->IsMenuOpen());
    EXPECT_EQ(head->GetMenu().GetMenuId(), kEnvelopeMenu);
    adsr = head->GetMenu().GetItemRect(3);  // AD, ADR, ADSR
  });
  const Press choose(adsr.left + 10, adsr.top + 4);
  const CRgbImage adsrShown = HeadlessEditor({menu, choose});
  const CRgbImage egPage = HeadlessEditor({menu, choose, tab}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("MENV") && o->IsVisible()) eg1 = static_cast<CUIMEnvelope*>(o)->GetEgPanelRect(186);
  });
  ASSERT_GT(eg1.bottom, eg1.top);

  WriteRepeatedNote(Dir.Path("notes.mid"), 69, 40);
  Launch({"--audio", "none", "--no-midi", "--play", "notes.mid", "--capture", "out.wav", "--save-state",
          "state.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor(), &shown, 60)) << Errors();
  RightClick(menu.X, menu.Y);
  Click(choose.X, choose.Y);
  bool same = WaitForEditor(adsrShown, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("adsr.png").c_str());
  EXPECT_TRUE(same) << "MEG 1 after ADSR (" << Dir.Path() << ")";
  Click(tab.X, tab.Y);
  same = WaitForEditor(egPage, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("eg.png").c_str());
  EXPECT_TRUE(same) << "the EG page (" << Dir.Path() << ")";

  // EG 1's sustain (at its top by default) dragged to the panel's bottom,
  // a note, then to above the panel's top, a note: each note that starts a
  // second after a drag, whole.
  const std::string out = Dir.Path("out.wav");
  WaitForAudio(out, 0, 2 * kRate);
  const int x = eg1.left + static_cast<int>((eg1.right - eg1.left) * 1.8f / 3.1f);
  auto dragSustain = [&](int toY) {
    const int fromY = (eg1.top + eg1.bottom) / 2;
    PointerTo(x, fromY);
    PressButton(Button1, true);
    for (int i = 1; i <= 8; ++i) PointerTo(x, fromY + (toY - fromY) * i / 8);
    PressButton(Button1, false);
    XSync(display, False);
    const size_t after = (FramesInGrowingWave(out) / kRate + 2) * kRate;
    WaitForAudio(out, after, kRate);
    return after;
  };
  const size_t low = dragSustain(eg1.bottom + 10);
  const size_t high = dragSustain(eg1.top - 10);
  ParkPointer();
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), high + kRate);
  // Each note from its start: the level over 0.35-0.65 s (the sustain, before the release at 0.75 s).
  auto level = [&](size_t start) { return Rms(left, start + kRate * 35 / 100, start + kRate * 65 / 100); };
  const double first = level(kRate), lowered = level(low), raised = level(high);
  EXPECT_GT(first, 0.01) << "the notes sound";
  EXPECT_GT(raised, 1.5 * lowered) << lowered << " -> " << raised;
  EXPECT_NEAR(20.0 * std::log10(raised / first), 0.0, 1.0) << "the top is the default's level";

  // The stored value, from the state kivo-play saved.
  std::ifstream file(Dir.Path("state.bin"), std::ios::binary);
  std::vector<uint8_t> state((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(state.size(), 1000u);
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setChunk(state.data(), static_cast<VstInt32>(state.size()), false);
  EXPECT_FLOAT_EQ(synth->getParameter(synth->GetParameterInterface().GetAutomationIndex(188)), 127.0f / 128.0f);
}

// A knob turned in the window, the state saved at the end: kivo-play started
// again from that state shows the same picture.
TEST_F(KivoPlay, SavedStateShowsTheSamePictureAfterARestart) {
  ASSERT_TRUE(HasXTest);
  const CRgbImage first = HeadlessEditor();
  Launch({"--audio", "none", "--no-midi", "--save-state", "state.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(first, &shown, 60)) << Errors();
  WheelAt(kVolumeX, kVolumeY, Button5, 3);
  // The pointer leaves the window (its tooltip goes, the knob keeps the
  // focus and shows its value); wait for the knob to show the turn and the
  // picture to settle.
  ParkPointer();
  CRgbImage turned, previous;
  for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    previous = turned;
    if (X11ReadWindow(editor, &turned) && DifferingBytes(turned, first) > 0 &&
        DifferingBytes(turned, previous) == 0)
      break;
  }
  ASSERT_GT(DifferingBytes(turned, first), 0u) << "the knob never turned";
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  Launch({"--audio", "none", "--no-midi", "--load-state", "state.bin"});
  // The same pointer path: over the knob (it takes the focus), then away.
  top = editor = 0;
  for (auto end = Clock::now() + std::chrono::seconds(60);
       Clock::now() < end && Running() && !FindWindowAndChild(display, "KIVO", &top, &editor);)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(editor, 0u) << Errors();
  PointerTo(kVolumeX, kVolumeY);
  ParkPointer();
  const bool same = WaitForEditor(turned, &shown, 60);
  if (!same && shown.Width > 0) {
    SaveImagePng(shown, Dir.Path("restarted.png").c_str());
    SaveImagePng(turned, Dir.Path("turned.png").c_str());
  }
  EXPECT_TRUE(same) << "the restarted window differs from the saved one; " << Errors();
  CloseWindow();
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

// The centre of oscillator 1's wave selection on page 2 (grid cell 2, 14; 10 x 2 cells).
constexpr int kWaveX = 2 * 8 + 40, kWaveY = 14 * 8 + 8;

// While a low note holds: a click on the wave selection opens its list as
// the headless editor shows it; choosing "Sine" shows it in the box and the
// sound loses its overtones.
TEST_F(KivoPlay, TheWaveListChangesTheValueAndTheSound) {
  ASSERT_TRUE(HasXTest);
  Rect sine{};
  const CRgbImage listed = HeadlessEditor({{kWaveX, kWaveY}}, [&](GUIHead* head) {
    ASSERT_TRUE(head->IsMenuOpen());
    sine = head->GetMenu().GetItemRect(5);
  });
  const int sineX = sine.left + 10, sineY = sine.top + 4;
  const CRgbImage chosen = HeadlessEditor({{kWaveX, kWaveY}, {sineX, sineY}});
  WriteHeldNote(Dir.Path("held.mid"), 45, 200);
  Launch({"--audio", "none", "--no-midi", "--play", "held.mid", "--capture", "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor(), &shown, 60)) << Errors();
  const std::string out = Dir.Path("out.wav");
  WaitForAudio(out, 0, kRate);
  Click(kWaveX, kWaveY);
  bool same = WaitForEditor(listed, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("listed.png").c_str());
  ASSERT_TRUE(same) << "the list did not open as it does headless (" << Dir.Path() << ")";
  const size_t choice = FramesInGrowingWave(out);
  Click(sineX, sineY);
  same = WaitForEditor(chosen, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("chosen.png").c_str());
  EXPECT_TRUE(same) << "the box does not show the choice (" << Dir.Path() << ")";
  WaitForAudio(out, choice, kRate);
  ParkPointer();
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), choice + kRate);
  auto centroid = [&](size_t end) {
    return spectrum::Centroid(std::vector<float>(left.begin() + static_cast<long>(end - 8192),
                                                 left.begin() + static_cast<long>(end)),
                              kRate);
  };
  const double before = centroid(choice), after = centroid(choice + kRate);
  EXPECT_LT(after, 0.8 * before) << before << " -> " << after;
  EXPECT_GT(Rms(left, choice + kRate - 8192, choice + kRate), 0.005) << "the sine still sounds";
}

// ALSA's "null" device takes the blocks without a sound card.
TEST_F(KivoPlay, AlsaPlaysTheSongThroughTheNullDevice) {
  WriteHeldNote(Dir.Path("held.mid"), 69, 8);
  Launch({"--audio", "alsa", "--device", "null", "--no-editor", "--no-midi", "--play", "held.mid", "--capture",
          "alsa.wav", "--seconds", "1"});
  ASSERT_EQ(WaitForExit(60), 0) << Errors();
  EXPECT_NE(Errors().find("playing through alsa"), std::string::npos) << Errors();
  const std::vector<float> left = ReadLeft(Dir.Path("alsa.wav"));
  ASSERT_GE(left.size(), static_cast<size_t>(kRate));
  EXPECT_NEAR(Pitch(left, kRate / 2, kRate), 440.0, 1.0);
  EXPECT_GT(Rms(left, kRate / 2, kRate), 0.01);
}

TEST_F(KivoPlay, OneLineErrorsExitWithStatus1) {
  struct Case {
    std::vector<std::string> Arguments;
    const char* Message;
  };
  const Case cases[] = {
      {{"--audio", "pulse"}, "--audio takes jack, alsa or none"},
      {{"--block", "7"}, "--block needs"},
      {{"--play", "missing.mid", "--audio", "none"}, "missing.mid"},
      {{"--frobnicate"}, "unknown option"},
      {{"--audio", "none", "--module", "/nonexistent/libkivo.so"}, "cannot load the module"},
  };
  for (const Case& c : cases) {
    Launch(c.Arguments);
    EXPECT_EQ(WaitForExit(60), 1);
    const std::string errors = Errors();
    EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

// ---- JACK ----

const char* FindJackd() {
  for (const char* path : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
    if (access(path, X_OK) == 0) return path;
  return nullptr;
}

// The test's own JACK client: a MIDI out port that sends one note when asked
// and an audio in port recorded from then on.
struct NoteProbe {
  jack_port_t* MidiOut = nullptr;
  jack_port_t* In = nullptr;
  std::atomic<bool> SendNote{false};
  std::atomic<size_t> Recorded{0};
  uint32_t Cycles = 0;  // the process thread's own
  std::vector<float> Samples = std::vector<float>(static_cast<size_t>(kRate) * 4);

  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<NoteProbe*>(arg);
    void* midi = jack_port_get_buffer(self->MidiOut, frames);
    jack_midi_clear_buffer(midi);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->In, frames));
    // The note goes out every eighth cycle until it is heard: a connection made just
    // before may not carry the first cycle's event on a loaded machine. Recording
    // starts with the first cycle that holds sound.
    if (self->SendNote.load() && self->Recorded.load() == 0) {
      float peak = 0.0f;
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(in[i]));
      if (peak > 1e-4f) {
        self->Recorded.store(1);
      } else if (self->Cycles++ % 8 == 0) {
        const jack_midi_data_t note[3] = {0x90, 69, 100};
        jack_midi_event_write(midi, 0, note, 3);
      }
    }
    size_t at = self->Recorded.load();
    if (at > 0) {
      for (jack_nframes_t i = 0; i < frames && at - 1 < self->Samples.size(); ++i) self->Samples[at++ - 1] = in[i];
      self->Recorded.store(at);
    }
    return 0;
  }
};

TEST_F(KivoPlay, JackNoteComesOutAtItsPitchWhileTheEditorIsOpen) {
  const char* jackd = FindJackd();
  if (jackd == nullptr) GTEST_SKIP() << "jackd is not installed";
  const std::string name = "kivo-test-" + std::to_string(getpid());
  const pid_t server = fork();
  if (server == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // A long client timeout and period: the sanitizer build on a loaded machine must not be
    // thrown out of the graph for a late block.
    execl(jackd, "jackd", "-r", "-t", "20000", "-n", name.c_str(), "-d", "dummy", "-r", "44100", "-p", "1024",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(server, 0);
  struct StopServer {
    pid_t Pid;
    ~StopServer() {
      if (Pid <= 0) return;
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  } stopServer{server};

  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
  jack_client_t* client = nullptr;
  for (auto end = Clock::now() + std::chrono::seconds(10); client == nullptr && Clock::now() < end;) {
    // A server that cannot run on this machine at all (no shared memory, say) ends at once.
    int exited = 0;
    if (waitpid(server, &exited, WNOHANG) == server) {
      stopServer.Pid = -1;
      GTEST_SKIP() << "jackd cannot run here (status " << exited << ")";
    }
    jack_status_t status{};
    client = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                              name.c_str());
    if (client == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(client, nullptr) << "jackd did not start";
  ASSERT_EQ(jack_get_sample_rate(client), static_cast<jack_nframes_t>(kRate));
  NoteProbe probe;
  probe.MidiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  probe.In = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, &NoteProbe::Process, &probe);
  ASSERT_EQ(jack_activate(client), 0);

  const CRgbImage expected = HeadlessEditor();
  Launch({"--audio", "jack", "--no-connect"}, name);
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(expected, &shown, 60)) << Errors();
  ASSERT_NE(jack_port_by_name(client, "kivo-play:midi_in"), nullptr) << Errors();
  ASSERT_EQ(jack_connect(client, "probe:midi_out", "kivo-play:midi_in"), 0);
  ASSERT_EQ(jack_connect(client, "kivo-play:out_left", "probe:in"), 0);

  probe.SendNote = true;
  for (auto end = Clock::now() + std::chrono::seconds(30); probe.Recorded.load() < 2u * kRate && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(probe.Recorded.load(), 2u * kRate);
  EXPECT_NEAR(Pitch(probe.Samples, kRate / 2, 2 * kRate), 440.0, 1.0);
  EXPECT_GT(Rms(probe.Samples, kRate / 2, 2 * kRate), 0.01);
  // The editor was open throughout.
  EXPECT_TRUE(FindWindowAndChild(display, "KIVO", &top, &editor));

  jack_deactivate(client);
  jack_client_close(client);
  kill(Child, SIGTERM);
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

// The centre of the open pop-up menu's item that sends `command` (-1, -1
// when the menu does not offer it on its first level).
std::pair<int, int> MenuItemAt(GUIHead* head, int32_t command) {
  const int32_t p = MenuItemWithCommand(head->GetMenu(), command);
  if (p < 0) return {-1, -1};
  const Rect r = head->GetMenu().GetItemRect(p);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Oscillator 1 alone into both filters wide open, without part effects
// (the default program's chorus would comb the harmonics).
void Oscillator1Alone(CVSTSynthKIVO& synth) {
  CVSTEditorKIVO* e = synth.GetEditorObject();
  for (int id : {8, 9, 10, 11, 12, 15, 17, 18, 33, 34, 315, 316, 317}) e->SetValue(kEditorValuePart, id, 0.0f);
  for (int id : {16, 32}) e->SetValue(kEditorValuePart, id, 1.0f);
}

// The start of the repeated note (one a second) that begins at least a
// second after now.
size_t NextWholeNote(const std::string& out) { return (FramesInGrowingWave(out) / kRate + 2) * kRate; }

// Oscillator 1 alone, note 60 repeated: "Custom wave" chosen from its list
// opens dialog 2; "Sawtooth" from the editor's menu makes the note's
// harmonics 1-8 fall as 1/h, "Sine" then leaves the fundamental alone (2-8
// at least 40 dB down). Each step shows what the headless editor shows.
TEST_F(KivoPlay, CustomWaveMenuMakesTheHeardNoteASawtoothThenASine) {
  ASSERT_TRUE(HasXTest);
  const Press wave(kWaveX, kWaveY);
  std::pair<int, int> custom{-1, -1}, saw{-1, -1}, sine{-1, -1};
  HeadlessEditor({wave}, [&](GUIHead* head) { custom = MenuItemAt(head, 64); }, Oscillator1Alone);
  ASSERT_GE(custom.first, 0);
  Rect partial{};
  HeadlessEditor({wave, custom}, [&](GUIHead* head) {
    EXPECT_EQ(head->GetDialog(), 2);
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("PEDT") && o->IsVisible()) partial = o->GetRect();
  }, Oscillator1Alone);
  ASSERT_GT(partial.right, partial.left);
  const Press menu(partial.left + 200, partial.top + 60, true);
  HeadlessEditor({wave, custom, menu}, [&](GUIHead* head) {
    ASSERT_TRUE(head->IsMenuOpen());
    EXPECT_EQ(head->GetMenu().GetMenuId(), kPartialMenu);
    saw = MenuItemAt(head, 2);
    sine = MenuItemAt(head, 5);
  }, Oscillator1Alone);
  ASSERT_GE(saw.first, 0);
  ASSERT_GE(sine.first, 0);
  const CRgbImage dialog = HeadlessEditor({wave, custom}, {}, Oscillator1Alone);
  const CRgbImage sawShown = HeadlessEditor({wave, custom, menu, saw}, {}, Oscillator1Alone);
  const CRgbImage sineShown = HeadlessEditor({wave, custom, menu, saw, menu, sine}, {}, Oscillator1Alone);

  WriteState(Dir.Path("alone.bin"), Oscillator1Alone);
  WriteRepeatedNote(Dir.Path("notes.mid"), 60, 40);
  Launch({"--audio", "none", "--no-midi", "--load-state", "alone.bin", "--play", "notes.mid", "--capture",
          "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, Oscillator1Alone), &shown, 60)) << Errors();
  auto step = [&](const std::vector<Press>& clicks, const CRgbImage& expected, const char* name) {
    for (const Press& c : clicks) {
      if (c.Right)
        RightClick(c.X, c.Y);
      else
        Click(c.X, c.Y);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool same = WaitForEditor(expected, &shown, 30);
    if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path(std::string(name) + ".png").c_str());
    EXPECT_TRUE(same) << name << " (window picture in " << Dir.Path() << ")";
  };
  const std::string out = Dir.Path("out.wav");
  step({wave, custom}, dialog, "dialog");
  step({menu, saw}, sawShown, "sawtooth");
  const size_t sawNote = NextWholeNote(out);
  WaitForAudio(out, sawNote, kRate);
  step({menu, sine}, sineShown, "sine");
  const size_t sineNote = NextWholeNote(out);
  WaitForAudio(out, sineNote, kRate);
  ParkPointer();
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), sineNote + kRate);
  const double f0 = 261.6256;
  // Each note 0.18-0.37 s from its start, in its sustain.
  const std::vector<double> sawDb = spectrum::HarmonicLevels(left, sawNote + 8000, 8192, f0, kRate, 8);
  const std::vector<double> sineDb = spectrum::HarmonicLevels(left, sineNote + 8000, 8192, f0, kRate, 8);
  EXPECT_GT(Rms(left, sawNote + 8000, sawNote + 16192), 0.01) << "the sawtooth sounds";
  EXPECT_GT(Rms(left, sineNote + 8000, sineNote + 16192), 0.01) << "the sine sounds";
  for (int h = 2; h <= 8; ++h) {
    EXPECT_NEAR(sawDb[h - 1] + 20.0 * std::log10(h), 0.0, 3.0) << "sawtooth harmonic " << h;
    EXPECT_LT(sineDb[h - 1], -40.0) << "sine harmonic " << h;
  }
}

// The spectrum synthesis type on part 1, note 60 repeated: on page 6 the
// spectrum editor's Osc A tab, "Sine" from its menu, then a stroke drawn
// with the pointer that raises the bands from the fundamental upwards: the
// note grows far brighter.
TEST_F(KivoPlay, DrawingOscABandsOnPage6ChangesTheSpectrumSound) {
  ASSERT_TRUE(HasXTest);
  std::filesystem::copy_file(std::string(KIVO_FACTORY_DATA_DIR) + "DEFspecKIVO.fxp", Dir.Path("data/DEFspecKIVO.fxp"));
  auto spectral = [](CVSTSynthKIVO& synth) {
    synth.SelectPart(0, 1);
    synth.SetSysValue(127, 2.0f);
  };
  Rect tab{}, plot{};
  HeadlessEditor({PageButton(32)}, [&](GUIHead* head) {
    EXPECT_EQ(head->GetPage(), 6);
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("WEDT") && o->IsVisible()) {
        auto* w = static_cast<CUIWaveEditor*>(o);
        w->ComputeLayout();
        tab = w->GetTabRect(kWaveOscA);
        plot = w->GetPlotRect();
      }
  }, spectral);
  ASSERT_GT(plot.right, plot.left);
  const Press synthPage(PageButton(32)), oscA(tab.left + 8, tab.top + 5), menu(plot.left + 256, plot.top + 50, true);
  std::pair<int, int> sine{-1, -1};
  HeadlessEditor({synthPage, oscA, menu}, [&](GUIHead* head) {
    ASSERT_TRUE(head->IsMenuOpen());
    EXPECT_EQ(head->GetMenu().GetMenuId(), kPartialMenu);
    sine = MenuItemAt(head, 5);
  }, spectral);
  ASSERT_GE(sine.first, 0);
  const CRgbImage sineShown = HeadlessEditor({synthPage, oscA, menu, sine}, {}, spectral);

  // The state is made with the spectrum template at hand, as the headless
  // editors are.
  char saved[sizeof(gGlobalData.InstallPath)];
  std::memcpy(saved, gGlobalData.InstallPath, sizeof(saved));
  std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Dir.Path("data").c_str());
  WriteState(Dir.Path("spectral.bin"), spectral);
  std::memcpy(gGlobalData.InstallPath, saved, sizeof(saved));
  WriteRepeatedNote(Dir.Path("notes.mid"), 60, 40);
  Launch({"--audio", "none", "--no-midi", "--load-state", "spectral.bin", "--play", "notes.mid", "--capture",
          "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, spectral), &shown, 60)) << Errors();
  for (const Press& c : {synthPage, oscA}) {
    Click(c.X, c.Y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  RightClick(menu.X, menu.Y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Click(sine.first, sine.second);
  bool same = WaitForEditor(sineShown, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("sine.png").c_str());
  EXPECT_TRUE(same) << "Osc A after \"Sine\" (window picture in " << Dir.Path() << ")";
  const std::string out = Dir.Path("out.wav");
  const size_t sineNote = NextWholeNote(out);
  WaitForAudio(out, sineNote, kRate);

  // The stroke: from the fundamental near the bottom to harmonic 16 at the top.
  const int fromX = plot.left + 1, fromY = plot.bottom - 10, toX = plot.left + 256, toY = plot.top + 5;
  PointerTo(fromX, fromY);
  PressButton(Button1, true);
  for (int i = 1; i <= 16; ++i) PointerTo(fromX + (toX - fromX) * i / 16, fromY + (toY - fromY) * i / 16);
  PressButton(Button1, false);
  XSync(display, False);
  CRgbImage drawn;
  for (auto end = Clock::now() + std::chrono::seconds(30);
       Clock::now() < end && !(X11ReadWindow(editor, &drawn) && DifferingBytes(drawn, sineShown) > 0);)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(DifferingBytes(drawn, sineShown), 0u) << "the stroke never showed";
  const size_t drawnNote = NextWholeNote(out);
  WaitForAudio(out, drawnNote, kRate);
  ParkPointer();
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), drawnNote + kRate);
  auto block = [&](size_t note) {
    return std::vector<float>(left.begin() + static_cast<long>(note + 8192),
                              left.begin() + static_cast<long>(note + 16384));
  };
  const double before = spectrum::Centroid(block(sineNote), kRate), after = spectrum::Centroid(block(drawnNote), kRate);
  EXPECT_GT(Rms(left, sineNote + 8192, sineNote + 16384), 0.005) << "the sine sounds";
  EXPECT_GT(Rms(left, drawnNote + 8192, drawnNote + 16384), 0.005) << "the drawn spectrum sounds";
  EXPECT_GT(after, 2.0 * before) << before << " Hz -> " << after << " Hz";
}

// ---- The 8D pad and the on-screen keyboard, live ----

// The state of an instrument as a file that --load-state reads: filter 1's
// cutoff low and assigned to pad 1's X axis (299) at the full amount.
std::vector<uint8_t> CutoffOnPadOneState() {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->GetEditorObject()->SetValue(kEditorValuePart, 16, 0.3f);
  CPIBase& parameters = synth->GetParameterInterface();
  parameters.SetAssignAxis(0, true);
  parameters.SetAssignment(0, 16, 63);
  parameters.SetAssignAxis(0, false);
  void* data = nullptr;
  const VstInt32 size = synth->getChunk(&data, false);
  return {static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Pad 1's axes (299-306) and the amount pad 1's X axis gives filter 1's
// cutoff, of an instrument restored from a state file.
struct PadState {
  float Axes[8] = {};
  int32_t CutoffAmount = 0;
  bool Read(const std::vector<uint8_t>& state) {
    auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    if (state.empty() || !synth->RestoreStateChunk(state.data(), static_cast<int64_t>(state.size()))) return false;
    for (int id = 299; id <= 306; ++id) Axes[id - 299] = synth->GetEditorObject()->GetValue(kEditorValuePart, id);
    CPIBase& parameters = synth->GetParameterInterface();
    parameters.SetAssignAxis(0, true);
    parameters.GetAssignment(0, 16, CutoffAmount);
    parameters.SetAssignAxis(0, false);
    return true;
  }
};

// Brightness: the level of the first difference against the level.
double Brightness(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<float> d;
  for (size_t i = from + 1; i < std::min(to, s.size()); ++i) d.push_back(s[i] - s[i - 1]);
  return Rms(d, 0, d.size()) / std::max(Rms(s, from, to), 1e-9);
}

// With filter 1's cutoff assigned to pad 1's X axis, a press on the pad's top
// quadrant where X is near 0 and then a drag to its left edge (X at its top)
// change ids 299/300 and open the filter in the captured sound; the state
// kivo-play saves keeps the axes and the assignment, and a kivo-play started
// from it saves them again unchanged.
TEST_F(KivoPlay, ADragOnThePadMovesItsAxesAndTheAssignedCutoff) {
  ASSERT_TRUE(HasXTest);
  const std::vector<uint8_t> state = CutoffOnPadOneState();
  WriteFileBytes(Dir.Path("state.bin"), state);
  const auto restore = [&](CVSTSynthKIVO& synth) {
    ASSERT_TRUE(synth.RestoreStateChunk(state.data(), static_cast<int64_t>(state.size())));
  };
  const auto modulation = PageButton(42);
  Rect pad{};
  const CRgbImage page3 = HeadlessEditor({modulation}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("UI8D") && o->IsVisible()) pad = o->GetRect();
  }, restore);
  ASSERT_GT(pad.right, pad.left) << "no pad on page 3";
  const int cx = (pad.left + pad.right) / 2, cy = (pad.top + pad.bottom) / 2;

  WriteHeldNote(Dir.Path("held.mid"), 45, 200);
  Launch({"--audio", "none", "--no-midi", "--load-state", "state.bin", "--play", "held.mid", "--capture", "out.wav",
          "--save-state", "saved.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor({}, {}, restore), &shown, 60)) << Errors();
  Click(modulation.first, modulation.second);
  bool same = WaitForEditor(page3, &shown, 30);
  if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("page3.png").c_str());
  ASSERT_TRUE(same) << "page 3 (" << Dir.Path() << ")";

  const std::string out = Dir.Path("out.wav");
  // A press right of the top triangle's axis: X near 0, the filter nearly closed.
  Click(cx + 25, cy - 35);
  const size_t dark = FramesInGrowingWave(out) + kRate;
  WaitForAudio(out, dark, kRate / 2);
  CRgbImage before;
  ASSERT_TRUE(X11ReadWindow(editor, &before));
  // A drag to the upper left edge near the tip: X to its top, Y a little up.
  PointerTo(cx - 10, cy - 30);
  PressButton(Button1, true);
  for (int i = 1; i <= 10; ++i) PointerTo(cx - 10 - 5 * i, cy - 30 - 6 * i);
  PressButton(Button1, false);
  XSync(display, False);
  const size_t bright = FramesInGrowingWave(out) + kRate;
  WaitForAudio(out, bright, kRate / 2);
  ParkPointer();
  CRgbImage after;
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (X11ReadWindow(editor, &after) && after.Pixels != before.Pixels) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(after.Pixels, before.Pixels) << "the ball moved";
  CloseWindow();
  ASSERT_EQ(WaitForExit(30), 0) << Errors();

  const std::vector<float> left = ReadLeft(out);
  ASSERT_GE(left.size(), bright + kRate / 2);
  const double darkLevel = Rms(left, dark, dark + kRate / 2), brightLevel = Rms(left, bright, bright + kRate / 2);
  EXPECT_GT(brightLevel, 1e-3);
  EXPECT_GT(brightLevel, 3.0 * darkLevel) << darkLevel << " -> " << brightLevel;
  EXPECT_GT(Brightness(left, bright, bright + kRate / 2), 1.5 * Brightness(left, dark, dark + kRate / 2));

  PadState saved;
  ASSERT_TRUE(saved.Read(ReadBytes(Dir.Path("saved.bin"))));
  EXPECT_GT(saved.Axes[0], 0.9f) << "299, pad 1's X";
  EXPECT_NEAR(saved.Axes[1], 0.23f, 0.1f) << "300, pad 1's Y";
  EXPECT_EQ(saved.CutoffAmount, 63);

  // Started again from the saved state: the same axes and amount are saved again.
  Launch({"--audio", "none", "--no-midi", "--no-editor", "--load-state", "saved.bin", "--seconds", "0.2",
          "--save-state", "again.bin"});
  ASSERT_EQ(WaitForExit(30), 0) << Errors();
  PadState again;
  ASSERT_TRUE(again.Read(ReadBytes(Dir.Path("again.bin"))));
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(again.Axes[i], saved.Axes[i]) << 299 + i;
  EXPECT_EQ(again.CutoffAmount, 63);
}

// Pad axes and an assignment amount saved in a project come back when
// kivo-play loads the project (and saves its state).
TEST_F(KivoPlay, PadAxesAndAmountsComeBackThroughAProject) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  const std::vector<uint8_t> state = CutoffOnPadOneState();
  ASSERT_TRUE(synth->RestoreStateChunk(state.data(), static_cast<int64_t>(state.size())));
  const float axes[8] = {0.9f, 0.1f, 0.2f, 0.8f, 0.3f, 0.7f, 0.4f, 0.6f};
  for (int id = 299; id <= 306; ++id) synth->GetEditorObject()->SetValue(kEditorValuePart, id, axes[id - 299]);
  CPIBase& parameters = synth->GetParameterInterface();
  parameters.SetAssignAxis(5, true);
  parameters.SetAssignment(0, 16, -40);
  parameters.SetAssignAxis(5, false);
  ASSERT_TRUE(synth->GetProgramStore().SaveProjectFile(Dir.Path("pad.kvp").c_str()));

  Launch({"--audio", "none", "--no-midi", "--no-editor", "--project", "pad.kvp", "--seconds", "0.2", "--save-state",
          "loaded.bin"});
  ASSERT_EQ(WaitForExit(30), 0) << Errors();
  PadState loaded;
  ASSERT_TRUE(loaded.Read(ReadBytes(Dir.Path("loaded.bin"))));
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(loaded.Axes[i], axes[i]) << 299 + i;
  EXPECT_EQ(loaded.CutoffAmount, 63);
  auto check = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  const std::vector<uint8_t> bytes = ReadBytes(Dir.Path("loaded.bin"));
  ASSERT_TRUE(check->RestoreStateChunk(bytes.data(), static_cast<int64_t>(bytes.size())));
  CPIBase& restored = check->GetParameterInterface();
  restored.SetAssignAxis(5, true);
  int32_t amount = 0;
  EXPECT_TRUE(restored.GetAssignment(0, 16, amount));
  EXPECT_EQ(amount, -40) << "pad 3's Y axis";
  restored.SetAssignAxis(5, false);
}

// Clicks on two keys of the synthesis pages' keyboard while kivo-play runs:
// each key shows held as the headless editor shows it with the note held
// (the rest of the window as well) and sounds at its pitch.
// A stand-in "zenity" that never answers: each one started records its
// process id as a file "pid.<id>" and its arguments in "args.<id>" in
// `folder`, then waits ten minutes (a person who never closes the dialog).
void AddDialogThatNeverAnswers(const std::string& bin, const std::string& folder) {
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(folder);
  const std::string script = "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + folder + "/args.$$\n"
                             "echo $$ > " + folder + "/pid.$$\n"
                             "exec /bin/sleep 600\n";
  WriteTextFile(bin + "/zenity", script);
  chmod((bin + "/zenity").c_str(), 0755);
}

// The dialogs started so far: process id and arguments.
std::vector<std::pair<pid_t, std::string>> StartedDialogs(const std::string& folder) {
  std::vector<std::pair<pid_t, std::string>> dialogs;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename();
    if (name.rfind("pid.", 0) != 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + 4));
    dialogs.emplace_back(pid, ReadTextFile(folder + "/args." + std::to_string(pid)));
  }
  return dialogs;
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// A file dialog and a message box ("Help..." without a manual) held open
// for the whole run: the window goes on redrawing (the on-screen keyboard
// shows the song's notes coming and going), the capture has every frame,
// --seconds ends kivo-play on time, and neither dialog's process is left.
TEST_F(KivoPlay, DialogsHeldOpenFreezeNothingAndEndWithKivoPlay) {
  ASSERT_TRUE(HasXTest);
  ExtraPath = Dir.Path("bin");
  AddDialogThatNeverAnswers(ExtraPath, Dir.Path("dialogs"));
  constexpr std::pair<int, int> kMenuButton = {106 * 8 + 24, 1 * 8 + 8};
  constexpr std::pair<int, int> kBackground = {940, 320};
  std::pair<int, int> loadBank{-1, -1}, help{-1, -1};
  Rect keys{};
  const CRgbImage page2 = HeadlessEditor({}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("KEYB") && o->IsVisible()) keys = o->GetRect();
  });
  HeadlessEditor({kMenuButton}, [&](GUIHead* head) { loadBank = MenuItemAt(head, 1); });
  HeadlessEditor({Press(kBackground.first, kBackground.second, true)}, [&](GUIHead* head) {
    ASSERT_TRUE(head->IsMenuOpen());
    EXPECT_EQ(head->GetMenu().GetMenuId(), 399);
    help = MenuItemAt(head, 0);
  });
  ASSERT_GT(keys.right, keys.left);
  ASSERT_GE(loadBank.first, 0) << "no \"Load bank...\" in the main menu";
  ASSERT_GE(help.first, 0) << "no \"Help...\" in the background's menu";

  constexpr double kSeconds = 14.0;
  WriteRepeatedNote(Dir.Path("notes.mid"), 69, 40);
  Launch({"--audio", "none", "--no-midi", "--play", "notes.mid", "--capture", "out.wav", "--seconds", "14"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(page2, &shown, 60)) << Errors();
  Click(kMenuButton.first, kMenuButton.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Click(loadBank.first, loadBank.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RightClick(kBackground.first, kBackground.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Click(help.first, help.second);
  ParkPointer();
  std::vector<std::pair<pid_t, std::string>> dialogs;
  for (auto end = Clock::now() + std::chrono::seconds(30); dialogs.size() < 2 && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dialogs = StartedDialogs(Dir.Path("dialogs"));
  }
  ASSERT_EQ(dialogs.size(), 2u) << "the file dialog and the message box show; " << Errors();
  std::string arguments;
  for (const auto& d : dialogs) arguments += d.second;
  EXPECT_NE(arguments.find("--title=Load bank from file...\n"), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("--error\n"), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("Manual.pdf< not found"), std::string::npos) << arguments;

  // While both show, the keyboard keeps following the notes.
  std::vector<std::vector<uint8_t>> seen;
  for (int i = 0; i < 16 && Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!X11ReadWindow(editor, &shown)) continue;
    const std::vector<uint8_t> area = pixels::Crop(shown, keys.left, keys.top, keys.right, keys.bottom).Pixels;
    if (std::find(seen.begin(), seen.end(), area) == seen.end()) seen.push_back(area);
  }
  EXPECT_GE(seen.size(), 2u) << "the window stopped redrawing while the dialogs showed";
  for (const auto& d : dialogs) EXPECT_FALSE(ProcessGone(d.first)) << "dialog " << d.first << " still shows";

  ASSERT_EQ(WaitForExit(90), 0) << "--seconds did not end kivo-play; " << Errors();
  const size_t frames = ReadLeft(Dir.Path("out.wav")).size();
  EXPECT_GE(frames, static_cast<size_t>(kSeconds * kRate));
  EXPECT_LT(frames, static_cast<size_t>(kSeconds * kRate) + kRate) << "ended on time";
  EXPECT_EQ(Errors().find("capture fell behind"), std::string::npos) << Errors();
  for (const auto& d : dialogs) {
    for (auto end = Clock::now() + std::chrono::seconds(5); !ProcessGone(d.first) && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ProcessGone(d.first)) << "dialog " << d.first << " outlived kivo-play";
  }
}

// Ctrl+C while a file dialog shows ends kivo-play at once (status 0, the
// state saved) and ends the dialog with it.
TEST_F(KivoPlay, CtrlCWhileADialogShowsEndsKivoPlayAndTheDialog) {
  ASSERT_TRUE(HasXTest);
  ExtraPath = Dir.Path("bin");
  AddDialogThatNeverAnswers(ExtraPath, Dir.Path("dialogs"));
  constexpr std::pair<int, int> kMenuButton = {106 * 8 + 24, 1 * 8 + 8};
  std::pair<int, int> savePreset{-1, -1};
  HeadlessEditor({kMenuButton}, [&](GUIHead* head) { savePreset = MenuItemAt(head, 4); });
  ASSERT_GE(savePreset.first, 0);
  Launch({"--audio", "none", "--no-midi", "--save-state", "state.bin"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(HeadlessEditor(), &shown, 60)) << Errors();
  Click(kMenuButton.first, kMenuButton.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Click(savePreset.first, savePreset.second);
  ParkPointer();
  std::vector<std::pair<pid_t, std::string>> dialogs;
  for (auto end = Clock::now() + std::chrono::seconds(30); dialogs.empty() && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dialogs = StartedDialogs(Dir.Path("dialogs"));
  }
  ASSERT_EQ(dialogs.size(), 1u) << Errors();
  EXPECT_NE(dialogs[0].second.find("--title=Save preset to file...\n"), std::string::npos) << dialogs[0].second;
  kill(Child, SIGINT);
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
  EXPECT_GT(std::filesystem::file_size(Dir.Path("state.bin")), 1000u);
  for (auto end = Clock::now() + std::chrono::seconds(5); !ProcessGone(dialogs[0].first) && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ProcessGone(dialogs[0].first)) << "the dialog outlived kivo-play";
}

TEST_F(KivoPlay, ClickedKeysShowHeldAndSoundTheirPitches) {
  ASSERT_TRUE(HasXTest);
  Rect keys{};
  const CRgbImage page2 = HeadlessEditor({}, [&](GUIHead* head) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk("KEYB") && o->IsVisible()) keys = o->GetRect();
  });
  ASSERT_GT(keys.right, keys.left) << "no keyboard on page 2";
  const auto keyArea = [&](const CRgbImage& image) {
    return pixels::Crop(image, keys.left, keys.top, keys.right, keys.bottom);
  };
  const struct {
    int Note;
    int Dx;  // the key's place on the keyboard
    double Hz;
  } cases[] = {{57, 3 * 77 + 58, 220.0}, {64, 4 * 77 + 26, 329.63}};
  // The headless editor with each note held (made before kivo-play starts:
  // each headless editor resets this program's window layer).
  std::vector<CRgbImage> held;
  for (const auto& c : cases)
    held.push_back(HeadlessEditor({}, {}, [&](CVSTSynthKIVO& synth) {
      synth.setSampleRate(static_cast<float>(kRate));
      synth.resume();
      instrumentdrive::SendShortMidi(synth, 0x90, static_cast<uint8_t>(c.Note), 80);
      instrumentdrive::RenderLeft(synth, 64);
    }));
  Launch({"--audio", "none", "--no-midi", "--capture", "out.wav"});
  CRgbImage shown;
  ASSERT_TRUE(WaitForEditor(page2, &shown, 60)) << Errors();
  const std::string out = Dir.Path("out.wav");
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    PointerTo(keys.left + c.Dx, keys.top + 50);
    PressButton(Button1, true);
    XSync(display, False);
    const size_t start = FramesInGrowingWave(out);
    bool same = false;
    for (auto end = Clock::now() + std::chrono::seconds(30); !same && Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      same = X11ReadWindow(editor, &shown) && keyArea(shown).Pixels == keyArea(held[k]).Pixels &&
             DifferingBytes(shown, held[k]) == 0;
    }
    if (!same && shown.Width > 0) SaveImagePng(shown, Dir.Path("held" + std::to_string(c.Note) + ".png").c_str());
    EXPECT_TRUE(same) << "key " << c.Note << " does not show held (" << Dir.Path() << ")";
    WaitForAudio(out, start, kRate);
    PressButton(Button1, false);
    XSync(display, False);
    const std::vector<float> left = ReadLeft(out);
    EXPECT_NEAR(Pitch(left, start + kRate / 4, start + kRate * 3 / 4), c.Hz, c.Hz * 0.02) << c.Note;
    EXPECT_GT(Rms(left, start + kRate / 4, start + kRate * 3 / 4), 1e-3) << c.Note;
    // Released: the keyboard shows no key held again.
    same = false;
    for (auto end = Clock::now() + std::chrono::seconds(30); !same && Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      same = X11ReadWindow(editor, &shown) && keyArea(shown).Pixels == keyArea(page2).Pixels;
    }
    EXPECT_TRUE(same) << "key " << c.Note << " still shows held after the release";
  }
  ParkPointer();
  CloseWindow();
  EXPECT_EQ(WaitForExit(30), 0) << Errors();
}

}  // namespace
