// Builds Standard MIDI File images for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Writes a variable-length quantity: seven bits per byte, highest group first, with bit 7 set on
// all but the last byte. Groups are split off lowest first and then written in reverse; 200 gives
// 0x81 0x48. The do loop makes zero one byte, and five groups are enough for any 32-bit value.
inline void AppendQuantity(Bytes& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// Writes the low `bytes` bytes of v, highest first, and drops anything above them: 500000 in three
// bytes is 07 A1 20.
inline void AppendBig(Bytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes SmfHeader(int format, int tracks, int division) {
  Bytes out = {'M', 'T', 'h', 'd'};
  AppendBig(out, 6, 4);
  AppendBig(out, static_cast<uint32_t>(format), 2);
  AppendBig(out, static_cast<uint32_t>(tracks), 2);
  AppendBig(out, static_cast<uint32_t>(division), 2);
  return out;
}

// Collects the events of one track: a delta time followed by raw bytes.
class CTrackBuilder {
 public:
  // The bytes are stored unchecked, so a test can leave out the status byte for running status or
  // write a broken event.
  CTrackBuilder& Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    AppendQuantity(Body, delta);
    for (uint8_t b : bytes) Body.push_back(b);
    return *this;
  }
  CTrackBuilder& Tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
    AppendQuantity(Body, delta);
    for (uint8_t b : {0xFF, 0x51, 0x03}) Body.push_back(b);
    AppendBig(Body, microsecondsPerQuarter, 3);
    return *this;
  }
  CTrackBuilder& End(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }
  CTrackBuilder& Raw(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Body.push_back(b);
    return *this;
  }
  // The chunk with its header; `lengthAdjust` damages the stored length.
  Bytes Chunk(int lengthAdjust = 0) const {
    Bytes out = {'M', 'T', 'r', 'k'};
    AppendBig(out, static_cast<uint32_t>(static_cast<int>(Body.size()) + lengthAdjust), 4);
    for (uint8_t b : Body) out.push_back(b);
    return out;
  }
  Bytes Body;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    for (uint8_t b : p) out.push_back(b);
  }
  return out;
}

inline bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered data may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}
