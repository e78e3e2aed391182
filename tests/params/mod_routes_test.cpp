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

}  // namespace
