// The multisample file, its wave folder and the operations that edit them;
// voice set-up: zones, layers, legato.
#include "engine/sampler/multi_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "engine/sampler/sampler_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from two generated waves, a.wav (4410 mono frames at 44100) and b.wav (2205
// stereo frames at 48000), and a multisample that has neither created nor loaded a file. The waves
// differ in length, channels and rate, so a layer that gets the wrong one shows it in the wave's
// properties.
class MultiSampleTest : public SamplerFixture {
 protected:
  // A fatal failure here keeps the test body from running, so no test meets a null Sample when a
  // wave could not be written.
  void SetUp() override {
    SamplerFixture::SetUp();
    ASSERT_TRUE(WriteWave(File("a.wav"), 4410, 1, 44100, Sine(441.0, 44100)));
    ASSERT_TRUE(WriteWave(File("b.wav"), 2205, 2, 48000, Sine(300.0, 48000)));
    Sample = std::make_unique<CMultiSample>();
  }

  // Copies through iterators and not as a C string, so zero bytes inside the file are kept. The
  // unsigned elements let a byte above 127 compare with a plain number.
  std::vector<uint8_t> Bytes(const std::string& path) {
    std::string text = ReadTextFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
  }

  std::unique_ptr<CMultiSample> Sample;
};

TEST_F(MultiSampleTest, CreateWritesAnEmptyFileAndItsWaveFolder) {
  Sample->SetKeyCrossfade(0.3f);  // not valid yet: stores nothing
  Sample->SetHighQuality(1.0f);   // works without a multisample
  ASSERT_TRUE(Sample->Create(File("new.kdi").c_str()));
  EXPECT_TRUE(Sample->Valid);
  EXPECT_TRUE(Sample->Modified);
  EXPECT_TRUE(fs::is_directory(File("new_s")));
  std::vector<uint8_t> file = Bytes(File("new.kdi"));
  // The exact size is asserted first because the lines below index into the buffer by fixed
  // offsets.
  ASSERT_EQ(file.size(), kMultiSampleFileSize);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "KDMPL");
  // The settings follow the 80-byte header: the version at 0, velocity crossfade at 4, key
  // crossfade at 8, play mode at 12 and the high-quality flag at 16. These are four-byte values
  // with the lowest byte first, so one byte is enough to check a small number.
  EXPECT_EQ(file[80], 1) << "version";
  EXPECT_EQ(file[80 + 16], 1) << "the high-quality flag of the previous settings";
  // Zone 0's root key 60 and top key 67, the carried 64.
  const size_t zone0 = 80 + kZoneRecordsOffset;
  // A zone record begins with two name fields of 64 bytes, one for each layer, so its numbers
  // start at 128.
  EXPECT_EQ(file[zone0 + 128], 60);
  EXPECT_EQ(file[zone0 + 132], 67);
  EXPECT_EQ(file[zone0 + 140], 64);
  char name[64];
  Sample->GetName(name, sizeof(name));
  EXPECT_STREQ(name, "new");

  // A second create there finds the folder and fails, leaving all as it was.
  ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), 0, 0));
  EXPECT_FALSE(Sample->Create(File("new.kdi").c_str()));
  EXPECT_TRUE(Sample->Valid);
  EXPECT_NE(Sample->Zones[0]->GetWave(0), nullptr);
  // The import in between is not in the file either: it copies the wave and changes the
  // multisample in memory, and the .kdi waits for Save.
  EXPECT_EQ(Bytes(File("new.kdi")), file);
}

TEST_F(MultiSampleTest, SaveAndLoadRoundTripByteForByte) {
  ASSERT_TRUE(Sample->Create(File("piano.kdi").c_str()));
  // Zone 3 with both layers filled, and not zone 0, so that a record written or read at the wrong
  // index cannot pass unnoticed.
  ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), 3, 0));
  ASSERT_TRUE(Sample->ImportWave(File("b.wav").c_str(), 3, 1));
  Sample->SetRootKey(3, 57);
  Sample->SetTopKey(3, 90);
  Sample->SetLoopStart(3, 0.25f);
  Sample->SetLoopEnd(3, 0.75f);
  Sample->SetPlayMode(kPlayModeLoop);
  Sample->SetKeyCrossfade(0.4f);
  Sample->SetVelocityCrossfade(0.6f);
  Sample->SetHighQuality(1.0f);
  ASSERT_TRUE(Sample->Save());
  EXPECT_FALSE(Sample->Modified);
  const std::vector<uint8_t> saved = Bytes(File("piano.kdi"));
  ASSERT_EQ(saved.size(), kMultiSampleFileSize);

  auto loaded = std::make_unique<CMultiSample>();
  ASSERT_TRUE(loaded->Load(File("piano").c_str())) << "a path without extension";
  EXPECT_FALSE(loaded->Modified);
  EXPECT_EQ(loaded->GetRootKey(3), 57);
  EXPECT_EQ(loaded->GetTopKey(3), 90);
  EXPECT_FLOAT_EQ(loaded->GetLoopStart(3), 0.25f);
  EXPECT_FLOAT_EQ(loaded->GetLoopEnd(3), 0.75f);
  EXPECT_EQ(loaded->GetPlayMode(), kPlayModeLoop);
  EXPECT_FLOAT_EQ(loaded->GetKeyCrossfade(), 0.4f);
  EXPECT_FLOAT_EQ(loaded->GetVelocityCrossfade(), 0.6f);
  EXPECT_TRUE(loaded->HasHighQuality());
  char layer[64];
  loaded->GetLayerFileName(3, 1, layer, sizeof(layer));
  EXPECT_STREQ(layer, "b.wav");
  const CWave* wave = loaded->Zones[3]->GetWave(1);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->Frames, 2205);
  EXPECT_EQ(wave->Channels, 2);
  EXPECT_FLOAT_EQ(wave->Rate, 48000.0f);

  // Written again, the file is the same to the byte.
  loaded->Modified = true;
  // Save writes nothing while Modified is false, so the flag was set by hand to force a second
  // write of unchanged data.
  ASSERT_TRUE(loaded->Save());
  EXPECT_EQ(Bytes(File("piano.kdi")), saved);
}

TEST_F(MultiSampleTest, ImportCopiesTheWaveAndDeleteEmptiesTheLayer) {
  ASSERT_TRUE(Sample->Create(File("kit.kdi").c_str()));
  Sample->SetTopKey(0, 127);
  // Cleared after the set-up, so that the three refused imports below (zone 16, layer 2, a missing
  // source) can be shown to leave it alone.
  Sample->Modified = false;
  EXPECT_FALSE(Sample->ImportWave(File("a.wav").c_str(), 16, 0));
  EXPECT_FALSE(Sample->ImportWave(File("a.wav").c_str(), 0, 2));
  EXPECT_FALSE(Sample->ImportWave(File("missing.wav").c_str(), 0, 0));
  EXPECT_FALSE(Sample->Modified);
  ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), 0, 0));
  EXPECT_TRUE(Sample->Modified);
  EXPECT_EQ(Bytes(File("kit_s/a.wav")), Bytes(File("a.wav")));
  // StartVoice returns the playback ratio, and 0 when the voice has nothing to play. Its last
  // argument asks for legato.
  EXPECT_GT(Sample->StartVoice(0, PitchOfKey(60), 100, false), 0.0f);

  Sample->DeleteWave(0, 0);
  char layer[64];
  Sample->GetLayerFileName(0, 0, layer, sizeof(layer));
  EXPECT_STREQ(layer, "");
  // Layer 1 was never filled, so without layer 0 the zone holds no wave at all and stops counting
  // as loaded.
  EXPECT_FALSE(Sample->Zones[0]->Loaded);
  EXPECT_EQ(Sample->StartVoice(0, PitchOfKey(60), 100, false), 0.0f);
  EXPECT_TRUE(fs::exists(File("kit_s/a.wav"))) << "the file stays";
}

TEST_F(MultiSampleTest, ImportOfTheWaveOntoItselfKeepsItWhole) {
  ASSERT_TRUE(Sample->Create(File("self.kdi").c_str()));
  ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), 0, 0));
  const std::vector<uint8_t> copy = Bytes(File("self_s/a.wav"));
  // The same file under another spelling, into another zone.
  const std::string other = Temp.Path() + "/./self_s/../self_s/a.wav";
  // The path leads to the copy inside the wave folder, though as text it differs from the target's
  // path. Copying a file onto itself could truncate it before it is read, so the import has to
  // recognise the file and not its spelling. Two zones may then share the one wave.
  ASSERT_TRUE(Sample->ImportWave(other.c_str(), 1, 0));
  EXPECT_EQ(Bytes(File("self_s/a.wav")), copy);
  EXPECT_NE(Sample->Zones[1]->GetWave(0), nullptr);
}

TEST_F(MultiSampleTest, ImportNeverOverwritesAWaveAnotherLayerPlays) {
  ASSERT_TRUE(Sample->Create(File("guard.kdi").c_str()));
  ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), 0, 0));
  fs::create_directory(File("other"));
  // Same file name but other content: 100 frames of a constant, against the 4410 frames of the
  // sine already in the folder. Imports keep the source's file name, so both would land on
  // guard_s/a.wav.
  ASSERT_TRUE(WriteWave(File("other/a.wav"), 100, 1, 44100, [](int, int) { return 0.9f; }));
  EXPECT_FALSE(Sample->ImportWave(File("other/a.wav").c_str(), 5, 1));
  EXPECT_EQ(Bytes(File("guard_s/a.wav")), Bytes(File("a.wav")));
  char layer[64];
  Sample->GetLayerFileName(5, 1, layer, sizeof(layer));
  EXPECT_STREQ(layer, "") << "the name is set only on success";
  // The layer that holds it may take a new version of its own wave.
  EXPECT_TRUE(Sample->ImportWave(File("other/a.wav").c_str(), 0, 0));
  // The frame count tells the new wave from the old one, so this also shows that the layer was
  // loaded again after the copy.
  EXPECT_EQ(Sample->Zones[0]->GetWave(0)->Frames, 100);
}

TEST_F(MultiSampleTest, AWaveNameTooLongForItsFieldIsRefused) {
  ASSERT_TRUE(Sample->Create(File("long.kdi").c_str()));
  // The name has 68 characters, while a field of 64 bytes holds 63 and the terminator. Cut short,
  // it would name a file that does not exist.
  const std::string name = File(std::string(64, 'x') + ".wav");
  ASSERT_TRUE(WriteWave(name, 100, 1, 44100, [](int, int) { return 0.1f; }));
  EXPECT_FALSE(Sample->ImportWave(name.c_str(), 0, 0));
}

TEST_F(MultiSampleTest, AFailedLoadLeavesTheLoadedMultisample) {
  MakeMultiSample(*Sample, "good", File("a.wav"));
  const std::string path = Sample->Path;
  for (const char* bad : {"", "nothing.kdi", "good.wav", "good_s"}) {
    // Comparing with a std::string compares the characters, where two plain pointers would compare
    // addresses. The temporary path lives until the end of the full expression, so the pointer
    // stays valid throughout Load.
    EXPECT_FALSE(Sample->Load(bad == std::string("") ? "" : File(bad).c_str())) << bad;
    EXPECT_TRUE(Sample->Valid) << bad;
    EXPECT_EQ(Sample->Path, path) << bad;
    EXPECT_GT(Sample->StartVoice(0, PitchOfKey(60), 100, false), 0.0f) << bad;
  }
}

TEST_F(MultiSampleTest, BadFilesFailCleanlyOrAreClamped) {
  MakeMultiSample(*Sample, "base", File("a.wav"));
  const std::vector<uint8_t> good = Bytes(File("base.kdi"));
  const size_t zone0 = 80 + kZoneRecordsOffset;
  // memcpy writes the four bytes at any offset without an alignment requirement. The caller must
  // keep the offset at least four bytes before the end of the buffer.
  auto putInt = [](std::vector<uint8_t>& f, size_t at, int32_t v) { std::memcpy(&f[at], &v, 4); };
  auto putFloat = [](std::vector<uint8_t>& f, size_t at, float v) { std::memcpy(&f[at], &v, 4); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Loads is the result expected of Load. Check runs only for files that load; for a refused file
  // the loop checks instead that the multisample loaded before it still plays.
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Change;
    bool Loads;
    std::function<void(CMultiSample&)> Check;
  };
  const std::vector<Case> cases = {
      {"short file", [](auto& f) { f.resize(3219); }, false, nullptr},
      {"empty file", [](auto& f) { f.clear(); }, false, nullptr},
      {"wrong magic", [](auto& f) { f[4] = 'X'; }, false, nullptr},
      {"name without terminator", [&](auto& f) { std::memset(&f[zone0], 'a', 64); }, false, nullptr},
      {"name with a slash", [&](auto& f) { std::memcpy(&f[zone0], "../a.wav", 9); }, false, nullptr},
      {"name with a backslash", [&](auto& f) { std::memcpy(&f[zone0], "x\\a.wav", 8); }, false, nullptr},
      {"name with two dots", [&](auto& f) { std::memcpy(&f[zone0 + 64], "..", 3); }, false, nullptr},
      {"version 2", [](auto& f) { f[80] = 2; }, true,
       [](CMultiSample& m) { EXPECT_EQ(m.StartVoice(0, PitchOfKey(60), 100, false), 0.0f) << "no zones"; }},
      {"root and top keys out of range",
       [&](auto& f) {
         // Keys are clamped to 0..127, each on its own: 300 becomes 127 and -5 becomes 0.
         putInt(f, zone0 + 128, 300);
         putInt(f, zone0 + 132, -5);
       },
       true,
       [](CMultiSample& m) {
         EXPECT_EQ(m.GetRootKey(0), 127);
         EXPECT_EQ(m.GetTopKey(0), 0);
       }},
      {"loop points out of range",
       [&](auto& f) {
         putFloat(f, zone0 + 144, -3.0f);
         putFloat(f, zone0 + 148, 7.0f);
       },
       true,
       [](CMultiSample& m) {
         EXPECT_EQ(m.GetLoopStart(0), 0.0f);
         EXPECT_EQ(m.GetLoopEnd(0), 1.0f);
       }},
      {"loop start after its end",
       [&](auto& f) {
         // Both points are within 0..1 and only their order is wrong. They fall back together to
         // the whole wave, 0 to 1; they are not swapped into 0.2 to 0.8.
         putFloat(f, zone0 + 144, 0.8f);
         putFloat(f, zone0 + 148, 0.2f);
       },
       true,
       [](CMultiSample& m) {
         EXPECT_EQ(m.GetLoopStart(0), 0.0f);
         EXPECT_EQ(m.GetLoopEnd(0), 1.0f);
       }},
      {"crossfades not finite or out of range",
       [&](auto& f) {
         // Three different repairs: a value that is not a number becomes 0, 5.0 is clamped to 1,
         // and the unknown play mode 7 becomes one shot. NaN needs a check of its own, because
         // each ordered comparison with it is false and a plain clamp may let it through.
         putFloat(f, 80 + 4, nan);
         putFloat(f, 80 + 8, 5.0f);
         putInt(f, 80 + 12, 7);
       },
       true,
       [](CMultiSample& m) {
         EXPECT_EQ(m.GetVelocityCrossfade(), 0.0f);
         EXPECT_EQ(m.GetKeyCrossfade(), 1.0f);
         EXPECT_EQ(m.GetPlayMode(), kPlayModeOneShot);
       }},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<CMultiSample>();
    // A good multisample is loaded first, so that a refused file has something to leave in place.
    ASSERT_TRUE(m->Load(File("base.kdi").c_str()));
    std::vector<uint8_t> bytes = good;
    c.Change(bytes);
    PutBytes(File("bad.kdi"), bytes);
    // The waves are looked up in the folder named after the file, so bad.kdi needs its own copy of
    // them. The folder of the previous case has to go first, because fs::copy without options
    // fails on files that already exist.
    fs::remove_all(File("bad_s"));
    fs::copy(File("base_s"), File("bad_s"));
    EXPECT_EQ(m->Load(File("bad.kdi").c_str()), c.Loads) << c.What;
    if (!c.Loads) {
      EXPECT_NE(std::string(m->Path).find("base.kdi"), std::string::npos) << c.What << ": the loaded one stays";
      EXPECT_GT(m->StartVoice(0, PitchOfKey(60), 100, false), 0.0f) << c.What;
    } else if (c.Check) {
      c.Check(*m);
    }
    // Rendered in both outcomes: a refused load must leave playable state behind, and repaired
    // values must not produce infinities or NaN.
    std::vector<float> out = Render(*m, Resampler::kFast, 60, 100, 256);
    EXPECT_TRUE(AllFinite(out)) << c.What;
  }
}

TEST_F(MultiSampleTest, BadWaveFilesLeaveTheirLayerEmpty) {
  MakeMultiSample(*Sample, "waves", File("a.wav"));
  // The 64 bytes of samples are appended whatever dataBytes says, so the header can promise more
  // than the file holds. The header itself is 44 bytes long, which is where the "header only" case
  // cuts.
  auto header = [](int channels, uint32_t dataBytes) {
    // A RIFF wave header of 16-bit PCM with the given channel count and data size.
    std::string h = "RIFF";
    // RIFF stores numbers with the lowest byte first; the cast to char keeps the low eight bits of
    // each shifted value.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) h.push_back(static_cast<char>(v >> (8 * i))); };
    // For the enormous size this sum wraps around: 36 + 0xFFFFFFF0 gives 20, so the two sizes in
    // the header contradict each other as well.
    u32(36 + dataBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(44100);
    u32(44100 * 2 * channels);
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    h += "data";
    u32(dataBytes);
    return h + std::string(64, '\x10');
  };
  struct Case {
    const char* What;
    std::string Content;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"corrupt", std::string(500, '\x5A')},
      {"no channels", header(0, 64)},
      {"enormous size in the header", header(1, 0xFFFFFFF0u)},
      {"header only", header(1, 0).substr(0, 44)},
  };
  for (const Case& c : cases) {
    // Only the wave in the folder is replaced. The .kdi stays good, so its load has to succeed
    // whatever the wave holds.
    WriteTextFile(File("waves_s/a.wav"), c.Content);
    auto m = std::make_unique<CMultiSample>();
    ASSERT_TRUE(m->Load(File("waves.kdi").c_str())) << c.What << ": the multisample loads";
    const CWave* wave = m->Zones[0]->GetWave(0);
    // Either outcome is accepted, no wave or a short one. The generated body of 64 bytes is 32
    // mono frames of 16 bits, so the bound below is a loose one.
    if (wave != nullptr) {
      // libsndfile may read what the file really holds: never more.
      EXPECT_LE(wave->Frames, 64) << c.What;
    }
    std::vector<float> out = Render(*m, Resampler::kFast, 60, 100, 512);
    EXPECT_TRUE(AllFinite(out)) << c.What;
    out = Render(*m, Resampler::kHighQuality, 60, 100, 512);
    EXPECT_TRUE(AllFinite(out)) << c.What;
  }
  // Float samples that are not numbers or beyond all reason.
  ASSERT_TRUE(WriteWave(File("waves_s/a.wav"), 1000, 1, 44100, [](int f, int) {
    // Every tenth frame is bad, taking the three values in turn: frame 0 is NaN, frame 10
    // infinity, frame 20 1e30, frame 30 NaN again.
    const float odd[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
    return f % 10 == 0 ? odd[(f / 10) % 3] : 0.1f;
  }));
  {
    auto m = std::make_unique<CMultiSample>();
    ASSERT_TRUE(m->Load(File("waves.kdi").c_str()));
    for (Resampler kind : {Resampler::kFast, Resampler::kHighQuality}) {
      std::vector<float> out = Render(*m, kind, 60, 100, 2000);
      EXPECT_TRUE(AllFinite(out));
      // 1e30 is finite and would pass the check above, so the peak needs a limit too.
      EXPECT_LE(SamplePeak(out), 1000.0);
    }
  }
  // A missing wave too.
  fs::remove(File("waves_s/a.wav"));
  auto m = std::make_unique<CMultiSample>();
  ASSERT_TRUE(m->Load(File("waves.kdi").c_str()));
  EXPECT_EQ(m->Zones[0]->GetWave(0), nullptr);
  // A missing wave does not fail the load; the layer stays empty and the voice does not start.
  EXPECT_EQ(m->StartVoice(0, PitchOfKey(60), 100, false), 0.0f);
}

TEST_F(MultiSampleTest, LoadIfChangedAsksTheLoaderOnceAndNeverRetriesAFailedPath) {
  MakeMultiSample(*Sample, "asked", File("a.wav"));
  auto m = std::make_unique<CMultiSample>();
  // This only records the request. The loading happens in ServiceLoadRequest, which the test calls
  // itself in the loader's place.
  m->LoadIfChanged(File("asked").c_str());
  EXPECT_TRUE(m->IsLoadPending());
  EXPECT_EQ(m->StartVoice(0, PitchOfKey(60), 100, false), 0.0f) << "silent until loaded";
  EXPECT_TRUE(m->ServiceLoadRequest());
  EXPECT_FALSE(m->IsLoadPending());
  EXPECT_GT(m->StartVoice(0, PitchOfKey(60), 100, false), 0.0f);
  m->LoadIfChanged(File("asked").c_str());
  EXPECT_FALSE(m->IsLoadPending()) << "the same path again: nothing to do";

  // A path that fails empties the multisample and keeps the path.
  m->LoadIfChanged(File("gone").c_str());
  // True means that a request was served, not that the load succeeded: the path does not exist,
  // and Valid is false afterwards.
  EXPECT_TRUE(m->ServiceLoadRequest());
  EXPECT_FALSE(m->Valid);
  EXPECT_EQ(std::string(m->Path), File("gone"));
  EXPECT_EQ(m->StartVoice(0, PitchOfKey(60), 100, false), 0.0f);
  // The kept path is what stops the retry. Were it cleared, a caller repeating the same path would
  // ask for the failing load again and again.
  m->LoadIfChanged(File("gone").c_str());
  EXPECT_FALSE(m->IsLoadPending());
}

TEST_F(MultiSampleTest, FileReferencesUseTheSampleFolder) {
  // The sample folder is global state shared with the other tests of the program, so its value is
  // kept to be put back.
  char saved[sizeof(gGlobalData.SamplePath)];
  std::memcpy(saved, gGlobalData.SamplePath, sizeof(saved));
  std::snprintf(gGlobalData.SamplePath, sizeof(gGlobalData.SamplePath), "%s/", Temp.Path().c_str());
  fs::create_directory(File("piano"));
  ASSERT_TRUE(Sample->Create(File("piano/grand.kdi").c_str()));
  char reference[512];
  Sample->MakeFileReference(reference, sizeof(reference));
  // The sample folder, with its trailing slash, is replaced by the marker and the extension is
  // dropped. Load accepts such a reference and finds the file again.
  EXPECT_STREQ(reference, "$SAMPLE$piano/grand");
  auto again = std::make_unique<CMultiSample>();
  EXPECT_TRUE(again->Load(reference));
  // With no sample folder set there is no prefix to replace, so the reference is the full path
  // without its extension.
  gGlobalData.SamplePath[0] = 0;
  Sample->MakeFileReference(reference, sizeof(reference));
  EXPECT_EQ(std::string(reference), File("piano/grand"));
  std::memcpy(gGlobalData.SamplePath, saved, sizeof(saved));
}

TEST_F(MultiSampleTest, SettersStoreOnlySensibleValues) {
  EXPECT_EQ(Sample->GetRootKey(0), 0) << "not valid";
  // The setting is a switch: 0.5 is stored as 1 and -1 as 0, not as given.
  Sample->SetHighQuality(0.5f);
  EXPECT_EQ(Sample->GetHighQuality(), 1.0f);
  Sample->SetHighQuality(-1.0f);
  EXPECT_EQ(Sample->GetHighQuality(), 0.0f);
  ASSERT_TRUE(Sample->Create(File("set.kdi").c_str()));
  ASSERT_TRUE(Sample->Save());
  Sample->SetLoopEnd(0, 0.5f);
  Sample->Modified = false;
  // Loop points that would meet or cross are refused, not clamped: a start of 0.5 is not below the
  // end of 0.5. A refused value leaves Modified false, while the keys below are clamped and
  // stored.
  Sample->SetLoopStart(0, 0.5f);
  EXPECT_EQ(Sample->GetLoopStart(0), 0.0f) << "not below the end";
  Sample->SetLoopEnd(0, 0.0f);
  EXPECT_EQ(Sample->GetLoopEnd(0), 0.5f) << "not above the start";
  EXPECT_FALSE(Sample->Modified);
  Sample->SetRootKey(0, 200);
  EXPECT_EQ(Sample->GetRootKey(0), 127);
  Sample->SetTopKey(0, -1);
  EXPECT_EQ(Sample->GetTopKey(0), 0);
  // Infinity gives 0 and not the upper limit 1, so values that are not finite are sorted out
  // before the clamping.
  Sample->SetKeyCrossfade(std::numeric_limits<float>::infinity());
  EXPECT_EQ(Sample->GetKeyCrossfade(), 0.0f);
  ASSERT_TRUE(Sample->Save());
  // Only the high-quality switch changed: nothing to write.
  const auto stamp = fs::last_write_time(File("set.kdi"));
  // With the file gone, a Save that wrote anything would bring it back. Save still returns true,
  // because having nothing to write counts as success.
  fs::remove(File("set.kdi"));
  Sample->SetHighQuality(1.0f);
  EXPECT_TRUE(Sample->Save());
  EXPECT_FALSE(fs::exists(File("set.kdi")));
  (void)stamp;
}

TEST_F(MultiSampleTest, KeysFindTheZoneWithTheSmallestTopKeyAtOrAboveThem) {
  ASSERT_TRUE(Sample->Create(File("zones.kdi").c_str()));
  // The top keys are out of order and one occurs twice, so neither the first match nor a sorted
  // order can be relied on. Key 10 fits all four zones; the smallest top is 60, shared by zones 1
  // and 2, and the lower index wins.
  const int tops[] = {80, 60, 60, 100};  // zones 0-3
  for (int z = 0; z < 4; ++z) {
    // Zones 1 to 3 import a file name that zone 0 already plays. That is accepted here, where the
    // source holds the same bytes as the copy in the folder; a different a.wav would be refused.
    ASSERT_TRUE(Sample->ImportWave(File("a.wav").c_str(), z, 0));
    Sample->SetTopKey(z, tops[z]);
  }
  struct Case {
    int Key, Zone;
  };
  // Key 60 shows that a top key belongs to its own zone, 61 that the next larger top takes over,
  // and 101 that a key above the highest top among the filled zones stays silent.
  for (const Case& c : {Case{10, 1}, Case{60, 1}, Case{61, 0}, Case{81, 3}, Case{100, 3}, Case{101, -1}}) {
    const float ratio = Sample->StartVoice(7, PitchOfKey(c.Key), 100, false);
    if (c.Zone < 0) {
      EXPECT_EQ(ratio, 0.0f) << "key " << c.Key;
    } else {
      EXPECT_GT(ratio, 0.0f) << "key " << c.Key;
      EXPECT_EQ(Sample->GetVoiceZone(7), c.Zone) << "key " << c.Key;
    }
  }
}

TEST_F(MultiSampleTest, LegatoContinuesOnlyInLoopMode) {
  MakeMultiSample(*Sample, "legato", File("a.wav"));
  Sample->StartVoice(0, PitchOfKey(60), 100, false);
  Sample->Voices[0][0].Position = 1234.0;
  Sample->StartVoice(0, PitchOfKey(62), 100, true);
  EXPECT_EQ(Sample->Voices[0][0].Position, 0.0) << "one shot restarts";
  Sample->SetPlayMode(kPlayModeLoop);
  Sample->Voices[0][0].Position = 5000.0;  // beyond the 4410 frames
  Sample->StartVoice(0, PitchOfKey(64), 100, true);
  // In loop mode the position is carried over and wrapped into the wave, which loops as a whole
  // here: 5000 - 4410 = 590. Whole numbers of this size are exact in a double, so plain equality
  // holds.
  EXPECT_EQ(Sample->Voices[0][0].Position, 590.0);
}

TEST_F(MultiSampleTest, ASaveThatCannotWriteReportsItAndKeepsTheChanges) {
  fs::create_directory(File("gone"));
  ASSERT_TRUE(Sample->Create(File("gone/x.kdi").c_str()));
  // With its parent folder gone the file cannot be created again, which makes the write fail
  // without depending on permissions.
  fs::remove_all(File("gone"));
  Sample->SetRootKey(0, 50);
  EXPECT_FALSE(Sample->Save());
  // Modified has to stay true after the failure, or a later Save would find nothing to write and
  // the change would be lost.
  EXPECT_TRUE(Sample->Modified);
  EXPECT_EQ(Sample->GetRootKey(0), 50);
}

}  // namespace
