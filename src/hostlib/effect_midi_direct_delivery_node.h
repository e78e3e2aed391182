// The plug-in library's direct-delivery MIDI input node: a named MIDI input
// of one instance that hands every packet of its enabled channels straight to
// a callback, on the host's MIDI delivery side.
#pragma once

#include <cstdint>
#include <string>

#include "hostlib/plugin_abi.h"

class CEffectProcessMIDI;

class CEffectMIDIDirectDeliveryNode {
 public:
  // status: kPINoErr, or the library's failure for a damaged packet.
  using Callback = int32_t (*)(int32_t status, const MidiPacket* packet, void* userData);

  // Registers the node with its instance (it takes no packets until enabled).
  CEffectMIDIDirectDeliveryNode(CEffectProcessMIDI* owner, const char* name, Callback callback, void* userData);
  ~CEffectMIDIDirectDeliveryNode();
  CEffectMIDIDirectDeliveryNode(const CEffectMIDIDirectDeliveryNode&) = delete;
  CEffectMIDIDirectDeliveryNode& operator=(const CEffectMIDIDirectDeliveryNode&) = delete;

  // Channels 1-16 as bits 0-15; 0 disables the node.
  void Enable(uint16_t channelMask) { ChannelMask = channelMask; }
  uint16_t GetChannelMask() const { return ChannelMask; }
  const std::string& GetName() const { return Name; }
  bool IsRegistered() const { return Registered; }

  // True when the packet concerns the node: system messages always, channel
  // messages on an enabled channel.
  bool Accepts(const MidiPacket& packet) const;
  int32_t Deliver(int32_t status, const MidiPacket& packet) const { return Function(status, &packet, UserData); }

 private:
  CEffectProcessMIDI* Owner;
  std::string Name;
  Callback Function;
  void* UserData;
  uint16_t ChannelMask = 0;
  bool Registered = false;
};
