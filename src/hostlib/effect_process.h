// The plug-in library's instance classes. CEffectProcess is one instance of
// an effect type: the library sets it up (asking it for its view), keeps its
// registered document chunks, its view port and sample rate, and forwards the
// host's calls to the operations a plug-in overrides. CEffectProcessMIDI adds
// the instance's MIDI input nodes, CEffectProcessAS the real-time render with
// per-channel buffer blocks. Both derive virtually from CEffectProcess, so an
// instance that is both has one process part.
//
// Threads: Render and DeliverMidi run on the host's real-time and MIDI
// sides, everything else on its user-interface side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/plugin_abi.h"

class CCustomView;
class CEffectGroup;
class CEffectMIDIDirectDeliveryNode;
class CEffectType;
class ViewPort;

// A view rectangle as the library's 16-bit values.
struct Rect16 {
  int16_t Top = 0, Left = 0, Bottom = 0, Right = 0;
};

// The kinds of control highlight a host asks for.
enum ControlHighlightType : int32_t {
  kHighlightSelected = 1,
  kHighlightAutomated = 2,
};

class CEffectProcess {
 public:
  CEffectProcess();
  virtual ~CEffectProcess();
  CEffectProcess(const CEffectProcess&) = delete;
  CEffectProcess& operator=(const CEffectProcess&) = delete;

  // ---- Set-up by the library ----
  void AttachToType(const CEffectGroup* group, const CEffectType* type, double sampleRate,
                    int32_t maxBlockFrames = kDefaultMaxBlockFrames);
  // The library's process set-up: with views it asks for the view (and keeps
  // it), without SetUpWithoutViews, then for the MIDI input node. kPINoView
  // when a view was asked for and none came.
  int32_t SetUp(bool withViews);

  // ---- Operations a plug-in overrides (the library's answers otherwise) ----
  virtual CCustomView* CreateView() { return nullptr; }
  // Set-up of an instance whose host runs without views (no view is asked
  // for); a failure ends the instance's creation.
  virtual int32_t SetUpWithoutViews() { return kPINoErr; }
  // The library's handling stores the port (null: no window attached).
  virtual void SetViewPort(ViewPort* port) { Port = port; }
  // The kept view's rectangle, or zeros.
  virtual void GetViewRect(Rect16* rect);
  virtual void Idle() {}
  // The library keeps no chunk data of its own: every ID answers
  // kPIChunkRangeErr.
  virtual int32_t GetChunkSize(OSType id, uint32_t* size);
  // Writes the chunk (header and data, at most `capacity` bytes).
  virtual int32_t GetChunk(OSType id, ChunkHeader* chunk, uint32_t capacity);
  // `length` is the real length of the buffer that holds the chunk.
  virtual int32_t SetChunk(OSType id, const ChunkHeader* chunk, uint32_t length);
  virtual int32_t UpdateControlView(int32_t controlIndex);
  virtual int32_t SetControlHighlight(int32_t controlIndex, int32_t highlighted, int32_t type);
  // The control under a view point: -1 (none) and kPINoErr.
  virtual int32_t GetControlAtPoint(int32_t x, int32_t y, int32_t* controlIndex);
  // The library's hook after set-up: nothing to do.
  virtual int32_t CreateMidiInputNode() { return kPINoErr; }
  // Told after the host changed the sample rate or its largest render call.
  virtual void StreamFormatChanged() {}
  // Whether the process plays at `rate`; a stream format or an instance at
  // any other rate is refused (and the rate set before stays).
  virtual bool AcceptsSampleRate(double rate) const { return rate > 0.0; }
  // A raw MIDI packet from the host to the instance's input nodes.
  virtual int32_t DeliverMidi(const MidiPacket& packet);
  // MIDI events delivered but lost since the instance was made (0 for an
  // instance that loses none).
  virtual uint32_t GetDroppedMidiEvents() const { return 0; }
  // Offline or live rendering (see RenderModeArgs); the plain process ignores it.
  virtual void SetOfflineRender(bool offline) { (void)offline; }
  // Loads begun and not finished (see LoadStatusArgs).
  virtual int32_t GetPendingLoads() const { return 0; }
  // One render call; the plain process renders silence.
  virtual int32_t Render(const RenderArgs& args);

  // ---- Library services ----
  // Registers a document chunk that the instance keeps.
  void AddChunk(OSType id, const char* name, int32_t value);
  int GetChunkCount() const { return static_cast<int>(Chunks.size()); }
  OSType GetChunkIdAt(int index) const;
  bool KeepsChunk(OSType id) const;
  // The header the library gives a chunk of this instance: its version,
  // identities and name; the size word set to the bare header.
  bool FillChunkHeader(OSType id, ChunkHeader* header) const;

  double GetSampleRate() const { return SampleRate; }
  int32_t GetMaxBlockFrames() const { return MaxBlockFrames; }
  // The threads the host lets the instance render on (0: one per core, -1:
  // the instance's own setting).
  void SetRenderThreads(int32_t threads) { RenderThreads = threads < 0 ? -1 : threads; }
  int32_t GetRenderThreads() const { return RenderThreads; }
  // The latency the instance reports to the host (frames).
  void SetDelaySamples(int32_t frames) { DelaySamples = frames > 0 ? frames : 0; }
  int32_t GetDelaySamples() const { return DelaySamples; }
  // A rate above 0 and a block length of 1 or more (0: the default).
  bool SetStreamFormat(double rate, int32_t maxBlockFrames);
  const CEffectGroup* GetGroup() const { return Group; }
  const CEffectType* GetEffectType() const { return Type; }
  ViewPort* GetViewPort() const { return Port; }
  CCustomView* GetView() const { return View.get(); }

 private:
  struct RegisteredChunk {
    OSType Id;
    std::string Name;
    int32_t Value;
  };
  const CEffectGroup* Group = nullptr;
  const CEffectType* Type = nullptr;
  double SampleRate = 44100.0;
  int32_t MaxBlockFrames = kDefaultMaxBlockFrames;
  int32_t DelaySamples = 0;
  int32_t RenderThreads = -1;
  ViewPort* Port = nullptr;
  std::unique_ptr<CCustomView> View;
  std::vector<RegisteredChunk> Chunks;
};

// An instance that takes MIDI: its direct-delivery input nodes register here
// and receive the host's packets.
class CEffectProcessMIDI : public virtual CEffectProcess {
 public:
  static constexpr int kMaxMidiNodes = 4;

  // Called by the nodes themselves.
  bool AttachMidiNode(CEffectMIDIDirectDeliveryNode* node);
  void DetachMidiNode(CEffectMIDIDirectDeliveryNode* node);
  // True while `node` is an input node of this instance.
  bool OwnsMidiNode(const CEffectMIDIDirectDeliveryNode* node) const;

  // Hands the packet to every enabled node whose channels it concerns. A
  // packet longer than its buffer reaches the nodes with a failing status.
  int32_t DeliverMidi(const MidiPacket& packet) override;

 private:
  CEffectMIDIDirectDeliveryNode* Nodes[kMaxMidiNodes] = {};
};

// An instance rendered by the host in real time. Render fills the per-channel
// buffer blocks and calls RenderAudio: for each output channel its buffer,
// and for each input channel the block with its samples and frame count
// (block 0 always exists and carries the count; a channel without input has
// no block).
class CEffectProcessAS : public virtual CEffectProcess {
 public:
  // Renders the blocks; returns the frame count.
  virtual int32_t RenderAudio(bool bypassed) = 0;
  int32_t Render(const RenderArgs& args) override;

  // Texts of the offline (AudioSuite) side, by number.
  void SetAudioSuiteText(int32_t id, const char* text);
  const char* GetAudioSuiteText(int32_t id) const;
  // Offline processing of a selection; the library does it for a plain effect.
  virtual int32_t ProcessOffline() { return kPINoErr; }

  int32_t GetChannelCount() const { return Channels; }
  AudioBlock* GetInputBlock(int channel) const;
  AudioBlock* GetOutputBlock(int channel);
  float* const* GetOutputs() const { return Outputs; }

 private:
  int32_t Channels = 0;
  AudioBlock InputBlocks[kMaxStemChannels] = {};
  AudioBlock* InputBlockPointers[kMaxStemChannels] = {};
  AudioBlock OutputBlocks[kMaxStemChannels] = {};
  float* Outputs[kMaxStemChannels] = {};
  struct AudioSuiteText {
    int32_t Id;
    std::string Text;
  };
  std::vector<AudioSuiteText> Texts;
};
