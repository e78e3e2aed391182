#include "alsa_midi_input.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <vector>

#include "live_host.h"

namespace {
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

std::string CAlsaMidiInput::Open(const std::string& from) {
  snd_lib_error_set_handler(QuietAlsa);
  int result = snd_seq_open(&Seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
  if (result < 0) {
    Seq = nullptr;
    return std::string("no ALSA sequencer: ") + snd_strerror(result);
  }
  snd_seq_set_client_name(Seq, "KIVO");
  Port = snd_seq_create_simple_port(Seq, "midi in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                                        SND_SEQ_PORT_TYPE_APPLICATION);
  if (Port < 0) return std::string("cannot make the ALSA sequencer port: ") + snd_strerror(Port);
  Address = std::to_string(snd_seq_client_id(Seq)) + ":" + std::to_string(Port);
  if (!from.empty()) {
    snd_seq_addr_t source{};
    result = snd_seq_parse_address(Seq, &source, from.c_str());
    if (result >= 0) result = snd_seq_connect_from(Seq, Port, source.client, source.port);
    if (result < 0) return "cannot connect the MIDI input from '" + from + "': " + snd_strerror(result);
  }
  return "";
}

void CAlsaMidiInput::Start(CLiveHost* host) {
  if (Seq == nullptr || Port < 0) return;
  Running = true;
  Thread = std::thread([this, host] { Run(host); });
}

void CAlsaMidiInput::Stop() {
  Running = false;
  if (Thread.joinable()) Thread.join();
  if (Seq != nullptr) snd_seq_close(Seq);
  Seq = nullptr;
}

void CAlsaMidiInput::Run(CLiveHost* host) {
  snd_midi_event_t* decoder = nullptr;
  if (snd_midi_event_new(256, &decoder) < 0) return;
  snd_midi_event_no_status(decoder, 1);  // every message with its status byte
  const int count = snd_seq_poll_descriptors_count(Seq, POLLIN);
  std::vector<pollfd> fds(static_cast<size_t>(count));
  snd_seq_poll_descriptors(Seq, fds.data(), static_cast<unsigned>(count), POLLIN);
  unsigned char bytes[256];
  while (Running.load(std::memory_order_relaxed)) {
    // Wakes at least every 100 ms to see whether it should stop.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    snd_seq_event_t* event = nullptr;
    while (snd_seq_event_input(Seq, &event) >= 0 && event != nullptr) {
      const long length = snd_midi_event_decode(decoder, bytes, sizeof(bytes), event);
      // Channel and real-time messages; sysex and the sequencer's own events are not played.
      if (length > 0 && length <= 3) host->PostMidi(bytes, static_cast<uint32_t>(length));
      event = nullptr;
    }
  }
  snd_midi_event_free(decoder);
}
