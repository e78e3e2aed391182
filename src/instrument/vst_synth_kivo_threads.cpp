// Host calls from a thread other than the audio thread: the threads share
// the instance through Gate (host_call_gate.h).
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "instrument/vst_synth_kivo.h"

void CVSTSynthKIVO::WriteHostParameter(VstInt32 index, float value) {
  if (Gate.IsAudioThread()) {
    // Host automation between two blocks. While another thread loads a
    // program, or the part's program change is being prepared, the value
    // waits for the next block: the audio thread never waits.
    const int part = Program.GetCurrentPart();
    const bool open = Gate.BeginRender();
    if (!open || IsPartProgramPending(part)) {
      if (open) Gate.EndRender();
      if (DeferredCount < kDeferredParameters) DeferredParameters[DeferredCount++] = {part, index, value};
      return;
    }
    WriteParameter(index, value);
    Gate.EndRender();
    return;
  }
  if (Gate.IsRenderingElsewhere() && !Gate.HoldsExclusive()) {
    QueueParameter(index, value);
    return;
  }
  CExclusiveHostCall section(Gate);
  WriteParameter(index, value);
}

float CVSTSynthKIVO::ReadHostParameter(VstInt32 index) {
  if (Gate.IsRenderingElsewhere() && index >= 0 && index < kPartParameterCount) {
    // What the host set and the audio thread has not applied yet.
    std::lock_guard<std::recursive_mutex> lock(Gate.UserSide());
    const auto ahead = static_cast<int32_t>(QueuedStamp[index] - ParameterRing.GetApplied());
    if (ahead > 0 && QueuedPart[index] == Program.GetCurrentPart()) return QueuedValue[index];
  }
  return ReadParameter(index);
}

void CVSTSynthKIVO::QueueParameter(VstInt32 index, float value) {
  if (ParameterId(index) < 0) return;
  std::lock_guard<std::recursive_mutex> lock(Gate.UserSide());
  const int part = Program.GetCurrentPart();
  if (!ParameterRing.Push({part, index, value})) {
    // A full ring (the audio thread has stopped taking them): everything in
    // order, now, between two blocks.
    CExclusiveHostCall section(Gate);
    ApplyQueuedParameters();
    WriteParameterOfPart(part, index, value);
    return;
  }
  QueuedValue[index] = value;
  QueuedPart[index] = part;
  QueuedStamp[index] = ParameterRing.GetWritten();
}

void CVSTSynthKIVO::ApplyQueuedParameters() {
  // A value for a part whose program change is being prepared waits for the
  // switch, and so does everything set after it (values are applied in the
  // order they were set).
  if (Gate.IsAudioThread()) {
    int kept = 0;
    for (int i = 0; i < DeferredCount; ++i) {
      const CHostParameterRing::Command& c = DeferredParameters[i];
      if (kept > 0 || IsPartProgramPending(c.Part)) {
        DeferredParameters[kept++] = c;
        continue;
      }
      WriteParameterOfPart(c.Part, c.Index, c.Value);
    }
    DeferredCount = kept;
    if (kept > 0) return;
  }
  ParameterRing.Drain([this](const CHostParameterRing::Command& c) {
    if (IsPartProgramPending(c.Part)) return false;
    WriteParameterOfPart(c.Part, c.Index, c.Value);
    return true;
  });
}

void CVSTSynthKIVO::SettleQueuedParameters() {
  if (Gate.IsRenderingElsewhere() && !Gate.HoldsExclusive()) {
    // The audio thread applies them at its next block: a few milliseconds.
    constexpr int kPolls = 2000;
    for (int i = 0; i < kPolls && ParameterRing.GetApplied() != ParameterRing.GetWritten(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (ParameterRing.GetApplied() == ParameterRing.GetWritten()) return;
  }
  CExclusiveHostCall section(Gate);
  ApplyQueuedParameters();
}


void CVSTSynthKIVO::PublishForOtherThreads() {
  // About 11 KB copied per block (a few hundred nanoseconds), and the state
  // copy (about 150 KB) only in the block after a host asked for a chunk.
  const int part = Program.GetCurrentPart();
  CPublishedPartWords& words = PublishedPartWords->Next();
  words.Part = part;
  std::memcpy(words.Record, Engine.Data.PartRecord[part], sizeof(words.Record));
  std::memcpy(words.Targets, Engine.Data.PartTargetRecord[part], sizeof(words.Targets));
  PublishedPartWords->Publish();
  SoundingVoices.store(CountSoundingVoicesNow(), std::memory_order_relaxed);
  VoiceTotal.store(Engine.Data.VoiceCount, std::memory_order_relaxed);
  const uint32_t asked = StateCopyAsked.load(std::memory_order_acquire);
  if (asked == StateCopyMade.load(std::memory_order_relaxed)) return;
  CopyPartState(*StateCopy);
  StateCopyMade.store(asked, std::memory_order_release);
}

void CVSTSynthKIVO::CopyPartState(CPartStateCopy& copy) const {
  for (int part = 0; part < kEngineParts; ++part) {
    copy.Slot[part] = Program.GetPartBankSlot(part);
    copy.Program[part] = Program.GetPartProgramNumber(part);
    CopyShared(copy.Records[part].Values, Program.GetPartProgram(part)->Values, kProgramParameters);
    for (int n = 0; n < kPartSettingCount; ++n) copy.PartSettings[part][n] = Program.GetPartSetting(part, n);
  }
  for (int n = 0; n < kMasterSettingCount; ++n) copy.MasterSettings[n] = Program.GetMasterSetting(n);
}

void CVSTSynthKIVO::TakePartStateCopy() {
  if (!Gate.IsRenderingElsewhere() || Gate.HoldsExclusive()) {
    CopyPartState(*StateCopy);
    return;
  }
  const uint32_t ticket = StateCopyAsked.fetch_add(1, std::memory_order_acq_rel) + 1;
  // The audio thread makes it at the end of its next block: a few
  // milliseconds.
  constexpr int kPolls = 2000;
  for (int i = 0; i < kPolls; ++i) {
    if (static_cast<int32_t>(StateCopyMade.load(std::memory_order_acquire) - ticket) >= 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // A host that stopped calling process without suspending: the copy is
  // made between two blocks instead.
  CExclusiveHostCall section(Gate);
  CopyPartState(*StateCopy);
  StateCopyMade.store(ticket, std::memory_order_release);
}

bool CVSTSynthKIVO::ReadPartEngineValue(int part, int id, float* value) {
  if (value == nullptr || part < 0 || part >= kEngineParts || id < 0 || id >= kPartRecordWords) return false;
  if (!Gate.IsRenderingElsewhere() || Gate.HoldsExclusive()) {
    *value = Engine.Data.PartRecord[part][id].f;
    return true;
  }
  std::lock_guard<std::recursive_mutex> lock(Gate.UserSide());
  const CPublishedPartWords* words = PublishedPartWords->Latest();
  if (words == nullptr || words->Part != part) return false;
  *value = words->Record[id].f;
  return true;
}
