// The view controller's menus on a whole instrument, driven as a person
// would: a right click opens a widget's context menu, keys and the mouse walk
// into a submenu, the choice reaches the parameter and the sound; the colour
// menu in the logo corner inverts the window and the choice outlives the
// module; an open menu holds back every repaint; the text and assignment
// roads of the value glue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/draw/pixel_kit.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"
#include "params/pi_base.h"

using namespace editortest;

namespace {

// A value list that opens its list on a right click and sets the chosen
// value, as the selection widgets do.
class CListProbe : public GUIObject {
 public:
  CListProbe() : GUIObject("SELC") {}
  Rect Draw() override {
    Surface->SetColor(0xF0F0F0);
    Surface->FillRectangle(GetRect(), 1.0f);
    Surface->SetColor(0x000000);
    Surface->FrameRectangle(X, Y, X + Width - 1, Y + Height - 1);
    char text[64];
    Head->FormatValue(Descriptor, text, sizeof(text));
    Surface->DrawString(X + 4, Y + 4, text, kTextTransparent, 2, 0);
    ClearDirty();
    return GetRect();
  }
  int32_t GetContextMenu(int32_t, int32_t) override { return Descriptor.ValueList; }
  GUIPoint GetContextMenuPosition() override { return {X, Y + Height}; }
  bool MenuCommand(int32_t menu, int32_t command) override {
    if (menu != Descriptor.ValueList) return false;
    Commands.push_back(command);
    return Head->SetFloat(Descriptor, static_cast<float>(command) / 128.0f);
  }
  std::vector<int32_t> Commands;
};

// The first available part parameter whose values are the oscillator waves.
const CIParameter* WaveDescriptor() {
  for (const CIParameter& d : gParameterTable)
    if (d.Target == kTargetInstrument && d.Class == kParamClassPart && d.ValueList == 100 && d.Available) return &d;
  return nullptr;
}

class EditorMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    synth->resume();
    editor = synth->GetEditorObject();
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    head = editor->GetHead();
    window = editor->GetWindow().GetHandle();
    SetFocus(window);
    HeadlessDriver::AdvanceTime(50);
  }
  void TearDown() override {
    editor->close();
    synth.reset();
  }
  CListProbe* AddList(const CIParameter& d, int32_t x, int32_t y) {
    auto* list = new CListProbe();
    list->Descriptor = d;
    list->X = x;
    list->Y = y;
    list->Width = 90;
    list->Height = 18;
    list->Layer = 3;
    head->AppendObject(list);
    head->PaintAll();
    return list;
  }
  // Brightness of the rendered sound: the RMS of the first difference over
  // the RMS (about 2 sin(pi f / fs) for a sine; far more for rich waves).
  double Brightness(int frames, bool sounding = true) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    synth->process(nullptr, out, frames);
    double level = 0.0, slope = 0.0;
    for (size_t i = 1; i < left.size(); ++i) {
      EXPECT_TRUE(std::isfinite(left[i]));
      level += static_cast<double>(left[i]) * left[i];
      const double d = static_cast<double>(left[i]) - left[i - 1];
      slope += d * d;
    }
    if (sounding) {
      EXPECT_GT(level / frames, 1e-8) << "silence";
    }
    return std::sqrt(slope / std::max(level, 1e-30));
  }
  double SettledBrightness() {
    Brightness(8192);
    return Brightness(8192);
  }

  CBuildDataFolder data;
  CHostWindow host;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
  GUIHead* head = nullptr;
  WindowHandle window = 0;
};

TEST_F(EditorMenus, AContextMenuWalkedIntoASubmenuSetsTheWaveAndChangesTheSound) {
  const CIParameter* wave = WaveDescriptor();
  ASSERT_NE(wave, nullptr);
  CListProbe* list = AddList(*wave, 700, 300);
  editor->SetValue(kEditorValuePart, 16, 1.0f);  // the filter open: the wave's overtones pass
  editor->SetValue(kEditorValueKeyboard, 1, 48.0f / 128.0f);
  ASSERT_TRUE(head->SetFloat(*wave, 0.0f));  // sawtooth
  const double saw = SettledBrightness();

  // Right click: the wave list opens below the widget with "Sawtooth" lit.
  HeadlessDriver::RightClick(window, 720, 305);
  ASSERT_TRUE(head->IsMenuOpen());
  EXPECT_EQ(head->GetMenu().GetMenuId(), 100);
  EXPECT_EQ(head->GetMenu().GetFrame().left, 700);
  EXPECT_EQ(head->GetMenu().GetFrame().top, 318);
  // The mouse picks "Sine" (position 5).
  const Rect sine = head->GetMenu().GetItemRect(5);
  HeadlessDriver::MouseMove(window, sine.left + 10, sine.top + 4);
  HeadlessDriver::MouseDown(window, sine.left + 10, sine.top + 4);
  HeadlessDriver::MouseUp(window, sine.left + 10, sine.top + 4);
  EXPECT_FALSE(head->IsMenuOpen());
  ASSERT_EQ(list->Commands, std::vector<int32_t>{4});
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, wave->Index), 4.0f / 128.0f, 1e-4);
  const double sineBrightness = SettledBrightness();
  EXPECT_LT(sineBrightness, 0.8 * saw) << "saw " << saw << ", sine " << sineBrightness << ", wave id "
                                        << wave->Index;

  // Keys: down to "Formant", Enter opens its submenu (and chooses nothing),
  // down to "Formant 2", Enter chooses it.
  HeadlessDriver::RightClick(window, 720, 305);
  ASSERT_TRUE(head->IsMenuOpen());
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  EXPECT_EQ(head->GetMenu().GetHighlight(), 6);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkReturn));
  ASSERT_TRUE(head->IsMenuOpen());
  ASSERT_NE(head->GetMenu().GetSubmenu(), nullptr);
  EXPECT_EQ(list->Commands.size(), 1u);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  HeadlessDriver::AdvanceTime(100);  // the idle ticks leave an open menu alone
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(window), "menu_wave_formant"));
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkReturn));
  EXPECT_FALSE(head->IsMenuOpen());
  ASSERT_EQ(list->Commands, (std::vector<int32_t>{4, 6}));
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, wave->Index), 6.0f / 128.0f, 1e-4);
  const double formant = SettledBrightness();
  EXPECT_GT(std::fabs(formant - sineBrightness), 0.2 * sineBrightness)
      << "sine " << sineBrightness << ", formant " << formant;
}

TEST_F(EditorMenus, EscapeLeavesTheBackBufferAndTheWindowAsTheyWere) {
  CGLBitmap& back = editor->GetSurface().GetBackBuffer();
  auto copy = [&] {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < back.GetHeight(); ++y) {
      const uint8_t* row = back.PixelAddress(0, y);
      out.insert(out.end(), row, row + back.GetWidth() * 3);
    }
    return out;
  };
  const std::vector<uint8_t> before = copy();
  const CRgbImage shown = *HeadlessDriver::Framebuffer(window);
  HeadlessDriver::RightClick(window, 940, 630);  // the background's own menu, clamped into the corner
  ASSERT_TRUE(head->IsMenuOpen());
  EXPECT_EQ(head->GetMenu().GetFrame().right, 960);
  EXPECT_EQ(head->GetMenu().GetFrame().bottom, 650);
  EXPECT_NE(copy(), before);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkEscape));
  EXPECT_FALSE(head->IsMenuOpen());
  EXPECT_EQ(copy(), before);
  EXPECT_EQ(HeadlessDriver::Framebuffer(window)->Pixels, shown.Pixels);
  // Other keys with no menu open go on as before: unhandled keys to the host.
  EXPECT_FALSE(HeadlessDriver::KeyDown('Q'));
}

TEST_F(EditorMenus, AnOpenMenuHoldsBackRepaintsUntilItCloses) {
  HeadlessDriver::RightClick(window, 10, 10);
  ASSERT_TRUE(head->IsMenuOpen());
  const CRgbImage withMenu = *HeadlessDriver::Framebuffer(window);
  editor->update();  // a full repaint is due
  std::thread audio([&] { head->SetPage(0); });
  audio.join();
  HeadlessDriver::AdvanceTime(150);
  EXPECT_EQ(HeadlessDriver::Framebuffer(window)->Pixels, withMenu.Pixels);
  EXPECT_TRUE(head->IsMenuOpen());
  // A press outside every menu closes it; the repaint follows at the next tick.
  HeadlessDriver::MouseDown(window, 500, 400);
  HeadlessDriver::MouseUp(window, 500, 400);
  EXPECT_FALSE(head->IsMenuOpen());
  HeadlessDriver::AdvanceTime(50);
  EXPECT_NE(HeadlessDriver::Framebuffer(window)->Pixels, withMenu.Pixels);
}

TEST_F(EditorMenus, TheColourMenuInTheLogoCornerInvertsTheWindowAndTheChoiceIsSaved) {
  const std::string folder = std::filesystem::current_path().string() + "/menu_settings_test";
  std::filesystem::remove_all(folder);
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  const CRgbImage normal = *HeadlessDriver::Framebuffer(window);
  HeadlessDriver::RightClick(window, 20, 15);
  ASSERT_TRUE(head->IsMenuOpen());
  CUIMenu& colours = head->GetMenu();
  EXPECT_EQ(colours.GetMenuId(), 3);
  ASSERT_NE(colours.GetSubmenu(), nullptr);  // "Colors (normal)" opens at once
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(window), "menu_colors"));
  const Rect invers = colours.GetItemRect(2);
  HeadlessDriver::MouseMove(window, invers.left + 10, invers.top + 5);
  ASSERT_NE(colours.GetSubmenu(), nullptr);
  ASSERT_EQ(colours.GetSubmenu()->GetMenuId(), 501);
  const Rect first = colours.GetSubmenu()->GetItemRect(1);
  HeadlessDriver::MouseMove(window, first.left + 10, first.top + 5);
  HeadlessDriver::MouseDown(window, first.left + 10, first.top + 5);
  HeadlessDriver::MouseUp(window, first.left + 10, first.top + 5);
  EXPECT_FALSE(head->IsMenuOpen());
  EXPECT_EQ(editor->GetSurface().GetColorScheme(), 100);
  const CRgbImage& inverted = *HeadlessDriver::Framebuffer(window);
  ASSERT_EQ(inverted.Pixels.size(), normal.Pixels.size());
  size_t wrong = 0;
  for (size_t i = 0; i < normal.Pixels.size(); ++i) wrong += inverted.Pixels[i] != 255 - normal.Pixels[i];
  EXPECT_EQ(wrong, 0u);

  // The setting is written when the module unloads and read at the next load.
  EXPECT_EQ(gGlobalData.UIColorEffect, 100);
  ASSERT_TRUE(gGlobalData.Save());
  {
    CGlobalData reloaded;
    EXPECT_EQ(reloaded.UIColorEffect, 100);
  }
  editor->GetSurface().SetColorScheme(0);
  gGlobalData.UIColorEffect = 0;
  if (oldConfig != nullptr)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(folder);
}

TEST_F(EditorMenus, TextsReachOnlySysTextsAndWholeNumbersWithinTheRange) {
  // Label 1 of the current program (Sys 143) takes a text.
  const CIParameter* label = FindParameter(kParamClassSys, 143, 0);
  ASSERT_NE(label, nullptr);
  CIParameter text = *label;
  text.DisplayKind = kDisplayText;
  EXPECT_TRUE(head->SetValueFromText(text, "Warm pad"));
  char shown[64];
  editor->GetText(kEditorValueSys, 143, shown, sizeof(shown));
  EXPECT_STREQ(shown, "Warm pad");

  // A part parameter never takes text bytes as its value.
  const CIParameter* wave = WaveDescriptor();
  ASSERT_NE(wave, nullptr);
  ASSERT_TRUE(head->SetFloat(*wave, 3.0f / 128.0f));
  EXPECT_FALSE(head->SetValueFromText(*wave, "ab"));
  EXPECT_FALSE(head->SetValueFromText(*wave, ""));
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, wave->Index), 3.0f / 128.0f, 1e-6);

  // A number field on part parameter 16 (0..128): whole numbers only,
  // clamped to the range.
  CIParameter number = *FindParameter(kParamClassPart, 16, 0);
  number.DisplayKind = kDisplayDesignerNumber;
  number.Min = 0.0f;
  number.Range = 128.0f;
  struct Case {
    const char* text;
    bool accepted;
    float value;
  };
  const Case cases[] = {{"64", true, 0.5f},   {" 32 ", true, 0.25f}, {"999", true, 1.0f}, {"-5", true, 0.0f},
                        {"64x", false, 0.0f}, {"", false, 0.0f},     {"x", false, 0.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(head->SetFloat(number, 0.75f));
    EXPECT_EQ(head->SetValueFromText(number, c.text), c.accepted) << '"' << c.text << '"';
    EXPECT_NEAR(editor->GetValue(kEditorValuePart, 16), c.accepted ? c.value : 0.75f, 1e-4) << c.text;
  }
  // Other display kinds take no text at all.
  CIParameter percent = number;
  percent.DisplayKind = kDisplayPercent;
  EXPECT_FALSE(head->SetValueFromText(percent, "50"));
}

TEST_F(EditorMenus, AssignmentAmountsAndPadAxesFollowTheParameterInterface) {
  CPIBase& parameters = synth->GetParameterInterface();
  const CIParameter cutoff = *FindParameter(kParamClassPart, 16, 0);
  int32_t amount = 99;
  parameters.SetAssignAxis(0, false);
  EXPECT_FALSE(head->IsAssignMode());
  EXPECT_FALSE(head->GetAssignAmount(cutoff, &amount));
  EXPECT_EQ(amount, 0);
  parameters.SetAssignAxis(2, true);
  EXPECT_TRUE(head->IsAssignMode());
  head->SetAssignAmount(cutoff, 40);
  EXPECT_TRUE(head->GetAssignAmount(cutoff, &amount));
  EXPECT_EQ(amount, 40);
  head->SetAssignAmount(cutoff, 0);
  EXPECT_FALSE(head->GetAssignAmount(cutoff, &amount));
  // Only part parameters carry assignments.
  CIParameter mixer = cutoff;
  mixer.Class = kParamClassMix;
  head->SetAssignAmount(mixer, 30);
  EXPECT_FALSE(head->GetAssignAmount(mixer, &amount));
  parameters.SetAssignAxis(0, false);

  // Quadrant 2 is pad axes 301 and 302, smoothed by the engine.
  editor->SetValue(kEditorValuePart, 301, 0.9f);
  editor->SetValue(kEditorValuePart, 302, 0.1f);
  for (int k = 0; k < 40; ++k) Brightness(512, false);
  float x = 0, y = 0;
  EXPECT_TRUE(head->Get8DAxes(2, &x, &y));
  EXPECT_NEAR(x, 0.9f, 0.03f);
  EXPECT_NEAR(y, 0.1f, 0.03f);
  EXPECT_FALSE(head->Get8DAxes(5, &x, &y));
  EXPECT_EQ(x, 0.5f);
  EXPECT_FALSE(head->IsModulated(mixer));
}

TEST_F(EditorMenus, DesignDragsKeepWidgetsOnTheWindowAndTheMidiBoxShowsTheController) {
  CListProbe* list = AddList(*FindParameter(kParamClassPart, 16, 0), 100, 100);
  list->SetDragOffset(105, 107);  // made even: (104, 106)
  EXPECT_EQ(list->DragX, 4);
  EXPECT_EQ(list->DragY, 6);
  const Rect moved = list->MoveTo(204, 306);
  EXPECT_EQ(list->X, 200);
  EXPECT_EQ(list->Y, 300);
  EXPECT_EQ(moved, (Rect{100, 100, 290, 318}));
  list->MoveTo(2000, 2000);
  EXPECT_EQ(list->X, 960 - list->Width);
  EXPECT_EQ(list->Y, 650 - list->Height);

  // The controller number in the box, black on the disc.
  editor->SetController(0, 16, 74);
  CGLBitmap& back = editor->GetSurface().GetBackBuffer();
  list->DrawMidiBox(50, 50);
  EXPECT_STREQ(list->GetMidiBoxText(), "74");
  int32_t dark = 0;
  for (int32_t y = 44; y < 56; ++y)
    for (int32_t x = 42; x < 58; ++x) dark += back.PixelAddress(x, y)[1] < 100;
  EXPECT_GT(dark, 4);
  editor->SetController(0, 16, -1);
  list->DrawMidiBox(50, 50);
  EXPECT_STREQ(list->GetMidiBoxText(), "");
}

TEST_F(EditorMenus, TheParameterMenuLearnsAControllerThatThenMovesTheCutoffAndTheSound) {
  // The filter 1 cutoff's widget on page 2.
  GUIObject* cutoff = nullptr;
  for (GUIObject* object : head->GetObjects())
    if (object->Descriptor.Class == kParamClassPart && object->Descriptor.Index == 16 && object->IsVisible())
      cutoff = object;
  ASSERT_NE(cutoff, nullptr);
  const int32_t cx = cutoff->X + cutoff->Width / 2, cy = cutoff->Y + cutoff->Height / 2;
  editor->SetValue(kEditorValueKeyboard, 1, 48.0f / 128.0f);
  auto controller = [&](int32_t value) {
    synth->SendMidiInput(0xB0u | 21u << 8 | static_cast<uint32_t>(value) << 16, 0);
    return SettledBrightness();
  };

  // "Modulation", separator, "MIDI learn", "MIDI forget": Down skips the
  // separator, Enter learns.
  HeadlessDriver::RightClick(window, cx, cy);
  ASSERT_TRUE(head->IsMenuOpen());
  EXPECT_EQ(head->GetMenu().GetMenuId(), 2);
  EXPECT_EQ(head->GetMenu().GetFrame().left, cx);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkDown));
  EXPECT_EQ(head->GetMenu().GetHighlight(), 3);
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkReturn));
  EXPECT_FALSE(head->IsMenuOpen());
  const double dark = controller(0);  // learned: controller 21 now moves the cutoff
  EXPECT_EQ(editor->GetController(kParamClassPart, 16), 21);
  EXPECT_NEAR(editor->GetValue(kEditorValuePart, 16), 0.0f, 1e-3);
  const double bright = controller(127);
  EXPECT_GT(editor->GetValue(kEditorValuePart, 16), 0.98f);
  EXPECT_GT(bright, 1.5 * dark) << "dark " << dark << ", bright " << bright;

  // "MIDI forget" with the mouse: the controller moves nothing any more.
  HeadlessDriver::RightClick(window, cx, cy);
  ASSERT_TRUE(head->IsMenuOpen());
  const Rect forget = head->GetMenu().GetItemRect(4);
  HeadlessDriver::MouseMove(window, forget.left + 10, forget.top + 4);
  HeadlessDriver::MouseUp(window, forget.left + 10, forget.top + 4);
  EXPECT_FALSE(head->IsMenuOpen());
  EXPECT_EQ(editor->GetController(kParamClassPart, 16), -1);
  controller(0);
  EXPECT_GT(editor->GetValue(kEditorValuePart, 16), 0.98f);
}

// The layout's panel of a dialog.
GUIObject* FindPanel(GUIHead* head, int32_t dialog) {
  for (GUIObject* o : head->GetObjects())
    if (o->IsDialog() && o->DialogId == dialog) return o;
  return nullptr;
}

TEST_F(EditorMenus, PageButtonsCloseTheEditorsDialogsButNotTheRecorderOrTheAboutPanel) {
  GUIObject* samples = FindPanel(head, 9);
  GUIObject* recorder = FindPanel(head, 100);
  ASSERT_NE(samples, nullptr);
  ASSERT_NE(recorder, nullptr);
  const CIParameter* mixerPage = FindParameter(kParamClassPage, 140, 0);
  ASSERT_NE(mixerPage, nullptr);
  CUnifiedDC& surface = editor->GetSurface();

  head->OpenDialog(100, 100, 9, 2);
  EXPECT_EQ(head->GetDialog(), 9);
  EXPECT_EQ(head->GetSampleOscillator(), 2);
  // The panel shows its image of the oscillator's variant.
  ASSERT_NE(surface.DialogImage, nullptr);
  EXPECT_EQ(surface.DialogImage, samples->GetImage());
  EXPECT_TRUE(head->SetBool(*mixerPage, true));
  EXPECT_EQ(head->GetDialog(), 0);
  EXPECT_EQ(head->GetPage(), 0);
  EXPECT_EQ(surface.DialogImage, nullptr);

  head->OpenDialog(0, 0, 100, 0);
  ASSERT_NE(surface.DialogImage, nullptr);
  EXPECT_EQ(surface.DialogImage, recorder->GetImage());
  head->SetBool(*mixerPage, true);
  EXPECT_EQ(head->GetDialog(), 100);
  // A dialog without a panel closes the one before and leaves no image.
  head->OpenDialog(0, 0, 42, 0);
  EXPECT_EQ(head->GetDialog(), 0);
  EXPECT_EQ(surface.DialogImage, nullptr);

  // The about panel ("ABOX") stays too.
  head->AppendObject(CreateGUIObject("ABOX"));
  head->ToggleAboutBox();
  ASSERT_EQ(head->GetDialog(), kAboutDialog);
  head->SetBool(*mixerPage, true);
  EXPECT_EQ(head->GetDialog(), kAboutDialog);
  head->ToggleAboutBox();
  EXPECT_EQ(head->GetDialog(), 0);
}

}  // namespace
