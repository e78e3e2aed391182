// Numeric constants of the engine, complete when the module loads.
#pragma once

class CConstants {
 public:
  CConstants() = default;
};

extern CConstants gConstants;
