#include <gtest/gtest.h>

#include "engine/part_record.h"
#include "params/part_conversion_fixture.h"

namespace {

// One slot set up the way a program load sets it: amount, source, destination.
struct SlotCase {
  int Slot;
  float Source, Destination, Amount;
  int32_t SourceWord, MulWord, AddWord;
  float Start;
  double EngineAmount;
};

class ModRouteTest : public PartConversionTest {
 protected:
  void SetSlot(int k, float source, float destination, float amount) {
    SetStored(36 + k, amount);
    SetStored(65 + k, source);
    SetStored(85 + k, destination);
  }
};

TEST_F(ModRouteTest, SlotsGetTheirRoutesAndAmounts) {
  const SlotCase cases[] = {
      {0, 9, 8, 96, 89, 7, 280, 1.0f, 0.5},                  // LFO 1 on mixer input 1: multiplies from 1.0
      {1, 3, 22, 128, 76, 280, 215, -1.0f, 1.0},             // velocity adds to volume, lowered where soft
      {2, 1, 13, 128, 173, 280, 16, 0.0f, 0.25},             // keytrack on cutoff: its second word, a|a|/4
      {3, 5, 22, 127, 81, 20, 280, 0.0f, 63.0 / 64},         // EG 1 on volume: the product
      {4, 5, 0, 74, 82, 280, 144, 0.0f, 10.0 / 1200 / 16},   // EG 1 on pitch: 10 cents
      {5, 37, 8, 64, 279, 7, 280, 0.0f, 0.0},                // source 37 is read as 36
      {6, 33, 22, 64, 264, 20, 0, 0.0f, 0.0},                // MEG 3V adds into word 0
      {7, 4, 49, 80, 77, 51, 280, 0.0f, 0.25},               // amount 15 from aftertouch multiplies 51
  };
  for (const SlotCase& c : cases) {
    SetSlot(c.Slot, c.Source, c.Destination, c.Amount);
    SCOPED_TRACE(c.Slot);
    EXPECT_EQ(Record()[PartId::kModSourceFirst + c.Slot].i, c.SourceWord);
    EXPECT_EQ(Record()[PartId::kModMulDestFirst + c.Slot].i, c.MulWord);
    EXPECT_EQ(Record()[PartId::kModAddDestFirst + c.Slot].i, c.AddWord);
    EXPECT_FLOAT_EQ(Record()[PartId::kModOffsetFirst + c.Slot].f, c.Start);
    EXPECT_NEAR(Targets()[36 + c.Slot], c.EngineAmount, 1e-6);
  }
}

TEST_F(ModRouteTest, ChangingTheDestinationRewritesTheWholeRoute) {
  SetSlot(0, 9, 8, 96);
  SetStored(85, 13);  // LFO 1 now on Filter 1 cutoff: additive, no start value
  EXPECT_EQ(Record()[PartId::kModAddDestFirst].i, 16);
  EXPECT_EQ(Record()[PartId::kModMulDestFirst].i, 280);
  EXPECT_FLOAT_EQ(Record()[PartId::kModOffsetFirst].f, 0.0f);
  EXPECT_NEAR(Targets()[36], 0.25, 1e-6);  // a|a| at a = 0.5
  SetStored(65, 0);  // source off: nothing is read
  EXPECT_EQ(Record()[PartId::kModSourceFirst].i, 0);
}

TEST_F(ModRouteTest, DefaultProgramShapesTheVolumeWithEnvelope1) {
  Programs->SetPartProgram(0, 0);
  for (int id = 0; id < kProgramParameters; ++id)
    Parameters->SetPartParameter(Program(), Parameters->GetPartParameter(Program(), 0, id), 0, id, 1, 0);
  EXPECT_EQ(Record()[PartId::kModSourceFirst].i, 81);   // EG 1
  EXPECT_EQ(Record()[PartId::kModMulDestFirst].i, 20);  // volume
}

TEST(ModDestinationOfParameter, FollowsTheParameterTable) {
  struct Case {
    int32_t Id, Destination;
  };
  const Case cases[] = {{1, 2},    {3, 4},    {4, 5},    {6, 7},     {7, 8},    {11, 12},  {12, 18},  {16, 13},
                        {20, 22},  {21, 23},  {33, 42},  {35, 43},   {58, 84},  {64, 56},  {148, 0},  {154, 0},
                        {161, 3},  {171, 6},  {179, 86}, {181, 19},  {188, 26}, {196, 63}, {210, 73}, {214, 78},
                        {227, 75}, {324, 55}, {338, 24}, {363, 89},  {0, -1},   {2, -1},   {5, -1},   {36, -1},
                        {65, -1},  {155, -1}, {512, -1}, {2271, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(CPIBase::ModDestinationOfParameter(c.Id), c.Destination) << c.Id;
}

TEST_F(ModRouteTest, NamedRouteSetterWritesTheSlotWords) {
  Parameters->SetModRoute(0, 4, 9, 8);  // LFO 1 to mixer input 1
  EXPECT_EQ(Record()[PartId::kModSourceFirst + 4].i, 89);
  EXPECT_EQ(Record()[PartId::kModMulDestFirst + 4].i, 7);
  EXPECT_EQ(Record()[PartId::kModAddDestFirst + 4].i, 280);
  EXPECT_EQ(Record()[PartId::kModOffsetFirst + 4].f, 1.0f);
  // Source 37 and destination 90 read as 36 and 89.
  Parameters->SetModRoute(0, 5, 37, 90);
  EXPECT_EQ(Record()[PartId::kModSourceFirst + 5].i, 279);
}

TEST_F(ModRouteTest, SlotSearchFindsModulatingSlotsThenFreeOnes) {
  // Only slot 0 (EG 1 on volume) and slot 2 (LFO 1 on Filter 1 cutoff) have
  // sources; every other slot is free.
  for (int k = 0; k < 20; ++k) SetSlot(k, 0, 0, 64);
  SetSlot(0, 5, 22, 100);
  SetSlot(2, 9, 13, 80);
  EXPECT_TRUE(Parameters->IsModulatable(20));
  EXPECT_FALSE(Parameters->IsModulatable(155));
  EXPECT_TRUE(Parameters->IsModulated(false, 20));
  EXPECT_FALSE(Parameters->IsModulated(true, 20));
  EXPECT_TRUE(Parameters->IsModulated(false, 16));
  EXPECT_FALSE(Parameters->IsModulated(false, 21));
  EXPECT_FALSE(Parameters->IsModulated(false, 155));

  EXPECT_EQ(Parameters->FindFirstModSlot(20), 0);
  // No further slot modulates the volume: the next free slot takes it.
  EXPECT_EQ(Parameters->FindNextModSlot(20), 1);
  EXPECT_EQ(Program()[85 + 1], 22.0f);
  EXPECT_EQ(Parameters->FindNextModSlot(20), 3);  // slot 2 is taken
  EXPECT_EQ(Parameters->FindFirstModSlot(16), 2);
  EXPECT_EQ(Parameters->FindFirstModSlot(155), -1);

  // With every slot modulating something else, none is left.
  for (int k = 0; k < 20; ++k) SetSlot(k, 3, 13, 64);
  EXPECT_EQ(Parameters->FindFirstModSlot(20), -1);
  EXPECT_EQ(Parameters->FindFirstModSlot(16), 0);
  EXPECT_EQ(Parameters->FindNextModSlot(16), 1);
}

}  // namespace
