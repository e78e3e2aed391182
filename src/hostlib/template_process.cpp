/*
 * Passes the host's calls to one instrument through the CustomUI pointer, which MakeCustomUI fills
 * on the first CreateView or SetUpWithoutViews. Until then a save yields a bare header, MIDI is
 * ignored and a render that is not bypassed is silent. MIDI runs from OnMidiPacket through
 * ParseMidiBytes to the custom UI, and audio from RenderAudio to its Render. Saving spans two
 * calls that share PendingState: GetChunkSize captures the state, GetChunk writes and clears it.
 */
#include "hostlib/template_process.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hostlib/custom_view.h"
#include "hostlib/effect_group.h"
#include "hostlib/effect_type.h"
#include "hostlib/template_custom_ui.h"
#include "hostlib/template_no_ui_view.h"
#include "engine/engine_defs.h"
#include "instrument/vst_synth_kivo.h"

namespace {

constexpr int32_t kOfflineNotSupported = -6952;

// Data bytes that follow a channel status.
int ChannelDataBytes(uint8_t status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }

// Active sensing (0xFE), reset (0xFF) and the undefined 0xF9 and 0xFD are left out, so the parser
// swallows them.
bool IsTransportRealTime(uint8_t status) {
  return status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC;
}

// Calls deliver(message) for every complete channel message and every clock,
// start, continue and stop of the bytes. System exclusive and the other
// system messages are skipped; a message cut off at the end is dropped.
template <class Deliver>
void ParseMidiBytes(const uint8_t* data, uint32_t length, Deliver&& deliver) {
  uint8_t running = 0;  // the channel status in force, 0 for none
  uint32_t have = 0;
  uint8_t bytes[2] = {};
  bool inSystem = false;  // inside system exclusive or a system common message
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = data[i];
    if (b >= 0xF8) {
      // Real-time bytes may come anywhere, even inside another message.
      if (IsTransportRealTime(b)) deliver(static_cast<uint32_t>(b));
      continue;
    }
    // A system byte cancels running status, so data bytes after it are skipped until the next
    // channel status. 0xF7 ends the exclusive message but does not bring the old status back.
    if (b >= 0xF0) {
      running = 0;
      inSystem = b != 0xF7;
      continue;
    }
    // Clearing the count discards a half-received message, so its first data byte cannot slip into
    // the new one.
    if (b >= 0x80) {
      running = b;
      have = 0;
      inSystem = false;
      continue;
    }
    if (inSystem || running == 0) continue;
    bytes[have++] = b;
    if (static_cast<int>(have) == ChannelDataBytes(running)) {
      // The status goes in the low byte, then the data bytes upwards: 90 3C 64 gives 0x643C90, and
      // C0 05 gives 0x05C0. The status stays in force afterwards, so a following 3E 64 gives
      // 0x643E90.
      deliver(static_cast<uint32_t>(running) | static_cast<uint32_t>(bytes[0]) << 8 |
              (have == 2 ? static_cast<uint32_t>(bytes[1]) << 16 : 0u));
      // Restarting the count here also keeps the index into the two-byte buffer at 0 or 1.
      have = 0;
    }
  }
}

}  // namespace

CTemplateProcess::CTemplateProcess() { AddChunk(kSettingsChunkId, kSettingsChunkName, kSettingsChunkValue); }

CTemplateProcess::~CTemplateProcess() {
  delete CustomUI;
  CustomUI = nullptr;
  // The view is only forgotten, not deleted: this pointer does not own it.
  NoUIView = nullptr;
  MidiNode.reset();
}

bool CTemplateProcess::MakeCustomUI() {
  // CreateView and SetUpWithoutViews may both run, in either order; the second keeps the
  // instrument the first one made, with its state.
  if (CustomUI) return true;
  CustomUI = CreateCustomUI(this);
  if (!CustomUI) return false;
  CustomUI->ResetEditorRect(&ViewRect.Left, &ViewRect.Top, &ViewRect.Right, &ViewRect.Bottom);
  return true;
}

int32_t CTemplateProcess::SetUpWithoutViews() {
  // A host without views still plays the instrument and keeps its state: the
  // custom UI (and with it the instrument) is made here, with no view.
  return MakeCustomUI() ? kPINoErr : kPIOutOfMemory;
}

CCustomView* CTemplateProcess::CreateView() {
  if (!MakeCustomUI()) return nullptr;
  // The unique_ptr frees the container on every path that fails before release().
  std::unique_ptr<CNoResourceView> container;
  CTemplateNoUIView* child = nullptr;
  try {
    container = std::make_unique<CNoResourceView>(kEditorWidth, kEditorHeight);
    CCustomView* made = GetGroup() ? GetGroup()->CreateViewFromDescription(kNoUIViewDescription) : nullptr;
    // The library hands back a general view, so the cast checks that it is the expected type. A
    // null result stays null, and a view of another type is deleted below.
    child = dynamic_cast<CTemplateNoUIView*>(made);
    if (!child) {
      delete made;
    } else {
      container->AddChild(child);
    }
  } catch (const std::bad_alloc&) {
    child = nullptr;
  }
  // Without the child there is no view, and the custom UI goes too, even one made by an earlier
  // call. With the pointer null, a later call builds a new one.
  if (!child) {
    delete CustomUI;
    CustomUI = nullptr;
    return nullptr;
  }
  child->SetRect(0, 0, kEditorWidth, kEditorHeight);
  // Until this link is set the child's DrawRect does nothing.
  child->SetCustomUI(CustomUI);
  NoUIView = child;
  // The caller takes over the container; NoUIView remains as a plain pointer for SetViewPort to
  // show and hide the child.
  return container.release();
}

void CTemplateProcess::SetViewPort(ViewPort* port) {
  CEffectProcessMIDI::SetViewPort(port);
  if (port) {
    if (!CustomUI) return;
    // The editor needs the port's native window first; only then is the child shown and the full
    // area asked to redraw.
    CustomUI->OpenEditor(port->GetNativeWindow());
    if (NoUIView) NoUIView->SetVisible(true);
    CustomUI->UpdateEditor(0, 0, kEditorWidth, kEditorHeight);
  } else {
    if (CustomUI) CustomUI->CloseEditor();
    if (NoUIView) NoUIView->SetVisible(false);
  }
}

void CTemplateProcess::GetViewRect(Rect16* rect) {
  if (!rect) return;
  // These defaults stand when no custom UI exists yet, so the host gets the full editor size even
  // before CreateView.
  int32_t left = 0, right = kEditorWidth, top = 0, bottom = kEditorHeight;
  if (CustomUI) CustomUI->GetEditorRect(&left, &right, &top, &bottom);
  rect->Top = static_cast<int16_t>(top);
  rect->Left = static_cast<int16_t>(left);
  rect->Bottom = static_cast<int16_t>(bottom);
  rect->Right = static_cast<int16_t>(right);
}

void CTemplateProcess::Idle() {
  CEffectProcessMIDI::Idle();
  if (CustomUI) CustomUI->IdleEditor();
}

int32_t CTemplateProcess::GetChunkSize(OSType id, uint32_t* size) {
  if (id != kSettingsChunkId) return CEffectProcessMIDI::GetChunkSize(id, size);
  if (!size) return kPIBadArguments;
  // The instrument builds its state afresh on every request; the block taken
  // here is the one GetChunk writes, so the size reported is the size
  // written.
  PendingState.clear();
  void* data = nullptr;
  const int32_t length = CustomUI ? CustomUI->GetSynthChunk(&data) : 0;
  // No instrument, or one that gives no state, leaves the block empty; the chunk is then the
  // header alone, still a valid size for SetChunk.
  if (length > 0 && data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    PendingState.assign(bytes, bytes + length);
  }
  HavePendingState = true;
  *size = kChunkHeaderSize + static_cast<uint32_t>(PendingState.size());
  return kPINoErr;
}

int32_t CTemplateProcess::GetChunk(OSType id, ChunkHeader* chunk, uint32_t capacity) {
  if (id != kSettingsChunkId) return CEffectProcessMIDI::GetChunk(id, chunk, capacity);
  if (!chunk) return kPIBadArguments;
  // A host may ask for the chunk without asking its size first; the state is then captured here.
  if (!HavePendingState) {
    uint32_t size = 0;
    GetChunkSize(id, &size);
  }
  // A captured block serves one GetChunk only, so a repeated call takes the current state instead
  // of an old one.
  HavePendingState = false;
  const uint32_t size = kChunkHeaderSize + static_cast<uint32_t>(PendingState.size());
  // The capacity is tested before anything is written, so a buffer that is too small is left
  // untouched.
  if (size > capacity) {
    PendingState.clear();
    return kPIChunkSizeErr;
  }
  if (!PendingState.empty()) {
    std::memcpy(reinterpret_cast<uint8_t*>(chunk) + kChunkHeaderSize, PendingState.data(), PendingState.size());
  }
  // The size word counts the header as well: 100 bytes of state give 156.
  chunk->Size = size;
  PendingState.clear();
  return kPINoErr;
}

int32_t CTemplateProcess::SetChunk(OSType id, const ChunkHeader* chunk, uint32_t length) {
  if (id != kSettingsChunkId) return CEffectProcessMIDI::SetChunk(id, chunk, length);
  // The length comes first, because a buffer shorter than the header may not hold the size word
  // read next. In a 200-byte buffer, size words from 56 to 200 pass.
  if (!chunk || length < kChunkHeaderSize) return kPIChunkSizeErr;
  // The size word comes from the document: it must lie within the buffer.
  if (chunk->Size < kChunkHeaderSize || chunk->Size > length) return kPIChunkSizeErr;
  if (!CustomUI) return kPINoErr;
  auto* state = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(chunk) + kChunkHeaderSize);
  // A state the instrument refuses leaves it as it was, and the host hears so.
  return CustomUI->SetSynthChunk(state, static_cast<int32_t>(chunk->Size - kChunkHeaderSize)) ? kPINoErr
                                                                                             : kPIChunkDataErr;
}

int32_t CTemplateProcess::UpdateControlView(int32_t) { return CustomUI ? CustomUI->UpdateControlHook() : 0; }

int32_t CTemplateProcess::SetControlHighlight(int32_t controlIndex, int32_t highlighted, int32_t type) {
  // Selection belongs to the library and automation to the custom UI; other highlight types are
  // accepted and ignored.
  if (type == kHighlightSelected) return CEffectProcessMIDI::SetControlHighlight(controlIndex, highlighted, type);
  if (type == kHighlightAutomated && CustomUI) CustomUI->ControlHighlightHook(controlIndex, highlighted);
  return 0;
}

int32_t CTemplateProcess::GetControlAtPoint(int32_t, int32_t, int32_t* controlIndex) {
  // An index of -1 tells the host that no control lies at the point, wherever it is.
  if (controlIndex) *controlIndex = -1;
  return 0;
}

int32_t CTemplateProcess::CreateMidiInputNode() {
  const int32_t result = CEffectProcessMIDI::CreateMidiInputNode();
  if (result != kPINoErr) return result;
  const std::string name = GetEffectType() ? GetEffectType()->GetFirstName() : std::string();
  // The last argument comes back as OnMidiPacket's process pointer. It must be passed as a
  // CTemplateProcess pointer, the type the callback casts it back to, since the derived class has
  // several bases.
  MidiNode = std::make_unique<CEffectMIDIDirectDeliveryNode>(this, name.c_str(), &CTemplateProcess::OnMidiPacket, this);
  MidiNode->Enable(0xFFFF);
  return kPINoErr;
}

bool CTemplateProcess::AcceptsSampleRate(double rate) const { return IsPlayableSampleRate(rate); }

void CTemplateProcess::StreamFormatChanged() {
  // Sample rate and block size go together, so the instrument never sees one changed without the
  // other.
  if (CustomUI) CustomUI->SetStreamFormat(GetSampleRate(), GetMaxBlockFrames());
}

int32_t CTemplateProcess::OnMidiPacket(int32_t status, const MidiPacket* packet, void* process) {
  if (status != 0) return status;
  auto* self = static_cast<CTemplateProcess*>(process);
  if (!packet || !self || !self->CustomUI) return 0;
  // The stated length is capped at the packet's capacity, so parsing cannot run past its data
  // array.
  const uint32_t length = std::min(packet->Length, kMidiPacketCapacity);
  CTemplateCustomUI* customUI = self->CustomUI;
  bool lost = false;
  ParseMidiBytes(packet->Data, length, [customUI, packet, &lost](uint32_t message) {
    // One refused message does not stop the rest of the packet, so a later note-off still gets its
    // chance.
    if (!customUI->SendMidi(message, packet->Timestamp)) lost = true;
  });
  // The host learns that this packet did not arrive whole.
  return lost ? kPIMidiDropped : kPINoErr;
}

uint32_t CTemplateProcess::GetDroppedMidiEvents() const {
  return CustomUI && CustomUI->GetSynth() ? CustomUI->GetSynth()->GetDroppedMidiEvents() : 0;
}

void CTemplateProcess::SetOfflineRender(bool offline) {
  if (CustomUI && CustomUI->GetSynth()) CustomUI->GetSynth()->SetOfflineRender(offline);
}

int32_t CTemplateProcess::GetPendingLoads() const {
  return CustomUI && CustomUI->GetSynth() ? CustomUI->GetSynth()->GetPendingLoads() : 0;
}

// ---- Real-time render ----

CTemplateProcessAS::CTemplateProcessAS() : Scratch(new float[kOutputBufferFrames]) {
  SetAudioSuiteText(1, "Left");
  SetAudioSuiteText(2, "Stereo");
  SetAudioSuiteText(8, "Howdy");
  SetAudioSuiteText(6, "Templating...");
}

CTemplateProcessAS::~CTemplateProcessAS() = default;

int32_t CTemplateProcessAS::RenderAudio(bool bypassed) {
  const int channels = GetChannelCount();
  const AudioBlock* first = GetInputBlock(0);
  // The first input sets the block length; a missing block or a negative count gives 0, and
  // nothing is rendered.
  const int32_t frames = first ? std::max(first->Frames, 0) : 0;
  float* const* outputs = GetOutputs();
  for (int c = 0; c < channels; ++c) {
    AudioBlock* input = GetInputBlock(c);
    const int32_t n = input ? std::max(input->Frames, 0) : frames;
    if (bypassed) {
      const float* in = input ? input->Samples : nullptr;
      for (int32_t i = 0; i < n; ++i) outputs[c][i] = in ? in[i] : 0.0f;
    }
    // The output counts are set on both paths, before the bypass return below.
    GetOutputBlock(c)->Frames = n;
  }
  for (int c = 0; c < channels; ++c) {
    // Zeroing the counts marks the inputs as consumed. It waits for a second loop because the
    // first still reads them.
    if (AudioBlock* input = GetInputBlock(c)) input->Frames = 0;
  }
  if (bypassed || channels == 0) return frames;

  if (!CustomUI || !CustomUI->GetSynth()) {
    // No instrument: the host hears silence, not what its buffers held.
    for (int c = 0; c < channels; ++c) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    return frames;
  }
  // The instrument writes two channels; a mono host gets the left one.
  float* stereo[2] = {outputs[0], channels > 1 ? outputs[1] : Scratch.get()};
  if (channels > 1) {
    CustomUI->Render(nullptr, stereo, frames);
  } else {
    // Scratch holds kOutputBufferFrames samples, so a longer mono block is rendered in pieces.
    // With a capacity of N, 2N + 5 frames become N, N and 5: the left output advances, while each
    // piece overwrites the unused right channel.
    for (int32_t done = 0; done < frames;) {
      const int32_t piece = std::min(frames - done, static_cast<int32_t>(kOutputBufferFrames));
      float* part[2] = {outputs[0] + done, Scratch.get()};
      CustomUI->Render(nullptr, part, piece);
      done += piece;
    }
  }
  // The instrument fills just two channels; the others would otherwise keep what the host's
  // buffers held.
  for (int c = 2; c < channels; ++c) std::fill(outputs[c], outputs[c] + frames, 0.0f);
  return frames;
}

int32_t CTemplateProcessAS::ProcessOffline() { return kOfflineNotSupported; }

CEffectProcess* CreateTemplateProcess() {
  // The catch also covers the Scratch allocation in the constructor, so running out of memory
  // reaches the library as null, not as an exception.
  try {
    return new CTemplateProcessAS;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
