// The 8D controller assignments: four X/Y pads (eight axes) per part, each
// able to move any sound parameter of the part's program. A program holds 64
// records (axis, id high byte, id low byte, amount) in floats 416-671; while a
// parameter is assigned, its engine value is the stored value plus amount/64
// times (axis - 0.5) for every record of that id, limited to 0..1. The stored
// value itself never changes: the pads move only the engine targets.
//
// Threads: the records change on the user-interface side; the rolling refresh
// runs on the audio side once per tick. The controlled flags are bytes,
// rebuilt in place.
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "params/part_parameters.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

namespace P = PartParam;

constexpr int32_t kAxisCount = 8;
constexpr int32_t kMaxAmount = 63;
// The assignment-axis menu: "none" at position 1, a separator, then the eight
// axes at positions 3-10 (command values 1-8).
constexpr int32_t kAssignAxisMenu = 312;
constexpr int32_t kAssignNonePosition = 1;
constexpr int32_t kAssignFirstAxisPosition = 3;
// The rolling refresh: one part and one group of ids per tick.
constexpr int32_t kRefreshGroupIds = 52;
constexpr int32_t kRefreshLastId = P::kPeakFirst - 1;  // every sound parameter but the meters

// In 64 bits: a damaged record's high byte times 256 must not overflow.
int64_t RecordId(const float* a) {
  return int64_t{TruncToInt(a[P::kAssignmentIdHigh])} * 256 + TruncToInt(a[P::kAssignmentIdLow]);
}

}  // namespace

void CPIBase::SetAssignAxis(int32_t axis, bool on) {
  if (!on) {
    AssignAxis = -1;
    MenuWalker.SetItemCheck(kAssignAxisMenu, kAssignNonePosition, 1, true);
    return;
  }
  if (axis < 0 || axis >= kAxisCount) return;
  AssignAxis = axis;
  MenuWalker.SetItemCheck(kAssignAxisMenu, kAssignFirstAxisPosition + axis, 1, true);
}

bool CPIBase::GetAssignment(int32_t part, int32_t id, int32_t& amount) const {
  amount = 0;
  if (AssignAxis < 0 || Program == nullptr || part < 0 || part >= kEngineParts) return false;
  if (id <= 0 || id >= kAutomationSize) return false;
  const ProgramRecord& program = *Program->GetPartProgram(part);
  for (int32_t r = 0; r < P::kAssignments; ++r) {
    const float* a = &program[P::Assignment(r, 0)];
    if (TruncToInt(a[P::kAssignmentAxis]) != AssignAxis || RecordId(a) != id) continue;
    amount = TruncToInt(a[P::kAssignmentAmount]);
    return true;
  }
  return false;
}

void CPIBase::SetAssignment(int32_t part, int32_t id, int32_t amount) {
  if (AssignAxis < 0 || Program == nullptr || part < 0 || part >= kEngineParts) return;
  if (id <= 0 || id >= kAutomationSize) return;
  amount = Clamp(amount, -kMaxAmount, kMaxAmount);
  const bool keeps = amount > 1 || amount < -1;
  ProgramRecord& program = *Program->GetPartProgram(part);
  bool matched = false;
  for (int32_t r = 0; r < P::kAssignments; ++r) {
    float* a = &program[P::Assignment(r, 0)];
    if (TruncToInt(a[P::kAssignmentAxis]) != AssignAxis || RecordId(a) != id) continue;
    matched = true;
    if (keeps) {
      a[P::kAssignmentAmount] = static_cast<float>(amount);
    } else {
      a[P::kAssignmentAxis] = a[P::kAssignmentIdHigh] = a[P::kAssignmentIdLow] = a[P::kAssignmentAmount] = 0.0f;
    }
  }
  // An amount of magnitude 1 or less moves nothing: it only ever frees a
  // record, so that a record never stays taken by an assignment without
  // effect.
  if (!matched && keeps) {
    for (int32_t r = 0; r < P::kAssignments; ++r) {
      float* a = &program[P::Assignment(r, 0)];
      if (RecordId(a) != 0) continue;
      a[P::kAssignmentAxis] = static_cast<float>(AssignAxis);
      a[P::kAssignmentIdHigh] = static_cast<float>(id >> 8);
      a[P::kAssignmentIdLow] = static_cast<float>(id & 255);
      a[P::kAssignmentAmount] = static_cast<float>(amount);
      break;
    }
  }
  RebuildControlledFlags(part);
  // The engine value follows the new assignment (or returns to the stored
  // value when the record was freed) at once.
  if (id <= kRefreshLastId) {
    const float range = Registry[id].Range;
    SetPartParameter(program.Values, range != 0.0f ? program[id] / range : 0.0f, part, id, 0, 1);
  }
}

void CPIBase::RebuildControlledFlags(int32_t part) {
  if (part < 0 || part >= kEngineParts) return;
  for (int32_t id = 0; id < kAutomationSize; ++id) ControlledFlags[part][id] = 0;
  if (Program == nullptr) return;
  const float* program = PartValues(part);
  for (int32_t r = 0; r < P::kAssignments; ++r) {
    const int64_t id = RecordId(&program[P::Assignment(r, 0)]);
    if (id > 0 && id < kAutomationSize) ControlledFlags[part][id] = 1;
  }
}

float CPIBase::ApplyAssignments(int32_t part, int32_t id, float v) const {
  if (Engine == nullptr || Program == nullptr || part < 0 || part >= kEngineParts) return v;
  const float* program = PartValues(part);
  const EngineWord* record = PartData(part).PartRecord[part];
  double sum = v;
  for (int32_t r = 0; r < P::kAssignments; ++r) {
    const float* a = &program[P::Assignment(r, 0)];
    if (RecordId(a) != id) continue;
    const int32_t axis = TruncToInt(a[P::kAssignmentAxis]);
    const double position = axis >= 0 && axis < kAxisCount ? record[PartId::k8DSmoothedFirst + axis].f : 0.5;
    sum += a[P::kAssignmentAmount] / 64.0 * (position - 0.5);
  }
  if (!(sum >= 0.0)) return 0.0f;
  return sum > 1.0 ? 1.0f : static_cast<float>(sum);
}

void CPIBase::RefreshPartAssignments(int32_t part, uint8_t immediate) {
  if (Program == nullptr || part < 0 || part >= kEngineParts) return;
  float* program = IsPreparedLoad(part) ? PreparedValues[part] : Program->GetPartProgram(part)->Values;
  for (int32_t id = 1; id <= kRefreshLastId; ++id) {
    if (ControlledFlags[part][id] == 0) continue;
    const float range = Registry[id].Range;
    SetPartParameter(program, range != 0.0f ? program[id] / range : 0.0f, part, id, immediate, 1);
  }
}

// Part = counter & 15, group = (counter >> 4) & 7: with the tick counter every
// part is visited every 16 ticks and every id of a part every 128 ticks.
// Parts without sound are skipped; the pads reach them with their next note.
void CPIBase::RefreshControlledParameters(uint32_t counter) {
  if (Engine == nullptr || Program == nullptr) return;
  const int32_t part = static_cast<int32_t>(counter & 15u);
  // A part whose program is being prepared takes its values when it switches.
  if (Engine->PartHasSound[part] == 0 || IsPreparedLoad(part)) return;
  const int32_t first = static_cast<int32_t>((counter >> 4) & 7u) * kRefreshGroupIds;
  float* program = Program->GetPartProgram(part)->Values;
  for (int32_t id = first; id < first + kRefreshGroupIds && id <= kRefreshLastId; ++id) {
    if (ControlledFlags[part][id] == 0) continue;
    const float range = Registry[id].Range;
    SetPartParameter(program, range != 0.0f ? program[id] / range : 0.0f, part, id, 0, 1);
  }
}

void CPIBase::SetPartVolumeController(int32_t part, float factor) {
  if (Program == nullptr || part < 0 || part >= kEngineParts || !(factor >= 0.0f) || !std::isfinite(factor)) return;
  PartVolumeFactor[part] = factor;
  ReapplyPartParameter(Program->GetPartProgram(part)->Values, part, P::kAmpVolume, 0);
}

float CPIBase::GetPartVolumeController(int32_t part) const {
  return part >= 0 && part < kEngineParts ? PartVolumeFactor[part] : 1.0f;
}
