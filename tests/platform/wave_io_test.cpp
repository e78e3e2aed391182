/*
 * Feeds made-up interleaved stereo to the wave recorder and checks the finished file, through
 * libsndfile for the samples and as raw bytes for the header sizes. StartFile opens a file, Record
 * lets Capture put frames into a ring, Flush moves waiting frames to the file, and Stop writes the
 * rest and closes it. Further cases force a full ring, a wrapped ring, a failing write, a file at
 * its size limit and a stop during capture. Tests that change the global folders or the file
 * dialog put them back, since later tests share them.
 */
#include "platform/wave_io.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dlg_file.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"

namespace {

// What the recorder should store for a sample: scaled by 32767, truncated,
// limited to full scale.
int16_t Expected(float s) {
  // For example 0.5 gives 16383.5 and becomes 16383, and -0.5 becomes -16383. The limits are
  // symmetric, so -32768 never comes out.
  const double v = std::trunc(static_cast<double>(s) * 32767.0);
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

// Interleaved stereo frames: a 440 Hz sine left, a louder 220 Hz sine right
// that goes beyond full scale.
std::vector<float> Phrase(int frames) {
  // Two floats a frame, left at even and right at odd indices.
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = 0.8f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / 44100.0));
    s[2 * i + 1] = 1.6f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / 44100.0));
  }
  return s;
}

// Info must be zeroed before sf_open reads a file. If the open fails, Samples stays empty, so
// callers check the frame count before they index it.
struct WaveRead {
  SF_INFO Info{};
  std::vector<int16_t> Samples;
};

WaveRead ReadWave(const std::string& path) {
  WaveRead r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.Info);
  if (f == nullptr) return r;
  // sf_readf_short counts in frames but stores one value per channel, hence the room for frames
  // times channels.
  r.Samples.resize(static_cast<size_t>(r.Info.frames * r.Info.channels));
  sf_readf_short(f, r.Samples.data(), r.Info.frames);
  sf_close(f);
  return r;
}

uint32_t HeaderWord(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // The lowest byte comes first. The cast to uint8_t keeps a byte of 0x80 or more from being
  // sign-extended: 80036 is stored as A4 38 01 00, and a signed A4 would set all the upper bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// Hands the phrase to the recorder in host blocks, flushing after every
// `flushEvery` blocks as the idle would.
void Play(CWaveIO& recorder, const std::vector<float>& phrase, int block, int flushEvery) {
  const int frames = static_cast<int>(phrase.size() / 2);
  int blocks = 0;
  for (int at = 0; at < frames; at += block) {
    // `at` counts frames, so the pointer moves by two floats for each; the last block is cut to
    // what is left.
    recorder.Capture(phrase.data() + 2 * at, std::min(block, frames - at));
    if (++blocks % flushEvery == 0) recorder.Flush();
  }
}

// A recorder whose file can be damaged or filled (the test reaches the
// protected file handle and sizes).
class CTestRecorder : public CWaveIO {
 public:
  // The real file is closed first so that its handle does not leak. The replacement is a valid
  // stream open only for reading, which the recorder can still close normally.
  void BreakFile() {
    std::fclose(File);
    File = std::fopen("/dev/null", "rb");  // every write fails
  }
  // Changes only the byte count, so the size limit is reached without writing gigabytes.
  void FillTo(uint32_t dataBytes) { DataSize = dataBytes; }
};

class WaveIOTest : public ::testing::Test {
 protected:
  CTempFolder Temp;
};

TEST_F(WaveIOTest, ARecordedPhraseIsTheOutputQuantisedTo16BitStereo) {
  const std::vector<float> phrase = Phrase(20000);
  const std::string path = Temp.Path("take.wav");
  CWaveIO recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  // 20000 frames make 625 blocks, and the last flush comes after block 600. The remaining 800
  // frames reach the file only through Stop.
  Play(recorder, phrase, 32, 50);
  EXPECT_EQ(recorder.GetFramesRecorded(), 20000);
  ASSERT_TRUE(recorder.Stop());

  const WaveRead wave = ReadWave(path);
  ASSERT_EQ(wave.Info.frames, 20000);
  EXPECT_EQ(wave.Info.channels, 2);
  EXPECT_EQ(wave.Info.samplerate, 44100);
  EXPECT_EQ(wave.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  int clamped = 0;
  for (size_t i = 0; i < phrase.size(); ++i) {
    ASSERT_EQ(wave.Samples[i], Expected(phrase[i])) << "sample " << i;
    // The right channel peaks at 1.6, so a good half of its samples go beyond 1.0. The count
    // proves that the comparison really covered limiting.
    clamped += std::fabs(phrase[i]) > 1.0f ? 1 : 0;
  }
  EXPECT_GT(clamped, 1000) << "the phrase goes beyond full scale";
  const std::string bytes = ReadTextFile(path);
  ASSERT_EQ(bytes.size(), 44u + 20000 * 4);
  // The word at 4 is the RIFF size, the file's length less its first 8 bytes: 80044 - 8 = 80036.
  // The word at 40 is the size of the samples alone, 80000.
  EXPECT_EQ(HeaderWord(bytes, 4), 20000u * 4 + 36);
  EXPECT_EQ(HeaderWord(bytes, 40), 20000u * 4);
  EXPECT_EQ(HeaderWord(bytes, 28), 44100u * 4) << "byte rate";
}

TEST_F(WaveIOTest, SamplesAreScaledAndLimitedNeverWrapped) {
  // Eight values make four stereo frames. 40.0 scales to 1310680, which would wrap to -40 if it
  // were only cut to 16 bits; NaN has to become silence.
  const float samples[] = {1.0f, -1.0f, 0.5f, -0.5f, 1.5f, -3.0f, 40.0f, NAN};
  const std::string path = Temp.Path("edge.wav");
  CWaveIO recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  recorder.Capture(samples, 4);
  ASSERT_TRUE(recorder.Stop());
  const WaveRead wave = ReadWave(path);
  EXPECT_EQ(wave.Samples, (std::vector<int16_t>{32767, -32767, 16383, -16383, 32767, -32767, 32767, 0}));
}

TEST_F(WaveIOTest, AFullRingDropsAndCountsFramesInsteadOfOverwriting) {
  const std::vector<float> phrase = Phrase(40000);
  const std::string path = Temp.Path("full.wav");
  CWaveIO recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  // The ring takes 32 blocks whole and 768 frames of the next one; the other 232 and the last
  // seven blocks are dropped, 7232 in all.
  Play(recorder, phrase, 1000, 1000);  // the idle never runs
  EXPECT_EQ(recorder.GetFramesRecorded(), 32768);
  EXPECT_EQ(recorder.GetDroppedFrames(), 40000 - 32768);
  ASSERT_TRUE(recorder.Stop());
  const WaveRead wave = ReadWave(path);
  ASSERT_EQ(wave.Info.frames, 32768);
  // What survives is the start of the phrase: new frames are refused and the waiting ones stay as
  // they were.
  for (size_t i = 0; i < wave.Samples.size(); ++i) ASSERT_EQ(wave.Samples[i], Expected(phrase[i])) << i;
}

TEST_F(WaveIOTest, StopAfterTheRingWrappedWritesItsEndAndItsBeginning) {
  const std::vector<float> phrase = Phrase(50000);
  const std::string path = Temp.Path("wrap.wav");
  CWaveIO recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  recorder.Capture(phrase.data(), 30000);
  recorder.Flush();
  // Float 60000 is frame 30000, where the first capture ended. With 32768 places in the ring, 2768
  // frames go before its end and 17232 at its beginning, which the flush above has made free.
  recorder.Capture(phrase.data() + 60000, 20000);  // past the ring's end
  ASSERT_TRUE(recorder.Stop());
  const WaveRead wave = ReadWave(path);
  ASSERT_EQ(wave.Info.frames, 50000);
  for (size_t i = 0; i < wave.Samples.size(); ++i) ASSERT_EQ(wave.Samples[i], Expected(phrase[i])) << i;
}

TEST_F(WaveIOTest, StatesAndStatusTexts) {
  CWaveIO recorder;
  char text[64];
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "not recording");
  const std::vector<float> second = Phrase(44100);
  recorder.Capture(second.data(), 44100);
  EXPECT_EQ(recorder.GetFramesRecorded(), 0) << "nothing is captured while stopped";

  const std::string path = Temp.Path("states.wav");
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  EXPECT_FALSE(recorder.IsRecording()) << "ready, not recording";
  recorder.Record();
  recorder.Capture(second.data(), 32);
  EXPECT_EQ(recorder.GetFramesRecorded(), 32);
  // With the 32 frames above this makes 44100, exactly one second. The flush in each turn is
  // needed, because a second is longer than the ring and frames would be dropped.
  for (int i = 0; i < 44068; i += 4000) {
    recorder.Capture(second.data(), std::min(4000, 44068 - i));
    recorder.Flush();
  }
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "00:00:01.000");
  recorder.TogglePause();
  EXPECT_TRUE(recorder.IsPaused());
  EXPECT_FALSE(recorder.IsRecording());
  // These frames must vanish: the final count of 44100 in the file would show them.
  recorder.Capture(second.data(), 1000);
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "00:00:01.000") << "paused: the time stands";
  recorder.TogglePause();
  EXPECT_TRUE(recorder.IsRecording());
  recorder.GetFileTitle(text, sizeof(text));
  EXPECT_STREQ(text, "states.wav");
  ASSERT_TRUE(recorder.Stop());
  EXPECT_FALSE(recorder.Stop()) << "nothing open any more";
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "not recording");
  EXPECT_EQ(ReadWave(path).Info.frames, 44100);
}

// The audio side keeps capturing while the user stops the recording: every
// frame counted as recorded is in the file, and nothing arrives after the
// file is closed.
TEST_F(WaveIOTest, StopWhileTheAudioSideCapturesLosesNothingItCounted) {
  const std::vector<float> phrase = Phrase(64);
  // Many rounds give the two threads different chances to meet inside Stop. Each round records
  // over the same path, so a leftover of the previous take would spoil the frame count.
  for (int round = 0; round < 20; ++round) {
    const std::string path = Temp.Path("live.wav");
    CWaveIO recorder;
    ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
    recorder.Record();
    std::atomic<bool> running{true};
    std::thread audio([&] {
      while (running.load()) recorder.Capture(phrase.data(), 32);
    });
    for (int i = 0; i < 50; ++i) {
      recorder.Flush();
      std::this_thread::yield();
    }
    ASSERT_TRUE(recorder.Stop());
    // Read while the audio thread still calls Capture, so that the comparison after the join shows
    // whether anything was taken after Stop.
    const int64_t counted = recorder.GetFramesRecorded();
    const int64_t dropped = recorder.GetDroppedFrames();
    running.store(false);
    audio.join();
    EXPECT_EQ(recorder.GetFramesRecorded(), counted) << "no capture after the stop";
    const WaveRead wave = ReadWave(path);
    // Dropped frames are allowed here and only reported; the file has to match the frames counted
    // as recorded.
    EXPECT_EQ(wave.Info.frames, counted) << "round " << round << ", " << dropped << " dropped";
  }
}

TEST(WaveIOTime, TheTimeTextCountsHoursWithoutWrapping) {
  // 49 seconds are 2160900 frames, and times 1000 that is 2160900000, above the signed 32-bit
  // limit of 2147483647. The last row adds 96 frames at 96000, exactly one millisecond, and the
  // hours may take more than two digits.
  const struct {
    int64_t Frames;
    uint32_t Rate;
    const char* Text;
  } cases[] = {
      {44100, 44100, "00:00:01.000"},
      {44100 * 49, 44100, "00:00:49.000"},             // beyond 32-bit frames x 1000
      {int64_t{44100} * 3600 * 14 + 22050, 44100, "14:00:00.500"},
      {int64_t{48000} * 3600 * 100, 48000, "100:00:00.000"},
      {12345, 0, "00:00:00.000"},                      // no rate: no division by zero
      {96000 * 61 + 96, 96000, "00:01:01.001"},
  };
  for (const auto& c : cases) {
    char text[32];
    CWaveIO::FormatTime(c.Frames, c.Rate, text, sizeof(text));
    EXPECT_STREQ(text, c.Text) << c.Frames << " frames at " << c.Rate;
  }
}

TEST_F(WaveIOTest, AFailedWriteIsNotCountedAndStopsTheRecording) {
  const std::string path = Temp.Path("broken.wav");
  CTestRecorder recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  const std::vector<float> phrase = Phrase(1000);
  recorder.Capture(phrase.data(), 1000);
  // Has to come between Capture and Flush: the frames are then waiting in the ring, and the flush
  // is the first to meet the broken file.
  recorder.BreakFile();
  recorder.Flush();
  EXPECT_EQ(recorder.GetDataSize(), 0u);
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_FALSE(recorder.IsFileOpen());
  char text[64];
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "write error");
}

TEST_F(WaveIOTest, TheFileStopsBeforeItsSizeOverflows) {
  const std::string path = Temp.Path("huge.wav");
  CTestRecorder recorder;
  ASSERT_TRUE(recorder.StartFile(path.c_str(), 44100));
  recorder.Record();
  // Leaves room for 100 bytes, 25 frames, while the 1000 frames captured next need 4000.
  recorder.FillTo(CWaveFile::kMaxDataBytes - 100);
  const std::vector<float> phrase = Phrase(1000);
  recorder.Capture(phrase.data(), 1000);
  recorder.Flush();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_FALSE(recorder.IsFileOpen());
  char text[64];
  recorder.GetStatusText(text, sizeof(text));
  EXPECT_STREQ(text, "file full");
  const std::string bytes = ReadTextFile(path);
  ASSERT_GE(bytes.size(), 44u);
  // The RIFF size includes 36 header bytes on top of the data, so the data limit must leave room
  // for them in 32 bits. The file itself is short; only its header claims this size.
  EXPECT_EQ(HeaderWord(bytes, 4), 0xFFFFFFFFu - 100) << "RIFF size of the data the header claims, no wrap";
}

TEST_F(WaveIOTest, RecordWithoutAChosenFileUsesRecordWavInTheUsersRecordingsFolder) {
  char saved[3][CGlobalData::kFolderSize];
  char* folders[3] = {gGlobalData.InstallPath, gGlobalData.UserPath, gGlobalData.WavefilePath};
  // The folders are global, so they are saved here and put back below. The checks between are
  // EXPECT, not ASSERT, so a failure still reaches the restore.
  for (int k = 0; k < 3; ++k) std::memcpy(saved[k], folders[k], CGlobalData::kFolderSize);
  std::snprintf(gGlobalData.InstallPath, CGlobalData::kFolderSize, "%s/", Temp.Path("factory").c_str());
  std::snprintf(gGlobalData.UserPath, CGlobalData::kFolderSize, "%s/", Temp.Path("user").c_str());
  std::snprintf(gGlobalData.WavefilePath, CGlobalData::kFolderSize, "%s", Temp.Path("user/Project").c_str());
  {
    CWaveIO recorder;
    EXPECT_FALSE(std::filesystem::exists(Temp.Path("user"))) << "made only when a take is recorded";
    recorder.Record();
    EXPECT_TRUE(recorder.IsRecording());
    EXPECT_EQ(std::string(recorder.GetRecordPath()), Temp.Path("user/Project/record.wav"));
  }  // destroying the recorder finishes the file
  for (int k = 0; k < 3; ++k) std::memcpy(folders[k], saved[k], CGlobalData::kFolderSize);
  // No frame was captured, so the finished file is the 44-byte header alone.
  EXPECT_EQ(ReadTextFile(Temp.Path("user/Project/record.wav")).size(), 44u);
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("factory")));
}

TEST_F(WaveIOTest, ARateOfZeroOrAnUncreatableFileLeavesTheRecorderStopped) {
  CWaveIO recorder;
  EXPECT_FALSE(recorder.StartFile(Temp.Path("zero.wav").c_str(), 0));
  // The parent folders are missing and StartFile does not make them, unlike the folder Record
  // makes for its default file.
  EXPECT_FALSE(recorder.StartFile(Temp.Path("no/such/folder.wav").c_str(), 44100));
  EXPECT_FALSE(recorder.IsFileOpen());
  recorder.Record();  // the kept path still cannot be created
  EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(WaveIOTest, ChooseFileAndStartUsesTheRecordDialog) {
  CScriptedFileDialog script;
  IFileDialogBackend* previous = gFileDialog.SetBackend(&script);
  char savedFolder[CGlobalData::kFolderSize];
  // Choosing a file also changes this global folder, as checked below, so it is kept for the
  // restore at the end.
  std::memcpy(savedFolder, gGlobalData.WavefilePath, sizeof(savedFolder));
  CWaveIO recorder;
  script.Push(CScriptedFileDialog::kCancel);
  EXPECT_FALSE(recorder.ChooseFileAndStart());
  EXPECT_FALSE(recorder.IsFileOpen());
  script.Push(Temp.Path("chosen"));
  EXPECT_TRUE(recorder.ChooseFileAndStart());
  EXPECT_TRUE(recorder.IsFileOpen());
  EXPECT_FALSE(recorder.IsRecording());
  // The dialog's answer had no extension; ".wav" is added, and the folder part is remembered with
  // a slash at its end.
  EXPECT_EQ(std::string(recorder.GetRecordPath()), Temp.Path("chosen.wav"));
  EXPECT_EQ(std::string(gGlobalData.WavefilePath), Temp.Path() + "/");
  EXPECT_EQ(script.Requests().back().Title, "Record to file...");
  recorder.Stop();
  std::memcpy(gGlobalData.WavefilePath, savedFolder, sizeof(savedFolder));
  gFileDialog.SetBackend(previous);
}

}  // namespace
