/*
 * Binds the plug-in window to the instrument: it creates the window, its drawing surface and the
 * view controller (Head), and turns the (type, index, value) requests of the editor into calls on
 * the instrument, its sequencer, MIDI, program store and multisamples. SetValue, GetValue and
 * GetText share one set of types, so a change to the scaling of one has to be made in its
 * counterpart. OpenAt() builds window, surface and Head in that order and close() takes them down.
 * Between the two, idle() does the periodic work: flushing the recorder, serving dialogs and
 * repainting. Parameter notifications reach Head only through OpenFlag and HeadLink, which keep
 * them away from a Head that is being built or deleted.
 */
#include "gui/vst_editor_kivo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/gui_head.h"
#include "params/menus/menu_resource.h"
#include "engine/engine.h"
#include "engine/sampler/multi_sample.h"
#include "midi/keyboard.h"
#include "midi/midi.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/dlg_file.h"
#include "platform/shell.h"
#include "programs/program.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"

namespace {

// ERect is ordered top, left, bottom, right, which is why the height comes before the width. It
// has static storage because getRect() hands out its address.
ERect gEditorRect{0, 0, kEditorHeight, kEditorWidth};

// trunc(v x 128 + 0.1), safe for any float.
int32_t I128(float v) {
  // The added 0.1 lifts products that rounding left just below a whole number: 0.4999 x 128 =
  // 63.987 becomes 64.087 and yields 64, while an exact 0.5 gives 64.1 and still yields 64.
  const double x = static_cast<double>(v) * 128.0 + 0.1;
  // Converting NaN to an integer is undefined, and clamp would let NaN through, so it has to be
  // caught first.
  if (!std::isfinite(x)) return 0;
  // The limits lie inside the int32_t range (about 2.147e9), so the cast cannot overflow.
  return static_cast<int32_t>(std::clamp(x, -2.0e9, 2.0e9));
}

// For values that carry the number itself instead of n/128. The fraction is dropped toward zero:
// 2.9 gives 2 and -2.9 gives -2.
int32_t Trunc(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(static_cast<double>(v), -2.0e9, 2.0e9));
}

// Cuts text that is too long but still terminates it; a null source gives an empty string.
void Copy(char* text, size_t size, const char* from) {
  if (text == nullptr || size == 0) return;
  std::snprintf(text, size, "%s", from != nullptr ? from : "");
}

}  // namespace

CVSTEditorKIVO::CVSTEditorKIVO(AudioEffect* effect, IEditorInstrument* instrument)
    : AEffEditor(effect), Instrument(instrument) {}

// Runs close() even when the host has closed the editor already, so the steps of close() must bear
// being repeated.
CVSTEditorKIVO::~CVSTEditorKIVO() { close(); }

// The host gets a pointer to the shared rectangle and does not own it. Nothing of the instance is
// read, so the size can be asked for before the window exists.
bool CVSTEditorKIVO::getRect(ERect** rect) {
  if (rect == nullptr) return false;
  *rect = &gEditorRect;
  return true;
}

bool CVSTEditorKIVO::open(void* parent) { return OpenAt(reinterpret_cast<WindowHandle>(parent), 0, 0); }

bool CVSTEditorKIVO::OpenAt(WindowHandle parent, int32_t x, int32_t y) {
  // A second open would orphan the first window: close it first.
  if (Head != nullptr || Window.GetHandle() != 0) close();
  systemWindow = reinterpret_cast<void*>(parent);
  // Window creation is the one step that can fail here. It comes before the surface and Head are
  // set up, so only systemWindow has to be taken back.
  if (Window.Create(x, y, kEditorWidth, kEditorHeight, parent, this) == 0) {
    systemWindow = nullptr;
    return false;
  }
  Surface.AttachWindow(&Window, 24);
  // Looked up once and kept after close(); until the first open it may be null, which is why other
  // methods test it or ask the instrument directly.
  if (Parameters == nullptr && Instrument != nullptr) Parameters = Instrument->GetParameterInterface();
  // Head draws on Surface, so the surface must be attached to the window first.
  Head = new GUIHead(&Surface, this);
  Head->SetCurrentPart(CurrentPart());
  Head->LoadLayout();
  HeadLink.Set(Head);
  // From here the parameter interface holds a pointer to Head; close() has to clear it before Head
  // is deleted.
  if (Parameters != nullptr) Parameters->SetGuiHead(Head);
  Head->PaintAll();
  if (CProgram* programs = Instrument != nullptr ? Instrument->GetProgramStore() : nullptr)
    programs->FillCurrentBankMenu(Head->GetMenuResource());
  // Makes the first idle() refresh the synth page and paint everything once more.
  RepaintPending = 1;
  Head->SetStarted();
  Window.StartTimer(kEditorTimerId, kEditorTimerMilliseconds);
  // Set last: the release store pairs with the acquire load in NotifyParameterChanged(), so a
  // thread that reads 1 also sees the finished Head. Earlier notifications are dropped.
  OpenFlag.store(1, std::memory_order_release);
  return true;
}

void CVSTEditorKIVO::close() {
  // Turns new notifications away first; those that already passed this test are dealt with by the
  // unlinking below.
  OpenFlag.store(0, std::memory_order_release);
  // Unlink first and wait for notifications in progress; only then delete.
  HeadLink.Set(nullptr);
  // Must happen before the delete, or the parameter interface would keep a dangling pointer.
  if (Head != nullptr && Parameters != nullptr) Parameters->SetGuiHead(nullptr);
  // The editor's idle is what writes the recording: flush what the audio
  // side captured and finish the recording rather than lose what follows.
  Recorder.Flush();
  // Comes after the flush, so that what was captured is written before the recording is finished.
  if (Recorder.IsRecording()) Recorder.Stop();
  // The dialogs this editor asked for close with it (their work never
  // runs); the message boxes go with the last editor window.
  gFileDialog.CloseDialogsOf(this);
  // Head is still alive here, so a call from the closing window back into the editor does not meet
  // a deleted object.
  Window.Close();
  // Asked only after this editor's own window was closed, so that it does not count itself.
  if (CBaseWnd::GetWindowCount() == 0) EndShellPrograms();
  delete Head;
  // The null marks the editor as closed for the Head tests in the other methods and makes a second
  // close() delete nothing.
  Head = nullptr;
  systemWindow = nullptr;
}

void CVSTEditorKIVO::idle() {
  if (updateFlag) {
    // Cleared before the call, so that a request raised during update() is kept for the next tick.
    updateFlag = 0;
    update();
  }
  // Flushed whether or not a view controller exists.
  Recorder.Flush();
  // A dialog or message box that shows is never waited for: its answer or
  // end is collected here, and the work that waited for it runs now.
  gFileDialog.ServeDialogs();
  ServeShellPrograms();
  if (Head == nullptr) return;
  // A full repaint waits while a pop-up menu lies over the widgets.
  if (RepaintPending && !Head->IsMenuOpen()) {
    // An open CUIMenu has saved the pixels under its frame and puts them back on closing, so a
    // full repaint in between would be partly overwritten by old content. RepaintPending stays set
    // meanwhile, and the repaint happens at the first idle after the menu has closed.
    if (Parameters != nullptr) Parameters->RefreshSynthPage();
    Head->PaintAll();
    RepaintPending = 0;
  }
  // Only a pending update region is presented here: presenting the whole
  // surface every 50 ms would cost more than the tick may take.
  Window.Paint(&Surface, false);
  Head->Idle();
}

void CVSTEditorKIVO::NotifyParameterChanged(int32_t part, int32_t parameterClass, int32_t index) {
  if (!OpenFlag.load(std::memory_order_acquire)) return;
  // The acquired link is held until the call returns, and close() waits for it when it unlinks.
  // Head therefore cannot be deleted in the middle of a notification.
  if (auto head = HeadLink.Acquire()) head->OnParameterChanged(part, parameterClass, index);
}

void CVSTEditorKIVO::SetCurrentPart(int32_t part) {
  if (Head != nullptr) Head->SetCurrentPart(part);
}

// Gives 0 as long as no parameter interface is known, that is before the first open.
int32_t CVSTEditorKIVO::GetPartSynthType(int32_t part) {
  return Parameters != nullptr ? Parameters->GetPartSynthType(std::clamp(part, 0, 15)) : 0;
}

int32_t CVSTEditorKIVO::CurrentPart() {
  CProgram* programs = Instrument != nullptr ? Instrument->GetProgramStore() : nullptr;
  // The clamp to 0..15 matters beyond display: EditedMultiSample() computes an array index from
  // this part.
  return programs != nullptr ? std::clamp(programs->GetCurrentPart(), 0, 15) : 0;
}

// Part parameter id -> host automation index; -1 outside 0..2271.
int32_t CVSTEditorKIVO::PartParameterIndex(int32_t id) const {
  if (id < 0 || id >= PartParam::kPartParameterIds) return -1;
  // Ids below 512 are translated by the parameter interface; higher ones are host indices already
  // and pass unchanged.
  if (id < 512) {
    // Parameters is filled only by OpenAt(), so before that the instrument is asked directly.
    // Without any interface the id stands for itself.
    CPIBase* parameters = Parameters != nullptr ? Parameters
                                                : (Instrument != nullptr ? Instrument->GetParameterInterface() : nullptr);
    const int32_t index = parameters != nullptr ? parameters->GetAutomationIndex(id) : id;
    // A mapping outside the valid range becomes -1, which SetValue() reports as false and
    // GetValue() reads as 0.
    return index >= 0 && index < 2272 ? index : -1;
  }
  return id;
}

// The result tells whether the request was recognised, not whether it had an effect: a known type
// returns true even when there is no sequencer. False means no instrument, a part parameter
// without a host index, or an unknown type.
bool CVSTEditorKIVO::SetValue(int32_t type, int32_t index, float v) {
  if (Instrument == nullptr) return false;
  CSequencer* sequencer = Instrument->GetSequencer();
  switch (type) {
    case kEditorValuePart: {
      const int32_t host = PartParameterIndex(index);
      if (host < 0) return false;
      Instrument->SetParameterAutomated(host, v);
      return true;
    }
    case kEditorValueMixer:
      Instrument->SetMixerValue(index, v);
      return true;
    case kEditorValueMaster:
      Instrument->SetMasterValue(index, v);
      return true;
    case kEditorValueSys:
      Instrument->SetSysValue(index, v);
      return true;
    case 10: case 11: case 12: case 14: case 16: case 17: case 18: case 19: case 20:
      // These fields travel as n/128 and GetValue() divides again: a stored 100 is read as
      // 0.78125, and writing that back gives 100.1, truncated to 100. The index is the third
      // argument here, while the track fields below pass it as the first.
      if (sequencer != nullptr) sequencer->SetField(0, type, index, I128(v));
      return true;
    case kEditorValueTempo:
      if (sequencer != nullptr) {
        sequencer->SetTempo(v);
        sequencer->UpdateTempo();
      }
      // The arpeggiator keeps a tempo of its own and must be told as well, even when there is no
      // sequencer.
      if (CArpeggiator* arpeggiator = Instrument->GetArpeggiator()) arpeggiator->SetTempo(v);
      return true;
    case kEditorValueTrackMode:
      if (sequencer != nullptr) sequencer->SetField(index, 15, 0, I128(v));
      return true;
    case kEditorValueStartStep:
      if (sequencer != nullptr) sequencer->SetStartStep(I128(v));
      return true;
    case kEditorValueEndStep:
      if (sequencer != nullptr) sequencer->SetEndStep(I128(v));
      return true;
    case kEditorValueSongEdit:
      if (sequencer != nullptr) {
        const int32_t n = Trunc(v);
        switch (index) {
          // SetEditSelection() takes bank, group and index together, so the two that do not change
          // are read back and passed again.
          case 0: sequencer->SetEditSelection(n, sequencer->GetEditGroup(), sequencer->GetEditIndex()); break;
          case 1: sequencer->SetEditSelection(sequencer->GetEditBank(), n, sequencer->GetEditIndex()); break;
          case 2:
            sequencer->SetEditSelection(sequencer->GetEditBank(), sequencer->GetEditGroup(), n);
            // Only choosing a new index resets the transposition; changing bank or group leaves it
            // alone.
            sequencer->SetEditTranspose(0);
            break;
          case 3: sequencer->PickPattern(n); break;
          case 4: sequencer->PlaceCurrentPattern(n); break;
          default: break;
        }
      }
      update();
      return true;
    case kEditorValuePartProgram: {
      CProgram* programs = Instrument->GetProgramStore();
      const int32_t part = std::clamp(index, 0, 15);
      // The program is loaded only if the store accepts the number; after a refusal the part is
      // not reloaded.
      if (programs != nullptr && programs->SetPartProgramChecked(part, I128(v))) Instrument->LoadPartProgram(part);
      return true;
    }
    case kEditorValueTrackOn:
    case kEditorValueTrackStored:
      if (sequencer != nullptr) sequencer->SetField(index, type, 0, Trunc(v));
      return true;
    case kEditorValueControlSource:
      // State of the editor itself, not of the instrument. GetText() uses it as the entry of menu
      // 316.
      ControlSource = Trunc(v);
      update();
      return true;
    case kEditorValueLoopStart:
      if (sequencer != nullptr) sequencer->SetLoopStartBar(Trunc(v));
      return true;
    case kEditorValueLoopEnd:
      if (sequencer != nullptr) sequencer->SetLoopEndBar(Trunc(v));
      return true;
    case kEditorValueStop:
      if (sequencer != nullptr) sequencer->Stop();
      return true;
    case kEditorValuePlay:
      if (sequencer != nullptr) sequencer->Start();
      return true;
    case kEditorValueCycle:
      // Any value above zero switches the loop on.
      if (sequencer != nullptr) sequencer->SetLoop(v > 0.0f);
      return true;
    case kEditorValueShuffle:
      // The editor works with a fraction and the sequencer with percent: 0.5 is stored as 50, and
      // GetValue() multiplies by 0.01.
      if (sequencer != nullptr) sequencer->SetShuffle(v * 100.0f);
      return true;
    case kEditorValueSongCell:
      if (sequencer != nullptr) sequencer->SelectSongCell(index);
      return true;
    case kEditorValueCellTranspose:
      if (sequencer != nullptr) sequencer->SetCellTranspose(Trunc(v));
      return true;
    case kEditorValuePatternEdit:
      if (sequencer != nullptr) sequencer->EditPattern(Trunc(v));
      return true;
    case kEditorValuePartOutput:
      // Mixer values lie 1024 apart per part, and the output is number 7 of each: part 2 addresses
      // 2 x 1024 + 7 = 2055. The clamp keeps the address within the 16 parts.
      Instrument->SetMixerValue(std::clamp(index, 0, 15) * 1024 + 7, v);
      return true;
    case kEditorValuePlayToggle:
      if (index == 0 && sequencer != nullptr) {
        if (sequencer->IsPlaying())
          sequencer->Stop();
        else
          sequencer->Start();
      }
      return true;
    case kEditorValueKeyboard: {
      CMIDI* midi = Instrument->GetMidi();
      const int32_t part = CurrentPart();
      if (index == 0 || index == 1) {
        // The note goes into the keyboard's own ring; the audio side plays it
        // (key state and routing) at its next tick. v = 1.0 gives 128: keys
        // are clamped to 0..127.
        const int32_t key = std::clamp(I128(v), 0, 127);
        if (midi != nullptr)
          midi->RouteFromEditor(index == 1 ? midi->MakeNoteOn(part, key, 80) : midi->MakeNoteOff(part, key, 80));
      } else if (index == 2) {
        CProgram* programs = Instrument->GetProgramStore();
        // The list is written into Head's menu resource, so without a view controller there is
        // nothing to fill.
        if (programs != nullptr && Head != nullptr) programs->FillBankFileMenu(Trunc(v), Head->GetMenuResource());
      } else if (index == 3) {
        Instrument->AllNotesOff();
      }
      return true;
    }
    case kEditorValueRecorder:
      switch (index) {
        case 0: {
          // Marks this editor as the owner of the dialog, so that close() can drop it. The
          // callback captures this and must not run after the editor is gone.
          CDialogOwnerScope owner(this);
          // The chosen file's title shows once the dialog has answered.
          Recorder.ChooseFileAndStart([this] { update(); });
          break;
        }
        case 1: Recorder.Record(); break;
        case 2: Recorder.Stop(); break;
        case 3: Recorder.TogglePause(); break;
        default: break;
      }
      update();
      return true;
    default:
      return false;
  }
}

// The reading side of SetValue(), with the same scaling per type. A missing instrument, sequencer
// or MIDI object, and an unknown type, read as 0.
float CVSTEditorKIVO::GetValue(int32_t type, int32_t index) {
  if (Instrument == nullptr) return 0.0f;
  CSequencer* sequencer = Instrument->GetSequencer();
  switch (type) {
    case kEditorValuePart: {
      const int32_t host = PartParameterIndex(index);
      return host >= 0 ? Instrument->GetParameter(host) : 0.0f;
    }
    case kEditorValueMixer:
      return Instrument->GetMixerValue(index);
    case kEditorValueMaster:
      return Instrument->GetMasterValue(index);
    case kEditorValueSys:
      return Instrument->GetSysValue(index);
    case 10: case 11: case 12: case 14: case 16: case 17: case 18: case 19: case 20:
      return sequencer != nullptr ? sequencer->GetField(0, type, index) / 128.0f : 0.0f;
    case kEditorValueTempo:
      return sequencer != nullptr ? sequencer->GetTempo() : 0.0f;
    case kEditorValueTrackMode:
      return sequencer != nullptr ? sequencer->GetField(index, 15, 0) / 128.0f : 0.0f;
    case kEditorValueStartStep:
      return sequencer != nullptr ? sequencer->GetStartStep() / 128.0f : 0.0f;
    case kEditorValueEndStep:
      return sequencer != nullptr ? sequencer->GetEndStep() / 128.0f : 0.0f;
    case kEditorValueSongEdit:
      if (sequencer == nullptr) return 0.0f;
      // Only the three parts of the selection can be read; indices 3 and 4 of SetValue() are
      // actions without a state and give 0.
      if (index == 0) return static_cast<float>(sequencer->GetEditBank());
      if (index == 1) return static_cast<float>(sequencer->GetEditGroup());
      if (index == 2) return static_cast<float>(sequencer->GetEditIndex());
      return 0.0f;
    case kEditorValueKeyState: {
      CMIDI* midi = Instrument->GetMidi();
      // The range is tested before the keyboard is asked, as the index comes from the caller
      // unchecked.
      if (midi == nullptr || index < 0 || index > 127) return 0.0f;
      // A held key reads 128, unlike the other on/off values here, which read 1.
      return midi->GetKeyboard().IsKeyDown(CurrentPart(), index) ? 128.0f : 0.0f;
    }
    case kEditorValueSongPattern:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetSongPattern(index)) : 0.0f;
    case kEditorValueTrackOn:
    case kEditorValueTrackStored:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetField(index, type, 0)) : 0.0f;
    case kEditorValueControlSource:
      return static_cast<float>(ControlSource);
    case kEditorValueLoopStart:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetLoopStartBar()) : 0.0f;
    case kEditorValueLoopEnd:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetLoopEndBar()) : 0.0f;
    case kEditorValueStop:
      // Without a sequencer both this and the play state read 0, so neither counts as active.
      return sequencer != nullptr && !sequencer->IsPlaying() ? 1.0f : 0.0f;
    case kEditorValuePlay:
      return sequencer != nullptr && sequencer->IsPlaying() ? 1.0f : 0.0f;
    case kEditorValuePosition:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetTick()) : 0.0f;
    case kEditorValueCycle:
      return sequencer != nullptr && sequencer->GetLoop() ? 1.0f : 0.0f;
    case kEditorValuePlayingStep:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetPlayingStep()) : 0.0f;
    case kEditorValueShuffle:
      return sequencer != nullptr ? sequencer->GetShuffle() * 0.01f : 0.0f;
    case kEditorValueCellTranspose:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetCellTranspose()) : 0.0f;
    case kEditorValueCurrentBar:
      return sequencer != nullptr ? static_cast<float>(sequencer->GetCurrentBar()) : 0.0f;
    case kEditorValueMidiSync: {
      CMIDI* midi = Instrument->GetMidi();
      return midi != nullptr && midi->GetClockSync() ? 1.0f : 0.0f;
    }
    case kEditorValueRecorder:
      // The indices match the commands of SetValue(): 1 records and 3 pauses. Stop (2) has no
      // state of its own.
      if (index == 1) return Recorder.IsRecording() ? 1.0f : 0.0f;
      if (index == 3) return Recorder.IsPaused() ? 1.0f : 0.0f;
      return 0.0f;
    default:
      return 0.0f;
  }
}

// Types without a text, and objects that are missing, leave the string empty.
void CVSTEditorKIVO::GetText(int32_t type, int32_t index, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  // One sized buffer, emptied first: no stale text from an earlier call.
  text[0] = 0;
  if (Instrument == nullptr) return;
  CSequencer* sequencer = Instrument->GetSequencer();
  CProgram* programs = Instrument->GetProgramStore();
  switch (type) {
    case kEditorValuePart: {
      const int32_t host = PartParameterIndex(index);
      if (host >= 0) Instrument->GetParameterDisplay(host, text, size);
      break;
    }
    case kEditorValueMixer:
      Instrument->GetMixerText(index, text, size);
      break;
    case kEditorValueMaster:
      Instrument->GetMasterText(index, text, size);
      break;
    case kEditorValueSys:
      // These eight indices are the program's labels 0..7: index 145 is label 2. SetText() uses
      // the same mapping, so both ranges must change together.
      if (index >= 143 && index <= 150) {
        if (programs != nullptr) Copy(text, size, programs->GetLabel(index - 143));
      } else {
        Instrument->GetSysText(index, text, size);
      }
      break;
    case kEditorValueTrackMode:
      if (sequencer != nullptr) Copy(text, size, CSequencer::GetTrackModeName(sequencer->GetTrackMode(index)));
      break;
    case kEditorValuePartProgram:
      if (programs != nullptr) programs->FormatPartProgram(std::clamp(index, 0, 15), text, size);
      break;
    case kEditorValueControlSource:
      if (Head != nullptr) Copy(text, size, Head->GetMenuResource()->GetShortText(316, ControlSource));
      break;
    case kEditorValuePosition:
      if (sequencer != nullptr) Copy(text, size, sequencer->FormatPosition());
      break;
    case kEditorValueShuffle:
      if (sequencer != nullptr) Copy(text, size, sequencer->FormatShuffle(sequencer->GetShuffle()));
      break;
    case kEditorValuePartOutput:
      // The part's setting is used as the entry number in menu 315, so both the program store and
      // the menus are needed.
      if (programs != nullptr && Head != nullptr)
        Copy(text, size, Head->GetMenuResource()->GetShortText(315, programs->GetPartSettingInt(std::clamp(index, 0, 15))));
      break;
    case kEditorValueRecorder:
      if (index == 0) Recorder.GetFileTitle(text, size);
      if (index == 4) Recorder.GetStatusText(text, size);
      break;
    default:
      break;
  }
}

// Only the current program's name (index 5) and the eight labels can be written; anything else
// returns false and changes nothing.
bool CVSTEditorKIVO::SetText(int32_t type, int32_t index, const char* text) {
  if (type != kEditorValueSys || text == nullptr || Instrument == nullptr) return false;
  CProgram* programs = Instrument->GetProgramStore();
  if (programs == nullptr) return false;
  if (index == 5) {
    programs->SetProgramName(programs->GetCurrentProgramNumber(), text);
    return true;
  }
  if (index >= 143 && index <= 150) {
    programs->SetLabel(index - 143, text);
    return true;
  }
  return false;
}

// ---- The multisample editor's fields ----
// Every call addresses the multisample of oscillator o of the current part,
// o being the oscillator whose sample editor was opened last. The fields that
// open file dialogs (1, 2 and the import of 5 and 6) come with the dialogs.

void CVSTEditorKIVO::SetSampleReference(CMultiSample* sample, int32_t osc) {
  CProgram* programs = Instrument != nullptr ? Instrument->GetProgramStore() : nullptr;
  if (programs == nullptr) return;
  char reference[kSampleRefSize];
  sample->MakeFileReference(reference, sizeof(reference));
  // A reference that does not fit the program's field is not stored cut.
  if (reference[0] == 0) return;
  programs->SetSamplePath(std::clamp(osc, 0, 2), reference);
}

// Returns a pointer into the engine's own array, which the caller must not delete. Null means that
// there is no engine.
CMultiSample* CVSTEditorKIVO::EditedMultiSample() {
  CEngine* engine = Instrument != nullptr ? Instrument->GetEngine() : nullptr;
  if (engine == nullptr) return nullptr;
  const int32_t osc = Head != nullptr ? Head->GetSampleOscillator() : 0;
  // Three multisamples per part, one for each oscillator: part 5 with oscillator 1 gives 5 x 3 + 1
  // = 16. With both factors clamped the index stays within 0..47.
  return &engine->MultiSamples[CurrentPart() * 3 + std::clamp(osc, 0, 2)];
}

namespace {
// A multisample counts as loaded when it has a name.
bool IsLoaded(CMultiSample* sample) {
  char name[kSampleNameSize];
  sample->GetName(name, sizeof(name));
  return name[0] != 0;
}
// An out-of-range zone is moved to the nearest valid one instead of being refused.
int32_t Zone(int32_t zone) { return std::clamp(zone, 0, kSampleZones - 1); }
}  // namespace

bool CVSTEditorKIVO::SetSampleValue(int32_t field, int32_t zone, float v) {
  CMultiSample* sample = EditedMultiSample();
  if (sample == nullptr) return false;
  const bool loaded = IsLoaded(sample);
  // The dialogs answer now or later (from the idle): the work is done on the
  // multisample and oscillator edited when the dialog was asked for.
  CDialogOwnerScope owner(this);
  // Copied into the callbacks by value, because another oscillator may be selected by the time the
  // dialog answers. The sample pointer is kept the same way, so the engine's array must stay in
  // place while a dialog is pending.
  const int32_t osc = Head != nullptr ? Head->GetSampleOscillator() : 0;
  switch (field) {
    case 1:
    case 2:
      // Open or create a multisample file. The program's reference changes
      // only when the file was loaded or made: a failed load keeps both the
      // multisample and the reference the program had.
      gFileDialog.ChooseMultiSampleFile(field == 2, [this, sample, osc, create = field == 2](const char* path) {
        if (!(create ? sample->Create(path) : sample->Load(path))) return false;
        SetSampleReference(sample, osc);
        update();
        return true;
      });
      return true;
    case 3:
      sample->Save();
      return true;
    case 5:
    case 6: {
      // k = 0 imports a wave file into the layer, k = 1 deletes the layer's wave.
      if (!loaded) return true;
      // Rounds to the nearest step: v = 0 gives 0.5 and so 0, v = 1/128 gives 1.5 and so 1. Other
      // steps do nothing.
      const int32_t k = Trunc(v * 128.0f + 0.5f);
      if (k == 0) {
        // Zone and layer are fixed when the dialog is asked for, so a later change of selection
        // does not redirect the import. Fields 5 and 6 stand for layers 0 and 1.
        gFileDialog.ChooseSampleFile([this, sample, zone = Zone(zone), layer = field - 5](const char* path) {
          if (!sample->ImportWave(path, zone, layer)) return false;
          update();
          return true;
        });
      } else if (k == 1) {
        sample->DeleteWave(Zone(zone), field - 5);
        update();
      }
      return true;
    }
    case 7: sample->SetRootKey(Zone(zone), std::clamp(Trunc(v), 0, 127)); return true;
    case 8: sample->SetTopKey(Zone(zone), std::clamp(Trunc(v), 0, 127)); return true;
    case 13: sample->SetLoopStart(Zone(zone), v); return true;
    case 14: sample->SetLoopEnd(Zone(zone), v); return true;
    case 20: sample->SetPlayMode(Trunc(v)); return true;
    case 21: sample->SetKeyCrossfade(v); return true;
    case 22: sample->SetVelocityCrossfade(v); return true;
    case 24:
    case 25: {
      const int32_t osc = Head != nullptr ? Head->GetSampleOscillator() : 0;
      // These two fields are part parameters, three in a row with one per oscillator: field 25
      // with oscillator 1 is 390 + 1 = 391. Going through SetValue() sends the change by the
      // automated path like any other part parameter.
      return SetValue(kEditorValuePart, (field == 24 ? 387 : 390) + osc, v);
    }
    case 26: sample->SetHighQuality(v); return true;
    default: return false;
  }
}

// Fields that only trigger an action, such as opening, saving or importing, read as 0.
float CVSTEditorKIVO::GetSampleValue(int32_t field, int32_t zone) {
  CMultiSample* sample = EditedMultiSample();
  if (sample == nullptr) return 0.0f;
  switch (field) {
    case 7: return static_cast<float>(sample->GetRootKey(Zone(zone)));
    case 8: return static_cast<float>(sample->GetTopKey(Zone(zone)));
    case 13: return sample->GetLoopStart(Zone(zone));
    case 14: return sample->GetLoopEnd(Zone(zone));
    case 20: return static_cast<float>(sample->GetPlayMode());
    case 21: return sample->GetKeyCrossfade();
    case 22: return sample->GetVelocityCrossfade();
    case 24:
    case 25: {
      const int32_t osc = Head != nullptr ? Head->GetSampleOscillator() : 0;
      return GetValue(kEditorValuePart, (field == 24 ? 387 : 390) + osc);
    }
    case 26: return sample->GetHighQuality();
    default: return 0.0f;
  }
}

void CVSTEditorKIVO::GetSampleText(int32_t field, int32_t zone, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  text[0] = 0;
  const int32_t osc = Head != nullptr ? Head->GetSampleOscillator() : 0;
  // Fields 23 to 25 are answered before the multisample is looked up, so they work without an
  // engine. Oscillators count from 0 inside and from 1 on screen.
  if (field == 23) {
    std::snprintf(text, size, "OSC %d Sample", osc + 1);
    return;
  }
  if (field == 24 || field == 25) {
    GetText(kEditorValuePart, (field == 24 ? 387 : 390) + osc, text, size);
    return;
  }
  CMultiSample* sample = EditedMultiSample();
  if (sample == nullptr) return;
  const bool loaded = IsLoaded(sample);
  CUIMenuResource* menus = Head != nullptr ? Head->GetMenuResource() : nullptr;
  switch (field) {
    case 1: sample->GetName(text, size); break;
    case 5:
    case 6: sample->GetLayerFileName(Zone(zone), field - 5, text, size); break;
    case 7:
    case 8:
      if (menus != nullptr)
        Copy(text, size, menus->GetShortText(317, field == 7 ? sample->GetRootKey(Zone(zone)) : sample->GetTopKey(Zone(zone))));
      break;
    case 13:
    case 14:
      // Loop points are fractions shown as percent: 0.25 prints as 25.00. Without a loaded
      // multisample the field stays empty instead of showing a number.
      if (loaded)
        std::snprintf(text, size, "%5.2f",
                      (field == 13 ? sample->GetLoopStart(Zone(zone)) : sample->GetLoopEnd(Zone(zone))) * 100.0f);
      break;
    case 20:
      if (loaded && menus != nullptr) Copy(text, size, menus->GetShortText(318, sample->GetPlayMode()));
      break;
    case 21:
    case 22:
      if (loaded)
        std::snprintf(text, size, "%5.2f",
                      (field == 21 ? sample->GetKeyCrossfade() : sample->GetVelocityCrossfade()) * 100.0f);
      break;
    default: break;
  }
}

void CVSTEditorKIVO::BeginEdit(int32_t id) {
  if (Instrument == nullptr) return;
  // Uses the translation of SetValue(), so that the host sees the start of the edit on the same
  // index as the value changes that follow.
  const int32_t index = id >= 0 && id < 512 ? PartParameterIndex(id) : id;
  Instrument->BeginEdit(index);
}

void CVSTEditorKIVO::EndEdit(int32_t id) {
  if (Instrument == nullptr) return;
  // Must translate exactly as BeginEdit() does, or the host would see the end of an edit on
  // another parameter than its start.
  const int32_t index = id >= 0 && id < 512 ? PartParameterIndex(id) : id;
  Instrument->EndEdit(index);
}

void CVSTEditorKIVO::LearnController(int32_t parameterClass, int32_t index) {
  if (CMIDI* midi = Instrument != nullptr ? Instrument->GetMidi() : nullptr) midi->LearnController(parameterClass, index);
}

void CVSTEditorKIVO::ForgetController(int32_t parameterClass, int32_t index) {
  if (CMIDI* midi = Instrument != nullptr ? Instrument->GetMidi() : nullptr) midi->ForgetController(parameterClass, index);
}

int32_t CVSTEditorKIVO::GetController(int32_t parameterClass, int32_t index) {
  CMIDI* midi = Instrument != nullptr ? Instrument->GetMidi() : nullptr;
  // -1 also stands for a missing MIDI object.
  return midi != nullptr ? midi->FindController(parameterClass, index) : -1;
}

void CVSTEditorKIVO::SetController(int32_t parameterClass, int32_t index, int32_t controller) {
  if (CMIDI* midi = Instrument != nullptr ? Instrument->GetMidi() : nullptr)
    midi->AssignController(parameterClass, index, controller);
}

// True means that the menu belongs to the editor, even if the command did nothing; false leaves
// the record to the caller.
bool CVSTEditorKIVO::HandleMenu(int32_t menu, int32_t command) {
  if (menu == 312) {
    // For this menu the command number itself is the value.
    if (Instrument != nullptr) Instrument->SetSysValue(141, static_cast<float>(command));
    return true;
  }
  if (menu != 280) return false;
  static constexpr struct {
    // Pairs a command with the system value that carries it out. The value passed is 0, as the
    // index alone selects the action.
    int32_t Command, Sys;
  } kCommands[] = {{1, 132}, {2, 130}, {3, 131}, {4, 129}, {5, 125},  {6, 126},  {8, 128},
                   {9, 109}, {10, 103}, {12, 161}, {13, 163}, {14, 165}};
  if (Instrument == nullptr) return true;
  for (const auto& c : kCommands)
    if (c.Command == command) {
      Instrument->SetSysValue(c.Sys, 0.0f);
      return true;
    }
  if (command == 11) {
    // The one command that is handled by the view controller and not by the instrument.
    if (Head != nullptr) Head->OpenDialog(0, 0, 100, 0);
  } else if (command >= 20 && command <= 39) {
    // Commands 20..39 carry a number 0..19 in their offset: 25 passes 5.
    Instrument->SetSysValue(133, static_cast<float>(command - 20));
  } else if (command >= 40) {
    // The last range has no upper end: 43 passes 3, and higher commands keep counting from 40.
    Instrument->SetSysValue(127, static_cast<float>(command - 40));
  }
  return true;
}
