/*
 * Ties a callback to one of an instance's MIDI node slots for the node's lifetime and filters
 * packets by channel. A registered node calls its owner on destruction, so the owner must outlive
 * it.
 */
#include "hostlib/effect_midi_direct_delivery_node.h"

#include "hostlib/effect_process.h"

CEffectMIDIDirectDeliveryNode::CEffectMIDIDirectDeliveryNode(CEffectProcessMIDI* owner, const char* name,
                                                             Callback callback, void* userData)
    : Owner(owner), Name(name ? name : ""), Function(callback), UserData(userData) {
  if (Owner && Function) Registered = Owner->AttachMidiNode(this);
}

CEffectMIDIDirectDeliveryNode::~CEffectMIDIDirectDeliveryNode() {
  if (Registered) Owner->DetachMidiNode(this);
}

bool CEffectMIDIDirectDeliveryNode::Accepts(const MidiPacket& packet) const {
  if (ChannelMask == 0 || packet.Length == 0) return false;
  const uint8_t status = packet.Data[0];
  if (status < 0x80 || status >= 0xF0) return true;
  // Status 0x93 has channel nibble 3, so bit 3 of the mask decides.
  return (ChannelMask >> (status & 0x0F)) & 1;
}
