// A private data folder for one test: gGlobalData.InstallPath points at a
// temporary folder (with a "Tuning" folder in it) and gGlobalData.UserPath at
// an empty folder "user" in it until the test ends. The
// process-wide controller map is put back to what it was, so no test leaks
// its assignments into another.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "midi/controller_map.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"

class DataFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Temp.Path().empty());
    SavedInstallPath = gGlobalData.InstallPath;
    SavedUserPath = gGlobalData.UserPath;
    std::string folder = Temp.Path() + "/";
    ASSERT_LT(folder.size() + 5, sizeof(gGlobalData.InstallPath));
    std::strcpy(gGlobalData.InstallPath, folder.c_str());
    std::strcpy(gGlobalData.UserPath, (folder + "user/").c_str());
    std::filesystem::create_directory(Temp.Path("Tuning"));
    gControllerMap.ToBytes(SavedMap);
    gControllerMap.SetBuiltIn();
  }
  void TearDown() override {
    std::strcpy(gGlobalData.InstallPath, SavedInstallPath.c_str());
    std::strcpy(gGlobalData.UserPath, SavedUserPath.c_str());
    gControllerMap.FromBytes(SavedMap, sizeof(SavedMap));
  }

  std::string DataFile(const std::string& name) const { return Temp.Path(name); }
  std::string TuningFile(const std::string& name) const { return Temp.Path("Tuning/" + name); }
  std::string UserFile(const std::string& name) const { return Temp.Path("user/" + name); }

  CTempFolder Temp;

 private:
  std::string SavedInstallPath;
  std::string SavedUserPath;
  uint8_t SavedMap[kControllerMapFileSize] = {};
};
