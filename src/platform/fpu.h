// Floating-point mode of the signal path: round to nearest, all exceptions
// masked, and flush-to-zero plus denormals-are-zero so that decaying filter and
// reverb states never turn into slow subnormal arithmetic or reach the output.
#pragma once

#include <cstdint>

// Sets the render mode and returns the previous control word.
uint32_t FpuEnterRenderMode();
// Puts back a control word returned by FpuEnterRenderMode.
void FpuRestore(uint32_t previous);
