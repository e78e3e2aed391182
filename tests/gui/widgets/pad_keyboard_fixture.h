// A whole instrument with its editor open on the generated layout, for the
// 8D pad, the on-screen keyboard and the about panel: the widgets found by
// chunk ID, mouse helpers through the editor window, MIDI into the
// instrument and rendering.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gui/draw/pixel_kit.h"
#include "gui/editor_fixture.h"
#include "gui/widgets/instrument_drive.h"
#include "gui/widgets/ui_8d.h"
#include "gui/widgets/ui_about_box.h"
#include "gui/widgets/ui_keyboard.h"
#include "instrument/vst_synth_kivo.h"
#include "integration/instrument_host.h"
#include "params/pi_base.h"

namespace padtest {

using instrumentdrive::RenderLeft;
using instrumentdrive::SendShortMidi;

// The parts of a window frame the renders compare: the keyboard with the row
// above it (and the wheels at the left of the synthesis pages' keyboard), the
// pad's square with its edges.
inline CRgbImage KeyboardArea(const CRgbImage& frame, const CUIKeyboard& keyboard) {
  const Rect r = keyboard.GetRect();
  const int32_t left = (keyboard.PageMask & 1) != 0 ? r.left - 8 : 8;
  return pixels::Crop(frame, left, r.top - 24, r.right + 8, 650);
}
inline CRgbImage PadArea(const CRgbImage& frame, const CUI8D& pad) {
  const Rect r = pad.GetRect();
  return pixels::Crop(frame, r.left - 24, r.top - 24, r.right + 24, r.bottom + 8);
}

// The four pad quadrants, the keyboards and the about panel of an open editor.
struct SpecialWidgets {
  explicit SpecialWidgets(GUIHead* head) {
    for (GUIObject* o : head->GetObjects()) {
      // The mixer page's keyboard, and the one the synthesis pages share.
      if (o->IsChunk("KEYB") && (o->PageMask & 1) != 0) Keyboard = static_cast<CUIKeyboard*>(o);
      if (o->IsChunk("KEYB") && (o->PageMask & 1 << 2) != 0) SynthKeyboard = static_cast<CUIKeyboard*>(o);
      if (o->IsChunk("ABOX")) About = static_cast<CUIAboutBox*>(o);
      if (o->IsChunk("UI8D")) {
        auto* pad = static_cast<CUI8D*>(o);
        if (pad->GetQuadrant() >= 1) Pads[pad->GetQuadrant() - 1] = pad;
      }
    }
  }
  bool Complete() const {
    return Keyboard != nullptr && SynthKeyboard != nullptr && About != nullptr && Pads[0] != nullptr &&
           Pads[1] != nullptr && Pads[2] != nullptr && Pads[3] != nullptr;
  }
  CUIKeyboard* Keyboard = nullptr;
  CUIKeyboard* SynthKeyboard = nullptr;
  CUIAboutBox* About = nullptr;
  CUI8D* Pads[4] = {};
};

class PadKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    Synth->setSampleRate(static_cast<float>(kHostRate));
    Synth->resume();
    Editor = Synth->GetEditorObject();
    ASSERT_NE(Editor, nullptr);
    ASSERT_TRUE(Editor->OpenAt(host.Handle, 0, 0));
    Head = Editor->GetHead();
    Window = Editor->GetWindow().GetHandle();
    const SpecialWidgets found(Head);
    Keyboard = found.Keyboard;
    SynthKeyboard = found.SynthKeyboard;
    About = found.About;
    std::copy(std::begin(found.Pads), std::end(found.Pads), std::begin(Pads));
    ASSERT_NE(Keyboard, nullptr) << "no keyboard on the mixer page";
    ASSERT_NE(SynthKeyboard, nullptr) << "no keyboard on the synthesis pages";
    ASSERT_NE(About, nullptr) << "no about panel in the layout";
    for (CUI8D* pad : Pads) ASSERT_NE(pad, nullptr) << "a pad quadrant is missing";
    HeadlessDriver::AdvanceTime(50);
  }
  void TearDown() override {
    if (Editor != nullptr) Editor->close();
    Synth.reset();
  }

  float Get(int32_t id) { return Editor->GetValue(kEditorValuePart, id); }
  void Set(int32_t id, float v) { Editor->SetValue(kEditorValuePart, id, v); }
  void Press(int32_t x, int32_t y, uint32_t flags = 0) {
    HeadlessDriver::MouseDown(Window, x, y, kMouseLeftButton | flags);
  }
  void DragTo(int32_t x, int32_t y, uint32_t flags = 0) {
    HeadlessDriver::MouseMove(Window, x, y, kMouseLeftButton | flags);
  }
  void Release(int32_t x, int32_t y) { HeadlessDriver::MouseUp(Window, x, y, 0); }
  void ShowPage(int32_t page) {
    Head->SetPage(page);
    HeadlessDriver::AdvanceTime(50);
  }
  // One engine tick (32 frames) or more.
  std::vector<float> Render(int frames) { return RenderLeft(*Synth, frames); }
  void SendMidi(uint8_t status, uint8_t data1, uint8_t data2) { SendShortMidi(*Synth, status, data1, data2); }
  bool KeyHeld(int32_t note) { return Editor->GetValue(kEditorValueKeyState, note) >= 1.0f; }
  int32_t Pixel(int32_t x, int32_t y) { return pixels::Probe(Head->GetSurface()->GetBackBuffer(), x, y); }
  CRgbImage Frame() {
    HeadlessDriver::AdvanceTime(50);
    return *HeadlessDriver::Framebuffer(Window);
  }

  editortest::CBuildDataFolder data;
  editortest::CHostWindow host;
  std::unique_ptr<CVSTSynthKIVO> Synth;
  CVSTEditorKIVO* Editor = nullptr;
  GUIHead* Head = nullptr;
  WindowHandle Window = 0;
  CUIKeyboard* Keyboard = nullptr;
  CUIKeyboard* SynthKeyboard = nullptr;
  CUIAboutBox* About = nullptr;
  CUI8D* Pads[4] = {};
};

}  // namespace padtest
