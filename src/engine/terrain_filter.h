// The morphing terrain filter of one voice.
#pragma once

class CTerrainFilter {
 public:
  CTerrainFilter() = default;
  virtual ~CTerrainFilter() = default;
};
