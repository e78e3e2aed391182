// The high-quality resampler of one sample voice and oscillator: per output
// sample it convolves a window of input samples, pulled one at a time from the
// multisample, with a windowed-sinc kernel that it stretches when the playback
// ratio exceeds 1, so the output stays band-limited. It plays the first
// channel only.
//
// The kernels (1000 entries per zero crossing) are built for every allowed
// zero-crossing count before any audio runs and never change afterwards, so
// every instance on every thread reads them without locks. Counts are even,
// from 2 to kMaxZeroCrossings; the input buffer is allocated with the object,
// so starting a voice allocates nothing.
#pragma once

#include <cstdint>

class CMultiSample;

constexpr int kMaxZeroCrossings = 32;
constexpr int kKernelEntriesPerCrossing = 1000;

// The process-wide kernel cache: one slot per allowed zero-crossing count.
struct ResampleKernelSlot {
  int32_t ZeroCrossings = 0;  // 0 = none
  float* Kernel = nullptr;    // 2000 x ZeroCrossings floats
};
struct ResampleKernels {
  ResampleKernelSlot Slots[kMaxZeroCrossings / 2];
  // The kernels go with the module that built them: a host may unload it.
  ~ResampleKernels();
};
extern ResampleKernels gResampleKernels;

class CResample {
 public:
  CResample();
  virtual ~CResample();
  CResample(const CResample&) = delete;
  CResample& operator=(const CResample&) = delete;

  // Builds every kernel once per process; the engine calls it before audio
  // runs. Later calls return at once.
  static void BuildKernels();
  // The shared kernel for an allowed count, else null.
  static const float* GetKernel(int zeroCrossings);
  // The zero-crossing count Start uses for a ratio and a requested count, or
  // 0 when the ratio needs more than kMaxZeroCrossings (the block resampler
  // then plays the voice) or the arguments are refused.
  static int ZeroCrossingsFor(float ratio, int zeroCrossings);

  // Starts reading `voice` of `multisample` at `ratio` (input frames per
  // output sample). False, and inactive, on a ratio beyond 65536 or not
  // finite, a count outside 0-65536, or one above the kernel cap.
  bool Start(CMultiSample* multisample, float ratio, int zeroCrossings, int voice);
  // The next output sample at `ratio` (negative: backwards); 0 while inactive.
  float Process(float ratio);
  // Inactive (the input buffer is kept for the next start).
  void Release() { Active = false; }
  bool IsActive() const { return Active; }

  bool Active = false;
  float Ratio = 0.0f;
  float T = 0.0f;  // fractional position, in input samples
  int32_t ZeroCrossings = 0;
  int32_t InputLength = 0;   // 2 x ZeroCrossings
  int32_t KernelLength = 0;  // 1000 x ZeroCrossings
  float* Input = nullptr;    // 2 x kMaxZeroCrossings + 1 floats
  const float* Kernel = nullptr;
  float Origin = 0.0f;  // 1 - ZeroCrossings
  int32_t Voice = 0;
  CMultiSample* Sample = nullptr;
};
