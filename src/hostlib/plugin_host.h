// The host side of the plug-in module boundary: what a program of ours uses
// to load a module file, create instances of its effect type and drive them
// exactly as a host does (MIDI, render, document chunks, views, idle). It
// reaches the module only through the exported entry points and the
// dispatcher of plugin_abi.h.
//
// Load a module file once per process: instances of one file share the
// module's group.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostlib/plugin_abi.h"

class CPlugInModule {
 public:
  CPlugInModule() = default;
  // Unloads.
  ~CPlugInModule();
  CPlugInModule(const CPlugInModule&) = delete;
  CPlugInModule& operator=(const CPlugInModule&) = delete;

  // Loads the module file, opens it and asks for its group. False (with
  // GetError) when the file cannot be loaded or is no plug-in module.
  bool Load(const std::string& path);
  // Closes the module (deleting instances still alive) and unloads it.
  void Unload();
  bool IsLoaded() const { return Group != nullptr; }
  const std::string& GetError() const { return Error; }

  const GroupInfoArgs& GetGroupInfo() const { return GroupInfo; }
  bool GetEffectTypeInfo(int index, EffectTypeInfoArgs* info) const;

  int32_t Call(int32_t selector, void* target, void* args) const {
    return Dispatch ? Dispatch(selector, target, args) : kPIBadTarget;
  }
  void* GetGroup() const { return Group; }

 private:
  void* Handle = nullptr;
  PlugInDispatchProc Dispatch = nullptr;
  WinPlugInCloseProc Close = nullptr;
  void* Group = nullptr;
  GroupInfoArgs GroupInfo = {};
  std::string Error;
};

class CPlugInInstance {
 public:
  // Creates an instance of the module's effect type `typeIndex` at
  // `sampleRate`, for render calls of at most `maxBlockFrames` frames,
  // rendering on `renderThreads` threads (0: one per core, -1: the
  // instance's own setting). `withViews` false is a host that runs without
  // views (the instance then makes no view).
  CPlugInInstance(const CPlugInModule& module, double sampleRate, int32_t maxBlockFrames = kDefaultMaxBlockFrames,
                  int32_t renderThreads = -1, bool withViews = true, int typeIndex = 0);
  // Deletes the instance.
  ~CPlugInInstance();
  CPlugInInstance(const CPlugInInstance&) = delete;
  CPlugInInstance& operator=(const CPlugInInstance&) = delete;

  bool IsValid() const { return Instance != nullptr; }
  // The module's answer to the creation.
  int32_t GetCreateResult() const { return CreateResult; }

  int32_t SetStreamFormat(double rate, int32_t maxBlockFrames = kDefaultMaxBlockFrames);
  // Raw MIDI bytes due `timestamp` frames into the next Render.
  int32_t SendMidi(const uint8_t* bytes, uint32_t length, uint32_t timestamp = 0);
  int32_t SendMidi(std::initializer_list<uint8_t> bytes, uint32_t timestamp = 0);
  // Renders `frames` frames into `channels` output buffers; `inputs` (per
  // channel, may be null) feed bypass. Returns the frames rendered or a
  // negative PlugInResult.
  int32_t Render(float* const* outputs, int channels, int32_t frames, const float* const* inputs = nullptr,
                 bool bypassed = false);

  // The IDs of the document chunks the instance keeps.
  std::vector<OSType> GetChunkIds() const;
  // A document chunk (header and data) as the host saves it.
  int32_t GetChunk(OSType id, std::vector<uint8_t>* chunk) const;
  // Restores a document chunk; `length` is the buffer's real length.
  int32_t SetChunk(OSType id, const void* data, uint32_t length);
  int32_t SetChunk(OSType id, const std::vector<uint8_t>& chunk) {
    return SetChunk(id, chunk.data(), static_cast<uint32_t>(chunk.size()));
  }

  int32_t GetViewRect(ViewRectArgs* rect) const;
  int32_t OpenView(const HostWindow& window);
  int32_t CloseView();
  int32_t Idle();
  // The instance's latency in frames; 0 when the module does not say.
  int32_t GetLatency() const;
  // MIDI events the instance lost since it was made; 0 when the module does
  // not say.
  uint32_t GetDroppedMidiEvents() const;
  // Offline or live rendering (RenderModeArgs), and the loads the instance
  // has not finished (LoadStatusArgs; 0 when the module does not say).
  int32_t SetOfflineRender(bool offline);
  int32_t GetPendingLoads() const;

 private:
  const CPlugInModule& Module;
  void* Instance = nullptr;
  int32_t CreateResult = kPINoErr;
};

// The data of a document chunk (without its 56-byte header) as a host saves
// and restores a document: restoring puts `data` behind the header the
// instance gives for `id`. An empty text on success, else the error.
std::string RestoreChunkData(CPlugInInstance& instance, OSType id, const std::vector<uint8_t>& data);
std::string TakeChunkData(const CPlugInInstance& instance, OSType id, std::vector<uint8_t>* data);

// The path of the module file `name` for the running program: beside it (the
// build tree), else in the installed module folder (lib/kivo beside the
// program's bin); the path beside it when neither holds the file, and just
// `name` when the program's folder cannot be found.
std::string FindProgramModule(const char* name);
