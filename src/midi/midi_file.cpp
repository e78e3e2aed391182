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

// The header chunk: format, track count and the time base.
struct SongHeader {
  int Format = 0;
  int Tracks = 0;
  size_t Length = 0;  // bytes of the header chunk, its 8-byte head included
  // Quarter-note division (the tempo map applies) or a fixed SMPTE tick.
  uint32_t TicksPerQuarter = 0;
  double SecondsPerSmpteTick = 0;
};

// What the tracks hold, merged: channel messages and tempo changes on their
// ticks, and the latest end of a track.
struct SongContent {
  std::vector<TickEvent> Events;
  std::vector<TempoChange> Tempos;
  uint64_t EndTick = 0;
};

// Reads the header chunk; returns an error text, empty when it is sound.
std::string ReadHeader(const uint8_t* data, size_t size, SongHeader* header) {
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return "not a Standard MIDI File";
  const uint32_t headerLength = ReadBig32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return "damaged file header";
  header->Length = 8 + static_cast<size_t>(headerLength);
  header->Format = ReadBig16(data + 8);
  header->Tracks = ReadBig16(data + 10);
  const uint16_t division = ReadBig16(data + 12);
  if (header->Format > 1) return "only MIDI file formats 0 and 1 are supported";
  if (header->Tracks < 1 || (header->Format == 0 && header->Tracks != 1)) return "wrong number of tracks";

  if (division & 0x8000) {
    const int frames = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    double rate = 0;
    if (frames == 24 || frames == 25 || frames == 30) rate = frames;
    if (frames == 29) rate = 30000.0 / 1001.0;
    if (rate == 0 || ticksPerFrame == 0) return "damaged time division";
    header->SecondsPerSmpteTick = 1.0 / (rate * ticksPerFrame);
  } else {
    header->TicksPerQuarter = division;
    if (header->TicksPerQuarter == 0) return "damaged time division";
  }
  return {};
}

// A meta event after its status byte: a tempo change goes into the map.
// Sets *endOfTrack on the end-of-track event.
std::string ReadMetaEvent(CTrackReader& track, uint64_t tick, SongContent* song, bool* endOfTrack) {
  uint8_t type;
  uint32_t metaLength;
  if (!track.Byte(&type) || !track.Quantity(&metaLength) || metaLength > track.Left()) return "damaged meta event";
  if (type == 0x51) {
    if (metaLength != 3) return "damaged tempo";
    const uint8_t* t = track.Here();
    const uint32_t tempo = static_cast<uint32_t>(t[0]) << 16 | t[1] << 8 | t[2];
    if (tempo == 0) return "tempo of zero";
    song->Tempos.push_back({tick, tempo});
  }
  track.Skip(metaLength);
  *endOfTrack = type == 0x2F;
  return {};
}

// The data bytes of a channel message after its status; packs the message.
std::string ReadChannelMessage(CTrackReader& track, uint8_t status, uint32_t* message) {
  const int kind = status & 0xF0;
  const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  *message = status;
  for (int i = 0; i < count; ++i) {
    uint8_t b;
    if (!track.Byte(&b)) return "message cut short";
    if (b & 0x80) return "status byte inside a message";
    *message |= static_cast<uint32_t>(b) << (8 * (i + 1));
  }
  return {};
}

// Every event of one track chunk (numbered `number` in the error texts) up to
// its end-of-track event or its last byte.
std::string ReadTrack(CTrackReader& track, int number, SongContent* song) {
  const std::string where = "track " + std::to_string(number) + ": ";
  uint64_t tick = 0;
  uint8_t running = 0;
  while (!track.AtEnd()) {
    uint32_t delta;
    if (!track.Quantity(&delta)) return where + "damaged event time";
    tick += delta;
    if (track.AtEnd()) return where + "event missing after its time";
    uint8_t status = track.Peek();
    if (status & 0x80) {
      track.Byte(&status);
    } else if (running) {
      status = running;  // running status: the byte is the first data byte
    } else {
      return where + "data byte without a status";
    }
    if (status == 0xFF) {
      bool endOfTrack = false;
      const std::string error = ReadMetaEvent(track, tick, song, &endOfTrack);
      if (!error.empty()) return where + error;
      if (endOfTrack) break;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t sysexLength;
      if (!track.Quantity(&sysexLength) || !track.Skip(sysexLength)) return where + "damaged system exclusive event";
      continue;
    }
    if (status < 0x80 || status > 0xEF) return where + "unexpected status byte";
    running = status;
    uint32_t message;
    const std::string error = ReadChannelMessage(track, status, &message);
    if (!error.empty()) return where + error;
    if (song->Events.size() >= CMIDIFile::kMaxEvents) return "too many events";
    song->Events.push_back({tick, message});
  }
  song->EndTick = std::max(song->EndTick, tick);
  return {};
}

// Reads `tracks` track chunks from `pos` on, skipping chunks of other kinds.
std::string ReadTracks(const uint8_t* data, size_t size, size_t pos, int tracks, SongContent* song) {
  int found = 0;
  while (found < tracks) {
    if (size - pos < 8) return "file ends before track " + std::to_string(found + 1);
    const uint8_t* chunk = data + pos;
    const uint32_t length = ReadBig32(chunk + 4);
    pos += 8;
    if (length > size - pos) return "track " + std::to_string(found + 1) + " is truncated";
    if (std::memcmp(chunk, "MTrk", 4) != 0) {
      pos += length;  // chunks of other kinds are skipped
      continue;
    }
    ++found;
    CTrackReader track(data + pos, length);
    pos += length;
    const std::string error = ReadTrack(track, found, song);
    if (!error.empty()) return error;
  }
  return {};
}

// Seconds from tick 0 through the tempo map, for ticks asked in rising order
// (the walk only goes forward).
class CTempoWalk {
 public:
  CTempoWalk(const SongHeader& header, const std::vector<TempoChange>& tempos) : Header(header), Tempos(tempos) {}
  double SecondsAt(uint64_t t) {
    if (Header.TicksPerQuarter == 0) return static_cast<double>(t) * Header.SecondsPerSmpteTick;
    while (Next < Tempos.size() && Tempos[Next].Tick <= t) {
      SegmentSeconds += static_cast<double>(Tempos[Next].Tick - SegmentTick) * Tempo * 1e-6 / Header.TicksPerQuarter;
      SegmentTick = Tempos[Next].Tick;
      Tempo = Tempos[Next].MicrosecondsPerQuarter;
      ++Next;
    }
    return SegmentSeconds + static_cast<double>(t - SegmentTick) * Tempo * 1e-6 / Header.TicksPerQuarter;
  }

 private:
  const SongHeader& Header;
  const std::vector<TempoChange>& Tempos;
  size_t Next = 0;
  uint32_t Tempo = kDefaultTempo;
  uint64_t SegmentTick = 0;
  double SegmentSeconds = 0;
};

uint64_t FrameAt(double seconds, uint32_t sampleRate) {
  return static_cast<uint64_t>(std::floor(seconds * sampleRate + 0.5));
}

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
  SongHeader header;
  std::string error = ReadHeader(data, size, &header);
  if (!error.empty()) return Fail(error);
  SongContent song;
  error = ReadTracks(data, size, header.Length, header.Tracks, &song);
  if (!error.empty()) return Fail(error);

  // Tracks are merged by time; events at the same tick keep track and file order.
  std::stable_sort(song.Events.begin(), song.Events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.Tick < b.Tick; });
  std::stable_sort(song.Tempos.begin(), song.Tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });

  const double endSeconds = CTempoWalk(header, song.Tempos).SecondsAt(song.EndTick);
  if (!(endSeconds <= kMaxSeconds)) return Fail("song is longer than 3 hours");
  CTempoWalk walk(header, song.Tempos);
  Events.reserve(song.Events.size());
  for (const TickEvent& e : song.Events) Events.push_back({FrameAt(walk.SecondsAt(e.Tick), sampleRate), e.Message});
  EndFrame = FrameAt(endSeconds, sampleRate);
  Format = header.Format;
  TrackCount = header.Tracks;
  return true;
}
