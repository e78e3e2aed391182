// The class part of a parameter key: with an index (and a subindex) it names
// every value that a control, the host or a MIDI mapping can address.
#pragma once

#include <cstdint>

enum ParameterClass : int32_t {
  kParamClassPart = 0,
  kParamClassMix = 1,
  kParamClassGlob = 2,
  kParamClassSys = 3,
  kParamClassDlg = 4,
  kParamClassPage = 5,
  kParamClassTransport = 7,
  kParamClassSampler = 8,
  kParamClassRecorder = 9,
};
