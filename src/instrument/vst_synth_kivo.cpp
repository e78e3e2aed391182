#include "instrument/vst_synth_kivo.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/master_record.h"
#include "gui/vst_editor_kivo.h"
#include "midi/midi.h"
#include "params/part_parameters.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "platform/os_system.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

// Host positions reach the sequencer in 1/160 tick, 96 ticks per quarter note.
constexpr double kSequencerUnitsPerQuarter = 15360.0;

int32_t HostPosition(double quarterNotes) {
  return TruncToInt(quarterNotes * kSequencerUnitsPerQuarter);
}

void CopyText(char* out, const char* text) {
  if (out) std::memcpy(out, text, std::strlen(text) + 1);
}

}  // namespace

CVSTSynthKIVO::CVSTSynthKIVO(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kInstrumentPrograms, kInstrumentParameters),
      Staging(new CProgramStaging),
      PublishedPartWords(new CLatestCopy<CPublishedPartWords>),
      StateCopy(new CPartStateCopy) {
  // Every exclusive section starts with the program changes in flight done.
  Gate.SetExclusiveHook(&CVSTSynthKIVO::SettlePreparedLoadsHook, this);
  if (audioMaster) {
    cEffect.numInputs = 0;
    cEffect.numOutputs = 2;
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    isSynth(true);
    cEffect.uniqueID = MakeFourCharId('K', 'K', 'V', 'O');
    programsAreChunks(true);
    setInitialDelay(kEventLatencyFrames);
    std::fill(std::begin(OutputBuffer), std::end(OutputBuffer), 0.0f);

    // An unanswered query leaves the text empty.
    char vendor[kHostStringSize] = {};
    char product[kHostStringSize] = {};
    getHostVendorString(vendor);
    getHostProductString(product);
    if (std::strcmp(vendor, "Emagic") == 0) {
      HostKind = kHostEmagic;
    } else if (std::strcmp(vendor, "Steinberg") == 0) {
      HostKind = kHostSteinberg;
    } else if (std::strcmp(vendor, "Ableton") == 0) {
      HostKind = kHostAbleton;
    } else {
      HostKind = kHostUnknown;
    }

    Silenced = true;
    InProcess = false;
    HostPlaying = false;
    CarryCount = 0;
    PreviousCarryCount = 0;

    // The editor reaches this instrument only through its link.
    Editor = new CVSTEditorKIVO(this, &EditorLink);
    Editor->SetSampleRate(Engine.GetSampleRate());
    setEditor(Editor);

    PIBase.AttachEngine(&Engine);
    PIBase.SetProgramStore(&Program);
    Engine.Initialize();

    Midi = new CMIDI(&Engine, this);
    Midi->SetProgramStore(&Program);
    Sequencer = new CSequencer(this);
    Arpeggiator = new CArpeggiator(&Engine, static_cast<IInstrumentHost*>(this));
    // ---- Arpeggiator: parts that take no live notes ----
    Midi->SetPartDrivenQuery([](IInstrumentHost* host, int part) {
      return host && static_cast<CVSTSynthKIVO*>(host)->IsPartDrivenBySequencer(part);
    });
    // ---- end Arpeggiator ----
    SongList = new CSongList;
    Sequencer->SetSongList(SongList);

    Program.LoadStartupFiles();
    if (Program.IsPartInCombinationBank(0)) {
      for (int p = 0; p < kEngineParts; p += 4) ProgramChange(p, p);
    } else {
      for (int p = 0; p < kEngineParts; ++p) ProgramChange(p, p);
    }
    for (auto& changed : ProgramsChanged) changed.store(1, std::memory_order_relaxed);
    PIBase.LoadReverbPreset(0);
    PIBase.LoadChorusPreset(0);

    LoadPartProgram(0);
    LoadingProgram = false;
  }

  // Every parameter of the current part once more, its stored value as it
  // stands; the instance stays silenced until the first resume.
  Silenced = true;
  for (int index = 0; index < kPartParameterCount; ++index) ReapplyParameter(index);
  if (audioMaster) ApplyStoredMixer();
  // Start-up sent the stored values as they stand: no program counts as edited.
  for (auto& edited : ProgramEdited) edited.store(0, std::memory_order_relaxed);
  if (const char* delay = std::getenv("KIVO_TEST_LOADER_DELAY_MS"))
    SetLoaderDelay(std::chrono::milliseconds(std::max(0, std::atoi(delay))));
  SampleLoader = std::thread([this] { RunSampleLoader(); });
}

// The engine starts with raw mixer and master values (volume 1, pan 0.5)
// that are not what the program store's settings give (part volume 92, pan
// 64, master volume 100): until something sent those settings, a fresh
// instance played about 4.4 dB quieter than the same instance after a state
// restore, and quieter than its mixer showed. The settings as stored are the
// levels: start-up converts them the way a state restore does, once, on the
// constructing thread, so that a saved and reopened instance sounds as the
// fresh one did.
void CVSTSynthKIVO::ApplyStoredMixer() {
  PIBase.ReapplyPartMixerParameters();
  PIBase.ReapplyMasterParameters();
  Engine.SnapSmoothedValues();
}

void CVSTSynthKIVO::RunSampleLoader() {
  // Woken by a program change to prepare and by the end of a block that
  // posted a multisample path; a path posted while nothing renders is found
  // by the next look round, every few tens of milliseconds (an idle
  // instance's loader costs next to nothing).
  constexpr auto kPollInterval = std::chrono::milliseconds(40);
  while (!LoaderStop.load(std::memory_order_acquire)) {
    const uint32_t seen = LoaderWake.Count();
    if (!LoaderHeld.load(std::memory_order_acquire)) {
      const int64_t delay = LoaderDelay.load(std::memory_order_acquire);
      if (delay > 0 && GetPendingLoads() > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
      Engine.ServiceSampleLoads();
      ServePreparedLoads();
    }
    LoaderWake.Wait(seen, kPollInterval);
  }
}

void CVSTSynthKIVO::StopSampleLoader() {
  LoaderStop.store(true, std::memory_order_release);
  LoaderWake.Wake();
  if (SampleLoader.joinable()) SampleLoader.join();
}

// ---- Program changes prepared off the audio thread ----

void CVSTSynthKIVO::StartPreparedProgramChange(int part, int program) {
  // Through MIDI a part's next change waits behind its messages; a direct
  // call finds the earlier one done first.
  if (IsPartProgramPending(part)) SettlePreparedLoads();
  if (!BeginPreparedProgramChange(Engine, PIBase, Program, *Staging, part, program)) {
    ChangePartProgram(Engine, PIBase, Program, *this, part, program);
    return;
  }
  if (Midi) Midi->HoldPart(part);
  PrepareOrder[part].store(++PrepareCount, std::memory_order_relaxed);
  PrepareState[part].store(kPrepareAsked, std::memory_order_release);
  // Offline, the part switches now, in the tick of the change; live, the
  // loader prepares it and a later tick switches it.
  if (IsOfflineRender())
    SettlePreparedLoads();
  else
    LoaderWake.Wake();
}

int CVSTSynthKIVO::EarliestPreparation(uint8_t state) const {
  int part = -1;
  uint32_t order = 0;
  for (int p = 0; p < kEngineParts; ++p) {
    if (PrepareState[p].load(std::memory_order_acquire) != state) continue;
    const uint32_t o = PrepareOrder[p].load(std::memory_order_relaxed);
    if (part < 0 || static_cast<int32_t>(o - order) < 0) {
      part = p;
      order = o;
    }
  }
  return part;
}

void CVSTSynthKIVO::ServePreparedLoads() {
  for (;;) {
    // The earliest change asked for first.
    const int part = EarliestPreparation(kPrepareAsked);
    if (part < 0) return;
    uint8_t asked = kPrepareAsked;
    if (!PrepareState[part].compare_exchange_strong(asked, kPrepareWorking, std::memory_order_acq_rel)) continue;
    PrepareProgramChange(PIBase, *Staging, part);
    PrepareState[part].store(kPrepareReady, std::memory_order_release);
  }
}

void CVSTSynthKIVO::SwitchPreparedParts() {
  for (;;) {
    const int part = EarliestPreparation(kPrepareReady);
    if (part < 0) return;
    FinishPreparedProgramChange(Engine, PIBase, Program, *Staging, *this, part);
    PrepareState[part].store(kPrepareIdle, std::memory_order_release);
    // What waited for the part plays now (a program change among it starts
    // the next preparation).
    if (Midi) Midi->ReleaseHeld(part);
  }
}

void CVSTSynthKIVO::SettlePreparedLoads() {
  bool any = false;
  for (const auto& state : PrepareState) any = any || state.load(std::memory_order_acquire) != kPrepareIdle;
  if (!any) return;
  // A multisample read while preparing waits for the audio side to pass its
  // gate: the audio thread lets go of it meanwhile.
  const bool leave = Gate.IsAudioThread() && HoldsSamplePass;
  if (leave) Engine.SampleGate.Leave();
  for (;;) {
    ServePreparedLoads();
    bool working = false;
    for (const auto& state : PrepareState) working = working || state.load(std::memory_order_acquire) == kPrepareWorking;
    if (!working) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (leave) Engine.SampleGate.Enter();
  SwitchPreparedParts();
}

void CVSTSynthKIVO::SettlePreparedLoadsHook(void* synth) { static_cast<CVSTSynthKIVO*>(synth)->SettlePreparedLoads(); }

void CVSTSynthKIVO::CompleteLoadsForOfflineTick() {
  if (!IsOfflineRender()) return;
  if (Engine.SampleLoadsPending()) {
    const bool leave = Gate.IsAudioThread() && HoldsSamplePass;
    if (leave) Engine.SampleGate.Leave();
    Engine.ServiceSampleLoads();
    if (leave) Engine.SampleGate.Enter();
  }
  SettlePreparedLoads();
}

int CVSTSynthKIVO::GetPendingLoads() const {
  int pending = 0;
  for (const CMultiSample& sample : Engine.MultiSamples) pending += sample.IsLoadPending() ? 1 : 0;
  for (const auto& state : PrepareState) pending += state.load(std::memory_order_acquire) != kPrepareIdle ? 1 : 0;
  return pending;
}

bool CVSTSynthKIVO::IsPartProgramPending(int part) const {
  return part >= 0 && part < kEngineParts && PrepareState[part].load(std::memory_order_acquire) != kPrepareIdle;
}

void CVSTSynthKIVO::LoadPendingSamples() { Engine.ServiceSampleLoads(); }

CVSTSynthKIVO::~CVSTSynthKIVO() {
  StopSampleLoader();
  // Releases what close releases when the host did not call it. The embedded
  // program store, parameter interface and engine go next (in that order, the
  // reverse of their declaration), then the base, which deletes the editor.
  CVSTSynthKIVO::close();
  // The editor outlives the members it reaches: close its window now.
  if (Editor) Editor->close();
}

void CVSTSynthKIVO::close() {
  StopRendering();
  Silenced = true;
  Engine.SetRenderThreads(1);
  delete Midi;
  Midi = nullptr;
  delete Sequencer;
  Sequencer = nullptr;
  delete Arpeggiator;
  Arpeggiator = nullptr;
  delete SongList;
  SongList = nullptr;
}

// ---- Arpeggiator and sequencer: parts that take no live notes ----
// A part whose arpeggiator is on, or whose sequencer track mode is not "none",
// is played by generated notes only.
bool CVSTSynthKIVO::IsPartDrivenBySequencer(int part) {
  return (Arpeggiator && Arpeggiator->IsPartTaken(part)) || (Sequencer && Sequencer->IsPartTaken(part));
}
// ---- end Arpeggiator ----

void CVSTSynthKIVO::resume() {
  wantEvents(1);
  // The render pool starts here, never on the audio thread.
  Engine.SetRenderThreads(RenderThreads >= 0 ? RenderThreads : gGlobalData.RenderThreads);
  // Coming back from a suspend (the host stopped or reset its audio), no
  // voice, effect tail or frame rendered before plays on.
  if (Suspended) {
    CExclusiveHostCall section(Gate);
    Engine.ResetPart(-1);
    Engine.ClearMasterEffects();
    SilenceCarry();
  }
  Suspended = false;
  Silenced = false;
}

void CVSTSynthKIVO::SilenceCarry() { std::fill(std::begin(CarryBuffer), std::end(CarryBuffer), 0.0f); }

void CVSTSynthKIVO::StopRendering() {
  // The host renders no more blocks until resume: what waits for the audio
  // thread is applied now, and calls on any thread act at once.
  Gate.StopRendering();
  CExclusiveHostCall section(Gate);
  ApplyQueuedParameters();
}

void CVSTSynthKIVO::suspend() {
  StopRendering();
  {
    // A block the host still asks for plays silence, also where it serves
    // frames carried from before the suspend.
    CExclusiveHostCall section(Gate);
    Silenced = true;
    SilenceCarry();
  }
  Engine.SetRenderThreads(1);
  Suspended = true;
}

void CVSTSynthKIVO::setSampleRate(float rate) {
  // A rate the engine does not play correctly is refused: the one set before
  // stays.
  if (!IsPlayableSampleRate(static_cast<double>(rate))) return;
  // Every part's rate-dependent values are written again: between two blocks.
  CExclusiveHostCall section(Gate);
  AudioEffectX::setSampleRate(rate);
  if (Arpeggiator) {
    // Setting the tempo again makes the arpeggiator's samples per tick follow
    // the new rate.
    const float tempo = Arpeggiator->GetTempo();
    PIBase.SetSampleRate(TruncToInt(rate));
    Arpeggiator->SetTempo(tempo);
  } else {
    PIBase.SetSampleRate(TruncToInt(rate));
  }
  if (Midi) Midi->SetTickMilliseconds(Engine.GetTickMilliseconds());
  // The editor's recorder writes this instance's rate into its next file.
  if (Editor) Editor->SetSampleRate(Engine.GetSampleRate());
  // The sequencer's samples per tick (and the MIDI clock's) follow too.
  if (Sequencer) Sequencer->UpdateTempo();
}

float CVSTSynthKIVO::getSampleRate() { return static_cast<float>(Engine.GetSampleRate()); }

void CVSTSynthKIVO::process(float** inputs, float** outputs, VstInt32 frames) {
  (void)inputs;
  if (InProcess) return;
  if (!Gate.BeginRender()) {
    // Another thread is loading a program or restoring a state: this block
    // leaves the instance alone and sounds silent.
    for (int c = 0; c < 2 && outputs && frames > 0; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    return;
  }
  InProcess = true;
  // The host's events for this call, placed now that its length is known.
  PlaceHostEvents(frames);
  // Parameters the host set on another thread since the last block.
  ApplyQueuedParameters();
  // Voice starts and renders read sample waves until the end of the call.
  CAudioPass samplePass(Engine.SampleGate);
  HoldsSamplePass = true;
  TickAtProcessStart = Engine.Data.TickCounter;
  SyncToHostTime(frames);
  if (outputs && outputs[0] && outputs[1]) {
    // A block longer than OutputBuffer is served in pieces; each piece goes
    // through the block fitting as a block of its own, so the signal runs on
    // unbroken.
    int remaining = std::max<VstInt32>(frames, 0);
    int offset = 0;
    do {
      const int piece = std::min(remaining, kOutputBufferFrames);
      FitBlock(outputs[0] + offset, outputs[1] + offset, piece);
      offset += piece;
      remaining -= piece;
    } while (remaining > 0);
  }
  HoldsSamplePass = false;
  // A multisample asked for is read at once: the loader is woken (a system
  // call only when it sleeps, and only while a path waits).
  if (Engine.SampleLoadsPending()) LoaderWake.Wake();
  // Nothing renders until the host's next call.
  Engine.RestRenderThreads();
  PublishForOtherThreads();
  InProcess = false;
  Gate.EndRender();
}

void CVSTSynthKIVO::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  process(inputs, outputs, frames);
}

void CVSTSynthKIVO::FitBlock(float* left, float* right, int n) {
  const int t = CarryCount;
  PreviousCarryCount = t;
  if (n < t) {
    for (int i = 0; i < n; ++i) {
      left[i] = CarryBuffer[2 * i];
      right[i] = CarryBuffer[2 * i + 1];
    }
    CarryCount = t - n;
    std::memmove(CarryBuffer, CarryBuffer + 2 * n, sizeof(float) * 2 * CarryCount);
    return;
  }
  // The tick is the engine's block of 32 frames, which never changes; the
  // carry buffer and OutputBuffer are sized by it.
  const int tick = kFramesPerBlock;
  const int c = n - t;
  const int r = c % tick;
  if (r == 0) {
    RenderBlocks(c);
    CarryCount = 0;
  } else {
    RenderBlocks(c + tick - r);
    CarryCount = tick - r;
  }
  for (int i = 0; i < t; ++i) {
    left[i] = CarryBuffer[2 * i];
    right[i] = CarryBuffer[2 * i + 1];
  }
  for (int i = 0; i < c; ++i) {
    left[t + i] = OutputBuffer[2 * i];
    right[t + i] = OutputBuffer[2 * i + 1];
  }
  std::memcpy(CarryBuffer, OutputBuffer + 2 * c, sizeof(float) * 2 * CarryCount);
}

void CVSTSynthKIVO::RenderBlocks(int frames) {
  // Render mode of the floating-point unit for this call; the host's mode
  // comes back when `system` goes.
  COSystem system;
  system.SetFpuControl();
  const int ticks = frames / kFramesPerBlock;
  if (Silenced) {
    std::memset(OutputBuffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    Engine.Data.TickCounter += static_cast<uint32_t>(ticks);
    return;
  }
  Engine.ApplyDefaultWaves(PIBase.GetWaves());
  float* out = OutputBuffer;
  InTicks.store(true, std::memory_order_relaxed);
  for (int i = 0; i < ticks; ++i) {
    // Offline, every load asked for is done before the tick; live, the parts
    // whose program the loader has prepared switch now.
    CompleteLoadsForOfflineTick();
    SwitchPreparedParts();
    if (Midi) Midi->Pump();
    if (Arpeggiator) Arpeggiator->Tick();
    if (Sequencer) Sequencer->Clock(Arpeggiator);
    PIBase.RefreshControlledParameters(Engine.Data.TickCounter);
    RenderTick(out);
    out += 2 * kFramesPerBlock;
  }
  InTicks.store(false, std::memory_order_relaxed);
  if (Editor) Editor->GetRecorder().Capture(OutputBuffer, frames);
}

void CVSTSynthKIVO::RenderTick(float* out) { Engine.ProcessBlock(out); }

void CVSTSynthKIVO::SyncToHostTime(VstInt32 frames) {
  const double sampleRate = Engine.GetSampleRate();
  LastTimeInfo = getTimeInfo(kHostTimeFilter);
  if (LastTimeInfo && LastTimeInfo->tempo > 0) {
    const VstTimeInfo& info = *LastTimeInfo;
    const float tempo = static_cast<float>(info.tempo);
    const bool playing = (info.flags & kVstTransportPlaying) != 0;
    // A host tempo takes the transport over from MIDI Start, Stop and Continue.
    if (Midi) Midi->TransportByMidi = false;
    if (Sequencer) {
      if ((info.flags & kVstPpqPosValid) && Sequencer->IsPlaying()) {
        Sequencer->SetPosition(HostPosition(info.ppqPos));
      }
      Sequencer->SetTempo(tempo);
      Sequencer->UpdateTempo();
    }
    if (Arpeggiator) {
      Arpeggiator->SetTempo(tempo);
      Arpeggiator->SetSongPosition(info.ppqPos);
    }
    if (Sequencer) {
      Sequencer->SetLoop((info.flags & kVstTransportCycleActive) != 0);
      if (info.flags & kVstCyclePosValid) {
        Sequencer->SetCycle(HostPosition(info.cycleStartPos), HostPosition(info.cycleEndPos));
      }
    }
    if (Midi) Midi->SetTempo(static_cast<float>(sampleRate * 60.0 / (info.tempo * 96.0)));
    if (HostKind == kHostAbleton) {
      if (Sequencer && !Sequencer->IsPlaying() && playing) StartTransport(info);
    } else if (info.flags & kVstTransportChanged) {
      if (playing) {
        StartTransport(info);
      } else {
        StopTransport();
      }
    }
    if (Sequencer && Sequencer->IsPlaying() && !playing) StopTransport();
    return;
  }

  const VstInt32 m = tempoAt(frames);
  if (m > 0) {
    const float tempo = static_cast<float>(m * 0.0001);
    if (Sequencer) {
      Sequencer->SetTempo(tempo);
      Sequencer->UpdateTempo();
    }
    if (Arpeggiator) Arpeggiator->SetTempo(tempo);
    if (Midi) Midi->SetTempo(static_cast<float>(sampleRate * 60.0 / (m * 0.0096)));
  }
  LastTimeInfo = getTimeInfo(kVstTransportPlaying);
  if (!LastTimeInfo) return;
  const bool playing = (LastTimeInfo->flags & kVstTransportPlaying) != 0;
  if (!HostPlaying && playing) {
    StartTransport(*LastTimeInfo);
    HostPlaying = true;
  } else if (HostPlaying && !playing) {
    StopTransport();
    HostPlaying = false;
  }
}

void CVSTSynthKIVO::StartTransport(const VstTimeInfo& info) {
  const int32_t position = (info.flags & kVstPpqPosValid) ? HostPosition(info.ppqPos) : 0;
  if (Sequencer) Sequencer->StartAt(position);
  if (Arpeggiator) Arpeggiator->StartSongSync();
}

void CVSTSynthKIVO::StopTransport() {
  if (Sequencer) Sequencer->StopAll();
  if (Arpeggiator) Arpeggiator->StopSongSync();
}

VstInt32 CVSTSynthKIVO::processEvents(VstEvents* events) {
  if (!events || !events->events) return 1;
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = events->events[i];
    if (!event || event->type != kVstMidiType) continue;
    VstMidiEvent midi;
    static_assert(sizeof(midi) == sizeof(*event));
    std::memcpy(static_cast<void*>(&midi), event, sizeof(midi));
    const uint32_t message = static_cast<uint32_t>(static_cast<uint8_t>(midi.midiData[0])) |
                             static_cast<uint32_t>(static_cast<uint8_t>(midi.midiData[1])) << 8 |
                             static_cast<uint32_t>(static_cast<uint8_t>(midi.midiData[2])) << 16;
    SendMidiInput(message, static_cast<uint32_t>(std::max<VstInt32>(midi.deltaFrames, 0)));
  }
  return 1;
}

bool CVSTSynthKIVO::SendMidiInput(uint32_t message, uint32_t delta) {
  // The event waits in the queue until the process call it belongs to starts
  // (PlaceHostEvents): only then is that call's length known.
  return Midi && Midi->Queue.PushFramed(delta, message, -1, 0, 0);
}

void CVSTSynthKIVO::PlaceHostEvents(VstInt32 frames) {
  if (!Midi) return;
  // A time stamp past the end of this call is a host fault: it plays at the
  // call's last frame rather than holding back every later event.
  const int64_t last = std::max<VstInt32>(frames, 1) - 1;
  const uint32_t now = Engine.Data.TickCounter;
  const int64_t carry = CarryCount;
  Midi->Queue.PlaceFramedEvents([&](uint32_t delta) {
    const int64_t frame = std::min<int64_t>(delta, last);
    // The ticks rendered so far end `carry` frames into this call, so the
    // event's frame lies (frame - carry) frames past the next tick to render,
    // and its tick is that many frames' worth of ticks on (floor division: a
    // frame inside the carry lies in the last tick rendered). The event plays
    // one tick after its own tick: that tick is never rendered yet, whatever
    // the host's block lengths, so every note starts exactly
    // kEventLatencyFrames after the start of its tick.
    const int64_t fromNextTick = frame - carry;
    const int64_t tickOffset = (fromNextTick + kFramesPerBlock * 2) / kFramesPerBlock - 2;
    const int64_t dueTicks = tickOffset + kEventLatencyFrames / kFramesPerBlock;
    return now + static_cast<uint32_t>(dueTicks);
  });
}

uint32_t CVSTSynthKIVO::GetDroppedMidiEvents() const { return Midi ? Midi->Queue.GetDroppedCount() : 0; }

bool CVSTSynthKIVO::SendMidiToHost(const uint8_t bytes[3]) {
  VstMidiEvent event;
  event.type = kVstMidiType;
  event.byteSize = 24;
  event.deltaFrames =
      static_cast<VstInt32>((Engine.Data.TickCounter - TickAtProcessStart) *
                            static_cast<uint32_t>(kFramesPerBlock));
  event.midiData[0] = static_cast<char>(bytes[0]);
  event.midiData[1] = static_cast<char>(bytes[1]);
  event.midiData[2] = static_cast<char>(bytes[2]);
  event.midiData[3] = 0;
  VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&event)};
  VstEvents events;
  events.numEvents = 1;
  events.events = list;
  return sendVstEventsToHost(&events);
}

bool CVSTSynthKIVO::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (index < 0 || index > 1 || !properties) return false;
  std::snprintf(properties->label, sizeof(properties->label), "KIVO %1d", (index >> 1) + 1);
  properties->flags = kVstPinIsActive | kVstPinIsStereo;
  return true;
}

bool CVSTSynthKIVO::getEffectName(char* name) {
  CopyText(name, "KIVO");
  return true;
}

bool CVSTSynthKIVO::getVendorString(char* text) {
  CopyText(text, "Kadero");
  return true;
}

bool CVSTSynthKIVO::getProductString(char* text) {
  CopyText(text, "KIVO");
  return true;
}

VstInt32 CVSTSynthKIVO::getVendorVersion() { return 1; }

VstInt32 CVSTSynthKIVO::canDo(const char* text) {
  static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                       "sendVstMidiEvent"};
  if (!text) return -1;
  for (const char* known : kCanDo) {
    if (std::strcmp(text, known) == 0) return 1;
  }
  return -1;
}

bool CVSTSynthKIVO::keysRequired() { return true; }

void CVSTSynthKIVO::MuteParts(int first, int count, bool muted) {
  for (int p = first; p < first + count && p < kEngineParts; ++p) {
    if (p >= 0) Engine.PartMuted[p] = muted ? 1 : 0;
  }
}

void CVSTSynthKIVO::ProgramChange(int part, int program) {
  // Files often send the program a channel already plays again after its
  // first notes: those notes sound on.
  if (IsProgramReselected(part, program)) return;
  // Inside the render the change is prepared off the audio thread.
  if (InTicks.load(std::memory_order_relaxed) && Gate.IsAudioThread()) {
    StartPreparedProgramChange(part, program);
    return;
  }
  SettlePreparedLoads();
  ChangePartProgram(Engine, PIBase, Program, *this, part, program);
}

bool CVSTSynthKIVO::IsProgramReselected(int part, int program) const {
  if (part < 0 || part >= kEngineParts || program < 0 || program >= kBankPrograms) return false;
  if (Program.IsPartInCombinationBank(part) || Program.GetPartProgramNumber(part) != program) return false;
  const ProgramRecord* record = Program.GetPartProgram(part);
  if (record == nullptr || record != LoadedProgram[part] ||
      ProgramEdited[part].load(std::memory_order_relaxed) != 0)
    return false;
  // The record still holds what the engine plays: the loaded values and
  // those MIDI controllers moved since. A record written in place, not
  // through the parameter roads (a restored copy, say), loads again.
  if (std::memcmp(record->Values, LoadedValues[part], sizeof(LoadedValues[part])) != 0) return false;
  // A part whose voice count was changed since (the mixer) loads again, so
  // that it plays with the count its program asks for.
  const int voices = TruncToInt((*record)[PartParam::kVoices]);
  const int programVoices = voices < 1 || voices > 32 ? 8 : voices;
  return Engine.Data.PartMixerRecord[part][PartMixer::kVoices].i == programVoices;
}

void CVSTSynthKIVO::OnPartProgramLoaded(int part) {
  if (part < 0 || part >= kEngineParts) return;
  const ProgramRecord* record = Program.GetPartProgram(part);
  LoadedProgram[part] = record;
  if (record != nullptr) std::memcpy(LoadedValues[part], record->Values, sizeof(LoadedValues[part]));
  ProgramEdited[part].store(0, std::memory_order_relaxed);
}

void CVSTSynthKIVO::MarkProgramEdited(int part) {
  const ProgramRecord* record = Program.GetPartProgram(part);
  for (int p = 0; p < kEngineParts; ++p)
    if (p == part || (record != nullptr && Program.GetPartProgram(p) == record))
      ProgramEdited[p].store(1, std::memory_order_relaxed);
}

void CVSTSynthKIVO::MarkAllProgramsEdited() {
  for (auto& edited : ProgramEdited) edited.store(1, std::memory_order_relaxed);
}

void CVSTSynthKIVO::LoadPartProgram(int part) { LoadPartProgramToEngine(Engine, PIBase, Program, *this, part); }

void CVSTSynthKIVO::SetPartParameterFromMidi(int part, int32_t parameterClass, int32_t id, float value) {
  if (parameterClass != kParamClassPart || part < 0 || part >= kEngineParts) return;
  ProgramRecord* program = Program.GetPartProgram(part);
  if (program == nullptr) return;
  PIBase.SetPartParameter(program->Values, value, part, id, 0, 0);
  // The engine now holds the moved value: a re-selection compares with it.
  if (id >= 0 && id < kProgramParameters && program == LoadedProgram[part])
    LoadedValues[part][id] = program->Values[id];
  if (auto gui = PIBase.AcquireGuiHead()) gui->OnParameterChanged(part, kParamClassPart, id);
}

void CVSTSynthKIVO::StartSequencer() {
  if (Sequencer) Sequencer->Start();
}

void CVSTSynthKIVO::ContinueSequencer() {
  if (Sequencer) Sequencer->Continue();
}

void CVSTSynthKIVO::StopSequencer() {
  if (Sequencer) Sequencer->Stop();
}

void CVSTSynthKIVO::ResetVoiceSmoothing() {
  for (int v = 0; v < kEngineVoices; ++v) Engine.ResetVoiceSmoothPair(v);
}

VstInt32 CVSTSynthKIVO::getChunk(void** data, bool isPreset) {
  if (!data) return 0;
  *data = nullptr;
  // The chunk holds what the host set; a save while the instance plays
  // does not interrupt the sound.
  SettleQueuedParameters();
  // What the audio thread changes (programs, values, settings) as of one
  // block boundary; the rest only this side changes.
  std::lock_guard<std::recursive_mutex> lock(Gate.UserSide());
  TakePartStateCopy();
  if (isPreset) {
    // The current program as a version-30 program chunk.
    const int part = Program.GetCurrentPart();
    Program.EncodeProgramChunk(StateCopy->Slot[part], StateCopy->Program[part], StateCopy->Records[part], PresetChunk);
    *data = PresetChunk;
    return static_cast<VstInt32>(CProgram::kProgramChunkBytes);
  }
  BuildStateChunk(*StateCopy);
  *data = StateChunk.data();
  return static_cast<VstInt32>(StateChunk.size());
}

VstInt32 CVSTSynthKIVO::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (!isPreset) {
    RestoreStateChunk(data, byteSize);
    return 0;
  }
  // The program load resets the part's voices: between two blocks.
  CExclusiveHostCall section(Gate);
  ApplyQueuedParameters();
  // One preset's program chunk into the current program of the current part,
  // then into the engine; a chunk of the wrong size or version changes nothing.
  if (data && byteSize > 0 &&
      Program.LoadCurrentProgramChunk(static_cast<const uint8_t*>(data), static_cast<size_t>(byteSize))) {
    MarkAllProgramsEdited();
    LoadPartProgram(Program.GetCurrentPart());
  }
  return 0;
}
