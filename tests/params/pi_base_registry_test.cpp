/*
 * Checks the parameter registry that constructing a CPIBase fills, comparing its ranges, maxima,
 * defaults, names, menus and automation maps with literal tables. Records are addressed by one
 * flat number: part ids are used as they are, while Sys, mixer and master numbers first go through
 * small offset helpers. The fixture tests share a single registry and read it through Info, so a
 * test that registers something builds an instance of its own. The tests after them construct the
 * object over garbage memory, link and unlink an editor listener, and attach an engine to see
 * which table handles are written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/tables/tl_waves.h"
#include "engine/voice_signal_record.h"
#include "params/menus/menu_resource.h"
#include "params/pi_base.h"

namespace {

// The shared instance lives from SetUpTestSuite to TearDownTestSuite, so a change made to it in
// one test would be seen by the tests that run after it. Treat it as read-only here.
class PIBaseRegistryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Base = new CPIBase(); }
  static void TearDownTestSuite() {
    delete Base;
    Base = nullptr;
  }
  // Takes a flat record number, not a number local to a class. It uses EXPECT_NE because the
  // ASSERT macros need a function returning void. The pointer is dereferenced even after a logged
  // failure, so pass only numbers that have a record.
  static const ParameterInfo& Info(int32_t record) {
    const ParameterInfo* info = Base->GetParameterInfo(record);
    EXPECT_NE(info, nullptr) << record;
    return *info;
  }
  static CPIBase* Base;
};

CPIBase* PIBaseRegistryTest::Base = nullptr;

// These three helpers turn a number within a class into a flat record number. The record's own Id
// field keeps the local number: MixRecord(2) leads to a record whose Id is 2.
int32_t SysRecord(int32_t n) { return kSysRecordFirst + n; }
int32_t MixRecord(int32_t n) { return kMixerRecordFirst + n; }
int32_t MasterRecord(int32_t n) { return kMasterRecordFirst + n; }

// Automation indexes 56-136: the named ids above 55 in the order hosts know them.
const int32_t kNamedAutomationIds[] = {
    62,  63,  58,  61,  64,  59,  145, 60,  148, 149, 153, 154, 155, 161, 162, 163, 170,
    171, 172, 180, 181, 185, 186, 187, 188, 189, 192, 193, 194, 195, 196, 199, 200, 201,
    202, 203, 206, 207, 208, 209, 210, 338, 215, 219, 223, 227, 230, 234, 271, 272, 279,
    280, 281, 282, 283, 284, 286, 287, 288, 289, 290, 293, 294, 295, 296, 299, 300, 301,
    302, 303, 304, 305, 306, 324, 328, 329, 364, 365, 361, 363, 362,
};

}  // namespace

// Builds the whole expected map in three stretches and then compares it index by index: indexes 0
// to 55 map to themselves, 56 to 136 come from the named list, and 137 to 511 take the ids that
// are left.
TEST_F(PIBaseRegistryTest, AutomationMapIsTheKnownPermutation) {
  // The count is fixed at 81 because the loop below and the start of the last stretch, 56 + 81 =
  // 137, both rely on it. A new entry in the list means changing all three together.
  ASSERT_EQ(sizeof(kNamedAutomationIds) / sizeof(kNamedAutomationIds[0]), 81u);
  // The -1 is no valid id, so a slot that none of the stretches filled could not match by chance.
  std::vector<int32_t> expected(kAutomationSize, -1);
  std::set<int32_t> used;
  for (int32_t i = 0; i <= 55; ++i) {
    expected[i] = i;
    used.insert(i);
  }
  for (int32_t k = 0; k < 81; ++k) {
    expected[56 + k] = kNamedAutomationIds[k];
    used.insert(kNamedAutomationIds[k]);
  }
  // The rest follow in ascending id order.
  int32_t next = 137;
  // Ids 56 and 57 are not in the named list, so they take indexes 137 and 138. Ids 58 to 64 are
  // all in it and are skipped, which puts id 65 at index 139.
  for (int32_t id = 0; id < kAutomationSize; ++id)
    if (used.count(id) == 0) expected[next++] = id;
  // Ending exactly at 512 means that 375 ids were left over, so the first two stretches together
  // used 137 different ids and the named list has no duplicate.
  ASSERT_EQ(next, kAutomationSize);

  for (int32_t index = 0; index < kAutomationSize; ++index)
    EXPECT_EQ(Base->GetAutomationId(index), expected[index]) << "index " << index;

  // Literal checks at the seams between the stretches, independent of the vector built above. The
  // last two show that an index just outside either end gives -1.
  EXPECT_EQ(Base->GetAutomationId(56), 62);
  EXPECT_EQ(Base->GetAutomationId(136), 362);
  EXPECT_EQ(Base->GetAutomationId(137), 56);
  EXPECT_EQ(Base->GetAutomationId(138), 57);
  EXPECT_EQ(Base->GetAutomationId(139), 65);
  EXPECT_EQ(Base->GetAutomationId(-1), -1);
  EXPECT_EQ(Base->GetAutomationId(512), -1);
}

// Follows each index to its id and back again, through the lookup function and also through the
// AutomationIndex stored in the record, so the two copies of the inverse map cannot drift apart.
TEST_F(PIBaseRegistryTest, AutomationMapsAreInverse) {
  std::set<int32_t> ids;
  for (int32_t index = 0; index < kAutomationSize; ++index) {
    const int32_t id = Base->GetAutomationId(index);
    // The bounds are asserted rather than expected because the id is used as a record number a few
    // lines further down.
    ASSERT_GE(id, 0);
    ASSERT_LT(id, kAutomationSize);
    ids.insert(id);
    EXPECT_EQ(Base->GetAutomationIndex(id), index);
    EXPECT_EQ(Info(id).AutomationIndex, index);
  }
  // Had two indexes shared an id, the set would be smaller than the number of indexes. With the
  // range check above, this proves that each id below 512 is reached exactly once.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kAutomationSize));
  for (int32_t id = 1; id <= 55; ++id) EXPECT_EQ(Base->GetAutomationIndex(id), id);
  EXPECT_EQ(Base->GetAutomationIndex(0), 0);
  // Ids from 512 on have no automation index.
  EXPECT_EQ(Info(512).AutomationIndex, -1);
  EXPECT_EQ(Info(2271).AutomationIndex, -1);
}

// Recomputes the maximum of each record that has a value list from the menu resource itself, so
// editing a menu without the registry following it shows up here.
TEST_F(PIBaseRegistryTest, ListMaximaComeFromTheValueLists) {
  // The menu resource is built on this table, so the table is declared first and is destroyed
  // last.
  auto table = std::make_unique<CMenuTable>();
  CUIMenuResource menus(*table);
  int32_t withList = 0;
  for (int32_t record = 0; record < kParameterRecords; ++record) {
    const ParameterInfo& info = Info(record);
    // A list number of 0 means the parameter has no value list. Maxima of such records are covered
    // by the literal tables in the next two tests.
    if (info.ValueList <= 0) continue;
    ++withList;
    float expected = static_cast<float>(menus.GetMaxValue(info.ValueList));
    // Lists 110 and 120 are exceptions: their maxima are the fixed numbers 37 and 90, whatever the
    // menu resource reports. Part ids 65 to 84 use the first and 85 to 104 the second.
    if (info.ValueList == 110) expected = 37;
    if (info.ValueList == 120) expected = 90;
    EXPECT_EQ(info.Maximum, expected) << "record " << record << " list " << info.ValueList;
  }
  // Keeps the loop from passing with nothing checked, as it would if the records had lost their
  // list numbers.
  EXPECT_GT(withList, 100);
}

// Maximum cannot be read off Range alone, which is why it is listed separately. Id 148 has range
// 96 and maximum 96, id 146 has range 128 but maximum 36 through its list, and id 346 has range 1
// but maximum 0.
TEST_F(PIBaseRegistryTest, PartMaximaAsListed) {
  const struct {
    int32_t Id;
    float Max;
  } cases[] = {
      {0, 128},   {1, 128},   {56, 128},  {65, 37},   {84, 37},   {85, 90},   {104, 90},  {146, 36},  {148, 96},
      {149, 100}, {151, 1},   {155, 65},  {163, 65},  {172, 65},  {182, 15},  {191, 6},   {212, 6},   {213, 6},
      {225, 6},   {216, 4},   {228, 4},   {229, 7},   {233, 7},   {237, 47},  {259, 47},  {339, 47},  {384, 47},
      {385, 47},  {267, 1},   {268, 1},   {269, 2},   {271, 15},  {272, 2},   {278, 2},   {285, 2},   {292, 3},
      {327, 1},   {329, 32},  {330, 3},   {342, 3},   {331, 10},  {334, 3},   {335, 8},   {336, 25},  {337, 3},
      {340, 8},   {344, 32},  {346, 0},   {352, 0},   {353, 0},   {354, 0},   {366, 0},   {367, 0},   {371, 0},
      {372, 0},   {373, 0},   {377, 0},   {378, 0},   {379, 0},   {383, 0},   {364, 15},  {365, 15},  {386, 13},
      {387, 2},   {389, 2},   {416, 128}, {1023, 128}, {1024, 0}, {2271, 0},
  };
  // Exact comparison is fine for these floats, since small whole numbers are represented without
  // rounding.
  for (const auto& c : cases) EXPECT_EQ(Info(c.Id).Maximum, c.Max) << "id " << c.Id;
}

// The same local number means different records in different classes: number 7 has maximum 0 in
// Sys, 16 in the mixer and 128 in master. A slip in one of the class offsets would therefore show
// up here.
TEST_F(PIBaseRegistryTest, SysMixerAndMasterMaximaAsListed) {
  const struct {
    int32_t Record;
    float Max;
  } cases[] = {
      {SysRecord(1), 31},     {SysRecord(2), 31},     {SysRecord(3), 0},      {SysRecord(4), 0},
      {SysRecord(5), 127},    {SysRecord(6), 128},    {SysRecord(40), 127},   {SysRecord(55), 127},
      {SysRecord(96), 128},   {SysRecord(97), 128},   {SysRecord(98), 128},   {SysRecord(99), 5},
      {SysRecord(100), 23},   {SysRecord(101), 23},   {SysRecord(104), 127},  {SysRecord(105), 127},
      {SysRecord(108), 16},   {SysRecord(111), 128},  {SysRecord(116), 128},  {SysRecord(118), 16},
      {SysRecord(0), 0},      {SysRecord(7), 0},      {SysRecord(127), 0},  // not filled: zero
      {MixRecord(0), 128},    {MixRecord(1), 128},    {MixRecord(2), 128},    {MixRecord(3), 128},
      {MixRecord(4), 15},     {MixRecord(5), 107},    {MixRecord(6), 107},    {MixRecord(7), 16},
      {MixRecord(9), 128},    {MixRecord(10), 32},    {MixRecord(11), 128},   {MixRecord(14), 7},
      {MixRecord(15), 1},     {MixRecord(8), 0},      {MixRecord(31), 0},
      {MasterRecord(6), 128}, {MasterRecord(7), 128}, {MasterRecord(17), 128}, {MasterRecord(24), 128},
      {MasterRecord(0), 0},   {MasterRecord(25), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Info(c.Record).Maximum, c.Max) << "record " << c.Record;
  // Sixteen neighbouring Sys records share one value list. The table above checks the maximum of
  // only the first and the last of them.
  for (int32_t n = 40; n <= 55; ++n) EXPECT_EQ(Info(SysRecord(n)).ValueList, 10060) << n;
}

// Long and short names are independent, and either may be empty. An empty short name also differs
// from "n/a": ids 0, 56 and 1024, which nothing registers, show "n/a", while id 65 has two empty
// texts. The newline that starts the short name of id 179 is part of the text.
TEST_F(PIBaseRegistryTest, NamesAsListed) {
  const struct {
    int32_t Record;
    const char* Long;
    const char* Short;
  } cases[] = {
      {1, "Osc1 WM", "WM"},
      {6, "Osc3 FM Idx", "FM Index"},
      {11, "Mix Inp5", "Input 5"},
      {14, "WG Feedback", "Feedback"},
      {17, "Flt1 Reson", "Reso"},
      {25, "FF Frequ2", "Frq 2"},
      {28, "FF Frequ3", "Frq 3"},
      {31, "FF Depth", "Depth"},
      {35, "Flt2 Shift", "Shift"},
      {36, "MdAmnt01", ""},
      {55, "MdAmnt20", ""},
      {57, "", "Pitchbend"},
      {60, "Amp X-fade", "X-fader"},
      {145, "KB Glide", "Glide"},
      {146, "", "Bend"},
      {172, "Osc3 Wave", "Waveform"},
      {179, "", "\nCrackle"},
      {210, "EG4 Release", "Release"},
      {227, "LFO4 Rate", "Rate"},
      {238, "", "FM in"},
      {255, "", "Input A"},
      {339, "", "Input B"},
      {257, "", "Input"},
      {384, "", "Input L"},
      {385, "", "Input R"},
      {237, "", ""},
      {283, "ModFx Feedb", "Feedback"},
      {286, "DlyFx Delay1", "Delay 1"},
      {296, "OvdFx Drive", "Drive"},
      {306, "8D Y4", ""},
      {329, "SOsc Raster", "Raster"},
      {338, "EG Times", "Time"},
      {361, "TCutoff", "TCut"},
      {362, "TReson", "TReson"},
      {364, "TFlt1", "TFlt1"},
      {353, "", "n/a"},
      {65, "", ""},
      {416, "", ""},
      {0, "", "n/a"},
      {56, "", "n/a"},
      {1024, "", "n/a"},
      {SysRecord(1), "", "MIDI input"},
      {SysRecord(99), "", "Smplrate"},
      {SysRecord(5), "", ""},
      {SysRecord(0), "", "n/a"},
      {MixRecord(6), "", "Key high"},
      {MixRecord(7), "", ""},
      {MasterRecord(16), "", "Damping"},
      {MasterRecord(20), "", "Delay"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Info(c.Record).LongName, c.Long) << "record " << c.Record;
    EXPECT_STREQ(Info(c.Record).ShortName, c.Short) << "record " << c.Record;
  }
  EXPECT_STRNE(Info(28).LongName, Info(25).LongName);
  // Record numbers just outside both ends must give a real empty string. EXPECT_STREQ treats a
  // null pointer and "" as different, so returning null would fail.
  EXPECT_STREQ(Base->GetParameterName(false, 2), "Osc1 FM Idx");
  EXPECT_STREQ(Base->GetParameterName(true, 2), "");
  EXPECT_STREQ(Base->GetParameterName(false, kParameterRecords), "");
  EXPECT_STREQ(Base->GetParameterName(false, -1), "");
}

// Each row covers the ids First to Last inclusive, so a run of identical records needs only one
// line. Ids that fall between rows, such as 3 to 6, are not checked here. Defaults are on a scale
// of 0 to 1 rather than in units of Range: 0.015625 for id 146 is 2 / 128.
TEST_F(PIBaseRegistryTest, PartRecordsAsListed) {
  struct Row {
    int32_t First;
    int32_t Last;
    float Range;
    float Default;
    int32_t List;
    int32_t Menu;
    uint8_t Bipolar;
  };
  const Row rows[] = {
      {1, 1, 128, 0.5f, 0, 2, 1},     {2, 2, 128, 0, 0, 2, 0},        {7, 11, 128, 0.5f, 0, 2, 0},
      {12, 12, 128, 0.5f, 0, 2, 0},   {13, 13, 128, 0, 0, 2, 0},      {14, 14, 128, 0.5f, 0, 2, 1},
      {15, 16, 128, 0.5f, 0, 2, 0},   {17, 19, 128, 0, 0, 2, 0},      {20, 20, 128, 0.5f, 0, 2, 0},
      {21, 21, 128, 0.5f, 0, 2, 1},   {22, 22, 128, 0.5f, 0, 2, 0},   {23, 23, 128, 0, 0, 2, 0},
      {24, 25, 128, 0.5f, 0, 2, 0},   {29, 29, 128, 0, 0, 2, 0},      {30, 30, 128, 0.5f, 0, 2, 0},
      {31, 31, 128, 1.0f, 0, 2, 0},   {32, 32, 128, 0.5f, 0, 2, 0},   {33, 35, 128, 0, 0, 2, 0},
      {36, 55, 128, 0.5f, 0, 4, 1},   {57, 57, 128, 0.5f, 0, 0, 0},   {58, 59, 128, 0, 0, 2, 0},
      {60, 60, 128, 0.5f, 0, 2, 1},   {61, 64, 128, 0, 0, 2, 0},      {65, 84, 128, 0, 110, 0, 0},
      {85, 104, 128, 0, 120, 0, 0},   {145, 145, 128, 0, 0, 4, 0},    {146, 146, 128, 0.015625f, 274, 0, 0},
      {148, 148, 96, 0.5f, 0, 2, 1},  {149, 149, 100, 0.5f, 0, 2, 1}, {151, 152, 1, 0, 0, 0, 0},
      {153, 153, 96, 0.5f, 0, 2, 1},  {154, 154, 100, 0.5f, 0, 2, 1}, {155, 155, 128, 0, 100, 0, 0},
      {156, 156, 1, 0, 0, 0, 0},      {159, 160, 1, 0, 0, 0, 0},      {166, 166, 1, 0, 0, 0, 0},
      {175, 175, 1, 0, 0, 0, 0},      {177, 178, 1, 0, 0, 0, 0},      {179, 179, 128, 0, 0, 0, 0},
      {180, 180, 96, 0.5f, 0, 2, 1},  {181, 181, 100, 0.5f, 0, 2, 1}, {182, 182, 128, 0, 230, 0, 0},
      {185, 189, 128, 0, 0, 4, 0},    {191, 191, 128, 0, 150, 0, 0},  {206, 210, 128, 0, 0, 4, 0},
      {213, 213, 128, 0, 130, 0, 0},  {214, 214, 128, 0, 0, 0, 0},    {215, 215, 128, 0.5f, 0, 2, 0},
      {216, 216, 128, 0, 180, 0, 0},  {229, 229, 128, 0, 140, 0, 0},  {230, 230, 128, 0, 0, 2, 0},
      {237, 259, 128, 0, 270, 0, 0},  {260, 260, 1, 0, 0, 0, 0},      {267, 267, 128, 0, 260, 0, 0},
      {268, 268, 128, 0, 250, 0, 0},  {269, 269, 128, 0, 240, 0, 0},  {271, 271, 128, 0, 170, 0, 0},
      {272, 272, 128, 0, 160, 0, 0},  {278, 278, 128, 0, 200, 0, 0},  {279, 279, 128, 0, 0, 4, 0},
      {280, 280, 128, 0.5f, 0, 4, 0}, {281, 282, 128, 0, 0, 4, 0},    {283, 283, 128, 0.5f, 0, 4, 1},
      {284, 284, 128, 0.5f, 0, 4, 0}, {285, 285, 128, 0, 210, 0, 0},  {286, 287, 128, 0.5f, 0, 4, 0},
      {288, 288, 128, 0, 0, 4, 1},    {289, 290, 128, 0, 0, 4, 0},    {291, 291, 128, 0, 0, 0, 0},
      {292, 292, 128, 0, 220, 0, 0},  {293, 293, 128, 0, 0, 4, 0},    {294, 294, 128, 0.5f, 0, 4, 0},
      {295, 296, 128, 0, 0, 4, 0},    {298, 298, 128, 0, 0, 4, 0},    {299, 306, 128, 0.5f, 0, 0, 0},
      {315, 321, 1, 0, 0, 0, 0},      {323, 323, 1, 0, 0, 0, 0},      {324, 324, 96, 0.5f, 0, 2, 1},
      {326, 326, 1, 0, 0, 0, 0},      {327, 327, 128, 0, 141, 0, 0},  {328, 328, 128, 0, 0, 0, 0},
      {329, 329, 32, 0, 0, 0, 0},     {330, 330, 128, 0, 101, 0, 0},  {331, 331, 128, 0, 190, 0, 0},
      {332, 332, 1, 0, 0, 0, 0},      {334, 334, 128, 0, 321, 0, 0},  {335, 335, 128, 0, 304, 0, 0},
      {336, 336, 128, 0, 305, 0, 0},  {337, 337, 128, 0, 306, 0, 0},  {338, 338, 128, 0.5f, 0, 2, 1},
      {339, 339, 128, 0, 270, 0, 0},  {340, 340, 128, 0, 322, 0, 0},  {341, 341, 128, 0, 0, 0, 0},
      {342, 342, 128, 0, 101, 0, 0},  {343, 343, 1, 0, 0, 0, 0},      {344, 344, 128, 0, 272, 0, 0},
      {346, 352, 1, 0, 0, 0, 0},      {353, 354, 128, 0, 0, 0, 0},    {356, 356, 1, 0, 0, 2, 0},
      {357, 357, 128, 0.5f, 0, 2, 0}, {358, 358, 1, 0, 0, 2, 0},      {361, 363, 128, 0, 0, 2, 0},
      {364, 365, 128, 0, 313, 0, 0},  {366, 366, 128, 0, 0, 0, 0},    {367, 371, 1, 0, 0, 0, 0},
      {384, 385, 128, 0, 270, 0, 0},  {386, 386, 128, 0, 314, 0, 0},  {387, 389, 128, 0, 319, 0, 0},
      {416, 416, 128, 0, 0, 0, 0},
      // Not registered: construction defaults.
      {0, 0, 128, 0, 0, 0, 0},        {56, 56, 128, 0, 0, 0, 0},      {105, 144, 128, 0, 0, 0, 0},
      {222, 222, 128, 0, 0, 0, 0},    {226, 226, 128, 0, 0, 0, 0},    {270, 270, 128, 0, 0, 0, 0},
      {390, 415, 128, 0, 0, 0, 0},    {417, 1023, 128, 0, 0, 0, 0},   {1024, 2271, 1, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    for (int32_t id = row.First; id <= row.Last; ++id) {
      const ParameterInfo& info = Info(id);
      // The expectations below do not print the id themselves, so without this trace a failure
      // inside a long row could not be tied to a record.
      SCOPED_TRACE("id " + std::to_string(id));
      // For part parameters the flat record number and the id are the same, unlike in the Sys,
      // mixer and master classes.
      EXPECT_EQ(info.Id, id);
      EXPECT_EQ(info.Range, row.Range);
      EXPECT_FLOAT_EQ(info.Default, row.Default);
      EXPECT_EQ(info.ValueList, row.List);
      EXPECT_EQ(info.ContextMenu, row.Menu);
      EXPECT_EQ(info.Bipolar, row.Bipolar);
      // The page step has no column because it is 0.1 for every row, including the ids that are
      // never registered.
      EXPECT_FLOAT_EQ(info.PageStep, 0.1f);
    }
  }
}

// Id restarts from 0 in each class, so it differs from the record number used for the lookup.
// Range and Maximum differ here too: MixRecord(7) has range 1, while its maximum is 16.
TEST_F(PIBaseRegistryTest, ClassRecordsAsListed) {
  const struct {
    int32_t Record;
    int32_t Id;
    float Range;
    float Default;
    uint8_t Bipolar;
  } cases[] = {
      {MixRecord(2), 2, 128, 0.725f, 0},     {MixRecord(3), 3, 128, 0.5f, 1},      {MixRecord(7), 7, 1, 0, 0},
      {MixRecord(15), 15, 1, 0, 0},          {MasterRecord(6), 6, 128, 0.725f, 0}, {MasterRecord(7), 7, 128, 0.5f, 1},
      {MasterRecord(18), 18, 128, 0.5f, 0},  {MasterRecord(20), 20, 128, 0.1f, 0}, {MasterRecord(22), 22, 128, 0.5f, 0},
      {MasterRecord(23), 23, 128, 0, 0},     {SysRecord(99), 99, 128, 0, 0},       {SysRecord(127), 127, 128, 0, 0},
      {MasterRecord(127), 127, 128, 0, 0},
  };
  for (const auto& c : cases) {
    const ParameterInfo& info = Info(c.Record);
    EXPECT_EQ(info.Id, c.Id) << c.Record;
    EXPECT_EQ(info.Range, c.Range) << c.Record;
    EXPECT_FLOAT_EQ(info.Default, c.Default) << c.Record;
    EXPECT_EQ(info.Bipolar, c.Bipolar) << c.Record;
    // RegisterClassParameter takes neither a context menu nor a long name, so both stay at 0 and
    // empty in these records.
    EXPECT_EQ(info.ContextMenu, 0) << c.Record;
    EXPECT_STREQ(info.LongName, "") << c.Record;
  }
}

// The first argument is an automation index, not an id. Index 56 leads to id 62 and so to "Amp
// Overdrive", whereas id 56 itself is unnamed and is reached through index 137. The text is the
// long name, a newline and the short name.
TEST_F(PIBaseRegistryTest, NamePairForTheHost) {
  char text[64];
  float def = -1;
  ASSERT_TRUE(Base->GetParameterNamePair(1, text, sizeof(text), def));
  EXPECT_STREQ(text, "Osc1 WM\nWM");
  EXPECT_FLOAT_EQ(def, 0.5f);
  ASSERT_TRUE(Base->GetParameterNamePair(56, text, sizeof(text), def));
  EXPECT_STREQ(text, "Amp Overdrive\nOverdrive");
  EXPECT_FLOAT_EQ(def, 0.0f);
  // The newline stays even when the short name is empty, so a reader can always split the text at
  // it.
  ASSERT_TRUE(Base->GetParameterNamePair(36, text, sizeof(text), def));
  EXPECT_STREQ(text, "MdAmnt01\n");
  // An unnamed id still answers with what it has.
  ASSERT_TRUE(Base->GetParameterNamePair(137, text, sizeof(text), def));
  EXPECT_STREQ(text, "\nn/a");

  // Set to a value that no default has, to show that a refused call leaves the output alone. Index
  // 0 is refused although the automation map does contain it.
  def = -1;
  EXPECT_FALSE(Base->GetParameterNamePair(0, text, sizeof(text), def));
  EXPECT_FALSE(Base->GetParameterNamePair(-1, text, sizeof(text), def));
  EXPECT_FALSE(Base->GetParameterNamePair(512, text, sizeof(text), def));
  EXPECT_FALSE(Base->GetParameterNamePair(100000, text, sizeof(text), def));
  EXPECT_FLOAT_EQ(def, -1.0f);

  // A small buffer is cut, never overrun.
  char small[6];
  // Six bytes hold the first five characters of "Osc1 WM" and the terminator. Cutting the text
  // still counts as success.
  ASSERT_TRUE(Base->GetParameterNamePair(1, small, sizeof(small), def));
  EXPECT_STREQ(small, "Osc1 ");
}

TEST_F(PIBaseRegistryTest, PartParameterIsNormalisedByRange) {
  auto program = std::make_unique<float[]>(kPartParameterIds);
  program[148] = 48;
  program[1024] = 0.3f;
  program[20] = 32;
  // The part number does not shift the read: part 3 still takes its value from program[148], so
  // the caller passes the block of the part it wants.
  EXPECT_FLOAT_EQ(Base->GetPartParameter(program.get(), 3, 148), 0.5f);
  EXPECT_FLOAT_EQ(Base->GetPartParameter(program.get(), 0, 1024), 0.3f);
  EXPECT_FLOAT_EQ(Base->GetPartParameter(program.get(), 0, 20), 0.25f);
  // An id past either end, or a null program, gives 0 instead of a read outside the block.
  EXPECT_FLOAT_EQ(Base->GetPartParameter(program.get(), 0, 2272), 0.0f);
  EXPECT_FLOAT_EQ(Base->GetPartParameter(program.get(), 0, -1), 0.0f);
  EXPECT_FLOAT_EQ(Base->GetPartParameter(nullptr, 0, 20), 0.0f);
}

// Only part parameters have a menu here. For the other classes the result is 0 throughout, and the
// cases probe indexes at and beyond the ends, where a lookup without bounds would read a
// neighbouring record or leave the registry. A mixer index is packed: 5 * 1024 + 2 carries 2 in
// its low ten bits.
TEST_F(PIBaseRegistryTest, ContextMenuStaysInsideTheRegistry) {
  const struct {
    int32_t Class;
    int32_t Index;
    int32_t Menu;
  } cases[] = {
      {kParamClassPart, 1, 2},         {kParamClassPart, 36, 4},      {kParamClassPart, 155, 0},
      {kParamClassPart, 2271, 0},      {kParamClassPart, 2272, 0},    {kParamClassPart, -1, 0},
      {kParamClassMix, 5 * 1024 + 2, 0}, {kParamClassMix, 31, 0},     {kParamClassMix, 5 * 1024 + 32, 0},
      {kParamClassMix, 1023, 0},       {kParamClassMix, -1, 0},       {kParamClassGlob, 127, 0},
      {kParamClassGlob, 128, 0},       {kParamClassGlob, 100000, 0},  {kParamClassGlob, -1, 0},
      {kParamClassSys, 1, 0},          {kParamClassDlg, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Base->GetContextMenuId(c.Class, c.Index), c.Menu) << c.Class << "/" << c.Index;
}

// Uses its own instance because registering changes the records. The snapshots are compared byte
// by byte, so a change to any field counts, not just to the ones a test happens to name.
TEST_F(PIBaseRegistryTest, RegisterIgnoresIdsOutsideTheAutomationRange) {
  auto base = std::make_unique<CPIBase>();
  ParameterInfo before[2];
  std::memcpy(&before[0], base->GetParameterInfo(512), sizeof(ParameterInfo));
  std::memcpy(&before[1], base->GetParameterInfo(kParameterRecords - 1), sizeof(ParameterInfo));
  base->RegisterParameter(512, "x", "Named", 1, 7, 0.3f, 0.2f, 100, 2, 1);
  // There is no record -1 to compare, so this call only has to return and leave the two snapshots
  // as they were.
  base->RegisterParameter(-1, "x", "Named", 1, 7, 0.3f, 0.2f, 100, 2, 1);
  base->RegisterParameter(kParameterRecords - 1, "x", "Named", 1, 7, 0.3f, 0.2f, 100, 2, 1);
  EXPECT_EQ(std::memcmp(&before[0], base->GetParameterInfo(512), sizeof(ParameterInfo)), 0);
  EXPECT_EQ(std::memcmp(&before[1], base->GetParameterInfo(kParameterRecords - 1), sizeof(ParameterInfo)), 0);
  // The class routine only takes Sys, mixer and master records.
  std::memcpy(&before[0], base->GetParameterInfo(100), sizeof(ParameterInfo));
  // Record 100 is a part parameter and kParameterRecords is one past the last record, so both
  // calls must be ignored.
  base->RegisterClassParameter(100, "x", 1, 7, 0.3f, 100);
  base->RegisterClassParameter(kParameterRecords, "x", 1, 7, 0.3f, 100);
  EXPECT_EQ(std::memcmp(&before[0], base->GetParameterInfo(100), sizeof(ParameterInfo)), 0);
  // A list that names no menu gives maximum 0, which turns the clamp off.
  base->RegisterClassParameter(SysRecord(0), "x", 0, 128, 0, 4242);
  EXPECT_EQ(base->GetParameterInfo(SysRecord(0))->Maximum, 0.0f);
  // Later registrations never disturb the automation maps.
  base->RegisterParameter(400, "x", "Late", 0, 128, 0, 0.1f, 0, 0, 0);
  for (int32_t index = 0; index < kAutomationSize; ++index)
    EXPECT_EQ(base->GetAutomationIndex(base->GetAutomationId(index)), index);
}

// Memory fresh from the system is often zero already, which would hide a field the constructor
// forgot. Building the object over a known non-zero pattern makes such a field visible.
TEST(PIBaseConstruction, ZeroesEverythingItDoesNotSet) {
  // Build the object in memory full of garbage and look for leftovers.
  struct Deleter {
    // Frees only the raw memory and runs no destructor. The alignment has to match the one given
    // to operator new below.
    void operator()(unsigned char* p) const { ::operator delete(p, std::align_val_t(alignof(CPIBase))); }
  };
  std::unique_ptr<unsigned char, Deleter> memory(
      static_cast<unsigned char*>(::operator new(sizeof(CPIBase), std::align_val_t(alignof(CPIBase)))));
  std::memset(memory.get(), 0xA5, sizeof(CPIBase));
  CPIBase* base = new (memory.get()) CPIBase();

  for (int32_t record = 0; record < kParameterRecords; ++record) {
    const ParameterInfo& info = *base->GetParameterInfo(record);
    SCOPED_TRACE("record " + std::to_string(record));
    EXPECT_EQ(info.Reserved, 0);
    // The name buffers are clean behind their texts.
    const size_t shortLength = std::strlen(info.ShortName);
    const size_t longLength = std::strlen(info.LongName);
    // Starts at the terminator and runs to the end of the buffer, so bytes behind a short text
    // must be zero as well.
    for (size_t i = shortLength; i < sizeof(info.ShortName); ++i) ASSERT_EQ(info.ShortName[i], 0);
    for (size_t i = longLength; i < sizeof(info.LongName); ++i) ASSERT_EQ(info.LongName[i], 0);
    // A leftover 0xA5 would still count as true in a condition, so the value is held to exactly 0
    // or 1.
    EXPECT_TRUE(info.Bipolar == 0 || info.Bipolar == 1);
    // This branch must come first, because these records also lie above kAutomationSize. They hold
    // 0 where part ids from 512 on hold -1, so a 0 here does not mean automation index 0.
    if (record >= kSysRecordFirst) {
      EXPECT_EQ(info.AutomationIndex, 0);
      EXPECT_EQ(info.ContextMenu, 0);
      EXPECT_EQ(info.ModuleMask, 0u);
    } else if (record >= kAutomationSize) {
      EXPECT_EQ(info.AutomationIndex, -1);
    }
    // Part ids from 390 up are untouched by registration except 416, so they must still hold the
    // construction defaults.
    if (record >= 390 && record < kSysRecordFirst && record != 416) {
      EXPECT_EQ(info.ModuleMask, 0u);
      EXPECT_EQ(info.ValueList, 0);
      EXPECT_EQ(info.Default, 0.0f);
    }
  }
  EXPECT_EQ(base->GetParameterInfo(SysRecord(0))->Maximum, 0.0f);
  EXPECT_EQ(base->GetParameterInfo(SysRecord(0))->Default, 0.0f);
  EXPECT_EQ(base->GetParameterInfo(MixRecord(8))->ValueList, 0);
  EXPECT_EQ(base->GetGuiHead(), nullptr);
  for (int32_t index = 0; index < kAutomationSize; ++index)
    EXPECT_EQ(base->GetAutomationIndex(base->GetAutomationId(index)), index);
  // Placement new needs an explicit destructor call. It has to run before the unique_ptr releases
  // the memory at the end of the scope.
  base->~CPIBase();
}

namespace {

// Records what the parameter interface tells the editor.
class CRecordingListener : public IParameterListener {
 public:
  void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) override {
    Changes.push_back({part, parameterClass, index});
  }
  int32_t GetPage() const override { return Page; }
  void SetPage(int32_t page) override { Page = page; }
  void PaintAll() override { ++Paints; }
  void OpenDialog(int32_t, int32_t, int32_t, int32_t) override {}

  // One entry per notification, in call order, holding part, parameter class and index.
  std::vector<std::vector<int32_t>> Changes;
  int32_t Page = 0;
  int32_t Paints = 0;
};

}  // namespace

TEST(PIBaseLinks, GuiHeadLinkFollowsTheEditor) {
  auto base = std::make_unique<CPIBase>();
  CRecordingListener listener;
  base->SetGuiHead(&listener);
  EXPECT_EQ(base->GetGuiHead(), &listener);
  // The listener is declared after the registry and so is destroyed before it. Clearing the link
  // first means the registry never holds a pointer to a dead listener.
  base->SetGuiHead(nullptr);
  EXPECT_EQ(base->GetGuiHead(), nullptr);
}

// Attaching writes table handles into the part records and into the spectrum layers of each voice.
// The voice words have to follow the part a voice is assigned to, not the voice number.
TEST(PIBaseAttach, TablesFollowEachVoicesPart) {
  auto engine = std::make_unique<CEngine>();
  auto base = std::make_unique<CPIBase>();
  CEngineData& data = engine->Data;
  // Mark every word the attachment must write, and give voices to parts.
  for (int32_t p = 0; p < kEngineParts; ++p)
    for (int32_t id : {155, 163, 172, 325, 333}) data.PartRecord[p][id].u = 0xDEADBEEFu;
  for (int32_t v = 0; v < kEngineVoices; ++v) {
    // Of every twenty voices the first sixteen get a part and the last four get none. The factor 7
    // scatters the parts so that voice and part numbers differ: voice 3 gets 21 % 16 = 5 and voice
    // 20 gets 140 % 16 = 12. Voices 0 to 15 still reach all sixteen parts.
    data.VoicePart[v] = v % 20 < 16 ? (v * 7) % 16 : -1;
    // The marker serves both ways: a word the attachment missed still holds it, and a word it
    // should leave alone must hold it.
    for (int32_t w = 0; w < kVoiceSignalWords; ++w) data.VoiceSignalRecord[v][w].u = 0xDEADBEEFu;
  }

  base->AttachEngine(engine.get());

  const CTLWaves& waves = base->GetWaves();
  for (int32_t p = 0; p < kEngineParts; ++p) {
    // All three oscillator words start from the same default table, whereas the two spectrum words
    // get handles looked up by part, one for set 0 and one for set 1.
    EXPECT_EQ(data.PartRecord[p][PartId::kOsc1Table].u, waves.GetDefaultTableHandle());
    EXPECT_EQ(data.PartRecord[p][PartId::kOsc2Table].u, waves.GetDefaultTableHandle());
    EXPECT_EQ(data.PartRecord[p][PartId::kOsc3Table].u, waves.GetDefaultTableHandle());
    EXPECT_EQ(data.PartRecord[p][PartId::kSpectrumTablesA].u, waves.GetSpectrumSetHandle(p, 0));
    EXPECT_EQ(data.PartRecord[p][PartId::kSpectrumTablesB].u, waves.GetSpectrumSetHandle(p, 1));
  }
  namespace VS = VoiceSignal;
  for (int32_t v = 0; v < kEngineVoices; ++v) {
    // A voice without a part takes the tables of part 0, so its words hold valid handles as well.
    const int32_t part = data.VoicePart[v] < 0 ? 0 : data.VoicePart[v];
    for (int32_t layer = 0; layer < 6; ++layer) {
      // Offsets count engine words, not bytes. The six layers lie one after the other, so layer 2
      // starts two layer lengths after the first.
      const EngineWord* words = data.VoiceSignalRecord[v] + VS::kSpectrumLayer + layer * VS::kSpectrumLayerWords;
      SCOPED_TRACE("voice " + std::to_string(v) + " layer " + std::to_string(layer));
      // Within a layer the low and high words of a table get the same handle. Only A and B differ,
      // taking sets 0 and 1 of the part.
      EXPECT_EQ(words[VS::kLayerTableALow].u, waves.GetSpectrumSetHandle(part, 0));
      EXPECT_EQ(words[VS::kLayerTableAHigh].u, waves.GetSpectrumSetHandle(part, 0));
      EXPECT_EQ(words[VS::kLayerTableBLow].u, waves.GetSpectrumSetHandle(part, 1));
      EXPECT_EQ(words[VS::kLayerTableBHigh].u, waves.GetSpectrumSetHandle(part, 1));
      // Nothing else of the layer is touched.
      EXPECT_EQ(words[VS::kLayerPhase].u, 0xDEADBEEFu);
    }
    // The oscillator table word of the voice stays marked: attaching sets that default in the part
    // records only.
    EXPECT_EQ(data.VoiceSignalRecord[v][VS::kOsc1Table].u, 0xDEADBEEFu);
  }
  // A stand-alone instance has no engine.
  base->AttachEngine(nullptr);
}
