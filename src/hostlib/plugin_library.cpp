/*
 * Takes a host's calls into the module and passes each to the group or to the instance it names.
 * Dispatch serves render and MIDI calls first, finding the instance in the lock-free table gLive,
 * and takes gUserSideLock for everything else. Under that lock, group selectors go to GroupCall,
 * which needs the group NewPlugIn made, and the rest go to InstanceCall. A new instance enters the
 * table only once it is fully set up, and leaves it before it is deleted.
 */
#include "hostlib/plugin_library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "hostlib/custom_view.h"
#include "hostlib/effect_group.h"
#include "hostlib/effect_process.h"
#include "hostlib/effect_type.h"

namespace {

// What the host holds as an instance.
struct InstanceRecord {
  CEffectProcess* Process = nullptr;
  // Owns the port, while the process only gets its raw pointer through SetViewPort. The process
  // must therefore be moved off a port before that port is freed.
  std::unique_ptr<ViewPort> Port;
};

// Null until NewPlugIn succeeds and again after WinPlugInClose. Read and written under
// gUserSideLock.
CEffectGroup* gGroup = nullptr;
// Runs the user-interface side's calls one at a time.
std::recursive_mutex gUserSideLock;

// The live instances: a fixed table of their addresses, written on the
// user-interface side (under gUserSideLock) and read by every call, the
// real-time ones too, without a lock. A target is looked up here before
// anything reads through it, so a deleted instance or a stray pointer is
// refused, never dereferenced. Slots at and above gLiveEnd are empty.
constexpr int kMaxInstances = 1024;
// A record keeps its slot for as long as it lives. Removal leaves a hole and never shifts the
// others, so a reader scanning without the lock cannot miss an instance that is staying.
std::atomic<InstanceRecord*> gLive[kMaxInstances];
std::atomic<int> gLiveEnd{0};

// Fills the first hole below gLiveEnd, else appends. With slots A, null, C and an end of 3, the
// new record takes slot 1 and the end stays 3. The caller holds gUserSideLock, so relaxed loads
// are enough here; the release stores pair with the acquire loads in AsInstance, so a reader that
// finds the record also sees its contents.
bool AddLive(InstanceRecord* record) {
  const int end = gLiveEnd.load(std::memory_order_relaxed);
  for (int i = 0; i < end; ++i) {
    if (gLive[i].load(std::memory_order_relaxed) == nullptr) {
      gLive[i].store(record, std::memory_order_release);
      return true;
    }
  }
  // Reached only when there is no hole, so all kMaxInstances slots are in use. The record stays
  // with the caller, who has to delete it.
  if (end == kMaxInstances) return false;
  // The slot is written before the end moves past it, so a reader that sees the new end also sees
  // the slot filled.
  gLive[end].store(record, std::memory_order_release);
  gLiveEnd.store(end + 1, std::memory_order_release);
  return true;
}

// Empties the record's slot, then pulls the end down over trailing empty slots. With A, null, C
// and an end of 3, removing C brings the end to 1. The record itself is not freed.
void RemoveLive(InstanceRecord* record) {
  int end = gLiveEnd.load(std::memory_order_relaxed);
  for (int i = 0; i < end; ++i)
    if (gLive[i].load(std::memory_order_relaxed) == record) gLive[i].store(nullptr, std::memory_order_release);
  while (end > 0 && gLive[end - 1].load(std::memory_order_relaxed) == nullptr) --end;
  gLiveEnd.store(end, std::memory_order_release);
}

// The instance record `target` names when it is a live instance, else null.
// Compares addresses only: the target is read through only once found.
InstanceRecord* AsInstance(void* target) {
  if (!target) return nullptr;
  const int end = gLiveEnd.load(std::memory_order_acquire);
  for (int i = 0; i < end; ++i) {
    InstanceRecord* record = gLive[i].load(std::memory_order_acquire);
    if (record == target) return record;
  }
  return nullptr;
}

// Cuts text that does not fit to size - 1 characters and always ends it with a null character.
void CopyText(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

// Frees a record that is not in the table, either taken out by RemoveLive or never added. The
// process lets go of the port first and is deleted before the port it was drawing to.
void DeleteInstance(InstanceRecord* record) {
  if (record->Port) record->Process->SetViewPort(nullptr);
  delete record->Process;
  record->Process = nullptr;
  record->Port.reset();
  delete record;
}

// Relies on Dispatch having matched the target to gGroup, refused null args and taken the lock.
int32_t GroupCall(int32_t selector, void* args) {
  switch (selector) {
    case kSelGroupInfo: {
      auto* info = static_cast<GroupInfoArgs*>(args);
      CopyText(info->ManufacturerNames, sizeof(info->ManufacturerNames), gGroup->GetManufacturerNames());
      info->ManufacturerId = gGroup->GetManufacturerId();
      CopyText(info->PlugInNames, sizeof(info->PlugInNames), gGroup->GetPlugInNames());
      info->Version = gGroup->GetVersion();
      info->EffectTypeCount = gGroup->GetEffectTypeCount();
      return kPINoErr;
    }
    case kSelEffectTypeInfo: {
      auto* info = static_cast<EffectTypeInfoArgs*>(args);
      const CEffectType* type = gGroup->GetEffectType(info->Index);
      if (!type) return kPIBadTarget;
      info->TypeId = type->GetTypeId();
      info->ProductId = type->GetProductId();
      info->Category = type->GetCategory();
      CopyText(info->Names, sizeof(info->Names), type->GetNames());
      info->InputChannels = type->GetInputChannels();
      info->OutputChannels = type->GetOutputChannels();
      return kPINoErr;
    }
    case kSelCreateInstance: {
      auto* create = static_cast<CreateInstanceArgs*>(args);
      // Cleared first, so each failure return below leaves the host with a null instance.
      create->Instance = nullptr;
      const CEffectType* type = gGroup->GetEffectType(create->TypeIndex);
      if (!type) return kPIBadTarget;
      // The negated comparison also refuses a NaN rate, which `SampleRate <= 0.0` would let
      // through. A MaxBlockFrames of 0 is accepted here.
      if (!(create->SampleRate > 0.0) || create->MaxBlockFrames < 0) return kPIBadArguments;
      auto record = std::make_unique<InstanceRecord>();
      record->Process = type->CreateProcess();
      if (!record->Process) return kPIOutOfMemory;
      // The failure returns from here on go through DeleteInstance, because freeing the record
      // alone does not delete its Process.
      if (!record->Process->AcceptsSampleRate(create->SampleRate)) {
        DeleteInstance(record.release());
        return kPIBadSampleRate;
      }
      record->Process->AttachToType(gGroup, type, create->SampleRate, create->MaxBlockFrames);
      record->Process->SetRenderThreads(create->RenderThreads);
      const int32_t result = record->Process->SetUp(create->WithViews != 0);
      // AddLive runs only after a successful SetUp, so no lock-free call can find a half-made
      // instance. When result is still kPINoErr in this branch, the table was full, which is
      // answered as kPIOutOfMemory.
      if (result != kPINoErr || !AddLive(record.get())) {
        DeleteInstance(record.release());
        return result != kPINoErr ? result : kPIOutOfMemory;
      }
      // The record's address is the host's handle, the value AsInstance later compares with the
      // table.
      create->Instance = record.release();
      return kPINoErr;
    }
    default:
      return kPIUnknownSelector;
  }
}

int32_t GetChunk(CEffectProcess* process, ChunkArgs* chunk) {
  // Size carries the buffer's capacity in and the chunk's length out. It is zeroed at once, so a
  // failed call reports 0.
  const uint32_t capacity = chunk->Size;
  chunk->Size = 0;
  if (!chunk->Data || reinterpret_cast<uintptr_t>(chunk->Data) % alignof(ChunkHeader) != 0) return kPIBadArguments;
  uint32_t size = 0;
  int32_t result = process->GetChunkSize(chunk->Id, &size);
  if (result != kPINoErr) return result;
  // Checked before anything is written: a chunk of 300 bytes for a buffer of 200 is refused with
  // the buffer untouched.
  if (size < kChunkHeaderSize || size > capacity) return kPIChunkSizeErr;
  auto* header = static_cast<ChunkHeader*>(chunk->Data);
  process->FillChunkHeader(chunk->Id, header);
  result = process->GetChunk(chunk->Id, header, capacity);
  if (result != kPINoErr) return result;
  // The final length comes from the header as the process's GetChunk left it, so it is held to
  // both bounds again.
  if (header->Size < kChunkHeaderSize || header->Size > capacity) return kPIChunkSizeErr;
  chunk->Size = header->Size;
  return kPINoErr;
}

int32_t SetChunk(CEffectProcess* process, const ChunkArgs* chunk) {
  if (!chunk->Data || reinterpret_cast<uintptr_t>(chunk->Data) % alignof(ChunkHeader) != 0) return kPIBadArguments;
  // Must come before any header field is read, since a shorter buffer would be read past its end.
  if (chunk->Size < kChunkHeaderSize) return kPIChunkSizeErr;
  const auto* header = static_cast<const ChunkHeader*>(chunk->Data);
  // An ID the process does not keep skips the header checks, and the process's own SetChunk
  // decides the answer.
  if (process->KeepsChunk(chunk->Id)) {
    // A chunk of this instance's kind carries its identities; one written by
    // another product never reaches the instance.
    if (header->ChunkId != chunk->Id) return kPIChunkRangeErr;
    if (header->Version != kChunkHeaderVersion) return kPIChunkVersionErr;
    ChunkHeader own;
    process->FillChunkHeader(chunk->Id, &own);
    if (header->ManufacturerId != own.ManufacturerId || header->ProductId != own.ProductId) return kPIChunkProductErr;
  }
  return process->SetChunk(chunk->Id, header, chunk->Size);
}

// The record has been found live and the lock is held. Args are checked per selector, because
// deleting and idling need none and a null port means detach.
int32_t InstanceCall(int32_t selector, InstanceRecord* record, void* args) {
  CEffectProcess* process = record->Process;
  switch (selector) {
    case kSelDeleteInstance:
      RemoveLive(record);
      DeleteInstance(record);
      return kPINoErr;
    case kSelSetStreamFormat: {
      const auto* format = static_cast<const StreamFormatArgs*>(args);
      // Only a positive rate can be answered with kPIBadSampleRate. A zero or negative one goes on
      // to the process's SetStreamFormat, which decides.
      if (format && format->SampleRate > 0.0 && !process->AcceptsSampleRate(format->SampleRate))
        return kPIBadSampleRate;
      return format && process->SetStreamFormat(format->SampleRate, format->MaxBlockFrames) ? kPINoErr
                                                                                            : kPIBadArguments;
    }
    case kSelChunkList: {
      if (!args) return kPIBadArguments;
      auto* list = static_cast<ChunkListArgs*>(args);
      // IDs beyond kMaxChunkList are left out of the list.
      list->Count = std::min(process->GetChunkCount(), kMaxChunkList);
      for (int i = 0; i < list->Count; ++i) list->Ids[i] = process->GetChunkIdAt(i);
      return kPINoErr;
    }
    case kSelGetChunkSize: {
      if (!args) return kPIBadArguments;
      auto* chunk = static_cast<ChunkArgs*>(args);
      return process->GetChunkSize(chunk->Id, &chunk->Size);
    }
    case kSelGetChunk:
      return args ? GetChunk(process, static_cast<ChunkArgs*>(args)) : kPIBadArguments;
    case kSelSetChunk:
      return args ? SetChunk(process, static_cast<ChunkArgs*>(args)) : kPIBadArguments;
    case kSelGetViewRect: {
      if (!args) return kPIBadArguments;
      Rect16 rect;
      process->GetViewRect(&rect);
      auto* out = static_cast<ViewRectArgs*>(args);
      out->Top = rect.Top;
      out->Left = rect.Left;
      out->Bottom = rect.Bottom;
      out->Right = rect.Right;
      return kPINoErr;
    }
    case kSelSetViewPort:
      if (args) {
        if (!process->GetView()) return kPINoView;
        auto port = std::make_unique<ViewPort>(*static_cast<const HostWindow*>(args));
        // The process gets the new port before the assignment below frees the old one; the other
        // order would leave it holding a freed port.
        process->SetViewPort(port.get());
        record->Port = std::move(port);
        // The view shows in its new port: the library draws it whole.
        process->GetView()->DrawTree();
      } else {
        // Detached before the port is freed, for the same reason.
        process->SetViewPort(nullptr);
        record->Port.reset();
      }
      return kPINoErr;
    case kSelIdle:
      process->Idle();
      return kPINoErr;
    case kSelGetLatency:
      if (!args) return kPIBadArguments;
      static_cast<LatencyArgs*>(args)->Frames = process->GetDelaySamples();
      return kPINoErr;
    case kSelGetMidiStatus:
      if (!args) return kPIBadArguments;
      static_cast<MidiStatusArgs*>(args)->DroppedEvents = process->GetDroppedMidiEvents();
      return kPINoErr;
    case kSelSetRenderMode:
      if (!args) return kPIBadArguments;
      process->SetOfflineRender(static_cast<const RenderModeArgs*>(args)->Offline != 0);
      return kPINoErr;
    case kSelGetLoadStatus:
      if (!args) return kPIBadArguments;
      static_cast<LoadStatusArgs*>(args)->Pending = process->GetPendingLoads();
      return kPINoErr;
    default:
      return kPIUnknownSelector;
  }
}

int32_t Dispatch(int32_t selector, void* target, void* args) {
  try {
    // The real-time and MIDI calls: no lock.
    if (selector == kSelRender) {
      InstanceRecord* record = AsInstance(target);
      if (!record) return kPIBadTarget;
      const auto* render = static_cast<const RenderArgs*>(args);
      // The channel count is bounded before the loop indexes Outputs with it. A call of 0 frames
      // passes.
      if (!render || render->Frames < 0 || render->Channels < 1 || render->Channels > kMaxStemChannels) {
        return kPIBadArguments;
      }
      for (int c = 0; c < render->Channels; ++c) {
        if (!render->Outputs[c]) return kPIBadArguments;
      }
      return record->Process->Render(*render);
    }
    if (selector == kSelMidi) {
      InstanceRecord* record = AsInstance(target);
      if (!record) return kPIBadTarget;
      if (!args) return kPIBadArguments;
      return record->Process->DeliverMidi(*static_cast<const MidiPacket*>(args));
    }

    std::lock_guard<std::recursive_mutex> lock(gUserSideLock);
    if (selector == kSelGroupInfo || selector == kSelEffectTypeInfo || selector == kSelCreateInstance) {
      // Before NewPlugIn has made a group, even a null target is refused rather than matching the
      // null gGroup.
      if (!gGroup || target != gGroup) return kPIBadTarget;
      if (!args) return kPIBadArguments;
      return GroupCall(selector, args);
    }
    InstanceRecord* record = AsInstance(target);
    if (!record) return kPIBadTarget;
    return InstanceCall(selector, record, args);
  } catch (const std::bad_alloc&) {
    // An allocation failure becomes a result code instead of an exception crossing into the host;
    // the lock, if taken, is released on the way out.
    return kPIOutOfMemory;
  }
}

}  // namespace

// Needed before the first instance is made: CTemplateCustomUI copies gModuleHandle in its
// constructor.
int32_t WinPlugInOpen(void* moduleHandle) {
  std::lock_guard<std::recursive_mutex> lock(gUserSideLock);
  gModuleHandle = moduleHandle;
  return kPINoErr;
}

int32_t WinPlugInClose() {
  std::lock_guard<std::recursive_mutex> lock(gUserSideLock);
  // Counting down by index stays valid while RemoveLive lowers the end, as no record changes slot.
  // The instances go before the group because AttachToType gave each process a pointer to it.
  for (int i = gLiveEnd.load(std::memory_order_relaxed) - 1; i >= 0; --i) {
    InstanceRecord* record = gLive[i].load(std::memory_order_relaxed);
    if (!record) continue;
    RemoveLive(record);
    DeleteInstance(record);
  }
  delete gGroup;
  gGroup = nullptr;
  return kPINoErr;
}

void* NewPlugIn() {
  std::lock_guard<std::recursive_mutex> lock(gUserSideLock);
  // Later calls return the same group without initialising it again. After a failure gGroup is
  // null, so the next call tries anew.
  if (gGroup) return gGroup;
  try {
    gGroup = CreatePlugInGroup();
    if (gGroup && gGroup->Initialize() != kPINoErr) {
      delete gGroup;
      gGroup = nullptr;
    }
  } catch (const std::bad_alloc&) {
    gGroup = nullptr;
  }
  return gGroup;
}

PlugInDispatchProc _PI_GetRoutineDescriptor() { return &Dispatch; }
