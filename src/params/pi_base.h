// The parameter interface of one instrument instance: the engine-side
// registry of every parameter the host, the editor and MIDI can address, the
// maps between host automation indexes and part parameter ids, and the links
// to the engine, the program store and the editor's view controller. The
// conversion of stored values into engine units and the part mixer and master
// section are operations of the same class. The object is large: create it on
// the heap.
//
// The registry and the automation maps are filled by the constructor and are
// read-only afterwards, so the user-interface and audio sides read them
// without locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "params/menus/menu_resource.h"
#include "params/parameter_catalogue.h"
#include "params/parameter_class.h"
#include "params/parameter_info.h"
#include "params/parameter_listener.h"

class CEngine;
class CEngineData;
class CProgram;
class CTLWaves;
struct CConversionStep;

constexpr int32_t kDisplayTextSize = 128;
constexpr int32_t kShortTextSize = 32;

class CPIBase {
 public:
  CPIBase();
  virtual ~CPIBase();
  CPIBase(const CPIBase&) = delete;
  CPIBase& operator=(const CPIBase&) = delete;

  // Stores the engine and gives every part and voice the table handles the
  // render needs before any part parameter is set.
  void AttachEngine(CEngine* engine);
  void SetProgramStore(CProgram* program);
  // The editor's view controller: set when its window opens, null after close.
  // Clearing it waits until no call into the old one is in progress.
  void SetGuiHead(IParameterListener* guiHead) { GuiHead.Set(guiHead); }
  IParameterListener* GetGuiHead() const { return GuiHead.Get(); }
  // Holds the view controller for the length of one call (null when none).
  CListenerLink::CUse AcquireGuiHead() const { return GuiHead.Acquire(); }

  void SetSampleRate(int rate);
  // Audio side, once per tick with the tick counter: re-applies the 8D-
  // controlled parameters of one part (tick & 15) and one group of 52 ids
  // ((tick >> 4) & 7) while that part has sound.
  void RefreshControlledParameters(uint32_t tick);
  void LoadReverbPreset(int preset);
  void LoadChorusPreset(int preset);
  // The reverb and chorus preset last loaded (0-23), -1 when the setting
  // names none.
  int32_t GetReverbPreset() const;
  int32_t GetChorusPreset() const;

  // Normalised value of a part parameter: program[id] / range (the part is
  // not used). 0 for an id outside 0-2271.
  float GetPartParameter(const float* program, int32_t part, int32_t id) const;
  // Long name of a record (0-2559), or "" when `empty` is set or the record
  // does not exist.
  const char* GetParameterName(bool empty, int32_t id) const;
  // Context menu of a control: a part id 0-2271, a mixer index part x 1024 +
  // number (number 0-31) or a master number 0-127; 0 for anything else.
  int32_t GetContextMenuId(int32_t parameterClass, int32_t index) const;
  // For the host's parameter list: "long\nshort" and the default of the part
  // parameter at an automation index 0-511. False outside 0-511 and for id 0.
  bool GetParameterNamePair(int32_t automationIndex, char* text, size_t textSize, float& defaultValue) const;

  // Fills the record of part parameter id 0-511 (other ids are ignored). A
  // long name makes it a named automation parameter: ids 1-55 keep their own
  // number, larger ids take the next free automation index.
  void RegisterParameter(int32_t id, const char* shortName, const char* longName, uint8_t bipolar, float range,
                         float defaultValue, float pageStep, int32_t valueList, int32_t contextMenu,
                         uint32_t moduleMask);
  // Fills a Sys, mixer or master record (record index 2272-2559) with the
  // same maximum rule; other records are ignored.
  void RegisterClassParameter(int32_t record, const char* shortName, uint8_t bipolar, float range,
                              float defaultValue, int32_t valueList);

  // Registry record 0-2559, null outside.
  const ParameterInfo* GetParameterInfo(int32_t record) const;
  // Part parameter id of an automation index and back; -1 outside 0-511.
  int32_t GetAutomationId(int32_t automationIndex) const;
  int32_t GetAutomationIndex(int32_t id) const;

  CUIMenuResource& GetMenuResource() { return MenuWalker; }
  CMenuTable& GetMenuTable() { return Menus; }
  // The wave tables of this instance (owned).
  const CTLWaves& GetWaves() const { return *Waves; }
  CTLWaves& GetWaves() { return *Waves; }

 private:
  // Maximum of a record with a value list: fixed for the modulation lists,
  // otherwise the highest item value of the list's menu tree (0 when the
  // list names no menu).
  float ValueListMaximum(int32_t valueList) const;
  void ClearRegistry();
  void FillPartParameters();
  void FillClassParameters();
  void AssignAutomationIndexes();

  CEngine* Engine = nullptr;
  CListenerLink GuiHead;
  CProgram* Program = nullptr;
  char ShortText[kShortTextSize];
  char DisplayText[kDisplayTextSize];
  // This instance's menus: its program, bank and sample names and check
  // marks; its editor's pop-up menus walk the same table.
  CMenuTable Menus;
  CUIMenuResource MenuWalker{Menus};
  // The 8D pad axis (0-7) whose assignment amounts this instance's editor
  // edits; -1 while assignment mode is off. Written and read on the
  // user-interface side only.
  int32_t AssignAxis = -1;
  int32_t SynthType[kEngineParts];
  ParameterInfo Registry[kParameterRecords];
  int32_t AutomationMap[kAutomationSize];       // automation index -> part parameter id
  int32_t AutomationIndexMap[kAutomationSize];  // part parameter id -> automation index
  int32_t LastFoundModSlot = 0;
  uint8_t ControlledFlags[kEngineParts][kAutomationSize];
  int32_t AutomationCounter = kFirstFreeAutomationIndex;
  float PartVolumeFactor[kEngineParts];
  CTLWaves* Waves = nullptr;
  int SampleRate = 44100;

  // ---- Host parameter boundary ----
 public:
  // A host reads and writes a part parameter as 0..1 over the stored values
  // of its host range: its value list's items, its registry range, or the
  // catalogue's range where the registry range does not say what it holds.
  HostValueRange GetHostRange(int32_t id) const;
  // The stored value of id as a host sees it: in 0..1, 0 when not finite.
  float GetHostValue(const float* program, int32_t id) const;
  float StoredToHostValue(int32_t id, double stored) const;
  // The normalised value (stored value / registry range) that
  // SetPartParameter takes for a host value: limited to 0..1, a stepped
  // range's value at its nearest step.
  float HostValueToNormalised(int32_t id, float hostValue) const;
  // Where a host's write of `normalised` to id goes so that a program load
  // keeps it: an oscillator's ratio and ratio tune are derived from its
  // semitone and tune while its ratio switch is on (a load would rewrite
  // them), so the write goes to those, with the value that derives what was
  // written. Returns the id to write; `normalised` becomes its value.
  int32_t RouteHostWrite(const float* program, int32_t id, float* normalised) const;
  // The host's name of id: the registry's long name, else the catalogue's.
  void GetHostParameterName(int32_t id, char* text, size_t textSize) const;
  // ---- end of host parameter boundary ----

  // ---- Part parameter conversion ----
 public:
  // The one road from a part parameter's normalised value v (0..1) to the
  // sound: stores the value in `program` (the part's ProgramRecord floats) and
  // writes the engine value into the part's PartTargetRecord (smoothed) or
  // PartRecord (used at once). `immediate` also writes smoothed values
  // straight into PartRecord (program loads); `keep` leaves the stored values
  // as they are (the refresh of 8D-controlled values). Ids outside 0-2271,
  // parts outside 0-15, a null program or a missing engine do nothing.
  void SetPartParameter(float* program, float v, int32_t part, int32_t id, uint8_t immediate, uint8_t keep);
  // A whole program is being pushed into a part (between Begin and End): the
  // stored values are taken as they are. An FM input selector then leaves
  // its FM switch at the program's own value, so that a program plays the
  // same whatever the part played before it.
  void BeginProgramLoad(int32_t part) {
    if (part >= 0 && part < kEngineParts) LoadingParts[part] = 1;
  }
  void EndProgramLoad(int32_t part) {
    if (part >= 0 && part < kEngineParts) LoadingParts[part] = 0;
  }

  // ---- Program loads prepared away from the render ----
  // A program is converted for `part` without touching what the render
  // reads: its engine values go into the part's rows of `rows` (a staging copy
  // the caller filled from the engine's rows of the part), its program values
  // come from and go to `values`. The voice count it asks for and the updates
  // of the part's running voices wait for the switch (the caller divides the
  // voices, FinishPreparedLoad updates them); multisamples are read at once;
  // the editor is not told of each value.
  // Begin and Finish run where the engine's voices may change (the audio
  // thread, or while nothing renders); the conversions between them may run
  // on another thread, while nothing else converts a value of this part.
  void BeginPreparedLoad(int32_t part, CEngineData* rows, float* values);
  // After the caller copied the rows into the engine's and divided the
  // voices: the updates of the part's voices the conversions asked for.
  void FinishPreparedLoad(int32_t part);
  bool IsPreparedLoad(int32_t part) const {
    return part >= 0 && part < kEngineParts && PreparedRows[part] != nullptr;
  }

  // Updates of the part's running voices.
  void ResetPartLFO(int32_t part, int32_t id, int32_t mode);
  void ReleasePartEnvelope(int32_t part, int32_t id);
  void ResetPartFilter1(int32_t part);
  void ResetPartFilter2(int32_t part);
  void ResetPartFormant(int32_t part);
  // Silences every voice of the part at once (program changes and reloads).
  void SilencePart(int32_t part);

  // Derived values of a part.
  void UpdateModuleMask(int32_t part);
  void UpdateDecimation(int32_t part);
  void UpdateDelayCutoff(int32_t part);
  void UpdateOverdriveCutoff(int32_t part);

  // The editor's synth page follows the part's SynthType.
  void SetPartSynthType(int32_t part, int32_t type);
  int32_t GetPartSynthType(int32_t part) const;
  void RefreshSynthPage();
  // After the editor passed a change of part parameter `id` (value v) to the
  // instrument: rebuilds spectra, custom waves and opens the matching dialogs.
  void OnEditorValueChanged(bool skip, int32_t id, float v);

  // Curves of the conversion.
  static float DecibelCurve(float lo, float hi, float x);
  static float FineTuneCurve(float x);
  float GlideCoefficient(float seconds) const;
  // This instance's tick length in milliseconds.
  double TickMilliseconds() const { return kFramesPerBlock * 1000.0 / SampleRate; }
  static float SpeedCoefficient(float seconds);

  // Called by the conversion; they belong to the modulation matrix, the 8D
  // assignments, the voice allocation and the display texts.
  void ApplyModAmount(int32_t part, int32_t id, float x);
  void SetModSource(int32_t part, int32_t id, int32_t source);
  void SetModDestination(int32_t part, int32_t id, int32_t destination);
  void AllocateVoices();
  // Note length in sequencer ticks of sync note int(y + 0.4); its seven
  // character name goes to `text` (8 bytes) when not null.
  int32_t FormatSyncNote(float y, char* text) const;
  // The part's controlled flags from its program's 64 assignment records.
  void RebuildControlledFlags(int32_t part);
  // A normalised value v of id moved by every assignment of that id through
  // the smoothed pad positions, limited to 0..1.
  float ApplyAssignments(int32_t part, int32_t id, float v) const;
  // MIDI controller 7: the factor (0..1) multiplies the part volume (id 20),
  // which is applied again at once.
  void SetPartVolumeController(int32_t part, float factor);
  float GetPartVolumeController(int32_t part) const;

  // ---- 8D controller assignments ----
  // Assignment mode on an axis 0-7 (on) or off (`axis` is then not read):
  // sets this instance's assignment axis and moves the check mark of the
  // assignment menu to the axis or to "none". An axis outside 0-7 with `on`
  // changes nothing.
  void SetAssignAxis(int32_t axis, bool on);
  bool IsAssignAxis(int32_t axis) const { return axis == AssignAxis; }
  // Assignment mode is on (an axis is chosen).
  bool IsAssignMode() const { return AssignAxis >= 0; }
  // The axis whose amounts the editor edits, -1 in mode off.
  int32_t GetAssignAxis() const { return AssignAxis; }
  // The amount (-63..63) with which the part's program assigns parameter
  // `id` to the current assignment axis; false (amount 0) in mode off or
  // without such an assignment.
  bool GetAssignment(int32_t part, int32_t id, int32_t& amount) const;
  // In assignment mode: the part's assignment of `id` to the current axis
  // gets `amount` (limited to -63..63); an amount of magnitude 1 or less
  // frees it. Without one, the first free record of the 64 takes it (amounts
  // of magnitude 1 or less create nothing; a 65th assignment is dropped).
  // The parameter's engine value follows at once. Ids outside 1-511 and
  // mode off change nothing.
  void SetAssignment(int32_t part, int32_t id, int32_t amount);
  // Every controlled parameter of the part again from its stored value
  // through the assignments (the stored values stay as they are).
  void RefreshPartAssignments(int32_t part, uint8_t immediate);
  bool IsControlled(int32_t part, int32_t id) const {
    return part >= 0 && part < kEngineParts && id >= 0 && id < kAutomationSize && ControlledFlags[part][id] != 0;
  }
  // ---- end of 8D controller assignments ----

  // ---- Modulation matrix queries ----
  // The route of slot k (0-19) of a part for source s and destination d
  // (limited to 36 and 89) into the part's PartRecord words.
  void SetModRoute(int32_t part, int32_t k, int32_t source, int32_t destination);
  // Destination (0-89) a part parameter id modulates, -1 when none.
  static int32_t ModDestinationOfParameter(int32_t id);
  bool IsModulatable(int32_t id) const { return ModDestinationOfParameter(id) >= 0; }
  // The current part's slot that modulates `id` (source not 0), searched from
  // slot 0 (First) or after the last found slot (Next); without one, the
  // first (next) free slot (source 0), whose destination becomes the id's.
  // -1 when the id is not modulatable or no slot is left.
  int32_t FindFirstModSlot(int32_t id);
  int32_t FindNextModSlot(int32_t id);
  // True when a slot of the current part's program with a source modulates
  // the id's destination; false when `skip` is set or the id is not
  // modulatable.
  bool IsModulated(bool skip, int32_t id) const;
  // ---- end of modulation matrix queries ----

 private:
  void ConvertSoundParameter(float* program, int32_t part, int32_t id, float x, int32_t l, uint8_t immediate,
                             uint8_t keep);
  // The preset number held in master setting n (10 reverb, 17 chorus), -1
  // when it names none.
  int32_t PresetOf(int32_t n) const;
  // One converter per group of conversions (part_parameter_conversion.cpp);
  // each returns false for a kind outside its group.
  bool ConvertLevelParameter(CConversionStep& c);
  bool ConvertModulationParameter(CConversionStep& c);
  bool ConvertPitchParameter(CConversionStep& c);
  bool ConvertModulatorParameter(CConversionStep& c);
  bool ConvertEffectParameter(CConversionStep& c);
  bool ConvertSettingParameter(CConversionStep& c);
  void RebuildAfterStore(float* program, int32_t part, int32_t id, uint8_t immediate);
  static bool IsSpectrumBuildSetting(int32_t id);
  void RebuildSpectra(const float* program, int32_t part);
  int32_t FindModSlotFrom(int32_t id, int32_t first);
  void ReapplyPartParameter(float* program, int32_t part, int32_t id, uint8_t immediate);
  void NotifyPartParameter(int32_t part, int32_t id);
  void SetOscillatorWave(const float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate);
  void SetRouting(float* program, int32_t part, int32_t id, int32_t l, uint8_t immediate);
  void SetEnvelopeValue(float* program, int32_t part, int32_t id, float x, int32_t l);
  // Wave kind + 1 that each oscillator's selector last selected (0: none yet),
  // so that values re-sent from the audio side rebuild only on a change.
  int32_t SelectedWaveKind[kEngineParts][3] = {};
  // Parts whose program is being loaded.
  uint8_t LoadingParts[kEngineParts] = {};
  // The rows a part's conversion writes (the engine's, or a staging copy's
  // while a prepared load runs) and the program values its mod routes and 8D
  // assignments read (the part's program, or the values being loaded).
  CEngineData& PartData(int32_t part) const;
  const float* PartValues(int32_t part) const;
  // Prepared loads (see BeginPreparedLoad): the staging rows and values and the
  // updates of the part's voices (bits: kPendingLfo << k, kPendingEnvelope << k,
  // kPendingFilter1, kPendingFilter2, kPendingFormant).
  CEngineData* PreparedRows[kEngineParts] = {};
  float* PreparedValues[kEngineParts] = {};
  uint32_t PendingVoiceUpdates[kEngineParts] = {};
  static constexpr uint32_t kPendingLfo = 1u;
  static constexpr uint32_t kPendingEnvelope = 1u << 4;
  static constexpr uint32_t kPendingFilter1 = 1u << 8;
  static constexpr uint32_t kPendingFilter2 = 1u << 9;
  static constexpr uint32_t kPendingFormant = 1u << 10;
  // ---- end of part parameter conversion ----

  // ---- Parameter display texts ----
 public:
  // Display texts. Each writes into the one shared 128-character buffer of
  // this object and returns it; the next display call overwrites it, so a
  // caller copies the text first. Ids, mixer and master numbers outside their
  // ranges, a null program or a missing program store give an empty text.
  const char* GetParameterDisplay(const float* program, int32_t part, int32_t id);
  // The same with the part's engine words given: its record and smoothed
  // targets (kPartRecordWords and kPartTargetWords words, a copy the audio
  // thread published, say); null shows the engine's values as 0.
  const char* GetParameterDisplay(const float* program, int32_t part, int32_t id, const EngineWord* record,
                                  const float* targets);
  const char* GetPartMixerText(int32_t number, int32_t part);
  const char* GetMasterText(int32_t number);
  // Text of modulation amount id 36-55 at slot amount x ("" when the slot's
  // source is 0); at most `textSize` bytes are written.
  void FormatModAmount(int32_t part, int32_t id, float x, char* text, size_t textSize) const;

  // Shared formatters; `text` holds at least `textSize` bytes.
  static float CutoffToHz(float y);
  static float PitchToFrequency(float p);
  // Unit kUnitHz or kUnitSeconds.
  static void FormatValue(float value, int32_t unit, char* text, size_t textSize);
  static void FormatCents(float x, char* text, size_t textSize);
  static constexpr int32_t kUnitHz = 2;
  static constexpr int32_t kUnitSeconds = 4;

 private:
  void FormatPartValue(const float* program, int32_t part, int32_t id, const EngineWord* record,
                       const float* targets, char* text, size_t textSize);
  // ---- end of parameter display texts ----

  // ---- Part mixer and master ----
 public:
  // Mixer number n (0-31) of a part (0-15) from its normalised value v:
  // stores range x v as the part setting and writes the engine's mixer
  // target or word. True when the part setup changed (MIDI channel, key
  // range, MIDI output, voices, output bus): the caller stops all notes.
  // Numbers or parts outside do nothing and return false.
  bool SetPartMixerParameter(int32_t n, int32_t part, float v);
  // Part setting / range; 0 outside.
  float GetPartMixerParameter(int32_t n, int32_t part) const;
  // A stored part setting or master setting as SetPartMixerParameter and
  // SetMasterParameter keep it: within 0 and the top of the record's range
  // (or of its value list, when that is longer), 0 when not finite.
  float LimitPartSetting(int32_t n, float stored) const;
  float LimitMasterSetting(int32_t n, float stored) const;
  // Master number n (0-127) from its normalised value v; outside does nothing.
  void SetMasterParameter(int32_t n, float v);
  float GetMasterParameter(int32_t n) const;
  // Every master value, and every part mixer value, again from the stored
  // settings (after a project or combination load).
  void ReapplyMasterParameters();
  void ReapplyPartMixerParameters();
  // Recomputes the reverb's delay lengths and gains from the master words.
  void UpdateReverbDelays();

 private:
  void NotifyMixer(int32_t part, int32_t number);
  void NotifyMaster(int32_t number);
  void SetKeyRangeEnd(int32_t part, int32_t n, int32_t key);
  // ---- end of part mixer and master ----
};
