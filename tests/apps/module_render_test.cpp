// kivo-render plays the instrument through the plug-in module; the direct
// drive of the instrument class stays as the reference it must match to the
// bit.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../apps/kivo-render/demo_phrase.h"
#include "../../apps/kivo-render/render_loop.h"
#include "apps/kivo_render_run.h"
#include "hostlib/module_host.h"
#include "midi/smf_builder.h"

namespace {

// Two seconds at 120 BPM on three channels: a program change and channel
// pressure (two-byte messages), controllers and pitch bend.
Bytes Song() {
  CTrackBuilder conductor;
  conductor.Tempo(0, 500000).End(0);
  CTrackBuilder notes;
  notes.Event(0, {0xC1, 12})
      .Event(0, {0x90, 60, 100})
      .Event(0, {0x91, 48, 110})
      .Event(17, {0xB0, 1, 100})
      .Event(30, {0xE0, 0, 80})
      .Event(20, {0xD0, 90})
      .Event(29, {0x80, 60, 0})
      .Event(0, {0x92, 72, 90})
      .Event(50, {0xE0, 0, 64})
      .Event(46, {0x81, 48, 0})
      .Event(96, {0x82, 72, 0})
      .End(96);
  return Concat({SmfHeader(1, 2, 96), conductor.Chunk(), notes.Chunk()});
}

// The song rendered by the instrument class itself, interleaved.
std::vector<float> RenderDirect(const std::vector<MidiFileEvent>& events, uint64_t frames, int block) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  synth->setSampleRate(static_cast<float>(kHostRate));
  synth->setBlockSize(block);  // as the module's host does
  synth->SetOfflineRender(true);  // as kivo-render asks the module to
  synth->resume();
  std::vector<float> out;
  DriveInstrument(*synth, events, frames, block, [&](const float* left, const float* right, int n) {
    for (int i = 0; i < n; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
    return true;
  });
  return out;
}

std::vector<float> RenderModule(CPlugInInstance& instance, const std::vector<MidiFileEvent>& events, uint64_t frames,
                                int block) {
  std::vector<float> out;
  EXPECT_TRUE(DriveModule(instance, events, frames, block, [&](const float* left, const float* right, int n) {
    for (int i = 0; i < n; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
    return true;
  }));
  return out;
}

// The direct instrument reads the same (empty) data folder as the module.
class CDirectDataFolder {
 public:
  explicit CDirectDataFolder(const std::string& folder) {
    std::memcpy(Saved, gGlobalData.InstallPath, sizeof(Saved));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", folder.c_str());
  }
  ~CDirectDataFolder() { std::memcpy(gGlobalData.InstallPath, Saved, sizeof(Saved)); }

 private:
  char Saved[sizeof(gGlobalData.InstallPath)];
};

using ModuleRender = CModuleTest;

TEST_F(ModuleRender, ModuleDriveMatchesTheDirectDriveToTheBit) {
  CDirectDataFolder data(Folder->Path());
  uint64_t end = 0;
  std::vector<MidiFileEvent> events = BuildDemoPhrase(kHostRate, &end);
  // The first two seconds of the demo.
  const uint64_t frames = 2 * kHostRate;
  while (!events.empty() && events.back().Frame >= frames) events.pop_back();
  for (int block : {256, 7, 4096}) {
    const std::vector<float> direct = RenderDirect(events, frames, block);
    auto instance = NewInstance();
    const std::vector<float> module = RenderModule(*instance, events, frames, block);
    ASSERT_EQ(module.size(), direct.size());
    EXPECT_GT(Peak(direct), 0.05);
    EXPECT_EQ(std::memcmp(module.data(), direct.data(), direct.size() * sizeof(float)), 0) << "block " << block;
  }
}

TEST(KivoRenderModule, WritesWhatTheDirectDriveRenders) {
  CTempFolder folder;
  ASSERT_TRUE(WriteFileBytes(folder.Path("song.mid"), Song()));
  // The module named on the command line, not the one beside the program.
  std::filesystem::copy_file(KIVO_MODULE_PATH, folder.Path("copy.so"));
  ASSERT_EQ(RunKivoRender(folder, "--module ./copy.so --block 100 --tail 0.5 song.mid out.wav"), 0)
      << ReadTextFile(folder.Path("stderr.txt"));
  std::vector<float> written;
  ASSERT_TRUE(ReadWave(folder.Path("out.wav"), &written));

  CMIDIFile song;
  ASSERT_TRUE(song.Load(folder.Path("song.mid").c_str(), kHostRate)) << song.GetError();
  CDirectDataFolder data(folder.Path("data"));
  const std::vector<float> direct = RenderDirect(song.GetEvents(), song.GetEndFrame() + kHostRate / 2, 100);
  ASSERT_EQ(written.size(), direct.size());
  EXPECT_GT(Peak(direct), 0.05);
  EXPECT_EQ(std::memcmp(written.data(), direct.data(), direct.size() * sizeof(float)), 0);
}

}  // namespace
