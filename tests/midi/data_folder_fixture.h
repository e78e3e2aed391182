// A private data folder for one test: gGlobalData.InstallPath points at a
// temporary folder (with a "Tuning" folder in it) and gGlobalData.UserPath at
// an empty folder "user" in it until the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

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
  }
  void TearDown() override {
    std::strcpy(gGlobalData.InstallPath, SavedInstallPath.c_str());
    std::strcpy(gGlobalData.UserPath, SavedUserPath.c_str());
  }

  std::string DataFile(const std::string& name) const { return Temp.Path(name); }
  std::string TuningFile(const std::string& name) const { return Temp.Path("Tuning/" + name); }
  std::string UserFile(const std::string& name) const { return Temp.Path("user/" + name); }

  CTempFolder Temp;

 private:
  std::string SavedInstallPath;
  std::string SavedUserPath;
};
