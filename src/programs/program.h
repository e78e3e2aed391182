// The program store: 16 bank slots of 128 programs, part and master settings,
// the clipboard and the synthesis-type templates.
#pragma once

class CProgram {
 public:
  CProgram() = default;
  virtual ~CProgram() = default;
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;
};
