// The instrument of one plug-in instance: a VST 2 style instrument that owns
// the engine, the parameter interface, the program store, the editor object,
// the MIDI dispatcher, the step sequencer, the arpeggiator and the song list,
// and runs the render loop in 32-frame ticks whatever block length the host
// asks for.
//
// The object holds the engine and a 32768-frame output buffer: several
// megabytes. Create it with new, never on the stack.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "instrument/editor_link.h"
#include "instrument/host_call_gate.h"
#include "instrument/loader_wake.h"
#include "instrument/program_change.h"
#include "instrument/state_chunk.h"
#include "midi/instrument_host.h"
#include "params/pi_base.h"
#include "programs/program.h"
#include "vst/audio_effect_x.h"

class CArpeggiator;
class CMIDI;
class CWaveIO;
class CSequencer;
class CSongList;
class CVSTEditorKIVO;

// The host recognised from its vendor string.
enum HostKind : int32_t {
  kHostUnknown = 0,
  kHostSteinberg = 1,
  kHostEmagic = 2,
  kHostAbleton = 3,
};

constexpr int kInstrumentPrograms = 128;
constexpr int kInstrumentParameters = 1024;
constexpr int kPartParameterCount = 2272;
// Frames of OutputBuffer: the most one render can produce.
constexpr int kOutputBufferFrames = 32768;
// Frames of CarryBuffer: one tick.
constexpr int kCarryBufferFrames = kFramesPerBlock;
// Latency of the MIDI input (frames), reported to the host as the initial
// delay: an event plays at the start of the tick after the one its frame falls
// in. The tick after is never rendered yet when the event arrives with its own
// block, so note timing is exact and the same for every host block length.
constexpr int kEventLatencyFrames = kFramesPerBlock;
// What getTimeInfo asks for: playing, ppq position, tempo, bars, cycle and
// time signature.
constexpr VstInt32 kHostTimeFilter = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid |
                                     kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
static_assert(kHostTimeFilter == 0x3E02);

// The instance state chunk (getChunk / setChunk with isPreset false): a
// 12-byte header (magic "KIVS", version, total size) and tagged sections; its
// layout is described in state_chunk.cpp.
constexpr uint32_t kStateChunkVersion = 2;
constexpr uint32_t kStateChunkHeaderSize = 12;
constexpr uint32_t kStateChunkMaxSize = 64u << 20;

class CVSTSynthKIVO : public AudioEffectX, public IProgramLoadHost, public IInstrumentHost {
 public:
  explicit CVSTSynthKIVO(audioMasterCallback audioMaster);
  ~CVSTSynthKIVO() override;

  // Audio callback: fills outputs[0] (left) and outputs[1] (right) with
  // `frames` samples. The inputs are not read.
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

  void close() override;
  void resume() override;
  void suspend() override;
  void setSampleRate(float rate) override;
  float getSampleRate() override;

  VstInt32 getChunk(void** data, bool isPreset = false) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;

  // Host automation: an index below 512 addresses the part parameter id that
  // the automation map gives, larger indexes the id of the same number; the
  // current part's program holds the value.
  // The host reads and writes 0..1 over each parameter's host range
  // (CPIBase::GetHostRange).
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterName(VstInt32 index, char* text) override;
  // The editor's road: values on the registry's scale (stored value /
  // range), limited to 0..1, except that a parameter without a clamp
  // (counts, switches and loop points of the multi-segment envelopes, whose
  // values run past 1) passes whole; the host is told of a change in its own
  // scale.
  void SetParameterFromEditor(VstInt32 index, float value);
  float GetParameterForEditor(VstInt32 index);
  // ---- Parameter display texts ----
  // The display text of the current part's parameter, copied into `text`
  // (at most kParameterNameSize bytes, NUL-terminated); empty for an index
  // that names no parameter.
  void getParameterDisplay(VstInt32 index, char* text) override;
  // ---- end of parameter display texts ----

  // Programs of the current part's bank slot.
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  // The channel number names a part.
  VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override;
  VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name) override;
  bool hasMidiProgramsChanged(VstInt32 channel) override;

  VstInt32 processEvents(VstEvents* events) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(const char* text) override;
  bool keysRequired() override;

  // Renders `frames` (a multiple of 32, at most kOutputBufferFrames) into the
  // start of OutputBuffer, tick by tick. Called only by process.
  void RenderBlocks(int frames);
  // Queues one packed MIDI message (status | data1 << 8 | data2 << 16) at
  // frame `delta` of the coming process call; it plays kEventLatencyFrames
  // after the start of that frame's tick. A frame past the end of that call
  // counts as its last frame. False when the input is full and the message
  // was lost (counted, GetDroppedMidiEvents).
  bool SendMidiInput(uint32_t message, uint32_t delta);
  // Serves, on the calling thread, the multisample loads that program changes
  // have asked for; the loader thread does the same every few milliseconds.
  // Never call it from the audio thread.
  void LoadPendingSamples();

  // ---- Loads and offline renders ----
  // A MIDI program change that arrives while the instance renders is
  // prepared on the loader thread (the conversion of every value, the wave
  // and spectrum tables, the multisamples: CProgramStaging); the part plays
  // on silent, its messages waiting, and switches to the new program at the
  // start of the first tick after the loader is done. The audio thread never
  // waits for it.
  // Offline (a host that renders faster or slower than real time, as
  // kivo-render does): nothing may depend on timing, so every load is done
  // before the tick that needs it: a program change is prepared at once, on
  // the audio thread, and a tick starts only when every multisample asked for
  // is read. The sound is then the same on every run.
  void SetOfflineRender(bool offline) { OfflineRender.store(offline, std::memory_order_release); }
  bool IsOfflineRender() const { return OfflineRender.load(std::memory_order_acquire); }
  // Loads asked for and not done: multisamples to read and program changes
  // being prepared.
  int GetPendingLoads() const;
  // True while a part's program change is being prepared or waits to switch.
  bool IsPartProgramPending(int part) const;
  // Test hooks for the loader thread: held, it serves nothing; with a delay,
  // it sleeps that long before each round of work it finds (the environment
  // variable KIVO_TEST_LOADER_DELAY_MS sets the delay of a new instance, so
  // that a host's render can be tried against a slow loader).
  void HoldLoader(bool held) { LoaderHeld.store(held, std::memory_order_release); }
  void SetLoaderDelay(std::chrono::microseconds delay) {
    LoaderDelay.store(static_cast<int64_t>(delay.count()), std::memory_order_release);
  }
  // Sends three MIDI bytes to the host; returns whether the host took them.
  bool SendMidiToHost(const uint8_t bytes[3]) override;

  // MIDI program change and start-up: the part plays `program` of its bank
  // slot (numbers outside 0-127 keep its program) and loads it.
  void ProgramChange(int part, int program) override;
  // Loads the part's program into the engine (a combination bank loads the
  // four parts of the part's group).
  void LoadPartProgram(int part);

  // Tells the host (hasMidiProgramsChanged) that a part's program changed;
  // the callers of ProgramChange set it.
  void SetProgramsChanged(int part) override {
    if (part >= 0 && part < kEngineParts) ProgramsChanged[part].store(1, std::memory_order_relaxed);
  }

  // The program load's calls into the instrument.
  void LoadCombination(int part, int program) override;
  // The editor's Panic (Sys 135): every part falls silent at once and stays
  // so until its next note: all voices end, every key goes up (the on-screen
  // keyboard shows none lit, a held arpeggio stops), the part effects' and the
  // master reverb's and chorus's lines and states clear, and the frames
  // already rendered for the next host block are dropped. From a thread
  // other than the audio thread it runs between two blocks.
  void Panic();
  void KillVoices(int part) override;
  void UpdateEditor() override;
  void OnPartProgramLoaded(int part) override;
  // Key up for every voice.
  void AllNotesOff();
  // True when a MIDI program change to `program` would select the program the
  // part already plays, loaded and not edited since: the change is left out
  // and the part's notes sound on.
  bool IsProgramReselected(int part, int program) const;

  // A part parameter (class 0; other classes are ignored) moved by a MIDI
  // controller, the modulation wheel or pitch bend (audio side).
  void SetPartParameterFromMidi(int part, int32_t parameterClass, int32_t id, float value) override;
  void SetPartVolumeController(int part, float factor) override { PIBase.SetPartVolumeController(part, factor); }
  // The sequencer transport of MIDI start, continue and stop.
  void StartSequencer() override;
  void ContinueSequencer() override;
  void StopSequencer() override;
  const CEngine& ReadEngine() const override { return Engine; }
  CRandom& GetRandom() override { return Engine.Random; }
  void ResetVoiceSmoothing() override;

  // ---- Arpeggiator: parts that take no live notes ----
  // True when the arpeggiator plays the part; routing then keeps live notes
  // away from it (installed as the MIDI dispatcher's driven-part query).
  bool IsPartDrivenBySequencer(int part);
  // ---- end Arpeggiator ----

  // ---- Control surface: mixer, master, parts, Sys commands and files ----
  // Texts written by the Get...Text operations hold at most kControlTextSize
  // bytes, terminator included.
  static constexpr int kControlTextSize = 128;
  // A mixer id is part x 1024 + mixer number (0-31). A change of the part
  // setup (channel, key range, voices, outputs) stops every note.
  void SetMixerValue(int32_t id, float value);
  // The part setup's mixer numbers (voices, channel, key range, outputs): a
  // change stops notes and, from a thread other than the audio thread, is
  // made between two blocks. Levels, sends, pan, mute and solo are single
  // words and change at once.
  static bool IsPartSetupMixerNumber(int32_t n);
  float GetMixerValue(int32_t id);
  void GetMixerText(int32_t id, char* text);
  // Master numbers 0-127.
  void SetMasterValue(int32_t id, float value);
  float GetMasterValue(int32_t id);
  void GetMasterText(int32_t id, char* text);
  // Makes `part` the current part when i > 0.
  void SelectPart(int part, int i);
  // (2 when the part's lamp is lit for recent MIDI input | 1 for the current
  // part) / 128.
  float GetPartActivity(int part);
  // Voices that gave sound in their last block (the editor's polyphony
  // meter), of the engine's voice count.
  int32_t CountSoundingVoices() const;
  // The assignment menu's command of the 8D axis being assigned: axis + 1,
  // 0 while none is.
  int32_t AssignedAxisCommand() const;
  // System commands and settings by Sys id (see control_surface.cpp for the
  // table). Ids without a command do nothing, read 0 and show
  // "command unknown".
  void SetSysValue(int32_t id, float v);
  float GetSysValue(int32_t id);
  void GetSysText(int32_t id, char* text);

  // File commands through the file dialogs; each returns true when a file was
  // read or written. A cancelled or failed dialog changes nothing.
  bool LoadBankFile();
  bool NewBankFile(int synthType);
  bool SaveBankFile();
  bool LoadPresetFile();
  bool SavePresetFile();
  bool LoadProjectFile();
  bool SaveProjectFile();
  // The file halves: a ".fxp" preset into the current program of the current
  // part (the VST 2 program-file header is checked), and a ".kvp" project
  // (every part reloads its program; the part mixer and master settings
  // reach the engine).
  bool LoadPresetFile(const char* path);
  bool LoadProject(const char* path);

  // MIDI clock drives the tempo and the sequencer's transport while on.
  void SetMidiClockSync(bool on);
  bool GetMidiClockSync() const;

  // The wave recorder (the editor object's); null without an editor. Values
  // by recorder index: 0 choose a file and make ready, 1 record, 2 stop,
  // 3 pause or resume; text 4 is the status, 0 the file title.
  CWaveIO* GetRecorder();
  void SetRecorderValue(int32_t index, float v);
  float GetRecorderValue(int32_t index);
  void GetRecorderText(int32_t index, char* text);
  // ---- end of control surface ----

  // Restores the instance from a state chunk; false (and nothing changed) when
  // the chunk is not one this build can read. It is ParseStateChunk followed
  // by ApplyState.
  bool RestoreStateChunk(const void* data, int64_t byteSize);
  // Reads and checks a whole state chunk; null when anything is wrong. Reads
  // nothing of the instance, so it may run on any thread.
  static std::unique_ptr<InstanceState> ParseStateChunk(const void* data, int64_t byteSize);
  // Makes the instance what a parsed chunk holds, in one go: banks and
  // programs, part and master settings, sequencer, song list, tempo, clock
  // sync and learned controllers; every part's program reloaded into the
  // engine, the mixer and master re-applied, voices silenced and reset.
  void ApplyState(const InstanceState& state);

  CEngine& GetEngine() { return Engine; }
  // How the host's threads share the instance (host_call_gate.h).
  CHostCallGate& GetHostCallGate() { return Gate; }
  // A word of a part's engine record for the editor: as the audio thread
  // published it at the end of its last block while it renders on another
  // thread (false for a part it has not published), else as it stands.
  bool ReadPartEngineValue(int part, int id, float* value);
  // Render threads of this instance from the next resume on (see
  // CEngine::SetRenderThreads); a negative number takes the settings'
  // RenderThreads.
  void SetRenderThreads(int threads) { RenderThreads = threads; }
  CPIBase& GetParameterInterface() { return PIBase; }
  CProgram& GetProgramStore() { return Program; }
  CVSTEditorKIVO* GetEditorObject() { return Editor; }
  CMIDI* GetMidi() override { return Midi; }
  CSequencer* GetSequencer() override { return Sequencer; }
  CArpeggiator* GetArpeggiator() override { return Arpeggiator; }
  CSongList* GetSongList() { return SongList; }

  bool IsSilenced() const { return Silenced; }
  bool IsHostPlaying() const { return HostPlaying; }
  int32_t GetHostKind() const { return HostKind; }
  int32_t GetCarryCount() const { return CarryCount; }
  // MIDI events lost because the host delivered more than the input ring
  // holds (CMIDIQueue::kMaxHostBlockEvents per block), since construction.
  uint32_t GetDroppedMidiEvents() const;
  int32_t GetPreviousCarryCount() const { return PreviousCarryCount; }
  uint32_t GetTickCounter() const { return Engine.Data.TickCounter; }
  const float* GetOutputBuffer() const { return OutputBuffer; }
  const VstTimeInfo* GetLastTimeInfo() const { return LastTimeInfo; }

 protected:
  // The engine's part of one tick (control tick and render): its 32
  // interleaved stereo frames into `out`.
  virtual void RenderTick(float* out);

 private:
  // suspend and close: no block renders until the next resume.
  void StopRendering();
  // The frames carried into the next host block become silence (their count
  // and so the timing stay).
  void SilenceCarry();
  void SyncToHostTime(VstInt32 frames);
  // Gives the events queued for this process call of `frames` frames their
  // ticks (start of process, before anything renders).
  void PlaceHostEvents(VstInt32 frames);
  void RunSampleLoader();
  void StopSampleLoader();
  // Program changes prepared off the audio thread (see SetOfflineRender).
  // Start: on the audio thread, in a tick. Serve: prepares what is asked for
  // on the calling thread (the loader, or a thread that needs the loads
  // done). Switch: the parts whose preparation is done play their new
  // programs (the audio thread, or while nothing renders). Settle: waits for
  // every preparation (serving it if nobody does) and switches; the gate calls
  // it at the start of every exclusive section.
  void StartPreparedProgramChange(int part, int program);
  // The part in `state` whose change was asked for first; -1 when none is.
  int EarliestPreparation(uint8_t state) const;
  void ServePreparedLoads();
  void SwitchPreparedParts();
  void SettlePreparedLoads();
  static void SettlePreparedLoadsHook(void* synth);
  // Before a tick of an offline render: every load done.
  void CompleteLoadsForOfflineTick();
  // The part mixer and master settings of the program store into the engine,
  // every smoothed value at its target: what a state restore ends with.
  void ApplyStoredMixer();
  void StartTransport(const VstTimeInfo& info);
  void StopTransport();
  // Block fitting of at most kOutputBufferFrames frames.
  void FitBlock(float* left, float* right, int frames);
  void MuteParts(int first, int count, bool muted);
  // A part parameter by host index without the host's 0..1 limits: the
  // stored value as the conversion gives it, and the write of such a value.
  float ReadParameter(VstInt32 index);
  void WriteParameter(VstInt32 index, float value);
  void WriteParameterOfPart(int part, VstInt32 index, float value);
  // Writes the parameter's stored value through the conversion again.
  void ReapplyParameter(VstInt32 index);
  // setParameter's write and getParameter's read on whichever thread the
  // host calls them (vst_synth_kivo_threads.cpp): a parameter set on another thread
  // while this one renders waits in ParameterRing for the next block, and
  // reads back as set meanwhile.
  void WriteHostParameter(VstInt32 index, float value);
  float ReadHostParameter(VstInt32 index);
  void QueueParameter(VstInt32 index, float value);
  // Applies the queued parameters; on the audio thread, or in an exclusive
  // section.
  void ApplyQueuedParameters();
  // Until the audio thread has applied every queued parameter (a moment); in
  // an exclusive section when nothing renders.
  void SettleQueuedParameters();
  // Part parameter id of a host index, and the host index of an id; -1 for none.
  int32_t ParameterId(VstInt32 index) const;
  VstInt32 ParameterIndex(int32_t id) const;
  bool IsUnclampedParameter(VstInt32 index) const;
  // ---- What other threads read while the audio thread plays ----
  // The audio thread stores a part's values and program as MIDI moves them.
  // At the end of each block it publishes the current part's engine words
  // (for the display texts) and, when another thread has asked for one, a
  // copy of every part's program, values and settings (for a state chunk):
  // each as of one block boundary, so that no reader sees half a change.
  struct CPublishedPartWords {
    int32_t Part = -1;
    EngineWord Record[kPartRecordWords];
    float Targets[kPartTargetWords];
  };
  struct CPartStateCopy {
    int32_t Slot[kEngineParts];
    int32_t Program[kEngineParts];
    float PartSettings[kProgramParts][kPartSettingCount];
    float MasterSettings[kMasterSettingCount];
    ProgramRecord Records[kEngineParts];
  };
  // The audio thread, at the end of a rendered block.
  void PublishForOtherThreads();
  void CopyPartState(CPartStateCopy& copy) const;
  // Voices that sounded in the last block, counted on the audio thread.
  int32_t CountSoundingVoicesNow() const;
  // The voices divided among the parts (published the same way).
  int32_t CountVoices() const;
  // StateCopy as of one block boundary: made by the audio thread when it
  // renders elsewhere (waiting for its next block), else here. Under
  // Gate.UserSide().
  void TakePartStateCopy();
  void BuildStateChunk(const CPartStateCopy& copy);
  // Control surface helpers.
  void ReloadPartsOfSlot(int slot);
  void ReloadCurrentPartAfterBankChange();
  void LoadProgramOfCurrentPart(int program);
  void ToggleCombination();
  void StepPreset(int direction);
  void ResendCurrentProgram();
  void SetAssignAxisCommand(int axis, bool on);
  void ToggleDialog(int unit);
  // A part's program was edited (through the host or the editor): so was
  // that of every part that plays the same program record.
  void MarkProgramEdited(int part);
  // Programs were replaced or rewritten wholesale (files, commands).
  void MarkAllProgramsEdited();

  CEngine Engine;
  CPIBase PIBase;
  CProgram Program;
  CVSTEditorKIVO* Editor = nullptr;
  // The editor's road to this instrument.
  CEditorLink EditorLink{this};
  CMIDI* Midi = nullptr;
  CSequencer* Sequencer = nullptr;
  CSongList* SongList = nullptr;
  CArpeggiator* Arpeggiator = nullptr;
  bool Silenced = true;
  int RenderThreads = -1;
  bool InProcess = false;
  bool Suspended = false;  // suspend was called and resume has not come yet
  bool HostPlaying = false;
  VstTimeInfo* LastTimeInfo = nullptr;
  std::atomic<uint8_t> ProgramsChanged[16] = {};
  bool LoadingProgram = false;
  // Per part: the program record the engine plays, the values the engine
  // holds of it (as loaded, and as MIDI controllers moved them since through
  // the conversion) and whether the host or the editor edited the program
  // since.
  const ProgramRecord* LoadedProgram[kEngineParts] = {};
  float LoadedValues[kEngineParts][kProgramParameters] = {};
  std::atomic<uint8_t> ProgramEdited[kEngineParts] = {};
  alignas(16) float OutputBuffer[kOutputBufferFrames * 2] = {};
  int32_t PreviousCarryCount = 0;
  int32_t CarryCount = 0;
  alignas(16) float CarryBuffer[kCarryBufferFrames * 2] = {};
  int32_t HostKind = kHostUnknown;
  uint32_t TickAtProcessStart = 0;
  // The block getChunk hands out; kept until the next getChunk.
  std::vector<uint8_t> StateChunk;
  uint8_t PresetChunk[CProgram::kProgramChunkBytes] = {};
  // The audio thread and the others (host_call_gate.h).
  CHostCallGate Gate;
  CHostParameterRing ParameterRing;
  // The queued value of each host index, for the host's read-back until the
  // audio thread has applied it: valid while ParameterRing has applied fewer
  // commands than the stamp. Other threads only, under Gate.UserSide().
  float QueuedValue[kPartParameterCount] = {};
  int32_t QueuedPart[kPartParameterCount] = {};
  uint32_t QueuedStamp[kPartParameterCount] = {};
  // Host automation on the audio thread that came while another thread held
  // an exclusive section (audio thread only); applied at the next block.
  static constexpr int kDeferredParameters = 256;
  CHostParameterRing::Command DeferredParameters[kDeferredParameters] = {};
  int DeferredCount = 0;
  // The thread that loads multisamples and prepares program changes off the
  // audio thread.
  CLoaderWake LoaderWake;
  std::atomic<bool> LoaderStop{false};
  std::atomic<bool> LoaderHeld{false};
  std::atomic<int64_t> LoaderDelay{0};  // microseconds
  std::thread SampleLoader;
  std::atomic<bool> OfflineRender{false};
  // Program changes prepared off the audio thread: per part its state (idle,
  // asked for, being prepared, ready to switch) and the order it was asked in.
  enum : uint8_t { kPrepareIdle, kPrepareAsked, kPrepareWorking, kPrepareReady };
  std::unique_ptr<CProgramStaging> Staging;
  std::atomic<uint8_t> PrepareState[kEngineParts] = {};
  std::atomic<uint32_t> PrepareOrder[kEngineParts] = {};
  uint32_t PrepareCount = 0;
  // Set while RenderBlocks runs its ticks (audio thread): a program change
  // there is prepared, elsewhere it loads at once (an exclusive section of
  // another thread reads it).
  std::atomic<bool> InTicks{false};
  // The audio thread holds the sample gate's pass (inside process).
  bool HoldsSamplePass = false;
  // What the audio thread publishes for the other threads (see
  // PublishForOtherThreads); StateCopy is made when StateCopyAsked passes
  // StateCopyMade.
  std::unique_ptr<CLatestCopy<CPublishedPartWords>> PublishedPartWords;
  std::unique_ptr<CPartStateCopy> StateCopy;
  std::atomic<uint32_t> StateCopyAsked{0};
  std::atomic<uint32_t> StateCopyMade{0};
  std::atomic<int32_t> SoundingVoices{0};
  std::atomic<int32_t> VoiceTotal{0};
};
