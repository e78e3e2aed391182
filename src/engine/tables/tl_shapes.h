// Waveshaper curves.
#pragma once

#include <cstdint>

class CTLShapes {
 public:
  void Build() {}
  // Handle of fixed shaper curve `index`.
  uint32_t GetFixedCurveHandle(int index) const {
    (void)index;
    return 0;
  }
};

extern CTLShapes gShapes;
