/*
 * Supplies the behaviour an instance has before a plug-in overrides it, plus the services
 * overrides rely on. AttachToType provides the group and type that chunk headers and channel
 * counts are taken from, and SetUp then asks for the view and the MIDI node. On the MIDI side
 * packets fan out over a fixed table of nodes; on the audio side Render turns the host's arguments
 * into per-channel blocks and passes control to RenderAudio.
 */
#include "hostlib/effect_process.h"

#include <algorithm>
#include <cstring>

#include "hostlib/custom_view.h"
#include "hostlib/effect_group.h"
#include "hostlib/effect_midi_direct_delivery_node.h"
#include "hostlib/effect_type.h"

// Defined here, where custom_view.h is included, because the unique_ptr member needs the complete
// CCustomView to delete it.
CEffectProcess::CEffectProcess() = default;
CEffectProcess::~CEffectProcess() = default;

void CEffectProcess::AttachToType(const CEffectGroup* group, const CEffectType* type, double sampleRate,
                                  int32_t maxBlockFrames) {
  Group = group;
  Type = type;
  SampleRate = sampleRate;
  MaxBlockFrames = maxBlockFrames > 0 ? maxBlockFrames : kDefaultMaxBlockFrames;
}

int32_t CEffectProcess::SetUp(bool withViews) {
  if (withViews) {
    // The instance owns the view from here on. A missing view ends set-up before
    // CreateMidiInputNode is called.
    View.reset(CreateView());
    if (!View) return kPINoView;
  }
  return CreateMidiInputNode();
}

void CEffectProcess::GetViewRect(Rect16* rect) {
  if (!rect) return;
  *rect = Rect16();
  if (!View) return;
  const ViewRect& r = View->GetRect();
  // The coordinates narrow to 16 bits, so a view has to stay within -32768 to 32767.
  rect->Top = static_cast<int16_t>(r.Top);
  rect->Left = static_cast<int16_t>(r.Left);
  rect->Bottom = static_cast<int16_t>(r.Bottom);
  rect->Right = static_cast<int16_t>(r.Right);
}

int32_t CEffectProcess::GetChunkSize(OSType, uint32_t* size) {
  if (size) *size = 0;
  return kPIChunkRangeErr;
}

int32_t CEffectProcess::GetChunk(OSType, ChunkHeader*, uint32_t) { return kPIChunkRangeErr; }

int32_t CEffectProcess::SetChunk(OSType, const ChunkHeader*, uint32_t) { return kPIChunkRangeErr; }

int32_t CEffectProcess::UpdateControlView(int32_t) { return kPINoErr; }

int32_t CEffectProcess::SetControlHighlight(int32_t, int32_t, int32_t) { return kPINoErr; }

int32_t CEffectProcess::GetControlAtPoint(int32_t, int32_t, int32_t* controlIndex) {
  if (controlIndex) *controlIndex = -1;
  return kPINoErr;
}

int32_t CEffectProcess::DeliverMidi(const MidiPacket&) { return kPINoErr; }

int32_t CEffectProcess::Render(const RenderArgs& args) {
  // Outputs has kMaxStemChannels entries, so a larger channel count is cut to that. A null output
  // is skipped.
  for (int c = 0; c < args.Channels && c < kMaxStemChannels; ++c) {
    if (args.Outputs[c]) std::fill(args.Outputs[c], args.Outputs[c] + args.Frames, 0.0f);
  }
  return args.Frames;
}

void CEffectProcess::AddChunk(OSType id, const char* name, int32_t value) {
  // A repeated ID keeps its first name and value. The limit matches the 16 IDs that ChunkListArgs
  // can carry; a 17th chunk is dropped without a report.
  if (!KeepsChunk(id) && static_cast<int>(Chunks.size()) < kMaxChunkList) Chunks.push_back({id, name ? name : "", value});
}

OSType CEffectProcess::GetChunkIdAt(int index) const {
  return index >= 0 && index < GetChunkCount() ? Chunks[static_cast<size_t>(index)].Id : 0;
}

bool CEffectProcess::KeepsChunk(OSType id) const {
  return std::any_of(Chunks.begin(), Chunks.end(), [id](const RegisteredChunk& c) { return c.Id == id; });
}

bool CEffectProcess::FillChunkHeader(OSType id, ChunkHeader* header) const {
  const auto chunk = std::find_if(Chunks.begin(), Chunks.end(), [id](const RegisteredChunk& c) { return c.Id == id; });
  if (!header || chunk == Chunks.end()) return false;
  std::memset(header, 0, sizeof(*header));
  // Covers the header alone: whoever appends data must raise Size by the data's length.
  header->Size = kChunkHeaderSize;
  header->Version = kChunkHeaderVersion;
  header->ManufacturerId = Group ? Group->GetManufacturerId() : 0;
  header->ProductId = Type ? Type->GetProductId() : 0;
  header->TypeId = Type ? Type->GetTypeId() : 0;
  header->ChunkId = id;
  // Copies at most 31 characters; the last byte stays zero from the memset, so the name is always
  // terminated.
  std::strncpy(header->Name, chunk->Name.c_str(), sizeof(header->Name) - 1);
  return true;
}

bool CEffectProcess::SetStreamFormat(double rate, int32_t maxBlockFrames) {
  // Checked before anything is stored, so a refused format leaves both old values in place.
  if (!AcceptsSampleRate(rate) || maxBlockFrames < 0) return false;
  SampleRate = rate;
  MaxBlockFrames = maxBlockFrames > 0 ? maxBlockFrames : kDefaultMaxBlockFrames;
  // Runs after both values are stored, so an override that reads them sees the new format.
  StreamFormatChanged();
  return true;
}

// ---- MIDI ----

bool CEffectProcessMIDI::AttachMidiNode(CEffectMIDIDirectDeliveryNode* node) {
  // Takes the first free slot. With all kMaxMidiNodes slots taken the node stays unregistered and
  // gets no packets from DeliverMidi.
  for (CEffectMIDIDirectDeliveryNode*& slot : Nodes) {
    if (!slot) {
      slot = node;
      return true;
    }
  }
  return false;
}

void CEffectProcessMIDI::DetachMidiNode(CEffectMIDIDirectDeliveryNode* node) {
  for (CEffectMIDIDirectDeliveryNode*& slot : Nodes) {
    if (slot == node) slot = nullptr;
  }
}

bool CEffectProcessMIDI::OwnsMidiNode(const CEffectMIDIDirectDeliveryNode* node) const {
  return node && std::find(std::begin(Nodes), std::end(Nodes), node) != std::end(Nodes);
}

int32_t CEffectProcessMIDI::DeliverMidi(const MidiPacket& packet) {
  // A length of 256 still passes; 257 makes the status kPIBadArguments.
  const int32_t status = packet.Length <= kMidiPacketCapacity ? kPINoErr : kPIBadArguments;
  // Starting from the status makes a damaged packet report failure even when no node is enabled.
  int32_t result = status;
  for (CEffectMIDIDirectDeliveryNode* node : Nodes) {
    if (!node || node->GetChannelMask() == 0) continue;
    // The channel filter applies to sound packets only, so a damaged one reaches each enabled node
    // along with its failing status.
    if (status == kPINoErr && !node->Accepts(packet)) continue;
    const int32_t answer = node->Deliver(status, packet);
    // The first failure is kept as the result, but the remaining nodes still receive the packet.
    if (result == kPINoErr) result = answer;
  }
  return result;
}

// ---- Real-time audio ----

int32_t CEffectProcessAS::Render(const RenderArgs& args) {
  const int32_t typeChannels = GetEffectType() ? GetEffectType()->GetOutputChannels() : args.Channels;
  // The smaller count wins: a stereo type given 6 host channels renders 2, and given 1 it renders
  // 1.
  Channels = std::clamp(std::min(typeChannels, args.Channels), 0, kMaxStemChannels);
  for (int c = 0; c < kMaxStemChannels; ++c) {
    const bool used = c < Channels;
    // Slots beyond the used channels are nulled so that no buffer pointer from an earlier call
    // survives.
    Outputs[c] = used ? args.Outputs[c] : nullptr;
    // The frame count here stays 0; RenderAudio has to read it from input block 0.
    OutputBlocks[c] = {Outputs[c], 0};
    // The cast only fits the pointer into AudioBlock; the host passed these samples as const, so
    // they are to be read and not written.
    InputBlocks[c] = {used ? const_cast<float*>(args.Inputs[c]) : nullptr, args.Frames};
    // With at least one channel in use, block 0 is given out even without input, because it
    // carries the frame count. Its Samples pointer is then null.
    InputBlockPointers[c] = used && (c == 0 || args.Inputs[c]) ? &InputBlocks[c] : nullptr;
  }
  return RenderAudio(args.Bypassed != 0);
}

AudioBlock* CEffectProcessAS::GetInputBlock(int channel) const {
  return channel >= 0 && channel < Channels ? InputBlockPointers[channel] : nullptr;
}

AudioBlock* CEffectProcessAS::GetOutputBlock(int channel) {
  return channel >= 0 && channel < Channels ? &OutputBlocks[channel] : nullptr;
}

void CEffectProcessAS::SetAudioSuiteText(int32_t id, const char* text) {
  for (AudioSuiteText& t : Texts) {
    if (t.Id == id) {
      t.Text = text ? text : "";
      return;
    }
  }
  Texts.push_back({id, text ? text : ""});
}

// The pointer leads into the stored string, so a later SetAudioSuiteText can invalidate it. An
// unknown number gives an empty text, not null.
const char* CEffectProcessAS::GetAudioSuiteText(int32_t id) const {
  for (const AudioSuiteText& t : Texts) {
    if (t.Id == id) return t.Text.c_str();
  }
  return "";
}
