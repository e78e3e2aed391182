// The 8D pad and the on-screen keyboard on a whole instrument, on the
// generated layout.
// - The pad's ball moved and redrawn (the pixels under the old ball put back,
//   the new ball blended and presented) as an idle tick does it when the axes
//   changed: goal under 0.2 ms. Side by side: a knob of the same page turned
//   and redrawn, the editor's commonest redraw.
// - An on-screen key pressed through the editor window, then one 32-frame
//   tick: the note must sound in that tick (checked before timing), and the
//   time covers the press, the tick and the release with its tick. Side by
//   side: the same note as host MIDI (processEvents) and the same two ticks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "gui/widgets/ui_8d.h"
#include "gui/widgets/ui_keyboard.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/global_data.h"
#include "platform/headless_driver.h"

namespace {

VstIntPtr NoHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

struct OpenEditor {
  explicit OpenEditor(int page) {
    // The generated layout of the build tree, as the editor finds it installed.
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", KIVO_FACTORY_DATA_DIR);
    ResetWindowSystem();
    host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    synth = std::make_unique<CVSTSynthKIVO>(&NoHost);
    synth->setSampleRate(44100.0f);
    synth->resume();
    editor = synth->GetEditorObject();
    editor->OpenAt(host, 0, 0);
    head = editor->GetHead();
    head->SetPage(page);
    editor->idle();
    window = editor->GetWindow().GetHandle();
  }
  ~OpenEditor() {
    editor->close();
    synth.reset();
    ResetWindowSystem();
  }
  template <typename T>
  T* Find(const char* chunk, int page) {
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk(chunk) && (o->PageMask >> page & 1) != 0) return static_cast<T*>(o);
    return nullptr;
  }
  // One 32-frame tick; the peak of its left channel.
  float Tick() {
    float* out[2] = {left, right};
    synth->process(nullptr, out, 32);
    float peak = 0.0f;
    for (float s : left) peak = std::max(peak, std::fabs(s));
    return peak;
  }
  WindowHandle host = 0, window = 0;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
  GUIHead* head = nullptr;
  float left[32] = {}, right[32] = {};
};

// Moves the widget between two positions (`move`(far)) and redraws it, once per iteration.
template <typename Move>
void RedrawEachTick(benchmark::State& state, GUIObject* widget, const char* missing, Move move) {
  if (widget == nullptr) {
    state.SkipWithError(missing);
    return;
  }
  bool far = false;
  for (auto _ : state) {
    far = !far;
    move(far);
    widget->Redraw();
  }
}

void BM_PadBallRedrawPerIdleTick(benchmark::State& state) {
  OpenEditor open(3);
  CUI8D* pad = open.Find<CUI8D>("UI8D", 3);
  RedrawEachTick(state, pad, "no pad on page 3",
                 [&](bool far) { pad->UpdatePosition(far ? 0.9f : 0.1f, far ? 0.7f : 0.3f); });
}
BENCHMARK(BM_PadBallRedrawPerIdleTick)->Unit(benchmark::kMicrosecond);

void BM_KnobTurnRedrawPerIdleTick(benchmark::State& state) {
  OpenEditor open(3);
  GUIObject* knob = open.Find<GUIObject>("KNOB", 3);
  // A part parameter (LFO 1's first knob).
  RedrawEachTick(state, knob, "no knob on page 3",
                 [&](bool far) { knob->SetEngineValue(0, knob->Descriptor.Index, far ? 0.9f : 0.1f); });
}
BENCHMARK(BM_KnobTurnRedrawPerIdleTick)->Unit(benchmark::kMicrosecond);

void BM_OnScreenKeyPressToVoice(benchmark::State& state) {
  OpenEditor open(2);
  CUIKeyboard* keys = open.Find<CUIKeyboard>("KEYB", 2);
  if (keys == nullptr) {
    state.SkipWithError("no keyboard on page 2");
    return;
  }
  const int32_t x = keys->X + 3 * 77 + 58, y = keys->Y + 50;  // A3
  for (int i = 0; i < 64; ++i) open.Tick();
  HeadlessDriver::MouseDown(open.window, x, y, kMouseLeftButton);
  const bool sounds = open.Tick() > 0.0f && open.editor->GetValue(kEditorValueKeyState, 57) >= 1.0f;
  HeadlessDriver::MouseUp(open.window, x, y, 0);
  if (!sounds) {
    state.SkipWithError("the key did not sound in the tick after the press");
    return;
  }
  for (auto _ : state) {
    HeadlessDriver::MouseDown(open.window, x, y, kMouseLeftButton);
    benchmark::DoNotOptimize(open.Tick());
    HeadlessDriver::MouseUp(open.window, x, y, 0);
    benchmark::DoNotOptimize(open.Tick());
  }
}
BENCHMARK(BM_OnScreenKeyPressToVoice)->Unit(benchmark::kMicrosecond);

void BM_HostMidiNoteToVoice(benchmark::State& state) {
  OpenEditor open(2);
  for (int i = 0; i < 64; ++i) open.Tick();
  auto send = [&](uint8_t status, uint8_t velocity) {
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(status);
    midi.midiData[1] = 57;
    midi.midiData[2] = static_cast<char>(velocity);
    VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&midi)};
    VstEvents events{};
    events.numEvents = 1;
    events.events = list;
    open.synth->processEvents(&events);
  };
  for (auto _ : state) {
    send(0x90, 80);
    benchmark::DoNotOptimize(open.Tick());
    send(0x80, 0);
    benchmark::DoNotOptimize(open.Tick());
  }
}
BENCHMARK(BM_HostMidiNoteToVoice)->Unit(benchmark::kMicrosecond);

}  // namespace
