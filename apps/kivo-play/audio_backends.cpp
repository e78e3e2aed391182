#include "audio_backends.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "live_host.h"

namespace {

// The libraries' own messages stay quiet: kivo-play says what failed in one line.
void QuietJack(const char*) {}
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Asks for real-time scheduling for the calling thread; without the right
// it runs at normal priority.
void TryRealTimePriority() {
  sched_param param{};
  param.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) / 2);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// A backend whose blocks are rendered on a thread of its own.
class CThreadedAudio : public CAudioBackend {
 public:
  ~CThreadedAudio() override { Stop(); }
  uint32_t GetRate() const override { return Rate; }
  int32_t GetBlock() const override { return Block; }
  std::string Start(CLiveHost* host) override {
    Running = true;
    Thread = std::thread([this, host] {
      TryRealTimePriority();
      Run(host);
    });
    return "";
  }
  void Stop() override {
    Running = false;
    if (Thread.joinable()) Thread.join();
  }

 protected:
  // Renders blocks until Running falls.
  virtual void Run(CLiveHost* host) = 0;

  uint32_t Rate = 44100;
  int32_t Block = 256;
  std::atomic<bool> Running{false};

 private:
  std::thread Thread;
};

// ---- none: a clock ----

class CNullAudio : public CThreadedAudio {
 public:
  ~CNullAudio() override { Stop(); }
  std::string Open(uint32_t rate, int32_t block) override {
    Rate = rate;
    Block = block;
    return "";
  }

 private:
  void Run(CLiveHost* host) override {
    std::vector<float> left(static_cast<size_t>(Block)), right(static_cast<size_t>(Block));
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(Block) / Rate));
    auto next = Clock::now();
    while (Running.load(std::memory_order_relaxed)) {
      host->RenderBlock(left.data(), right.data(), Block);
      next += period;
      // A clock that fell far behind (the machine stalled) starts again from now.
      if (Clock::now() - next > std::chrono::seconds(1)) next = Clock::now();
      std::this_thread::sleep_until(next);
    }
  }
};

// ---- ALSA: a PCM device ----

class CAlsaAudio : public CThreadedAudio {
 public:
  explicit CAlsaAudio(std::string device) : Device(std::move(device)) {}
  ~CAlsaAudio() override {
    Stop();
    if (Pcm != nullptr) snd_pcm_close(Pcm);
  }
  std::string Open(uint32_t rate, int32_t block) override {
    Rate = rate;
    Block = block;
    snd_lib_error_set_handler(QuietAlsa);
    int result = snd_pcm_open(&Pcm, Device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (result < 0) {
      Pcm = nullptr;
      return "cannot open the ALSA device '" + Device + "': " + snd_strerror(result);
    }
    // Four blocks of buffer; float samples where the device takes them, else 16 bits.
    const unsigned latency = static_cast<unsigned>(4.0 * 1e6 * block / rate);
    result = snd_pcm_set_params(Pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate, 1, latency);
    if (result < 0) {
      Float = false;
      result = snd_pcm_set_params(Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate, 1, latency);
    }
    if (result < 0) return "the ALSA device '" + Device + "' cannot play 2 channels at this rate: " + snd_strerror(result);
    return "";
  }
  std::string GetRunError() const override {
    std::lock_guard<std::mutex> lock(ErrorLock);
    return RunError;
  }

 private:
  void Run(CLiveHost* host) override {
    const size_t n = static_cast<size_t>(Block);
    std::vector<float> left(n), right(n), interleaved(2 * n);
    std::vector<int16_t> shorts(2 * n);
    // A device that never blocks (ALSA's "null" plug-in) would let the loop run far
    // ahead of real time: never more than the device buffer (four blocks) ahead of
    // the clock. A sound card's own blocking keeps the loop behind that mark.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    uint64_t frames = 0;
    while (Running.load(std::memory_order_relaxed)) {
      const double ahead = static_cast<double>(frames) - 4.0 * Block;
      if (ahead > 0.0)
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(ahead / Rate)));
      frames += n;
      host->RenderBlock(left.data(), right.data(), Block);
      for (size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
      }
      if (!Float)
        for (size_t i = 0; i < 2 * n; ++i)
          shorts[i] = static_cast<int16_t>(std::lrint(std::clamp(interleaved[i], -1.0f, 1.0f) * 32767.0f));
      const void* data = Float ? static_cast<const void*>(interleaved.data()) : shorts.data();
      snd_pcm_uframes_t done = 0;
      while (done < n && Running.load(std::memory_order_relaxed)) {
        const char* bytes = static_cast<const char*>(data) + done * (Float ? 8 : 4);
        snd_pcm_sframes_t written = snd_pcm_writei(Pcm, bytes, n - done);
        if (written < 0) written = snd_pcm_recover(Pcm, static_cast<int>(written), 1);
        if (written < 0) {
          std::lock_guard<std::mutex> lock(ErrorLock);
          RunError = std::string("the ALSA device stopped: ") + snd_strerror(static_cast<int>(written));
          Running = false;
          return;
        }
        done += static_cast<snd_pcm_uframes_t>(written);
      }
    }
    snd_pcm_drop(Pcm);
  }

  std::string Device;
  snd_pcm_t* Pcm = nullptr;
  bool Float = true;
  mutable std::mutex ErrorLock;
  std::string RunError;
};

// ---- JACK: stereo out, MIDI in ----

class CJackAudio : public CAudioBackend {
 public:
  CJackAudio(std::string name, bool connect) : Name(std::move(name)), Connect(connect) {}
  ~CJackAudio() override {
    Stop();
    if (Client != nullptr) jack_client_close(Client);
  }
  std::string Open(uint32_t, int32_t) override {
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    jack_status_t status{};
    Client = jack_client_open(Name.c_str(), JackNoStartServer, &status);
    if (Client == nullptr) return "cannot reach a JACK server (is jackd running?)";
    Left = jack_port_register(Client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    Right = jack_port_register(Client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    MidiIn = jack_port_register(Client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (Left == nullptr || Right == nullptr || MidiIn == nullptr) return "cannot make the JACK ports";
    Rate = jack_get_sample_rate(Client);
    Block = static_cast<int32_t>(std::clamp<jack_nframes_t>(jack_get_buffer_size(Client), 16, 8192));
    jack_set_process_callback(Client, &CJackAudio::Process, this);
    jack_on_shutdown(Client, &CJackAudio::Shutdown, this);
    return "";
  }
  uint32_t GetRate() const override { return Rate; }
  int32_t GetBlock() const override { return Block; }
  bool HasMidiInput() const override { return true; }
  std::string Start(CLiveHost* host) override {
    Host.store(host);
    if (jack_activate(Client) != 0) return "cannot start the JACK client";
    Active = true;
    if (Connect) {
      if (const char** ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        if (ports[0] != nullptr) jack_connect(Client, jack_port_name(Left), ports[0]);
        if (ports[0] != nullptr) jack_connect(Client, jack_port_name(Right), ports[1] != nullptr ? ports[1] : ports[0]);
        jack_free(ports);
      }
    }
    return "";
  }
  void Stop() override {
    if (Active && Client != nullptr && !Gone.load()) jack_deactivate(Client);
    Active = false;
    Host.store(nullptr);
  }
  std::string GetRunError() const override { return Gone.load() ? "the JACK server went away" : ""; }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<CJackAudio*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(self->Left, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self->Right, frames));
    CLiveHost* host = self->Host.load(std::memory_order_acquire);
    if (host == nullptr) {
      std::fill(left, left + frames, 0.0f);
      std::fill(right, right + frames, 0.0f);
      return 0;
    }
    void* midi = jack_port_get_buffer(self->MidiIn, frames);
    const uint32_t count = jack_midi_get_event_count(midi);
    uint32_t next = 0;
    jack_midi_event_t event;
    // In pieces of the block the instance was made for, should the server's
    // buffer have grown since; each event goes with its piece.
    for (jack_nframes_t start = 0; start < frames;) {
      const jack_nframes_t piece = std::min<jack_nframes_t>(frames - start, static_cast<jack_nframes_t>(self->Block));
      while (next < count && jack_midi_event_get(&event, midi, next) == 0 && event.time < start + piece) {
        host->SendMidiAt(event.buffer, static_cast<uint32_t>(event.size), event.time > start ? event.time - start : 0);
        ++next;
      }
      host->RenderBlock(left + start, right + start, static_cast<int32_t>(piece));
      start += piece;
    }
    return 0;
  }
  static void Shutdown(void* arg) { static_cast<CJackAudio*>(arg)->Gone.store(true); }

  std::string Name;
  bool Connect;
  jack_client_t* Client = nullptr;
  jack_port_t *Left = nullptr, *Right = nullptr, *MidiIn = nullptr;
  uint32_t Rate = 44100;
  int32_t Block = 256;
  bool Active = false;
  std::atomic<CLiveHost*> Host{nullptr};
  std::atomic<bool> Gone{false};
};

}  // namespace

std::unique_ptr<CAudioBackend> MakeNullAudio() { return std::make_unique<CNullAudio>(); }
std::unique_ptr<CAudioBackend> MakeAlsaAudio(const std::string& device) { return std::make_unique<CAlsaAudio>(device); }
std::unique_ptr<CAudioBackend> MakeJackAudio(const std::string& clientName, bool connect) {
  return std::make_unique<CJackAudio>(clientName, connect);
}
