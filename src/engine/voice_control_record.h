// Word positions of VoiceControlRecord: a voice's control-rate vector, which
// the modulation matrix addresses by word index. Words 1-64 are the voice's own
// copy of PartRecord ids 1-64, modulated in place every tick.
#pragma once

#include "engine/engine_defs.h"

namespace VoiceControl {
constexpr int kFirstCopy = 1;
constexpr int kLastCopy = 64;
constexpr int kLfoOut = 169;            // 169-172: LFO 1-4 outputs
constexpr int kEnvRampSources = 246;    // 246-261: envelope ramp sources
constexpr int kEnvRampSourcesEnd = 261;

// Words the MIDI dispatcher writes and reads when it starts and releases a
// voice (integers where noted).
constexpr int kKey = 73;          // integer
constexpr int kKeyPitch = 74;     // source "Keytrack"
constexpr int kVelocity = 76;     // velocity / 127, source "Velocity"
constexpr int kKeyHeld = 78;      // integer: 1 while the voice's key is down
constexpr int kLegato = 80;       // integer: legato bits of the start
constexpr int kEnvOutput = 81;    // 81 + 2k: EG k+1 output
constexpr int kStepControl = 94;  // source "Sequ.Control"
constexpr int kEnvStage = 95;     // 95 + 4k, integer: -1 delay, 0 attack, 1 decay, 3 release, 4 kill fade, 5 hold
constexpr int kEnvTarget = 96;    // 96 + 4k
constexpr int kEnvDelay = 97;     // 97 + 4k, integer ticks
constexpr int kEnvWords = 4;      // stride of the stage, target and delay words
constexpr int kLfoPhase = 111;    // 111-114, 2^24 = one cycle
constexpr int kFilter1Jump = 126;
constexpr int kFilter2Jump = 134;
constexpr int kVelocityCurve1 = 176;  // 1 - 10^(3 v - 3)
constexpr int kVelocityCurve2 = 177;  // 1 - 10^(-3 v)
constexpr int kEnvHold = 182;         // 182 + k, integer
constexpr int kLaneSegment = 243;     // multi-segment lanes: MEG 1 segment index,
constexpr int kLaneClock = 244;       // the shared clock,
constexpr int kLaneSegmentEnd = 245;  // MEG 1 segment end,
constexpr int kLaneTimings = 272;     // 272-277: index and end of MEG 2-4 on their own timing
constexpr int kKeyAlternate = 278;
constexpr int kKeyRandom = 279;
}  // namespace VoiceControl
