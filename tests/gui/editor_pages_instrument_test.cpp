// The laid-out pages on a whole instrument: the synthesis page button shows
// the page of the current part's type with that type's captions; knobs moved
// with the mouse and the mouse wheel survive a preset round trip into a new
// instance, which then sounds the same.
//
// With KIVO_PAGE_SHOTS=<folder> set, the synthesis pages of the seven types
// are also saved there as page_t<type>.png (to look at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/control_fixture.h"

using namespace editortest;

namespace {

using LaidOutPages = CInstrumentEditor;

GUIObject* FindWidget(GUIHead* head, const char* chunk, int32_t parameterClass, int32_t index) {
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk(chunk) && o->Descriptor.Class == parameterClass && o->Descriptor.Index == index &&
        o->IsVisible())
      return o;
  return nullptr;
}

std::vector<float> RenderBlock(CVSTSynthKIVO& synth, int frames) {
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  float* out[2] = {left.data(), right.data()};
  synth.process(nullptr, out, frames);
  return left;
}

TEST_F(LaidOutPages, SynthButtonShowsThePageOfThePartsTypeWithItsCaptions) {
  const WindowHandle w = editor->GetWindow().GetHandle();
  const char* shots = std::getenv("KIVO_PAGE_SHOTS");
  for (int32_t type = 0; type <= 6; ++type) {
    synth->GetParameterInterface().SetPartSynthType(0, type);
    // The "Synth" page button: (32, 5) cells.
    HeadlessDriver::MouseDown(w, 32 * 8 + 10, 5 * 8 + 8);
    HeadlessDriver::MouseUp(w, 32 * 8 + 10, 5 * 8 + 8);
    EXPECT_EQ(head->GetPage(), type == 0 ? 2 : 4 + type);
    HeadlessDriver::AdvanceTime(50);
    // The page's button is lit, the others not.
    for (GUIObject* o : head->GetObjects()) {
      if (o->IsChunk("BTTN") && o->Descriptor.Class == kParamClassPage) {
        EXPECT_EQ(static_cast<GUIButton*>(o)->GetState(), o->Descriptor.Subindex == 2) << o->Descriptor.Subindex;
      }
    }
    // The mixer input knobs carry the captions of the type.
    GUIObject* input4 = FindWidget(head, "KNOB", kParamClassPart, 10);
    ASSERT_NE(input4, nullptr) << type;
    EXPECT_STREQ(input4->GetLabel(), input4->Descriptor.GetShortName(type));
    if (shots != nullptr)
      HeadlessDriver::SaveWindow(w, (std::string(shots) + "/page_t" + std::to_string(type) + ".png").c_str());
  }
  if (shots != nullptr) {
    // The dialogs over page 2, and the mixer with the MIDI controller boxes shown.
    for (int32_t dialog : {6, 7, 8, 9, 10, 100}) {
      head->OpenDialog(200, 150, dialog, 0);
      HeadlessDriver::AdvanceTime(50);
      HeadlessDriver::SaveWindow(w, (std::string(shots) + "/dialog_" + std::to_string(dialog) + ".png").c_str());
      head->CloseDialog();
    }
    editor->SetValue(kEditorValueSys, 119, 1.0f);
    head->SetPage(0);
    HeadlessDriver::AdvanceTime(50);
    HeadlessDriver::SaveWindow(w, (std::string(shots) + "/mixer_midi_boxes.png").c_str());
    editor->SetValue(kEditorValueSys, 119, 0.0f);
    head->SetPage(2);
  }
  synth->GetParameterInterface().SetPartSynthType(0, 1);
  GUIObject* input4 = FindWidget(head, "KNOB", kParamClassPart, 10);
  ASSERT_NE(input4, nullptr);
  EXPECT_STREQ(input4->GetLabel(), "Noise");
}

TEST_F(LaidOutPages, MouseEditsSurviveAPresetRoundTripAndSoundTheSame) {
  const WindowHandle w = editor->GetWindow().GetHandle();
  // Cutoff dragged down 30 px, resonance up 50 px, drive by the wheel (Page Up x 3).
  GUIObject* cutoff = FindWidget(head, "KNOB", kParamClassPart, 16);
  GUIObject* reso = FindWidget(head, "KNOB", kParamClassPart, 17);
  GUIObject* drive = FindWidget(head, "KNOB", kParamClassPart, 18);
  ASSERT_TRUE(cutoff && reso && drive);
  auto drag = [&](GUIObject* knob, int32_t dy) {
    const int32_t x = knob->X + 20, y = knob->Y + 16;
    HeadlessDriver::MouseDown(w, x, y);
    HeadlessDriver::MouseMove(w, x, y - dy / 2, kMouseLeftButton);
    HeadlessDriver::MouseMove(w, x, y - dy, kMouseLeftButton);
    HeadlessDriver::MouseUp(w, x, y - dy);
  };
  const float before[3] = {Part(16), Part(17), Part(18)};
  drag(cutoff, -30);
  drag(reso, 50);
  HeadlessDriver::MouseMove(w, drive->X + 20, drive->Y + 16);
  for (int k = 0; k < 3; ++k) HeadlessDriver::Wheel(w, 120, 0, drive->X + 20, drive->Y + 16);
  const float after[3] = {Part(16), Part(17), Part(18)};
  EXPECT_NEAR(after[0], before[0] - 30.0f / 128, 1e-3);
  EXPECT_NEAR(after[1], std::min(1.0f, before[1] + 50.0f / 128), 1e-3);
  EXPECT_GT(after[2], before[2]);

  void* chunk = nullptr;
  const VstInt32 size = synth->getChunk(&chunk, true);
  ASSERT_GT(size, 0);
  const std::vector<uint8_t> preset(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
  auto copy = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  copy->resume();
  copy->setChunk(const_cast<uint8_t*>(preset.data()), size, true);
  CVSTEditorKIVO* other = copy->GetEditorObject();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(other->GetValue(kEditorValuePart, 16 + k), after[k], 1e-4) << k;

  for (CVSTSynthKIVO* s : {synth.get(), copy.get()}) {
    for (int note : {48, 55}) s->GetEditorObject()->SetValue(kEditorValueKeyboard, 1, note / 128.0f);
    RenderBlock(*s, 256);
  }
  // Both render the same block, sample for sample.
  const std::vector<float> a = RenderBlock(*synth, 4096), b = RenderBlock(*copy, 4096);
  double energy = 0, difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    energy += static_cast<double>(a[i]) * a[i];
    difference += static_cast<double>(a[i] - b[i]) * (a[i] - b[i]);
  }
  EXPECT_GT(energy, 1e-4);
  EXPECT_LT(difference, energy * 1e-6);
}

TEST_F(LaidOutPages, AClickOnTheWaveSelectionOpensItsListAndTheChoiceChangesTheSound) {
  const WindowHandle w = editor->GetWindow().GetHandle();
  GUIObject* wave = FindWidget(head, "SLCT", kParamClassPart, 155);
  ASSERT_NE(wave, nullptr);
  SetPart(155, 0.0f);  // sawtooth
  SetPart(16, 1.0f);   // the filter open
  editor->SetValue(kEditorValueKeyboard, 1, 48.0f / 128.0f);
  auto brightness = [&] {
    RenderBlock(*synth, 4096);
    const std::vector<float> x = RenderBlock(*synth, 4096);
    double slope = 0, level = 0;
    for (size_t i = 1; i < x.size(); ++i) {
      slope += std::fabs(static_cast<double>(x[i]) - x[i - 1]);
      level += std::fabs(static_cast<double>(x[i]));
    }
    return level > 0 ? slope / level : 0.0;
  };
  const double saw = brightness();
  HeadlessDriver::MouseDown(w, wave->X + 10, wave->Y + 8);
  HeadlessDriver::MouseUp(w, wave->X + 10, wave->Y + 8);
  ASSERT_TRUE(head->IsMenuOpen());
  EXPECT_EQ(head->GetMenu().GetMenuId(), wave->Descriptor.ValueList);
  EXPECT_EQ(head->GetMenu().GetFrame().left, wave->X);
  EXPECT_EQ(head->GetMenu().GetFrame().top, wave->Y + wave->Height);
  const Rect sine = head->GetMenu().GetItemRect(5);
  HeadlessDriver::MouseMove(w, sine.left + 10, sine.top + 4);
  HeadlessDriver::MouseDown(w, sine.left + 10, sine.top + 4);
  HeadlessDriver::MouseUp(w, sine.left + 10, sine.top + 4);
  EXPECT_FALSE(head->IsMenuOpen());
  EXPECT_NEAR(Part(155), 4.0f / 128, 1e-4);
  EXPECT_LT(brightness(), 0.8 * saw);
}

}  // namespace

namespace {

constexpr int kHostBlock = 256;

// The keyboard widget's pixels as the window shows them.
std::vector<uint8_t> Pixels(WindowHandle w, const GUIObject* o) {
  const CRgbImage* screen = HeadlessDriver::Framebuffer(w);
  std::vector<uint8_t> out;
  if (screen == nullptr) return out;
  for (int32_t y = o->Y; y < o->Y + o->Height && y < screen->Height; ++y)
    for (int32_t x = o->X; x < o->X + o->Width && x < screen->Width; ++x) out.insert(out.end(), screen->At(x, y), screen->At(x, y) + 3);
  return out;
}

}  // namespace

// A person holds a chord on the on-screen keyboard of an arpeggio in hold:
// the keys light and the arpeggio plays. A click on "Panic" silences it
// within 10 ms for good, and the keyboard shows no key lit any more.
TEST_F(LaidOutPages, ThePanicButtonSilencesAHeldArpeggioAndUnlightsTheKeyboard) {
  const WindowHandle w = editor->GetWindow().GetHandle();
  GUIObject* keyboard = nullptr;
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk("KEYB") && o->IsVisible()) keyboard = o;
  GUIObject* panic = FindWidget(head, "BTTN", kParamClassSys, 135);
  ASSERT_TRUE(keyboard && panic);
  HeadlessDriver::AdvanceTime(50);
  const std::vector<uint8_t> unlit = Pixels(w, keyboard);
  ASSERT_FALSE(unlit.empty());

  CPIBase& parameters = synth->GetParameterInterface();
  const HostValueRange arpeggio = parameters.GetHostRange(334);
  synth->setParameter(334, (3.0f - arpeggio.Low) / (arpeggio.High - arpeggio.Low));  // hold
  for (int note : {48, 52, 55}) editor->SetValue(kEditorValueKeyboard, 1, note / 128.0f);
  RenderBlock(*synth, kHostBlock);
  double playing = 0.0;
  for (int b = 0; b < 40; ++b)
    for (float x : RenderBlock(*synth, kHostBlock)) playing = std::max(playing, static_cast<double>(std::fabs(x)));
  EXPECT_GT(playing, 1e-3);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_NE(Pixels(w, keyboard), unlit);  // three keys lit

  const int32_t x = panic->X + panic->Width / 2, y = panic->Y + panic->Height / 2;
  HeadlessDriver::MouseDown(w, x, y);
  HeadlessDriver::MouseUp(w, x, y);
  std::vector<float> after;
  for (int b = 0; b < 200; ++b) {
    const std::vector<float> block = RenderBlock(*synth, kHostBlock);
    after.insert(after.end(), block.begin(), block.end());
  }
  double peak = 0.0;
  for (size_t i = 441; i < after.size(); ++i) peak = std::max(peak, static_cast<double>(std::fabs(after[i])));
  EXPECT_LT(peak, 3.1622776e-5);  // -90 dBFS from 10 ms on, for a second
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(Pixels(w, keyboard), unlit);
  const char* shots = std::getenv("KIVO_PAGE_SHOTS");
  if (shots != nullptr) HeadlessDriver::SaveWindow(w, (std::string(shots) + "/after_panic.png").c_str());
}
