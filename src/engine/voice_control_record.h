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
}  // namespace VoiceControl
