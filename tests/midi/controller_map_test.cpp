/*
 * Checks how a controller map assigns MIDI controllers to parameters and how it survives being
 * written to and read from disk. Maps are compared through their serialised bytes, so one
 * comparison covers both the class and the index of every entry. The file tests save or hand-build
 * an image, load it, and check both the returned status and the map left behind. The last tests
 * construct a CMIDI, which reads its map from the data folder during construction, so the file
 * must be in place before that.
 */
#include "midi/controller_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "midi/data_folder_fixture.h"
#include "midi/midi.h"

namespace {

// GoogleTest builds a new fixture object for each test, so edits to Map in one test cannot reach
// another.
class ControllerMapTest : public DataFolderFixture {
 protected:
  CControllerMap Map;  // the built-in assignments
};

std::vector<uint8_t> MapBytes(const CControllerMap& map) {
  std::vector<uint8_t> bytes(kControllerMapFileSize);
  map.ToBytes(bytes.data());
  return bytes;
}

// Going through uint16_t gives negative values their two's complement bytes: -2 is stored as FE
// FF.
void PutLe16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
  bytes[at] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Building the string from a range keeps zero bytes, which a C string would end at.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST_F(ControllerMapTest, BuiltInAssignments) {
  // Controller -> part parameter id; -1 = no target.
  const struct {
    int controller, id;
  } cases[] = {
      {0, -1},    {1, -1},    {7, -1},    {8, 60},    {10, 21},   {11, -1},   {12, 299},  {19, 306},  {20, -1},
      {21, 7},    {25, 11},   {26, 1},    {27, 3},    {29, 6},    {32, -1},   {35, 215},  {36, 219},  {40, 155},
      {44, 217},  {47, 331},  {48, 64},   {54, 13},   {55, -1},   {56, 14},   {61, 234},  {64, -1},   {71, 17},
      {74, 16},   {77, 230},  {80, 186},  {83, 189},  {84, 193},  {87, 196},  {88, 36},   {95, 43},   {102, 31},
      {103, 22},  {111, 30},  {112, 44},  {119, 51},  {120, -1},  {123, -1},  {127, -1},
  };
  for (const auto& c : cases) {
    ControllerTarget target = Map.Get(c.controller);
    if (c.id < 0) {
      EXPECT_EQ(target.Class, -1) << c.controller;
    } else {
      EXPECT_EQ(target.Class, 0) << c.controller;
      EXPECT_EQ(target.Index, c.id) << c.controller;
    }
  }
  // The table above samples only some controllers. The total, 80, also catches an assignment added
  // or lost on a controller it does not list.
  int assigned = 0;
  for (int c = 0; c < kMidiControllers; ++c) assigned += Map.Get(c).Class >= 0;
  EXPECT_EQ(assigned, 3 + 8 + 5 + 4 + 2 + 5 + 8 + 6 + 1 + 4 + 4 + 4 + 8 + 10 + 8);
}

TEST_F(ControllerMapTest, FileLayoutIsClassesThenIndexesLittleEndian) {
  // An index above 255 fills both bytes, so a swapped byte order would show: 0x234 must appear as
  // 34 02 at offsets 266 and 267.
  Map.Set(5, ControllerTarget{0, 0x234});
  Map.Set(6, ControllerTarget{3, 145});
  std::vector<uint8_t> bytes = MapBytes(Map);
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes[2 * 5], 0);
  EXPECT_EQ(bytes[2 * 5 + 1], 0);
  EXPECT_EQ(bytes[256 + 2 * 5], 0x34);
  EXPECT_EQ(bytes[256 + 2 * 5 + 1], 0x02);
  EXPECT_EQ(bytes[2 * 6], 3);
  EXPECT_EQ(bytes[256 + 2 * 6], 145);
  // Controller 0 has no target: class -1.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
}

TEST_F(ControllerMapTest, SaveAndLoadRoundTrip) {
  // 2271 is the highest part id a file may hold; the damaged-file test has 2272 refused.
  Map.Set(3, ControllerTarget{0, 2271});
  Map.Set(8, ControllerTarget{1, 1027});
  Map.Clear(12);
  std::vector<uint8_t> saved = MapBytes(Map);
  const std::string path = DataFile("KDMIDI.kdm");
  ASSERT_TRUE(Map.Save(path.c_str()));
  EXPECT_EQ(ReadTextFile(path), std::string(saved.begin(), saved.end()));

  // Dropping the edits first means that only a working Load can bring them back.
  Map.SetBuiltIn();
  EXPECT_EQ(Map.Load(path.c_str()), kDataFileLoaded);
  EXPECT_EQ(MapBytes(Map), saved);
  EXPECT_EQ(Map.Get(3).Index, 2271);
  EXPECT_EQ(Map.Get(8).Class, 1);
  EXPECT_EQ(Map.Get(12).Class, -1);
}

TEST_F(ControllerMapTest, DamagedFilesLeaveTheMapUnchanged) {
  std::vector<uint8_t> good = MapBytes(Map);
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damages;
  damages.push_back({"empty", {}});
  // The size must be exactly 512 bytes: 0, 256, 511 and 513 are all refused.
  damages.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 511)});
  damages.push_back({"half", std::vector<uint8_t>(good.begin(), good.begin() + 256)});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  damages.push_back({"long", longer});
  std::vector<uint8_t> badClass = good;
  // Class values start at offset 0, two bytes per controller, so this overwrites the class of
  // controller 9.
  PutLe16(badClass, 2 * 9, 10);
  damages.push_back({"class 10", badClass});
  std::vector<uint8_t> negativeClass = good;
  // -1 is the one negative class allowed, meaning no target; -2 is damage.
  PutLe16(negativeClass, 2 * 9, -2);
  damages.push_back({"class -2", negativeClass});
  std::vector<uint8_t> idTooLarge = good;
  PutLe16(idTooLarge, 2 * 8, 0);
  PutLe16(idTooLarge, 256 + 2 * 8, 2272);
  damages.push_back({"part id 2272", idTooLarge});
  std::vector<uint8_t> negativeId = good;
  PutLe16(negativeId, 256 + 2 * 127, -5);
  // Controller 127 has no built-in target. It needs class 0 here, because the index of an
  // unassigned entry is not checked.
  PutLe16(negativeId, 2 * 127, 0);
  damages.push_back({"part id -5", negativeId});
  std::vector<uint8_t> negativeOther = good;
  PutLe16(negativeOther, 2 * 1, 2);
  // Classes other than 0 have their index checked too, at least against negative values.
  PutLe16(negativeOther, 256 + 2 * 1, -1);
  damages.push_back({"glob index -1", negativeOther});

  // A map that differs from the built-in one, so a partial load would show.
  Map.Set(100, ControllerTarget{0, 500});
  std::vector<uint8_t> before = MapBytes(Map);
  for (const Damage& d : damages) {
    const std::string path = DataFile("bad.kdm");
    WriteBytes(path, d.bytes);
    EXPECT_EQ(Map.Load(path.c_str()), kDataFileDamaged) << d.name;
    EXPECT_EQ(MapBytes(Map), before) << d.name;
  }
  // A missing file gets its own status, distinct from a damaged one, and also leaves the map
  // alone.
  EXPECT_EQ(Map.Load(DataFile("missing.kdm").c_str()), kDataFileMissing);
  EXPECT_EQ(MapBytes(Map), before);
}

TEST_F(ControllerMapTest, UnassignedEntriesMayCarryAnyIndex) {
  std::vector<uint8_t> bytes = MapBytes(Map);
  PutLe16(bytes, 2 * 0, -1);
  // 12345 would be refused as a part id, but with class -1 the index does not matter.
  PutLe16(bytes, 256 + 2 * 0, 12345);
  ASSERT_TRUE(Map.FromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(Map.Get(0).Class, -1);
}

TEST_F(ControllerMapTest, SaveFailureKeepsTheOldFile) {
  const std::string path = DataFile("KDMIDI.kdm");
  ASSERT_TRUE(Map.Save(path.c_str()));
  const std::string old = ReadTextFile(path);
  // The map now differs from the saved file, so a stray write to that file would show in the
  // comparison.
  Map.Set(1, ControllerTarget{0, 20});
  EXPECT_FALSE(Map.Save(DataFile("no-such-folder/KDMIDI.kdm").c_str()));
  EXPECT_EQ(ReadTextFile(path), old);
}

TEST_F(ControllerMapTest, TheMidiFrontEndReadsTheMapOfTheDataFolder) {
  Map.Set(2, ControllerTarget{0, 16});
  // Controller 74 has id 16 in the built-in map. Clearing it leaves controller 2 as the only one
  // the lookup below can find.
  Map.Clear(74);
  ASSERT_TRUE(Map.Save(DataFile("KDMIDI.kdm").c_str()));
  std::vector<uint8_t> stored = MapBytes(Map);

  auto engine = std::make_unique<CEngine>();
  auto midi = std::make_unique<CMIDI>(engine.get(), nullptr);
  EXPECT_EQ(MapBytes(midi->GetControllerMap()), stored);
  EXPECT_EQ(midi->FindController(0, 16), 2);

  // The map is saved to the user's data folder (made on first use), the
  // factory map stays as it was, and the next load reads the user's.
  const std::string factory = ReadTextFile(DataFile("KDMIDI.kdm"));
  // Id 17 here against 16 in the factory file shows which of the two the reload has read.
  midi->GetControllerMap().Set(2, ControllerTarget{0, 17});
  ASSERT_TRUE(midi->SaveControllerMap());
  EXPECT_TRUE(std::filesystem::is_regular_file(UserFile("KDMIDI.kdm")));
  EXPECT_EQ(ReadTextFile(DataFile("KDMIDI.kdm")), factory);
  midi->GetControllerMap().SetBuiltIn();
  midi->LoadSettings();
  EXPECT_EQ(midi->GetControllerMap().Get(2).Index, 17);
}

TEST_F(ControllerMapTest, WithoutAUserFolderTheMapIsNotSavedAnywhere) {
  // With an empty user path the save must fail rather than fall back to the data folder.
  gGlobalData.UserPath[0] = 0;
  auto engine = std::make_unique<CEngine>();
  auto midi = std::make_unique<CMIDI>(engine.get(), nullptr);
  EXPECT_FALSE(midi->SaveControllerMap());
  EXPECT_FALSE(std::filesystem::exists(DataFile("KDMIDI.kdm")));
}

TEST_F(ControllerMapTest, ADamagedMapFileKeepsTheBuiltInMap) {
  // At 100 bytes the file has the wrong size, so the load is refused and the built-in assignments
  // stay in force.
  WriteTextFile(DataFile("KDMIDI.kdm"), std::string(100, '\x7f'));
  std::vector<uint8_t> builtIn = MapBytes(Map);
  auto engine = std::make_unique<CEngine>();
  auto midi = std::make_unique<CMIDI>(engine.get(), nullptr);
  EXPECT_EQ(MapBytes(midi->GetControllerMap()), builtIn);
}

}  // namespace
