// Fixed sizes of the engine.
#pragma once

#include <cstdint>

constexpr int kEngineParts = 16;
constexpr int kEngineVoices = 128;
constexpr int kFramesPerBlock = 32;
constexpr int kWaveguideLineLength = 2048;  // samples of a voice's waveguide line (a power of two)
// The sample rate an instance runs at until its host sets one.
constexpr uint32_t kDefaultSampleRate = 44100;
// The sample rates the engine plays correctly; an instance refuses others.
constexpr uint32_t kMinSampleRate = 22050;
constexpr uint32_t kMaxSampleRate = 192000;
constexpr bool IsPlayableSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

constexpr int kPartRecordWords = 2272;      // one word per part parameter id
constexpr int kPartTargetWords = 512;       // smoothed targets, by part parameter id
constexpr int kPartMixerWords = 32;
constexpr int kPartMixerTargetWords = 4;
constexpr int kMasterWords = 128;
constexpr int kMasterEffectStateWords = 71;
constexpr int kPartEffectStateWords = 128;
constexpr int kVoiceControlWords = 282;
constexpr int kVoiceSignalWords = 358;
constexpr int kPartMixWords = 128;          // 32 stereo frames + the previous block's last frame

// VoiceIdle values: silent blocks counted by the render; at the limit the
// voice is skipped by render and tick; kVoiceFree marks a reset or free voice.
constexpr int kVoiceIdleLimit = 1500;
constexpr int kVoiceFree = 1000000;

// A table word holding this marker plays the oscillator's multisample.
constexpr int kSampleModeTable = 65;

// SignalSlot: the byte position (4 x word index) of a VoiceSignalRecord word.
constexpr int SignalSlot(int word) { return word * 4; }
constexpr bool IsValidSignalSlot(int slot) {
  return slot >= 0 && slot % 4 == 0 && slot < kVoiceSignalWords * 4;
}
