// kivo-render plays a multi-channel Standard MIDI File with chords and the
// sustain pedal, and writes the same samples whatever its host block length.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/kivo_render_run.h"
#include "integration/instrument_host.h"
#include "midi/smf_builder.h"
#include "platform/temp_folder.h"

namespace {

// 96 ticks per quarter at 120 BPM: a quarter note is 0.5 s.
Bytes ChordSong() {
  CTrackBuilder conductor;
  conductor.Tempo(0, 500000).End(0);
  // Channel 1: two chords under the sustain pedal; the first chord's keys go
  // up at 0.5 s while the pedal holds them to 1.5 s.
  CTrackBuilder chords;
  chords.Event(0, {0xB0, 64, 127})
      .Event(0, {0x90, 60, 90})
      .Event(0, {0x90, 64, 90})
      .Event(0, {0x90, 67, 90})
      .Event(96, {0x80, 60, 0})
      .Event(0, {0x80, 64, 0})
      .Event(0, {0x80, 67, 0})
      .Event(192, {0xB0, 64, 0})
      .Event(0, {0x90, 62, 80})
      .Event(0, {0x90, 65, 80})
      .Event(0, {0x90, 69, 80})
      .Event(96, {0x80, 62, 0})
      .Event(0, {0x80, 65, 0})
      .Event(0, {0x80, 69, 0})
      .End(0);
  // Channel 2: a bass line of eighth notes.
  CTrackBuilder bass;
  for (int i = 0; i < 8; ++i) {
    const uint8_t key = static_cast<uint8_t>(i % 2 ? 43 : 36);
    bass.Event(i == 0 ? 0 : 12, {0x91, key, 100}).Event(36, {0x81, key, 0});
  }
  bass.End(0);
  // Channel 3: a melody with a note-on of velocity 0 as its note-off.
  CTrackBuilder melody;
  melody.Event(24, {0x92, 72, 100})
      .Event(48, {0x92, 72, 0})
      .Event(0, {0x92, 76, 90})
      .Event(72, {0x92, 76, 0})
      .Event(24, {0x92, 79, 110})
      .Event(96, {0x82, 79, 0})
      .End(0);
  return Concat({SmfHeader(1, 4, 96), conductor.Chunk(), chords.Chunk(), bass.Chunk(), melody.Chunk()});
}

// Left channel of interleaved stereo.
std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> left(stereo.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

// A set-up burst at tick 0: 16 channels x 16 controllers before the first
// note. Every event reaches the instrument and the note sounds.
Bytes BurstSong(int controllersPerChannel) {
  CTrackBuilder track;
  for (int channel = 0; channel < 16; ++channel) {
    for (int k = 0; k < controllersPerChannel; ++k) {
      track.Event(0, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(20 + k % 16), 64});
    }
  }
  track.Event(0, {0x90, 69, 100}).Event(96, {0x80, 69, 0}).End(0);
  return Concat({SmfHeader(0, 1, 96), track.Chunk()});
}

TEST(KivoRenderSong, ASetUpBurstAtTickZeroKeepsTheFirstNote) {
  CTempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.Path("burst.mid"), BurstSong(16)));
  ASSERT_EQ(RunKivoRender(folder, "--block 4096 --tail 0 burst.mid out.wav"), 0)
      << ReadTextFile(folder.Path("stderr.txt"));
  std::vector<float> samples;
  ASSERT_TRUE(ReadWave(folder.Path("out.wav"), &samples));
  EXPECT_GT(Peak(Left(samples)), 0.01);

}

TEST(KivoRenderSong, SameSamplesForEveryBlockLength) {
  CTempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.Path("song.mid"), ChordSong()));
  std::vector<float> reference;
  for (const char* block : {"256", "1", "7", "4096"}) {
    const std::string out = std::string("out-") + block + ".wav";
    ASSERT_EQ(RunKivoRender(folder, std::string("--block ") + block + " --tail 1 song.mid " + out), 0)
        << ReadTextFile(folder.Path("stderr.txt"));
    std::vector<float> samples;
    ASSERT_TRUE(ReadWave(folder.Path(out), &samples)) << out;
    if (reference.empty()) {
      reference = samples;
      continue;
    }
    ASSERT_EQ(samples.size(), reference.size()) << "block " << block;
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], reference[i]) << "block " << block << " sample " << i;
  }

  // What the song sounds like: 2 s plus the tail, clean, never silent while
  // notes play, silent at the end.
  ASSERT_EQ(reference.size(), 2u * 3 * kHostRate);
  ExpectCleanSignal(reference);
  const std::vector<float> left = Left(reference);
  for (int tenth = 0; tenth < 20; ++tenth)
    EXPECT_GT(Rms(left, tenth * 4410, (tenth + 1) * 4410), 0.01) << "at " << tenth / 10.0 << " s";
  EXPECT_LT(Peak(left), 4.0);
  EXPECT_LT(Peak(left, left.size() - 4410, left.size()), 1e-4);
}

// The demo as a user hears it, with the factory data installed: twelve
// seconds of music, audible in every second, well below full scale, then the
// tail dies away.
TEST(KivoRenderSong, DemoIsAudibleAndDoesNotClip) {
  CTempFolder folder;
  ASSERT_EQ(RunKivoRender(folder, "", KIVO_FACTORY_DATA_DIR), 0) << ReadTextFile(folder.Path("stderr.txt"));
  std::vector<float> samples;
  ASSERT_TRUE(ReadWave(folder.Path("kivo-demo.wav"), &samples));
  ASSERT_EQ(samples.size(), 2u * 14 * kHostRate);
  ExpectCleanSignal(samples);
  const std::vector<float> left = Left(samples);
  for (int second = 0; second < 12; ++second) {
    const double rms = Rms(left, second * kHostRate, (second + 1) * kHostRate);
    EXPECT_GT(rms, 0.02) << "second " << second;
    EXPECT_LT(rms, 0.4) << "second " << second;
  }
  EXPECT_LT(Peak(samples), 0.95);
  // The last notes let go at 11.5 s; two seconds later the echoes are 50 dB
  // below the demo's peak.
  EXPECT_LT(Peak(left, 13 * kHostRate + kHostRate / 2, left.size()), Peak(samples) * std::pow(10.0, -50.0 / 20));
}

TEST(KivoRenderSong, PedalHoldsTheChordAfterItsKeysGoUp) {
  // The same chord with and without the pedal, played in-process.
  double withPedal = 0, withoutPedal = 0;
  for (bool pedal : {true, false}) {
    CInstrumentHost host;
    if (pedal) host.Controller(0, 64, 127);
    for (int key : {60, 64, 67}) host.NoteOn(0, key);
    host.RenderSeconds(0.5);
    for (int key : {60, 64, 67}) host.NoteOff(0, key);
    const CStereo out = host.RenderSeconds(1.0);
    (pedal ? withPedal : withoutPedal) = Rms(out.Left, out.Size() - 4410, out.Size());
  }
  EXPECT_GT(withPedal, 0.05);
  EXPECT_LT(withoutPedal, 1e-4);
}

}  // namespace
