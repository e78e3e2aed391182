// Tests of the plug-in module as a host sees it: the module file libkivo.so
// loaded once per test suite through the host API, with an empty data folder
// of its own, and helpers that render an instance in host blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/plugin_host.h"
#include "integration/instrument_host.h"
#include "platform/temp_folder.h"

class CModuleTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    Folder = new CTempFolder;
    // The module finds its data folder when it loads.
    setenv("KIVO_DATA_DIR", (Folder->Path() + "/").c_str(), 1);
    Module = new CPlugInModule;
    ASSERT_TRUE(Module->Load(KIVO_MODULE_PATH)) << Module->GetError();
    unsetenv("KIVO_DATA_DIR");
  }
  static void TearDownTestSuite() {
    delete Module;
    Module = nullptr;
    delete Folder;
    Folder = nullptr;
  }

  static std::unique_ptr<CPlugInInstance> NewInstance(double rate = kHostRate, bool withViews = true) {
    auto instance = std::make_unique<CPlugInInstance>(*Module, rate, kDefaultMaxBlockFrames, -1, withViews);
    EXPECT_TRUE(instance->IsValid()) << instance->GetCreateResult();
    return instance;
  }

  // Renders `frames` frames in host blocks of `block` frames.
  static CStereo Render(CPlugInInstance& instance, int frames, int block = 512) {
    return RenderInBlocks(frames, block, [&instance](float* left, float* right, int n) {
      float* channels[2] = {left, right};
      EXPECT_EQ(instance.Render(channels, 2, n), n);
    });
  }

  static CPlugInModule* Module;
  static CTempFolder* Folder;
};

inline CPlugInModule* CModuleTest::Module = nullptr;
inline CTempFolder* CModuleTest::Folder = nullptr;
