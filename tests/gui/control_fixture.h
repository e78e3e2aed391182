// Fixtures of the widget tests: an editor open on a whole instrument with
// the generated layout, and a bare view controller on a headless window over
// a stand-in instrument that keeps the values it is given.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "instrument/vst_synth_kivo.h"

namespace editortest {

class CInstrumentEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
    synth->resume();
    editor = synth->GetEditorObject();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    head = editor->GetHead();
    HeadlessDriver::AdvanceTime(50);
  }
  void TearDown() override {
    editor->close();
    synth.reset();
  }

  // A control of its own on top of the page, in the free keyboard area.
  GUIObject* Add(const char* chunk, int32_t parameterClass, int32_t index, int32_t width = 40, int32_t height = 48) {
    GUIObject* w = head->CreateObject(chunk, parameterClass, index, 0, 5, 0, 400, 500, width, height);
    EXPECT_NE(w, nullptr);
    return w;
  }
  float Part(int32_t id) { return editor->GetValue(kEditorValuePart, id); }
  void SetPart(int32_t id, float v) { editor->SetValue(kEditorValuePart, id, v); }

  // Press at the control's centre, move to each offset above the press
  // point in turn (negative: below), release at the last.
  void Drag(GUIObject* w, std::initializer_list<int32_t> offsets, uint32_t flags = 0, int32_t dx = 0) {
    const int32_t x = w->X + w->Width / 2 + dx, y = w->Y + w->Height / 2;
    head->OnMouseDown(kMouseLeftButton | flags, x, y);
    int32_t last = 0;
    for (int32_t o : offsets) {
      head->OnMouseMove(kMouseLeftButton | flags, x, y - o);
      last = o;
    }
    head->OnMouseUp(flags, x, y - last);
  }
  // The pointer rests on the control (it takes the focus); then a key.
  bool Key(GUIObject* w, uint32_t key) {
    head->OnMouseMove(0, w->X + 2, w->Y + 2);
    return head->OnKey(key, 0, 0);
  }

  CBuildDataFolder data;
  CHostWindow host;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
  GUIHead* head = nullptr;
};

// A stand-in instrument that keeps part and Sys values.
class CValueInstrument : public CFakeInstrument {
 public:
  void SetParameterAutomated(int32_t index, float value) override { Parts[index] = value; }
  float GetParameter(int32_t index) override { return Parts.count(index) ? Parts[index] : 0.0f; }
  void SetSysValue(int32_t id, float value) override {
    Sys.push_back({id, value});
    SysValues[id] = value;
  }
  float GetSysValue(int32_t id) override { return SysValues.count(id) ? SysValues[id] : 0.0f; }
  std::map<int32_t, float> Parts, SysValues;
};

// A view controller without a layout on a 960 x 650 headless window.
class CPlainHead : public ::testing::Test {
 protected:
  CPlainHead() {
    RegisterWindowClass("KivoPlainHead", DefaultWindowProc);
    Window = CreateChildWindow("KivoPlainHead", "", host.Handle, 0, 0, 960, 650);
    Wnd.Attach(Window);
    Surface.AttachWindow(&Wnd, 24);
    Head = std::make_unique<GUIHead>(&Surface, &Editor);
  }
  ~CPlainHead() override {
    Head.reset();
    Surface.ReleaseBuffers();
  }
  GUIObject* Add(const char* chunk, int32_t parameterClass, int32_t index, int32_t x, int32_t y, int32_t w,
                 int32_t h, int32_t dialog = 0) {
    GUIObject* o = Head->CreateObject(chunk, parameterClass, index, 0, chunk[0] == 'D' ? 3 : 2, dialog, x, y, w, h);
    EXPECT_NE(o, nullptr);
    return o;
  }
  // A user image of one colour (0x00BBGGRR) in slot `id`.
  static void MakeImage(int32_t id, int32_t w, int32_t h, int32_t color) {
    CGLBitmapCache cache;
    CGLBitmap* b = cache.ClaimSlot(id, "test image");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Create(w, h, 24));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = b->PixelAddress(x, y);
        p[0] = static_cast<uint8_t>(color >> 16);
        p[1] = static_cast<uint8_t>(color >> 8);
        p[2] = static_cast<uint8_t>(color);
      }
  }
  const CRgbImage& Screen() { return *HeadlessDriver::Framebuffer(Window); }
  void Click(int32_t x, int32_t y) {
    Head->OnMouseDown(kMouseLeftButton, x, y);
    Head->OnMouseUp(0, x, y);
  }

  CHostWindow host;
  WindowHandle Window = 0;
  CBaseWnd Wnd;
  CUnifiedDC Surface;
  CValueInstrument Instrument;
  CVSTEditorKIVO Editor{nullptr, &Instrument};
  std::unique_ptr<GUIHead> Head;
};

}  // namespace editortest
