// Host calls from a thread other than the audio thread: the threads share
// the instance through Gate (host_call_gate.h).
#include <chrono>
#include <mutex>
#include <thread>

#include "instrument/vst_synth_kivo.h"

void CVSTSynthKIVO::WriteHostParameter(VstInt32 index, float value) {
  if (Gate.IsAudioThread()) {
    // Host automation between two blocks. While another thread loads a
    // program, the value waits for the next block: the audio thread never
    // waits.
    if (!Gate.BeginRender()) {
      if (DeferredCount < kDeferredParameters)
        DeferredParameters[DeferredCount++] = {Program.GetCurrentPart(), index, value};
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
  if (Gate.IsAudioThread()) {
    for (int i = 0; i < DeferredCount; ++i) {
      const CHostParameterRing::Command& c = DeferredParameters[i];
      WriteParameterOfPart(c.Part, c.Index, c.Value);
    }
    DeferredCount = 0;
  }
  ParameterRing.Drain([this](const CHostParameterRing::Command& c) { WriteParameterOfPart(c.Part, c.Index, c.Value); });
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

