/*
 * Exercises the CProgram store from the outside: banks of 128 programs, the sixteen parts that
 * play them, the clipboard, the templates and the menu texts. Tests that need a store build their
 * own, so they share no state and can run in any order. Inside a test, a part is first given a
 * program number, and calls on the current program then work on the program of the selected part
 * in the bank slot that part plays. Copying must come before pasting, and a bank slot is named
 * after it has been assigned. Limits are checked by probing the last accepted value and its
 * neighbours, and random results by resetting the generator to a known state.
 */
#include "programs/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "params/menus/menu_resource.h"
#include "platform/random.h"

namespace {

std::unique_ptr<CProgram> NewStore() { return std::make_unique<CProgram>(); }

// Fills every value of a record with v.
void FillRecord(ProgramRecord* r, float v) {
  for (float& x : r->Values) x = v;
}

// Compares bit patterns, which is stricter than comparing floats: 0.0 and -0.0 count as different,
// while two NaNs with the same bits count as equal.
bool SameRecord(const ProgramRecord& a, const ProgramRecord& b) {
  return memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

TEST(ProgramStore, FreshStoreNamesProgramsAndBanks) {
  auto store = NewStore();
  for (int slot : {0, 7, 15}) {
    const ProgramBank* bank = store->GetBank(slot);
    ASSERT_NE(bank, nullptr);
    for (int n = 0; n < kBankPrograms; ++n)
      EXPECT_EQ(std::string(bank->Programs[n].Name), "Preset " + std::to_string(n + 1));
    EXPECT_EQ(bank->Type, kBankTypeNormal);
  }
  // These names cover 128 entries and print the index plus one in three digits, so 41 gives "042".
  // GetBank takes only 0-15, so an index that is valid here can still have no bank behind it.
  EXPECT_STREQ(store->GetBankSlotName(0), "001 empty bank");
  EXPECT_STREQ(store->GetBankSlotName(41), "042 empty bank");
  EXPECT_STREQ(store->GetBankSlotName(127), "128 empty bank");
  EXPECT_STREQ(store->GetCurrentBankName(), "001 empty bank");
  EXPECT_STREQ(store->GetProgramName(0, 0), "Preset 1");
  EXPECT_STREQ(store->GetProgramName(3, 127), "Preset 128");
  for (int s = 0; s < kBankSlots; ++s) EXPECT_FALSE(store->IsSlotInUse(s)) << s;
  // A part starts with program number -1, meaning none chosen, but already points to bank slot 0.
  // That slot is nevertheless not marked as in use until something claims it.
  for (int p = 0; p < kProgramParts; ++p) {
    EXPECT_EQ(store->GetPartProgramNumber(p), -1);
    EXPECT_EQ(store->GetPartBankSlot(p), 0);
  }
  EXPECT_FALSE(store->IsClipboardFull());
  // Slots outside 0-15 give a null pointer, so a caller with an unchecked slot number has to test
  // the result before using it.
  EXPECT_EQ(store->GetBank(16), nullptr);
  EXPECT_EQ(store->GetBank(-1), nullptr);
}

TEST(ProgramStore, FreshStoreSettingsAndTemplates) {
  auto store = NewStore();
  for (int p = 0; p < kProgramParts; ++p) {
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 2), 92);
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 3), 64);
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 4), static_cast<float>(p));
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 10), p == 0 ? 4.0f : 0.0f);
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 0), 0);
    EXPECT_FLOAT_EQ(store->GetPartSetting(p, 31), 0);
  }
  EXPECT_FLOAT_EQ(store->GetMasterSetting(6), 100);
  EXPECT_FLOAT_EQ(store->GetMasterSetting(7), 64);
  for (int n = 8; n <= 24; ++n) EXPECT_FLOAT_EQ(store->GetMasterSetting(n), 0);

  ProgramRecord defaults;
  CProgram::SetProgramDefaults(&defaults);
  // Only template 0 starts with the default sound. Templates 1-6 are compared with zeroed memory,
  // so a single stray bit in one of them fails the test.
  EXPECT_TRUE(SameRecord(*store->GetTemplate(0), defaults));
  ProgramRecord zero;
  memset(&zero, 0, sizeof(zero));
  for (int t = 1; t < kSynthTypes; ++t) EXPECT_TRUE(SameRecord(*store->GetTemplate(t), zero)) << t;
  // Every program of every slot starts as the default program.
  EXPECT_TRUE(SameRecord(store->GetBank(9)->Programs[77].Record, defaults));
  EXPECT_TRUE(SameRecord(*store->GetPartProgram(5), defaults));
}

TEST(ProgramStore, ProgramDefaultsFollowTheTable) {
  // Pairs of parameter id and expected default. Zero entries are listed on purpose, often next to
  // a non-zero id, so that a value written one id too early or too late shows up: 55 is 127 while
  // 56 must be 0.
  struct Case {
    int Id;
    float Value;
  } cases[] = {
      {0, 0},      {1, 64},     {2, 0},      {3, 64},     {5, 64},     {7, 127},    {12, 127},
      {14, 64},    {16, 127},   {20, 64},    {21, 64},    {32, 127},   {36, 127},   {37, 64},
      {45, 64},    {54, 64},    {55, 127},   {56, 0},     {57, 64},    {58, 0},     {63, 0},
      {65, 5},     {66, 0},     {84, 6},     {85, 22},    {104, 18},   {146, 2},    {148, 48},
      {149, 50},   {151, 127},  {153, 48},   {154, 50},   {155, 0},    {159, 127},  {161, 48},
      {162, 50},   {168, 127},  {170, 48},   {171, 50},   {177, 127},  {180, 48},   {181, 50},
      {186, 20},   {188, 127},  {189, 20},   {193, 20},   {195, 127},  {196, 20},   {200, 20},
      {201, 20},   {203, 20},   {209, 127},  {215, 64},   {219, 64},   {223, 64},   {227, 64},
      {230, 64},   {238, 1},    {239, 2},    {240, 1},    {241, 2},    {242, 1},    {243, 2},
      {244, 3},    {245, 6},    {246, 5},    {250, 7},    {255, 9},    {298, 0},    {299, 64},
      {306, 64},   {307, 0},    {323, 127},  {324, 48},   {335, 1},    {336, 4},    {343, 1},
      {344, 0},    {347, 5},    {349, 1},    {350, 3},    {368, 5},    {370, 1},    {371, 3},
      {374, 5},    {376, 1},    {377, 3},    {380, 5},    {382, 1},    {383, 3},    {1024, 0},
      {1025, 0.1f}, {1026, 0.2f}, {1027, 0.3f}, {1028, 1.0f}, {1089, 1.0f}, {1090, 0.5f}, {1091, 0.5f},
      {1092, 0},   {1601, 127}, {1681, 127}, {1761, 127}, {2000, 127}, {2001, 127}, {2080, 0},
      {2081, 0.1f}, {2082, 0.2f}, {2083, 0.3f}, {2084, 1.0f}, {2145, 0.1f}, {2148, 1.0f}, {2209, 0.1f},
      {2210, 0.2f}, {2211, 0.3f}, {2212, 1.0f}, {2213, 0},  {2271, 0},
  };
  ProgramRecord r;
  FillRecord(&r, 99.0f);  // the defaults start from a cleared record
  CProgram::SetProgramDefaults(&r);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(r[c.Id], c.Value) << "id " << c.Id;
  // The cases can't notice a wrong value in an id they don't list. Counting the non-zero values
  // closes that gap, and adding or removing a non-zero default means changing this number too.
  int nonZero = 0;
  for (float v : r.Values) nonZero += v != 0.0f;
  EXPECT_EQ(nonZero, 125);  // the table names 125 ids; every other id is 0
}

TEST(ProgramStore, OutOfRangeProgramNumbersAreIgnored) {
  auto store = NewStore();
  // Program 12 is chosen first so that a rejected number can be told from a reset: the part must
  // still be on 12 afterwards, not on -1 or 0.
  store->SetPartProgram(0, 12);
  store->SetCurrentPart(0);
  for (int bad : {-1, 128, 1000, -1000}) {
    store->SetPartProgram(0, bad);
    store->SetCurrentPartProgram(bad);
    // The checked setter reports a refusal with 0 and success with 1, for a bad part as well as
    // for a bad program number.
    EXPECT_EQ(store->SetPartProgramChecked(0, bad), 0);
    EXPECT_EQ(store->GetCurrentProgramNumber(), 12) << bad;
  }
  EXPECT_EQ(store->SetPartProgramChecked(16, 5), 0);
  EXPECT_EQ(store->SetPartProgramChecked(-1, 5), 0);
  EXPECT_EQ(store->SetPartProgramChecked(3, 127), 1);
  EXPECT_EQ(store->GetPartProgramNumber(3), 127);

  // Name operations.
  EXPECT_STREQ(store->GetProgramName(0, 128), "");
  EXPECT_STREQ(store->GetProgramName(0, -1), "Preset 13");  // the part's own program
  EXPECT_STREQ(store->GetProgramName(16, 0), "");
  // The buffer starts with text so that the empty result proves the failed copy wrote a
  // terminator. A caller may therefore print the buffer even when the call returns false.
  char buffer[kProgramNameSize] = "garbage";
  EXPECT_FALSE(store->CopyProgramName(128, buffer));
  EXPECT_STREQ(buffer, "");
  // Unlike GetProgramName, this call doesn't take -1 as the part's own program; it refuses it.
  EXPECT_FALSE(store->CopyProgramName(-1, buffer));
  EXPECT_TRUE(store->CopyProgramName(127, buffer));
  EXPECT_STREQ(buffer, "Preset 128");
  // Writes just past either end of the bank. The loop below rereads all 128 names to show that
  // neither landed on a real program.
  store->SetProgramName(128, "overflow");
  store->SetProgramName(-1, "underflow");
  for (int n = 0; n < kBankPrograms; ++n)
    EXPECT_EQ(std::string(store->GetBank(0)->Programs[n].Name), "Preset " + std::to_string(n + 1));
  EXPECT_STREQ(store->GetListedProgramText(128), "");
  EXPECT_STREQ(store->GetBankSlotName(128), "error");
  EXPECT_STREQ(store->GetBankSlotName(-1), "error");

  // The listed bank stays on a bad number.
  store->SelectBankSlot(2);
  EXPECT_EQ(store->GetListedBankNumber(), 2);
  // The listing text carries no slot number, whereas GetBankSlotName puts one in front of the same
  // words.
  EXPECT_STREQ(store->GetListingText(), "empty bank");
  store->SelectBankSlot(128);
  store->SelectBankSlot(-1);
  EXPECT_EQ(store->GetListedBankNumber(), 2);
  store->SelectBankSlot(127);
  EXPECT_EQ(store->GetListedBankNumber(), 127);
}

TEST(ProgramStore, NamesLabelsAndPathsAreCut) {
  auto store = NewStore();
  // No current part is selected here, so the test relies on a fresh store starting with part 0 as
  // the current one.
  store->SetPartProgram(0, 4);
  const std::string longText(200, 'x');
  store->SetProgramName(4, longText.c_str());
  // The 200 characters are cut to 31 for a name, 15 for a label and 83 for a sample path, each
  // followed by the terminator. Longer input is shortened silently, not refused.
  EXPECT_EQ(std::string(store->GetCurrentProgramName()), std::string(31, 'x'));
  store->SetLabel(7, longText.c_str());
  EXPECT_EQ(std::string(store->GetLabel(7)), std::string(15, 'x'));
  store->SetSamplePath(2, longText.c_str());
  EXPECT_EQ(std::string(store->GetSamplePath(2)), std::string(83, 'x'));
  // The neighbouring label and reference are untouched.
  EXPECT_STREQ(store->GetLabel(6), "");
  EXPECT_STREQ(store->GetSamplePath(1), "");
  EXPECT_STREQ(store->GetLabel(8), "");
  EXPECT_STREQ(store->GetSamplePath(3), "");
  EXPECT_STREQ(store->GetSamplePath(-1), "");
}

TEST(ProgramStore, EachPartReadsItsOwnSamplePath) {
  auto store = NewStore();
  // Both parts play bank slot 0, so they need different programs. Sample paths belong to the
  // program, and with a shared one the second path would replace the first.
  store->SetPartProgram(0, 0);
  store->SetPartProgram(1, 1);
  store->SetCurrentPart(0);
  store->SetSamplePath(0, "$SAMPLE$/piano");
  store->SetCurrentPart(1);
  store->SetSamplePath(0, "$SAMPLE$/strings");
  store->SetCurrentPart(0);
  EXPECT_STREQ(store->GetPartSamplePath(0, 0), "$SAMPLE$/piano");
  EXPECT_STREQ(store->GetPartSamplePath(1, 0), "$SAMPLE$/strings");
  EXPECT_STREQ(store->GetSamplePath(0), "$SAMPLE$/piano");
  EXPECT_STREQ(store->GetPartSamplePath(16, 0), "");
}

TEST(ProgramStore, SynthTypeFromDataIsLimited) {
  auto store = NewStore();
  store->SetPartProgram(2, 0);
  // The type is stored as a float in value 0 and is limited to 0-6 when read: 6.9 is cut to 6, 9
  // becomes 6 and -3 becomes 0. NaN and the infinities need handling before the conversion,
  // because casting them to int is undefined in C++.
  struct Case {
    float Stored;
    int Type;
  } cases[] = {{0, 0}, {3, 3}, {6.9f, 6}, {9, 6}, {-3, 0}, {NAN, 0}, {INFINITY, 6}, {-INFINITY, 0}};
  for (const Case& c : cases) {
    (*store->GetPartProgram(2))[0] = c.Stored;
    EXPECT_EQ(store->GetPartSynthType(2), c.Type) << c.Stored;
  }
}

TEST(ProgramStore, NewPresetFromTemplate) {
  auto store = NewStore();
  store->SetCurrentPart(2);
  store->SetPartProgram(2, 9);
  store->SetProgramName(9, "My sound");
  store->SetLabel(0, "label");
  store->SetSamplePath(1, "$SAMPLE$/choir");
  ProgramRecord* tmpl = store->GetTemplate(3);
  // The pattern makes a shifted copy visible, since neighbouring ids never hold the same value. Id
  // 0 gets 0, so the 3 found later in the program must come from the template index and not from
  // the copied data.
  for (int id = 0; id < kProgramParameters; ++id) (*tmpl)[id] = static_cast<float>(id % 97);

  store->InitProgramFromTemplate(3);
  const ProgramRecord& r = *store->GetCurrentProgram();
  EXPECT_FLOAT_EQ(r[0], 3);
  for (int id = 1; id < kProgramParameters; ++id) ASSERT_FLOAT_EQ(r[id], static_cast<float>(id % 97)) << id;
  // Starting from a template also resets the texts: the name returns to the numbered form, index 9
  // giving "Preset 10", and the labels and sample paths are emptied.
  EXPECT_STREQ(store->GetCurrentProgramName(), "Preset 10");
  EXPECT_STREQ(store->GetLabel(0), "");
  EXPECT_STREQ(store->GetSamplePath(1), "");
  // The template itself keeps its own float 0.
  EXPECT_FLOAT_EQ((*store->GetTemplate(3))[0], 0);

  // Template indexes outside 0-6 are limited.
  EXPECT_EQ(store->GetTemplate(9), store->GetTemplate(6));
  EXPECT_EQ(store->GetTemplate(-1), store->GetTemplate(0));
  // The limited index is also the one stored as the type: 42 uses template 6 and writes 6. Below,
  // -5 falls back to template 0, which gives exactly the default program.
  store->InitProgramFromTemplate(42);
  EXPECT_FLOAT_EQ((*store->GetCurrentProgram())[0], 6);
  store->InitProgramFromTemplate(-5);
  ProgramRecord defaults;
  CProgram::SetProgramDefaults(&defaults);
  EXPECT_TRUE(SameRecord(*store->GetCurrentProgram(), defaults));
}

TEST(ProgramStore, CopyAndPasteProgram) {
  auto store = NewStore();
  store->SetCurrentPart(0);
  store->SetPartProgram(0, 1);
  store->PasteProgram();  // empty clipboard: nothing
  ProgramRecord defaults;
  CProgram::SetProgramDefaults(&defaults);
  EXPECT_TRUE(SameRecord(*store->GetCurrentProgram(), defaults));

  FillRecord(store->GetCurrentProgram(), 33);
  (*store->GetCurrentProgram())[0] = 4;
  store->SetProgramName(1, "Source");
  store->SetLabel(3, "lab");
  store->SetSamplePath(0, "$SAMPLE$/a");
  store->CopyProgram();
  EXPECT_TRUE(store->IsClipboardFull());

  // A target of type 0 keeps its type and takes the other values, while targets of type 2 and 6
  // take over the source's type 4.
  struct Case {
    float TargetType;
    float PastedType;
  } cases[] = {{0, 0}, {2, 4}, {6, 4}};
  int n = 10;
  for (const Case& c : cases) {
    // Each case pastes into a program not yet used, numbers 10 to 12, so the result can't be left
    // over from the case before.
    store->SetPartProgram(0, n);
    (*store->GetCurrentProgram())[0] = c.TargetType;
    store->PasteProgram();
    const ProgramRecord& r = *store->GetCurrentProgram();
    EXPECT_FLOAT_EQ(r[0], c.PastedType) << c.TargetType;
    EXPECT_FLOAT_EQ(r[1], 33);
    EXPECT_FLOAT_EQ(r[2271], 33);
    EXPECT_STREQ(store->GetCurrentProgramName(), "Source");
    EXPECT_STREQ(store->GetLabel(3), "lab");
    EXPECT_STREQ(store->GetSamplePath(0), "$SAMPLE$/a");
    ++n;
  }
}

TEST(ProgramStore, ConvertToProfiKeepsTheValues) {
  auto store = NewStore();
  store->SetPartProgram(0, 3);
  FillRecord(store->GetCurrentProgram(), 21);
  (*store->GetCurrentProgram())[0] = 5;
  store->SetProgramName(3, "Wave pad");
  // Only value 0 changes, from 5 to 0; the name and the other values stay. The call also fills the
  // clipboard, which was empty up to here.
  store->ConvertToProfi();
  const ProgramRecord& r = *store->GetCurrentProgram();
  EXPECT_FLOAT_EQ(r[0], 0);
  for (int id = 1; id < kProgramParameters; ++id) ASSERT_FLOAT_EQ(r[id], 21) << id;
  EXPECT_STREQ(store->GetCurrentProgramName(), "Wave pad");
  EXPECT_TRUE(store->IsClipboardFull());
}

TEST(ProgramStore, PasteAssignmentsTakesTheEightDRangeAndLabels) {
  auto store = NewStore();
  store->SetPartProgram(0, 0);
  // The source holds 7 throughout and the target 1, so each value tells where it came from. The
  // checks at 415/416 and 767/768 fix the range as 416-767, both ends included.
  FillRecord(store->GetCurrentProgram(), 7);
  store->SetLabel(1, "X axis");
  store->SetSamplePath(0, "$SAMPLE$/kept");
  store->CopyProgram();
  store->SetPartProgram(0, 1);
  FillRecord(store->GetCurrentProgram(), 1);
  store->PasteAssignments();
  const ProgramRecord& r = *store->GetCurrentProgram();
  EXPECT_FLOAT_EQ(r[415], 1);
  EXPECT_FLOAT_EQ(r[416], 7);
  EXPECT_FLOAT_EQ(r[767], 7);
  EXPECT_FLOAT_EQ(r[768], 1);
  EXPECT_FLOAT_EQ(r[0], 1);
  EXPECT_STREQ(store->GetLabel(1), "X axis");
  // The sample path and the name are not part of the assignments, so the target keeps its own,
  // unlike after PasteProgram.
  EXPECT_STREQ(store->GetSamplePath(0), "");
  EXPECT_STREQ(store->GetCurrentProgramName(), "Preset 2");
}

TEST(ProgramStore, PasteModulationOnlyWithinOneSynthType) {
  auto store = NewStore();
  store->SetPartProgram(0, 0);
  FillRecord(store->GetCurrentProgram(), 9);
  (*store->GetCurrentProgram())[0] = 2;
  store->CopyProgram();

  // A different synthesis type: nothing changes.
  store->SetPartProgram(0, 1);
  FillRecord(store->GetCurrentProgram(), 1);
  (*store->GetCurrentProgram())[0] = 3;
  // This is a copy by value, because GetCurrentProgram points into the live bank and would show
  // any change made by the paste.
  ProgramRecord before = *store->GetCurrentProgram();
  store->PasteModulation();
  EXPECT_TRUE(SameRecord(*store->GetCurrentProgram(), before));

  // The same type: amounts 36-55 and routes 65-144 only.
  (*store->GetCurrentProgram())[0] = 2;
  store->PasteModulation();
  const ProgramRecord& r = *store->GetCurrentProgram();
  // The ids sit on both sides of every edge: 35, 56, 64 and 145 must keep the target's 1, while
  // 36, 55, 65 and 144 must have taken the source's 9.
  struct Case {
    int Id;
    float Value;
  } cases[] = {{0, 2}, {35, 1}, {36, 9}, {55, 9}, {56, 1}, {64, 1}, {65, 9}, {144, 9}, {145, 1}, {2271, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(r[c.Id], c.Value) << c.Id;
}

TEST(ProgramStore, CountUsedProgramsStopsAtNewProgram) {
  auto store = NewStore();
  EXPECT_EQ(store->CountUsedPrograms(), 128);
  store->SetProgramName(40, "new program");
  store->SetProgramName(5, "new program 2");  // 11 characters compared
  // The count is the index of the first program whose name begins with "new program". Number 5
  // comes before 40, and its extra " 2" lies beyond the compared characters.
  EXPECT_EQ(store->CountUsedPrograms(), 5);
  // One character short of the marker, so program 0 still counts as used and the count stays at 5
  // instead of dropping to 0.
  store->SetProgramName(0, "new progra");
  EXPECT_EQ(store->CountUsedPrograms(), 5);
}

TEST(ProgramStore, RandomizeWithOneUsedProgramChangesNothing) {
  // The marker on program 0 gives a count of 0, and on program 1 a count of 1. Either way there is
  // no second program to take values from, so the call has to leave everything as it is.
  for (int firstNew : {0, 1}) {
    auto store = NewStore();
    store->SetPartProgram(0, 0);
    for (int n = 0; n < 4; ++n) FillRecord(&store->GetBank(0)->Programs[n].Record, static_cast<float>(n + 10));
    store->SetProgramName(firstNew, "new program");
    store->SetSamplePath(0, "$SAMPLE$/x");
    // A bank holds 128 records of at least 2272 floats, more than a megabyte, so the copy is made
    // on the heap; a local variable of that size could overflow the stack.
    ProgramBank* copy = new ProgramBank(*store->GetBank(0));
    CRandom random;
    store->RandomizeProgram(random);
    EXPECT_EQ(memcmp(copy, store->GetBank(0), sizeof(ProgramBank)), 0) << firstNew;
    // A fresh generator gives 41 as its first number. Reading 41 after the call shows that its
    // state didn't move, which a comparison of the banks alone couldn't tell.
    EXPECT_EQ(random.Next(), 41) << "no random number drawn";
    delete copy;
  }
}

TEST(ProgramStore, RandomizeMixesGroupsOfOtherPrograms) {
  auto store = NewStore();
  store->SetCurrentPart(0);
  store->SetPartProgram(0, 0);
  ProgramBank* bank = store->GetBank(0);
  // Program n is filled with 10 + n, so any value found later names its source: 10 is the program
  // itself, 11 and 12 are the two others. Program 3 carries the marker that ends the used range.
  for (int n = 0; n < 3; ++n) {
    FillRecord(&bank->Programs[n].Record, static_cast<float>(10 + n));
    bank->Programs[n].Record[155] = 65;  // oscillator 1 plays a sample
    snprintf(bank->Programs[n].Paths.Path[0], kSampleRefSize, "osc1-%d", n);
    snprintf(bank->Programs[n].Paths.Path[1], kSampleRefSize, "osc2-%d", n);
  }
  store->SetProgramName(3, "new program");
  CRandom random;
  random.Reset(7);
  store->RandomizeProgram(random);
  const ProgramRecord& r = bank->Programs[0].Record;

  // Ids outside every group keep the program's own value.
  for (int id : {13, 14, 20, 57, 59, 150, 190, 211, 250, 297, 345, 360, 500, 767})
    EXPECT_FLOAT_EQ(r[id], 10) << id;
  // Within a group every value comes from one other program.
  auto fromOneOther = [&r](std::initializer_list<int> ids) {
    // The first id decides which program the group came from, and the rest must agree. A group
    // mixed from both sources, or one left at 10, fails.
    float v = r[*ids.begin()];
    EXPECT_TRUE(v == 11 || v == 12) << *ids.begin() << " " << v;
    for (int id : ids) EXPECT_FLOAT_EQ(r[id], v) << id;
  };
  // Each call lists ids of one group, including ids far apart. The groups draw independently, so
  // one may hold 11 while the next holds 12; only agreement inside a group is required.
  fromOneOther({185, 189, 191, 212, 346, 383, 1024, 1599, 2080, 2271});
  fromOneOther({1, 2, 148, 151, 154, 156, 356, 357, 1600, 1679});
  fromOneOther({7, 8, 11});
  fromOneOther({334, 337});
  fromOneOther({285, 291, 316});
  // The sample reference of oscillator 1 follows its group; oscillator 2's
  // wave is no sample, so its reference stays.
  EXPECT_EQ(std::string(bank->Programs[0].Paths.Path[0]), "osc1-" + std::to_string(static_cast<int>(r[1]) - 10));
  EXPECT_STREQ(bank->Programs[0].Paths.Path[1], "osc2-0");
  // New random values: 58 and 63 whole numbers 0-127, four fresh curves whose
  // peak sits on 127.
  for (int id : {58, 63}) {
    EXPECT_GE(r[id], 0);
    EXPECT_LE(r[id], 127);
    EXPECT_FLOAT_EQ(r[id], std::floor(r[id]));
  }
  // First id and length of each curve: 768-895, 896-1023, 1840-1919 and 1920-1999. They started
  // out flat at 10 to 12, so a peak of 127 together with some variation shows they were newly made
  // and not taken from a program.
  struct Curve {
    int First, Count;
  } curves[] = {{768, 128}, {896, 128}, {1840, 80}, {1920, 80}};
  for (const Curve& c : curves) {
    float peak = -1e9f;
    bool varied = false;
    for (int i = 0; i < c.Count; ++i) {
      peak = std::max(peak, r[c.First + i]);
      varied |= r[c.First + i] != r[c.First];
      // Needed beside the peak check, because std::max keeps the old peak when it meets a NaN, and
      // a broken point would otherwise go unnoticed.
      EXPECT_TRUE(std::isfinite(r[c.First + i]));
    }
    EXPECT_FLOAT_EQ(peak, 127) << c.First;
    EXPECT_TRUE(varied) << c.First;
  }
  // The other programs are untouched.
  EXPECT_FLOAT_EQ(bank->Programs[1].Record[768], 11);
  EXPECT_FLOAT_EQ(bank->Programs[2].Record[2271], 12);
}

TEST(ProgramStore, RandomizeRepeatsFromTheSameGeneratorState) {
  auto a = NewStore();
  auto b = NewStore();
  for (CProgram* s : {a.get(), b.get()}) {
    s->SetPartProgram(0, 2);
    // Each program is filled with its own number, so a value in the result is directly the number
    // of the program it was taken from.
    for (int n = 0; n < 5; ++n) FillRecord(&s->GetBank(0)->Programs[n].Record, static_cast<float>(n));
    s->SetProgramName(5, "new program");
  }
  CRandom random;
  random.Reset(99);
  a->RandomizeProgram(random);
  // The first run has moved the generator on, so it is reset before the second. Without this the
  // two stores would get different draws.
  random.Reset(99);
  b->RandomizeProgram(random);
  EXPECT_TRUE(SameRecord(*a->GetCurrentProgram(), *b->GetCurrentProgram()));
  // The program itself (2) is never drawn: group 5 comes from 0, 1, 3 or 4.
  float v = (*a->GetCurrentProgram())[7];
  EXPECT_NE(v, 2);
}

TEST(ProgramStore, AssignBankSlotSharesAndFreesSlots) {
  auto store = NewStore();
  store->AssignBankSlot(0, "Alpha");
  // The name is given to whichever slot the part received. The next assignment finds the slot by
  // this name, so leaving this step out would break the sharing tested below.
  store->SetBankName(store->GetPartBankSlot(0), "Alpha");
  EXPECT_EQ(store->GetPartBankSlot(0), 0);
  EXPECT_TRUE(store->IsSlotInUse(0));
  store->AssignBankSlot(1, "Alpha");  // found by name
  EXPECT_EQ(store->GetPartBankSlot(1), 0);

  // Two parts on one slot: a new name for one takes a free slot, the shared
  // one stays in use.
  store->AssignBankSlot(1, "Beta");
  store->SetBankName(store->GetPartBankSlot(1), "Beta");
  EXPECT_EQ(store->GetPartBankSlot(1), 1);
  EXPECT_TRUE(store->IsSlotInUse(0));
  EXPECT_TRUE(store->IsSlotInUse(1));
  EXPECT_STREQ(store->GetPartBankName(1), "Beta");

  // The same name again changes nothing.
  store->AssignBankSlot(1, "Beta");
  EXPECT_EQ(store->GetPartBankSlot(1), 1);

  // Part 0 leaves slot 0; parts 2-15 still play it, so it stays in use.
  store->AssignBankSlot(0, "Beta");
  EXPECT_EQ(store->GetPartBankSlot(0), 1);
  EXPECT_TRUE(store->IsSlotInUse(0));

  // When every slot is in use the part keeps its slot.
  for (int s = 0; s < kBankSlots; ++s) store->SetSlotInUse(s, true);
  // "Gamma" matches no named slot and no slot is free, so the request fails quietly. A caller can
  // notice this only by looking at the part's slot afterwards.
  store->AssignBankSlot(0, "Gamma");
  EXPECT_EQ(store->GetPartBankSlot(0), 1);
}

TEST(ProgramStore, AssignBankSlotFreesAnUnsharedSlot) {
  auto store = NewStore();
  store->AssignBankSlot(0, "Shared");
  store->SetBankName(0, "Shared");
  // All sixteen parts have to be gathered on the shared slot first. Part 5 is then the only one to
  // move to slot 1, and nothing else plays that slot when it leaves again.
  for (int p = 1; p < kProgramParts; ++p) store->AssignBankSlot(p, "Shared");
  store->AssignBankSlot(5, "Own");
  store->SetBankName(store->GetPartBankSlot(5), "Own");
  // The number is saved now because the part reports slot 0 once it has moved back, and the freed
  // slot has to be checked later.
  int own = store->GetPartBankSlot(5);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(store->GetPartBankSlot(4), 0);
  store->AssignBankSlot(5, "Shared");
  EXPECT_EQ(store->GetPartBankSlot(5), 0);
  EXPECT_FALSE(store->IsSlotInUse(own));
}

TEST(ProgramStore, CombinationBankPutsFourPartsOnOneSlot) {
  auto store = NewStore();
  store->AssignBankSlot(0, "Main");  // slot 0
  store->SetBankName(0, "Main");
  store->AssignBankSlot(9, "Strings");
  int slot = store->GetPartBankSlot(9);
  store->SetBankName(slot, "Strings");
  ASSERT_NE(slot, 0);

  // Parts are grouped in fours, and any member stands for its group: part 9 belongs to 8-11. The
  // whole group moves to the slot of the part named here, so parts 8, 10 and 11 leave slot 0.
  store->ToggleCombinationBank(9);
  for (int p = 8; p <= 11; ++p) {
    EXPECT_EQ(store->GetPartBankSlot(p), slot) << p;
    EXPECT_TRUE(store->IsPartInCombinationBank(p)) << p;
  }
  for (int p : {0, 7, 12, 15}) {
    EXPECT_EQ(store->GetPartBankSlot(p), 0) << p;
    EXPECT_STREQ(store->GetPartBankName(p), "Main");
    EXPECT_FALSE(store->IsPartInCombinationBank(p)) << p;
  }
  EXPECT_EQ(store->GetBankType(slot), kBankTypeCombination);

  // Toggling again makes it a normal bank; the parts stay on it.
  store->ToggleCombinationBank(10);
  EXPECT_EQ(store->GetBankType(slot), kBankTypeNormal);
  EXPECT_EQ(store->GetPartBankSlot(8), slot);
}

TEST(ProgramStore, CombinationBankOnAFreshStore) {
  auto store = NewStore();
  // Parts 0-3 are already on slot 0, so none has to move, but the toggle still marks the slot as
  // in use although no bank was ever assigned to it.
  store->ToggleCombinationBank(2);
  for (int p = 0; p <= 3; ++p) EXPECT_EQ(store->GetPartBankSlot(p), 0);
  EXPECT_EQ(store->GetBankType(0), kBankTypeCombination);
  EXPECT_TRUE(store->IsSlotInUse(0));
}

TEST(ProgramStore, FormatPartProgram) {
  auto store = NewStore();
  char text[64];
  // No program has been chosen yet, so the number is -1 and the text is "none" instead of a name.
  store->FormatPartProgram(0, text, sizeof(text));
  EXPECT_STREQ(text, "none");
  store->SetPartProgram(0, 5);
  store->FormatPartProgram(0, text, sizeof(text));
  EXPECT_STREQ(text, "006 Preset 6");
  store->ToggleCombinationBank(0);
  store->FormatPartProgram(0, text, sizeof(text));
  // In a combination bank the number becomes group and place, both counted from 1. Index 5 gives 5
  // / 4 = 1 and 5 % 4 = 1, hence "02-2"; index 127 gives 31 and 3, hence "32-4".
  EXPECT_STREQ(text, "02-2 Preset 6");
  store->SetPartProgram(0, 127);
  store->FormatPartProgram(0, text, sizeof(text));
  EXPECT_STREQ(text, "32-4 Preset 128");

  // Outside 0-15: the selected entry of the listed bank file.
  store->SetListedFileText(3, "004 Bells");
  // Entry 3 is selected before the bad number 128 is tried, so the text printed below shows that
  // the earlier selection survived.
  store->SetSelectedListedEntry(3);
  store->SetSelectedListedEntry(128);  // ignored
  store->FormatPartProgram(-1, text, sizeof(text));
  EXPECT_STREQ(text, "004 Bells");
}

TEST(ProgramStore, InstallSongBank) {
  auto store = NewStore();
  store->AssignBankSlot(3, "Other");
  // The song bank is filled in place through this pointer. Its contents count for the parts only
  // once InstallSongBank has put them in slot 0.
  ProgramBank* song = store->GetSongBank();
  snprintf(song->Programs[0].Name, kProgramNameSize, "Song lead");
  song->Programs[0].Record[7] = 3;
  song->Type = kBankTypeCombination;
  // Installing overrides earlier assignments: all parts go to slot 0 and the other slots become
  // free, whatever part 3 was given before. The bank type travels with the programs.
  store->InstallSongBank();
  EXPECT_STREQ(store->GetBankSlotName(0), "Song Bank");
  EXPECT_STREQ(store->GetBank(0)->Programs[0].Name, "Song lead");
  EXPECT_FLOAT_EQ(store->GetBank(0)->Programs[0].Record[7], 3);
  for (int p = 0; p < kProgramParts; ++p) EXPECT_EQ(store->GetPartBankSlot(p), 0);
  EXPECT_TRUE(store->IsSlotInUse(0));
  for (int s = 1; s < kBankSlots; ++s) EXPECT_FALSE(store->IsSlotInUse(s));
  EXPECT_EQ(store->GetBankType(0), kBankTypeCombination);
}

TEST(ProgramStore, ProgramMenusListTheSlot) {
  auto store = NewStore();
  auto table = std::make_unique<CMenuTable>();
  CUIMenuResource menus(*table);
  store->SetProgramName(17, "Brass");
  store->FillCurrentBankMenu(&menus);
  EXPECT_STREQ(store->GetListedProgramText(0), "001 Preset 1");
  EXPECT_STREQ(store->GetListedProgramText(17), "018 Brass");
  EXPECT_STREQ(menus.GetShortText(10041, 0), "001 Preset 1");
  // Each submenu holds sixteen programs, and 17 / 16 = 1 leads to the second one, 10042. The item
  // is still addressed by its index in the whole bank, 17, not by its place in the submenu.
  EXPECT_STREQ(menus.GetShortText(10042, 17), "018 Brass");
  EXPECT_STREQ(menus.GetShortText(10048, 127), "128 Preset 128");
  EXPECT_STREQ(menus.GetRecord(menus.FindRecord(10040, 1))->Text, "Program 1-16");

  store->ToggleCombinationBank(0);
  store->FillBankFileMenu(0, &menus);
  // The same program now shows the combination form: 17 / 4 = 4 and 17 % 4 = 1 give "05-2".
  // Sixteen programs make four combinations, so the eighth heading covers 29-32.
  EXPECT_STREQ(menus.GetShortText(10062, 17), "05-2 Brass");
  EXPECT_STREQ(menus.GetRecord(menus.FindRecord(10060, 1))->Text, "Combination 1-4");
  EXPECT_STREQ(menus.GetRecord(menus.FindRecord(10060, 8))->Text, "Combination 29-32");
  store->FillCurrentBankMenu(nullptr);  // the listing alone
  EXPECT_STREQ(store->GetListedProgramText(17), "05-2 Brass");
}
