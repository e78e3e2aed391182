// The sequencer's editors on a whole instrument: the song page's full
// repaint when the current bar changes (goal: under 3 ms) and the step
// editor's playing-step strip drawn and presented by one idle tick (goal:
// under 0.2 ms), on the generated layout.
#include <benchmark/benchmark.h>

#include <memory>

#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"
#include "gui/widgets/step_sequencer.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/headless_driver.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

VstIntPtr NoHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

struct OpenInstrument {
  explicit OpenInstrument(int page) {
    ResetWindowSystem();
    host = HeadlessDriver::CreateHostWindow(0, 0, 0, 960, 650);
    synth = std::make_unique<CVSTSynthKIVO>(&NoHost);
    synth->resume();
    editor = synth->GetEditorObject();
    editor->OpenAt(host, 0, 0);
    head = editor->GetHead();
    head->SetPage(page);
    CSongList* song = synth->GetSongList();
    for (int t = 0; t < 16; ++t)
      for (int bar = 0; bar < 16; bar += 1 + t % 3) song->SetEntry(t, bar, (t * 37 + bar) % 512, bar % 5 == 0 ? 2 : 0);
    editor->idle();
  }
  ~OpenInstrument() {
    editor->close();
    synth.reset();
    ResetWindowSystem();
  }
  WindowHandle host = 0;
  std::unique_ptr<CVSTSynthKIVO> synth;
  CVSTEditorKIVO* editor = nullptr;
  GUIHead* head = nullptr;
};

void BM_ArrangerRepaintOnBarChange(benchmark::State& state) {
  OpenInstrument open(11);
  for (auto _ : state) open.head->PaintAll();
}
BENCHMARK(BM_ArrangerRepaintOnBarChange)->Unit(benchmark::kMillisecond);

void BM_PlayingStepStripIdleTick(benchmark::State& state) {
  OpenInstrument open(4);
  CUIStepSequencer* steps = nullptr;
  for (GUIObject* o : open.head->GetObjects())
    if (o->IsChunk("STSQ")) steps = static_cast<CUIStepSequencer*>(o);
  if (steps == nullptr) {
    state.SkipWithError("no step editor in the layout");
    return;
  }
  open.synth->GetSongList()->SetEntry(0, 0, open.synth->GetSequencer()->GetEditedPattern(), 0);
  open.synth->GetSequencer()->Start();
  for (auto _ : state) {
    steps->ForgetPlayingStep();
    steps->Idle();
  }
}
BENCHMARK(BM_PlayingStepStripIdleTick)->Unit(benchmark::kMicrosecond);

}  // namespace
