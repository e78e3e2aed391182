// The song list: 16 tracks of 256 bars of pattern cells.
#pragma once

class CSongList {
 public:
  CSongList() = default;
  virtual ~CSongList() = default;
};
