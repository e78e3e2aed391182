// Parameter curves of the engine.
#pragma once

class CTLParameter {
 public:
  void Build() {}
};

extern CTLParameter gParameterCurves;
