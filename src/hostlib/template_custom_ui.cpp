#include "hostlib/template_custom_ui.h"

#include <algorithm>
#include <new>

#include "hostlib/template_process.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/module_handle.h"
#include "platform/x11_backend.h"
#include "vst/aeff_editor.h"

CTemplateCustomUI::CTemplateCustomUI(CTemplateProcess* owner) : Owner(owner), ModuleHandle(gModuleHandle) {
  CreateSynth();
}

CTemplateCustomUI::~CTemplateCustomUI() {
  if (Synth) {
    Synth->close();
    delete Synth;
    Synth = nullptr;
  }
}

bool CTemplateCustomUI::CreateSynth() {
  // The instrument's host callback answers every request with 0: all it
  // learns from the host comes through this adaptor.
  Synth = new CVSTSynthKIVO(NullHostCallback);
  if (Owner) {
    SetStreamFormat(Owner->GetSampleRate(), Owner->GetMaxBlockFrames());
    Synth->SetRenderThreads(Owner->GetRenderThreads());
    // The host compensates the instrument's event latency.
    Owner->SetDelaySamples(Synth->getInitialDelay());
  }
  // Resumed here, on the user-interface side: resume starts the render
  // threads, which the audio side must never do.
  Synth->resume();
  Resumed = true;
  return true;
}

void CTemplateCustomUI::SetStreamFormat(double rate, int32_t maxBlockFrames) {
  if (!Synth) return;
  if (rate > 0.0) Synth->setSampleRate(static_cast<float>(rate));
  // The instrument places each event within the block it comes with; the
  // longest block tells it how far that can be.
  if (maxBlockFrames > 0) Synth->setBlockSize(maxBlockFrames);
}

void CTemplateCustomUI::Render(float** inputs, float** outputs, int32_t frames) {
  if (!Synth || !outputs || frames <= 0) return;
  if (!Resumed) {
    Synth->resume();
    Resumed = true;
  }
  // One process call for the whole block: the events the host stamped
  // within it are placed against its length.
  Synth->process(inputs, outputs, frames);
}

bool CTemplateCustomUI::SendMidi(uint32_t message, uint32_t delta) {
  // The instrument counts an event's frame from the start of the next
  // process call, as the host's timestamp does.
  return Synth && Synth->SendMidiInput(message, delta);
}

void CTemplateCustomUI::GetEditorRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
  if (left) *left = 0;
  if (right) *right = kEditorWidth;
  if (top) *top = 0;
  if (bottom) *bottom = kEditorHeight;
}

bool CTemplateCustomUI::OpenEditor(const HostWindow* window) {
  if (!window) return false;
  Window = window;
  ClientWidth = window->ClientRight - window->ClientLeft;
  // The editor sits on the client area's bottom edge, centred across it
  // (negative for a client area narrower than the editor).
  EditorY = (window->ClientBottom - window->ClientTop) - kEditorHeight;
  EditorX = (ClientWidth - kEditorWidth) / 2;
  if (Synth) {
    // The editor window opens at the placement computed above.
    CVSTEditorKIVO* editor = Synth->GetEditorObject();
    // The module's window layer starts headless; a host window on an X
    // display ($DISPLAY) moves it to X11 before the first window is made.
    UseX11BackendForParent(reinterpret_cast<WindowHandle>(window->Native));
    const bool opened =
        editor != nullptr && editor->OpenAt(reinterpret_cast<WindowHandle>(window->Native), EditorX, EditorY);
    EditorOpen = opened ? 1 : 0;
    return opened;
  }
  return true;
}

bool CTemplateCustomUI::CloseEditor() {
  if (EditorOpen) {
    if (Synth) {
      if (AEffEditor* editor = Synth->getEditor()) editor->close();
    }
    EditorOpen = 0;
  }
  Window = nullptr;
  return true;
}

void CTemplateCustomUI::IdleEditor() {
  if (!Synth) return;
  // On X11 the module's own display connection is served here, from the
  // host's idle call: its Expose, mouse and key events and the editor's timer.
  if (IsX11BackendActive()) X11PumpEvents(0);
  if (AEffEditor* editor = Synth->getEditor()) editor->idle();
}

void CTemplateCustomUI::UpdateEditor(int32_t, int32_t, int32_t, int32_t) {
  // The whole surface is drawn again at the next idle; the rectangle is not
  // needed for that.
  if (!Synth) return;
  if (AEffEditor* editor = Synth->getEditor()) editor->update();
}

void CTemplateCustomUI::ResetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) {
  Left = 0;
  Top = 0;
  Right = kEditorWidth;
  Bottom = kEditorHeight;
  if (left) *left = 0;
  if (top) *top = static_cast<int16_t>(Top);
  if (right) *right = static_cast<int16_t>(Right);
  if (bottom) *bottom = static_cast<int16_t>(Bottom);
}

int32_t CTemplateCustomUI::GetSynthChunk(void** data) {
  if (!data) return 0;
  *data = nullptr;
  return Synth ? Synth->getChunk(data, false) : 0;
}

bool CTemplateCustomUI::SetSynthChunk(void* data, int32_t size) {
  // The instrument's setChunk answers 0 whatever became of the state; the
  // restore itself says whether it took it.
  return Synth && size >= 0 && Synth->RestoreStateChunk(data, size);
}

CTemplateCustomUI* CreateCustomUI(CTemplateProcess* owner) {
  try {
    return new CTemplateCustomUI(owner);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
