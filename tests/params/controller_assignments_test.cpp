#include <gtest/gtest.h>

#include <cstring>

#include "engine/part_record.h"
#include "params/menus/menu_table.h"
#include "params/part_conversion_fixture.h"
#include "platform/random.h"

namespace {

constexpr int kRecords = 416;  // 64 x (axis, id high, id low, amount)

class AssignmentTest : public PartConversionTest {
 protected:
  int CountRecords(int part = 0) {
    int n = 0;
    for (int r = 0; r < 64; ++r) n += Program(part)[kRecords + 4 * r + 1] * 256 + Program(part)[kRecords + 4 * r + 2] != 0;
    return n;
  }
  void Assign(int axis, int id, int amount, int part = 0) {
    Parameters->SetAssignAxis(axis, true);
    Parameters->SetAssignment(part, id, amount);
  }
  // The checked records of the assignment menu, by command value.
  std::vector<int> CheckedCommands() {
    std::vector<int> commands;
    for (const MenuItemRecord& r : Parameters->GetMenuTable())
      if (r.MenuId == 312 && r.Checked) commands.push_back(r.CommandValue);
    return commands;
  }
};

TEST_F(AssignmentTest, AxisModeMovesTheMenuCheckMark) {
  Parameters->SetAssignAxis(2, true);
  EXPECT_EQ(Parameters->GetAssignAxis(), 2);
  EXPECT_TRUE(Parameters->IsAssignAxis(2));
  EXPECT_FALSE(Parameters->IsAssignAxis(3));
  EXPECT_EQ(CheckedCommands(), std::vector<int>{3});  // "8D 2-Y"
  Parameters->SetAssignAxis(7, true);
  EXPECT_EQ(CheckedCommands(), std::vector<int>{8});
  Parameters->SetAssignAxis(8, true);  // no such axis: nothing changes
  EXPECT_EQ(Parameters->GetAssignAxis(), 7);
  Parameters->SetAssignAxis(0, false);
  EXPECT_EQ(Parameters->GetAssignAxis(), -1);
  EXPECT_EQ(CheckedCommands(), std::vector<int>{0});  // "none"
}

TEST_F(AssignmentTest, RecordRulesAtTheirEdges) {
  int amount = 99;
  // Mode off: no answer and no change.
  Parameters->SetAssignment(0, 16, 32);
  EXPECT_EQ(CountRecords(), 0);
  EXPECT_FALSE(Parameters->GetAssignment(0, 16, amount));
  EXPECT_EQ(amount, 0);

  Assign(0, 16, 32);
  EXPECT_TRUE(Parameters->GetAssignment(0, 16, amount));
  EXPECT_EQ(amount, 32);
  EXPECT_TRUE(Parameters->IsControlled(0, 16));
  Parameters->SetAssignAxis(1, true);
  EXPECT_FALSE(Parameters->GetAssignment(0, 16, amount));  // another axis

  struct Case {
    int Amount;
    bool Kept;
    int Stored;
  };
  for (const Case& c : {Case{2, true, 2}, Case{-2, true, -2}, Case{100, true, 63}, Case{-100, true, -63},
                        Case{1, false, 0}, Case{0, false, 0}, Case{-1, false, 0}}) {
    SCOPED_TRACE(c.Amount);
    Assign(0, 16, 32);
    Assign(0, 16, c.Amount);
    EXPECT_EQ(Parameters->GetAssignment(0, 16, amount), c.Kept);
    EXPECT_EQ(amount, c.Stored);
    EXPECT_EQ(Parameters->IsControlled(0, 16), c.Kept);
  }
  // A freed record is truly free: all four values 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Program()[kRecords + i], 0.0f);
  // An amount of magnitude 1 or less makes no record.
  Assign(3, 20, 1);
  Assign(3, 21, -1);
  EXPECT_EQ(CountRecords(), 0);
  // Ids 0 and 512 are never controlled.
  Assign(3, 0, 40);
  Assign(3, 512, 40);
  EXPECT_EQ(CountRecords(), 0);

  // 64 records fill the program; a 65th is dropped.
  for (int id = 1; id <= 64; ++id) Assign(id % 8, id, 10);
  EXPECT_EQ(CountRecords(), 64);
  Assign(0, 65, 10);
  EXPECT_EQ(CountRecords(), 64);
  EXPECT_FALSE(Parameters->IsControlled(0, 65));
  // Freeing one makes room again.
  Assign(7, 7, 0);
  Assign(0, 65, 10);
  EXPECT_TRUE(Parameters->GetAssignment(0, 65, amount));
}

TEST_F(AssignmentTest, PadMovesTheEngineValueNotTheStoredOne) {
  SetStored(16, 64.0f);
  Assign(0, 16, 32);
  Record()[PartId::k8DSmoothedFirst].f = 1.0f;  // pad X1 at the right
  const float range = Parameters->GetParameterInfo(16)->Range;
  EXPECT_FLOAT_EQ(Parameters->ApplyAssignments(0, 16, 0.5f), 0.75f);
  // A second axis on the same id adds; the sum is limited to 0..1.
  Assign(1, 16, 63);
  Record()[PartId::k8DSmoothedFirst + 1].f = 1.0f;
  EXPECT_FLOAT_EQ(Parameters->ApplyAssignments(0, 16, 0.5f), 1.0f);
  Record()[PartId::k8DSmoothedFirst + 1].f = 0.0f;
  EXPECT_FLOAT_EQ(Parameters->ApplyAssignments(0, 16, 0.5f), 0.25f + 0.5f - 63.0f / 128);
  EXPECT_EQ(Program()[16], 64.0f);
  (void)range;
  // A damaged record (an id far out of range) controls nothing.
  Program()[kRecords + 4 * 10 + 1] = 1e9f;
  Program()[kRecords + 4 * 10 + 3] = 63.0f;
  Parameters->RebuildControlledFlags(0);
  EXPECT_FLOAT_EQ(Parameters->ApplyAssignments(0, 16, 0.5f), 0.25f + 0.5f - 63.0f / 128);
}

TEST_F(AssignmentTest, RefreshVisitsOnePartAndOneGroupPerTick) {
  // Counter 0x35: part 5, ids 156-207. Id 160 (Osc2 FM switch) sits in that
  // group; id 16 in group 0.
  SetStored(16, 32.0f, 1, 5);
  Assign(0, 16, 63, 5);
  // The pad moves after the assignment: only the refresh carries it over.
  Record(5)[PartId::k8DSmoothedFirst].f = 1.0f;
  const float before = Targets(5)[16];
  Engine->PartHasSound[5] = 1;
  Parameters->RefreshControlledParameters(0x35);  // group 3: id 16 untouched
  EXPECT_EQ(Targets(5)[16], before);
  Engine->PartHasSound[5] = 0;
  Parameters->RefreshControlledParameters(0x05);  // no sound: skipped
  EXPECT_EQ(Targets(5)[16], before);
  Engine->PartHasSound[5] = 1;
  Parameters->RefreshControlledParameters(0x05);
  EXPECT_GT(Targets(5)[16], before);
  EXPECT_EQ(Program(5)[16], 32.0f);
}

// A program load of an 8D-controlled integer keeps what was stored, reload
// after reload.
TEST_F(AssignmentTest, ReloadsKeepTheStoredIntegerOfAControlledParameter) {
  struct Case {
    int Id;
    float Stored;
  };
  // LFO 3 sync, the voice count, Osc 1 semitone and LFO 1 wave.
  for (const Case c : {Case{224, 1}, Case{344, 4}, Case{153, 48}, Case{213, 2}}) {
    for (int amount : {63, 64, 127}) {
      SCOPED_TRACE(testing::Message() << "id " << c.Id << " amount " << amount);
      float* program = Program();
      std::memset(program + kRecords, 0, 256 * sizeof(float));
      program[kRecords + 3] = static_cast<float>(amount);  // axis 0
      program[kRecords + 1] = static_cast<float>(c.Id >> 8);
      program[kRecords + 2] = static_cast<float>(c.Id & 255);
      program[299] = 127;  // pad X1 at the right
      program[c.Id] = c.Stored;
      for (int load = 0; load < 3; ++load) {
        for (int id = 0; id < 2272; ++id) SetStored(id, program[id]);
        EXPECT_EQ(program[c.Id], c.Stored) << "load " << load;
      }
      EXPECT_LE(program[kRecords + 3], 63.0f);
    }
  }
}

// An assigned wave selector re-sent by the refresh with an unchanged value
// builds nothing on the audio side; a changed one builds its wave. (Building
// the custom wave draws from the random generator, which shows a build.)
TEST_F(AssignmentTest, RefreshRebuildsAnAssignedWaveOnlyWhenItChanges) {
  SetStored(155, 64.0f);  // Osc 1: custom wave
  Assign(0, 155, 2);
  Parameters->SetAssignAxis(0, false);
  Engine->PartHasSound[0] = 1;
  CRandom& random = Engine->Random;  // the instance's generator
  random.Reset();
  for (uint32_t tick = 0; tick < 128; ++tick) Parameters->RefreshControlledParameters(tick);
  const int32_t afterRefresh = random.Next();
  random.Reset();
  EXPECT_EQ(afterRefresh, random.Next());

  // The pad moves the selector off the custom wave and back: it is built again.
  Record()[PartId::k8DSmoothedFirst].f = 0.0f;
  for (uint32_t tick = 0; tick < 128; ++tick) Parameters->RefreshControlledParameters(tick);
  Record()[PartId::k8DSmoothedFirst].f = 0.5f;
  random.Reset();
  for (uint32_t tick = 0; tick < 128; ++tick) Parameters->RefreshControlledParameters(tick);
  const int32_t afterRebuild = random.Next();
  random.Reset();
  EXPECT_NE(afterRebuild, random.Next());
}

TEST_F(AssignmentTest, Controller7ScalesThePartVolume) {
  SetStored(20, 100.0f);
  const float full = Targets()[20];
  Parameters->SetPartVolumeController(0, 0.5f);
  EXPECT_NEAR(Targets()[20], full * 0.5f, 1e-6);
  Parameters->SetPartVolumeController(0, -1.0f);  // refused
  EXPECT_NEAR(Targets()[20], full * 0.5f, 1e-6);
  EXPECT_EQ(Program()[20], 100.0f);
}

}  // namespace
