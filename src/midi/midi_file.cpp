#include "midi/midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 BPM

struct TickEvent {
  uint64_t Tick;
  uint32_t Message;
};

struct TempoChange {
  uint64_t Tick;
  uint32_t MicrosecondsPerQuarter;
};

uint32_t ReadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint16_t ReadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A bounded cursor over one track chunk.
class CTrackReader {
 public:
  CTrackReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  bool AtEnd() const { return Pos >= Size; }
  size_t Left() const { return Size - Pos; }
  bool Byte(uint8_t* out) {
    if (Pos >= Size) return false;
    *out = Data[Pos++];
    return true;
  }
  uint8_t Peek() const { return Data[Pos]; }
  // A variable-length quantity of at most four bytes.
  bool Quantity(uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(&b)) return false;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) {
        *out = v;
        return true;
      }
    }
    return false;
  }
  bool Skip(uint32_t count) {
    if (count > Left()) return false;
    Pos += count;
    return true;
  }
  const uint8_t* Here() const { return Data + Pos; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

}  // namespace

bool CMIDIFile::Fail(const std::string& error) {
  Events.clear();
  EndFrame = 0;
  Format = 0;
  TrackCount = 0;
  Error = error;
  return false;
}

bool CMIDIFile::Load(const char* path, uint32_t sampleRate) {
  if (!path) return Fail("no file name");
  FILE* file = std::fopen(path, "rb");
  if (!file) return Fail(std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> image;
  uint8_t buffer[65536];
  bool readError = false;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    if (got == 0) {
      readError = std::ferror(file) != 0;
      break;
    }
    if (image.size() + got > kMaxFileSize) {
      std::fclose(file);
      return Fail("file is larger than 64 MiB");
    }
    image.insert(image.end(), buffer, buffer + got);
  }
  std::fclose(file);
  if (readError) return Fail("cannot read the file");
  return Parse(image.data(), image.size(), sampleRate);
}

bool CMIDIFile::Parse(const uint8_t* data, size_t size, uint32_t sampleRate) {
  Events.clear();
  EndFrame = 0;
  Error.clear();
  if (!data || sampleRate == 0) return Fail("nothing to read");
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return Fail("not a Standard MIDI File");
  const uint32_t headerLength = ReadBig32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return Fail("damaged file header");
  const int format = ReadBig16(data + 8);
  const int tracks = ReadBig16(data + 10);
  const uint16_t division = ReadBig16(data + 12);
  if (format > 1) return Fail("only MIDI file formats 0 and 1 are supported");
  if (tracks < 1 || (format == 0 && tracks != 1)) return Fail("wrong number of tracks");

  // Seconds per tick: quarter-note division (tempo map applies) or SMPTE.
  double secondsPerSmpteTick = 0;
  uint32_t ticksPerQuarter = 0;
  if (division & 0x8000) {
    const int frames = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    double rate = 0;
    if (frames == 24 || frames == 25 || frames == 30) rate = frames;
    if (frames == 29) rate = 30000.0 / 1001.0;
    if (rate == 0 || ticksPerFrame == 0) return Fail("damaged time division");
    secondsPerSmpteTick = 1.0 / (rate * ticksPerFrame);
  } else {
    ticksPerQuarter = division;
    if (ticksPerQuarter == 0) return Fail("damaged time division");
  }

  std::vector<TickEvent> tickEvents;
  std::vector<TempoChange> tempos;
  uint64_t endTick = 0;
  size_t pos = 8 + headerLength;
  int found = 0;
  while (found < tracks) {
    if (size - pos < 8) return Fail("file ends before track " + std::to_string(found + 1));
    const uint8_t* chunk = data + pos;
    const uint32_t length = ReadBig32(chunk + 4);
    pos += 8;
    if (length > size - pos) return Fail("track " + std::to_string(found + 1) + " is truncated");
    if (std::memcmp(chunk, "MTrk", 4) != 0) {
      pos += length;  // chunks of other kinds are skipped
      continue;
    }
    ++found;
    const std::string where = "track " + std::to_string(found) + ": ";
    CTrackReader track(data + pos, length);
    pos += length;
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!track.AtEnd()) {
      uint32_t delta;
      if (!track.Quantity(&delta)) return Fail(where + "damaged event time");
      tick += delta;
      if (track.AtEnd()) return Fail(where + "event missing after its time");
      uint8_t status = track.Peek();
      if (status & 0x80) {
        track.Byte(&status);
      } else if (running) {
        status = running;  // running status: the byte is the first data byte
      } else {
        return Fail(where + "data byte without a status");
      }
      if (status == 0xFF) {
        uint8_t type;
        uint32_t metaLength;
        if (!track.Byte(&type) || !track.Quantity(&metaLength) || metaLength > track.Left()) {
          return Fail(where + "damaged meta event");
        }
        if (type == 0x51) {
          if (metaLength != 3) return Fail(where + "damaged tempo");
          const uint8_t* t = track.Here();
          const uint32_t tempo = static_cast<uint32_t>(t[0]) << 16 | t[1] << 8 | t[2];
          if (tempo == 0) return Fail(where + "tempo of zero");
          tempos.push_back({tick, tempo});
        }
        track.Skip(metaLength);
        if (type == 0x2F) break;  // end of track
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        uint32_t sysexLength;
        if (!track.Quantity(&sysexLength) || !track.Skip(sysexLength)) {
          return Fail(where + "damaged system exclusive event");
        }
        continue;
      }
      if (status < 0x80 || status > 0xEF) return Fail(where + "unexpected status byte");
      running = status;
      const int kind = status & 0xF0;
      const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      uint32_t message = status;
      for (int i = 0; i < count; ++i) {
        uint8_t b;
        if (!track.Byte(&b)) return Fail(where + "message cut short");
        if (b & 0x80) return Fail(where + "status byte inside a message");
        message |= static_cast<uint32_t>(b) << (8 * (i + 1));
      }
      if (tickEvents.size() >= kMaxEvents) return Fail("too many events");
      tickEvents.push_back({tick, message});
    }
    endTick = std::max(endTick, tick);
  }

  // Tracks are merged by time; events at the same tick keep track and file order.
  std::stable_sort(tickEvents.begin(), tickEvents.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.Tick < b.Tick; });
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });

  // Seconds from tick 0, walking the tempo map forward.
  size_t nextTempo = 0;
  uint32_t tempo = kDefaultTempo;
  uint64_t segmentTick = 0;
  double segmentSeconds = 0;
  auto secondsAt = [&](uint64_t t) {
    if (ticksPerQuarter == 0) return static_cast<double>(t) * secondsPerSmpteTick;
    while (nextTempo < tempos.size() && tempos[nextTempo].Tick <= t) {
      segmentSeconds += static_cast<double>(tempos[nextTempo].Tick - segmentTick) * tempo * 1e-6 /
                        ticksPerQuarter;
      segmentTick = tempos[nextTempo].Tick;
      tempo = tempos[nextTempo].MicrosecondsPerQuarter;
      ++nextTempo;
    }
    return segmentSeconds + static_cast<double>(t - segmentTick) * tempo * 1e-6 / ticksPerQuarter;
  };
  auto frameAt = [&](double seconds) {
    return static_cast<uint64_t>(std::floor(seconds * sampleRate + 0.5));
  };

  const double endSeconds = secondsAt(endTick);
  nextTempo = 0;
  tempo = kDefaultTempo;
  segmentTick = 0;
  segmentSeconds = 0;
  if (!(endSeconds <= kMaxSeconds)) return Fail("song is longer than 3 hours");

  Events.reserve(tickEvents.size());
  for (const TickEvent& e : tickEvents) Events.push_back({frameAt(secondsAt(e.Tick)), e.Message});
  EndFrame = frameAt(endSeconds);
  Format = format;
  TrackCount = tracks;
  return true;
}
