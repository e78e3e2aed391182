/*
 * Drives a plug-in module from the host's side of the C boundary. Load opens the shared library,
 * finds its four entry points and obtains the dispatcher and the group; after that, requests go
 * through Module.Call with a selector, a target and an argument record. An instance is created in
 * its constructor and deleted in its destructor, so the module has to stay loaded for as long as
 * its instances exist. The free functions at the end swap a chunk's data while handling its
 * header, and locate the module file relative to the running program.
 */
#include "hostlib/plugin_host.h"

// The installed module's folder relative to the installed programs (set by
// the build from the install layout).
#ifndef KIVO_MODULE_FROM_PROGRAM
#define KIVO_MODULE_FROM_PROGRAM "../lib/kivo/"
#endif

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

CPlugInModule::~CPlugInModule() { Unload(); }

bool CPlugInModule::Load(const std::string& path) {
  // Whatever was loaded before goes first, so a failed Load leaves no module loaded, not the
  // previous one.
  Unload();
  Error.clear();
  // RTLD_NOW resolves the module's symbols here, so a missing one fails the load instead of a
  // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* why = dlerror();
    Error = "cannot load the module '" + path + "': " + (why ? why : "unknown error");
    return false;
  }
  auto open = reinterpret_cast<WinPlugInOpenProc>(dlsym(Handle, kEntryWinPlugInOpen));
  Close = reinterpret_cast<WinPlugInCloseProc>(dlsym(Handle, kEntryWinPlugInClose));
  auto newPlugIn = reinterpret_cast<NewPlugInProc>(dlsym(Handle, kEntryNewPlugIn));
  auto routine = reinterpret_cast<GetRoutineDescriptorProc>(dlsym(Handle, kEntryGetRoutineDescriptor));
  if (!open || !Close || !newPlugIn || !routine) {
    Error = "'" + path + "' is not a plug-in module";
    // The open entry has not run yet, so Close is cleared to keep Unload from calling the module's
    // close entry.
    Close = nullptr;
    Unload();
    return false;
  }
  // The module is opened before it is asked for its dispatcher and group. From here on a failure
  // goes through Unload with Close still set, which pairs the open with a close.
  open(Handle);
  Dispatch = routine();
  Group = newPlugIn();
  // The tests run left to right, so the group is queried only once both pointers are known to
  // exist.
  if (!Dispatch || !Group || Call(kSelGroupInfo, Group, &GroupInfo) != kPINoErr) {
    Error = "the module '" + path + "' made no plug-in group";
    Unload();
    return false;
  }
  return true;
}

void CPlugInModule::Unload() {
  // The close entry is code inside the module and must run before dlclose unmaps it. The
  // dispatcher and group pointers are dropped for the same reason.
  if (Close) Close();
  Close = nullptr;
  Dispatch = nullptr;
  Group = nullptr;
  GroupInfo = {};
  if (Handle) dlclose(Handle);
  Handle = nullptr;
}

bool CPlugInModule::GetEffectTypeInfo(int index, EffectTypeInfoArgs* info) const {
  if (!info) return false;
  *info = {};
  // Index is the record's input and must be set after the record is cleared.
  info->Index = index;
  return Call(kSelEffectTypeInfo, Group, info) == kPINoErr;
}

CPlugInInstance::CPlugInInstance(const CPlugInModule& module, double sampleRate, int32_t maxBlockFrames,
                                 int32_t renderThreads, bool withViews, int typeIndex)
    : Module(module) {
  CreateInstanceArgs create = {};
  create.TypeIndex = typeIndex;
  create.SampleRate = sampleRate;
  create.MaxBlockFrames = maxBlockFrames;
  create.RenderThreads = renderThreads;
  create.WithViews = withViews ? 1 : 0;
  // A constructor returns no result, so the outcome is kept in CreateResult, and Instance is taken
  // over only on success.
  CreateResult = Module.Call(kSelCreateInstance, Module.GetGroup(), &create);
  if (CreateResult == kPINoErr) Instance = create.Instance;
}

CPlugInInstance::~CPlugInInstance() {
  if (Instance) Module.Call(kSelDeleteInstance, Instance, nullptr);
}

int32_t CPlugInInstance::SetStreamFormat(double rate, int32_t maxBlockFrames) {
  StreamFormatArgs args = {rate, maxBlockFrames};
  return Module.Call(kSelSetStreamFormat, Instance, &args);
}

int32_t CPlugInInstance::SendMidi(const uint8_t* bytes, uint32_t length, uint32_t timestamp) {
  if (!bytes && length > 0) return kPIBadArguments;
  MidiPacket packet;
  // Length keeps the true size even when the copy below is cut: 300 bytes give Length 300 with 256
  // bytes of data, which lets the receiving side recognise the packet as too long.
  packet.Length = length;
  packet.Timestamp = timestamp;
  std::memset(packet.Data, 0, sizeof(packet.Data));
  if (length > 0) std::memcpy(packet.Data, bytes, std::min(length, kMidiPacketCapacity));
  return Module.Call(kSelMidi, Instance, &packet);
}

int32_t CPlugInInstance::SendMidi(std::initializer_list<uint8_t> bytes, uint32_t timestamp) {
  return SendMidi(bytes.begin(), static_cast<uint32_t>(bytes.size()), timestamp);
}

int32_t CPlugInInstance::Render(float* const* outputs, int channels, int32_t frames, const float* const* inputs,
                                bool bypassed) {
  // RenderArgs holds kMaxStemChannels pointers per direction, so the count is checked before the
  // loop fills them.
  if (!outputs || channels < 1 || channels > kMaxStemChannels) return kPIBadArguments;
  RenderArgs args = {};
  args.Frames = frames;
  args.Bypassed = bypassed ? 1 : 0;
  args.Channels = channels;
  for (int c = 0; c < channels; ++c) {
    args.Outputs[c] = outputs[c];
    args.Inputs[c] = inputs ? inputs[c] : nullptr;
  }
  return Module.Call(kSelRender, Instance, &args);
}

// A failed call gives an empty list, the same as an instance that keeps no chunks.
std::vector<OSType> CPlugInInstance::GetChunkIds() const {
  ChunkListArgs list = {};
  if (Module.Call(kSelChunkList, Instance, &list) != kPINoErr) return {};
  return std::vector<OSType>(list.Ids, list.Ids + list.Count);
}

int32_t CPlugInInstance::GetChunk(OSType id, std::vector<uint8_t>* chunk) const {
  if (!chunk) return kPIBadArguments;
  // Cleared up front, so each failure below leaves the caller with an empty chunk.
  chunk->clear();
  ChunkArgs args = {id, nullptr, 0};
  int32_t result = Module.Call(kSelGetChunkSize, Instance, &args);
  if (result != kPINoErr) return result;
  if (args.Size < kChunkHeaderSize) return kPIChunkSizeErr;
  // A buffer of whole words keeps the header aligned.
  std::vector<uint32_t> buffer((args.Size + 3) / 4);
  // A size of 57 gives 15 words, or 60 bytes, while Size stays 57 as the capacity passed in.
  args.Data = buffer.data();
  result = Module.Call(kSelGetChunk, Instance, &args);
  if (result != kPINoErr) return result;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
  // The second call returns the written size in Size, so this length, and not the one first asked
  // for, sets the result.
  chunk->assign(bytes, bytes + args.Size);
  return kPINoErr;
}

int32_t CPlugInInstance::SetChunk(OSType id, const void* data, uint32_t length) {
  if (!data && length > 0) return kPIBadArguments;
  // The copy is in words to align the chunk header. The extra word keeps the buffer non-empty, so
  // the data pointer is valid even for length 0.
  std::vector<uint32_t> buffer((length + 3) / 4 + 1);
  if (length > 0) std::memcpy(buffer.data(), data, length);
  ChunkArgs args = {id, buffer.data(), length};
  return Module.Call(kSelSetChunk, Instance, &args);
}

int32_t CPlugInInstance::GetViewRect(ViewRectArgs* rect) const { return Module.Call(kSelGetViewRect, Instance, rect); }

int32_t CPlugInInstance::OpenView(const HostWindow& window) {
  // The dispatcher takes a non-const pointer, hence the copy. It lives only until this call
  // returns, so the receiver must not keep its address.
  HostWindow copy = window;
  return Module.Call(kSelSetViewPort, Instance, &copy);
}

// A null argument record is what tells the instance to close its view.
int32_t CPlugInInstance::CloseView() { return Module.Call(kSelSetViewPort, Instance, nullptr); }

int32_t CPlugInInstance::Idle() { return Module.Call(kSelIdle, Instance, nullptr); }

int32_t CPlugInInstance::GetLatency() const {
  LatencyArgs latency = {0};
  // A failed call reads as no latency; the dropped-event and pending-load queries below treat
  // failure as 0 in the same way.
  return Module.Call(kSelGetLatency, Instance, &latency) == kPINoErr ? latency.Frames : 0;
}

uint32_t CPlugInInstance::GetDroppedMidiEvents() const {
  MidiStatusArgs status = {0};
  return Module.Call(kSelGetMidiStatus, Instance, &status) == kPINoErr ? status.DroppedEvents : 0;
}

int32_t CPlugInInstance::SetOfflineRender(bool offline) {
  RenderModeArgs mode = {offline ? 1 : 0};
  return Module.Call(kSelSetRenderMode, Instance, &mode);
}

int32_t CPlugInInstance::GetPendingLoads() const {
  LoadStatusArgs status = {0};
  return Module.Call(kSelGetLoadStatus, Instance, &status) == kPINoErr ? status.Pending : 0;
}

// Fetches the instance's current chunk only for its header, which already has the right identities
// and version, then puts the given data behind it. Returns an empty string on success and the
// error text otherwise.
std::string RestoreChunkData(CPlugInInstance& instance, OSType id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  if (instance.GetChunk(id, &chunk) != kPINoErr || chunk.size() < kChunkHeaderSize)
    return "the plug-in module keeps no state chunk";
  chunk.resize(kChunkHeaderSize);
  chunk.insert(chunk.end(), data.begin(), data.end());
  ChunkHeader header;
  // Copied out and back because a byte vector's storage should not be accessed as a ChunkHeader
  // directly.
  std::memcpy(&header, chunk.data(), sizeof(header));
  // Size must count header and data: 100 bytes of data make it 156.
  header.Size = static_cast<uint32_t>(chunk.size());
  std::memcpy(chunk.data(), &header, sizeof(header));
  const int32_t result = instance.SetChunk(id, chunk);
  if (result != kPINoErr) return "the plug-in module refused the set-up (error " + std::to_string(result) + ")";
  return "";
}

std::string TakeChunkData(const CPlugInInstance& instance, OSType id, std::vector<uint8_t>* data) {
  std::vector<uint8_t> chunk;
  ChunkHeader header;
  // A chunk of just the header counts as no state here, whereas RestoreChunkData accepts one as
  // its starting point.
  if (instance.GetChunk(id, &chunk) != kPINoErr || chunk.size() <= kChunkHeaderSize)
    return "the plug-in module gave no state";
  std::memcpy(&header, chunk.data(), sizeof(header));
  // The size word has to agree with the bytes received; on a mismatch the caller's data is left
  // untouched.
  if (header.Size != chunk.size()) return "the plug-in module gave a damaged state";
  data->assign(chunk.begin() + kChunkHeaderSize, chunk.end());
  return "";
}

std::string FindProgramModule(const char* name) {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  // Without a program path the bare name is returned, leaving the search to the dynamic loader.
  if (length <= 0) return name;
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) return name;
  const std::string folder = program.substr(0, slash + 1);
  const std::string beside = folder + name;
  // A module beside the program wins over the installed one. For /opt/bin/app and "m.so" this
  // tries /opt/bin/m.so, then by default /opt/bin/../lib/kivo/m.so.
  if (access(beside.c_str(), F_OK) == 0) return beside;
  const std::string installed = folder + KIVO_MODULE_FROM_PROGRAM + name;
  // When neither file exists the path beside the program is returned, so a later load error names
  // that place.
  return access(installed.c_str(), F_OK) == 0 ? installed : beside;
}
