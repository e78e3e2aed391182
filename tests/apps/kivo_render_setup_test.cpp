// kivo-render's options around the module: the sample rate, a project, a
// bank and presets (reaching the module as a restored document), the state
// chunk in and out, and the host-side 16-bit recording; each run as a user
// runs the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sampler/sampler_fixture.h"
#include "integration/instrument_host.h"
#include "midi/smf_builder.h"
#include "platform/temp_folder.h"

namespace {

struct Wave {
  SF_INFO Info{};
  std::vector<float> All;  // interleaved
  std::vector<short> Pcm;  // interleaved, as stored in a 16-bit file
  std::vector<float> Left;
};

Wave ReadWave(const std::string& path) {
  Wave w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.Info);
  if (f == nullptr) return w;
  w.All.resize(static_cast<size_t>(w.Info.frames * w.Info.channels));
  sf_readf_float(f, w.All.data(), w.Info.frames);
  if ((w.Info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
    w.Pcm.resize(w.All.size());
    sf_seek(f, 0, SEEK_SET);
    sf_readf_short(f, w.Pcm.data(), w.Info.frames);
  }
  sf_close(f);
  for (size_t i = 0; i < w.All.size(); i += static_cast<size_t>(w.Info.channels)) w.Left.push_back(w.All[i]);
  return w;
}

double Level(const std::vector<float>& s) { return Rms(s, s.size() / 4, s.size() / 2); }

// Zero-crossing pitch at any rate.
double Pitch(const std::vector<float>& s, double rate) {
  std::vector<double> up;
  for (size_t i = s.size() / 4; i + 1 < s.size() / 2; ++i)
    if (s[i] <= 0.0f && s[i + 1] > 0.0f) up.push_back(static_cast<double>(i) + s[i] / (s[i] - s[i + 1]));
  return up.size() > 1 ? (up.size() - 1) * rate / (up.back() - up.front()) : 0.0;
}

class KivoRenderSetup : public ::testing::Test {
 protected:
  KivoRenderSetup() {
    std::filesystem::create_directory(Dir.Path("data"));
    std::filesystem::create_directory(Dir.Path("config"));
  }

  // Runs kivo-render in the test folder with the arguments; standard error
  // goes to "stderr.txt". Returns the exit status.
  int Run(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(Dir.Path().c_str()) != 0) _exit(126);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = open("/dev/null", O_WRONLY);
      dup2(err, 2);
      dup2(out, 1);
      setenv("KIVO_DATA_DIR", (Dir.Path("data") + "/").c_str(), 1);
      setenv("XDG_CONFIG_HOME", Dir.Path("config").c_str(), 1);
      if (!LoaderDelayMs.empty()) setenv("KIVO_TEST_LOADER_DELAY_MS", LoaderDelayMs.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(KIVO_RENDER_PATH)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KIVO_RENDER_PATH, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The files a run left, other than the inputs and its error text.
  std::vector<std::string> Outputs() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) {
      const std::string n = e.path().filename();
      if (std::find(Inputs.begin(), Inputs.end(), n) == Inputs.end() && n != "stderr.txt" && n != "data" &&
          n != "config")
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectOneLineError() {
    const std::string err = ReadTextFile(Dir.Path("stderr.txt"));
    EXPECT_EQ(err.rfind("kivo-render: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  std::string Input(const std::string& name) {
    Inputs.push_back(name);
    return Dir.Path(name);
  }

  // One second of key 69 on a channel (0-15), then the song ends.
  void WriteNote(const std::string& name, int channel) {
    CTrackBuilder notes;
    notes.Event(0, {static_cast<uint8_t>(0x90 | channel), 69, 100})
        .Event(192, {static_cast<uint8_t>(0x80 | channel), 69, 0})
        .End(0);
    ASSERT_TRUE(WriteFileBytes(Input(name), Concat({SmfHeader(0, 1, 96), notes.Chunk()})));
  }

  // Each argument list, run with the song, fails with one line and leaves no
  // file behind.
  void ExpectFailures(const std::vector<std::vector<std::string>>& cases) {
    for (std::vector<std::string> args : cases) {
      std::string shown;
      for (const std::string& a : args) shown += a + " ";
      SCOPED_TRACE(shown);
      args.push_back("ch1.mid");
      args.push_back("out.wav");
      EXPECT_EQ(Run(args), 1);
      ExpectOneLineError();
      EXPECT_EQ(Outputs(), std::vector<std::string>{});
    }
  }

  // Files made by the instrument itself: a project whose part 1 is muted by
  // its mixer volume; a bank whose program 0 is silent and program 2 plays;
  // a silent preset.
  void MakeFiles() {
    CInstrumentHost host;
    CVSTSynthKIVO& synth = host.Instrument();
    CProgram& programs = synth.GetProgramStore();
    synth.SetMixerValue(0 * 1024 + PartMixer::kVolume, 0.0f);
    ASSERT_TRUE(programs.SaveProjectFile(Input("quiet.kvp").c_str(), synth.GetSequencer()));
    ProgramBank* bank = programs.GetBank(programs.GetCurrentBankSlot());
    bank->Programs[0].Record[20] = 0;  // volume
    bank->Programs[2].Record[20] = 100;
    ASSERT_TRUE(programs.SaveBankFile(programs.GetCurrentBankSlot(), Input("mixed.kdb").c_str()));
    host.SetStored(20, 0);
    ASSERT_TRUE(programs.SavePresetFile(Input("silent.fxp").c_str()));
  }

  CTempFolder Dir;
  std::vector<std::string> Inputs;
  // The module's loader sleeps this long before each load (empty: no delay).
  std::string LoaderDelayMs;
};

TEST_F(KivoRenderSetup, RateSetsThePitchAndTheFilesAndTheRecorderMatchesTheOutput) {
  WriteNote("a69.mid", 0);
  ASSERT_EQ(Run({"--rate", "48000", "--tail", "0", "--record", "rec.wav", "a69.mid", "out.wav"}), 0)
      << ReadTextFile(Dir.Path("stderr.txt"));
  const Wave out = ReadWave(Dir.Path("out.wav"));
  EXPECT_EQ(out.Info.samplerate, 48000);
  EXPECT_EQ(out.Info.frames, 48000);
  EXPECT_NEAR(Pitch(out.Left, 48000), 440.0, 0.5);

  const Wave recorded = ReadWave(Dir.Path("rec.wav"));
  EXPECT_EQ(recorded.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(recorded.Info.samplerate, 48000);
  EXPECT_EQ(recorded.Info.channels, 2);
  ASSERT_EQ(recorded.Info.frames, out.Info.frames);
  ASSERT_EQ(recorded.Pcm.size(), out.All.size());
  // Every sample of both channels: the float output times 32767, limited to
  // full scale, truncated.
  for (size_t i = 0; i < out.All.size(); ++i) {
    const double expected = std::trunc(std::clamp(out.All[i] * 32767.0, -32767.0, 32767.0));
    ASSERT_EQ(recorded.Pcm[i], expected) << "sample " << i;
  }

  ASSERT_EQ(Run({"--rate=96000", "--tail", "0", "a69.mid", "fast.wav"}), 0);
  const Wave fast = ReadWave(Dir.Path("fast.wav"));
  EXPECT_EQ(fast.Info.samplerate, 96000);
  EXPECT_NEAR(Pitch(fast.Left, 96000), 440.0, 0.5);
}

TEST_F(KivoRenderSetup, ProjectReachesTheParts) {
  WriteNote("ch1.mid", 0);
  MakeFiles();
  ASSERT_EQ(Run({"--tail", "0", "ch1.mid", "plain.wav"}), 0);
  ASSERT_GT(Level(ReadWave(Dir.Path("plain.wav")).Left), 0.01);

  ASSERT_EQ(Run({"--project", "quiet.kvp", "--tail", "0", "ch1.mid", "p.wav"}), 0)
      << ReadTextFile(Dir.Path("stderr.txt"));
  EXPECT_LT(Level(ReadWave(Dir.Path("p.wav")).Left), 1e-4);
}

TEST_F(KivoRenderSetup, BankAndPresetReachTheParts) {
  WriteNote("ch1.mid", 0);
  WriteNote("ch3.mid", 2);
  MakeFiles();
  ASSERT_EQ(Run({"--bank", "mixed.kdb", "--tail", "0", "ch1.mid", "b1.wav"}), 0);
  EXPECT_LT(Level(ReadWave(Dir.Path("b1.wav")).Left), 1e-4) << "part 1 plays program 1 of the bank";
  ASSERT_EQ(Run({"--bank", "mixed.kdb", "--tail", "0", "ch3.mid", "b3.wav"}), 0);
  EXPECT_GT(Level(ReadWave(Dir.Path("b3.wav")).Left), 0.01) << "part 3 plays program 3 of the bank";

  ASSERT_EQ(Run({"--preset", "3:silent.fxp", "--tail", "0", "ch3.mid", "s3.wav"}), 0);
  EXPECT_LT(Level(ReadWave(Dir.Path("s3.wav")).Left), 1e-4);
  ASSERT_EQ(Run({"--preset=3:silent.fxp", "--tail", "0", "ch1.mid", "s1.wav"}), 0);
  EXPECT_GT(Level(ReadWave(Dir.Path("s1.wav")).Left), 0.01) << "other parts keep their programs";
}

TEST_F(KivoRenderSetup, StateSavedAndLoadedAgainIsTheSameStateAndSound) {
  WriteNote("ch3.mid", 2);
  MakeFiles();
  // The state carries the silent preset of part 3 (which plays without it).
  ASSERT_EQ(Run({"--tail", "0", "--preset", "3:silent.fxp", "--save-state", "first.kst", "ch3.mid", "a.wav"}), 0)
      << ReadTextFile(Dir.Path("stderr.txt"));
  const std::string first = ReadTextFile(Dir.Path("first.kst"));
  ASSERT_GT(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 4), "KIVS") << "the state without the document chunk's header";
  Inputs.push_back("first.kst");
  ASSERT_EQ(Run({"--tail", "0", "--load-state", "first.kst", "--save-state", "second.kst", "ch3.mid", "b.wav"}), 0)
      << ReadTextFile(Dir.Path("stderr.txt"));
  EXPECT_EQ(ReadTextFile(Dir.Path("second.kst")), first);
  ASSERT_EQ(Run({"--tail", "0", "ch3.mid", "plain.wav"}), 0);
  const Wave a = ReadWave(Dir.Path("a.wav"));
  const Wave b = ReadWave(Dir.Path("b.wav"));
  ASSERT_EQ(b.Info.frames, 44100);
  EXPECT_EQ(a.All, b.All) << "the restored state sounds the same";
  EXPECT_LT(Level(b.Left), 1e-4);
  EXPECT_GT(Level(ReadWave(Dir.Path("plain.wav")).Left), 0.01);

  // A bank given with the state goes on top of it: part 3 plays program 3.
  ASSERT_EQ(Run({"--tail", "0", "--load-state", "first.kst", "--bank", "mixed.kdb", "ch3.mid", "c.wav"}), 0)
      << ReadTextFile(Dir.Path("stderr.txt"));
  EXPECT_GT(Level(ReadWave(Dir.Path("c.wav")).Left), 0.01);

  // A cut state is refused.
  for (const char* made : {"a.wav", "b.wav", "c.wav", "plain.wav", "second.kst"}) Inputs.push_back(made);
  WriteTextFile(Input("cut.kst"), first.substr(0, first.size() / 2));
  ExpectFailures({{"--load-state", "cut.kst", "--save-state", "s.kst", "--record", "r.wav"}});
}

TEST_F(KivoRenderSetup, BadOptionsFailWithOneLineAndWriteNothing) {
  WriteNote("ch1.mid", 0);
  ExpectFailures({
      {"--rate", "22049"},
      {"--rate", "192001"},
      {"--rate", "fast"},
      {"--preset", "0:x.fxp"},
      {"--preset", "17:x.fxp"},
      {"--preset", "1:"},
      {"--preset", "x.fxp"},
      {"--project"},
      {"--preset", "2:missing.fxp"},
      {"--project", "missing.kvp"},
      {"--bank", "missing.kdb"},
      {"--load-state", "missing.kst"},
  });
}

TEST_F(KivoRenderSetup, BadFilesFailWithOneLineAndWriteNothing) {
  WriteNote("ch1.mid", 0);
  WriteTextFile(Input("junk.bin"), std::string(3000, 'j'));
  std::filesystem::create_directory(Input("folder"));
  ExpectFailures({
      {"--preset", "2:junk.bin"},
      {"--project", "junk.bin"},
      {"--load-state", "junk.bin"},
      {"--record", "no-folder/rec.wav"},
      {"--save-state", "no-folder/state.kst"},
      {"--bank", "junk.bin"},
      {"--record", "rec.wav", "--save-state", "s.kst", "--preset", "1:junk.bin"},
      {"--record", "folder"},
      {"--save-state", "folder"},
  });
}

TEST_F(KivoRenderSetup, HelpExplainsTheSetupOptions) {
  const std::string help = Dir.Path("help.txt");
  const std::string command = std::string("'") + KIVO_RENDER_PATH + "' --help > '" + help + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadTextFile(help);
  for (const char* word : {"--rate HZ", "22050 to 192000", "--project FILE", "--bank FILE", "--preset PART:FILE",
                           "1 to 16", "--load-state FILE", "--save-state FILE", "--record FILE", "16-bit"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

// A render to a file never depends on how fast the machine loads: with the
// module's loader slowed down on purpose, part 1's preset (a multisample)
// sounds from the song's first note, and so does part 2's change to a
// multisample program in the middle of the song; two runs give the same bits.
TEST_F(KivoRenderSetup, MultisamplesOfTheSetUpAndTheSongSoundFromTheirFirstNotes) {
  const std::string sine = WriteSineMultiSample(Dir);
  ASSERT_FALSE(sine.empty());
  {
    CInstrumentHost host;
    CProgram& programs = host.Instrument().GetProgramStore();
    ProgramBank* bank = programs.GetBank(programs.GetCurrentBankSlot());
    for (int n : {0, 10}) {
      bank->Programs[n].Record[155] = 65;  // Osc1 plays its multisample
      std::snprintf(bank->Programs[n].Paths.Path[0], sizeof(bank->Programs[n].Paths.Path[0]), "%s",
                    sine.c_str());
    }
    ASSERT_TRUE(programs.SaveBankFile(programs.GetCurrentBankSlot(), Input("samples.kdb").c_str()));
    programs.SetCurrentPart(0);
    programs.SetPartProgram(0, 0);
    ASSERT_TRUE(programs.SavePresetFile(Input("sample.fxp").c_str()));
  }
  CTrackBuilder song;
  song.Event(0, {0x90, 72, 100})
      .Event(96, {0xC1, 10})
      .Event(0, {0x91, 60, 100})
      .Event(96, {0x80, 72, 0})
      .Event(0, {0x81, 60, 0})
      .End(0);
  ASSERT_TRUE(WriteFileBytes(Input("song.mid"), Concat({SmfHeader(0, 1, 96), song.Chunk()})));

  LoaderDelayMs = "80";
  std::vector<float> first;
  for (const char* name : {"a.wav", "b.wav"}) {
    ASSERT_EQ(Run({"--bank", "samples.kdb", "--preset", "1:sample.fxp", "--tail", "0", "song.mid", name}), 0)
        << ReadTextFile(Dir.Path("stderr.txt"));
    const Wave out = ReadWave(Dir.Path(name));
    ASSERT_EQ(out.Info.frames, 44100);
    // The notes play one tick (32 frames) after their frame.
    EXPECT_GT(Rms(out.Left, 64, 64 + 441), 0.01) << "the first note started silent";
    const size_t change = 22050 + 64;
    EXPECT_GT(Rms(out.Left, change, change + 441), 1.2 * Rms(out.Left, change - 441, change - 64))
        << "the note after the program change started silent";
    if (first.empty())
      first = out.All;
    else
      EXPECT_EQ(out.All, first) << "the two runs differ";
  }
}

}  // namespace
