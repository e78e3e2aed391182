/*
 * Builds Standard MIDI File images in memory with CTrackBuilder, SmfHeader and Concat, and hands
 * them to CMIDIFile::Parse, which turns tick times into sample frames at kRate. Well-formed images
 * are checked for packed messages, event frames and the end frame, worked out from the tick, the
 * header's division and the tempo in force. A table of damaged images must each give a failed
 * parse, an error text and an empty event list. No files are needed on disk, and the last test
 * expects Load to fail on a path that does not exist.
 */
#include "midi/midi_file.h"

#include <gtest/gtest.h>

#include "midi/smf_builder.h"

namespace {

constexpr uint32_t kRate = 44100;

// Status goes in the low byte, then the first and second data bytes, so Pack(0x90, 60, 100) is
// 0x643C90. Messages with one data byte leave the third byte zero.
uint32_t Pack(uint8_t s, uint8_t a, uint8_t b = 0) { return s | a << 8 | b << 16; }

TEST(MidiFile, FormatZeroWithRunningStatus) {
  CTrackBuilder track;
  track.Event(0, {0x90, 60, 100})
      .Event(96, {64, 90})   // running status: another note-on
      .Event(0, {60, 0})     // note-on with velocity 0
      .Event(48, {0xC1, 5})  // program change: one data byte
      .Event(0, {7})         // running status with one data byte
      .End(48);
  const Bytes file = Concat({SmfHeader(0, 1, 96), track.Chunk()});
  CMIDIFile reader;
  ASSERT_TRUE(reader.Parse(file.data(), file.size(), kRate)) << reader.GetError();
  const auto& e = reader.GetEvents();
  // The end-of-track meta event is not listed; it only sets the end frame. The note-on with
  // velocity 0 stays a 0x90 message and is not rewritten as a note-off.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].Frame, 0u);
  EXPECT_EQ(e[0].Message, Pack(0x90, 60, 100));
  EXPECT_EQ(e[1].Frame, 22050u);  // one quarter at 120 BPM
  EXPECT_EQ(e[1].Message, Pack(0x90, 64, 90));
  EXPECT_EQ(e[2].Message, Pack(0x90, 60, 0));
  // Tick 96 + 48 = 144 is 1.5 quarters, 0.75 s at the default tempo, and 0.75 x 44100 = 33075.
  EXPECT_EQ(e[3].Frame, 33075u);
  EXPECT_EQ(e[3].Message, Pack(0xC1, 5));
  EXPECT_EQ(e[4].Message, Pack(0xC1, 7));
  EXPECT_EQ(reader.GetEndFrame(), 44100u);  // the end of track two quarters in
}

TEST(MidiFile, FormatOneMergesTracksThroughTheTempoMap) {
  CTrackBuilder conductor;
  // Only this track carries tempo changes, yet they govern the notes of the other two, so times
  // have to come from one tempo map over absolute ticks and not from each track alone.
  conductor.Tempo(0, 500000).Tempo(192, 250000).End(384);  // ends at tick 576
  CTrackBuilder a;
  a.Event(192, {0x90, 60, 100}).Event(96, {0x80, 60, 0}).End(0);
  CTrackBuilder b;
  b.Event(0, {0x91, 48, 80}).Event(192, {0x81, 48, 0}).End(0);
  const Bytes file = Concat({SmfHeader(1, 3, 96), conductor.Chunk(), a.Chunk(), b.Chunk()});
  CMIDIFile reader;
  ASSERT_TRUE(reader.Parse(file.data(), file.size(), kRate)) << reader.GetError();
  const auto& e = reader.GetEvents();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Message, Pack(0x91, 48, 80));
  EXPECT_EQ(e[0].Frame, 0u);
  // Tick 192 is 1 s in; track order decides at equal times.
  EXPECT_EQ(e[1].Message, Pack(0x90, 60, 100));
  EXPECT_EQ(e[1].Frame, 44100u);
  EXPECT_EQ(e[2].Message, Pack(0x81, 48, 0));
  EXPECT_EQ(e[2].Frame, 44100u);
  // Then twice as fast: 96 ticks = 0.25 s.
  EXPECT_EQ(e[3].Frame, 55125u);
  // 384 ticks after the change: 1 s more.
  EXPECT_EQ(reader.GetEndFrame(), 88200u);
  EXPECT_EQ(reader.GetFormat(), 1);
  EXPECT_EQ(reader.GetTrackCount(), 3);
}

TEST(MidiFile, SmpteTimeAndForeignChunks) {
  CTrackBuilder track;
  // The sysex holds its own length (2) and must be stepped over without becoming an event, which
  // is why two events are expected below.
  track.Event(0, {0x90, 60, 100}).Event(250, {0x80, 60, 0}).Event(0, {0xF0, 2, 1, 0xF7}).End(0);
  // A chunk with an unknown type, a big-endian length of 2 and two bytes of content. The reader
  // has to skip it by that length to find the track.
  const Bytes foreign = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 9, 9};
  // 25 frames per second, 40 ticks per frame: one millisecond per tick.
  const int division = (static_cast<uint8_t>(-25) << 8) | 40;
  // -25 as a byte is 0xE7, so the division is 0xE728; its set top bit marks SMPTE time instead of
  // ticks per quarter. Tick 250 is then 250 ms, or 11025 frames.
  const Bytes file = Concat({SmfHeader(0, 1, division), foreign, track.Chunk()});
  CMIDIFile reader;
  ASSERT_TRUE(reader.Parse(file.data(), file.size(), kRate)) << reader.GetError();
  ASSERT_EQ(reader.GetEvents().size(), 2u);
  EXPECT_EQ(reader.GetEvents()[1].Frame, 11025u);
  EXPECT_EQ(reader.GetEndFrame(), 11025u);
}

TEST(MidiFile, TrackWithoutEndMarkerEndsAtItsLastEvent) {
  CTrackBuilder track;
  track.Event(0, {0x90, 60, 100}).Event(96, {0x80, 60, 0});
  const Bytes file = Concat({SmfHeader(0, 1, 96), track.Chunk()});
  CMIDIFile reader;
  ASSERT_TRUE(reader.Parse(file.data(), file.size(), kRate)) << reader.GetError();
  EXPECT_EQ(reader.GetEndFrame(), 22050u);
}

TEST(MidiFile, RejectsDamagedFiles) {
  // Makes an intact track, so that the cases using it fail for the named defect and not for their
  // track data.
  auto good = [] {
    CTrackBuilder t;
    t.Event(0, {0x90, 60, 100}).End(96);
    return t;
  };
  struct Case {
    const char* Name;
    Bytes File;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}});
  {
    Bytes h = SmfHeader(0, 1, 96);
    // Byte 7 is the low byte of the big-endian header length, which is normally 6.
    h[7] = 200;  // header longer than the file
    cases.push_back({"header length", Concat({h, good().Chunk()})});
  }
  cases.push_back({"format 2", Concat({SmfHeader(2, 1, 96), good().Chunk()})});
  cases.push_back({"format 0 with 2 tracks",
                   Concat({SmfHeader(0, 2, 96), good().Chunk(), good().Chunk()})});
  cases.push_back({"no tracks", SmfHeader(1, 0, 96)});
  cases.push_back({"division 0", Concat({SmfHeader(0, 1, 0), good().Chunk()})});
  cases.push_back({"SMPTE 23 fps", Concat({SmfHeader(0, 1, (static_cast<uint8_t>(-23) << 8) | 4),
                                           good().Chunk()})});
  cases.push_back({"track length beyond the file", Concat({SmfHeader(0, 1, 96), good().Chunk(5)})});
  cases.push_back({"missing track", Concat({SmfHeader(1, 2, 96), good().Chunk()})});
  {
    CTrackBuilder t;
    // The format allows four bytes for a delta time; here the first four all carry the
    // continuation bit.
    t.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    cases.push_back({"five-byte time", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    // Data bytes follow the delta with no earlier status byte in the track to reuse.
    t.Event(0, {60, 100});
    cases.push_back({"running status at the start", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Event(0, {0x90, 60, 0x85});
    cases.push_back({"status byte as data", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Event(0, {0x90, 60});
    cases.push_back({"message cut by the track end", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    // The meta event announces 32 bytes of text, but one follows.
    t.Event(0, {0xFF, 0x01, 0x20, 'a'});
    cases.push_back({"meta length overrun", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Event(0, {0xF0, 0x10, 1, 2});
    cases.push_back({"sysex length overrun", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Event(0, {0xF2, 1, 2});
    cases.push_back({"system common in a file", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    // A tempo event carries three bytes; this one declares two.
    t.Event(0, {0xFF, 0x51, 0x02, 1, 2});
    cases.push_back({"short tempo", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Tempo(0, 0);
    cases.push_back({"tempo zero", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    CTrackBuilder t;
    t.Event(0, {0x90, 60, 100}).Raw({0x10});
    cases.push_back({"time without an event", Concat({SmfHeader(0, 1, 96), t.Chunk()})});
  }
  {
    // 10000 events of the longest delta at the slowest tempo: far beyond 3 hours.
    CTrackBuilder t;
    t.Tempo(0, 0xFFFFFF);
    // 0x0FFFFFFF is the largest delta that fits in four bytes. With a division of 1 each tick is a
    // whole quarter note of about 16.8 s.
    for (int i = 0; i < 10000; ++i) t.Event(0x0FFFFFFF, {0x90, 60, 100});
    cases.push_back({"song too long", Concat({SmfHeader(0, 1, 1), t.Chunk()})});
  }
  for (const Case& c : cases) {
    CMIDIFile reader;
    EXPECT_FALSE(reader.Parse(c.File.data(), c.File.size(), kRate)) << c.Name;
    EXPECT_FALSE(reader.GetError().empty()) << c.Name;
    // Some cases fail after a valid note, such as "time without an event", so events already read
    // must not remain after a failure.
    EXPECT_TRUE(reader.GetEvents().empty()) << c.Name;
  }
}

TEST(MidiFile, LoadReportsAMissingFile) {
  CMIDIFile reader;
  EXPECT_FALSE(reader.Load("/nonexistent/kivo/song.mid", kRate));
  EXPECT_FALSE(reader.GetError().empty());
}

}  // namespace
