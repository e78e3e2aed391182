// Every control in its states, drawn with the generated layout's images on a
// page of its own, compared with a golden image (looked at when it was made):
// knobs at four values and focused, spin fields, selections, text fields
// fresh and being edited, buttons off, on and held, the four part button
// states, a level meter, a slider, a wheel, a value display and a dialog.
#include <gtest/gtest.h>

#include "gui/button.h"
#include "gui/continous.h"
#include "gui/control_fixture.h"
#include "gui/draw/pixel_kit.h"
#include "gui/edit_field.h"
#include "platform/global_data.h"

using namespace editortest;

namespace {

class ControlStates : public CPlainHead {
 protected:
  ControlStates() {
    SavedAnimation = gGlobalData.KnobAnimation;
    gGlobalData.KnobAnimation = false;
    // The generated images; the sheet uses a page no layout widget shows on.
    Head->LoadLayoutFile(KIVO_FACTORY_DATA_DIR "/KIVO.gui");
    Head->SetPage(14);
  }
  ~ControlStates() override { gGlobalData.KnobAnimation = SavedAnimation; }
  GUIObject* Put(const char* chunk, int32_t parameterClass, int32_t index, int32_t x, int32_t y, int32_t w,
                 int32_t h, std::initializer_list<int32_t> images) {
    GUIObject* o = Add(chunk, parameterClass, index, x, y, w, h);
    int k = 0;
    for (int32_t id : images) o->Images[k++] = id;
    return o;
  }
  bool SavedAnimation = true;
};

TEST_F(ControlStates, Golden) {
  // Knobs at 0, 1/4, 1/2, 1 and one with the focus (its value instead of its label).
  const float values[] = {0.0f, 0.25f, 0.5f, 1.0f, 0.7f};
  for (int k = 0; k < 5; ++k) {
    Instrument.Parts[16 + k] = values[k];
    GUIObject* knob = Put("KNOB", kParamClassPart, 16 + k, 20 + 56 * k, 20, 40, 48, {});
    if (k == 4) knob->Focus = 1;
  }
  // Spin field and selection, without and with the focus.
  Instrument.Parts[153] = 0.5f;
  Put("SPIN", kParamClassPart, 153, 20, 100, 40, 16, {22, 24});
  Put("SPIN", kParamClassPart, 153, 70, 100, 40, 16, {22, 24})->Focus = 1;
  Put("SLCT", kParamClassPart, 155, 120, 100, 80, 16, {22, 24});
  Put("SLCT", kParamClassPart, 155, 210, 100, 80, 16, {22, 24})->Focus = 1;
  // Text fields: shown, freshly focused (all selected), being edited with the caret.
  Put("EDIT", kParamClassSys, 143, 300, 100, 80, 16, {22, 24});
  Put("EDIT", kParamClassSys, 144, 390, 100, 80, 16, {22, 24})->TakeFocus();
  auto* editing = static_cast<GUIEditField*>(Put("EDIT", kParamClassSys, 145, 480, 100, 80, 16, {22, 24}));
  editing->TakeFocus();
  editing->KeyDown('A', 'a', 0);
  editing->KeyDown('B', 'b', 0);
  Put("INFO", kParamClassPart, 16, 570, 100, 80, 16, {22, 24});
  // Buttons off, on, held (momentary).
  Instrument.Parts[166] = 0.0f;
  Instrument.Parts[175] = 1.0f;
  Put("BTTN", kParamClassPart, 166, 20, 160, 48, 16, {20, 21});
  Put("BTTN", kParamClassPart, 175, 76, 160, 48, 16, {20, 21});
  GUIObject* held = Put("BTTN", kParamClassPart, 177, 132, 160, 48, 16, {20, 21});
  held->Descriptor.Flags |= kParameterFlagMomentary;
  // The four part button states.
  for (int s = 0; s < 4; ++s) {
    Instrument.SysValues[10 + s] = s / 128.0f;
    Put("PBTN", kParamClassSys, 10 + s, 200 + 28 * s, 160, 24, 16, {25, 26, 27, 28});
  }
  // Level meter at 0.3, slider at 1/4, wheel at the middle.
  Instrument.SysValues[80] = 0.3f;
  Put("LMTR", kParamClassSys, 80, 340, 160, 8, 100, {23, 29});
  Instrument.SysValues[36] = 0.0f;
  Instrument.Parts[20] = 0.7f;
  Put("SLDR", kParamClassPart, 21, 370, 160, 32, 152, {31, 32});
  Instrument.Parts[21] = 0.25f;
  Instrument.Parts[56] = 0.5f;
  Put("MWHL", kParamClassPart, 56, 420, 160, 12, 50, {33});
  // A dialog panel with its shadow.
  GUIObject* panel = Put("DLOG", -1, -1, 500, 200, 320, 112, {});
  panel->DialogId = 77;
  for (GUIObject* o : Head->GetObjects())
    if (o->IsChunk("DLOG") && o->DialogId == 10) panel->Images[0] = o->Images[0];
  Head->OpenDialog(500, 200, 77, 0);

  Head->PaintAll();
  Head->OnMouseDown(kMouseLeftButton, 140, 165);  // hold the momentary button
  EXPECT_TRUE(pixels::MatchesGolden(Screen(), "controls_states"));
  Head->OnMouseUp(0, 140, 165);
}

}  // namespace
