// The boundary between a host and a plug-in module: the entry points the
// module exports, the one dispatcher routine through which the host drives
// every group and instance, and the plain records that cross the boundary.
// Nothing but these C-compatible types passes between the two sides, so a
// host built apart from the module (or from another copy of the same code)
// can drive it.
#pragma once

#include <cstddef>
#include <cstdint>

// Four characters as one 32-bit number, the first character in the high byte
// ('kkvo' = 0x6B6B766F).
using OSType = uint32_t;
constexpr OSType MakeOSType(const char (&text)[5]) {
  return static_cast<OSType>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<OSType>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<OSType>(static_cast<uint8_t>(text[2])) << 8 | static_cast<OSType>(static_cast<uint8_t>(text[3]));
}
static_assert(MakeOSType("kkvo") == 0x6B6B766Fu);

// Results of the dispatcher and of the library's operations.
enum PlugInResult : int32_t {
  kPINoErr = 0,
  kPIBadTarget = -20001,     // no such group, type or instance
  kPIBadArguments = -20002,  // a null or inconsistent argument record
  kPIUnknownSelector = -20003,
  kPIChunkRangeErr = -20004,    // a chunk ID this instance does not keep
  kPIChunkSizeErr = -20005,     // the size word disagrees with the buffer
  kPIChunkProductErr = -20006,  // the chunk belongs to another product
  kPIChunkDataErr = -20007,     // the instance refused the chunk's contents
  kPIOutOfMemory = -20008,
  kPINoView = -20009,
  kPIChunkVersionErr = -20010,  // a chunk header of a version this library does not read
  kPIBadSampleRate = -20011,    // a sample rate the instrument does not play (outside 22050-192000 Hz)
  kPIMidiDropped = -20012,      // the instance's MIDI input was full: events of this packet were lost
};

// The header of every chunk of a host document. The host keeps a document as
// a list of such chunks, one per chunk ID that an instance registers; the
// instance's own bytes follow the header.
struct ChunkHeader {
  uint32_t Size;            // header + data, in bytes
  uint32_t Version;         // kChunkHeaderVersion
  OSType ManufacturerId;    // of the plug-in that wrote the chunk
  OSType ProductId;
  OSType TypeId;
  OSType ChunkId;           // byte 20
  char Name[32];            // the chunk's name, NUL-padded
};
static_assert(sizeof(ChunkHeader) == 56);
static_assert(offsetof(ChunkHeader, ChunkId) == 20);
constexpr uint32_t kChunkHeaderSize = sizeof(ChunkHeader);
constexpr uint32_t kChunkHeaderVersion = 1;

// One MIDI delivery: `Length` bytes of raw MIDI (one message or several),
// due `Timestamp` frames into the next render block.
constexpr uint32_t kMidiPacketCapacity = 256;
struct MidiPacket {
  uint32_t Length;
  uint32_t Timestamp;
  uint8_t Data[kMidiPacketCapacity];
};

// One channel's buffer of a render call and its frame count.
struct AudioBlock {
  float* Samples;
  int32_t Frames;
};

constexpr int kMaxStemChannels = 8;

// A host window that a view opens in: the native handle and the client area
// (left, top, right, bottom in pixels).
struct HostWindow {
  void* Native;
  int32_t ClientLeft, ClientTop, ClientRight, ClientBottom;
};

// ---- Dispatcher selectors and their argument records ----
enum PlugInSelector : int32_t {
  kSelGroupInfo = 1,        // target: group; args: GroupInfoArgs
  kSelEffectTypeInfo,       // target: group; args: EffectTypeInfoArgs
  kSelCreateInstance,       // target: group; args: CreateInstanceArgs
  kSelDeleteInstance,       // target: instance; args: none
  kSelSetStreamFormat,      // target: instance; args: StreamFormatArgs
  kSelRender,               // target: instance; args: RenderArgs
  kSelMidi,                 // target: instance; args: MidiPacket
  kSelChunkList,            // target: instance; args: ChunkListArgs
  kSelGetChunkSize,         // target: instance; args: ChunkArgs (Id in, Size out)
  kSelGetChunk,             // target: instance; args: ChunkArgs (Id, Data, Size = capacity in / size out)
  kSelSetChunk,             // target: instance; args: ChunkArgs (Id, Data, Size = buffer length)
  kSelGetViewRect,          // target: instance; args: ViewRectArgs
  kSelSetViewPort,          // target: instance; args: HostWindow or null to close
  kSelIdle,                 // target: instance; args: none
  kSelGetLatency,           // target: instance; args: LatencyArgs
  kSelGetMidiStatus,        // target: instance; args: MidiStatusArgs
  kSelSetRenderMode,        // target: instance; args: RenderModeArgs
  kSelGetLoadStatus,        // target: instance; args: LoadStatusArgs
};

struct GroupInfoArgs {
  char ManufacturerNames[128];
  OSType ManufacturerId;
  char PlugInNames[128];
  int32_t Version;
  int32_t EffectTypeCount;
};

struct EffectTypeInfoArgs {
  int32_t Index;  // in
  OSType TypeId, ProductId;
  uint32_t Category;
  char Names[128];
  int32_t InputChannels, OutputChannels;
};

// The largest render call a host makes unless it says otherwise.
constexpr int32_t kDefaultMaxBlockFrames = 32768;

struct CreateInstanceArgs {
  int32_t TypeIndex;       // in
  double SampleRate;       // in
  int32_t MaxBlockFrames;  // in: the largest render call to come; 0 = kDefaultMaxBlockFrames
  int32_t RenderThreads;   // in: threads the instance may render on; 0 = one per core, -1 = its own setting
  int32_t WithViews;       // in: 0 = the host runs without views (no view is made)
  void* Instance;          // out
};

// The host's sample rate and largest render call.
struct StreamFormatArgs {
  double SampleRate;
  int32_t MaxBlockFrames;
};

// A render call: `Frames` frames into the output channels, the input
// channels (null where a channel has no input block) for bypass.
struct RenderArgs {
  int32_t Frames;
  int32_t Bypassed;
  const float* Inputs[kMaxStemChannels];
  float* Outputs[kMaxStemChannels];
  int32_t Channels;
};

constexpr int kMaxChunkList = 16;
struct ChunkListArgs {
  int32_t Count;
  OSType Ids[kMaxChunkList];
};

struct ChunkArgs {
  OSType Id;
  void* Data;
  uint32_t Size;
};

// Frames by which the instance's output lags its input and its MIDI; the
// host shifts the track back by as much.
struct LatencyArgs {
  int32_t Frames;
};

// What became of the MIDI the host delivered: events the instance could not
// take (more than it holds for one render call) and lost, since it was made.
struct MidiStatusArgs {
  uint32_t DroppedEvents;
};

// How the host renders: offline (faster or slower than real time, as a
// bounce or a command-line render does) or live. Offline, the instance makes
// every load finish before the block that needs it (a program change
// prepared, a multisample read), so the output never depends on timing; live,
// it never waits.
struct RenderModeArgs {
  int32_t Offline;
};

// Loads the instance has begun and not finished (multisamples to read,
// program changes being prepared); a host that starts a render only when it
// is 0 hears every sound of its set-up from the first block.
struct LoadStatusArgs {
  int32_t Pending;
};

struct ViewRectArgs {
  int16_t Top, Left, Bottom, Right;
};

// ---- Entry points (extern "C", the only symbols the module exports) ----
using PlugInDispatchProc = int32_t (*)(int32_t selector, void* target, void* args);
using WinPlugInOpenProc = int32_t (*)(void* moduleHandle);
using WinPlugInCloseProc = int32_t (*)();
using NewPlugInProc = void* (*)();
using GetRoutineDescriptorProc = PlugInDispatchProc (*)();

constexpr const char* kEntryWinPlugInOpen = "WinPlugInOpen";
constexpr const char* kEntryWinPlugInClose = "WinPlugInClose";
constexpr const char* kEntryNewPlugIn = "NewPlugIn";
constexpr const char* kEntryGetRoutineDescriptor = "_PI_GetRoutineDescriptor";
