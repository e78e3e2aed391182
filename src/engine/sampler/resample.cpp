#include "engine/sampler/resample.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/sampler/multi_sample.h"
#include "platform/numeric.h"

ResampleKernels gResampleKernels;

namespace {

constexpr float kMaxRatio = 65536.0f;
constexpr int kDefaultZeroCrossings = 10;
constexpr int kInputCapacity = 2 * kMaxZeroCrossings + 1;
std::once_flag gKernelsBuilt;

constexpr double kSincStep = 0.0031415927f;  // pi / 1000 as a float

// Raised-cosine windowed sinc: a zero crossing every 1000 entries, the window
// reaching 0 at entry 1000 Z; the second half stays 0 and absorbs the reads
// just past it. `sines` holds sin(i x step) for the longest kernel: every
// kernel's sinc reads the same sines. `window` holds cos(i x windowStep) of
// the kernel of Z / 2 when that one was built just before (or is empty) and
// receives this kernel's: the window step of 2 Z is half that of Z exactly (a
// power of two), so entry 2 j of Z's window is the bits of entry j of Z / 2's.
float* BuildKernel(int z, const std::vector<double>& sines, std::vector<double>& window) {
  const int half = kKernelEntriesPerCrossing * z;
  float* k = new float[2 * half];
  std::memset(k + half + 1, 0, sizeof(float) * (half - 1));
  k[0] = 1.0f;
  const double windowStep = static_cast<float>(M_PI / (kKernelEntriesPerCrossing * z));
  const bool halfKnown = static_cast<int>(window.size()) == half / 2 + 1;
  std::vector<double> cosines(half + 1);
  for (int i = 1; i <= half; ++i)
    cosines[i] = halfKnown && (i & 1) == 0 ? window[i / 2] : std::cos(i * windowStep);
  for (int i = 1; i <= half; ++i) {
    const double x = i * kSincStep;
    k[i] = static_cast<float>(0.5 * (1.0 + cosines[i]) * sines[i] / x);
  }
  window.swap(cosines);
  return k;
}

}  // namespace

ResampleKernels::~ResampleKernels() {
  for (ResampleKernelSlot& slot : Slots) {
    delete[] slot.Kernel;
    slot.Kernel = nullptr;
    slot.ZeroCrossings = 0;
  }
}

void CResample::BuildKernels() {
  std::call_once(gKernelsBuilt, [] {
    std::vector<double> sines(kKernelEntriesPerCrossing * kMaxZeroCrossings + 1);
    for (size_t i = 1; i < sines.size(); ++i) sines[i] = std::sin(static_cast<int>(i) * kSincStep);
    // Along each chain Z, 2 Z, 4 Z ... every kernel takes the even entries of
    // its window from the one before.
    std::vector<double> window;
    for (int first = 2; first <= kMaxZeroCrossings; first += 4) {
      window.clear();
      for (int z = first; z <= kMaxZeroCrossings; z *= 2) {
        ResampleKernelSlot& slot = gResampleKernels.Slots[z / 2 - 1];
        slot.Kernel = BuildKernel(z, sines, window);
        slot.ZeroCrossings = z;
      }
    }
  });
}

const float* CResample::GetKernel(int zeroCrossings) {
  BuildKernels();
  if (zeroCrossings < 2 || zeroCrossings > kMaxZeroCrossings || (zeroCrossings & 1)) return nullptr;
  const ResampleKernelSlot& slot = gResampleKernels.Slots[zeroCrossings / 2 - 1];
  return slot.ZeroCrossings == zeroCrossings ? slot.Kernel : nullptr;
}

int CResample::ZeroCrossingsFor(float ratio, int z) {
  if (!std::isfinite(ratio) || std::fabs(ratio) > kMaxRatio || z < 0 || z > 65536) return 0;
  if (z < 1) z = kDefaultZeroCrossings;
  const float magnitude = std::fabs(ratio);
  if (z < TruncToInt(2.0f * magnitude)) z = 2 * static_cast<int>(std::ceil(magnitude));
  // Kernels exist for even counts: an odd count takes the next one up.
  z += z & 1;
  return z <= kMaxZeroCrossings ? z : 0;
}

CResample::CResample() : Input(new float[kInputCapacity]) { std::memset(Input, 0, sizeof(float) * kInputCapacity); }

CResample::~CResample() { delete[] Input; }

bool CResample::Start(CMultiSample* multisample, float ratio, int zeroCrossings, int voice) {
  Active = false;
  const int z = ZeroCrossingsFor(ratio, zeroCrossings);
  const float* kernel = z > 0 ? GetKernel(z) : nullptr;
  if (kernel == nullptr) return false;
  Ratio = ratio;
  Sample = multisample;
  Voice = voice;
  ZeroCrossings = z;
  T = 0.0f;
  InputLength = 2 * z;
  KernelLength = kKernelEntriesPerCrossing * z;
  Kernel = kernel;
  std::memset(Input, 0, sizeof(float) * kInputCapacity);
  if (multisample != nullptr) {
    const int direction = ratio < 0.0f ? -1 : 1;
    for (int i = z - 1; i <= 2 * z - 1; ++i) Input[i] = multisample->ReadSample(voice, direction);
  }
  Origin = static_cast<float>(1 - z);
  Active = true;
  return true;
}

float CResample::Process(float ratio) {
  if (!Active) return 0.0f;
  if (!std::isfinite(ratio)) ratio = 0.0f;
  const int direction = ratio < 0.0f ? -1 : 1;
  const float c = std::fmin(std::fabs(ratio), kMaxRatio);
  const int n = InputLength;

  if (T >= 1.0f) {
    int e = RoundToInt(T);
    T -= static_cast<float>(e);
    if (e > n) {
      if (Sample != nullptr) Sample->Skip(Voice, direction, e - n);
      e = n;
    }
    std::memmove(Input, Input + e, sizeof(float) * (n - e));
    for (int i = n - e; i < n; ++i) Input[i] = Sample != nullptr ? Sample->ReadSample(Voice, direction) : 0.0f;
  }

  float h, gain;
  int f;
  if (c > 1.0f) {
    h = static_cast<float>((1.0 / c) * kKernelEntriesPerCrossing);
    gain = 1.0f / c;
    f = RoundToInt(h);
  } else {
    h = static_cast<float>(kKernelEntriesPerCrossing);
    gain = 1.0f;
    f = kKernelEntriesPerCrossing;
  }
  const float* k = Kernel;
  float y = 0.0f;
  if (c > 1.0f && h - static_cast<float>(f) >= 0.001f) {
    // A kernel step at least 0.001 above a whole number: float steps.
    float q = h * (Origin - T);
    for (int i = 0; i < n; ++i) {
      y += Input[i] * k[RoundToInt(std::fabs(q))];
      q += h;
    }
  } else {
    const int m = RoundToInt(h * (Origin - T));
    for (int i = 0; i < n; ++i) {
      const int index = m + i * f;
      y += Input[i] * k[index < 0 ? -index : index];
    }
  }
  T += c;
  return y * gain;
}
