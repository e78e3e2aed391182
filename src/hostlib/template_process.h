// One plug-in instance of the adaptor. CTemplateProcess owns the custom UI
// (and through it the instrument), keeps the "KIVO Settings" document chunk,
// shows the editor in the host's view port, drives the editor's idle, and
// takes MIDI through a direct-delivery node. CTemplateProcessAS adds the
// real-time render.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/effect_midi_direct_delivery_node.h"
#include "hostlib/effect_process.h"
#include "hostlib/plugin_abi.h"

class CTemplateCustomUI;
class CTemplateNoUIView;

// The document chunk of an instance: the 56-byte header, then the
// instrument's state.
constexpr OSType kSettingsChunkId = MakeOSType("kkvo");
constexpr const char* kSettingsChunkName = "KIVO Settings";
constexpr int32_t kSettingsChunkValue = -152;
// The view description of the editor's area inside the instance's view.
constexpr const char* kNoUIViewDescription = "!NoUIView[('NoID')]";

class CTemplateProcess : public CEffectProcessMIDI {
 public:
  CTemplateProcess();
  // Deletes the custom UI (which closes and deletes the instrument) and the
  // MIDI input node.
  ~CTemplateProcess() override;

  // Makes the custom UI (and the instrument) on the first call, then the
  // view: a container with the "NoUIView" child linked to the custom UI.
  CCustomView* CreateView() override;
  // Without views the custom UI and the instrument are made all the same.
  int32_t SetUpWithoutViews() override;
  // A port opens the editor in the port's window; null closes it.
  void SetViewPort(ViewPort* port) override;
  // 0, 0, 650, 960.
  void GetViewRect(Rect16* rect) override;
  void Idle() override;
  // The settings chunk: its size, then the chunk, from one state block taken
  // by GetChunkSize; other IDs go to the library.
  int32_t GetChunkSize(OSType id, uint32_t* size) override;
  int32_t GetChunk(OSType id, ChunkHeader* chunk, uint32_t capacity) override;
  // A settings chunk whose size word is below the header or beyond the
  // buffer is refused (kPIChunkSizeErr), so is one whose state the
  // instrument refuses (kPIChunkDataErr); other IDs go to the library.
  int32_t SetChunk(OSType id, const ChunkHeader* chunk, uint32_t length) override;
  int32_t UpdateControlView(int32_t controlIndex) override;
  int32_t SetControlHighlight(int32_t controlIndex, int32_t highlighted, int32_t type) override;
  int32_t GetControlAtPoint(int32_t x, int32_t y, int32_t* controlIndex) override;
  // The library's hook, then a direct-delivery node on all 16 channels.
  int32_t CreateMidiInputNode() override;
  void StreamFormatChanged() override;
  // The rates the instrument plays correctly (IsPlayableSampleRate).
  bool AcceptsSampleRate(double rate) const override;

  // The node's callback: every channel message (one, two or three bytes,
  // running status allowed) and the real-time clock, start, continue and
  // stop of the packet reach the instrument, due the packet's timestamp.
  // A non-zero status is returned at once.
  static int32_t OnMidiPacket(int32_t status, const MidiPacket* packet, void* process);
  // Events the instrument's input lost (see CVSTSynthKIVO::GetDroppedMidiEvents).
  uint32_t GetDroppedMidiEvents() const override;
  // The instrument's (CVSTSynthKIVO::SetOfflineRender, GetPendingLoads).
  void SetOfflineRender(bool offline) override;
  int32_t GetPendingLoads() const override;

  CTemplateCustomUI* GetCustomUI() const { return CustomUI; }
  CTemplateNoUIView* GetNoUIView() const { return NoUIView; }
  CEffectMIDIDirectDeliveryNode* GetMidiNode() const { return MidiNode.get(); }

 protected:
  CTemplateCustomUI* CustomUI = nullptr;

 private:
  // The custom UI (and the instrument) unless it exists; false when it
  // cannot be made.
  bool MakeCustomUI();
  Rect16 ViewRect;
  CTemplateNoUIView* NoUIView = nullptr;
  std::unique_ptr<CEffectMIDIDirectDeliveryNode> MidiNode;
  // The state block between GetChunkSize and GetChunk.
  std::vector<uint8_t> PendingState;
  bool HavePendingState = false;
};

class CTemplateProcessAS : public CTemplateProcess, public CEffectProcessAS {
 public:
  CTemplateProcessAS();
  ~CTemplateProcessAS() override;

  // Bypassed: every output channel copies its input (zeros without one).
  // Otherwise the instrument renders; without one the outputs are silent.
  int32_t RenderAudio(bool bypassed) override;
  // The instrument has no offline processing.
  int32_t ProcessOffline() override;

 private:
  // The right channel when the host asks for fewer than two.
  std::unique_ptr<float[]> Scratch;
};

// The effect type's process factory; null when the instance cannot be made.
CEffectProcess* CreateTemplateProcess();
