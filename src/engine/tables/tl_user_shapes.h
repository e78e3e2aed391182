// The user waveshaper curves of one instance: one 4096-entry curve per part,
// built from the part's user-shape values. Each instance owns its own set, so
// two instances that play the same part number never share or overwrite a
// curve, and a new instance leaves the curves of running ones alone.
#pragma once

#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/tables/tl_shapes.h"

class CTLUserShapes {
 public:
  // Every curve starts as a copy of the default shaper (fixed curve 0).
  CTLUserShapes();
  ~CTLUserShapes();
  CTLUserShapes(const CTLUserShapes&) = delete;
  CTLUserShapes& operator=(const CTLUserShapes&) = delete;

  // values = the part's 80 user-shape floats (ids 2000-2079, each 0..128),
  // part 0..15, kind = UserShapeKind. An unknown kind builds the harmonic
  // series (kind 0). Other parts or a null `values` change nothing.
  void BuildUserShape(const float* values, int part, int kind);

  // Handle of the part's curve; 0 for other part numbers.
  uint32_t GetCurveHandle(int part) const;

  const SegmentEntry* UserShapes[kEngineParts];

 private:
  SegmentEntry Curves[kEngineParts][kShapeEntries];
  uint32_t FirstHandle = 0;
};
