// The non-note messages of a part: key and channel pressure, control changes
// with the controller map and MIDI learn, program change, pitch bend, and the
// MIDI clock with start, continue and stop.
#include <cmath>

#include "engine/dsp_constants.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "midi/instrument_host.h"
#include "midi/midi.h"
#include "params/parameter_class.h"
#include "params/part_parameters.h"
#include "platform/numeric.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"

namespace {
constexpr int kMidiPolyPressure = 0xA0;
constexpr int kMidiControlChange = 0xB0;
constexpr int kMidiProgramChange = 0xC0;
constexpr int kMidiChannelPressure = 0xD0;
constexpr int kMidiPitchBend = 0xE0;
constexpr int kMidiClock = 0xF8;
constexpr int kMidiStart = 0xFA;
constexpr int kMidiContinue = 0xFB;
constexpr int kMidiStop = 0xFC;

constexpr int kControllerModWheel = 1;
constexpr int kControllerVolume = 7;
constexpr int kControllerBankLsb = 32;
constexpr int kControllerSustain = 64;
constexpr int kControllerAllSoundOff = 120;
constexpr int kControllerAllNotesOff = 123;
// 122-127 are channel mode messages: they never reach the controller map.
constexpr int kFirstModeController = 122;


// The 8D pad axes as Sys targets (their names in the editor) and as the part
// parameters that hold them.
constexpr int32_t kFirstPadAxisSys = 143;
constexpr int32_t kLastPadAxisSys = 150;
constexpr int32_t kFirstPadAxisId = PartParam::k8DTargetFirst;

// A MIDI clock is 4 of the 96 sequencer ticks of a quarter note: samples per
// sequencer tick = milliseconds x sample rate / 1000 / 4.
constexpr double kClockMsToTickSamples = 0.00025;
constexpr int kClockWindow = 16;         // clock intervals per tempo measurement
constexpr float kClockTolerance = 5.0f;  // samples per tick the tempo may drift unchanged
constexpr double kLfoCycle = 16777216.0;  // 2^24
}  // namespace

void CMIDI::DispatchOther(int part, int status, int data1, int data2, int32_t ms) {
  data1 &= 0x7F;
  data2 &= 0x7F;
  switch (status & 0xF0) {
    case kMidiPolyPressure:
      SetPressure(part, data1, data2);
      return;
    case kMidiChannelPressure:
      SetPressure(part, -1, data1);
      return;
    case kMidiControlChange:
      ControlChange(part, status, data1, data2);
      return;
    case kMidiProgramChange:
      if (Host) {
        Host->ProgramChange(part, data1);
        Host->SetProgramsChanged(part);
      }
      return;
    case kMidiPitchBend: {
      // 0 .. just under 1, centre 0.5 at data 2 = 64, data 1 = 0.
      float bend = static_cast<float>(data1) / 16384.0f + static_cast<float>(data2) / 128.0f + kModulationOffsetF;
      Engine->Data.PartTargetRecord[part][PartId::kPitchBend] = bend;
      SetPartParameterFromMidi(part, kParamClassPart, PartId::kPitchBend, bend);
      return;
    }
    default:
      break;
  }
  // System real-time messages (routing gives them to part 0 only).
  if (part != 0) return;
  switch (status) {
    case kMidiClock:
      ClockTick(ms);
      break;
    case kMidiStart:
      if (TransportByMidi) ClockStart(ms);
      break;
    case kMidiContinue:
      if (TransportByMidi) ClockContinue();
      break;
    case kMidiStop:
      if (TransportByMidi) ClockStop();
      break;
    default:
      break;
  }
}

void CMIDI::SetPressure(int part, int key, int pressure) {
  float p = static_cast<float>(pressure) / 127.0f;
  float curve1 = 1.0f - std::pow(10.0f, 3.0f * p - 3.0f);
  float curve2 = 1.0f - std::pow(10.0f, -3.0f * p);
  for (int v = 0; v < kEngineVoices; ++v) {
    if (!VoiceBelongsTo(v, part)) continue;
    // Key pressure reaches the voices playing the key, held or released.
    if (key >= 0 && VoiceKey(v) != key) continue;
    EngineWord* control = Engine->Data.VoiceControlRecord[v];
    control[VoiceControl::kPressure].f = p;
    control[VoiceControl::kPressure + 1].f = curve1;
    control[VoiceControl::kPressure + 2].f = curve2;
  }
}

void CMIDI::ControlChange(int part, int status, int controller, int value) {
  if (controller == kControllerBankLsb) return;
  // All Sound Off is a channel mode message (as 122-127): it silences the
  // part and moves no parameter, also not one a controller map or MIDI learn
  // would give it.
  if (controller == kControllerAllSoundOff) {
    AllSoundOff(part);
    return;
  }
  if (controller == kControllerAllNotesOff) {
    AllNotesOff();
    return;
  }
  if (controller >= kFirstModeController) return;
  float normalised = static_cast<float>(value) * (1.0f / 127.0f);
  switch (controller) {
    case kControllerModWheel: {
      float wheel = normalised + kModulationOffsetF;
      Engine->Data.PartTargetRecord[part][PartId::kModWheel] = wheel;
      SetPartParameterFromMidi(part, kParamClassPart, PartId::kModWheel, wheel);
      break;
    }
    case kControllerVolume:
      SetPartVolumeController(part, static_cast<float>(value) / 127.0f + kModulationOffsetF);
      break;
    case kControllerSustain:
      if (value >= 64) {
        Keyboard->SetSustain(part, true);
        SetEngineSustain(part, true);
      } else {
        Keyboard->SetSustain(part, false);
        ReleaseSustainedVoices(part);
        SetEngineSustain(part, false);
      }
      break;
    default:
      break;
  }
  ApplyController(part, status, controller, value);
}

void CMIDI::ApplyController(int part, int status, int controller, int value) {
  (void)status;
  if (controller < 0 || controller >= kMidiControllers) return;
  if (LearnArmed.exchange(0, std::memory_order_acq_rel) != 0)
    gControllerMap.Set(controller, CControllerMap::Unpack(LearnTarget.load(std::memory_order_acquire)));
  ControllerTarget target = gControllerMap.Get(controller);
  if (target.Class < 0) return;
  SetPartParameterFromMidi(part, target.Class, target.Index, static_cast<float>(value) * (1.0f / 127.0f));
}

void CMIDI::TranslateLearnTarget(int32_t& parameterClass, int32_t& index) {
  if (parameterClass == kParamClassSys && index >= kFirstPadAxisSys && index <= kLastPadAxisSys) {
    parameterClass = kParamClassPart;
    index = index - kFirstPadAxisSys + kFirstPadAxisId;
  }
}

void CMIDI::LearnController(int32_t parameterClass, int32_t index) {
  TranslateLearnTarget(parameterClass, index);
  // "None" cannot be learned, and a target the map cannot hold would be
  // stored cut to 16 bits.
  if (parameterClass < 0 || !CControllerMap::IsValidTarget(parameterClass, index)) return;
  // Forgotten before arming, so that a controller arriving at once on the
  // audio side keeps the mapping it learns.
  ForgetController(parameterClass, index);
  ControllerTarget target{static_cast<int16_t>(parameterClass), static_cast<int16_t>(index)};
  LearnTarget.store(CControllerMap::Pack(target), std::memory_order_release);
  LearnArmed.store(1, std::memory_order_release);
}

void CMIDI::ForgetController(int32_t parameterClass, int32_t index) {
  TranslateLearnTarget(parameterClass, index);
  for (int c = 0; c < kMidiControllers; ++c) {
    ControllerTarget target = gControllerMap.Get(c);
    if (target.Class == parameterClass && target.Index == index) gControllerMap.Clear(c);
  }
}

bool CMIDI::AssignController(int32_t parameterClass, int32_t index, int controller) {
  if (controller < -1 || controller >= kMidiControllers) return false;
  TranslateLearnTarget(parameterClass, index);
  if (parameterClass < 0 || !CControllerMap::IsValidTarget(parameterClass, index)) return false;
  ForgetController(parameterClass, index);
  if (controller >= 0)
    gControllerMap.Set(controller, ControllerTarget{static_cast<int16_t>(parameterClass), static_cast<int16_t>(index)});
  return true;
}

int CMIDI::FindController(int32_t parameterClass, int32_t index) const {
  TranslateLearnTarget(parameterClass, index);
  if (parameterClass < 0) return -1;
  for (int c = 0; c < kMidiControllers; ++c) {
    ControllerTarget target = gControllerMap.Get(c);
    if (target.Class == parameterClass && target.Index == index) return c;
  }
  return -1;
}

void CMIDI::ClockTick(int32_t ms) {
  if (!GetClockSync()) return;
  if (ClockCount > 0) {
    ClockSamples += static_cast<float>((static_cast<double>(ms) - LastClockMs) * Engine->GetSampleRate() *
                                       kClockMsToTickSamples);
    if (ClockCount % kClockWindow == 0) {
      float average = ClockSamples * (1.0f / kClockWindow);
      // A window whose clocks came in a burst (or went backwards) measures
      // no tempo: it would give an infinite or negative one. Such windows
      // are dropped, like every average outside what SetTempo accepts.
      bool usable = average > 10.0f && average < 1000.0f;
      if (usable && std::fabs(average - Engine->SamplesPerSeqTick) > kClockTolerance) {
        SetTempo(average);  // the engine's samples per tick, phase step and 120 / tempo
        float bpm = static_cast<float>(Engine->GetSampleRate() * 60.0 / (static_cast<double>(average) * 96.0));
        if (Host) {
          if (CSequencer* sequencer = Host->GetSequencer()) {
            sequencer->SetTempo(bpm);
            sequencer->UpdateTempo();
          }
          if (CArpeggiator* arpeggiator = Host->GetArpeggiator()) arpeggiator->SetTempo(bpm);
        }
      }
      ClockSamples = 0.0f;
      if (Engine->SamplesPerSeqTick > 0.0f)
        Engine->LfoSeqTickStep = TruncToInt(kLfoCycle * kFramesPerBlock / Engine->SamplesPerSeqTick);
    }
  }
  LastClockMs = ms;
  ++ClockCount;
}

void CMIDI::ClockStart(int32_t ms) {
  (void)ms;
  if (!GetClockSync()) return;
  ClockCount = 0;
  ClockSamples = 0.0f;
  if (!Host) return;
  // A MIDI start plays from the loop start, not from where a stop paused.
  if (CSequencer* sequencer = Host->GetSequencer()) sequencer->ClearPaused();
  Host->StartSequencer();
}

void CMIDI::ClockContinue() {
  if (GetClockSync() && Host) Host->ContinueSequencer();
}

void CMIDI::ClockStop() {
  if (GetClockSync() && Host) Host->StopSequencer();
}

void CMIDI::SetPartParameterFromMidi(int part, int32_t parameterClass, int32_t index, float value) {
  if (Host) Host->SetPartParameterFromMidi(part, parameterClass, index, value);
}

void CMIDI::SetPartVolumeController(int part, float factor) {
  if (Host) Host->SetPartVolumeController(part, factor);
}

void CMIDI::SetEngineSustain(int part, bool down) { Engine->PartSustain[part] = down ? 1 : 0; }
