// Common base of the lookup-table classes.
#pragma once

class CTLBase {
 public:
  CTLBase() = default;
  virtual ~CTLBase() = default;
  CTLBase(const CTLBase&) = delete;
  CTLBase& operator=(const CTLBase&) = delete;
};
