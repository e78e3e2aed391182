#include "engine/tables/tl_user_shapes.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/table_registry.h"

namespace {

// Harmonic and cosine curves already built, shared by every instance. Parts
// and instances mostly load programs with the same shaper levels, and one
// curve costs about a million multiply-adds, which made building an instance
// slow. A curve is a pure function of its kind and levels, so a cached one is
// the same to the bit. The cache takes no lock (a program change may build a
// curve on the audio side): a slot that another thread holds is passed by.
struct CachedCurve {
  std::atomic<int> State{0};  // kEmpty, kBusy or kFull
  int Kind = 0;
  float Levels[kHarmonicLevelCount] = {};
  SegmentEntry Curve[kShapeEntries] = {};
};
constexpr int kEmpty = 0;
constexpr int kBusy = 1;
constexpr int kFull = 2;
constexpr int kCachedCurves = 8;
CachedCurve gCurveCache[kCachedCurves];
std::atomic<unsigned> gNextCacheSlot{0};

// Copies the curve of (kind, levels) into `out` when a slot holds it.
bool FindCachedCurve(int kind, const float* levels, SegmentEntry* out) {
  for (CachedCurve& slot : gCurveCache) {
    int expected = kFull;
    if (!slot.State.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
    const bool hit = slot.Kind == kind && std::memcmp(slot.Levels, levels, sizeof(slot.Levels)) == 0;
    if (hit) std::memcpy(out, slot.Curve, sizeof(slot.Curve));
    slot.State.store(kFull, std::memory_order_release);
    if (hit) return true;
  }
  return false;
}

// Keeps a built curve in the next slot (round robin), unless a thread holds it.
void CacheCurve(int kind, const float* levels, const SegmentEntry* curve) {
  CachedCurve& slot = gCurveCache[gNextCacheSlot.fetch_add(1, std::memory_order_relaxed) % kCachedCurves];
  int expected = slot.State.load(std::memory_order_relaxed);
  if (expected == kBusy || !slot.State.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) return;
  slot.Kind = kind;
  std::memcpy(slot.Levels, levels, sizeof(slot.Levels));
  std::memcpy(slot.Curve, curve, sizeof(slot.Curve));
  slot.State.store(kFull, std::memory_order_release);
}

}  // namespace

CTLUserShapes::CTLUserShapes() {
  gShapes.Build();
  const void* tables[kEngineParts];
  for (int p = 0; p < kEngineParts; ++p) {
    std::memcpy(Curves[p], gShapes.FixedShapes[0], sizeof(Curves[p]));
    UserShapes[p] = Curves[p];
    tables[p] = Curves[p];
  }
  FirstHandle = gTableRegistry.RegisterSet(tables, kEngineParts);
}

CTLUserShapes::~CTLUserShapes() {
  if (FirstHandle != 0) gTableRegistry.ReleaseSet(FirstHandle, kEngineParts);
}

uint32_t CTLUserShapes::GetCurveHandle(int part) const {
  if (part < 0 || part >= kEngineParts || FirstHandle == 0) return 0;
  return FirstHandle + static_cast<uint32_t>(part);
}

void CTLUserShapes::BuildUserShape(const float* values, int part, int kind) {
  if (values == nullptr || part < 0 || part >= kEngineParts) return;
  if (kind != kUserShapeHarmonic && kind != kUserShapeCosine && kind != kUserShapeDrawn) kind = kUserShapeHarmonic;

  // The levels start from the default shaper's, so h255 (which no level value
  // controls) keeps the default's value.
  float h[kHarmonicLevelCount];
  CTLShapes::SetDefaultLevels(h);
  h[0] = static_cast<float>(LevelToAmplitude(std::isfinite(values[0]) ? values[0] : 0.0f));

  SegmentEntry scratch[kShapeEntries];
  if (kind == kUserShapeDrawn) {
    // 0..128 maps to -1..+1; h0 is set but the drawn curve does not use it.
    for (int k = 1; k <= kDrawnShapePoints; ++k) h[k] = values[k] / 64.0f - 1.0f;
    CTLShapes::BuildDrawnCurve(h, scratch);
  } else {
    // A level of 2 or less switches its harmonic off.
    for (int k = 1; k < kHarmonicLevelCount - 1; ++k) {
      float v = values[UserShapeLevelIndex(k)];
      h[k] = v > 2.0f ? HarmonicSign(k) * static_cast<float>(LevelToAmplitude(v)) : 0.0f;
    }
    if (!FindCachedCurve(kind, h, scratch)) {
      if (kind == kUserShapeHarmonic)
        CTLShapes::BuildChebyshevCurve(h, scratch);
      else
        gShapes.BuildCosineCurve(h, scratch);
      CacheCurve(kind, h, scratch);
    }
  }
  std::memcpy(Curves[part], scratch, sizeof(scratch));
}
