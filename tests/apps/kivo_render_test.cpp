// Runs the built kivo-render program the way a user does and checks the wave
// files it writes (or does not write).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "midi/smf_builder.h"

namespace {

constexpr int kRate = 44100;

class KivoRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivo-render-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    Dir = buffer.data();
  }
  void TearDown() override {
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }

  // Runs kivo-render in the test folder; returns its exit status.
  int Run(const std::string& arguments) {
    const std::string command = "cd '" + Dir + "' && XDG_CONFIG_HOME='" + Dir +
                                "/config' KIVO_DATA_DIR='" + Dir + "/data/' '" +
                                KIVO_RENDER_PATH + "' " + arguments + " >'" + Dir +
                                "/stdout.txt' 2>'" + Dir + "/stderr.txt'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string ReadText(const std::string& name) {
    std::ifstream in(Dir + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the test folder other than the captured output streams.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    DIR* d = opendir(Dir.c_str());
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "stdout.txt" && n != "stderr.txt" && n != "config" &&
          n != "song.mid" && n != "bad.mid") {
        names.push_back(n);
      }
    }
    closedir(d);
    return names;
  }
  // Frames of a 32-bit float stereo 44100 Hz wave file; -1 when it is not one.
  long WaveFrames(const std::string& name) {
    SF_INFO info = {};
    SNDFILE* f = sf_open((Dir + "/" + name).c_str(), SFM_READ, &info);
    if (!f) return -1;
    long frames = -1;
    if (info.channels == 2 && info.samplerate == kRate &&
        info.format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT)) {
      frames = static_cast<long>(info.frames);
      std::vector<float> samples(4096 * 2);
      sf_count_t got;
      while ((got = sf_readf_float(f, samples.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < got * 2; ++i) {
          if (!std::isfinite(samples[i]) || std::fabs(samples[i]) > 4.0f) frames = -2;
        }
      }
    }
    sf_close(f);
    return frames;
  }
  void ExpectOneLineError() {
    const std::string err = ReadText("stderr.txt");
    EXPECT_EQ(err.rfind("kivo-render: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  void WriteSong(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(WriteFileBytes(Dir + "/" + name, bytes));
  }
  // Two seconds at 120 BPM with notes on two channels and a tempo change.
  static Bytes Song() {
    CTrackBuilder conductor;
    conductor.Tempo(0, 500000).Tempo(96, 1000000).End(96);  // 0.5 s + 1 s
    CTrackBuilder notes;
    notes.Event(0, {0x90, 60, 100})
        .Event(0, {64, 100})
        .Event(0, {0x91, 36, 90})
        .Event(96, {0x80, 60, 0})
        .Event(0, {0x80, 64, 0})
        .Event(48, {0x81, 36, 0})
        .End(48);  // 0.5 s + 1 s: ends at 1.5 s
    CTrackBuilder late;
    late.Event(192, {0x92, 72, 80}).Event(48, {0x82, 72, 0}).End(0);  // ends at 2 s
    return Concat({SmfHeader(1, 3, 96), conductor.Chunk(), notes.Chunk(), late.Chunk()});
  }

  std::string Dir;
};

TEST_F(KivoRender, WithoutArgumentsRendersTheDemoPlusTail) {
  ASSERT_EQ(Run(""), 0) << ReadText("stderr.txt");
  // The demo lasts 12 s; the default tail adds 2 s.
  EXPECT_EQ(WaveFrames("kivo-demo.wav"), 14 * kRate);
  EXPECT_EQ(Files(), std::vector<std::string>{"kivo-demo.wav"});
}

TEST_F(KivoRender, RendersAMidiFileForItsDurationPlusTail) {
  WriteSong("song.mid", Song());
  for (const char* block : {"256", "1000", "1", "32768"}) {
    ASSERT_EQ(Run(std::string("--block ") + block + " --tail 0.5 song.mid out.wav"), 0)
        << ReadText("stderr.txt");
    EXPECT_EQ(WaveFrames("out.wav"), 2 * kRate + kRate / 2) << "block " << block;
  }
  // The default name follows the MIDI file.
  ASSERT_EQ(Run("--tail=0 song.mid"), 0) << ReadText("stderr.txt");
  EXPECT_EQ(WaveFrames("song.wav"), 2 * kRate);
}

TEST_F(KivoRender, AnyThreadCountWritesTheSameFile) {
  WriteSong("song.mid", Song());
  ASSERT_EQ(Run("--threads 1 --tail 0.5 song.mid one.wav"), 0) << ReadText("stderr.txt");
  ASSERT_EQ(Run("--threads=3 --tail 0.5 song.mid three.wav"), 0) << ReadText("stderr.txt");
  ASSERT_EQ(Run("--tail 0.5 song.mid every.wav"), 0) << ReadText("stderr.txt");
  // The samples from the data chunk on (the header holds a time stamp).
  auto samples = [&](const char* name) {
    const std::string bytes = ReadText(name);
    const size_t data = bytes.find("data");
    return data == std::string::npos ? std::string() : bytes.substr(data);
  };
  const std::string one = samples("one.wav");
  EXPECT_EQ(WaveFrames("one.wav"), 2 * kRate + kRate / 2);
  EXPECT_GT(one.size(), 8u * kRate);
  EXPECT_TRUE(samples("three.wav") == one);
  EXPECT_TRUE(samples("every.wav") == one);
}

TEST_F(KivoRender, HelpExplainsEveryOption) {
  ASSERT_EQ(Run("--help"), 0);
  const std::string help = ReadText("stdout.txt");
  for (const char* word : {"--block", "--tail", "--threads", "--module", "--help", "song.mid", "out.wav",
                           "kivo-demo.wav"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(KivoRender, BadInputFailsWithOneLineAndNoOutput) {
  CTrackBuilder cut;
  cut.Event(0, {0x90, 60, 100}).Event(96, {0x80, 60, 0}).End(0);
  WriteSong("bad.mid", Concat({SmfHeader(0, 1, 96), cut.Chunk(40)}));
  const struct {
    const char* Arguments;
    const char* Output;
  } cases[] = {
      {"bad.mid out.wav", "out.wav"},
      {"missing.mid out.wav", "out.wav"},
      {"bad.mid", "bad.wav"},
      {"--block 0", "kivo-demo.wav"},
      {"--block 32769", "kivo-demo.wav"},
      {"--block", "kivo-demo.wav"},
      {"--tail -1", "kivo-demo.wav"},
      {"--tail nan", "kivo-demo.wav"},
      {"--tail 2s", "kivo-demo.wav"},
      {"--threads 17", "kivo-demo.wav"},
      {"--threads -1", "kivo-demo.wav"},
      {"--threads=two", "kivo-demo.wav"},
      {"--loud", "kivo-demo.wav"},
      {"a.mid b.wav c.wav", "b.wav"},
      {"--module", "kivo-demo.wav"},
      {"--module no-such-module.so", "kivo-demo.wav"},
      {"--module bad.mid", "kivo-demo.wav"},
      {"--module libm.so.6", "kivo-demo.wav"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Arguments), 1) << c.Arguments;
    ExpectOneLineError();
    EXPECT_TRUE(Files().empty()) << c.Arguments << ": " << (Files().empty() ? "" : Files()[0]);
  }
}

// A set-up burst the instrument cannot hold all at once (more events on one
// frame than its input takes) loses events: kivo-render says so and fails,
// rather than writing a song with its first notes missing. The same burst
// within the limit renders.
TEST_F(KivoRender, LostMidiEventsFailTheRender) {
  for (const int controllers : {8000, 8300}) {
    CTrackBuilder burst;
    for (int i = 0; i < controllers; ++i) burst.Event(0, {static_cast<uint8_t>(0xB0 | i % 16), 7, 100});
    burst.Event(0, {0x90, 60, 100}).Event(96, {0x80, 60, 0}).End(0);
    WriteSong("song.mid", Concat({SmfHeader(0, 1, 96), burst.Chunk()}));
    if (controllers <= 8192) {
      EXPECT_EQ(Run("song.mid out.wav"), 0) << ReadText("stderr.txt");
      EXPECT_GT(WaveFrames("out.wav"), 0);
      std::remove((Dir + "/out.wav").c_str());
      continue;
    }
    EXPECT_EQ(Run("song.mid out.wav"), 1);
    ExpectOneLineError();
    // The burst and its note on, past the 8192 the input holds.
    const std::string lost = std::to_string(controllers + 1 - 8192) + " MIDI events were lost";
    EXPECT_NE(ReadText("stderr.txt").find(lost), std::string::npos) << ReadText("stderr.txt");
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(KivoRender, UnwritableOutputFailsAndLeavesNothing) {
  WriteSong("song.mid", Song());
  EXPECT_EQ(Run("song.mid no-such-folder/out.wav"), 1);
  ExpectOneLineError();
  ASSERT_EQ(Run("song.mid ."), 1);  // a folder
  ExpectOneLineError();
  EXPECT_TRUE(Files().empty());
  // A failed render keeps an existing file as it was.
  ASSERT_TRUE(WriteFileBytes(Dir + "/keep.wav", Bytes{1, 2, 3}));
  WriteSong("bad.mid", Bytes{'M', 'T', 'h', 'd'});
  EXPECT_EQ(Run("bad.mid keep.wav"), 1);
  EXPECT_EQ(ReadText("keep.wav"), std::string("\x01\x02\x03"));
}

}  // namespace
