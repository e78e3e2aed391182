// The VST 2 style records that pass between a host and the instrument: the
// effect record, the host callback, MIDI event lists, the host's time and
// transport information, output pin descriptions and MIDI program names.
// Only what the instrument and its editor use is here; the layouts are ours.
#pragma once

#include <cstdint>

using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

struct AEffect;

// Every request of the plug-in to its host goes through this one function.
// `opcode` is a HostRequest; the meaning of the other arguments depends on it.
// A host that does not know a request answers 0.
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);

// The requests a plug-in makes through its audioMasterCallback.
enum HostRequest : VstInt32 {
  kHostRequestAutomate = 1,           // index = parameter, opt = value
  kHostRequestWantMidi = 2,           // value = filter (1: wants MIDI)
  kHostRequestGetTime = 3,            // value = VstTimeInfo flags wanted; answers a VstTimeInfo*
  kHostRequestProcessEvents = 4,      // ptr = VstEvents*; answers 1 when taken
  kHostRequestTempoAt = 5,            // value = position; answers tempo x 10000
  kHostRequestGetVendorString = 6,    // ptr = text, value = its size in bytes
  kHostRequestGetProductString = 7,   // ptr = text, value = its size in bytes
  kHostRequestUpdateDisplay = 8,
  kHostRequestBeginEdit = 9,          // index = parameter
  kHostRequestEndEdit = 10,           // index = parameter
};

// Bits of AEffect::flags.
enum EffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
};

// The host's view of a plug-in instance.
struct AEffect {
  VstInt32 flags = 0;
  VstInt32 numPrograms = 0;
  VstInt32 numParams = 0;
  VstInt32 numInputs = 0;
  VstInt32 numOutputs = 0;
  VstInt32 uniqueID = 0;
  VstInt32 version = 1;
  // Frames by which the plug-in's output lags its input and its events; the
  // host shifts the track by this much to compensate.
  VstInt32 initialDelay = 0;
  void* object = nullptr;  // the AudioEffect this record belongs to
};

// Four characters as one big-endian 32-bit number ('KKVO').
constexpr VstInt32 MakeFourCharId(char a, char b, char c, char d) {
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                               (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                               (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                               static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

// The common head of every event; `byteSize` counts the bytes after the
// first two fields.
struct VstEvent {
  VstInt32 type = 0;
  VstInt32 byteSize = 0;
  VstInt32 deltaFrames = 0;  // frame offset inside the coming block
  VstInt32 flags = 0;
  char data[16] = {};
};

struct VstMidiEvent {
  VstInt32 type = kVstMidiType;
  VstInt32 byteSize = 24;
  VstInt32 deltaFrames = 0;
  VstInt32 flags = 0;
  VstInt32 noteLength = 0;
  VstInt32 noteOffset = 0;
  char midiData[4] = {};  // status, data 1, data 2, 0
  char detune = 0;
  char noteOffVelocity = 0;
  char reserved1 = 0;
  char reserved2 = 0;
};
static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent), "events share one size");

// A list of `numEvents` events; each pointer names a VstEvent or a record of
// the type its head gives (a VstMidiEvent for kVstMidiType).
struct VstEvents {
  VstInt32 numEvents = 0;
  VstIntPtr reserved = 0;
  VstEvent* const* events = nullptr;
};

// Flags of VstTimeInfo: what is valid and the state of the transport.
enum VstTimeInfoFlags : VstInt32 {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// The host's time and transport at the start of the current block.
struct VstTimeInfo {
  double samplePos = 0;      // frames since the song start
  double sampleRate = 0;
  double nanoSeconds = 0;
  double ppqPos = 0;         // position in quarter notes
  double tempo = 0;          // beats per minute
  double barStartPos = 0;    // quarter-note position of the current bar
  double cycleStartPos = 0;  // loop start in quarter notes
  double cycleEndPos = 0;    // loop end in quarter notes
  VstInt32 timeSigNumerator = 0;
  VstInt32 timeSigDenominator = 0;
  VstInt32 smpteOffset = 0;
  VstInt32 smpteFrameRate = 0;
  VstInt32 samplesToNextClock = 0;
  VstInt32 flags = 0;
};

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;
constexpr int kVstMaxNameLen = 64;

struct VstPinProperties {
  char label[kVstMaxLabelLen] = {};
  VstInt32 flags = 0;
  VstInt32 arrangementType = 0;
  char shortLabel[kVstMaxShortLabelLen] = {};
};

struct MidiProgramName {
  VstInt32 thisProgramIndex = 0;
  char name[kVstMaxNameLen] = {};
  char midiProgram = 0;
  char midiBankMsb = 0;
  char midiBankLsb = 0;
  char reserved = 0;
  VstInt32 parentCategoryIndex = -1;
  VstInt32 flags = 0;
};

// The editor's rectangle in pixels.
struct ERect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

struct VstKeyCode {
  VstInt32 character = 0;
  unsigned char virt = 0;
  unsigned char modifier = 0;
};

// A host callback that answers every request with 0: no time information, no
// tempo, no vendor text. The host adaptor and the command-line host use it.
VstIntPtr NullHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                           void* ptr, float opt);
