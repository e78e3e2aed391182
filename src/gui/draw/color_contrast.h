// The contrast ratio of two colours (0x00BBGGRR) by their relative luminance
// (the WCAG measure): 1 for equal colours, 21 for black on white. The layout
// generator checks its text colours with it, and the editor tests the texts
// they find in a window.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

inline double ColorContrast(int32_t a, int32_t b) {
  auto luminance = [](int32_t c) {
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
      const double v = ((c >> (8 * k)) & 0xFF) / 255.0;
      sum += weight[k] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
