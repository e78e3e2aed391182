// kivo-play's audio backends: JACK (stereo out and a MIDI in port), ALSA
// (a PCM device) and none (a clock thread that pulls blocks in real time,
// for tests and machines without sound). Each calls CLiveHost::RenderBlock
// from its own real-time thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CLiveHost;

class CAudioBackend {
 public:
  virtual ~CAudioBackend() = default;
  // Opens the device at `rate` with blocks of `block` frames where the
  // backend chooses them (JACK's server sets both). An empty text on
  // success, else the error.
  virtual std::string Open(uint32_t rate, int32_t block) = 0;
  virtual uint32_t GetRate() const = 0;
  virtual int32_t GetBlock() const = 0;
  // Audio flows into the host's blocks until Stop.
  virtual std::string Start(CLiveHost* host) = 0;
  virtual void Stop() = 0;
  // A failure on the audio thread after Start (the device went away).
  virtual std::string GetRunError() const { return ""; }
  virtual bool HasMidiInput() const { return false; }
};

std::unique_ptr<CAudioBackend> MakeNullAudio();
std::unique_ptr<CAudioBackend> MakeAlsaAudio(const std::string& device);
// `connect`: the outputs go to the server's physical playback ports.
std::unique_ptr<CAudioBackend> MakeJackAudio(const std::string& clientName, bool connect);
