/*
 * Exercises OSFile against real files in a temporary folder: little-endian word reads, block reads
 * counted in items, failed opens, and opening by a name relative to the data folder. Each test
 * builds its own folder and file object. The last one also redirects the global InstallPath for
 * the length of one call.
 */
#include "platform/os_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/global_data.h"
#include "platform/temp_folder.h"

namespace {
TEST(OSFile, ReadsLittleEndianWordsAndZeroAtTheEnd) {
  CTempFolder temp;
  WriteTextFile(temp.Path("words"), std::string("\x34\x12\xFF\xFE\x07", 5));
  OSFile file;
  ASSERT_TRUE(file.Open(temp.Path("words").c_str(), "rb"));
  EXPECT_EQ(file.GetPath(), temp.Path("words"));
  EXPECT_EQ(file.ReadWord(), 0x1234);
  EXPECT_EQ(file.ReadWord(), 0xFEFF);
  EXPECT_EQ(file.ReadWord(), 0);  // one byte left
  EXPECT_EQ(file.ReadWord(), 0);
}

TEST(OSFile, ReadCountsWholeItems) {
  CTempFolder temp;
  WriteTextFile(temp.Path("ten"), "0123456789");
  OSFile file;
  ASSERT_TRUE(file.Open(temp.Path("ten").c_str(), "rb"));
  char buffer[16] = {};
  // The count comes before the item size, the reverse of fread. The two bytes left after the
  // second item do not make a third, so the next read gives 0.
  EXPECT_EQ(file.Read(buffer, 3, 4), 2u);  // 10 bytes hold two 4-byte items
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_EQ(file.Read(buffer, 1, 4), 0u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  file.Close();  // closing twice is harmless
  EXPECT_EQ(file.Read(buffer, 1, 1), 0u);
  EXPECT_EQ(file.ReadWord(), 0);
}

TEST(OSFile, OpenFailuresAreReported) {
  CTempFolder temp;
  OSFile file;
  EXPECT_FALSE(file.Open(temp.Path("missing").c_str(), "rb"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetPath(), temp.Path("missing"));
  const std::string tooLong = "/" + std::string(kPathMax, 'x');
  EXPECT_FALSE(file.Open(tooLong.c_str(), "rb"));
  EXPECT_FALSE(file.Open(nullptr, "rb"));
}

TEST(OSFile, OpensFilesOfTheDataFolder) {
  CTempFolder temp;
  WriteTextFile(temp.Path("KIVO.gui"), "GUI!");
  const std::string saved = gGlobalData.InstallPath;
  std::strcpy(gGlobalData.InstallPath, (temp.Path() + "/").c_str());
  OSFile file;
  // The result is kept in a variable so that InstallPath is restored before the ASSERT, which
  // leaves the test at once when it fails.
  const bool opened = file.OpenDataFile("KIVO.gui", "rb");
  std::strcpy(gGlobalData.InstallPath, saved.c_str());
  ASSERT_TRUE(opened);
  EXPECT_EQ(file.GetPath(), temp.Path("KIVO.gui"));
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 4, 1), 4u);
  EXPECT_EQ(std::string(buffer, 4), "GUI!");
}
}  // namespace
