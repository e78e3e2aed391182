// Word positions of MasterRecord / MasterTargets (indexed by master parameter
// number) and of the part mixer records.
#pragma once

namespace Master {
constexpr int kSmoothCoef = 5;  // 1.0 after reset: the next tick jumps to the targets
constexpr int kVolume = 6;
constexpr int kBalance = 7;  // 1 = left
constexpr int kReverbReturn = 8;
constexpr int kChorusReturn = 9;
constexpr int kChorusDelay = 20;
constexpr int kChorusDepth = 21;
constexpr int kPeakLeft = 126;  // squared peaks since the last meter update
constexpr int kPeakRight = 127;
}  // namespace Master

namespace PartMixer {
constexpr int kReverbSend = 0;
constexpr int kChorusSend = 1;
constexpr int kVolume = 2;
constexpr int kPan = 3;  // 1 = left
constexpr int kMidiChannel = 4;
constexpr int kKeyLow = 5;
constexpr int kKeyHigh = 6;
constexpr int kMidiOutput = 7;
constexpr int kMute = 9;
constexpr int kVoices = 10;
constexpr int kSolo = 11;
constexpr int kAnySolo = 12;
constexpr int kOutputBus = 14;
}  // namespace PartMixer
