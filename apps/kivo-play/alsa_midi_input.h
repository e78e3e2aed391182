// Live MIDI input through the ALSA sequencer: a port "KIVO:midi in" that
// any sequencer client (a keyboard, aconnect, a sequencer program) can feed;
// a thread of its own turns the events into MIDI bytes for the live host.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class CLiveHost;
typedef struct _snd_seq snd_seq_t;

class CAlsaMidiInput {
 public:
  CAlsaMidiInput() = default;
  ~CAlsaMidiInput() { Stop(); }
  CAlsaMidiInput(const CAlsaMidiInput&) = delete;
  CAlsaMidiInput& operator=(const CAlsaMidiInput&) = delete;

  // Opens the port and connects `from` ("client:port" or a client name;
  // empty: nothing). An empty text on success, else the error.
  std::string Open(const std::string& from);
  // Events go to `host` until Stop.
  void Start(CLiveHost* host);
  void Stop();
  // "client:port" of our port.
  std::string GetAddress() const { return Address; }

 private:
  void Run(CLiveHost* host);

  snd_seq_t* Seq = nullptr;
  int Port = -1;
  std::string Address;
  std::atomic<bool> Running{false};
  std::thread Thread;
};
