#include "engine/tables/tl_user_shapes.h"

#include <cmath>
#include <cstring>

#include "engine/table_registry.h"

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
    if (kind == kUserShapeHarmonic)
      CTLShapes::BuildChebyshevCurve(h, scratch);
    else
      gShapes.BuildCosineCurve(h, scratch);
  }
  std::memcpy(Curves[part], scratch, sizeof(scratch));
}
