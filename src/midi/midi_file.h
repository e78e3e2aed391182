// Reader of Standard MIDI Files (format 0 and 1): every channel message of
// every track, merged in time order and placed on the frame of a given sample
// rate through the file's tempo map. Every length, count and status byte is
// checked; a damaged file gives a failure and an error text, never a partial
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent {
  uint64_t Frame = 0;    // frame at the sample rate the file was read for
  uint32_t Message = 0;  // status | data1 << 8 | data2 << 16
};

class CMIDIFile {
 public:
  // Limits that keep a damaged or hostile file from exhausting the machine.
  static constexpr size_t kMaxFileSize = 64u << 20;
  static constexpr size_t kMaxEvents = 8u << 20;
  static constexpr double kMaxSeconds = 3.0 * 3600.0;

  // Reads the file at `path`. On failure the events are empty and GetError
  // says why.
  bool Load(const char* path, uint32_t sampleRate);
  // Reads a file image.
  bool Parse(const uint8_t* data, size_t size, uint32_t sampleRate);

  const std::vector<MidiFileEvent>& GetEvents() const { return Events; }
  // The frame at which the song ends: its last event or the latest end of a
  // track, whichever comes later.
  uint64_t GetEndFrame() const { return EndFrame; }
  int GetFormat() const { return Format; }
  int GetTrackCount() const { return TrackCount; }
  const std::string& GetError() const { return Error; }

 private:
  bool Fail(const std::string& error);

  std::vector<MidiFileEvent> Events;
  uint64_t EndFrame = 0;
  int Format = 0;
  int TrackCount = 0;
  std::string Error;
};
